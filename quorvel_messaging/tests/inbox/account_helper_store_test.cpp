// An account helper's store fed line by line, without a helper running:
// messages, copies and cards, receipts, typing, workspaces signing out, and
// the chat rows and message records made from it.

#include "quorvel_messaging/inbox/account_helper.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QSet>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

// Looks the service up in the program's own table, so the tests run with its real settings. An id
// that matches nothing gives a default-made HelperService and reports no failure here.
HelperService storeService(const char *id) {
    for (const HelperService &s : HelperService::all())
        if (s.id == QLatin1String(id))
            return s;
    return {};
}

// Holds a helper that is built but not started, so its state comes from the lines handed to
// heard(). The folder is declared before the helper, so the helper is destroyed first, while its
// folder still exists.
struct FedStore {
    QTemporaryDir desk;
    std::unique_ptr<AccountHelper> helper;

    // By default the store is signed in with the own id "me", which is why later lines use
    // "from":"me" for the user. Tests that need workspaces pass their own "linked" line.
    explicit FedStore(const char *service, Json linked = Json{{"ev", "linked"}, {"me", "me"}}) {
        AccountHelper::Deps d;
        // Reads find nothing and writes are dropped. That is enough because no process is
        // launched, so no seal key is needed.
        d.secrets = {[](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                     [](QString, QString) -> QCoro::Task<void> { co_return; }};
        d.deskDir = desk.path();
        helper = std::make_unique<AccountHelper>(storeService(service), std::move(d));
        hear(linked);
    }
    // Raw strings pick this overload and are parsed into an object. The overload below takes a
    // value that is already Json.
    void hear(const char *line) { helper->heard(Json::parse(line)); }
    void hear(const Json &line) { helper->heard(line); }
    // Returns a copy of the chat's list as it stands now, so a test has to ask again after feeding
    // more lines.
    Json messages(const char *chat) const { return helper->kept()["messages"][chat]; }
    // A row that isn't there is recorded as a failure without stopping the test. The empty row
    // returned lets the caller's comparisons run on.
    InboxChat row(const QString &id) const {
        for (const InboxChat &c : helper->chats())
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
};

TEST(AccountHelperStoreTest, MessagesAreTakenOnceAndChangedByTheirEvents) {
    FedStore r("messenger");
    ASSERT_EQ(r.helper->state(), InboxState::ready);
    r.hear(R"({"ev":"message","chat":"c1","id":"m1","ts":1000,"from":"u2","name":"Bo","text":"hi"})");
    // The same again only brings cards the first lacked.
    r.hear(R"({"ev":"message","chat":"c1","id":"m1","ts":1000,"from":"u2","text":"hi",
               "cards":[{"title":"Card"}],"cards_only":true})");
    // m1 already has cards by now, so this title "Other" is dropped and "Card" stays.
    r.hear(R"({"ev":"message","chat":"c1","id":"m1","ts":1000,"from":"u2","text":"hi","cards":[{"title":"Other"}]})");
    // Without an id: "in-" and its time, never matched later.
    r.hear(R"({"ev":"message","chat":"c1","ts":500,"from":"u2","text":"early",
               "reactions":[{"emoji":"👍","from":"u3"},{"emoji":"🎉","from":"u3"},{"emoji":"","from":"u4"}]})");
    // With no id there is nothing to match a repeat by, so this becomes a second entry at 500
    // instead of being merged.
    r.hear(R"({"ev":"message","chat":"c1","ts":500,"from":"u2","text":"early"})");
    Json list = r.messages("c1");
    // Entries are in order of time, not arrival: the two at 500 stand before m1 at 1000, although
    // m1 was heard first.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], "in-500");
    // One person holds one reaction, so u3's later emoji replaces the earlier one. The empty emoji
    // from u4 adds no entry.
    EXPECT_EQ(list[0]["reactions"], (Json{{"u3", "🎉"}}));
    EXPECT_EQ(list[2]["id"], "m1");
    EXPECT_EQ(list[2]["cards"][0]["title"], "Card");
    EXPECT_EQ(list[2]["cards_only"], true);
    // m1 counts once and the two id-less messages once each, which makes 3. The two repeats of m1
    // add nothing.
    EXPECT_EQ(r.row(QStringLiteral("c1")).unread, 3);

