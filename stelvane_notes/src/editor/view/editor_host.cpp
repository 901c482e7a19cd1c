#include "stelvane_notes/src/editor/view/editor_host.h"

#include "stelvane_notes/src/editor/view/inline_children.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"

#include "stelvane_notes/src/editor/commands/keymaps.h"
#include "stelvane_notes/src/editor/view/input/edge_scroll.h"
#include "stelvane_notes/src/editor/view/input/key_shortcuts.h"
#include "stelvane_notes/src/editor/commands/markdown_commands.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/state/undo_slot.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/src/editor/view/motion.h"
#include "stelvane_notes/src/editor/view/semantics/line_accessible.h"
#include "stelvane_notes/src/editor/view/text_panel_band.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/key_route.h"
#include "stelvane_notes/src/editor/state/char.h"
#include "stelvane_notes/src/editor/commands/deletion.h"
#include "stelvane_notes/src/editor/commands/feel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineF>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>

namespace stelvane::notes::view {

WidgetFrames::WidgetFrames(QWidget *widget) : _widget(widget) {}

void WidgetFrames::postFrame(std::function<void()> callback) {
    _pending.push_back(std::move(callback));
    requestFrame();
}

void WidgetFrames::requestFrame() {
    if (_widget)
        _widget->update();
}

void WidgetFrames::painted() {
    if (_posted || _pending.empty())
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        _posted = false;
        auto now = std::move(_pending);
        _pending.clear();
        for (auto &callback : now)
            callback();
    });
}

QString keyNameOf(int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    QString name;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: name = QStringLiteral("Enter"); break;
    case Qt::Key_Backspace: name = QStringLiteral("Backspace"); break;
    case Qt::Key_Delete: name = QStringLiteral("Delete"); break;
    case Qt::Key_Left: name = QStringLiteral("ArrowLeft"); break;
    case Qt::Key_Right: name = QStringLiteral("ArrowRight"); break;
    case Qt::Key_Up: name = QStringLiteral("ArrowUp"); break;
    case Qt::Key_Down: name = QStringLiteral("ArrowDown"); break;
    case Qt::Key_Home: name = QStringLiteral("Home"); break;
    case Qt::Key_End: name = QStringLiteral("End"); break;
    case Qt::Key_PageUp: name = QStringLiteral("PageUp"); break;
    case Qt::Key_PageDown: name = QStringLiteral("PageDown"); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: name = QStringLiteral("Tab"); break;
    case Qt::Key_Escape: name = QStringLiteral("Escape"); break;
    case Qt::Key_Space: name = QStringLiteral("Space"); break;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            name = QChar(u'a' + (key - Qt::Key_A));
        else if (key >= Qt::Key_0 && key <= Qt::Key_9)
            name = QChar(u'0' + (key - Qt::Key_0));
        else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
        else if (text.size() == 1 && text[0].isPrint())
            name = text;
        else
            return QString();
    }
    QString prefix;
    if (modifiers & Qt::ShiftModifier)
        prefix += QStringLiteral("Shift-");
    if (modifiers & Qt::MetaModifier)
        prefix += QStringLiteral("Meta-");
    if (modifiers & Qt::ControlModifier)
        prefix += QStringLiteral("Ctrl-");
    if (modifiers & Qt::AltModifier)
        prefix += QStringLiteral("Alt-");
    return prefix + name;
}

namespace {

// How far moving letters reach past their line (blurs, glows, bends): a
// line is painted for an exposed part this near, and a line's repaint
// takes this much around it.
constexpr double kLetterReach = 96;

bool sameRow(const QRectF &a, const QRectF &b) { return std::abs(a.center().y() - b.center().y()) < 1; }

// The laid-out position under a point of the view, with the side of the
// visual line it was found on (a wrap ends one line and starts the next).
std::optional<SelectionRange> cursorAt(EditorView &view, QPointF point, int goal) {
    const auto pos = view.posAtCoords(point, false);
    if (!pos)
        return std::nullopt;
    const auto before = view.coordsAtPos(*pos, -1), after = view.coordsAtPos(*pos, 1);
    const double y = point.y();
    const int assoc =
        !before || (after && std::abs(after->center().y() - y) <= std::abs(before->center().y() - y)) ? 1 : -1;
    return EditorSelection::cursor(*pos, assoc, std::nullopt, goal);
}

std::optional<BlockSpec> replacing(const BlockStructure &blocks, int entry) {
    const auto it = blocks.entries.constFind(entry);
    if (it == blocks.entries.cend() || !it->replace)
        return std::nullopt;
    return it->replace;
}

// The first line of the entry after (or before) entry e, if any.
std::optional<int> nextEntry(const BlockStructure &blocks, const Doc &doc, int e, bool forward) {
    if (forward) {
        const int n = blocks.lastLineOf(e) + 1;
        return n <= doc.lines() ? std::optional<int>(n) : std::nullopt;
    }
    return e > 1 ? std::optional<int>(blocks.entryOf(e - 1)) : std::nullopt;
}

// Into entry n from above (forward) or below: a drawn block's edge, else
// the goal x on its first or last visual line, else by column.
SelectionRange intoEntry(EditorView &view, const EditorState &state, int n, bool forward, const SelectionRange &range,
                         int goal) {
    const Doc &doc = *state.doc();
    if (const auto block = replacing(view.blockStructure(), n))
        return forward ? EditorSelection::cursor(block->from, 1, std::nullopt, goal)
                       : EditorSelection::cursor(block->to, -1, std::nullopt, goal);
    const Line target = doc.line(forward ? n : std::min(view.blockStructure().lastLineOf(n), doc.lines()));
    if (const auto edge = view.coordsAtPos(forward ? target.from : target.to, forward ? 1 : -1))
        if (const auto hit = cursorAt(view, QPointF(goal, edge->center().y()), goal);
            hit && hit->head() >= target.from && hit->head() <= target.to)
            return *hit;
    const Line line = doc.lineAt(range.head());
    const int column = chars::countColumn(line.text, state.tabSize(), range.head() - line.from);
    return EditorSelection::cursor(target.from + chars::findColumn(target.text, column, state.tabSize()), 0,
                                   std::nullopt, goal);
}

} // namespace

SelectionRange verticalMotionOf(EditorView *view, const EditorState &state, const SelectionRange &range,
                                bool forward) {
    if (!view || &state != view->state().get())
        return commands::moveVerticallyByColumn(state, range, forward);
    const Doc &doc = *state.doc();
    const BlockStructure &blocks = view->blockStructure();
    const int head = range.head();
    const Line line = doc.lineAt(head);
    const int e = blocks.entryOf(line.number);
    const auto stay = [&](int goal) { return EditorSelection::cursor(head, range.assoc(), std::nullopt, goal); };
    const auto onward = [&](int goal) {
        const auto n = nextEntry(blocks, doc, e, forward);
        return n ? intoEntry(*view, state, *n, forward, range, goal) : stay(goal);
    };
    // Inside a drawn block: to its far edge, then on to the next entry.
    if (const auto block = replacing(blocks, e)) {
        const int goal = range.preferredX().value_or(0);
        if (forward && head < block->to)
            return EditorSelection::cursor(block->to, -1, std::nullopt, goal);
        if (!forward && block->from < head)
            return EditorSelection::cursor(block->from, 1, std::nullopt, goal);
        return onward(goal);
    }
    const int side = range.assoc() != 0 ? range.assoc()
                     : !range.empty()   ? (head == range.from() ? 1 : -1)
                                        : (forward ? 1 : -1);
    const auto at = view->coordsAtPos(head, side);
    if (!at)
        return commands::moveVerticallyByColumn(state, range, forward);
    const int goal = range.preferredX() ? *range.preferredX() : int(std::round(at->left()));
    // On the line's last visual line going down (first going up): the next entry.
    const auto edge = view->coordsAtPos(forward ? line.to : line.from, forward ? -1 : 1);
    if (!edge || sameRow(*edge, *at))
        return onward(goal);
    // Else the next visual line of this line (the caret is shorter than its line box).
    const double step = std::max(4.0, view->heights().lineHeight / 4);
    for (double dy = 1; dy <= 3 * view->heights().lineHeight; dy += step) {
        const auto hit = cursorAt(*view, QPointF(goal, forward ? at->bottom() + dy : at->top() - dy), goal);
        if (!hit || hit->head() < line.from || hit->head() > line.to)
            break;
        const auto landed = view->coordsAtPos(hit->head(), hit->assoc());
        if (landed && sameRow(*landed, *at))
            continue;
        return *hit;
    }
    return onward(goal);
}

SelectionRange lineBoundaryOf(EditorView *view, const EditorState &state, const SelectionRange &range, bool forward) {
    const Line line = state.doc()->lineAt(range.head());
    const SelectionRange plain = forward ? EditorSelection::cursor(line.to, -1) : EditorSelection::cursor(line.from, 1);
    if (!view || &state != view->state().get())
        return plain;
    const auto at = view->coordsAtPos(range.head(), range.assoc() > 0 ? 1 : -1);
    const auto first = view->coordsAtPos(line.from, 1), last = view->coordsAtPos(line.to, -1);
    // Not laid out, or one visual line only.
    if (!at || !first || !last || std::abs(first->center().y() - last->center().y()) < 1)
        return plain;
    if (!forward && std::abs(at->center().y() - first->center().y()) < 1)
        return EditorSelection::cursor(line.from, 1);
    if (forward && std::abs(at->center().y() - last->center().y()) < 1)
        return EditorSelection::cursor(line.to, -1);
    const auto pos = view->posAtCoords(QPointF(forward ? 100000 : -100000, at->center().y()), false);
    if (!pos || *pos < line.from || *pos > line.to)
        return plain;
    return EditorSelection::cursor(*pos, forward ? -1 : 1);
}

