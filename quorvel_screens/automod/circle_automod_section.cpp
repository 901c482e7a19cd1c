/*
 * Shows the four automod levels as rows and reports a newly picked one through the caller's save
 * function. The rows are built once, from the rules passed in, and the section keeps no state of
 * its own. A press therefore does not move the tick: the caller has to store the rules and build
 * the section again from them.
 */
#include "quorvel_screens/automod/circle_automod_section.h"

#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

QString CircleAutomodSection::levelLabel(AutomodRules::Level level) {
    switch (level) {
    case AutomodRules::Level::off: return QStringLiteral("Off");
    case AutomodRules::Level::relaxed: return QStringLiteral("Relaxed");
    case AutomodRules::Level::standard: return QStringLiteral("Standard");
    case AutomodRules::Level::strict: return QStringLiteral("Strict");
    }
    // Reached only by a value outside the four levels; the switch has no default, so compilers can
    // warn when a level is added.
    return QStringLiteral("Standard");
}

QString CircleAutomodSection::levelAbout(AutomodRules::Level level) {
    switch (level) {
    case AutomodRules::Level::off: return QStringLiteral("Nothing is checked");
    case AutomodRules::Level::relaxed: return QStringLiteral("Only the worst is held back");
    case AutomodRules::Level::standard: return QStringLiteral("Spam and abuse are held back");
    case AutomodRules::Level::strict: return QStringLiteral("Anything doubtful is held for a moderator");
    }
    return {};
}

CircleAutomodSection::CircleAutomodSection(AutomodRules rules, QString circleName, bool mayChange,
                                           std::function<void(AutomodRules)> save, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("circle-automod"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!mayChange)
        column->addWidget(new kit::SettingsCallout(
            lucide::info, QStringLiteral("Whoever has Change the circle sets how strict automod is in %1.").arg(circleName)));
    QList<QWidget *> rows;
    for (AutomodRules::Level level : {AutomodRules::Level::off, AutomodRules::Level::relaxed,
                                      AutomodRules::Level::standard, AutomodRules::Level::strict}) {
        kit::SettingRowFields f;
        const bool chosen = rules.level == level;
        f.icon = chosen ? lucide::circleCheck : lucide::circle;
        f.title = levelLabel(level);
        f.subtitle = levelAbout(level);
        // The chosen row and, for someone who may not change it, each row stay without an action.
        // With standard chosen and the right to change, the other three can be pressed.
        if (mayChange && !chosen)
            f.onPress = [rules, level, save] {
                // Starts from a copy of all the rules, so whatever else they hold is saved
                // unchanged along with the new level.
                AutomodRules next = rules;
                next.level = level;
                if (save)
                    save(next);
            };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("circle-automod-") + AutomodRules::levelName(level));
        // Only the icon marks the choice on screen, so the accessible name has to say it in words.
        row->setAccessibleName(levelLabel(level) + (chosen ? QStringLiteral(", chosen") : QString()));
        rows << row;
    }
    column->addWidget(new kit::PaneSection(QStringLiteral("Level"), rows,
                                           QStringLiteral("How strictly messages in %1 are checked before everyone sees them.")
                                               .arg(circleName)));
}

} // namespace quorvel
