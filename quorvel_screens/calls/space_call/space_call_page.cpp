/*
 * Draws the running call in a space and keeps it in step with the live session. SpaceCallPage
 * turns the session, pins, plugins and music into a SpaceCall snapshot and hands it, with the
 * stage view, to TelegramCall, which arranges header, people, controls and chat for the page's
 * size. CallBanners lies over that as a masked layer of foldable lines. Signals are gathered into
 * one rebuild per event-loop turn, and string keys decide whether the stage, the lines or the
 * design are made again. Speaking levels skip that path and go straight to the pieces that show
 * them.
 */
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/kit/key_ring.h"

#include "stelvane_base/words.h"

#include "quorvel_screens/kit/one_line.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/kit/window_drag.h"
#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QResizeEvent>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kRed(0xdd, 0x3a, 0x30);
// Height of the header and of the chat's own bar. _place relies on it too: a phone's chat starts
// at 8 + 58 + 4 = 70, and the menu card hangs from the header's lower edge, so a new height must
// stay shared by them.
constexpr double kBar = 58;

// The fallback serves only a widget with no theme above it; a name the theme lacks is left to the
// theme's own color(). The const_cast is there because the lookup takes a non-const widget.
QColor tokenOf(const QWidget *w, const char *name, QColor fallback) {
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        return t->color(QString::fromLatin1(name));
    return fallback;
}

// Fills itself with a token's colour.
class Fill : public kit::Restyled<QWidget> {
public:
    // The token name is kept as a bare pointer and read again on each paint, so it must outlive
    // the widget. The callers pass string literals.
    Fill(const char *token, QWidget *parent = nullptr) : Restyled(parent), _token(token) {}
    // When set, this wins over the token, and the fill then no longer follows the theme.
    std::optional<QColor> colour;
    bool rule = false;   // a 1-px rule on the start edge
    double topRound = 0; // the top corners' radius

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor fill = colour ? *colour : tokenOf(this, _token, palette().window().color());
        if (topRound > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The rounded shape reaches topRound below the widget, so its lower curves are cut off
            // by the widget's edge. At height 400 and radius 16 the shape is 416 high and its
            // bottom corners lie between 400 and 416, out of sight. This branch returns early, so
            // a Fill with rounded top corners draws no rule.
            path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, topRound), topRound, topRound);
            p.fillPath(path, fill);
            return;
        }
        p.fillRect(rect(), fill);
        if (rule) {
            const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
            p.fillRect(QRect(x, 0, 1, height()), tokenOf(this, "app-rule", Qt::lightGray));
        }
    }
    void applyTokens(const brisomar::Tokens &) override { update(); }

private:
    const char *_token;
};

// The scrim over a phone page while its chat is open: a tap closes the chat.
class Scrim : public QWidget {
public:
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(0x66000000)); }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap)
            onTap();
    }
};

// A transparent layer over the page while a header menu is open.
class Away : public QWidget {
public:
    std::function<void()> onTap;

protected:
    // Accepting the press keeps it from passing on to the parent page, so the click that closes a
    // menu does nothing else there.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap)
            onTap();
    }
};

// The button comes without a parent; the layout it is added to gives it one. An open menu is shown
// through the primary look and not a checked state, so a click leaves the button's own state alone
// and the next build decides how it looks.
brisomar::IconTap *headerButton(const stelvane::icons::LucideIcon &icon, const QString &label, bool enabled, bool active) {
    auto *b = new brisomar::IconTap(icon, label);
    b->setIconSize(20);
    b->setBox(38);
    b->setEnabled(enabled);
    b->setPrimary(active);
    b->setCheckable(false);
    return b;
}

// The title block of the header: the space's name over the call's words,
// centred in the bar when it fits, else kept clear of the side buttons.
class TitleBlock : public QWidget {
public:
    TitleBlock(QString title, QString subtitle, bool stageLine, QWidget *parent = nullptr)
        : QWidget(parent), _title(std::move(title)), _subtitle(std::move(subtitle)) {
        // The block spans the whole header bar behind the buttons, so it must let the mouse
        // through for dragging the window by the bar.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("tg-title"));
        setAccessibleName(_title + QStringLiteral(", ") + _subtitle);
        if (stageLine)
            setProperty("stageLine", true);
    }
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    // Widths to keep free at the physical left and right edges, not at the start and end: the
    // header swaps them for right-to-left layouts.
    double left = 0, right = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QFont big = conversation::pieces_look::textFont(this, QStringLiteral("lg"));
        big.setBold(true);
        const QFont small = conversation::pieces_look::textFont(this, QStringLiteral("sm"));
        const QFontMetricsF bm(big), sm(small);
        // The room between the two side reserves caps the text. The wider of the two lines then
        // sets the width for both, so they share one centre, and a line that doesn't fit is elided
        // to that width.
        const double most = std::max(0.0, width() - left - right);
        const double tw = std::min(most, std::max(bm.horizontalAdvance(_title), sm.horizontalAdvance(_subtitle)));
        const double x = space_design::TelegramCall::middleX(width(), tw, left, right);
        const double h = bm.height() + 1 + sm.height();
        const double y = (height() - h) / 2;
        p.setFont(big);
        p.setPen(tokenOf(this, "app-ink", Qt::white));
        // The space's name is drawn as the text it is.
        p.drawText(QRectF(x, y, tw, bm.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                   bm.elidedText(_title, Qt::ElideRight, tw));
        p.setFont(small);
        p.setPen(tokenOf(this, "app-ink-3", Qt::gray));
        p.drawText(QRectF(x, y + bm.height() + 1, tw, sm.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                   sm.elidedText(_subtitle, Qt::ElideRight, tw));
    }

private:
    QString _title, _subtitle;
};

// The controls' bar: on a computer page as wide as 620 where there is room,
// centred by its column.
class ControlsBar : public QWidget {
public:
    // A `most` of 0 means no limit, as on a phone page, where the bar takes the column's full
    // width.
    explicit ControlsBar(int most) : _most(most) {
        if (most > 0)
            setMaximumWidth(most);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The column centres this bar on wide pages, and a centred item gets no more than its hinted
    // width. Raising the hint to `_most` therefore makes the bar 620 wide where it fits; a
    // narrower column cuts it down.
    QSize sizeHint() const override {
        QSize s = QWidget::sizeHint();
        s.setWidth(std::max(s.width(), _most));
        return s;
    }

private:
    int _most;
};

// The controls beside the space's chat: slots 112 wide, each centring its
// control, the row centred; on a bar narrower than the row every slot
// narrows alike.
class SlotRow : public QWidget {
public:
    static constexpr int kSlot = 112;
    // The control becomes a child of its slot and would be destroyed with it. A control that must
    // outlive the row, such as the microphone, has to be moved to another parent before the row
    // goes.
    void add(QWidget *control, const QString &key) {
        auto *slot = new QWidget(this);
        slot->setObjectName(QStringLiteral("tg-slot-") + key);
        control->setParent(slot);
        _slots.push_back({slot, control});
    }
    QSize sizeHint() const override { return {kSlot * int(_slots.size()), _height()}; }
    // A minimum width of 0 lets the row shrink below 112 per slot; _place then shares out what
    // there is.
    QSize minimumSizeHint() const override { return {0, _height()}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _place();
    }
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::LayoutDirectionChange)
            _place();
        return QWidget::event(e);
    }

private:
    struct Slot {
        QWidget *slot;
        QWidget *control;
    };
    int _height() const {
        int h = 0;
        for (const Slot &s : _slots)
            h = std::max(h, s.control->sizeHint().height());
        return h;
    }
    void _place() {
        if (_slots.empty())
            return;
        const int n = int(_slots.size());
        // Integer division keeps the slots equal and the centring takes up the remainder. Five
        // slots in 800 are 112 wide and start at (800 - 560) / 2 = 120; in 500 they are 100 wide
        // and start at 0. Right to left, the first slot of the 800 case sits at 800 - 120 - 112 =
        // 568.
        const int w = std::min(kSlot, width() / n);
        const int start = (width() - w * n) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < n; ++i) {
            const int x = rtl ? width() - start - (i + 1) * w : start + i * w;
            _slots[size_t(i)].slot->setGeometry(x, 0, w, height());
            QWidget *c = _slots[size_t(i)].control;
            const int cw = std::min(w, c->sizeHint().width());
            c->setGeometry((w - cw) / 2, 0, cw, std::min(height(), c->sizeHint().height()));
        }
    }
    std::vector<Slot> _slots;
};

// A name not listed here gets the cross, so a control with a new icon name needs its own line to
// look different.
const stelvane::icons::LucideIcon &iconNamed(const QString &name) {
    if (name == u"video")
        return lucide::video;
    if (name == u"video-off")
        return lucide::videoOff;
    if (name == u"headphones")
        return lucide::headphones;
    if (name == u"headphone-off")
        return lucide::headphoneOff;
    if (name == u"screen-share")
        return lucide::screenShare;
    if (name == u"message-circle")
        return lucide::messageCircle;
    return lucide::x;
}

} // namespace

