/*
 * Builds the page where a plugin pack is loaded, described and sent to the Marketplace. The draft
 * lives in a SubmitForm. Controls write to it, and its changed signal leads through
 * scheduleRebuild() to rebuild(), which throws the column away and draws a new one from the form.
 * The try-out section is carried over from one build to the next, and focus and cursor are put
 * back by object name. File picking, sending and reading the account's submissions run as
 * coroutines that test a QPointer to the page after each wait, since the page may have closed. The
 * draft is also written out when the page hides, closes or the app stops being active.
 */
#include "quorvel_screens/plugins/submit_screen.h"

#include "quorvel_screens/plugins/market_block.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "stelvane_base/words.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/market/market_entry.h"
#include "quorvel_messaging/market/market_files.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_messaging/market/plugin_file.h"
#include "quorvel_screens/plugins/market_tasks.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_screens/plugins/market_text_area.h"
#include "quorvel_screens/plugins/try_pack_section.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/png_rules.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include <exception>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using market::SubmitForm;
using Tone = brisomar::BrisomarToastTone;

// Makes a wrapping label whose size is the theme's font size times the text scale at context.
// Without a theme there it keeps Qt's default font and colour. The label has no parent, so the
// caller must put it in a layout that takes it.
QLabel *submitLabel(QWidget *context, const QString &text, const char *size, const QColor &ink, int weight = 400,
                    bool mono = false)
{
    auto *l = new QLabel(text);
    // Pack names and error messages come through here. Qt guesses the format by default, so a name
    // with tags in it would be drawn as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (const auto t = brisomar::BrisomarTheme::maybeOf(context)) {
        const double px = t->fontSize(QString::fromLatin1(size)) * stelvane::view::textScaleAt(context);
        brisomar::TextStyle style = kit::pageText(*t, px, ink, 1.35);
        style.weight = weight;
        kit::inkLabel(l, style, ink);
        // The style hint lets Qt fall back to another fixed-width font when this family isn't
        // installed. The pixel size is cut to a whole number, so 13.8 becomes 13.
        if (mono) {
            QFont f(QStringLiteral("JetBrains Mono Variable"));
            f.setStyleHint(QFont::Monospace);
            f.setPixelSize(int(px));
            l->setFont(f);
        }
    }
    return l;
}

// Upper-cases the first letter for show, so "green" becomes "Green". An empty hue stays empty.
QString hueWords(const QString &hue) { return hue.isEmpty() ? hue : hue.left(1).toUpper() + hue.mid(1); }

QString shelfWords(const QString &shelf)
{
    static const QHash<QString, QString> words{
        {"organise", "Organise"}, {"safety", "Safety"}, {"messages", "Messages"}, {"tools", "Tools"}, {"networks", "Networks"}};
    // A shelf missing from the table is shown by its raw key instead of as a blank row.
    return words.value(shelf, shelf);
}

// A hue's round swatch, ringed when chosen.
class Swatch : public QWidget {
public:
    // The rectangles in paintEvent() are plain pixel numbers worked out for this 24 px square, so
    // the two must change together.
    Swatch(QString hue, bool chosen) : _hue(std::move(hue)), _chosen(chosen) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(2, 2, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::app_colors::hueSwatch(*t, _hue));
        // The disc spans 4 to 20, which is 16 px across. The chosen ring is a 2 px pen centred on
        // the edge of r, so it covers 1 to 3 on the left and leaves a 1 px gap before the disc.
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        if (_chosen) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
            p.drawEllipse(r);
        }
    }

private:
    QString _hue;
    bool _chosen;
};

// A screenshot's 6rem square: the picture to cover, or the image icon.
class ShotThumb : public QWidget {
public:
    // A shot without bytes, or whose bytes don't decode, leaves _picture null. It then gets no
    // accessible name, and paintEvent() draws the icon instead.
    ShotThumb(const market::SubmitShot &shot, int index, int side, std::function<void()> remove) : _kept(shot.kept)
    {
        setFixedSize(side, side);
        setObjectName(QStringLiteral("market-submit-shot-%1").arg(index));
        if (shot.bytes) {
            QImage image = QImage::fromData(*shot.bytes);
            if (!image.isNull()) {
                // Scaled once here so that a repaint doesn't have to start from the full picture.
                // The height follows the picture's proportions.
                _picture = image.scaledToWidth(240, Qt::SmoothTransformation);
                setAccessibleName(tr("Screenshot %1").arg(index + 1));
            }
        }
        auto *x = new QToolButton(this);
        x->setObjectName(QStringLiteral("market-submit-shot-remove-%1").arg(index));
        x->setText(QStringLiteral("×"));
        x->setAccessibleName(tr("Remove screenshot %1").arg(index + 1));
        x->setAutoRaise(true);
        // The button is placed by hand, with no layout. For a side of 96 the target is 27 px, so
        // it sits at x = 96 - 27 - 4 = 65, or at 4 when the layout runs right to left.
        const int target = int(side * 0.29);
        x->setFixedSize(target, target);
        x->move(layoutDirection() == Qt::RightToLeft ? 4 : side - target - 4, 4);
        // The click may remove this very thumb from the form. The page redraws from a zero timer
        // and drops old widgets with deleteLater(), so the button isn't destroyed inside its own
        // signal.
        QObject::connect(x, &QToolButton::clicked, x, [remove = std::move(remove)] { remove(); });
        _x = x;
    }

protected:
    bool event(QEvent *e) override
    {
        // The constructor runs before the thumb has a parent and places the button by the default
        // direction. If the page turns out to run the other way, this event moves the button
        // across.
        if (e->type() == QEvent::LayoutDirectionChange && _x)
            _x->move(layoutDirection() == Qt::RightToLeft ? 4 : width() - _x->width() - 4, 4);
        // The button's colours wait for the polish, because in the constructor the thumb is not
        // yet in the page and has no parent to find a theme through.
        if (e->type() == QEvent::Polish && _x) {
            if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
                QPalette pal = _x->palette();
                pal.setColor(QPalette::Button, t->color(QStringLiteral("app-paper")));
                pal.setColor(QPalette::ButtonText, t->color(QStringLiteral("app-ink")));
                _x->setPalette(pal);
                _x->setAutoFillBackground(true);
            }
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        const double radius = t->radius(QStringLiteral("md"));
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        p.setClipPath(clip);
        p.fillRect(rect(), t->color(QStringLiteral("app-paper-3")));
        if (!_picture.isNull()) {
            // Cover means scaled until both sides are filled, then centred. A 240 by 480 picture
            // on a 96 px square becomes 96 by 192 and is drawn from y = -48; the rounded clip set
            // above cuts off what sticks out.
            const QSize cover = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover), _picture);
        } else {
            const auto img = stelvane::icons::lucide::image;
            Q_UNUSED(img);
            // The fallback is drawn by hand: a 20 by 16 frame in the middle of the square, with a
            // 4 px dot near its top left.
            p.setPen(QPen(t->color(QStringLiteral("app-ink-3")), 2));
            const QRectF r(width() / 2.0 - 10, height() / 2.0 - 8, 20, 16);
            p.drawRoundedRect(r, 3, 3);
            p.drawEllipse(QRectF(r.left() + 4, r.top() + 3, 4, 4));
        }
        // The tag is sized from its own words, so it grows with the theme's font. It sits at the
        // bottom of the start edge, the corner diagonally across from the remove button in both
        // directions.
        if (_kept) {
            QFont f = font();
            f.setPixelSize(int(t->fontSize(QStringLiteral("xs"))));
            p.setFont(f);
            const QString kept = QStringLiteral("Kept");
            const QFontMetrics fm(f);
            QRect tag(0, 0, fm.horizontalAdvance(kept) + 10, fm.height() + 4);
            tag.moveBottom(height() - 6);
            if (layoutDirection() == Qt::RightToLeft)
                tag.moveRight(width() - 6);
            else
                tag.moveLeft(6);
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("app-paper")));
            p.drawRoundedRect(tag, 4, 4);
            p.setPen(t->color(QStringLiteral("app-ink-2")));
            p.drawText(tag, Qt::AlignCenter, kept);
        }
    }

