#pragma once

// The command palette as a sheet over the window: a search field over the
// commands given, the arrows and Enter to pick one, Escape or a press beside
// the card to close without one.

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace stelvane::view {
class Route;
}

namespace quorvel::shell {

struct ShellCommand {
    QString id;
    QString title;
    QString hint; // its key or what it is, at the row's end
    bool disabled = false;
    std::function<void()> run;
};

// Opens the sheet over the root navigator above context; a command runs
// after the sheet has closed. Null without a navigator or a theme.
stelvane::view::Route *showCommandSheet(QWidget *context, std::vector<ShellCommand> commands);

} // namespace quorvel::shell