// HeightOf

HeightOf::HeightOf(std::function<void(double)> onHeight, QWidget *child, QWidget *parent)
    : QWidget(parent), _onHeight(std::move(onHeight)), _child(child) {
    // The child fills this widget exactly, so the height reported on a resize is the height given
    // to the child, not the height it wants. measure() answers the second question.
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(child);
}

// Asks the child's layout directly, so the answer holds while the strip is parked out of sight or
// still has an old height. Layouts with wrapping lines depend on the width, hence the
// height-for-width branch; without a layout the child's own size hint stands in.
double HeightOf::measure(int width) const {
    QLayout *lay = _child->layout();
    if (lay && lay->hasHeightForWidth())
        return lay->totalHeightForWidth(width);
    return lay ? lay->totalSizeHint().height() : _child->sizeHint().height();
}

void HeightOf::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_onHeight)
        _onHeight(height());
}

// CallBanners

namespace {

// The folded strip's pill: red, round, a dot and a chevron in white.
class FoldPill : public kit::KeyRinged<QWidget> {
public:
    FoldPill(QWidget *parent) : kit::KeyRinged<QWidget>(parent) {
        setObjectName(QStringLiteral("call-banners-folded"));
        setAccessibleName(QStringLiteral("Show the lines over this call"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Set by the event filter of CallBanners and read only when painting; the pill handles no
    // mouse or key itself.
    bool pressed = false;
    QSize sizeHint() const override { return {64, 32}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The margins leave room for the shadow. In the hinted 64 by 32 the pill is 56 by 24, from
        // (4, 2) to (60, 26). The widest shadow layer is moved down by 2 and grown by 4 at the
        // sides and below, so it ends exactly at 0, 64 and 32.
        const QRectF r = QRectF(rect()).adjusted(4, 2, -4, -6);
        // A soft shadow under the pill.
        for (int i = 4; i >= 1; --i) {
            // Four faint layers lie on top of each other, the widest first, so the shadow is
            // darkest near the pill, where all four overlap, and fades outwards.
            QColor s(0, 0, 0, 12);
            p.setPen(Qt::NoPen);
            p.setBrush(s);
            p.drawRoundedRect(r.translated(0, 2).adjusted(-i, -i / 2.0, i, i), r.height() / 2 + i, r.height() / 2 + i);
        }
        QColor fill = kRed;
        fill.setAlphaF(pressed ? 0.8 : 1);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Two 14-wide icons with a gap of 4 take 32 in total: one starts 16 left of the centre,
        // the other 2 right of it. Each is 14 high, so both start 7 above the centre.
        const double y = r.center().y() - 7;
        p.save();
        p.translate(r.center().x() - 16, y);
        brisomar::planAppIcon(lucide::circleDot, Qt::white, 2, false, false, false).painter.paint(p, {14, 14});
        p.restore();
        p.save();
        p.translate(r.center().x() + 2, y);
        brisomar::planAppIcon(lucide::chevronDown, Qt::white, 2, false, false, false).painter.paint(p, {14, 14});
        p.restore();
        if (ringShown()) { // from the keyboard only
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 2));
            p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), r.height() / 2 + 2, r.height() / 2 + 2);
        }
    }
};

class FoldGrip : public kit::KeyRinged<QWidget> {
public:
    FoldGrip(QWidget *parent) : kit::KeyRinged<QWidget>(parent) {
        setObjectName(QStringLiteral("call-banners-grip"));
        setAccessibleName(QStringLiteral("Fold the lines over this call"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The bar is 5 high with 6 above and 6 below. The extra height and the full width
        // CallBanners gives the grip make it easier to hit than the 36-wide bar that is drawn.
        setFixedHeight(17);
    }
    bool pressed = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = kRed;
        c.setAlphaF(pressed ? 1 : 0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QRectF bar(width() / 2.0 - 18, 6, 36, 5);
        p.drawRoundedRect(bar, 3, 3);
        if (ringShown()) { // from the keyboard only
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tokenOf(this, "app-accent", Qt::white), 1.5));
            p.drawRoundedRect(bar.adjusted(-4, -4, 4, 4), 5, 5);
        }
    }
};

} // namespace

// A layer as large as the page, cut by a mask to the lines, the grip or the pill. The dragged
// position and the folded state live in the shared CallBannerPlace, not here; without one the
// lines stay at `top`, and neither dragging nor folding has an effect.
CallBanners::CallBanners(double top, QList<QWidget *> banners, QPointer<CallBannerPlace> place, QWidget *parent)
    : QWidget(parent), _top(top), _where(std::move(place)) {
    setObjectName(QStringLiteral("call-banners"));
    _column = new QWidget;
    auto *lay = new QVBoxLayout(_column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The strip reports its height on a resize while _place measures it on its own. Both end in
    // measured(), which acts only when the lines come into being or vanish.
    _strip = new HeightOf([this](double h) { measured(h); }, _column, this);
    _pill = new FoldPill(this);
    _grip = new FoldGrip(this);
    _pill->installEventFilter(this);
    _grip->installEventFilter(this);
    _strip->installEventFilter(this);
    // A line that grows, shrinks or hides measures the strip again.
    _column->installEventFilter(this);
    if (_where)
        connect(_where, &CallBannerPlace::changed, this, &CallBanners::_place);
    setBanners(std::move(banners));
}

// Takes over the widgets passed in by adding them to the column. The old ones are deleted later
// because the change may come from a button on one of them; they leave the layout at once, so the
// measuring in _place no longer counts them.
void CallBanners::setBanners(QList<QWidget *> banners) {
    QLayout *lay = _column->layout();
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (QWidget *b : banners) {
        lay->addWidget(b);
        // Shown now, so the strip measures it, unless it hid itself.
        if (!b->testAttribute(Qt::WA_WState_ExplicitShowHide))
            b->show();
    }
    _place();
}

void CallBanners::setTop(double top) {
    if (top == _top)
        return;
    _top = top;
    _place();
}

// The edge a drag asked for, or the default, held within the page. `lowest` is raised to topInset
// when the page is shorter than bottomRoom, since std::clamp needs its lower bound not to exceed
// the upper. At height 0 with no insets both bounds are 0 and so is the result.
double CallBanners::topEdge(std::optional<double> dragged, double top, double height, double topInset,
                            double bottomInset) {
    const double lowest = std::max(topInset, height - bottomInset - bottomRoom);
    return std::clamp(dragged.value_or(top), topInset, lowest);
}

double CallBanners::edge() const { return topEdge(_where ? _where->top : std::nullopt, _top, height(), 0, 0); }

// Notes that the lines appeared or vanished, but a turn of the event loop later, because this can
// be called in the middle of a resize or of _place. `_queued` keeps it to one pending look. The
// height is measured afresh then, so lines that came and went in the meantime change nothing. Once
// `_shown` agrees with the measure, the call back into _place queues no further look.
void CallBanners::measured(double height) {
    const bool shown = height > 0.5;
    if (shown == _shown || _queued)
        return;
    // After the current frame, and only if still wanted.
    _queued = true;
    QPointer<CallBanners> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_queued = false;
        const bool now = self->_strip->measure(std::max(1, self->width())) > 0.5;
        if (now != self->_shown && self->isVisible()) {
            self->_shown = now;
            self->_place();
        }
    });
}

void CallBanners::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

// Puts the strip, grip and pill in place for the current width, edge and folded state, then cuts
// the mask to match. It may run at any time and as often as wanted: it reads the state afresh and
// asks measured() to correct `_shown` instead of changing it here.
void CallBanners::_place() {
    const int w = width();
    const double measuredNow = _strip->measure(std::max(1, w));
    if ((measuredNow > 0.5) != _shown)
        measured(measuredNow);
    const int top = int(std::lround(edge()));
    const int h = int(std::ceil(measuredNow));
    const bool folded = this->folded();
    // Out of sight while there is nothing to show or while folded: still measured.
    const bool open = _shown && !folded;
    _strip->setGeometry(0, open ? top : -h - 100, w, std::max(h, 0));
    _strip->setVisible(true);
    _grip->setVisible(open);
    _pill->setVisible(_shown && folded);
    // The area that is drawn and takes the mouse. Qt reads an empty mask as no mask, which would
    // make this page-sized layer swallow clicks meant for the call. With nothing to show, the mask
    // is therefore a single pixel outside the widget.
    QRegion mask;
    if (open) {
        _grip->setGeometry(0, top + h, w, _grip->height());
        mask = QRegion(0, top, w, h + _grip->height());
    }
    if (_shown && folded) {
        const QSize s = _pill->sizeHint();
        const int gap = 12;
        const int x = layoutDirection() == Qt::RightToLeft ? gap : w - gap - s.width();
        _pill->setGeometry(x, top, s.width(), s.height());
        mask = QRegion(_pill->geometry());
    }
    // Touches that hit no line pass through to the call.
    setMask(mask.isEmpty() ? QRegion(-2, -2, 1, 1) : mask);
}

