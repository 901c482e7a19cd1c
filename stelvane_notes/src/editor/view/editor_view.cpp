/*
 * Keeps an editor view in step with its state. Transactions enter through update(), and calls
 * without transactions through refresh() or ensureViewport(); both meet in updateWith(), which
 * swaps the state, runs the plug-ins, reads the decorations and then works out which document
 * ranges need building again. Those ranges and the composed changes pile up until a layout
 * collects them with takeDirty() and takeChanges(). Work that must wait for a frame is posted to
 * the scheduler and checks a shared alive flag before it touches the view. A plug-in that throws
 * in a guarded step is dropped, and the view carries on without it.
 */
#include "stelvane_notes/src/editor/view/editor_view.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/state/errors.h"

#include <algorithm>
#include <typeinfo>

namespace stelvane::notes {

// True when a transaction names a selection itself. A selection that merely moved because text
// changed around it does not count.
bool ViewUpdate::selectionSet() const {
    for (const TransactionRef &tr : transactions)
        if (tr->selection())
            return true;
    return false;
}

} // namespace stelvane::notes

namespace stelvane::notes::view {

namespace {

constexpr int kMaxDirtyNumbers = 64; // 32 ranges
// Measured in document positions. With a last range of 10..20, a new range starting at 84 is
// joined to it, while one starting at 85 stands alone.
constexpr int kMergeDistance = 64;
// Stands in for the viewport until a layout asks for real lines through ensureViewport().
constexpr int kFirstViewportLines = 60;
constexpr int kViewportSlack = 24;
// How many lines wider than the request a viewport may be before it is cut down. It must stay
// above twice the slack, or a viewport just made would count as too large on the next call.
constexpr int kViewportGrowth = 144;
// Repeats come on top of the first attempt, so one target is revealed at most four times.
constexpr int kScrollRepeats = 3;

// What an exception may say in the log: the editor's own errors carry fixed
// sentences; anything else may quote the note, so only its kind is named
// (which is why these failures are not logged with logCaught).
QString errorKind(const std::exception &e) {
    if (dynamic_cast<const EditorError *>(&e))
        return QString::fromUtf8(e.what());
    // The argument is a reference to a polymorphic type, so this names the class actually thrown
    // and not std::exception.
    return QString::fromLatin1(typeid(e).name());
}

// Turns the differences found by RangeSet::compareIn into dirty ranges. The values are ignored:
// that something differs over a stretch is reason enough to build it again.
class DirtyDiffer : public RangeComparator {
public:
    explicit DirtyDiffer(EditorView &view) : _view(view) {}
    void compareRange(int from, int to, const Values &, const Values &) override { _view.addDirty(from, to); }
    void comparePoint(int from, int to, const RangeValueRef &, const RangeValueRef &) override {
        _view.addDirty(from, to);
    }
    // An empty range is enough here, because DirtyLines::touches counts both ends as inside.
    void boundChange(int pos) override { _view.addDirty(pos, pos); }

private:
    EditorView &_view;
};

} // namespace

// Runs the callbacks in batches. What a callback posts lands in the next batch, so a callback that
// keeps posting itself stops after the given number of rounds and does not loop for ever.
void ManualFrames::flush(int rounds) {
    for (int i = 0; i < rounds && !_pending.empty(); ++i) {
        auto now = std::move(_pending);
        // A moved-from vector has no promised content, so it is emptied before callbacks post into
        // it.
        _pending.clear();
        for (auto &callback : now)
            callback();
    }
}

const Facet<ViewPluginRef, std::vector<ViewPluginRef>> &viewPlugin() {
    static const auto facet = Facet<ViewPluginRef, std::vector<ViewPluginRef>>::define({
        [](const std::vector<ViewPluginRef> &inputs) {
            // A plug-in brought in by several extensions is made once, at its first place: inputs
            // A, B, A give A, B. plugin() and rebuildPlugins() look entries up by definition and
            // rely on this.
            std::vector<ViewPluginRef> out;
            for (const ViewPluginRef &p : inputs)
                if (std::find(out.begin(), out.end(), p) == out.end())
                    out.push_back(p);
            return out;
        },
        [](const std::vector<ViewPluginRef> &a, const std::vector<ViewPluginRef> &b) { return a == b; },
    });
    return facet;
}

std::shared_ptr<const ViewPlugin> ViewPlugin::define(QString name, Create create, bool decorates,
                                                     std::function<Extension(const ViewPlugin &)> provide,
                                                     PointerDown pointerDown) {
    auto plugin = std::make_shared<ViewPlugin>();
    plugin->pointerDown = std::move(pointerDown);
    plugin->name = std::move(name);
    plugin->create = std::move(create);
    plugin->decorates = decorates;
    plugin->provide = std::move(provide);
    return plugin;
}

// Gives back the same extension for as long as someone still holds it. The cache is weak because
// the extension holds the plug-in, and a strong reference back would keep both alive for ever. The
// lock is held while provide runs, so provide must not ask the same definition for its extension.
Extension ViewPlugin::extension() const {
    const std::lock_guard<std::mutex> locked(_lock);
    if (Extension kept = _extension.lock())
        return kept;
    std::vector<Extension> items;
    if (decorates) {
        const std::weak_ptr<const ViewPlugin> weak = weak_from_this();
        items.push_back(EditorViewLike::decorations().of(DecorationSource(DecorationsFn(
            [weak](const EditorViewLike &v) -> RangeSetRef {
                // The value is looked up in the view at each call. Another kind of view, a plug-in
                // not built yet or one that was dropped gives no decorations instead of an error.
                const auto *view = dynamic_cast<const EditorView *>(&v);
                const auto self = weak.lock();
                PluginValue *value = view && self ? view->plugin(self) : nullptr;
                RangeSetRef set = value ? value->decorations() : nullptr;
                return set ? set : Decoration::none();
            }))));
    }
    if (provide)
        items.push_back(provide(*this));
    // shared_from_this() needs the definition to be owned by a shared_ptr, as define() arranges;
    // on a plain object it throws.
    items.push_back(viewPlugin().of(shared_from_this()));
    Extension made = std::make_shared<ExtensionList>(std::move(items));
    _extension = made;
    return made;
}

bool DirtyLines::touches(int from, int to) const {
    if (all)
        return true;
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
        if (to >= ranges[i] && ranges[i + 1] >= from)
            return true;
    return false;
}

EditorView::EditorView(StateRef state, FrameScheduler &frames, Options options)
    : _frames(frames), _options(options), _state(std::move(state)), _heights(*_state->doc()) {
    // Plug-ins decorate the viewport from their first build on.
    const Doc &doc = *_state->doc();
    _viewport = _options.wholeDocument ? DocRange{0, doc.length()}
                                       : DocRange{0, doc.line(std::min(kFirstViewportLines, doc.lines())).to};
    _visible = {_viewport};
    // This lists the plug-ins with no value yet; the loop below fills them in order. While one is
    // being created, plugin() finds those before it and gives null for those after it.
    rebuildPlugins(pluginSpecs());
    for (size_t i = 0; i < _plugins.size(); ++i) {
        try {
            _plugins[i].value = _plugins[i].desc->create(*this);
        } catch (const std::exception &e) {
            // Erasing moves the next plug-in into this index, so the counter steps back. At index
            // 0 it wraps round, which is defined for unsigned numbers, and ++i brings it back to
            // 0.
            dropPlugin(i--, "create", e);
        }
    }
    readDecorations(true);
    _visibleMoved = false; // the plug-ins were made over the whole viewport
    // The baseline against which noteDirty() compares at the first update.
    _atomicSets = atomicRanges();
}

EditorView::~EditorView() {
    destroy();
}

// May be called more than once; the destructor calls it too. Clearing the alive flag stops
// callbacks already posted to the scheduler, even while the view object itself still exists.
void EditorView::destroy() {
    if (_destroyed)
        return;
    _plugins.clear();
    _destroyed = true;
    // A destroyed view tells no one of anything.
    _listeners.clear();
    _observers.clear();
    *_alive = false;
}

// Plug-ins that failed are left out, so a later change of configuration does not create them again
// in this view.
std::vector<ViewPluginRef> EditorView::pluginSpecs() const {
    std::vector<ViewPluginRef> specs = _state->facet(viewPlugin());
    std::erase_if(specs, [&](const ViewPluginRef &p) {
        return std::find(_dropped.begin(), _dropped.end(), p) != _dropped.end();
    });
    return specs;
}

// Keeps the value, and with it the plug-in's own state, where the definition is already running,
// and follows the order of the new list. New definitions get an empty value, which updateWith()
// fills by calling create.
void EditorView::rebuildPlugins(const std::vector<ViewPluginRef> &specs) {
    std::vector<Instance> next;
    for (const ViewPluginRef &desc : specs) {
        auto it = std::find_if(_plugins.begin(), _plugins.end(),
                               [&](const Instance &i) { return i.desc == desc && i.value; });
        if (it != _plugins.end())
            next.push_back(std::move(*it));
        else
            next.push_back({desc, nullptr});
    }
    _plugins = std::move(next); // values of plug-ins that left are destroyed here
}

// The pointer is borrowed. It is good until the plug-in leaves the configuration, is dropped or
// the view is destroyed, so look it up again after anything that may dispatch.
PluginValue *EditorView::plugin(const ViewPluginRef &plugin) const {
    for (const Instance &i : _plugins)
        if (i.desc == plugin)
            return i.value.get();
    return nullptr;
}

void EditorView::tellListeners() {
    // A copy, so that a listener may add or remove listeners while the loop runs. One removed
    // during the round is still called in that round.
    const auto listeners = _listeners;
    for (const auto &[id, listener] : listeners) {
        try {
            listener();
        } catch (const std::exception &e) {
            devLog(u"editor", QStringLiteral("view listener failed (%1)").arg(errorKind(e)));
        }
    }
}

// Offered in plug-in order; the first handler to return true ends the search.
bool EditorView::pointerDown(const PointerPress &press) {
    return offerPlugins(
        "pointerDown", [](const ViewPlugin &p) { return bool(p.pointerDown); },
        [&](const ViewPlugin &p, PluginValue &value) { return p.pointerDown(value, press, *this); });
}

bool EditorView::pasteHandled(const QString &text) {
    return offerPlugins(
        "paste", [](const ViewPlugin &p) { return bool(p.paste); },
        [&](const ViewPlugin &p, PluginValue &value) { return p.paste(value, text, *this); });
}

bool EditorView::offerPlugins(const char *step, const std::function<bool(const ViewPlugin &)> &has,
                              const std::function<bool(const ViewPlugin &, PluginValue &)> &call) {
    if (_destroyed)
        return false;
    // A handler may dispatch and so remake the plug-ins: go by a snapshot of
    // the definitions and find each one's value again.
    std::vector<ViewPluginRef> handlers;
    for (const Instance &i : _plugins)
        if (has(*i.desc))
            handlers.push_back(i.desc);
    for (const ViewPluginRef &desc : handlers) {
        // An earlier handler may have destroyed the view.
        if (_destroyed)
            return false;
        const auto it = std::find_if(_plugins.begin(), _plugins.end(), [&](const Instance &i) { return i.desc == desc; });
        if (it == _plugins.end() || !it->value)
            continue;
        try {
            if (call(*desc, *it->value))
                return true;
        } catch (const std::exception &e) {
            // The index is searched for anew, since the handler may have changed the list before
            // it threw.
            for (size_t j = 0; j < _plugins.size(); ++j)
                if (_plugins[j].desc == desc) {
                    dropPlugin(j, step, e);
                    break;
                }
            // After a failure the remaining handlers are not asked, and the caller sees the event
            // as not handled.
            return false;
        }
    }
    return false;
}

std::optional<int> EditorView::posAtCoords(QPointF point, bool precise) const {
    return _hooks.posAtCoords ? _hooks.posAtCoords(point, precise) : std::nullopt;
}

// Widens the range by 8 units on all sides to make it easier to hit: a box at 100, 40 of 20 by 10
// becomes one at 92, 32 of 36 by 26. Without a hook the rectangle is empty.
QRectF EditorView::tapsRange(int from, int to) const {
    if (!_hooks.coordsOfRange)
        return {};
    return _hooks.coordsOfRange(from, to).adjusted(-8, -8, 8, 8);
}

void EditorView::haptic(const QString &kind) const {
    if (_hooks.haptic)
        _hooks.haptic(kind);
}

// The class name is the panel's identity, so showing one again replaces its title and text. If the
// same panel is already last, nothing changes and the listeners are not told.
void EditorView::showTextPanel(const QString &className, const QString &title, const QString &text) {
    // Shown again, a panel moves to the end.
    const TextPanel panel{className, title, text};
    if (!_panels.empty() && _panels.back() == panel)
        return;
    std::erase_if(_panels, [&](const TextPanel &p) { return p.className == className; });
    _panels.push_back(panel);
    tellListeners();
}

void EditorView::closeTextPanel(const QString &className) {
    if (std::erase_if(_panels, [&](const TextPanel &p) { return p.className == className; }) > 0)
        tellListeners();
}

QStringList EditorView::openPanels() const {
    QStringList out;
    for (const TextPanel &p : _panels)
        out.push_back(p.className);
    return out;
}

// Callers that loop over the plug-ins must step their index back, as the following entries move
// down by one. Everything is marked dirty because the plug-in's decorations go away with it.
void EditorView::dropPlugin(size_t index, const char *step, const std::exception &e) {
    // A copy, because the erase below destroys the entry it comes from.
    const ViewPluginRef desc = _plugins[index].desc;
    devLog(u"editor", QStringLiteral("view plug-in %1 failed in %2 (%3), dropped")
                             .arg(desc->name, QString::fromLatin1(step), errorKind(e)));
    _dropped.push_back(desc);
    _plugins.erase(_plugins.begin() + long(index));
    markAllDirty();
}

// Transactions must form a chain that starts at the state the view holds. Just the first link is
// checked here; the caller answers for the rest. A call from inside an update throws, while a call
// on a destroyed view does nothing.
void EditorView::update(const std::vector<TransactionRef> &transactions) {
    if (_destroyed)
        return;
    if (_updating)
        throw StateError(QStringLiteral("Calls to EditorView.update are not allowed while an update is in progress"));
    if (transactions.empty())
        return;
    if (transactions.front()->startState() != _state)
        throw RangeError(
            QStringLiteral("Trying to update state with a transaction that doesn't start from the previous state."));
    updateWith(transactions, 0, true);
}

// Unlike update(), a call during a running update is ignored without an error, and its flags are
// not kept for later.
void EditorView::refresh(int flags, bool notify) {
    if (_destroyed || _updating)
        return;
    updateWith({}, flags, notify);
}

// The document changed: the changes are kept for the layout, the heights
// follow them, and the viewport maps through them.
void EditorView::moveViewport(ViewUpdate &update, const Doc &doc) {
    // Edits add up until takeChanges() is called, so the layout can map from the document it last
    // built to the current one in a single step.
    _pendingChanges = _pendingChanges ? _pendingChanges->composeDesc(update.changes.desc())
                                      : update.changes.desc();
    // Needs the old document as well as the new one, so this has to run before updateWith()
    // replaces _state.
    _heights.applyChanges(update.changes, *_state->doc(), doc);
    DocRange next;
    if (_options.wholeDocument) {
        next = {0, doc.length()};
    } else {
        // The start leans backward and the end forward, so text inserted right at an edge falls
        // inside: with a viewport of 10..20, five characters inserted at 20 move the end to 25.
        // Both are then widened to whole lines.
        next.from = doc.lineAt(update.changes.mapPos(_viewport.from, -1)).from;
        next.to = doc.lineAt(update.changes.mapPos(_viewport.to, 1)).to;
    }
    if (!(next == _viewport))
        update.flags |= ViewUpdate::viewport;
    _viewport = next;
}

// The last transaction that asks to scroll sets the target; the document may have shrunk under it.
void EditorView::takeScrollTarget(const std::vector<TransactionRef> &transactions, bool docChanged) {
    for (const TransactionRef &tr : transactions) {
        if (tr->scrollIntoView()) {
            // Without a selection of its own, the transaction scrolls to the old main selection
            // carried through its changes.
            const SelectionRange range = tr->selection() ? tr->selection()->main()
                                                         : tr->startState()->selection().main().map(tr->changes());
            _scrollTarget = ScrollTarget{range};
        }
        // Effects are read after the flag, so an explicit target wins over the selection within
        // the same transaction.
        for (const StateEffect &effect : tr->effects())
            if (effect.is(scrollIntoViewEffect()))
                _scrollTarget = unbox<ScrollTarget>(effect.value());
    }
    if (_scrollTarget && docChanged) {
        // A target reaching past the end becomes a cursor at the end: 90..95 in a document of
        // length 80 becomes 80.
        if (_scrollTarget->range.to() > _state->doc()->length()) {
            ScrollTarget clipped = *_scrollTarget;
            clipped.range = EditorSelection::cursor(_state->doc()->length());
            _scrollTarget = clipped;
        }
    }
}

// The state's update listeners, after the frame when the update came in a layout.
void EditorView::callUpdateListeners(const ViewUpdate &update, bool inLayout) {
    const auto &updateListeners = _state->facet(updateListener());
    if (!updateListeners.empty() && !update.empty()) {
        // The update and the listener list are captured by value, since a posted call runs after
        // this method has returned and after its arguments are gone.
        auto callAll = [this, update, updateListeners] {
            for (size_t i = 0; i < updateListeners.size(); ++i) {
                try {
                    updateListeners[i](update);
                } catch (const std::exception &e) {
                    devLog(u"editor", QStringLiteral("update listener failed (%1)").arg(errorKind(e)));
                    markAllDirty();
                }
            }
        };
        if (inLayout) {
            std::weak_ptr<bool> alive = _alive;
            _frames.postFrame([alive, callAll] {
                if (auto a = alive.lock(); a && *a)
                    callAll();
            });
        } else {
            callAll();
        }
    }
}

// The order matters. The state is swapped before the plug-ins run, so they read the new one;
// decorations are read after the plug-ins, because plug-in decorations come from their values;
// dirty ranges come last, as they compare old sets with new. Sheets, listeners and docViewUpdate
// follow once the updating flag is restored.
void EditorView::updateWith(const std::vector<TransactionRef> &transactions, int flags, bool notify, bool inLayout) {
    if (_destroyed)
        return;
    const bool wasUpdating = _updating;
    _updating = true;
    ViewUpdate update;
    try {
        // With no transactions the state stays as it is and the update carries flags alone.
        const StateRef newState = transactions.empty() ? _state : transactions.back()->state();
        const std::vector<RangeSetRef> oldDecorations = _decorationSets;
        update.view = this;
        update.startState = _state;
        update.state = newState;
        update.transactions = transactions;
        update.changes = ChangeSet::emptyOf(_state->doc()->length());
        // The first real change replaces the empty placeholder, and later ones are composed onto
        // it.
        bool first = true;
        for (const TransactionRef &tr : transactions) {
            if (tr->changes().empty())
                continue;
            update.changes = first ? tr->changes() : update.changes.compose(tr->changes());
            first = false;
        }
        // The ranges kept are those in the new document, which is also what the dirty ranges are
        // counted in.
        update.changes.iterChangedRanges(
            [&](int, int, int fromB, int toB) { update.changedRanges.push_back({fromB, toB}); });
        update.flags = flags | (_focusChangePending ? ViewUpdate::focus : 0);
        // Taken once. A focus change that arrives after this point waits for the next update.
        _focusChangePending = false;

        const bool docChanged = update.docChanged();
        if (docChanged)
            moveViewport(update, *newState->doc());
        _state = newState;
        if (docChanged)
            _visible = visibleIn(_viewport);

        takeScrollTarget(transactions, docChanged);

        const auto &oldSpecs = update.startState->facet(viewPlugin());
        const auto &newSpecs = _state->facet(viewPlugin());
        // Comparing addresses first spares the comparison of the lists when the facet value is the
        // same object.
        if (&oldSpecs != &newSpecs && oldSpecs != newSpecs)
            rebuildPlugins(pluginSpecs());
        for (size_t i = 0; i < _plugins.size(); ++i) {
            try {
                // A plug-in made now already sees the new state, so it does not get this update as
                // well.
                if (!_plugins[i].value)
                    _plugins[i].value = _plugins[i].desc->create(*this);
                else
                    _plugins[i].value->update(update);
            } catch (const std::exception &e) {
                dropPlugin(i--, "update", e);
            }
        }
        readDecorations(docChanged);
        noteDirty(update, oldDecorations);
        // Observers run while the updating flag is still set, so one that calls update() gets a
        // StateError. Their exceptions are not caught one by one as those of listeners are: they
        // reach the caller, with the new state already in place.
        const auto observers = _observers;
        for (const auto &[id, observer] : observers)
            observer(update);
    } catch (...) {
        // Without this, one exception would leave the view refusing further updates.
        _updating = wasUpdating;
        throw;
    }
    _updating = wasUpdating;
    // Has to wait until the flag is restored: it may call setLook(), whose refresh() does nothing
    // during an update.
    takeNewSheets(*update.startState);

    if (notify) {
        const auto listeners = _listeners;
        for (const auto &[id, listener] : listeners) {
            try {
                listener();
            } catch (const std::exception &e) {
                devLog(u"editor", QStringLiteral("view listener failed (%1)").arg(errorKind(e)));
                markAllDirty();
            }
        }
    }
    for (size_t i = 0; i < _plugins.size(); ++i) {
        if (!_plugins[i].value)
            continue;
        try {
            _plugins[i].value->docViewUpdate();
        } catch (const std::exception &e) {
            dropPlugin(i--, "docViewUpdate", e);
        }
    }
    callUpdateListeners(update, inLayout);
    if (_scrollTarget)
        scheduleScroll();
    // Left to the outermost update. The flag is cleared before the extra pass, so that pass does
    // not set off another unless blocks move again.
    if (!wasUpdating && _visibleMoved && !_destroyed) {
        // Lines a block no longer hides were never decorated: the plug-ins see them now.
        _visibleMoved = false;
        updateWith({}, ViewUpdate::viewport, notify, inLayout);
    }
}

// Extensions brought or took look sheets or editor attributes with the new
// state: the look is built again from them, the host's own sheets kept after them.
void EditorView::takeNewSheets(const EditorState &before) {
    if (!_look || _destroyed)
        return;
    const FacetList<looks::LookSheetRef> &old = before.facet(looks::lookSheets());
    const FacetList<looks::LookSheetRef> &now = _state->facet(looks::lookSheets());
    const bool sameSheets = &old == &now || state::sameArray(old.items, now.items);
    const bool sameAttrs = before.facet(EditorViewLike::editorAttributes()) ==
                           _state->facet(EditorViewLike::editorAttributes());
    if (sameSheets && sameAttrs)
        return;
    // The built list is read as one leading sheet, then those from the extensions, then the
    // host's. With two extension sheets before and four built, the first three are skipped and the
    // last is kept as the host's. The minimum guards against a shorter list.
    const std::vector<looks::LookSheetRef> &built = _look->sheets();
    const size_t own = std::min(built.size(), 1 + old.size());
    const std::vector<looks::LookSheetRef> extra(built.begin() + long(own), built.end());
    setLook(std::make_shared<looks::Look>(_look->env(), looks::sheetsOf(*_state, extra)));
}

// Sets given directly are also gathered in _staticSets, the sole input to readBlocks().
// Decorations made by a function of the view therefore do not change which lines are blocks.
void EditorView::readDecorations(bool docChanged) {
    const auto &sources = _state->facet(decorations());
    std::vector<RangeSetRef> sets, statics;
    for (size_t i = 0; i < sources.size(); ++i) {
        const DecorationSource &source = sources[i];
        if (const auto *set = std::get_if<RangeSetRef>(&source)) {
            // A missing set given directly is an error that ends the update, whereas a function
            // that fails or gives nothing counts as no decorations.
            if (!*set)
                throw ArgumentError(QStringLiteral("source"),
                                    QStringLiteral("A decorations input is a DecorationSet or a function from the "
                                                   "view to one"));
            sets.push_back(*set);
            statics.push_back(*set);
        } else {
            const auto &fn = std::get<DecorationsFn>(source);
            RangeSetRef made;
            try {
                made = fn ? fn(*this) : nullptr;
            } catch (const std::exception &e) {
                devLog(u"editor", QStringLiteral("decorations source failed (%1)").arg(errorKind(e)));
                markAllDirty();
            }
            // The empty set holds the place, so the position of a set still matches that of its
            // source.
            sets.push_back(made ? made : Decoration::none());
        }
    }
    _decorationSets = std::move(sets);
    const bool staticChanged = statics != _staticSets;
    _staticSets = std::move(statics);
    if (docChanged || staticChanged)
        readBlocks();
}

namespace {

// The lines of each entry that a block replaces, in line order.
std::vector<std::pair<int, int>> replacedLines(const BlockStructure &blocks) {
    std::vector<std::pair<int, int>> out;
    for (auto it = blocks.entries.cbegin(); it != blocks.entries.cend(); ++it)
        if (it->replace)
            out.emplace_back(it.key(), blocks.lastLineOf(it.key()));
    // Sorted so that two structures compare equal whatever order their entries are walked in.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void EditorView::readBlocks() {
    BlockStructure next = BlockStructure::compute(*_state->doc(), _staticSets);
    if (next.isEmpty() && _blocks.isEmpty())
        return;
    const Doc &doc = *_state->doc();
    _blocks.forEachCovered([&](int first, int last) {
        // The old blocks may reach past the end of a document that has become shorter, hence the
        // second bound. Lines that stand on their own in the new structure get a height from their
        // length again.
        for (int n = first; n <= last && n <= doc.lines(); ++n)
            if (next.entryOf(n) == n)
                _heights.uncover(n, doc.line(n).length());
    });
    next.forEachCovered([&](int first, int last) { _heights.cover(first, last); });
    // Lines a block hides or shows now that it did not before: what the
    // plug-ins decorated over the visible ranges no longer covers them. An
    // edit that only moves the blocks changes nothing here.
    if (replacedLines(next) != replacedLines(_blocks))
        _visibleMoved = true;
    // Swapped in after the comparisons above, which need the old blocks, and before visibleIn(),
    // which reads the new ones.
    _blocks = std::move(next);
    _visible = visibleIn(_viewport);
}

std::vector<RangeSetRef> EditorView::atomicRanges() const {
    std::vector<RangeSetRef> out;
    const auto &fns = _state->facet(EditorViewLike::atomicRanges());
    for (size_t i = 0; i < fns.size(); ++i)
        if (fns[i])
            out.push_back(fns[i](*this));
    return out;
}

// Chooses between comparing old and new range sets and marking everything. Comparing needs the
// same number of sources, with changed ones being plain sets on both sides; a different function,
// a new look or no earlier list to compare with marks everything.
void EditorView::noteDirty(const ViewUpdate &update, const std::vector<RangeSetRef> &oldDecorations) {
    const auto &sources = _state->facet(decorations());
    std::vector<Value> raw = sources.items;
    const std::vector<RangeSetRef> oldAtomic = _atomicSets;
    _atomicSets = atomicRanges();
    bool keepShape = _decorationSources && _decorationSources->size() == raw.size();
    for (size_t i = 0; keepShape && i < raw.size(); ++i) {
        const Value &a = (*_decorationSources)[i], &b = raw[i];
        if (a == b)
            continue;
        keepShape = std::holds_alternative<RangeSetRef>(unbox<DecorationSource>(a)) &&
                    std::holds_alternative<RangeSetRef>(unbox<DecorationSource>(b));
    }
    _decorationSources = std::move(raw);
    // The baselines above are renewed even when everything is dirty already; otherwise the next
    // update would compare with stale sets.
    if (_dirtyAll)
        return;
    if (keepShape && !(update.flags & ViewUpdate::look) && oldDecorations.size() == _decorationSets.size() &&
        oldAtomic.size() == _atomicSets.size()) {
        const bool docChanged = update.docChanged();
        if (docChanged) {
            // Ranges left from earlier updates are moved into the new document first, so that they
            // and the ones added next are counted in the same positions.
            for (size_t i = 0; i + 1 < _dirtyRanges.size(); i += 2) {
                _dirtyRanges[i] = update.changes.mapPos(_dirtyRanges[i], -1);
                _dirtyRanges[i + 1] = update.changes.mapPos(_dirtyRanges[i + 1], 1);
            }
            for (const ViewUpdate::Changed &c : update.changedRanges)
                addDirty(c.from, c.to);
        }
        const std::optional<DocRange> stretch = builtStretch();
        // Nothing is built yet, so there is nothing to compare. The edited ranges have been noted
        // above all the same.
        if (!stretch)
            return;
        DirtyDiffer differ(*this);
        if (docChanged || oldDecorations != _decorationSets)
            RangeSet::compareIn(oldDecorations, _decorationSets, update.changes.desc(), differ, stretch->from,
                                stretch->to);
        if (oldAtomic == _atomicSets && !docChanged)
            return;
        RangeSet::compareIn(oldAtomic, _atomicSets, update.changes.desc(), differ, stretch->from, stretch->to);
        return;
    }
    markAllDirty();
}

// Joins a range to the last one where they are near, and otherwise appends it. After 10..20, the
// range 50..60 gives 10..60, while 5..6 is stored apart, so the list need not be in order.
void EditorView::addDirty(int from, int to) {
    if (_dirtyAll)
        return;
    if (_dirtyRanges.size() >= 2) {
        int &lastFrom = _dirtyRanges[_dirtyRanges.size() - 2];
        int &lastTo = _dirtyRanges.back();
        if (from >= lastFrom && from <= lastTo + kMergeDistance) {
            lastTo = std::max(lastTo, to);
            return;
        }
    }
    if (_dirtyRanges.size() < kMaxDirtyNumbers) {
        _dirtyRanges.push_back(from);
        _dirtyRanges.push_back(to);
        return;
    }
    // The list is full: the 33rd separate range folds them all into one from the lowest start to
    // the highest end. That may build too much but does not miss a line.
    int low = from, high = to;
    for (size_t i = 0; i + 1 < _dirtyRanges.size(); i += 2) {
        low = std::min(low, _dirtyRanges[i]);
        high = std::max(high, _dirtyRanges[i + 1]);
    }
    _dirtyRanges = {low, high};
}

// From here until takeDirty(), single ranges are not recorded, as they would add nothing.
void EditorView::markAllDirty() {
    _dirtyAll = true;
    _dirtyRanges.clear();
}

// Hands the ranges over and empties the store, so a second caller gets nothing until something new
// is marked.
DirtyLines EditorView::takeDirty() {
    if (_dirtyAll) {
        _dirtyAll = false;
        _dirtyRanges.clear();
        return DirtyLines{true, {}};
    }
    if (_dirtyRanges.empty())
        return DirtyLines{};
    DirtyLines out{false, _dirtyRanges};
    _dirtyRanges.clear();
    return out;
}

std::optional<ChangeDesc> EditorView::takeChanges() {
    auto out = std::move(_pendingChanges);
    // A moved-from optional still counts as holding a value, so it is reset by hand.
    _pendingChanges.reset();
    return out;
}

// Listeners, observers and attached items draw their ids from one counter, which is why
// removeListener() can look in two lists without hitting the wrong entry.
int EditorView::addListener(std::function<void()> listener) {
    const int id = _nextId++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void EditorView::removeListener(int id) {
    const auto it = std::find_if(_listeners.begin(), _listeners.end(), [id](const auto &l) { return l.first == id; });
    if (it != _listeners.end())
        _listeners.erase(it);
    std::erase_if(_observers, [id](const auto &o) { return o.first == id; });
}

int EditorView::addUpdateObserver(std::function<void(const ViewUpdate &)> observer) {
    const int id = _nextId++;
    _observers.emplace_back(id, std::move(observer));
    return id;
}

int EditorView::attach(Attached item) {
    const int id = _nextId++;
    _attached.emplace_back(id, std::move(item));
    return id;
}

void EditorView::detach(int id) {
    std::erase_if(_attached, [id](const auto &a) { return a.first == id; });
}

// One stretch from the lowest start to the highest end of what the attached items have built, gaps
// included: 0..100 and 500..600 give 0..600. Empty when no item reports a span.
std::optional<DocRange> EditorView::builtStretch() const {
    std::optional<DocRange> out;
    for (const auto &[id, item] : _attached) {
        const auto span = item.span ? item.span() : std::nullopt;
        if (!span)
            continue;
        out = out ? DocRange{std::min(out->from, span->from), std::max(out->to, span->to)} : *span;
    }
    if (!out)
        return out;
    // Spans are in positions of the document last laid out, so they are carried through the
    // changes the layout has not taken yet.
    if (_pendingChanges) {
        out->from = _pendingChanges->mapPos(std::min(out->from, _pendingChanges->length()), -1);
        out->to = _pendingChanges->mapPos(std::min(out->to, _pendingChanges->length()), 1);
    }
    const int length = _state->doc()->length();
    out->from = std::min(out->from, length);
    out->to = std::min(out->to, length);
    return out;
}

std::vector<DocRange> EditorView::visibleIn(DocRange range) const {
    if (_blocks.isEmpty())
        return {range};
    const Doc &doc = *_state->doc();
    const int startLine = doc.lineAt(range.from).number, endLine = doc.lineAt(range.to).number;
    QList<int> lines;
    for (auto it = _blocks.entries.cbegin(); it != _blocks.entries.cend(); ++it)
        if (it.key() <= endLine && _blocks.lastLineOf(it.key()) >= startLine)
            lines.append(it.key());
    std::sort(lines.begin(), lines.end());
    std::vector<DocRange> out;
    int cursor = range.from;
    for (int line : lines) {
        const EntryInfo &info = *_blocks.entries.constFind(line);
        if (!info.replace)
            continue;
        if (cursor < info.replace->from)
            out.push_back({cursor, std::min(info.replace->from, range.to)});
        // The maximum keeps the cursor from going back when one replaced part lies inside another.
        cursor = std::max(cursor, info.replace->to);
    }
    // A range hidden completely still gives one empty range at its end, so callers find at least
    // one entry.
    if (cursor < range.to || out.empty())
        out.push_back({std::min(cursor, range.to), range.to});
    return out;
}

// Called by a layout with the lines it needs; the answer says whether the viewport was moved. The
// bounds are clamped to the document, so any line numbers will do.
bool EditorView::ensureViewport(int firstLine, int lastLine) {
    if (_options.wholeDocument || _destroyed)
        return false;
    const Doc &doc = *_state->doc();
    const int count = doc.lines();
    const int first = std::clamp(firstLine, 1, count);
    int last = std::clamp(lastLine, first, count);
    // If the last line starts a block, the block is taken in as a whole.
    last = std::clamp(_blocks.lastLineOf(last), first, count);
    const int startPos = doc.line(first).from, endPos = doc.line(last).to;
    const int vFrom = doc.lineAt(_viewport.from).number, vTo = doc.lineAt(_viewport.to).number;
    if (startPos >= _viewport.from && endPos <= _viewport.to && last - first + kViewportGrowth >= vTo - vFrom)
        return false;
    const DocRange next{doc.line(std::max(first - kViewportSlack, 1)).from,
                        doc.line(std::min(last + kViewportSlack, count)).to};
    if (next == _viewport)
        return false;
    _viewport = next;
    _visible = visibleIn(_viewport);
    // Listeners are not told, since the layout is the one asking, and the state's update listeners
    // are put off until after the frame.
    updateWith({}, ViewUpdate::viewport | ViewUpdate::viewportInLayout, false, true);
    return true;
}

// Several calls before the frame lead to one update, which tells plug-ins and listeners that
// heights changed.
void EditorView::measured() {
    if (_measureScheduled)
        return;
    _measureScheduled = true;
    std::weak_ptr<bool> alive = _alive;
    _frames.postFrame([this, alive] {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        _measureScheduled = false;
        if (!_updating)
            updateWith({}, ViewUpdate::heights, true);
    });
}

// A second request with the same key replaces the first callback but keeps its place. Without a
// key the callbacks are simply added.
void EditorView::requestMeasure(std::function<void()> run, const void *key) {
    const auto it = key ? std::find(_measureKeys.begin(), _measureKeys.end(), key) : _measureKeys.end();
    if (it != _measureKeys.end())
        _measureCallbacks[size_t(it - _measureKeys.begin())] = std::move(run);
    else {
        _measureCallbacks.push_back(std::move(run));
        // Keys and callbacks are matched by index, so the two lists have to grow and be cleared
        // together.
        _measureKeys.push_back(key);
    }
    if (_measureRequested)
        return;
    _measureRequested = true;
    std::weak_ptr<bool> alive = _alive;
    _frames.postFrame([this, alive] {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        // The flag and both lists are cleared before the callbacks run, so a callback can ask for
        // another measure, which goes to a later frame.
        _measureRequested = false;
        auto callbacks = std::move(_measureCallbacks);
        _measureCallbacks.clear();
        _measureKeys.clear();
        for (auto &callback : callbacks)
            callback();
    });
    _frames.requestFrame();
}

void EditorView::scrollIntoView(ScrollTarget target) {
    _scrollTarget = std::move(target);
    scheduleScroll();
}

void EditorView::scheduleScroll() {
    if (_scrollScheduled)
        return;
    _scrollScheduled = true;
    std::weak_ptr<bool> alive = _alive;
    _frames.postFrame([this, alive] {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        _scrollScheduled = false;
        if (!_scrollTarget)
            return;
        // With nobody to do the scrolling, the target is forgotten instead of being kept for
        // later.
        if (!_reveal) {
            _scrollTarget.reset();
            return;
        }
        // The sides take the largest inset given, not the sum: tops of 10 and 24 give 24.
        ScrollInsets margins{0.0, 0.0, 0.0, 0.0};
        const auto &fns = _state->facet(scrollMargins());
        for (size_t i = 0; i < fns.size(); ++i) {
            const auto insets = fns[i] ? fns[i](*this) : std::nullopt;
            if (!insets)
                continue;
            auto widen = [](std::optional<double> &side, const std::optional<double> &other) {
                if (other)
                    side = std::max(side.value_or(0), *other);
            };
            widen(margins.left, insets->left);
            widen(margins.top, insets->top);
            widen(margins.right, insets->right);
            widen(margins.bottom, insets->bottom);
        }
        ScrollTarget target = *_scrollTarget;
        // Checked again here, because a target set through scrollIntoView() has not been through
        // takeScrollTarget().
        if (target.range.to() > _state->doc()->length())
            target.range = EditorSelection::cursor(_state->doc()->length());
        // A true answer asks for another try in a later frame. The count limits this, so a layout
        // that does not settle cannot keep the view scrolling.
        if (_reveal(target, margins) && _scrollAttempts < kScrollRepeats) {
            ++_scrollAttempts;
            scheduleScroll();
            _frames.requestFrame();
            return;
        }
        _scrollAttempts = 0;
        _scrollTarget.reset();
    });
    _frames.requestFrame();
}

// During an update the change is merely noted, and a later update reports it. Otherwise it goes
// out at once, in a transaction if the state's reports give effects, or else in an update that
// carries just the flag.
void EditorView::setFocused(bool focused) {
    if (_destroyed || focused == _hasFocus)
        return;
    _hasFocus = focused;
    _focusChangePending = true;
    if (_updating)
        return;
    TransactionSpec told;
    const auto &reports = _state->facet(EditorViewLike::focusChangeEffect());
    for (size_t i = 0; i < reports.size(); ++i)
        if (std::optional<StateEffect> effect = reports[i](*_state, focused))
            told.effects.push_back(std::move(*effect));
    if (!told.effects.empty())
        dispatch(told);
    else
        updateWith({}, 0, true);
}

void EditorView::setLook(looks::LookRef look) {
    if (look == _look || _destroyed)
        return;
    // The editor's attributes, where extensions give them, are the environment's.
    if (const AttributeMap &attrs = _state->facet(EditorViewLike::editorAttributes()); attrs != look->env().attrs)
        look = std::make_shared<looks::Look>(look->env().withAttrs(attrs), look->sheets());
    _look = std::move(look);
    _theme = looks::BrenikTheme::of(_look->env());
    markAllDirty();
    const auto root = _look->root();
    // The base line height follows the root style, and heights known so far are invalidated before
    // the refresh, so plug-ins that run in it do not work with the old look's numbers.
    _heights.lineHeight = root->run->lineAscent + root->run->lineDescent;
    _heights.invalidate(-1);
    refresh(ViewUpdate::look, false);
}

void EditorView::fontsChanged() {
    if (_destroyed)
        return;
    // Plug-ins hear of the fonts before the refresh, so whatever they discard is already gone when
    // their update runs.
    for (const Instance &i : _plugins)
        if (i.value)
            i.value->fontsChanged();
    refresh(0);
}

void EditorView::focus() {
    if (_focusRequest)
        _focusRequest();
}

} // namespace stelvane::notes::view
