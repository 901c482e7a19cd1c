/*
 * Draws a strip of ticks over a chat list and turns pointer input on it into moves of that list.
 * Input arrives through the event filter on the hit widget and ends in goTo() or go(), which hold
 * a row of the list at a chosen place; list changes come back through follow() and repaint the
 * strip. Positions are fractional mark indices, 0 being the newest, and _offset says how far the
 * strip is pushed down. It follows the rows in view unless a press has set _fixed. place()
 * refreshes _offset, so code that maps a y to a mark depends on it having run.
 */
#include "quorvel_screens/chat_chrome/chat_rail.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAccessible>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quorvel::chat_chrome {

using namespace rail;
using stelvane::view::ChatListView;
using stelvane::view::ChatRows;

namespace {
const char *const kPalette[] = {"#e08a1e", "#3aa675", "#c45bd6", "#2aa7b8", "#d9534f", "#8a7be8"};
constexpr double kPaintWidth = 60, kPaintLeft = 32; // reaches 32 into the list, 4 past the column
constexpr double kTouchSlop = 8;
} // namespace

// Paints the ticks; takes no pointer.
class RailPaint : public QWidget {
public:
    explicit RailPaint(ChatRail *rail) : QWidget(rail), _rail(rail) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ChatRail &r = *_rail;
        const int n = r.markCount();
        if (n == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // place() also updates the cached _offset, so painting keeps pointer mapping in step with
        // what is drawn.
        const auto [offset, low, high] = [&] {
            const auto seen = r.seenMarks();
            return std::tuple(r.place().first, seen.first, seen.second);
        }();
        const double h = r._railHeight;
        const bool rtl = r.layoutDirection() == Qt::RightToLeft;
        // The rail column's start at x 0, the strip's top at y 0.
        p.translate(rtl ? width() - kPaintLeft : kPaintLeft, 4);
        if (rtl)
            p.scale(-1, 1);
        // Only marks near the window are visited. The spare ones at both ends matter because the
        // lens moves ticks before the cut on y below.
        const int from = std::max(0, int(std::floor(offset / kSlot)) - kSpare);
        const int to = std::min(n - 1, int(std::ceil((offset + h) / kSlot)) + kSpare);
        for (int i = from; i <= to; ++i) {
            const RailTick t = r._marks->tick(i);
            // Mark 0 sits half a slot above the bottom at offset 0, and a larger offset brings
            // older marks down into view.
            const double y0 = h - (i + 0.5) * kSlot + offset;
            double y = y0, scale = 1;
            if (r._swell) {
                const auto [a, c] = *r._swell;
                y = c + swollen(y0 - c, a);
                scale = scaleAt(y0 - c, a);
            }
            if (y < 0 || y > h)
                continue;
            const double f = scale - 1;
            QColor colour = r.colourOf(t);
            // Mark i covers i to i + 1, so a seen range of 2.5 to 4 lights marks 2 and 3 and not
            // 4.
            const bool inView = i + 1 > low && i < high;
            colour.setAlphaF(colour.alphaF() * (inView ? 1.0 : t.notice ? 0.28 : 0.42));
            QPen pen(colour, (1 + 0.6 * f) * 3.2, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            // Own ticks are anchored at x 22 and the others at x 2, and the lens stretches both
            // towards the list. With weight 0.5, g is 13; at scale 2 an own tick runs from -4 to
            // 22 and another's from -11 to 15.
            const double g = t.notice ? 8 : 8 + 10 * t.weight;
            if (t.mine)
                p.drawLine(QPointF(22 - g - f * g, y), QPointF(22, y));
            else
                p.drawLine(QPointF(2 - f * g, y), QPointF(2 + g, y));
        }
    }

private:
    ChatRail *_rail;
};

ChatRail::ChatRail(ChatListView *list, ChatRailDeps deps, QWidget *parent)
    : ChatRail(list ? railListOf(list) : nullptr, std::move(deps), parent) {
    // Set only after the delegated constructor has run, so list() is null until then.
    _chatList = list;
}

ChatRail::ChatRail(std::unique_ptr<RailList> list, ChatRailDeps deps, QWidget *parent)
    : QWidget(parent), _list(std::move(list)), _deps(std::move(deps)), _glide(320, this),
      _ease([this](qint64 ms) { easeOn(ms); }, this), _roll([this](qint64 ms) { rollOn(ms); }, this), _run(240, this) {
    setObjectName("chat-rail-host");
    if (_list) {
        // The list becomes a child of the rail, which sizes it to its own full area in
        // placeStrip().
        if (QWidget *w = _list->widget())
            w->setParent(this);
        _list->follow(
            this,
            [this] {
                repaintStrip();
                measure();
            },
            [this] { measure(); }, [this] { repaintStrip(); });
    }
    // Done before the signal is connected, because repaintStrip() uses _paint, which is still null
    // here.
    _glide.jumpTo(1);
    connect(&_glide, &stelvane::view::AnimationController::valueChanged, this, [this] { repaintStrip(); });
    connect(&_run, &stelvane::view::AnimationController::valueChanged, this, [this] { go(); });
    // The finishing call finds the run no longer animating, so go() holds with no shift and then
    // clears the target.
    connect(&_run, &stelvane::view::AnimationController::finished, this, [this] { go(); });
    _paint = new RailPaint(this);
    _hit = new QWidget(this);
    _hit->setObjectName("chat-rail");
    _hit->setAccessibleName(tr("Map of this chat"));
    _hit->setAttribute(Qt::WA_AcceptTouchEvents);
    _hit->setMouseTracking(true);
    _hit->installEventFilter(this);
    _paint->hide();
    _hit->hide();
    _armTimer = stelvane::Clock::instance().createTimer(this);
    _armTimer->setSingleShot(true);
    // Lets a mouse press roll the strip only once the delay begun in take() is over.
    connect(_armTimer, &stelvane::Timer::timeout, this, [this] {
        _rollArmed = true;
        rollIfDue();
    });
    _longPress = stelvane::Clock::instance().createTimer(this);
    _longPress->setSingleShot(true);
    // A finger that has lifted or gone past the slop is no long press. Otherwise it takes hold
    // where it last was, and touchMove() scrubs from then on instead of scrolling.
    connect(_longPress, &stelvane::Timer::timeout, this, [this] {
        if (!_finger || _finger->second.moved)
            return;
        _finger->second.longPress = true;
        take(true, _finger->second.lastY);
    });
}

ChatRail::~ChatRail() = default;

namespace {

// A chat list view and its rows engine, as the rail reads and holds them.
class ListRail : public RailList {
public:
    explicit ListRail(ChatListView *list) : _list(list) {}
    QWidget *widget() const override { return _list; }
    bool ready() const override { return _list; }
    double pixels() const override { return _list ? _list->pixels() : 0; }
    double maxPixels() const override { return _list ? _list->maxPixels() : 0; }
    double viewportHeight() const override { return _list ? _list->viewport()->height() : 0; }
    std::optional<std::pair<double, double>> range() const override {
        return _list ? _list->range() : std::nullopt;
    }
    bool isScrolling() const override { return _list && _list->isScrolling(); }
    void scrollBy(double delta) override {
        if (_list)
            _list->scrollBy(delta);
    }
    std::optional<ChatRows::Seen> seen() const override { return _list ? _list->rows().seen() : std::nullopt; }
    double settledAt() const override { return _list ? _list->rows().settledAt() : 0; }
    double placeOf(int row, double depth) const override { return _list ? _list->rows().placeOf(row, depth) : 0; }
    void hold(int row, double shift, double depth) override {
        if (_list)
            _list->rows().hold(*_list, row, shift, depth);
    }
    // True when the hold no longer keeps the row in place; go() then gives up its target instead
    // of pulling the list back.
    bool holdGone() const override {
        if (!_list)
            return true;
        const ChatRows &r = _list->rows();
        return !r.held() || r.heldOnce() || r.strayed(*_list);
    }
    void release() override {
        if (_list)
            _list->rows().release();
    }
    void follow(QObject *context, std::function<void()> moved, std::function<void()> metrics,
                std::function<void()> told) override {
        if (!_list)
            return;
        QObject::connect(_list, &ChatListView::pixelsChanged, context, [moved] { moved(); });
        QObject::connect(_list, &ChatListView::metricsChanged, context, [metrics] { metrics(); });
        // This listener is not bound to the context as the two connections are, so the guard keeps
        // it from calling into a destroyed one.
        _list->rows().told().listen([guard = QPointer<QObject>(context), told] {
            if (guard)
                told();
        });
    }

private:
    QPointer<ChatListView> _list;
};

} // namespace

std::unique_ptr<RailList> railListOf(ChatListView *list) { return std::make_unique<ListRail>(list); }

void ChatRail::setMarks(std::vector<RailMark> marks, int lead, const QString &chatKey) {
    setMarks(std::make_shared<RailMarkList>(std::move(marks)), lead, chatKey);
}

std::vector<RailTick> ChatRail::ticks() const {
    std::vector<RailTick> out;
    const int n = markCount();
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(_marks->tick(i));
    return out;
}

void ChatRail::setMarks(std::shared_ptr<const RailMarks> marks, int lead, const QString &chatKey) {
    // Nothing carries over to another chat. letGo() runs while _marks still belongs to the old
    // chat and may set _target from a moved press, so the target is cleared after it.
    if (chatKey != _chatKey) {
        _chatKey = chatKey;
        _offset = 0;
        _signature.reset();
        _firstMark.reset();
        _glide.jumpTo(1);
        letGo();
        _target.reset();
        _run.stop();
    }
    _marks = std::move(marks);
    _lead = lead;
    // The old window is shifted to the new indices before anything measures or repaints with them.
    lines();
    measure();
    repaintStrip();
}

// Compares the new marks with the last ones and keeps the strip still when newer marks push the
// old ones to higher indices. Count, end times and the newest mark serve as a cheap test that
// skips the work when nothing changed.
void ChatRail::lines() {
    const int n = markCount();
    const RailMark front = n ? _marks->at(0) : RailMark{};
    const std::tuple<int, qint64, qint64> signature(n, front.time, n ? _marks->at(n - 1).time : 0);
    if (_signature == signature && (!_firstMark || n == 0 || front == *_firstMark))
        return;
    if (_signature && std::get<0>(*_signature) > 0 && n > 0 && _firstMark) {
        const int old = std::get<0>(*_signature);
        // First guess: all the added marks are newer. From 100 to 103 marks, d is 3 if mark 3 is
        // the former newest. If older ones were added at the back instead, the search finds it at
        // 0 and nothing shifts. Not found within the first 65 marks also means no shift.
        int d = n - old;
        if (!(d >= 1 && d <= 64 && d < n && _marks->at(d) == *_firstMark)) {
            d = 0;
            for (int i = 0; i <= 64 && i < n; ++i) {
                if (_marks->at(i) == *_firstMark) {
                    d = i;
                    break;
                }
            }
        }
        if (d > 0) {
            // Each old mark's index grew by d, so adding d slots leaves its tick at the same y.
            // The press and target must move along, or a scrub under way would jump to other
            // messages.
            _offset += kSlot * d;
            if (_fixed)
                *_fixed += kSlot * d;
            if (_press) {
                _press->offset += kSlot * d;
                _press->line += d;
            }
            if (_target)
                *_target += d;
        }
        // The window then glides from where it stands to its new place. A roll that had stopped at
        // an end may go on, since the ends have moved.
        if (n != old) {
            if (!reduced()) {
                _glideFrom = _offset;
                _glide.jumpTo(0);
                _glide.animateTo(1);
            }
            rollIfDue();
        }
    }
    _signature = signature;
    _firstMark = n ? std::optional<RailMark>(front) : std::nullopt;
    // The set gives sorted names without duplicates, which the binary search in colourOf() relies
    // on.
    std::set<QString> senders;
    for (int i = 0; i < n; ++i)
        if (const RailMark m = _marks->at(i); !m.mine && !m.notice)
            senders.insert(m.who);
    _senders.assign(senders.begin(), senders.end());
}

// Decides whether the rail is worth showing: enough marks, and a list that is ready and scrolls
// far enough. Losing that ends any press or animation before the strip is hidden.
void ChatRail::measure() {
    const auto range = _list ? _list->range() : std::nullopt;
    const bool worth = rowsReady() && markCount() >= kMinMarks && range && range->second > kMinScroll;
    if (!worth && _shown)
        drop();
    if (worth != _shown) {
        _shown = worth;
        placeStrip();
    }
    const bool shown = railShown();
    // Here the rail is still worth showing but the bevelled look now hides it, which also has to
    // end a press.
    if (_wasShown && !shown && _shown)
        drop();
    _wasShown = shown;
}

QColor ChatRail::colourOf(const RailTick &t) const {
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<ChatRail *>(this));
    auto token = [&](const char *name, QColor fallback) { return tokens ? tokens->color(name) : fallback; };
    if (t.notice)
        return token("app-ink-3", QColor("#8c8c96"));
    if (t.mine)
        return token("app-ink-2", QColor("#50505a"));
    // With fewer than two other senders there is nobody to tell apart, so the accent is used.
    // Otherwise the place in the sorted names picks the colour, wrapping round: index 7 takes the
    // second one.
    if (_senders.size() >= 2) {
        const auto it = std::lower_bound(_senders.begin(), _senders.end(), t.who);
        if (it != _senders.end() && *it == t.who) {
            const QString hex = kPalette[size_t(it - _senders.begin()) % 6];
            return tokens ? tokens->colorOf(hex) : QColor(hex);
        }
    }
    return token("app-accent", QColor("#4f5bd5"));
}

