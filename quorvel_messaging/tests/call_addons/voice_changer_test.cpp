// The voice changer against a stand-in of ElevenLabs on loopback: the
// settings file (never the key), taking a key and reading voices, changing a
// voice message, and what a refusal says.

#include "quorvel_messaging/call_addons/voice_changer.h"

#include "quorvel_messaging/call_addons/live_changer.h"
#include "stelvane_base/clock.h"
#include <QtEndian>
#include <cmath>

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Any bytes as a good answer; the tests vary the length to meet the limits on what counts as
// sound.
stelvane::web::HttpResponse bytesAnswer(const QByteArray &body)
{
    stelvane::web::HttpResponse a;
    a.status = 200;
    a.body = body;
    return a;
}

// The changer talks HTTP to a real server on loopback that takes its answers from a list and keeps
// every request. Folder, secrets and server belong to the fixture, not to the changer, so calling
// make() again is like starting the app anew with what was stored before.
struct ChangerFixture : ::testing::Test {
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::vector<stelvane::web::HttpRequest> asked;
    // One is used up per request, from the front. A request nobody planned for gets a 500 and
    // still shows up in asked.
    std::deque<stelvane::web::HttpResponse> answers;
    std::map<QString, QString> secrets;
    bool pluginOn = true;
    // Set: the secret store answers only once it is woken, as a phone does.
    std::shared_ptr<stelvane::web::Latch> secretsLater;
    std::unique_ptr<VoiceChanger> changer;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *exchange) {
                             asked.push_back(exchange->request());
                             stelvane::web::HttpResponse a = stelvane::web::HttpResponse::text(500, "none left");
                             if (!answers.empty()) {
                                 a = answers.front();
                                 answers.pop_front();
                             }
                             exchange->respond(a, true);
                         });
        make();
    }
    // Needs the server to be listening already, because the port is known only then.
    void make()
    {
        VoiceChangerSetup s;
        s.folder = dir.path();
        s.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        s.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            // The latch is copied before the wait, so a test can put a new one in place while an
            // earlier read still sleeps on the old.
            if (const std::shared_ptr<stelvane::web::Latch> later = secretsLater) {
                auto waiting = later->wait();
                co_await std::move(waiting);
            }
            // Looked up after the wait, so a late answer holds what is stored at that moment. A
            // missing name is an empty optional, not an empty text.
            const auto it = secrets.find(name);
            co_return it == secrets.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.secretKeep = [this](QString name, QString value) -> QCoro::Task<void> {
            secrets[name] = value;
            co_return;
        };
        s.pluginOn = [this] { return pluginOn; };
        changer = std::make_unique<VoiceChanger>(s);
    }
    // The ids must differ between pages, which is what from is for: with from 100, the sixth voice
    // is "voice0105x". The token is on the last page too, so has_more is what must end the
    // reading.
    static stelvane::web::HttpResponse voicesPage(int count, bool more, int from = 0)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"voice_id", QStringLiteral("voice%1x").arg(from + i, 4, 10, QLatin1Char('0')).toStdString()},
                                {"name", "Ann"},
                                {"labels", {{"gender", "female"}, {"age", "middle_aged"}}}});
        Json page{{"voices", list}, {"has_more", more}, {"next_page_token", "tok"}};
        return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(page));
    }
    QString fileText() const
    {
        QFile f(changer->settingsFile());
        // A file that isn't there reads as empty text, so a test may poll this before anything was
        // saved.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The QFile closes on return, so the bytes are on disk before the changer opens the path.
    QString recording(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

} // namespace

TEST_F(ChangerFixture, SettingsFileReadsWithItsDefaultsAndAnOldKeyMovesOut)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("voicechanger")));
    {
        // Written after SetUp made the changer, and its values still count, so the settings are
        // read at the first question and not in the constructor.
        QFile f(changer->settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"key":"sk_old_key_123","effect":"shouting","way":"ElevenLabs","paused":"true","live":true,
                  "voice":{"id":"abcdefgh","n":"Ann"},"voices":[{"id":"ab","n":"short id"},{"id":"abcdefgh","n":"Ann"}]})");
    }
    // Each bad value falls back by itself. "shouting" is no known effect, so it becomes "deeper";
    // "ElevenLabs" with capitals is no known way, so it is the device; "true" in quotes is no
    // boolean, so paused stays false. The proper live and voice beside them are kept.
    EXPECT_EQ(changer->effect().name, QStringLiteral("deeper"));
    EXPECT_EQ(changer->way(), CallVoiceWay::device);
    EXPECT_TRUE(changer->clean());
    EXPECT_FALSE(changer->paused());
    EXPECT_TRUE(changer->live());
    // Two voices are in the file; the one with the id "ab" is left out as too short.
    EXPECT_EQ(changer->voices().size(), 1u);
    // The key goes to the secret store in a task of its own, so the test lets events run until the
    // file has been written again without it.
    stelvane::testing::pumpUntil([&] { return !fileText().contains("key"); });
    EXPECT_EQ(secrets["elevenlabs_key"], QStringLiteral("sk_old_key_123"));
    EXPECT_FALSE(fileText().contains("\"key\""));
    // The last four characters, enough to recognise a key without showing it.
    EXPECT_EQ(changer->keyEnd(), QStringLiteral("_123"));
    EXPECT_TRUE(changer->active());
    EXPECT_EQ(changer->note(), QStringLiteral("Sent in Ann's voice, changed by ElevenLabs."));
    pluginOn = false;
    // The plug-in is asked each time, so turning it off counts without a new changer.
    EXPECT_FALSE(changer->active());
}