void CallBanners::dragBy(double dy) {
    // Starts from the clamped edge and not from the stored value, so pulling on past an end builds
    // up no hidden distance that would have to be dragged back first.
    const double next = topEdge(edge() + dy, _top, height(), 0, 0);
    if (_where)
        _where->set(next, _where->folded);
}

bool CallBanners::eventFilter(QObject *watched, QEvent *e) {
    auto *pill = static_cast<FoldPill *>(_pill);
    auto *grip = static_cast<FoldGrip *>(_grip);
    // The layout request arrives before the column has settled, so the placing waits for the next
    // turn of the event loop.
    if (watched == _column && e->type() == QEvent::LayoutRequest) {
        QTimer::singleShot(0, this, &CallBanners::_place);
        return false;
    }
    const bool onPill = watched == _pill, onGrip = watched == _grip;
    // The strip is watched so that its bare parts can be dragged. Its mouse events are returned
    // unhandled, unlike those of the pill and the grip, which stop here.
    if (!onPill && !onGrip && watched != _strip)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Kept in global coordinates because the widget itself moves during the drag; a local
        // position would shift with it.
        _pressAt = m->globalPosition().y();
        _dragged = 0;
        pill->pressed = onPill;
        grip->pressed = onGrip;
        static_cast<QWidget *>(watched)->update();
        return onPill || onGrip;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (!_pressAt)
            return false;
        const double dy = m->globalPosition().y() - *_pressAt;
        // Movement under 3 pixels counts as part of a tap and leaves the starting point alone.
        // Moves to 2 and then 4 from the press do nothing at first and then drag by 4. Once a drag
        // is under way smaller steps count too, measured from the last position used.
        if (std::abs(dy) >= 3 || _dragged != 0) {
            _pressAt = m->globalPosition().y();
            _dragged += dy;
            dragBy(dy);
        }
        return onPill || onGrip;
    }
    case QEvent::MouseButtonRelease: {
        // A press that didn't turn into a drag folds or unfolds. The new folded state is simply
        // whether the grip was hit: the grip folds, the pill unfolds, and the edge stays where it
        // was.
        const bool tapped = _pressAt && _dragged == 0;
        _pressAt.reset();
        pill->pressed = grip->pressed = false;
        static_cast<QWidget *>(watched)->update();
        if (tapped && (onPill || onGrip) && _where)
            _where->set(_where->top, onGrip);
        return onPill || onGrip;
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((onPill || onGrip) && (k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            _where) {
            _where->set(_where->top, onGrip);
            return true;
        }
        return false;
    }
    default:
        return QWidget::eventFilter(watched, e);
    }
}

namespace space_design {

// TelegramCall

bool TelegramCall::stageInPeople(bool hasStage, CallLayout::Kind layout, bool chatBelow, bool computer) {
    if (!hasStage)
        return false;
    if (layout == CallLayout::speaker)
        return true;
    if (layout == CallLayout::automatic)
        return !chatBelow && !computer;
    return false;
}

// A wait comes first, so a call that is still connecting shows no head count. Then a plain call
// reads "Just you" for a count of 1 and "3 in voice" for 3, while a call with listeners gets the
// stage line with its raised hands.
QString TelegramCall::subtitle(const SpaceCall &call) {
    if (call.wait)
        return stelvane::words::t(*call.wait);
    if (!call.listening)
        return call.count() > 1 ? QStringLiteral("%1 in voice").arg(call.count()) : QStringLiteral("Just you");
    return SpaceCall::stageLine(*call.listening, call.hands);
}

// Centres the child unless that would run into a side reserve. With a bar of 400 and reserves of
// 50 and 96, a child of 200 starts at 100; one of 250 would start at 75 but is moved to 54, so
// that it ends where the right reserve begins. If the child fits nowhere, the left reserve wins.
double TelegramCall::middleX(double bar, double child, double left, double right) {
    return std::clamp((bar - child) / 2, left, std::max(left, bar - right - child));
}

// Makes no pieces yet: the first resize leads to _build. A change in the store clears the build
// key, because that key holds just the shape of the page and says nothing of the chosen layout.
TelegramCall::TelegramCall(SpaceCall call, QWidget *stage, QPointer<VoiceSession> session, QPointer<AppState> store,
                           QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _stage(stage), _session(std::move(session)), _store(std::move(store)) {
    setObjectName(QStringLiteral("tg-call"));
    setFocusPolicy(Qt::ClickFocus);
    _followLevels();
    if (_store)
        connect(_store, &AppState::changed, this, [this] {
            _builtFor.clear();
            _build();
        });
}

// Starts over with a new level source, since the music it mixes in is fixed when the source is
// made. Deleting the old one also ends its connection, whose handler holds a bare pointer to it.
void TelegramCall::_followLevels() {
    if (!_session || !_session->media)
        return;
    // The music's level rides along while a song is current.
    delete _levels;
    auto *levels = new CallLevels(_session, _call.music, this);
    _levels = levels;
    connect(levels, &CallLevels::changed, this, [this, levels] {
        const CallLevelMap now = levels->value();
        // Kept in the snapshot as well, so pieces made by a later build start from the current
        // levels. The people view isn't served here; it follows the session by itself.
        _call.levels = now;
        // Only the rows, the tiles and the microphone's rings follow them.
        for (CallPeopleList *list : findChildren<CallPeopleList *>())
            list->setLevels(now);
        for (MicButton *mic : findChildren<MicButton *>())
            mic->setLevel(now.value(QStringLiteral("me"), 0.0));
    });
}

void TelegramCall::setCall(SpaceCall call, QWidget *stage) {
    // A page placed after its first snapshot finds the music later.
    const bool newMusic = call.music != _call.music;
    _call = std::move(call);
    if (newMusic)
        _followLevels();
    _stage = stage;
    // The cleared key forces a full build even when the page keeps its shape. That costs new
    // widgets for nearly everything, which is why the page compares what is drawn before its
    // one-second tick calls this.
    _builtFor.clear();
    _build();
}

CallLayout::Kind TelegramCall::_layout() const { return _store ? CallLayout::of(*_store) : CallLayout::automatic; }

bool TelegramCall::computer() const { return isComputer(width(), height()); }

// Beside the space's own chat there is no second chat to open. Otherwise the user's last choice
// holds at any size, and until there is one the chat is open on a computer-sized page and closed
// on a phone-sized one.
bool TelegramCall::chatOpen() const {
    if (_call.chatBelow)
        return false;
    return _chatChoice.value_or(computer());
}

// The width dragged on this page wins over the stored one; with neither, chatWidth is asked
// without a preference.
std::optional<double> TelegramCall::_keptChatWidth() const {
    if (_chatWidth)
        return _chatWidth;
    if (!_store)
        return std::nullopt;
    return plugins_screens::PaneWidth::of(*_store, QStringLiteral("call_chat"));
}

// 0 means the chat takes no room beside the call. That includes a phone-sized page with its chat
// open, where the panel lies over the call.
double TelegramCall::shownChatWidth() const {
    if (!chatOpen() || !computer())
        return 0;
    return chatWidth(_keptChatWidth(), width());
}

void TelegramCall::toggleChat() {
    if (_call.chatBelow)
        return;
    _chatChoice = !chatOpen();
    _builtFor.clear();
    _build();
}

// The open menu is part of what _build makes, so opening, switching and closing all rebuild. The
// signal tells only of going between open and closed: moving from one menu to the other is silent,
// since the page needs it just for stacking the lines over the call.
void TelegramCall::showMenu(std::optional<Menu> menu) {
    const bool was = _menu.has_value();
    _menu = menu;
    _builtFor.clear();
    _build();
    if (was != _menu.has_value())
        Q_EMIT menuShown(_menu.has_value());
}

void TelegramCall::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && _menu) {
        showMenu(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(e);
}

QWidget *TelegramCall::_header() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("tg-header"));
    bar->setFixedHeight(int(kBar));
    const QString name = _call.channel.name.isEmpty() ? QStringLiteral("Space") : _call.channel.name;
    const bool stageShown = !_call.wait && _call.listening;
    auto *title = new TitleBlock(name, subtitle(_call), stageShown, bar);
    if (stageShown)
        title->setObjectName(QStringLiteral("tg-stage-line"));
    // The margin and one button at the start make 12 + 38 = 50; two buttons, the 8 between them
    // and the margin at the end make 96. These must follow the row built below, or a long name
    // would run under the buttons.
    const double lead = 12 + 38, trail = 8 + 38 + 38 + 12;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    title->left = rtl ? trail : lead;
    title->right = rtl ? lead : trail;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    // A page on its own keeps the back button even when it has nothing to call, then disabled.
    // Beside the chat, without that action, an empty 38 takes its place.
    const bool backShown = bool(_call.minimize) || !_call.chatBelow;
    if (backShown) {
        auto *back = headerButton(lucide::arrowLeft, QStringLiteral("Back"), bool(_call.minimize), false);
        back->setObjectName(QStringLiteral("tg-back"));
        // Copied into the handler so the click doesn't reach into `_call`, which can be replaced
        // while the button lives.
        auto minimize = _call.minimize;
        connect(back, &QAbstractButton::clicked, back, [minimize] {
            if (minimize)
                minimize();
        });
        row->addWidget(back);
    } else {
        row->addSpacing(38);
    }
    row->addStretch(1);
    auto *view = headerButton(lucide::layoutGrid, brisomar::words::t(QStringLiteral("Call layout")), true,
                              _menu == Menu::view);
    view->setObjectName(QStringLiteral("call-view"));
    // A click on the button of the open menu closes it; with the other menu open, it switches
    // over.
    connect(view, &QAbstractButton::clicked, this, [this] { showMenu(_menu == Menu::view ? std::nullopt : std::optional(Menu::view)); });
    row->addWidget(view);
    row->addSpacing(8);
    auto *more = headerButton(lucide::ellipsisVertical, moreLabel(), true, _menu == Menu::more);
    more->setObjectName(QStringLiteral("tg-more"));
    connect(more, &QAbstractButton::clicked, this, [this] { showMenu(_menu == Menu::more ? std::nullopt : std::optional(Menu::more)); });
    row->addWidget(more);
    // The title block lies under the buttons across the whole bar.
    struct Under : QObject {
        TitleBlock *title;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Resize) {
                auto *w = static_cast<QWidget *>(o);
                title->setGeometry(0, 0, w->width(), w->height());
                title->lower();
            }
            return false;
        }
    };
    auto *under = new Under;
    under->title = title;
    under->setParent(bar);
    bar->installEventFilter(under);
    return bar;
}