private:
    QImage _picture;
    bool _kept;
    // Null until the constructor has nearly ended. Creating the button already sends this widget a
    // child-added event, so event() has to test the pointer.
    QPointer<QToolButton> _x;
};

// The sample rows a pack sorts, as the samples picture draws them.
// The label on one line, its words cut to the width with an ellipsis.
QLabel *oneLine(QLabel *label, int width)
{
    label->setWordWrap(false);
    // The cut is measured with the font the label has at this moment, so the font must be set
    // before the call. A width below zero counts as zero.
    label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, std::max(0, width)));
    return label;
}

// Laid out to be rendered into a picture by samplesPicture(), not to be used on the page. The
// constructor builds all of it, with the widths worked out for a 400 px card, the width
// samplesPicture() fixes it to.
class SampleRows : public QWidget {
public:
    SampleRows(const PluginPack &pack, const QList<std::pair<market::PackSample, PackTrial>> &pairs, QWidget *parent)
        : QWidget(parent)
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(parent);
        const QColor hue = t ? kit::app_colors::hueSwatch(*t, pack.hue) : QColor(0x888888);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        auto *tile = new PluginTile(market::MarketFace::ofPack(pack), 28);
        tile->setFixedSize(28, 28);
        head->addWidget(tile);
        // The card's width less its padding, the tile and the gap; a row's
        // words less the disc and its gap too.
        const int headWidth = 400 - 32 - 28 - 10, wordsWidth = 400 - 32 - 24 - 36 - 10;
        // headWidth comes to 330 and wordsWidth to 298. Both rest on the margins, spacings and
        // fixed sizes used in this constructor, so a change to one of those has to be made in the
        // sums too.
        head->addWidget(oneLine(submitLabel(parent, pack.name, "md", t ? t->color(QStringLiteral("app-ink")) : Qt::black, 600),
                                headWidth),
                        1);
        col->addLayout(head);
        for (const auto &[sample, trial] : pairs) {
            auto *card = new QWidget;
            card->setObjectName(QStringLiteral("sample-card"));
            card->setAttribute(Qt::WA_StyledBackground);
            // The rule names the card so that the background and rounding stay on it. A bare
            // declaration would be passed down to the labels inside as well.
            card->setStyleSheet(QStringLiteral("#sample-card{background:%1;border-radius:12px;}")
                                    .arg(t ? t->color(QStringLiteral("app-paper")).name() : QStringLiteral("white")));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(10);
            // The disc shows the first two characters of the sender's name.
            auto *disc = submitLabel(parent, sample.sender.left(2), "sm", hue, 600);
            disc->setWordWrap(false);
            disc->setFixedSize(36, 36);
            disc->setAlignment(Qt::AlignCenter);
            QColor wash = hue;
            wash.setAlphaF(0.14);
            // An alpha of 36 out of 255 is about 14%, a pale wash of the pack's hue. A radius of
            // 18 is half the 36 px side, which makes the box a circle.
            disc->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,36);color:%4;border-radius:18px;")
                                    .arg(wash.red())
                                    .arg(wash.green())
                                    .arg(wash.blue())
                                    .arg(hue.name()));
            row->addWidget(disc, 0, Qt::AlignTop);
            auto *words = new QVBoxLayout;
            words->setSpacing(2);
            auto *line = new QHBoxLayout;
            const QColor ink = t ? t->color(QStringLiteral("app-ink")) : Qt::black;
            // The pack's label for the section comes first, then the raw section id, then nothing.
            // samplesPicture() passes just the pairs that have a label.
            const QString where = market::TryPackWords::sectionLabel(pack, trial.section).value_or(trial.section.value_or(QString()));
            // The section's name gets at most half the line, 149 px. The sender gets what the cut
            // name leaves: with a hint of 60 px that is 298 - 60, less the spacing. So the section
            // must be cut before the sender is measured.
            QLabel *section = oneLine(submitLabel(parent, where, "xs", hue, 500), wordsWidth / 2);
            line->addWidget(oneLine(submitLabel(parent, sample.sender, "md", ink, 600),
                                    wordsWidth - section->sizeHint().width() - line->spacing()),
                            1);
            line->addWidget(section);
            words->addLayout(line);
            if (trial.look && trial.look->value)
                words->addWidget(oneLine(submitLabel(parent, *trial.look->value, "lg", ink, 700), wordsWidth));
            if (trial.look && trial.look->caption)
                words->addWidget(oneLine(submitLabel(parent, *trial.look->caption, "xs",
                                                     t ? t->color(QStringLiteral("app-ink-3")) : Qt::gray),
                                         wordsWidth));
            auto *text = submitLabel(parent, sample.text, "sm", t ? t->color(QStringLiteral("app-ink-2")) : Qt::gray);
            text->setObjectName(QStringLiteral("sample-text"));
            // The text is cut to two lines with the label's own font, so the font has to be in
            // place first. Wrapping is then turned off so that the label adds no breaks of its
            // own.
            text->setText(kit::cutToLines(sample.text, text->font(), wordsWidth, 2));
            text->setWordWrap(false);
            words->addWidget(text);
            row->addLayout(words, 1);
            col->addWidget(card);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        // The image this is rendered into starts out transparent, so the ground has to be painted
        // here. White stands in when there is no theme.
        QPainter(this).fillRect(rect(), t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white));
    }
};

} // namespace

