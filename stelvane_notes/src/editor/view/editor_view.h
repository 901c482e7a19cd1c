#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/state/view_like.h"
#include "stelvane_notes/src/editor/view/blocks.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QHashFunctions>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace stelvane::notes {

namespace view {
class EditorView;
}

// What one update of the editor view reports to plug-ins and listeners.
class ViewUpdate {
public:
    enum Flag { focus = 1, heights = 2, viewport = 4, viewportInLayout = 8, look = 16 };
    struct Changed {
        int from, to; // in the new document
    };

    view::EditorView *view = nullptr;
    StateRef state;
    std::vector<TransactionRef> transactions;
    StateRef startState;
    ChangeSet changes;
    std::vector<Changed> changedRanges;
    int flags = 0;

    bool docChanged() const { return !changes.empty(); }
    bool empty() const { return flags == 0 && transactions.empty(); }
    bool geometryChanged() const { return docChanged() || (flags & (heights | look)); }
    bool selectionSet() const;
};

} // namespace stelvane::notes

namespace stelvane::notes::view {

// Runs work after the next frame has been painted.
class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;
    virtual void postFrame(std::function<void()> callback) = 0;
    virtual void requestFrame() = 0;
};

// Frames that come when asked for (tests, and views without a window).
class ManualFrames : public FrameScheduler {
public:
    void postFrame(std::function<void()> callback) override { _pending.push_back(std::move(callback)); }
    void requestFrame() override { ++_requested; }
    // Runs the callbacks queued so far (and any they queue), at most rounds times.
    void flush(int rounds = 8);
    int requested() const { return _requested; }
    bool idle() const { return _pending.empty(); }

private:
    std::vector<std::function<void()>> _pending;
    int _requested = 0;
};

// The value a view plug-in keeps per view.
class PluginValue {
public:
    virtual ~PluginValue() = default;
    virtual void update(const ViewUpdate &) {}
    virtual void docViewUpdate() {}
    // The platform's fonts changed: what was measured with them is stale.
    virtual void fontsChanged() {}
    // Decorations the plug-in shows (read after every update).
    virtual RangeSetRef decorations() const { return nullptr; }
};

// A panel of words a view shows under its text: its class name (which names
// it), a title and the words, both already in the reader's language.
struct TextPanel {
    QString className;
    QString title, text;
    bool operator==(const TextPanel &) const = default;
};

// A pointer going down on the editor, in the host's coordinates.
struct PointerPress {
    QPointF position;
    bool mouse = false;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // held on the hardware keyboard
    int count = 1;                                    // its place in a series of quick clicks or taps
};

// A plug-in definition; one value per view that has it in its state.
class ViewPlugin : public std::enable_shared_from_this<ViewPlugin> {
public:
    using Create = std::function<std::unique_ptr<PluginValue>(EditorView &)>;
    // An event handler: true when it consumed the press.
    using PointerDown = std::function<bool(PluginValue &, const PointerPress &, EditorView &)>;
    static std::shared_ptr<const ViewPlugin> define(QString name, Create create, bool decorates = false,
                                                    std::function<Extension(const ViewPlugin &)> provide = {},
                                                    PointerDown pointerDown = {});
    QString name;
    Create create;
    bool decorates = false;
    std::function<Extension(const ViewPlugin &)> provide;
    PointerDown pointerDown;
    // A paste handler: true when it took the pasted text.
    std::function<bool(PluginValue &, const QString &text, EditorView &)> paste;
    // The extension that installs the plug-in: the same object while one
    // is alive, so a plug-in given twice decorates once.
    Extension extension() const;

private:
    // Weak: the extension holds the plug-in.
    mutable std::mutex _lock;
    mutable std::weak_ptr<const ExtensionBase> _extension;
};
using ViewPluginRef = std::shared_ptr<const ViewPlugin>;

// The distinct plug-ins of a state, in first-occurrence order.
const Facet<ViewPluginRef, std::vector<ViewPluginRef>> &viewPlugin();

// A document range.
struct DocRange {
    int from = 0, to = 0;
    bool operator==(const DocRange &) const = default;
    QString toString() const { return QStringLiteral("DocRange(%1, %2)").arg(from).arg(to); }
};
inline size_t qHash(const DocRange &range, size_t seed = 0) { return ::qHashMulti(seed, range.from, range.to); }