QWidget *TelegramCall::_people(bool computer) {
    const CallLayout::Kind layout = _layout();
    const bool stageHere = stageInPeople(bool(_stage), layout, _call.chatBelow, computer);
    QWidget *people = nullptr;
    if (layout == CallLayout::list) {
        // The list scrolls itself; on a computer it keeps to 620 in the middle.
        auto *list = new CallPeopleList(_call, computer, computer ? std::optional<double>(620) : std::nullopt);
        // The join lines are made on first need and then reused for later lists, so they keep
        // their state across rebuilds. _build moves them back to this widget before it discards
        // the list around them.
        if (!_joinBanner && _call.voice) {
            _joinBanner = new CallWaitBuilder(*_call.voice, {}, this);
            _joinBanner->setObjectName(QStringLiteral("tg-join-banner"));
        }
        if (!_headset && _call.voice)
            _headset = new HeadsetLine(_call.voice, this);
        list->setTop(_joinBanner, _headset);
        people = list;
    } else {
        QPointer<TelegramCall> self(this);
        // The view asks for the snapshot when it needs it instead of holding a copy, so it reads
        // whatever setCall stored last. The guarded pointer covers a view that outlives this page.
        auto *view = new CallPeople([self]() -> std::optional<SpaceCall> { return self ? std::optional(self->_call) : std::nullopt; },
                                    layout);
        view->follow(_session);
        // The tiles stand on the call ground, so a level change paints them alone.
        view->setGround(QStringLiteral("brisomar-bg"));
        view->onMore = [self] {
            if (!self)
                return;
            // Everyone, listed, on a page of its own.
            brisomar::QuorvelPageOptions o;
            o.heading = brisomar::words::t(QStringLiteral("People"));
            o.body = new CallGround(new CallEveryone(self->_call, self->_session));
            kit::common::push(self, new brisomar::QuorvelPage(std::move(o)));
        };
        people = view;
    }
    if (!stageHere)
        return people;
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // _build hid the stage explicitly, and Qt keeps such a child hidden when its parent is shown,
    // so it needs its own show() below. By then it has a parent again and can't open as a window
    // of its own. The stretches give it three parts of the height against one for the people.
    _stage->setParent(nullptr);
    column->addWidget(_stage, 3);
    column->addWidget(people, 1);
    _stage->show();
    return area;
}

