/*
 * Shows a small floating card of message actions when the mouse rests on a message, and hides it a
 * moment after the pointer has left. The hover_bar functions size, place and build the card, and
 * two drivers share them. MessageHoverBar wraps one bubble widget, while HoverLayer watches the
 * viewport of a whole list and asks its callbacks which message lies under the pointer. In both, a
 * hover starts a show timer, its timeout brings up the card, and follow() moves it to the bubble.
 * The card is a child of the overlay, so its driver has to hide and delete it.
 */
#include "quorvel_screens/conversation/pieces/hover_bar.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

namespace {

QString barWords(const char *text) { return QCoreApplication::translate("MessageHoverBar", text); }

// The result can be null when no theme is found, so each use needs a fallback value of its own.
brisomar::TokensPtr barTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor barColor(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = barTokens(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

// Room kept around the card for its shadow.
constexpr int kShadowRoom = 4;

// The floating card: the raised paper in 0.5rem corners with a rule, over
// one shadow of black at 20 %, 2 px down and soft over 8 px.
class HoverCard : public QWidget {
public:
    // look: the widget whose theme the card wears (the card floats outside it).
    HoverCard(QWidget *parent, const QWidget *look) : QWidget(parent), _look(look) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The look widget can be destroyed while the card still stands in the overlay; the card
        // then takes its colours from its own place in the widget tree.
        const QWidget *look = _look ? _look.data() : this;
        const brisomar::TokensPtr t = barTokens(look);
        const QRectF box = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        const double r = std::min(t ? t->lenOf(QStringLiteral("0.5rem")) : 8.0, box.height() / 2);
        // The shadow: rings that fade outwards from the card moved 2 down.
        constexpr int kRings = 8;
        // The rings overlap, so their alphas add up towards the middle. grow runs from 4 down to
        // -3, and each ring has alpha 0x33 / 8 = 6 in whole numbers; where all eight lie on top of
        // each other the black comes to nearly 20 %, and at the outermost edge only one ring is
        // left.
        for (int i = 0; i < kRings; ++i) {
            const double grow = 4.0 - i;
            QPainterPath ring;
            ring.addRoundedRect(box.translated(0, 2).adjusted(-grow, -grow, grow, grow), std::max(0.0, r + grow),
                                std::max(0.0, r + grow));
            p.fillPath(ring, QColor(0, 0, 0, 0x33 / kRings));
        }
        QPainterPath path;
        // The half pixel inset puts the 1 px pen on pixel centres, so the rule stays one sharp
        // line instead of a blur over two.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.fillPath(path, barColor(look, "app-paper-2", QColor(0xF1F2F5)));
        p.setPen(QPen(barColor(look, "app-rule", QColor(0, 0, 0, 40)), 1));
        p.drawPath(path);
    }

private:
    QPointer<const QWidget> _look;
};

// The button starts without a parent; adding it to the card's row layout hands it to the card,
// which then owns it.
brisomar::BrisomarPressable *barButton(const QString &key, const QString &label, const QString &emoji,
                                       std::optional<stelvane::icons::LucideIcon> icon, int size,
                                       std::function<void()> tap) {
    auto *b = new brisomar::BrisomarPressable;
    b->setObjectName(key);
    b->setSemanticLabel(label);
    b->setToolTip(label);
    // buttonLabels() recognises the buttons among the card's children by this property.
    b->setProperty("label", label);
    b->setButton(true);
    b->setFocusable(true);
    b->setHaptic(brisomar::HapticKind::light);
    b->setFixedSize(size, size);
    b->setOnTap(std::move(tap));
    // The painter is stored in the button itself, so it keeps only a guarded pointer and draws
    // nothing once the button is gone.
    QPointer<brisomar::BrisomarPressable> self(b);
    b->setPainter([self, emoji, icon](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (!self)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = barTokens(self);
        const double rem = (t ? t->lenOf(QStringLiteral("1rem")) : 16) * pieces_look::scale(self);
        if (s.hovered || s.pressed) {
            // A square in 0.375rem corners.
            const double corner = 0.375 * rem;
            p.setPen(Qt::NoPen);
            p.setBrush(barColor(self, "app-paper-3", QColor(0, 0, 0, 20)));
            p.drawRoundedRect(r, corner, corner);
        }
        const QColor ink = barColor(self, "app-ink-2", Qt::darkGray);
        if (icon) {
            // The icon takes 0.6 of the square, so a 28 px button gets one of 16.8 px. The painter
            // is moved by half of that from the centre, because the plan paints from its own top
            // left corner.
            const double d = r.width() * 0.6;
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(*icon, ink, 2, true, false, false);
            p.save();
            p.translate(r.center() - QPointF(d / 2, d / 2));
            plan.painter.paint(p, QSizeF(d, d));
            p.restore();
        } else {
            QFont f = self->font();
            QStringList families = f.families();
            families.prepend(QStringLiteral("Noto Color Emoji")); // emoji in colour
            f.setFamilies(families);
            f.setPixelSize(int(std::lround(rem)));
            p.setFont(f);
            p.setPen(barColor(self, "app-ink", Qt::black));
            p.drawText(r, Qt::AlignCenter, emoji);
        }
        // Drawn last, so that neither the hover square nor the icon covers the ring.
        if (s.focused)
            brisomar::paintFocusRing(p, r, 0.375 * rem, -1, 2, brisomar::focusRingColorAt(self));
    });
    return b;
}

// Only Enter events are examined for their device. An Enter without a device counts as the
// mouse's, and other event types pass.
bool fromMouse(const QEvent *e) {
    if (e->type() == QEvent::Enter) {
        const auto *enter = static_cast<const QEnterEvent *>(e);
        return !enter->pointingDevice() || enter->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
    }
    return true;
}

} // namespace

namespace hover_bar {

// The width of the paper without the shadow's room: 1.75rem for each button, half a step of
// padding on both sides and a 1 px rule on both sides. Five buttons with rem 16 and step 4 give 5
// * 28 + 4 + 2 = 146.
double barWidth(int buttons, double rem, double step) { return buttons * 1.75 * rem + step + 2; }

// The inverse of the enlargement in makeCard(): placement reckons with the visible paper, not with
// the widget that also holds the shadow.
QSizeF paperOf(const QWidget *card) {
    return card ? QSizeF(card->size() - QSize(2 * kShadowRoom, 2 * kShadowRoom)) : QSizeF();
}

// Centres the bar on the bubble's top edge and lets it hang outwards from a corner, overlapping
// the bubble by three steps. If it would come closer than two steps to the row's edge, it flips
// inwards. With step 4, a bubble ending at 300, a row ending at 400 and a bar 146 wide, x is first
// 288; 288 + 146 = 434 exceeds 392, so x becomes 300 - 12 - 146 = 142.
QRectF place(const QRectF &bubble, const QRectF &row, QSizeF bar, bool mine, bool rtl, double step) {
    const double overlap = 3 * step;
    // Others' messages: the top right corner; the user's own: the top left;
    // mirrored right to left.
    const bool right = mine == rtl;
    const double y = bubble.top() - bar.height() / 2;
    double x;
    if (right) {
        x = bubble.right() - overlap;
        if (x + bar.width() > row.right() - 2 * step)
            x = bubble.right() - overlap - bar.width(); // inward, over the bubble
    } else {
        x = bubble.left() + overlap - bar.width();
        if (x < row.left() + 2 * step)
            x = bubble.left() + overlap;
    }
    return QRectF(QPointF(x, y), bar);
}

// Returns the distance to add to the bar's y, not a position. For a bubble top at 0, a bar 34
// high, an area starting at 0 and margin 4, the bar would start at -17 and has to start at 4, so
// the result is 21. No area or an empty bar gives 0.
double keepInView(double anchorTop, double barHeight, std::optional<QRectF> area, double margin) {
    if (!area || barHeight <= 0)
        return 0;
    const double y = anchorTop - barHeight / 2;
    const double top = area->top() + margin;
    if (y < top)
        return top - y;
    const double bottom = area->bottom() - margin - barHeight;
    // In an area too low for the bar and its margins, bottom lies above top; the bar is then not
    // pushed up, since that would drive it out over the top edge.
    if (y > bottom && top <= bottom)
        return bottom - y;
    return 0;
}

// Builds a hidden card of fixed size, which the caller must place and show. Sizes come from the
// theme and text scale of look at this moment, so a later change needs a new card. Buttons appear
// only for the actions that are set, apart from "More", which is added in any case.
QWidget *makeCard(QWidget *parent, const QWidget *look, const HoverBarSettings &settings,
                  std::function<void()> first) {
    const brisomar::TokensPtr t = barTokens(look);
    const double rem = (t ? t->lenOf(QStringLiteral("1rem")) : 16) * pieces_look::scale(look);
    const double step = t ? t->space(1) : 4;
    const int size = int(std::lround(1.75 * rem));
    auto *card = new HoverCard(parent, look);
    card->setObjectName(QStringLiteral("message-hover-bar"));
    card->setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(card);
    // The shadow's room around the paper, then its 1 px rule and half a
    // step inside it.
    const int inside = kShadowRoom + 1 + int(std::lround(step / 2));
    row->setContentsMargins(inside, inside, inside, inside);
    row->setSpacing(0);
    // Runs first before the action itself, so the bar is already hidden when the action opens
    // something. Both are captured by value, because the buttons outlive this call, and an empty
    // one is skipped.
    auto wrap = [first](std::function<void()> act) {
        return [first, act] {
            if (first)
                first();
            if (act)
                act();
        };
    };
    if (settings.onReact)
        for (const QString &e : settings.quick) {
            auto react = settings.onReact;
            row->addWidget(barButton(QStringLiteral("hover-react-") + e, barWords("React ") + e, e, std::nullopt, size, wrap([react, e] { react(e); })));
        }
    if (settings.onReply)
        row->addWidget(barButton(QStringLiteral("hover-reply"), barWords("Reply"), {}, stelvane::icons::lucide::reply, size, wrap(settings.onReply)));
    if (settings.onReplyInThread)
        row->addWidget(barButton(QStringLiteral("hover-thread"), barWords("Reply in thread"), {}, stelvane::icons::lucide::messageSquare, size,
                                 wrap(settings.onReplyInThread)));
    if (settings.onEdit)
        row->addWidget(barButton(QStringLiteral("hover-edit"), barWords("Edit"), {}, stelvane::icons::lucide::pencil, size, wrap(settings.onEdit)));
    row->addWidget(barButton(QStringLiteral("hover-more"), barWords("More"), {}, stelvane::icons::lucide::ellipsis, size, wrap(settings.onMore)));
    // Counted from the layout, so that the width follows the buttons really added.
    const int buttons = row->count();
    // With rem 16 and step 4 this is 28 + 2 * 2 + 2 = 34, and the card becomes 42 high with the
    // shadow's room.
    const int paperHeight = size + 2 * int(std::lround(step / 2)) + 2;
    card->setFixedSize(int(std::lround(hover_bar::barWidth(buttons, rem, step))) + 2 * kShadowRoom,
                       paperHeight + 2 * kShadowRoom);
    card->hide();
    return card;
}

} // namespace hover_bar

// child must not be null. It becomes this widget's own child and is watched through the event
// filter; no layout holds it, so resizeEvent() and the size hint methods pass sizes between the
// two.
MessageHoverBar::MessageHoverBar(QWidget *child, HoverBarSettings settings, QWidget *overlay, QWidget *parent)
    : QWidget(parent), _child(child), _settings(std::move(settings)), _overlay(overlay) {
    _child->setParent(this);
    _child->installEventFilter(this);
    _child->setAttribute(Qt::WA_Hover);
}

void MessageHoverBar::makeTimers() {
    // Made on the first hover: a bar that never shows costs no timers.
    if (_showTimer)
        return;
    _showTimer = stelvane::Clock::instance().createTimer(this);
    _hideTimer = stelvane::Clock::instance().createTimer(this);
    _showTimer->setSingleShot(true);
    _hideTimer->setSingleShot(true);
    connect(_showTimer, &stelvane::Timer::timeout, this, &MessageHoverBar::showBar);
    connect(_hideTimer, &stelvane::Timer::timeout, this, &MessageHoverBar::hideBar);
}

MessageHoverBar::~MessageHoverBar() {
    // The card belongs to the overlay and would otherwise stay there after its message. If the
    // overlay has gone first, the guarded pointer is already null and nothing is deleted twice.
    if (_bar)
        delete _bar.data();
}

QWidget *MessageHoverBar::overlay() const { return _overlay ? _overlay.data() : window(); }

bool MessageHoverBar::barShown() const { return _bar && _bar->isVisible(); }

QStringList MessageHoverBar::buttonLabels() const {
    QStringList out;
    if (_bar)
        for (QObject *c : _bar->children())
            if (auto *w = qobject_cast<QWidget *>(c); w && w->property("label").isValid())
                out.append(w->property("label").toString());
    return out;
}

void MessageHoverBar::setSettings(HoverBarSettings settings) {
    _settings = std::move(settings);
    // The card's buttons hold copies of the old callbacks, so it is thrown away; the next
    // showBar() builds one from the new settings.
    if (_bar) {
        delete _bar.data();
        _bar = nullptr;
    }
    if (!_settings.enabled && _showTimer) {
        _showTimer->stop();
        _hideTimer->stop();
    }
}

QSize MessageHoverBar::sizeHint() const {
    return _child ? _child->sizeHint().expandedTo(_child->minimumSize()) : QSize();
}
bool MessageHoverBar::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int MessageHoverBar::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : -1; }

