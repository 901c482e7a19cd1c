#pragma once

// The app's keyboard commands, each on one key binding the user can change,
// and the service that holds the user's changes over the defaults.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QKeyEvent;

namespace quorvel {
class AppState;
}

namespace quorvel::shell {

// In declaration order: the settings pane lists the groups in the order in
// which they first occur.
enum class KeyCommand {
    pushToTalk, toggleMute, toggleDeafen, leaveCall, miniWindow,
    newChat, search, messages, contacts, archive, voice, settings, plugins,
    closePage, toggleSidebar, shortcuts, back, forward,
    quickSwitch, nextChat, previousChat, markRead,
    bold, italic, code, strike, spoiler, quote,
};
inline constexpr int kKeyCommandCount = 28;

struct KeyCommandInfo {
    const char *name;  // the stored name, e.g. "toggleMute"
    const char *label;
    const char *hint;  // nullptr: none
    const char *group;
};
const KeyCommandInfo &infoOf(KeyCommand command);
std::vector<KeyCommand> allKeyCommands();
std::optional<KeyCommand> keyCommandNamed(const QString &name);
// "KeyCommand." and the name.
QString toString(KeyCommand command);

// One key with its modifiers. primary is the platform's command modifier
// (Ctrl here); ctrl is Ctrl as a modifier of its own, never set by a
// recording on this platform.
struct KeyBinding {
    int key = 0; // Qt::Key
    bool primary = false;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool operator==(const KeyBinding &) const = default;

    // "Ctrl", "Alt", "Shift" and the key's name, joined by "+".
    QString label() const;
    // The binding of a key-down; none for a modifier alone, Fn or Caps Lock.
    static std::optional<KeyBinding> pressed(const QKeyEvent &event);
    // Whether event is this binding pressed.
    bool matches(const QKeyEvent &event) const;
};
QString keyName(int key);

std::optional<KeyBinding> defaultBinding(KeyCommand command);
// The text-editing use a binding is kept for ("Copy", "Undo", …), or none.
std::optional<QString> reservedFor(const KeyBinding &binding);

// The user's changes over the defaults: a command in the map is on the
// binding it holds, or on no key. With a settings store, each change is
// written to the setting "keys" and read back by load().
class Keys : public QObject {
    Q_OBJECT
public:
    explicit Keys(QObject *parent = nullptr);

    void attach(AppState *store);
    // Reads "keys" back from the store; unknown commands and broken entries
    // are skipped, a broken text leaves every command on its default.
    void load();

    std::optional<KeyBinding> of(KeyCommand command) const;
    bool changed(KeyCommand command) const;
    bool anyChanged() const;
    // The first other command now on binding.
    std::optional<KeyCommand> usedBy(const KeyBinding &binding, std::optional<KeyCommand> leaveOut) const;
    // Gives the binding (or no key) to command; the command that had it is
    // put on no key.
    void set(KeyCommand command, std::optional<KeyBinding> binding);
    // Back on its default; a command now on that default is put on no key.
    void reset(KeyCommand command);
    void resetAll();
    // The stored form of the changes.
    QString stored() const;

    // The field the Search command puts the focus in: the conversation
    // list's search, while that list stands. The last field given wins.
    void setSearchFocus(QWidget *field) { _searchFocus = field; }
    QWidget *searchFocus() const { return _searchFocus; }

Q_SIGNALS:
    void keysChanged();

private:
    void save();
    std::map<KeyCommand, std::optional<KeyBinding>> _changes;
    QPointer<AppState> _store;
    QPointer<QWidget> _searchFocus;
};

} // namespace quorvel::shell