// Prefers the rows engine's own range, less the lead rows and clamped to the marks. Failing that
// it estimates by pixels: at 0 of 1500 with a view of 500 and 40 marks, it gives 0 to 10. With
// neither, all marks count as seen.
std::pair<double, double> ChatRail::seenMarks() const {
    const int n = markCount();
    const auto seen = rowsReady() ? _list->seen() : std::nullopt;
    if (seen)
        return {std::clamp(seen->seenLow - _lead, 0.0, double(n)), std::clamp(seen->seenHigh - _lead, 0.0, double(n))};
    if (n > 0 && _list && _list->range()) {
        const double view = _list->viewportHeight();
        const double total = _list->maxPixels() + view;
        if (total > 0) {
            const double at = std::clamp(_list->pixels(), 0.0, _list->maxPixels());
            return {at / total * n, (at + view) / total * n};
        }
    }
    return {0, double(n)};
}

// Const for its callers, yet it stores _offset, clamps _fixed and may stop the glide.
std::pair<double, double> ChatRail::place() const {
    const double h = _railHeight;
    const auto [lo, hi] = ends(markCount(), h);
    double offset;
    if (!_fixed) {
        const auto [low, high] = seenMarks();
        // Puts the middle of the seen range at half the strip's height, as far as the ends allow.
        const double target = std::clamp((low + high) / 2 * kSlot - h / 2, lo, hi);
        // The target is worked out anew on each call, so a glide still lands properly if the list
        // moves meanwhile.
        if (_glide.isAnimating() && std::abs(target - _glideFrom) >= 0.01) {
            offset = _glideFrom + (target - _glideFrom) * easeOutCubic(_glide.value());
        } else {
            _glide.stop();
            offset = target;
        }
    } else {
        _fixed = std::clamp(*_fixed, lo, hi);
        offset = *_fixed;
    }
    _offset = offset;
    return {offset, 0};
}