void MessageHoverBar::resizeEvent(QResizeEvent *) {
    if (_child)
        _child->setGeometry(rect());
    if (barShown())
        follow();
}

// Reached from the bubble and from the bar alike. It cancels a pending hide, and a show timer that
// already runs is not restarted.
void MessageHoverBar::entered() {
    if (!_settings.enabled)
        return;
    makeTimers();
    _hideTimer->stop();
    if (!barShown() && !_showTimer->isActive())
        _showTimer->start(showMs);
}

// On the way from the bubble to the bar, the bubble's Leave starts the hide timer and the bar's
// Enter stops it again in entered(). The delay hideMs is what lets the pointer cross over.
void MessageHoverBar::left() {
    if (_overChild || _overBar)
        return;
    if (!_showTimer)
        return;
    _showTimer->stop(); // leaving cancels a pending show
    if (barShown())
        _hideTimer->start(hideMs);
}

void MessageHoverBar::buildBar() {
    QPointer<MessageHoverBar> self(this);
    // Every button hides the bar first.
    QWidget *card = hover_bar::makeCard(overlay(), this, _settings, [self] {
        if (self)
            self->hideBar();
    });
    card->installEventFilter(this);
    _bar = card;
}

void MessageHoverBar::showBar() {
    // The timer fires some time after the hover, so the conditions are tested again here.
    if (!_settings.enabled || !_child || !isVisible())
        return;
    if (!_bar)
        buildBar();
    // The nearest scroll area above is looked up once and kept. Its scroll bar then drives
    // follow(), without which the bar would stay behind when the list moves.
    if (!_list) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                _list = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageHoverBar::follow,
                        Qt::UniqueConnection);
                break;
            }
    }
    // Placed before it is shown, so it does not appear for a moment at its last spot.
    follow();
    _bar->show();
    _bar->raise();
}

