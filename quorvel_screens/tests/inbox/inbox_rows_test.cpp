// The list rules of an outside-network chat: runs, the "New" divider,
// names, mentions, and the small texts and boxes of media.

#include "quorvel_screens/inbox/inbox_rows.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Checks the list rules by building short message lists in memory and comparing what the rule
// functions return, with no widget or event loop. rowMsg places a message a number of seconds
// after one fixed noon, which makes gaps and day changes exact. Where order matters a list runs
// newest first, so the older neighbour of index 0 stands at index 1. The later tests turn to
// names, mentions, media texts and boxes, and to what the composer takes and sends.
const QDateTime kRowsNoon = QDateTime(QDate(2026, 3, 3), QTime(12, 0));

// An own message has a null from and sender, so a test that needs the user's network id sets from
// by hand. The text is "hi" unless a test changes it, which is why the sticker test has to clear
// it.
InboxMessage rowMsg(const char *id, qint64 secondsAfterNoon, bool mine = false, const char *from = "ann") {
    InboxMessage m;
    m.id = QString::fromUtf8(id);
    m.at = kRowsNoon.addSecs(secondsAfterNoon);
    m.mine = mine;
    m.from = mine ? QString() : QString::fromUtf8(from);
    m.sender = mine ? QString() : QString::fromUtf8(from);
    m.text = QStringLiteral("hi");
    return m;
}

TEST(InboxRuns, FlatLinesSplitAfter300SecondsAndBubblesAfterTenWholeMinutes) {
    // Flat lines compare seconds: 300 still belongs to the run and 301 does not. Bubbles compare
    // whole minutes: 659 seconds count as 10 minutes and stay together, while 660 make 11 and
    // split.
    struct Case {
        qint64 gap;
        bool flatOpens;
        bool bubbleOpens;
    } cases[] = {
        {300, false, false}, {301, true, false}, {10 * 60, true, false}, {10 * 60 + 59, true, false}, {11 * 60, true, true},
    };
    for (const Case &c : cases) {
        // Newest first: the later message at index 0.
        const QList<InboxMessage> list{rowMsg("b", c.gap), rowMsg("a", 0)};
        EXPECT_EQ(flatFirst(list, 0, std::nullopt), c.flatOpens) << c.gap;
        EXPECT_EQ(bubbleTop(list, 0), c.bubbleOpens) << c.gap;
        // The bottom of the older message has to agree with the top of the newer one, since one
        // gap both closes a group and opens the next.
        EXPECT_EQ(bubbleBottom(list, 1), c.bubbleOpens) << c.gap;
    }
}

TEST(InboxRuns, SpeakerWayEventsAndDaysBreakRuns) {
    InboxMessage older = rowMsg("a", 0), newer = rowMsg("b", 30);
    EXPECT_FALSE(bubbleTop({newer, older}, 0));
    EXPECT_TRUE(bubbleTop({newer, older}, 1)); // nothing older
    EXPECT_TRUE(bubbleBottom({newer, older}, 0)); // nothing newer

    // Same speaker and the same 30 seconds as above; the way is the single difference, so it alone
    // must open the group.
    InboxMessage via = newer;
    via.via = QStringLiteral("signal");
    EXPECT_TRUE(bubbleTop({via, older}, 0));

    InboxMessage other = rowMsg("b", 30, false, "bob");
    EXPECT_TRUE(flatFirst({other, older}, 0, std::nullopt));
    EXPECT_TRUE(bubbleTop({other, older}, 0));

    // An event cuts the run from both sides: the message after it opens a group, and the message
    // before it closes one.
    InboxMessage event = older;
    event.event = true;
    EXPECT_TRUE(flatFirst({newer, event}, 0, std::nullopt));
    EXPECT_TRUE(bubbleTop({newer, event}, 0));
    EXPECT_TRUE(bubbleBottom({event, older}, 1));

    // 23:59:30 to 0:00:10 is a gap of 40 seconds, well inside both limits, so the change of date
    // is what breaks the run.
    InboxMessage lateNight = rowMsg("a", 0);
    lateNight.at = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 30));
    InboxMessage justAfter = rowMsg("b", 0);
    justAfter.at = QDateTime(QDate(2026, 3, 3), QTime(0, 0, 10));
    EXPECT_TRUE(flatFirst({justAfter, lateNight}, 0, std::nullopt));
    EXPECT_TRUE(opensDay({justAfter, lateNight}, 0));
    EXPECT_FALSE(opensDay({newer, older}, 0));

    // The first new message opens a group even inside a run.
    EXPECT_TRUE(flatFirst({newer, older}, 0, QStringLiteral("b")));
}

