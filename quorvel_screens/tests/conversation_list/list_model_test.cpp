// The merged list's order, keys, hold, search, snoozing and row texts.

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/conversation_list/list_hold.h"
#include "quorvel_screens/conversation_list/merged_list.h"
#include "quorvel_screens/conversation_list/row_props.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

// Its entry's key is "t:" and the id. The name "Person 1" also gives the searches something to
// find.
ListConversation textRow(qint64 id, qint64 at, bool unread = false, bool pinned = false) {
    ListConversation c;
    c.id = id;
    c.date = at;
    c.unread = unread;
    c.pinned = pinned;
    c.people = {Person{QStringLiteral("@p%1").arg(id), QStringLiteral("Person %1").arg(id), {}, {}}};
    return c;
}

// The network must be "fake", the id ListFakeNetwork gives, for the keys and the tab to agree:
// chat x becomes "n:fake:x". Unread is a count here, where a text row has a flag.
InboxChat chatRow(const QString &id, qint64 at, int unread = 0) {
    InboxChat c;
    c.network = QStringLiteral("fake");
    c.id = id;
    c.title = QStringLiteral("Chat ") + id;
    c.lastAt = at;
    c.unreadCount = unread;
    return c;
}

QStringList keysOf(const QList<ListEntry> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out << e.key;
    return out;
}

// The tests change these fields between calls. ListSources holds a pointer to the network, so a
// change such as isReady = false shows at the next merge and the network must outlive the sources.
class ListFakeNetwork : public InboxNetwork {
public:
    QList<InboxChat> chats;
    QList<InboxChat> archived;
    QSet<QString> pinned;
    bool isReady = true;
    QStringList read;
    QString id() const override { return QStringLiteral("fake"); }
    QString name() const override { return QStringLiteral("Fake"); }
    bool ready() const override { return isReady; }
    QList<InboxChat> shownChats() const override { return chats; }
    QList<InboxChat> archivedChats() const override { return archived; }
    // Asked with the chat's own id, "pin", and not the list key "n:fake:pin".
    bool isPinned(const QString &chat) const override { return pinned.contains(chat); }
    void markRead(const QString &chat) override { read << chat; }
};

// Unread beats time inside the pinned group too: t:4 at 40 stands above t:3 at 50. Below them
// unread t:2 at 100 comes before read rows at 700. The three at 700 fall back to their keys in
// ascending order, "n:", "s:", "t:", which keeps the order steady between passes.
TEST(ListOrder, PinnedThenLitThenTimeThenKey) {
    ListSpace space;
    space.room = QStringLiteral("00000000000000aa");
    const QList<ListEntry> entries = {
        ListEntry::of(textRow(1, 500)),                         // read
        ListEntry::of(textRow(2, 100, true)),                   // unread
        ListEntry::of(textRow(3, 50), std::nullopt, true),      // pinned read
        ListEntry::of(textRow(4, 40, true), std::nullopt, true), // pinned unread
        ListEntry::of(chatRow(QStringLiteral("x"), 700)),       // same time, three kinds
        ListEntry::of(space, 700),
        ListEntry::of(textRow(5, 700)),
    };
    EXPECT_EQ(keysOf(arranged(entries, {})),
              (QStringList{"t:4", "t:3", "t:2", "n:fake:x", "s:00000000000000aa", "t:5", "t:1"}));
    // A held key is lit: it rises with the unread rows.
    EXPECT_EQ(keysOf(arranged(entries, {QStringLiteral("t:1")})).mid(2, 2), (QStringList{"t:1", "t:2"}));
}

