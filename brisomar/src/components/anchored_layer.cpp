/*
 * Shows floating panels beside an anchor, in the window's root overlay rather than in the page.
 * Opening a BrisomarAnchoredLayer mounts an AnchoredEntry there, which holds a tokens scope, a
 * BrisomarPresence and the built content; closing plays the exit, and only its end unmounts them.
 * The entry works out the place again as frames are drawn and reports changes to the layer, which
 * sets the animation's origin from them. Two shared lists steer input: mounted layers hear outside
 * presses, and the last opened layer hears back requests.
 */
#include "brisomar/src/components/anchored_layer.h"

#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/pointer_route.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brisomar {

using stelvane::view::FrameScheduler;
using stelvane::view::Pose;

namespace {

// Layers mounted (pointer routes), in mounting order, and layers mounted
// and open (back requests), in opening order. UI thread only.
std::vector<QPointer<BrisomarAnchoredLayer>> &routedLayers() {
    static std::vector<QPointer<BrisomarAnchoredLayer>> v;
    return v;
}
std::vector<QPointer<BrisomarAnchoredLayer>> &backs() {
    static std::vector<QPointer<BrisomarAnchoredLayer>> v;
    return v;
}

// The lists do not own their layers; a destroyed layer leaves a null pointer, which is dropped
// here.
void prune(std::vector<QPointer<BrisomarAnchoredLayer>> &v) {
    std::erase_if(v, [](const QPointer<BrisomarAnchoredLayer> &l) { return !l; });
}

// One route for every layer, so the most recently mounted hears a press first.
void ensurePointerRoute() {
    static bool added = false;
    if (added)
        return;
    added = true;
    stelvane::view::addPointerRoute(qApp, [](const stelvane::view::PointerPress &press) {
        prune(routedLayers());
        // A press on an entry's bare surroundings goes on to what lies below.
        const QWidget *target = press.target;
        if (auto *entry = qobject_cast<PassThroughEntry *>(press.target))
            target = entry->resolve(press.globalPos);
        // Walks a copy, because a handler may close or destroy layers and so change the list. Each
        // layer is tested again when its turn comes, as an earlier handler may have removed it.
        const auto now = routedLayers();
        for (auto it = now.rbegin(); it != now.rend(); ++it)
            if (*it && (*it)->routed())
                (*it)->handlePress(target);
    });
}

// Tells handleBack that a navigator above will bring the back request through the route's pop
// guard instead.
bool navigatorAbove(const QWidget *w) {
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (qobject_cast<const stelvane::view::Navigator *>(p))
            return true;
    return false;
}

} // namespace

// ---- anchors

std::optional<QRectF> KeyAnchor::rect() const {
    // A hidden or empty widget has no place to give; the entry then keeps to the last rectangle it
    // knew.
    if (!_widget || !_widget->isVisible() || _widget->size().isEmpty())
        return std::nullopt;
    return QRectF(QPointF(_widget->mapToGlobal(QPoint(0, 0))), QSizeF(_widget->size()));
}

bool KeyAnchor::holds(const QWidget *target) const { return _widget && isWithin(target, _widget); }

bool KeyAnchor::focus() const { return _widget && focusFirstWithin(_widget); }

std::optional<Qt::LayoutDirection> KeyAnchor::direction() const {
    if (!_widget)
        return std::nullopt;
    return _widget->layoutDirection();
}

// Compares the widgets, not the anchor objects: a layer makes a new KeyAnchor on each call to
// anchor(), and an equal one must not count as a change.
bool KeyAnchor::sameAs(const BrisomarAnchor &other) const {
    auto *k = dynamic_cast<const KeyAnchor *>(&other);
    return k && k->_widget == _widget;
}

AnchorPtr keyAnchor(QWidget *widget) { return std::make_shared<KeyAnchor>(widget); }

