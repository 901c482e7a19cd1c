// Signal over the stand-in helper: start and linking, events into chats and
// messages, the kept file, the user's actions, files, groups and sign-out.

#include "quorvel_messaging/inbox/signal/signal.h"

#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/helper_store.h"

#include "helper_rig.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QFileInfo>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::answerLine;
using testing::NetworkDesk;
using testing::soonTrue;

// Key passed to the desk for the script, the folder, the recorded requests and the kept file, so
// all four refer to the same network.
const QString kSignal = QStringLiteral("signal");

// Builds what the helper writes when asked for its status: the answer first, then the events in
// the order given. With no argument the result is just the linked answer. The account it names is
// "+15550001" with the aci "me", which later expectations about the user's own messages rely on.
Json linkedStatus(Json events = Json::array()) {
    Json lines = Json::array({answerLine(Json{{"linked", true}, {"number", "+15550001"}, {"aci", "me"}})});
    for (const Json &e : events)
        lines.push_back(e);
    return lines;
}

// A plain received text without name, group or mine, which tests add where they need them. The
// timestamp also becomes the message's id, so 1000 is later found as "1000".
Json said(const char *chat, const char *from, qint64 ts, const char *text) {
    return Json{{"ev", "message"}, {"chat", chat}, {"from", from}, {"ts", ts}, {"text", text}};
}

// Scripts the helper before starting Signal, because the status request made by the start is
// already answered from that script. The wait covers the start itself and not the events after the
// answer, so callers still poll for chats and messages. The desk has to outlive the returned
// object, since Signal is given the desk's app; the tests declare the desk first for that reason.
std::unique_ptr<Signal> startSignal(NetworkDesk &d, const Json &on) {
    d.script(kSignal, Json{{"on", on}});
    auto net = std::make_unique<Signal>(Signal::Deps{nullptr, d.desk.path(), {}});
    waitFor(net->start(&d.app), 20000);
    return net;
}

// Returns a pointer into the caller's list, or null when no chat has that id. Pass a list held in
// a variable, not the temporary from chats(), or the pointer dangles once the statement ends.
const InboxChat *chatNamed(const QList<InboxChat> &chats, const QString &id) {
    for (const InboxChat &c : chats)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Checks how the helper is launched, then the first chat in memory, then its copy on disk, and
// last that a second Signal on the same folder finds it again.
TEST(SignalTest, StartsItsHelperPlainAndKeepsTheChatsInOrder) {
    NetworkDesk d;
    Json first = said("ann", "ann", 1000, "hi");
    first["name"] = "Ann";
    auto net = startSignal(d, Json{{"status", linkedStatus(Json::array({first}))}});
    // The state and the chat come from separate lines of the helper, so both are polled together.
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready && net->chats().size() == 1; }));
    EXPECT_EQ(net->account(), QStringLiteral("+15550001"));
    const QString dir = d.dir(kSignal);
    EXPECT_EQ(d.lines(dir + QStringLiteral("/argv.txt")), (QStringList{QStringLiteral("--dir"), dir}));
    for (const QString &line : d.lines(dir + QStringLiteral("/env.txt")))
        EXPECT_FALSE(line.startsWith(QStringLiteral("STELVANE_SEAL="))) << line.toStdString();
    // Stops the test here if nothing was asked, because first() on an empty list is undefined.
    ASSERT_FALSE(d.asked(kSignal).isEmpty());
    // Comparing the raw bytes pins the key order as well as the values: ids start at 1, "id" comes
    // before "op", and status is the very first request.
    EXPECT_EQ(stelvane::dumpJson(d.asked(kSignal).first()), QByteArray(R"({"id":1,"op":"status"})"));

    const InboxChat chat = net->chats().first();
    EXPECT_EQ(chat.title, QStringLiteral("Ann"));
    EXPECT_EQ(chat.last, QStringLiteral("hi"));
    EXPECT_EQ(chat.unread, 1);
    // The file is written some time after the chat shows in memory, so it needs a wait of its own.
    ASSERT_TRUE(soonTrue([&] { return d.kept(kSignal).has_value(); }));
    const Json kept = *d.kept(kSignal);
    // The expected order is not alphabetical, so this holds only while Json keeps keys in the
    // order they were inserted.
    QStringList keys;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // The kept parts in order, then the file's check.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("chats"), QStringLiteral("messages"), QStringLiteral("names"),
                                 QStringLiteral("numbers"), QStringLiteral("groups"), QStringLiteral("ck")}));
    EXPECT_EQ(kept["chats"]["ann"]["unread"], 1);

    // A later run reads the kept chats back.
    auto again = startSignal(d, Json{{"status", Json::array({answerLine(Json{{"linked", false}})})}});
    // A status of not linked signs the account out but leaves the kept chats in place, unlike
    // signOut() and an unlink asked for by the user, which empty them.
    EXPECT_EQ(again->state(), InboxState::signedOut);
    ASSERT_EQ(again->messagesOf(QStringLiteral("ann")).size(), 1);
    EXPECT_EQ(again->chats().first().title, QStringLiteral("Ann"));
}