// Makes the form and the empty scroll area, connects the signals, and applies the starting pack
// last. Changes during this time schedule no rebuild because _built is still false; the first
// build in event() reads whatever the form holds by then.
SubmitPluginScreen::SubmitPluginScreen(SubmitScreenInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("market-submit"));
    market::SubmitInputs f;
    f.market = _in.market;
    f.api = _in.api;
    f.username = _in.username;
    QPointer<SubmitPluginScreen> self(this);
    // The address is asked for at each call, so a hub changed while the page is open is noticed.
    // With no hubUrl given, or the page gone, the answer is false.
    f.hubIsOther = [self] { return self && self->_in.hubUrl && market::MarketEntry::hubIsOther(self->_in.hubUrl()); };
    f.submission = _in.submission;
    _form = new SubmitForm(std::move(f), this);
    connect(_form, &SubmitForm::changed, this, [self] {
        if (self)
            self->scheduleRebuild();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("market-submit-list-view"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    // Holds one widget at a time, the current _list, which rebuild() swaps for a new one.
    _column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    if (_in.market) {
        connect(_in.market, &market::MarketState::changed, this, [self] {
            if (self)
                self->scheduleRebuild();
        });
        if (_form->canSign()) {
            // Reads the account's own submissions in the background. The page may close during the
            // wait, so self is tested again before the form is told to announce a change.
            auto reading = keepRunning([self]() -> QCoro::Task<void> {
                if (!self || !self->_in.market)
                    co_return;
                auto r = self->_in.market->mine().readMine();
                co_await std::move(r);
                if (self)
                    self->_form->changedLater();
            });
            Q_UNUSED(reading);
        }
    }
    // A username claimed, or a pack loaded or gone, while the page is open.
    if (_in.me)
        connect(_in.me, &Me::changed, this, [self] {
            if (self)
                self->scheduleRebuild();
        });
    if (_in.installed)
        connect(_in.installed, &InstalledPlugins::changed, this, [self] {
            if (self)
                self->scheduleRebuild();
        });
    // The draft goes to disk when the app is paused or hidden.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
        // Every state but active counts, so on a desktop just switching to another window saves
        // the draft.
        if (self && state != Qt::ApplicationActive)
            self->_form->keep(true);
    });
    // A pack handed in by the opener wins over the draft the market has kept. With neither, the
    // form starts empty and the page offers just the ways to load one.
    std::optional<market::SubmittingPack> start = _in.pack;
    if (!start && _in.market)
        start = _in.market->drafts().submitting();
    // The starting version belongs to the handed-in pack, so a resumed draft is applied without
    // it.
    if (start)
        _form->apply(*start, _in.pack ? _in.startVersion : std::nullopt);
}

// The form is a child of this widget and is deleted later, by the base destructor, so it can still
// be used here.
SubmitPluginScreen::~SubmitPluginScreen()
{
    // The draft goes to disk when the page closes.
    if (_form)
        _form->keep(true);
}

bool SubmitPluginScreen::event(QEvent *e)
{
    // The first build needs a theme, which may not be reachable yet at the polish, so showing the
    // page is a second chance. _built makes it happen once; later builds come through
    // scheduleRebuild().
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        _built = true;
        rebuild();
    }
    if (e->type() == QEvent::Hide && _form)
        _form->keep(true);
    return QWidget::event(e);
}

void SubmitPluginScreen::paintEvent(QPaintEvent *)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter(this).fillRect(rect(), t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white));
}

// Gathers the changes of one event-loop turn into one build: a form change and a market change in
// the same turn redraw the page once. The zero timer also lets the handler that caused the change
// finish before its widgets are replaced. Before the first build there is nothing to redraw, so
// the call does nothing.
void SubmitPluginScreen::scheduleRebuild()
{
    if (_pending || !_built)
        return;
    _pending = true;
    QPointer<SubmitPluginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the build, so a change that happens during it can schedule another.
        self->_pending = false;
        self->rebuild();
    });
}

// --- actions ---

QCoro::Task<void> SubmitPluginScreen::loadBytes(QByteArray bytes)
{
    // Files and pasted text both come through here. When nothing could be read, neither
    // keepBefore() nor apply() runs.
    const auto pack = _form->read(bytes);
    if (!pack)
        co_return;
    // When the form wants to ask first, the work is handed to the choice's callback and this
    // coroutine ends without waiting for an answer. A true answer has to mean a pack is loaded,
    // because its id is read just below.
    if (_form->asksBefore(*pack)) {
        QPointer<SubmitPluginScreen> self(this);
        const QString next = pack->pack->id;
        const QString was = _form->loaded->pack->id;
        // A copy for the callback to hold, since pack is gone by the time a choice is made.
        const market::SubmittingPack taking = *pack;
        QList<kit::Choice> choices{
            {stelvane::words::t(QStringLiteral("Start again with {id}"), {{QStringLiteral("id"), next}}),
             lucide::refreshCw,
             [self, taking] {
                 if (!self)
                     return;
                 // The same three steps as at the end of this method, to be kept alike. What was
                 // filled in is kept before apply() puts the new pack in its place, and an error
                 // from an earlier send is dropped so that it doesn't stay with the new pack.
                 self->_form->keepBefore(taking);
                 self->_form->sendError.reset();
                 self->_form->apply(taking);
             }},
            {stelvane::words::t(QStringLiteral("Keep {id}"), {{QStringLiteral("id"), was}}), lucide::undo2, {}}};
        // The choice that keeps the loaded pack has an empty action, so picking it leaves the form
        // as it is.
        kit::ChoicesOptions o;
        o.title = stelvane::words::t(
            QStringLiteral("Start again with {id}? What you filled in for {loaded} is kept for when you load it again."),
            {{QStringLiteral("id"), next}, {QStringLiteral("loaded"), was}});
        kit::common::showChoices(this, choices, o);
        co_return;
    }
    _form->keepBefore(*pack);
    _form->sendError.reset();
    _form->apply(*pack);
}