// The root counts as within itself; a null on either side gives false.
bool isWithin(const QWidget *w, const QWidget *root) {
    if (!root)
        return false;
    for (; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

bool focusFirstWithin(QWidget *root) {
    if (!root)
        return false;
    auto takes = [](QWidget *w) {
        // Tests the Tab bit, so StrongFocus and WheelFocus pass too, while ClickFocus and NoFocus
        // do not.
        return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
    };
    if (takes(root)) {
        root->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The window's focus chain holds the order in which Tab visits widgets.
    QWidget *w = root;
    // The chain is a ring, so coming back to the root ends the search; the step limit bounds it
    // should the root not come round again.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == root)
            break;
        // The ring runs through the whole window, so widgets outside the root are stepped over.
        if (isWithin(w, root) && takes(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

// ---- stack

void BrisomarLayerStack::add(BrisomarAnchoredLayer *layer) {
    std::erase_if(_layers, [](const QPointer<BrisomarAnchoredLayer> &l) { return !l; });
    // Adding a layer a second time changes nothing, which keeps size() right.
    if (std::find(_layers.begin(), _layers.end(), layer) == _layers.end())
        _layers.emplace_back(layer);
}

void BrisomarLayerStack::remove(BrisomarAnchoredLayer *layer) {
    std::erase_if(_layers, [layer](const QPointer<BrisomarAnchoredLayer> &l) { return !l || l == layer; });
}

bool BrisomarLayerStack::holds(const QWidget *target) const {
    // panel() is null for an unmounted layer, so only panels now in the overlay can hold the
    // target.
    for (const auto &l : _layers)
        if (l && l->panel() && isWithin(target, l->panel()))
            return true;
    return false;
}

int BrisomarLayerStack::size() const {
    return int(std::count_if(_layers.begin(), _layers.end(), [](const auto &l) { return bool(l); }));
}

MotionTiming transition(const Tokens &t) {
    MotionTiming m;
    tokenGuard([&] {
        m.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(t.duration("brisomar-duration-fast")).count();
        m.curve = t.curve(curveToken(Ease::out));
    });
    return m;
}

// ---- presence

BrisomarPresence::BrisomarPresence(QWidget *parent)
    : QWidget(parent), _effect(new stelvane::view::PoseEffect(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setGraphicsEffect(_effect);
    connect(&_controller, &stelvane::view::AnimationController::valueChanged, this, [this] { apply(); });
    connect(&_controller, &stelvane::view::AnimationController::finished, this, [this] { finished(); });
}

void BrisomarPresence::setContent(QWidget *content) {
    _content = content;
    layout()->addWidget(content);
}

// Starts from the entering pose, whatever was drawn before; setShown starts from the pose of the
// moment.
void BrisomarPresence::start(const Tokens &tokens) {
    _from = tokens.reducedMotion() ? kEnteringReduced : kEntering;
    _shown = true;
    run(tokens);
}

void BrisomarPresence::setShown(bool shown, const Tokens &tokens) {
    if (shown == _shown)
        return;
    // Read before anything changes, since pose() depends on the controller, _from and _to. A panel
    // closed when its entrance has reached opacity 0.4 fades on from 0.4 instead of jumping to 1.
    _from = pose();
    _shown = shown;
    run(tokens);
}

void BrisomarPresence::run(const Tokens &tokens) {
    const MotionTiming m = transition(tokens);
    _curve = m.curve;
    _to = _shown ? kShown : kExit;
    _controller.stop();
    _controller.setDuration(m.durationMs);
    // Progress runs from 0 to 1 for exits as well; the direction lies in _from and _to alone.
    // Going back to 0 puts the starting pose on screen before the first step.
    _controller.jumpTo(0);
    apply();
    _controller.forward();
}

Pose BrisomarPresence::pose() const {
    return stelvane::view::lerp(_from, _to, _curve.valueForProgress(_controller.value()));
}

// An easing curve may run past its ends, so the blended opacity can leave the range 0 to 1.
double BrisomarPresence::opacity() const { return std::clamp(pose().opacity, 0.0, 1.0); }

void BrisomarPresence::setFade(bool fade) {
    _fade = fade;
    apply();
}

void BrisomarPresence::setFadesItself(bool f) {
    _fadesItself = f;
    apply();
}

void BrisomarPresence::setOrigin(Qt::Alignment origin) {
    _origin = origin;
    _effect->setOrigin(origin);
    Q_EMIT poseChanged();
}

QTransform BrisomarPresence::transformFor(const QRectF &box) const {
    const Pose p = pose();
    double x = box.center().x(), y = box.center().y();
    if (_origin & Qt::AlignLeft) x = box.left();
    else if (_origin & Qt::AlignRight) x = box.right();
    if (_origin & Qt::AlignTop) y = box.top();
    else if (_origin & Qt::AlignBottom) y = box.bottom();
    QTransform t;
    // Moves the fixed point to the origin, scales, and moves back. For a box from 0 to 100 at
    // scale 0.95, a left origin gives 0 to 95 and a centred one 2.5 to 97.5.
    t.translate(x + p.shift.x(), y + p.shift.y());
    t.scale(p.scale, p.scale);
    t.translate(-x, -y);
    return t;
}

// The effect gets full opacity when neither fade flag is set, but opacity() still gives the pose's
// own value, so the chrome fades even then.
void BrisomarPresence::apply() {
    Pose p = pose();
    // Kept in the accessibility tree even when transparent: only the drawing fades.
    p.opacity = (_fade || _fadesItself) ? std::clamp(p.opacity, 0.0, 1.0) : 1.0;
    _effect->setPose(p);
    Q_EMIT poseChanged();
}

void BrisomarPresence::finished() {
    apply();
    if (_shown)
        return;
    QPointer<BrisomarPresence> self(this);
    // The exit callback takes down the tree this presence belongs to, so it waits until the
    // controller's signal and the frame are done. The second look at _shown covers a panel opened
    // again in between.
    FrameScheduler::instance().afterFrame(this, [self] {
        if (self && !self->_shown && self->_onExit)
            self->_onExit();
    });
}

void BrisomarPresence::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    Q_EMIT poseChanged();
}

void OverlayTokensScope::setRootTokens(TokensPtr tokens) {
    if (tokens != this->tokens())
        setTokens(std::move(tokens));
}

// ---- placing box

// Paints the panel's surroundings; never takes a press. What it paints is
// kept as an image made at rest and drawn under the presence's pose, so the
// frames of an entrance or exit do not blur the shadows again.
class AnchoredChrome : public QWidget {
public:
    explicit AnchoredChrome(AnchoredEntry *entry) : QWidget(entry), _entry(entry) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void invalidate() {
        _dirty = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_entry->_chromePainter || !_entry->_panel)
            return;
        const double m = _entry->_chromeMargin;
        const QRectF body(m, m, _entry->_panel->width(), _entry->_panel->height());
        BrisomarPresence *presence = _entry->_presence.data();
        // Fully faded, so nothing is drawn; a pending repaint of the image stays marked for later.
        if (presence && presence->opacity() <= 0)
            return;
        const double ratio = devicePixelRatioF();
        // The image is made anew when it was invalidated or when its pixel size or the body
        // changed. At ratio 2 a chrome of 200 by 100 needs an image of 400 by 200.
        if (_dirty || _image.size() != (QSizeF(size()) * ratio).toSize() || _body != body) {
            _dirty = false;
            _body = body;
            _image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the painter below works in the widget's own coordinates.
            _image.setDevicePixelRatio(ratio);
            _image.fill(Qt::transparent);
            QPainter ip(&_image);
            ip.setRenderHint(QPainter::Antialiasing, true);
            tokenGuard([&] { _entry->_chromePainter(ip, body); });
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (presence) {
            // Uses the body, not the whole widget, as the box, so the chrome scales about the
            // panel's edge and not about the outer edge of its margin.
            p.setTransform(presence->transformFor(body), true);
            p.setOpacity(presence->opacity());
        }
        p.drawImage(QPointF(0, 0), _image);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _dirty = true;
    }

private:
    AnchoredEntry *_entry;
    QImage _image;
    QRectF _body;
    bool _dirty = true;
};

// Accepts any widget: one without a kept image is just repainted, and null is ignored.
void invalidateChrome(QWidget *chrome) {
    if (auto *c = dynamic_cast<AnchoredChrome *>(chrome))
        c->invalidate();
    else if (chrome)
        chrome->update();
}

AnchoredEntry::AnchoredEntry(AnchorPtr anchor, Qt::LayoutDirection direction, PositionCallback onPosition,
                             PanelConstraints constraints, Placement placement, double offset, QWidget *parent)
    : PassThroughEntry(parent), _anchor(std::move(anchor)), _placement(placement), _offset(offset),
      _direction(direction), _constraints(constraints), _onPosition(std::move(onPosition)) {
    setObjectName(QStringLiteral("brisomar-anchored-entry"));
    watchAnchor();
}

AnchoredEntry::~AnchoredEntry() {
    // The scheduler must not keep a callback for an entry that is gone.
    if (_frameCallback)
        FrameScheduler::instance().cancelFrameCallback(_frameCallback);
    _frameCallback = 0;
}

// Forgetting what was reported makes the next place() report again, even if placement and arrow
// come out the same.
void AnchoredEntry::fresh() {
    _reportedPlacement.reset();
    _reportedArrow.reset();
    ++_layouts;
    requestPlace();
}

void AnchoredEntry::setAnchor(AnchorPtr anchor) {
    if (anchor && _anchor && anchor->sameAs(*_anchor))
        return;
    _anchor = std::move(anchor);
    watchAnchor();
    fresh();
}

void AnchoredEntry::setPlacement(Placement placement) {
    if (placement == _placement)
        return;
    _placement = placement;
    fresh();
}

void AnchoredEntry::setOffset(double offset) {
    if (offset == _offset)
        return;
    _offset = offset;
    fresh();
}

void AnchoredEntry::setDirection(Qt::LayoutDirection direction) {
    if (direction == _direction)
        return;
    _direction = direction;
    // No fresh() here: a new direction is reported only if it changes the placement or the arrow.
    requestPlace();
}

void AnchoredEntry::setPanelConstraints(PanelConstraints c) {
    if (c == _constraints)
        return;
    _constraints = c;
    ++_layouts;
    requestPlace();
}

void AnchoredEntry::setPanel(QWidget *panel) {
    if (_panel)
        _panel->removeEventFilter(this);
    // The event filter has moved with the panel: the old one was let go above, and the new one is
    // watched below for layout requests.
    _panel = panel;
    if (panel) {
        panel->setParent(this);
        panel->installEventFilter(this);
        panel->move(0, 0); // the overlay's top-left until the anchor has a place
        panel->resize(panelSize());
        panel->show();
    }
    // Keeps the chrome beneath the panel, so its shadows do not cover the content.
    if (_chrome)
        _chrome->lower();
    place();
}

void AnchoredEntry::setChrome(ChromePainter painter, int margin) {
    _chromePainter = std::move(painter);
    _chromeMargin = margin;
    // An empty painter means no chrome at all, so the widget goes too.
    if (!_chromePainter) {
        delete _chrome;
        _chrome = nullptr;
        return;
    }
    if (!_chrome)
        _chrome = new AnchoredChrome(this);
    _chrome->lower();
    _chrome->show();
    place();
}

void AnchoredEntry::setPresence(BrisomarPresence *presence) {
    _presence = presence;
    if (presence)
        connect(presence, &BrisomarPresence::poseChanged, this, [this] {
            if (_chrome)
                _chrome->update();
        });
}

QSize AnchoredEntry::panelSize() const {
    if (!_panel)
        return {};
    const QSize hint = _panel->sizeHint().expandedTo(QSize(0, 0));
    // The minimum wins when the two limits conflict, and std::clamp needs its upper bound not
    // below its lower one. With a minimum of 200 and a maximum of 120, the width is 200.
    const double maxW = std::max(_constraints.maxWidth, _constraints.minWidth);
    const double w = std::clamp(double(hint.width()), _constraints.minWidth, maxW);
    // The height is asked for the width just chosen, so wrapped text gets the lines it needs, up
    // to the maximum height.
    double h = _panel->hasHeightForWidth() ? _panel->heightForWidth(int(w)) : hint.height();
    h = std::min(h, _constraints.maxHeight);
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(h, 0.0))));
}

std::optional<QRectF> AnchoredEntry::anchorRect() const {
    if (!_anchor)
        return std::nullopt;
    const auto global = _anchor->rect();
    if (!global)
        return std::nullopt;
    // The mapping takes whole points only, so the fraction is put back afterwards: 10.4 is mapped
    // as 10 plus 0.4, and 10.6 as 11 minus 0.4.
    const QPointF tl = QPointF(mapFromGlobal(global->topLeft().toPoint())) + (global->topLeft() - global->topLeft().toPoint());
    return QRectF(tl, global->size());
}

void AnchoredEntry::place() {
    if (!_panel)
        return;
    // The size comes first, because the position is computed from it.
    const QSize size = panelSize();
    if (_panel->size() != size)
        _panel->resize(size);
    std::optional<QRectF> rect = anchorRect();
    // An anchor that is hidden or gone leaves the panel where it last belonged, for instance while
    // it plays its exit.
    if (!rect)
        rect = _lastRect;
    // The anchor has not had a place yet: the panel stays put and the next frame tries again.
    if (!rect) {
        follow();
        return;
    }
    _lastRect = rect;
    const AnchoredPosition position =
        computeAnchoredPosition(_direction, QSizeF(size), _placement, *rect, QSizeF(this->size()), _offset, _padding);
    const QPoint at(int(position.x), int(position.y));
    if (_panel->pos() != at)
        _panel->move(at);
    if (_chrome) {
        const QRect body(at, size);
        // The chrome sticks out by the margin on each side. A panel of 200 by 80 at (100, 50) with
        // margin 12 gets a chrome of 224 by 104 at (88, 38), and the painter finds the body at
        // (12, 12).
        const QRect around = body.adjusted(-_chromeMargin, -_chromeMargin, _chromeMargin, _chromeMargin);
        if (_chrome->geometry() != around)
            _chrome->setGeometry(around);
    }
    _last = position.withArrowOffset(projectArrowOffset(*rect, position));
    follow();
    // Following a scroll moves the panel without a report; only a change of placement or arrow
    // offset is passed on.
    if (_reportedPlacement == _last->placement && _reportedArrow == _last->arrowOffset)
        return;
    _reportedPlacement = _last->placement;
    _reportedArrow = _last->arrowOffset;
    // The queued report reads _last when it runs, so several changes before then make one call
    // with the newest position.
    if (_reportQueued)
        return;
    _reportQueued = true;
    QPointer<AnchoredEntry> self(this);
    FrameScheduler::instance().afterFrame(this, [self] {
        if (!self)
            return;
        self->_reportQueued = false;
        // An entry already taken out of the overlay stays silent.
        if (self->_last && self->_onPosition && self->overlay())
            self->_onPosition(*self->_last);
    });
}

void AnchoredEntry::requestPlace() {
    // A burst of moves and resizes ends in a single place().
    if (_placeQueued)
        return;
    _placeQueued = true;
    QPointer<AnchoredEntry> self(this);
    FrameScheduler::instance().defer(this, [self] {
        if (!self)
            return;
        // Cleared before placing, so a request that arises during place() is queued and not lost.
        self->_placeQueued = false;
        self->place();
    });
}

// Re-placed on every frame the application draws, without asking for one.
void AnchoredEntry::follow() {
    if (_frameCallback)
        return;
    QPointer<AnchoredEntry> self(this);
    _frameCallback = FrameScheduler::instance().addFrameCallback(this, [self](qint64) {
        if (!self)
            return;
        // The callback serves one frame. The place() it requests calls follow() again, which
        // registers the next, and _frameCallback keeps a second one from being added meanwhile.
        self->_frameCallback = 0;
        self->requestPlace();
    }, false);
}

// The anchor's widget and everything above it: a scroll or a resize moves it.
void AnchoredEntry::watchAnchor() {
    // The filters on the former anchor's widgets go first, or their moves would still cause
    // placing here.
    for (const auto &w : _watched)
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
    QWidget *w = _anchor ? _anchor->widget() : nullptr;
    for (; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched.emplace_back(w);
    }
}

bool AnchoredEntry::eventFilter(QObject *watched, QEvent *e) {
    const auto t = e->type();
    if (watched == _panel) {
        // The panel's own moves and resizes are left out, as place() causes them itself; a layout
        // request means that its content may want another size.
        if (t == QEvent::LayoutRequest)
            requestPlace();
    } else if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) {
        requestPlace();
    } else if (t == QEvent::LayoutDirectionChange) {
        // The app switched between left-to-right and right-to-left text:
        // start and end sides and alignments follow the anchor's direction.
        if (const auto d = _anchor ? _anchor->direction() : std::nullopt) {
            setLayoutDirection(*d);
            setDirection(*d);
        }
    }
    return PassThroughEntry::eventFilter(watched, e);
}

void AnchoredEntry::resizeEvent(QResizeEvent *e) {
    PassThroughEntry::resizeEvent(e);
    // The flip and fit depend on the size of this entry, so it places at once instead of waiting
    // for a queued turn.
    place();
}

// A press on the chrome (shadows, arrow) is not the panel's: hand it, and
// the moves and release that follow, to what lies below in the page.
QWidget *PassThroughEntry::resolve(QPointF global) const {
    QWidget *win = window();
    auto *overlay = stelvane::view::RootOverlay::find(this);
    if (!win || !overlay)
        return nullptr;
    // The entries below this one first (their panels), then the page.
    const auto entries = overlay->entries();
    bool below = false;
    // Goes from the topmost entry down; those met before this one lie above it and are skipped.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (*it == this) {
            below = true;
            continue;
        }
        if (!below || (*it)->isHidden())
            continue;
        const QPoint local = (*it)->mapFromGlobal(global.toPoint());
        QWidget *hit = (*it)->childAt(local);
        // Such an entry takes the press even on its bare area, so nothing beneath it is reached.
        if ((*it)->catchesAll())
            return hit ? hit : *it;
        if (hit)
            return hit;
    }
    // childAt passes over widgets that are transparent for the mouse, so this lets the window find
    // the page beneath the overlay. The former setting is restored right after.
    const bool was = overlay->testAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *page = win->childAt(win->mapFromGlobal(global.toPoint()));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, was);
    return page ? page : win;
}