    r.hear(R"({"ev":"edited","chat":"c1","target":"m1","text":"hello"})");
    // An empty list takes the cards off, and the cards_only mark has to go with them.
    r.hear(R"({"ev":"cards","chat":"c1","target":"m1","cards":[]})");
    r.hear(R"({"ev":"reaction","chat":"c1","target":"m1","from":"u3","emoji":"❤️"})");
    // The made-up id works as a target for later events. Removing the last reaction leaves an
    // empty object, not an absent key.
    r.hear(R"({"ev":"reaction","chat":"c1","target":"in-500","from":"u3","remove":true})");
    // A target that isn't held changes nothing. The count goes from 3 to 2 through the deletion of
    // m1 further down.
    r.hear(R"({"ev":"deleted","chat":"c1","target":"nothere"})");
    list = r.messages("c1");
    EXPECT_EQ(list[2]["text"], "hello");
    EXPECT_EQ(list[2]["edited"], true);
    EXPECT_FALSE(list[2].contains("cards"));
    EXPECT_FALSE(list[2].contains("cards_only"));
    EXPECT_EQ(list[2]["reactions"], (Json{{"u3", "❤️"}}));
    EXPECT_EQ(list[0]["reactions"], Json::object());
    r.hear(R"({"ev":"deleted","chat":"c1","target":"m1"})");
    EXPECT_EQ(r.messages("c1").size(), 2u);
}

// A value of another kind than the helper's tables give ends that line where
// it stands; what it changed before stays, and the next line is taken.
TEST(AccountHelperStoreTest, AValueOfTheWrongKindEndsItsLine) {
    FedStore r("messenger");
    r.hear(R"({"ev":"message","chat":"c1","id":"m1","ts":1000,"from":"u2","text":"hi"})");
    // The first three lines bring new ids and must leave no entry behind. The last one names m1,
    // whose text must stay "hi".
    const char *cut[] = {
        R"({"ev":"message","chat":"c1","id":"m2","ts":"abc","from":"u2","text":"bad time"})",
        R"({"ev":"message","chat":"c1","id":"m3","ts":2000,"from":"u2","text":5})",
        R"({"ev":"message","chat":"c1","id":"m4","ts":true,"from":"u2","text":"yes"})",
        R"({"ev":"edited","chat":"c1","target":"m1","text":["x"]})",
    };
    for (const char *line : cut)
        r.hear(line);
    Json list = r.messages("c1");
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["text"], "hi");

    r.hear(R"({"ev":"chat","id":"c1","title":"Garden"})");
    r.hear(R"({"ev":"chat","id":"c1","title":7})");
    r.hear(R"({"ev":"chat","id":"c1","title":"Later","last":"soon"})");
    EXPECT_EQ(r.row(QStringLiteral("c1")).title, QStringLiteral("Later")) << "the title came before the broken time";
    r.hear(R"({"ev":"name","id":"u2","name":"Bo"})");
    // The number is refused and the name learned from the line before stays.
    r.hear(R"({"ev":"name","id":"u2","name":12})");
    EXPECT_EQ(r.helper->kept()["names"]["u2"], "Bo");

    // Ids are read as text whatever their kind; a missing time is now.
    r.hear(R"({"ev":"message","chat":"c1","id":77,"from":"u2","text":"next"})");
    list = r.messages("c1");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], "77");
    EXPECT_EQ(list[1]["text"], "next");
}

