/*
 * Tests live captions over a call without a real recogniser or network. Recognised text comes in
 * through a fake platform channel, and other members' lines come in through the call, either
 * sealed or straight through its onCaption hook. CallCaptions sends the user's own lines out and
 * keeps final and partial lines for display. The fake clock decides how old a line is, so tests
 * move it by hand. Captions must follow a session before either source has any effect in these
 * tests.
 */
#include "quorvel_messaging/calls/captions.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace stelvane::voice;
using stelvane::testing::pumpUntil;

namespace {

// The recogniser's channel, noting every call.
class CaptionsTestSide : public PlatformChannel {
public:
    // One text per call: the method, then ":on" or ":off", then the language, each only when
    // given. Starting in "en-US" reads "start:en-US".
    QStringList calls;
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        QString call = method;
        if (arguments.contains("on"))
            call += arguments.value("on").toBool() ? ":on" : ":off";
        if (arguments.contains("language"))
            call += u':' + arguments.value("language").toString();
        calls << call;
        co_return QVariant();
    }
};

struct CaptionsFixture : ::testing::Test {
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Talk"), SpaceKind(SpaceKind::Voice), {});
    RtcMedia media{VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [](const QString &) { return false; }};
    std::shared_ptr<CaptionsTestSide> side = std::make_shared<CaptionsTestSide>();
    std::vector<QVariantMap> sent;
    CallCaptions captions;

    void SetUp() override
    {
        call.me = [] { return QStringLiteral("me00"); };
        // Opened messages of every kind are kept, so tests look at the last one or compare counts
        // before and after.
        call.sendPort = [this](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            sent.push_back(QJsonDocument::fromJson(*plain).object().toVariantMap());
        };
        captions.language = [] { return QStringLiteral("en-US"); };
        PlatformChannels::install(CallCaptions::channel, side);
    }
    // Following ends before the channel is removed, so a last call to the recogniser would still
    // reach side. The channel was installed through a static function and does not go away with
    // the fixture.
    void TearDown() override
    {
        captions.followSession(nullptr);
        PlatformChannels::uninstall(CallCaptions::channel);
    }
    // Plays the recogniser's part: done marks a finished line, otherwise the text may still
    // change.
    void heard(const QString &text, bool done)
    {
        PlatformChannels::deliver(CallCaptions::channel, "heard", {{"text", text}, {"done", done}});
    }
};

} // namespace

TEST_F(CaptionsFixture, RecogniserRunsWhileAnyoneWantsCaptions)
{
    captions.followSession(&call);
    EXPECT_TRUE(side->calls.isEmpty());
    call.markJoined();
    call.addMember("aaaa");
    Q_EMIT call.changed();
    // Being joined with a member present is not enough to start the recogniser.
    EXPECT_TRUE(side->calls.isEmpty()); // nobody wants them yet

    captions.setOn(true);
    EXPECT_EQ(sent.back().value("cw").toInt(), 1);
    // At least two, because the start is followed by one or more "muted" calls; how many is left
    // open, but each of them must say off.
    ASSERT_GE(side->calls.size(), 2);
    EXPECT_EQ(side->calls.first(), QStringLiteral("start:en-US"));
    EXPECT_EQ(side->calls.mid(1).filter("muted:off").size(), side->calls.size() - 1);
    // "muted" goes again on every change, also without a new state.
    const auto told = side->calls.size();
    Q_EMIT call.changed();
    // Setting the field tells nobody, so the signal is emitted by hand afterwards.
    call.muted = true;
    Q_EMIT call.changed();
    EXPECT_EQ(side->calls.mid(told), (QStringList{"muted:off", "muted:on"}));

    // Another member's wish keeps it running after the user drops theirs.
    call.member("aaaa")->wantsCaptions = true;
    // The member's wish was set without a signal, so switching off has to look at the members
    // again to find it.
    captions.setOn(false);
    EXPECT_FALSE(side->calls.contains("stop"));
    call.member("aaaa")->wantsCaptions = false;
    Q_EMIT call.changed();
    EXPECT_EQ(side->calls.last(), QStringLiteral("stop"));
    EXPECT_FALSE(captions.on());
}