void PassThroughEntry::forward(QMouseEvent *e) {
    const QPointF global = e->globalPosition();
    // The target is chosen at the press and kept until the release, so a drag stays with the
    // widget it began on, even when the pointer leaves it.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick || !_forwardTo)
        _forwardTo = resolve(global);
    QWidget *to = _forwardTo;
    if (!to)
        return;
    QMouseEvent copy(e->type(), to->mapFromGlobal(global), global, e->button(), e->buttons(), e->modifiers(),
                     e->pointingDevice());
    copy.setTimestamp(e->timestamp());
    QApplication::sendEvent(to, &copy);
    if (e->type() == QEvent::MouseButtonRelease)
        _forwardTo = nullptr;
}

void PassThroughEntry::mousePressEvent(QMouseEvent *e) { forward(e); }
void PassThroughEntry::mouseMoveEvent(QMouseEvent *e) { if (_forwardTo) forward(e); }
void PassThroughEntry::mouseReleaseEvent(QMouseEvent *e) { if (_forwardTo) forward(e); }
void PassThroughEntry::mouseDoubleClickEvent(QMouseEvent *e) { forward(e); }

// ---- layer

BrisomarAnchoredLayer::BrisomarAnchoredLayer(QWidget *child, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setChild(child);
    stelvane::view::addBackHandler(this, [this] { return handleBack(); });
}

