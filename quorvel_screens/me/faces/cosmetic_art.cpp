/*
 * Draws a frame about a profile card and a banner across its top, with bundled pictures where they
 * exist. CosmeticArt holds the set of asset paths and fills it in a later event-loop turn after
 * the first `has()`; until then the widgets show their fallback. CardFrame and CosmeticBanner look
 * it up through the ArtKit scope when shown or reparented, connect to `changed`, then ask `has()`,
 * and the signal brings them back to `refresh()` to read the picture. `frameBands` cuts a picture
 * frame into horizontal bands, so that a card of another height stretches some rows and spares the
 * ornaments between them.
 */
#include "quorvel_screens/me/faces/cosmetic_art.h"

#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/me/plates/frame_views.h"

#include "stelvane_view/scope.h"

#include <QDirIterator>
#include <QEvent>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quorvel::faces {

// ---- Which cosmetics have art ---------------------------------------------------

std::optional<QStringList> CosmeticArt::bundled() {
    // Cutting ":/" turns ":/assets/cosmetics/x.png" into "assets/cosmetics/x.png", the form
    // `load()` filters on and `read()` puts the prefix back onto. A folder without files gives an
    // empty list, not nullopt.
    const QString root = QStringLiteral(":/assets/cosmetics");
    QStringList paths;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(2); // without ":/"
    return paths;
}

CosmeticArt::CosmeticArt(Manifest manifest, QObject *parent) : QObject(parent), _manifest(std::move(manifest)) {}

bool CosmeticArt::has(const Cosmetic &c) {
    if (c.coded())
        return false;
    if (!_loaded) {
        // `_started` is kept apart from `_loaded` so that several asks before the event loop turns
        // queue a single load. The zero timer also keeps `changed` from firing inside a caller's
        // `has()`.
        if (!_started) {
            _started = true;
            QTimer::singleShot(0, this, &CosmeticArt::load);
        }
        return false;
    }
    return _paths.contains(c.asset()) || _paths.contains(c.animated());
}

void CosmeticArt::load() {
    const std::optional<QStringList> listed = _manifest ? _manifest() : std::nullopt;
    // Set before the listing is checked, so a failed listing is final: later asks answer false and
    // start no second load.
    _loaded = true;
    if (!listed)
        return; // every cosmetic keeps its fallback
    for (const QString &path : *listed)
        if (path.startsWith(QStringLiteral("assets/cosmetics/")))
            _paths.insert(path);
    if (!_paths.isEmpty())
        Q_EMIT changed();
}

// Starts no load itself: until `has()` has led to one, the set is empty and the answer is none.
std::optional<QString> CosmeticArt::artOf(const Cosmetic &c, bool animate) const {
    const QString still = c.asset(), moving = c.animated();
    const bool hasStill = _paths.contains(still);
    if (_paths.contains(moving) && (animate || !hasStill))
        return moving;
    if (hasStill)
        return still;
    return std::nullopt;
}

QImage CosmeticArt::read(const QString &asset) {
    QImageReader reader(QStringLiteral(":/") + asset);
    return reader.read();
}

// ---- Frame room and bands -------------------------------------------------------

QMarginsF CardFrameRoom::reach(double width) {
    // The card is 702 frame units wide. A width of 351 gives k = 0.5 and margins of 35.25 left, 19
    // top, 83.25 right and 26.5 bottom.
    const double k = width / 702;
    return QMarginsF(70.5 * k, 38 * k, 166.5 * k, 53 * k);
}

QMarginsF CardFrameRoom::reachOf(const QString &worn, double width) {
    const std::optional<Cosmetic> c = CosmeticCatalog::find(CosmeticKind::frame, worn);
    if (c && c->style == NameStyle::frame)
        return QMarginsF(0.26 * width, 0.26 * width, 0.26 * width, 0.26 * width);
    return reach(width);
}