TEST(ListOrder, EntriesTakeTheirOwnUnreadAndTimeAndMutedIsRead) {
    // The conversation is flagged unread, yet its entry isn't: muting takes it out of the lit
    // group without touching the record.
    ListConversation muted = textRow(7, 10, true);
    muted.muted = true;
    EXPECT_FALSE(ListEntry::of(muted).unread);
    // The same kind of unread row, but the last argument is false, and that overrides the row's
    // own flag.
    EXPECT_FALSE(ListEntry::of(textRow(8, 10, true), std::nullopt, false, false).unread); // the open thread
    InboxChat quiet = chatRow(QStringLiteral("q"), 9, 3);
    // Muting beats even a count of 3, as it does for texts.
    quiet.muted = true;
    EXPECT_FALSE(ListEntry::of(quiet).unread);
    EXPECT_TRUE(ListEntry::of(chatRow(QStringLiteral("u"), 9, 1)).unread);
    EXPECT_EQ(ListEntry::of(chatRow(QStringLiteral("u"), 9, 1)).at, 9);
}

TEST(ListHoldTest, AReadRowKeepsItsPlaceUntilTheHoldEnds) {
    stelvane::FakeClock clock(1'800'000'000'000LL);
    ListHold hold;
    ListConversation a = textRow(1, 1000, true);
    const ListConversation b = textRow(2, 2000);
    // One refresh of the list: follow() sees the current rows and returns the keys to keep lit,
    // and arranged() sorts with them. The rows are made into entries anew each time, so a changed
    // unread flag is picked up.
    auto pass = [&hold](const QList<ListConversation> &rows) {
        QList<ListEntry> entries;
        for (const auto &r : rows)
            entries.append(ListEntry::of(r));
        return keysOf(arranged(entries, hold.follow(entries)));
    };
    // Unread t:1 at 1000 stands above the newer but read t:2 at 2000.
    EXPECT_EQ(pass({a, b}), (QStringList{"t:1", "t:2"}));
    // Opened from the list and read there; back within 30 s.
    hold.readHere(QStringLiteral("t:1"));
    // From here only the hold keeps t:1 on top; by time alone t:2 would lead, as the last pass
    // shows.
    a.unread = false;
    clock.advance(29000);
    EXPECT_EQ(pass({a, b}), (QStringList{"t:1", "t:2"}));
    // While a hold runs, due() has a value; it is empty once the hold is over, as checked at the
    // end.
    ASSERT_TRUE(hold.due().has_value());
    // The hold lasts 120 s after the last touch; a pressed pointer keeps it.
    clock.advance(120000 - 29000 - 1);
    // 29000 + 90999 = 119999 ms since the row was read, one millisecond short of the limit.
    EXPECT_EQ(pass({a, b}), (QStringList{"t:1", "t:2"}));
    // With the pointer down the 120 s don't run out, even though 200 s pass.
    hold.down();
    clock.advance(200000);
    EXPECT_EQ(pass({a, b}), (QStringList{"t:1", "t:2"}));
    // Letting go counts as a touch and starts the 120 s again: at 119999 ms the row still keeps
    // its place, and one more millisecond ends the hold.
    hold.up();
    clock.advance(119999);
    EXPECT_EQ(pass({a, b}), (QStringList{"t:1", "t:2"}));
    clock.advance(1);
    EXPECT_EQ(pass({a, b}), (QStringList{"t:2", "t:1"}));
    EXPECT_FALSE(hold.due().has_value());
}

TEST(ListHoldTest, NoHoldAfterThirtySecondsInTheBackgroundOrAfterSettle) {
    struct Case {
        const char *name;
        qint64 waitMs;
        bool inFront;
        bool settle;
        bool held;
    };
    // The 30 s limit is inclusive: back after 30000 ms the row is held, after 30001 ms it is not.
    // The other two cases are well within the time, so only inFront or settle can be what prevents
    // the hold.
    const Case cases[] = {
        {"back in time", 30000, true, false, true},
        {"too late", 30001, true, false, false},
        {"read in the background", 1000, false, false, false},
        {"settled", 1000, true, true, false},
    };
    for (const Case &c : cases) {
        stelvane::FakeClock clock;
        ListHold hold;
        ListConversation a = textRow(1, 1000, true);
        // The first pass sees the row unread, as the list does before it is opened; the pass at
        // the end decides whether it is held.
        hold.follow({ListEntry::of(a)});
        hold.readHere(QStringLiteral("t:1"));
        a.unread = false;
        clock.advance(c.waitMs);
        // Set after the wait and before the next follow(), so it is the state at that pass that
        // counts.
        hold.inFront = c.inFront;
        if (c.settle)
            hold.settle();
        EXPECT_EQ(hold.follow({ListEntry::of(a)}).contains(QStringLiteral("t:1")), c.held) << c.name;
    }
}