TEST_F(ChangerFixture, TakingAKeyReadsTheVoicesAndKeepsItInTheSecretStore)
{
    // Spaces around a key are cut off first, so three of them are an empty key and not a malformed
    // one.
    EXPECT_EQ(waitFor(changer->setKey("   ")), QStringLiteral("Paste your ElevenLabs API key."));
    // One of 201 characters is too long, and the next has a space inside. Both are refused here,
    // and no request goes out.
    EXPECT_EQ(waitFor(changer->setKey(QString(201, u'k'))), QStringLiteral("That doesn't look like an API key."));
    EXPECT_EQ(waitFor(changer->setKey("sk inside")), QStringLiteral("That doesn't look like an API key."));
    EXPECT_TRUE(asked.empty());

    // Four pages lie ready and each of the first three says there is more, so a reader without a
    // limit would take 305 voices. The limit makes it 300.
    answers = {voicesPage(100, true), voicesPage(100, true, 100), voicesPage(100, true, 200), voicesPage(5, false)};
    EXPECT_EQ(waitFor(changer->setKey(" sk_12345678 ")), std::nullopt);
    ASSERT_EQ(asked.size(), 3u); // three pages at most
    EXPECT_EQ(asked[0].path(), QStringLiteral("/v2/voices"));
    EXPECT_EQ(asked[0].query().queryItemValue("page_size"), QStringLiteral("100"));
    EXPECT_FALSE(asked[0].query().hasQueryItem("next_page_token"));
    EXPECT_EQ(asked[1].query().queryItemValue("next_page_token"), QStringLiteral("tok"));
    // Sent without the spaces that were pasted around it.
    EXPECT_EQ(asked[0].header("xi-api-key"), QByteArray("sk_12345678"));
    EXPECT_EQ(changer->voices().size(), 300u);
    // Made from the labels, with the underscore of "middle_aged" turned into a space.
    EXPECT_EQ(changer->voices()[0].about, QStringLiteral("female · middle aged"));
    EXPECT_EQ(secrets["elevenlabs_key"], QStringLiteral("sk_12345678"));
    EXPECT_FALSE(fileText().contains("sk_12345678"));
    EXPECT_FALSE(fileText().contains("\"key\""));

    // A refused key changes nothing.
    answers = {stelvane::web::HttpResponse::text(401, "whatever")};
    EXPECT_EQ(waitFor(changer->setKey("sk_other_key")),
              QStringLiteral("ElevenLabs didn't accept that key. Check it, and that it may use Voice Changer and read voices."));
    // The new key is tried before it is stored, so a refusal leaves the old one in place.
    EXPECT_EQ(secrets["elevenlabs_key"], QStringLiteral("sk_12345678"));
}