TEST(InboxRuns, NewStandsAboveTheUnreadCountOfIncomingMessages) {
    // Newest first: incoming i3, own m2, incoming i2, own m1, incoming i1, incoming i0.
    const QList<InboxMessage> list{rowMsg("i3", 60), rowMsg("m2", 50, true), rowMsg("i2", 40),
                                   rowMsg("m1", 30, true), rowMsg("i1", 20), rowMsg("i0", 10)};
    // Counting from the newest and skipping own messages, i3, i2 and i1 make three, so the divider
    // stands at i1. Counting own messages too would stop at i2.
    EXPECT_EQ(findFirstNew(list, 3), std::optional<QString>(QStringLiteral("i1")));
    EXPECT_EQ(findFirstNew(list, 1), std::optional<QString>(QStringLiteral("i3")));
    EXPECT_EQ(findFirstNew(list, 0), std::nullopt);
    // More unread than incoming held: the oldest incoming one.
    EXPECT_EQ(findFirstNew(list, 40), std::optional<QString>(QStringLiteral("i0")));
    // Only own messages: the oldest message.
    const QList<InboxMessage> own{rowMsg("m2", 50, true), rowMsg("m1", 30, true)};
    EXPECT_EQ(findFirstNew(own, 2), std::optional<QString>(QStringLiteral("m1")));
}

TEST(InboxLines, NamesMyIdAndStickers) {
    InboxMessage m = rowMsg("a", 0);
    m.sender.clear();
    // With an empty sender the given title stands in, and "Someone" appears when there is no title
    // either.
    EXPECT_EQ(lineName(m, std::nullopt), QStringLiteral("Someone"));
    EXPECT_EQ(lineName(m, QStringLiteral("Ann's chat")), QStringLiteral("Ann's chat"));
    EXPECT_EQ(lineName(rowMsg("b", 0, true), std::nullopt), QStringLiteral("You"));

    InboxMessage mine = rowMsg("m", 0, true), mineWithId = rowMsg("n", 0, true);
    mineWithId.from = QStringLiteral("me-42");
    // The first own message carries no id and is passed over. The incoming message's "ann" must
    // not be taken for the user's id, and with no id to find the result is empty.
    EXPECT_EQ(myIdOf({mine, mineWithId, rowMsg("x", 0)}), QStringLiteral("me-42"));
    EXPECT_EQ(myIdOf({mine}), QString());

    InboxMessage sticker = rowMsg("s", 0);
    sticker.text.clear();
    InboxMedia one;
    one.kind = QStringLiteral("sticker");
    sticker.media = {one};
    // A sticker stands alone when it is the one piece of media, with no text and no quoted
    // message. The two copies below each break one of these conditions.
    EXPECT_TRUE(isStickerAlone(sticker));
    InboxMessage quoted = sticker;
    quoted.replyTo = QStringLiteral("a");
    EXPECT_FALSE(isStickerAlone(quoted));
    InboxMessage worded = sticker;
    worded.text = QStringLiteral("look");
    EXPECT_FALSE(isStickerAlone(worded));

    InboxMessage cardsOnly = rowMsg("c", 0);
    cardsOnly.cardsOnly = true;
    EXPECT_EQ(cardsOnly.shownText(), QStringLiteral("hi")); // no cards: the text stays
    cardsOnly.cards = {InboxCard{}};
    EXPECT_EQ(cardsOnly.shownText(), QString());

    // Blank text counts as no text, and real text is trimmed before it is shown.
    EXPECT_EQ(quotedText(QStringLiteral("  ")), QStringLiteral("A message"));
    EXPECT_EQ(quotedText(std::nullopt), QStringLiteral("A message"));
    EXPECT_EQ(quotedText(QStringLiteral(" ok ")), QStringLiteral("ok"));
}