QWidget *TelegramCall::_controls(bool computer) {
    auto *bar = new ControlsBar(computer ? 620 : 0);
    bar->setObjectName(QStringLiteral("tg-controls"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 14);
    row->setSpacing(0);
    const bool open = chatOpen();
    const bool below = _call.chatBelow;
    QPointer<TelegramCall> self(this);
    // Beside the space's chat the controls stand in slots; else the row
    // spans the bar: the microphone in the middle, the others sharing what
    // is left.
    SlotRow *cells = below ? new SlotRow : nullptr;
    if (cells)
        row->addWidget(cells, 1, Qt::AlignTop);
    // In the plain row the others share the width equally through a stretch of 1 while the
    // microphone keeps its own width. In slots the control's key names the slot, and the row does
    // the centring.
    const auto place = [&](QWidget *control, const QString &key, bool mic) {
        if (cells)
            cells->add(control, key);
        else
            row->addWidget(control, mic ? 0 : 1, (mic ? Qt::Alignment() : Qt::AlignHCenter) | Qt::AlignTop);
    };
    for (const RoundControl &c : roundControls(_call, open)) {
        const QString key = c.key;
        const SpaceCall call = _call;
        // Stays empty for a disabled control. The handler keeps its own copy of the snapshot, so
        // it still works if the tap leads to a new one; just the chat goes through this widget,
        // which has to be alive.
        std::function<void()> tap;
        if (c.enabled)
            tap = [self, key, call] {
                if (!self)
                    return;
                if (key == u"video" && call.toggleVideo)
                    call.toggleVideo();
                else if (key == u"deafen" && call.toggleDeafen)
                    call.toggleDeafen();
                else if (key == u"chat")
                    self->toggleChat();
                else if (key == u"leave" && call.leave)
                    call.leave();
                else if (key == u"screen")
                    for (const SpaceExtra &e : call.extras)
                        if (e.builtIn && e.icon == lucide::screenShare && e.run) {
                            e.run(self);
                            break;
                        }
            };
        auto *b = new RoundButton(iconNamed(c.icon), c.label, std::move(tap), c.active, c.danger);
        b->setObjectName(QStringLiteral("tg-control-") + c.key);
        place(b, c.key, false);
        // The microphone has no entry of its own in this list: it goes in right after the "deafen"
        // control, so its place depends on that key being there. The same button is reused and
        // just told of the new snapshot, which lets it keep the keyboard focus across a rebuild.
        if (c.key == u"deafen") {
            if (_mic)
                _mic->setCall(_call);
            else
                _mic = new MicButton(_call);
            // In slots the minimum has to go, or a slot narrower than 104 couldn't shrink the
            // button with the others.
            _mic->setMinimumWidth(below ? 0 : 104);
            place(_mic, QStringLiteral("mic"), true);
            _mic->show();
        }
    }
    return bar;
}

QWidget *TelegramCall::_chat() {
    auto *panel = new Fill("brisomar-bg");
    panel->setObjectName(QStringLiteral("tg-chat"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setFixedHeight(int(kBar));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    auto *icon = new brisomar::AppIcon(lucide::messageCircle, 20);
    row->addWidget(icon);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    // The words take the look's ink and the text size again on each change.
    auto *chat = new kit::ThemeText(QStringLiteral("Chat"), QStringLiteral("lg"), QStringLiteral("app-ink"), 700);
    chat->setObjectName(QStringLiteral("tg-chat-title"));
    auto *name = new kit::ThemeText(_call.channel.name.isEmpty() ? QStringLiteral("Space") : _call.channel.name,
                                    QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    name->setElided(true);
    name->setObjectName(QStringLiteral("tg-chat-name"));
    words->addStretch(1);
    words->addWidget(chat);
    words->addWidget(name);
    words->addStretch(1);
    row->addLayout(words, 1);
    auto *close = headerButton(lucide::x, QStringLiteral("Close chat"), true, false);
    close->setWash(false);
    close->setObjectName(QStringLiteral("tg-chat-close"));
    connect(close, &QAbstractButton::clicked, this, &TelegramCall::toggleChat);
    row->addWidget(close);
    column->addWidget(bar);
    auto *rule = new Fill("app-rule");
    rule->setFixedHeight(1);
    column->addWidget(rule);
    // The chat is made once and kept while the page lives.
    if (!_chatView) {
        _chatView = _call.chat(0);
        if (_chatView->objectName() == u"call-no-chat") {
            // The note in the small size and the third ink.
            _chatView->setFont(conversation::pieces_look::textFont(this, QStringLiteral("sm")));
            QPalette quiet = _chatView->palette();
            quiet.setColor(QPalette::WindowText, tokenOf(this, "app-ink-3", Qt::gray));
            _chatView->setPalette(quiet);
        }
    }
    _chatView->setParent(nullptr);
    column->addWidget(_chatView, 1);
    _chatView->show();
    return panel;
}

// Makes the chat panel and what goes with it: a drag handle on wide pages, a dimming layer on
// phones. The panel's type must stay Fill, since the casts below depend on it.
void TelegramCall::_chatSide(bool comp) {
    _chatPanel = _chat();
    _chatPanel->setParent(this);
    _chatPanel->setObjectName(QStringLiteral("tg-chat-panel"));
    if (comp) {
        static_cast<Fill *>(_chatPanel)->rule = true;
        _handle = new kit::SplitHandle(false, QStringLiteral("Resize the chat"), this);
        _handle->setObjectName(QStringLiteral("tg-chat-split"));
        QPointer<TelegramCall> self(this);
        _handle->onDrag = [self](double travel) {
            if (!self)
                return;
            // The chat sits at the right, so dragging rightwards makes it narrower. With 360
            // shown, a travel of 20 asks for 340; right to left the sign turns and it asks for
            // 380.
            const double delta = self->layoutDirection() == Qt::RightToLeft ? -travel : travel;
            const double shown = self->shownChatWidth();
            self->_chatWidth = chatWidth(chatWidth(self->_chatWidth.value_or(shown), self->width()) - delta, self->width());
            // A drag only places the pieces again. A full build would discard the very handle that
            // is being dragged.
            self->_place();
        };
        // Stored when the drag ends, not on each step. A drag that set no width stores nothing.
        _handle->onEnd = [self] {
            if (self && self->_store && self->_chatWidth)
                plugins_screens::PaneWidth::keep(*self->_store, QStringLiteral("call_chat"), self->_chatWidth);
        };
        // Forgets both the width of this page and the stored one, so the default width returns.
        _handle->onReset = [self] {
            if (!self)
                return;
            self->_chatWidth.reset();
            if (self->_store)
                plugins_screens::PaneWidth::keep(*self->_store, QStringLiteral("call_chat"), std::nullopt);
            self->_place();
        };
    } else {
        // Over a phone's call the chat's top corners are rounded (the "xl" radius).
        static_cast<Fill *>(_chatPanel)->topRound = 16;
        auto *scrim = new Scrim;
        scrim->setParent(this);
        scrim->setObjectName(QStringLiteral("tg-scrim"));
        scrim->onTap = [this] { toggleChat(); };
        _scrim = scrim;
    }
}

// Made before the card, so a click beside the card lands on this layer and closes the menu. _build
// raises both in the same order.
void TelegramCall::_menuAway() {
    auto *away = new Away;
    away->setParent(this);
    away->setObjectName(QStringLiteral("tg-menu-away"));
    away->onTap = [this] { showMenu(std::nullopt); };
    _away = away;
}

void TelegramCall::_viewMenu() {
    _menuAway();
    QPointer<TelegramCall> self(this);
    _card = callViewMenu(_store, [self] {
        // Closing rebuilds the page and discards the card, and this runs inside the card's own
        // handler, so it waits for the next turn of the event loop. With `self` as the receiver,
        // the call is dropped if the page has gone by then.
        if (self)
            QTimer::singleShot(0, self, [self] { self->showMenu(std::nullopt); });
    }, this);
}

void TelegramCall::_moreMenu() {
    _menuAway();
    brisomar::SpaceCallMenuModel model;
    model.invite = _call.invite;
    model.devices = _call.devices;
    model.settings = _call.openSettings;
    model.leave = _call.leave;
    // An entry with a hint of its own keeps it. The others get a line that depends on whether they
    // are built in, so a built-in entry that isn't about sharing needs its own hint.
    for (const SpaceExtra &e : _call.extras)
        model.extras.push_back({e.label,
                                e.hint ? *e.hint
                                       : (e.builtIn ? QStringLiteral("A screen or a window, to everyone here")
                                                    : QStringLiteral("A plugin")),
                                e.icon, e.run, e.danger, e.builtIn});
    QPointer<TelegramCall> self(this);
    _card = new brisomar::CallMenuCard(std::move(model), [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->showMenu(std::nullopt); });
    }, this);
    _card->setObjectName(QStringLiteral("tg-more-menu"));
}

// Makes the pieces again for the current shape of the page: widgets worth keeping are taken out
// first, the rest are discarded, and a new column is built around the kept ones. It stops early
// while the page has no size or when the key is unchanged, so a resize costs little until it
// crosses between shapes.
void TelegramCall::_build() {
    if (width() <= 0 || height() <= 0)
        return;
    const bool comp = _call.chatBelow || computer();
    const bool open = chatOpen();
    // Holds what changes the arrangement on a resize: the wide arrangement, the open chat and the
    // page class. A wide page with its chat open gives "1|1|1". Changes it doesn't cover, such as
    // a menu or a new snapshot, must clear `_builtFor` first.
    const QString key = QStringLiteral("%1|%2|%3").arg(comp).arg(open).arg(computer());
    if (key == _builtFor)
        return;
    _builtFor = key;
    // The chat, the stage and the join lines outlive the pieces around them.
    for (QWidget *kept : {_joinBanner.data(), _headset.data()})
        if (kept)
            kept->hide(), kept->setParent(this);
    if (_chatView)
        _chatView->setParent(this), _chatView->hide();
    if (_stage)
        _stage->setParent(this), _stage->hide();
    // The microphone too; the keys' focus on it stays there.
    const bool micFocused = _mic && _mic->hasFocus();
    if (_mic)
        _mic->setParent(this), _mic->hide();
    for (QWidget *w : {_ground, _chatPanel, _scrim, _away, static_cast<QWidget *>(_handle), static_cast<QWidget *>(_card)})
        if (w) {
            // Hidden at once but deleted later: a build can start from a click on a button inside
            // one of these, and that button must survive until its handler returns.
            w->hide();
            w->deleteLater();
        }
    _ground = _chatPanel = _scrim = _away = nullptr;
    _handle = nullptr;
    _card = nullptr;

    auto *voice = new QWidget;
    voice->setObjectName(QStringLiteral("tg-voice"));
    auto *column = new QVBoxLayout(voice);
    column->setContentsMargins(0, comp ? 0 : 8, 0, 0);
    column->setSpacing(0);
    // Dragging the header moves the window; its buttons keep their clicks.
    column->addWidget(new kit::WindowDragArea(_header()));
    // The computer's arrangement, also for a call beside the space's chat.
    column->addWidget(_people(comp), 1);
    column->addWidget(_controls(comp), 0, comp ? Qt::AlignHCenter : Qt::Alignment());
    _voice = voice;
    _ground = new CallGround(voice, this);
    _ground->setObjectName(QStringLiteral("tg-ground"));
    if (open)
        _chatSide(comp);
    if (_menu == Menu::more)
        _moreMenu();
    else if (_menu == Menu::view)
        _viewMenu();
    // Placed before they are shown, so nothing appears for a moment at a wrong position.
    _place();
    for (QWidget *w : {_ground, _chatPanel, _scrim, static_cast<QWidget *>(_handle), _away, static_cast<QWidget *>(_card)})
        if (w)
            w->show();
    // A stage that isn't in the people's column covers the page. This passes computer() where
    // _people passed the wide arrangement; the two agree, since the only difference between them
    // is a call beside the chat, and that is tested separately.
    if (_stage && !stageInPeople(true, _layout(), _call.chatBelow, computer())) {
        _stage->setParent(this);
        _stage->show();
        _stage->raise();
    }
    if (_away)
        _away->raise();
    if (_card)
        _card->raise();
    if (micFocused && _mic && _mic->isVisible())
        _mic->setFocus(Qt::TabFocusReason);
}

// Sets geometry only and makes nothing, so it also serves during a drag. It works out the same
// wide or phone case as _build and skips pieces that aren't there.
void TelegramCall::_place() {
    const int w = width(), h = height();
    const bool comp = _call.chatBelow || computer();
    if (comp) {
        const int chat = int(std::lround(shownChatWidth()));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int voiceX = rtl ? chat : 0;
        if (_ground)
            _ground->setGeometry(voiceX, 0, w - chat, h);
        if (_chatPanel)
            _chatPanel->setGeometry(rtl ? 0 : w - chat, 0, chat, h);
        if (_handle) {
            // The handle straddles the border between call and chat. On a page of 1200 with a chat
            // of 360 the border is at 840, so a handle 8 wide starts at 836. It is raised to stay
            // reachable over both panels.
            const double hw = kit::SplitHandle::widthOf(this);
            const double x = rtl ? chat - hw / 2 : w - chat - hw / 2;
            _handle->setGeometry(int(std::lround(x)), 0, int(hw), h);
            _handle->raise();
        }
    } else {
        if (_ground)
            _ground->setGeometry(0, 0, w, h);
        if (_scrim)
            _scrim->setGeometry(0, 0, w, h);
        // Starts at 70, which leaves the header and a strip of the dimmed call in view. It is
        // raised because _chatSide makes the dimming layer after the panel, which would otherwise
        // lie on top.
        if (_chatPanel) {
            const int top = 8 + int(kBar) + 4;
            _chatPanel->setGeometry(0, top, w, h - top);
            _chatPanel->raise();
        }
    }
    if (_stage && _stage->parent() == this)
        _stage->setGeometry(0, 0, w, h);
    if (_away)
        _away->setGeometry(0, 0, w, h);
    if (_card && _ground) {
        const QSize s = _card->sizeHint();
        const QRect panel = _ground->geometry();
        const int m = _card->shadowMargin();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The card's size includes its shadow margin, so the margin is taken out again to put the
        // visible edge 12 from the panel's. With a panel 840 wide, a card of 300 and a margin of
        // 20, x is 548 and the visible edge is at 548 + 300 - 20 = 828. QRect::right() is one less
        // than the true edge, hence the + 1.
        const int x = rtl ? panel.left() + 12 - m : panel.right() + 1 - 12 - s.width() + m;
        _card->setGeometry(x, panel.top() + (comp ? 0 : 8) + int(kBar) - m, s.width(), s.height());
    }
}

void TelegramCall::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // _build does nothing while the shape stays the same, so the new size still has to be placed
    // afterwards.
    _build();
    _place();
}

// Opening

std::function<void(QWidget *, const SpacePerson &)> personOpener(QPointer<Voice> voice, QPointer<VoiceSession> session,
                                                                CallCovers covers) {
    // The returned function holds guarded pointers, so it can outlive the call it was made for.
    // Where a new page goes depends on the widget passed at the click. An entry with a tag that
    // isn't the music opens nothing.
    return [voice, session, covers](QWidget *context, const SpacePerson &p) {
        // The music's entry opens the music's page; a person, their sheet.
        if (p.isMusic()) {
            const CallAddons *addons = stelvane::view::Scope<CallAddons>::peek(context);
            if (addons && addons->music)
                kit::common::push(context, new SpotifyScreen(withCovers({addons->music, covers})));
            return;
        }
        if (!p.tag)
            showPerson(context, voice, session, p.id, p.isMe ? QStringLiteral("You") : p.name);
    };
}

// Gathers what the widget's surroundings offer a call page. Without a CallScope above it just the
// voice and the recorder are filled in. Invitations, the chat and the looks aren't set here and
// are left to the caller.
SpaceCallServices callServicesAt(const QWidget *context, QPointer<Voice> voice, CallRecorder *recorder) {
    const CallObjects *calls = CallScope::peek(context);
    SpaceCallServices services;
    services.voice = std::move(voice);
    services.recorder = recorder;
    if (!calls)
        return services;
    services.pin = calls->pin;
    services.shapes = calls->shapes;
    services.screenSound = calls->screenSound;
    services.banners = calls->banners;
    services.plugins = calls->plugins;
    services.inShell = calls->inShell;
    services.shellWide = calls->shellWide;
    services.pictures = calls->pictures;
    services.floating = calls->floating;
    services.closeShell = calls->closeShell;
    if (auto open = calls->openSettings)
        services.devices = [open](QWidget *at) { open(at, QStringLiteral("voice")); };
    services.roles = calls->spaceSettings;
    return services;
}

// True only when a page was really pushed. It declines without a live call, for group calls and
// open spaces, and when the shell says it handles the call here, so a caller can try something
// else on false.
bool openSpaceCall(QWidget *context, SpaceCallServices services) {
    VoiceSession *live = services.voice ? services.voice->liveCall() : nullptr;
    if (!live || live->channel.group || live->channel.kind.id() == SpaceKind::Open)
        return false;
    if (services.inShell && services.inShell(context))
        return false;
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        return false;
    auto *page = new SpaceCallPage(std::move(services), false, false);
    page->setObjectName(QStringLiteral("space-call"));
    // Over the whole app: it fades in as it rises from 4 % of its height
    // below; no motion under the bevelled chrome.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    const bool still = t && kit::common::pageTransition(*t).inMs == 0;
    return nav->push(page, still ? stelvane::view::Transition::instant()
                                 : stelvane::view::Transition::rising(280, 220, 0.04)) != nullptr;
}

// The page is returned without a parent and belongs to the caller. Null means this place shouldn't
// show the call inside: there is no session, it is a group or an open space, or the shell is wide
// here.
SpaceCallPage *inlineSpaceCall(QWidget *context, SpaceCallServices services, VoiceSession *session) {
    if (!session || session->channel.group || session->channel.kind.id() == SpaceKind::Open)
        return nullptr;
    if (services.shellWide && services.shellWide(context))
        return nullptr;
    auto *page = new SpaceCallPage(std::move(services), false, true);
    page->setObjectName(QStringLiteral("inline-call-") + session->channel.room());
    return page;
}

} // namespace space_design