TEST_F(ChangerFixture, AFailedChangeKeepsTheRecordingAndSendsNothing)
{
    // Put straight into the store, as if a key had been taken on an earlier run.
    secrets["elevenlabs_key"] = QStringLiteral("sk_12345678");
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    // The space and brackets are deliberate: they must stay in the file's name on disk and be
    // replaced in the one sent.
    const QString path = recording(QStringLiteral("my note (2).m4a"), QByteArray(5000, 'r'));

    answers = {stelvane::web::HttpResponse::json(500, R"({"detail":{"status":"x","message":"Busy"}})")};
    try {
        waitFor(changer->forSending(path));
        // Reached only if nothing was thrown. The recording must never go out unchanged because
        // the change failed.
        ADD_FAILURE() << "a failed change was sent";
    } catch (const VoiceChangerProblem &p) {
        EXPECT_EQ(stelvane::errorText(p), QStringLiteral("ElevenLabs: Busy"));
    }
    EXPECT_TRUE(QFile::exists(path)); // kept for another try

    // 400 bytes are enough to count as a message; further down 150 are not.
    answers = {bytesAnswer(QByteArray(400, 'm'))};
    const QString sent = waitFor(changer->forSending(path));
    // The ending is .mp3 whatever the recording was, because that is the format asked for.
    EXPECT_EQ(sent, dir.filePath(QStringLiteral("my note (2)-changed.mp3")));
    EXPECT_TRUE(QFile::exists(sent));
    EXPECT_FALSE(QFile::exists(path)); // gone once changed
    const auto &post = asked.back();
    EXPECT_EQ(post.method, QByteArray("POST"));
    EXPECT_EQ(post.path(), QStringLiteral("/v1/voice-changer/voice0000x"));
    EXPECT_EQ(post.query().queryItemValue("output_format"), QStringLiteral("mp3_44100_64"));
    const QByteArray type = post.header("content-type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=quorvel-"));
    // The boundary is taken from the header, since the changer makes it up, and then looked for in
    // the body.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    const QByteArray body = post.body;
    const qsizetype model = body.indexOf("name=\"model_id\"\r\n\r\neleven_multilingual_sts_v2\r\n");
    const qsizetype noise = body.indexOf("name=\"remove_background_noise\"\r\n\r\ntrue\r\n");
    // Every character that might upset the header becomes an underscore: "my note (2).m4a" turns
    // into "my_note__2_.m4a", one for the space and one for each bracket.
    const qsizetype audio = body.indexOf("name=\"audio\"; filename=\"my_note__2_.m4a\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    EXPECT_TRUE(body.startsWith("--" + boundary + "\r\n"));
    EXPECT_TRUE(body.endsWith("\r\n--" + boundary + "--\r\n"));
    // Each part must come after the one before. A part that is missing has position -1 and fails
    // here too.
    EXPECT_GE(model, 0);
    EXPECT_GT(noise, model);
    EXPECT_GT(audio, noise);

    // Too little back is nothing to play; a phrase takes it as it is.
    const QString again = recording(QStringLiteral("take"), QByteArray(100, 'r'));
    answers = {bytesAnswer(QByteArray(150, 'm'))};
    EXPECT_THROW(waitFor(changer->forSending(again)), VoiceChangerProblem);
    EXPECT_TRUE(QFile::exists(again));
    answers = {bytesAnswer(QByteArray(150, 'p'))};
    // The same 150 bytes that were too little for a message are taken here: a phrase is raw sound
    // with no smallest size at this length.
    EXPECT_EQ(waitFor(changer->convertPhrase("RIFF")).size(), 150);
    EXPECT_EQ(asked.back().query().queryItemValue("output_format"), QStringLiteral("pcm_24000"));
    EXPECT_TRUE(asked.back().body.contains("filename=\"phrase.wav\"\r\nContent-Type: audio/wav"));

    // Off: the recording goes as it is.
    pluginOn = false;
    EXPECT_EQ(waitFor(changer->forSending(again)), again);
}

