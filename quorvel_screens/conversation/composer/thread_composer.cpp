/*
 * Builds the composer under a conversation: the scheduled strip, the notices over the field, the
 * framed field with its buttons, the text count and the row shown while a voice note records. The
 * sender holds the draft, attachments, reply and edit; typing is written into it, and its changed
 * signal leads back to rebuild. A keystroke that leaves signature the same takes the cheap path
 * through refreshLight, which updates only the hint, the count and the field's height. Callbacks
 * reach the composer and the sender through guarded pointers, and background work is started
 * through dropQuietly. State from outside the sender, such as encryption, has to trigger a rebuild
 * itself.
 */
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "stelvane_base/words.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_screens/chat_chrome/send_later.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_screens/conversation/composer/friend_offers.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/quietly.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quorvel::conversation {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;

namespace {

// A task nobody waits on: what it throws past its own catch goes to the log
// instead of vanishing with the task.
void dropQuietly(const QString &what, QCoro::Task<void> task) {
    // QCoro tasks start at once and run on without their handle, so letting t go at the end of
    // this function does not cancel the work.
    auto t = stelvane::quietly(QStringLiteral("conversation"), what, std::move(task));
    Q_UNUSED(t);
}

// A bar's words: small, medium, in the ink, a line every 1.3 of their size.
class BarWords : public kit::Restyled<brisomar::ExactLinesText> {
public:
    explicit BarWords(const QString &text) : Restyled(text) { setWordWrap(true); }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        // The text scale is read here, so the words follow a change of it when the tokens are
        // applied again. A size of 14 at scale 1 gives lines of 18.2.
        const double px = t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this);
        setTextStyle(kit::pageText(t, px, t.color(QStringLiteral("app-ink")), 1.3, false, 0, QStringLiteral("medium")),
                     px * 1.3, std::nullopt);
    }
};

// A bar's or strip's ground: the raised paper, the third while pressed, in
// "lg" corners; a warning says so by its icon, not its ground. A bar is one
// pressable area (its tap, when given, runs on release inside it); a strip
// keeps the hairline around it.
class BarGround : public QWidget {
public:
    explicit BarGround(bool pressable, std::function<void()> tap = {}) : _pressable(pressable), _tap(std::move(tap)) {
        if (_pressable)
            setAttribute(Qt::WA_Hover);
    }
    bool pressed() const { return _pressed; }

protected:
    // Accepting the press is what brings the release to this widget. Other buttons, and strips, go
    // to QWidget, which ignores the event and lets it reach the parent.
    void mousePressEvent(QMouseEvent *e) override {
        if (!_pressable || e->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(e);
        _pressed = true;
        brisomar::haptic(brisomar::HapticKind::light);
        update();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!_pressed)
            return QWidget::mouseReleaseEvent(e);
        _pressed = false;
        update();
        e->accept();
        // Letting go outside the bar cancels the tap. The tap runs last, after the pressed state
        // is cleared, so nothing here touches the widget after a tap that removes it.
        if (rect().contains(e->position().toPoint()) && _tap)
            _tap();
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = tk->color(_pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2"));
        QPainterPath path;
        // Half a pixel in on each side puts the one-pixel outline on whole pixels instead of
        // smearing it over two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = tk->radius(_pressable ? QStringLiteral("lg") : QStringLiteral("md"));
        path.addRoundedRect(box, r, r);
        p.fillPath(path, fill);
        if (!_pressable) {
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
            p.drawPath(path);
        }
    }

private:
    bool _pressable;
    std::function<void()> _tap;
    bool _pressed = false;
};

// A bar's action: its label in small semibold paper on the ink, the second
// ink while pressed, in the look's corners of 1rem.
class BarButton : public kit::Restyled<QWidget> {
public:
    BarButton(const QString &label, std::function<void()> action) : _label(label) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _press = new brisomar::BrisomarPressable(this);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setSemanticLabel(label);
        _press->setOnTap(std::move(action));
        QPointer<BarButton> self(this);
        // The label, font and colours are looked up at each paint, so a theme change needs only an
        // update. The guard covers a paint that comes while the button is going away.
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!tk)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            // The corner is held to half the height: a button 28 high gets at most 14, which makes
            // a full pill and no more.
            const double round = std::min(r.height() / 2, backgrounds::lookCorner(*tk, QStringLiteral("1rem")));
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(s.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink")));
            p.drawRoundedRect(r, round, round);
            p.setFont(self->labelFont(*tk));
            p.setPen(tk->color(QStringLiteral("app-paper")));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, self->_label);
            if (s.focused)
                brisomar::paintFocusRing(p, r, round, 2, 2, brisomar::focusRingColorAt(self));
        });
    }
    // The label is measured with the same font the painter uses, then padded by three spacing
    // steps at the sides and two above and below. Before a theme can be found a plain 80 by 32
    // stands in.
    QSize sizeHint() const override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<BarButton *>(this));
        if (!tk)
            return {80, 32};
        const QFontMetricsF fm(labelFont(*tk));
        return {int(std::ceil(fm.horizontalAdvance(_label) + 2 * tk->space(3))),
                int(std::ceil(fm.height() + 2 * tk->space(2)))};
    }
    // Equal to the size hint, so a narrow bar wraps its words rather than squeezing the button's
    // label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The size hint depends on the tokens, so the layout has to be told to ask again; a repaint
    // alone would keep the old width.
    void applyTokens(const brisomar::Tokens &) override {
        updateGeometry();
        _press->update();
    }
    void resizeEvent(QResizeEvent *) override { _press->setGeometry(rect()); }

private:
    QFont labelFont(const brisomar::Tokens &tk) const {
        QFont f = font();
        // At least 1, because Qt refuses a pixel size of zero or below. The const_cast is there
        // only because the scale lookup takes a non-const widget.
        f.setPixelSize(std::max(1, int(std::lround(tk.fontSize(QStringLiteral("sm")) *
                                                   stelvane::view::textScaleAt(const_cast<BarButton *>(this))))));
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QString _label;
    brisomar::BrisomarPressable *_press;
};