// Runs on a fake clock, so the write delay and the answer timeout are checked to the millisecond.
// The waits inside soonTrue let the event loop run while the fake time stands still. The clock is
// created before Signal so that it is already in place when the first timer is set.
TEST(SignalTest, FiftyEventsAreOneWriteAndAnUnansweredSendFailsAfter75Seconds) {
    stelvane::FakeClock clock;
    NetworkDesk d;
    Json events = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json e = said("ann", "ann", 1000 + i, "m");
        e["name"] = "Ann";
        events.push_back(e);
    }
    auto net = startSignal(d, Json{{"status", linkedStatus(events)}, {"send", "hang"}});
    // All fifty messages must be in before the clock moves, otherwise late ones could ask for a
    // second write and spoil the count.
    ASSERT_TRUE(soonTrue([&] { return net->messagesOf(QStringLiteral("ann")).size() == 50; }));
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready; }));
    const QString kept = d.dir(kSignal) + QStringLiteral("/chats.json");
    // The write is due 2000 ms after it was asked for: at 1999 there is no file, and one more
    // millisecond brings it.
    clock.advance(1999);
    EXPECT_FALSE(soonTrue([&] { return QFile::exists(kept); }, 300));
    clock.advance(1);
    ASSERT_TRUE(soonTrue([&] { return QFile::exists(kept); }));
    // Removing the file makes a second write visible. If the fifty events had queued more than
    // one, the file would come back during the next 30 seconds of fake time.
    ASSERT_TRUE(QFile::remove(kept));
    clock.advance(30000);
    EXPECT_FALSE(soonTrue([&] { return QFile::exists(kept); }, 300));

    bool sent = false;
    auto sending = [&]() -> QCoro::Task<void> {
        co_await net->send(QStringLiteral("ann"), QStringLiteral("hello"));
        sent = true;
    }();
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kSignal, QStringLiteral("send")).isEmpty(); }));
    // The message is in the chat before the helper answers, marked as sending, and later changes
    // to failed in place.
    EXPECT_EQ(net->messagesOf(QStringLiteral("ann")).last().state, QStringLiteral("sending"));
    // The timeout counts from the request, not from the start of the test: 74999 ms leave the send
    // waiting and the next one ends it. The clock must not move before the request is seen, or the
    // span measured would be shorter.
    clock.advance(74999);
    EXPECT_FALSE(soonTrue([&] { return sent; }, 200));
    clock.advance(1);
    ASSERT_TRUE(soonTrue([&] { return sent; }));
    EXPECT_EQ(net->messagesOf(QStringLiteral("ann")).last().state, QStringLiteral("failed"));
    // The failure does not come out of send() as an exception; it is left in error() and in the
    // message's state.
    EXPECT_EQ(net->error(), QStringLiteral("Bad state: Signal took too long to answer"));
}

// Calls signalMentions directly with a name lookup, so no helper is started. It returns the text
// to show along with each mention's place in that text, not in the one received.
TEST(SignalTest, MentionsReadAsNamesWithTheirPlaces) {
    // U+FFFC, the Unicode object replacement character, stands in the text where a mention belongs
    // and is replaced by the written name.
    const QString fffc(QChar(0xFFFC));
    // Knows one person and pads the name with spaces, so "@Ann" in the results also shows the
    // trimming. Anyone else falls back to "@Someone".
    const auto names = [](const QString &aci) -> std::optional<QString> {
        if (aci == QLatin1String("a"))
            return QStringLiteral(" Ann ");
        return std::nullopt;
    };
    struct Case {
        QString text;
        Json mentions;
        QString shown;
        QList<InboxMention> expected;
    };
    // In the first case one placeholder at 3 becomes "@Someone", giving start 3 and length 8. In
    // the second, "@Ann" puts four characters where one stood, so the mention received at 6 moves
    // by three to 9. In the third the range covers real text instead of a placeholder: "bob" stays
    // as written, with its place and length. In the fourth the text is four long, so 2 plus 9 runs
    // past the end, and the range of two at 0 is dropped because the one before it already holds
    // that place.
    const QList<Case> cases{
        {QStringLiteral("hi ") + fffc + QStringLiteral("!"),
         Json::array({{{"start", 3}, {"length", 1}, {"aci", "x"}}}),
         QStringLiteral("hi @Someone!"),
         {{3, 8, QStringLiteral("x"), {}}}},
        // Sorted by start; later offsets move with the written names.
        {fffc + QStringLiteral(" and ") + fffc,
         Json::array({{{"start", 6}, {"length", 1}, {"aci", "x"}}, {{"start", 0}, {"length", 1}, {"aci", "a"}}}),
         QStringLiteral("@Ann and @Someone"),
         {{0, 4, QStringLiteral("a"), {}}, {9, 8, QStringLiteral("x"), {}}}},
        {QStringLiteral("hey bob"),
         Json::array({{{"start", 4}, {"length", 3}, {"aci", "b"}}}),
         QStringLiteral("hey bob"),
         {{4, 3, QStringLiteral("b"), {}}}},
        // Negative, empty, past the end, without a person, overlapping.
        {fffc + QStringLiteral("xyz"),
         Json::array({{{"start", -1}, {"length", 1}, {"aci", "a"}},
                      {{"start", 1}, {"length", 0}, {"aci", "a"}},
                      {{"start", 2}, {"length", 9}, {"aci", "a"}},
                      {{"start", 1}, {"length", 1}},
                      {{"start", 0}, {"length", 1}, {"aci", "a"}},
                      {{"start", 0}, {"length", 2}, {"aci", "x"}},
                      "not a range"}),
         QStringLiteral("@Annxyz"),
         {{0, 4, QStringLiteral("a"), {}}}},
        {QStringLiteral("plain"), Json(), QStringLiteral("plain"), {}},
    };
    for (const Case &c : cases) {
        const SignalShown shown = signalMentions(c.text, c.mentions, names);
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_EQ(shown.mentions, c.expected) << c.shown.toStdString();
    }
}

