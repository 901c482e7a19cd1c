/*
 * Turns base64 texts and files into bytes, and bytes into images bounded in size, with a small
 * cache for each of the three results. decodedPicture and decodedFace share one path,
 * decodeOnWorker: it looks in the image cache, otherwise runs pictureBytes, decodeCapped and the
 * crops on a two-thread pool, then stores the picture once back from the worker. Only the cache of
 * base64 bytes has a lock, so whatever touches the file and image caches must stay on one thread.
 * Failures are not cached and are tried again on the next call.
 */
#include "quorvel_screens/kit/picture_decode.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/worker.h"

#include <QMutex>
#include <QThreadPool>

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <list>
#include <unordered_map>

namespace quorvel::kit::picture_decode {

namespace {

// A small least-recently-used map: the front is the most recent.
template <typename V>
class Recent {
public:
    // cap must be at least 1, since put returns a reference to the entry it has just added.
    // Without touchOnHit a hit leaves the order alone, so the oldest put is dropped first.
    explicit Recent(size_t cap, bool touchOnHit) : _cap(cap), _touch(touchOnHit) {}
    // The pointer leads into the list's node and holds only until that entry is replaced or
    // dropped, so callers copy the value at once.
    const V *find(const QString &key) {
        const auto it = _index.find(key);
        if (it == _index.end())
            return nullptr;
        if (_touch)
            _order.splice(_order.begin(), _order, it->second);
        return &it->second->second;
    }
    const V &put(const QString &key, V value) {
        // An old entry for the key goes first, so no key is held twice and one eviction below is
        // enough: with a cap of 4, a fifth key makes 5 entries and the back one goes.
        if (const auto it = _index.find(key); it != _index.end()) {
            _order.erase(it->second);
            _index.erase(it);
        }
        _order.emplace_front(key, std::move(value));
        _index[key] = _order.begin();
        if (_order.size() > _cap) {
            _index.erase(_order.back().first);
            _order.pop_back();
        }
        return _order.front().second;
    }

private:
    size_t _cap;
    bool _touch;
    std::list<std::pair<QString, V>> _order;
    std::unordered_map<QString, typename std::list<std::pair<QString, V>>::iterator> _index;
};

// Workers read base64 texts too, so this cache is taken under its lock.
Recent<QByteArray> &pictures() {
    static Recent<QByteArray> cache(96, true);
    return cache;
}
QMutex &picturesLock() {
    static QMutex lock;
    return lock;
}
Recent<QByteArray> &files() {
    static Recent<QByteArray> cache(4, false);
    return cache;
}
Recent<QImage> &decoded() {
    static Recent<QImage> cache(64, true);
    return cache;
}

QString decodedKey(const QString &text, int width) { return QString::number(width) + u'|' + text; }

std::optional<double> ratioOf(const QWidget *w) {
    if (w)
        return w->devicePixelRatioF();
    return std::nullopt;
}

// The file's last change in microseconds since the epoch: the toolkit's file
// times stop at milliseconds, and a rewrite within one must still tell.
std::optional<qint64> modifiedMicros(const QString &path) {
    std::error_code error;
    const auto at = std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), error);
    if (error)
        return std::nullopt;
    const auto since = std::chrono::file_clock::to_sys(at).time_since_epoch();
    return qint64(std::chrono::floor<std::chrono::microseconds>(since).count());
}

} // namespace

std::optional<QByteArray> pictureBytes(const QString &text) {
    {
        // The lock covers only the lookup and the store, so decoding a long text does not hold up
        // other workers. Two workers may both miss on one text; the later put then replaces an
        // equal entry.
        QMutexLocker held(&picturesLock());
        if (const QByteArray *hit = pictures().find(text))
            return *hit;
    }
    const QByteArray ascii = text.toLatin1();
    std::optional<QByteArray> bytes = stelvane::base64Strict(ascii);
    if (!bytes)
        bytes = stelvane::base64Strict(ascii, true);
    if (!bytes || text.size() != ascii.size())
        return std::nullopt;
    QMutexLocker held(&picturesLock());
    return pictures().put(text, std::move(*bytes));
}

std::optional<QByteArray> fileBytes(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const std::optional<qint64> micros = modifiedMicros(path);
    if (!micros)
        return std::nullopt;
    // A rewritten file has another size or time and so misses; its old entry stays until newer
    // reads push it out.
    const QString key = path + u'|' + QString::number(info.size()) + u'|' + QString::number(*micros);
    if (const QByteArray *hit = files().find(key))
        return *hit;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    // readAll returns what it got even when a read fails part-way, so the error is checked before
    // anything reaches the cache.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return files().put(key, std::move(bytes));
}