TEST(InboxLines, MentionsMatchByNetworkIdOrAtHandle) {
    InboxMessage byId = rowMsg("a", 0);
    // A mention that carries a network id is matched on that id. Its name is "ann", yet the handle
    // "@ann" does not match while the user's own id is empty.
    byId.mentions = {InboxMention{0, 4, QStringLiteral("u7"), QStringLiteral("ann")}};
    EXPECT_TRUE(mentionsMe(byId, QStringLiteral("u7"), QStringLiteral("ann.example")));
    EXPECT_FALSE(mentionsMe(byId, QString(), QStringLiteral("@ann"))); // an "n:" mention needs myId

    InboxMessage byName = rowMsg("b", 0);
    // Without an id the name is compared with the handle, ignoring case, and the handle must start
    // with "@". So "Ann" matches "@ANN", but not a plain "ann".
    byName.mentions = {InboxMention{0, 4, QString(), QStringLiteral("Ann")}};
    EXPECT_TRUE(mentionsMe(byName, QString(), QStringLiteral("@ANN")));
    EXPECT_FALSE(mentionsMe(byName, QStringLiteral("u7"), QStringLiteral("ann"))); // no "@": no "u:" match

    InboxMessage written = rowMsg("c", 0);
    // A handle typed in the text counts even without a mention entry. The comma may end it, but
    // the "@ann" inside a mail address is no mention.
    written.text = QStringLiteral("hey @ann, look");
    EXPECT_TRUE(mentionsMe(written, QString(), QStringLiteral("@ann")));
    written.text = QStringLiteral("mail ann@ann.example");
    EXPECT_FALSE(mentionsMe(written, QString(), QStringLiteral("@ann")));

    InboxMessage own = byName;
    own.mine = true;
    EXPECT_FALSE(mentionsMe(own, QString(), QStringLiteral("@ann")));
}

TEST(InboxMediaTexts, ClockBytesAndDetails) {
    // Minutes do not roll over into hours, so 3600 seconds read "60:00".
    const std::pair<int, const char *> clocks[] = {{0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3600, "60:00"}};
    for (const auto &[s, text] : clocks)
        EXPECT_EQ(clockText(s), QString::fromUtf8(text)) << s;
    // One byte rounds up to "1 KB" rather than showing zero. 1048575 is one byte short of a
    // megabyte and still reads in KB; from 1048576 on the text has one decimal.
    const std::pair<qint64, const char *> sizes[] = {
        {1, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {qint64(5.5 * 1048576), "5.5 MB"}};
    for (const auto &[b, text] : sizes)
        EXPECT_EQ(bytesText(b), QString::fromUtf8(text)) << b;
    InboxMedia sound;
    sound.kind = QStringLiteral("audio");
    sound.size = 2000000;
    sound.duration = 95;
    // 95 seconds are 1:35, and 2000000 / 1048576 is about 1.907, shown as 1.9. Media with neither
    // value gives an empty text, without a stray dot.
    EXPECT_EQ(mediaDetails(sound), QStringLiteral("1:35 · 1.9 MB"));
    EXPECT_EQ(mediaDetails(InboxMedia()), QString());
}

TEST(InboxMediaTexts, PictureAndStickerBoxes) {
    // The width stays 15 and the height follows the picture within limits: 3000 by 1000 would be 5
    // high and is raised to 7.5, 1000 by 4000 would be 60 and is cut to 30. An unknown size gets a
    // 4:3 box.
    EXPECT_EQ(pictureBoxRem(3000, 1000), QSizeF(15, 7.5));
    EXPECT_EQ(pictureBoxRem(1000, 4000), QSizeF(15, 30));
    EXPECT_EQ(pictureBoxRem(0, 0), QSizeF(15, 11.25));
    // The longer side becomes 9 and the other keeps the proportion. A single zero side is enough
    // to fall back to the square.
    EXPECT_EQ(stickerBoxRem(512, 256), QSizeF(9, 4.5));
    EXPECT_EQ(stickerBoxRem(256, 512), QSizeF(4.5, 9));
    EXPECT_EQ(stickerBoxRem(0, 10), QSizeF(9, 9));
}

TEST(InboxComposing, FilesAreTakenUpToTenAndUnchangedEditsSendNothing) {
    QStringList picked;
    for (int i = 0; i < 15; ++i)
        picked << QStringLiteral("/f/%1").arg(i);
    // Three files are held already, so 10 - 3 = 7 more fit, taken from the front in picking order.
    const QStringList taken = filesToTake(picked, 3);
    ASSERT_EQ(taken.size(), 7);
    EXPECT_EQ(taken.first(), QStringLiteral("/f/0"));
    EXPECT_EQ(taken.last(), QStringLiteral("/f/6"));
    EXPECT_TRUE(filesToTake(picked, 10).isEmpty());

    // A blank edit sends nothing, yet a trailing space counts as a change, so the texts are not
    // trimmed before they are compared.
    EXPECT_FALSE(editSends(QStringLiteral("hello"), QStringLiteral("hello")));
    EXPECT_FALSE(editSends(QStringLiteral("hello"), QStringLiteral("   ")));
    EXPECT_TRUE(editSends(QStringLiteral("hello"), QStringLiteral("hello ")));
}

} // namespace
} // namespace quorvel::inbox_screens
