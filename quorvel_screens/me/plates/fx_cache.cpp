/*
 * Serves painted layers from a list of images kept oldest first, with a hash from key to list
 * position beside it. Painting goes through update, which lifts the entry out of the list, redraws
 * it when it is stale or unfinished, and puts it back as the newest. Preparing does the same for
 * its first stage, then adds the later stages to that picture. A drawing can reach back into the
 * cache while it runs, so the entry being drawn stays outside the list, where eviction cannot
 * touch it.
 */
#include "quorvel_screens/me/plates/fx_cache.h"

#include <QPainter>

#include <cmath>

namespace quorvel::plates {

namespace {
// The painter is not scaled here: the ratio is only handed to the canvas, and one that is zero,
// negative or not finite becomes 1.
void direct(QPainter &painter, QSizeF size, const FxCache::Draw &draw, double ratio) {
    PainterCanvas canvas(painter, std::isfinite(ratio) && ratio > 0 ? ratio : 1);
    draw(canvas, size);
}
} // namespace

// Sizes compare as exact doubles, so widths of 40 and 40.001 make two entries. The tick is left
// out, so a new clock step replaces the old picture instead of adding another.
FxCache::Key FxCache::keyOf(const Owner &owner, QSizeF size, const QMarginsF &insets, double ratio) {
    return Key{owner, size.width(), size.height(), ratio, insets.left(), insets.top(), insets.right(), insets.bottom()};
}

bool FxCache::holds(const Owner &owner, QSizeF size, const QMarginsF &insets, double ratio) const {
    return _index.contains(keyOf(owner, size, insets, ratio));
}

void FxCache::clear() {
    _order.clear();
    _index.clear();
    _bytes = 0;
}

void FxCache::evict() {
    while (!_order.empty() && (int(_order.size()) > kEntries || (_bytes > kBytes && _order.size() > 1))) {
        _bytes -= _order.front().image.sizeInBytes();
        // The key lives in the front entry, so the index must be cleaned before the pop.
        _index.remove(_order.front().key);
        _order.pop_front();
    }
}

std::optional<std::list<FxCache::Entry>::iterator> FxCache::update(const Key &key, const QRectF &area, QSizeF size,
                                                                   const Draw &draw, const Tick &tick, double ratio,
                                                                   Served &served) {
    const double w = std::ceil(area.width() * ratio), h = std::ceil(area.height() * ratio);
    // Taken out; put back as the newest below.
    std::list<Entry> taken;
    if (auto it = _index.find(key); it != _index.end()) {
        taken.splice(taken.begin(), _order, it.value());
        _index.erase(it);
        _bytes -= taken.front().image.sizeInBytes();
    }
    served = Served::cached;
    if (taken.empty() || taken.front().tick != tick || taken.front().stagesLeft > 0) {
        // Compared as doubles before the casts to int, so a huge size cannot overflow. Leaving
        // here also drops an older picture of this key, whose bytes were already taken off.
        if (w < 1 || h < 1 || w * h > double(kImagePixels))
            return std::nullopt;
        // A moving layer painted again at the same size reuses its image.
        QImage image;
        // Painting on an image that shares its pixels would copy them first, so it is reused only
        // when nothing else holds it.
        if (!taken.empty() && taken.front().image.size() == QSize(int(w), int(h)) && taken.front().image.isDetached())
            image = std::move(taken.front().image);
        else
            image = QImage(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        drawOn(image, area, size, draw, ratio);
        if (taken.empty())
            taken.push_back(Entry{key, std::move(image), tick});
        else
            taken.front() = Entry{key, std::move(image), tick};
        ++_records;
        served = Served::recorded;
    }
    _bytes += taken.front().image.sizeInBytes();
    _order.splice(_order.end(), taken);
    const auto newest = std::prev(_order.end());
    _index.insert(key, newest);
    return newest;
}

// A 100 by 40 drawing with insets of 10 at ratio 2 has an area starting at (-10, -10): the image
// is 240 by 120 and the drawing's origin lands on pixel (20, 20).
void FxCache::drawOn(QImage &image, const QRectF &area, QSizeF size, const Draw &draw, double ratio) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    p.translate(-area.topLeft());
    PainterCanvas canvas(p, ratio);
    canvas.setParts(this);
    draw(canvas, size);
}

FxCache::Served FxCache::paint(QPainter &painter, QSizeF size, const QMarginsF &insets, const Draw &draw,
                               const Owner &owner, const Tick &tick, double ratio) {
    if (size.width() <= 0 || size.height() <= 0 || !std::isfinite(ratio) || ratio <= 0) {
        direct(painter, size, draw, ratio);
        return Served::direct;
    }
    const QRectF area = QRectF(QPointF(0, 0), size).marginsAdded(insets);
    Served served = Served::direct;
    const auto entry = update(keyOf(owner, size, insets, ratio), area, size, draw, tick, ratio, served);
    if (!entry) {
        direct(painter, size, draw, ratio);
        return Served::direct;
    }
    if (served == Served::cached)
        ++_hits;
    const QImage &image = (*entry)->image;
    // Drawn before evicting: a single image over the byte bound still shows.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Sized from the image's whole pixels, not from the area: 33.3 at ratio 1.5 is 49.95, recorded
    // as 50 pixels and drawn 33.33 wide, so the picture is not squeezed.
    painter.drawImage(QRectF(area.topLeft(), QSizeF(image.width() / ratio, image.height() / ratio)), image);
    painter.restore();
    evict();
    return served;
}

bool FxCache::prepare(QSizeF size, const QMarginsF &insets, const std::vector<Draw> &stages, const Owner &owner,
                      const Tick &tick, double ratio) {
    if (stages.empty() || size.width() <= 0 || size.height() <= 0 || !std::isfinite(ratio) || ratio <= 0)
        return false;
    const Key key = keyOf(owner, size, insets, ratio);
    const QRectF area = QRectF(QPointF(0, 0), size).marginsAdded(insets);
    if (auto it = _index.find(key); it != _index.end() && it.value()->tick == tick) {
        if (it.value()->stagesLeft <= 0)
            return false;
        // The next stage on the picture the earlier ones drew, taken out
        // while it draws (a shared part it draws may evict) and put back as
        // the newest.
        std::list<Entry> taken;
        // `_bytes` goes on counting this picture while it is out, since another stage does not
        // change its size.
        taken.splice(taken.begin(), _order, it.value());
        _index.erase(it);
        Entry &held = taken.front();
        // With three stages, the first call draws index 0 and leaves 2; the next draws 3 - 2 = 1,
        // the third 3 - 1 = 2, and a fourth returns false. The list must keep its length between
        // calls for one tick.
        drawOn(held.image, area, size, stages[stages.size() - size_t(held.stagesLeft)], ratio);
        --held.stagesLeft;
        _order.splice(_order.end(), taken);
        _index.insert(key, std::prev(_order.end()));
        evict();
        return true;
    }
    Served served = Served::direct;
    const auto entry = update(key, area, size, stages.front(), tick, ratio, served);
    // Set after update, whose fresh entry counts as whole with 0 left. While this is above 0, a
    // paint records the picture again.
    if (entry)
        (*entry)->stagesLeft = int(stages.size()) - 1;
    evict();
    return entry.has_value() && served == Served::recorded;
}

} // namespace quorvel::plates
