// The voice changer's rows, its key and voices pages and the call banner,
// on a voice changer that asks a stand-in of ElevenLabs on loopback.

#include "quorvel_screens/call_addons/voice_changer_screen.h"

#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_view/navigator.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"

#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// 8000 samples of a tone and then 9600 of silence, as 16-bit little-endian: 17600 samples, 35200
// bytes. The quiet end lets the sound read as a finished phrase.
QByteArray screenPhrase()
{
    QByteArray pcm;
    for (int i = 0; i < 8000 + 9600; ++i) {
        const qint16 v = i < 8000 ? qint16(8000 * std::sin(i * 0.2)) : 0;
        char b[2];
        qToLittleEndian(v, b);
        pcm.append(b, 2);
    }
    return pcm;
}

// Points a real VoiceChanger at a local HTTP server whose replies the test lines up in answers,
// with a map in place of the secret store. Tests set both before the step that needs them.
struct ChangerScreenFixture : ::testing::Test {
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::deque<stelvane::web::HttpResponse> answers;
    std::map<QString, QString> secrets;
    std::unique_ptr<VoiceChanger> changer;
    std::unique_ptr<brisomar::BrisomarTheme> root;
    stelvane::view::Navigator *nav = nullptr;

    void SetUp() override
    {
        // Listening comes first, because the port put into the base address below is known only
        // from then on.
        ASSERT_TRUE(server.listen());
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *exchange) {
                             // Answers are used up in order, one for each request. With none left
                             // the reply is a 500, so a request the test didn't plan for fails
                             // instead of hanging.
                             stelvane::web::HttpResponse a = stelvane::web::HttpResponse::text(500, "none left");
                             if (!answers.empty()) {
                                 a = answers.front();
                                 answers.pop_front();
                             }
                             exchange->respond(a, true);
                         });
        VoiceChangerSetup s;
        s.folder = dir.path();
        s.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        s.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            const auto it = secrets.find(name);
            // A name that was never kept gives nullopt, so a test starts with no key unless it
            // puts one into the map.
            co_return it == secrets.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.secretKeep = [this](QString name, QString value) -> QCoro::Task<void> {
            secrets[name] = value;
            co_return;
        };
        s.pluginOn = [] { return true; };
        changer = std::make_unique<VoiceChanger>(s);
    }
    // The pages were handed the changer as a raw pointer, so their root goes first.
    void TearDown() override { root.reset(); }
    // A voice list as the service sends it, with ids counted from voice0000x and the same name for
    // each. has_more is false, so one answer is the whole list.
    static stelvane::web::HttpResponse voices(int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"voice_id", QStringLiteral("voice%1x").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                                {"name", "Ann"}});
        return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(Json{{"voices", list}, {"has_more", false}}));
    }
    // A navigator under the app's sheet, shown, with the page first.
    QWidget *shown(QWidget *first)
    {
        // A second call in the same test puts a new root in place of the old one, and nav then
        // points to the new navigator.
        root = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
        nav = new stelvane::view::Navigator(first);
        root->setContent(nav);
        root->resize(420, 900);
        root->show();
        first->ensurePolished();
        return first;
    }
    static kit::SettingRow *row(QWidget *in, const QString &key) { return in->findChild<kit::SettingRow *>(key); }
    // Null when the row or its switch isn't there. Checks that poll test for that first, since
    // rows can be missing for a moment while they are rebuilt.
    static brisomar::BrisomarSwitch *switchOf(QWidget *in, const QString &key)
    {
        auto *r = row(in, key);
        return r ? r->findChild<brisomar::BrisomarSwitch *>() : nullptr;
    }
};

} // namespace