std::vector<FrameBand> frameBands(QSize picture, QSizeF card) {
    std::vector<FrameBand> out;
    if (picture.width() <= 0 || picture.height() <= 0 || card.width() <= 0)
        return out;
    // u is logical pixels per frame unit, and d the natural height of the stretching bands: 160 +
    // 47 + 197 + 82 = 486 units. The card spans 1203 units when e is 1, so a 702 × 1000 card gives
    // e = (486 + 1000 - 1203) / 486, about 0.58.
    const double u = card.width() / 702, d = 486 * u, H = card.height();
    double e = (d + H - 1203 * u) / d, f = 1;
    if (e < 0.15) {
        // The fixed bands inside the card shrink so the frame still spans
        // the card from top to bottom (164 and 74 units of the top band and
        // the foot lie inside it and keep their height).
        e = 0.15;
        // The fixed bands wholly inside the card add up to 88 + 265 + 126 = 479 units. A 702 × 600
        // card gives f = (600 - 238 - 72.9) / 479, about 0.6. Below 310.9 units of height f stays
        // at 0 and the frame runs past the card's foot.
        f = std::max(0.0, (H - 238 * u - 0.15 * d) / (479 * u));
    }
    // px is picture pixels per unit: a picture 2048 wide gives 2, so the band 330 to 490 takes
    // rows 660 to 980. The last band runs to the picture's end, and the max keeps its height from
    // going negative.
    const double px = picture.width() / 1024.0, foot = picture.height() / px;
    struct Span {
        double from, to;
        bool stretches;
    };
    const Span spans[] = {{0, 330, false},     {330, 490, true},   {490, 578, false},
                          {578, 625, true},    {625, 890, false},  {890, 1087, true},
                          {1087, 1213, false}, {1213, 1295, true}, {1295, std::max(1295.0, foot), false}};
    // Unit 166 of the picture lies on the card's top edge. Each band starts where the one before
    // ended, so the spans must stay in order and without gaps.
    double y = -166 * u;
    for (const Span &s : spans) {
        const bool inside = s.from >= 166 && s.to <= 1369;
        const double k = s.stretches ? e : inside ? f : 1;
        const double h = (s.to - s.from) * u * k;
        out.push_back({s.from * px, s.to * px, y, h});
        y += h;
    }
    return out;
}

void paintPictureFrame(QPainter &p, const QImage &picture, QSizeF card) {
    const double u = card.width() / 702;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const FrameBand &b : frameBands(picture.size(), card)) {
        // Bands can be empty: f at 0 flattens the inner fixed ones, and a picture no more than
        // 1295 units high leaves no foot.
        if (b.height <= 0 || b.toRow <= b.fromRow)
            continue;
        // The picture starts 146.5 units left of the card while `reach()` leaves 70.5, so the
        // overlay's edge cuts off the outer 76 units.
        p.drawImage(QRectF(-146.5 * u, b.top, 1024 * u, b.height), picture,
                    QRectF(0, b.fromRow, picture.width(), b.toRow - b.fromRow));
    }
    p.restore();
}

// ---- The card frame -------------------------------------------------------------

namespace {
// Paints a picture frame over the card it follows.
class FramePicture : public QWidget {
public:
    // Keeps a pointer to the CardFrame's own image, not a copy, so it must not be used beyond that
    // frame's life. Mouse events pass through to the card beneath.
    FramePicture(const QImage *picture, QWidget *card, QWidget *parent) : QWidget(parent), _picture(picture), _card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_card || _picture->isNull())
            return;
        QPainter p(this);
        // The overlay fills the CardFrame and the card is a child of the same frame, so the card's
        // geometry already is in the overlay's coordinates.
        p.translate(_card->geometry().topLeft());
        paintPictureFrame(p, *_picture, QSizeF(_card->size()));
    }

private:
    const QImage *_picture;
    QPointer<QWidget> _card;
};
} // namespace

CardFrame::CardFrame(QString worn, QWidget *card, QWidget *parent)
    : QWidget(parent), _worn(std::move(worn)), _card(card) {
    if (card)
        card->setParent(this);
    _cosmetic = CosmeticCatalog::find(CosmeticKind::frame, _worn);
    // The halves are made just for a coded frame, which is why the other methods take a set
    // `_behind` as the sign of one.
    if (_cosmetic && _cosmetic->style == NameStyle::frame && card) {
        _behind = new plates::CodedCardFrame(_worn, true, card);
        _behind->setObjectName(QStringLiteral("frame-behind-") + _cosmetic->id);
        _front = new plates::CodedCardFrame(_worn, false, card);
        _front->setObjectName(QStringLiteral("frame-") + _cosmetic->id);
    }
}

void CardFrame::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (!_card)
        return;
    // The card in the middle, with the frame's room about it.
    const double w = width() / (1 + (_behind ? 0.52 : (70.5 + 166.5) / 702));
    // The card's width is solved back from the whole: with a picture frame 939 gives 939 / (1 +
    // 237 / 702) = 702, with a coded one 304 gives 304 / 1.52 = 200 and 52 on each side. A card
    // without a frame gets the picture frame's room too.
    const QMarginsF room = _behind ? CardFrameRoom::reachOf(_worn, w) : CardFrameRoom::reach(w);
    _card->setGeometry(QRectF(QPointF(room.left(), room.top()),
                              QPointF(width() - room.right(), height() - room.bottom()))
                           .toRect());
    if (QWidget *overlay = findChild<QWidget *>(QStringLiteral("frame-picture"), Qt::FindDirectChildrenOnly)) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
}

