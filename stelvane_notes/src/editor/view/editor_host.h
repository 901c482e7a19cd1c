#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"
#include "stelvane_notes/src/editor/view/input/clipboard_text.h"
#include "stelvane_notes/src/editor/view/input/editor_ime.h"
#include "stelvane_notes/src/editor/view/input/gestures.h"
#include "stelvane_notes/src/editor/view/input/handles.h"
#include "stelvane_notes/src/editor/view/input/haptic_ticks.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "brisomar/src/tokens/states.h"

#include <QRegion>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QTabletEvent;
class QTouchEvent;

namespace stelvane {
class Clock;
class Timer;
}

namespace stelvane::notes::view {

// Frames of a widget: callbacks run after its next paint.
class WidgetFrames : public QObject, public FrameScheduler {
public:
    explicit WidgetFrames(QWidget *widget);
    void postFrame(std::function<void()> callback) override;
    void requestFrame() override;
    // Called at the end of each paint.
    void painted();

private:
    QPointer<QWidget> _widget;
    std::vector<std::function<void()>> _pending;
    bool _posted = false;
};

// The canonical key name of a key event ("Shift-Ctrl-k", "Enter"), or empty.
QString keyNameOf(int key, Qt::KeyboardModifiers modifiers, const QString &text);

// Where the view sits while the input layer has no platform of its own.
struct ViewSlot {
    EditorView *view = nullptr;
    HapticTicks *ticks = nullptr; // none: no motor
};
// The input extension: key maps' motion helpers that read the view.
Extension editorInput(std::shared_ptr<ViewSlot> slot);
// The input method's hints and Enter key for the keyboard settings a state asks for.
Qt::InputMethodHints inputHintsOf(const EditorInputAttributes &attributes);
Qt::EnterKeyType enterKeyOf(const EditorInputAttributes &attributes);
// One visual line up or down from the laid-out lines, keeping the goal
// column; by column when the state is not the view's or the head is not laid out.
SelectionRange verticalMotionOf(EditorView *view, const EditorState &state, const SelectionRange &range, bool forward);
// The start or end of the head's visual line (Home and End in a wrapped
// line); the document line's when the line is not laid out or does not wrap.
SelectionRange lineBoundaryOf(EditorView *view, const EditorState &state, const SelectionRange &range, bool forward);

class EditorHost;
class TextPanelBand;
// A handle through which an owner reaches the editor it was given to; the
// editor links itself while it lives and unlinks on going away.
class EditorController {
public:
    EditorHost *editor() const { return _editor; }

private:
    friend class EditorHost;
    QPointer<EditorHost> _editor;
};

// The view of the editor host a widget is shown in, if any.
EditorView *editorViewOf(const QWidget *widget);

// A bare widget that shows an editor view: lays out the lines near the
// visible area on demand, paints them, and takes keys, pointer and
// composed text back into transactions.
class EditorHost : public QAbstractScrollArea {
public:
    struct Options {
        NoteView display = NoteView::mixed; // formatted: markup hidden off the caret's lines
        bool readOnly = false;
        // The custom inline formats the syntax and the highlighter read.
        std::vector<syntax::BrenikFormat> formats = noteFormats();
        looks::LookEnv env;
        std::vector<looks::LookSheetRef> sheets; // the view's own, after the provided ones
        std::vector<Extension> extensions;       // the page's extensions (formats, marks, …)
        QPointer<QClipboard> clipboard;           // plain text copies and pastes; none: no clipboard
        std::shared_ptr<LinewiseCopy> linewise;  // shared by the program's editors; made when none
        Clock *clock = nullptr;                  // click series; the installed clock when none
        std::shared_ptr<EditorController> controller; // linked to this editor; may be none
        // Asks for the on-screen keyboard; the platform's input method when none.
        std::function<void()> showKeyboard;
        // The selection tick of a long press; none: silent.
        std::function<void(brisomar::HapticKind)> haptic;
    };
    EditorHost(const QString &text, Options options, QWidget *parent = nullptr);
    ~EditorHost() override;