// With both t:1 and t:2 lit, time decides between them: 2000 before 1000, then the unlit t:3. Had
// t:2 not joined, the order would be t:1, t:2, t:3.
TEST(ListHoldTest, ARowThatGetsNewerDuringAHoldJoinsTheLitGroup) {
    stelvane::FakeClock clock;
    ListHold hold;
    ListConversation a = textRow(1, 1000, true);
    ListConversation b = textRow(2, 500);
    const ListConversation c = textRow(3, 900);
    hold.follow({ListEntry::of(a), ListEntry::of(b), ListEntry::of(c)});
    hold.readHere(QStringLiteral("t:1"));
    a.unread = false;
    // This pass begins the hold while t:2 is still at 500, which gives its later time of 2000
    // something to be newer than.
    hold.follow({ListEntry::of(a), ListEntry::of(b), ListEntry::of(c)});
    b.date = 2000; // a new message that the user read elsewhere
    const QList<ListEntry> entries = {ListEntry::of(a), ListEntry::of(b), ListEntry::of(c)};
    EXPECT_EQ(keysOf(arranged(entries, hold.follow(entries))), (QStringList{"t:2", "t:1", "t:3"}));
}

TEST(NotePreview, MarkersFencesAndRulesGoLongTextIsCut) {
    // The heading and checkbox markers go, the fence and the table rule vanish as whole lines, and
    // what is left is joined by single spaces.
    EXPECT_EQ(notePreviewWords(QStringLiteral("# Shopping list\n- [x] buy milk\n```\n|---|:-:|\n")),
              QStringLiteral("Shopping list buy milk"));
    // Quote, number and indented bullet markers go as well, and the run of spaces inside "nested
    // words" shrinks to one.
    EXPECT_EQ(notePreviewWords(QStringLiteral("> quoted\n1. first\n  * nested   words")),
              QStringLiteral("quoted first nested words"));
    // 300 letters are cut to 200 plus the ellipsis, so 201 characters are shown.
    const QString long300 = QString(300, QLatin1Char('a'));
    const QString shown = notePreviewWords(long300);
    EXPECT_EQ(shown.size(), 201);
    EXPECT_EQ(shown, QString(200, QLatin1Char('a')) + QChar(0x2026));
    // Trimmed at the end before the ellipsis.
    const QString spaced = QString(199, QLatin1Char('b')) + QStringLiteral(" cdef");
    // The cut at 200 falls right after the space; that space is dropped, leaving 199 letters and
    // the ellipsis.
    EXPECT_EQ(notePreviewWords(spaced), QString(199, QLatin1Char('b')) + QChar(0x2026));
}

TEST(RowTexts, BadgeCountAndTitle) {
    struct Case {
        // No value and 0 both give an empty badge unless there is a mention.
        std::optional<int> count;
        bool mentions;
        const char *text;
    };
    // Numbers show up to 99 and become "99+" from 100. A mention puts "@" in front, or stands
    // alone when there is no count, so 250 with a mention is "@99+".
    const Case cases[] = {{std::nullopt, false, ""}, {0, false, ""},   {1, false, "1"},     {99, false, "99"},
                          {100, false, "99+"},       {std::nullopt, true, "@"}, {250, true, "@99+"}};
    for (const Case &c : cases)
        EXPECT_EQ(unreadBadgeText(c.count, c.mentions).toStdString(), c.text);
    EXPECT_EQ(countText(1), QStringLiteral("1 conversation"));
    EXPECT_EQ(countText(3), QStringLiteral("3 conversations"));
    // A conversation with no people still needs a title, so the row never shows an empty one here.
    ListConversation nobody;
    EXPECT_EQ(nobody.title(), QStringLiteral("Unknown"));
}