// Reactions arrive as a map from person to emoji, one for each person, and are turned into counts
// for each emoji. The result follows the order in which each emoji first appears, so Json must
// keep its insertion order here too.
TEST(SignalTest, ReactionsCountPerEmojiAndMarkTheUsers) {
    const QString up = QString::fromUtf8("\xF0\x9F\x91\x8D");
    const QString heart = QString::fromUtf8("\xE2\x9D\xA4");
    struct Case {
        Json reactions;
        std::optional<QString> me;
        QList<InboxReaction> expected;
    };
    // An empty person means the user, which is why the heart is marked as the user's own even
    // though the aci is unknown. In the second case "me" and "y" chose the same emoji: the count
    // is 2 and it is marked, but it comes after the heart, which "x" put first. A null map gives
    // an empty list.
    const QList<Case> cases{
        {Json{{"a", up.toStdString()}, {"b", up.toStdString()}, {"", heart.toStdString()}},
         std::nullopt,
         {{up, 2, false}, {heart, 1, true}}},
        {Json{{"x", heart.toStdString()}, {"me", up.toStdString()}, {"y", up.toStdString()}},
         QStringLiteral("me"),
         {{heart, 1, false}, {up, 2, true}}},
        {Json(), QStringLiteral("me"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(signalReactions(c.reactions, c.me), c.expected);
}

// Sends one long run of events through a single start and then checks the end result, so what is
// expected for a message often depends on several lines of the list.
TEST(SignalTest, EventsMakeChatsAndMessagesInOrder) {
    NetworkDesk d;
    Json ann = said("ann", "ann", 2000, "two");
    ann["name"] = "Ann";
    // Has no sender: the user's own message takes the linked aci, "me", as its from.
    Json mine{{"ev", "message"}, {"chat", "ann"}, {"mine", true}, {"ts", 3000}, {"text", "mine"}};
    Json g1 = said("g1", "bob", 5000, "a");
    g1["group"] = true;
    g1["name"] = "Bob";
    // Same chat and same timestamp as the one before but another sender. Both must stay, so a
    // timestamp alone does not make a message a repeat.
    Json g2 = said("g1", "cy", 5000, "b");
    g2["group"] = true;
    // This picture and the voice message below have no text, so the chat's last line has to come
    // from the mime type.
    Json pic{{"ev", "message"}, {"chat", "pic"}, {"from", "pic"}, {"name", "P"}, {"ts", 500},
             {"media", Json::array({{{"mime", "image/png"}, {"pointer", {{"key", "k"}}}}})}};
    Json voice{{"ev", "message"}, {"chat", "voice"}, {"from", "v"}, {"name", "V"}, {"ts", 400},
               {"media", Json::array({{{"mime", "audio/ogg"}, {"pointer", {{"key", "v"}}}}})}};
    const std::string up = "\xF0\x9F\x91\x8D";
    // The order matters, since receipts, edits, reactions and deletions act on messages told
    // earlier. The late "delivered" must not take the state back from "read". The first edit has
    // the same text and leaves no version behind; the second keeps "two" as the earlier one. The
    // removal names another emoji than bob's, so his reaction stays.
    const Json events = Json::array({
        ann,
        said("ann", "ann", 1000, "one"), // older: put in its place
        said("ann", "ann", 2000, "two"), // told twice
        mine,
        said("ann", "ann", 1500, "gone"),
        {{"ev", "receipt"}, {"kind", "read"}, {"ts", {3000}}},
        {{"ev", "receipt"}, {"kind", "delivered"}, {"ts", {3000}}},
        {{"ev", "edited"}, {"chat", "ann"}, {"target_ts", 2000}, {"text", "two"}},
        {{"ev", "edited"}, {"chat", "ann"}, {"target_ts", 2000}, {"text", "2"}},
        {{"ev", "reaction"}, {"chat", "ann"}, {"target_ts", 1000}, {"from", "bob"}, {"emoji", up}},
        {{"ev", "reaction"}, {"chat", "ann"}, {"target_ts", 1000}, {"from", "bob"}, {"emoji", "x"}, {"remove", true}},
        {{"ev", "deleted"}, {"chat", "ann"}, {"target_ts", 1500}},
        g1,
        g2,
        said("zed", "zed", 6000, "?"),
        pic,
        voice,
        {{"ev", "message"}, {"chat", "ann"}, {"from", "ann"}, {"ts", "x"}}, // wrong kind: dropped
        {{"ev", "message"}, {"chat", "nots"}, {"from", "n"}, {"name", "N"}, {"text", "now"}},
    });
    // Taken before the start because the last message has no timestamp and is given the current
    // time; the check further down puts it between this moment and now.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto net = startSignal(d, Json{{"status", linkedStatus(events)}});
    // "nots" belongs to the last event, so once it is there the ones before it have been handled
    // and no further waits are needed for them.
    ASSERT_TRUE(soonTrue([&] { return net->messagesOf(QStringLiteral("nots")).size() == 1; }));

    QStringList ids;
    for (const InboxMessage &m : net->messagesOf(QStringLiteral("ann")))
        ids.append(m.id);
    // 1000 came after 2000 but stands before it, the repeated 2000 is there once, and the deleted
    // 1500 is gone.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("3000")}));
    const auto annMessages = net->messagesOf(QStringLiteral("ann"));
    EXPECT_EQ(annMessages[1].text, QStringLiteral("2"));
    EXPECT_TRUE(annMessages[1].edited);
    EXPECT_EQ(annMessages[1].versions, QStringList{QStringLiteral("two")});
    EXPECT_EQ(annMessages[0].reactions, (QList<InboxReaction>{{QString::fromStdString(up), 1, false}}));
    // Index 2 is the user's message of 3000, the one both receipts named.
    EXPECT_EQ(net->kept()["messages"]["ann"][2]["state"], "read");
    EXPECT_EQ(annMessages[2].from, QStringLiteral("me"));

    const QList<InboxChat> chats = net->chats();
    QStringList order;
    for (const InboxChat &c : chats)
        order.append(c.id);
    // Newest message first: the current time, 6000, 5000, 3000, 500, 400. For "ann" it is the
    // user's own 3000 that counts, not the last event about the chat.
    EXPECT_EQ(order, (QStringList{QStringLiteral("nots"), QStringLiteral("zed"), QStringLiteral("g1"),
                                  QStringLiteral("ann"), QStringLiteral("pic"), QStringLiteral("voice")}));
    // Messages 2000, 1000 and 1500 each added one. The repeat added nothing, and deleting 1500 did
    // not take its count back.
    EXPECT_EQ(chatNamed(chats, QStringLiteral("ann"))->unread, 3); // mine raised none
    EXPECT_TRUE(chatNamed(chats, QStringLiteral("ann"))->mine);
    // The name in a group message belongs to the sender, so "Bob" shows up on the message while
    // the chat keeps the fallback title.
    EXPECT_EQ(chatNamed(chats, QStringLiteral("g1"))->title, QStringLiteral("Signal group"));
    EXPECT_TRUE(chatNamed(chats, QStringLiteral("g1"))->group);
    EXPECT_EQ(chatNamed(chats, QStringLiteral("zed"))->title, QStringLiteral("Signal contact"));
    EXPECT_EQ(chatNamed(chats, QStringLiteral("pic"))->last, QStringLiteral("Photo"));
    EXPECT_EQ(chatNamed(chats, QStringLiteral("voice"))->last, QStringLiteral("Voice message"));
    const auto group = net->messagesOf(QStringLiteral("g1"));
    ASSERT_EQ(group.size(), 2);
    EXPECT_EQ(group[0].sender, QStringLiteral("Bob"));
    const qint64 at = net->messagesOf(QStringLiteral("nots")).first().at.toMSecsSinceEpoch();
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentMSecsSinceEpoch());

    // The unnamed one-to-one chat's person is asked for once; groups never.
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kSignal, QStringLiteral("who")).isEmpty(); }));
    // A plain pause: the condition is never true, so this runs its full time and gives a second
    // request the chance to appear before they are counted.
    soonTrue([] { return false; }, 300);
    const auto who = d.asked(kSignal, QStringLiteral("who"));
    ASSERT_EQ(who.size(), 1);
    EXPECT_EQ(who[0]["aci"], "zed");
}