// An icon of 16 that picks its colour from the theme on each style event, so a bar already on
// screen follows a change of look. The warning flag is fixed for the icon's life.
class BarIcon : public brisomar::AppIcon {
public:
    BarIcon(const stelvane::icons::LucideIcon &icon, bool warning) : brisomar::AppIcon(icon, 16), _warning(warning) {}

protected:
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e))
            if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this))
                setColor(_warning ? kit::app_colors::warn(*tk) : tk->color(QStringLiteral("app-ink-2")));
        return brisomar::AppIcon::event(e);
    }

private:
    bool _warning;
};

// One 72 by 72 tile of an attached item: its picture, else its name for a
// file that is no picture; the remove button at its top end corner.
class AttachedTile : public QWidget {
public:
    AttachedTile(const QString &item, QPointer<Sms> phone, std::function<void()> remove) : _item(item) {
        setFixedSize(72, 72);
        setObjectName(QStringLiteral("attached-tile"));
        // A content: address counts as a picture whatever its ending; other items are judged by
        // the type their name gives. Only an item that is no picture gets a name and tooltip.
        const bool picture = item.startsWith(QLatin1String("content:")) ||
                             FileKind::mimeOf(item).startsWith(QLatin1String("image/"));
        if (!picture) {
            // The later of the two separators wins, so C:\docs\a.pdf and docs/a.pdf both give
            // a.pdf. With neither, both searches return -1 and the name is taken from 0, whole.
            _name = item.mid(std::max(item.lastIndexOf(QLatin1Char('/')), item.lastIndexOf(QLatin1Char('\\'))) + 1);
            setToolTip(_name);
        }
        if (phone) {
            QPointer<AttachedTile> self(this);
            // The bytes may arrive after the tile has been removed by a rebuild, hence the guard.
            // A failed or empty fetch leaves the tile as it is drawn now.
            auto fetch = phone->photoFetch(item);
            fetch.whenDone([self, fetch] {
                if (self && !fetch.failed() && fetch.value())
                    self->showBytes(*fetch.value());
            });
        }
        // A picture on this computer (a pasted one) is read from its file.
        if (picture && _picture.isNull() && QFileInfo(item).isFile()) {
            QImageReader reader(item);
            // The reader scales while decoding, which saves holding a large photo in full. 216 is
            // three times the tile's 72, enough for dense screens; a picture of 1000 by 500 is
            // read as 432 by 216.
            reader.setScaledSize(reader.size().scaled(216, 216, Qt::KeepAspectRatioByExpanding));
            _picture = reader.read();
        }
        auto *remover = new brisomar::IconTap(lucide::x, QStringLiteral("Remove picture"), this);
        remover->setObjectName(QStringLiteral("attached-remove"));
        remover->setIconSize(14);
        remover->setBox(22);
        remover->setColor(Qt::white);
        remover->setWash(false);
        remover->setFixedSize(22, 22);
        _remover = remover;
        connect(remover, &QAbstractButton::clicked, this, [remove] { remove(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Two pixels in from the end edge: 72 - 24 = 48, and 48 + 22 leaves 2. In a right-to-left
        // layout the button goes to the left edge instead.
        const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - 24;
        _remover->move(x, 2);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double r = tk->radius(QStringLiteral("md"));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), r, r);
        p.setClipPath(path);
        if (!_picture.isNull()) {
            // The picture covers the tile and is cropped evenly about its centre. One of 432 by
            // 216 is drawn as 144 by 72 starting at x = -36, and the clip path cuts off both
            // sides.
            const QSize s = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
            p.drawImage(target, _picture);
        } else {
            p.fillRect(rect(), tk->color(QStringLiteral("app-paper-2")));
            if (!_name.isEmpty()) {
                QFont f = font();
                f.setPixelSize(int(tk->fontSize(QStringLiteral("xs"))));
                p.setFont(f);
                p.setPen(tk->color(QStringLiteral("app-ink-2")));
                const QRect inner = rect().adjusted(6, 6, -6, -6);
                const QFontMetrics fm(f);
                QTextLayout layout(_name, f);
                QTextOption option(Qt::AlignLeading);
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                option.setTextDirection(layoutDirection());
                layout.setTextOption(option);
                layout.beginLayout();
                double y = inner.top();
                QList<QTextLine> lines;
                // The name gets at most three lines, broken inside a word when it has no better
                // place, as long file names often don't.
                for (int n = 0; n < 3; ++n) {
                    QTextLine line = layout.createLine();
                    if (!line.isValid())
                        break;
                    // The first line keeps clear of the remove button.
                    line.setLineWidth(n == 0 ? inner.width() - 20 : inner.width());
                    // The inner box is 60 wide, so the first line has 40. Right to left the button
                    // is on the left, so that line also starts 20 further in.
                    line.setPosition(QPointF(layoutDirection() == Qt::RightToLeft && n == 0 ? 20 : 0, y - inner.top()));
                    y += line.height();
                    lines << line;
                }
                // One more line is asked for only to learn whether text is left over. It has to
                // happen before endLayout, which closes the layout to new lines.
                const bool more = layout.createLine().isValid();
                layout.endLayout();
                for (int n = 0; n < lines.size(); ++n) {
                    if (n == lines.size() - 1 && more) {
                        // The last line is drawn from its start to the end of the whole name and
                        // then elided. The wrapped line alone would fit its width and show no
                        // ellipsis.
                        const QString rest = _name.mid(lines[n].textStart());
                        const QString cut = fm.elidedText(rest, Qt::ElideRight, int(lines[n].width()));
                        p.drawText(QRectF(inner.left() + lines[n].position().x(), inner.top() + lines[n].position().y(),
                                          lines[n].width(), lines[n].height()),
                                   Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, cut);
                        continue;
                    }
                    lines[n].draw(&p, inner.topLeft());
                }
            }
        }
        // The clip is lifted so the rounded corner does not cut the disc. The disc is painted
        // here, under the child button, to keep the white x readable on a light picture.
        p.setClipping(false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 178));
        p.drawEllipse(QRectF(_remover->geometry()));
    }

private:
    // Bytes that do not decode as an image change nothing, so the name or the picture from disk
    // stays in view.
    void showBytes(const QByteArray &bytes) {
        QImage image;
        if (image.loadFromData(bytes)) {
            _picture = image.scaledToWidth(216, Qt::SmoothTransformation);
            update();
        }
    }

