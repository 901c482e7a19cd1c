/*
 * Builds one row of a chat transcript as a stack of labels, a message line or a card, and keeps it
 * dressed in the theme found above it. LineRowPainter::row() gathers what the row needs from the
 * thread and packs copies into an update that calls LineRow::setRow(). That call throws away the
 * labels and the line and makes them again, while a card, the object kept beside it and the views
 * of a message's parts live on as long as their keys stay the same. Fonts and inks are put on in
 * event(), so setRow() ends by sending itself a Polish event. The height is summed by hand in
 * heightForWidth(), which has to follow whatever setRow() and keepParts() put in the column.
 */
#include "quorvel_screens/conversation/line_look.h"

#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvel::conversation {

namespace line_look {

QString dayLine(const QDateTime &day) { return QStringLiteral("*** ") + kit::common::dayHeading(day) + QStringLiteral(" ***"); }

QString hostLine(const QString &words) { return QStringLiteral("Host: ") + words; }

// Gives nothing when there is no theme above the widget; callers then leave the fonts and colours
// as they are. The const_cast is there because the theme lookup takes a plain pointer.
std::optional<HostLook> hostLookOf(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!t)
        return std::nullopt;
    HostLook look;
    look.font = pieces_look::textFont(w);
    // At scale 1 this is 15 * 0.88 = 13.2, so 13 pixels. The floor of 1 matters at tiny scales,
    // since Qt refuses a pixel size of 0.
    const int px = std::max(1, int(std::lround(15 * 0.88 * pieces_look::scale(w))));
    look.font.setPixelSize(px);
    look.font.setItalic(true);
    // Taken from the rounded size, not from the exact one: 1.35 * 13 = 17.55 gives a pitch of 18.
    look.pitch = int(std::lround(1.35 * px));
    look.ink = brisomar::DialupColors::of(*t).ink3;
    return look;
}

} // namespace line_look

HostLineText::HostLineText(const QString &words, bool centred, QWidget *parent) : ExactLinesText(words, parent) {
    setTextFormat(Qt::PlainText); // names and notices come from others
    setWordWrap(true);
    setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignVCenter);
    setContentsMargins(8, centred ? 6 : 2, 8, centred ? 4 : 2);
    setProperty("host", true);
}

// Runs from this label's own event() and from LineRow::event(), so it may run twice for one change
// and has to give the same result each time. The font and palette set here send change events that
// event() does not answer, so they do not bring it back.
void HostLineText::restyle() {
    const std::optional<line_look::HostLook> look = line_look::hostLookOf(this);
    if (!look)
        return;
    brisomar::TextStyle lines;
    lines.fontSize = look->font.pixelSize();
    // The ratio goes in with the style and the whole-pixel pitch beside it; hostLookOf() uses the
    // same 1.35, and the two have to change together.
    lines.height = 1.35;
    lines.color = look->ink;
    setTextStyle(lines, look->pitch, std::nullopt);
    setFont(look->font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, look->ink);
    setPalette(pal);
}

// The look is put on before the base class handles the event, so a first Show already finds the
// right font and pitch.
bool HostLineText::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show ||
        e->type() == brisomar::TokensChangedEvent::eventType())
        restyle();
    return ExactLinesText::event(e);
}