namespace {

// The input plug-in: the feel of every transaction on the motor, and pasted
// URLs as links.
class InputPlugin : public PluginValue {
public:
    // The slot names the view while this plug-in lives in it.
    InputPlugin(EditorView &view, std::shared_ptr<ViewSlot> slot) : _view(&view), _slot(std::move(slot)) {
        _slot->view = _view;
    }
    ~InputPlugin() override {
        if (_slot->view == _view)
            _slot->view = nullptr;
    }
    void update(const ViewUpdate &u) override {
        HapticTicks *ticks = _slot->ticks;
        if (!ticks)
            return;
        const commands::HapticSink sink{[ticks] { ticks->fireMicroTick(); },
                                        [ticks](const QString &kind) { ticks->fireFelt(kind); }};
        for (const TransactionRef &tr : u.transactions)
            commands::feelTransaction(*tr, sink);
    }

private:
    EditorView *_view;
    std::shared_ptr<ViewSlot> _slot;
};

ViewPluginRef inputPlugin(const std::shared_ptr<ViewSlot> &slot) {
    auto plugin = std::make_shared<ViewPlugin>();
    plugin->name = QStringLiteral("input");
    plugin->create = [slot](EditorView &view) { return std::make_unique<InputPlugin>(view, slot); };
    plugin->paste = [](PluginValue &, const QString &text, EditorView &view) {
        return commands::pasteAsLinkHandler(text, view);
    };
    return plugin;
}

} // namespace

Extension editorInput(std::shared_ptr<ViewSlot> slot) {
    const ViewPluginRef plugin = inputPlugin(slot);
    return std::make_shared<ExtensionList>(std::vector<Extension>{
        plugin->extension(),
        commands::verticalMotion().of(commands::VerticalMotionFn(
            [slot](const EditorState &state, const SelectionRange &range, bool forward) {
                return verticalMotionOf(slot->view, state, range, forward);
            })),
        commands::lineBoundaryMotion().of(commands::LineBoundaryFn(
            [slot](const EditorState &state, const SelectionRange &range, bool forward) {
                return lineBoundaryOf(slot->view, state, range, forward);
            })),
        commands::atomicRangesFor().of([slot](const EditorState &state) {
            commands::AtomicSpans out;
            if (slot->view)
                for (const auto &r : atomicRangesOf(*slot->view, state))
                    out.emplace_back(r.from, r.to);
            return out;
        }),
        // The keyboard a note wants: corrections, suggestions, sentences, lines.
        assistSlot()->of(EditorViewLike::contentAttributes().of(EditorInputAttributes{
            true, EditorInputAttributes::Capitalization::sentences, true,
            EditorInputAttributes::InputType::multiline, EditorInputAttributes::InputAction::newline})),
    });
}

Qt::InputMethodHints inputHintsOf(const EditorInputAttributes &a) {
    using A = EditorInputAttributes;
    Qt::InputMethodHints hints;
    switch (a.inputType.value_or(A::InputType::multiline)) {
    case A::InputType::text: break;
    case A::InputType::multiline: hints |= Qt::ImhMultiLine; break;
    case A::InputType::url: hints |= Qt::ImhUrlCharactersOnly; break;
    case A::InputType::emailAddress: hints |= Qt::ImhEmailCharactersOnly; break;
    case A::InputType::number: hints |= Qt::ImhFormattedNumbersOnly; break;
    }
    const bool autocorrect = a.autocorrect.value_or(false);
    if (!autocorrect && !a.enableSuggestions.value_or(autocorrect))
        hints |= Qt::ImhNoPredictiveText;
    switch (a.textCapitalization.value_or(A::Capitalization::none)) {
    case A::Capitalization::none: hints |= Qt::ImhNoAutoUppercase; break;
    case A::Capitalization::sentences:
    case A::Capitalization::words: break;
    case A::Capitalization::characters: hints |= Qt::ImhPreferUppercase; break;
    }
    return hints;
}

Qt::EnterKeyType enterKeyOf(const EditorInputAttributes &a) {
    using A = EditorInputAttributes;
    switch (a.inputAction.value_or(A::InputAction::newline)) {
    case A::InputAction::newline: return Qt::EnterKeyReturn;
    case A::InputAction::done: return Qt::EnterKeyDone;
    case A::InputAction::go: return Qt::EnterKeyGo;
    case A::InputAction::send: return Qt::EnterKeySend;
    case A::InputAction::next: return Qt::EnterKeyNext;
    }
    return Qt::EnterKeyReturn;
}

namespace {

const EditorKeymap &markdownKeys() {
    static const EditorKeymap keys(markdownBindings());
    return keys;
}

const EditorKeymap &historyKeys() {
    static const EditorKeymap keys(historyKeymap());
    return keys;
}

// The default key map's names, for finding them from a key press.
const EditorKeymap &defaultKeys() {
    static const EditorKeymap keys(commands::defaultKeymap());
    return keys;
}

// The key map's name of a press: from the bound keys and their modifiers
// first (a Control press's text is a control code or nothing), else from
// the key and its text. Empty for a key no name is known for.
// A shifted sign ("|" with Shift, as a keyboard sends Shift-\) is also
// tried as the key it sits on.
QString boundKeyName(const QKeyEvent &event) {
    const auto bound = [](const KeyActivator &activator) -> std::optional<QString> {
        for (const EditorKeymap *keys : {&markdownKeys(), &historyKeys(), &defaultKeys()})
            if (auto intent = keys->intentFor(activator))
                return intent->name;
        return std::nullopt;
    };
    const KeyActivator activator = activatorOf(event);
    if (const std::optional<QString> name = bound(activator))
        return *name;
    if (const auto base = unshiftedActivator(activator))
        if (const std::optional<QString> name = bound(*base))
            return *name;
    return keyNameOf(event.key(), event.modifiers(), event.text());
}

} // namespace

namespace {

// Qt's input method as the editor's text-input platform: what is pushed is
// answered through the host's input method queries.
class QtTextInput : public TextInputPlatform {
public:
    explicit QtTextInput(QWidget *host) : _host(host) {}
    void open() override {}
    void close() override {
        if (_host && _host->hasFocus())
            QGuiApplication::inputMethod()->reset();
    }
    void setEditingValue(const EditingValue &) override {
        if (_host && _host->hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    void show() override { QGuiApplication::inputMethod()->show(); }

private:
    QPointer<QWidget> _host;
};

} // namespace

EditorHost::EditorHost(const QString &text, Options options, QWidget *parent)
    : QAbstractScrollArea(parent), _options(std::move(options)) {
    if (!_options.linewise)
        _options.linewise = std::make_shared<LinewiseCopy>();
    installEditorAccessibility();
    _frames = std::make_unique<WidgetFrames>(viewport());
    _slot = std::make_shared<ViewSlot>();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // An opaque paper covers every exposed pixel: the system's ground is not filled first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, _options.env.paper().alpha() == 255);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Lines run left to right whatever the layout direction.
    viewport()->setLayoutDirection(Qt::LeftToRight);
    _clock = _options.clock ? _options.clock : &Clock::instance();
    if (_options.haptic) {
        _ticks = std::make_unique<HapticTicks>(*_clock, _options.haptic);
        _slot->ticks = _ticks.get();
    }
    _longPress = _clock->createTimer(this);
    _longPress->setSingleShot(true);
    connect(_longPress, &Timer::timeout, this, [this] { longPressed(); });
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    _edgeScroll = _clock->createTimer(this);
    connect(_edgeScroll, &Timer::timeout, this, [this] { edgeScrolled(); });
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { takeNewFonts(); });
    // The caret: shown, then every 500 ms hidden or shown again.
    _blink = _clock->createTimer(this);
    connect(_blink, &Timer::timeout, this, [this] {
        _caretOpacity = _caretOpacity > 0 ? 0 : 1;
        viewport()->update();
    });
    _panelBand = new TextPanelBand(this);
    build(text);
    setController(_options.controller);
    // The window's key handlers see a press before the focused widget: a
    // press with Ctrl, Alt or Meta that the note's keys take is the note's
    // first (Ctrl+[ indents less here, it is not the window's way back).
    const QPointer<EditorHost> self(this);
    stelvane::view::addKeyHandler(this, [self](const QKeyEvent &event) {
        if (!self || event.type() != QEvent::KeyPress || !self->hasFocus() ||
            !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) ||
            event.matches(QKeySequence::Paste))
            return false;
        const QString name = boundKeyName(event);
        return !name.isEmpty() && self->runKey(name);
    });
}

EditorHost::~EditorHost() {
    if (_options.controller && _options.controller->_editor == this)
        _options.controller->_editor = nullptr;
    for (auto &[n, entry] : _entries)
        for (BlockChild &block : entry.blocks)
            delete block.widget.data();
    _entries.clear();
    if (_view)
        _view->destroy();
}

