/*
 * Turns files picked for a message into a scrolling strip of square tiles, and shows a message on
 * its way as a bubble that can be retried or dropped. The strip makes one tile per file and hands
 * each the same remove callback; a tile loads its picture when first painted and falls back to a
 * badge and name. The message's line records the state, colours and width it was built from, and
 * builds its bubble anew when these no longer fit. Sizes and colours come from the theme above the
 * widget, so style events work them out again, and for the strip and its tiles a new parent does
 * too.
 */
#include "quorvel_screens/spaces/space_chat_files.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace space_chat_files {

// A separator that is absent gives index -1, so the cut starts at 0 and keeps the whole string.
// "a\b/c.png" becomes "b/c.png", then "c.png"; a path ending in a separator gives an empty name.
QString pickedName(const QString &path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Goes by the bare name alone, so a file whose ending doesn't match its content shows as what the
// ending says.
FileKind pickedKind(const QString &path) {
    const QString name = pickedName(path);
    return FileKind::of(name, FileKind::mimeOf(name));
}

bool spaceMayWrite(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread) {
    return mayWriteInSpace(circles, room, thread);
}

bool spaceMayAttachIn(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread) {
    return mayAttachInSpace(circles, room, thread);
}

// Both services are optional: without a picker or a store the answer is no before any permission
// is looked at.
bool spaceMayAttach(const SpaceServices &s, const HangoutRoom &room, const std::optional<QString> &thread) {
    return s.pickFiles && s.files && spaceMayAttachIn(s.circles, room, thread);
}

// With 8 in the strip and 4 picked, 2 are taken and over is true; with 7 and 3, all 3 are taken
// and over is false, as exactly 10 still fits. The floor at 0 keeps the take from going negative
// if the strip already holds more than the limit.
PickTake pickTake(int picked, int already) {
    const int room = std::max(0, mostPicked - already);
    return {std::min(picked, room), picked + already > mostPicked};
}

QImage coverFromFile(const QString &path, int side) {
    QFile f(path);
    // The size is tested before readAll(), so an oversized file is never brought into memory.
    if (side <= 0 || !f.open(QIODevice::ReadOnly) || f.size() > FilesStore::thumbPictureMost)
        return {};
    // The scale is 1.0 because side is already in device pixels; the caller sets the ratio on the
    // image.
    return file_face::coverPicture(f.readAll(), QSizeF(side, side), 1.0);
}

} // namespace space_chat_files

namespace {

// The tile's side: 4 rem.
double tileSide(const QWidget *w) {
    // The cast is there because the lookup takes a non-const widget. Without a theme the side is
    // 64, which is 4 rem at 16 pixels to the rem.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->lenOf(QStringLiteral("4rem")) : 64;
}

// The font follows the text scale at the widget; without a theme it is the widget's own. The
// colour given to the page text is dropped here, and the painter sets its own pen.
QFont smallFont(const QWidget *w, const QString &size, int weight) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!t)
        return w->font();
    QFont f = kit::pageText(*t, t->fontSize(size) * stelvane::view::textScaleAt(w), t->color(QStringLiteral("app-ink")))
                  .font();
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

// SpacePickedTile

SpacePickedTile::SpacePickedTile(PickedFile file, std::function<void(const PickedFile &)> remove, QWidget *parent)
    : QWidget(parent), _file(std::move(file)), _name(space_chat_files::pickedName(_file.path)),
      _kind(space_chat_files::pickedKind(_file.path)) {
    // The name and kind are read from _file, not from the parameter, which has been moved from by
    // then. This relies on _file being declared before _name and _kind.
    setObjectName(QStringLiteral("picked-tile"));
    _remove = new brisomar::IconTap(lucide::x, stelvane::words::t(QStringLiteral("Take off {name}"), {{QStringLiteral("name"), _name}}), this);
    _remove->setObjectName(QStringLiteral("picked-remove"));
    _remove->setIconSize(14);
    _remove->setWash(false);
    // The callback gets a reference to this tile's own record, so a receiver that keeps the file
    // longer than the tile lives must copy it.
    connect(_remove, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] {
        if (remove)
            remove(_file);
    });
    place();
}

