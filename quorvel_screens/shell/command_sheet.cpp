/*
 * Builds the command palette and stands it in a choices sheet. Each command is split in two: a row
 * the palette lists, and an action kept under the same id. The sheet gets no choices of its own,
 * only the palette as its header, and its route goes back to the caller.
 */
#include "quorvel_screens/shell/command_sheet.h"

#include "quorvel_screens/kit/choices.h"

#include "brisomar/src/components/command_palette.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace quorvel::shell {

stelvane::view::Route *showCommandSheet(QWidget *context, std::vector<ShellCommand> commands) {
    auto actions = std::make_shared<brisomar::CommandActions>();
    std::vector<brisomar::CommandDescriptor> shown;
    shown.reserve(commands.size());
    for (ShellCommand &c : commands) {
        shown.push_back({c.id, c.title, c.hint, c.disabled});
        // The row above copies its texts first; only run is moved out, and the id joins the two
        // again when a row is picked.
        actions->add(c.id, std::move(c.run));
    }
    auto *palette = new brisomar::BrisomarCommandPalette;
    palette->setObjectName(QStringLiteral("shell-command-palette"));
    palette->field()->setPlaceholderText(QStringLiteral("Go to a conversation, a circle or a page, or run a command"));
    // Tall enough for a dozen rows; the sheet keeps it within the window.
    palette->setFixedHeight(int(std::round(420 * std::max(1.0, stelvane::view::textScaleAt(context)))));
    palette->setCommands(std::move(shown));
    QPointer<brisomar::BrisomarCommandPalette> held(palette);
    palette->setOnOpenChange([held](bool open) {
        if (open || !held)
            return;
        auto *nav = stelvane::view::Navigator::of(held);
        // Pops only while the palette's own route is on top, since pop would otherwise take away a
        // different page.
        if (nav && stelvane::view::Route::of(held) == nav->current())
            nav->pop();
    });
    // The captured shared pointer keeps the actions alive after this function has returned.
    palette->setOnRun([actions](const QString &id) { actions->run(id); });
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Command palette");
    options.header = palette;
    stelvane::view::Route *route = kit::common::showChoices(context, {}, std::move(options));
    // The palette was made without a parent, so it is deleted here when no sheet came up.
    if (!route) {
        delete palette;
        return nullptr;
    }
    // Typing goes to the field as soon as the sheet stands.
    QTimer::singleShot(0, palette, [held] {
        if (held)
            held->field()->setFocus(Qt::ShortcutFocusReason);
    });
    return route;
}

} // namespace quorvel::shell
