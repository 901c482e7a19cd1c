/*
 * Turns a hue name into the shades that plug-in art is painted in, by resolving colour expressions
 * in a token scope that carries the hue. Lookups go through a process-wide list that holds token
 * sets weakly, so colours are worked out once per live token set and name and dropped after the
 * token set has gone. Gradients and tags are derived from those stored shades on demand.
 */
#include "quorvel_screens/plugins/plugin_hues.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace quorvel::plugins_screens {

namespace {

// Alpha is blended as well: with share 0.55, a channel going from 0.2 to 0.6 lands on 0.42.
QColor hueStep(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() + share * (b.redF() - a.redF())),
                            float(a.greenF() + share * (b.greenF() - a.greenF())),
                            float(a.blueF() + share * (b.blueF() - a.blueF())),
                            float(a.alphaF() + share * (b.alphaF() - a.alphaF())));
}

using HueMap = QHash<QString, PluginHues>;

// Each token set's colour sets, weakly: an entry goes with its token set.
std::vector<std::pair<std::weak_ptr<const brisomar::Tokens>, HueMap>> &huesKept()
{
    static std::vector<std::pair<std::weak_ptr<const brisomar::Tokens>, HueMap>> kept;
    return kept;
}

} // namespace

QColor PluginHues::middle() const { return hueStep(start, end, 0.55); }

QLinearGradient PluginHues::gradient(const QRectF &box, bool rtl) const
{
    QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
    g.setColorAt(0, start);
    g.setColorAt(0.5, middle());
    g.setColorAt(1, end);
    return g;
}

QColor PluginHues::tag() const
{
    QColor c = dark;
    c.setAlphaF(float(c.alphaF() * 0.34));
    return c;
}

PluginHues PluginHues::read(const brisomar::Tokens &tokens, const QString &hue)
{
    const brisomar::TokensPtr scoped = tokens.child({{QStringLiteral("hue"), hue}});
    // The theme attribute comes from the root, so a nested token scope gets the same answer as the
    // page around it.
    const bool darkTheme = tokens.rootTokens()->attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
    PluginHues h;
    h.hue = scoped->colorOf(QStringLiteral("var(--hue, var(--app-ink))"));
    if (darkTheme) {
        h.start = scoped->colorOf(QStringLiteral("color-mix(in srgb, var(--hue, var(--app-ink)) 76%, var(--app-paper))"));
        h.end = h.hue;
    } else {
        h.start = h.hue;
        h.end = scoped->colorOf(QStringLiteral(
            "color-mix(in srgb, var(--hue-dark, var(--hue, var(--app-ink))) 70%, var(--hue, var(--app-ink)))"));
    }
    h.soft = scoped->colorOf(QStringLiteral("color-mix(in srgb, var(--hue, var(--app-ink)) 14%, transparent)"));
    const QColor paper = tokens.color(QStringLiteral("app-paper"));
    const QColor ink = tokens.color(QStringLiteral("app-ink"));
    const bool paperLighter = brisomar::relativeLuminance(paper) >= brisomar::relativeLuminance(ink);
    h.light = paperLighter ? paper : ink;
    h.dark = paperLighter ? ink : paper;
    return h;
}

PluginHues PluginHues::of(const brisomar::Tokens &tokens, const QString &hue)
{
    auto &kept = huesKept();
    std::erase_if(kept, [](const auto &e) { return e.first.expired(); });
    for (auto &[owner, byHue] : kept) {
        // An expired owner locks to null and can't equal &tokens, so a new token set at a reused
        // address doesn't inherit old colours.
        if (owner.lock().get() != &tokens)
            continue;
        auto it = byHue.constFind(hue);
        if (it == byHue.constEnd())
            it = byHue.insert(hue, read(tokens, hue));
        return *it;
    }
    const PluginHues made = read(tokens, hue);
    // If no shared_ptr owns tokens, this weak pointer is empty and the next call drops the entry;
    // the colours returned are still right.
    kept.push_back({tokens.weak_from_this(), HueMap{{hue, made}}});
    return made;
}

int PluginHues::keptSets()
{
    auto &kept = huesKept();
    std::erase_if(kept, [](const auto &e) { return e.first.expired(); });
    return int(kept.size());
}

double pluginCorner(const brisomar::Tokens &tokens, double length)
{
    bool ok = false;
    const double scale =
        tokens.raw(QStringLiteral("brisomar-radius-scale")).value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    // A scale of 0.5 turns a length of 10 into 5; 2 is held to 1 and gives 10, as does text that
    // isn't a number.
    return length * (ok ? std::clamp(scale, 0.0, 1.0) : 1.0);
}

} // namespace quorvel::plugins_screens