// SpaceCallPage

namespace {

// What the call design draws from a snapshot, apart from the talking
// levels its followers keep: two snapshots with the same words draw alike.
QString drawnOf(const SpaceCall &c, const VoiceSession *live, const QWidget *stage) {
    QStringList w;
    const auto flag = [&](bool b) { w << QString(QChar(b ? u'1' : u'0')); };
    // The mark in front keeps a missing text apart from an empty one: none gives "-", an empty
    // text "+", and the text "-" gives "+-".
    const auto maybe = [&](const std::optional<QString> &s) { w << (s ? u'+' + *s : QStringLiteral("-")); };
    // Compares by address, so another object with the same content still counts as a change. For
    // the stage that matters, since the design has to be handed the new widget.
    const auto at = [&](const void *p) { w << QString::number(quintptr(p), 16); };
    at(live);
    at(stage);
    at(c.room.data());
    at(c.music.data());
    at(c.voice.data());
    // The space by its room, never its seed: the key stays out of this text.
    const VoiceChannel &ch = c.channel;
    w << ch.room() << ch.name << QString::number(int(ch.kind.id())) << ch.ownerKey;
    maybe(ch.group);
    maybe(ch.circle);
    flag(ch.adminKey.has_value());
    flag(ch.mine);
    flag(ch.blended);
    for (const SpacePerson &p : c.people) {
        w << p.id << p.name;
        for (bool b : {p.isMe, p.muted, p.mutedForAll, p.mutedHere, p.guest, p.video, p.screen, p.owner, p.noMirror})
            flag(b);
        at(p.stream.get());
        // 17 significant digits are enough to tell any two doubles apart, so a small change of
        // shape isn't lost in rounding.
        w << (p.shape ? QString::number(*p.shape, 'g', 17) : QStringLiteral("-"));
        for (const std::optional<QString> &s : {p.role, p.username, p.tag, p.cover, p.playing})
            maybe(s);
    }
    maybe(c.wait);
    w << QString::number(c.coming);
    for (bool b : {c.muted, c.deafened, c.videoOn, c.sharing, c.micLocked, c.videoLocked, c.roleLocked, c.chatBelow})
        flag(b);
    maybe(c.lockReason);
    w << (c.listening ? QString::number(*c.listening) : QStringLiteral("-")) << QString::number(c.hands);
    for (const SpaceExtra &e : c.extras) {
        w << e.label;
        maybe(e.hint);
        w << e.icon.nameText();
        flag(e.danger);
        flag(e.builtIn);
        flag(bool(e.run));
    }
    // Functions can't be compared, so only their presence counts: that is what shows or enables a
    // control. If one is replaced by another, the tick alone won't hand it on.
    for (bool b : {bool(c.invite), bool(c.openPerson), bool(c.flipCamera), bool(c.chooseCamera), bool(c.devices),
                   bool(c.openSettings), bool(c.toggleMute), bool(c.toggleDeafen), bool(c.toggleVideo), bool(c.leave),
                   bool(c.minimize), bool(c.chatBuilder)})
        flag(b);
    // The separator keeps neighbouring values from running together, so "ab" and "c" differ from
    // "a" and "bc". A new field that the design draws has to be added above, or the one-second
    // look won't notice it changing.
    return w.join(u'\x1f');
}

} // namespace