// Opens the file picker and loads what was picked. busy is set before the wait, so a second press
// while the picker is open returns at once.
void SubmitPluginScreen::fromFile()
{
    if (_form->busy)
        return;
    _form->busy = true;
    QPointer<SubmitPluginScreen> self(this);
    auto t = keepRunning([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        std::optional<QString> failure;
        std::optional<market::PickedPluginFile> picked;
        // A failure is carried out of the handler as words, so that busy is cleared in one place
        // for all outcomes: a failure, a picked file, or nothing picked.
        try {
            auto picking = market::PluginFile::pick(self->_in.files);
            picked = co_await std::move(picking);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // From here on the page may be gone, and the form with it, so nothing may be touched
        // before this test.
        if (!self)
            co_return;
        self->_form->busy = false;
        if (failure) {
            kit::common::toast(self,
                               stelvane::words::t(QStringLiteral("Couldn't open that file: {error}"),
                                                  {{QStringLiteral("error"), *failure}}),
                               std::nullopt, Tone::danger);
        } else if (picked) {
            auto loading = self->loadBytes(picked->bytes);
            co_await std::move(loading);
        }
        // busy is assigned directly on the form, so clearing it sends no signal from here. This
        // redraws the rows it had disabled, also when nothing was picked.
        if (self)
            self->scheduleRebuild();
    });
    Q_UNUSED(t);
}

// Takes the clipboard's text, less the white space around it, down the same road as a file's
// bytes. A clipboard with nothing but spaces counts as empty and gets the hint.
void SubmitPluginScreen::pasted()
{
    const QString text = QApplication::clipboard() ? QApplication::clipboard()->text().trimmed() : QString();
    if (text.isEmpty()) {
        kit::common::toast(this, QStringLiteral("Copy the plugin's words first, then paste them here."));
        return;
    }
    auto t = loadBytes(text.toUtf8());
    Q_UNUSED(t);
}

void SubmitPluginScreen::label(const QString &key)
{
    if (_form->sending)
        return;
    // The form decides whether a tag may change and answers a refusal with the words to show. No
    // answer means it was taken.
    if (const auto refused = _form->label(key))
        kit::common::toast(this, *refused);
}

void SubmitPluginScreen::chooseHue()
{
    QPointer<SubmitPluginScreen> self(this);
    QList<kit::Choice> choices;
    // The list is made anew at each opening, so the ringed swatch is the form's hue at that
    // moment. The callbacks hold a QPointer because the page may go while the choices are open.
    for (const QString &hue : SubmitForm::hues()) {
        kit::Choice c{hueWords(hue), lucide::circle, [self, hue] {
                          if (self)
                              self->_form->setHue(hue);
                      }};
        const bool chosen = hue == _form->hue;
        // A function that makes a swatch, not a swatch, so no widget exists until the list asks
        // for one.
        c.leading = [hue, chosen] { return new Swatch(hue, chosen); };
        choices << c;
    }
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Colour");
    kit::common::showChoices(this, choices, o);
}

void SubmitPluginScreen::chooseShelf()
{
    QPointer<SubmitPluginScreen> self(this);
    QList<kit::Choice> choices;
    // The shelf in use is marked with a check in place of the usual icon.
    for (const QString &shelf : SubmitForm::shelves())
        choices << kit::Choice{shelfWords(shelf), shelf == _form->shelf ? lucide::check : lucide::layoutGrid,
                               [self, shelf] {
                                   if (self)
                                       self->_form->setShelf(shelf);
                               }};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Category");
    kit::common::showChoices(this, choices, o);
}

// The way in for pasted pictures and for the drawn samples. It ends without a word when the form
// is busy, the shots are at their limit or there are no bytes; the toasts are for pictures that
// were tried and refused.
QCoro::Task<void> SubmitPluginScreen::shotFrom(std::optional<QByteArray> bytes)
{
    if (_form->busy || _form->shots.size() >= SubmitForm::kMostShots)
        co_return;
    if (!bytes)
        co_return;
    _form->busy = true;
    const auto png = market::MarketFiles::shrinkScreenshot(*bytes);
    _form->busy = false;
    if (!png) {
        kit::common::toast(this, QStringLiteral("Couldn't use that picture: a screenshot is 64 to 2,400 pixels a side."),
                           std::nullopt, Tone::danger);
        co_return;
    }
    // Fitting the size rules isn't enough: the form can still refuse the picture, and then its own
    // words are shown.
    if (const auto refused = _form->addShot(*png))
        kit::common::toast(this, *refused);
}

// Works like shotFrom(), but there is one icon, so there is no count to check and the new one is
// simply set.
QCoro::Task<void> SubmitPluginScreen::iconFrom(std::optional<QByteArray> bytes)
{
    if (_form->busy || !bytes)
        co_return;
    _form->busy = true;
    const auto icon = market::MarketFiles::pluginIconOf(*bytes);
    _form->busy = false;
    if (!icon) {
        kit::common::toast(this, QStringLiteral("Couldn't make an icon of that picture."), std::nullopt, Tone::danger);
        co_return;
    }
    _form->setIcon(*icon);
}

// Tries each sample text on the pack, lays the ones it sorts out in a SampleRows off the page, and
// renders that to PNG bytes. Gives nothing when no pack is loaded, no sample fits, or the PNG
// can't be written or is refused by the cleaning.
std::optional<QByteArray> SubmitPluginScreen::samplesPicture()
{
    if (!_form->loaded)
        return std::nullopt;
    const auto &pack = _form->loaded->pack;
    QList<std::pair<market::PackSample, PackTrial>> pairs;
    for (const market::PackSample &s : market::TryPackWords::samples()) {
        try {
            const PackTrial trial = tryPack(pack, s.sender, s.text);
            // Both tests count: a sample the pack sees but puts in a section without a label is
            // left out, since its row would have no name to show.
            if (trial.sees && market::TryPackWords::sectionLabel(*pack, trial.section))
                pairs.append({s, trial});
        } catch (const std::exception &) {
            continue; // a sample that can't be tried is left out
        }
    }
    if (pairs.isEmpty())
        return std::nullopt;
    // Off screen, beyond the start edge, under this page's theme.
    auto *rows = new SampleRows(*pack, pairs, this);
    rows->setFixedWidth(400);
    rows->move(layoutDirection() == Qt::RightToLeft ? width() + 6000 : -6000, 0);
    // Showing the widget makes Qt polish it and lay it out, which the measuring below depends on.
    rows->show();
    rows->adjustSize();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at 400 px when the
    // layout can answer that, and taken from the size hint otherwise. It has to be fixed before
    // the image is made, because the image takes its size from the widget.
    if (auto *lay = rows->layout())
        rows->setFixedHeight(lay->hasHeightForWidth() ? lay->totalHeightForWidth(400) : lay->totalSizeHint().height());
    // Drawn at double density for sharp text: rows of 400 by 300 give an image of 800 by 600
    // pixels, and the ratio of 2 makes render() fill it.
    QImage image(rows->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds whatever was in memory, so it has to be filled before anything is drawn
    // on it.
    image.fill(Qt::transparent);
    rows->render(&image);
    // As a child of the page the widget would otherwise stay, out of sight, until the page closed.
    delete rows;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    try {
        return stelvane::plugin_kit::Png::clean(png);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// The drawn picture is added through shotFrom(), so the limit on shots and the size rules hold for
// it as they do for a pasted one.
QCoro::Task<void> SubmitPluginScreen::samples()
{
    if (!_form->loaded)
        co_return;
    const auto picture = samplesPicture();
    if (!picture) {
        kit::common::toast(this, stelvane::words::t(QStringLiteral("None of the sample texts go to {name}'s tabs or kinds."),
                                                    {{QStringLiteral("name"), _form->loaded->pack->name}}));
        co_return;
    }
    auto taking = shotFrom(picture);
    co_await std::move(taking);
}

void SubmitPluginScreen::send()
{
    // Asked again here because the row's disabled state dates from the last build and may lag
    // behind the form.
    if (!_form->ready())
        return;
    QPointer<SubmitPluginScreen> self(this);
    auto t = keepRunning([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->_form->send();
        const auto view = co_await std::move(sending);
        if (!self)
            co_return;
        // No view means it wasn't sent. The toast needs an error to quote; without one the send
        // ends quietly.
        if (!view) {
            if (self->_form->sendError)
                kit::common::toast(self, self->_form->sendError->message(), std::nullopt, Tone::danger);
            co_return;
        }
        kit::common::toast(self, QStringLiteral("Sent for review"), std::nullopt, Tone::success);
        // The opener decides where to go next, with the sid from the Marketplace's answer.
        if (self->_in.sentTo)
            self->_in.sentTo(self, view->sid);
    });
    Q_UNUSED(t);
}

// --- drawing ---

// What every section of one build draws with.
struct SubmitPluginScreen::Build {
    brisomar::TokensPtr t;
    double rem = 0;
    QColor danger;
    QColor ink2;
    // The page's own form, which outlives the build. The Build itself lives on the stack of
    // rebuild(), so a press handler must capture self and go through self->_form, not hold on to
    // b.
    SubmitForm &f;
    QPointer<SubmitPluginScreen> self;
    // True while the form is sending. The sections use it to disable rows and make fields
    // read-only.
    bool off = false;
    QVBoxLayout *col = nullptr;
    // This and the two functions below are empty until makeFields() fills them, so it has to run
    // before any section. This one gives null when the section has no issues, which the callers
    // test.
    std::function<QWidget *(const QString &section)> issueColumn;
    // key becomes the widget's object name, by which restoreFocus() finds it again, while name is
    // what the form's setText() is called with. Two fields with one key would confuse the focus.
    std::function<brisomar::BrisomarInput *(const QString &key, const QString &label, const QString &text, int most,
                                            const QString &name)>
        field;
    std::function<MarketTextArea *(const QString &key, const QString &label, const QString &hint, const QString &text,
                                   int most, int least, int mostLines, const QString &name)>
        area;
};

namespace {

// The plug-in's tile as it will be listed: the chosen hue, the name typed
// (else the pack's own), its symbol and the icon taken in.
QWidget *submitTile(const SubmitForm &f, double rem)
{
    // Needs a loaded pack; the callers test for one first.
    const PluginPack &pack = *f.loaded->pack;
    const QString name = f.name.isEmpty() ? pack.name : f.name;
    auto face = std::make_shared<market::MarketFace>(pack.id, name, pack.symbol, f.hue, f.iconBytes());
    const double side = 1.85 * rem;
    auto *tile = new PluginTile(std::move(face), side);
    tile->setObjectName(QStringLiteral("market-submit-tile"));
    // Rounded up so that the tile isn't cut off: with a rem of 16 the side is 29.6 and the widget
    // 30 px.
    tile->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    return tile;
}

} // namespace

// Draws the ways to load a pack and what came of it. Below them stands either the loaded pack with
// the Marketplace's answer, or the reasons it couldn't be loaded, or nothing yet.
void SubmitPluginScreen::pluginSection(Build &b)
{
    const double rem = b.rem;
    const QColor danger = b.danger;
    const QColor ink2 = b.ink2;
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    QVBoxLayout *col = b.col;
    const auto &issueColumn = b.issueColumn;
    // The plugin.
    QList<QWidget *> rows;
    rows << marketRow("market-submit-file", lucide::folderOpen, tr("Choose the plugin file"), {}, [self] {
        if (self)
            self->fromFile();
    }, off || f.busy);
    rows << marketRow("market-submit-paste", lucide::copy, tr("Paste the plugin"), tr("Its words, copied from anywhere."),
                      [self] {
                          if (self)
                              self->pasted();
                      },
                      off);
    if (f.loaded) {
        QString status;
        bool statusDanger = false;
        // One state is shown, the first that holds: still asking, refused, out of reach, accepted.
        // If none does, the row has an empty subtitle.
        const auto &check = f.check();
        if (check.checking())
            status = tr("Asking the Marketplace whether it can take it…");
        else if (check.error()) {
            status = check.error()->message();
            statusDanger = true;
        } else if (check.unreachable())
            status = tr("Couldn't ask the Marketplace whether it can take it just now. It's asked again when you send it.");
        else if (check.ok())
            status = tr("The Marketplace can take it.");
        kit::SettingRowFields tile = kit::SettingRowFields::titled(SubmitForm::packSummary(*f.loaded->pack));
        tile.lead = submitTile(f, rem);
        tile.subtitle = status;
        if (statusDanger)
            tile.subtitleInk = danger;
        auto *loadedRow = new kit::SettingRow(std::move(tile));
        loadedRow->setObjectName(QStringLiteral("market-submit-loaded"));
        rows << loadedRow;
        // Asking again is offered after a refusal or a failed try, and not while an answer is
        // still awaited.
        if (!check.checking() && (check.error() || check.unreachable()))
            rows << marketRow("market-submit-check-again", lucide::refreshCw, tr("Ask the Marketplace again"), {},
                              [self] {
                                  if (self) {
                                      auto c = self->_form->maybeCheck(true);
                                      Q_UNUSED(c);
                                  }
                              },
                              off);
    } else if (!f.loadIssues.isEmpty()) {
        auto *box = new QWidget;
        // The same object name as the loaded row above. The two stand in opposite branches, so one
        // build holds at most one of them.
        box->setObjectName(QStringLiteral("market-submit-loaded"));
        auto *boxCol = new QVBoxLayout(box);
        boxCol->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
        const int n = int(f.loadIssues.size());
        boxCol->addWidget(submitLabel(this,
                                 n == 1 ? tr("It couldn't be loaded:")
                                        : tr("It couldn't be loaded: %1 problems").arg(n),
                                 "md", danger, 500));
        QStringList lines;
        // The heading counts all the problems but the list stops at 20, so 35 problems give "35
        // problems" and 20 lines.
        for (int i = 0; i < n && i < 20; ++i) {
            const PackIssue &is = f.loadIssues[i];
            // The place is left out when there is none: "code at path: message" becomes "code:
            // message".
            lines << is.code + (is.path.isEmpty() ? QString() : QStringLiteral(" at ") + is.path) +
                         QStringLiteral(": ") + is.message;
        }
        boxCol->addWidget(submitLabel(this, lines.join(u'\n'), "xs", ink2, 400, true));
        rows << box;
    }
    auto *plugin = new kit::PaneSection(tr("The plugin"), rows,
                                        tr("A .stelvaneplugin file: the plugin's rules, and what it says about itself."));
    plugin->setObjectName(QStringLiteral("market-submit-plugin"));
    col->addWidget(plugin);
    if (QWidget *issues = issueColumn(QStringLiteral("plugin")))
        col->addWidget(issues);
}

void SubmitPluginScreen::trySection(Build &b)
{
    SubmitForm &f = b.f;
    QVBoxLayout *col = b.col;
    const QString tryKey = QStringLiteral("market-submit-try-%1-%2").arg(f.loaded->pack->id, f.loaded->pack->version);
    // The section is kept from build to build while the pack's id and version stay the same, so a
    // redraw doesn't reset it. Going from 1.0.0 to 1.0.1 changes the key, and a new section is
    // made for the new pack.
    if (!_try || _tryKey != tryKey) {
        delete _try;
        _try = new TryPackSection(f.loaded->pack, QStringLiteral("market-submit-"), _in.store, _in.registry);
        _try->setObjectName(tryKey);
        _tryKey = tryKey;
    }
    // rebuild() has taken the section out of the old column. Adding it here gives it a parent
    // again, which is how rebuild() can tell that it is in use.
    col->addWidget(_try);
}

// Draws how the plugin will appear. The fields start from the form's values and write back through
// setText(), so a rebuild in the middle of typing loses nothing that has reached the form.
void SubmitPluginScreen::listedSection(Build &b)
{
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    QVBoxLayout *col = b.col;
    const auto &issueColumn = b.issueColumn;
    const auto &field = b.field;
    const auto &area = b.area;
    // How it's listed.
    QList<QWidget *> listed;
    kit::SettingRowFields iconRow = kit::SettingRowFields::titled(tr("Icon"));
    iconRow.lead = submitTile(f, b.rem);
    iconRow.subtitle = f.icon ? tr("Its own picture, as it shows on its card and page.")
                              : tr("A square picture, 64 to 512 pixels a side. Needed to send it.");
    iconRow.disabled = off || f.busy;
    auto *iconWidget = new kit::SettingRow(std::move(iconRow));
    iconWidget->setObjectName(QStringLiteral("market-submit-icon"));
    listed << iconWidget;
    if (_in.desktop)
        listed << marketRow("market-submit-icon-paste", lucide::copy, tr("Paste a picture"),
                            tr("A copied picture becomes its icon."),
                            [self] {
                                if (self) {
                                    // The clipboard is read at the press, not when the row is
                                    // built, so the picture is the one copied last.
                                    auto c = self->iconFrom(market::MarketFiles::pastePicture(true));
                                    Q_UNUSED(c);
                                }
                            },
                            off || f.busy);
    listed << field("market-submit-name", tr("Name"), f.name, 32, "name");
    QWidget *taglineField =
        field("market-submit-tagline", tr("Short line: what it does, in a few words"), f.tagline, 60, "tagline");
    taglineField->setAccessibleName(tr("Short line")); // its label; the words above are its placeholder
    listed << taglineField;
    listed << area("market-submit-description", tr("Description"),
                   tr("Description: what it does, and what it never does"), f.description, 1500, 4, 12,
                   "description");
    kit::SettingRowFields shelfRow = kit::SettingRowFields::titled(tr("Category"));
    shelfRow.icon = lucide::layoutGrid;
    shelfRow.value = shelfWords(f.shelf);
    shelfRow.disabled = off;
    shelfRow.onPress = [self] {
        if (self)
            self->chooseShelf();
    };
    auto *shelfWidget = new kit::SettingRow(std::move(shelfRow));
    shelfWidget->setObjectName(QStringLiteral("market-submit-shelf"));
    listed << shelfWidget;
    kit::SettingRowFields hueRow = kit::SettingRowFields::titled(tr("Colour"));
    hueRow.icon = lucide::palette;
    hueRow.value = hueWords(f.hue);
    // Drawn with the ring because it stands for the hue in use, not for one of several to pick
    // from.
    hueRow.titleTrail = new Swatch(f.hue, true);
    hueRow.disabled = off;
    hueRow.onPress = [self] {
        if (self)
            self->chooseHue();
    };
    auto *hueWidget = new kit::SettingRow(std::move(hueRow));
    hueWidget->setObjectName(QStringLiteral("market-submit-hue"));
    listed << hueWidget;
    listed << tagBox(b);
    col->addWidget(new kit::PaneSection(tr("How it's listed"), listed));
    if (QWidget *issues = issueColumn(QStringLiteral("listed")))
        col->addWidget(issues);
}

// Draws a chip for each tag in the form's table and marks those the form holds. Returns the box
// without a parent; the section it is listed in takes it.
QWidget *SubmitPluginScreen::tagBox(Build &b)
{
    const auto &t = b.t;
    const double rem = b.rem;
    const QColor ink2 = b.ink2;
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    // The tag box.
    auto *tags = new QWidget;
    auto *tagCol = new QVBoxLayout(tags);
    tagCol->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
    tagCol->addWidget(submitLabel(this, tr("Tags"), "md", t->color(QStringLiteral("app-ink")), 600));
    tagCol->addWidget(submitLabel(this, tr("One to four: people find it by them."), "sm", ink2));
    auto *chips = new QWidget;
    auto *grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(int(rem * 0.4));
    int n = 0;
    for (const auto &[key, words] : SubmitForm::tagTable()) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("market-submit-label-") + key);
        chip->setText(words);
        chip->setCheckable(true);
        chip->setChecked(f.labels.contains(key));
        chip->setAccessibleName(words);
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A chosen chip has paper-coloured words on the accent. The colours are written into the
        // chip's style sheet, so they change with the next build and not by themselves.
        const QColor ground = f.labels.contains(key) ? t->color(QStringLiteral("app-accent"))
                                                     : t->color(QStringLiteral("app-paper-3"));
        const QColor text = f.labels.contains(key) ? t->color(QStringLiteral("app-paper")) : t->color(QStringLiteral("app-ink"));
        chip->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border-radius:12px;padding:4px "
                                           "10px;font-size:%3px;}QToolButton:focus{border:2px solid %4;}")
                                .arg(ground.name(), text.name())
                                .arg(int(t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)))
                                .arg(brisomar::focusRingColorAt(this).name()));
        // A plain copy for the handler to capture by value, since key is a name bound by the loop
        // and ends with it.
        const QString k = key;
        connect(chip, &QToolButton::clicked, chip, [self, k] {
            if (self)
                self->label(k);
        });
        // Four chips to a row: the sixth, with n at 5, goes to row 1, column 1, both counted from
        // zero.
        grid->addWidget(chip, n / 4, n % 4);
        ++n;
    }
    tagCol->addWidget(chips);
    return tags;
}

