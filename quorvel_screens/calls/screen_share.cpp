/*
 * Lets a person share a screen or window in a call, from the tap on the share button to the toast
 * that tells of a failure. The flow either stops a running share or opens a sheet and waits for it
 * to close, then hands the picked id to the session. While the sheet is up, a single-shot timer
 * drives repeated looks at the sources, and each new result rebuilds the sheet's body. Whether
 * sound can be sent is asked alongside, so its row may appear after the list does. The coroutines
 * hold their widgets and objects through QPointer and test them after each wait, since the sheet,
 * the page or the call may go meanwhile.
 */
#include "quorvel_screens/calls/screen_share.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/signal_wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using stelvane::voice::ScreenSource;
using stelvane::voice::ScreenSources;

namespace {

constexpr int kShareGap = 8; // space-2

// Scales px by the text scale at w and rounds to a whole pixel, with a floor of 8: 12 at a scale
// of 1.25 gives 15, while 12 at 0.5 would give 6 and becomes 8.
QFont shareFont(const QWidget *w, double px, QFont::Weight weight)
{
    QFont f = w->font();
    f.setPixelSize(std::max(8, int(std::lround(px * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

// A label of the sheet in its size, weight and ink, read again on every
// restyle: a turn of the text size or the look reaches it in an open sheet.
class ShareLabel : public kit::Restyled<QLabel> {
public:
    ShareLabel(const QString &text, double px, QFont::Weight weight, const char *ink)
        : _px(px), _weight(weight), _ink(QString::fromLatin1(ink)) {
        setText(text);
    }
    // Styled as it would be under context, before it is placed there.
    void styleAt(QWidget *context) {
        setFont(shareFont(context, _px, _weight));
        // With no theme above the context the label keeps its present ink, and applyTokens sets
        // the colour on a later restyle.
        if (brisomar::BrisomarTheme::maybeOf(context))
            ink(brisomar::tokensOf(context)->color(_ink));
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        setFont(shareFont(this, _px, _weight));
        ink(t.color(_ink));
    }

private:
    void ink(const QColor &color) {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, color);
        setPalette(pal);
    }
    double _px;
    QFont::Weight _weight;
    QString _ink;
};

QLabel *shareLabel(const QString &text, QWidget *context, double px, QFont::Weight weight, const char *ink)
{
    auto *label = new ShareLabel(text, px, weight, ink);
    // QLabel guesses the format by default and would read markup in the text; plain text shows it
    // letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->styleAt(context);
    return label;
}

} // namespace

// Answers at once when the value is already settled, otherwise suspends until the settled signal.
// Every waiter needs settle to be called sooner or later, even when the answer is no.
QCoro::Task<bool> SoundReadiness::wait()
{
    QPointer<SoundReadiness> self = this;
    if (!_value)
        co_await stelvane::untilSignal(this, &SoundReadiness::settled);
    // The object may have been destroyed during the wait, so self is tested before _value is read;
    // a vanished object counts as false.
    co_return self && self->_value.value_or(false);
}

// ---- One source ----

SourceTile::SourceTile(ScreenSource source, std::function<void(const QString &)> onPress, QWidget *parent) : QWidget(parent)
{
    auto *press = new brisomar::BrisomarPressable(this);
    _press = press;
    press->setObjectName(QStringLiteral("screen-source"));
    press->setHaptic(brisomar::HapticKind::light);
    // The id is read at the moment of the tap, so a tile given another source through setSource
    // reports the new one.
    press->setOnTap([this, onPress = std::move(onPress)] {
        if (onPress)
            onPress(_source.id);
    });
    // The painter reads _source and _picture afresh on each paint, which is why setSource needs no
    // more than an update to change what is seen.
    press->setPainter([this, press](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        const auto tokens = brisomar::tokensOf(press);
        p.setRenderHint(QPainter::Antialiasing);
        if (state.hovered || state.pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens->color(QStringLiteral("app-paper-3")));
            p.drawRoundedRect(box, 12, 12); // "lg"
        }
        const QFont name = shareFont(press, 12, QFont::DemiBold); // "xs"
        const int nameHeight = QFontMetrics(name).height();
        // The preview is 8 narrower than the tile and has a ratio of 1.6: a tile 176 wide gets an
        // area of 168 by 105. heightForWidth repeats this sum, so the two must change together.
        const QRectF area(box.left() + 4, box.top() + 4, box.width() - 8, (box.width() - 8) / 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x16, 0x17, 0x1a));
        p.drawRoundedRect(area, 8, 8); // "md"
        if (!_picture.isNull()) {
            // Fits the whole picture inside the area without cropping: 1920 by 1080 in 168 by 105
            // becomes 168 by 94.5, centred with 5.25 of the dark backing above and below.
            QSizeF fitted = QSizeF(_picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
            const QRectF at(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            // The clip rounds the picture's corners along with the backing; restoring afterwards
            // keeps it from cutting off the focus ring and the name drawn later.
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(area, 8, 8);
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(at, _picture);
            p.restore();
        } else {
            const double side = 28;
            const auto plan = brisomar::planAppIcon(standIn(),
                                                    QColor(0x8a, 0x8f, 0x98), 2, false, brisomar::pixelLookAt(press), false);
            p.save();
            p.translate(area.center() - QPointF(side / 2, side / 2));
            plan.painter.paint(p, QSizeF(side, side));
            p.restore();
        }
        if (state.focused) {
            p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 wide reaches 1 to each side of its path, so the ring is drawn 1 inside the
            // box to stay whole.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
        }
        p.setFont(name);
        p.setPen(tokens->color(QStringLiteral("app-ink-2")));
        const QRectF text(area.left(), area.bottom() + 6, area.width(), nameHeight);
        // A window's title as plain text, cut at the end.
        p.drawText(text, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(name).elidedText(_source.name, Qt::ElideRight, int(text.width())));
    });
    // Comes last because setSource labels and updates _press, which must exist by then.
    setSource(std::move(source));
}

const stelvane::icons::LucideIcon &SourceTile::standIn() const
{
    return _source.window ? lucide::appWindow : lucide::monitor;
}

void SourceTile::setSource(ScreenSource source)
{
    _source = std::move(source);
    static_cast<brisomar::BrisomarPressable *>(_press)->setSemanticLabel(QStringLiteral("Share ") + _source.name);
    _press->setAccessibleName(QStringLiteral("Share ") + _source.name);
    if (_source.thumbnail && !_source.thumbnail->isEmpty()) {
        // The old picture stays while a new one does not decode.
        const QImage next = kit::picture_decode::decodeCapped(*_source.thumbnail, 640);
        if (!next.isNull())
            _picture = next;
        else
            _picture = {};
    } else {
        _picture = {};
    }
    _press->update();
}

int SourceTile::heightForWidth(int width) const
{
    // Adds up what the painter draws: 4 above the preview, the preview, 6 to the name, the name's
    // line and 6 below. At a width of 176 with a name 15 high that is 105 + 4 + 6 + 15 + 6 = 136.
    return int(std::ceil((width - 8) / 1.6)) + 4 + 6 + QFontMetrics(shareFont(this, 12, QFont::DemiBold)).height() + 6;
}

void SourceTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _press->setGeometry(rect());
}

// ---- The grid ----

ScreenPicker::ScreenPicker(ScreenSources sources, std::function<void(const QString &)> onPick, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen-picker"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Screens come first, then windows, each group in the order of the list. A group without
    // sources gets no heading and takes no room.
    for (const bool windows : {false, true}) {
        QList<SourceTile *> group;
        for (const ScreenSource &s : sources)
            if (s.window == windows) {
                auto *tile = new SourceTile(s, onPick, this);
                group << tile;
                _tiles << tile;
            }
        if (group.isEmpty())
            continue;
        QLabel *heading = shareLabel(t(windows ? QStringLiteral("Windows") : QStringLiteral("Screens")), this, 12, QFont::Bold, "app-ink-3");
        heading->setParent(this);
        // shareLabel turns wrapping on; it is turned off here because place takes the heading's
        // height from its size hint, without regard to the width.
        heading->setWordWrap(false);
        _headings << heading;
        _groups.emplace_back(heading, group);
    }
}

// Measures and places with the same walk, so the height asked for and the layout can't drift
// apart. With move false nothing is touched and only the height is returned. At a width of 360,
// one group of three tiles 136 high under a heading 15 high gives 15 + 8 + 2 × (136 + 8) = 311,
// the last gap included.
int ScreenPicker::place(int width, bool move) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Two columns share what the gap leaves: 360 gives 176 each. The floor of 40 keeps the tile
    // sums positive in a very narrow or not yet sized picker.
    const int tileWidth = std::max(40, (width - kShareGap) / 2);
    int y = 0;
    for (const auto &[heading, group] : _groups) {
        const int h = heading->sizeHint().height();
        if (move)
            heading->setGeometry(0, y, width, h);
        y += h + kShareGap;
        for (int i = 0; i < group.size(); i += 2) {
            const int rowHeight = group[i]->heightForWidth(tileWidth);
            for (int j = i; j < std::min(int(group.size()), i + 2); ++j) {
                const int column = j - i;
                const int x = column == 0 ? 0 : tileWidth + kShareGap;
                // Right to left mirrors the columns: at a width of 360 the first tile goes to x
                // 184 and the second to 0.
                if (move)
                    group[j]->setGeometry(rtl ? width - x - tileWidth : x, y, tileWidth, rowHeight);
            }
            y += rowHeight + kShareGap;
        }
    }
    return y;
}

int ScreenPicker::heightForWidth(int width) const { return place(width, false); }

bool ScreenPicker::event(QEvent *event)
{
    // The headings take the muted ink once a theme is above.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        if (const auto tokens = brisomar::BrisomarTheme::maybeOf(this))
            for (QLabel *heading : std::as_const(_headings)) {
                QPalette pal = heading->palette();
                pal.setColor(QPalette::WindowText, tokens->color(QStringLiteral("app-ink-3")));
                heading->setPalette(pal);
            }
    // A heading restyled (another text size) asks again: the tiles are
    // placed by hand, so this height is measured anew.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(event);
}

QSize ScreenPicker::sizeHint() const { return QSize(360, heightForWidth(360)); }

void ScreenPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

// ---- The header ----

ScreenChoices::ScreenChoices(ScreenListing listing, QPointer<ShareSound> sound, QPointer<SoundReadiness> ready,
                             std::function<void(const QString &)> onPick, QWidget *parent)
    : QWidget(parent), _listing(std::move(listing)), _sound(std::move(sound)), _ready(std::move(ready)), _onPick(std::move(onPick)),
      _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("screen-choices"));
    // Single shot, because look starts it again once it has finished; a slow listing therefore
    // delays the next look instead of piling up behind it.
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
        auto t = look();
        Q_UNUSED(t);
    });
    _column = new QVBoxLayout(this);
    // In line with the sheet's title.
    _column->setContentsMargins(16, 0, 16, kShareGap);
    _column->setSpacing(kShareGap);
    // _shown is still unset here, so the first body is the "Looking for" line, and the sheet has
    // something to measure before it is shown.
    rebuild();
}

