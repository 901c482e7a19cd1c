/*
 * Resolves the text styles and colours of pages from the theme's tokens, and paints the round
 * brand faces with them. Colours are CSS-like expressions worked out against the tokens at each
 * call, so nothing here has to be refreshed when the theme changes. A face picks its content in a
 * fixed order: the app's own mark, the brand's path, then a letter.
 */
#include "quorvel_screens/kit/page_text.h"

#include "brisomar/src/components/retro_palette.h"

#include <QHash>
#include <QRectF>

namespace quorvel::kit {

brisomar::TextStyle pageText(const brisomar::Tokens &tokens, double size, std::optional<QColor> color,
                             std::optional<double> height, bool mono, double tracking, const QString &weight) {
    brisomar::TextOptions o;
    // Optionals left empty are handed on empty, so textAt settles the colour and height.
    o.color = color;
    o.height = height;
    o.mono = mono;
    o.tracking = tracking;
    o.weight = weight;
    return tokens.textAt(size, o);
}

namespace app_colors {
QColor danger(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-danger, #dd3a30)")); }
QColor online(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-online, #2fb35a)")); }
QColor warn(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-warn, #c27c00)")); }
QColor info(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-info, #4f5bd5)")); }
QColor unread(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-unread, #4f5bd5)")); }
QColor pinned(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-pinned, #d38b00)")); }
QColor chosen(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-chosen, #4f5bd5)")); }
QColor chosenWash(const brisomar::Tokens &t) {
    // Mixing with transparent keeps the hue and gives 22 % of its opacity, so the ground shows
    // through.
    return t.colorOf(QStringLiteral("color-mix(in srgb, var(--app-chosen, #4f5bd5) 22%, transparent)"));
}
QColor textSelection(const brisomar::Tokens &t) {
    return t.colorOf(QStringLiteral("var(--app-text-selection, color-mix(in srgb, #4f5bd5 40%, transparent))"));
}
// CSS order puts alpha last: 66 is 102 of 255, or 40 % black; the menu's 73 is 115 of 255, about
// 45 %.
QColor sheetScrim(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-sheet-scrim, #00000066)")); }
QColor menuScrim(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--app-menu-scrim, #00000073)")); }
QColor failedGround(const brisomar::Tokens &t) {
    // Mixed into the paper colour instead of transparency, so on an opaque paper the result is
    // opaque as well.
    return t.colorOf(QStringLiteral("color-mix(in srgb, var(--app-danger, #dd3a30) 18%, var(--app-paper-2))"));
}

QColor hueSwatch(const brisomar::Tokens &t, const QString &name) {
    // Each pair holds the light colour, then the dark one. The values have no alpha part, and need
    // none: a QColor made from a QRgb is opaque.
    static const QHash<QString, std::pair<QRgb, QRgb>> table{
        {"blue", {0x0A6FE0, 0x4EA1FF}},   {"purple", {0x9A45C9, 0xC77DFF}}, {"red", {0xDD3A30, 0xFF6B61}},
        {"graphite", {0x5F6368, 0xAEB2B8}}, {"coral", {0xC8643F, 0xF0906B}}, {"green", {0x2A9D4B, 0x4CD571}},
        {"yellow", {0xB58400, 0xFFD43B}}, {"grey", {0x7C7C82, 0xA1A1A8}},   {"brown", {0x93724E, 0xC7A57F}},
        {"mint", {0x1F9E8F, 0x5FE0CF}},   {"amber", {0xC27C00, 0xFFB84D}},  {"indigo", {0x4F5BD5, 0x8C95FF}},
        {"orange", {0xD9600D, 0xFF9A4D}}, {"cyan", {0x0A86A8, 0x4CC9F0}},   {"lime", {0x5A8A00, 0xA3D93F}},
        {"rose", {0xD6336C, 0xFF7AA8}},   {"magenta", {0xB5279F, 0xF07AE0}}, {"slate", {0x4A5A70, 0x8FA3BF}},
    };
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return t.color(QStringLiteral("app-ink"));
    // Read from the root tokens, so a theme set on a nested scope has no say. A missing attribute,
    // or one other than "dark", gives the light colour.
    const bool dark = t.rootTokens()->attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
    return QColor(dark ? it->second : it->first);
}
} // namespace app_colors

namespace settings_kit {
double rem(const brisomar::Tokens &t) { return t.lenOf(QStringLiteral("1rem")); }
QColor settingsHue(const brisomar::Tokens &t) { return t.colorOf(QStringLiteral("var(--hue, var(--app-ink))")); }
QColor settingsHueWash(const brisomar::Tokens &t) {
    if (bevel(t))
        return Qt::transparent;
    return t.colorOf(QStringLiteral("color-mix(in srgb, var(--hue, var(--app-ink)) 16%, transparent)"));
}
bool bevel(const brisomar::Tokens &t) { return brisomar::bevel::isBevelChrome(t); }
bool touch(const brisomar::Tokens &t) {
    // A root without the attribute counts as touch, since an empty value is not "desktop".
    return t.rootTokens()->attrs().value(QStringLiteral("platform")) != QLatin1String("desktop");
}
} // namespace settings_kit

namespace brand_face {
QString letterOf(const QString &name) {
    // Other characters are passed over, accented letters included: "Éclair" gives "C".
    for (QChar c : name)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return QString(c).toUpper();
    return QStringLiteral("?");
}
bool inkOn(QRgb rgb) { return brisomar::relativeLuminance(QColor(rgb)) > 0.5; }
double markShare(const QRectF &b) {
    // Wide marks get more room: bounds of 30 by 10 take 0.78 of the face, while 20 by 10 is not
    // over twice the height and takes 0.56.
    if (b.width() > 2 * b.height())
        return 0.78;
    return 0.56;
}
} // namespace brand_face

} // namespace quorvel::kit

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/svg_path.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::kit {

BrandFace::BrandFace(const QString &name, QRgb rgb, const QString &domain, const QString &markPath, double size,
                     QWidget *parent)
    : QWidget(parent), _name(name), _rgb(rgb), _domain(domain), _markPath(markPath), _size(size) {
    setAccessibleName(name);
    // Rounded up so a fractional size is not clipped: 22.5 makes a widget of 23, while painting
    // still uses 22.5.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void BrandFace::paintEvent(QPaintEvent *) {
    // Without a theme above the widget there is no rim colour or font to draw with, so the face
    // stays blank.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel rim, which straddles the ellipse's edge, inside the
    // face.
    const QRectF box(0.5, 0.5, _size - 1, _size - 1);
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(QColor(_rgb));
    p.drawEllipse(box);
    if (_domain == QLatin1String(kOwnDomain)) {
        // Loaded at the first paint that needs it, then shared by all faces.
        static const QImage mark(QStringLiteral(":/assets/art/quorvel-mark.png"));
        const double s = 0.74 * _size;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), mark);
        return;
    }
    const QColor ink = brand_face::inkOn(_rgb) ? QColor(0x11, 0x11, 0x11) : QColor(Qt::white);
    // No side means no usable path, and the painting falls through to the letter.
    if (const auto side = markSide()) {
        // The mark's 24 × 24 box scaled into a centred square.
        const QPainterPath path = stelvane::icons::svgPath(_markPath);
        p.save();
        // Moves the origin to the square's top left before scaling, so the offset is in widget
        // units. A size of 50 with a share of 0.56 gives a side of 28, an offset of 14 from the
        // centre and a scale of 28/24.
        p.translate(box.center() - QPointF(*side / 2, *side / 2));
        p.scale(*side / 24, *side / 24);
        p.fillPath(path, ink);
        p.restore();
        return;
    }
    p.setPen(ink);
    p.setFont(pageText(*t, 0.44 * _size, ink, 1.0, false, 0, QStringLiteral("bold")).font());
    p.drawText(box, Qt::AlignCenter, brand_face::letterOf(_name));
}

std::optional<double> BrandFace::markSide() const {
    if (_markPath.trimmed().isEmpty())
        return std::nullopt;
    const QPainterPath path = stelvane::icons::svgPath(_markPath);
    // Text that yields no outline counts as no mark, just as blank text does.
    if (path.isEmpty())
        return std::nullopt;
    // The path's own bounds choose the share, while painting scales the whole 24 × 24 box to this
    // side, so a mark smaller than its box comes out smaller than the side.
    return brand_face::markShare(path.boundingRect()) * _size;
}

} // namespace quorvel::kit