void SubmitPluginScreen::versionSection(Build &b)
{
    const double rem = b.rem;
    SubmitForm &f = b.f;
    QVBoxLayout *col = b.col;
    const auto &issueColumn = b.issueColumn;
    const auto &field = b.field;
    const auto &area = b.area;
    // This version.
    const std::optional<QString> now = f.current();
    QList<QWidget *> version;
    auto *versionField = field("market-submit-version", tr("Version"), f.version, 20, "version");
    versionField->setFixedWidth(int(rem * 7));
    kit::SettingRowFields versionRow = kit::SettingRowFields::titled(tr("Version"));
    versionRow.icon = lucide::tag;
    versionRow.subtitle = now ? tr("Higher than %1, the version listed.").arg(*now)
                              : tr("Three numbers with dots between them, as 1.0.0.");
    versionRow.valueWidget = versionField;
    version << new kit::SettingRow(std::move(versionRow));
    version << area("market-submit-whatsnew", tr("What's new"),
                    now ? QStringLiteral("What's new since ") + *now : tr("What's new (for a later version)"),
                    f.whatsNew, 500, 2, 6, "whatsNew");
    kit::SettingRowFields supportRow = kit::SettingRowFields::titled(tr("Help link or email"));
    supportRow.icon = lucide::link;
    supportRow.subtitle = tr("Shown on your plugin's page for anyone to see.");
    supportRow.layout = kit::SettingRowLayout::stacked;
    auto *supportField = field("market-submit-support", tr("Help link or email"), f.support, 200, "support");
    // Replaces the placeholder that field() set from the label, so it has to come after that call.
    // The accessible name stays the label.
    supportField->setPlaceholder(QStringLiteral("https://example.com/help or help@example.com"));
    supportRow.extra = supportField;
    version << new kit::SettingRow(std::move(supportRow));
    col->addWidget(new kit::PaneSection(tr("This version"), version));
    if (QWidget *issues = issueColumn(QStringLiteral("version")))
        col->addWidget(issues);
}

