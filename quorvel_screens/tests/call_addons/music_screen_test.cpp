// The music pages: the clock's text, what the panel offers to whom when
// nobody plays and while someone does, the queue's buttons, adding a link,
// and the call's music line.

#include "quorvel_screens/call_addons/music_screen.h"

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/words.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct MusicPageFixture : ::testing::Test {
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    bool pluginIsOn = true;
    bool mutedMe = false;
    QMap<QString, QString> settings;
    std::vector<QVariantMap> sent;
    std::unique_ptr<SpotifyMusic> music;
    std::vector<std::unique_ptr<brisomar::BrisomarTheme>> roots;

    void SetUp() override
    {
        call.me = [] { return QStringLiteral("mmmm"); };
        call.sendPort = [](const QString &, const QByteArray &) {};
        call.markJoined();
        call.addMember("aaaa");
        MusicParts parts;
        parts.pluginOn = [this](VoiceSession *) { return pluginIsOn; };
        parts.roomSays = [this](VoiceSession *, const QString &id) { return !(mutedMe && id == u"mmmm"); };
        parts.setting = [this](const QString &key, const QString &fallback) { return settings.value(key, fallback); };
        parts.keep = [this](const QString &key, const QString &value) { settings[key] = value; };
        parts.lookup = [](QString track) -> QCoro::Task<Song> { co_return Song{track, {}, {}, {}, MusicMs(0)}; };
        music = std::make_unique<SpotifyMusic>(std::move(parts));
    }
    void TearDown() override
    {
        roots.clear();
        music->followSession(nullptr);
    }
    template <typename Page>
    Page *themed(Page *page)
    {
        roots.push_back(std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                                  brisomar::TokenAttrs{{"theme", "light"}}));
        roots.back()->setContent(page);
        roots.back()->resize(420, 900);
        page->ensurePolished();
        return page;
    }
    // The DJ "aaaa" says a song plays with these waiting.
    void heardFromDj(const std::vector<QueuedSong> &queue, bool playing = true)
    {
        MusicState s;
        s.now = QueuedSong{1, Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), QStringLiteral("Now"), {}, {}, MusicMs(200000)},
                           QStringLiteral("aaaa")};
        s.playing = playing;
        s.queue = queue;
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
        m.insert("k", "state");
        music->_heard(QStringLiteral("aaaa"), m);
    }
    static QueuedSong waitingSong(qint64 id, const QString &by)
    {
        return {id, Song{QStringLiteral("7GhIk7Il098yCjg4BQjz%1").arg(id, 2, 10, QLatin1Char('0')), QStringLiteral("Tune %1").arg(id), {}, {}, MusicMs(0)}, by};
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static bool says(QWidget *page, const QString &text)
    {
        for (auto *l : page->findChildren<QLabel *>())
            if (l->isVisibleTo(page) && (l->text().contains(text) || l->accessibleName().contains(text)))
                return true;
        for (auto *r : page->findChildren<kit::SettingRow *>())
            if (r->row().title.contains(text) || r->row().subtitle.contains(text) || r->row().value.contains(text))
                return true;
        return false;
    }
    static brisomar::BrisomarPressable *button(QWidget *page, const QString &key)
    {
        return page->findChild<brisomar::BrisomarPressable *>(key);
    }
};

} // namespace