TEST(AccountHelperStoreTest, ReceiptsMoveOwnMessagesForwardOnly) {
    FedStore r("messenger");
    // Own messages are marked by "mine" and need no "from". The times 100, 200 and 300 decide how
    // far each receipt below reaches.
    for (const char *line : {R"({"ev":"message","chat":"c1","id":"a1","ts":100,"mine":true,"text":"1"})",
                             R"({"ev":"message","chat":"c1","id":"a2","ts":200,"mine":true,"text":"2"})",
                             R"({"ev":"message","chat":"c1","id":"a3","ts":300,"mine":true,"text":"3"})"})
        r.hear(line);
    // A read receipt covers the named message and the own ones before it, so a2 at 200 also turns
    // a1 at 100 to read.
    r.hear(R"({"ev":"receipt","chat":"c1","from":"u2","id":"a2","kind":"read"})");
    r.hear(R"({"ev":"receipt","chat":"c1","from":"u2","id":"a3","kind":"delivery"})");
    // An unknown id with a time reaches every own message up to that time.
    r.hear(R"({"ev":"receipt","chat":"c1","from":"u2","id":"zz","ts":250})");
    const Json list = r.messages("c1");
    EXPECT_EQ(list[0]["state"], "read");
    EXPECT_EQ(list[1]["state"], "read"); // a delivery never turns it back
    EXPECT_EQ(list[2]["state"], "delivered");
    // The kept entry for a1 says "read", while the record made from it for display gives "sent".
    // The two are checked separately because they differ here.
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1"))[0].state, QStringLiteral("sent"));

    // Read on another of the user's devices.
    r.hear(R"({"ev":"chat","id":"c2","unread":2,"last":900})");
    r.hear(R"({"ev":"message","chat":"c2","id":"b1","ts":950,"from":"u2","text":"x"})");
    // A receipt from the user's own id moves the user's read mark instead of the state of sent
    // messages.
    r.hear(R"({"ev":"receipt","chat":"c2","from":"me","id":"b1","kind":"read"})");
    EXPECT_EQ(r.row(QStringLiteral("c2")).unread, 0);
    // The receipt carries no time, so the mark is taken from the message it names, b1 at 950. The
    // message at 940 below falls under that mark.
    EXPECT_EQ(r.helper->kept()["chats"]["c2"]["read_at"], 950);
    // Nothing older than the mark counts again.
    r.hear(R"({"ev":"message","chat":"c2","id":"b0","ts":940,"from":"u2","text":"late copy"})");
    EXPECT_EQ(r.row(QStringLiteral("c2")).unread, 0);
}

TEST(AccountHelperStoreTest, TypersLastFiveSecondsAndTheSweepStops) {
    // Declared before the store, so the store is both made and destroyed while the fake clock is
    // in place.
    stelvane::FakeClock clock;
    FedStore r("messenger");
    r.hear(R"({"ev":"name","id":"u2","name":"Bo"})");
    r.hear(R"({"ev":"typing","chat":"c1","from":"u2"})");
    r.hear(R"({"ev":"typing","chat":"c1","from":"u9"})");
    r.hear(R"({"ev":"typing","chat":"c1","from":"me"})"); // the user's own
    // u2's name is known from the "name" line. u9 has none and shows as "Someone", and the user's
    // own typing is left out.
    EXPECT_EQ(r.helper->typingIn(QStringLiteral("c1")), (QStringList{QStringLiteral("Bo"), QStringLiteral("Someone")}));
    clock.advance(4000);
    // This renews u2 at 4000, so u2 lasts until 9000. u9 was heard at 0 and runs out at 5000, so
    // at 6000 only Bo is left.
    r.hear(R"({"ev":"typing","chat":"c1","from":"u2"})");
    clock.advance(2000);
    EXPECT_EQ(r.helper->typingIn(QStringLiteral("c1")), QStringList{QStringLiteral("Bo")});
    const int before = r.helper->revision();
    // The clock now stands at 10000, past u2's end. No line was fed in between, so the higher
    // revision comes from the expiry itself.
    clock.advance(4000);
    EXPECT_TRUE(r.helper->typingIn(QStringLiteral("c1")).isEmpty());
    EXPECT_GT(r.helper->revision(), before);
    const int swept = r.helper->revision();
    clock.advance(5000);
    EXPECT_EQ(r.helper->revision(), swept); // stopped
}