// A secret store that answers late: what needs the key waits for it rather
// than finding none, and a new key is not overwritten by the old one's arrival.
TEST_F(ChangerFixture, WhatNeedsTheKeyWaitsForTheSecretStore)
{
    secrets["elevenlabs_key"] = QStringLiteral("sk_12345678");
    // Set before make(), so the new changer's first read of the store already sleeps on it. The
    // one SetUp made read without a latch.
    secretsLater = std::make_shared<stelvane::web::Latch>();
    make();
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    EXPECT_FALSE(changer->hasKey()); // not known yet

    answers = {bytesAnswer(QByteArray(150, 'p')), voicesPage(2, false)};
    // Both are started and not waited for. They hang on the same read of the store and go on once
    // it is woken, in the order they were started, so the phrase gets the first answer and the
    // voices the second.
    auto phrase = changer->convertPhrase("RIFF");
    auto reading = changer->refresh();
    secretsLater->wake();
    EXPECT_EQ(waitFor(std::move(phrase)).size(), 150);
    EXPECT_EQ(waitFor(std::move(reading)), std::nullopt);
    EXPECT_EQ(changer->voices().size(), 2u);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].header("xi-api-key"), QByteArray("sk_12345678"));

    // A key taken while the store is still asked stays the key.
    secretsLater = std::make_shared<stelvane::web::Latch>();
    make();
    answers = {voicesPage(3, false)};
    // Begun while the read of the old key is still asleep. When it wakes it brings "sk_12345678",
    // which must not win over the key just typed in.
    auto taking = changer->setKey("sk_new_key_9");
    secretsLater->wake();
    EXPECT_EQ(waitFor(std::move(taking)), std::nullopt);
    EXPECT_EQ(changer->keyEnd(), QStringLiteral("ey_9"));
    EXPECT_EQ(secrets["elevenlabs_key"], QStringLiteral("sk_new_key_9"));
}

// An answer past 20 MiB is refused as too much, not as a broken line; one at the limit is taken.
TEST_F(ChangerFixture, AnAnswerPastTheLimitIsTooMuch)
{
    secrets["elevenlabs_key"] = QStringLiteral("sk_12345678");
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    // 20 x 1024 x 1024 = 20971520, so the first answer is one byte over the limit and the second
    // exactly on it.
    answers = {bytesAnswer(QByteArray(20971521, 'p')), bytesAnswer(QByteArray(20971520, 'p'))};
    try {
        // A longer wait than elsewhere, because 20 MiB have to pass through the socket.
        waitFor(changer->convertPhrase("RIFF"), 60000);
        ADD_FAILURE() << "too much was taken";
    } catch (const VoiceChangerProblem &p) {
        EXPECT_EQ(stelvane::errorText(p), QStringLiteral("ElevenLabs sent back more than a phrase."));
    }
    // The refusal before it did no harm: the same changer takes the next answer whole.
    EXPECT_EQ(waitFor(changer->convertPhrase("RIFF"), 60000).size(), 20971520);
}

// Reading the voices gives a connection 15 s, then the answer 30 s to
// start and its body 30 s more.
TEST(ChangerWaits, VoicesAreAskedWithFifteenSecondsToConnect)
{
    // Checked as plain numbers, so no test has to sit out the waits.
    const stelvane::web::HttpClientOptions options = VoiceChanger::voicesOptions();
    EXPECT_EQ(options.connectTimeoutMs, 15000);
    EXPECT_EQ(options.headTimeoutMs, 30000);
    EXPECT_EQ(options.bodyTimeoutMs, 30000);
}