// Draws the shots taken so far, then the ways to add more. Each thumb's side is 6 rem, 96 px with
// a rem of 16.
void SubmitPluginScreen::shotsSection(Build &b)
{
    const double rem = b.rem;
    const QColor ink2 = b.ink2;
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    QVBoxLayout *col = b.col;
    const auto &issueColumn = b.issueColumn;
    // Screenshots.
    QList<QWidget *> shotRows;
    if (!f.shots.isEmpty()) {
        auto *strip = new QWidget;
        auto *lay = new QHBoxLayout(strip);
        lay->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
        lay->setSpacing(int(rem * 0.75));
        // The index a thumb holds is its place in this build's list. Removing a shot shifts those
        // after it, and the rebuild that follows gives the thumbs new indexes.
        for (int i = 0; i < f.shots.size(); ++i)
            lay->addWidget(new ShotThumb(f.shots[i], i, int(rem * 6), [self, i] {
                if (self && !self->_form->sending)
                    self->_form->removeShot(i);
            }));
        lay->addStretch(1);
        shotRows << strip;
    }
    // At the limit the rows for adding are left out altogether. shotFrom() tests the same limit,
    // for a picture that is asked for before the page is redrawn.
    if (f.shots.size() < SubmitForm::kMostShots) {
        if (_in.desktop)
            shotRows << marketRow("market-submit-shot-paste", lucide::copy, tr("Paste a picture"), {},
                                  [self] {
                                      if (self) {
                                          auto c = self->shotFrom(market::MarketFiles::pastePicture(true));
                                          Q_UNUSED(c);
                                      }
                                  },
                                  off || f.busy);
        shotRows << marketRow("market-submit-shot-samples", lucide::listOrdered, tr("Add a picture of the samples"),
                              tr("The list's rows for the sample texts it sorts: made-up texts, safe to show."),
                              [self] {
                                  if (self) {
                                      auto c = self->samples();
                                      Q_UNUSED(c);
                                  }
                              },
                              off || f.busy);
    }
    auto *shots = new kit::PaneSection(
        tr("Screenshots"), shotRows,
        tr("Everyone sees these once it's listed. Use made-up texts, never real conversations or anyone's number."));
    col->addWidget(shots);
    // The line under the section is either its issues or the plain hint, not both.
    if (QWidget *issues = issueColumn(QStringLiteral("shots")))
        col->addWidget(issues);
    else
        col->addWidget(submitLabel(this, tr("Up to 4."), "sm", ink2));
}