BrisomarAnchoredLayer::~BrisomarAnchoredLayer() {
    if (_stack)
        _stack->remove(this);
    std::erase_if(routedLayers(), [this](const auto &l) { return !l || l == this; });
    std::erase_if(backs(), [this](const auto &l) { return !l || l == this; });
    // The entry lives in the overlay, not under this widget, so Qt's parent ownership would not
    // remove it along with the layer.
    delete _entry.data();
}

void BrisomarAnchoredLayer::setChild(QWidget *child) {
    if (child == _child)
        return;
    // The layer owns its child: setting another one deletes the former.
    delete _child.data();
    _child = child;
    if (child)
        layout()->addWidget(child);
    // Only the default anchor depends on the child; an anchor set by the caller stays.
    if (_entry && !_anchor)
        _entry->setAnchor(anchor());
}

AnchorPtr BrisomarAnchoredLayer::anchor() const { return _anchor ? _anchor : keyAnchor(_child); }

void BrisomarAnchoredLayer::setOpen(bool open) {
    // Asking to open again goes through while nothing is mounted, so an opening that failed for
    // want of a theme can be retried.
    if (open == _open && (!open || _mounted))
        return;
    _open = open;
    // A panel opened again during its exit is still mounted, so its presence turns round from the
    // current pose instead of a second panel being built.
    if (open && !_mounted)
        mount();
    else if (_presence)
        if (TokensPtr t = rootTokens())
            _presence->setShown(open, *t);
    sync();
}