    EditorView &view() { return *_view; }
    // The text-input client the input method's events go through.
    const EditorIme &textInput() const { return *_ime; }
    QString text() const { return _view->state()->doc()->toString(); }
    void setText(const QString &text);
    void setEnv(const looks::LookEnv &env);
    // Links a different controller (the old one is cleared first).
    void setController(std::shared_ptr<EditorController> controller);
    // Focuses the editor; with showKeyboard an editable one also asks for
    // the on-screen keyboard, at once when it has focus, else on gaining it.
    void takeFocus(bool showKeyboard);
    // Lays out the lines in sight now (the first paint does it too).
    void layoutLines();
    // Runs a key by its canonical name; true when a binding handled it.
    bool runKey(const QString &name);
    // The view's own commands the key maps name (page motion).
    bool runViewCommand(const QString &command);
    // Clipboard requests; false when there was nothing to do.
    bool copySelection(bool cut);
    bool paste(const QString &text);
    // Logical pixels at the bottom hidden by an on-screen keyboard.
    void setCovered(double covered) { _covered = covered; }
    double scrollY() const { return _scrollY; }
    void setScrollY(double y);
    // The viewport's bands that a repaint of the laid-out lines over from..to
    // paints: each line and what its letters can reach.
    QRegion repaintBands(int from, int to) const;
    // The laid-out line of a document line, if any (for tests).
    RenderEditorLine *lineOf(int number) const;
    // The top of a line's text in content coordinates (below any blocks shown before it).
    double lineTop(int number) const;
    // What a point in the viewport stands on: the position and its side,
    // whether it is on the text or the block rather than beside it, and the
    // block widget hit.
    struct Hit {
        int pos = 0;
        int side = 1;
        bool inside = false;
        EditorWidgetRef blockWidget = {};
    };
    std::optional<Hit> hitAt(QPointF point);
    double caretOpacity() const { return _caretOpacity; }
    int builtEntries() const { return int(_entries.size()); }
    // The block widgets shown now, top to bottom (for tests).
    std::vector<QWidget *> blockWidgets() const;
    // Where the block a block widget (or a widget inside one) stands for starts.
    std::optional<int> blockFrom(const QWidget *widget) const;
    Clock *clock() const { return _clock; }
    // How many line specs were made; an unchanged line is not made again.
    int specBuilds() const { return _specBuilds; }