QRectF ChatRail::column() const {
    const double h = _railHeight;
    const double top = (height() - h) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double left = rtl ? 7 : width() - kWidth + 7;
    return QRectF(left, top, kColumn, h);
}

double ChatRail::yOfMark(int index) const {
    // Refreshes _offset first, as the strip may not have been painted since the list moved.
    place();
    return yOfLine(index, _railHeight, _offset);
}

void ChatRail::placeStrip() {
    if (QWidget *w = _list ? _list->widget() : nullptr)
        w->setGeometry(rect());
    _railHeight = rail::railHeight(height());
    const bool shown = railShown();
    const QRectF col = column();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Must agree with the translation in RailPaint: right to left, the column's right edge falls
    // at 60 - 32 = 28, where x 0 is mirrored.
    const double paintLeft = rtl ? col.right() + kPaintLeft - kPaintWidth : col.left() - kPaintLeft;
    _paint->setGeometry(QRect(int(paintLeft), int(col.top() - 4), int(kPaintWidth), int(_railHeight + 8)));
    _hit->setGeometry(QRect(int(col.left() - 7), int(col.top() - 4), int(kWidth), int(_railHeight + 8)));
    _paint->setVisible(shown);
    _hit->setVisible(shown);
    // The ticks have to lie above the list, and the hit area above both to get the pointer.
    _paint->raise();
    _hit->raise();
}

