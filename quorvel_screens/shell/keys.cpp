/*
 * Works out which key combination belongs to which command, from built-in defaults and the user's
 * changes laid over them. Keys holds just the changes: a command missing from _changes has its
 * default, while an entry without a binding means it has no key at all. set, reset and resetAll
 * edit that map and end in save, which writes it whole to the store and emits keysChanged; load
 * reads the same text back. attach has to come before load, which does nothing without a store.
 * Key events become bindings through pressed, so a stored binding and a pressed one can be
 * compared field by field.
 */
#include "quorvel_screens/shell/keys.h"

#include "quorvel_messaging/app_state.h"
#include "stelvane_base/dev_log.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <nlohmann/json.hpp>

#include <array>

namespace quorvel::shell {

namespace {

// infoOf indexes this table by the command's number, so each row must stand at its command's place
// in KeyCommand. The first column is also the name a change is stored under: rename one and load
// skips what was saved under the old name. The description may be null, as for Contacts.
constexpr std::array<KeyCommandInfo, kKeyCommandCount> kInfo{{
    {"pushToTalk", "Push to talk", "Hold to talk in a call while push to talk is on", "Calls"},
    {"toggleMute", "Mute or unmute", "In a call", "Calls"},
    {"toggleDeafen", "Deafen or undeafen", "In a call", "Calls"},
    {"leaveCall", "Leave the call", "In a call", "Calls"},
    {"miniWindow", "Mini window", "The call in a small window above every other, and back", "Calls"},
    {"newChat", "Start something new", "A chat, a group, a space or a circle", "Go to"},
    {"search", "Search", "The conversations' search", "Go to"},
    {"messages", "Messages", "The list of conversations", "Go to"},
    {"contacts", "Contacts", nullptr, "Go to"},
    {"archive", "Archive", nullptr, "Go to"},
    {"voice", "Spaces", "Spaces and the call you are in", "Go to"},
    {"settings", "Settings", nullptr, "Go to"},
    {"plugins", "Plugins", "In Settings", "Go to"},
    {"closePage", "Close the page", "The conversation or page open beside the list", "Go to"},
    {"toggleSidebar", "Show or hide the list", "Beside a conversation, on a wide window", "Go to"},
    {"shortcuts", "Keyboard shortcuts", "This list", "Go to"},
    {"back", "Back", "To where you were before", "Go to"},
    {"forward", "Forward", "To where you came back from", "Go to"},
    {"quickSwitch", "Command palette", "Go to a conversation, a circle or a page by name, or run a command", "Conversations"},
    {"nextChat", "Next conversation", "The one below in the list", "Conversations"},
    {"previousChat", "Previous conversation", "The one above in the list", "Conversations"},
    {"markRead", "Mark all as read", "Every conversation in the tab shown", "Conversations"},
    {"bold", "Bold", "The words chosen, or what you type next", "Writing"},
    {"italic", "Italic", "The words chosen, or what you type next", "Writing"},
    {"code", "Code", "The words chosen, or what you type next", "Writing"},
    {"strike", "Strikethrough", "The words chosen, or what you type next", "Writing"},
    {"spoiler", "Spoiler", "Hidden until pressed: the words chosen, or what you type next", "Writing"},
    {"quote", "Quote", "The lines chosen, or the line the cursor is on", "Writing"},
}};

// Despite its name this sets primary, not the binding's ctrl field; pressed reports the Ctrl
// modifier the same way. The fields run key, primary, shift, alt, ctrl.
KeyBinding ctrl(int key, bool shift = false) { return KeyBinding{key, true, shift, false, false}; }

} // namespace

const KeyCommandInfo &infoOf(KeyCommand command) { return kInfo[size_t(command)]; }

std::vector<KeyCommand> allKeyCommands() {
    std::vector<KeyCommand> all;
    // Counts on the commands being numbered from 0 without gaps; this order also decides which
    // command usedBy finds first.
    for (int i = 0; i < kKeyCommandCount; ++i)
        all.push_back(KeyCommand(i));
    return all;
}

// The match is exact, case included; an unknown name gives none, which lets load pass over it.
std::optional<KeyCommand> keyCommandNamed(const QString &name) {
    for (int i = 0; i < kKeyCommandCount; ++i)
        if (name == QLatin1String(kInfo[size_t(i)].name))
            return KeyCommand(i);
    return std::nullopt;
}

QString toString(KeyCommand command) {
    return QStringLiteral("KeyCommand.") + QLatin1String(infoOf(command).name);
}

// These combinations are all different, and a new one has to be as well, or two commands would
// answer to one key from the start. Shift alone is enough to tell two apart: Ctrl+E is code,
// Ctrl+Shift+E leaves the call.
std::optional<KeyBinding> defaultBinding(KeyCommand c) {
    using K = KeyCommand;
    // Without a default label the compiler can warn when a new command has no case here.
    switch (c) {
    case K::pushToTalk: return KeyBinding{Qt::Key_QuoteLeft};
    case K::toggleMute: return ctrl(Qt::Key_M, true);
    case K::toggleDeafen: return ctrl(Qt::Key_D, true);
    case K::leaveCall: return ctrl(Qt::Key_E, true);
    case K::miniWindow: return ctrl(Qt::Key_O, true);
    case K::newChat: return ctrl(Qt::Key_N);
    case K::search: return ctrl(Qt::Key_F);
    case K::messages: return ctrl(Qt::Key_1);
    case K::contacts: return ctrl(Qt::Key_2);
    case K::archive: return ctrl(Qt::Key_3);
    case K::voice: return ctrl(Qt::Key_4);
    case K::settings: return ctrl(Qt::Key_Comma);
    case K::plugins: return ctrl(Qt::Key_5);
    case K::closePage: return ctrl(Qt::Key_W);
    case K::toggleSidebar: return ctrl(Qt::Key_Backslash);
    case K::shortcuts: return ctrl(Qt::Key_Slash);
    case K::back: return ctrl(Qt::Key_BracketLeft);
    case K::forward: return ctrl(Qt::Key_BracketRight);
    case K::quickSwitch: return ctrl(Qt::Key_K);
    case K::nextChat: return KeyBinding{Qt::Key_Down, false, false, true, false};
    case K::previousChat: return KeyBinding{Qt::Key_Up, false, false, true, false};
    case K::markRead: return ctrl(Qt::Key_R, true);
    case K::bold: return ctrl(Qt::Key_B);
    case K::italic: return ctrl(Qt::Key_I);
    case K::code: return ctrl(Qt::Key_E);
    case K::strike: return ctrl(Qt::Key_X, true);
    case K::spoiler: return ctrl(Qt::Key_P, true);
    case K::quote: return ctrl(Qt::Key_B, true);
    }
    return std::nullopt;
}

QString keyName(int key) {
    switch (key) {
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    // Both Enter keys read the same to the user, yet they stay different key codes, so a binding
    // to one does not match the other.
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_QuoteLeft: return QStringLiteral("`");
    case Qt::Key_Comma: return QStringLiteral(",");
    case Qt::Key_Slash: return QStringLiteral("/");
    case Qt::Key_Backslash: return QStringLiteral("\\");
    default: break;
    }
    // Portable text keeps the names the same on every platform and in every language.
    const QString label = QKeySequence(key).toString(QKeySequence::PortableText);
    if (label.isEmpty())
        return QStringLiteral("?");
    return label.size() == 1 ? label.toUpper() : label;
}

QString KeyBinding::label() const {
    QStringList parts;
    // Either flag shows as one "Ctrl", in line with matches, which treats the two alike. Mute's
    // default reads "Ctrl+Shift+M".
    if (primary || ctrl)
        parts << QStringLiteral("Ctrl");
    if (alt)
        parts << QStringLiteral("Alt");
    if (shift)
        parts << QStringLiteral("Shift");
    parts << keyName(key);
    return parts.join(QLatin1Char('+'));
}

std::optional<KeyBinding> KeyBinding::pressed(const QKeyEvent &e) {
    // A modifier or lock key pressed by itself is not a shortcut yet, so it gives no binding.
    switch (e.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_unknown:
        return std::nullopt;
    default: break;
    }
    const Qt::KeyboardModifiers m = e.modifiers();
    int key = e.key();
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab; // Shift+Tab arrives as its own key
    // Ctrl lands in primary and the ctrl field stays false; matches relies on this when it folds
    // its own two flags into one.
    return KeyBinding{key, m.testFlag(Qt::ControlModifier), m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier),
                      false};
}

