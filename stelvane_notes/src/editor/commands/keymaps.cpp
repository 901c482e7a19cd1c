/*
 * Holds the editor's key tables and looks up the command for a pressed key. The tables nest:
 * defaultKeymap appends standardKeymap, which appends Mac-only copies of emacsStyleKeymap, so
 * earlier, more specific entries get the first try. runKeyBindings brings the pressed key and the
 * table's names to one spelling with normalizeKeyName, then tries the matches in order until a
 * command returns true. Tables are built once, on first use, and shared by reference.
 */
#include "stelvane_notes/src/editor/commands/keymaps.h"

#include "stelvane_notes/src/editor/commands/deletion.h"
#include "stelvane_notes/src/editor/commands/indent.h"
#include "stelvane_notes/src/editor/commands/motion.h"

#include <QRegularExpression>

#include <stdexcept>

namespace stelvane::notes::commands {

namespace {

// Binds command functions directly. An empty key with a macKey makes a Mac-only binding, since the
// lookup skips entries that have no name for the platform.
KeyBinding bind(QString key, QString macKey, Command run, Command shiftRun = {}, bool consumes = false) {
    KeyBinding b;
    b.key = std::move(key);
    b.macKey = std::move(macKey);
    b.run = std::move(run);
    b.shiftRun = std::move(shiftRun);
    b.consumes = consumes;
    return b;
}

// Binds by name for commands that the view supplies; runKeyBindings hands the name to its
// ViewCommandRunner, and without a runner the command counts as failed.
KeyBinding bindView(QString key, QString macKey, QString name, QString shiftName = {}, bool consumes = false) {
    KeyBinding b;
    b.key = std::move(key);
    b.macKey = std::move(macKey);
    b.commandName = std::move(name);
    b.shiftCommandName = std::move(shiftName);
    b.consumes = consumes;
    return b;
}

} // namespace

// Names stand in the shared key field here, so this table used on its own applies to every
// platform; standardKeymap narrows its copies to the Mac.
const std::vector<KeyBinding> &emacsStyleKeymap() {
    static const std::vector<KeyBinding> table{
        bind("Ctrl-b", {}, cursorCharLeft, selectCharLeft, true),
        bind("Ctrl-f", {}, cursorCharRight, selectCharRight),
        bindView("Ctrl-p", {}, "cursorLineUp", "selectLineUp"),
        bindView("Ctrl-n", {}, "cursorLineDown", "selectLineDown"),
        bind("Ctrl-a", {}, cursorLineStart, selectLineStart),
        bind("Ctrl-e", {}, cursorLineEnd, selectLineEnd),
        bind("Ctrl-d", {}, deleteCharForward),
        bind("Ctrl-h", {}, deleteCharBackward),
        bind("Ctrl-k", {}, deleteToLineEnd),
        bind("Ctrl-Alt-h", {}, deleteGroupBackward),
        bind("Ctrl-o", {}, splitLine),
        bind("Ctrl-t", {}, transposeChars),
        bindView("Ctrl-v", {}, "cursorPageDown"),
    };
    return table;
}

const std::vector<KeyBinding> &standardKeymap() {
    static const std::vector<KeyBinding> table = [] {
        // Mod means Meta on the Mac and Ctrl elsewhere. Entries with two names keep one command on
        // each platform's usual key, such as group motion on Ctrl-ArrowLeft or Alt-ArrowLeft.
        // Enter repeats its command as shiftRun because Shift-Enter is otherwise a different key
        // and would find nothing.
        std::vector<KeyBinding> t{
            bind("ArrowLeft", {}, cursorCharLeft, selectCharLeft, true),
            bind("Mod-ArrowLeft", "Alt-ArrowLeft", cursorGroupLeft, selectGroupLeft, true),
            bind({}, "Cmd-ArrowLeft", cursorLineBoundaryLeft, selectLineBoundaryLeft, true),
            bind("ArrowRight", {}, cursorCharRight, selectCharRight, true),
            bind("Mod-ArrowRight", "Alt-ArrowRight", cursorGroupRight, selectGroupRight, true),
            bind({}, "Cmd-ArrowRight", cursorLineBoundaryRight, selectLineBoundaryRight, true),
            bindView("ArrowUp", {}, "cursorLineUp", "selectLineUp", true),
            bind({}, "Cmd-ArrowUp", cursorDocStart, selectDocStart),
            bindView({}, "Ctrl-ArrowUp", "cursorPageUp", "selectPageUp"),
            bindView("ArrowDown", {}, "cursorLineDown", "selectLineDown", true),
            bind({}, "Cmd-ArrowDown", cursorDocEnd, selectDocEnd),
            bindView({}, "Ctrl-ArrowDown", "cursorPageDown", "selectPageDown"),
            bindView("PageUp", {}, "cursorPageUp", "selectPageUp"),
            bindView("PageDown", {}, "cursorPageDown", "selectPageDown"),
            bind("Home", {}, cursorLineBoundaryBackward, selectLineBoundaryBackward, true),
            bind("Mod-Home", {}, cursorDocStart, selectDocStart),
            bind("End", {}, cursorLineBoundaryForward, selectLineBoundaryForward, true),
            bind("Mod-End", {}, cursorDocEnd, selectDocEnd),
            bind("Enter", {}, insertNewlineAndIndent, insertNewlineAndIndent),
            bind("Mod-a", {}, selectAll),
            bind("Backspace", {}, deleteCharBackward, deleteCharBackward, true),
            bind("Delete", {}, deleteCharForward, {}, true),
            bind("Mod-Backspace", "Alt-Backspace", deleteGroupBackward, {}, true),
            bind("Mod-Delete", "Alt-Delete", deleteGroupForward, {}, true),
            bind({}, "Mod-Backspace", deleteLineBoundaryBackward, {}, true),
            bind({}, "Mod-Delete", deleteLineBoundaryForward, {}, true),
        };
        for (const KeyBinding &emacs : emacsStyleKeymap()) {
            KeyBinding copy = emacs;
            // Moving the name to macKey and clearing key leaves the copy without a name on other
            // platforms, where Ctrl-a, for one, is already Mod-a. Clearing consumes lets a failed
            // command release the key.
            copy.macKey = emacs.key;
            copy.key.clear();
            copy.consumes = false;
            t.push_back(std::move(copy));
        }
        return t;
    }();
    return table;
}

const std::vector<KeyBinding> &defaultKeymap() {
    static const std::vector<KeyBinding> table = [] {
        // These come ahead of the standard bindings, so they are tried first when both match.
        // Syntax motion uses Ctrl with the arrows on the Mac because Alt with the arrows moves by
        // group there. "Alt-A" needs no Shift in its name; the capital implies it.
        std::vector<KeyBinding> t{
            bind("Alt-ArrowLeft", "Ctrl-ArrowLeft", cursorSyntaxLeft, selectSyntaxLeft),
            bind("Alt-ArrowRight", "Ctrl-ArrowRight", cursorSyntaxRight, selectSyntaxRight),
            bind("Alt-ArrowUp", {}, moveLineUp),
            bind("Shift-Alt-ArrowUp", {}, copyLineUp),
            bind("Alt-ArrowDown", {}, moveLineDown),
            bind("Shift-Alt-ArrowDown", {}, copyLineDown),
            bindView("Mod-Alt-ArrowUp", {}, "addCursorAbove"),
            bindView("Mod-Alt-ArrowDown", {}, "addCursorBelow"),
            bind("Escape", {}, simplifySelection),
            bind("Mod-Enter", {}, insertBlankLine),
            bind("Alt-l", "Ctrl-l", selectLine),
            bind("Mod-i", {}, selectParentSyntax, {}, true),
            bind("Mod-[", {}, indentLess),
            bind("Mod-]", {}, indentMore),
            bind("Mod-Alt-\\", {}, indentSelection),
            bind("Shift-Mod-k", {}, deleteLine),
            bind("Shift-Mod-\\", {}, cursorMatchingBracket),
            bind("Mod-/", {}, toggleComment),
            bind("Alt-A", "Ctrl-A", toggleBlockComment),
            bindView("Ctrl-m", "Shift-Alt-m", "toggleTabFocusMode"),
        };
        for (const KeyBinding &b : standardKeymap())
            t.push_back(b);
        return t;
    }();
    return table;
}

// Gives one spelling to names that mean the same key, so they can be compared as strings.
// Modifiers may come in any order and case: "Alt-Mod-A" becomes "Shift-Meta-Alt-a" on the Mac and
// "Shift-Ctrl-Alt-a" elsewhere. An unknown modifier throws, and runKeyBindings lets that pass to
// its caller.
QString normalizeKeyName(const QString &name, bool mac) {
    // Split at every "-" that is not the last character, so "Ctrl--" has the key "-".
    static const QRegularExpression cut(QStringLiteral("-(?!\\z)"));
    QStringList parts = name.split(cut);
    QString key = parts.takeLast();
    if (key == u"Space")
        key = QStringLiteral(" ");
    bool shift = false, meta = false, ctrl = false, alt = false;
    for (const QString &part : parts) {
        const QString mod = part.toLower();
        if (mod == u"cmd" || mod == u"meta" || mod == u"m") meta = true;
        else if (mod == u"a" || mod == u"alt") alt = true;
        else if (mod == u"c" || mod == u"ctrl" || mod == u"control") ctrl = true;
        else if (mod == u"s" || mod == u"shift") shift = true;
        else if (mod == u"mod") (mac ? meta : ctrl) = true;
        else throw std::invalid_argument(("Unrecognized modifier name: " + part).toStdString());
    }
    // A capital letter is the small one with Shift.
    if (key.size() == 1 && key.toLower() != key) {
        shift = true;
        key = key.toLower();
    }
    QString out;
    // The order is fixed, and Shift has to stay first: runKeyBindings finds the name without Shift
    // by cutting off that prefix.
    if (shift) out += QStringLiteral("Shift-");
    if (meta) out += QStringLiteral("Meta-");
    if (ctrl) out += QStringLiteral("Ctrl-");
    if (alt) out += QStringLiteral("Alt-");
    return out + key;
}

bool runKeyBindings(const std::vector<KeyBinding> &table, const QString &key, EditorViewLike &view,
                    const ViewCommandRunner &viewCommand, bool mac) {
    const QString name = normalizeKeyName(key, mac);
    // 6 is the length of "Shift-". "Shift-ArrowLeft" thus also finds the "ArrowLeft" entry,
    // through its shifted command.
    const QString shiftless =
        name.startsWith(QLatin1String("Shift-")) ? name.mid(6) : QString();
    // Remembers that a matching binding failed but wants the key kept from the caller. The search
    // still goes on, since a later binding may succeed.
    bool consumed = false;
    auto runName = [&](const QString &command) { return !command.isEmpty() && viewCommand && viewCommand(command, view); };
    for (const KeyBinding &b : table) {
        // The platform's own name, else the shared one; the third platform's
        // names are never read here.
        const QString &platformKey = mac ? b.macKey : b.winKey;
        const QString own = platformKey.isEmpty() ? b.key : platformKey;
        if (own.isEmpty()) continue;
        // Normalized on each lookup because what Mod stands for depends on mac.
        const QString bound = normalizeKeyName(own, mac);
        if (bound == name) {
            // A function wins over a name when both are set. A false result does not end the
            // search.
            if (b.run ? b.run(view) : runName(b.commandName)) return true;
            if (b.consumes && (b.run || !b.commandName.isEmpty())) consumed = true;
        } else if (!shiftless.isEmpty() && bound == shiftless && (b.shiftRun || !b.shiftCommandName.isEmpty())) {
            if (b.shiftRun ? b.shiftRun(view) : runName(b.shiftCommandName)) return true;
            if (b.consumes) consumed = true;
        }
    }
    return consumed;
}

} // namespace stelvane::notes::commands