TEST_F(CaptionsFixture, OwnLinesAreSentUnlessMutedOrBlank)
{
    captions.followSession(&call);
    call.markJoined();
    // 653 characters in all. The cut to 600 drops the front and keeps the newest words, leaving
    // 597 letters and "END".
    const QString longText = QString(650, u'a') + QStringLiteral("END");
    heard(longText, true);
    ASSERT_EQ(sent.back().value("t").toString(), QStringLiteral("cap"));
    EXPECT_EQ(sent.back().value("x").toString().size(), 600);
    EXPECT_TRUE(sent.back().value("x").toString().endsWith("END"));
    EXPECT_EQ(sent.back().value("f").toBool(), true);
    ASSERT_EQ(captions.lines().size(), 1u);
    // The user's own line is filed under "me", not under the call's id "me00".
    EXPECT_EQ(captions.lines()[0].person, QStringLiteral("me"));

    const auto before = sent.size();
    heard("   ", true);
    call.deafened = true;
    heard("while deafened", false);
    // Cleared again so that the next line is held back by muted alone.
    call.deafened = false;
    call.muted = true;
    heard("while muted", true);
    // Neither the blank, the deafened nor the muted text was sent, and none of them left a line or
    // a partial behind.
    EXPECT_EQ(sent.size(), before);
    EXPECT_EQ(captions.lines().size(), 1u);
    EXPECT_TRUE(captions.partials().empty());
}

TEST_F(CaptionsFixture, LinesPartialsAndWhatIsShown)
{
    captions.followSession(&call);
    call.markJoined();
    call.addMember("aaaa");
    // Lines from members come as sealed "cap" call messages; x must be a text.
    const auto arrive = [&](const QByteArray &json) {
        const auto sealed = stelvane::crypto::NetCrypto::seal(space._derive("voice key"), json);
        stelvane::testing::waitFor(call._act("aaaa", sealed));
    };
    arrive(R"({"t":"cap","x":7,"f":true})");
    EXPECT_TRUE(captions.lines().empty());
    arrive(R"({"t":"cap","x":"hi","f":true})");
    ASSERT_EQ(captions.lines().size(), 1u);
    EXPECT_EQ(captions.lines()[0].person, QStringLiteral("aaaa"));
    // Following the session set this hook. From here on the test calls it directly and skips the
    // sealing.
    ASSERT_TRUE(call.onCaption);
    call.onCaption("aaaa", "hel", false);
    EXPECT_EQ(captions.partials().at("aaaa").text, QStringLiteral("hel"));
    call.onCaption("aaaa", "hello", false);
    // There is one partial per person: the newer text replaces the older, and the final line then
    // removes it.
    EXPECT_EQ(captions.partials().size(), 1u);
    call.onCaption("aaaa", "hello there", true);
    EXPECT_TRUE(captions.partials().empty());

    for (int i = 0; i < 20; ++i)
        call.onCaption("bbbb", QStringLiteral("line %1").arg(i), true);
    // The 21st final line pushed out the oldest.
    ASSERT_EQ(captions.lines().size(), 20u);
    // "hi" and "hello there" came before these 20, so two lines were pushed out.
    EXPECT_EQ(captions.lines().front().text, QStringLiteral("line 0"));
    for (const QString who : {"p1", "p2", "p3", "p4", "p5"})
        call.onCaption(who, who, false);
    EXPECT_EQ(captions.lines().size(), 20u); // partial lines do not count

    // Of the final lines of the last 30 seconds, then each speaker's line
    // still being heard, the last 4: a fifth pushes the oldest out.
    auto texts = [this] {
        QStringList out;
        for (const CaptionLine &l : captions.shown())
            out << l.text;
        return out;
    };
    clock.advance(29999);
    call.onCaption("cccc", "late", true);
    // All nine or more candidates are still young enough, yet "late" is missing: partials come
    // after final lines, and the five of them already fill the four places.
    EXPECT_EQ(texts(), (QStringList{"p2", "p3", "p4", "p5"}));
    // Heard to the end, each line being heard gives way to its final form.
    for (const QString who : {"p1", "p2", "p3", "p4", "p5"})
        call.onCaption(who, who + QStringLiteral("!"), true);
    EXPECT_EQ(texts(), (QStringList{"p2!", "p3!", "p4!", "p5!"}));
    // A partial line comes after the final ones.
    call.onCaption("dddd", "so", false);
    EXPECT_EQ(texts(), (QStringList{"p3!", "p4!", "p5!", "so"}));
    // Final lines older than 30 seconds drop out.
    clock.advance(1);
    call.onCaption("dddd", "so it", true);
    // The finished "so it" takes the place of the partial "so", and the three lines before it are
    // only 1 ms old.
    EXPECT_EQ(texts(), (QStringList{"p3!", "p4!", "p5!", "so it"}));
    clock.advance(29999);
    // "p5!" was finished at 29999 ms and the clock is now at 59999, so it is exactly 30 seconds
    // old and already out. "so it" is one millisecond younger and stays.
    EXPECT_EQ(texts(), (QStringList{"so it"}));

    // Another call starts empty.
    VoiceSession other{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [](const QString &) { return false; }};
    captions.followSession(&other);
    EXPECT_TRUE(captions.lines().empty());
    EXPECT_TRUE(captions.partials().empty());
    // Moving to another session also takes the hook off the old one, so its lines no longer arrive
    // here.
    EXPECT_FALSE(call.onCaption);
}