int fillWidthAt(std::optional<double> width, std::optional<double> screenWidth, std::optional<double> ratio) {
    const double w = width ? *width : screenWidth ? *screenWidth : 1280;
    const double r = ratio ? *ratio : 2;
    // With nothing known this is 1280 × 2 = 2560. The clamp comes before the cast, so a huge width
    // cannot overflow int, and a width of 0 still asks for 1 pixel.
    return int(std::clamp(std::ceil(w * r), 1.0, 8192.0));
}

int faceWidthAt(double size, std::optional<double> ratio) {
    const double r = ratio ? *ratio : 2;
    return int(std::clamp(std::ceil(size * r * 2), 1.0, 4096.0));
}

int fillDecodeWidth(const QWidget *context, std::optional<double> width) {
    std::optional<double> screen;
    if (context && context->screen())
        screen = context->screen()->geometry().width();
    return fillWidthAt(width, screen, ratioOf(context));
}

int faceDecodeWidth(const QWidget *context, double size) { return faceWidthAt(size, ratioOf(context)); }

QImage decodeCapped(const QByteArray &bytes, int width, qint64 maxPixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    // The product is taken in 64 bits, as 50,000 × 50,000 would overflow a 32-bit int. Exactly
    // maxPixels is still accepted.
    if (!claimed.isValid() || claimed.isEmpty() || qint64(claimed.width()) * claimed.height() > maxPixels)
        return {};
    // Only ever scales down; a width of 0 or less keeps the full size. 4000 × 3000 at width 512
    // becomes 512 × 384, while a 10000 × 1 strip at 100 would round to height 0, so 1 is the
    // least.
    if (width > 0 && claimed.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(claimed.height()) * width / claimed.width())))));
    QImage image = reader.read();
    return image;
}

QImage cachedPicture(const QString &text, int width) {
    if (const QImage *hit = decoded().find(decodedKey(text, width)))
        return *hit;
    return {};
}

QImage coverSquare(const QImage &picture, int side) {
    if (picture.isNull() || side < 1)
        return {};
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 400 × 300 picture for side 96 is scaled to 128 × 96, then cut from x = 16, y = 0.
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

QImage coverRound(const QImage &square) {
    if (square.isNull())
        return {};
    QImage round(square.size(), QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter p(&round);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(square.size())));
    p.fillPath(circle, QBrush(square));
    return round;
}

namespace {

DecodedFace faceOf(QImage picture, int side) {
    DecodedFace face{std::move(picture), {}, {}};
    if (side > 0 && !face.picture.isNull()) {
        face.square = coverSquare(face.picture, side);
        face.round = coverRound(face.square);
    }
    return face;
}

// A pool of its own, two threads wide: a list that asks for hundreds of
// faces at once must not take every core from the UI thread.
QThreadPool *decodePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// The base64 text is read on the worker too: a list's worth of long texts
// must not be decoded on the UI thread.
QCoro::Task<DecodedFace> decodeOnWorker(QString text, int width, int side) {
    const QString key = decodedKey(text, width);
    // A hit needs no worker, but its crops are then made on the calling thread.
    if (const QImage *hit = decoded().find(key)) {
        DecodedFace found = faceOf(*hit, side);
        co_return found;
    }
    QFuture<DecodedFace> future = QtConcurrent::run(decodePool(), [text, width, side] {
        const std::optional<QByteArray> bytes = pictureBytes(text);
        if (!bytes)
            return DecodedFace{};
        return faceOf(decodeCapped(*bytes, width), side);
    });
    DecodedFace made = co_await future;
    // Back on the thread that awaited, where the unlocked cache may be touched. Only the picture
    // is kept, as the crops depend on side.
    if (!made.picture.isNull())
        decoded().put(key, made.picture);
    co_return made;
}

} // namespace

QCoro::Task<QImage> decodedPicture(QString text, int width) {
    // Side 0 makes faceOf skip both crops.
    auto task = decodeOnWorker(std::move(text), width, 0);
    DecodedFace made = co_await std::move(task);
    co_return made.picture;
}

QCoro::Task<DecodedFace> decodedFace(QString text, int width, int side) {
    auto task = decodeOnWorker(std::move(text), width, side);
    DecodedFace made = co_await std::move(task);
    co_return made;
}

} // namespace quorvel::kit::picture_decode
