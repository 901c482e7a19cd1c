/*
 * Checks how tracks are matched by language, labelled and planned for, with hand-built tracks and
 * no player. Tag clean-up underlies the rest: the lookup, label and planning tables use tags such
 * as ger and deu that must meet as one code. The planning cases put a remembered language into a
 * map, let the memory read it through a callback and compare the resulting plan. The remembering
 * case runs the other way, from a chosen track to the stored text.
 */
#include "stelvane_voice/video/track_memory.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace stelvane::voice::video;

namespace {

MediaTrack audioTrack(QString id, std::optional<QString> lang, std::optional<QString> title = std::nullopt)
{
    return MediaTrack{std::move(id), TrackKind::audio, std::move(lang), std::move(title)};
}

MediaTrack subTrack(QString id, std::optional<QString> lang)
{
    return MediaTrack{std::move(id), TrackKind::subtitle, std::move(lang), std::nullopt};
}

struct MemoryStore {
    QMap<QString, QString> values;
    // Both callbacks hold a pointer to this store, so it must stay in place for as long as the
    // memory made from it is used. A key that was not written reads back as an empty QString.
    TrackMemory memory()
    {
        return TrackMemory([this](const QString &k) { return values.value(k); },
                           [this](const QString &k, const QString &v) { values[k] = v; });
    }
};

} // namespace