// What the sliver must rebuild.
struct DirtyLines {
    bool all = false;
    std::vector<int> ranges; // from, to, from, to, ...
    bool touches(int from, int to) const;
    bool isNone() const { return !all && ranges.empty(); }
};

// Something laid out in the view that covers a stretch of the document.
struct Attached {
    std::function<std::optional<DocRange>()> span; // none once it has no owner
};

// The live side of the editor: the current state, its plug-ins, decorations,
// blocks, heights, viewport and what must be rebuilt.
class EditorView : public EditorViewLike {
public:
    struct Options {
        bool wholeDocument = false;
    };
    EditorView(StateRef state, FrameScheduler &frames, Options options);
    EditorView(StateRef state, FrameScheduler &frames) : EditorView(std::move(state), frames, Options{}) {}
    ~EditorView() override;
    EditorView(const EditorView &) = delete;
    EditorView &operator=(const EditorView &) = delete;

    StateRef state() const override { return _state; }
    void update(const std::vector<TransactionRef> &transactions) override;
    void destroy();
    bool destroyed() const { return _destroyed; }
    bool updating() const { return _updating; }

    // Plug-ins.
    PluginValue *plugin(const ViewPluginRef &plugin) const;
    // The plug-ins' pointer-down handlers in order until one consumes the press.
    bool pointerDown(const PointerPress &press);
    // The plug-ins' paste handlers in order until one takes the text.
    bool pasteHandled(const QString &text);

    // What the host answers about its geometry, and its feedback.
    struct HostHooks {
        std::function<std::optional<int>(QPointF, bool precise)> posAtCoords;
        std::function<QRectF(int from, int to)> coordsOfRange; // the characters' rectangle
        std::function<void(const QString &kind)> haptic;
        std::function<void()> repaint; // the lines in sight are painted again
        std::function<void(int from, int to)> repaintRange; // the laid-out lines over from..to, and what reaches them
        std::function<std::optional<QRectF>(int pos, int side)> coordsAtPos;
        std::function<std::vector<QRectF>(int from, int to)> rectsOfRange; // per laid-out line piece
    };
    void setHostHooks(HostHooks hooks) { _hooks = std::move(hooks); }
    std::optional<int> posAtCoords(QPointF point, bool precise = true) const;
    // The rectangle in which a press counts for the characters from..to.
    QRectF tapsRange(int from, int to) const;
    void haptic(const QString &kind) const;
    // The rectangle of a position in the host's coordinates, when it is laid out.
    std::optional<QRectF> coordsAtPos(int pos, int side) const {
        return _hooks.coordsAtPos ? _hooks.coordsAtPos(pos, side) : std::nullopt;
    }
    // The rectangles of a range's laid-out text in the host's coordinates.
    std::vector<QRectF> rectsOfRange(int from, int to) const {
        return _hooks.rectsOfRange ? _hooks.rectsOfRange(from, to) : std::vector<QRectF>{};
    }
    void repaint() const {
        if (_hooks.repaint)
            _hooks.repaint();
    }
    // Only the lines over a range (all of them when the host cannot tell).
    void repaintRange(int from, int to) const {
        if (_hooks.repaintRange)
            _hooks.repaintRange(from, to);
        else
            repaint();
    }
    // Text panels by class name (the host shows the last one open).
    void showTextPanel(const QString &className, const QString &title = {}, const QString &text = {});
    void closeTextPanel(const QString &className);
    QStringList openPanels() const;
    const std::vector<TextPanel> &panels() const { return _panels; }
    const std::vector<ViewPluginRef> &droppedPlugins() const { return _dropped; }

    // Decorations and blocks.
    const std::vector<RangeSetRef> &decorationSets() const { return _decorationSets; }
    const std::vector<RangeSetRef> &staticDecorationSets() const { return _staticSets; }
    std::vector<RangeSetRef> atomicRanges() const;
    const BlockStructure &blockStructure() const { return _blocks; }
    HeightMap &heights() { return _heights; }
    const HeightMap &heights() const { return _heights; }

    // The rebuild record.
    DirtyLines takeDirty();
    std::optional<ChangeDesc> takeChanges();
    bool dirtyAll() const { return _dirtyAll; }
    const std::vector<int> &dirtyRanges() const { return _dirtyRanges; }
    void addDirty(int from, int to);
    void markAllDirty();

    // Listeners.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    // Told every update after the plug-ins (the text input follows the document).
    int addUpdateObserver(std::function<void(const ViewUpdate &)> observer);