// Each row scripts a status and, where needed, the answer to the link request with the events
// after it, then names the state, error, account and link address that must result.
TEST(SignalTest, LinkingFollowsTheHelpersEvents) {
    struct Case {
        const char *what;
        Json status;
        bool begin;
        Json link;
        InboxState state;
        std::optional<QString> error;
        std::optional<QString> account;
        std::optional<QString> url;
    };
    // "linked" is a string here, not true, and must count as not linked; otherwise these rows
    // would begin out of the wrong state.
    const Json notLinked = answerLine(Json{{"linked", "yes"}});
    // In the first row the account is an empty string and not absent: linked with an unknown
    // number differs from having no account. The address stays set only in the row still waiting
    // for its scan. A link_failed event without text gets a general message, while a refusal
    // carries the helper's own words after "Bad state: ".
    const QList<Case> cases{
        {"qr, then linked with an empty number",
         Json::array({notLinked}), true,
         Json::array({answerLine(Json()), {{"ev", "qr"}, {"url", "sgnl://a"}}, {{"ev", "linked"}, {"number", ""}, {"aci", "me"}}}),
         InboxState::ready, std::nullopt, QString(), std::nullopt},
        {"qr only",
         Json::array({notLinked}), true,
         Json::array({answerLine(Json()), {{"ev", "qr"}, {"url", "sgnl://a"}}}),
         InboxState::signingIn, std::nullopt, std::nullopt, QStringLiteral("sgnl://a")},
        {"link failed without a word",
         Json::array({notLinked}), true,
         Json::array({answerLine(Json()), {{"ev", "qr"}, {"url", "sgnl://a"}}, {{"ev", "link_failed"}}}),
         InboxState::signedOut, QStringLiteral("Linking did not finish. Try again."), std::nullopt, std::nullopt},
        {"link refused",
         Json::array({notLinked}), true,
         Json::array({{{"id", "$id"}, {"ok", false}, {"error", "no room"}}}),
         InboxState::signedOut, QStringLiteral("Bad state: no room"), std::nullopt, std::nullopt},
        {"unlinked while ready",
         linkedStatus(Json::array({{{"ev", "unlinked"}}})), false, Json(),
         InboxState::signedOut, QStringLiteral("Signal removed this device. Link it again to carry on."),
         std::nullopt, std::nullopt},
        {"a null status", Json::array({answerLine(Json())}), false, Json(),
         InboxState::signedOut, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new desk for each row, so that the count of link requests starts from zero and no kept
        // file carries over.
        NetworkDesk d;
        Json on{{"status", c.status}};
        // Rows that do not begin a link leave it out of the script.
        if (!c.link.is_null())
            on["link"] = c.link;
        auto net = startSignal(d, on);
        if (c.begin) {
            waitFor(net->begin(), 20000);
            ASSERT_EQ(d.asked(kSignal, QStringLiteral("link")).size(), 1);
            EXPECT_EQ(d.asked(kSignal, QStringLiteral("link"))[0]["name"], "Stelvane");
            // The helper reads "id" and "op" before the arguments.
            EXPECT_EQ(testing::keysOf(d.asked(kSignal, QStringLiteral("link"))[0]), "id,op,name");
        }
        // State and error are polled as a pair, so a passing state that happens to match early is
        // not taken for the result. Account and address are read once the pair holds.
        EXPECT_TRUE(soonTrue([&] { return net->state() == c.state && net->error() == c.error; }, 5000));
        EXPECT_EQ(net->account(), c.account);
        EXPECT_EQ(net->linkUrl(), c.url);
    }
}

// Thirty group messages with timestamps 1 to 30, odd ones from "a" and even ones from "b", make
// both the limit of twenty and the split by author visible.
TEST(SignalTest, MarkReadCoversTheNewestTwentyByAuthor) {
    NetworkDesk d;
    Json events = Json::array();
    for (int i = 1; i <= 30; ++i) {
        Json e = said("g", i % 2 ? "a" : "b", i, "m");
        e["group"] = true;
        events.push_back(e);
    }
    auto net = startSignal(d, Json{{"status", linkedStatus(events)}});
    // Waits for all thirty, since marking earlier would cover fewer messages and change the lists
    // below.
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready && !net->chats().isEmpty() &&
                                      net->chats().first().unread == 30; }));
    waitFor(net->markRead(QStringLiteral("g")), 20000);
    // The whole chat counts as read here, even though the helper is told about just the newest
    // twenty.
    EXPECT_EQ(net->chats().first().unread, 0);
    const auto reads = d.asked(kSignal, QStringLiteral("read"));
    // Twenty messages, 30 down to 11, go out as one request for each author with ten timestamps
    // each. The author of the newest message comes first, and within a request the newest
    // timestamp does.
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0]["author"], "b"); // the newest, 30, is b's
    EXPECT_EQ(reads[0]["ts"], Json::array({30, 28, 26, 24, 22, 20, 18, 16, 14, 12}));
    EXPECT_EQ(reads[1]["ts"], Json::array({29, 27, 25, 23, 21, 19, 17, 15, 13, 11}));
    // With nothing unread left, marking again must not send the receipts a second time.
    waitFor(net->markRead(QStringLiteral("g")), 20000);
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("read")).size(), 2);
}