TEST(SongClock, MinutesAndTwoDigitSeconds)
{
    const std::pair<qint64, const char *> cases[] = {{0, "0:00"},       {59900, "0:59"},     {60000, "1:00"},
                                                     {605000, "10:05"}, {3665000, "61:05"}, {-5, "0:00"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(songClock(MusicMs(ms)), QString::fromUtf8(text)) << ms;
}

TEST_F(MusicPageFixture, TheQuietPageSaysWhyAndOffersStartOnlyInACallWithThePlugIn)
{
    auto *outside = themed(new SpotifyScreen({music.get(), {}}));
    EXPECT_TRUE(says(outside, "You aren't in a call."));
    EXPECT_FALSE(outside->findChild<kit::SettingRow *>("spotify-start"));

    pluginIsOn = false;
    music->followSession(&call);
    auto *off = themed(new SpotifyScreen({music.get(), {}}));
    EXPECT_TRUE(says(off, "Spotify isn't on in this space's circle."));
    EXPECT_FALSE(off->findChild<kit::SettingRow *>("spotify-start"));

    pluginIsOn = true;
    mutedMe = true;
    auto *muted = themed(new SpotifyScreen({music.get(), {}}));
    auto *start = muted->findChild<kit::SettingRow *>("spotify-start");
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->row().disabled);
    EXPECT_EQ(start->row().subtitle, QStringLiteral("Your role in this space can't speak, so it can't play music."));
}

TEST_F(MusicPageFixture, QueueRowsMoveWithinTheQueueAndOnlyOwnSongsComeOut)
{
    music->followSession(&call);
    heardFromDj({waitingSong(2, "mmmm"), waitingSong(3, "aaaa")});
    auto *page = themed(new SpotifyScreen({music.get(), {}}));
    EXPECT_TRUE(says(page, "Up next · 2"));
    EXPECT_TRUE(says(page, "From Ann") || says(page, "From aaaa"));
    EXPECT_FALSE(button(page, "spotify-up-2")->enabledForTaps());
    EXPECT_TRUE(button(page, "spotify-down-2")->enabledForTaps());
    EXPECT_TRUE(button(page, "spotify-up-3")->enabledForTaps());
    EXPECT_FALSE(button(page, "spotify-down-3")->enabledForTaps());
    EXPECT_TRUE(button(page, "spotify-remove-2"));
    EXPECT_FALSE(button(page, "spotify-remove-3")) << "someone else's song";
    EXPECT_TRUE(button(page, "spotify-toggle"));
    EXPECT_EQ(button(page, "spotify-toggle")->semanticLabel(), QStringLiteral("Pause"));

    // One waiting entry: no move buttons; a muted user: no buttons at all.
    heardFromDj({waitingSong(2, "mmmm")});
    settle();
    EXPECT_FALSE(button(page, "spotify-up-2"));
    EXPECT_TRUE(button(page, "spotify-remove-2"));
    mutedMe = true;
    heardFromDj({waitingSong(2, "mmmm"), waitingSong(3, "aaaa")});
    settle();
    EXPECT_FALSE(button(page, "spotify-up-2"));
    EXPECT_FALSE(button(page, "spotify-remove-2"));
    EXPECT_FALSE(button(page, "spotify-toggle"));
    EXPECT_TRUE(says(page, "Your role in this space can't speak, so it can't choose songs."));
}

TEST_F(MusicPageFixture, LoudnessZeroHearsNothing)
{
    music->followSession(&call);
    heardFromDj({}, false);
    auto *page = themed(new SpotifyScreen({music.get(), {}}));
    EXPECT_TRUE(says(page, "Nothing after this one yet."));
    EXPECT_TRUE(says(page, "Connecting…"));
    music->setVolume(0);
    settle();
    auto *hear = page->findChild<kit::SettingRow *>("spotify-quality");
    ASSERT_TRUE(hear);
    EXPECT_EQ(hear->row().value, QStringLiteral("Nothing"));
    EXPECT_EQ(hear->row().subtitle, QString());
}

TEST_F(MusicPageFixture, ARefusedAddKeepsTheLinkAndTypingClearsTheRefusal)
{
    music->followSession(&call);
    heardFromDj({});
    auto *page = themed(new SpotifyScreen({music.get(), {}}));
    auto *field = page->findChild<brisomar::BrisomarInput *>("spotify-link");
    ASSERT_TRUE(field);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(page->findChild<kit::SettingRow *>("spotify-add")->row().disabled) << "nothing typed";
    QTest::keyClicks(edit, "not a link");
    settle();
    auto *add = page->findChild<kit::SettingRow *>("spotify-add");
    ASSERT_FALSE(add->row().disabled);
    add->pressable()->activate();
    settle();
    ASSERT_TRUE(page->addProblem());
    EXPECT_TRUE(page->findChild<QWidget *>("spotify-add-problem"));
    field = page->findChild<brisomar::BrisomarInput *>("spotify-link");
    edit = field->findChild<QLineEdit *>();
    EXPECT_EQ(edit->text(), QStringLiteral("not a link"));
    QTest::keyClicks(edit, "!");
    settle();
    EXPECT_FALSE(page->addProblem());
    EXPECT_FALSE(page->findChild<QWidget *>("spotify-add-problem"));
}

TEST_F(MusicPageFixture, TheMusicLineShowsOnlyWithSomethingToSay)
{
    music->followSession(&call);
    auto *line = themed(new MusicLine({music.get(), {}}));
    EXPECT_FALSE(line->shown()) << "nobody plays";
    EXPECT_EQ(line->height(), 0);
    MusicState s;
    s.now = QueuedSong{1, Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), {}, {}, {}, MusicMs(0)}, QStringLiteral("aaaa")};
    s.playing = true;
    QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    m.insert("k", "state");
    music->_heard(QStringLiteral("aaaa"), m);
    settle();
    EXPECT_TRUE(line->shown());
    EXPECT_EQ(line->spoken(), QStringLiteral("Music: Song"));
    EXPECT_TRUE(button(line, "music-toggle"));
    EXPECT_TRUE(button(line, "music-queue"));
    // A trouble with nothing playing: "Spotify" and the wording, no buttons.
    s.now.reset();
    s.trouble = QStringLiteral("closed");
    m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    m.insert("k", "state");
    music->_heard(QStringLiteral("aaaa"), m);
    settle();
    EXPECT_EQ(line->spoken(), QStringLiteral("Music: Spotify, Spotify was closed on their computer."));
    EXPECT_FALSE(button(line, "music-toggle"));
    EXPECT_TRUE(button(line, "music-queue"));
    // Nothing playing and no trouble: no line.
    s.trouble.clear();
    m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
    m.insert("k", "state");
    music->_heard(QStringLiteral("aaaa"), m);
    settle();
    EXPECT_FALSE(line->shown());
}