namespace {

// A click anywhere on a label runs its press, released where it began, as
// do Enter and Space while it has the focus.
class LinePress : public QObject {
public:
    // The label is the parent, so the filter goes when setRow() deletes the label and needs no
    // other owner.
    LinePress(QLabel *label, std::function<void()> press) : QObject(label), _press(std::move(press)) {
        label->installEventFilter(this);
    }

protected:
    // Returning true keeps the event from the label itself, which would otherwise handle the press
    // or key as its own link does. Keys other than these three, other buttons and other kinds of
    // event pass through untouched.
    bool eventFilter(QObject *watched, QEvent *e) override {
        auto *label = qobject_cast<QLabel *>(watched);
        if (label && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
                return QObject::eventFilter(watched, e);
            if (_press)
                _press();
            return true;
        }
        if (!label || (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease))
            return QObject::eventFilter(watched, e);
        const auto *mouse = static_cast<QMouseEvent *>(e);
        if (mouse->button() != Qt::LeftButton)
            return QObject::eventFilter(watched, e);
        if (e->type() == QEvent::MouseButtonPress) {
            _down = true;
            return true;
        }
        // The mark is cleared at each left release, inside the label or not, so a drag that ends
        // outside runs nothing and leaves nothing behind for the next one. The second press of a
        // double click arrives as another event type and does not set the mark, so a double click
        // runs the press once.
        const bool was = std::exchange(_down, false);
        if (was && label->rect().contains(mouse->position().toPoint()) && _press)
            _press();
        return true;
    }

private:
    std::function<void()> _press;
    bool _down = false;
};

// A message's line: its words, status or time, edit note, the writer's
// plate, and its state and presses.
MessageLineFields lineFieldsOf(const TimelineRow &row, const QString &name, const QString &text, const QString &plate,
                               const LineNameTag &nameTag, const LineState &live) {
    // The status or time rides at the end of the line; a failed one
    // stands under it between asterisks.
    MessageLineFields f{.name = name,
                        .mine = row.message.outgoing,
                        .text = text,
                        .status = row.status,
                        .failed = row.message.state == QLatin1String("failed"),
                        .edited = row.edited};
    f.plate = plate;
    f.nameTag = nameTag;
    f.italic = row.message.notice == QLatin1String("undecryptable");
    f.hidden = live.hidden;
    f.onReveal = live.onReveal;
    // Stays empty unless the message failed, so the line is given no retry for one that is sent or
    // still on its way.
    f.onRetry = f.failed ? live.onRetry : std::function<void()>();
    f.reactions = live.reactions;
    f.onReactions = live.onReactions;
    f.onEdited = live.onEdited;
    f.links = live.links;
    f.chosen = live.chosen;
    f.faded = live.faded;
    return f;
}

} // namespace

// The column has no side margins and no spacing; heightForWidth() leans on both when it hands the
// full width to each child and adds up nothing but heights.
LineRow::LineRow(QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 1, 0, 1);
    col->setSpacing(0);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

QLabel *LineRow::leadLine(const QString &words, bool press) {
    // "Host: " leads in bold; the whole line is the link when it presses.
    auto *l = new QLabel(this);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    l->setContentsMargins(8, 2, 8, 2);
    l->setProperty("host", true);
    // The label reads its text as HTML, so the words are escaped; otherwise a name holding an
    // angle bracket would turn into markup.
    const QString lead = QStringLiteral("<b>Host: </b>") + words.toHtmlEscaped();
    // The markup is kept apart from the shown text so that setLeadPitch() can wrap it afresh at
    // each change of look, without one div nesting in another.
    l->setProperty("hostHtml", press ? QStringLiteral("<a href=\"#press\">%1</a>").arg(lead) : lead);
    // The plain words, for screen readers and for texts(), which reads this name instead of the
    // HTML.
    l->setAccessibleName(line_look::hostLine(words));
    setLeadPitch(l, 0);
    return l;
}

void LineRow::setLeadPitch(QLabel *l, int pitch) {
    const QString html = l->property("hostHtml").toString();
    // The html goes in last, so a percent sign and a digit in somebody's words are not taken for a
    // place to fill.
    l->setText(pitch > 0 ? QStringLiteral("<div style=\"line-height:%1px\">%2</div>").arg(pitch).arg(html) : html);
}