// A file whose sending is answered only after the account was unlinked
// brings no chat back to the signed-out list or the kept file.
TEST(SignalTest, AFileAnsweredAfterUnlinkingPutsNothingBack) {
    NetworkDesk d;
    auto net = startSignal(d, Json{{"status", linkedStatus()},
                                   {"send_media", {{"hold", Json::array({answerLine(Json{{"ts", 5000}})})}}}});
    // The held answer comes after the next request: the unlink, once the
    // people and groups of the sign-in were asked.
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kSignal, QStringLiteral("groups")).isEmpty(); }));
    QTemporaryDir source;
    QFile f(source.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpg");
    f.close();
    // Started but not waited for: its answer is held back until another request comes, so waiting
    // here would block the sign-out that has to release it.
    auto sending = net->sendFiles(QStringLiteral("ann"), {f.fileName()}, QString(), false, false);
    // Makes sure the file request is already with the helper, so that the unlink is the request
    // that follows it.
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kSignal, QStringLiteral("send_media")).isEmpty(); }));
    waitFor(net->signOut(), 40000);
    // The send still has to finish by itself after the account has gone; the checks below are made
    // when its late answer has been dealt with.
    waitFor(std::move(sending), 20000);
    EXPECT_TRUE(net->chats().isEmpty());
    EXPECT_TRUE(net->messagesOf(QStringLiteral("ann")).isEmpty());
    // A sent file's copy is named from the answer's timestamp and the file's place in the list,
    // here 5000 and 0.
    EXPECT_FALSE(QFile::exists(d.dir(kSignal) + QStringLiteral("/files/sent-5000-0.jpg")));
}