void EditorHost::build(const QString &text) {
    // The old lines' block widgets go with them.
    if (_view)
        dropEntries();
    _entries.clear();
    if (_view)
        _view->destroy();
    std::vector<Extension> extensions{history::history(), editorInput(_slot)};
    extensions.insert(extensions.end(), _options.extensions.begin(), _options.extensions.end());
    _view = std::make_unique<EditorView>(
        EditorState::create(text, noteExtensions(_options.formats, extensions, _options.readOnly, _options.display)),
        *_frames);
    _view->setLook(std::make_shared<looks::Look>(_options.env, looks::sheetsOf(*_view->state(), _options.sheets)));
    _view->setReveal([this](const ScrollTarget &t, const ScrollInsets &m) { return reveal(t, m); });
    EditorView::HostHooks hooks;
    hooks.posAtCoords = [this](QPointF point, bool precise) { return posAt(point, nullptr, precise); };
    hooks.coordsOfRange = [this](int from, int to) { return rangeRect(from, to); };
    hooks.repaint = [this] { viewport()->update(); };
    hooks.repaintRange = [this](int from, int to) {
        const QRegion bands = repaintBands(from, to);
        if (!bands.isEmpty())
            viewport()->update(bands);
    };
    hooks.coordsAtPos = [this](int pos, int side) -> std::optional<QRectF> {
        for (const auto &[n, entry] : _entries) {
            const int length = entryLength(entry);
            if (!entry.line || pos < entry.from || pos > entry.from + length)
                continue;
            if (const auto r = entry.line->coordsAtPos(pos - entry.from, side))
                return r->translated(kPadX, lineTop(n) - _scrollY);
            return std::nullopt;
        }
        return blockEdgeAt(pos);
    };
    hooks.rectsOfRange = [this](int from, int to) {
        std::vector<QRectF> out;
        for (const auto &[n, entry] : _entries) {
            const int length = entryLength(entry);
            if (!entry.line || to < entry.from || from > entry.from + length)
                continue;
            const QPointF at(kPadX, lineTop(n) - _scrollY);
            for (const QRectF &r :
                 entry.line->rectsForRange(std::max(0, from - entry.from), std::min(length, to - entry.from)))
                out.push_back(r.translated(at));
        }
        return out;
    };
    // The view's extensions name their ticks ("selection" for a ticked box).
    hooks.haptic = [this](const QString &kind) {
        if (_ticks)
            _ticks->fireFelt(kind);
    };
    _view->setHostHooks(std::move(hooks));
    _view->setFocusRequest([this] { takeFocus(true); });
    _listener = _view->addListener([this] {
        viewport()->update();
        panelsChanged();
    });
    _platformInput = std::make_unique<QtTextInput>(this);
    // Several lines typed at once by the input method are a paste: the note's handlers see them first.
    _ime = std::make_unique<EditorIme>(
        *_view, *_platformInput, [this](const QString &name) { return runKey(name); },
        [this](const QString &text) { return _view->pasteHandled(text); });
    _view->addUpdateObserver([this](const ViewUpdate &update) {
        // New keyboard settings reach the input method.
        if (hasFocus() && update.startState &&
            !(update.state->facet(EditorViewLike::contentAttributes()) ==
              update.startState->facet(EditorViewLike::contentAttributes())))
            QGuiApplication::inputMethod()->update(Qt::ImHints | Qt::ImEnterKeyType);
        if (!_inputApplying) {
            // A change or a caret move that ended the composition, or the note
            // turning read-only: the input method drops its provisional text.
            const bool ended = _ime->takeEndedOutside();
            if (ended || (_ime->composition() && !update.state->facet(EditorViewLike::editable())))
                resetInput();
            _ime->sync();
        }
        // After typing, moving or selecting the caret stays solid for the next 500 ms.
        if (hasFocus() && !update.transactions.empty())
            restartBlink();
        // Typing hides the handles; a handle being dragged keeps them.
        if (_handles && update.docChanged())
            _handles->update(true);
        scheduleAfterFrame();
    });
    _laidWidth = -1;
    _scrollY = 0;
    showPanel();
}

void EditorHost::panelsChanged() {
    // The strip resizes the text's room, which lays the lines out: not
    // inside the view's update or the host's own layout.
    if (!_view->updating() && !_laying) {
        showPanel();
        return;
    }
    if (_panelPending)
        return;
    _panelPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _panelPending = false;
            showPanel();
        },
        Qt::QueuedConnection);
}

void EditorHost::showPanel() {
    std::optional<TextPanel> shown;
    for (const TextPanel &p : _view->panels())
        if (!p.title.isEmpty() || !p.text.isEmpty())
            shown = p;
    if (shown == _panelBand->panel() && _panelBand->isVisible() == shown.has_value())
        return;
    _panelBand->setPanel(shown, _options.env);
    placePanel();
}

void EditorHost::placePanel() {
    // The strip takes its room from the bottom of the text's; laid out before it shows.
    const int width = viewport()->width();
    const int height = _panelBand->panel() ? _panelBand->heightForWidth(width) : 0;
    if (viewportMargins().bottom() != height)
        setViewportMargins(0, 0, 0, height);
    if (!_panelBand->panel()) {
        _panelBand->hide();
        return;
    }
    const QRect text = viewport()->geometry();
    _panelBand->setGeometry(text.left(), text.bottom() + 1, text.width(), height);
    _panelBand->show();
    _panelBand->raise();
}

void EditorHost::scheduleAfterFrame() {
    if (_refreshPending)
        return;
    _refreshPending = true;
    // The handles and the platform's text-input geometry, once per frame however many updates came.
    _frames->postFrame([this] {
        _refreshPending = false;
        ++_refreshes;
        if (_handles)
            _handles->update();
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    });
}

void EditorHost::setText(const QString &text) {
    build(text);
    layoutLines();
    viewport()->update();
}

void EditorHost::setEnv(const looks::LookEnv &env) {
    _options.env = env;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, env.paper().alpha() == 255);
    _view->setLook(std::make_shared<looks::Look>(env, looks::sheetsOf(*_view->state(), _options.sheets)));
    // Widgets that scroll sideways are made again in the new look where they stood.
    struct Kept {
        int line;
        size_t index;
        bool block;
        double x;
    };
    std::vector<Kept> kept;
    const auto scrollOf = [](QWidget *w) { return dynamic_cast<SidewaysScroll *>(w); };
    for (auto &[n, entry] : _entries) {
        for (size_t i = 0; i < entry.blocks.size(); ++i)
            if (const auto *s = scrollOf(entry.blocks[i].widget); s && s->sidewaysScroll() > 0)
                kept.push_back({n, i, true, s->sidewaysScroll()});
        for (size_t i = 0; i < entry.children.size(); ++i)
            if (const auto *child = dynamic_cast<WidgetChild *>(entry.children[i].get()))
                if (const auto *s = scrollOf(child->widget()); s && s->sidewaysScroll() > 0)
                    kept.push_back({n, i, false, s->sidewaysScroll()});
    }
    dropEntries();
    _entries.clear();
    layoutLines();
    if (_panelBand->panel()) {
        _panelBand->setPanel(_panelBand->panel(), env);
        placePanel();
    }
    for (const Kept &k : kept) {
        const auto it = _entries.find(k.line);
        if (it == _entries.end())
            continue;
        QWidget *w = nullptr;
        if (k.block && k.index < it->second.blocks.size())
            w = it->second.blocks[k.index].widget;
        else if (!k.block && k.index < it->second.children.size())
            if (const auto *child = dynamic_cast<WidgetChild *>(it->second.children[k.index].get()))
                w = child->widget();
        if (SidewaysScroll *s = scrollOf(w))
            s->setSidewaysScroll(k.x);
    }
    viewport()->update();
}

void EditorHost::setController(std::shared_ptr<EditorController> controller) {
    if (_options.controller && _options.controller != controller && _options.controller->_editor == this)
        _options.controller->_editor = nullptr;
    _options.controller = std::move(controller);
    if (_options.controller)
        _options.controller->_editor = this;
}

void EditorHost::takeFocus(bool showKeyboard) {
    if (showKeyboard)
        _showKeyboardNext = true;
    if (!hasFocus()) {
        // Gaining focus asks for the keyboard.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (_showKeyboardNext)
        askKeyboard();
    _showKeyboardNext = false;
}

void EditorHost::askKeyboard() {
    if (!_view->state()->facet(EditorViewLike::editable()))
        return;
    if (_options.showKeyboard)
        _options.showKeyboard();
    else
        QGuiApplication::inputMethod()->show();
}

EditorView *editorViewOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *host = dynamic_cast<const EditorHost *>(w))
            return &const_cast<EditorHost *>(host)->view();
    return nullptr;
}

double EditorHost::contentWidth() const {
    return std::max(40.0, viewport()->width() - 2 * kPadX);
}

double EditorHost::lineTop(int number) const {
    const auto it = _entries.find(number);
    return entryTop(number) + (it == _entries.end() ? 0 : it->second.lineOffset);
}

double EditorHost::entryTop(int number) const {
    return _view->heights().offsetOf(number) + _options.env.contentTop;
}

void EditorHost::buildChildren(Entry &entry) {
    // The widgets of an equal description stay: a line laid out anew keeps
    // its emoji, formulas and links as they were.
    std::vector<std::unique_ptr<WidgetChild>> kept;
    for (auto &child : entry.children)
        if (dynamic_cast<WidgetChild *>(child.get()))
            kept.emplace_back(static_cast<WidgetChild *>(child.release()));
    entry.children.clear();
    std::vector<LineChild *> raw;
    for (auto &child :
         inlineChildren(*entry.desc, _options.env, viewport(), WidgetChild::Shows::shown, std::move(kept))) {
        raw.push_back(child.get());
        entry.children.push_back(std::move(child));
    }
    entry.line->setChildren(std::move(raw));
}

namespace {

// A block widget may be the one whose press is being handled: it goes after the event.
void dropBlockWidget(QPointer<QWidget> &widget) {
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
    widget = nullptr;
}

} // namespace

double EditorHost::layoutEntry(Entry &entry, const EntryInfo *info, double width) {
    std::vector<const BlockSpec *> wanted;
    if (info) {
        for (const BlockSpec &b : info->before)
            wanted.push_back(&b);
        if (info->replace)
            wanted.push_back(&*info->replace);
        for (const BlockSpec &b : info->after)
            wanted.push_back(&b);
    }
    std::vector<BlockChild> old = std::move(entry.blocks);
    entry.blocks.clear();
    for (size_t i = 0; i < wanted.size(); ++i) {
        BlockChild child;
        child.block = *wanted[i];
        const EditorWidgetRef &desc = child.block.deco->widget;
        // An equal description keeps the widget already made.
        if (i < old.size() && old[i].widget && desc && old[i].built && old[i].built->compare(*desc)) {
            child.built = old[i].built;
            child.widget = old[i].widget;
            old[i].widget = nullptr;
        } else if (desc) {
            child.built = desc;
            child.widget = desc->build(viewport());
            if (child.widget) {
                dressBlockWidget(*child.widget, _options.env);
                child.widget->installEventFilter(this);
                for (QWidget *inner : child.widget->findChildren<QWidget *>())
                    inner->installEventFilter(this);
            }
        }
        entry.blocks.push_back(std::move(child));
    }
    for (BlockChild &gone : old)
        dropBlockWidget(gone.widget);
    double y = 0;
    const auto place = [&](BlockChild &block) {
        block.top = y;
        block.height = 0;
        if (QWidget *w = block.widget) {
            const int h = w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
            block.height = std::max(0, std::max(h, w->minimumHeight()));
            if (w->maximumHeight() < block.height)
                block.height = w->maximumHeight();
            w->resize(int(width), int(block.height));
        }
        y += block.height;
    };
    size_t k = 0;
    for (; info && k < info->before.size(); ++k)
        place(entry.blocks[k]);
    if (info && info->replace) {
        place(entry.blocks[k++]);
        entry.lineOffset = 0;
    } else if (entry.line) {
        entry.lineOffset = y;
        y += entry.line->layout(width).height();
    }
    for (; k < entry.blocks.size(); ++k)
        place(entry.blocks[k]);
    entry.height = y;
    return y;
}

