#pragma once

// A plug-in's art tile: its hue with its icon in white, or its own picture.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QWidget>

#include <memory>

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel::plugins_screens {

const stelvane::icons::LucideIcon &pluginIcon(const QuorvelPlugin &plugin);

class PluginTile : public QWidget {
public:
    PluginTile(std::shared_ptr<QuorvelPlugin> plugin, double side, double turn = 0, bool shadow = false,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<QuorvelPlugin> _plugin;
    double _side;
    double _turn;
    bool _shadow;
};

} // namespace quorvel::plugins_screens