void BrisomarAnchoredLayer::setAnchor(AnchorPtr anchor) {
    _anchor = std::move(anchor);
    if (_entry)
        _entry->setAnchor(this->anchor());
}

void BrisomarAnchoredLayer::setPlacement(Placement placement) {
    _placement = placement;
    if (_entry)
        _entry->setPlacement(placement);
}

void BrisomarAnchoredLayer::setOffset(double offset) {
    _offset = offset;
    if (_entry)
        _entry->setOffset(offset);
}

void BrisomarAnchoredLayer::setPadding(double padding) {
    _padding = padding;
    if (_entry)
        _entry->setPadding(padding);
}

void BrisomarAnchoredLayer::setPanelConstraints(PanelConstraints constraints) {
    _constraints = constraints;
    if (_entry)
        _entry->setPanelConstraints(constraints);
}

void BrisomarAnchoredLayer::setStack(BrisomarLayerStack *stack) {
    if (stack == _stack)
        return;
    if (_stack)
        _stack->remove(this);
    _stack = stack;
    if (stack)
        stack->add(this);
}

void BrisomarAnchoredLayer::setFade(bool fade) {
    _fade = fade;
    if (_presence)
        _presence->setFade(fade);
}

void BrisomarAnchoredLayer::setChrome(AnchoredEntry::ChromePainter painter, int margin) {
    _chrome = std::move(painter);
    _chromeMargin = margin;
    if (_entry)
        _entry->setChrome(_chrome, margin);
}