bool EditorHost::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (auto &[n, entry] : _entries)
            for (const BlockChild &block : entry.blocks) {
                auto *w = qobject_cast<QWidget *>(watched);
                if (!block.widget || !block.built || !w || (w != block.widget && !block.widget->isAncestorOf(w)))
                    continue;
                const QPointer<EditorHost> alive(this);
                const EditorWidgetRef desc = block.built;
                if (desc->pressed(*_view)) {
                    if (alive) {
                        setFocus(Qt::MouseFocusReason);
                        layoutLines();
                        viewport()->update();
                    }
                    return true;
                }
                return false;
            }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

std::vector<QWidget *> EditorHost::blockWidgets() const {
    std::vector<QWidget *> out;
    for (const auto &[n, entry] : _entries)
        for (const BlockChild &block : entry.blocks)
            if (block.widget && block.height > 0)
                out.push_back(block.widget);
    return out;
}

std::optional<int> EditorHost::blockFrom(const QWidget *widget) const {
    for (const auto &[n, entry] : _entries)
        for (const BlockChild &block : entry.blocks)
            if (block.widget && widget && (block.widget == widget || block.widget->isAncestorOf(widget)))
                return entry.line ? std::optional<int>() : std::optional<int>(entry.from);
    return std::nullopt;
}

void EditorHost::placeChildren() {
    for (auto &[n, entry] : _entries) {
        for (const BlockChild &block : entry.blocks) {
            if (!block.widget)
                continue;
            block.widget->move(QPointF(kPadX, entryTop(n) + block.top - _scrollY).toPoint());
            block.widget->setVisible(block.height > 0);
        }
        const QPointF at(kPadX, lineTop(n) - _scrollY);
        for (const auto &child : entry.children) {
            QWidget *w = static_cast<WidgetChild &>(*child).widget();
            if (!w)
                continue;
            w->move((at + child->offset()).toPoint());
            w->show();
        }
    }
}

RenderEditorLine *EditorHost::lineOf(int number) const {
    const auto it = _entries.find(number);
    return it == _entries.end() ? nullptr : it->second.line.get();
}

// A new width: every height is measured again, and every line's shape made again.
void EditorHost::fitToWidth(double width) {
    EditorView &view = *_view;
    HeightMap &heights = view.heights();
    const bool fresh = heights.width < 0;
    // Estimates count the characters a plain line holds at this width.
    if (const looks::LookRef &look = view.look()) {
        const looks::LineLookRef plain = look->line(QStringList{}, {}, {});
        const double usable = std::max(1.0, width - plain->insetX());
        const double digit = std::max(1.0, look->measure({{QStringLiteral("0000000000"), plain->run}}) / 10);
        heights.charsPerLine = std::max(1.0, usable / digit);
    }
    heights.invalidate(width, fresh ? view.state()->doc().get() : nullptr);
    // Estimates made afresh would give the lines under a block their height again.
    view.blockStructure().forEachCovered([&heights](int from, int to) { heights.cover(from, to); });
    for (auto &[n, e] : _entries)
        e.keep.desc.reset();
}

// A line under a block that replaces it holds no line of its own.
void EditorHost::clearForReplacement(Entry &entry, int from) {
    if (entry.line && entry.attachId) {
        _view->detach(entry.attachId);
        entry.attachId = 0;
    }
    entry.line.reset();
    entry.desc.reset();
    entry.keep.desc.reset();
    entry.children.clear();
    entry.from = from;
}

// Tells the view the range the entry stands for, so it keeps it in sight.
void EditorHost::attachEntry(Entry &entry, int from, int end) {
    EditorView &view = *_view;
    if (RenderEditorLine *line = entry.line.get()) {
        entry.attachId = view.attach({[line] {
            return std::optional<DocRange>(
                DocRange{line->from, line->from + line->desc().projection->docLength()});
        }});
    } else {
        // Kept up to date while the block stays (its lines move with edits above).
        entry.blockSpan = std::make_shared<DocRange>(DocRange{from, end});
        entry.attachId =
            view.attach({[span = entry.blockSpan] { return std::optional<DocRange>(*span); }});
    }
}

void EditorHost::dropEntry(Entry &entry) {
    if (entry.attachId)
        _view->detach(entry.attachId);
    entry.attachId = 0;
    for (BlockChild &block : entry.blocks)
        dropBlockWidget(block.widget);
}

// The entries left out of sight: detached, their block widgets gone.
void EditorHost::dropEntries() {
    for (auto &[line, entry] : _entries)
        dropEntry(entry);
}

void EditorHost::followChanges(const std::optional<ChangeDesc> &changes) {
    const Doc &doc = *_view->state()->doc();
    const BlockStructure &blocks = _view->blockStructure();
    if (!changes || changes->empty()) {
        const bool fits = std::none_of(_entries.begin(), _entries.end(), [&](const auto &e) {
            return e.first > doc.lines() || blocks.isCovered(e.first);
        });
        if (fits)
            return;
    }
    std::map<int, Entry> moved;
    for (auto &[n, entry] : _entries) {
        // The start of the entry's line, followed through the changes.
        const bool mapped = changes && !changes->empty();
        const int pos = !mapped ? entry.from : entry.from <= changes->length() ? changes->mapPos(entry.from, -1) : -1;
        bool survives = pos >= 0 && pos <= doc.length();
        Line line;
        if (survives) {
            line = doc.lineAt(pos);
            survives = line.from == pos && !moved.count(line.number) && !blocks.isCovered(line.number);
        }
        if (!survives) {
            dropEntry(entry);
            continue;
        }
        entry.from = pos;
        if (entry.line)
            entry.line->from = pos;
        moved.emplace(line.number, std::move(entry));
    }
    _entries = std::move(moved);
}

bool EditorHost::rebuildEntry(Entry &entry, int n, int from, const DirtyLines &dirty, int &end, bool &stale) {
    const BuiltEntry built = buildEntry(*_view, n, &entry.keep, dirty);
    end = built.end;
    stale = false;
    if (built.kind != BuiltEntry::Kind::line && built.kind != BuiltEntry::Kind::kept) {
        dropEntry(entry);
        return false;
    }
    if (built.resolved)
        ++_specBuilds;
    entry.from = from;
    stale = !entry.line || entry.desc != built.desc;
    if (!entry.line)
        entry.line = std::make_unique<RenderEditorLine>(from, built.desc);
    else if (stale)
        entry.line->setSpec(built.desc);
    entry.line->from = from;
    if (stale) {
        entry.desc = built.desc;
        buildChildren(entry);
    }
    if (built.kind == BuiltEntry::Kind::line)
        entry.line->setSelection(built.selection);
    return true;
}

QRegion EditorHost::repaintBands(int from, int to) const {
    QRegion bands;
    for (const auto &[n, entry] : _entries) {
        const int length = entryLength(entry);
        if (!entry.line || to < entry.from || from > entry.from + length)
            continue;
        const double top = lineTop(n) - _scrollY;
        const QRectF band(0, top - kLetterReach, viewport()->width(), entry.line->size().height() + 2 * kLetterReach);
        bands += band.toAlignedRect() & viewport()->rect();
    }
    return bands;
}

void EditorHost::layoutLines() {
    if (_laying || !_view || _view->destroyed())
        return;
    _laying = true;
    EditorView &view = *_view;
    HeightMap &heights = view.heights();
    const double width = contentWidth();
    if (heights.width != width)
        fitToWidth(width);
    followChanges(view.takeChanges());
    DirtyLines dirty = view.takeDirty();
    const Doc *doc = view.state()->doc().get();
    const double viewHeight = viewport()->height();
    int first = heights.lineAt(_scrollY - _options.env.contentTop);
    int last = heights.lineAt(_scrollY + viewHeight);
    if (view.ensureViewport(first, last))
        doc = view.state()->doc().get();
    // The viewport's own decorations may have changed lines too.
    const DirtyLines moreDirty = view.takeDirty();
    dirty.all = dirty.all || moreDirty.all;
    dirty.ranges.insert(dirty.ranges.end(), moreDirty.ranges.begin(), moreDirty.ranges.end());
    const int count = doc->lines();
    // Lines above the first one in sight that change height move the scroll
    // position with them, so nothing seen moves.
    double anchorShift = 0;
    std::map<int, Entry> kept;
    int n = std::clamp(first - 1, 1, count);
    bool changedHeights = false;
    // Measured heights move the lines in sight: the walk goes on to the last one seen now.
    for (; n <= std::min(count, last + 1); ++n) {
        const int entryLine = view.blockStructure().entryOf(n);
        if (entryLine != n)
            continue;
        auto found = _entries.find(n);
        Entry entry;
        if (found != _entries.end()) {
            entry = std::move(found->second);
            _entries.erase(found);
        }
        const auto infoAt = view.blockStructure().entries.constFind(n);
        const EntryInfo *info = infoAt == view.blockStructure().entries.cend() ? nullptr : &*infoAt;
        const bool replaced = info && info->replace;
        int end = doc->line(n).to;
        const int from = doc->line(n).from;
        bool stale = false;
        if (replaced) {
            end = doc->line(std::min(info->lastLine, count)).to;
            clearForReplacement(entry, from);
            if (entry.blockSpan)
                *entry.blockSpan = DocRange{from, end};
        } else {
            if (!entry.line && entry.attachId) {
                view.detach(entry.attachId);
                entry.attachId = 0;
            }
            if (!rebuildEntry(entry, n, from, dirty, end, stale))
                continue;
        }
        const bool blocksChanged = dirty.touches(from, end) ||
                                   (info ? info->before.size() + info->after.size() + replaced : 0) !=
                                       entry.blocks.size();
        if (blocksChanged || stale || (entry.line && (entry.line->needsLayout() || entry.line->size().width() != width)) ||
            (!entry.blocks.empty() && _laidWidth != width)) {
            const double h = layoutEntry(entry, info, width);
            if (h != heights.heights[size_t(n)] || !heights.measured[size_t(n)]) {
                if (n < first)
                    anchorShift += h - heights.heights[size_t(n)];
                heights.setMeasured(n, h);
                changedHeights = true;
            }
        }
        if (!entry.attachId)
            attachEntry(entry, from, end);
        kept.emplace(n, std::move(entry));
        // The height map moved: the lines in sight may be others now.
        last = heights.lineAt(_scrollY + anchorShift + viewHeight);
    }
    dropEntries();
    _entries = std::move(kept);
    if (anchorShift != 0)
        _scrollY = std::max(0.0, _scrollY + anchorShift);
    _laidWidth = width;
    _laying = false;
    placeChildren();
    syncScrollBar();
    if (_handles && _handles->shown())
        _handles->update();
    if (changedHeights)
        view.measured();
}