// A space's preview: its newest message on one line, else who is in its
// call, else that nothing was said yet.
TEST(RowTexts, SpacePreview) {
    // One space is filled in step by step. inVoice is still 2 when the summary is set, so the last
    // check also shows that the message wins over the call.
    ListSpace space;
    EXPECT_EQ(spacePreview(space), QStringLiteral("No messages yet"));
    space.inVoice = 2;
    EXPECT_EQ(spacePreview(space), QString::fromUtf8("2 in voice \u00b7 Join any time"));
    // The line break becomes a space, as the preview has to fit on one line.
    space.lastSummary = QStringLiteral("You: see you\nthere");
    EXPECT_EQ(spacePreview(space), QStringLiteral("You: see you there"));
}

TEST(RowTexts, WakeDays) {
    const QDateTime now(QDate(2026, 3, 4), QTime(16, 0)); // a Wednesday
    EXPECT_EQ(wakeText(QDateTime(QDate(2026, 3, 4), QTime(18, 0)), now), QStringLiteral("Until Today 6:00 PM"));
    EXPECT_EQ(wakeText(QDateTime(QDate(2026, 3, 5), QTime(9, 0)), now), QStringLiteral("Until Tomorrow 9:00 AM"));
    // Five days ahead the weekday alone is clear enough.
    EXPECT_EQ(wakeText(QDateTime(QDate(2026, 3, 9), QTime(9, 0)), now), QStringLiteral("Until Monday 9:00 AM"));
    // Seven days ahead is a Wednesday again, the same weekday as now, so the date is shown in
    // place of the name.
    EXPECT_EQ(wakeText(QDateTime(QDate(2026, 3, 11), QTime(9, 0)), now), QStringLiteral("Until Mar 11 9:00 AM"));
}

// Number, name, snippet and draft are all searched, without regard to case or to spaces around the
// typed words.
TEST(ConversationSearchTest, NamesQuotesTextsAndThreeDigits) {
    ListConversation c = textRow(1, 0);
    // Brackets, spaces and hyphens in the number are skipped, so "0102" matches across the hyphen
    // in "010-2000".
    c.people = {Person{QStringLiteral("+1 (555) 010-2000"), QStringLiteral("Dan's phone"), {}, {}}};
    c.snippet = QStringLiteral("See you at Noon");
    c.draft = QStringLiteral("unsent words");
    struct Case {
        const char *typed;
        bool match;
    };
    // "55" does occur in the number, but digits match only from three on. The curly apostrophe in
    // "dan’s" finds the straight one in the name.
    const Case cases[] = {{"555", true},          {"55", false},   {"0102", true}, {"dan\u2019s", true},
                          {"  noon ", true},      {"UNSENT", true}, {"nobody", false}};
    // The curly apostrophe is several bytes in the narrow literal, so the text is decoded as
    // UTF-8.
    for (const Case &k : cases)
        EXPECT_EQ(ConversationSearch(QString::fromUtf8(k.typed)).matches(c), k.match) << k.typed;
}