SpaceCallPage::SpaceCallPage(SpaceCallServices services, bool chatBelow, bool embedded, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _chatBelow(chatBelow), _embedded(embedded) {
    // The name usage counting gives this page.
    setProperty("usagePage", QStringLiteral("call"));
    if (VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr; live && !live->channel.group) {
        // The channel is copied because the destructor releases the hold by it, and the session
        // may be gone by then. Group calls are never held here, so `_held` stays empty for them.
        _held = live->channel;
        auto hold = _s.voice->hold(live->channel);
        Q_UNUSED(hold);
    }
    // Tells the rest of the app that a call page is on screen while this one is.
    _mark = new CallPageMark(_s.floating, true, nullptr, this);
    _mark->setObjectName(QStringLiteral("call-page-mark"));
    _mark->setGeometry(0, 0, 0, 0);
    _tick = new QTimer(this);
    _tick->setInterval(1000);
    // The second's look again catches what no signal tells; the design is
    // made again only when what it draws has changed.
    connect(_tick, &QTimer::timeout, this, [this] {
        if (isVisible())
            _rebuild(true);
    });
    _tick->start();
    if (_s.voice) {
        connect(_s.voice, &Voice::changed, this, &SpaceCallPage::_voiceChanged);
        connect(_s.voice, &Voice::callChanged, this, &SpaceCallPage::_voiceChanged);
    }
    if (_s.pin)
        connect(_s.pin, &CallPin::changed, this, &SpaceCallPage::_rebuildSoon);
    if (_s.recorder)
        connect(_s.recorder, &CallRecorder::changed, this, &SpaceCallPage::_rebuildSoon);
    if (_s.shapes)
        connect(_s.shapes, &VideoShapes::changed, this, &SpaceCallPage::_rebuildSoon);
    rebuild();
}

SpaceCallPage::~SpaceCallPage() {
    if (_held && _s.voice) {
        auto release = _s.voice->release(*_held);
        Q_UNUSED(release);
    }
}

// A fresh picture of the call with its actions attached, or nothing when there is no live call.
// The actions hold guarded pointers, since the snapshot is copied into widgets and handlers that
// may outlast the page, the session or the room.
std::optional<SpaceCall> SpaceCallPage::snapshot() const {
    VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr;
    if (!live)
        return std::nullopt;
    const CallAddons *addons = stelvane::view::Scope<CallAddons>::peek(this);
    SpaceCall call = SpaceCall::live(*_s.voice, *live, addons ? addons->music.data() : nullptr);
    call.chatBelow = _chatBelow;
    call.takeShapes(_s.shapes);
    QPointer<SpaceCallPage> self(const_cast<SpaceCallPage *>(this));
    // Beside the space's chat there is no page of its own to leave, so the action stays empty and
    // the header drops its back button.
    if (!_chatBelow)
        call.minimize = [self] {
            if (self)
                self->_close();
        };
    QPointer<Voice> v = _s.voice;
    QPointer<VoiceSession> s(live);
    call.looks = _s.looks;
    call.openPerson = space_design::personOpener(v, s, call.looks.covers);
    call.devices = _s.devices;
    if (_s.invite && SpaceCall::mayInvite(call.channel, call.room)) {
        auto invite = _s.invite;
        const VoiceChannel channel = call.channel;
        call.invite = [invite, channel](QWidget *context) { invite(context, channel); };
    }
    // Settings and chat need the room. Without it both stay unset, and if the room goes away later
    // the actions do nothing, the chat one returning null.
    if (call.room) {
        QPointer<HangoutRoom> room = call.room;
        if (_s.roles) {
            auto roles = _s.roles;
            call.openSettings = [roles, room](QWidget *context) {
                if (room)
                    roles(context, room);
            };
        }
        if (_s.chat) {
            auto chat = _s.chat;
            call.chatBuilder = [chat, room](int bottom) -> QWidget * { return room ? chat(room, bottom) : nullptr; };
        }
    }
    // The call's own share entry first, then its stage entries.
    SpaceExtra share{live->screen ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"), std::nullopt,
                     lucide::screenShare, [s](QWidget *context) {
                         auto t = toggleScreenShare(context, s);
                         Q_UNUSED(t);
                     }};
    // The order of the menu comes from these inserts: sharing first, then "Pop out" when there is
    // a picture, then what the snapshot already had, then the plugins' entries. Inserting at index
    // 1 is valid because the share entry has just been put in.
    call.extras.insert(call.extras.begin(), share);
    if (_s.pictures && _s.pictures->anyIn(*live)) {
        QPointer<CallFloat> floating = _s.floating;
        auto closeShell = _s.closeShell;
        call.extras.insert(call.extras.begin() + 1,
                           SpaceExtra{QStringLiteral("Pop out"), QStringLiteral("Keep the picture over the app"),
                                      lucide::pictureInPicture, [floating, closeShell](QWidget *context) {
                                          popOutCall(context, floating, closeShell);
                                      }});
    }
    if (_s.plugins)
        for (SpaceExtra &e : _s.plugins->extras())
            call.extras.push_back(std::move(e));
    return call;
}

// A page that stands alone closes when its call ends. An embedded one, or one beside the chat,
// rebuilds instead and clears itself there.
void SpaceCallPage::_voiceChanged() {
    if (!isVisible() && !_design)
        return;
    const bool ended = !_s.voice || !_s.voice->liveCall();
    if (ended && !_embedded && !_chatBelow) {
        _close();
        return;
    }
    _rebuildSoon();
}

// Pops only while this page is the topmost route, so a page opened over the call isn't removed in
// its place. `_closing` stops a second pop when more signals come in during the first, and is
// taken back if the navigator refuses.
void SpaceCallPage::_close() {
    if (_closing)
        return;
    stelvane::view::Route *route = stelvane::view::Route::of(this);
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    if (!route || !nav || nav->current() != route)
        return;
    _closing = true;
    if (!nav->pop())
        _closing = false;
}

// Several signals in one turn of the event loop lead to one rebuild. The wait also lets a handler
// inside the stage or the lines finish before they are replaced.
void SpaceCallPage::_rebuildSoon() {
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        _posted = false;
        rebuild();
    });
}

// Keeps the connections to one session at a time and drops the old ones first, so an earlier call
// can't trigger rebuilds. The room and the media are looked up once here; if they appear later,
// the page's one-second look is what picks up their changes.
void SpaceCallPage::_follow(VoiceSession *session) {
    if (session == _followed)
        return;
    for (const auto &c : _links)
        disconnect(c);
    _links.clear();
    _followed = session;
    if (!session)
        return;
    _links << connect(session, &VoiceSession::changed, this, &SpaceCallPage::_rebuildSoon);
    if (HangoutRoom *room = _s.voice ? _s.voice->heldHangout(session->channel) : nullptr)
        _links << connect(room, &HangoutRoom::changed, this, &SpaceCallPage::_rebuildSoon);
    if (stelvane::voice::RtcMedia *media = session->media) {
        _links << connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &SpaceCallPage::_rebuildSoon);
        _links << connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &SpaceCallPage::_rebuildSoon);
        _links << connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &SpaceCallPage::_rebuildSoon);
        _links << connect(media, &stelvane::voice::RtcMedia::linksChanged, this, &SpaceCallPage::_rebuildSoon);
        _links << connect(media, &stelvane::voice::RtcMedia::micHeardChanged, this, &SpaceCallPage::_rebuildSoon);
    }
}

// The new widgets have no parent and go straight to CallBanners, which takes them over. Their
// order is the order on screen: recording, sharing, then the plugins' lines.
QList<QWidget *> SpaceCallPage::_bannersFor(VoiceSession *session, bool stagedUnpinned) {
    QList<QWidget *> out;
    if (!session)
        return out;
    if (recordings::bannerShows(session, _s.recorder)) {
        recordings::BannerServices b;
        b.session = session;
        b.recorder = _s.recorder;
        b.nameOf = [voice = _s.voice](const QString &person) { return voice ? voice->nameOf(person) : person; };
        b.openLibrary = [](QWidget *context) { recordings::openRecordings(context); };
        b.openMixer = [recorder = _s.recorder](QWidget *context) { recordings::showRecordingMixer(context, recorder); };
        auto *line = new recordings::RecordingBanner(std::move(b));
        line->setObjectName(QStringLiteral("call-recording-banner"));
        out << line;
    }
    if (bannerShows(*session, stagedUnpinned)) {
        QPointer<SpaceCallPage> self(this);
        // Bringing the shared screen back means clearing both things that can keep it off the
        // stage: another pin and the user's earlier dismissal.
        auto *line = new ScreenShareBanner(_s.voice, session, [self] {
            if (!self)
                return;
            if (self->_s.pin)
                self->_s.pin->clear();
            self->_dismissed.reset();
            self->_rebuildSoon();
        });
        line->setObjectName(QStringLiteral("call-share-banner"));
        out << line;
    }
    if (_s.plugins)
        out << _s.plugins->banners(this);
    return out;
}