// A picture whose download comes only after unlinking is not kept: no path
// is given, the files folder the sign-out removed stays gone, and no error
// is shown for the account that left.
TEST(SignalTest, ADownloadThatComesAfterUnlinkingIsNotKept) {
    NetworkDesk d;
    Json m = said("ann", "ann", 1000, "");
    m["name"] = "Ann";
    m["media"] = Json::array({{{"mime", "image/jpeg"}, {"name", "p.jpg"}, {"size", 3}, {"pointer", {{"key", "k"}}}}});
    auto net = startSignal(d, Json{{"status", linkedStatus(Json::array({m}))},
                                   {"download", {{"write", "abc"}, {"hold", Json::array({Json{{"id", "$id"}, {"ok", true}}})}}}});
    // Also waits for the groups request, because any request made after the download would release
    // the held answer before the unlink.
    ASSERT_TRUE(soonTrue([&] {
        return net->state() == InboxState::ready && !net->messagesOf(QStringLiteral("ann")).isEmpty() &&
               !d.asked(kSignal, QStringLiteral("groups")).isEmpty();
    }));
    const qint64 id = net->messagesOf(QStringLiteral("ann")).first().media.first().id;
    // A marker value, so that "finished without a path" can be told from "not finished yet".
    std::optional<QString> got = QStringLiteral("not yet");
    auto fetching = [&]() -> QCoro::Task<void> { got = co_await net->fileOf(id); }();
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kSignal, QStringLiteral("download")).isEmpty(); }));
    waitFor(net->signOut(), 40000);
    ASSERT_TRUE(soonTrue([&] { return got != QStringLiteral("not yet"); }));
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(net->error().has_value()) << net->error().value_or(QString()).toStdString();
    // Writing the late file could have created the folder again, so the folder itself is checked
    // and not just the picture.
    EXPECT_FALSE(QDir(d.dir(kSignal) + QStringLiteral("/files")).exists());
}

// Follows texts, a reply and files from the call through the request the helper receives to the
// message left in the chat.
TEST(SignalTest, SendsRepliesAndFilesAsTheHelperExpects) {
    NetworkDesk d;
    auto net = startSignal(d, Json{{"status", linkedStatus()},
                                   {"send", Json::array({answerLine(Json{{"ts", 7777}})})},
                                   {"send_media", Json::array({answerLine(Json{{"ts", 9000}})})}});
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready; }));
    // Text made of spaces is empty after trimming, so no request goes out and no message appears.
    waitFor(net->send(QStringLiteral("ann"), QStringLiteral("   ")), 20000);
    EXPECT_TRUE(d.asked(kSignal, QStringLiteral("send")).isEmpty());
    waitFor(net->send(QStringLiteral("ann"), QStringLiteral("  hi  ")), 20000);
    const auto sends = d.asked(kSignal, QStringLiteral("send"));
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0]["text"], "hi");
    ASSERT_EQ(net->messagesOf(QStringLiteral("ann")).size(), 1);
    // The id is the timestamp the helper answered with, which is what later receipts and edits
    // refer to.
    EXPECT_EQ(net->messagesOf(QStringLiteral("ann"))[0].id, QStringLiteral("7777"));
    EXPECT_EQ(net->messagesOf(QStringLiteral("ann"))[0].state, QStringLiteral("sent"));

    // No message 1234 is in this chat. The reply is still sent, with the id turned into a number,
    // but the author and the quoted text stay empty.
    waitFor(net->reply(QStringLiteral("ann"), QStringLiteral("1234"), QStringLiteral("re")), 20000);
    const auto reply = d.asked(kSignal, QStringLiteral("send")).last();
    EXPECT_EQ(reply["quote"], (Json{{"ts", 1234}, {"author", ""}}));
    EXPECT_EQ(net->messagesOf(QStringLiteral("ann")).last().quoteText, QString());

    QTemporaryDir source;
    QStringList paths;
    // Each QFile closes at the end of its round, so the bytes are on disk before sendFiles reads
    // them.
    for (const char *name : {"a.png", "song.MP3", "c.zip"}) {
        QFile f(source.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        paths.append(f.fileName());
    }
    waitFor(net->sendFiles(QStringLiteral("ann"), paths, QStringLiteral("look"), false, false), 20000);
    const auto media = d.asked(kSignal, QStringLiteral("send_media"));
    // One request goes out for each file, and the caption travels with the last one.
    ASSERT_EQ(media.size(), 3);
    EXPECT_EQ(media[0]["text"], "");
    EXPECT_EQ(media[1]["text"], "");
    EXPECT_EQ(media[2]["text"], "look");
    // The name keeps its capitals for the receiver, while the type lookup and the stored copy's
    // extension use lower case: "song.MP3" gives audio/mpeg and "sent-9000-1.mp3".
    EXPECT_EQ(media[1]["name"], "song.MP3");
    EXPECT_EQ(media[1]["mime"], "audio/mpeg");
    EXPECT_EQ(media[2]["mime"], "application/octet-stream");
    const QString files = d.dir(kSignal) + QStringLiteral("/files/");
    // All three copies carry the timestamp 9000, so the position 0 to 2 is what keeps their names
    // apart.
    for (const char *copy : {"sent-9000-0.png", "sent-9000-1.mp3", "sent-9000-2.zip"})
        EXPECT_TRUE(QFile::exists(files + QString::fromLatin1(copy))) << copy;
    const InboxMessage last = net->messagesOf(QStringLiteral("ann")).last();
    ASSERT_EQ(last.media.size(), 1);
    EXPECT_EQ(last.media[0].path, files + QStringLiteral("sent-9000-2.zip"));
}