TEST_F(ChangerScreenFixture, RowsWithoutAKeyAndOnEachWay)
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    // The rows come as loose widgets, so they are put into a page where they can be found by key.
    for (QWidget *w : voiceChangerRows(changer.get()))
        lay->addWidget(w);
    shown(page);

    EXPECT_EQ(row(page, "changer-key")->row().value, QStringLiteral("Add"));
    EXPECT_TRUE(row(page, "changer-voice")->row().off());
    EXPECT_EQ(row(page, "changer-voice")->row().reason, QStringLiteral("Add your ElevenLabs key first"));
    EXPECT_TRUE(row(page, "changer-forget")->row().disabled);
    EXPECT_EQ(row(page, "changer-on")->row().subtitle, QStringLiteral("Once there is a key and a voice."));
    EXPECT_FALSE(switchOf(page, "changer-on")->value());
    EXPECT_FALSE(switchOf(page, "changer-on")->isEnabled() && !row(page, "changer-on")->row().disabled &&
                 switchOf(page, "changer-on")->value());
    // On this device the calls switch needs no key.
    EXPECT_FALSE(row(page, "changer-effect")->row().off());
    // With no effect chosen yet the line names "deeper", which is thus the one to start with.
    EXPECT_EQ(row(page, "changer-live")->row().subtitle,
              QStringLiteral("In space calls everyone hears you as deeper as you speak. It's made on this device: free, "
                             "and nothing is sent anywhere."));

    // By ElevenLabs: the effect row dims at once, the calls switch waits for a key and a voice.
    changer->setWay(CallVoiceWay::elevenlabs);
    ASSERT_TRUE(pumpUntil([&] { return row(page, "changer-effect") && row(page, "changer-effect")->row().off(); }));
    EXPECT_EQ(row(page, "changer-effect")->row().reason, QStringLiteral("Calls are changed by ElevenLabs"));
    EXPECT_EQ(row(page, "changer-live")->row().subtitle, QStringLiteral("Once there is an ElevenLabs key and a voice."));
    EXPECT_EQ(row(page, "changer-way")->row().value, QStringLiteral("ElevenLabs"));

    // Setting a key asks the service for its voices, so the answer has to be waiting before the
    // call.
    answers = {voices(1)};
    ASSERT_EQ(waitFor(changer->setKey(QStringLiteral("sk_12345678"))), std::nullopt);
    // The id is the one that voices(1) lists. With the key taken and a voice chosen, setLive can
    // now turn the calls switch on.
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    changer->setLive(true);
    ASSERT_TRUE(pumpUntil([&] { return switchOf(page, "changer-live") && switchOf(page, "changer-live")->value(); }));
    // The row shows just the last four characters of the key.
    EXPECT_EQ(row(page, "changer-key")->row().value, QStringLiteral("Ends in 5678"));
    EXPECT_FALSE(row(page, "changer-forget")->row().disabled);
    EXPECT_TRUE(switchOf(page, "changer-on")->value());
    // Voice messages off: the calls switch goes off with them.
    switchOf(page, "changer-on")->setValue(false);
    changer->setPaused(true);
    ASSERT_TRUE(pumpUntil([&] { return !switchOf(page, "changer-live")->value(); }));
    EXPECT_EQ(row(page, "changer-on")->row().subtitle,
              QStringLiteral("Off: they go out in your own voice, and nothing is sent to ElevenLabs."));
}

TEST_F(ChangerScreenFixture, AKeyTakenWithNoVoiceChosenOpensTheVoicesPage)
{
    auto *first = new QWidget;
    shown(first);
    auto *key = new VoiceChangerKeyScreen(changer.get());
    nav->push(key);
    ASSERT_TRUE(pumpUntil([&] { return key->isVisible() && key->findChild<brisomar::BrisomarInput *>("changer-key-field"); }));
    auto *field = key->findChild<brisomar::BrisomarInput *>("changer-key-field");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->obscured());
    EXPECT_TRUE(row(key, "changer-key-save")->row().disabled);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("   "));
    ASSERT_TRUE(pumpUntil([&] { return field->text() == QStringLiteral("   "); }));
    // Spaces alone don't count as a key, so the row stays off although the field isn't empty.
    EXPECT_TRUE(row(key, "changer-key-save")->row().disabled);

    // A refusal stays on the page, in words.
    answers = {stelvane::web::HttpResponse::text(401, "no")};
    // Typed after the three spaces, so the field now holds them and the key. The check of the kept
    // secret at the end has no spaces, which shows that they are trimmed on the way.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("sk_12345678"));
    ASSERT_TRUE(pumpUntil([&] { return !row(key, "changer-key-save")->row().disabled; }));
    EXPECT_EQ(row(key, "changer-key-save")->row().title, QStringLiteral("Keep this key"));
    // Called directly and waited for, so the refusal has arrived by the time the page is checked.
    waitFor(key->_save());
    ASSERT_TRUE(key->problem());
    EXPECT_TRUE(key->findChild<QWidget *>("changer-key-problem")->isVisible());

    answers = {voices(1)};
    // The field still holds the same text; only the service's answer has changed since the refused
    // try.
    waitFor(key->_save());
    // The voices page stands in the key page's place.
    EXPECT_TRUE(pumpUntil([&] {
        // The voices page may be the route's page itself or sit inside it, so both are accepted.
        QWidget *now = nav->current() ? nav->current()->page() : nullptr;
        return now && (qobject_cast<VoiceChangerVoicesScreen *>(now) || now->findChild<VoiceChangerVoicesScreen *>());
    }));
    // The first page and the voices page. A depth of 3 would mean that the key page was still
    // underneath, and going back would lead to it.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(secrets["elevenlabs_key"], QStringLiteral("sk_12345678"));
}