QWidget *BrisomarAnchoredLayer::panel() const { return _mounted ? _scope.data() : nullptr; }

// Only the layer opened last answers, so nested panels close one at a time from the top.
bool BrisomarAnchoredLayer::hearsBack() const {
    auto &b = backs();
    prune(b);
    return !b.empty() && b.back() == this;
}

std::vector<BrisomarAnchoredLayer *> BrisomarAnchoredLayer::openLayers() {
    prune(backs());
    std::vector<BrisomarAnchoredLayer *> out;
    for (const auto &l : backs())
        out.push_back(l);
    return out;
}

BrisomarPresence *BrisomarAnchoredLayer::presenceOf(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *p = qobject_cast<BrisomarPresence *>(const_cast<QWidget *>(w)))
            return p;
    return nullptr;
}

double BrisomarAnchoredLayer::opacityOf(const QWidget *w) {
    const BrisomarPresence *p = presenceOf(w);
    return p ? p->opacity() : 1.0;
}

TokensPtr BrisomarAnchoredLayer::rootTokens() {
    TokensPtr t = BrisomarTheme::maybeOf(this);
    return t ? t->rootTokens() : nullptr;
}

// The origin is the panel edge that faces the anchor: a panel above it grows from its bottom edge,
// one to its right from its left edge. The centre serves until a position is known.
Qt::Alignment BrisomarAnchoredLayer::originFor() const {
    if (!_position)
        return Qt::AlignCenter;
    switch (_position->side) {
    case PhysicalSide::top: return Qt::AlignBottom | Qt::AlignHCenter;
    case PhysicalSide::bottom: return Qt::AlignTop | Qt::AlignHCenter;
    case PhysicalSide::left: return Qt::AlignVCenter | Qt::AlignRight;
    case PhysicalSide::right: return Qt::AlignVCenter | Qt::AlignLeft;
    }
    return Qt::AlignCenter;
}