void ChatRail::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeStrip();
    measure();
}

void ChatRail::repaintStrip() {
    if (_paint->isVisible())
        _paint->update();
}

// Lens

void ChatRail::aim(std::optional<double> y, bool touch) {
    // Sets where the lens should go; no y lets it fade out. With reduced motion it appears or goes
    // at once.
    _aimY = y;
    if (y)
        _touch = touch;
    if (reduced()) {
        _swell = y ? std::optional(std::pair(1.0, *y)) : std::nullopt;
        repaintStrip();
        return;
    }
    // A new lens starts flat at the pointer and grows there, instead of sliding in from elsewhere.
    if (y && !_swell)
        _swell = std::pair(0.0, *y);
    if (!_ease.isActive()) {
        _easeLast = 0;
        _ease.start();
    }
}

void ChatRail::easeOn(qint64 elapsedMs) {
    const double dt = (elapsedMs - _easeLast) / 1000.0;
    _easeLast = elapsedMs;
    if (!_swell) {
        _ease.stop();
        return;
    }
    auto [amount, y] = *_swell;
    if (_aimY) {
        // Exponential easing gives the same motion at any frame rate. In 16 ms a finger's lens
        // closes about 41% of its gap, a mouse's about 20%.
        const double tau = _touch ? 0.03 : 0.07;
        y += (*_aimY - y) * (1 - std::exp(-dt / tau));
    }
    const double goal = _aimY ? 1 : 0;
    amount += (goal - amount) * (1 - std::exp(-dt / 0.09));
    // The easing only nears its goal, so these limits end it and stop the ticker.
    if (!_aimY && amount < 0.01) {
        _swell.reset();
        _ease.stop();
    } else if (_aimY && std::abs(y - *_aimY) < 0.2 && amount > 0.99) {
        _swell = std::pair(1.0, *_aimY);
        _ease.stop();
    } else {
        _swell = std::pair(amount, y);
    }
    repaintStrip();
}

