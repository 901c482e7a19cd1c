#pragma once

// Everything shown about one plug-in: its head in its colours (or a
// bevelled window), the add or remove button, notices, a hint, its sections,
// a report button and a footer line.

#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/plugins/pack_page.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::kit {
class SettingsFinder;
}

namespace quorvel::plugins_screens {

struct PluginDetailInputs {
    std::shared_ptr<QuorvelPlugin> plugin;
    bool on = false;
    std::function<void(bool)> onSwitch;
    QString sideWord = QStringLiteral("computer");
    std::optional<QString> summary;
    // The plug-in's own settings rows; empty unless it is on.
    QList<QWidget *> settingsRows;
    // Labels of the settings it declared, for the names list and the seek.
    QStringList declared;
    std::function<void()> onClose;
    std::shared_ptr<kit::SettingsFinder> finder;
    std::optional<QString> seek;
    std::optional<PackPage> pack;
};

struct PluginDetailWords {
    // "Added", "Not added" or "Not working".
    static QString status(const PluginDetailInputs &in);
    // The source line of the head: "Built in", "By @dev\nReviewed by Stelvane", ...
    static QString source(const QuorvelPlugin &plugin, const std::optional<PackPage> &pack);
    // "1 problem, 2 warnings"; empty for none.
    static QString problems(int problems, int warnings);
    static QString hint(const PluginDetailInputs &in);
    static QString footer(const PluginDetailInputs &in);
    // A label's display name, or its key.
    static QString labelName(const QString &key);
};

// The live preview of a plug-in, or none: only "translate" has one.
QWidget *pluginPreview(QWidget *context, const QuorvelPlugin &plugin);

// The detail's column, keyed "plugins-detail-<id>".
QWidget *pluginDetail(QWidget *context, PluginDetailInputs in);

} // namespace quorvel::plugins_screens