void MessageHoverBar::hideBar() {
    if (_showTimer) {
        _showTimer->stop();
        _hideTimer->stop();
    }
    if (_bar)
        _bar->hide();
    // Reset by hand, as left() does nothing while this flag is true and a bar that vanishes under
    // the pointer must not block the next hide.
    _overBar = false;
}

// Works in the overlay's coordinates throughout. mapTo() requires the overlay to be an ancestor of
// this widget and of the list's viewport.
void MessageHoverBar::follow() {
    if (!_bar || !_child)
        return;
    QWidget *over = overlay();
    const QRect bubbleLocal = _settings.bubble ? _settings.bubble() : _child->rect();
    const QRectF bubble(QRectF(_child->mapTo(over, bubbleLocal.topLeft()), QSizeF(bubbleLocal.size())));
    QRectF row(QRectF(mapTo(over, QPoint(0, 0)), QSizeF(size())));
    // Cut to the overlay, so place() tests against the edge that can be seen when the row reaches
    // beyond it.
    row = row.intersected(QRectF(over->rect()));
    const brisomar::TokensPtr t = barTokens(this);
    const double step = t ? t->space(1) : 4;
    const QRectF at = hover_bar::place(bubble, row, hover_bar::paperOf(_bar), _settings.mine,
                                       layoutDirection() == Qt::RightToLeft, step);
    std::optional<QRectF> area;
    if (_list)
        area = QRectF(QRectF(_list->viewport()->mapTo(over, QPoint(0, 0)), QSizeF(_list->viewport()->size())));
    else
        area = QRectF(over->rect());
    const double shift = hover_bar::keepInView(bubble.top(), hover_bar::paperOf(_bar).height(), area, step);
    // The computed spot is that of the paper; the widget begins one shadow room further left and
    // up.
    _bar->move(QPointF(at.left() - kShadowRoom, at.top() + shift - kShadowRoom).toPoint());
}