// During a press the lens sits exactly under the pointer; only its strength still eases.
void ChatRail::swellAt(bool touch, double y) {
    aim(y, touch);
    if (_swell && _swell->second != y)
        _swell->second = y;
}

// The lens fades only when the last finger is up and no mouse button is held.
void ChatRail::lift(int id) {
    const bool was = _pointers.erase(id) > 0;
    if (was && _pointers.empty() && !_mouseHeld)
        aim(std::nullopt);
}

// Pressing and scrubbing

int ChatRail::markAt(double y) const {
    if (markCount() == 0)
        return 0;
    const double line = lineAt(y, _railHeight, _offset, _swell);
    return std::clamp(int(std::lround(line)), 0, markCount() - 1);
}

// Starts a press: fixes the strip so the picked mark stays under the pointer, and sends the list
// there. A press already under way is left alone.
void ChatRail::take(bool touch, double y) {
    if (!rowsReady() || markCount() == 0 || _press)
        return;
    place();
    // Read before swellAt() moves the lens, so the mark picked is the one shown under the pointer.
    const double l = lineAt(y, _railHeight, _offset, _swell);
    swellAt(touch, y);
    const auto [lo, hi] = ends(markCount(), _railHeight);
    const double o = std::clamp(y - _railHeight + (l + 0.5) * kSlot, lo, hi);
    _press = Press{o, int(std::lround(l)), y};
    _fixed = o;
    _pointerY = y;
    _moved = false;
    _lastMark = markAt(y);
    if (touch && _deps.haptic)
        _deps.haptic();
    _armTimer->stop();
    // A finger has already waited for its long press, so it may roll at once; a mouse waits, so a
    // quick click near an end does not.
    _rollArmed = touch;
    if (!touch)
        _armTimer->start(300);
    goTo(std::lround(l));
    rollIfDue();
}

