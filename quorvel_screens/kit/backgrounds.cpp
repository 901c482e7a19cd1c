/*
 * Turns theme tokens, stored choices and an optional phone palette into the colours, rims and
 * corners that message views paint with. For a person's own bubbles, bubbleChoice finds the choice
 * id and bubbleOf turns it into a (fill, ink) pair, with the brand pair as the last resort.
 * Nothing is remembered between calls apart from the constant colour list, so a colour obtained
 * earlier goes stale once the theme or the choice changes.
 */
#include "quorvel_screens/kit/backgrounds.h"

#include "brisomar/src/tokens/tokens.h"
#include "brisomar/src/components/retro_palette.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/page_text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quorvel {

PhonePalette PhonePalette::fromInts(const QHash<QString, qint64> &ints) {
    PhonePalette p;
    for (auto it = ints.constBegin(); it != ints.constEnd(); ++it) {
        // The mask drops a leading alpha byte and the high bits of a negative integer: 0xFF336699
        // becomes 0x336699, so red 0x33, green 0x66 and blue 0x99.
        const quint32 v = quint32(it.value()) & 0xFFFFFFu;
        p._colors.insert(it.key(), QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)));
    }
    return p;
}

// A missing name gives nullopt instead of an invalid QColor, which lets bubble() and wash() refuse
// to build half a pair.
std::optional<QColor> PhonePalette::operator[](const QString &name) const {
    const auto it = _colors.constFind(name);
    if (it == _colors.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<ColorPair> PhonePalette::bubble(bool dark) const {
    // In dark both colours come from the palette and both must be there; the light pair needs just
    // its fill, as its ink is fixed to white.
    if (dark) {
        const auto fill = (*this)[QStringLiteral("accent1_200")];
        const auto ink = (*this)[QStringLiteral("accent1_800")];
        if (!fill || !ink)
            return std::nullopt;
        return ColorPair{*fill, *ink};
    }
    const auto fill = (*this)[QStringLiteral("accent1_600")];
    if (!fill)
        return std::nullopt;
    return ColorPair{*fill, QColor(Qt::white)};
}

std::optional<ColorPair> PhonePalette::wash(bool dark) const {
    if (dark) {
        const auto top = (*this)[QStringLiteral("neutral1_900")];
        const auto to = (*this)[QStringLiteral("accent1_800")];
        if (!top || !to)
            return std::nullopt;
        // Goes 45% of the way from a to b; the added 0.5 makes the cut to int round to nearest.
        // From 20 to 60 that is 20 + 18 + 0.5, cut to 38.
        auto mixed = [](int a, int b) { return int(a + (b - a) * 0.45 + 0.5); };
        const QColor bottom(mixed(top->red(), to->red()), mixed(top->green(), to->green()),
                            mixed(top->blue(), to->blue()));
        return ColorPair{*top, bottom};
    }
    const auto top = (*this)[QStringLiteral("accent1_50")];
    const auto bottom = (*this)[QStringLiteral("accent1_100")];
    if (!top || !bottom)
        return std::nullopt;
    return ColorPair{*top, *bottom};
}

QString PhonePalette::text() const {
    QStringList names = _colors.keys();
    // A QHash gives its keys in no fixed order, so without the sort two equal palettes could give
    // different texts.
    std::sort(names.begin(), names.end());
    QStringList parts;
    for (const QString &n : names)
        parts.append(n + u'=' + _colors.value(n).name());
    return parts.join(u',');
}

namespace backgrounds {

const QList<BubbleColor> &bubbleColors() {
    // An entry without a colour has no fixed fill: bubbleOf settles "theme", "ink" and "wallpaper"
    // by id before it looks here, and gives "quorvel" the brand pair.
    static const QList<BubbleColor> list{
        {QStringLiteral("theme"), QStringLiteral("Theme"), std::nullopt},
        {QStringLiteral("quorvel"), QStringLiteral("Stelvane"), std::nullopt},
        {QStringLiteral("ink"), QStringLiteral("Ink"), std::nullopt},
        {QStringLiteral("wallpaper"), QStringLiteral("Wallpaper"), std::nullopt},
        {QStringLiteral("white"), QStringLiteral("White"), QColor(0xFF, 0xFF, 0xFF)},
        {QStringLiteral("silver"), QStringLiteral("Silver"), QColor(0xD9, 0xDB, 0xE0)},
        {QStringLiteral("gray"), QStringLiteral("Gray"), QColor(0x8A, 0x8D, 0x93)},
        {QStringLiteral("graphite"), QStringLiteral("Graphite"), QColor(0x3A, 0x3D, 0x42)},
        {QStringLiteral("blue"), QStringLiteral("Blue"), QColor(0x0A, 0x84, 0xFF)},
        {QStringLiteral("indigo"), QStringLiteral("Indigo"), QColor(0x4F, 0x5B, 0xD5)},
        {QStringLiteral("purple"), QStringLiteral("Purple"), QColor(0x9A, 0x45, 0xC9)},
        {QStringLiteral("pink"), QStringLiteral("Pink"), QColor(0xE0, 0x45, 0x7B)},
        {QStringLiteral("red"), QStringLiteral("Red"), QColor(0xDD, 0x3A, 0x30)},
        {QStringLiteral("orange"), QStringLiteral("Orange"), QColor(0xE8, 0x73, 0x0C)},
        {QStringLiteral("yellow"), QStringLiteral("Yellow"), QColor(0xF2, 0xC2, 0x00)},
        {QStringLiteral("green"), QStringLiteral("Green"), QColor(0x2A, 0x9D, 0x4B)},
        {QStringLiteral("mint"), QStringLiteral("Mint"), QColor(0x1F, 0x9E, 0x8F)},
    };
    return list;
}

BubbleColor bubbleColor(const QString &id) {
    for (const BubbleColor &b : bubbleColors())
        if (b.id == id)
            return b;
    // The fallback is found by position, so an entry put before "quorvel" in the list would change
    // what unknown ids get.
    return bubbleColors().at(1);
}

QColor inkOn(const QColor &color) {
    return brisomar::relativeLuminance(color) > 0.5 ? QColor(0x16, 0x18, 0x1D) : QColor(Qt::white);
}

ColorPair brandPair(bool dark) {
    return dark ? ColorPair{QColor(0x51, 0xFC, 0xFB), QColor(0x00, 0x30, 0x2F)}
                : ColorPair{QColor(0x00, 0x8B, 0x8A), QColor(0xFF, 0xFF, 0xFF)};
}

bool darkOf(const brisomar::Tokens &t) {
    // Read from the root tokens, so attributes set on a nested scope do not count. A missing
    // attribute means light.
    return t.rootTokens()->attrs().value(QStringLiteral("theme")) == u"dark";
}

bool lookSets(const brisomar::Tokens &t, const QString &name) {
    const auto raw = t.raw(name);
    // A token of nothing but spaces counts as not set, so callers take their fallback colour
    // instead of reading a blank.
    return raw && !raw->trimmed().isEmpty();
}

QString bubbleChoice(const AppState *state, std::optional<qint64> thread) {
    if (!state)
        return QStringLiteral("white");
    if (thread) {
        // Each conversation has its own key, "bubble_42" for thread 42. An empty answer means it
        // has no choice of its own, and the general one below applies.
        const QString own = state->choice(QStringLiteral("bubble_%1").arg(*thread), QString());
        if (!own.isEmpty())
            return own;
    }
    return state->bubble();
}

ColorPair bubbleOf(const brisomar::Tokens &t, const QString &choice, const std::optional<PhonePalette> &palette) {
    const bool dark = darkOf(t);
    if (choice == u"theme") {
        if (lookSets(t, QStringLiteral("app-bubble-mine")))
            return {t.color(QStringLiteral("app-bubble-mine")), t.color(QStringLiteral("app-on-bubble-mine"))};
        // Recurses one level at most, since "white" is not "theme": it ends in the fixed list with
        // a white fill and the dark ink of inkOn.
        return bubbleOf(t, QStringLiteral("white"), palette);
    }
    if (choice == u"ink")
        return {t.color(QStringLiteral("app-ink")), t.color(QStringLiteral("app-paper"))};
    if (choice == u"wallpaper") {
        // Without a palette, or with one that lacks a needed colour, the choice still gives a full
        // pair from the brand colours.
        if (palette)
            if (auto p = palette->bubble(dark))
                return *p;
        return brandPair(dark);
    }
    // An id that no longer exists becomes the "quorvel" entry here, which has no colour and so
    // leads to the brand pair.
    const BubbleColor entry = bubbleColor(choice);
    if (!entry.color)
        return brandPair(dark);
    return {*entry.color, inkOn(*entry.color)};
}

ColorPair myBubble(const brisomar::Tokens &t, const AppState *state, std::optional<qint64> thread) {
    return bubbleOf(t, bubbleChoice(state, thread));
}

QColor theirBubble(const brisomar::Tokens &t, bool onBackground) {
    const bool dark = darkOf(t);
    // Over a chat background the look's own fill is kept in dark only; in light the bubble turns
    // to app-paper instead.
    if (lookSets(t, QStringLiteral("app-bubble-theirs")) && (!onBackground || dark))
        return t.color(QStringLiteral("app-bubble-theirs"));
    if (dark)
        return t.color(QStringLiteral("app-paper-3"));
    return t.color(onBackground ? QStringLiteral("app-paper") : QStringLiteral("app-paper-2"));
}

bool bubbleNeedsRim(const QColor &a, const QColor &b) {
    // The difference is absolute, so the order of the colours does not matter. Luminances 1.0 and
    // 0.9 need a rim, 1.0 and 0.8 do not, and one that is not a number gives no rim.
    const double d = std::abs(brisomar::relativeLuminance(a) - brisomar::relativeLuminance(b));
    return !std::isnan(d) && d < 0.12;
}

std::optional<Rim> theirRim(const brisomar::Tokens &t) {
    if (!lookSets(t, QStringLiteral("app-bubble-rim")))
        return std::nullopt;
    return Rim{t.color(QStringLiteral("app-bubble-rim")), 1.5};
}

std::optional<Rim> lookRim(const brisomar::Tokens &t) {
    // The token acts as a switch here: its own colour is not used, as colour and width come from
    // the general border tokens.
    if (!lookSets(t, QStringLiteral("app-bubble-rim")))
        return std::nullopt;
    return Rim{t.color(QStringLiteral("brisomar-border")), t.len(QStringLiteral("brisomar-hairline"))};
}

double lookCorner(const brisomar::Tokens &t, const QString &length, std::optional<double> most) {
    bool ok = false;
    // A missing scale counts as 1, and so does text that is not a number. With a scale of 2, most
    // at 1.5 and a length that resolves to 8, the corner is 12.
    double scale = t.raw(QStringLiteral("brisomar-radius-scale")).value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    if (!ok)
        scale = 1;
    scale = std::max(0.0, scale);
    if (most)
        scale = std::min(scale, *most);
    return t.lenOf(length) * scale;
}

ColorPair strongFill(const brisomar::Tokens &t) {
    // The mere presence of the attribute picks the accent pair; its value is not looked at.
    if (!t.rootTokens()->attrs().contains(QStringLiteral("theme-preset")))
        return {t.color(QStringLiteral("app-ink")), t.color(QStringLiteral("app-paper"))};
    return {t.color(QStringLiteral("app-accent")), t.color(QStringLiteral("app-on-accent"))};
}

QColor strongInk(const brisomar::Tokens &t) {
    if (kit::settings_kit::bevel(t))
        return brisomar::DialupColors::of(t).onChrome;
    return strongFill(t).second;
}

} // namespace backgrounds
} // namespace quorvel
