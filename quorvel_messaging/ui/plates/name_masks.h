#pragma once

// The white masks of names that shader programs draw from: a name laid out
// once per text, font, width, pixel ratio and text scale and kept as a
// picture, the 96 used most recently. One per client, in `CosmeticsKit`.

#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <list>
#include <unordered_map>

namespace quorvel::plates {

class NameMasks {
public:
    struct Mask {
        QImage image; // device pixels, white letters
        QSizeF size;  // the laid-out line, logical
    };
    static constexpr int kKept = 96;

    // The mask of text in font (its size already scaled), one line elided
    // to maxWidth (infinite: no limit; negative: 0).
    const Mask &of(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale);
    int size() const { return int(_kept.size()); }
    int rasterised() const { return _made; }
    static QString keyOf(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale);

private:
    using Order = std::list<std::pair<QString, Mask>>;
    Order _kept; // least recently used first
    std::unordered_map<QString, Order::iterator> _where;
    int _made = 0;
};

} // namespace quorvel::plates