double SpacePickedTile::side() const { return tileSide(this); }

QSize SpacePickedTile::sizeHint() const {
    // Rounded the same way as in place() and in the strip's fit(), so the hint, the fixed size and
    // the row's height agree.
    const int s = int(std::round(side()));
    return {s, s};
}

void SpacePickedTile::place() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double box = t ? t->lenOf(QStringLiteral("1.5rem")) : 24;
    _remove->setBox(box);
    const int b = int(std::round(box));
    _remove->setFixedSize(b, b);
    const int s = int(std::round(side()));
    // Comes before the button is moved, since width() below has to be the new side.
    setFixedSize(s, s);
    // The top end corner: the right, or the left right to left.
    _remove->move(layoutDirection() == Qt::RightToLeft ? 0 : width() - b, 0);
}

// A tile is made without a parent by the strip, so its first place() may find no theme and use the
// fallback sizes; the parent change and polish events correct them.
bool SpacePickedTile::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange ||
        e->type() == QEvent::LayoutDirectionChange)
        place();
    return handled;
}

void SpacePickedTile::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _remove->move(layoutDirection() == Qt::RightToLeft ? 0 : width() - _remove->width(), 0);
}

// Loads on first need and keeps the result until the wanted side changes: 64 logical pixels at a
// ratio of 1.5 ask for 96, and a move to a screen with ratio 2 asks for 128 and reads the file
// again.
bool SpacePickedTile::pictured() {
    if (_kind != FileKind::image)
        return false;
    const double ratio = devicePixelRatioF();
    const int want = int(std::round(side() * ratio));
    if (want != _pictureSide) {
        // Set before the read and kept even if it fails, so a file that gives no picture isn't
        // read again at each paint.
        _pictureSide = want;
        _picture = space_chat_files::coverFromFile(_file.path, want);
        if (!_picture.isNull())
            _picture.setDevicePixelRatio(ratio);
    }
    return !_picture.isNull();
}

void SpacePickedTile::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    QPainterPath clip;
    const double r = t->radius(QStringLiteral("md"));
    clip.addRoundedRect(box, r, r);
    p.setClipPath(clip);
    // A round backing keeps the remove button's × readable on any picture.
    auto backing = [&] {
        // The button is a child widget and draws after the tile, so this disc lies under it. Inset
        // by 3 on each side, a 24 pixel button gets an 18 pixel disc.
        const QRectF b = QRectF(_remove->geometry()).adjusted(3, 3, -3, -3);
        QColor paper = t->color(QStringLiteral("app-paper"));
        paper.setAlphaF(0.85);
        p.setPen(Qt::NoPen);
        p.setBrush(paper);
        p.drawEllipse(b);
    };
    if (pictured()) {
        p.drawImage(box, _picture);
        backing();
        return;
    }
    // The named tile: the badge over the name, centred, on paper.
    p.fillRect(box, t->color(QStringLiteral("app-paper-2")));
    const double pad = t->space(1);
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    const QFont f = smallFont(this, QStringLiteral("xs"), 400);
    const QFontMetricsF fm(f);
    const double badge = 24, gap = 2;
    // Centres badge, gap and name as one block. In a 64 pixel tile with a pad of 4 and a name 14
    // high, the inner height is 56 and the block 40, so the badge starts at 4 + 8 = 12.
    const double top = inner.top() + (inner.height() - badge - gap - fm.height()) / 2;
    file_face::paintBadge(p, *t, _kind, QRectF(inner.center().x() - badge / 2, top, badge, badge));
    p.setFont(f);
    p.setPen(t->color(QStringLiteral("app-ink-3")));
    const QString shown = fm.elidedText(_name, Qt::ElideRight, inner.width());
    p.drawText(QRectF(inner.left(), top + badge + gap, inner.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               shown);
    backing();
}

// SpacePickedStrip