TEST(MergedList, SourcesTabsFloorAndPinning) {
    stelvane::FakeClock clock;
    ListFakeNetwork net;
    // Three chats lie below the floor of 1000 and only the plain read one is left out: "oldunread"
    // stays for being unread and "pin" for being pinned.
    net.chats = {chatRow(QStringLiteral("old"), 100), chatRow(QStringLiteral("oldunread"), 100, 2),
                 chatRow(QStringLiteral("new"), 5000), chatRow(QStringLiteral("pin"), 50)};
    net.pinned = {QStringLiteral("pin")};
    ListSpace space;
    space.room = QStringLiteral("00000000000000bb");
    space.at = 4000;
    // A copy that differs only in its room and in being grouped, and the grouped one appears in
    // none of the expected lists.
    ListSpace grouped = space;
    grouped.room = QStringLiteral("00000000000000cc");
    grouped.grouped = true;
    ListSources sources;
    sources.conversations = {textRow(1, 6000), textRow(2, 1000, false, true)};
    sources.networks = {&net};
    sources.spaces = {space, grouped};
    // Holds back read, unpinned chats older than 1000 in the main list, so that they don't stand
    // above texts that are yet to be loaded. The network's own tab shows them all.
    sources.floor = 1000;
    // Nothing is read through this hold, so the orders below come from the sources alone.
    ListHold hold;
    ListQuery main;
    // Pinned rows first (the newest of them first); the old read chat waits
    // below the floor with the phone pages not read yet.
    EXPECT_EQ(keysOf(mergedList(sources, main, hold)),
              (QStringList{"t:2", "n:fake:pin", "n:fake:oldunread", "t:1", "n:fake:new", "s:00000000000000bb"}));
    // Another tab: no spaces, nothing pinned, only that network's chats.
    ListQuery tab;
    // Here unread still leads, then time: 5000, 100, 50. "pin" comes last because pinning doesn't
    // count in this tab, and "old" is back because the floor doesn't either.
    tab.tab = inboxTab(QStringLiteral("fake"));
    EXPECT_EQ(keysOf(mergedList(sources, tab, hold)),
              (QStringList{"n:fake:oldunread", "n:fake:new", "n:fake:old", "n:fake:pin"}));
    // A network that is not ready gives nothing.
    net.isReady = false;
    // Only the network's rows go, even its pinned one; the texts and the space keep their order.
    EXPECT_EQ(keysOf(mergedList(sources, main, hold)), (QStringList{"t:2", "t:1", "s:00000000000000bb"}));
}

// Sign-in codes from a service and flagged chats keep to their own tabs
// while their plug-ins are on; elsewhere, and with the plug-ins off, they
// are ordinary chats.
TEST(MergedList, CodesAndFlaggedChatsKeepToTheirTabs) {
    stelvane::FakeClock clock;
    ListFakeNetwork net;
    // The copies below each change one condition of this chat, so each shows that its condition
    // alone stops it from being a code.
    InboxChat code = chatRow(QStringLiteral("code"), 300);
    code.official = true;
    code.lastText = QStringLiteral("Your login code is 482 913. Don't share it.");
    InboxChat own = code; // the user's own text never holds a code for them
    own.id = QStringLiteral("own");
    own.outgoing = true;
    InboxChat stranger = code; // only a service's code counts
    stranger.id = QStringLiteral("stranger");
    stranger.official = false;
    // The flag is the reason text itself, set here and empty on the other chats.
    InboxChat scam = chatRow(QStringLiteral("scam"), 200);
    scam.scam = QStringLiteral("Looks like a scam: a prize to claim");
    InboxChat plain = chatRow(QStringLiteral("plain"), 100);
    net.chats = {code, own, stranger, scam, plain};
    // The message writes the code in two groups, "482 913"; the result has the digits joined.
    EXPECT_EQ(inboxCodeOf(code), QStringLiteral("482913"));
    EXPECT_EQ(inboxCodeOf(own), std::nullopt);
    EXPECT_EQ(inboxCodeOf(stranger), std::nullopt);

    ListSources sources;
    sources.networks = {&net};
    const QString codesTab = QStringLiteral("codes"), spamTab = QStringLiteral("spam");
    const QString netTab = inboxTab(QStringLiteral("fake"));
    struct Case {
        bool codesOn, spamOn;
        // No value means the main list.
        std::optional<QString> tab;
        QString query;
        bool archived;
        QStringList keys;
    };
    // With both switches off the flagged and code chats are ordinary rows, so this is every chat
    // in the network's order.
    const QStringList all{"n:fake:code", "n:fake:own", "n:fake:stranger", "n:fake:scam", "n:fake:plain"};
    // Turning the switches on moves "code" and "scam" out of the main list, each into its own tab.
    // With them off, the codes tab is empty rather than a copy of the main list.
    const QList<Case> cases{
        {false, false, std::nullopt, {}, false, all},
        {true, true, std::nullopt, {}, false, {"n:fake:own", "n:fake:stranger", "n:fake:plain"}},
        {true, true, codesTab, {}, false, {"n:fake:code"}},
        {true, true, spamTab, {}, false, {"n:fake:scam"}},
        {false, false, codesTab, {}, false, {}},
        // The network's own tab keeps its codes; a flagged chat shows there only when searched for.
        {true, true, netTab, {}, false, {"n:fake:code", "n:fake:own", "n:fake:stranger", "n:fake:plain"}},
        {true, true, netTab, QStringLiteral("scam"), false, {"n:fake:scam"}},
    };
    ListHold hold;
    for (const Case &c : cases) {
        // The sources are shared by all cases, so both switches are set each time and none is left
        // over from the case before.
        sources.codesOn = c.codesOn;
        sources.spamOn = c.spamOn;
        ListQuery q;
        q.tab = c.tab;
        q.query = c.query;
        q.archived = c.archived;
        EXPECT_EQ(keysOf(gatherEntries(sources, q)), c.keys) << c.tab.value_or(QStringLiteral("main")).toStdString();
    }
    // The archive view shows what is archived, codes and flags aside.
    net.archived = {code, scam};
    // Both switches are still on from the last case, and the two chats appear all the same. They
    // come from archivedChats(), so nothing from net.chats is mixed in.
    ListQuery archive;
    archive.archived = true;
    EXPECT_EQ(keysOf(gatherEntries(sources, archive)), (QStringList{"n:fake:code", "n:fake:scam"}));
}