// Can be called again and again on the same widget with a new state of the row. The order counts:
// the card is settled first, then the old labels go, then the column is filled from the top, and
// the parts come last because they stand under the line.
void LineRow::setRow(const TimelineRow &row, const QString &name, const QString &title, bool sealed,
                     const QString &plate, const LineNameTag &nameTag, const std::optional<RowLine> &card,
                     std::function<void()> press, const LineState &live) {
    // Kept for later, since painting, the name's colour and texts() read it after this call is
    // over.
    _row = row;
    _cardText = card && card->text ? std::optional<QString>(card->text()) : std::nullopt;
    // The kept object is replaced when the signature changes and dropped when there is no card. It
    // is held by a QPointer, which turns null by itself once the object is deleted, here or
    // elsewhere.
    if (!card || card->signature != _keptFor) {
        delete _kept;
        _keptFor = card ? card->signature : QString();
        if (card && card->keep)
            _kept = card->keep(this);
    }
    keepCard(row, card);
    qDeleteAll(_hosts);
    _hosts.clear();
    delete _line;
    _line = nullptr;
    delete _cardName;
    _cardName = nullptr;
    auto *col = static_cast<QVBoxLayout *>(layout());
    // The box may be the same one as before, but it has to leave the column and come back at the
    // end, or the new labels would be added below it.
    if (_cardBox)
        col->removeWidget(_cardBox);
    // A day heading can stand over a row of any kind, so it is handled before the switch.
    if (row.dayHeading)
        _hosts << new HostLineText(line_look::dayLine(*row.dayHeading), true, this);
    switch (row.kind) {
    case TimelineRow::Kind::notice:
        if (!press) {
            _hosts << leadLine(row.words, false);
        } else {
            // The line presses as a link does: pointer, Tab and Enter.
            QLabel *l = leadLine(timeline::pressedWords(row.message, row.words), true);
            l->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard);
            // Setting the interaction flags gives the label a focus policy of its own, so this one
            // has to come after them.
            l->setFocusPolicy(Qt::TabFocus);
            l->setCursor(Qt::PointingHandCursor);
            // The whole line presses, the room between its lines too.
            new LinePress(l, press);
            _hosts << l;
        }
        break;
    case TimelineRow::Kind::sayHello:
        // The top of a thread read to its start.
        _hosts << new HostLineText(QStringLiteral("*** You are in \"%1\". ***").arg(title), false, this);
        if (sealed)
            _hosts << new HostLineText(line_look::hostLine(QStringLiteral("Messages here are sealed end to end.")), false, this);
        break;
    case TimelineRow::Kind::loadingEarlier:
        _hosts << new HostLineText(row.words, true, this);
        break;
    case TimelineRow::Kind::message:
        break;
    }
    for (QLabel *l : std::as_const(_hosts))
        col->addWidget(l);
    if (row.kind == TimelineRow::Kind::message && _cardBox) {
        // The sender's name over the card, as the look's other rows name theirs.
        _cardName = new QLabel(name + QLatin1Char(':'), this);
        _cardName->setObjectName(QStringLiteral("line-card-name"));
        _cardName->setTextFormat(Qt::PlainText);
        _cardName->setWordWrap(true);
        _cardName->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        _cardName->setContentsMargins(8, 2, 8, 0);
        col->addWidget(_cardName);
        col->addWidget(_cardBox);
    } else if (row.kind == TimelineRow::Kind::message) {
        // The first that applies wins: the card's words, then the fixed sentence for a message
        // that could not be decrypted, then the row's words as sentWith() gives them, apart from
        // their effect.
        const QString text = _cardText ? *_cardText
                             : row.message.notice == QLatin1String("undecryptable")
                                 ? QStringLiteral("Encrypted message that can't be opened on this phone")
                                 : effects::sentWith(row.words).text;
        _line = new MessageLine(lineFieldsOf(row, name, text, plate, nameTag, live), this);
        col->addWidget(_line);
    }
    // Needs _line as it now stands: without one the key comes out empty and the old part views are
    // dropped.
    keepParts(row, live);
    setAccessibleName(texts().join(QStringLiteral(", ")));
    // Polish normally reaches a widget once, before it is first shown. Sending it by hand gives
    // the labels just made their font, pitch and ink on a row that has long been on screen.
    QEvent restyle(QEvent::Polish);
    event(&restyle);
    updateGeometry();
    update();
}

// Compares a key of the parts with the one the present views were made for, and makes them again
// only when it differs. Two parts with ids 7 and 8 and types a and b give "7a|8b|", followed by
// the message's key and two colours. An empty key means there is nothing to show and clears the
// old views.
void LineRow::keepParts(const TimelineRow &row, const LineState &live) {
    auto *col = static_cast<QVBoxLayout *>(layout());
    QString key;
    if (row.kind == TimelineRow::Kind::message && _line && live.part) {
        for (const Attachment &part : row.message.parts)
            key += QString::number(part.id) + part.type + u'|';
        if (!key.isEmpty()) {
            key += row.message.key();
            // The two chrome colours are part of the key, so the first setRow() after either has
            // changed makes the views afresh in the new look.
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
                key += palette.chrome.name(QColor::HexArgb) + palette.onChrome.name(QColor::HexArgb);
            }
        }
    }
    // Holders that stay are taken out too, because the new line has been added below them; they go
    // back in at the end.
    for (const QPointer<QWidget> &holder : std::as_const(_parts))
        if (holder)
            col->removeWidget(holder);
    if (key != _partsFor) {
        for (const QPointer<QWidget> &holder : std::as_const(_parts))
            if (holder) {
                holder->hide();
                // Deletion waits for the event loop, so a view whose own event led to this call is
                // not destroyed in the middle of it.
                holder->deleteLater();
            }
        _parts.clear();
        _partsFor = key;
        if (!key.isEmpty())
            for (const Attachment &part : row.message.parts) {
                // The maker may decline a part by returning null. The key is stored already, so it
                // is not asked again until the key changes.
                QWidget *made = live.part(part, this);
                if (!made)
                    continue;
                // At most min(0.7 of the screen, 320) wide, 4 above and 2 below.
                auto *holder = new QWidget(this);
                holder->setObjectName(QStringLiteral("line-part-") + QString::number(part.id));
                auto *across = new QHBoxLayout(holder);
                across->setContentsMargins(row.message.outgoing ? 5 : 8, 4, 8, 2);
                across->setSpacing(0);
                made->setParent(holder);
                int most = 320;
                // On a screen 400 wide this gives 280; from about 458 upwards the limit of 320
                // holds.
                if (const QScreen *screen = this->screen())
                    most = std::min(most, int(0.7 * screen->availableGeometry().width()));
                made->setMaximumWidth(most);
                across->addWidget(made, 1, Qt::AlignTop);
                across->addStretch(0);
                _parts << holder;
            }
    }
    if (!_line)
        return;
    for (const QPointer<QWidget> &holder : std::as_const(_parts))
        if (holder) {
            col->addWidget(holder);
            holder->show();
        }
}