void EditorHost::syncScrollBar() {
    const double total = _view->heights().total() + _options.env.contentTop + _options.env.room;
    const int max = std::max(0, int(std::ceil(total - viewport()->height())));
    _settingBar = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setValue(int(std::lround(_scrollY)));
    _settingBar = false;
}

void EditorHost::setScrollY(double y) {
    const double total = _view->heights().total() + _options.env.contentTop + _options.env.room;
    _scrollY = std::clamp(y, 0.0, std::max(0.0, total - viewport()->height()));
    layoutLines();
    viewport()->update();
}

void EditorHost::scrollContentsBy(int, int) {
    if (_settingBar)
        return;
    _scrollY = verticalScrollBar()->value();
    layoutLines();
    viewport()->update();
}

void EditorHost::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_panelBand->panel())
        placePanel();
    layoutLines();
}

void EditorHost::paintEvent(QPaintEvent *event) {
    layoutLines();
    QPainter p(viewport());
    // The exposed part as the painter's clip too, so lines and their runs
    // can leave out what cannot reach it.
    p.setClipRegion(event->region());
    const QRect exposed = event->rect();
    p.fillRect(exposed, _options.env.paper());
    for (auto &[n, entry] : _entries) {
        if (!entry.line)
            continue;
        const double top = lineTop(n) - _scrollY;
        if (top > viewport()->height() || top + entry.line->size().height() < 0)
            continue;
        if (top > exposed.bottom() + kLetterReach || top + entry.line->size().height() < exposed.top() - kLetterReach)
            continue;
        p.save();
        entry.line->paint(p, QPointF(kPadX, top), hasFocus() ? _caretOpacity : 1);
        p.restore();
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        p.setPen(QPen(_options.env.accent(), 2));
        p.drawRect(QRectF(focus.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.end();
    _frames->painted();
}

bool EditorHost::event(QEvent *event) {
    if (event->type() == QEvent::ApplicationFontChange)
        takeNewFonts();
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor takes its keys before any shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!boundKeyName(*key).isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void EditorHost::dispatch(const TransactionSpec &desc) {
    _view->dispatch(desc);
    restartBlink();
    layoutLines();
    viewport()->update();
}

bool EditorHost::runKey(const QString &name) {
    EditorView &view = *_view;
    bool handled = false;
    handled = markdownKeys().runKey(name, view) || historyKeys().runKey(name, view);
    if (!handled)
        handled = defaultKeys().runKey(name, view, [this](const QString &command, EditorViewLike &) {
            return runViewCommand(command);
        });
    if (handled) {
        restartBlink();
        layoutLines();
        viewport()->update();
    }
    return handled;
}

bool EditorHost::copySelection(bool cut) {
    CopyResult copied = copyOf(*_view->state(), cut, *_options.linewise);
    if (!copied.text)
        return false;
    if (_options.clipboard)
        _options.clipboard->setText(*copied.text);
    if (copied.cut)
        dispatch(*copied.cut);
    return true;
}

bool EditorHost::paste(const QString &text) {
    if (_view->state()->readOnly() || text.isEmpty())
        return false;
    if (!_view->pasteHandled(text)) {
        TransactionSpec desc = pasteOf(*_view->state(), text, *_options.linewise);
        desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("input.paste")));
        desc.scrollIntoView = true;
        dispatch(desc);
    }
    restartBlink();
    layoutLines();
    viewport()->update();
    return true;
}

bool EditorHost::moveByLine(bool forward, bool extend) {
    // By the laid-out lines; a selection keeps its anchor.
    layoutLines();
    const EditorState &state = *_view->state();
    std::vector<SelectionRange> ranges;
    for (const SelectionRange &r : state.selection().ranges()) {
        if (!extend && !r.empty()) {
            // A range collapses to its end in the direction.
            ranges.push_back(EditorSelection::cursor(forward ? r.to() : r.from(), 0, std::nullopt, r.preferredX()));
            continue;
        }
        const SelectionRange start =
            extend ? EditorSelection::cursor(r.head(), r.assoc(), std::nullopt, r.preferredX()) : r;
        SelectionRange moved = verticalMotionOf(_view.get(), state, start, forward);
        // Nothing further up or down: the line's edge that way.
        if (!extend && moved.head() == r.head())
            moved = lineBoundaryOf(_view.get(), state, r, forward);
        ranges.push_back(extend ? EditorSelection::range(r.anchor(), moved.head(), moved.preferredX(), std::nullopt,
                                                         moved.assoc())
                                : moved);
    }
    return selectMoved(std::move(ranges), extend);
}

bool EditorHost::selectMoved(std::vector<SelectionRange> ranges, bool extend) {
    const EditorState &state = *_view->state();
    const EditorSelection next = EditorSelection::create(std::move(ranges), int(state.selection().mainIndex()));
    // A moved selection compares its sides too; an extended one only its ends.
    const auto same = [extend](const SelectionRange &a, const SelectionRange &b) {
        return a.anchor() == b.anchor() && a.head() == b.head() && (extend || a.assoc() == b.assoc());
    };
    if (next.ranges().size() == state.selection().ranges().size() &&
        std::equal(next.ranges().begin(), next.ranges().end(), state.selection().ranges().begin(), same))
        return false;
    TransactionSpec desc;
    desc.selection = next;
    desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("select")));
    desc.scrollIntoView = true;
    dispatch(desc);
    return true;
}

EditorHost::PageAim EditorHost::aimPage(const SelectionRange &range, bool forward, double distance) {
    EditorView &view = *_view;
    const EditorState &state = *view.state();
    const Doc &doc = *state.doc();
    const BlockStructure &blocks = view.blockStructure();
    const int head = range.head();
    PageAim aim{range};
    // Inside a drawn block a page plays no part: to its edge, then on.
    if (replacing(blocks, blocks.entryOf(doc.lineAt(head).number))) {
        aim.landed = verticalMotionOf(&view, state, range, forward);
        return aim;
    }
    const int side = range.assoc() != 0 ? range.assoc()
                     : !range.empty()   ? (head == range.from() ? 1 : -1)
                                        : (forward ? 1 : -1);
    const auto at = view.coordsAtPos(head, side);
    if (!at) {
        aim.landed = commands::moveVerticallyByColumn(state, range, forward);
        return aim;
    }
    aim.goal = range.preferredX() ? *range.preferredX() : int(std::round(at->left()));
    // The caret's middle a page further, in the note's own coordinates.
    aim.y = at->center().y() + _scrollY + (forward ? distance : -distance);
    if (aim.y <= 0)
        aim.landed = EditorSelection::cursor(0, 1, std::nullopt, aim.goal);
    else if (aim.y >= _options.env.contentTop + view.heights().total())
        aim.landed = EditorSelection::cursor(doc.length(), -1, std::nullopt, aim.goal);
    return aim;
}

SelectionRange EditorHost::landPage(const PageAim &aim) {
    if (aim.landed)
        return *aim.landed;
    EditorView &view = *_view;
    const EditorState &state = *view.state();
    const Doc &doc = *state.doc();
    const BlockStructure &blocks = view.blockStructure();
    const int n = blocks.entryOf(view.heights().lineAt(std::max(0.0, aim.y - _options.env.contentTop)));
    const Line first = doc.line(n), last = doc.line(std::min(blocks.lastLineOf(n), doc.lines()));
    if (replacing(blocks, n))
        return EditorSelection::cursor(first.from, 1, std::nullopt, aim.goal);
    if (const auto hit = cursorAt(view, QPointF(aim.goal, aim.y - _scrollY), aim.goal);
        hit && hit->head() >= first.from && hit->head() <= last.to)
        return *hit;
    // Not laid out there: by column.
    const int head = aim.range.head();
    const Line line = doc.lineAt(head);
    const int column = chars::countColumn(line.text, state.tabSize(), head - line.from);
    return EditorSelection::cursor(first.from + chars::findColumn(first.text, column, state.tabSize()), 0,
                                   std::nullopt, aim.goal);
}