void ChatRail::draw(bool touch, double y) {
    if (!_press)
        return;
    // Repeated events at the same y must not count as a scrub, or letGo() would replace the
    // clicked target.
    const bool differs = y != _pointerY;
    if (differs)
        _moved = true;
    _pointerY = y;
    swellAt(touch, y);
    rollIfDue();
    if (differs)
        goSoon();
}

double ChatRail::pressLine() const {
    const double fixed = _fixed ? *_fixed : _press->offset;
    return _press->line + (_press->y - _pointerY) / kSlot + (fixed - _press->offset) / kSlot;
}

void ChatRail::letGo() {
    if (!_press)
        return;
    // Must come before the resets, because pressLine() reads _press and _fixed. An unmoved press
    // keeps the target goTo() set, so its run can finish.
    if (_moved)
        _target = clampLine(pressLine(), markCount());
    _press.reset();
    _fixed.reset();
    _lastMark.reset();
    _armTimer->stop();
    _rollArmed = false;
    _roll.stop();
    if (!reduced()) {
        _glideFrom = _offset;
        _glide.jumpTo(0);
        _glide.animateTo(1);
    }
    repaintStrip();
    goSoon();
}

void ChatRail::rollIfDue() {
    if (_roll.isActive())
        return;
    const double speed = _press && _rollArmed ? rollSpeed(_pointerY, _railHeight) : 0;
    if (speed == 0 || !_fixed)
        return;
    const auto [lo, hi] = ends(markCount(), _railHeight);
    // At the end it would roll towards there is nothing left to do, so the ticker is not started.
    if ((speed > 0 && *_fixed >= hi) || (speed < 0 && *_fixed <= lo))
        return;
    _rollLast = 0;
    _roll.start();
}

void ChatRail::rollOn(qint64 elapsedMs) {
    const double dt = (elapsedMs - _rollLast) / 1000.0;
    _rollLast = elapsedMs;
    const double speed = _press && _rollArmed ? rollSpeed(_pointerY, _railHeight) : 0;
    if (speed == 0 || !_fixed) {
        _roll.stop();
        return;
    }
    if (dt <= 0)
        return;
    const auto [lo, hi] = ends(markCount(), _railHeight);
    // The speed counts slots per second; a positive one leads to older marks.
    const double next = std::clamp(*_fixed + speed * kSlot * dt, lo, hi);
    if (next != *_fixed) {
        _fixed = next;
        _moved = true;
        repaintStrip();
        go();
    } else {
        // The clamp changed nothing, so the strip is at its end.
        _roll.stop();
    }
}

