/*
 * Filters commands by the words of a query and moves a cursor over the matches, skipping disabled
 * ones. Matches keep the order of the input, and -1 stands for no selectable entry.
 */
#include "brisomar/src/logic/command_palette.h"

#include <QStringList>

namespace brisomar::command_palette {
namespace {

QString fold(const QString &s) {
    // Decomposing splits "É" into "E" and a combining accent; the loop drops the accent and folds
    // the case, leaving "e".
    QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toCaseFolded());
    return out;
}

} // namespace

int firstCommandCursor(const std::vector<CommandMatch> &matches) {
    for (size_t i = 0; i < matches.size(); ++i)
        if (!matches[i].command.disabled)
            return int(i);
    return -1;
}

int moveCommandCursor(const std::vector<CommandMatch> &matches, int from, int step) {
    const int n = int(matches.size());
    if (n == 0)
        return -1;
    const int d = step >= 0 ? 1 : -1;
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends: with n = 3, stepping back from 0 gives (-1 + 3) % 3 = 2. The last
        // round returns to a valid start, so a sole enabled entry keeps the cursor.
        from = ((from + d) % n + n) % n;
        if (!matches[size_t(from)].command.disabled)
            return from;
    }
    return -1;
}

std::vector<CommandMatch> matchCommands(const std::vector<CommandDescriptor> &commands, const QString &query) {
    const QStringList words = fold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<CommandMatch> out;
    for (const CommandDescriptor &c : commands) {
        const QString title = fold(c.title);
        // Stays true for a blank query, which therefore matches every command.
        bool all = true;
        for (const QString &w : words)
            all = all && title.contains(w);
        if (all)
            out.push_back({c});
    }
    return out;
}

} // namespace brisomar::command_palette

namespace brisomar {

bool CommandActions::run(const QString &id) const {
    const auto it = _actions.find(id);
    if (it == _actions.end() || !it->second)
        return false;
    it->second();
    return true;
}

} // namespace brisomar