SpacePickedStrip::SpacePickedStrip(std::vector<PickedFile> picked, std::function<void(const PickedFile &)> remove,
                                   QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("picked-strip"));
    setFrameShape(QFrame::NoFrame);
    // The row keeps the fixed size fit() gives it, and a strip narrower than that scrolls instead
    // of squeezing the tiles.
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(_row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The vector is the strip's own copy, so its files can be moved out; the callback is copied,
    // as every tile needs one.
    for (PickedFile &f : picked)
        line->addWidget(new SpacePickedTile(std::move(f), remove));
    // Puts the row under the strip, which then owns it. fit() follows because the tiles reach the
    // strip's theme through their parents.
    setWidget(_row);
    fit();
}

QList<SpacePickedTile *> SpacePickedStrip::tiles() const {
    QList<SpacePickedTile *> out;
    for (int i = 0; i < _row->layout()->count(); ++i)
        if (auto *tile = qobject_cast<SpacePickedTile *>(_row->layout()->itemAt(i)->widget()))
            out << tile;
    return out;
}

bool SpacePickedStrip::event(QEvent *e) {
    const bool handled = QScrollArea::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        fit();
    return handled;
}

// Works out the row's size by hand, since the scroll area doesn't resize it. With steps of 4 and
// 8, two 64 pixel tiles give a width of 4 + 2 × 72 = 148 and a row height of 72; the strip is then
// 80 high, plus a visible scroll bar.
void SpacePickedStrip::fit() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double s = tileSide(this);
    const int step1 = int(std::round(t ? t->space(1) : 4));
    const int step2 = int(std::round(t ? t->space(2) : 8));
    auto *line = static_cast<QHBoxLayout *>(_row->layout());
    // Step 1 before the first tile, step 2 after each.
    line->setContentsMargins(step1, 0, 0, 0);
    line->setSpacing(step2);
    int width = step1;
    for (SpacePickedTile *tile : tiles())
        width += tile->sizeHint().width() + step2;
    const int rowHeight = int(std::round(s)) + step2;
    _row->setFixedSize(width, rowHeight);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, step2);
    setFixedHeight(rowHeight + step2 + (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0));
}

// The messages on their way

SpaceGoing::SpaceGoing(SpaceServices services, HangoutRoom *room, std::shared_ptr<OutgoingMessage> message,
                       std::optional<bool> flat, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _message(std::move(message)), _flat(flat) {
    setObjectName(QStringLiteral("going-row-") + _message->id);
    // The layout has to exist before build(), which takes it from the widget and casts it.
    auto *line = new QHBoxLayout(this);
    line->setSpacing(0);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, [this] {
            // A room change that leaves this message's state string as it was keeps the bubble
            // standing.
            if (stateNow() != _state)
                build();
        });
    build();
}

// A value given at construction wins. Otherwise the room decides, and a room that is null or gone
// counts as not flat.
bool SpaceGoing::flat() const { return _flat.value_or(_room && _room->channel().circle.has_value()); }

double SpaceGoing::widthLimit() const {
    // Flat, the line starts at the words' edge: the face column and its gap.
    const int inset = flat() ? 50 : 0;
    const QWidget *win = window();
    // A row that is its own window measures against its own width. In a window 1000 wide, a flat
    // row of 700 gets the lesser of 720 and 650, so 650.
    const double most = 0.72 * (win && win != this ? win->width() : width());
    return std::max(0.0, std::min(most, double(width() - inset)));
}

// Joins what the bubble shows into one string to compare. Progress is cut to whole percent, so
// 0.421 and 0.428 both give 42 and cause no rebuild; the control character keeps the status text
// apart from the number.
QString SpaceGoing::stateNow() const {
    const OutgoingMessage &m = *_message;
    return space_outgoing::status(m) + QChar(0x0001) + QString::number(int(m.progress() * 100)) +
           (m.failed() ? u'f' : u'-') + (m.retryable() ? u'r' : u'-') +
           (space_outgoing::unknownProgress(m) ? u'u' : u'-');
}