// Sends the list to a fractional line. The list is held at the goal at once, with a shift that
// _run then takes down to 0.
void ChatRail::goTo(double line) {
    if (!rowsReady() || markCount() == 0)
        return;
    _target = clampLine(line, markCount());
    _applied = false;
    const int row = int(std::lround(*_target));
    double d = 0;
    if (!reduced())
        d = std::clamp(_list->settledAt() - _list->placeOf(_lead + row, *_target - row + 0.5), -360.0, 360.0);
    if (std::abs(d) >= 1) {
        _runFrom = d;
        _run.stop();
        _run.jumpTo(0);
        _run.animateTo(1);
    } else {
        _run.stop();
        _runFrom = 0;
    }
    if (!_press && !reduced()) {
        _glideFrom = _offset;
        _glide.jumpTo(0);
        _glide.animateTo(1);
    }
    go();
}

// Applies the current line to the list, from the press if there is one, otherwise from the target.
void ChatRail::go() {
    if (!rowsReady() || markCount() == 0)
        return;
    double line;
    if (!_press) {
        if (!_target)
            return;
        // Checked only after this target was held once; before that, a missing hold says nothing
        // about it.
        if (_applied && _list->holdGone()) {
            _target.reset();
            _run.stop();
            return;
        }
        line = *_target;
    } else {
        line = pressLine();
    }
    line = clampLine(line, markCount());
    const int row = int(std::lround(line));
    if (_press && (!_lastMark || row != *_lastMark)) {
        _lastMark = row;
        const qint64 now = stelvane::Clock::instance().monotonicMs();
        // Fast scrubbing crosses many marks, so haptic ticks keep at least 40 ms between them.
        if (_touch && now - _lastHaptic > 39) {
            _lastHaptic = now;
            if (_deps.haptic)
                _deps.haptic();
        }
    }
    const bool running = _run.isAnimating();
    const double shift = running ? _runFrom * (1 - easeOutCubic(_run.value())) : 0;
    _list->hold(_lead + row, shift, line - row + 0.5);
    _applied = true;
    // A press or a run will call again, so the target stays. Otherwise it is reached, and at the
    // newest end the hold is released too.
    if (_press || running)
        return;
    _target.reset();
    if (std::abs(_list->pixels()) <= 0.5)
        _list->release();
}

// Folds several moves into one go() per frame. During a run nothing is needed, as each of its
// values calls go() itself.
void ChatRail::goSoon() {
    if (_goQueued)
        return;
    _goQueued = true;
    stelvane::view::FrameScheduler::instance().addFrameCallback(this, [guard = QPointer<ChatRail>(this)](qint64) {
        if (!guard)
            return;
        guard->_goQueued = false;
        if (!guard->_run.isAnimating())
            guard->go();
    });
}

// letGo() can set a target and start a glide, so both are cancelled after it.
void ChatRail::drop() {
    _mouseHeld = false;
    _pointers.clear();
    letGo();
    _target.reset();
    _run.stop();
    _glide.jumpTo(1);
    _aimY.reset();
    _ease.stop();
    _swell.reset();
}

// Input

void ChatRail::mouseDown(double y) {
    _mouseHeld = true;
    take(false, y);
}

void ChatRail::mouseMove(double y) {
    if (_mouseHeld)
        draw(false, y);
    else if (_pointers.empty())
        aim(y);
}

void ChatRail::mouseUp(std::optional<QPointF> local) {
    if (_mouseHeld) {
        _mouseHeld = false;
        letGo();
    }
    if (!_pointers.empty())
        return;
    // The lens stays if the pointer was released over the strip and fades if it was let go
    // outside.
    if (local && local->y() >= 0 && local->y() <= _railHeight && local->x() >= 0 && local->x() <= kWidth)
        aim(local->y());
    else
        aim(std::nullopt);
}

void ChatRail::hover(std::optional<double> y) {
    if (!_pointers.empty() || _mouseHeld)
        return;
    aim(y);
}