// The type comes from the extension, whatever its case, and falls back to application/octet-stream
// when it is unknown or absent. The voice flag turns .ogg into audio/mp4 but leaves .mp3 as it is.
// Backslashes in a path do not disturb the lookup.
TEST(SignalTest, FilesAreSentWithTheirTypes) {
    struct Case {
        const char *path;
        bool voice;
        const char *mime;
    };
    for (const Case &c : {Case{"x.mp3", true, "audio/mpeg"}, Case{"x.ogg", true, "audio/mp4"},
                          Case{"a\\b\\y.m4a", false, "audio/mp4"}, Case{"y.zip", false, "application/octet-stream"},
                          Case{"y.JPG", false, "image/jpeg"}, Case{"clip.mov", false, "video/quicktime"},
                          Case{"noext", false, "application/octet-stream"}})
        EXPECT_EQ(signalMimeOf(QString::fromLatin1(c.path), c.voice), QString::fromLatin1(c.mime)) << c.path;
}

// One message carries three attachments for three outcomes: a download that comes up short, a path
// supplied by the sender, and a complete file.
TEST(SignalTest, DownloadsStayInItsFolderAndComeWhole) {
    NetworkDesk d;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("secret.txt"));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret");
    f.close();
    // Announces ten bytes while the script writes the three of "abc", and its name tries to climb
    // out of the folder.
    const Json shortOne{{"mime", "image/jpeg"}, {"name", "x.jpg/../../evil"}, {"size", 10}, {"pointer", {{"key", "k1"}}}};
    // Points at a real file outside the files folder. The file exists, so a missing result below
    // cannot be explained by a wrong path.
    const Json local{{"mime", "text/plain"}, {"local", outside.toStdString()}, {"pointer", {{"id", "p2"}}}};
    // Announces exactly the three bytes the script writes, so this one passes the size check.
    const Json whole{{"mime", "image/jpeg"}, {"name", "ok.JPG"}, {"size", 3}, {"pointer", {{"key", "k3"}}}};
    Json m = said("ann", "ann", 1000, "");
    m["name"] = "Ann";
    m["media"] = Json::array({shortOne, local, whole});
    auto net = startSignal(d, Json{{"status", linkedStatus(Json::array({m}))}, {"download", {{"write", "abc"}}}});
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready && !net->messagesOf(QStringLiteral("ann")).isEmpty(); }));
    const auto items = net->messagesOf(QStringLiteral("ann")).first().media;
    ASSERT_EQ(items.size(), 3);
    const QString files = d.dir(kSignal) + QStringLiteral("/files");

    // Three bytes of ten: nothing is kept, and the bad name gave no extension.
    const auto cut = waitFor(net->fileOf(items[0].id), 20000);
    EXPECT_FALSE(cut.has_value());
    EXPECT_TRUE(net->error().has_value());
    ASSERT_EQ(d.asked(kSignal, QStringLiteral("download")).size(), 1);
    // The download goes to a .part file named by the item's own id, so nothing from the received
    // name reaches the path.
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("download"))[0]["path"],
              (files + QStringLiteral("/%1.part").arg(items[0].id)).toStdString());
    // The incomplete .part file has been removed as well, not merely left unreported.
    EXPECT_TRUE(QDir(files).entryList(QDir::Files).isEmpty());

    // A received "local" path is not served.
    EXPECT_FALSE(waitFor(net->fileOf(items[1].id), 20000).has_value());
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("download")).size(), 1);

    // Two asks while it runs share one download; then it is on disk.
    std::optional<QString> a, b;
    int done = 0;
    // Held in a variable because both coroutines go on using its captures after they have been
    // suspended.
    auto one = [&](std::optional<QString> &into) -> QCoro::Task<void> {
        into = co_await net->fileOf(items[2].id);
        ++done;
    };
    auto first = one(a);
    auto second = one(b);
    ASSERT_TRUE(soonTrue([&] { return done == 2; }));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    // The finished file has the item's id and the lower-case extension of "ok.JPG"; the .part
    // ending is gone.
    EXPECT_EQ(*a, files + QStringLiteral("/%1.jpg").arg(items[2].id));
    EXPECT_EQ(QFileInfo(*a).size(), 3);
    // One request for the short file and one shared by the two callers make two. The later call is
    // answered from disk and leaves the count there.
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("download")).size(), 2);
    EXPECT_EQ(waitFor(net->fileOf(items[2].id), 20000), a);
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("download")).size(), 2);
}

