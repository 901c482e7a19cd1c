/*
 * Hashes whole files block by block and shrinks pictures to PNG thumbnails within a byte budget.
 * The hashing runs either on the calling thread or, through a wrapper, on a worker that posts its
 * counts back to the caller's event loop. Thumbnails start from bytes in memory; the file variant
 * first gets them from the file or from a supplied video frame function, and answers none when
 * that fails.
 */
#include "quorvel_messaging/files/file_digest.h"

#include "stelvane_base/worker.h"
#include "stelvane_crypto/sha256_stream.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QPointer>

#include <memory>

namespace quorvel {

QString shaOfFile(const QString &path, const ToldFn &told) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(path, file.errorString());
    stelvane::crypto::Sha256Stream hash;
    QByteArray block(4194304, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Only the n bytes just read are hashed, so the unfilled rest of the block does not
        // matter. An empty file ends here at once, without a call to told.
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            throw FileReadError(path, file.errorString());
        if (n == 0)
            break;
        hash.add(QByteArrayView(block.constData(), n));
        total += n;
        if (told)
            told(total);
    }
    return QString::fromLatin1(hash.finish().toHex());
}

QCoro::Task<QString> shaOfFileAside(QString path, ToldFn told) {
    if (!told) {
        auto hashing = stelvane::runAside([path] { return shaOfFile(path); });
        co_return co_await std::move(hashing);
    }
    // Counts come back to this thread through a context object that lives
    // here; once the answer is in, late counts find it gone.
    auto context = std::make_shared<QObject>();
    QPointer<QObject> here(context.get());
    auto hashing = stelvane::runAside([path, here, told] {
        QElapsedTimer since;
        since.start();
        return shaOfFile(path, [&](qint64 n) {
            // The clock starts with the hashing, so a file done within 250 ms reports nothing, and
            // the last count may be left out; the returned digest is the sign of completion.
            if (since.elapsed() < 250)
                return;
            since.restart();
            QMetaObject::invokeMethod(
                here.data(), [here, told, n] { if (here) told(n); }, Qt::QueuedConnection);
        });
    });
    QString digest;
    try {
        digest = co_await std::move(hashing);
    } catch (const FileReadError &) {
        // Passed on unchanged to keep its path and text; other standard exceptions are turned into
        // the same type below, so callers have one to catch.
        throw;
    } catch (const std::exception &e) {
        throw FileReadError(path, QString::fromUtf8(e.what()).isEmpty() ? QStringLiteral("The file could not be read.")
                                                                         : QString::fromUtf8(e.what()));
    }
    co_return digest;
}

std::optional<Thumbnail> file_thumbs::thumbnailOf(const QByteArray &bytes, int most) {
    QByteArray copy = bytes;
    QBuffer header(&copy);
    header.open(QIODevice::ReadOnly);
    QImageReader probe(&header);
    const QSize full = probe.size();
    if (!full.isValid() || full.isEmpty())
        return std::nullopt;
    std::vector<int> targets{160, 120, 88, 64};
    if (most < 18432) {
        targets.push_back(48);
        targets.push_back(32);
    }
    for (int target : targets) {
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        // The longer side becomes the target: 4000 x 3000 at 160 gives 160 x 120. The product is
        // taken in 64 bits against overflow, and a very flat picture keeps at least 1 pixel.
        // Pictures smaller than the target are scaled up.
        QSize scaled = full.width() >= full.height()
                           ? QSize(target, std::max(1, int(qint64(full.height()) * target / full.width())))
                           : QSize(std::max(1, int(qint64(full.width()) * target / full.height())), target);
        reader.setScaledSize(scaled);
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return std::nullopt;
        if (png.size() <= most)
            return Thumbnail{full.height(), png, full.width()};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Thumbnail>> file_thumbs::thumbnailOfFile(QString path, bool video, int most,
                                                                   VideoFrameFn videoFrame) {
    std::optional<QByteArray> bytes;
    try {
        if (video) {
            if (videoFrame) {
                auto framing = videoFrame(path);
                bytes = co_await std::move(framing);
            }
        } else {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
    } catch (const std::exception &) {
        co_return std::nullopt; // no frame, no thumbnail
    }
    // A video without a frame function and a file that does not open both end here.
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    co_return thumbnailOf(*bytes, most);
}

} // namespace quorvel