TEST(ChangerWords, WhyARequestWasRefused)
{
    // One refusal: the HTTP status, the body as sent, and the sentence the user should read.
    struct Row {
        int status;
        const char *body;
        const char *sentence;
    };
    // The status or a known code in the body decides first: 401 ignores its body, and 404 needs
    // none to mean a missing voice. After those, ElevenLabs' own message is passed on, whether
    // detail is an object or plain text. A body that isn't JSON leaves the number.
    const Row rows[] = {
        {401, "anything", "ElevenLabs didn't accept that key. Check it, and that it may use Voice Changer and read voices."},
        {400, R"({"detail":{"status":"quota_exceeded","message":"x"}})",
         "Your ElevenLabs plan has nothing left this month for a recording this long."},
        {400, R"({"detail":{"status":"voice_not_found"}})",
         "That voice isn't in your ElevenLabs account any more. Choose another."},
        {404, "", "That voice isn't in your ElevenLabs account any more. Choose another."},
        {429, "", "ElevenLabs is busy or you've asked too often. Try again in a moment."},
        {500, R"({"detail":{"message":"Busy"}})", "ElevenLabs: Busy"},
        {500, R"({"detail":"<b>Down</b>"})", "ElevenLabs: <b>Down</b>"},
        {500, "not json", "ElevenLabs couldn't do it (error 500)."},
    };
    for (const Row &r : rows)
        EXPECT_EQ(VoiceChanger::why(r.status, QString::fromUtf8(r.body)).toStdString(), r.sentence) << r.body;
    // The dot in the folder's name is no file ending, so the suffix is looked for after the last
    // separator, and a backslash counts as one.
    EXPECT_EQ(VoiceChanger::changedPath("C:\\a.b\\take"), QStringLiteral("C:\\a.b\\take-changed.mp3"));
    EXPECT_EQ(VoiceChanger::changedPath("/x/note.m4a"), QStringLiteral("/x/note-changed.mp3"));
}

namespace {

// Half a second of a loud tone, then 0.6 s of quiet: one phrase.
QByteArray spokenPhrase()
{
    QByteArray pcm;
    // At 16000 samples a second, 8000 are 0.5 s and 9600 are 0.6 s. Two bytes each make 35200
    // bytes in all.
    for (int i = 0; i < 8000 + 9600; ++i) {
        const qint16 v = i < 8000 ? qint16(8000 * std::sin(i * 0.2)) : 0;
        char b[2];
        // Written low byte first by hand, so the sound is the same on a machine of either byte
        // order.
        qToLittleEndian(v, b);
        pcm.append(b, 2);
    }
    return pcm;
}

// Stands for the native side of a call: it hands over what was said, takes what should be heard,
// and notes in calls the order in which effect and live are switched.
struct LiveSide {
    QStringList calls;
    QList<QByteArray> toTake;
    QList<QPair<QByteArray, int>> fed;
    bool wanted = true;
    bool muted = false;
    // The functions hold on to this object, so it has to outlive the LiveChanger they are given
    // to; the test declares it first.
    LiveChangerParts parts()
    {
        LiveChangerParts p;
        // One prepared piece per call, whole, whatever length is asked for. After that it gives
        // empty bytes, which is a microphone with nothing new.
        p.take = [this](int) -> QCoro::Task<QByteArray> { co_return toTake.isEmpty() ? QByteArray() : toTake.takeFirst(); };
        p.feed = [this](QByteArray pcm, int rate) -> QCoro::Task<int> {
            fed.append({pcm, rate});
            co_return int(pcm.size());
        };
        p.live = [this](bool on) -> QCoro::Task<bool> {
            calls << (on ? "live:on" : "live:off");
            co_return true;
        };
        p.effect = [this](QString name) -> QCoro::Task<bool> {
            calls << "effect:" + name;
            co_return true;
        };
        // Asked anew each time, so a test can change wanted and muted in the middle of a call.
        p.wanted = [this] { return wanted; };
        p.muted = [this] { return muted; };
        return p;
    }
};

} // namespace