// Reads a group's details, renames it, tries to block it and then leaves it, checking each time
// what was asked and what remains.
TEST(SignalTest, GroupsChangeAndAMissingAnswerLeavesThemBe) {
    NetworkDesk d;
    // The blank title and the four people each take another path to a shown name: a trimmed name,
    // a trimmed number, the general fallback, and for "bob" the name learned from his message.
    const Json group{{"id", "g1"}, {"title", "  "}, {"admin", false}, {"edit_info", "admins"}, {"add_members", "members"},
                     {"people", Json::array({{{"aci", "p1"}, {"name", " Pat "}, {"admin", true}},
                                             {{"aci", "p2"}, {"number", " +1555 "}},
                                             {{"aci", "p3"}},
                                             {{"aci", "bob"}, {"me", true}}})}};
    Json m = said("g1", "bob", 1000, "hi");
    m["group"] = true;
    m["name"] = "Bob";
    auto net = startSignal(d, Json{{"status", linkedStatus(Json::array({m}))},
                                   {"group_info", Json::array({answerLine(group)})}});
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready && !net->chats().isEmpty(); }));

    const auto details = waitFor(net->groupDetails(QStringLiteral("g1")), 20000);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->title, QStringLiteral("Signal group"));
    QStringList names;
    for (const GroupPerson &p : details->people)
        names.append(p.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Pat"), QStringLiteral("+1555"), QStringLiteral("Someone on Signal"),
                                  QStringLiteral("Bob")}));
    EXPECT_TRUE(details->people[0].admin);
    EXPECT_TRUE(details->people[3].me);
    // The user is no admin here. Info may be changed by admins, so that is refused; adding is open
    // to members, so that is allowed; removing people is refused too.
    EXPECT_FALSE(details->canEditInfo);
    EXPECT_TRUE(details->canAddPeople);
    EXPECT_FALSE(details->canRemovePeople);
    EXPECT_EQ(details->features, GroupDetails::everyFeature());
    EXPECT_FALSE(waitFor(net->groupDetails(QStringLiteral("nogroup")), 20000).has_value());

    // Fields left unset stay out of the request. The flag set to false is sent as "members", so
    // the change holds exactly two keys.
    GroupChange rename;
    rename.title = QStringLiteral("New");
    rename.editInfoAdminsOnly = false;
    const auto after = waitFor(net->changeGroup(QStringLiteral("g1"), rename), 20000);
    const auto update = d.asked(kSignal, QStringLiteral("group_update"));
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update[0]["change"], (Json{{"title", "New"}, {"edit_info", "members"}}));
    // The helper gave no answer: the chat and its messages stay.
    EXPECT_TRUE(after.has_value());
    EXPECT_EQ(net->messagesOf(QStringLiteral("g1")).size(), 1);
    EXPECT_FALSE(net->chats().isEmpty());

    // Blocking is refused for a group with a UserError, before a request reaches the helper.
    EXPECT_THROW(waitFor(net->block(QStringLiteral("g1"), QStringLiteral("G"), true), 20000), stelvane::UserError);
    EXPECT_TRUE(d.asked(kSignal, QStringLiteral("block")).isEmpty());

    GroupChange leave;
    leave.leave = true;
    // Leaving gives no details back, and here the chat and its messages do go, unlike after the
    // rename.
    EXPECT_FALSE(waitFor(net->changeGroup(QStringLiteral("g1"), leave), 20000).has_value());
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("group_update")).last()["change"], (Json{{"leave", true}}));
    EXPECT_TRUE(net->chats().isEmpty());
    EXPECT_TRUE(net->messagesOf(QStringLiteral("g1")).isEmpty());
}

// Uses the fake clock to check how long a profile is remembered.
TEST(SignalTest, ProfilesAreAskedOncePerFiveMinutes) {
    stelvane::FakeClock clock;
    NetworkDesk d;
    auto net = startSignal(d, Json{{"status", linkedStatus()},
                                   {"who", Json::array({answerLine(Json{{"aci", "p"}, {"name", "Pat"},
                                                                         {"about", " hiking "}, {"number", "+1"}})})}});
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready; }));
    const auto profile = waitFor(net->profileOf(QStringLiteral("p"), QString()), 20000);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->name, QStringLiteral("Pat"));
    EXPECT_EQ(profile->bio, QStringLiteral("hiking"));
    EXPECT_EQ(profile->phone, QStringLiteral("+1"));
    // No fake time has passed, so the remembered profile answers and the number of requests stays
    // at one.
    waitFor(net->profileOf(QStringLiteral("p"), QString()), 20000);
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("who")).size(), 1);
    // Exactly 300000 ms, five minutes: at that age the profile already counts as old and is asked
    // for again.
    clock.advance(300000);
    waitFor(net->profileOf(QStringLiteral("p"), QString()), 20000);
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("who")).size(), 2);
}

TEST(SignalTest, SignOutForgetsTheAccountsChatsPeopleAndFiles) {
    NetworkDesk d;
    Json m = said("g1", "bob", 1000, "hi");
    m["group"] = true;
    m["name"] = "Bob";
    const Json person{{"ev", "name"}, {"aci", "pat"}, {"name", "Pat"}, {"number", "+1555"}};
    auto net = startSignal(d, Json{{"status", linkedStatus(Json::array({m, person}))}});
    // The number comes with the last scripted event, so by then the group message is in as well
    // and there is something to forget.
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready && !net->kept()["numbers"].empty(); }));
    const QString files = d.dir(kSignal) + QStringLiteral("/files");
    // Puts a file in the folder so that the sign-out has to remove one that is not empty.
    QDir().mkpath(files);
    QFile(files + QStringLiteral("/x")).open(QIODevice::WriteOnly);

    waitFor(net->signOut(), 40000);
    EXPECT_EQ(d.asked(kSignal, QStringLiteral("unlink")).size(), 1);
    EXPECT_EQ(net->state(), InboxState::signedOut);
    EXPECT_FALSE(net->account().has_value());
    EXPECT_FALSE(QFile::exists(files));
    // The five parts stay with empty values instead of disappearing, and the groups stay a list.
    // The check value is absent because it belongs to the file and not to kept().
    EXPECT_EQ(stelvane::dumpJson(net->kept()),
              QByteArray(R"({"chats":{},"messages":{},"names":{},"numbers":{},"groups":[]})"));
    // The emptied state reaches the disk later than memory, so the file is polled until its names
    // are gone.
    ASSERT_TRUE(soonTrue([&] { return d.kept(kSignal) && d.kept(kSignal)->value("names", Json()).empty(); }));
}

} // namespace
} // namespace quorvel