bool EditorHost::runViewCommand(const QString &command) {
    if (command.endsWith(u"LineDown") || command.endsWith(u"LineUp"))
        return moveByLine(command.endsWith(u"LineDown"), command.startsWith(u"select"));
    const bool page = command.endsWith(u"PageDown") || command.endsWith(u"PageUp");
    if (!page)
        return false;
    const bool forward = command.endsWith(u"PageDown");
    const bool extend = command.startsWith(u"select");
    layoutLines();
    const double distance = pageHeight(_view->heights().lineHeight, double(viewport()->height()), _covered);
    const StateRef before = _view->state();
    const std::vector<SelectionRange> &old = before->selection().ranges();
    // Where each caret aims is read before the view goes a page along, so
    // that what they land on is laid out.
    std::vector<PageAim> aims;
    for (const SelectionRange &r : old)
        if (extend || r.empty())
            aims.push_back(aimPage(extend ? EditorSelection::cursor(r.head(), r.assoc(), std::nullopt, r.preferredX()) : r,
                                   forward, distance));
    if (!aims.empty())
        setScrollY(_scrollY + (forward ? distance : -distance));
    std::vector<SelectionRange> ranges;
    size_t next = 0;
    for (const SelectionRange &r : old) {
        if (!extend && !r.empty()) {
            // A selection collapses to its end in the direction.
            ranges.push_back(EditorSelection::cursor(forward ? r.to() : r.from(), 0, std::nullopt, r.preferredX()));
            continue;
        }
        const SelectionRange moved = landPage(aims[next++]);
        ranges.push_back(extend ? EditorSelection::range(r.anchor(), moved.head(), moved.preferredX(), std::nullopt,
                                                         moved.assoc())
                                : moved);
    }
    return selectMoved(std::move(ranges), extend);
}

bool EditorHost::runStandardKey(QKeyEvent *event) {
    struct Action {
        QKeySequence::StandardKey key;
        Command run;
    };
    static const Action actions[] = {
        {QKeySequence::SelectAll, commands::selectAll},
        {QKeySequence::DeleteStartOfWord, commands::deleteGroupBackward},
        {QKeySequence::DeleteEndOfWord, commands::deleteGroupForward},
        {QKeySequence::MoveToNextWord, commands::cursorGroupRight},
        {QKeySequence::MoveToPreviousWord, commands::cursorGroupLeft},
        {QKeySequence::SelectNextWord, commands::selectGroupRight},
        {QKeySequence::SelectPreviousWord, commands::selectGroupLeft},
        {QKeySequence::MoveToStartOfDocument, commands::cursorDocStart},
        {QKeySequence::MoveToEndOfDocument, commands::cursorDocEnd},
        {QKeySequence::SelectStartOfDocument, commands::selectDocStart},
        {QKeySequence::SelectEndOfDocument, commands::selectDocEnd},
    };
    for (const Action &a : actions)
        if (event->matches(a.key)) {
            a.run(*_view);
            restartBlink();
            layoutLines();
            viewport()->update();
            return true;
        }
    return false;
}

void EditorHost::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        copySelection(event->matches(QKeySequence::Cut));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (_options.clipboard)
            paste(_options.clipboard->text());
        event->accept();
        return;
    }
    const QString name = boundKeyName(*event);
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && _panelBand->panel()) {
        // The panel under the text closes first.
        _view->closeTextPanel(_panelBand->panel()->className);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape first narrows a selection to its caret; a lone caret leaves the key to the page.
        if (!name.isEmpty() && runKey(name))
            event->accept();
        else
            event->ignore();
        return;
    }
    const bool typed = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                       event->text().size() == 1 && event->text()[0].isPrint();
    if (!name.isEmpty() && !typed && runKey(name)) {
        event->accept();
        return;
    }
    // A keyboard's own Undo and Redo keys ask for the note's undo and redo.
    if (event->key() == Qt::Key_Undo || event->key() == Qt::Key_Redo) {
        if (event->key() == Qt::Key_Undo ? undo_slot::undoNote(*_view) : undo_slot::redoNote(*_view)) {
            restartBlink();
            layoutLines();
            viewport()->update();
        }
        event->accept();
        return;
    }
    // Keys the key maps leave: the platform's standard editing requests. Undo
    // and redo stay with the history keys, which leave Ctrl-Shift-z unbound here.
    if (!typed && runStandardKey(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && !text.isEmpty() && text[0].isPrint() && !_view->state()->readOnly()) {
        TransactionSpec desc = _view->state()->replaceSelection(Doc::of({text}));
        desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("input.type")));
        desc.scrollIntoView = true;
        dispatch(desc);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The document length an entry's line shows (several lines when a replacement joins them).
int EditorHost::entryLength(const Entry &entry) {
    return entry.line ? entry.line->desc().projection->docLength() : 0;
}

// A position a block covers: a zero-width stretch over the block's height, at
// its left edge for the block's start and at its right edge after it.
std::optional<QRectF> EditorHost::blockEdgeAt(int pos) const {
    for (const auto &[n, entry] : _entries)
        for (const BlockChild &b : entry.blocks) {
            if (!b.widget || b.height <= 0 || pos < b.block.from || pos > b.block.to)
                continue;
            const double left = kPadX, top = entryTop(n) + b.top - _scrollY;
            return QRectF(pos > b.block.from ? left + b.widget->width() : left, top, 0, b.height);
        }
    return std::nullopt;
}

std::optional<EditorHost::Hit> EditorHost::hitAt(QPointF point) {
    layoutLines();
    const QPointF p(point.x() - kPadX, point.y() + _scrollY);
    const auto distanceOf = [](double y, double h) { return y < 0 ? -y : y >= h ? y - h + 0.001 : 0; };
    const RenderEditorLine *best = nullptr;
    double bestDistance = 1e18, bestTop = 0;
    for (const auto &[n, entry] : _entries) {
        if (!entry.line)
            continue;
        const double top = lineTop(n), h = entry.line->size().height();
        const double d = distanceOf(p.y() - top, h);
        if (d < bestDistance) {
            bestDistance = d;
            best = entry.line.get();
            bestTop = top;
        }
    }
    // Blocks win only when strictly nearer than every line.
    const BlockChild *block = nullptr;
    double blockDistance = bestDistance, blockTop = 0;
    for (const auto &[n, entry] : _entries)
        for (const BlockChild &b : entry.blocks) {
            if (!b.widget)
                continue;
            const double top = entryTop(n) + b.top;
            const double d = distanceOf(p.y() - top, b.height);
            if (d < blockDistance) {
                blockDistance = d;
                block = &b;
                blockTop = top;
            }
        }
    if (block) {
        const double y = p.y() - blockTop;
        Hit hit;
        hit.pos = y >= block->height / 2 ? block->block.to : block->block.from;
        hit.side = 1;
        hit.inside = blockDistance == 0 && p.x() >= 0 && p.x() <= block->widget->width();
        hit.blockWidget = block->built;
        return hit;
    }
    if (!best)
        return std::nullopt;
    const int length = _view->state()->doc()->length();
    if (bestDistance > 0) {
        const double y = p.y() - bestTop;
        if (best->from == 0 && y < 0)
            return Hit{0, 1, false, {}};
        if (best->from + best->desc().projection->docLength() >= length && y >= best->size().height())
            return Hit{length, -1, false, {}};
    }
    const auto lineHit = best->hitAt(QPointF(p.x(), p.y() - bestTop));
    if (!lineHit)
        return std::nullopt;
    return Hit{best->from + lineHit->pos, lineHit->side, bestDistance == 0 && lineHit->inside, {}};
}

std::optional<int> EditorHost::posAt(QPointF point, int *side, bool precise) {
    const std::optional<Hit> hit = hitAt(point);
    if (!hit || (precise && !hit->inside))
        return std::nullopt;
    if (side)
        *side = hit->side;
    return hit->pos;
}

QRectF EditorHost::rangeRect(int from, int to) {
    layoutLines();
    QRectF out;
    for (const auto &[n, entry] : _entries) {
        const int length = entryLength(entry);
        if (!entry.line || to < entry.from || from > entry.from + length)
            continue;
        const QPointF at(kPadX, lineTop(n) - _scrollY);
        for (const QRectF &r : entry.line->rectsForRange(std::max(0, from - entry.from), std::min(length, to - entry.from)))
            out = out.united(r.translated(at));
    }
    return out;
}

std::optional<SelectionRange> EditorHost::rangeFor(QPointF point, int unit) {
    int side = 1;
    const auto at = posAt(point, &side);
    if (!at)
        return std::nullopt;
    const EditorState &state = *_view->state();
    if (unit == 1)
        return EditorSelection::cursor(*at, side);
    if (unit == 2)
        return groupAt(state, *at, side);
    const Line line = state.doc()->lineAt(*at);
    // The whole line with its line break, unless it is the last.
    return EditorSelection::range(line.from, line.number < state.doc()->lines() ? line.to + 1 : line.to);
}

void EditorHost::select(const SelectionRange &range) {
    const SelectionRange &main = _view->state()->selection().main();
    if (main.anchor() == range.anchor() && main.head() == range.head())
        return;
    TransactionSpec desc;
    desc.selection = EditorSelection::create({range});
    desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("select.pointer")));
    dispatch(desc);
}

void EditorHost::mouseTo() {
    if (!_dragAnchor)
        return;
    const auto r = rangeFor(_lastPoint, _unit);
    if (!r)
        return;
    const SelectionRange &anchor = *_dragAnchor;
    if (r->from() < anchor.from())
        select(EditorSelection::range(anchor.to(), r->from()));
    else
        select(EditorSelection::range(anchor.from(), std::max(anchor.to(), r->to())));
}

void EditorHost::mousePressEvent(QMouseEvent *event) {
    const QPointer<EditorHost> self(this);
    pressed(event);
    if (self)
        settleFocus();
}

