#pragma once

// The bubble colours every message view paints with, and the phone's system
// palette the "wallpaper" choices take their colours from.

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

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

} // namespace backgrounds
} // namespace quorvel