void SpaceGoing::build() {
    auto *line = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = line->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once so the old bubble doesn't show beside the new one, but deleted later,
            // because a press on its own buttons may be what led here and its handler may still be
            // running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The state, width and look stored here are what the room's signal, resizeEvent() and event()
    // compare with; one left stale would make them build again for nothing.
    _state = stateNow();
    _builtWidth = width();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool isFlat = flat();
    const Look look = lookNow();
    _look = look;
    const auto [ground, ink, border] = look;
    // The 50 must match the inset in widthLimit(), or a flat bubble at its limit would run past
    // the row's end.
    line->setContentsMargins(isFlat ? 50 : 0, t ? int(t->space(2)) : 8, 0, 0);
    if (!isFlat)
        line->addStretch(1);
    // The button callbacks hold these and not the row, so they don't depend on it. The message is
    // kept alive by its shared pointer, while a room that has gone makes a press do nothing.
    QPointer<HangoutRoom> room(_room);
    const auto store = _s.files;
    const std::shared_ptr<OutgoingMessage> m = _message;
    // Before the first layout the room is not known yet: the window's share.
    const double limit = width() > 0 ? widthLimit() : 0.72 * (window() ? window()->width() : 480);
    // The limit has a floor of 120: a flat row 150 wide leaves 100, yet the bubble gets 120.
    // Without a rim the border takes the ground's colour.
    _bubble = new SpaceOutgoing(
        m, std::max(120.0, limit), ground, ink, border.isValid() ? border : (ground.isValid() ? ground : QColor()),
        [room, store, m] {
            if (room && store)
                room->retry(m, store());
        },
        [room, store, m] {
            if (room && store)
                room->discard(m, store());
        });
    line->addWidget(_bubble);
    if (isFlat)
        line->addStretch(1);
}

SpaceGoing::Look SpaceGoing::lookNow() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SpaceGoing *>(this));
    // Three invalid colours, which differ from any themed look, so the first style event under a
    // theme builds the bubble again.
    if (!t)
        return {};
    if (flat()) {
        const auto rim = backgrounds::theirRim(*t);
        return {backgrounds::theirBubble(*t, false), t->color(QStringLiteral("app-ink")), rim ? rim->color : QColor()};
    }
    const auto mine = backgrounds::myBubble(*t, _s.settings.data());
    // The user's own bubble gets a rim where its ground needs one against the page's background.
    const bool rim = backgrounds::bubbleNeedsRim(mine.first, t->color(QStringLiteral("brisomar-bg")));
    return {mine.first, mine.second, rim ? t->color(QStringLiteral("app-ink-4")) : QColor()};
}

bool SpaceGoing::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    // A new look (or the first theme above it) gives new colours.
    if (kit::isStyleEvent(e) && lookNow() != _look)
        build();
    return handled;
}

// Whole pixels are compared with a fractional limit, hence the tolerance of 1. A bubble of few
// words can stay below its limit, so the test against _builtWidth stops a rebuild at a width
// already built for.
void SpaceGoing::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Made again at a new width: the bubble's words wrap at its limit.
    if (_bubble && std::abs(double(_bubble->width()) - std::max(120.0, widthLimit())) >= 1 && width() != _builtWidth)
        QTimer::singleShot(0, this, [this] {
            // Tested again because the width may have changed since the call was queued. Queuing
            // keeps the layout from being torn down in the middle of a resize, and the call is
            // dropped if the row goes first.
            if (_bubble && std::abs(double(_bubble->width()) - std::max(120.0, widthLimit())) >= 1)
                build();
        });
}

// The rows come without a parent, so the caller has to take them over. Messages on their way to a
// thread are left out, and a null room gives an empty list.
QList<QWidget *> spaceOutgoingRows(const SpaceServices &s, HangoutRoom *room) {
    QList<QWidget *> out;
    if (room)
        for (const std::shared_ptr<OutgoingMessage> &m : room->outgoing())
            if (!m->thread)
                out << new SpaceGoing(s, room, m);
    return out;
}

} // namespace quorvel::hangout_screen
