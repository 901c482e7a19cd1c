/*
 * Turns picked image bytes into small encoded pictures and keeps them for the user and for others.
 * The picture_make functions read the size first, decode close to the size needed, cut the crop
 * and re-encode; where there is a cap, they step down quality and size until the base64 text fits.
 * ProfilePictures holds other people's pictures by id with a short hash, and the Me methods keep
 * the user's own in the store. The caps used in making are no higher than those checked in
 * storing, so change them together.
 */
#include "quorvel_messaging/me/pictures.h"

#include "quorvel_messaging/kinds/jpeg_writer.h"
#include "quorvel_messaging/me/me.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/net_crypto.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using stelvane::Json;

namespace quorvel {

namespace picture_make {

namespace {

long roundAway(double x) { return std::lround(x); }

// The encoded picture's size without decoding its pixels.
std::optional<QSize> sizeOf(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize s = reader.size();
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0)
        return std::nullopt;
    return s;
}

// The first frame at a target size.
QImage decodeAt(const QByteArray &bytes, int width, int height) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Scaled while reading, so callers don't hold a large photo at full size. The transform comes
    // after the scaling and can swap width and height, so callers measure the image they get back.
    reader.setScaledSize(QSize(width, height));
    return reader.read();
}

// The source rectangle drawn into a width x height picture; RGBA pixels.
QImage drawn(const QImage &from, const QRectF &source, int width, int height) {
    if (width < 1 || height < 1)
        throw std::runtime_error("Invalid image dimensions.");
    // RGBA8888 fixes the byte order on every machine, which lets seeThrough find alpha at every
    // fourth byte. Source mode below copies alpha as it is instead of blending it onto the fill.
    QImage out(width, height, QImage::Format_RGBA8888);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(0, 0, width, height), from, source);
    p.end();
    return out;
}

QByteArray pixels(const QImage &rgba) {
    QByteArray out;
    out.reserve(rgba.width() * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    // JPEG has no alpha, so it is dropped here; pictureStandIn and cutPictureOf test seeThrough
    // first. An empty result means the write failed.
    const QImage flat = QByteArray(format) == "jpg" ? image.convertToFormat(QImage::Format_RGB888) : image;
    if (!writer.write(flat))
        return {};
    return out;
}

QString base64Of(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

} // namespace

// Clips the crop, given in fractions, to the picture, then trims it about its centre to the
// aspect. A full crop of 1000 x 500 at aspect 1 gives a 500 x 500 square starting at x 250. Under
// one pixel either way gives an empty rectangle, which callers must test for.
QRectF kept(const PictureCrop &crop, double width, double height, double aspect) {
    const double l = crop.left * width, t = crop.top * height;
    QRectF r(QPointF(l, t), QPointF(l + (crop.right - crop.left) * width, t + (crop.bottom - crop.top) * height));
    r = r.intersected(QRectF(0, 0, width, height));
    if (r.width() < 1 || r.height() < 1)
        return {};
    const double d = r.width() / r.height() > aspect ? r.height() * aspect : r.width();
    return QRectF(r.left() + (r.width() - d) / 2, r.top() + (r.height() - d / aspect) / 2, d, d / aspect);
}

bool seeThrough(const QByteArray &rgba, int width, int height, bool round) {
    // Without round, or when the buffer is too short for the given size, the alpha of every pixel
    // is tested. This also keeps the indexing below inside the buffer.
    if (!round || width < 1 || height < 1 || rgba.size() < qsizetype(width) * height * 4) {
        for (qsizetype i = 3; i < rgba.size(); i += 4)
            if (quint8(rgba[i]) < 250)
                return true;
        return false;
    }
    // For a round picture the corners don't count. At 100 x 100 the radius is 48.5 and the first
    // pixel's centre is about 70 from the middle, so it is ignored. The 0.97 also leaves out
    // pixels along the circle's edge.
    const double cx = width / 2.0, cy = height / 2.0, r = std::min(width / 2.0, height / 2.0) * 0.97;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r && quint8(rgba[(qsizetype(y) * width + x) * 4 + 3]) < 250)
                return true;
        }
    return false;
}

