#pragma once

#include "brisomar/src/components/anchored_position.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/effects.h"
#include "stelvane_view/root_overlay.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace brisomar {

// What a floating panel is placed against and hands focus back to.
class BrisomarAnchor {
public:
    virtual ~BrisomarAnchor() = default;
    // The anchor's rectangle in global coordinates; none while not on screen.
    virtual std::optional<QRectF> rect() const = 0;
    // Whether a press aimed at target passes through the anchor.
    virtual bool holds(const QWidget *target) const = 0;
    // Moves keyboard focus into the anchor; true when it did.
    virtual bool focus() const = 0;
    // The text direction at the anchor, when it has one.
    virtual std::optional<Qt::LayoutDirection> direction() const { return std::nullopt; }
    // A widget whose moves move the anchor, followed while a panel shows.
    virtual QWidget *widget() const { return nullptr; }
    virtual bool sameAs(const BrisomarAnchor &other) const = 0;
};
using AnchorPtr = std::shared_ptr<const BrisomarAnchor>;

// The anchor every component makes: the trigger's widget. Two are the same
// when they hold the same widget.
class KeyAnchor : public BrisomarAnchor {
public:
    explicit KeyAnchor(QWidget *widget) : _widget(widget) {}
    std::optional<QRectF> rect() const override;
    bool holds(const QWidget *target) const override;
    bool focus() const override;
    std::optional<Qt::LayoutDirection> direction() const override;
    QWidget *widget() const override { return _widget; }
    bool sameAs(const BrisomarAnchor &other) const override;

private:
    QPointer<QWidget> _widget;
};
AnchorPtr keyAnchor(QWidget *widget);

// Gives focus to the first widget at or below root, in focus order, that
// takes focus by keyboard and is enabled and shown. False when none does.
bool focusFirstWithin(QWidget *root);
// Whether w is root or lies below it.
bool isWithin(const QWidget *w, const QWidget *root);

class BrisomarAnchoredLayer;

// Panels that count as one for presses outside (a menu and what opens from it).
class BrisomarLayerStack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void add(BrisomarAnchoredLayer *layer);
    void remove(BrisomarAnchoredLayer *layer);
    // True when target lies in the panel of a layer of the stack.
    bool holds(const QWidget *target) const;
    int size() const;

private:
    std::vector<QPointer<BrisomarAnchoredLayer>> _layers;
};

// Handed to trigger builders: whatever opens the panel calls toggle.
struct BrisomarTrigger {
    std::function<void()> toggle;
};

// The design system's standard transition.
struct MotionTiming {
    qint64 durationMs = 0;
    QEasingCurve curve;
};
MotionTiming transition(const Tokens &tokens);

// Box constraints of a panel.
struct PanelConstraints {
    double minWidth = 0;
    double maxWidth = std::numeric_limits<double>::infinity();
    double maxHeight = std::numeric_limits<double>::infinity();
    bool operator==(const PanelConstraints &) const = default;
};

// The enter and exit animation of a panel: opacity, scale about the edge
// facing the anchor, and a small vertical shift.
class BrisomarPresence : public QWidget {
    Q_OBJECT
public:
    static constexpr stelvane::view::Pose kShown{1, 1, {0, 0}};
    static constexpr stelvane::view::Pose kEntering{0, 0.96, {0, -4}};
    static constexpr stelvane::view::Pose kEnteringReduced{0, 1, {0, 0}};
    static constexpr stelvane::view::Pose kExit{0, 0.98, {0, -2}};