void SubmitPluginScreen::listingSection(Build &b)
{
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    QVBoxLayout *col = b.col;
    // Listing.
    const bool takenOff = f.takenOff();
    auto *listSwitch = new brisomar::BrisomarSwitch;
    listSwitch->setObjectName(QStringLiteral("market-submit-list"));
    listSwitch->setAccessibleName(tr("List it once it's approved"));
    // A plugin its owner took off shows the switch off and disabled, whatever the form says. The
    // form's own choice isn't touched by that, and the subtitle explains which of the three cases
    // holds.
    listSwitch->setValue(f.listOnApproval && !takenOff);
    listSwitch->setDisabled(takenOff || off);
    listSwitch->setOnChanged([self](bool on) {
        if (self)
            self->_form->setListOnApproval(on);
    });
    kit::SettingRowFields listRow = kit::SettingRowFields::titled(tr("List it once it's approved"));
    listRow.icon = lucide::store;
    listRow.subtitle =
        takenOff ? tr("You took it off the Marketplace: approved, it stays off until you list it again in My submissions.")
        : f.listOnApproval ? tr("It goes in the Marketplace as soon as it's approved.")
                           : tr("Approved, it waits until you list it in My submissions.");
    listRow.valueWidget = listSwitch;
    auto *listWidget = new kit::SettingRow(std::move(listRow));
    listWidget->setObjectName(QStringLiteral("market-submit-listing"));
    col->addWidget(new kit::PaneSection(tr("Listing"), {listWidget}));
}

void SubmitPluginScreen::reviewerSection(Build &b)
{
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    QVBoxLayout *col = b.col;
    const auto &area = b.area;
    // For the reviewer.
    QList<QWidget *> reviewer;
    reviewer << area("market-submit-notes", tr("Notes"),
                     tr("Notes for the reviewer (optional): how to try it, what changed"), f.notes, 1000, 3, 8,
                     "notes");
    auto *agree = new brisomar::BrisomarSwitch;
    agree->setObjectName(QStringLiteral("market-submit-agree-switch"));
    agree->setAccessibleName(tr("I made this plugin, and it follows the Marketplace guidelines"));
    agree->setValue(f.agreed);
    agree->setDisabled(off);
    agree->setOnChanged([self](bool on) {
        if (self)
            self->_form->setAgreed(on);
    });
    kit::SettingRowFields agreeRow =
        kit::SettingRowFields::titled(tr("I made this plugin, and it follows the Marketplace guidelines"));
    agreeRow.valueWidget = agree;
    agreeRow.disabled = off;
    // Pressing the row does the same as the switch at its end. It turns over the value the form
    // has at the press, not the one it had when the row was built.
    agreeRow.onPress = [self] {
        if (self)
            self->_form->setAgreed(!self->_form->agreed);
    };
    auto *agreeWidget = new kit::SettingRow(std::move(agreeRow));
    agreeWidget->setObjectName(QStringLiteral("market-submit-agree"));
    reviewer << agreeWidget;
    // Stays usable during a send, as reading changes nothing in the form. The handler holds its
    // own copy of openDocs, which may be empty, and so needs no pointer to the page.
    reviewer << marketRow("market-submit-guidelines", lucide::bookOpen, tr("Read the Marketplace guidelines"), {},
                          [docs = _in.openDocs] {
                              if (docs)
                                  docs(QStringLiteral("plugin-guidelines"));
                          });
    col->addWidget(new kit::PaneSection(tr("For the reviewer"), reviewer));
}

void SubmitPluginScreen::sendSection(Build &b)
{
    const double rem = b.rem;
    const QColor danger = b.danger;
    const QColor ink2 = b.ink2;
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    QVBoxLayout *col = b.col;
    // Send.
    QList<QWidget *> sendRows;
    // blockRows() stops the page when there is no username, so by the time this section is drawn
    // there is one to show.
    const std::optional<QString> who = f.tidyUsername();
    sendRows << marketRow("market-submit-as", lucide::atSign, QStringLiteral("As @") + who.value_or(QString()),
                          tr("Your username, help link and screenshots are shown to everyone once it's listed."));
    const QStringList problems = f.problems();
    // The heading counts all the problems while the list shows the first 30.
    if (!problems.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("market-submit-problems"));
        auto *boxCol = new QVBoxLayout(box);
        boxCol->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
        boxCol->addWidget(submitLabel(this,
                                 problems.size() == 1 ? tr("One thing to put right")
                                                      : tr("%1 things to put right").arg(problems.size()),
                                 "md", danger, 500));
        boxCol->addWidget(submitLabel(this, problems.mid(0, 30).join(u'\n'), "sm", ink2));
        sendRows << box;
    }
    // The row is enabled just when the form is ready; what the hint below its title says comes
    // from the form too.
    sendRows << marketRow("market-submit-send", lucide::send, f.sending ? tr("Sending…") : tr("Send for review"),
                          f.sendHint(),
                          [self] {
                              if (self)
                                  self->send();
                          },
                          !f.ready());
    col->addWidget(new kit::PaneSection(tr("Send"), sendRows));
}

// Tests what stands in the way of submitting at all, in order: an account that can't sign, no
// username, a blocked account. The first that holds is the one shown. A true answer makes
// rebuild() leave out every section.
bool SubmitPluginScreen::blockRows(Build &b)
{
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    QVBoxLayout *col = b.col;
    std::optional<MarketBlock> block;
    if (!f.canSign()) {
        block = marketWhoBlock(self, _in.openMe, _in.desktop, QStringLiteral("market-submit-who"),
                               QStringLiteral("market-submit-me"));
    } else if (!f.tidyUsername()) {
        // Copied so that the button's handler can hold it by value. A page opened without it gives
        // a button that does nothing.
        const OpenMe openMe = _in.openMe;
        block = MarketBlock{tr("Claim a username in Settings › Me first: your plugin is listed under it."),
                            lucide::atSign, tr("Open Settings › Me"), QStringLiteral("market-submit-me"),
                            [self, openMe] {
                                if (self && openMe)
                                    openMe(self, std::nullopt);
                            },
                            QStringLiteral("market-submit-username")};
    } else if (f.blocked()) {
        block = MarketBlock{tr("This account can't submit plugins."), lucide::ban, std::nullopt, {}, {},
                            QStringLiteral("market-submit-blocked")};
    }
    if (block)
        col->addWidget(block->build());
    return block.has_value();
}