void EditorHost::pressed(QMouseEvent *event) {
    // A tap handed to a block's view as a click, come back up: the block left it.
    if (_forwardingTap) {
        event->ignore();
        return;
    }
    if (_ime->composition())
        resetInput();
    // Touch is handled by its own events; the mouse the toolkit makes of it is not.
    if (event->source() == Qt::MouseEventSynthesizedBySystem || event->source() == Qt::MouseEventSynthesizedByQt) {
        event->accept();
        return;
    }
    if (_handles)
        _handles->hide();
    PointerPress press;
    press.position = event->position();
    press.mouse = true;
    press.buttons = event->buttons();
    press.modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton)
        press.count = _clicks.next(event->position(), _clock->monotonicMs());
    const QPointer<EditorHost> alive(this);
    if (_view->pointerDown(press) || !alive) {
        if (alive)
            _clicks.reset();
        return;
    }
    // A block that did not take the press leaves a read-only view's selection
    // as it was, and a secondary press on it never moves the caret.
    if (_options.readOnly || event->button() == Qt::RightButton)
        if (const auto hit = hitAt(event->position()); hit && hit->blockWidget) {
            event->accept();
            return;
        }
    if (event->button() == Qt::RightButton) {
        // A secondary click outside the selection moves the caret there.
        setFocus(Qt::MouseFocusReason);
        const auto at = posAt(event->position());
        const SelectionRange &main = _view->state()->selection().main();
        if (at && (*at < main.from() || *at > main.to()))
            select(EditorSelection::cursor(*at));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int count = _clicks.click(event->position(), _clock->monotonicMs());
    _unit = count > 3 ? 1 : count;
    _dragAnchor.reset();
    const auto range = rangeFor(event->position(), _unit);
    if (!range)
        return;
    _lastPoint = event->position();
    if (event->modifiers() & Qt::ShiftModifier) {
        const int anchor = _view->state()->selection().main().anchor();
        _dragAnchor = EditorSelection::cursor(anchor);
        select(EditorSelection::range(anchor, range->head()));
    } else {
        _dragAnchor = *range;
        select(*range);
    }
}

EditorHandles &EditorHost::handles() {
    if (!_handles)
        _handles = new EditorHandles(*this, *_clock);
    return *_handles;
}

QPointF EditorHost::toWindow(QPointF point) const { return viewport()->mapTo(window(), point.toPoint()); }

bool EditorHost::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent *>(event));
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        pen(static_cast<QTabletEvent *>(event));
        return true;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void EditorHost::touch(QTouchEvent *event) {
    event->accept();
    if (event->points().isEmpty())
        return;
    touchStep(event->type(), event->points().first().position());
}

void EditorHost::pen(QTabletEvent *event) {
    // Taken here, so no mouse is made of it: a pen taps and holds as a finger does.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() == Qt::LeftButton)
            touchStep(QEvent::TouchBegin, event->position());
        break;
    case QEvent::TabletMove:
        // Hovering moves nothing.
        if (_touch && (event->buttons() & Qt::LeftButton))
            touchStep(QEvent::TouchUpdate, event->position());
        break;
    default:
        if (_touch && event->button() == Qt::LeftButton)
            touchStep(QEvent::TouchEnd, event->position());
        break;
    }
}

void EditorHost::touchStep(QEvent::Type type, QPointF p) {
    switch (type) {
    case QEvent::TouchBegin:
        _touch = Touch{p, p, _scrollY, false, false, std::nullopt};
        _longPress->start(480);
        break;
    case QEvent::TouchUpdate:
        if (!_touch)
            break;
        _touch->last = p;
        if (_touch->holding) {
            // The long-pressed word stays selected; the far edge follows the finger.
            holdTo();
            const QPointer<EditorHost> self(this);
            autoScroll(p, [self] {
                if (self)
                    self->holdTo();
            });
        } else if (QLineF(p, _touch->start).length() > 18) {
            // A drag scrolls the note.
            _touch->moved = true;
            _longPress->stop();
            setScrollY(_touch->scrollAt - (p.y() - _touch->start.y()));
        }
        break;
    case QEvent::TouchEnd:
        _longPress->stop();
        if (_touch && _touch->holding) {
            stopAutoScroll();
            handles().hideMagnifier();
            if (_touch->hold)
                handles().show();
        } else if (_touch && !_touch->moved && !_touch->held) {
            const QPointer<EditorHost> self(this);
            if (!tapBlock(p) && self)
                tapped(p);
            if (!self)
                return;
        }
        _touch.reset();
        settleFocus();
        break;
    default:
        _longPress->stop();
        if (_touch && _touch->holding)
            stopAutoScroll();
        if (_handles)
            _handles->hideMagnifier();
        _touch.reset();
        settleFocus();
        break;
    }
}

bool EditorHost::tapBlock(QPointF point) {
    // A block's own view that takes presses (a table's link) takes the tap
    // as a click; one that leaves the press leaves the tap to the text.
    QWidget *child = viewport()->childAt(point.toPoint());
    if (!child || !blockFrom(child))
        return false;
    const QPointer<QWidget> target(child);
    const QPointF local = child->mapFrom(viewport(), point);
    const QPointF global = viewport()->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    _forwardingTap = true;
    QApplication::sendEvent(child, &press);
    _forwardingTap = false;
    if (!press.isAccepted() || !target)
        return false;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    return true;
}

void EditorHost::tapped(QPointF point) {
    PointerPress press;
    press.position = point;
    press.mouse = false;
    press.count = _clicks.next(point, _clock->monotonicMs());
    const QPointer<EditorHost> alive(this);
    if (_view->pointerDown(press) || !alive) {
        if (alive)
            _clicks.reset();
        return;
    }
    const int count = _clicks.click(point, _clock->monotonicMs());
    const auto range = rangeFor(point, count > 3 ? 1 : count);
    if (!range)
        return;
    select(*range);
    // A tap that places the caret brings the keyboard up to type there.
    takeFocus(range->empty());
    settleFocus();
    layoutLines();
    const bool editable = _view->state()->facet(EditorViewLike::editable());
    if (range->empty() && !editable)
        handles().hide();
    else
        handles().show();
}

void EditorHost::longPressed() {
    if (!_touch || _touch->moved)
        return;
    _touch->held = true;
    const QPointF p = _touch->last;
    // An inline view or block that takes pointers takes the held press; no text is selected.
    for (QWidget *w = viewport()->childAt(p.toPoint()); w && w != viewport(); w = w->parentWidget())
        if (auto *own = dynamic_cast<HeldPress *>(w)) {
            const QPointer<EditorHost> self(this);
            if (!own->pressHeld(w->mapFrom(viewport(), p)))
                break;
            if (self && _options.haptic)
                _options.haptic(brisomar::HapticKind::selection);
            return;
        }
    const std::optional<Hit> hit = hitAt(p);
    if (!hit)
        return;
    _touch->hold.reset();
    // A press on a drawn block leaves the block its own gestures.
    if (!hit->blockWidget) {
        const EditorState &state = *_view->state();
        const std::optional<int> exact = posAt(p, nullptr, true);
        const int pos = skipAtoms(*_view, exact ? *exact : hit->pos);
        const Line line = state.doc()->lineAt(pos);
        // Past the line's edge: more than 8 px beyond its first or last letter.
        bool pastEdge = false;
        if (pos == line.to) {
            if (const auto r = _view->coordsAtPos(pos, -1))
                pastEdge = p.x() > r->right() + 8;
        } else if (pos == line.from) {
            if (const auto r = _view->coordsAtPos(pos, 1))
                pastEdge = p.x() < r->left() - 8;
        }
        const auto blank = [&](int at) { return line.text.mid(at - line.from, 1).trimmed().isEmpty(); };
        const bool wordAfter = pos < line.to && !blank(pos);
        const bool wordBefore = pos > line.from && !blank(pos - 1);
        _touch->holding = true;
        if (!pastEdge && (wordAfter || wordBefore)) {
            const SelectionRange word = groupAt(state, pos, wordAfter ? 1 : -1);
            _touch->hold = word;
            select(word);
        } else {
            // No word under the finger: the caret goes there and nothing is held.
            select(EditorSelection::cursor(pos));
        }
        setFocus(Qt::OtherFocusReason);
        settleFocus();
        layoutLines();
        if (_touch->hold) {
            handles().show();
            handles().showMagnifierAt(toWindow(p));
        }
    }
    if (_options.haptic)
        _options.haptic(brisomar::HapticKind::selection);
}

void EditorHost::holdTo() {
    if (!_touch || !_touch->holding || !_touch->hold)
        return;
    const std::optional<int> found = posAt(_touch->last);
    if (!found)
        return;
    const int a = skipAtoms(*_view, *found);
    const SelectionRange held = *_touch->hold;
    const SelectionRange r =
        a >= held.from() && a <= held.to() ? held : groupAt(*_view->state(), a, a < held.from() ? 1 : -1);
    if (r.from() < held.from())
        select(EditorSelection::range(held.to(), r.from()));
    else
        select(EditorSelection::range(held.from(), std::max(held.to(), r.to())));
    handles().showMagnifierAt(toWindow(_touch->last));
}

void EditorHost::mouseDoubleClickEvent(QMouseEvent *event) {
    // The series is counted here: a double click is one more press.
    mousePressEvent(event);
}

void EditorHost::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || !_dragAnchor)
        return;
    _lastPoint = event->position();
    mouseTo();
    autoScroll(_lastPoint, [this] { mouseTo(); });
}

void EditorHost::mouseReleaseEvent(QMouseEvent *) {
    _dragAnchor.reset();
    stopAutoScroll();
}

void EditorHost::autoScroll(QPointF point, std::function<void()> onScrolled) {
    _autoPoint = point;
    _onAutoScrolled = std::move(onScrolled);
    if (!_edgeScroll->isActive() && edgeScrollStep(point.y(), viewport()->height()) != 0)
        _edgeScroll->start(kEdgeStepMs);
}

bool EditorHost::autoScrolling() const { return _edgeScroll->isActive(); }

void EditorHost::stopAutoScroll() {
    _edgeScroll->stop();
    _onAutoScrolled = nullptr;
}

void EditorHost::edgeScrolled() {
    const double step = edgeScrollStep(_autoPoint.y(), viewport()->height());
    const double before = _scrollY;
    if (step != 0)
        setScrollY(_scrollY + step);
    // Away from the edges, or at the end of the note: wait for the next move.
    if (_scrollY == before) {
        _edgeScroll->stop();
        return;
    }
    if (_onAutoScrolled) {
        const auto callback = _onAutoScrolled;
        callback();
    }
}

std::optional<QPointF> EditorHost::caretAnchor() const {
    const SelectionRange &main = _view->state()->selection().main();
    if (!hasFocus() || !main.empty())
        return std::nullopt;
    const auto r = _view->coordsAtPos(main.head(), main.assoc() < 0 ? -1 : 1);
    if (!r)
        return std::nullopt;
    return r->bottomLeft();
}

