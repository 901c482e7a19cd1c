// The music player over its method channel: what each call sends, how the
// answers are read, and a refusing or missing native side.

#include "quorvel_messaging/call_addons/channel_sink.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/platform_channel.h"

#include <QVariantList>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;
using stelvane::voice::PlatformChannels;

namespace {

// Each call is noted before the refusal is decided, so a refused call still counts in `calls`. One
// `answer` serves all methods until the test sets another.
class ScriptedMusic : public stelvane::voice::PlatformChannel {
public:
    std::vector<std::pair<QString, QVariantMap>> calls;
    QVariant answer;
    bool refuse = false;
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        calls.emplace_back(method, arguments);
        if (refuse)
            throw stelvane::voice::PlatformFailure(QStringLiteral("no"));
        QVariant copy = answer;
        co_return copy;
    }
};

// The channel is installed by name for the length of one test. The refusal test uninstalls it
// early, so the TearDown after it uninstalls a channel that is already gone.
struct SinkFixture : ::testing::Test {
    std::shared_ptr<ScriptedMusic> side = std::make_shared<ScriptedMusic>();
    ChannelSink sink;
    void SetUp() override { PlatformChannels::install(ChannelSink::channel, side); }
    void TearDown() override { PlatformChannels::uninstall(ChannelSink::channel); }
};

} // namespace

// An answer counts when it is a list of exactly two whole numbers. The doubles 960.0 and 1.0 pass
// as 960 and 1, while 960.5 and the text "960" do not. 5000000000 is past 32 bits and must come
// through uncut.
TEST(ChannelSinkWrite, OnlyTwoWholeNumbersAreAnAnswer)
{
    struct Case {
        QVariant answer;
        std::optional<SinkNow> now;
    };
    const Case cases[] = {
        {QVariantList{28800, 2}, SinkNow{28800, 2}},
        {QVariantList{qint64(5000000000), 0}, SinkNow{5000000000, 0}},
        {QVariantList{960.0, 1.0}, SinkNow{960, 1}},
        {QVariantList{960.5, 1}, std::nullopt},
        {QVariantList{QStringLiteral("960"), 1}, std::nullopt},
        {QVariantList{960}, std::nullopt},
        {QVariantList{960, 1, 0}, std::nullopt},
        {QVariant(960), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelSink::nowOf(c.answer), c.now) << c.answer.toString().toStdString();
}

TEST_F(SinkFixture, EachCallNamesItsMethodAndArguments)
{
    // This answer also stands for set(), whose result is not read. write() then gets its own pair,
    // which is scripted and not worked out from the bytes sent.
    side->answer = true;
    EXPECT_TRUE(waitFor(sink.open(QStringLiteral("usb-dac"))));
    waitFor(sink.set(true, 0.75));
    side->answer = QVariantList{1024, 0};
    const QByteArray pcm(4096, '\1');
    EXPECT_EQ(waitFor(sink.write(pcm)), (SinkNow{1024, 0}));
    waitFor(sink.output(QString()));
    waitFor(sink.clear());
    waitFor(sink.close());
    side->answer = QVariantMap{{"to", "headphones"}, {"id", "usb-dac"}, {"rate", 44100}};
    EXPECT_EQ(waitFor(sink.way(QStringLiteral("usb-dac"))), (MusicWay{MusicTo::headphones, "usb-dac", 44100}));
    // The checks below go by index, so the order of the calls above has to match the order of
    // `methods`.
    ASSERT_EQ(side->calls.size(), 7u);
    const QStringList methods{"open", "set", "write", "output", "clear", "close", "way"};
    for (int i = 0; i < methods.size(); ++i)
        EXPECT_EQ(side->calls[i].first, methods[i]);
    EXPECT_EQ(side->calls[0].second.value("device"), "usb-dac");
    EXPECT_EQ(side->calls[1].second.value("silent"), true);
    EXPECT_EQ(side->calls[1].second.value("volume"), 0.75);
    EXPECT_EQ(side->calls[2].second.value("pcm").toByteArray(), pcm);
    EXPECT_EQ(side->calls[3].second.value("device"), "");
}

TEST_F(SinkFixture, ARefusalOrNoNativeSideIsNoAnswer)
{
    // A text is not taken for true, even a friendly one.
    side->answer = QStringLiteral("yes");
    EXPECT_FALSE(waitFor(sink.open(QString()))) << "only true opens";
    side->refuse = true;
    EXPECT_FALSE(waitFor(sink.open(QString())));
    EXPECT_EQ(waitFor(sink.write(QByteArray(4, '\0'))), std::nullopt);
    EXPECT_EQ(waitFor(sink.way(QString())), (MusicWay{MusicTo::none, "", 0}));
    // set() returns nothing, so the check is that the refusal does not come out of waitFor as an
    // exception.
    waitFor(sink.set(false, 1.0)); // nothing thrown
    // From here the calls find no channel, and the same three results as for a refusal are
    // expected.
    PlatformChannels::uninstall(ChannelSink::channel);
    EXPECT_FALSE(waitFor(sink.open(QString())));
    EXPECT_EQ(waitFor(sink.write(QByteArray(4, '\0'))), std::nullopt);
    EXPECT_EQ(waitFor(sink.way(QString())), (MusicWay{MusicTo::none, "", 0}));
}