// The entries are made once and never change; only the snoozes, the query and the clock do, so
// each new order is the work of snoozing().
TEST(MergedList, SnoozedRowsLeaveUnlessSearchingAndWokenRowsComeFirst) {
    stelvane::FakeClock clock;
    Snoozed snoozed;
    const QList<ListEntry> entries = {ListEntry::of(textRow(1, 3000)), ListEntry::of(textRow(2, 2000)),
                                      ListEntry::of(textRow(3, 1000))};
    ListQuery q;
    EXPECT_EQ(keysOf(snoozing(entries, snoozed, q)), (QStringList{"t:1", "t:2", "t:3"}));
    // Snoozed::text(2) is the key of the entry "t:2". While it is snoozed the row is left out and
    // the others keep their order.
    snoozed.snooze(Snoozed::text(2), clock.now().addSecs(3600), QStringLiteral("Person 2"));
    EXPECT_EQ(keysOf(snoozing(entries, snoozed, q)), (QStringList{"t:1", "t:3"}));
    // Any search brings the snoozed row back in its usual place, so it can be found before it
    // wakes.
    q.query = QStringLiteral("person");
    EXPECT_EQ(keysOf(snoozing(entries, snoozed, q)), (QStringList{"t:1", "t:2", "t:3"}));
    q.query.clear();
    // An hour and 30 seconds, just past the wake time set above.
    clock.advance(3600 * 1000 + 30000);
    snoozed.wakeDue();
    // Stops the test here if the row hasn't woken, since the orders below would then say nothing.
    ASSERT_TRUE(snoozed.woken(Snoozed::text(2)));
    // Woken t:2 at 2000 leads even though t:1 at 3000 is newer.
    EXPECT_EQ(keysOf(snoozing(entries, snoozed, q)), (QStringList{"t:2", "t:1", "t:3"}));
    // Opening the row ends its place at the top; it stays in the list and falls back to its usual
    // position.
    snoozed.opened(Snoozed::text(2));
    EXPECT_EQ(keysOf(snoozing(entries, snoozed, q)), (QStringList{"t:1", "t:2", "t:3"}));
}

} // namespace
} // namespace quorvel::conversation_list
