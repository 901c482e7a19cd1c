// The activity card: a song's clock and bar, the timer only while a song
// with a length plays, and a game's played time.

#include "quorvel_screens/me/faces/activity_card.h"

#include "stelvane_base/words.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

// A fixed time, handed to the cards as their clock, so the expected positions do not depend on
// when the test runs.
constexpr qint64 kActivityNow = 1'800'000'000'000;

QString cardText(const ActivityCard &c, const char *key) {
    auto *l = c.findChild<QLabel *>(QString::fromLatin1(key));
    // A missing label and a hidden one both read as empty. isHidden is used because the cards are
    // never shown, so isVisible would be false even for labels meant to be seen.
    return l && !l->isHidden() ? l->text() : QString();
}

// In the first case 65 s of 200 s have played: the clock says 1:05 and the bar stands at 65 / 200
// = 0.325. Positions outside the song are held to its start or its end.
TEST(ActivityCard, SongPositionBarAndTimer) {
    const struct {
        qint64 since, length;
        const char *at;
        double share;
        bool progress;
    } cases[] = {
        {kActivityNow - 65'000, 200'000, "1:05", 0.325, true},
        {kActivityNow + 5'000, 200'000, "0:00", 0.0, true},     // starts in the future
        {kActivityNow - 500'000, 200'000, "3:20", 1.0, true},   // played past its length
        {kActivityNow - 65'000, 0, "", 0.0, false},             // no length: no row, no timer
    };
    for (const auto &c : cases) {
        // The title has angle brackets because the label shows rich text: unescaped, <Train> would
        // be taken for a tag.
        GameActivity a{QStringLiteral("Blue <Train>"), c.since, true, QStringLiteral("Coltrane"), c.length};
        ActivityCard card(a, [] { return kActivityNow; });
        EXPECT_EQ(card.objectName(), QStringLiteral("profile-song"));
        EXPECT_EQ(cardText(card, "activity-song"), QStringLiteral("Listening to <b>Blue &lt;Train&gt;</b>"));
        EXPECT_EQ(cardText(card, "activity-artist"), QStringLiteral("Coltrane"));
        EXPECT_EQ(cardText(card, "activity-at"), QString::fromLatin1(c.at)) << c.at;
        EXPECT_DOUBLE_EQ(card.share(), c.share);
        EXPECT_EQ(card.following(), c.progress);
        if (c.progress) {
            EXPECT_EQ(cardText(card, "activity-length"), QStringLiteral("3:20"));
        }
    }
    GameActivity noArtist{QStringLiteral("Song"), kActivityNow, true, QString(), 1000};
    ActivityCard card(noArtist, [] { return kActivityNow; });
    EXPECT_EQ(cardText(card, "activity-artist"), QString());
    // A game next: the timer stops.
    card.setActivity(GameActivity{QStringLiteral("Chess"), kActivityNow, false, {}, 0});
    EXPECT_FALSE(card.following());
    EXPECT_EQ(card.objectName(), QStringLiteral("profile-game"));
}

// The song's lead words are the word table's; the song's name is not looked up.
TEST(ActivityCard, TheSongsLeadIsTheWordTables) {
    stelvane::words::setTranslator([](const QString &text) { return u'\u27E6' + text + u'\u27E7'; });
    ActivityCard card(GameActivity{QStringLiteral("Blue Train"), kActivityNow, true, QString(), 0}, [] { return kActivityNow; });
    // The translator is shared by the whole program, so it is taken away before the check. The
    // card built its text while it was set.
    stelvane::words::setTranslator({});
    EXPECT_EQ(cardText(card, "activity-song"), QStringLiteral("\u27E6Listening to \u27E7<b>Blue Train</b>"));
}

// Under a minute no time is shown, and whole hours leave out the minutes: 61 minutes give "1 h 1
// min", 120 give "2 h".
TEST(ActivityCard, GameTimePlayed) {
    const struct {
        qint64 ago;
        const char *line;
    } cases[] = {{59'000, "Playing Chess"},
                 {61 * 60'000, "Playing Chess · 1 h 1 min"},
                 {120 * 60'000, "Playing Chess · 2 h"},
                 {5 * 60'000, "Playing Chess · 5 min"}};
    for (const auto &c : cases) {
        ActivityCard card(GameActivity{QStringLiteral("Chess"), kActivityNow - c.ago, false, {}, 0},
                          [] { return kActivityNow; });
        EXPECT_EQ(cardText(card, "activity-song"), QString::fromUtf8(c.line));
        EXPECT_FALSE(card.following());
    }
    // The song clock has no hours: 3,661 seconds are 61 minutes and 1 second.
    EXPECT_EQ(songClock(3'661'000), QStringLiteral("61:01"));
}

} // namespace
} // namespace quorvel::conversation_list