// An unchanged signature keeps the very same card widget, with whatever state it holds. In any
// other case the old box goes first. If the maker gives no widget, _cardBox stays null, setRow()
// falls back to a text line, and the next call asks the maker again because _cardFor is empty.
void LineRow::keepCard(const TimelineRow &row, const std::optional<RowLine> &card) {
    const bool asCard = row.kind == TimelineRow::Kind::message && card && card->card;
    if (asCard && _cardBox && card->signature == _cardFor)
        return;
    delete _cardBox;
    _cardBox = nullptr;
    _cardFor.clear();
    QWidget *made = asCard ? card->card() : nullptr;
    if (!made)
        return;
    _cardFor = card->signature;
    _cardBox = new QWidget(this);
    _cardBox->setObjectName(QStringLiteral("line-card"));
    auto *across = new QHBoxLayout(_cardBox);
    across->setContentsMargins(8, 4, 8, 2);
    across->setSpacing(0);
    made->setParent(_cardBox);
    across->addWidget(made, 0, Qt::AlignTop);
    across->addStretch(1);
}

void LineRow::styleCardName(const brisomar::Tokens &t) {
    if (!_cardName)
        return;
    const brisomar::DialupColors palette = brisomar::DialupColors::of(t);
    QFont f = pieces_look::textFont(this, QStringLiteral("sm"));
    f.setBold(true);
    _cardName->setFont(f);
    QPalette pal = _cardName->palette();
    // Reads _row, so setRow() has to store the new row before the Polish event brings control
    // here.
    pal.setColor(QPalette::WindowText, _row.message.outgoing ? palette.nameMine : palette.nameTheirs);
    _cardName->setPalette(pal);
}

QStringList LineRow::texts() const {
    QStringList out;
    // A notice's rich label holds markup in its text, so its accessible name stands in for it.
    for (const QLabel *l : _hosts)
        out << (l->textFormat() == Qt::RichText ? l->accessibleName() : l->text());
    if (_cardName)
        out << _cardName->text() << _cardText.value_or(QString());
    if (_line)
        out << _cardText.value_or(_row.message.body);
    return out;
}

bool LineRow::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show ||
        e->type() == brisomar::TokensChangedEvent::eventType()) {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            // The notices' lead lines in the host look; the host lines
            // take it themselves.
            if (const std::optional<line_look::HostLook> look = line_look::hostLookOf(this))
                for (QLabel *l : std::as_const(_hosts)) {
                    // Host lines do the whole job themselves; the steps below are for the rich
                    // labels, whose pitch has to be written into their HTML.
                    if (auto *host = qobject_cast<HostLineText *>(l)) {
                        host->restyle();
                        continue;
                    }
                    setLeadPitch(l, look->pitch);
                    l->setFont(look->font);
                    QPalette pal = l->palette();
                    pal.setColor(QPalette::WindowText, look->ink);
                    l->setPalette(pal);
                }
            styleCardName(*t);
        }
    }
    // A child that changes its size can move the line while the row keeps its own, so the bubble
    // is measured here as well as on a resize.
    if (e->type() == QEvent::LayoutRequest)
        keepBubble();
    return QWidget::event(e);
}

// Adds the margins and the height of each thing in the column. With the margins of 1 and 1, a day
// line of 28 and a message line of 40 make 70. Whatever else is put in the column has to be
// counted here, or the row comes out too short and its children are squeezed.
int LineRow::heightForWidth(int width) const {
    const QMargins m = layout()->contentsMargins();
    int h = m.top() + m.bottom();
    for (const QLabel *l : _hosts)
        h += l->heightForWidth(width);
    if (_line)
        h += _line->heightForWidth(width);
    if (_cardName)
        h += _cardName->heightForWidth(width);
    // A widget whose height does not depend on its width is asked for its size hint instead.
    if (_cardBox)
        h += _cardBox->hasHeightForWidth() ? _cardBox->heightForWidth(width) : _cardBox->sizeHint().height();
    for (const QPointer<QWidget> &holder : _parts)
        if (holder && _line)
            h += holder->hasHeightForWidth() ? holder->heightForWidth(width) : holder->sizeHint().height();
    return h;
}