    // Viewport, measuring and scrolling.
    const DocRange &viewport() const { return _viewport; }
    const std::vector<DocRange> &visible() const { return _visible; }
    std::vector<DocRange> visibleIn(DocRange range) const;
    bool ensureViewport(int firstLine, int lastLine);
    void measured();
    void requestMeasure(std::function<void()> run, const void *key = nullptr);
    const std::optional<ScrollTarget> &scrollTarget() const { return _scrollTarget; }
    void scrollIntoView(ScrollTarget target);
    // The sliver's reveal: true when a position was only estimated.
    using Reveal = std::function<bool(const ScrollTarget &, const ScrollInsets &)>;
    void setReveal(Reveal reveal) { _reveal = std::move(reveal); }

    // Lines and blocks laid out now (the sliver registers them).
    int attach(Attached item);
    void detach(int id);
    std::optional<DocRange> builtStretch() const;

    // Focus and composition.
    void setFocused(bool focused);
    bool hasFocus() const { return _hasFocus; }
    void setComposing(bool composing) { _composing = composing; }
    bool isComposing() const { return _composing; }
    void setFocusRequest(std::function<void()> request) { _focusRequest = std::move(request); }
    void focus();
    bool wholeDocument() const { return _options.wholeDocument; }
    // The compiled look; a new one rebuilds everything.
    const looks::LookRef &look() const { return _look; }
    const looks::BrenikTheme &theme() const { return _theme; }
    void setLook(looks::LookRef look);
    // Runs the cycle without transactions (the look changed, heights were measured).
    void refresh(int flags, bool notify = true);
    // The platform's fonts changed: the plug-ins hear it, then an update follows.
    void fontsChanged();

private:
    struct Instance {
        ViewPluginRef desc;
        std::unique_ptr<PluginValue> value;
    };
    void updateWith(const std::vector<TransactionRef> &transactions, int flags, bool notify, bool inLayout = false);
    void readDecorations(bool docChanged);
    void moveViewport(ViewUpdate &update, const Doc &doc);
    void takeScrollTarget(const std::vector<TransactionRef> &transactions, bool docChanged);
    void callUpdateListeners(const ViewUpdate &update, bool inLayout);
    void takeNewSheets(const EditorState &before);
    void noteDirty(const ViewUpdate &update, const std::vector<RangeSetRef> &oldDecorations);
    void readBlocks();
    void scheduleScroll();
    void dropPlugin(size_t index, const char *step, const std::exception &e);
    // Offers a call to the plug-ins that have the handler, in order, until one answers true.
    bool offerPlugins(const char *step, const std::function<bool(const ViewPlugin &)> &has,
                      const std::function<bool(const ViewPlugin &, PluginValue &)> &call);
    void tellListeners();
    void rebuildPlugins(const std::vector<ViewPluginRef> &specs);
    std::vector<ViewPluginRef> pluginSpecs() const;

    FrameScheduler &_frames;
    Options _options;
    StateRef _state;
    std::vector<Instance> _plugins;
    std::vector<ViewPluginRef> _dropped;
    std::vector<RangeSetRef> _decorationSets;
    std::vector<RangeSetRef> _staticSets;
    std::vector<RangeSetRef> _atomicSets;
    std::optional<std::vector<Value>> _decorationSources;
    BlockStructure _blocks;
    HeightMap _heights;
    bool _updating = false;
    bool _destroyed = false;
    std::vector<int> _dirtyRanges;
    bool _dirtyAll = true;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    std::vector<std::pair<int, std::function<void(const ViewUpdate &)>>> _observers;
    int _nextId = 1;
    std::optional<ChangeDesc> _pendingChanges;
    bool _focusChangePending = false;
    bool _hasFocus = false;
    bool _composing = false;
    std::function<void()> _focusRequest;
    DocRange _viewport;
    std::vector<DocRange> _visible;
    bool _visibleMoved = false; // a change of blocks showed or hid lines: the plug-ins look again
    bool _measureScheduled = false;
    std::vector<std::function<void()>> _measureCallbacks;
    std::vector<const void *> _measureKeys;
    bool _measureRequested = false;
    std::optional<ScrollTarget> _scrollTarget;
    bool _scrollScheduled = false;
    int _scrollAttempts = 0;
    Reveal _reveal;
    std::vector<std::pair<int, Attached>> _attached;
    looks::LookRef _look;
    looks::BrenikTheme _theme;
    HostHooks _hooks;
    std::vector<TextPanel> _panels;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace stelvane::notes::view
