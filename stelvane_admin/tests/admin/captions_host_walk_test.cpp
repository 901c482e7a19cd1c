// The started console's side of the live captions: the call captions find a
// native side on their channel, which hears through the scribe's recogniser
// and answers what it understood.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/calls/captions.h"
#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"
#include "stelvane_voice/scribe/scribe_host.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PlatformChannels;

TEST(StartedReach, TheCallCaptionsHearTheUserThroughTheScribesRecogniser) {
    ASSERT_TRUE(voice::scribe::PocketRecogniser::findModel()) << "pocketsphinx-en-us is needed";
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw")); // 16 kHz, "go forward ten meters"
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << "pocketsphinx-testdata is needed";
    // The phrase, then a second of quiet that ends it.
    const QByteArray sentence = raw.readAll() + QByteArray(32000, '\0');
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.captionsHost);
        ASSERT_TRUE(core.scribeHost);
        // What the call captions would be told of the user's words.
        QStringList heard;
        PlatformChannels::setHandler(quorvel::CallCaptions::channel, [&](const QString &method, const QVariantMap &a) {
            if (method == u"heard" && a.value(QStringLiteral("done")).toBool())
                heard << a.value(QStringLiteral("text")).toString();
        });
        // No call holds a microphone: started, nothing is tapped yet.
        waitFor(PlatformChannels::invoke(quorvel::CallCaptions::channel, QStringLiteral("start"),
                                         {{QStringLiteral("language"), QStringLiteral("en-US")}}));
        EXPECT_TRUE(core.captionsHost->running());
        EXPECT_FALSE(core.captionsHost->tapping());
        core.captionsHost->feed(sentence);
        ASSERT_TRUE(pumpUntil([&] { return !heard.isEmpty(); }, 60'000));
        EXPECT_TRUE(heard.first().contains(u"forward")) << heard.first().toStdString();
        // Muted, nothing is heard.
        waitFor(PlatformChannels::invoke(quorvel::CallCaptions::channel, QStringLiteral("muted"),
                                         {{QStringLiteral("on"), true}}));
        core.captionsHost->feed(sentence);
        waitFor(PlatformChannels::invoke(quorvel::CallCaptions::channel, QStringLiteral("stop")));
        EXPECT_FALSE(core.captionsHost->running());
        EXPECT_EQ(heard.size(), 1);
        PlatformChannels::setHandler(quorvel::CallCaptions::channel, {});
    });
}

} // namespace
} // namespace stelvane::admin