void BrisomarAnchoredLayer::mount() {
    TokensPtr tokens = rootTokens();
    // Returns with _mounted still false, so there is no half-built panel to clean up.
    if (!tokens) {
        logTokenFailure(QStringLiteral("a floating panel was opened outside any theme"));
        return;
    }
    auto *overlay = stelvane::view::RootOverlay::of(this);
    const AnchorPtr a = anchor();
    const Qt::LayoutDirection dir = a->direction().value_or(layoutDirection());
    // The callbacks below hold the layer weakly, so one that runs after the layer is gone does
    // nothing.
    QPointer<BrisomarAnchoredLayer> self(this);
    _entry = new AnchoredEntry(a, dir, [self](const AnchoredPosition &p) {
        if (self)
            self->onPosition(p);
    }, _constraints, _placement, _offset);
    _entry->setPadding(_padding);
    _entry->setLayoutDirection(dir);
    _scope = new OverlayTokensScope(_entry);
    _scope->setObjectName(QStringLiteral("brisomar-panel"));
    _scope->setRootTokens(tokens);
    _presence = new BrisomarPresence;
    _presence->setFade(_fade);
    _presence->setOnExitComplete([self] {
        if (self)
            self->exitComplete();
    });
    _scope->setContent(_presence);
    overlay->show(_entry); // above everything shown before it
    // Without a builder an empty widget stands in, so the steps below have a content to work with.
    _content = _builder ? _builder(_presence) : new QWidget;
    _presence->setContent(_content);
    // Shown explicitly: the overlay stays hidden until the panel has a size,
    // and a layout counts hidden widgets as empty.
    _content->show();
    _presence->show();
    _entry->setPresence(_presence);
    if (_chrome)
        _entry->setChrome(_chrome, _chromeMargin);
    // Comes after content, constraints and chrome, because setPanel measures and places at once.
    _entry->setPanel(_scope);
    // onPosition ignores reports while this is false. The one queued by setPanel runs after the
    // frame, when it is already set.
    _mounted = true;
    _presence->start(*tokens);
    // A layer can mount many times but adds its guard to the route once.
    if (!_guarded) {
        if (auto *route = stelvane::view::Navigator::routeOf(this)) {
            _guarded = true;
            route->addPopGuard(this, [self] {
                // While the layer is open the route may not pop; the last opened layer gets the
                // back request instead. A closed layer lets the pop through, even during its exit.
                if (!self || !self->_open)
                    return true;
                if (self->hearsBack() && self->_onBack)
                    self->_onBack();
                return false;
            });
        }
    }
    Q_EMIT mountedChanged(true);
}

