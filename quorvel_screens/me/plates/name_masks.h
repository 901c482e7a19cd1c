#pragma once

// The pictures of names that shader programs draw from, laid out once per
// text, font, width, pixel ratio and text scale: the white masks of the
// shader names, and the glowing names' letters coloured from their ink into
// their plume colour. Each kind keeps the 96 used most recently. One per
// client, in `CosmeticsKit`.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <list>
#include <optional>
#include <unordered_map>

namespace quorvel::plates {

class NameMasks {
public:
    struct Mask {
        QImage image; // device pixels
        QSizeF size;  // the laid-out line, logical
    };
    static constexpr int kKept = 96;

    // The white mask of text in font (its size already scaled), one line
    // elided to maxWidth (infinite: no limit; negative: 0).
    const Mask &of(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale);
    // The same laid out in ink, its letters coloured by a gradient across
    // them: ink, ink at 0.4, plume at the end.
    const Mask &coloured(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale,
                         const QColor &ink, const QColor &plume);
    int size() const { return int(_white.kept.size()); }
    int rasterised() const { return _white.made; }
    int colouredSize() const { return int(_coloured.kept.size()); }
    int colouredRasterised() const { return _coloured.made; }
    static QString keyOf(const QString &text, const QFont &font, double maxWidth, double pixelRatio, double textScale);

private:
    struct Tint {
        QColor ink, plume;
    };
    struct Store {
        using Order = std::list<std::pair<QString, Mask>>;
        Order kept; // least recently used first
        std::unordered_map<QString, Order::iterator> where;
        int made = 0;
        const Mask *find(const QString &key);
        const Mask &keep(const QString &key, Mask mask);
    };
    static Mask made(const QString &text, const QFont &font, double maxWidth, double pixelRatio,
                     const std::optional<Tint> &tint);
    Store _white, _coloured;
};

} // namespace quorvel::plates