    QSize sizeHint() const override { return {640, 480}; }
    QColor accent() const { return _options.env.accent(); }
    // The touch handles and magnifier, made on first use.
    EditorHandles &handles();
    // Scrolls while a drag nears the top or bottom edge (a point in the
    // viewport), calling onScrolled after each step; until stopAutoScroll.
    void autoScroll(QPointF point, std::function<void()> onScrolled);
    void stopAutoScroll();
    bool autoScrolling() const;
    // Where floating controls follow the caret: its rectangle's bottom left in
    // the viewport, while focused with an empty selection.
    std::optional<QPointF> caretAnchor() const;
    // Frames whose handles and input geometry were refreshed after view updates.
    int refreshes() const { return _refreshes; }
    // The strip under the text that shows the last text panel opened (hidden while none is).
    TextPanelBand *panelBand() const { return _panelBand; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // A block widget shown in the line list.
    struct BlockChild {
        BlockSpec block;
        EditorWidgetRef built; // the description the widget was made from
        QPointer<QWidget> widget;
        double top = 0, height = 0; // within the entry
    };
    struct Entry {
        std::unique_ptr<RenderEditorLine> line; // none for a block that replaces its lines
        int from = 0;                           // the start of the entry's first line
        int attachId = 0;
        std::shared_ptr<DocRange> blockSpan; // what a replacing block covers, while attached
        LineSpecRef desc;
        EntryKeep keep;
        std::vector<std::unique_ptr<LineChild>> children; // the line's inline widgets
        std::vector<BlockChild> blocks;                    // before the line, the replacement, after
        double lineOffset = 0;                             // the line's top within the entry
        double height = 0;
    };
    void buildChildren(Entry &entry);
    // Makes (or keeps) the entry's block widgets and lays the entry out; its height.
    double layoutEntry(Entry &entry, const EntryInfo *info, double width);
    void fitToWidth(double width);
    void clearForReplacement(Entry &entry, int from);
    void attachEntry(Entry &entry, int from, int end);
    void dropEntries();
    void dropEntry(Entry &entry);
    // Entries go with their lines through document changes, or go.
    void followChanges(const std::optional<ChangeDesc> &changes);
    // Brings the line entry up to date; false when the line shows nothing now (its entry dropped).
    bool rebuildEntry(Entry &entry, int n, int from, const DirtyLines &dirty, int &end, bool &stale);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void placeChildren();
    void build(const QString &text);
    void dispatch(const TransactionSpec &desc);
    // precise: none unless the point is on the text or a block.
    std::optional<int> posAt(QPointF point, int *side = nullptr, bool precise = false);
    QRectF rangeRect(int from, int to);
    // Scrolls the target's range into sight by its strategy; true when a place was only estimated.
    bool reveal(const ScrollTarget &target, const ScrollInsets &margins);
    // The top (or bottom) of the character at a position in content
    // coordinates, and whether it was measured rather than estimated.
    std::pair<bool, double> edgeOf(int pos, bool bottom) const;
    void syncScrollBar();
    double entryTop(int number) const;
    std::optional<QRectF> blockEdgeAt(int pos) const;
    static int entryLength(const Entry &entry);
    double contentWidth() const;
    void restartBlink();
    // The platform's fonts changed: the look and the list markers are made again.
    void takeNewFonts();
    std::optional<SelectionRange> rangeFor(QPointF point, int unit);
    void mouseTo();
    void edgeScrolled();
    bool moveByLine(bool forward, bool extend);
    // Dispatches the moved ranges as the selection when they differ from it.
    bool selectMoved(std::vector<SelectionRange> ranges, bool extend);
    // A page from a range's head at its goal x: aimed before the view moves,
    // landed after (past the note's edges, in a drawn block or without a
    // rectangle it has landed already).
    struct PageAim {
        SelectionRange range;
        std::optional<SelectionRange> landed = {};
        int goal = 0;
        double y = 0;
    };
    PageAim aimPage(const SelectionRange &range, bool forward, double distance);
    SelectionRange landPage(const PageAim &aim);
    void scheduleAfterFrame();
    void select(const SelectionRange &range);
    // Runs the editing request of a standard key sequence; false when it is none of them.
    bool runStandardKey(QKeyEvent *event);
    // The text the input method holds (the client's window without the
    // composition), its caret and anchor in it, and where it starts.
    struct ImeSurrounding {
        QString text;
        int cursor = 0, anchor = 0;
        int from = 0;
    };
    ImeSurrounding imeSurrounding() const;
    // Drops an unfinished composition (the platform's too).
    void resetInput();
    void askKeyboard();
    void touch(QTouchEvent *event);
    // A pen's press, move and lift, taken as a finger's.
    void pen(QTabletEvent *event);
    // One step of a finger or pen on the text: begin, update, end or cancel.
    void touchStep(QEvent::Type type, QPointF p);
    void pressed(QMouseEvent *event);
    // Tells the view of a focus that a press brought, once the press is placed.
    void settleFocus();
    void tapped(QPointF point);
    // A touch tap on a block's view that takes presses: true when it took it.
    bool tapBlock(QPointF point);
    void longPressed();
    // The long-pressed word group grown to the word under the finger.
    void holdTo();
    QPointF toWindow(QPointF point) const;
    // Shows the view's last open panel that has words in the strip under the text.
    void showPanel();
    void panelsChanged();
    void placePanel();

    Options _options;
    std::unique_ptr<WidgetFrames> _frames;
    std::shared_ptr<ViewSlot> _slot;
    std::unique_ptr<EditorView> _view;
    std::map<int, Entry> _entries;
    double _scrollY = 0;
    double _laidWidth = -1;
    double _caretOpacity = 1;
    Timer *_blink = nullptr;
    // The platform's text input: Qt's input method events become its deltas.
    std::unique_ptr<TextInputPlatform> _platformInput;
    std::unique_ptr<EditorIme> _ime;
    Clock *_clock = nullptr;
    ClickSeries _clicks;
    int _unit = 1;                             // 1 character, 2 word group, 3 line
    std::optional<SelectionRange> _dragAnchor; // while a drag selects
    QPointF _lastPoint;
    Timer *_edgeScroll = nullptr;
    QPointF _autoPoint;
    std::function<void()> _onAutoScrolled;
    struct Touch {
        QPointF start, last;
        double scrollAt = 0;
        bool moved = false, holding = false;
        std::optional<SelectionRange> hold; // the word a long press selected
        bool held = false;                  // the press lasted: it is no tap
    };
    std::optional<Touch> _touch;
    Timer *_longPress = nullptr;
    EditorHandles *_handles = nullptr;
    TextPanelBand *_panelBand = nullptr;
    bool _panelPending = false;
    std::unique_ptr<HapticTicks> _ticks;
    bool _refreshPending = false;
    int _refreshes = 0;
    bool _inputApplying = false;
    bool _showKeyboardNext = false;
    bool _forwardingTap = false;
    bool _focusAfterPress = false;
    int _listener = 0;
    int _specBuilds = 0;
    double _covered = 0;
    bool _laying = false;
    bool _settingBar = false;
    static constexpr double kPadX = 16;
};

} // namespace stelvane::notes::view