TEST(TrackLanguage, NormalisesTags)
{
    // Region and script parts fall away at either separator, and case and outer spaces do not
    // count. An unknown tag such as xyz passes through, while a tag that starts with a separator
    // has nothing before it and gives no code.
    const struct {
        std::optional<QString> tag;
        std::optional<QString> code;
    } cases[] = {
        {QStringLiteral("  EN-us "), QStringLiteral("en")},
        {QStringLiteral("pt-BR"), QStringLiteral("pt")},
        {QStringLiteral("zh_Hant"), QStringLiteral("zh")},
        {QStringLiteral("ger"), QStringLiteral("de")},
        {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("nno"), QStringLiteral("no")},
        {QStringLiteral("FRA"), QStringLiteral("fr")},
        {QStringLiteral("xyz"), QStringLiteral("xyz")},
        {QStringLiteral("und"), std::nullopt},
        {QStringLiteral("auto"), std::nullopt},
        {QStringLiteral("zxx"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("-en"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalLanguage(c.tag), c.code) << c.tag.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(TrackLanguage, FindsTheFirstMatchingTrack)
{
    // Track 3 comes first and has no language, so a lookup that took a missing language for a
    // match would return it. Tracks 4 and 5 both reduce to fr, so list order decides and 4 wins.
    const QList<MediaTrack> subs = {subTrack("3", std::nullopt), subTrack("4", "fre"), subTrack("5", "fra")};
    EXPECT_EQ(trackIn(subs, QStringLiteral("fr"))->id, "4");
    // The wanted language is normalised as well as the tracks' own.
    EXPECT_EQ(trackIn(subs, QStringLiteral("fre"))->id, "4");
    EXPECT_FALSE(trackIn(subs, QStringLiteral("de")));
    EXPECT_FALSE(trackIn(subs, QStringLiteral("und"))); // tracks without a language never match
}

TEST(TrackLabels, NamesTitlesAndNumbers)
{
    // A title that merely repeats the language's name, in whatever case, is dropped; another title
    // is trimmed and joined on. Labels that would come out alike are numbered among themselves, so
    // German 1 and German 2 stand beside a bare English. With neither language nor title, the
    // track's place in the list is used, as in Track 3.
    const struct {
        QList<MediaTrack> tracks;
        QStringList labels;
    } cases[] = {
        {{audioTrack("1", "eng", "English"), audioTrack("2", "eng", " Director's commentary "), audioTrack("3", std::nullopt)},
         {"English", "English · Director's commentary", "Track 3"}},
        {{audioTrack("1", "jpn"), audioTrack("2", "jpn")}, {"Japanese 1", "Japanese 2"}},
        {{audioTrack("1", "xx")}, {"XX"}},
        {{audioTrack("1", "und", "Mix"), audioTrack("2", std::nullopt, "  ")}, {"Mix", "Track 2"}},
        {{audioTrack("1", "ger", "GERMAN"), audioTrack("2", "deu"), audioTrack("3", "eng")}, {"German 1", "German 2", "English"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trackLabels(c.tracks), c.labels) << c.labels.join(", ").toStdString();
}

TEST(TrackPlanning, AppliesRememberedLanguages)
{
    const QList<MediaTrack> two = {audioTrack("1", "eng"), audioTrack("2", "ger")};
    const QList<MediaTrack> subs = {subTrack("3", "fre"), subTrack("4", "fra")};
    // A plan holds the audio id to switch to, the subtitle id to switch to, and whether to turn
    // subtitles off. An empty plan leaves the player as it is, which is expected whenever the
    // wanted track is already on, is not there, or is the sole audio track.
    const struct {
        const char *what;
        QString audioPref, subPref;
        VideoTracks tracks;
        TrackPlan plan;
    } cases[] = {
        {"eng already heard", "en", "", {two, {}, "1", std::nullopt}, {}},
        {"eng heard through auto", "en", "", {two, {}, "auto", std::nullopt}, {}},
        {"player on ger", "en", "", {two, {}, "2", std::nullopt}, {"1", std::nullopt, false}},
        {"one track is no choice", "de", "", {{audioTrack("1", "ger")}, {}, "1", std::nullopt}, {}},
        {"no such language", "ja", "", {two, {}, "1", std::nullopt}, {}},
        {"off with none shown", "", "off", {two, subs, "1", std::nullopt}, {}},
        {"off while one is shown", "", "off", {two, subs, "1", "3"}, {std::nullopt, std::nullopt, true}},
        {"fr with none showing", "", "fr", {two, subs, "1", std::nullopt}, {std::nullopt, "3", false}},
        {"fr already showing", "", "fr", {two, subs, "1", "3"}, {}},
        {"both", "de", "fre", {two, subs, "1", std::nullopt}, {"2", "3", false}},
    };
    for (const auto &c : cases) {
        MemoryStore store;
        // An empty preference is left out of the store, so that case runs with its key absent.
        if (!c.audioPref.isEmpty())
            store.values[TrackMemory::audioKey] = c.audioPref;
        if (!c.subPref.isEmpty())
            store.values[TrackMemory::subtitleKey] = c.subPref;
        EXPECT_EQ(store.memory().plan(c.tracks), c.plan) << c.what << ": " << store.memory().plan(c.tracks).toString().toStdString();
    }
}

TEST(TrackPlanning, RemembersOnlyLanguagesThatNormalise)
{
    // The steps build on one another: each und track comes after a stored value, which shows that
    // a track without a usable language keeps the earlier choice and does not clear it.
    MemoryStore store;
    const TrackMemory memory = store.memory();
    memory.choseAudio(audioTrack("2", "ger"));
    // The key is spelled out here, so renaming the stored key fails this test; a renamed key would
    // no longer find choices saved under the old name.
    EXPECT_EQ(store.values.value("video_audio_language"), "de");
    memory.choseAudio(audioTrack("3", "und"));
    EXPECT_EQ(store.values.value("video_audio_language"), "de");
    // No subtitle is a choice of its own and is stored as off, unlike a track whose language is
    // unknown.
    memory.choseSubtitle(std::nullopt);
    EXPECT_EQ(store.values.value("video_subtitle_language"), "off");
    memory.choseSubtitle(subTrack("4", "und"));
    EXPECT_EQ(store.values.value("video_subtitle_language"), "off");
    memory.choseSubtitle(subTrack("4", "fra"));
    EXPECT_EQ(store.values.value("video_subtitle_language"), "fr");
}

TEST(TrackPlanning, ShownTracksAndChoosable)
{
    // With auto the first audio track counts as the one heard. The subtitle id 9 is in no list, so
    // no subtitle counts as shown.
    VideoTracks t{{audioTrack("1", "eng"), audioTrack("2", "ger")}, {subTrack("3", "fre")}, "auto", "9"};
    EXPECT_EQ(t.audioShown(), "1");
    EXPECT_EQ(t.subtitleShown(), std::nullopt);
    t.audioOn = "2";
    t.subtitleOn = "3";
    EXPECT_EQ(t.audioShown(), "2");
    EXPECT_EQ(t.subtitleShown(), "3");
    EXPECT_TRUE(t.choosable());
    // One audio track leaves nothing to choose, but one subtitle does, as it can be on or off.
    EXPECT_FALSE((VideoTracks{{audioTrack("1", "eng")}, {}, "1", std::nullopt}).choosable());
    EXPECT_TRUE((VideoTracks{{}, {subTrack("3", "fre")}, std::nullopt, std::nullopt}).choosable());
    EXPECT_EQ(VideoTracks{}.audioShown(), std::nullopt);

    // The field is passed as a function, so setting it to nothing can be told apart from leaving
    // it alone, as audioOn is here.
    const VideoTracks cleared = t.copyWith({.subtitleOn = [] { return std::optional<QString>(); }});
    EXPECT_EQ(cleared.subtitleOn, std::nullopt);
    EXPECT_EQ(cleared.audioOn, "2");
}