// Fills in the three functions of the Build. They are made per build because they carry this
// build's colours and its read-only state.
void SubmitPluginScreen::makeFields(Build &b)
{
    const QColor danger = b.danger;
    SubmitForm &f = b.f;
    QPointer<SubmitPluginScreen> self = b.self;
    const bool off = b.off;
    b.issueColumn = [this, form = &f, danger](const QString &section) -> QWidget * {
        const QStringList lines = form->sectionLines(section);
        if (lines.isEmpty())
            return nullptr;
        auto *l = submitLabel(this, lines.join(u'\n'), "sm", danger);
        l->setObjectName(QStringLiteral("market-submit-issues-") + section);
        return l;
    };
    b.field = [this, self, off](const QString &key, const QString &label, const QString &text, int most,
                           const QString &name) {
        auto *in = new brisomar::BrisomarInput;
        in->setObjectName(key);
        in->setPlaceholder(label);
        in->setAccessibleName(label);
        // The text goes in before the change handler is attached, so filling the field isn't taken
        // for typing and written back to the form.
        in->setInitialText(text);
        in->setMaxLength(most);
        in->setReadOnly(off);
        in->setOnChanged([self, name](const QString &v) {
            if (self)
                self->_form->setText(name, v);
        });
        return in;
    };
    b.area = [self, off](const QString &key, const QString &label, const QString &hint, const QString &text,
                          int most, int least, int mostLines, const QString &name) {
        MarketTextAreaFields af;
        af.label = label;
        af.hint = hint;
        af.most = most;
        af.leastLines = least;
        af.mostLines = mostLines;
        af.readOnly = off;
        // The field's name is captured by value, because the handler lives as long as the text
        // area and the argument doesn't.
        af.onChanged = [self, name](const QString &v) {
            if (self)
                self->_form->setText(name, v);
        };
        auto *a = new MarketTextArea(af, text);
        a->setObjectName(key);
        return a;
    };
}

// Finds the widget in the new column that answers to the one that had the focus in the old one,
// and puts the cursor back. With an empty key the focus was elsewhere or had no name, and nothing
// is moved.
void SubmitPluginScreen::restoreFocus(const QString &focusedKey, const QString &focusedParentKey, int focusedCursor)
{
    // Typing goes on where it was.
    if (!focusedKey.isEmpty()) {
        QWidget *again = nullptr;
        for (QWidget *w : _list->findChildren<QWidget *>(focusedKey)) {
            again = w;
            break;
        }
        // The focus may have been in the line edit inside a field. When its own name finds
        // nothing, the field is looked up by the parent's name and its line edit taken.
        if (!again && !focusedParentKey.isEmpty()) {
            if (auto *holder = _list->findChild<brisomar::BrisomarFieldCore *>(focusedParentKey))
                again = holder->lineEdit();
        }
        if (again) {
            again->setFocus();
            if (auto *line = qobject_cast<QLineEdit *>(again); line && focusedCursor >= 0)
                line->setCursorPosition(focusedCursor);
            else if (auto *a = qobject_cast<QPlainTextEdit *>(again); a && focusedCursor >= 0) {
                QTextCursor c = a->textCursor();
                // The new text may be shorter than the old, and a text cursor can't be set past
                // the end: position 12 in a text of 8 characters becomes 8.
                c.setPosition(std::min<int>(focusedCursor, int(a->toPlainText().size())));
                a->setTextCursor(c);
            }
        }
    }
}

// Replaces the whole column. The order matters: note the focus, rescue the try-out section, drop
// the old list, build the new one, delete the try-out section if no section took it, and put the
// focus back last.
void SubmitPluginScreen::rebuild()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QWidget *focused = QApplication::focusWidget();
    // Empty when the focus lies outside the list, so that a rebuild doesn't pull it away from
    // another part of the app.
    const QString focusedKey = focused && _list && _list->isAncestorOf(focused) ? focused->objectName() : QString();
    // Stays -1 for widgets without a text cursor, which tells restoreFocus() to set none.
    int focusedCursor = -1;
    if (auto *line = qobject_cast<QLineEdit *>(focused))
        focusedCursor = line->cursorPosition();
    else if (auto *area = qobject_cast<QPlainTextEdit *>(focused))
        focusedCursor = area->textCursor().position();
    QString focusedParentKey;
    if (focused && focused->parentWidget())
        focusedParentKey = focused->parentWidget()->objectName();
    // Taken out of the old list first; as its child it would be deleted along with it.
    if (_try)
        _try->setParent(nullptr);
    if (_list) {
        _column->removeWidget(_list);
        // Deleted from the event loop and not at once, since one of its widgets may still be
        // handling an event.
        _list->deleteLater();
    }
    const double rem = t->lenOf(QStringLiteral("1rem"));
    const QColor danger = kit::app_colors::danger(*t);
    const QColor ink2 = t->color(QStringLiteral("app-ink-2"));
    _list = new QWidget;
    auto *centred = new QHBoxLayout(_list);
    centred->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    // Room for 640 px of content plus the side margins set below: with a rem of 16 that is 640 +
    // 40 = 680, and the margins take 20 on each side.
    inner->setMaximumWidth(640 + int(rem * 2.5));
    centred->addStretch(1);
    // The stretch of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum. What is left over is then split between the two sides, which centres it.
    centred->addWidget(inner, 100);
    centred->addStretch(1);
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(int(rem * 1.25), int(rem * 0.5), int(rem * 1.25), int(rem * 2));
    col->setSpacing(int(rem * 1.25));
    SubmitForm &f = *_form;
    QPointer<SubmitPluginScreen> self(this);
    const bool off = f.sending;

    // Stands above the block test, so that a page that is blocked still says which server it is
    // talking to.
    if (f.hubIsOther())
        col->addWidget(new kit::PaneSection(
            QString(), {marketRow("market-submit-server", lucide::globe,
                                  market::MarketWords::serverWords(_in.hubUrl ? _in.hubUrl() : QString(), !_in.desktop))}));

    Build b{t, rem, danger, ink2, f, self, off, col, {}, {}, {}};
    const bool blocked = blockRows(b);
    makeFields(b);
    if (!blocked) {
        pluginSection(b);
        // These sections describe a pack, and some of them read f.loaded without a test. The send
        // section comes outside, so that its problems and hint show before anything is loaded too.
        if (f.loaded) {
            trySection(b);
            listedSection(b);
            versionSection(b);
            shotsSection(b);
            listingSection(b);
            reviewerSection(b);
        }
        sendSection(b);
    }
    col->addStretch(1);
    _column->addWidget(_list);
    // Without a parent here, no section took it in this build: the page is blocked or no pack is
    // loaded. Nothing would delete it then, so it goes now, and the key is cleared to have the
    // next one made fresh.
    if (_try && !_try->parent()) {
        delete _try;
        _try = nullptr;
        _tryKey.clear();
    }
    restoreFocus(focusedKey, focusedParentKey, focusedCursor);
}

} // namespace quorvel::plugins_screens
