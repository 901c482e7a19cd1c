#pragma once

// The bubble colours every message view paints with, and the phone's system
// palette the "wallpaper" choices take their colours from.

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace brisomar {
class Tokens;
}

namespace quorvel {

class AppState;

using ColorPair = std::pair<QColor, QColor>;

// The phone's dynamic colour palette: names to opaque colours.
class PhonePalette {
public:
    PhonePalette() = default;
    // From the integers the phone link gives; only the low 24 bits count.
    static PhonePalette fromInts(const QHash<QString, qint64> &ints);

    std::optional<QColor> operator[](const QString &name) const;
    bool isEmpty() const { return _colors.isEmpty(); }
    // (fill, ink) of bubbles; none when a needed colour is missing.
    std::optional<ColorPair> bubble(bool dark) const;
    // (top, bottom) of washes; none when a needed colour is missing.
    std::optional<ColorPair> wash(bool dark) const;
    // The text form, names sorted.
    QString text() const;

private:
    QHash<QString, QColor> _colors;
};

namespace backgrounds {

struct BubbleColor {
    QString id;
    QString label;
    std::optional<QColor> color;
};

// The fixed bubble choices, in order.
const QList<BubbleColor> &bubbleColors();
// The entry of that id; the "quorvel" entry for any other id.
BubbleColor bubbleColor(const QString &id);
// #16181D on colours whose relative luminance is above 0.5, else white.
QColor inkOn(const QColor &color);
// The brand pair (fill, ink) of a theme.
ColorPair brandPair(bool dark);

// A border on every side.
struct Rim {
    QColor color;
    double width = 0;
};

// Whether the tokens' root theme is dark.
bool darkOf(const brisomar::Tokens &tokens);
// Whether the look sets a token (its resolved text is present, not empty).
bool lookSets(const brisomar::Tokens &tokens, const QString &name);
// A conversation's own bubble choice when it has one, else every chat's.
QString bubbleChoice(const AppState *state, std::optional<qint64> thread = std::nullopt);
// (fill, ink) of a bubble choice under the tokens.
ColorPair bubbleOf(const brisomar::Tokens &tokens, const QString &choice,
                   const std::optional<PhonePalette> &palette = std::nullopt);
ColorPair myBubble(const brisomar::Tokens &tokens, const AppState *state, std::optional<qint64> thread = std::nullopt);
// The fill of other people's bubbles; onBackground: the chat wears one.
QColor theirBubble(const brisomar::Tokens &tokens, bool onBackground);
// True when two colours' relative luminances differ by less than 0.12.
bool bubbleNeedsRim(const QColor &a, const QColor &b);
// 1.5 px of --app-bubble-rim when the look sets it.
std::optional<Rim> theirRim(const brisomar::Tokens &tokens);
// A hairline of --brisomar-border when the look sets --app-bubble-rim.
std::optional<Rim> lookRim(const brisomar::Tokens &tokens);
// A CSS length times the look's radius scale, the scale clamped to 0..most.
double lookCorner(const brisomar::Tokens &tokens, const QString &length, std::optional<double> most = std::nullopt);
// (fill, ink) of strong controls.
ColorPair strongFill(const brisomar::Tokens &tokens);
// The ink on what is drawn in the strong fill: its pair's ink, or under the
// bevelled chrome (where a retro button stands for it) the chrome's ink.
QColor strongInk(const brisomar::Tokens &tokens);

} // namespace backgrounds
} // namespace quorvel
