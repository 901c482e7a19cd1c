#pragma once

// A plug-in's art tile: its hue with its symbol in white, or its own
// picture; a raised panel under the bevelled chrome.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QColor;
class QPainter;
class QRectF;

namespace stelvane::icons {
struct LucideIcon;
}

namespace quorvel::plugins_screens {

// A plug-in's drawing: the built-in plug-ins' own by id, else the one its
// icon name names, else the puzzle.
const stelvane::icons::LucideIcon &pluginIcon(const QuorvelPlugin &plugin);
// A plug-in's symbol in a square of side s at the painter's origin: a network
// plug-in's network mark (0.92 of it), else its icon.
void paintPluginSymbol(QPainter &p, const QuorvelPlugin &plugin, double s, const QColor &colour, bool rtl);

// A plug-in's own picture covering a square of side at the ratio, the
// overflow cropped; none without one or when it can't be read. Decoded
// once per pixel width.
class PluginPicture {
public:
    std::optional<QImage> at(const QuorvelPlugin &plugin, double side, double ratio);

private:
    std::optional<QImage> _picture;
    int _width = 0;
};

struct PluginHues;
// The soft light in a box's top corner, for art on a hue.
void paintHueGlow(QPainter &p, const QRectF &box, const PluginHues &hues);

class PluginTile : public QWidget {
public:
    PluginTile(std::shared_ptr<QuorvelPlugin> plugin, double side, double turn = 0, bool shadow = false,
               QWidget *parent = nullptr);

    // The plug-in whose face it shows.
    const std::shared_ptr<QuorvelPlugin> &plugin() const { return _plugin; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<QuorvelPlugin> _plugin;
    PluginPicture _picture;
    double _side;
    double _turn;
    bool _shadow;
};

} // namespace quorvel::plugins_screens