TEST(LiveChangerWav, TheHeaderOfAPhrase)
{
    const QByteArray pcm(3200, 'x');
    const QByteArray w = LiveChanger::wav(pcm);
    // 44 bytes of header and then the sound, unchanged in length.
    ASSERT_EQ(w.size(), 44 + 3200);
    struct Field {
        int at, size;
        quint32 value;
    };
    EXPECT_EQ(w.mid(0, 4), "RIFF");
    EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(w.mid(36, 4), "data");
    // The sizes depend on the sound: 3236 is 36 bytes of header after this field plus 3200, and 40
    // holds the 3200 alone. 32000 bytes a second are 16000 samples of 2 bytes on one channel.
    for (const Field &f : {Field{4, 4, 3236}, Field{16, 4, 16}, Field{20, 2, 1}, Field{22, 2, 1}, Field{24, 4, 16000},
                           Field{28, 4, 32000}, Field{32, 2, 2}, Field{34, 2, 16}, Field{40, 4, 3200}}) {
        // Two-byte fields are read as two bytes, or the neighbour would be mixed into the value.
        const quint32 v = f.size == 4 ? qFromLittleEndian<quint32>(w.constData() + f.at)
                                      : qFromLittleEndian<quint16>(w.constData() + f.at);
        EXPECT_EQ(v, f.value) << f.at;
    }
}

TEST_F(ChangerFixture, LiveEffectOnTheDeviceAndPhrasesByElevenLabs)
{
    stelvane::FakeClock clock;
    LiveSide side;
    secrets["elevenlabs_key"] = QStringLiteral("sk_12345678");
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    changer->setEffect(*VoiceEffect::named("robot"));
    LiveChanger live(changer.get(), side.parts());
    waitFor(live.follow());
    // On the device the effect does the work, so the feeding of changed sound is switched off.
    // Both are said even at the first follow, so the native side starts from a known state.
    EXPECT_EQ(side.calls, (QStringList{"effect:robot", "live:off"}));
    EXPECT_TRUE(live.on());
    EXPECT_EQ(live.effectInForce(), QStringLiteral("robot"));

    // Phrase by phrase: the native side feeds, each phrase goes as phrase.wav.
    side.calls.clear();
    changer->setWay(CallVoiceWay::elevenlabs);
    // Nobody calls follow here: the LiveChanger notices the new way by itself, and events have to
    // run until both switches are made.
    stelvane::testing::pumpUntil([&] { return side.calls.size() >= 2; });
    // The effect goes off first, so the voice isn't changed twice.
    EXPECT_EQ(side.calls, (QStringList{"effect:none", "live:on"}));
    ASSERT_TRUE(live.feeding());
    answers = {bytesAnswer(QByteArray(4800, 'c'))};
    side.toTake = {spokenPhrase()};
    // One turn of the timer is enough to take the whole phrase, and the 0.6 s of quiet at its end
    // is what closes it.
    clock.advance(100);
    stelvane::testing::pumpUntil([&] { return !side.fed.isEmpty(); });
    ASSERT_EQ(side.fed.size(), 1);
    // The rate must fit the format asked for, pcm_24000, and not the 16000 of the microphone, or
    // the voice would play at the wrong speed.
    EXPECT_EQ(side.fed[0].second, 24000);
    EXPECT_EQ(side.fed[0].first.size(), 4800);
    const auto &post = asked.back();
    EXPECT_EQ(post.query().queryItemValue("output_format"), QStringLiteral("pcm_24000"));
    const qsizetype at = post.body.indexOf("filename=\"phrase.wav\"\r\nContent-Type: audio/wav\r\n\r\n");
    ASSERT_GE(at, 0);
    // Skips the headers of this part to the first bytes of the file: the raw sound was given a WAV
    // header before it was sent.
    EXPECT_EQ(post.body.mid(post.body.indexOf("\r\n\r\n", at) + 4, 4), "RIFF");
    // Unlike a voice message with the default settings, which asks for true.
    EXPECT_TRUE(post.body.contains("name=\"remove_background_noise\"\r\n\r\nfalse"));
    EXPECT_FALSE(live.problem());

    // A refusal shows on the banner; the next phrase goes on.
    answers = {stelvane::web::HttpResponse::text(429, "slow down")};
    side.toTake = {spokenPhrase()};
    clock.advance(100);
    stelvane::testing::pumpUntil([&] { return live.problem().has_value(); });
    EXPECT_EQ(live.problem(), QStringLiteral("ElevenLabs is busy or you've asked too often. Try again in a moment."));

    // Muted: nothing said goes out.
    const int before = int(asked.size());
    side.muted = true;
    side.toTake = {spokenPhrase()};
    clock.advance(100);
    // Two turns of the timer, so the phrase had a chance to be taken and sent if muting didn't
    // hold it back.
    clock.advance(100);
    EXPECT_EQ(int(asked.size()), before);

    // "Use my own voice".
    side.calls.clear();
    side.wanted = false;
    waitFor(live.stop());
    // Stopping is remembered in the changer's settings, not just done for this call.
    EXPECT_FALSE(changer->live());
    EXPECT_FALSE(live.on());
    EXPECT_EQ(side.calls, (QStringList{"effect:none", "live:off"}));
}

