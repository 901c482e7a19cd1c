#include "stelvane_admin/welcome_ahead.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QFile>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <png.h>

namespace stelvane::admin {

QImage readPng(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return {};
    // QImage's ARGB32 is one 32-bit word a pixel: B, G, R, A in memory on a
    // little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png.format = PNG_FORMAT_BGRA;
#else
    png.format = PNG_FORMAT_ARGB;
#endif
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

const QImage &welcomeMark() {
    static const QImage mark =
        readPng(QStringLiteral(":/assets/art/quorvel-mark.png")).scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return mark;
}

namespace {

// The raster engine splits a large fill (the window's ground) over the
// global pool's threads, and makes them on the first frame, on the window's
// thread. They are made here instead: each task waits, for a moment, until
// every thread of the pool holds one.
void startPoolThreads() {
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    struct Gate {
        std::mutex lock;
        std::condition_variable all;
        int in = 0;
    };
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < count; ++i)
        pool->start([gate, count] {
            std::unique_lock held(gate->lock);
            if (++gate->in == count)
                gate->all.notify_all();
            else
                gate->all.wait_for(held, std::chrono::milliseconds(50), [&] { return gate->in == count; });
        });
}

} // namespace

WelcomeAhead::WelcomeAhead()
    : _work(QStringLiteral("welcome ahead"), [] {
          startPoolThreads();
          brisomar::shippedSheet();
          welcomeMark();
      }) {}

} // namespace stelvane::admin