// Only observes: the events still reach the bubble and the bar. Entering by anything but a mouse
// sets no flag and starts no timer.
bool MessageHoverBar::eventFilter(QObject *watched, QEvent *e) {
    const bool isBar = watched == _bar;
    if (watched == _child || isBar) {
        switch (e->type()) {
        case QEvent::Enter:
            if (!fromMouse(e))
                break;
            (isBar ? _overBar : _overChild) = true;
            entered();
            break;
        case QEvent::Leave:
            (isBar ? _overBar : _overChild) = false;
            left();
            break;
        case QEvent::Hide:
            // The bar is not inside the bubble and would not disappear with it.
            if (!isBar)
                hideBar();
            break;
        case QEvent::LayoutRequest:
            // The row's hints are the child's: whoever lays this out asks again.
            if (!isBar)
                updateGeometry();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- one bar for a whole list ----

namespace {

QStringList labelsOf(const QWidget *bar) {
    QStringList out;
    if (bar)
        for (QObject *c : bar->children())
            if (auto *w = qobject_cast<QWidget *>(c); w && w->property("label").isValid())
                out.append(w->property("label").toString());
    return out;
}

// A mouse's own event: not one made up from a touch or a pen.
bool mouseMade(const QMouseEvent *e) {
    const QPointingDevice *d = e->pointingDevice();
    // Qt can turn touches into mouse events, so both the event's source and its device are tested;
    // a missing device counts as a mouse.
    return e->source() == Qt::MouseEventNotSynthesized && (!d || d->type() == QInputDevice::DeviceType::Mouse);
}

} // namespace

// list must not be null. Mouse tracking is switched on because the viewport would otherwise report
// moves only while a button is held.
HoverLayer::HoverLayer(QAbstractScrollArea *list, QWidget *overlay, Deps deps)
    : QObject(overlay), _list(list), _overlay(overlay), _deps(std::move(deps)) {
    list->viewport()->setMouseTracking(true);
    list->viewport()->installEventFilter(this);
}

HoverLayer::~HoverLayer() {
    if (_bar)
        delete _bar.data();
}

void HoverLayer::makeTimers() {
    if (_showTimer)
        return;
    _showTimer = stelvane::Clock::instance().createTimer(this);
    _hideTimer = stelvane::Clock::instance().createTimer(this);
    _showTimer->setSingleShot(true);
    _hideTimer->setSingleShot(true);
    connect(_showTimer, &stelvane::Timer::timeout, this, &HoverLayer::showBar);
    connect(_hideTimer, &stelvane::Timer::timeout, this, &HoverLayer::hideBar);
}

bool HoverLayer::barShown() const { return _bar && _bar->isVisible(); }

QStringList HoverLayer::buttonLabels() const { return labelsOf(_bar); }

// Takes a point in the viewport's coordinates. A new message is put in _waiting and shown only
// when the timer ends; moves within the same waiting message return early, so they do not start
// its rest again.
void HoverLayer::pointerAt(QPoint at) {
    std::optional<HoverSpot> spot = _deps.spotAt ? _deps.spotAt(at) : std::nullopt;
    if (!spot || !spot->settings.enabled) {
        pointerOff();
        return;
    }
    makeTimers();
    if (barShown() && spot->key == _key) {
        _hideTimer->stop();
        return;
    }
    if (_waiting && _waiting->key == spot->key)
        return; // still resting on it
    // Another message: its own rest, and the bar of the last one goes.
    _waiting = std::move(spot);
    _showTimer->start(MessageHoverBar::showMs);
    if (barShown() && !_overBar)
        _hideTimer->start(MessageHoverBar::hideMs);
}

void HoverLayer::pointerOff() {
    _waiting.reset();
    if (!_showTimer)
        return;
    _showTimer->stop();
    // A hide that is already counting is left alone; otherwise each move over empty space would
    // put it off.
    if (barShown() && !_overBar && !_hideTimer->isActive())
        _hideTimer->start(MessageHoverBar::hideMs);
}

void HoverLayer::showBar() {
    if (!_waiting || !_overlay || !_list || !_list->isVisible())
        return;
    HoverSpot spot = std::move(*_waiting);
    _waiting.reset();
    // One card serves the whole list, and its buttons are bound to one message, so it is replaced
    // rather than reused.
    if (_bar)
        delete _bar.data();
    _key = spot.key;
    _mine = spot.settings.mine;
    // Kept after the card is built, because eventFilter() makes the same card again when the look
    // changes.
    _shown = std::move(spot.settings);
    // A hide still pending for the last message's bar would take this new one away.
    _hideTimer->stop();
    makeCard();
}

// The card for the shown message at the text size of the moment, placed and shown.
void HoverLayer::makeCard() {
    QPointer<HoverLayer> self(this);
    _bar = hover_bar::makeCard(_overlay, _overlay, _shown, [self] {
        if (self)
            self->hideBar();
    });
    _bar->installEventFilter(this);
    follow();
    if (_bar) {
        _bar->show();
        _bar->raise();
    }
}

void HoverLayer::hideBar() {
    if (_showTimer) {
        _showTimer->stop();
        _hideTimer->stop();
    }
    if (_bar)
        _bar->hide();
    _overBar = false;
}

void HoverLayer::follow() {
    if (!_bar || !_list || !_overlay || _key.isEmpty())
        return;
    std::optional<QRect> box;
    if (_deps.bubbleOf)
        box = _deps.bubbleOf(_key);
    QWidget *viewport = _list->viewport();
    const QRectF area(QRectF(viewport->mapTo(_overlay, QPoint(0, 0)), QSizeF(viewport->size())));
    // No box for the key leaves nothing to hang the bar on.
    if (!box) {
        hideBar();
        return;
    }
    const QRectF bubble(QRectF(viewport->mapTo(_overlay, box->topLeft()), QSizeF(box->size())));
    const brisomar::TokensPtr t = barTokens(_overlay);
    const double step = t ? t->space(1) : 4;
    // The viewport stands in for the row here, so the flip inwards happens at the edges of the
    // list.
    const QRectF at = hover_bar::place(bubble, area, hover_bar::paperOf(_bar), _mine,
                                       _overlay->layoutDirection() == Qt::RightToLeft, step);
    // A bubble scrolled out of sight takes its bar along.
    if (!bubble.intersects(area)) {
        hideBar();
        return;
    }
    const double shift = hover_bar::keepInView(bubble.top(), hover_bar::paperOf(_bar).height(), area, step);
    _bar->move(QPointF(at.left() - kShadowRoom, at.top() + shift - kShadowRoom).toPoint());
}

bool HoverLayer::eventFilter(QObject *watched, QEvent *e) {
    if (_list && watched == _list->viewport()) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const auto *me = static_cast<QMouseEvent *>(e);
            if (!mouseMade(me))
                break;
            // Moves with a button held cancel the waiting message, so no bar comes up in the
            // middle of a drag.
            if (me->buttons() != Qt::NoButton) {
                pointerOff(); // a drag or a selection
                break;
            }
            pointerAt(me->position().toPoint());
            break;
        }
        case QEvent::Leave:
            pointerOff();
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            // Touch drops the waiting message and hides the bar at once, without the delay a
            // leaving mouse gets.
            _waiting.reset();
            hideBar();
            break;
        case QEvent::MouseButtonPress:
            // A real mouse press leaves the bar as it is; one made from a touch counts as touch.
            if (!mouseMade(static_cast<QMouseEvent *>(e))) {
                _waiting.reset();
                hideBar();
            }
            break;
        case QEvent::Hide:
            _waiting.reset();
            hideBar();
            break;
        default:
            break;
        }
    } else if (watched == _bar) {
        if (e->type() == stelvane::view::ScopeChangedEvent::eventType() && _overlay) {
            // Another text size or look: the card is sized when made, so a
            // shown one is made again; a hidden one is made anew when shown.
            QWidget *old = _bar;
            const bool shown = old->isVisible();
            // Cleared before the old card is hidden, so the events that hiding sends are no longer
            // taken for the current bar's.
            _bar = nullptr;
            old->hide();
            // The card is still receiving this very event, so it must not be deleted until control
            // is back in the event loop.
            old->deleteLater();
            if (shown)
                makeCard();
            return false;
        }
        if (e->type() == QEvent::Enter && fromMouse(e)) {
            _overBar = true;
            // Moving onto the bar leaves the viewport, which has just started the hide through
            // pointerOff().
            if (_hideTimer)
                _hideTimer->stop();
        } else if (e->type() == QEvent::Leave) {
            _overBar = false;
            if (_hideTimer && !_waiting)
                _hideTimer->start(MessageHoverBar::hideMs);
        }
    }
    return QObject::eventFilter(watched, e);
}

} // namespace quorvel::conversation