void EditorHost::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    _ime->attach();
    restartBlink();
    if (_showKeyboardNext)
        askKeyboard();
    _showKeyboardNext = false;
    if (event->reason() == Qt::MouseFocusReason) {
        // Focus may change what shows (a fold opens around the caret): the
        // press that brought it is placed on the lines it was made on first.
        _focusAfterPress = true;
        QTimer::singleShot(0, this, [this] {
            if (!_touch)
                settleFocus();
        });
        return;
    }
    _view->setFocused(true);
    layoutLines();
}

void EditorHost::settleFocus() {
    if (!_focusAfterPress)
        return;
    _focusAfterPress = false;
    if (hasFocus()) {
        _view->setFocused(true);
        layoutLines();
        viewport()->update();
    }
}

void EditorHost::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    _ime->connectionClosed();
    _focusAfterPress = false;
    if (_handles)
        _handles->hide();
    _view->setFocused(false);
    _blink->stop();
    _caretOpacity = 1;
    // Laid out at the next paint: focus also leaves while the window closes.
    viewport()->update();
}

void EditorHost::takeNewFonts() {
    // The look first, so the markers are measured in the new fonts.
    setEnv(_options.env);
    _view->fontsChanged();
    layoutLines();
    viewport()->update();
}

void EditorHost::restartBlink() {
    _caretOpacity = 1;
    if (hasFocus())
        _blink->start(500);
}

void EditorHost::resetInput() {
    // A restart: the input method drops its preedit and is given the text anew.
    _ime->detach();
    _view->setComposing(false);
    if (hasFocus())
        _ime->attach();
}

void EditorHost::inputMethodEvent(QInputMethodEvent *event) {
    if (_view->state()->readOnly()) {
        event->ignore();
        return;
    }
    _ime->attach();
    const EditorState &state = *_view->state();
    const int length = state.doc()->length();
    const SelectionRange &main = state.selection().main();
    const std::optional<std::pair<int, int>> composing = _ime->composition();
    // What the event replaces: the preedit shown so far, else the selection.
    int from = composing ? composing->first : main.from();
    int to = composing ? composing->second : main.to();
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // Relative to the caret in the text without the preedit.
        const int base = from;
        const int shown = to - from;
        const auto toDoc = [&](int x) { return x <= base ? x : x + shown; };
        const int r0 = std::clamp(base + event->replacementStart(), 0, length - shown);
        const int r1 = std::clamp(r0 + event->replacementLength(), r0, length - shown);
        from = std::min(from, toDoc(r0));
        to = std::max(to, toDoc(r1));
    }
    if (commit.isEmpty() && !composing && preedit.isEmpty() && from == to) {
        // A selection set by the input method (attributes only), in the text it was given.
        const ImeSurrounding around = imeSurrounding();
        const int end = around.from + int(around.text.size());
        for (const QInputMethodEvent::Attribute &a : event->attributes())
            if (a.type == QInputMethodEvent::Selection) {
                const int anchor = std::clamp(around.from + a.start, around.from, end);
                const int head = std::clamp(anchor + a.length, around.from, end);
                select(EditorSelection::range(anchor, head));
            }
        event->accept();
        return;
    }
    const QString text = commit + preedit;
    int caret = from + int(text.size());
    if (!preedit.isEmpty()) {
        caret = from + int(commit.size());
        for (const QInputMethodEvent::Attribute &a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor)
                caret = from + int(commit.size()) + std::clamp(a.start, 0, int(preedit.size()));
    }
    // One delta against the window the input method was last given.
    const EditingValue &held = _ime->lastValue();
    const int window = _ime->windowFrom();
    EditingDelta delta;
    delta.oldText = held.text;
    delta.from = std::clamp(from - window, 0, int(held.text.size()));
    delta.to = std::clamp(to - window, delta.from, int(held.text.size()));
    delta.text = text;
    delta.kind = delta.from == delta.to ? (text.isEmpty() ? EditingDelta::Kind::nonText : EditingDelta::Kind::insertion)
                 : text.isEmpty()       ? EditingDelta::Kind::deletion
                                        : EditingDelta::Kind::replacement;
    delta.base = delta.extent = caret - window;
    if (!preedit.isEmpty()) {
        delta.composeStart = from + int(commit.size()) - window;
        delta.composeEnd = from + int(text.size()) - window;
    }
    if (delta.kind == EditingDelta::Kind::nonText)
        delta.base = delta.extent = delta.from;
    _inputApplying = true;
    _ime->updateEditingValueWithDeltas({delta});
    _inputApplying = false;
    restartBlink();
    layoutLines();
    viewport()->update();
    event->accept();
}

EditorHost::ImeSurrounding EditorHost::imeSurrounding() const {
    ImeSurrounding out;
    if (_ime->connected() && _ime->windowFrom() >= 0) {
        const EditingValue &held = _ime->lastValue();
        const int length = int(held.text.size());
        out.from = _ime->windowFrom();
        out.text = held.text;
        out.cursor = std::clamp(held.extent, 0, length);
        out.anchor = std::clamp(held.base, 0, length);
        if (held.composing()) {
            // The composition in progress is the preedit, which stands outside the text.
            const int a = std::clamp(std::min(held.composeStart, held.composeEnd), 0, length);
            const int b = std::clamp(std::max(held.composeStart, held.composeEnd), a, length);
            out.text.remove(a, b - a);
            const auto outside = [a, b](int x) { return x <= a ? x : x >= b ? x - (b - a) : a; };
            out.cursor = outside(out.cursor);
            out.anchor = outside(out.anchor);
        }
        return out;
    }
    // Before the input method is attached: the caret's line.
    const EditorState &state = *_view->state();
    const SelectionRange &main = state.selection().main();
    const Line line = state.doc()->lineAt(main.head());
    out.from = line.from;
    out.text = line.text;
    out.cursor = main.head() - line.from;
    out.anchor = std::clamp(main.anchor(), line.from, line.to) - line.from;
    return out;
}

QVariant EditorHost::inputMethodQuery(Qt::InputMethodQuery query) const {
    const EditorState &state = *_view->state();
    const SelectionRange &main = state.selection().main();
    switch (query) {
    case Qt::ImEnabled:
        return !state.readOnly();
    case Qt::ImReadOnly:
        return state.readOnly();
    case Qt::ImCursorPosition:
        return imeSurrounding().cursor;
    case Qt::ImAnchorPosition:
        return imeSurrounding().anchor;
    case Qt::ImAbsolutePosition: {
        const ImeSurrounding around = imeSurrounding();
        return around.from + around.cursor;
    }
    case Qt::ImSurroundingText:
        return imeSurrounding().text;
    case Qt::ImTextBeforeCursor: {
        const ImeSurrounding around = imeSurrounding();
        return around.text.left(around.cursor);
    }
    case Qt::ImTextAfterCursor: {
        const ImeSurrounding around = imeSurrounding();
        return around.text.mid(around.cursor);
    }
    case Qt::ImCurrentSelection: {
        const ImeSurrounding around = imeSurrounding();
        const int a = std::min(around.anchor, around.cursor), b = std::max(around.anchor, around.cursor);
        return around.text.mid(a, b - a);
    }
    case Qt::ImHints:
        return int(inputHintsOf(state.facet(EditorViewLike::contentAttributes())));
    case Qt::ImEnterKeyType:
        return int(enterKeyOf(state.facet(EditorViewLike::contentAttributes())));
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImCursorRectangle: {
        // The caret on its side of a wrap, one pixel wide.
        if (const auto r = _view->coordsAtPos(main.head(), main.assoc() < 0 ? -1 : 1))
            return QRect(int(std::floor(r->left())), int(std::floor(r->top())), 1, int(std::ceil(r->height())));
        return QRect();
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

std::pair<bool, double> EditorHost::edgeOf(int pos, bool bottom) const {
    const Doc &doc = *_view->state()->doc();
    pos = std::clamp(pos, 0, doc.length());
    const int number = _view->blockStructure().entryOf(doc.lineAt(pos).number);
    if (const RenderEditorLine *line = lineOf(number)) {
        if (const auto r = line->coordsAtPos(pos - line->from, 1))
            return {true, lineTop(number) + (bottom ? r->bottom() : r->top())};
    }
    // Not laid out: the entry's place in the height map.
    const double top = entryTop(number);
    return {false, bottom ? top + _view->heights().heights[size_t(number)] : top};
}

bool EditorHost::reveal(const ScrollTarget &target, const ScrollInsets &margins) {
    const auto [topMeasured, T] = edgeOf(target.range.from(), false);
    const auto [bottomMeasured, B] = edgeOf(target.range.to(), true);
    const double m = target.yMargin, D = viewport()->height(), P = _scrollY;
    const double insetTop = margins.top.value_or(0), insetBottom = margins.bottom.value_or(0);
    double y = P;
    if (target.y == u"start") {
        y = T - m - insetTop;
    } else if (target.y == u"end") {
        y = B + m + insetBottom - D;
    } else if (target.y == u"center") {
        y = ((T - m - insetTop) + (B + m + insetBottom)) / 2 - D / 2;
    } else {
        // Nearest: the edges are tested without the margin, which only adds to the move.
        const double visTop = P + insetTop, visBottom = P + D - insetBottom;
        const double down = B - visBottom + m, up = T - (visTop + m);
        const SelectionRange &r = target.range;
        const int head = r.empty() ? 0 : r.head() == r.to() ? 1 : -1;
        double move = 0;
        if (T >= visTop) {
            if (B > visBottom)
                move = head >= 0 || T - down >= visTop ? down : up;
        } else {
            move = head > 0 && B > visBottom + up ? down : up;
        }
        y = P + move;
    }
    const double total = _view->heights().total() + _options.env.contentTop + _options.env.room;
    y = std::clamp(y, 0.0, std::max(0.0, total - D));
    if (std::abs(y - P) > 0.5)
        setScrollY(y);
    return !(topMeasured && bottomMeasured);
}

} // namespace stelvane::notes::view
