/*
 * Picks the active sprite pack for a look and paints its pictures in place of the look's own
 * drawing. packOf is the gate: it gives a pack only when one is active and the look's token asks
 * for it. paintPackPart and paintPackOrb pass that gate, look a sprite up by path and hand it to
 * the nine-slice, tiled or whole painter; their false return tells the caller to draw for itself.
 * ResourcePacks holds the active pack and signals a change, on which the orb frame widget
 * repaints.
 */
#include "quorvel_screens/kit/resource_packs.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// The community manifest, and where a pack's archive is fetched from.
constexpr auto kPackManifest = "https://raw.githubusercontent.com/stelvane-community/resource-packs/main/manifest.js";
constexpr auto kPackArchives = "https://codeload.github.com/stelvane-community/resource-packs/zip/";

// Pack pictures are drawn unfiltered, so enlarged pixel art keeps its edges.
void packPlain(QPainter &p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

std::optional<QImage> ResourcePack::operator[](const QString &path) const {
    const auto it = sprites.constFind(path);
    // A null picture counts as missing, so callers take their fallback instead of painting
    // nothing.
    if (it == sprites.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

ResourcePacks::ResourcePacks(QObject *parent)
    : QObject(parent), _manifest(QString::fromLatin1(kPackManifest)), _archive(&ResourcePacks::archiveOf) {}

QUrl ResourcePacks::archiveOf(const PackEntry &entry) {
    return QUrl(QString::fromLatin1(kPackArchives) + entry.archive + QStringLiteral(".zip"));
}

std::shared_ptr<const ResourcePack> ResourcePacks::usedBy(const AppState &) const { return nullptr; }

void ResourcePacks::setActive(std::shared_ptr<const ResourcePack> pack) {
    // Packs are compared by pointer, so a new object with the same sprites still counts as a
    // change and is signalled.
    if (pack == _active)
        return;
    _active = std::move(pack);
    Q_EMIT changed();
}

std::shared_ptr<const ResourcePack> packOf(const brisomar::Tokens &t, const ResourcePacks *packs) {
    if (!packs || !packs->active())
        return nullptr;
    if (t.raw(QStringLiteral("app-chrome-sprites")).value_or(QString()).trimmed() != u"pack")
        return nullptr;
    return packs->active();
}

std::shared_ptr<const ResourcePack> packOf(const brisomar::Tokens &t, const QWidget *at) {
    // The scope holds a guarded pointer: a missing scope and a destroyed service both come out as
    // null, which means no pack.
    const QPointer<ResourcePacks> *held = stelvane::view::Scope<QPointer<ResourcePacks>>::peek(at);
    return packOf(t, held ? held->data() : nullptr);
}

double packScale(const brisomar::Tokens &t) {
    const brisomar::TokensPtr root = t.rootTokens();
    const QString platform = root ? root->attrs().value(QStringLiteral("platform")) : QString();
    return platform == u"desktop" ? 1.5 : 2.0;
}

void paintTiled(QPainter &p, const QImage &image, const QRectF &rect, double scale) {
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (image.isNull() || rect.isEmpty() || !(scale > 0))
        return;
    QBrush brush(image);
    // A brush pattern normally starts at the painter's origin, so it is moved to the corner of
    // rect. The scale applies to the picture first: a 16 pixel tile at 1.5 repeats every 24
    // pixels.
    brush.setTransform(QTransform::fromTranslate(rect.left(), rect.top()).scale(scale, scale));
    p.save();
    packPlain(p);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRect(rect);
    p.restore();
}

double nineScale(const QSizeF &rect, double inset, double scale) {
    // The divisor is both borders plus one pack pixel, so the corners cannot meet under this
    // limit. With an inset of 5, a box 100 by 11 allows 1, and a wanted scale of 2 drops to 1.
    const double most = std::min(rect.width(), rect.height()) / (2 * inset + 1);
    return std::max(std::min(scale, most), 0.5);
}

void paintNine(QPainter &p, const QImage &image, const QRectF &rect, double inset, double scale) {
    if (image.isNull() || rect.isEmpty())
        return;
    const double s = nineScale(rect.size(), inset, scale);
    const double w = image.width(), h = image.height();
    // The painter is scaled by s below, so the target is measured in pack pixels too. A box 60
    // wide at scale 2 becomes 30, and an inset of 5 puts its column edges at 0, 5, 25 and 30.
    const double W = rect.width() / s, H = rect.height() / s;
    // Columns and rows of the picture and of the target, in pack pixels.
    const double sx[] = {0, inset, w - inset, w};
    const double sy[] = {0, inset, h - inset, h};
    const double tx[] = {0, inset, W - inset, W};
    const double ty[] = {0, inset, H - inset, H};
    p.save();
    packPlain(p);
    // The move comes before the scaling; the other way round, the corner's position would be
    // multiplied by s as well.
    p.translate(rect.topLeft());
    p.scale(s, s);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF from(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
            const QRectF to(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                p.drawImage(to, image, from);
        }
    }
    p.restore();
}

WholePlace wholePlace(const QSizeF &image, const QSizeF &rect) {
    WholePlace place;
    // An empty picture keeps the default place, scale 1 and no offset, and avoids a division by
    // zero below.
    if (image.isEmpty())
        return place;
    double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
    // Enlarging by a whole number keeps the picture's pixels equal in size; shrinking keeps its
    // fraction. A 10 by 10 picture in a 35 by 28 box fits 2.8 times, is drawn at 2, and sits at 8
    // (from 7.5) and 4.
    if (scale >= 1)
        scale = std::floor(scale);
    place.scale = scale;
    place.offset = QPointF(std::round((rect.width() - image.width() * scale) / 2),
                           std::round((rect.height() - image.height() * scale) / 2));
    return place;
}

void paintWhole(QPainter &p, const QImage &image, const QRectF &rect) {
    if (image.isNull() || rect.isEmpty())
        return;
    const WholePlace place = wholePlace(QSizeF(image.size()), rect.size());
    const QRectF to(rect.topLeft() + place.offset, QSizeF(image.width() * place.scale, image.height() * place.scale));
    p.save();
    packPlain(p);
    p.drawImage(to, image, QRectF(0, 0, image.width(), image.height()));
    p.restore();
}

void SquirclePainter::paint(QPainter &p, const QSizeF &size) const {
    // This inset leaves two columns between the corners: a picture 44 wide gives 21, so columns 21
    // to 23 stretch. The rows use the same inset, taken from the width.
    paintNine(p, _image, QRectF(QPointF(0, 0), size), (_image.width() - 2) / 2.0, _scale);
}

bool paintPackOrb(QPainter &p, const brisomar::Tokens &t, const QWidget *at, double size) {
    const std::shared_ptr<const ResourcePack> pack = packOf(t, at);
    if (!pack || !(size > 0))
        return false;
    const std::optional<QImage> frame = (*pack)[QStringLiteral("other/minimap_orb_frame_small")];
    if (!frame)
        return false;
    // A size of 66 gives a scale of 1.5. For a picture 44 wide, nineScale allows 66 / 43, slightly
    // more, so the scale passes unchanged.
    SquirclePainter(*frame, size / 44).paint(p, QSizeF(size, size));
    return true;
}

bool paintPackPart(QPainter &p, const brisomar::Tokens &t, const QWidget *at, brisomar::ChromePart part,
                   const QRectF &rect) {
    using brisomar::ChromePart;
    const std::shared_ptr<const ResourcePack> pack = packOf(t, at);
    if (!pack || rect.isEmpty())
        return false;
    const ResourcePack &sprites = *pack;
    const double scale = packScale(t);
    // The chat-box frame's border and the bevel's rings.
    const double inset = 3 + pack->edge;
    // Both helpers report whether the pack has the sprite. Chained with ||, the second path is
    // tried only when the first is missing, so a pressed button can fall back to the plain one.
    const auto nine = [&](const char *path) {
        const std::optional<QImage> image = sprites[QString::fromLatin1(path)];
        if (image)
            paintNine(p, *image, rect, inset, scale);
        return image.has_value();
    };
    const auto whole = [&](const char *path) {
        const std::optional<QImage> image = sprites[QString::fromLatin1(path)];
        if (image)
            paintWhole(p, *image, rect);
        return image.has_value();
    };
    switch (part) {
    case ChromePart::button:
        return nine("chatbox/button");
    case ChromePart::buttonDown:
        return nine("chatbox/button_selected") || nine("chatbox/button");
    case ChromePart::panel:
        return nine("button/frame");
    case ChromePart::well: {
        if (t.classes().contains(QStringLiteral("parchment"))) {
            const std::optional<QImage> frame = sprites[QStringLiteral("chatbox/background")];
            if (!frame)
                return false;
            // The ground inside the frame's border, then the frame over it.
            if (const std::optional<QImage> ground = sprites[QStringLiteral("chatbox/ground")]) {
                // Uses the same scale as paintNine will, so the ground starts where the frame's
                // border ends. An edge of 5 makes the inset 8, which at 1.5 is a border of 12
                // pixels.
                const double border = inset * nineScale(rect.size(), inset, scale);
                const QRectF inside = rect.adjusted(border, border, -border, -border);
                if (!inside.isEmpty())
                    paintTiled(p, *ground, inside, scale);
            }
            paintNine(p, *frame, rect, inset, scale);
            return true;
        }
        const std::optional<QImage> well = sprites[QStringLiteral("resizeable_mode/side_panel_background")];
        if (well)
            paintTiled(p, *well, rect, scale);
        return well.has_value();
    }
    case ChromePart::titleStrip: {
        const std::optional<QImage> strip = sprites[QStringLiteral("chatbox/buttons_background_stones")];
        if (!strip || strip->height() <= 0)
            return false;
        // The scale makes one tile exactly as high as rect, so the strip repeats only sideways: a
        // strip 20 high in a box 30 high is drawn at 1.5.
        paintTiled(p, *strip, rect, rect.height() / strip->height());
        return true;
    }
    case ChromePart::close:
        return whole("other/window_close_button");
    case ChromePart::closeHovered:
        return whole("other/window_close_button_hovered") || whole("other/window_close_button");
    }
    return false;
}

brisomar::ChromeSpritePainter packSprites() {
    return [](QPainter &p, const brisomar::Tokens &t, const QWidget *at, brisomar::ChromePart part, const QRectF &rect) {
        return paintPackPart(p, t, at, part, rect);
    };
}

bool SquirclePainter::shouldRepaint(const SquirclePainter &old) const {
    // Copies of a QImage share a cache key until one is modified, so this compares picture objects
    // cheaply without reading pixels.
    return old._image.cacheKey() != _image.cacheKey() || old._scale != _scale;
}

namespace kit {

namespace {

// Laid over a face; follows its size and paints the pack's orb frame.
class PackOrbFrame : public QWidget {
public:
    // The frame is a child of the face and is destroyed with it. It lets the pointer through, so
    // the face underneath still gets its clicks.
    PackOrbFrame(double size, QWidget *face) : QWidget(face), _size(size) {
        setObjectName(QStringLiteral("pack-orb"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        face->installEventFilter(this);
        setGeometry(face->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == parent() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show) {
            // Done on each show: raising puts the frame above children the face gained since, and
            // a scope may have come to stand above it only after construction.
            raise();
            listen();
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        paintPackOrb(p, *t, this, _size);
    }

private:
    // A pack made active later repaints the frame.
    void listen() {
        const QPointer<ResourcePacks> *held = stelvane::view::Scope<QPointer<ResourcePacks>>::peek(this);
        // Remembering the service already heard keeps repeated shows from connecting to it twice.
        if (!held || !*held || *held == _heard)
            return;
        _heard = *held;
        connect(_heard.data(), &ResourcePacks::changed, this, qOverload<>(&QWidget::update));
    }

    double _size;
    QPointer<ResourcePacks> _heard;
};

} // namespace

QWidget *packOrb(double size, QWidget *child) {
    if (child)
        new PackOrbFrame(size, child);
    return child;
}

} // namespace kit
} // namespace quorvel