void ChatRail::touchDown(int id, double y) {
    _pointers.insert(id);
    if (!_press)
        aim(y, true);
    // Remembered for touchUp(): a tap that lands while the list is scrolling does not jump. The
    // newest finger replaces an earlier one as the one that acts.
    _wasScrolling = _list && _list->isScrolling();
    _finger = std::pair(id, Finger{y, y, false, false});
    _longPress->start(300);
}

void ChatRail::touchMove(int id, double y) {
    if (!_pointers.count(id))
        return;
    if (!_press)
        aim(y, true);
    if (!_finger || _finger->first != id)
        return;
    Finger &f = _finger->second;
    if (f.longPress) {
        draw(true, y);
    } else {
        // Once past 8 px the finger counts as moved, even if it comes back, so it can no longer
        // tap or become a long press.
        if (std::abs(y - f.downY) > kTouchSlop)
            f.moved = true;
        if (f.moved && _list)
            _list->scrollBy(y - f.lastY); // a swipe scrolls the list as on the list
    }
    f.lastY = y;
}

void ChatRail::touchUp(int id, double y) {
    if (_finger && _finger->first == id) {
        const Finger f = _finger->second;
        _finger.reset();
        _longPress->stop();
        if (f.longPress)
            letGo();
        else if (!f.moved && !_wasScrolling)
            goTo(markAt(y));
    }
    // Last, because lifting may remove the lens that markAt() needs to find the tapped tick.
    lift(id);
}

void ChatRail::touchCancel() {
    _longPress->stop();
    const bool held = _finger && _finger->second.longPress;
    _finger.reset();
    if (held)
        letGo();
    // A copy, since lift() erases from _pointers during the loop.
    const std::set<int> down = _pointers;
    for (int id : down)
        lift(id);
}

void ChatRail::wheel(double dy) {
    // A press holds the list itself, so the wheel must not move it meanwhile.
    if (!_list || dy == 0 || _press)
        return;
    _list->scrollBy(dy);
}

bool ChatRail::eventFilter(QObject *watched, QEvent *e) {
    if (watched != _hit)
        return QWidget::eventFilter(watched, e);
    const double top = 4; // the column starts 4 below the hit area's top
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Mouse events made from touches are swallowed without effect, as the touch events below
        // already handle them.
        if (m->button() == Qt::LeftButton && m->pointingDevice()->type() == QInputDevice::DeviceType::Mouse)
            mouseDown(m->position().y() - top);
        return true;
    }
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent *>(e)->source() == Qt::MouseEventNotSynthesized)
            mouseMove(static_cast<QMouseEvent *>(e)->position().y() - top);
        return true;
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton && m->source() == Qt::MouseEventNotSynthesized)
            mouseUp(QPointF(m->position().x(), m->position().y() - top));
        return true;
    }
    case QEvent::Leave:
        hover(std::nullopt);
        return false;
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        // Touchpads may report pixels, which are taken as they are; otherwise one wheel notch of
        // 120 scrolls 72 px.
        const double dy = !w->pixelDelta().isNull() ? w->pixelDelta().y() : w->angleDelta().y() / 120.0 * 72;
        wheel(dy);
        return true;
    }
    case QEvent::TouchCancel:
        // With or without its points, a cancelled touch taps nothing.
        touchCancel();
        e->accept();
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *t = static_cast<QTouchEvent *>(e);
        for (const QEventPoint &p : t->points()) {
            const double y = p.position().y() - top;
            if (p.state() == QEventPoint::Pressed)
                touchDown(p.id(), y);
            else if (p.state() == QEventPoint::Updated)
                touchMove(p.id(), y);
            else if (p.state() == QEventPoint::Released)
                touchUp(p.id(), y);
        }
        // Qt sends the rest of a touch sequence only if its begin was accepted.
        e->accept();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, e);
    }
}

} // namespace quorvel::chat_chrome