bool CardFrame::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(e);
}

void CardFrame::refresh() {
    if (!_cosmetic || _behind || !_card)
        return;
    // The lookup repeats on later calls until art is found. Connecting comes before `has()`, whose
    // first answer is false and whose later news arrives through `changed`.
    if (!_art)
        if (const ArtKit *kit = stelvane::view::Scope<ArtKit>::peek(this)) {
            _art = kit->art;
            if (_art)
                connect(_art.data(), &CosmeticArt::changed, this, &CardFrame::refresh, Qt::UniqueConnection);
        }
    if (!_art || !_art->has(*_cosmetic))
        return;
    const QString asset = _cosmetic->asset();
    if (asset == _askedFor)
        return;
    // Noted before the read, so a picture that fails isn't read again at every show.
    _askedFor = asset;
    const QImage picture = CosmeticArt::read(asset);
    if (picture.isNull() || asset != _askedFor)
        return; // the card stays unframed
    // Stored in the member first, since the overlay paints through a pointer to it.
    _picture = picture;
    auto *overlay = new FramePicture(&_picture, _card, this);
    overlay->setObjectName(QStringLiteral("frame-picture"));
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
}

void CardFrame::paintEvent(QPaintEvent *) {}

// ---- The banner ---------------------------------------------------------------

CosmeticBanner::CosmeticBanner(QString bannerId, std::function<void(QPainter &, const QRectF &)> fallback,
                               QString ownPicture, QWidget *parent)
    : QWidget(parent), _id(std::move(bannerId)), _fallback(std::move(fallback)) {
    // A picture that can't be decoded leaves `_own` null, and the banner cosmetic or the fallback
    // takes over.
    if (!ownPicture.isEmpty())
        if (const std::optional<QByteArray> bytes = kit::picture_decode::pictureBytes(ownPicture))
            _own = kit::picture_decode::decodeCapped(*bytes, 480 * 2);
    _cosmetic = CosmeticCatalog::find(CosmeticKind::banner, _id);
}

// Tests in the order `paintEvent` does; a change to one needs the same change in the other.
QString CosmeticBanner::shown() const {
    if (!_own.isNull())
        return QStringLiteral("own");
    if (!_cosmetic)
        return QStringLiteral("fallback");
    return _art.isNull() ? QStringLiteral("colours") : QStringLiteral("art");
}

bool CosmeticBanner::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(e);
}

void CosmeticBanner::refresh() {
    if (!_cosmetic || !_own.isNull())
        return;
    if (!_arts)
        if (const ArtKit *kit = stelvane::view::Scope<ArtKit>::peek(this)) {
            _arts = kit->art;
            if (_arts)
                connect(_arts.data(), &CosmeticArt::changed, this, &CosmeticBanner::refresh, Qt::UniqueConnection);
        }
    // A failed read leaves `_art` null, so the next show or `changed` tries again, unlike in
    // CardFrame.
    if (_arts && _arts->has(*_cosmetic) && _art.isNull()) {
        _art = CosmeticArt::read(_cosmetic->asset());
        update();
    }
}

void CosmeticBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF area(rect());
    auto cover = [&](const QImage &img) {
        // Fills the area and crops the overhang evenly: a 200 × 100 picture in a 300 × 100 area
        // becomes 300 × 150 and loses 25 at the top and at the bottom.
        const QSizeF scaled = QSizeF(img.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(area);
        p.drawImage(target, img);
    };
    if (!_own.isNull()) {
        cover(_own);
        return;
    }
    if (!_cosmetic) {
        if (_fallback)
            _fallback(p, area);
        return;
    }
    if (!_art.isNull()) {
        cover(_art);
        return;
    }
    // From the top start corner to the bottom end corner.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QLinearGradient g(rtl ? area.topRight() : area.topLeft(), rtl ? area.bottomLeft() : area.bottomRight());
    // Without an accent both stops are the same colour and the fill is plain.
    g.setColorAt(0, QColor::fromRgba(_cosmetic->color));
    g.setColorAt(1, QColor::fromRgba(_cosmetic->accent.value_or(_cosmetic->color)));
    p.fillRect(area, g);
}

} // namespace quorvel::faces