// Replaces the stage view. The old one is deleted later because its own back or pin button may
// have led here. The user's own stream leaves `who` empty.
void SpaceCallPage::_restage(const std::optional<StagedPerson> &staged, VoiceSession *live) {
    if (_stageView) {
        _stageView->hide();
        _stageView->deleteLater();
    }
    _stageView = nullptr;
    if (staged && live) {
        StageInputs in;
        in.name = staged->name;
        if (staged->id != u"me")
            in.who = staged->id;
        in.stream = staged->stream;
        in.screen = staged->screen;
        in.mirror = staged->mirror;
        in.pinned = staged->pinned;
        in.sound = _s.screenSound;
        QPointer<SpaceCallPage> self(this);
        QPointer<VoiceSession> s(live);
        const QString id = staged->id;
        const bool pinned = staged->pinned;
        in.onBack = [self, s, id, pinned] {
            if (!self || !s)
                return;
            // The callback names whose stream was left, and that is remembered as dismissed, so
            // the following rebuild doesn't stage the same stream again at once.
            leaveStage(self->_s.pin, *s, id, pinned, [self](const QString &left) {
                if (!self)
                    return;
                self->_dismissed = left;
                self->_rebuildSoon();
            });
            self->_rebuildSoon();
        };
        in.onPin = [self, s, id] {
            if (self && self->_s.pin && s)
                self->_s.pin->toggle(s, id);
        };
        _stageView = new ScreenStage(std::move(in));
        _stageView->setObjectName(QStringLiteral("call-stage"));
    }
}

// True only when another music object was found, which tells the caller a rebuild is due. If the
// scope offers none, the one already followed is kept.
bool SpaceCallPage::_followMusic() {
    // Known once the page stands in the app's scope.
    const CallAddons *addons = stelvane::view::Scope<CallAddons>::peek(this);
    SpotifyMusic *music = addons ? addons->music.data() : nullptr;
    if (!music || music == _music)
        return false;
    if (_music)
        disconnect(_music, nullptr, this, nullptr);
    _music = music;
    connect(music, &SpotifyMusic::changed, this, &SpaceCallPage::_rebuildSoon);
    return true;
}

bool SpaceCallPage::event(QEvent *e) {
    // A page made before it was placed finds the music once it is.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && _followMusic())
        _rebuildSoon();
    return QWidget::event(e);
}

void SpaceCallPage::rebuild() { _rebuild(false); }

// Brings all parts up to date in a set order: connections, snapshot, stage, design, lines. The
// stage comes before the design, which is handed the widget. With onlyIfChanged the design is left
// alone when its drawn text is the same, while the stage and the lines go by their own keys either
// way.
void SpaceCallPage::_rebuild(bool onlyIfChanged) {
    VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr;
    _follow(live);
    _followMusic();
    std::optional<SpaceCall> call = snapshot();
    if (!call) {
        // Just ended: the last snapshot stays until the page closes; an
        // embedded page shows nothing until its holder replaces it.
        if (_embedded || _chatBelow || !_last) {
            if (_design) {
                _design->hide();
                _design->deleteLater();
                _design = nullptr;
            }
            _drawn.clear();
            if (_banners) {
                _banners->hide();
                _banners->deleteLater();
                _banners = nullptr;
            }
            _last.reset();
            return;
        }
        call = _last;
    }
    _last = call;
    // A dismissal lasts as long as someone is sharing; once nobody is, the next share may take the
    // stage again.
    if (!live || !sharerIn(_s.voice, *live))
        _dismissed.reset();
    const std::optional<StagedPerson> staged = live ? stagedIn(_s.voice, *live, _s.pin, _dismissed) : std::nullopt;
    // The stage view, made again only when who is staged or how changes.
    const QString stageKey = staged ? QStringLiteral("%1|%2|%3|%4")
                                          .arg(staged->id)
                                          .arg(staged->screen)
                                          .arg(staged->pinned)
                                          .arg(staged->stream ? staged->stream->id : QString())
                                    : QString();
    // The old view lives until the event loop runs again, so the new one can't get the same
    // address. The address is part of the drawn text, so a changed stage reaches the design in
    // this same pass, before the old view is deleted.
    if (stageKey != _stageKey) {
        _stageKey = stageKey;
        _restage(staged, live);
    }
    if (!_design) {
        _design = new space_design::TelegramCall(*call, _stageView, live, _s.voice ? _s.voice->store() : nullptr, this);
        _design->setObjectName(QStringLiteral("space-call"));
        // An open header menu stands over the lines.
        connect(_design, &space_design::TelegramCall::menuShown, this, [this](bool open) {
            if (open && _design)
                _design->raise();
            else if (_banners)
                _banners->raise();
        });
        _design->setGeometry(rect());
        _design->show();
        _drawn = drawnOf(*call, live, _stageView);
    } else if (QString drawn = drawnOf(*call, live, _stageView); !onlyIfChanged || drawn != _drawn) {
        _drawn = std::move(drawn);
        _design->setCall(*call, _stageView);
    }
    // The lines over the call, made again only when which ones show changes.
    const bool stagedUnpinned = staged && !staged->pinned;
    // Whether the user asked for captions decides the captions' banner.
    const QString bannerKey = live ? QStringLiteral("%1|%2|%3|%4|%5")
                                         .arg(recordings::bannerShows(live, _s.recorder))
                                         .arg(bannerShows(*live, stagedUnpinned))
                                         .arg(quintptr(live))
                                         .arg(_s.plugins ? _s.plugins->mark() : QString())
                                         .arg(live->wantsCaptions)
                                   : QString();
    if (!_banners) {
        _banners = new CallBanners(62, _bannersFor(live, stagedUnpinned), _s.banners, this);
        _banners->setGeometry(rect());
        _banners->show();
        _bannerKey = bannerKey;
    } else if (bannerKey != _bannerKey) {
        _bannerKey = bannerKey;
        _banners->setBanners(_bannersFor(live, stagedUnpinned));
    }
    if (!_design->openMenu())
        _banners->raise();
}

void SpaceCallPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_design)
        _design->setGeometry(rect());
    if (_banners)
        _banners->setGeometry(rect());
}

// LiveCallPeople

LiveCallPeople::LiveCallPeople(QPointer<Voice> voice, CallLayout::Kind layout, bool phone, std::function<void()> seeEveryone,
                               hangout_screen::PictureSources pictures, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _layout(layout), _seeEveryone(std::move(seeEveryone)),
      _pictures(std::move(pictures)) {
    Q_UNUSED(phone);
    setObjectName(QStringLiteral("live-call-people"));
    // Shows the people of the running call on its own and changes over when another call starts.
    // After a call has ended the view stays and shows the first call's snapshot, so a closing page
    // doesn't go empty.
    if (_voice)
        connect(_voice, &Voice::callChanged, this, &LiveCallPeople::_follow);
    _follow();
}

// Does nothing while the session is the same and a view exists. Otherwise it makes a new view, or
// leaves the old one standing when the call has just ended.
void LiveCallPeople::_follow() {
    VoiceSession *live = _voice ? _voice->liveCall() : nullptr;
    if (live == _session && _people)
        return;
    _session = live;
    if (!live) {
        // Keeps the first call's view while the page that holds it closes.
        if (!_first) {
            delete _people;
            _people = nullptr;
        }
        updateGeometry();
        return;
    }
    // Taken once, from the first call seen, and not replaced by later calls. It also marks that
    // there has been a call, which keeps the view from being deleted when one ends.
    if (!_first) {
        _first = SpaceCall::live(*_voice, *live);
        _first->looks.pictures = _pictures;
    }
    delete _people;
    QPointer<Voice> v = _voice;
    QPointer<LiveCallPeople> self(this);
    // The view asks through this each time. It gets nothing if the voice or this widget is gone,
    // the kept snapshot when no call runs, and otherwise a new snapshot with the music from the
    // scope around this widget.
    _people = new CallPeople(
        [v, self]() -> std::optional<SpaceCall> {
            if (!v || !self)
                return std::nullopt;
            VoiceSession *s = v->liveCall();
            if (!s)
                return self->_first;
            const CallAddons *addons = stelvane::view::Scope<CallAddons>::peek(self);
            SpaceCall call = SpaceCall::live(*v, *s, addons ? addons->music.data() : nullptr);
            call.looks.pictures = self->_pictures;
            call.openPerson = space_design::personOpener(v, s, {});
            return call;
        },
        _layout, this);
    _people->follow(live);
    _people->onMore = _seeEveryone;
    _people->setGeometry(rect());
    _people->show();
    updateGeometry();
}

// Kept for views made later as well as passed to the current one.
void LiveCallPeople::setLayout(CallLayout::Kind layout) {
    _layout = layout;
    if (_people)
        _people->setLayout(layout);
}

// Takes no room until there is a view. _follow calls updateGeometry() after it adds or removes
// one, so the surrounding layout asks again.
QSize LiveCallPeople::sizeHint() const { return _people ? QSize(320, 240) : QSize(0, 0); }

void LiveCallPeople::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_people)
        _people->setGeometry(rect());
}

} // namespace quorvel
