#pragma once

// The choice sheet: a modal panel over the sheet scrim with a title and one
// row per choice; a row closes the sheet and then runs its action, a press
// outside or Escape closes it and runs nothing.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel::kit {

struct Choice {
    QString label;
    const stelvane::icons::LucideIcon *icon = nullptr;
    std::function<void()> action;
    bool danger = false;
    QString detail; // an optional second line
};

// The sheet's panel, keyed "choice-sheet"; its rows "choice-<n>".
QWidget *showChoices(QWidget *context, QList<Choice> choices, const QString &title = {});

} // namespace quorvel::kit
