/*
 * Draws a plug-in's square art: a hued, rounded, possibly turned tile, or a raised panel under the
 * bevelled chrome. Painting tries the plug-in's own picture first and falls back to its symbol,
 * which is a network mark, the assistant's mark or a line icon. The decoded picture is kept
 * between paints, while colours are read from the theme at the time of painting, so a theme change
 * needs no new tile.
 */
#include "quorvel_screens/plugins/plugin_tile.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/network_mark.h"
#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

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
    // The built-in table wins over the name the plug-in gives, so a plug-in with a listed id can't
    // change its drawing through icon().
    if (const auto it = icons.constFind(plugin.id()); it != icons.cend())
        return **it;
    // Any other plug-in names its own drawing; a name the set lacks is the puzzle.
    const QString own = plugin.icon();
    for (const LucideIcon &icon : stelvane::icons::allIcons()) {
        if (icon.nameText() == own)
            return icon;
    }
    return lucide::puzzle;
}

void paintPluginSymbol(QPainter &p, const QuorvelPlugin &plugin, double s, const QColor &colour, bool rtl)
{
    if (const auto *net = dynamic_cast<const NetworkPlugin *>(&plugin)) {
        // Network details made from the plug-in's own name, used when the list below has no entry
        // with its id; a match replaces them whole.
        me::Network network{net->networkId(), plugin.name(), QStringLiteral("blue"), plugin.name().left(1),
                            false, QStringLiteral("username"), QString(), false};
        for (const me::Network &known : me::networks())
            if (known.id == net->networkId())
                network = known;
        // For s = 100 the mark is 92 wide and starts 4 in from both edges.
        const double side = 0.92 * s;
        NetworkMark::paint(p, QRectF((s - side) / 2, (s - side) / 2, side, side), network, false, colour, colour);
        return;
    }
    if (plugin.id() == u"claude") {
        // The assistant's plug-in wears the assistant's mark.
        kit::paintClaudeMark(p, QRectF(0, 0, s, s), colour);
        return;
    }
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(pluginIcon(plugin), colour, 2, false, false, rtl);
    plan.painter.paint(p, QSizeF(s, s));
}

void paintHueGlow(QPainter &p, const QRectF &box, const PluginHues &hues)
{
    // Centred at (-0.8, -0.9) of the box, reaching 1.1 of its shorter side.
    const QPointF centre(box.left() + 0.1 * box.width(), box.top() + 0.05 * box.height());
    // On a box 800 by 200 at the origin the centre is (80, 10) and the radius 220, so the light
    // fades out well before the far end.
    QRadialGradient glow(centre, 1.1 * std::min(box.width(), box.height()));
    QColor from = hues.light, to = hues.light;
    from.setAlphaF(0.22f);
    to.setAlphaF(0);
    glow.setColorAt(0, from);
    glow.setColorAt(1, to);
    p.fillRect(box, glow);
}

PluginTile::PluginTile(std::shared_ptr<QuorvelPlugin> plugin, double side, double turn, bool shadow, QWidget *parent)
    : QWidget(parent), _plugin(std::move(plugin)), _side(side), _turn(turn), _shadow(shadow)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the turn and, with a shadow, for the shadow below.
    const int box = int(std::ceil(side * 1.3 + (shadow ? 2 * 14 : 0)));
    setFixedSize(box, box);
}

std::optional<QImage> PluginPicture::at(const QuorvelPlugin &plugin, double side, double ratio)
{
    const auto png = plugin.iconPng();
    if (!png)
        return std::nullopt;
    const int px = std::max(1, int(std::lround(side * ratio)));
    // The cache is keyed by pixel width alone, so one PluginPicture must serve one plug-in. A
    // picture that couldn't be read is kept as a null image and isn't decoded again at that width.
    if (_picture && _width == px)
        return _picture->isNull() ? std::nullopt : std::optional<QImage>(*_picture);
    QImage read = QImage::fromData(*png, "PNG");
    if (!read.isNull()) {
        // Covering a square of px, the overflow cropped.
        read = read.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A 200 by 100 picture for 50 pixels is scaled to 100 by 50, then cut from x = 25.
        read = read.copy((read.width() - px) / 2, (read.height() - px) / 2, px, px);
        read.setDevicePixelRatio(ratio);
    }
    _picture = read;
    _width = px;
    return read.isNull() ? std::nullopt : std::optional<QImage>(read);
}

void PluginTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    // The turn is in radians: -0.1 is about -5.7 degrees. The origin was moved to the widget's
    // middle first, so the tile turns about its centre.
    p.rotate(_turn * 180 / M_PI);
    const QRectF box(-_side / 2, -_side / 2, _side, _side);
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double ratio = p.device()->devicePixelRatioF();
    if (t && brisomar::bevel::isBevelChrome(*t)) {
        // A raised panel with the symbol in the chrome's ink, or the picture at 0.7.
        const brisomar::DialupColors dialup = brisomar::DialupColors::of(*t);
        brisomar::bevel::paint(p, box, dialup, brisomar::BevelStyle::raised, dialup.chrome, 1, 2);
        if (const auto picture = _picture.at(*_plugin, 0.7 * _side, ratio)) {
            p.drawImage(QRectF(-0.35 * _side, -0.35 * _side, 0.7 * _side, 0.7 * _side), *picture);
            return;
        }
        const double s = 0.5 * _side;
        p.translate(-s / 2, -s / 2);
        paintPluginSymbol(p, *_plugin, s, dialup.onChrome, rtl);
        return;
    }
    const PluginHues hues = t ? PluginHues::of(*t, _plugin->hue()) : PluginHues{};
    const double r = t ? pluginCorner(*t, 0.28 * _side) : 0.28 * _side;
    if (_shadow) {
        // The dark colour at 22 %, 6 down, softened over 14.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            // The four layers have alphas 0.088, 0.066, 0.044 and 0.022, 0.22 in sum, and grow by
            // 0, 3.5, 7 and 10.5. Where they overlap the shadow is darkest, and it thins outwards.
            QColor c = hues.dark.isValid() ? hues.dark : QColor(Qt::black);
            c.setAlphaF(0.22f / 4 * (4 - i) / 2.5f);
            const double grow = 14.0 * i / 4;
            p.setBrush(c);
            p.drawRoundedRect(box.translated(0, 6).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), r + grow / 2,
                              r + grow / 2);
        }
    }
    QPainterPath round;
    round.addRoundedRect(box, r, r);
    p.setClipPath(round);
    // Without a theme the hues are default-made and invalid, so one fixed colour fills the tile.
    p.fillRect(box, hues.start.isValid() ? QBrush(hues.gradient(box, rtl)) : QBrush(QColor(0x4F5BD5)));
    paintHueGlow(p, box, hues);
    // Drawn while the clip is still set, so the picture gets the tile's rounded corners.
    if (const auto picture = _picture.at(*_plugin, _side, ratio)) {
        p.drawImage(box, *picture);
        return;
    }
    p.setClipping(false);
    const double icon = _side * 0.5;
    p.translate(-icon / 2, -icon / 2);
    paintPluginSymbol(p, *_plugin, icon, Qt::white, rtl);
}

} // namespace quorvel::plugins_screens
