#pragma once

#include "stelvane_notes/src/editor/commands/keymaps.h"

#include <QString>
#include <Qt>

#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;

namespace stelvane::notes::view {

enum class KeyPlatform { mac, win, linuxDesktop };
// The editor's keys are the Windows ones everywhere.
inline constexpr KeyPlatform kKeyPlatform = KeyPlatform::win;

// Undo history keys; all count as handled.
const std::vector<commands::KeyBinding> &historyKeymap();
// Enter and Backspace of the markdown commands, bound ahead of the others.
const std::vector<commands::KeyBinding> &markdownBindings();

// The binding's text on the platform, or empty when it has none.
QString bindingText(const commands::KeyBinding &binding, KeyPlatform platform);
// "Shift-" "Meta-" "Ctrl-" "Alt-" then the key. Throws std::invalid_argument
// for a modifier it does not know.
QString normalizedKeyName(const QString &text, KeyPlatform platform);

// A key of the toolkit: `id` is the logical key number (a character's code
// unit, 0x100000801 for F1, …), `qtKey` what Qt reports for it.
struct LogicalKey {
    quint64 id = 0;
    int qtKey = 0;
};
std::optional<LogicalKey> keyNamed(const QString &name);

// A single key pressed with exactly these modifiers.
struct KeyActivator {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const KeyActivator &o) const { return key == o.key && modifiers == o.modifiers; }
};
KeyActivator activatorOf(const QKeyEvent &event);
// A press with Shift whose key is a shifted sign ("|", "{", "?", …) as the
// key the sign sits on, on the layout the key tables are written for ("\\",
// "[", "/", …); none for any other press.
std::optional<KeyActivator> unshiftedActivator(const KeyActivator &activator);

struct EditorKeyIntent {
    QString name;
};

// Key names of a list of bindings, in first-seen order, with what runs for each.
class EditorKeymap {
public:
    explicit EditorKeymap(const std::vector<commands::KeyBinding> &bindings, KeyPlatform platform = kKeyPlatform);

    QStringList names() const;
    // Runs the commands bound to the name in binding order; true when one
    // did something or any of them counts the key as handled.
    bool runKey(const QString &name, EditorViewLike &view, const commands::ViewCommandRunner &viewCommand = {}) const;
    // The activators of the names (a later equal activator replaces an earlier one).
    const std::vector<std::pair<KeyActivator, EditorKeyIntent>> &shortcuts() const;
    std::optional<EditorKeyIntent> intentFor(const KeyActivator &activator) const;

private:
    struct Bound {
        Command run;
        QString runName;
        bool preventDefault = false;
    };
    std::vector<std::pair<QString, std::vector<Bound>>> _names;
    mutable std::optional<std::vector<std::pair<KeyActivator, EditorKeyIntent>>> _shortcuts;
};

} // namespace stelvane::notes::view
