#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

namespace stelvane::notes::commands {

// One key binding: a command (or a view command by name) for a key, and
// for the key with Shift added.
struct KeyBinding {
    QString key;       // every platform without a name of its own
    QString macKey;
    QString linuxKey;
    Command run;
    Command shiftRun;
    QString commandName;
    QString shiftCommandName;
    bool consumes = false;  // the key counts as handled even when the commands decline
    QString winKey;
};

// The table the editor installs: its own bindings, then standardKeymap.
const std::vector<KeyBinding> &defaultKeymap();
// Platform-standard motion and editing keys, then Mac copies of the emacs keys.
const std::vector<KeyBinding> &standardKeymap();
const std::vector<KeyBinding> &emacsStyleKeymap();

// Canonical form: Shift, Meta, Ctrl, Alt, each followed by "-", then the
// key ("Space" is " "). Modifiers are read in any case and short forms
// ("c", "a", "s", "m", "cmd", "control"); "Mod" is Meta on the Mac and Ctrl
// elsewhere; a capital letter is filed under Shift with the small letter.
// Throws std::invalid_argument "Unrecognized modifier name: <part>".
QString normalizeKeyName(const QString &name, bool mac = false);

// Runs a view command by name; false when it declines or is unknown.
using ViewCommandRunner = std::function<bool(const QString &name, EditorViewLike &view)>;

// Runs the bindings of a canonical key name in table order until one
// handles it; true when one did or a matching binding consumes the key.
// A binding's name is its macKey on the Mac, its winKey elsewhere, else its
// key; linuxKey is never read.
bool runKeyBindings(const std::vector<KeyBinding> &table, const QString &key, EditorViewLike &view,
                    const ViewCommandRunner &viewCommand = {}, bool mac = false);

} // namespace stelvane::notes::commands