    explicit BrisomarPresence(QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    // First showing: from the entering pose to shown.
    void start(const Tokens &tokens);
    void setShown(bool shown, const Tokens &tokens);
    bool shown() const { return _shown; }
    void setFade(bool fade);
    // The panel fades itself by the presence's opacity (menus).
    void setFadesItself(bool f);
    void setOrigin(Qt::Alignment origin);
    Qt::Alignment origin() const { return _origin; }
    void setOnExitComplete(std::function<void()> fn) { _onExit = std::move(fn); }

    stelvane::view::Pose pose() const;
    double opacity() const; // clamped to 0..1
    bool animating() const { return _controller.isAnimating(); }
    // The transform the pose applies to a box (scale about the origin, shift).
    QTransform transformFor(const QRectF &box) const;

Q_SIGNALS:
    void poseChanged();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void run(const Tokens &tokens);
    void apply();
    void finished();
    QPointer<QWidget> _content;
    stelvane::view::PoseEffect *_effect;
    stelvane::view::AnimationController _controller;
    QEasingCurve _curve{QEasingCurve::Linear};
    stelvane::view::Pose _from = kShown, _to = kShown;
    bool _shown = true;
    bool _fade = true;
    bool _fadesItself = false;
    Qt::Alignment _origin = Qt::AlignCenter;
    std::function<void()> _onExit;
};

// Tokens handed to a panel in the root overlay: the page's root tokens,
// whatever scope the trigger sits in.
class OverlayTokensScope : public TokensScope {
    Q_OBJECT
public:
    explicit OverlayTokensScope(QWidget *parent = nullptr) : TokensScope(parent) {}
    void setRootTokens(TokensPtr tokens);
};

// An overlay entry whose painted surroundings take no press: a press that
// reaches the entry itself (not one of its panels) goes on, with the moves
// and release that follow, to what lies below in the page.
class PassThroughEntry : public stelvane::view::OverlayEntry {
    Q_OBJECT
public:
    using OverlayEntry::OverlayEntry;
    // What a press at global would reach if this entry were not there: a
    // panel of an entry below, or the page.
    QWidget *resolve(QPointF global) const;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void forward(QMouseEvent *e);
    QPointer<QWidget> _forwardTo;
};

// The placing box: covers the overlay, lays the panel out within its
// constraints, places it against the anchor on every frame and whenever the
// anchor or the panel moves, and reports a new placement or arrow offset
// after the frame. Only the panel takes presses; a press on its painted
// surroundings (shadows, arrow) goes on to the page below.
class AnchoredEntry : public PassThroughEntry {
    Q_OBJECT
public:
    using PositionCallback = std::function<void(const AnchoredPosition &)>;
    // Paints what lies around and behind the panel body (shadows, glass,
    // arrow) in the chrome's coordinates; body is the panel's rectangle there.
    using ChromePainter = std::function<void(QPainter &, const QRectF &body)>;

    AnchoredEntry(AnchorPtr anchor, Qt::LayoutDirection direction, PositionCallback onPosition,
                  PanelConstraints constraints, Placement placement, double offset, QWidget *parent = nullptr);
    ~AnchoredEntry() override;

    void setAnchor(AnchorPtr anchor);
    void setPlacement(Placement placement);
    void setOffset(double offset);
    void setPadding(double padding) { _padding = padding; }
    void setDirection(Qt::LayoutDirection direction);
    void setPanelConstraints(PanelConstraints constraints);
    void setOnPosition(PositionCallback fn) { _onPosition = std::move(fn); }

    // The panel body (a child of this entry).
    void setPanel(QWidget *panel);
    QWidget *panel() const { return _panel; }
    void setChrome(ChromePainter painter, int margin);
    QWidget *chrome() const { return _chrome; }
    // The pose of the panel, so the chrome moves with it.
    void setPresence(BrisomarPresence *presence);

    // Places the panel now.
    void place();
    // The panel's size within its constraints.
    QSize panelSize() const;