TEST_F(ChangerScreenFixture, TheVoicesPageMarksOnlyTheChosenOne)
{
    auto *empty = new VoiceChangerVoicesScreen(changer.get());
    shown(empty);
    // There is no key yet, so the page has no voices to list and says so.
    ASSERT_TRUE(pumpUntil([&] { return empty->findChild<QWidget *>("changer-voices-none"); }));
    ASSERT_TRUE(empty->findChild<QWidget *>("changer-voices-none"));

    // Two voices with the same id, told apart by name, and only Bea has a preview. A mark that
    // went by the id alone would land on both rows.
    answers = {stelvane::web::HttpResponse::json(
        200, stelvane::dumpJson(Json{{"voices",
                                      {Json{{"voice_id", "samevoice1"}, {"name", "Ann"}},
                                       Json{{"voice_id", "samevoice1"}, {"name", "Bea"}, {"preview_url", "https://x/s.mp3"}}}},
                                     {"has_more", false}}))};
    // This uses up the one answer, so the page built below gets its rows from the list fetched
    // here.
    ASSERT_EQ(waitFor(changer->setKey(QStringLiteral("sk_12345678"))), std::nullopt);
    changer->choose(ChangerVoice{"samevoice1", "Bea", "", std::nullopt});
    QStringList played;
    auto *page = new VoiceChangerVoicesScreen(changer.get(), [&](QString a) { played << a; });
    shown(page);
    ASSERT_TRUE(pumpUntil([&] { return page->findChildren<kit::SettingRow *>("changer-voice-samevoice1").size() == 2; }));
    // Both rows carry the same key because it is made from the id, so they are fetched as a list.
    const auto rows = page->findChildren<kit::SettingRow *>("changer-voice-samevoice1");
    ASSERT_EQ(rows.size(), 2);
    int checks = 0;
    // A row without an icon counts as 0, and exactly one check mark may remain in the sum.
    for (auto *r : rows)
        checks += r->row().icon && r->row().icon->nameText() == stelvane::icons::lucide::check.nameText() ? 1 : 0;
    EXPECT_EQ(checks, 1);
    for (auto *r : rows)
        if (r->row().title == QStringLiteral("Ann")) {
            // Ann came without a preview address, so her row has nothing to play.
            EXPECT_FALSE(r->findChild<brisomar::IconTap *>());
        }
    // Only one row has a play button, so the shared id in its key still leads to Bea's.
    auto *play = page->findChild<brisomar::IconTap *>("changer-voice-play-samevoice1");
    ASSERT_TRUE(play);
    play->click();
    EXPECT_EQ(played, (QStringList{"https://x/s.mp3"}));
}

TEST_F(ChangerScreenFixture, TheBannerFollowsTheLiveChanger)
{
    stelvane::FakeClock clock;
    // Put straight into the store and not through setKey, so no request is made and no answer is
    // needed.
    secrets["elevenlabs_key"] = QStringLiteral("sk_12345678");
    changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    changer->setEffect(*VoiceEffect::named("robot"));
    QList<QByteArray> toTake;
    bool wanted = true;
    LiveChangerParts parts;
    // Hands out one queued piece of sound at each call and empty bytes when there is none, so the
    // test decides when there is speech.
    parts.take = [&](int) -> QCoro::Task<QByteArray> { co_return toTake.isEmpty() ? QByteArray() : toTake.takeFirst(); };
    // Reports all the bytes as taken, so nothing is left over to be sent again.
    parts.feed = [](QByteArray pcm, int) -> QCoro::Task<int> { co_return int(pcm.size()); };
    parts.live = [](bool) -> QCoro::Task<bool> { co_return true; };
    parts.effect = [](QString) -> QCoro::Task<bool> { co_return true; };
    // Reads the local by reference, so the test can switch it off later while the changer is
    // running.
    parts.wanted = [&] { return wanted; };
    parts.muted = [] { return false; };
    LiveChanger live(changer.get(), parts);
    auto *line = new LiveChangerLine(&live, changer.get());
    // The line is made before the changer follows the call, so it starts out empty.
    EXPECT_TRUE(line->text().isEmpty());
    waitFor(live.follow());
    EXPECT_EQ(line->text(), QStringLiteral("Everyone hears your voice as robot"));

    changer->setWay(CallVoiceWay::elevenlabs);
    // The way is changed during the call, and the changer must start feeding on its own, without
    // another follow().
    ASSERT_TRUE(pumpUntil([&] { return live.feeding(); }));
    EXPECT_EQ(line->text(), QStringLiteral("You sound like Ann"));
    EXPECT_FALSE(line->warning());

    // The refusal is lined up before the phrase, since the request goes out once the phrase has
    // been taken.
    answers = {stelvane::web::HttpResponse::text(429, "slow down")};
    toTake = {screenPhrase()};
    // The changer's waits run on the fake clock, so time has to be moved on before it takes the
    // phrase.
    clock.advance(100);
    ASSERT_TRUE(pumpUntil([&] { return line->warning(); }));
    EXPECT_EQ(line->text(), QStringLiteral("Your voice isn't going out: ElevenLabs is busy or you've asked too often. "
                                           "Try again in a moment."));

    // "My own voice" switches calls off in the settings too.
    wanted = false;
    auto *own = line->findChild<brisomar::BrisomarPressable *>("live-changer-own");
    ASSERT_TRUE(own);
    own->activate();
    ASSERT_TRUE(pumpUntil([&] { return !live.on(); }));
    EXPECT_FALSE(changer->live());
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_TRUE(line->isHidden());
    // The line has no parent and points to live, which is a local, so it is deleted before live
    // goes.
    delete line;
}