TEST_F(CaptionsFixture, TranslationsOfOthersLinesOnly)
{
    // The translator answers when told to, as a plug-in working aside would.
    struct Asked {
        // The answer is shared between the waiting translator and the test, which completes it
        // when it chooses.
        QString text;
        std::shared_ptr<stelvane::Pending<std::optional<QString>>> answer;
    };
    std::vector<Asked> asked;
    captions.translator = [&](QString text) -> QCoro::Task<std::optional<QString>> {
        auto answer = std::make_shared<stelvane::Pending<std::optional<QString>>>();
        asked.push_back({text, answer});
        auto waiting = stelvane::outcome(answer);
        std::optional<QString> out = co_await std::move(waiting);
        co_return out;
    };
    captions.followSession(&call);
    call.markJoined();
    heard("mine", true);
    EXPECT_TRUE(asked.empty()); // the user's own lines are never translated
    call.onCaption("aaaa", "hola", true);
    call.onCaption("aaaa", "same", true);
    // Both requests are made while the lines come in, before any answer exists, so one open
    // translation does not hold up the next.
    ASSERT_EQ(asked.size(), 2u);
    asked[0].answer->complete(QStringLiteral("hello"));
    asked[1].answer->complete(QStringLiteral("same"));
    // Returns a copy, so it has to be called again to see a translation that arrived later.
    const auto lineOf = [&](const QString &text) -> std::optional<CaptionLine> {
        for (const CaptionLine &l : captions.lines())
            if (l.text == text)
                return l;
        return std::nullopt;
    };
    // The answer reaches the line only when the waiting coroutine goes on, so events are pumped
    // for up to 5 seconds.
    ASSERT_TRUE(pumpUntil([&] { return lineOf("hola") && lineOf("hola")->translation == QStringLiteral("hello"); }, 5000));
    EXPECT_FALSE(lineOf("same")->translation); // the same text changes nothing

    // A translation that comes after its line was pushed out changes nothing.
    call.onCaption("aaaa", "gone", true);
    ASSERT_EQ(asked.size(), 3u);
    for (int i = 0; i < 20; ++i)
        call.onCaption("bbbb", QStringLiteral("push %1").arg(i), true);
    // Later requests are added at the end of the list, so index 2 is still the one for "gone".
    asked[2].answer->complete(QStringLiteral("went"));
    // Gives the late answer its chance to be applied before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(lineOf("gone"));
    // Also makes sure that the late text did not land on a line that now stands in the old one's
    // place.
    for (const CaptionLine &l : captions.lines())
        EXPECT_NE(l.translation, QStringLiteral("went"));
}
