#pragma once

// A plug-in's art tile: its hue with its symbol in white, or its own
// picture; a raised panel under the bevelled chrome.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class QRectF;

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel::plugins_screens {

const stelvane::icons::LucideIcon &pluginIcon(const QuorvelPlugin &plugin);

struct PluginHues;
// The soft light in a box's top corner, for art on a hue.
void paintHueGlow(QPainter &p, const QRectF &box, const PluginHues &hues);

class PluginTile : public QWidget {
public:
    PluginTile(std::shared_ptr<QuorvelPlugin> plugin, double side, double turn = 0, bool shadow = false,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The plug-in's own picture covering side at the ratio; none without one
    // or when it can't be read. Decoded once per pixel width.
    std::optional<QImage> pictureAt(double side, double ratio);

    std::shared_ptr<QuorvelPlugin> _plugin;
    std::optional<QImage> _picture;
    int _pictureWidth = 0;
    double _side;
    double _turn;
    bool _shadow;
};

} // namespace quorvel::plugins_screens