    const AnchorPtr &anchor() const { return _anchor; }
    Placement placement() const { return _placement; }
    double offset() const { return _offset; }
    double padding() const { return _padding; }
    Qt::LayoutDirection direction() const { return _direction; }
    std::optional<AnchoredPosition> lastPosition() const { return _last; }
    std::optional<QRectF> lastAnchorRect() const { return _lastRect; }
    // Layouts asked by the setters (each change of an input that matters).
    int layoutRequests() const { return _layouts; }
    bool hasPendingFrameCallback() const { return _frameCallback != 0; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void fresh();
    void requestPlace();
    void follow();
    void watchAnchor();
    std::optional<QRectF> anchorRect() const;

    AnchorPtr _anchor;
    Placement _placement;
    double _offset;
    double _padding = kPanelMargin;
    Qt::LayoutDirection _direction;
    PanelConstraints _constraints;
    PositionCallback _onPosition;
    QPointer<QWidget> _panel;
    QWidget *_chrome = nullptr;
    int _chromeMargin = 0;
    ChromePainter _chromePainter;
    QPointer<BrisomarPresence> _presence;
    std::optional<AnchoredPosition> _last;
    std::optional<QRectF> _lastRect;
    std::optional<Placement> _reportedPlacement;
    std::optional<double> _reportedArrow;
    bool _reportQueued = false;
    bool _placeQueued = false;
    int _frameCallback = 0;
    int _layouts = 0;
    std::vector<QPointer<QWidget>> _watched;
    friend class AnchoredChrome;
};

// Repaints a panel's chrome from scratch (its look changed, not its pose).
void invalidateChrome(QWidget *chrome);

// A trigger in the page and, while open, its panel in the window's root
// overlay: mounted when opened, animated in and out, removed when its exit
// has finished. Presses outside the panel, the anchor and the stack call
// onOutside (the most recently mounted layer hears first); a back request
// reaches the most recently opened layer. The layer never changes open
// itself: its owner does, in its callbacks.
class BrisomarAnchoredLayer : public QWidget {
    Q_OBJECT
public:
    using PanelBuilder = std::function<QWidget *(QWidget *parent)>;

    explicit BrisomarAnchoredLayer(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~BrisomarAnchoredLayer() override;

    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

    void setOpen(bool open);
    bool isOpen() const { return _open; }
    void setAnchor(AnchorPtr anchor);
    void setPlacement(Placement placement);
    void setOffset(double offset);
    void setPadding(double padding);
    void setPanelConstraints(PanelConstraints constraints);
    void setStack(BrisomarLayerStack *stack);
    BrisomarLayerStack *stack() const { return _stack; }
    void setFade(bool fade);
    void setOnOutside(std::function<void()> fn) { _onOutside = std::move(fn); }
    void setOnBack(std::function<void()> fn) { _onBack = std::move(fn); }
    // Builds the panel's content, once per mounting.
    void setPanelBuilder(PanelBuilder builder) { _builder = std::move(builder); }
    void setChrome(AnchoredEntry::ChromePainter painter, int margin);

    // The given anchor, or the child's.
    AnchorPtr anchor() const;
    bool mounted() const { return _mounted; }
    bool routed() const { return _routed; }
    bool hearsBack() const;
    std::optional<AnchoredPosition> lastPosition() const { return _position; }
    AnchoredEntry *entry() const { return _entry; }
    QWidget *panel() const; // the body widget in the overlay, while mounted
    QWidget *content() const { return _content; }
    BrisomarPresence *presence() const { return _presence; }

    // Layers mounted and open, in the order they opened.
    static std::vector<BrisomarAnchoredLayer *> openLayers();
    // The presence opacity above w; 1 outside any presence.
    static double opacityOf(const QWidget *w);
    static BrisomarPresence *presenceOf(const QWidget *w);

    // What a press at target does (the pointer route calls this).
    void handlePress(const QWidget *target);
    // A back request; true when this layer took it.
    bool handleBack();

Q_SIGNALS:
    void positionChanged(const AnchoredPosition &position);
    void mountedChanged(bool mounted);

protected:
    bool event(QEvent *e) override;

private:
    void mount();
    void unmount();
    void sync();
    void onPosition(const AnchoredPosition &p);
    void exitComplete();
    TokensPtr rootTokens();
    Qt::Alignment originFor() const;

    QPointer<QWidget> _child;
    bool _open = false;
    AnchorPtr _anchor;
    Placement _placement = Placement::bottomStart;
    double _offset = 8;
    double _padding = kPanelMargin;
    PanelConstraints _constraints;
    QPointer<BrisomarLayerStack> _stack;
    bool _fade = true;
    std::function<void()> _onOutside, _onBack;
    PanelBuilder _builder;
    AnchoredEntry::ChromePainter _chrome;
    int _chromeMargin = 0;

    bool _mounted = false;
    bool _routed = false;
    bool _guarded = false;
    std::optional<AnchoredPosition> _position;
    QPointer<AnchoredEntry> _entry;
    QPointer<OverlayTokensScope> _scope;
    QPointer<BrisomarPresence> _presence;
    QPointer<QWidget> _content;
};

} // namespace brisomar
