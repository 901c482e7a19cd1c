/*
 * Turns tables of key bindings into something a key press can be looked up in. The keymap's
 * constructor picks each binding's text for the platform, normalises it to a name and groups the
 * commands under it; shortcuts() then reads each name back into a Qt key with modifiers. A press
 * is reduced to the same form by activatorOf(), intentFor() finds its name, and runKey() runs what
 * is bound to that name. The activators are worked out on first request and kept, which holds
 * because only the constructor fills in names.
 */
#include "stelvane_notes/src/editor/view/input/key_shortcuts.h"

#include "stelvane_notes/src/editor/commands/markdown_commands.h"
#include "stelvane_notes/src/editor/state/history.h"

#include <QHash>
#include <QKeyEvent>
#include <QRegularExpression>

namespace stelvane::notes::view {

namespace {

// Parts of a key text, split at every "-" that is not its last character.
QStringList keyParts(const QString &text) {
    QStringList parts;
    qsizetype start = 0;
    // Stopping one short keeps a final "-" as a key: "Ctrl--" is cut at its first dash into "Ctrl"
    // and "-".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'-' && i >= start) {
            if (i == start) // "-" as a part of its own, as in "Mod--" after the split
                continue;
            parts.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // Runs for an empty text too, so shortcuts() has at least one part to take as the key.
    parts.push_back(text.mid(start));
    return parts;
}

commands::KeyBinding historyBinding(QString key, QString mac, QString linuxKey, Command run) {
    commands::KeyBinding b;
    b.key = std::move(key);
    b.macKey = std::move(mac);
    b.linuxKey = std::move(linuxKey);
    b.run = std::move(run);
    // Reaches runKey() as preventDefault, so the key counts as handled even when the history
    // command returns false.
    b.consumes = true;
    return b;
}

} // namespace

const std::vector<commands::KeyBinding> &historyKeymap() {
    // The entry with only a Linux text gives an empty bindingText() on the other platforms, and
    // the constructor skips it. On Windows redo is thus "Mod-y" alone, while Linux has "Mod-y" and
    // "Ctrl-Shift-z".
    static const std::vector<commands::KeyBinding> table{
        historyBinding(QStringLiteral("Mod-z"), {}, {}, history::undo),
        historyBinding(QStringLiteral("Mod-y"), QStringLiteral("Mod-Shift-z"), {}, history::redo),
        historyBinding({}, {}, QStringLiteral("Ctrl-Shift-z"), history::redo),
        historyBinding(QStringLiteral("Mod-u"), {}, {}, history::undoSelection),
        historyBinding(QStringLiteral("Alt-u"), QStringLiteral("Mod-Shift-u"), {}, history::redoSelection),
    };
    return table;
}

const std::vector<commands::KeyBinding> &markdownBindings() {
    static const std::vector<commands::KeyBinding> table = [] {
        std::vector<commands::KeyBinding> out;
        for (const commands::MarkdownKey &k : commands::markdownKeymap()) {
            commands::KeyBinding b;
            b.key = k.key;
            b.run = k.run;
            out.push_back(std::move(b));
        }
        return out;
    }();
    return table;
}

QString bindingText(const commands::KeyBinding &b, KeyPlatform platform) {
    const QString &own = platform == KeyPlatform::mac ? b.macKey
                         : platform == KeyPlatform::win ? b.winKey
                                                        : b.linuxKey;
    return own.isEmpty() ? b.key : own;
}

QString normalizedKeyName(const QString &text, KeyPlatform platform) {
    return commands::normalizeKeyName(text, platform == KeyPlatform::mac);
}

// Tries the named keys, then the function keys, then a single character. A name that fits none
// gives nothing: shortcuts() leaves it out, though runKey() can still run it by name.
std::optional<LogicalKey> keyNamed(const QString &name) {
    static const QHash<QString, int> named{
        {QStringLiteral("ArrowLeft"), Qt::Key_Left}, {QStringLiteral("ArrowRight"), Qt::Key_Right},
        {QStringLiteral("ArrowUp"), Qt::Key_Up},     {QStringLiteral("ArrowDown"), Qt::Key_Down},
        {QStringLiteral("Home"), Qt::Key_Home},      {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("PageUp"), Qt::Key_PageUp},  {QStringLiteral("PageDown"), Qt::Key_PageDown},
        {QStringLiteral("Enter"), Qt::Key_Return},   {QStringLiteral("Backspace"), Qt::Key_Backspace},
        {QStringLiteral("Delete"), Qt::Key_Delete},  {QStringLiteral("Escape"), Qt::Key_Escape},
        {QStringLiteral("Tab"), Qt::Key_Tab},        {QStringLiteral(" "), Qt::Key_Space},
    };
    if (auto it = named.constFind(name); it != named.constEnd())
        return LogicalKey{quint64(*it), *it};
    if (name.size() > 1) {
        // The \z refuses a trailing newline, which $ would let through. "F0" and "F36" fit the
        // pattern and are turned away by the range check below.
        static const QRegularExpression function(QStringLiteral("^F(\\d\\d?)\\z"));
        const QRegularExpressionMatch m = function.match(name);
        if (!m.hasMatch())
            return std::nullopt;
        const int n = m.captured(1).toInt();
        if (n < 1 || n > 35) // Qt knows F1 to F35
            return std::nullopt;
        // "F5" gives n = 5, so the id is 0x100000805 and the Qt key is Key_F5.
        return LogicalKey{0x100000801ULL + quint64(n - 1), Qt::Key_F1 + n - 1};
    }
    if (name.isEmpty())
        return std::nullopt;
    const QChar c = name[0];
    // Qt numbers letter keys by their capitals, so "z" keeps 0x7A as its id but gets 0x5A, Key_Z,
    // as its Qt key.
    return LogicalKey{c.unicode(), c.toUpper().unicode()};
}

KeyActivator activatorOf(const QKeyEvent &event) {
    int key = event.key();
    // Qt reports the keypad's Enter and Shift+Tab as keys of their own; unless folded here they
    // would miss bindings written with "Enter" and "Shift-Tab".
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    else if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    // Activators compare modifiers for equality, so other flags, such as the keypad's, have to go
    // or the press would match nothing.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return KeyActivator{key, mods};
}

std::optional<KeyActivator> unshiftedActivator(const KeyActivator &activator) {
    if (!(activator.modifiers & Qt::ShiftModifier))
        return std::nullopt;
    static const QHash<int, int> base{
        {Qt::Key_Bar, Qt::Key_Backslash},     {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
        {Qt::Key_BraceRight, Qt::Key_BracketRight}, {Qt::Key_Question, Qt::Key_Slash},
        {Qt::Key_Underscore, Qt::Key_Minus},  {Qt::Key_Plus, Qt::Key_Equal},
        {Qt::Key_Colon, Qt::Key_Semicolon},   {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
        {Qt::Key_Less, Qt::Key_Comma},        {Qt::Key_Greater, Qt::Key_Period},
        {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft}, {Qt::Key_Exclam, Qt::Key_1},
        {Qt::Key_At, Qt::Key_2},              {Qt::Key_NumberSign, Qt::Key_3},
        {Qt::Key_Dollar, Qt::Key_4},          {Qt::Key_Percent, Qt::Key_5},
        {Qt::Key_AsciiCircum, Qt::Key_6},     {Qt::Key_Ampersand, Qt::Key_7},
        {Qt::Key_Asterisk, Qt::Key_8},        {Qt::Key_ParenLeft, Qt::Key_9},
        {Qt::Key_ParenRight, Qt::Key_0},
    };
    const auto it = base.constFind(activator.key);
    if (it == base.constEnd())
        return std::nullopt;
    // Shift stays set: "?" with Shift becomes "/" with Shift, which meets a binding written as
    // "Shift-/".
    return KeyActivator{*it, activator.modifiers};
}

EditorKeymap::EditorKeymap(const std::vector<commands::KeyBinding> &bindings, KeyPlatform platform) {
    auto add = [&](const QString &name, const Command &run, const QString &runName, bool preventDefault) {
        auto it = std::find_if(_names.begin(), _names.end(), [&](const auto &e) { return e.first == name; });
        if (it == _names.end()) {
            // Appending may move the vector's storage, so the iterator is taken again afterwards.
            _names.emplace_back(name, std::vector<Bound>{});
            it = _names.end() - 1;
        }
        it->second.push_back(Bound{run, runName, preventDefault});
    };
    for (const commands::KeyBinding &b : bindings) {
        const QString text = bindingText(b, platform);
        if (text.isEmpty())
            continue;
        const QString name = normalizedKeyName(text, platform);
        add(name, b.run, b.commandName, b.consumes);
        // Shift comes first in a normalised name, so putting it in front keeps the order: "Ctrl-a"
        // becomes "Shift-Ctrl-a".
        if (b.shiftRun || !b.shiftCommandName.isEmpty())
            add(QStringLiteral("Shift-") + name, b.shiftRun, b.shiftCommandName, b.consumes);
    }
}

QStringList EditorKeymap::names() const {
    QStringList out;
    for (const auto &[name, bound] : _names)
        out.push_back(name);
    return out;
}

bool EditorKeymap::runKey(const QString &name, EditorViewLike &view, const commands::ViewCommandRunner &viewCommand) const {
    auto it = std::find_if(_names.begin(), _names.end(), [&](const auto &e) { return e.first == name; });
    if (it == _names.end())
        return false;
    bool prevent = false;
    for (const Bound &b : it->second) {
        // A binding with a function of its own never falls back to its command name. The first
        // success ends the loop; the flags of those that failed decide the result otherwise.
        if (b.run ? b.run(view) : (!b.runName.isEmpty() && viewCommand && viewCommand(b.runName, view)))
            return true;
        prevent = prevent || b.preventDefault;
    }
    return prevent;
}

const std::vector<std::pair<KeyActivator, EditorKeyIntent>> &EditorKeymap::shortcuts() const {
    if (_shortcuts)
        return *_shortcuts;
    std::vector<std::pair<KeyActivator, EditorKeyIntent>> out;
    for (const auto &[name, bound] : _names) {
        QStringList parts = keyParts(name);
        const std::optional<LogicalKey> key = keyNamed(parts.takeLast());
        if (!key)
            continue;
        Qt::KeyboardModifiers mods;
        if (parts.contains(u"Ctrl"))
            mods |= Qt::ControlModifier;
        if (parts.contains(u"Shift"))
            mods |= Qt::ShiftModifier;
        if (parts.contains(u"Alt"))
            mods |= Qt::AltModifier;
        if (parts.contains(u"Meta"))
            mods |= Qt::MetaModifier;
        const KeyActivator activator{key->qtKey, mods};
        // Names that differ only in the case of their letter meet here, since keyNamed()
        // capitalises it. The later name takes over the earlier one's place, so no activator
        // occurs twice.
        auto same = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == activator; });
        if (same != out.end())
            same->second = EditorKeyIntent{name};
        else
            out.emplace_back(activator, EditorKeyIntent{name});
    }
    _shortcuts = std::move(out);
    return *_shortcuts;
}

std::optional<EditorKeyIntent> EditorKeymap::intentFor(const KeyActivator &activator) const {
    for (const auto &[a, intent] : shortcuts())
        if (a == activator)
            return intent;
    return std::nullopt;
}

} // namespace stelvane::notes::view