    QString _item;
    QString _name;
    QImage _picture;
    QWidget *_remover = nullptr;
};

} // namespace

ThreadComposer::ThreadComposer(ComposerServices services, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("thread-composer"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(8, 8, 8, 8);
    _column->setSpacing(6);
    _above = new QWidget;
    _above->setObjectName(QStringLiteral("composer-above"));
    auto *aboveColumn = new QVBoxLayout(_above);
    aboveColumn->setContentsMargins(0, 0, 0, 0);
    aboveColumn->setSpacing(6);
    // The chat's messages scheduled for later, over everything else.
    _strip = new chat_chrome::ScheduledStrip(_s.scheduled, _s.sender ? scheduleTarget(_s.sender->shape()) : std::nullopt, this);
    _column->addWidget(_strip);
    _column->addWidget(_above);
    ComposerFieldSettings fs;
    fs.submit = [this] { submit(); };
    AppState *state = _s.state;
    // Asked at each press of Enter, so a changed setting works at once. Without a state store
    // Enter sends.
    fs.enterSends = [state] { return !state || state->enterSends(); };
    _field = new ComposerField(std::move(fs));
    // The filter sees keys before the field does, which lets eventFilter give them to the
    // suggestions or use Up for editing.
    _field->installEventFilter(this);
    _field->controller().showsMarkup = _s.showsMarkup;
    _field->restyle();
    // Connected before the suggester's handler, and Qt calls slots in order of connection, so the
    // sender already has the new text when the suggestions are worked out.
    connect(_field, &QPlainTextEdit::textChanged, this, &ThreadComposer::fieldEdited);
    if (_s.emoji) {
        // Emoticons and ":code" suggestions while typing.
        chat_chrome::SuggesterField sf = chat_chrome::plainEditField(_field);
        AppState *state = _s.state;
        _suggester = new chat_chrome::EmojiShortcodeSuggester(sf, [state] { return state; }, *_s.emoji, this);
        QPointer<chat_chrome::EmojiShortcodeSuggester> suggester = _suggester;
        connect(_field, &QPlainTextEdit::textChanged, this, [suggester] {
            if (suggester)
                suggester->changed();
        });
        // Moving the cursor without typing can put it in or out of a code, so the suggestions are
        // worked out again then too.
        connect(_field, &QPlainTextEdit::cursorPositionChanged, this, [suggester] {
            if (suggester)
                suggester->changed();
        });
        _column->addWidget(new chat_chrome::EmojiSuggestions(_suggester));
    }
    _boxSlot = new QWidget;
    _boxSlot->setObjectName(QStringLiteral("composer-row"));
    auto *slot = new QVBoxLayout(_boxSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_boxSlot);
    _count = new PeopleText(QString(), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _count->setObjectName(QStringLiteral("composer-count"));
    _count->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    _count->hide();
    if (ThreadSender *sender = _s.sender) {
        // The draft goes in only after the slot and the count exist, because setting it fires
        // fieldEdited, which may rebuild on the spot.
        _field->setPlainText(sender->text());
        connect(sender, &ThreadSender::changed, this, &ThreadComposer::rebuild);
        connect(sender, &ThreadSender::textPut, this, [this](const QString &text) {
            // Text that came from the field is not set again; doing so would throw away the
            // cursor's place and the undo history while the user types.
            if (_field->toPlainText() == text)
                return;
            // While this is set fieldEdited returns at once, so text put in by the sender is not
            // written back to it.
            _writing = true;
            _field->setPlainText(text);
            _field->moveCursor(QTextCursor::End);
            _writing = false;
            // fieldEdited was held off, so the hint, count and height are brought up to date here.
            refreshLight();
        });
        connect(sender, &ThreadSender::focusField, this, [this] { _field->setFocus(Qt::OtherFocusReason); });
        connect(sender, &ThreadSender::toast, this, &ThreadComposer::showToast);
    }
    rebuild();
}

ThreadComposer::~ThreadComposer() = default;

// The state given here, like that of the next two setters, is not part of signature, so a
// keystroke would not show the change. Each of them therefore rebuilds directly.
void ThreadComposer::setE2e(const E2eState &e2e) {
    _e2e = e2e;
    rebuild();
}

void ThreadComposer::setMms(std::optional<MmsStatus> mms) {
    _mms = std::move(mms);
    rebuild();
}

// Used only when there is no FriendOffers service; with one, rebuildAbove asks it instead.
void ThreadComposer::setOffersFriend(bool on) {
    _offersFriend = on;
    rebuild();
}

// A picture message goes unencrypted even in an encrypted thread, so attaching a photo changes
// both the hint and the way texts are counted.
bool ThreadComposer::encrypted() const {
    return _e2e.on() && !(_s.sender && _s.sender->pictureMessage());
}

QString ThreadComposer::hint() const {
    if (!_s.sender)
        return stelvane::words::t(QStringLiteral("Message"));
    return composerHint(_s.sender->shape(), _s.standalone, encrypted(), _s.sender->pictureMessage());
}

QString ThreadComposer::countShown() const {
    // Not being hidden outright is enough: a count in a window that is not on screen yet is still
    // returned, while a hidden one gives an empty string.
    return _count->isVisible() || !_count->isHidden() ? _count->text() : QString();
}

void ThreadComposer::showToast(const QString &text, bool danger) {
    kit::common::toast(this, text, std::nullopt,
                       danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

void ThreadComposer::fieldEdited() {
    if (_writing || !_s.sender)
        return;
    _s.sender->setText(_field->toPlainText());
    // The first letter typed into an empty field usually changes the signature, as the buttons
    // must change; the second usually does not and takes the light path. This keeps widgets from
    // being remade on every key.
    if (signature() != _built)
        rebuild();
    else
        refreshLight();
}

// Replaces the constructor's margins of 8 once a theme is known; the padding also depends on
// whether this is the phone build.
void ThreadComposer::applyTokens(const brisomar::Tokens &tk) {
    _column->setContentsMargins(composerFootPadding(tk, _s.phoneBuild));
}

void ThreadComposer::refreshLight() {
    if (!_s.sender)
        return;
    const ThreadSender &s = *_s.sender;
    _field->setHint(hint());
    // No count is shown for a picture message or during an edit. Otherwise countLine may still
    // return none, and the empty label is hidden rather than left taking up a row.
    std::optional<QString> line;
    if (!s.pictureMessage() && !s.editing())
        line = countLine(s.text(), encrypted());
    _count->setText(line.value_or(QString()));
    _count->setVisible(line.has_value());
    _field->fit();
}

// Sums up the sender's state that the widgets are built from. A plain sendable draft to one person
// gives 1|1|0|||0|1, whatever its words. Sender state that rebuild starts to depend on, and that
// can change while typing, has to be added here or the buttons will lag behind.
QString ThreadComposer::signature() const {
    if (!_s.sender)
        return QString();
    const ThreadSender &s = *_s.sender;
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(!s.text().isEmpty() || !s.attached().isEmpty() || s.editing())
        .arg(s.canSend())
        .arg(s.editing())
        .arg(s.replyTo() ? s.replyTo()->key() : QString())
        .arg(s.attached().join(QLatin1Char('\n')))
        .arg(s.sending())
        .arg(int(s.shape().people.size()));
}

QWidget *ThreadComposer::barView(const ComposerBar &bar) {
    // The whole bar presses; none of the bars on this computer has a tap of
    // its own (the encryption choices are the phone's).
    auto *ground = new BarGround(true);
    ground->setObjectName(QStringLiteral("bar-") + bar.id);
    auto *row = new QHBoxLayout(ground);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    // The last case takes any other icon name too, so a new name shows the lock until it is added
    // here.
    const stelvane::icons::LucideIcon &icon = bar.icon == QLatin1String("user-plus")    ? lucide::userPlus
                                              : bar.icon == QLatin1String("user-check") ? lucide::userCheck
                                                                                        : lucide::lock;
    // A warning's triangle in the warn colour; else the bar's icon in the second ink.
    auto *mark = new BarIcon(bar.warning ? lucide::triangleAlert : icon, bar.warning);
    mark->setObjectName(QStringLiteral("bar-icon"));
    // Kept at the top so that it stays beside the first line when the words wrap.
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *text = new BarWords(bar.text);
    text->setObjectName(QStringLiteral("bar-words"));
    row->addWidget(text, 1);
    const QString id = bar.id;
    QPointer<ThreadComposer> self(this);
    // Both controls of a bar lead to barAction with the bar's id: true for its button, false for
    // its dismissal.
    auto onBar = [self](const QString &id, bool pressed) {
        if (self)
            self->barAction(id, pressed);
    };
    if (!bar.button.isEmpty()) {
        auto *button = new BarButton(bar.button, [onBar, id] { onBar(id, true); });
        button->setObjectName(QStringLiteral("bar-button"));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (bar.dismiss) {
        // "Not now": an x of 16 in a 2.25rem box.
        auto *later = new brisomar::IconTap(lucide::x, QStringLiteral("Not now"));
        later->setIconSize(16);
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this))
            later->setBox(tk->lenOf(QStringLiteral("2.25rem")));
        later->setObjectName(QStringLiteral("bar-dismiss"));
        connect(later, &QAbstractButton::clicked, later, [onBar, id] { onBar(id, false); });
        row->addWidget(later, 0, Qt::AlignVCenter);
    }
    return ground;
}

// Whether line is null picks the form. A null line gives one quiet title, as for an edit; any
// other, even an empty one, gives the accented title with a quote under it. The stop action also
// hangs on the key, which names the strip's parts.
QWidget *ThreadComposer::stripView(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                                   const QString &line, const QString &stopLabel, std::function<void()> stop) {
    auto *ground = new BarGround(false);
    ground->setObjectName(key);
    auto *row = new QHBoxLayout(ground);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    auto *mark = new brisomar::AppIcon(icon, 16);
    // The reply's mark in the accent, the edit's in the second ink.
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this))
        mark->setColor(tk->color(line.isNull() ? QStringLiteral("app-ink-2") : QStringLiteral("app-accent")));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *head = new PeopleText(title, line.isNull() ? QStringLiteral("sm") : QStringLiteral("xs"),
                                line.isNull() ? QStringLiteral("app-ink-2") : QStringLiteral("app-accent"),
                                line.isNull() ? 500 : 600);
    head->setElided(true);
    texts->addWidget(head);
    if (!line.isNull()) {
        auto *quote = new PeopleText(line, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        quote->setElided(true);
        quote->setObjectName(key + QStringLiteral("-quote"));
        texts->addWidget(quote);
    }
    row->addLayout(texts, 1);
    auto *close = new brisomar::IconTap(lucide::x, stopLabel);
    close->setObjectName(key + QStringLiteral("-stop"));
    close->setIconSize(16);
    close->setBox(32);
    close->setWash(false);
    connect(close, &QAbstractButton::clicked, this, [stop] { stop(); });
    row->addWidget(close, 0, Qt::AlignVCenter);
    return ground;
}

// Reads the sender without a check, so it may be called only once a sender is known to be there,
// as rebuildAbove does.
QWidget *ThreadComposer::attachedStrip() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("composer-attached"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(72);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPointer<ThreadSender> sender = _s.sender;
    const QStringList items = sender->attached();
    // A tile removes its item by the index it had when built. The strip must be rebuilt whenever
    // the list changes: once item 0 is gone, the old item 1 is at 0 and the captured numbers are
    // off by one.
    for (int i = 0; i < items.size(); ++i)
        row->addWidget(new AttachedTile(items[i], sender->roads().phone, [sender, i] {
            if (sender)
                sender->removeAttached(i);
        }));
    row->addStretch(1);
    scroll->setWidget(strip);
    // The inner widget fills the viewport when the tiles are few, and the stretch keeps them at
    // the leading end instead of spreading them.
    scroll->setWidgetResizable(true);
    return scroll;
}

void ThreadComposer::rebuild() {
    if (!_s.sender)
        return;
    ThreadSender &s = *_s.sender;
    // Remembered as the state now on screen, for fieldEdited to compare the next keystroke with.
    _built = signature();
    _strip->setTarget(scheduleTarget(s.shape()));
    rebuildAbove();
    // The framed field with its buttons.
    const bool filled = !s.text().isEmpty() || !s.attached().isEmpty() || s.editing();
    const ComposerActions a = actions();
    // The box stays: its insets and rows follow the new buttons.
    if (_box) {
        // The field lives inside the box and this runs in the middle of typing, so only the
        // buttons are exchanged and the field keeps its place and focus.
        _box->setButtons(composerButtons(filled, a), filled);
    } else {
        _box = new ComposerBox(_field, composerButtons(filled, a), filled);
        // The app's tabs stand behind the box's top and go with it.
        _boxFrame = _s.tabs ? _s.tabs(_box) : nullptr;
        // Without tabs the box is its own frame. What is shown and hidden later is the frame, so
        // the tabs vanish together with the box.
        if (!_boxFrame)
            _boxFrame = _box;
        _boxSlot->layout()->addWidget(_boxFrame);
    }
    // Comes before the visibility is settled, since it may create, keep or drop the recorder that
    // is to take the box's place.
    placeRecorder();
    // Shown at once: the slot is already on screen.
    _boxFrame->setVisible(!s.recording());
    if (_recorder && s.recording())
        _recorder->show();
    // True only on the first pass; afterwards the label is already in the column.
    if (_column->indexOf(_count) < 0)
        _column->addWidget(_count);
    _field->show();
    refreshLight();
}

// Over the field: the bars, the picture-message and plain-picture notes, the
// attached pictures, and the replying or editing strip.
void ThreadComposer::rebuildAbove() {
    ThreadSender &s = *_s.sender;
    const ThreadShape &shape = s.shape();
    const bool editing = s.editing();
    auto *above = static_cast<QVBoxLayout *>(_above->layout());
    // Taking an item out of the layout does not remove its widget. The widget is hidden at once
    // but deleted later, because this can run from a click on a button inside one of these very
    // bars.
    while (QLayoutItem *item = above->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    BarModes modes;
    modes.paired = _s.paired;
    modes.phoneBuild = _s.phoneBuild;
    // The service applies its own rule, the dismissal flag included. The value from
    // setOffersFriend counts only when there is no service.
    modes.offersFriend = _s.offers ? _s.offers->offersFriend(_e2e) : _offersFriend;
    // The same key that barAction sets to "off" when the encryption offer is dismissed; without a
    // state store the banner counts as on.
    modes.e2eBannerOn = !_s.state || _s.state->flag(QStringLiteral("e2e_banner_%1").arg(shape.thread));
    for (const ComposerBar &bar : composerBars(shape, _e2e, modes))
        above->addWidget(barView(bar));
    // Nothing is said until a status has been given. Only the first problem in the order SIM,
    // carrier, mobile data is named, since without a SIM the other two do not matter yet.
    if (s.pictureMessage() && !editing && _mms) {
        QString problem;
        if (!_mms->sim)
            problem = stelvane::words::t(QStringLiteral("There is no SIM for texts."));
        else if (_mms->allowed == false)
            problem = stelvane::words::t(QStringLiteral("The carrier has picture messaging switched off for this SIM."));
        else if (_mms->dataOn == false)
            problem = stelvane::words::t(QStringLiteral("Mobile data is off. Picture messages need it, even on Wi-Fi."));
        if (!problem.isEmpty()) {
            auto *line = new PeopleText(problem, QStringLiteral("xs"), QStringLiteral("danger"));
            line->setWordWrap(true);
            line->setObjectName(QStringLiteral("composer-mms"));
            above->addWidget(line);
        }
    }
    if (_e2e.on() && !shape.byName() && !s.attached().isEmpty()) {
        auto *line = new PeopleText(stelvane::words::t(QStringLiteral("Pictures aren't encrypted. This goes as an ordinary picture message.")),
                                    QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("composer-plain-pictures"));
        above->addWidget(line);
    }
    if (!s.attached().isEmpty())
        above->addWidget(attachedStrip());
    QPointer<ThreadSender> sender = _s.sender;
    // An edit hides the reply strip but does not end the reply, so the strip is back after the
    // edit if the sender still holds one.
    if (s.replyTo() && !editing) {
        const Message &r = *s.replyTo();
        const QString writer = r.outgoing ? stelvane::words::t(QStringLiteral("yourself"))
                                          : shape.label(stelvane::words::t(QStringLiteral("them")));
        above->addWidget(stripView(QStringLiteral("thread-replying"), lucide::reply,
                                   stelvane::words::t(QStringLiteral("Replying to {writer}"),
                                                      {{QStringLiteral("writer"), writer}}),
                                   dmReplyQuote(effects::sentWith(r.body).text), QStringLiteral("Stop replying"), [sender] {
                                       if (sender)
                                           sender->stopReplying();
                                   }));
    }
    if (editing) {
        // Editing a message that failed leads to another try at sending, so the title says so.
        const bool failed = s.editingMessage()->state == QLatin1String("failed");
        above->addWidget(stripView(QStringLiteral("thread-editing"), lucide::pencil,
                                   stelvane::words::t(failed ? QStringLiteral("Edit, then send again")
                                                             : QStringLiteral("Editing message")),
                                   QString(), QStringLiteral("Stop editing"), [sender] {
                                       if (sender)
                                           sender->cancelEdit();
                                   }));
    }
    // An empty container would still take the column's spacing twice; hidden, it takes none.
    _above->setVisible(above->count() > 0);
}

// What the field's buttons do, for this thread and this moment.
ComposerActions ThreadComposer::actions() {
    ThreadSender &s = *_s.sender;
    const ThreadShape &shape = s.shape();
    const bool editing = s.editing();
    // Voice and stickers are kept from network groups, threads known by name, threads without
    // people and edits in progress.
    const bool mediaAllowed = !shape.isQuorvel() && !shape.byName() && !editing && !shape.people.isEmpty();
    QPointer<ThreadSender> sender = _s.sender;
    QPointer<ThreadComposer> self(this);
    ComposerActions a;
    a.plus = plusAction();
    // An action that is not available is left as an empty function, which is how the box learns of
    // it. canSend is in signature, so this is set anew when it changes.
    if (s.canSend())
        a.send = [self] {
            if (self)
                self->submit();
        };
    if (!editing)
        a.sendMenu = [self] {
            if (self)
                self->openSendLater();
        };
    a.emojiShown = !_s.phoneBuild;
    if (_s.state && _s.emoji)
        a.emoji = [self] {
            // The button can be pressed long after it was built, so the composer and its state
            // store are checked again.
            if (!self || !self->_s.state)
                return;
            QPointer<MarkdownEdit> field = self->_field;
            chat_chrome::showEmojiPicker(self, *self->_s.emoji, *self->_s.state, [field](const QString &emoji) {
                // The emoji goes in at the cursor's place at the time of choosing, replacing a
                // selection if there is one. The guard covers a field that went away while the
                // picker was open.
                if (field)
                    field->textCursor().insertText(emoji);
            });
        };
    a.stickersShown = true;
    a.voice = true;
    // The chat's wallet, before the other buttons, while a friend's wallet is on offer.
    if (!editing && _s.walletShown && _s.openWallet && _s.walletShown()) {
        auto *wallet = new brisomar::IconTap(lucide::wallet, QStringLiteral("Wallet"));
        wallet->setObjectName(QStringLiteral("composer-wallet"));
        wallet->setIconSize(19);
        wallet->setBox(36);
        connect(wallet, &QAbstractButton::clicked, this, [self] {
            if (self && self->_s.openWallet)
                self->_s.openWallet();
        });
        a.extra << wallet;
    }
    if (editing) {
        auto *save = new brisomar::IconTap(lucide::check, QStringLiteral("Save edit"));
        save->setObjectName(QStringLiteral("composer-send"));
        save->setPrimary(true);
        save->setIconSize(16);
        save->setBox(36);
        save->setWash(false);
        // Fixed when built; it keeps up with typing because canSend is part of signature.
        save->setEnabled(s.canSend());
        connect(save, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->submit();
        });
        a.sendButton = save;
    }
    // Microphone and stickers need the phone build; the console shows them off.
    if (_s.phoneBuild && mediaAllowed && !s.sending() && s.attached().isEmpty()) {
        a.microphone = [sender] {
            if (!sender)
                return;
            dropQuietly(QStringLiteral("a recording did not start"), sender->record());
        };
        if (_s.pickSticker)
            a.stickers = [sender, pick = _s.pickSticker, self] {
                if (!sender || !self)
                    return;
                // Whether encryption is on is read at the press, so a change since the button was
                // built still counts.
                dropQuietly(QStringLiteral("a sticker was not sent"), sender->sendSticker(pick, self->_e2e.on()));
            };
    }
    return a;
}

// The plus button: the phone's picture picker, or a friend chat's choices.
std::function<void()> ThreadComposer::plusAction() {
    ThreadSender &s = *_s.sender;
    const ThreadShape &shape = s.shape();
    const bool editing = s.editing();
    QPointer<ThreadComposer> self(this);
    // Pictures from the phone's picker.
    const auto phonePictures = [self] {
        if (!self || !self->_s.sender || !self->_s.sender->roads().phone)
            return;
        // The coroutine takes the composer as a parameter rather than a capture. Captures live in
        // the lambda object, which is gone after the first wait, while parameters are kept in the
        // coroutine's own frame.
        auto pick = [](QPointer<ThreadComposer> self) -> QCoro::Task<void> {
            QPointer<Sms> phone = self->_s.sender->roads().phone;
            try {
                auto t = phone->pickImages();
                const QStringList picked = co_await std::move(t);
                // Both the composer and its sender may have gone while the picker was open. An
                // empty list adds nothing and shows no message.
                if (self && self->_s.sender && !picked.isEmpty())
                    self->_s.sender->attach(picked);
            } catch (const std::exception &e) {
                if (self)
                    self->showToast(QStringLiteral("Couldn't add that: ") + stelvane::errorText(e), true);
            }
        };
        dropQuietly(QStringLiteral("pictures were not added"), pick(self));
    };
    // In an ordinary thread of the phone build plus opens the picker straight away. With 5 items
    // attached this is passed over and the friend rules below decide.
    if (_s.phoneBuild && !shape.isQuorvel() && !shape.byName() && !editing && s.attached().size() < kMostAttached)
        return phonePictures;
    if (editing || !_s.friendPlus || !_s.friendPlus() || !_s.offers)
        return {};
    FriendOffers::PlusActions plus;
    plus.photos = phonePictures;
    if (_s.pickFiles)
        plus.files = [self] {
            if (!self)
                return;
            dropQuietly(QStringLiteral("files were not added"), self->attachFiles());
        };
    plus.souls = _s.sendSouls;
    plus.wallet = _s.walletChoices;
    // Worked out now and kept by the closure, so the room left for attachments is as it was at the
    // last rebuild. The attached list is in signature, which keeps the two together.
    const QList<PlusChoice> choices = _s.offers->friendChoices(int(s.attached().size()), plus);
    if (choices.isEmpty())
        return {};
    return [self, choices] {
        if (!self)
            return;
        QList<kit::Choice> sheet;
        for (const PlusChoice &c : choices)
            sheet << kit::Choice{c.label, c.icon, c.action, false, {}, c.detail};
        kit::common::showChoices(self, sheet);
    };
}

// While a voice note records, its row takes the composer's place. The bar
// stays across redraws, so its stopwatch and levels carry on.
void ThreadComposer::placeRecorder() {
    ThreadSender &s = *_s.sender;
    QPointer<ThreadSender> sender = _s.sender;
    std::optional<QString> note;
    if (_e2e.on())
        note = stelvane::words::t(QStringLiteral("Voice messages aren't encrypted. This goes as an ordinary message."));
    // The limit and the note make up the bar's identity: 60 seconds without a note gives 60|-. If
    // encryption is switched on during a recording the key changes, and a bar with the right note
    // replaces the old one. An empty key means no recording, or no voice bar to make.
    const QString barKey = s.recording() && _s.voiceBar
                               ? QStringLiteral("%1|%2").arg(*s.recording()).arg(note.value_or(QStringLiteral("-")))
                               : QString();
    if (_recorder && (barKey.isEmpty() || barKey != _recorderKey)) {
        // Hidden first, since deletion waits for the event loop; it may have been called from the
        // recorder's own button.
        _recorder->hide();
        _recorder->deleteLater();
        _recorder = nullptr;
    }
    _recorderKey = barKey;
    if (_recorder) {
        // The bar kept across redraws is moved to the end of the slot, after the box's frame, and
        // not made again.
        _boxSlot->layout()->removeWidget(_recorder);
        _boxSlot->layout()->addWidget(_recorder);
    } else if (!barKey.isEmpty()) {
        VoiceBarAsk ask;
        ask.maxSeconds = *s.recording();
        ask.note = note;
        ask.byCarrier = true;
        ask.onDiscard = [sender] {
            if (sender)
                sender->discardVoice();
        };
        ask.onSend = [sender] {
            if (sender)
                dropQuietly(QStringLiteral("a voice message was not sent"), sender->sendVoice());
        };
        // When no bar comes back the recorder stays null, and the next rebuild during the
        // recording asks again.
        if (QWidget *bar = _s.voiceBar(std::move(ask))) {
            _boxSlot->layout()->addWidget(bar);
            _recorder = bar;
        }
    } else if (s.recording()) {
        _recorder = recorderRow();
        _boxSlot->layout()->addWidget(_recorder);
    }
}

// The recording row of a build without the voice bar.
QWidget *ThreadComposer::recorderRow() {
    // Called only while a recording is under way, as the limit is read below without a check.
    ThreadSender &s = *_s.sender;
    QPointer<ThreadSender> sender = _s.sender;
    auto *row = new BarGround(false);
    row->setObjectName(QStringLiteral("voice-recorder"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 6, 6);
    line->setSpacing(8);
    line->addWidget(new brisomar::AppIcon(lucide::mic, 16));
    QString words = stelvane::words::t(QStringLiteral("Recording, up to {seconds} s"),
                                       {{QStringLiteral("seconds"), QString::number(*s.recording())}});
    if (_e2e.on())
        words += QStringLiteral(". ") +
                 stelvane::words::t(QStringLiteral("Voice messages aren't encrypted. This goes as an ordinary message."));
    auto *text = new PeopleText(words, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    auto *discard = new brisomar::IconTap(lucide::x, QStringLiteral("Discard the voice message"));
    discard->setObjectName(QStringLiteral("voice-discard"));
    connect(discard, &QAbstractButton::clicked, this, [sender] {
        if (sender)
            sender->discardVoice();
    });
    line->addWidget(discard);
    auto *send = new brisomar::IconTap(lucide::arrowUp, QStringLiteral("Send the voice message"));
    send->setObjectName(QStringLiteral("voice-send"));
    send->setPrimary(true);
    connect(send, &QAbstractButton::clicked, this, [sender] {
        if (!sender)
            return;
        dropQuietly(QStringLiteral("a voice message was not sent"), sender->sendVoice());
    });
    line->addWidget(send);
    return row;
}

void ThreadComposer::submit() {
    if (!_s.sender)
        return;
    ThreadSender &s = *_s.sender;
    // Runs before the text is read, so whatever it leaves in the field is what gets sent. During
    // an edit it is skipped and the text is taken as it stands.
    if (_suggester && !s.editing())
        _suggester->finishFaces();
    s.setText(_field->toPlainText());
    if (s.editing()) {
        // Only the answer ask needs something from the user here; other outcomes of saveEdit end
        // this press.
        if (s.saveEdit() == ThreadSender::Saved::ask)
            askCorrection();
        return;
    }
    dropQuietly(QStringLiteral("a send failed"), s.send());
}

// Carries out a bar's button, or its dismissal when pressed is false. A bar whose id has no
// branch, such as request-sent, just leads to the rebuild at the end.
void ThreadComposer::barAction(const QString &bar, bool pressed) {
    QPointer<FriendOffers> offers = _s.offers;
    const qint64 thread = _s.sender ? _s.sender->shape().thread : 0;
    auto run = [](QCoro::Task<void> t) { dropQuietly(QStringLiteral("a bar's action failed"), std::move(t)); };
    if (bar == QLatin1String("friend-request")) {
        // Both answers go to the other person here: dismissing a friend request declines it,
        // unlike an offer, where it only hides the bar.
        if (offers)
            run(offers->answerFriend(pressed));
    } else if (bar == QLatin1String("friend-offer")) {
        if (pressed && offers)
            run(offers->addFriend());
        else if (!pressed && _s.state)
            _s.state->set(QStringLiteral("friend_banner_%1").arg(thread), QStringLiteral("off"));
    } else if (bar == QLatin1String("e2e-offer")) {
        if (pressed && offers)
            run(offers->e2eStart());
        else if (!pressed && _s.state)
            _s.state->set(QStringLiteral("e2e_banner_%1").arg(thread), QStringLiteral("off"));
    } else if (bar == QLatin1String("plain-warning")) {
        if (pressed && offers) {
            // Pressing accepts going on without encryption and turns it off; dismissing only tells
            // the phone that the warning has been seen.
            run(offers->e2eStop());
        } else if (!pressed && _s.sender && _s.sender->roads().phone && !_s.sender->shape().people.isEmpty()) {
            // Everything needed after the wait is passed as a parameter, for the same reason as in
            // the picture picker. The address is a copy, so a change of thread meanwhile does not
            // matter.
            auto seen = [](QPointer<Sms> phone, QString address, std::function<void()> changed) -> QCoro::Task<void> {
                try {
                    co_await phone->e2ePlainSeen(address);
                } catch (const std::exception &e) {
                    // The warning stays until the state changes.
                    if (phone)
                        phone->devLog(QStringLiteral("e2e"), QStringLiteral("plain seen: ") + stelvane::errorText(e));
                }
                // Called after a failure too, so the owner hears of it in both cases.
                if (changed)
                    changed();
            };
            run(seen(_s.sender->roads().phone, _s.sender->shape().people.first().address, _s.e2eChanged));
        }
    } else if (bar == QLatin1String("e2e-pending") && pressed && offers) {
        run(offers->e2eAccept());
    }
    // Shows a stored dismissal at once. The requests started above may still be running, and their
    // results need a later rebuild.
    rebuild();
}

QCoro::Task<void> ThreadComposer::attachFiles() {
    QPointer<ThreadComposer> self(this);
    // Copied into the coroutine so that the function itself outlives a composer closed while the
    // file dialog is open.
    auto pick = _s.pickFiles;
    if (!pick)
        co_return;
    try {
        auto t = pick();
        const QStringList chosen = co_await std::move(t);
        if (!self || !self->_s.sender || chosen.isEmpty())
            co_return;
        const int taken = self->_s.sender->attach(chosen);
        // The sender says how many it took. If that is 2 of 4 chosen, the 2 stay attached and the
        // toast explains why the rest are missing.
        if (taken < chosen.size())
            self->showToast(QStringLiteral("Up to 5 files go with one message."), false);
    } catch (const std::exception &e) {
        if (self)
            self->showToast(QStringLiteral("Couldn't add that: ") + stelvane::errorText(e), true);
    }
}

void ThreadComposer::askCorrection() {
    QPointer<ThreadSender> sender = _s.sender;
    if (!sender || !sender->editingMessage())
        return;
    // The message and the trimmed text are copied before the question opens, so the answer applies
    // to the edit as it was asked about, even if the sender has moved on.
    const Message message = *sender->editingMessage();
    const QString text = sender->text().trimmed();
    _field->clearFocus();
    auto apply = [sender, message, text](bool correction) {
        if (!sender)
            return;
        dropQuietly(QStringLiteral("an edit was not saved"), sender->applyEdit(message, text, correction));
    };
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Texts can't be changed on the other person's phone. Send them the change?");
    // Nothing is saved until one of the two is picked; true sends the change as a correction,
    // false keeps it on this phone.
    kit::common::showChoices(this,
                             {kit::Choice{QStringLiteral("Send correction"), lucide::send, [apply] { apply(true); }},
                              kit::Choice{QStringLiteral("Change on this phone only"), lucide::pencil,
                                          [apply] { apply(false); }}},
                             o);
}

void ThreadComposer::openSendLater() {
    if (!_s.sender || !_s.scheduled)
        return;
    // The sender gets the field's present words first, because both the refusal and the menu below
    // work from its text.
    _s.sender->setText(_field->toPlainText());
    if (const std::optional<QString> refusal = _s.sender->sendLaterRefusal()) {
        showToast(*refusal, false);
        return;
    }
    QPointer<ThreadSender> sender = _s.sender;
    // The sender clears up only when the menu reports back, and it may be gone by then, so the
    // callback holds a guard.
    chat_chrome::openSendMenu(
        this, *_s.scheduled,
        [sender] {
            if (sender)
                sender->scheduledDone();
        },
        _s.sender->text(), scheduleTarget(_s.sender->shape()));
}

bool ThreadComposer::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _field || event->type() != QEvent::KeyPress || !_s.sender)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (_suggester) {
        // The suggestions get the key first, so that one they use, such as Up within their list,
        // does not also start an edit. No answer or false lets the key go on.
        if (const std::optional<bool> handled = _suggester->key(key); handled && *handled)
            return true;
    }
    // Shift+Enter is the field's line break; Enter sends through the field.
    if (key->key() == Qt::Key_Up && _s.timeline) {
        // Whether Up may edit depends on the field being empty, so the sender needs the present
        // text before it decides.
        _s.sender->setText(_field->toPlainText());
        // Returning true keeps the key from the field once an edit has begun; otherwise Up moves
        // the cursor as usual.
        if (_s.sender->upEdits(key->key(), key->modifiers(), _s.timeline()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel::conversation