bool KeyBinding::matches(const QKeyEvent &e) const {
    const auto p = pressed(e);
    if (!p)
        return false;
    // Ctrl as a modifier of its own reads as the command modifier here.
    KeyBinding mine = *this;
    mine.primary = primary || ctrl;
    mine.ctrl = false;
    // The modifiers must agree exactly: with Ctrl+B bound, Ctrl+Shift+B does not match, which
    // leaves it free for quote.
    return *p == mine;
}

// Names the standard editing or quit action a combination already stands for, or none. set does
// not ask this itself. With Shift only Z is taken: Ctrl+Shift+Z gives "Redo", Ctrl+Shift+C gives
// none.
std::optional<QString> reservedFor(const KeyBinding &b) {
    if (!b.primary || b.alt || b.ctrl)
        return std::nullopt;
    if (!b.shift) {
        switch (b.key) {
        case Qt::Key_C: return QStringLiteral("Copy");
        case Qt::Key_V: return QStringLiteral("Paste");
        case Qt::Key_X: return QStringLiteral("Cut");
        case Qt::Key_A: return QStringLiteral("Select all");
        case Qt::Key_Z: return QStringLiteral("Undo");
        case Qt::Key_Q: return QStringLiteral("Quit");
        case Qt::Key_Y: return QStringLiteral("Redo");
        default: return std::nullopt;
        }
    }
    if (b.key == Qt::Key_Z)
        return QStringLiteral("Redo");
    return std::nullopt;
}

