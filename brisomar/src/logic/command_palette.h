#pragma once

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace brisomar {

// One command: the id its action is registered under; a disabled command
// shows but is never the cursor's target and never runs.
struct CommandDescriptor {
    QString id;
    QString title;
    QString hint; // a key or a place, shown at the end of the row
    bool disabled = false;
};

// One entry of the filtered list.
struct CommandMatch {
    CommandDescriptor command;
};

namespace command_palette {

// The first enabled command, or -1.
int firstCommandCursor(const std::vector<CommandMatch> &matches);
// From `from`, one step at a time (+1 for a step of 0 or more, else -1),
// wrapping, to the next enabled command; -1 when none is enabled.
int moveCommandCursor(const std::vector<CommandMatch> &matches, int from, int step);
// The commands whose title holds every word of query (case and accents
// folded), in their order.
std::vector<CommandMatch> matchCommands(const std::vector<CommandDescriptor> &commands, const QString &query);

} // namespace command_palette

// The application's registered command actions, run by id.
class CommandActions {
public:
    void add(const QString &id, std::function<void()> action) { _actions[id] = std::move(action); }
    // Runs the action registered under id; an unknown id does nothing.
    bool run(const QString &id) const;

private:
    std::map<QString, std::function<void()>> _actions;
};

} // namespace brisomar