ScreenChoices::~ScreenChoices() { _timer->stop(); }

QSize ScreenChoices::sizeHint() const { return QSize(360, heightForWidth(360)); }

int ScreenChoices::heightForWidth(int width) const
{
    // Wrapped labels make the height depend on the width, and the plain size hint would not follow
    // that; it serves only when nothing in the column depends on the width.
    return _column->hasHeightForWidth() ? _column->totalHeightForWidth(width) : _column->sizeHint().height();
}

void ScreenChoices::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The steps below belong to the first show alone; running them again would connect the change
    // signal twice.
    if (_started)
        return;
    _started = true;
    // Drawn again now that the theme above is known.
    rebuild();
    if (_listing.changes)
        connect(_listing.changes, &stelvane::voice::ScreenList::changedNow, this, &ScreenChoices::changed);
    auto looking = look();
    Q_UNUSED(looking);
    if (_ready) {
        QPointer<ScreenChoices> self = this;
        // The pointers are passed as parameters and not captured: parameters are kept in the
        // coroutine's own frame, whereas captures would go with this temporary lambda at the first
        // suspension.
        [](QPointer<ScreenChoices> self, QPointer<SoundReadiness> ready) -> QCoro::Task<void> {
            const bool can = co_await ready->wait();
            if (self && can && self->isVisible()) {
                self->_soundPossible = true;
                self->rebuild();
            }
        }(self, _ready);
    }
}

