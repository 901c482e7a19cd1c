#pragma once

// The browser's keyboard: key names and characters as DevTools key events,
// the way a Windows keyboard sends them. Modifiers go down first, the key
// follows, everything goes up in reverse order.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

#include <optional>
#include <vector>

namespace quorvel::claude_keys {

struct Key {
    QString code;
    QString key;
    int keyCode = 0;
    std::optional<QString> text;
};

// The key of a name ("Enter", "pagedown", "F5") or of one character.
std::optional<Key> keyOf(const QString &name);
// Alt 1, Ctrl 2, Meta 4, Shift 8 for a modifier name in lower case.
std::optional<int> modifierBit(const QString &name);
// The mask of a click's "modifiers": a list of names or one text.
int modifiers(const stelvane::Json &given);

// The events of one combination such as "ctrl+a" or "shift+Tab".
struct Press {
    std::vector<stelvane::Json> down; // the modifiers going down
    stelvane::Json key;               // the key's own down event
    stelvane::Json up;                // the key's up event
    std::vector<stelvane::Json> released; // the modifiers going up
    QString error;                    // a name outside the table: nothing is sent
    bool empty() const { return key.is_null(); }
};
Press pressOf(const QString &combination);

// A held key on the process clock: after the first wait (the hold or 500 ms,
// whichever is shorter) `repeat` runs every 33 ms until the hold is over or it
// answers false. Gives how many times it ran.
QCoro::Task<int> hold(qint64 holdMs, std::function<QCoro::Task<bool>()> repeat);

} // namespace quorvel::claude_keys