Keys::Keys(QObject *parent) : QObject(parent) {}

void Keys::attach(AppState *store) { _store = store; }

void Keys::load() {
    if (!_store)
        return;
    const QString text = _store->choice(QStringLiteral("keys"), {});
    if (text.isEmpty())
        return;
    // The last argument turns exceptions off: broken text gives a discarded value, which is not an
    // object and so ends in the log line below.
    const auto doc = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!doc.is_object()) {
        stelvane::devLog(u"keys", QStringLiteral("the stored shortcuts do not read; every one is on its default"));
        return;
    }
    // Collected apart and swapped in at the end, so the new map replaces the old changes rather
    // than merging with them.
    std::map<KeyCommand, std::optional<KeyBinding>> read;
    for (const auto &[name, value] : doc.items()) {
        const auto command = keyCommandNamed(QString::fromStdString(name));
        if (!command)
            continue;
        if (value.is_null()) {
            // Null is a choice of its own, a command left without a key. Skipping it would bring
            // the default back.
            read[*command] = std::nullopt;
            continue;
        }
        // A malformed entry is dropped alone and its command keeps the default. The contains test
        // must come first, because reading a missing key from a const object is not allowed.
        if (!value.is_object() || !value.contains("k") || !value["k"].is_number_integer())
            continue;
        auto flag = [&](const char *f) { return value.contains(f) && value[f] == 1; };
        // For example {"k":77,"p":1,"s":1} reads as Ctrl+Shift+M; an absent flag counts as off.
        read[*command] = KeyBinding{value["k"].get<int>(), flag("p"), flag("s"), flag("a"), flag("c")};
    }
    _changes = std::move(read);
    Q_EMIT keysChanged();
}

std::optional<KeyBinding> Keys::of(KeyCommand command) const {
    // An entry wins even when it holds no binding, so a command the user cleared does not fall
    // back to its default.
    if (auto it = _changes.find(command); it != _changes.end())
        return it->second;
    return defaultBinding(command);
}

bool Keys::changed(KeyCommand command) const {
    auto it = _changes.find(command);
    // A change set back to the default's own combination still has an entry, but does not count as
    // changed.
    return it != _changes.end() && it->second != defaultBinding(command);
}

bool Keys::anyChanged() const {
    for (KeyCommand c : allKeyCommands())
        if (changed(c))
            return true;
    return false;
}

std::optional<KeyCommand> Keys::usedBy(const KeyBinding &binding, std::optional<KeyCommand> leaveOut) const {
    for (KeyCommand c : allKeyCommands()) {
        if (leaveOut && c == *leaveOut)
            continue;
        // Compares the binding in force, so a default nobody touched counts as used too.
        if (of(c) == binding)
            return c;
    }
    return std::nullopt;
}

void Keys::set(KeyCommand command, std::optional<KeyBinding> binding) {
    if (binding)
        if (const auto other = usedBy(*binding, command))
            _changes[*other] = std::nullopt;
    _changes[command] = binding;
    save();
}

void Keys::reset(KeyCommand command) {
    // Erased before the search, and the default then taken back from whoever holds it. If italic
    // had Ctrl+B, resetting bold leaves italic with no key, not with Ctrl+I.
    _changes.erase(command);
    if (const auto d = defaultBinding(command))
        if (const auto other = usedBy(*d, command))
            _changes[*other] = std::nullopt;
    save();
}

void Keys::resetAll() {
    _changes.clear();
    save();
}

// Writes the form load reads: null for no key, flags only when set. With no changes it gives "{}",
// which load takes as every command on its default.
QString Keys::stored() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto &[command, binding] : _changes) {
        const char *name = infoOf(command).name;
        if (!binding) {
            out[name] = nullptr;
            continue;
        }
        nlohmann::ordered_json b = {{"k", binding->key}};
        if (binding->primary)
            b["p"] = 1;
        if (binding->shift)
            b["s"] = 1;
        if (binding->alt)
            b["a"] = 1;
        if (binding->ctrl)
            b["c"] = 1;
        out[name] = std::move(b);
    }
    return QString::fromStdString(out.dump());
}

void Keys::save() {
    if (_store)
        _store->set(QStringLiteral("keys"), stored());
    // Emitted without a store as well, so listeners follow changes that are kept only in memory.
    Q_EMIT keysChanged();
}

} // namespace quorvel::shell
