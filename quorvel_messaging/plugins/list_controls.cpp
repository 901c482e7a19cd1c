/*
 * Builds the conversation list's tabs from sections, extras and counts, and finds the tab under a
 * pointer by dividing the width equally among those same options.
 */
#include "quorvel_messaging/plugins/list_controls.h"

#include <cmath>

namespace quorvel {

QString ListTabOption::semanticLabel() const
{
    return showsCount() ? label + QStringLiteral(", ") + QString::number(*count) : label;
}

QList<ListTabOption> SectionTabsModel::options() const
{
    QList<ListTabOption> out;
    out << ListTabOption{QString(), QStringLiteral("Messages"), QStringLiteral("message-circle"), std::nullopt};
    for (const PluginSection &s : sections) {
        const auto it = counts.constFind(s.section.key);
        // A section missing from counts gets no count, not 0; showsCount() hides both.
        out << ListTabOption{s.section.key, s.section.label, s.section.icon,
                             it == counts.cend() ? std::nullopt : std::optional(*it)};
    }
    for (const ListTabExtra &e : extras)
        out << ListTabOption{e.id, e.label, e.icon, e.count};
    return out;
}

std::optional<QString> SectionTabsModel::keyAt(double x, double width) const
{
    const QList<ListTabOption> all = options();
    const int n = int(all.size());
    if (n == 0 || width <= 0)
        return std::nullopt;
    // Width 300 with 3 tabs gives 100 each: x = 150 is index 1, while x = 300 gives 3 and is
    // clamped to 2.
    const int index = std::clamp(int(std::floor(x / (width / n))), 0, n - 1);
    return keyOf(all[index].value);
}

QString dialupCountText(int count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

} // namespace quorvel