void BrisomarAnchoredLayer::unmount() {
    _mounted = false;
    _position.reset();
    if (_entry) {
        // The overlay removes an entry it shows; one that has no overlay is deleted on a later
        // turn, not in the middle of its own callback.
        if (auto *overlay = _entry->overlay())
            overlay->remove(_entry);
        else
            _entry->deleteLater();
    }
    _entry = nullptr;
    _scope = nullptr;
    _presence = nullptr;
    _content = nullptr;
    // Brings the shared lists up to date before listeners hear of the change.
    sync();
    Q_EMIT mountedChanged(false);
}

// Matches the two shared lists to the layer's state. A closing layer leaves the back list at once
// but stays on the press route until it is unmounted.
void BrisomarAnchoredLayer::sync() {
    if (_mounted != _routed) {
        _routed = _mounted;
        auto &r = routedLayers();
        std::erase_if(r, [this](const auto &l) { return !l || l == this; });
        if (_routed) {
            ensurePointerRoute();
            r.emplace_back(this);
        }
    }
    auto &b = backs();
    const bool in = std::find(b.begin(), b.end(), this) != b.end();
    // A layer already listed keeps its position, so the order remains that of opening.
    if (_mounted && _open) {
        if (!in)
            b.emplace_back(this);
    } else {
        std::erase_if(b, [this](const auto &l) { return !l || l == this; });
    }
}

void BrisomarAnchoredLayer::handlePress(const QWidget *target) {
    if (!_mounted)
        return;
    if (_scope && isWithin(target, _scope))
        return;
    // A press on the anchor is not an outside press, so a button that toggles the panel is not
    // countered by a close from here.
    if (anchor()->holds(target))
        return;
    // Panels in the same stack count as inside: a press in a submenu does not close its parent
    // menu.
    if (_stack && _stack->holds(target))
        return;
    if (_onOutside)
        _onOutside();
}

bool BrisomarAnchoredLayer::handleBack() {
    // With a navigator above, the pop guard calls _onBack; answering here too would call it twice
    // for one request.
    if (!hearsBack() || navigatorAbove(this))
        return false;
    if (_onBack)
        _onBack();
    // The request counts as handled even when no callback is set, so it goes no further while the
    // panel is open.
    return true;
}

void BrisomarAnchoredLayer::onPosition(const AnchoredPosition &p) {
    // Positions that repeat the last one are dropped, so listeners hear only real changes.
    if (!_mounted || _position == p)
        return;
    _position = p;
    if (_presence)
        _presence->setOrigin(originFor());
    Q_EMIT positionChanged(p);
}

void BrisomarAnchoredLayer::exitComplete() {
    // The layer may have been opened again since the exit began; its panel then stays.
    if (_open || !_mounted)
        return;
    unmount();
}

bool BrisomarAnchoredLayer::event(QEvent *e) {
    if (e->type() == TokensChangedEvent::eventType()) {
        // The panel hangs in the overlay, outside the page's theme, so new root tokens have to be
        // handed to it from here.
        if (_scope)
            if (TokensPtr t = rootTokens())
                _scope->setRootTokens(t);
        // The kept image was painted with the former tokens, so it has to be made again.
        if (_entry && _entry->chrome())
            invalidateChrome(_entry->chrome());
        return true;
    }
    return QWidget::event(e);
}

} // namespace brisomar