QSize LineRow::sizeHint() const { return {360, heightForWidth(360)}; }

void LineRow::resizeEvent(QResizeEvent *) {
    // Places the children at once; without it keepBubble() could read the geometry of the old
    // width.
    layout()->activate();
    keepBubble();
}

void LineRow::paintEvent(QPaintEvent *) {
    // The tint is painted by the row itself, so it lies behind the line or card, which are its
    // children and are drawn over it.
    if (!_row.highlighted || (!_line && !_cardBox))
        return;
    // The line being edited or jumped to.
    QPainter p(this);
    QColor c = brisomar::BrisomarTheme::maybeOf(this) ? brisomar::BrisomarTheme::maybeOf(this)->color(QStringLiteral("app-accent"))
                                                      : palette().color(QPalette::Highlight);
    c.setAlphaF(0.18);
    p.fillRect(bubbleRect(), c);
}

// The line, or the name and the card under it.
QRect LineRow::bubbleRect() const {
    if (_line)
        return _line->geometry();
    if (!_cardBox)
        return {};
    QRect box = _cardBox->geometry();
    // The box spans the row while the card may be narrower, so the card's own rectangle is used,
    // moved from the box's coordinates to the row's.
    if (const QWidget *card = _cardBox->layout()->itemAt(0) ? _cardBox->layout()->itemAt(0)->widget() : nullptr)
        box = QRect(_cardBox->mapTo(this, card->geometry().topLeft()), card->size());
    if (_cardName)
        box.setTop(_cardName->geometry().top());
    return box;
}

// Published as a property, so the rectangle can be read without the LineRow type; it is empty for
// a row with neither line nor card.
void LineRow::keepBubble() { setProperty("bubble", bubbleRect()); }

// The update handed back captures copies and no reference to the row or the state, so it can run
// after both have changed.
stelvane::view::Element LineRowPainter::row(const TimelineRow &row, const ThreadState &state) {
    const QString name = row.kind == TimelineRow::Kind::message ? state.lineName(row.message) : QString();
    const QString title = state.title();
    const bool sealed = state.e2e().state == QLatin1String("on");
    QString plate;
    // Plates are looked up for other people's messages, and then only if there is a nameTag to put
    // them on.
    if (_nameTag && row.kind == TimelineRow::Kind::message && !row.message.outgoing)
        plate = state.plateOf(row.message.address);
    std::optional<RowLine> card;
    if (_card && row.kind == TimelineRow::Kind::message)
        card = _card(row.message, state);
    std::function<void()> press;
    if (_press && row.kind == TimelineRow::Kind::notice)
        press = _press(row.message);
    LineState live;
    if (row.kind == TimelineRow::Kind::message) {
        const Message &m = row.message;
        // The callbacks may outlive the thread's state, so it is held weakly and checked at the
        // press. The const_cast is needed because reveal() changes a state that the painter is
        // given as const.
        QPointer<ThreadState> target(const_cast<ThreadState *>(&state));
        // Ink hides the words until the message's key is among those revealed; onReveal adds it
        // under the same key.
        live.hidden = effects::sentWith(m.body).bubble == effects::BubbleEffect::invisibleInk &&
                      !state.revealed().contains(m.key());
        live.onReveal = [target, key = m.key()] {
            if (target)
                target->reveal(key);
        };
        for (const Reaction &r : row.reactions)
            live.reactions << r.emoji;
        // Each press carries its own copy of the message, and is left empty when the screen
        // supplied no action for it.
        if (_acts.retry)
            live.onRetry = [act = _acts.retry, m] { act(m); };
        if (_acts.reactions)
            live.onReactions = [act = _acts.reactions, m] { act(m); };
        if (_acts.edited)
            live.onEdited = [act = _acts.edited, m] { act(m); };
        live.chosen = row.highlighted;
        live.faded = row.puffing;
        live.links = _acts.links;
        if (_acts.part)
            live.part = [act = _acts.part, m](const Attachment &part, QWidget *row) { return act(m, part, row); };
    }
    return stelvane::view::widget<LineRow>(row.key, [row, name, title, sealed, plate, tag = _nameTag, card, press,
                                                     live](LineRow &w) {
        w.setRow(row, name, title, sealed, plate, tag, card, press, live);
    });
}

} // namespace quorvel::conversation
