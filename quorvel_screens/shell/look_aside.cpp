/*
 * Tries two places in turn for the look aside, a profile window's host around the context and then
 * the wide shell's pane, and reports whether either took it.
 */
#include "quorvel_screens/shell/look_aside.h"

#include "quorvel_screens/shell/app_shell.h"

namespace quorvel::shell {

bool openLookAside(QWidget *context, const faces::WearPorts &ports, std::optional<CosmeticKind> kind) {
    if (!context)
        return false;
    // A profile window's own aside follows its host.
    if (const auto *host = faces::LookHost::peek(context)) {
        // The raised counter makes a repeated ask for the same kind a new value.
        if (kind && *host)
            (*host)->set(faces::LookAsk{kind, (*host)->value().counter + 1});
        return true;
    }
    AppShellState *shellState = AppShell::maybeOf(context);
    if (!shellState || !AppShell::wideOf(context))
        return false;
    return shellState->openAside(ShellAside{
        QStringLiteral("look"),
        [ports, kind](std::function<void()> close) -> QWidget * { return new faces::LookAside(ports, std::move(close), kind, 0); }});
}

} // namespace quorvel::shell
