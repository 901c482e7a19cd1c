#pragma once

// Painted layers kept for reuse. A decoration shown in many rows at once is
// painted once per size, pixel ratio and clock step into an image, and every
// row draws that image. One per client, in `CosmeticsKit`.
//
// Callers give a tick that changes when, and only when, their drawing
// changes (the clock's frame for moving drawings, a constant text for still
// ones) and insets wide enough for their glow.

#include "quorvel_screens/me/plates/canvas.h"

#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QPainter;

namespace quorvel::plates {

class FxCache {
public:
    using Owner = std::pair<QString, QString>;
    // A frame number of the clock, or a text for a still drawing.
    using Tick = std::variant<qint64, QString>;
    using Draw = std::function<void(Canvas &, QSizeF)>;

    // At most this many images, and at most this many pixels in one.
    static constexpr int kEntries = 48;
    static constexpr qint64 kImagePixels = 16'777'216;
    // The images together stay under this many bytes, so large layers at
    // 2x cannot hold hundreds of megabytes.
    static constexpr qint64 kBytes = 96ll * 1024 * 1024;

    enum class Served { direct, recorded, cached };

    // Paints what `draw` draws for a canvas of `size`, through the cache:
    // recorded afresh when the entry is missing or its tick differs.
    Served paint(QPainter &painter, QSizeF size, const QMarginsF &insets, const Draw &draw, const Owner &owner,
                 const Tick &tick, double ratio);
    // Records the entry ahead of its first paint (a row about to scroll
    // into view) and draws nothing, one stage a call: the stages together
    // draw what paint's drawing draws, in order, on the same picture.
    // Whether it drew a stage: false when the entry is held whole for that
    // tick or could not be kept. A paint before the last stage records the
    // entry afresh.
    bool prepare(QSizeF size, const QMarginsF &insets, const std::vector<Draw> &stages, const Owner &owner,
                 const Tick &tick, double ratio);

    int entries() const { return int(_order.size()); }
    qint64 bytes() const { return _bytes; }
    int hits() const { return _hits; }
    int records() const { return _records; }
    // Whether the entry is held (for tests).
    bool holds(const Owner &owner, QSizeF size, const QMarginsF &insets, double ratio) const;
    void clear();

private:
    struct Key {
        Owner owner;
        double width = 0, height = 0, ratio = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &k, size_t seed) noexcept {
        return qHashMulti(seed, k.owner.first, k.owner.second, k.width, k.height, k.ratio, k.left, k.top, k.right,
                          k.bottom);
    }
    struct Entry {
        Key key;
        QImage image;
        Tick tick;
        int stagesLeft = 0; // of a picture made ahead, not yet whole
    };
    static Key keyOf(const Owner &owner, QSizeF size, const QMarginsF &insets, double ratio);
    // The entry for the key, recorded afresh when missing or of another
    // tick, and made the newest; none when it cannot be kept.
    std::optional<std::list<Entry>::iterator> update(const Key &key, const QRectF &area, QSizeF size, const Draw &draw,
                                                     const Tick &tick, double ratio, Served &served);
    void drawOn(QImage &image, const QRectF &area, QSizeF size, const Draw &draw, double ratio);
    void evict();

    std::list<Entry> _order; // oldest first
    QHash<Key, std::list<Entry>::iterator> _index;
    qint64 _bytes = 0;
    int _hits = 0;
    int _records = 0;
};

} // namespace quorvel::plates