namespace {

QImage decodedFor(const QByteArray &bytes, const PictureCrop &crop, double aspect, int maxWidth) {
    const auto size = sizeOf(bytes);
    if (!size)
        return {};
    // Decodes just large enough for the kept area to be maxWidth wide, without enlarging: 4000 x
    // 3000 with a full crop, aspect 1 and maxWidth 512 keeps 3000, so 683 x 512 is decoded. An
    // empty area has width 0 and leaves the scale at 1; the caller's own kept call then finds it
    // empty.
    const QRectF k = kept(crop, size->width(), size->height(), aspect);
    const double s = k.width() > maxWidth ? maxWidth / k.width() : 1;
    return decodeAt(bytes, int(std::clamp<long>(roundAway(size->width() * s), 1, size->width())),
                    int(std::clamp<long>(roundAway(size->height() * s), 1, size->height())));
}

std::optional<QString> square(const QByteArray &bytes, const std::optional<PictureCrop> &crop, int cap,
                              const std::vector<int> &qualities, const std::vector<int> &sizes, bool larger) {
    const auto size = sizeOf(bytes);
    if (!size || sizes.empty())
        return std::nullopt;
    const double w = size->width(), h = size->height(), shortSide = std::min(w, h);
    double f = 1;
    if (crop) {
        const double cw = (crop->right - crop->left) * w, ch = (crop->bottom - crop->top) * h;
        f = (cw >= ch ? ch : cw) / shortSide;
    }
    f = std::clamp(f, 0.02, 1.0);
    // Aims for a decoded crop twice as wide as the largest output. For 4000 x 3000, a crop of half
    // each way and a first size of 256, f is 0.5 and the target 512, so 1365 x 1024 is decoded and
    // the crop is 512 high.
    const double target = 2.0 * sizes.front();
    const double s = shortSide * f > target ? target / (shortSide * f) : 1;
    const QImage img = decodeAt(bytes, int(roundAway(w * s)), int(roundAway(h * s)));
    if (img.isNull())
        return std::nullopt;
    const double dw = img.width(), dh = img.height();
    QRectF source;
    if (!crop) {
        const double side = std::min(dw, dh);
        source = QRectF((dw - side) / 2, (dh - side) / 2, side, side);
    } else {
        // The side is held within the shorter edge first, so dw - side and dh - side can't be
        // negative; std::clamp needs its bounds in order. The square starts at the crop's top left
        // corner, unlike kept, which centres.
        const double side = std::clamp(std::min((crop->right - crop->left) * dw, (crop->bottom - crop->top) * dh), 1.0,
                                       std::min(dw, dh));
        source = QRectF(std::clamp(crop->left * dw, 0.0, dw - side), std::clamp(crop->top * dh, 0.0, dh - side), side,
                        side);
    }
    // Quality gives way before size: with the sharp picture's lists, 256 is tried at 84, 74 and 64
    // before 224. cap counts base64 characters, so 40000 holds about 30000 bytes of JPEG.
    for (int sz : sizes) {
        if (!larger && sz > source.width() + 0.5)
            continue;
        const QImage cut = drawn(img, source, sz, sz);
        for (int q : qualities) {
            const QString text = base64Of(encoded(cut, "jpg", q));
            if (!text.isEmpty() && text.size() <= cap)
                return text;
        }
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QSizeF>> pictureSizeOf(QByteArray bytes) {
    const auto size = sizeOf(bytes);
    if (!size)
        co_return std::nullopt;
    co_return QSizeF(*size);
}

QCoro::Task<std::optional<ProfilePicture>> profilePictureOf(QByteArray bytes, std::optional<PictureCrop> crop) {
    try {
        // The sharp picture is the one that is required. small and full become empty when nothing
        // fits, and full isn't enlarged, so a source 300 wide has none and Me::pictureOwn falls
        // back to the sharp one.
        const auto sharp = square(bytes, crop, 40000, {84, 74, 64}, {256, 224, 192, 160, 128}, true);
        if (!sharp)
            co_return std::nullopt;
        ProfilePicture p;
        p.sharp = *sharp;
        p.small = square(bytes, crop, 14000, {72, 60}, {128, 112, 96, 80, 64}, true).value_or(QString());
        p.full = square(bytes, crop, 280000, {90, 82}, {640, 512, 384}, false).value_or(QString());
        co_return p;
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("a profile picture could not be made: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> bannerPictureOf(QByteArray bytes, PictureCrop crop) {
    try {
        const auto size = sizeOf(bytes);
        if (!size)
            co_return std::nullopt;
        const double w = size->width(), h = size->height();
        const double cw = std::clamp(w * (crop.right - crop.left), 1.0, w);
        const double s = cw > 960 ? 960 / cw : 1;
        const QImage img = decodeAt(bytes, int(std::clamp<long>(roundAway(w * s), 1, long(w))),
                                    int(std::clamp<long>(roundAway(h * s), 1, long(h))));
        if (img.isNull())
            co_return std::nullopt;
        const QRectF k = kept(crop, img.width(), img.height(), 3);
        if (k.isEmpty())
            co_return std::nullopt;
        // Each width is three times its height, from 480 x 160 down to 192 x 64. The limit of
        // 12000 is the one goodBanner and setBanner check.
        for (int width : {480, 420, 360, 300, 240, 192}) {
            const QImage cut = drawn(img, k, width, int(roundAway(width / 3.0)));
            for (int q : {80, 68, 56}) {
                const QString text = base64Of(encoded(cut, "jpg", q));
                if (!text.isEmpty() && text.size() <= 12000)
                    co_return text;
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("a banner could not be made: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> pictureStandIn(QByteArray bytes, PictureCrop crop, int cap, std::vector<int> ladder,
                                                   double aspect, bool round) {
    if (ladder.empty())
        co_return std::nullopt;
    try {
        const QImage img = decodedFor(bytes, crop, aspect, 2 * ladder.front());
        if (img.isNull())
            co_return std::nullopt;
        const QRectF k = kept(crop, img.width(), img.height(), aspect);
        if (k.isEmpty())
            co_return std::nullopt;
        // g is the kept area's own width, up to the first rung, which must be the largest. With
        // rungs 320, 240 and 160, an area 200 wide gives the widths 200 and 160, so a small
        // picture isn't enlarged; one of 320 or more gives all three rungs.
        const int g = int(std::clamp<long>(roundAway(k.width()), 1, ladder.front()));
        std::vector<int> widths;
        if (g < ladder.front())
            widths.push_back(g);
        for (int rung : ladder)
            if (rung < g || (g == ladder.front() && rung == ladder.front()))
                widths.push_back(rung);
        for (int w : widths) {
            const int hgt = int(std::clamp<long>(roundAway(w / aspect), 1, w));
            const QImage cut = drawn(img, k, w, hgt);
            // With round, a picture whose corners alone are transparent still becomes a JPEG. PNG
            // has no quality steps here, so just the width shrinks to meet the cap.
            if (!seeThrough(pixels(cut), w, hgt, round)) {
                for (int q : {84, 74, 64, 54}) {
                    const QString text = base64Of(encoded(cut, "jpg", q));
                    if (!text.isEmpty() && text.size() <= cap)
                        co_return text;
                }
            } else {
                const QString text = base64Of(encoded(cut, "png"));
                if (!text.isEmpty() && text.size() <= cap)
                    co_return text;
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("a picture could not be made: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<CutPicture>> cutPictureOf(QByteArray bytes, PictureCrop crop, int maxEdge, double aspect) {
    try {
        const QImage img = decodedFor(bytes, crop, aspect, maxEdge);
        if (img.isNull())
            co_return std::nullopt;
        const QRectF k = kept(crop, img.width(), img.height(), aspect);
        if (k.isEmpty())
            co_return std::nullopt;
        const int w = int(std::clamp<long>(roundAway(k.width()), 1, maxEdge));
        const int h = int(std::clamp<long>(roundAway(w / aspect), 1, w));
        const QImage cut = drawn(img, k, w, h);
        if (!seeThrough(pixels(cut))) {
            // Encoded off the UI thread, on its own copy of the pixels, with
            // the chroma whole.
            auto job = [copy = cut.copy()] { return jpegOf(copy, 90, true); };
            auto encoding = stelvane::runAside(std::move(job));
            const QByteArray jpeg = co_await std::move(encoding);
            if (jpeg.isEmpty())
                co_return std::nullopt;
            co_return CutPicture{jpeg, QStringLiteral("jpg")};
        }
        const QByteArray png = encoded(cut, "png");
        if (png.isEmpty())
            co_return std::nullopt;
        co_return CutPicture{png, QStringLiteral("png")};
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("a picture could not be cut: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

} // namespace picture_make

// ---- other people's pictures ---------------------------------------------------

namespace {
const QRegularExpression &b64() {
    static const QRegularExpression r(QStringLiteral("^[A-Za-z0-9+/=]+\\z"));
    return r;
}
} // namespace

QString ProfilePictures::hashOf(const QString &text) {
    if (text.isEmpty())
        return {};
    // The first 6 bytes of SHA-256 over the text itself, not the decoded picture, as 12 hex
    // digits.
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(text.toUtf8()).left(6));
}

bool ProfilePictures::goodBanner(const QString &text) {
    return !text.isEmpty() && text.size() <= 12000 && b64().match(text).hasMatch();
}

// An empty hash accepts whatever is held; any other must match, so a picture held under an older
// hash counts as not held.
std::optional<QString> ProfilePictures::of(const QString &id, const QString &hash) const {
    auto it = _pictures.find(id);
    if (it == _pictures.end() || (!hash.isEmpty() && hash != it->hash))
        return std::nullopt;
    return it->picture;
}

// Empty text removes the entry, while text that is too long or not base64 is ignored and the old
// entry stays. When markOf is given, the hash is made from it instead of the picture, and of must
// then be asked with that hash.
void ProfilePictures::keep(const QString &id, const QString &picture, const QString &markOf) {
    if (id.isEmpty())
        return;
    if (picture.isEmpty()) {
        if (_pictures.remove(id))
            Q_EMIT changed();
        return;
    }
    if (picture.size() > kMostPicture || !b64().match(picture).hasMatch())
        return;
    const QString hash = hashOf(markOf.isEmpty() ? picture : markOf);
    auto it = _pictures.find(id);
    if (it != _pictures.end() && it->hash == hash && it->picture == picture)
        return;
    _pictures.insert(id, Entry{hash, picture});
    Q_EMIT changed();
}

// ---- the user's own pictures -----------------------------------------------------

QString Me::picture() const { return _store ? _store->choice(QStringLiteral("me_picture"), QString()) : QString(); }

// picture() is the base: while it is empty, a sharp or full text in the store is ignored.
QString Me::pictureSharp() const {
    const QString sharp = _store ? _store->choice(QStringLiteral("me_picture_sharp"), QString()) : QString();
    return !sharp.isEmpty() && !picture().isEmpty() ? sharp : picture();
}

QString Me::pictureOwn() const {
    const QString full = _store ? _store->choice(QStringLiteral("me_picture_full"), QString()) : QString();
    return !full.isEmpty() && !picture().isEmpty() ? full : pictureSharp();
}

QString Me::banner() const { return _store ? _store->choice(QStringLiteral("me_banner"), QString()) : QString(); }

QStringList Me::picturesPast() const {
    QStringList out;
    if (!_store)
        return out;
    const auto j = stelvane::parseJson(_store->choice(QStringLiteral("me_picture_past"), QString()).toUtf8());
    if (j && j->is_array())
        for (const Json &v : *j)
            if (v.is_string() && !v.get<std::string>().empty())
                out << stelvane::toQString(v.get<std::string>());
    return out;
}

// Keeps the first six, so callers put the newest at the front.
void Me::_keepPast(const QStringList &list) {
    if (!_store)
        return;
    Json out = Json::array();
    for (const QString &p : list.mid(0, 6))
        out.push_back(stelvane::toStd(p));
    _store->set(QStringLiteral("me_picture_past"), list.isEmpty() ? QString() : QString::fromUtf8(stelvane::dumpJson(out)));
}

void Me::setPicture(const std::optional<ProfilePicture> &p) {
    const QString old = pictureOwn();
    if (_store) {
        const QString sharpText = p && p->sharp.size() <= 48000 ? p->sharp : QString();
        QString smallText;
        if (p) {
            if (!p->small.isEmpty() && p->small.size() <= 24000)
                smallText = p->small;
            else if (sharpText.size() <= 24000)
                smallText = sharpText;
        }
        // The sharp and small texts stand or fall together: a sharp text of 30000 without a small
        // one is too long to stand in for it, so smallText is empty and all three slots are
        // cleared.
        _store->set(QStringLiteral("me_picture"), !sharpText.isEmpty() ? smallText : QString());
        _store->set(QStringLiteral("me_picture_sharp"), !smallText.isEmpty() ? sharpText : QString());
        _store->set(QStringLiteral("me_picture_full"),
                    !smallText.isEmpty() && p && p->full.size() <= 280000 ? p->full : QString());
        const QString now = pictureOwn();
        // The former picture goes first, and neither it nor the new one is repeated further down:
        // with B and C as past, replacing A by B gives A, C.
        QStringList past;
        if (!old.isEmpty() && old != now)
            past << old;
        for (const QString &e : picturesPast())
            if (e != old && e != now)
                past << e;
        _keepPast(past);
        if (old != now)
            _changedHere(QStringLiteral("picture"));
    }
    Q_EMIT changed();
}

void Me::setBanner(const std::optional<QString> &text) {
    if (_store) {
        const QString before = banner();
        // Text over the limit is stored as empty, which removes the banner held before.
        const QString now = text && text->size() <= 12000 ? *text : QString();
        _store->set(QStringLiteral("me_banner"), now);
        if (now != before)
            _changedHere(QStringLiteral("banner"));
    }
    Q_EMIT changed();
}

// Takes out each copy of the text, and emits changed() even when there was none.
void Me::forgetPast(const QString &text) {
    QStringList past = picturesPast();
    past.removeAll(text);
    _keepPast(past);
    Q_EMIT changed();
}

} // namespace quorvel