// One round of asking for the sources, then a restart of the timer for the next. It returns at
// once while another round is waiting, so calls from the timer, retry and showEvent can't overlap.
QCoro::Task<void> ScreenChoices::look()
{
    if (_looking)
        co_return;
    _looking = true;
    _timer->stop();
    QPointer<ScreenChoices> self = this;
    ScreenSources found;
    try {
        if (_listing.list)
            found = co_await _listing.list();
    } catch (const std::exception &e) {
        stelvane::devLog(u"screen share", QStringLiteral("the screens could not be listed: ") + QString::fromUtf8(e.what()));
        // A listing that throws counts as an empty one, so the retries and the settling below
        // handle it too.
        found.clear();
    }
    // Must come before any member is touched: the sheet may have been destroyed while the list was
    // awaited.
    if (!self)
        co_return;
    _looking = false;
    if (!isVisible())
        co_return;
    ++_looks;
    // An empty answer is believed only after kLooksToSettle looks, so the "none were found" text
    // doesn't flash up while sources are still coming in. A single source settles it at once.
    const bool settled = !found.empty() || _looks >= kLooksToSettle;
    // An empty round doesn't wipe a list already on show; the tiles stay until a later round finds
    // something different.
    if (settled && !(found.empty() && _shown && !_shown->empty())) {
        // An equal list leaves the body alone, which keeps the tiles, their focus and a press in
        // progress.
        if (!_shown || *_shown != found) {
            _shown = found;
            rebuild();
        }
    }
    _timer->start(settled ? kSettledEveryMs : kUnsettledEveryMs);
}