TEST_F(MusicPageFixture, ACoverThatFailsShowsThePlaceholder)
{
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QStringList asked;
    const CoverImages images = [&asked, blue](QString url) -> QCoro::Task<std::optional<QImage>> {
        asked << url;
        if (url.endsWith(u"bad"))
            co_return std::nullopt;
        co_return blue;
    };
    auto *good = themed(new SongCover(QStringLiteral("https://i.scdn.co/image/good"), 40, 6, images));
    auto *bad = themed(new SongCover(QStringLiteral("https://i.scdn.co/image/bad"), 40, 6, images));
    auto *none = themed(new SongCover(std::nullopt, 40, 6, images));
    settle();
    EXPECT_TRUE(good->showsPicture());
    EXPECT_FALSE(bad->showsPicture());
    EXPECT_FALSE(none->showsPicture());
    EXPECT_EQ(asked.size(), 2) << "no address, nothing asked";
}

// The panel is made again every second while a song plays: its cover is
// fetched once and stays on screen, and a new song's cover takes the old
// one's place only once it has come.
TEST_F(MusicPageFixture, TheCoverIsFetchedOnceAndKeptWhileTheNextOneComes)
{
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QStringList asked;
    auto later = std::make_shared<stelvane::web::Latch>();
    const CoverImages images = [&asked, blue, red, later](QString url) -> QCoro::Task<std::optional<QImage>> {
        asked << url;
        if (!url.endsWith(u"1111111111")) // the second song's cover comes when the test says
            co_return blue;
        auto waiting = later->wait();
        co_await std::move(waiting);
        co_return red;
    };
    const auto sing = [this](const QString &cover, qint64 id) {
        MusicState s;
        s.now = QueuedSong{id, Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), QStringLiteral("Now"), {}, cover, MusicMs(200000)},
                           QStringLiteral("aaaa")};
        s.playing = true;
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
        m.insert("k", "state");
        music->_heard(QStringLiteral("aaaa"), m);
    };
    const auto nowCover = [](QWidget *page) -> SongCover * {
        for (auto *c : page->findChildren<SongCover *>())
            if (c->width() == 72 && c->isVisibleTo(page))
                return c;
        return nullptr;
    };
    music->followSession(&call);
    sing(QStringLiteral("ab67616d0000b27300000000000000000000000a"), 1);
    auto *page = themed(new SpotifyScreen({music.get(), images}));
    settle();
    ASSERT_TRUE(nowCover(page));
    EXPECT_TRUE(nowCover(page)->showsPicture());
    for (int second = 0; second < 3; ++second) {
        clock.advance(1000);
        settle();
        ASSERT_TRUE(nowCover(page));
        EXPECT_TRUE(nowCover(page)->showsPicture()) << "second " << second;
    }
    EXPECT_EQ(asked.size(), 1) << "one fetch, not one a second";

    sing(QStringLiteral("ab67616d0000b273000000000000001111111111"), 2);
    settle();
    ASSERT_TRUE(nowCover(page));
    const auto middle = [](SongCover *c) { return c->grab().toImage().pixelColor(c->width() / 2, c->height() / 2); };
    EXPECT_EQ(middle(nowCover(page)), QColor(Qt::blue)) << "the old cover stays meanwhile";
    later->wake();
    settle();
    EXPECT_EQ(middle(nowCover(page)), QColor(Qt::red));
    EXPECT_EQ(asked.size(), 2);
}

// Every piece of the add note goes through the words table, the "'s" after
// the DJ's name too.
TEST_F(MusicPageFixture, TheAddNoteIsPutThroughTheWordsTable)
{
    struct Marked {
        Marked() { stelvane::words::setTranslator([](const QString &text) { return u'⟦' + text + u'⟧'; }); }
        ~Marked() { stelvane::words::setTranslator({}); }
    } marked;
    music->followSession(&call);
    heardFromDj({});
    auto *page = themed(new SpotifyScreen({music.get(), {}}));
    settle();
    EXPECT_TRUE(says(page, QStringLiteral("⟦In Spotify: Share, Copy Song Link. It plays from ⟧")));
    EXPECT_TRUE(says(page, QStringLiteral("⟦'s⟧⟦ Spotify when its turn comes.⟧")));
}

// A cover is decoration: screen readers skip it, with or without a picture.
TEST_F(MusicPageFixture, ScreenReadersSkipTheCover)
{
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const CoverImages images = [blue](QString) -> QCoro::Task<std::optional<QImage>> { co_return blue; };
    auto *with = themed(new SongCover(QStringLiteral("https://i.scdn.co/image/good"), 72, 10, images));
    auto *without = themed(new SongCover(std::nullopt, 40, 6, images));
    for (auto &root : roots)
        root->show();
    settle();
    for (SongCover *cover : {with, without}) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(cover);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->state().invisible);
        EXPECT_EQ(reader->childCount(), 0);
    }
}
