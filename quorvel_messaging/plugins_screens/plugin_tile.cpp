/*
 * A plug-in's id picks a symbol from a fixed table, and paintEvent draws it in white on a rounded
 * square filled with the plug-in's hue. The constructor fixes the widget's size from the side.
 * Painting then works from the widget's centre in turned coordinates, so shadow, square and symbol
 * turn together.
 */
#include "quorvel_messaging/plugins_screens/plugin_tile.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/kit/page_text.h"
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quorvel::plugins_screens {

using stelvane::icons::LucideIcon;
namespace lucide = stelvane::icons::lucide;

const LucideIcon &pluginIcon(const QuorvelPlugin &plugin)
{
    static const QHash<QString, const LucideIcon *> icons = {
        {"actions", &lucide::sparkles},   {"cleaner", &lucide::brushCleaning}, {"codes", &lucide::keyRound},
        {"embeds", &lucide::link},        {"humancheck", &lucide::userCheck},  {"kinds", &lucide::funnel},
        {"quiet", &lucide::bellOff},      {"replies", &lucide::reply},         {"spam", &lucide::shieldCheck},
        {"strangers", &lucide::userRound}, {"translate", &lucide::languages},  {"voicechanger", &lucide::audioLines},
        {"autoleveler", &lucide::audioLines}};
    const auto it = icons.constFind(plugin.id());
    // The table holds pointers, so the first star reads the iterator and the second the icon; an
    // id without an entry gets the puzzle piece.
    return it == icons.cend() ? lucide::puzzle : **it;
}

PluginTile::PluginTile(std::shared_ptr<QuorvelPlugin> plugin, double side, double turn, bool shadow, QWidget *parent)
    : QWidget(parent), _plugin(std::move(plugin)), _side(side), _turn(turn), _shadow(shadow)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Wider than the square so that turned corners and the shadow have room: a side of 48 gives
    // 62.4, rounded up to 63.
    const int box = int(std::ceil(side * 1.3));
    setFixedSize(box, box);
}

void PluginTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // The turn is in radians, while QPainter takes degrees: 0.1 becomes about 5.7.
    p.rotate(_turn * 180 / M_PI);
    const QRectF box(-_side / 2, -_side / 2, _side, _side);
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor hue = t ? kit::app_colors::hueSwatch(*t, _plugin->hue()) : QColor(0x4F5BD5);
    if (_shadow) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawRoundedRect(box.translated(0, _side * 0.06), _side * 0.26, _side * 0.26);
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, hue.lighter(118));
    g.setColorAt(1, hue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, _side * 0.26, _side * 0.26);
    const double icon = _side * 0.56;
    // Moves the origin from the centre to the symbol's top left corner, where its painting starts.
    p.translate(-icon / 2, -icon / 2);
    const LucideIcon &ic = pluginIcon(*_plugin);
    stelvane::icons::DrawnIconPainter painter;
    painter.fills = {ic.mainText()};
    painter.washes = {ic.washText()};
    painter.color = Qt::white;
    painter.paint(p, QSizeF(icon, icon));
}

} // namespace quorvel::plugins_screens
