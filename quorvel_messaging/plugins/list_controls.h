#pragma once

// The models of the conversation list's plug-in controls: the section tabs'
// options and pointer rule, and the dial-up count badge's text. Their views
// join the conversation list when it lands.

#include "quorvel_messaging/plugins/plugin_registry.h"

namespace quorvel {

struct ListTabExtra {
    std::optional<int> count;
    QString icon;
    QString id;
    QString label;
};

struct ListTabOption {
    QString value; // "" for the main tab
    QString label;
    QString icon;
    std::optional<int> count;
    // The option's label alone, or "<label>, <count>" when the count is above 0.
    QString semanticLabel() const;
    bool showsCount() const { return count && *count > 0; }
};

struct SectionTabsModel {
    QList<ListTabExtra> extras;
    QList<PluginSection> sections;
    QMap<QString, int> counts;
    std::optional<QString> selected;

    // "Messages", then the sections, then the extras.
    QList<ListTabOption> options() const;
    QString selectedValue() const { return selected.value_or(QString()); }
    // The tab under x on a control of the given width; none for the main tab.
    std::optional<QString> keyAt(double x, double width) const;
    static std::optional<QString> keyOf(const QString &value)
    {
        return value.isEmpty() ? std::nullopt : std::optional(value);
    }
};

// The dial-up badge's text: the count below 100, else "99+".
QString dialupCountText(int count);

} // namespace quorvel