namespace {

// ElevenLabs on a socket of its own: the head at once, then the changed
// message in pieces when the test says so.
struct TricklingVoices {
    QTcpServer server;
    // Belongs to the server, as QTcpServer's connections do, so it is not deleted here.
    QTcpSocket *peer = nullptr;
    bool headSent = false;
    // Sent as three pieces of 200 bytes.
    QByteArray body = QByteArray(600, 'm');

    TricklingVoices()
    {
        // EXPECT and not ASSERT, because a constructor can't return early the way ASSERT does.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] {
                if (!peer->readAll().contains("\r\n\r\n") || headSent)
                    return;
                // The length promises all 600 bytes, so the client knows after each piece that
                // more is to come and keeps waiting.
                peer->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n");
                headSent = true;
            });
        });
    }
};

} // namespace

// A voice message's answer may take its time as long as each piece comes
// within 90 s of the one before; 90 silent seconds end it.
TEST(ChangerWaits, EachPieceOfAChangedMessageHasNinetySeconds)
{
    stelvane::FakeClock clock;
    // The same start for both passes: one then sends nothing more, the other sends its pieces 60 s
    // apart.
    for (const bool stalls : {false, true}) {
        QTemporaryDir dir;
        TricklingVoices eleven;
        VoiceChangerSetup s;
        s.folder = dir.path();
        s.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(eleven.server.serverPort()));
        s.secretRead = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk_12345678"); };
        s.secretKeep = [](QString, QString) -> QCoro::Task<void> { co_return; };
        s.pluginOn = [] { return true; };
        VoiceChanger changer(s);
        changer.choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
        const QString path = dir.filePath("note.m4a");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1000, 'r'));
        }
        std::optional<QString> changed, problem;
        // Kept in a variable on purpose: the coroutine reaches path, changed and problem through
        // the lambda, so the lambda has to live until the task is done.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto converting = changer.convert(path);
                changed = co_await std::move(converting);
            } catch (const VoiceChangerProblem &p) {
                problem = stelvane::errorText(p);
            }
        };
        auto running = run();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return eleven.headSent && eleven.peer->bytesToWrite() == 0; }));
        // Lets the client read the head, so its wait for the first piece begins before the clock
        // is moved.
        QCoreApplication::processEvents();
        if (stalls) {
            // One millisecond short of the limit nothing may have ended; the single one after it
            // makes 90000.
            clock.advance(89'999);
            QCoreApplication::processEvents();
            EXPECT_FALSE(problem || changed);
            clock.advance(1);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return problem || changed; }, 2000));
            EXPECT_EQ(problem, QStringLiteral("ElevenLabs didn't answer in time."));
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            // Three gaps of 60 s are 180 s in all, twice the limit. It holds only if each piece
            // starts the count again.
            clock.advance(60'000);
            QCoreApplication::processEvents();
            ASSERT_FALSE(problem) << "ended before piece " << i << ": " << problem->toStdString();
            eleven.peer->write(eleven.body.mid(i * 200, 200));
            eleven.peer->flush();
            // The piece must have left and been read before the clock moves on, or two gaps would
            // count as one of 120 s.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return eleven.peer->bytesToWrite() == 0; }));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return problem || changed; }, 2000));
        EXPECT_FALSE(problem) << problem.value_or(QString()).toStdString();
        ASSERT_TRUE(changed);
        QFile out(*changed);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // All three pieces, in order and with none missing.
        EXPECT_EQ(out.readAll(), eleven.body);
    }
}
