/*
 * Feeds the picture strip from held fetches, so the test decides when and in what order answers
 * arrive. A picture's name is the SHA-256 of its bytes in hex, and the strip shows bytes that
 * match their name. answer() stores the bytes, wakes the waiting fetch and runs the event loop,
 * after which ready(), allTried() and the child widgets are read. Widgets taken out of the strip
 * go through deferred deletion, which the tests flush by hand.
 */
#include "quorvel_screens/plugins/shots_strip.h"

#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include <memory>

using quorvel::plugins_screens::ShotsStrip;

namespace {

QByteArray stripPng(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString shotName(const QByteArray &bytes) {
    using stelvane::crypto::NetCrypto;
    return NetCrypto::hex(NetCrypto::sha256(bytes));
}

// Answers each name when told to, and counts the asks.
struct HeldFetches {
    struct Held {
        stelvane::web::Latch latch;
        std::optional<QByteArray> answer;
    };
    QHash<QString, std::shared_ptr<Held>> held;
    QHash<QString, int> asked;

    ShotsStrip::Fetch fetch() {
        return [this](QString name) -> QCoro::Task<std::optional<QByteArray>> {
            ++asked[name];
            // Held is shared with the waiting coroutine, so its latch and answer stay alive until
            // the fetch returns.
            auto h = held.value(name);
            if (!h) {
                h = std::make_shared<Held>();
                held.insert(name, h);
            }
            auto waiting = h->latch.wait();
            co_await std::move(waiting);
            co_return h->answer;
        };
    }
    void answer(const QString &name, std::optional<QByteArray> bytes) {
        // The name must have been asked for already, as held has no entry before that. The answer
        // goes in before the latch is woken, because the fetch reads it on resuming.
        held[name]->answer = std::move(bytes);
        held[name]->latch.wake();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST(ShotsStrip, ShowsCheckedPicturesInListOrderAndNeverRetriesAFailure) {
    const QByteArray wide = stripPng(1280, 720, Qt::red);
    const QByteArray square = stripPng(40, 40, Qt::blue);
    const QByteArray liar = stripPng(30, 30, Qt::green);
    const QString a = shotName(wide), b = shotName(QByteArray("gone")), c = shotName(square);
    HeldFetches fetches;
    ShotsStrip strip({a, b, c}, fetches.fetch());
    EXPECT_TRUE(strip.findChildren<QLabel *>(QStringLiteral("plugins-detail-shots-none")).isEmpty());

    // c is answered first although it's last in the list, so [a, c] later shows that order follows
    // the names and not arrival.
    fetches.answer(c, square);
    EXPECT_EQ(strip.ready(), QStringList{c});
    fetches.answer(b, liar); // bytes that don't hash to the name count as a failure
    fetches.answer(a, wide);
    EXPECT_EQ(strip.ready(), (QStringList{a, c}));
    EXPECT_TRUE(strip.allTried());
    EXPECT_TRUE(strip.findChild<QWidget *>(QStringLiteral("plugins-detail-shot-") + a));
    EXPECT_FALSE(strip.findChild<QWidget *>(QStringLiteral("plugins-detail-shot-") + b));

    // Same names: nothing changes; a new list fetches only what is new.
    strip.setShots({a, b, c});
    strip.setShots({c, b});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fetches.asked.value(b), 1);
    EXPECT_EQ(strip.ready(), QStringList{c});
    EXPECT_FALSE(strip.findChild<QWidget *>(QStringLiteral("plugins-detail-shot-") + a));
}

TEST(ShotsStrip, TheNoteWaitsForTheLastFailureAndLateAnswersAreIgnored) {
    HeldFetches fetches;
    const QByteArray pic = stripPng(20, 10, Qt::red);
    const QString one = shotName(QByteArray("1")), two = shotName(pic);
    ShotsStrip strip({one, two}, fetches.fetch());
    fetches.answer(one, std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(strip.findChild<QLabel *>(QStringLiteral("plugins-detail-shots-none")));
    // With two gone from the list, the one name left has failed, so nothing is still awaited and
    // the note may appear.
    strip.setShots({one});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *none = strip.findChild<QLabel *>(QStringLiteral("plugins-detail-shots-none"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), u"Its pictures couldn't be loaded.");
    fetches.answer(two, pic); // dropped from the list before it came
    EXPECT_TRUE(strip.ready().isEmpty());
}

TEST(ShotsStrip, WidthsComeFromThePngHeader) {
    // The width keeps the picture's shape at the given height: 256 * 1280 / 720 is about 455.1.
    // Bytes with no readable size get half the height, 128.
    EXPECT_DOUBLE_EQ(ShotsStrip::widthFor(stripPng(1280, 720, Qt::red), 256), 256.0 * 16 / 9);
    EXPECT_DOUBLE_EQ(ShotsStrip::widthFor(QByteArray("not a png"), 256), 128);
}