TEST(AccountHelperStoreTest, AWorkspaceSignsOutAloneUntilItIsTheLast) {
    // Chat ids start with their workspace's id and a dash. That prefix decides which chats leave
    // with T1.
    FedStore r("slack", Json::parse(R"({"ev":"linked","me":"me","workspaces":[{"id":"T1"},{"id":"T2"}]})"));
    r.hear(R"({"ev":"chat","id":"T1-c","title":"#one","last":10})");
    r.hear(R"({"ev":"chat","id":"T2-c","title":"#two","last":20})");
    r.hear(R"({"ev":"message","chat":"T1-c","id":"m","ts":10,"from":"u","text":"x"})");
    // T1 takes its chats and messages with it, and the padded error is trimmed. T2 remains, so the
    // helper stays ready.
    r.hear(R"({"ev":"unlinked","team":"T1","error":" Admin signed you out "})");
    EXPECT_EQ(r.helper->state(), InboxState::ready);
    EXPECT_EQ(r.helper->error(), QStringLiteral("Admin signed you out"));
    ASSERT_EQ(r.helper->chats().size(), 1);
    EXPECT_EQ(r.helper->chats()[0].id, QStringLiteral("T2-c"));
    EXPECT_FALSE(r.helper->kept()["messages"].contains("T1-c"));
    // T2 was the last workspace, so the whole helper is signed out. This line gives no reason, so
    // a default sentence fills the error.
    r.hear(R"({"ev":"unlinked","team":"T2"})");
    EXPECT_EQ(r.helper->state(), InboxState::signedOut);
    EXPECT_EQ(r.helper->error(), QStringLiteral("Slack signed this session out. Sign in again to carry on."));
}

// Two workspaces are the same as shown when their network and id, name,
// icon, connection and mute agree; the rest may differ.
TEST(AccountHelperStoreTest, WorkspacesAreEqualByWhatTheyShow) {
    FedStore r("slack", Json::parse(R"({"ev":"linked","me":"me","workspaces":[
        {"id":"T1","name":"Acme","domain":"acme","url":"https://acme","icon":"i","me":"u1","my_name":"Ann"}]})"));
    ASSERT_EQ(r.helper->everyWorkspace().size(), 1);
    const InboxWorkspace held = r.helper->everyWorkspace()[0];
    struct Case {
        const char *what;
        std::function<void(InboxWorkspace &)> change;
        bool same;
    };
    const Case cases[] = {
        {"the domain", [](InboxWorkspace &w) { w.domain = QStringLiteral("other"); }, true},
        {"the address", [](InboxWorkspace &w) { w.url = QStringLiteral("https://other"); }, true},
        {"the user's names", [](InboxWorkspace &w) { w.me = w.myName = QStringLiteral("x"); }, true},
        {"the id", [](InboxWorkspace &w) { w.id = QStringLiteral("T2"); }, false},
        {"the network", [](InboxWorkspace &w) { w.network = QStringLiteral("discord"); }, false},
        {"the name", [](InboxWorkspace &w) { w.name = QStringLiteral("Other"); }, false},
        {"the icon", [](InboxWorkspace &w) { w.icon.reset(); }, false},
        {"the connection", [](InboxWorkspace &w) { w.connected = false; }, false},
        {"the mute", [](InboxWorkspace &w) { w.muted = true; }, false},
        {"the mute's end", [](InboxWorkspace &w) { w.mutedUntil = 5; }, false},
    };
    // Every change is made to a fresh copy, so a case differs from the held workspace by its own
    // change alone.
    for (const Case &c : cases) {
        InboxWorkspace other = held;
        c.change(other);
        EXPECT_EQ(other == held, c.same) << c.what;
        // Equal values must hash alike or a set would hold both. Unequal ones may share a hash, so
        // they aren't compared.
        if (c.same) {
            EXPECT_EQ(qHash(other), qHash(held)) << c.what;
        }
    }
    EXPECT_EQ(QSet<InboxWorkspace>({held, held}).size(), 1);
}

TEST(AccountHelperStoreTest, PlacesAndKindsOfChats) {
    FedStore discord("discord");
    discord.hear(R"({"ev":"chat","id":"guild:G1:c9","title":"#general"})");
    // The dash is there on purpose: Discord ids aren't split at it, so "a-b" belongs to no server.
    // In Slack the part before the dash is the workspace, as in "T7-g".
    discord.hear(R"({"ev":"chat","id":"a-b","title":"Ann","group":false})");
    EXPECT_EQ(discord.helper->teamOf(QStringLiteral("guild:G1:c9")), QStringLiteral("G1"));
    EXPECT_EQ(discord.helper->teamOf(QStringLiteral("a-b")), std::nullopt);
    EXPECT_EQ(discord.helper->kindOf(QStringLiteral("guild:G1:c9")), WorkspaceChatKind::channel);
    EXPECT_EQ(discord.helper->kindOf(QStringLiteral("a-b")), WorkspaceChatKind::dm);
    // A chat that was not announced has no kind at all, which differs from falling back to a
    // direct message.
    EXPECT_EQ(discord.helper->kindOf(QStringLiteral("unknown")), std::nullopt);
    FedStore slack("slack");
    slack.hear(R"({"ev":"chat","id":"T7-g","group":true})");
    EXPECT_EQ(slack.helper->teamOf(QStringLiteral("T7-g")), QStringLiteral("T7"));
    EXPECT_EQ(slack.helper->kindOf(QStringLiteral("T7-g")), WorkspaceChatKind::group);
}

TEST(AccountHelperStoreTest, RowsShowTopLevelTextsSnippetsAndTitles) {
    FedStore r("slack");
    // A thread reply stays out of its chat's row.
    r.hear(R"({"ev":"message","chat":"c1","id":"m1","ts":1000,"from":"u2","text":"top"})");
    // The reply at 3000 is the newest in c1, yet the row must still show "top" at 1000.
    r.hear(R"({"ev":"message","chat":"c1","id":"r1","ts":3000,"from":"u2","text":"reply","quote":{"id":"m1"}})");
    // The helper's snippet is newer than anything held.
    r.hear(R"({"ev":"chat","id":"c2","title":"Two","last":5000,"snippet":" later ","snippet_mine":true})");
    r.hear(R"({"ev":"message","chat":"c2","id":"m2","ts":4000,"from":"u2","text":"old"})");
    // A message with media and no text needs words for its row, here "Photo" from the image type.
    r.hear(R"({"ev":"message","chat":"c3","id":"p1","ts":100,"from":"u2","media":[{"mime":"image/png","pointer":{"k":1}}]})");
    // Without a title the row is named after its member, "Cy". d2 below has neither, so it gets
    // the service's general name.
    r.hear(R"({"ev":"chat","id":"d1","members":[{"id":"u5","name":"Cy"}]})");
    r.hear(R"({"ev":"chat","id":"d2"})");
    struct Case {
        const char *chat;
        const char *title;
        const char *last;
        qint64 at;
        bool mine;
    };
    for (const Case &c : {Case{"c1", "Slack chat", "top", 1000, false}, Case{"c2", "Two", "later", 5000, true},
                          Case{"c3", "Slack chat", "Photo", 100, false}, Case{"d1", "Cy", "", 0, false},
                          Case{"d2", "Slack chat", "", 0, false}}) {
        SCOPED_TRACE(c.chat);
        const InboxChat row = r.row(QString::fromUtf8(c.chat));
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.last, QString::fromUtf8(c.last));
        EXPECT_EQ(row.at.toMSecsSinceEpoch(), c.at);
        EXPECT_EQ(row.mine, c.mine);
    }
    // In Slack the quoted id makes the message part of that thread. The Messenger test below has
    // the same kind of quote and no thread.
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1"))[1].thread, QStringLiteral("m1"));
    // Rows run from newest to oldest, so c2 at 5000 leads although c1 was heard first.
    EXPECT_EQ(r.helper->chats()[0].id, QStringLiteral("c2"));
}

TEST(AccountHelperStoreTest, QuotesNameTheUserAndSayWhatTheMediaWas) {
    FedStore r("messenger");
    r.hear(R"({"ev":"message","chat":"c1","id":"o1","ts":100,"mine":true,"text":"mine"})");
    r.hear(R"({"ev":"message","chat":"c1","id":"v1","ts":150,"from":"u2","media":[{"mime":"audio/ogg","pointer":{"v":1}}]})");
    r.hear(R"({"ev":"message","chat":"c1","id":"q1","ts":200,"from":"u2","text":"a","quote":{"id":"o1"}})");
    // v1 has no text to quote, so the quote says what its media was.
    r.hear(R"({"ev":"message","chat":"c1","id":"q2","ts":300,"from":"u2","text":"b","quote":{"id":"v1"}})");
    // The quoted message isn't held, so the type and the name carried by the quote itself are
    // used, the name trimmed.
    r.hear(R"({"ev":"message","chat":"c1","id":"q3","ts":400,"from":"u2","text":"c",
               "quote":{"id":"gone","mime":"video/mp4","name":" Dee "}})");
    const auto messages = r.helper->messagesOf(QStringLiteral("c1"));
    // The times give the order o1, v1, q1, q2, q3. The indexes below rely on it.
    ASSERT_EQ(messages.size(), 5);
    EXPECT_EQ(messages[2].quoteFrom, QStringLiteral("You"));
    EXPECT_EQ(messages[2].quoteText, QStringLiteral("mine"));
    EXPECT_EQ(messages[2].replyTo, QStringLiteral("o1"));
    EXPECT_EQ(messages[3].quoteText, QStringLiteral("Voice message"));
    EXPECT_EQ(messages[4].quoteText, QStringLiteral("Video"));
    EXPECT_EQ(messages[4].quoteFrom, QStringLiteral("Dee"));
    EXPECT_EQ(messages[1].media[0].kind, QStringLiteral("audio"));
    EXPECT_EQ(messages[4].thread, std::nullopt); // no threads here
}

} // namespace
} // namespace quorvel
