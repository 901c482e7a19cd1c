#pragma once

// Resource packs: pixel-art sprites the bevelled chrome can paint instead of
// its own flat drawing, the one service that holds the active pack, and the
// three ways of painting a sprite (tiled, nine-slice, whole). Nothing here
// downloads a pack, so the active pack stays none and every painter falls
// back to its own drawing until one is set.

#include "brisomar/src/components/chrome_sprites.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace brisomar {
class Tokens;
}

namespace quorvel {

class AppState;

// One pack: its sprites by path ("chatbox/button", no extension) and the
// border width of its chat-box frame, in pack pixels.
struct ResourcePack {
    QHash<QString, QImage> sprites;
    int edge = 0;

    // The sprite of a path; none when the pack lacks it.
    std::optional<QImage> operator[](const QString &path) const;
};

// One entry of the community manifest; only its archive id is read.
struct PackEntry {
    QString archive;
};

// The client's resource packs: the manifest's address, the rule for a
// pack's archive, and the active pack (none).
class ResourcePacks : public QObject {
    Q_OBJECT
public:
    using ArchiveRule = std::function<QUrl(const PackEntry &)>;

    explicit ResourcePacks(QObject *parent = nullptr);

    QUrl manifestUrl() const { return _manifest; }
    ArchiveRule archiveUrl() const { return _archive; }
    // The archive base, the entry's archive id, ".zip".
    static QUrl archiveOf(const PackEntry &entry);
    // The pack the chosen look uses: none, as no look has a downloaded pack.
    std::shared_ptr<const ResourcePack> usedBy(const AppState &state) const;

    std::shared_ptr<const ResourcePack> active() const { return _active; }
    // Makes a pack active (none: the look's own drawing); tells on a change.
    void setActive(std::shared_ptr<const ResourcePack> pack);

Q_SIGNALS:
    void changed();

private:
    QUrl _manifest;
    ArchiveRule _archive;
    std::shared_ptr<const ResourcePack> _active;
};

// The active pack when the look's --app-chrome-sprites, trimmed, is "pack".
std::shared_ptr<const ResourcePack> packOf(const brisomar::Tokens &tokens, const ResourcePacks *packs);
// The same, with the packs found in the view kit's scope above a widget.
std::shared_ptr<const ResourcePack> packOf(const brisomar::Tokens &tokens, const QWidget *at);
// Screen pixels per pack pixel: 1.5 on the desktop, else 2.
double packScale(const brisomar::Tokens &tokens);

// Fills rect with the sprite repeated both ways, unfiltered, its origin at
// rect's top-left, scaled by scale.
void paintTiled(QPainter &p, const QImage &image, const QRectF &rect, double scale);
// The scale a nine-slice frame is painted at: at most min(W, H) / (2 ×
// inset + 1), then at least 0.5.
double nineScale(const QSizeF &rect, double inset, double scale);
// The sprite as a nine-slice frame over rect: corners keep their pixels ×
// the scale, edges and centre stretch.
void paintNine(QPainter &p, const QImage &image, const QRectF &rect, double inset, double scale);

// Where a whole sprite goes in a rectangle.
struct WholePlace {
    double scale = 1;
    QPointF offset;
};
// The scale min(W / w, H / h), rounded down to a whole number when at least
// 1; the picture centred, offsets rounded halves away from zero.
WholePlace wholePlace(const QSizeF &image, const QSizeF &rect);
void paintWhole(QPainter &p, const QImage &image, const QRectF &rect);

// The rounded-square frame about a face: a nine-slice whose two middle
// columns and rows stretch.
class SquirclePainter {
public:
    SquirclePainter(QImage image, double scale) : _image(std::move(image)), _scale(scale) {}
    void paint(QPainter &p, const QSizeF &size) const;
    // Another picture object or another scale.
    bool shouldRepaint(const SquirclePainter &old) const;
    const QImage &image() const { return _image; }
    double scale() const { return _scale; }

private:
    QImage _image;
    double _scale;
};

// The pack's round frame about a face of the size, when the active pack of
// the look above has one ("other/minimap_orb_frame_small"); false and
// nothing drawn otherwise.
bool paintPackOrb(QPainter &p, const brisomar::Tokens &tokens, const QWidget *at, double size);

// A part of the bevelled chrome from the active pack of the look above at,
// at the pack's scale; false, and nothing drawn, when the pack has no
// picture for it.
bool paintPackPart(QPainter &p, const brisomar::Tokens &tokens, const QWidget *at, brisomar::ChromePart part,
                   const QRectF &rect);
// The same, as the chrome asks for it through the view kit's scope.
brisomar::ChromeSpritePainter packSprites();

namespace kit {
// A face framed by the pack's orb: the child itself, with a frame laid over
// it that draws only while the look's active pack has one.
QWidget *packOrb(double size, QWidget *child);
} // namespace kit

} // namespace quorvel