void ScreenChoices::changed()
{
    if (!_listing.held)
        return;
    const ScreenSources held = _listing.held();
    // Takes held sources ahead of the next timed look. An empty held list is ignored here, since
    // deciding that there is nothing is left to look and its count.
    if (isVisible() && !held.empty() && (!_shown || *_shown != held)) {
        _shown = held;
        rebuild();
    }
}

void ScreenChoices::retry()
{
    // Unset, not empty: the body goes back to the "Looking for" line, and with the count at zero
    // an empty answer must again last the full number of looks.
    _shown.reset();
    _looks = 0;
    rebuild();
    auto t = look();
    Q_UNUSED(t);
}

void ScreenChoices::rebuildSound()
{
    if (!_soundRow || !_sound)
        return;
    // The choice lives in ShareSound and the switch merely mirrors it, so a switch made by a later
    // rebuild starts from the same value.
    if (_switch)
        _switch->setValue(_sound->on());
}

void ScreenChoices::rebuild()
{
    if (_body) {
        // A rebuild can start from the "Try again" button inside this very body, so deletion waits
        // for the event loop instead of destroying the button during its own tap. Hiding and
        // unparenting take the old body out of the layout at once.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
        _body = nullptr;
        _soundRow = nullptr;
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("screen-choices-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kShareGap);
    if (!_shown) {
        // The labels are styled from this widget because the new body has no parent yet, and so
        // neither theme nor text scale to read.
        QLabel *looking = shareLabel(t(QStringLiteral("Looking for your screens and windows…")), this, 13, QFont::Normal, "app-ink-2");
        looking->setObjectName(QStringLiteral("screen-looking"));
        column->addWidget(looking);
    } else if (_shown->empty()) {
        QLabel *none = shareLabel(
            t(QStringLiteral("No screens or windows were found. Try again; if there is still nothing, close Stelvane, open it again and share from there.")),
            this, 13, QFont::Normal, "app-ink-2");
        none->setObjectName(QStringLiteral("screen-none"));
        column->addWidget(none);
        auto *again = new brisomar::BrisomarPressable;
        again->setObjectName(QStringLiteral("screen-try-again"));
        again->setSemanticLabel(t(QStringLiteral("Try again")));
        again->setAccessibleName(t(QStringLiteral("Try again")));
        again->setHaptic(brisomar::HapticKind::light);
        QPointer<ScreenChoices> self = this;
        again->setOnTap([self] {
            if (self)
                self->retry();
        });
        const QString word = t(QStringLiteral("Try again"));
        const QFont font = shareFont(this, 13, QFont::DemiBold);
        // Leaves 14 on either side of the word and 7 above and below: a word 60 by 17 gives a pill
        // of 88 by 31. The painter keeps the same font, so the word fits.
        again->setFixedSize(QFontMetrics(font).horizontalAdvance(word) + 28, QFontMetrics(font).height() + 14);
        again->setPainter([again, word, font](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
            const auto tokens = brisomar::tokensOf(again);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(state.focused ? QPen(tokens->color(QStringLiteral("app-ink")), 2)
                                   : QPen(tokens->color(QStringLiteral("brisomar-border-subtle")), 1));
            p.setBrush(tokens->color(state.pressed || state.hovered ? QStringLiteral("app-paper-2") : QStringLiteral("app-paper-3")));
            const QRectF pill = box.adjusted(1, 1, -1, -1);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p.setFont(font);
            p.setPen(tokens->color(QStringLiteral("app-ink")));
            p.drawText(box, Qt::AlignCenter, word);
        });
        column->addWidget(again, 0, Qt::AlignLeading);
    } else {
        // The row needs both a yes from the readiness and a live ShareSound, and it goes with a
        // list of sources: the looking and empty states don't show it.
        if (_soundPossible && _sound) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("share-sound-row"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *words = new QVBoxLayout;
            words->setSpacing(2);
            words->addWidget(shareLabel(t(QStringLiteral("Share sound too")), this, 13, QFont::DemiBold, "app-ink"));
            words->addWidget(shareLabel(
                t(QStringLiteral("A window's own sound goes with it; with a whole screen, everything your PC plays apart from this call.")),
                this, 12, QFont::Normal, "app-ink-3"));
            line->addLayout(words, 1);
            auto *sw = new brisomar::BrisomarSwitch;
            sw->setObjectName(QStringLiteral("share-sound"));
            sw->setSemanticLabel(t(QStringLiteral("Share sound too")));
            sw->setValue(_sound->on());
            QPointer<ShareSound> sound = _sound;
            sw->setOnChanged([sound](bool on) {
                if (sound)
                    sound->set(on);
            });
            // With the switch as receiver, the connection ends when the old body is deleted, so
            // rebuilds don't gather stale ones.
            connect(_sound, &ShareSound::changed, sw, [this] { rebuildSound(); });
            _switch = sw;
            line->addWidget(sw, 0, Qt::AlignVCenter);
            _soundRow = row;
            column->addWidget(row);
        }
        QPointer<ScreenChoices> self = this;
        auto *picker = new ScreenPicker(*_shown, [self](const QString &id) {
            if (!self)
                return;
            // The pick is stored before the pop, because popping the route is what wakes
            // pickScreen to read it. The other way round the choice could be taken for a cancel.
            if (self->_onPick)
                self->_onPick(id);
            if (stelvane::view::Navigator *navigator = stelvane::view::Navigator::of(self))
                navigator->pop();
        });
        _picker = picker;
        column->addWidget(picker);
    }
    _body = body;
    _column->addWidget(body);
    body->show();
    updateGeometry();
    // The sheet measures its card as it is placed: place it again for the new height.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *sheet = qobject_cast<kit::ChoiceSheet *>(up)) {
            // Posted rather than sent, so the sheet handles it after this rebuild has finished.
            // The size is unchanged; the event serves just to make it lay itself out again.
            QCoreApplication::postEvent(sheet, new QResizeEvent(sheet->size(), sheet->size()));
            break;
        }
}

// ---- The flow ----

QCoro::Task<std::optional<QString>> pickScreen(QWidget *context, ScreenListing listing, QPointer<SoundReadiness> ready,
                                               QPointer<ShareSound> sound)
{
    // Shared between this coroutine and the header's callback, so it stays valid whichever of the
    // two goes first. It remains empty if the sheet closes without a pick, as with Cancel.
    auto picked = std::make_shared<std::optional<QString>>();
    auto *header = new ScreenChoices(std::move(listing), sound, ready, [picked](const QString &id) { *picked = id; });
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Share your screen");
    options.header = header;
    QList<kit::Choice> choices{{QStringLiteral("Cancel"), lucide::x, [] {}}};
    QPointer<stelvane::view::Route> route = kit::common::showChoices(context, choices, options);
    if (!route) {
        // Without a route no sheet was opened, so the header is deleted here and the result reads
        // as a cancel.
        delete header;
        co_return std::nullopt;
    }
    // Waiting for a signal that has already been sent would hang, so a route popped by now skips
    // the wait.
    if (!route->isPopped())
        co_await stelvane::untilSignal(route.data(), &stelvane::view::Route::popped);
    co_return *picked;
}

QCoro::Task<void> toggleScreenShare(QWidget *context, QPointer<VoiceSession> session)
{
    if (!session)
        co_return;
    // A running share is stopped before the role is looked at, so someone whose video has since
    // been locked can still end theirs.
    if (session->screen) {
        co_await session->setScreen(false);
        co_return;
    }
    QPointer<QWidget> place = context;
    if (session->videoLocked) {
        kit::common::toast(context, t(QStringLiteral("Your role in this space can't share video")));
        co_return;
    }
    QPointer<AppState> store = maybeAppStateOf(context);
    stelvane::voice::RtcMedia *media = session->media;
    // This console's calls never go to a phone's own channel: the picker always shows.
    auto *ready = new SoundReadiness(context);
    QPointer<SoundReadiness> readiness = ready;
    if (media) {
        // Asked before the sheet opens and not awaited here, so a slow answer doesn't hold the
        // picker back; the result reaches both the sheet and the wait below through the readiness
        // object.
        [](QPointer<SoundReadiness> ready, stelvane::voice::RtcMedia *media) -> QCoro::Task<void> {
            bool can = false;
            try {
                can = co_await media->screenSoundReady();
            } catch (const std::exception &) {
                can = false;
            }
            if (ready)
                ready->settle(can);
        }(readiness, media);
    } else {
        // Without media nobody else would settle it, and each wait on it would stay suspended.
        ready->settle(false);
    }
    // Sound starts switched on unless "0" was stored; a missing store or a first use counts as on.
    auto *sound = new ShareSound(!(store && store->choice(QStringLiteral("share_sound"), QStringLiteral("1")) == u"0"), context);
    QPointer<ShareSound> switched = sound;
    ScreenListing listing;
    // Without media the listing stays empty, and the sheet ends at its "none were found" text
    // after the usual looks.
    if (media) {
        QPointer<stelvane::voice::RtcMedia> m = media;
        listing.list = [m]() -> QCoro::Task<ScreenSources> {
            if (!m)
                co_return ScreenSources{};
            co_return co_await m->screenSources();
        };
        listing.held = [m] { return m ? m->heldSources() : ScreenSources{}; };
        listing.changes = &media->screenList();
    }
    const std::optional<QString> id = co_await pickScreen(context, std::move(listing), readiness, switched);
    const bool on = switched ? switched->on() : true;
    // Both objects are children of the context and would otherwise pile up there with each opening
    // of the picker until it goes.
    const auto cleanUp = [readiness, switched] {
        if (readiness)
            readiness->deleteLater();
        if (switched)
            switched->deleteLater();
    };
    if (!id) {
        cleanUp();
        co_return;
    }
    // Waits for the readiness only when sound is wanted. A person can pick before the answer is
    // in, and then the share starts once it has come.
    const bool asked = on && readiness ? co_await readiness->wait() : false;
    // Keeps the switch's position, not asked: a PC that can't give sound doesn't overwrite the
    // wish for next time. A cancelled sheet has returned above and stores nothing.
    if (store)
        store->keep(QStringLiteral("share_sound"), on ? QStringLiteral("1") : QStringLiteral("0"));
    cleanUp();
    if (!session)
        co_return;
    const bool shared = co_await session->setScreen(true, asked, *id);
    // The share's result stands even if the page has gone meanwhile; there is just nowhere left to
    // show a toast.
    if (!place)
        co_return;
    if (!shared)
        kit::common::toast(place, t(QStringLiteral("Your screen wasn't shared")));
    else if (asked && session && !session->screenSound)
        kit::common::toast(place, t(QStringLiteral("Your screen is shared without its sound: this PC didn't give any to send.")));
}

} // namespace quorvel
