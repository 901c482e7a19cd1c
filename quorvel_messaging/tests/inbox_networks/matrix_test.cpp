// Matrix over the stand-in helper: the sealed start, sign-in from status,
// rooms and messages from events and pages, the kept file, the user's
// actions, downloads and leaving.

#include "quorvel_messaging/inbox/matrix/matrix.h"

#include "quorvel_messaging/inbox/helper_store.h"

#include "helper_rig.h"

#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"

#include <QFileInfo>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::answerLine;
using testing::NetworkDesk;
using testing::soonTrue;

// Runs the Matrix inbox client against a scripted helper program. MatrixRig::start() writes a
// script that says, for each operation, which lines the helper plays, then builds a client over
// the same folder; loggedIn, roomEvent and said build those lines. Events reach the client after
// start() has returned, so the tests wait with soonTrue before they act or compare. They then look
// at the client's rooms and messages, at the requests the helper heard, and at the files left in
// the folder this name stands for.
const QString kMatrix = QStringLiteral("matrix");

// The hash outlives a single client, so a second start on the same rig finds the key the first one
// kept.
struct KeptSecrets {
    QHash<QString, QString> kept;
    // The pair holds a pointer to this object, which has to outlive the client using it; MatrixRig
    // declares it before net for that. A name not kept reads as no value.
    SealSecrets secrets() {
        return {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                    const auto v = kept.contains(name) ? std::optional(kept.value(name)) : std::nullopt;
                    co_return v;
                },
                [this](QString name, QString value) -> QCoro::Task<void> {
                    kept.insert(name, value);
                    co_return;
                }};
    }
};

// The events follow the status answer in the same list, so the client has already been told who is
// signed in when they arrive. The blanks around Ann are there to be trimmed.
Json loggedIn(Json events = Json::array()) {
    Json lines = Json::array({answerLine(Json{{"logged_in", true}, {"user_id", "@me:x.org"}, {"name", " Ann "}})});
    for (const Json &e : events)
        lines.push_back(e);
    return lines;
}

// Keys in more replace the defaults or are added to them: a title of two blanks takes the place of
// "Room", while invite is a new key.
Json roomEvent(const char *id, Json more = Json::object()) {
    Json r{{"ev", "room"}, {"id", id}, {"title", "Room"}, {"is_direct", false}, {"unread", 0}, {"ts", 0}};
    for (auto it = more.begin(); it != more.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

// Carries neither a mine flag nor a sender's name; tests that need those set them on the result.
Json said(const char *room, const char *id, const char *from, qint64 ts, const char *text) {
    return Json{{"ev", "message"}, {"room", room}, {"id", id}, {"from", from}, {"ts", ts}, {"text", text}};
}

struct MatrixRig {
    NetworkDesk d;
    KeptSecrets secrets;
    std::unique_ptr<Matrix> net;

    // May be called again on the same rig: the secrets and the folder stay, while the script and
    // the client are replaced. Being signed in is not yet certain on return, so tests wait for the
    // ready state.
    void start(const Json &on) {
        d.script(kMatrix, Json{{"on", on}});
        net = std::make_unique<Matrix>(Matrix::Deps{nullptr, secrets.secrets(), d.desk.path(), {}});
        waitFor(net->start(&d.app), 20000);
    }
};

// A room's page that comes only after the user signed out is dropped: the
// account that left gets no messages back.
TEST(MatrixTest, APageThatComesAfterASignOutPutsNothingBack) {
    MatrixRig r;
    // The page is put under hold so that its answer comes late, after the sign-out below.
    r.start(Json{{"status", loggedIn(Json::array({roomEvent("!r")}))},
                 {"rooms", Json::array({answerLine(Json::array())})},
                 {"messages", Json{{"hold", Json::array({answerLine(Json{{"messages", Json::array({said("!r", "$m1", "@bo:x.org", 1000, "late")})},
                                                                        {"end", "t1"}})})}}}});
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready; }));
    // The load is begun but not awaited, so the sign-out runs while it is under way. Awaiting it
    // afterwards also shows that it ends and isn't left hanging.
    auto loading = r.net->load(QStringLiteral("!r"), false);
    waitFor(r.net->signOut(), 20000);
    waitFor(std::move(loading), 20000);
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("!r")).isEmpty());
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
}

// The same when the helper itself signed the device out before it answered
// the page.
TEST(MatrixTest, APageThatComesAfterTheHelperSignedOutPutsNothingBack) {
    const Json page{{"messages", Json::array({said("!r", "$m1", "@bo:x.org", 1000, "late")})}, {"end", "t1"}};
    MatrixRig r;
    // The logged_out event stands before the page in the answer to the same request, so the order
    // is fixed by the script and needs no timing.
    r.start(Json{{"status", loggedIn()},
                 {"rooms", Json::array({answerLine(Json::array({roomEvent("!r")}))})},
                 {"messages", Json::array({Json{{"ev", "logged_out"}}, answerLine(page)})}});
    // Waiting for the room too gives the later check meaning: the list has to have been filled
    // before it is found empty.
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready && !r.net->chats().isEmpty(); }));
    waitFor(r.net->load(QStringLiteral("!r"), false), 20000);
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("!r")).isEmpty());
    EXPECT_TRUE(r.net->chats().isEmpty());
    // The page carried the end token t1, which for a signed-in account would mean that older
    // messages can be fetched.
    EXPECT_FALSE(r.net->hasOlder(QStringLiteral("!r")));
}

// A file whose sending is answered only after the sign-out leaves no record
// of the account that left.
TEST(MatrixTest, AFileAnsweredAfterASignOutPutsNothingBack) {
    MatrixRig r;
    r.start(Json{{"status", loggedIn()},
                 {"rooms", Json::array({answerLine(Json::array({roomEvent("!r")}))})},
                 {"send_media", {{"hold", Json::array({answerLine(Json{{"id", "$f1"}})})}}}});
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready && !r.net->chats().isEmpty(); }));
    // The picture lies in a folder of its own, apart from the one the sign-out clears, and is
    // closed before sending so that its bytes are on disk.
    QTemporaryDir source;
    QFile f(source.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();
    auto sending = r.net->sendFiles(QStringLiteral("!r"), {f.fileName()}, QString(), false, false);
    // Once the helper has heard the request, the sign-out is sure to fall between the question and
    // its answer.
    ASSERT_TRUE(soonTrue([&] { return !r.d.asked(kMatrix, QStringLiteral("send_media")).isEmpty(); }));
    waitFor(r.net->signOut(), 20000);
    waitFor(std::move(sending), 20000);
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("!r")).isEmpty());
    // Checked besides the shown messages, because a record left here would go into the kept file
    // and come back at the next start.
    EXPECT_TRUE(r.net->kept()["messages"].empty());
    EXPECT_FALSE(QDir(r.d.dir(kMatrix) + QStringLiteral("/files")).exists());
}

// A picture whose download comes only after the sign-out is not kept: no
// path is given, the files folder the sign-out removed stays gone, and no
// error is shown for the account that left.
TEST(MatrixTest, ADownloadThatComesAfterASignOutIsNotKept) {
    MatrixRig r;
    Json pic = said("!r", "$p", "@b:x.org", 10, "");
    // Size 3 matches the three bytes "abc" the helper writes, so the sign-out, not a wrong size,
    // is what stops this download.
    pic["media"] = Json::array({{{"mxc", "mxc://x/1"}, {"name", "a.png"}, {"size", 3}}});
    r.start(Json{{"status", loggedIn(Json::array({roomEvent("!r"), pic}))},
                 {"rooms", Json::array({answerLine(Json::array({roomEvent("!r")}))})},
                 {"download", {{"write", "abc"}, {"hold", Json::array({Json{{"id", "$id"}, {"ok", true}}})}}}});
    // The room list names !r as well, since a room missing from it would lose its messages and the
    // picture with them.
    ASSERT_TRUE(soonTrue([&] {
        return r.net->state() == InboxState::ready && !r.net->messagesOf(QStringLiteral("!r")).isEmpty() &&
               !r.d.asked(kMatrix, QStringLiteral("rooms")).isEmpty();
    }));
    const qint64 id = r.net->messagesOf(QStringLiteral("!r"))[0].media[0].id;
    // A marker for "no answer so far": an empty optional is itself the expected result, so it
    // can't also mean unfinished.
    std::optional<QString> got = QStringLiteral("not yet");
    auto fetching = [&]() -> QCoro::Task<void> { got = co_await r.net->fileOf(id); }();
    ASSERT_TRUE(soonTrue([&] { return !r.d.asked(kMatrix, QStringLiteral("download")).isEmpty(); }));
    waitFor(r.net->signOut(), 20000);
    ASSERT_TRUE(soonTrue([&] { return got != QStringLiteral("not yet"); }));
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(r.net->error().has_value()) << r.net->error().value_or(QString()).toStdString();
    EXPECT_FALSE(QDir(r.d.dir(kMatrix) + QStringLiteral("/files")).exists());
}

TEST(MatrixTest, StartsSealedAndSignsInFromStatus) {
    MatrixRig r;
    r.start(Json{{"status", loggedIn()}, {"rooms", Json::array({answerLine(Json::array())})}});
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready; }));
    // The name is trimmed and followed by the user id in brackets.
    EXPECT_EQ(r.net->account(), QStringLiteral("Ann (@me:x.org)"));
    const QString dir = r.d.dir(kMatrix);
    EXPECT_TRUE(r.d.lines(dir + QStringLiteral("/env.txt")).contains(QStringLiteral("STELVANE_SEAL=stdin")));
    const QString key = r.secrets.kept.value(QStringLiteral("helper_seal_matrix"));
    EXPECT_EQ(key.size(), 44);
    QStringList lines = r.d.lines(dir + QStringLiteral("/stdin.txt"));
    ASSERT_GE(lines.size(), 2);
    // The key has to be the very first line, ahead of any request, as the helper needs it to open
    // what is sealed. It carries no id, so the numbering of requests begins with the status at 1.
    EXPECT_EQ(lines[0], QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(key));
    EXPECT_EQ(lines[1], QStringLiteral("{\"id\":1,\"op\":\"status\"}"));

    // Another run hands the same key over; a blank name shows the user id.
    QFile::remove(dir + QStringLiteral("/stdin.txt"));
    // Same rig, so the same secrets. The old stdin.txt is gone, which makes the first line read
    // below one from this run.
    r.start(Json{{"status", Json::array({answerLine(Json{{"logged_in", true}, {"user_id", "@me:x.org"}, {"name", "  "}})})}});
    ASSERT_TRUE(soonTrue([&] { return !r.d.lines(dir + QStringLiteral("/stdin.txt")).isEmpty(); }));
    EXPECT_EQ(r.d.lines(dir + QStringLiteral("/stdin.txt"))[0], lines[0]);
    ASSERT_TRUE(soonTrue([&] { return r.net->account() == QStringLiteral("@me:x.org"); }));

    // Without a kept key no helper starts.
    MatrixRig keyless;
    keyless.d.script(kMatrix, Json::object());
    // Reading finds nothing and writing drops the value, so a newly made key can't be read back.
    // Sealing with it would leave a sign-in that no later run could open.
    Matrix none({nullptr, {[](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                           [](QString, QString) -> QCoro::Task<void> { co_return; }},
                 keyless.d.desk.path(), {}});
    waitFor(none.start(&keyless.d.app), 20000);
    EXPECT_EQ(none.state(), InboxState::unavailable);
    EXPECT_EQ(none.error(), QStringLiteral("Matrix isn't running: the key that seals its sign-in couldn't be kept here."));
    // argv.txt is taken as the sign that the helper ran; with no key it mustn't even be launched.
    EXPECT_FALSE(QFile::exists(keyless.d.dir(kMatrix) + QStringLiteral("/argv.txt")));
}

TEST(MatrixTest, RoomsKeep200AndANullRoomListEmptiesTheTable) {
    MatrixRig r;
    Json events = Json::array({roomEvent("!r")});
    // Ids run from $0 to $249 and times from 1000 to 1249, so the order of ids is the order of
    // age.
    for (int i = 0; i < 250; ++i)
        events.push_back(said("!r", QStringLiteral("$%1").arg(i).toStdString().c_str(), "@b:x.org", 1000 + i, "m"));
    // With rooms set to hang no room list comes in, and the table stays as the events built it.
    r.start(Json{{"status", loggedIn(events)}, {"rooms", "hang"}});
    ASSERT_TRUE(soonTrue([&] { return r.net->messagesOf(QStringLiteral("!r")).size() == 250; }));
    ASSERT_EQ(r.net->chats().size(), 1);
    EXPECT_EQ(r.net->chats()[0].last, QStringLiteral("m"));
    const Json kept = r.net->kept();
    // The limit holds for what is kept, not for what is shown: 250 messages stay in memory, and
    // the newest 200 are kept. 250 less 200 drops $0 to $49, so $50 comes first.
    ASSERT_EQ(kept["messages"]["!r"].size(), 200u);
    EXPECT_EQ(kept["messages"]["!r"][0]["id"], "$50");
    EXPECT_EQ(kept["me"], "@me:x.org");
    // The file is written some time after the messages are shown, so it is waited for.
    ASSERT_TRUE(soonTrue([&] { return r.d.kept(kMatrix) && (*r.d.kept(kMatrix))["messages"]["!r"].size() == 200u; }));

    // A room list answered with no result is an empty one.
    MatrixRig none;
    none.start(Json{{"status", loggedIn(Json::array({roomEvent("!r"), said("!r", "$1", "@b:x.org", 1, "m")}))},
                    {"rooms", Json::array({answerLine(Json())})}});
    ASSERT_TRUE(soonTrue([&] { return !none.d.asked(kMatrix, QStringLiteral("rooms")).isEmpty(); }));
    ASSERT_TRUE(soonTrue([&] { return none.net->chats().isEmpty(); }));
    // Messages go with their room; left behind, they would belong to a room that isn't listed.
    EXPECT_TRUE(none.net->messagesOf(QStringLiteral("!r")).isEmpty());
}

TEST(MatrixTest, EventsMergeMessagesReactionsAndReceipts) {
    MatrixRig r;
    Json mine = said("!r", "$m1", "@me:x.org", 30, "mine");
    mine["mine"] = true;
    Json voice = said("!r", "$v", "@b:x.org", 40, "");
    // The duration is in milliseconds and is cut to whole seconds, not rounded: 2999 gives 2.
    voice["media"] = Json::array({{{"mxc", "mxc://x/v"}, {"mime", "audio/ogg"}, {"duration", 2999}}});
    // Points to a message that isn't held here: the link is kept, but there is no text to quote.
    voice["reply_to"] = "$gone";
    Json answer = said("!r", "$q", "@c:x.org", 50, "re");
    answer["reply_to"] = "$m1";
    answer["name"] = " Cy ";
    // The edit $e1 comes from someone other than the author of $a and must be ignored, while $e2
    // from the author counts. Two people react with +1 and $r2 is then taken back, which leaves
    // one. No room event names !new: its first message alone has to create it. The receipt for
    // $nothere must change nothing.
    const Json events = Json::array({
        roomEvent("!r", {{"title", "  "}}),
        roomEvent("!inv", {{"invite", true}, {"is_direct", true}, {"unread", 7}}),
        said("!r", "$a", "@b:x.org", 20, "hello"),
        said("!new", "$n", "@b:x.org", 5, "first"),
        mine,
        voice,
        answer,
        {{"ev", "message"}, {"room", "!r"}, {"id", "$e1"}, {"from", "@c:x.org"}, {"replaces", "$a"}, {"text", "no"}},
        {{"ev", "message"}, {"room", "!r"}, {"id", "$e2"}, {"from", "@b:x.org"}, {"replaces", "$a"}, {"text", "hi!"}},
        {{"ev", "reaction"}, {"room", "!r"}, {"id", "$r1"}, {"target", "$a"}, {"from", "@b:x.org"}, {"emoji", "+1"}},
        {{"ev", "reaction"}, {"room", "!r"}, {"id", "$r2"}, {"target", "$a"}, {"from", "@c:x.org"}, {"emoji", "+1"}},
        {{"ev", "reaction"}, {"room", "!r"}, {"id", "$r3"}, {"target", "$a"}, {"from", "@me:x.org"}, {"emoji", "party"}},
        {{"ev", "redacted"}, {"room", "!r"}, {"target", "$r2"}},
        {{"ev", "receipt"}, {"room", "!r"}, {"id", "$v"}},
        {{"ev", "receipt"}, {"room", "!r"}, {"id", "$nothere"}},
    });
    r.start(Json{{"status", loggedIn(events)}, {"rooms", "hang"}});
    // The receipt comes after the edits and reactions in the script, so once it shows, those are
    // done too. It names $v at time 40, yet the user's own $m1 at time 30 turns read: a receipt
    // covers the earlier messages as well.
    ASSERT_TRUE(soonTrue([&] { return r.net->messagesOf(QStringLiteral("!r")).size() == 4 &&
                                      !r.net->messagesOf(QStringLiteral("!r"))[0].reactions.isEmpty() &&
                                      r.net->kept()["messages"]["!r"][1]["state"] == "read"; }));
    const auto messages = r.net->messagesOf(QStringLiteral("!r"));
    EXPECT_EQ(messages[0].text, QStringLiteral("hi!"));
    EXPECT_TRUE(messages[0].edited);
    // No name came with this message, so the part of @b:x.org between the @ and the colon is
    // shown.
    EXPECT_EQ(messages[0].sender, QStringLiteral("b"));
    // The last field marks the user's own reaction: true for party, false for the +1 that b left.
    EXPECT_EQ(messages[0].reactions, (QList<InboxReaction>{{QStringLiteral("+1"), 1, false},
                                                           {QStringLiteral("party"), 1, true}}));
    ASSERT_EQ(messages[2].media.size(), 1);
    EXPECT_EQ(messages[2].media[0].duration, 2);
    EXPECT_EQ(messages[2].replyTo, QStringLiteral("$gone"));
    EXPECT_FALSE(messages[2].quoteText.has_value());
    // The quoted words and their author are looked up in the message answered, as the event gives
    // just its id. An own message is quoted as "You".
    EXPECT_EQ(messages[3].quoteText, QStringLiteral("mine"));
    EXPECT_EQ(messages[3].quoteFrom, QStringLiteral("You"));
    EXPECT_EQ(messages[3].sender, QStringLiteral("Cy"));

    // Found by id, so that the checks don't hang on the order of the list.
    QHash<QString, InboxChat> byId;
    for (const InboxChat &c : r.net->chats())
        byId.insert(c.id, c);
    // A blank title counts as none and gives "Matrix room"; a room known just from a message is
    // called "Matrix".
    EXPECT_EQ(byId.value(QStringLiteral("!r")).title, QStringLiteral("Matrix room"));
    EXPECT_EQ(byId.value(QStringLiteral("!new")).title, QStringLiteral("Matrix"));
    // An invitation counts as one unread thing, whatever the helper says: 7 becomes 1.
    EXPECT_EQ(byId.value(QStringLiteral("!inv")).unread, 1);
    EXPECT_EQ(byId.value(QStringLiteral("!inv")).last, QStringLiteral("Wants to chat with you"));
    EXPECT_TRUE(byId.value(QStringLiteral("!inv")).stranger);
}

// The words Matrix puts in place of a room's name, a last message or an
// unreadable one come from the word table.
TEST(MatrixTest, ItsOwnWordsComeFromTheWordTable) {
    // Words that pass through the table come out inside the marks ⟦ and ⟧, so a sentence written
    // straight into the code would show up bare. It is made before the client and stays until the
    // test ends.
    const stelvane::testing::MarkedWords marked;
    MatrixRig r;
    Json mine = said("!r", "$m1", "@me:x.org", 30, "mine");
    mine["mine"] = true;
    Json answer = said("!r", "$q", "@c:x.org", 40, "re");
    answer["reply_to"] = "$m1";
    Json sealed = said("!r", "$s", "@c:x.org", 50, "");
    sealed["undecryptable"] = true;
    Json photo = said("!p", "$p", "@c:x.org", 60, "");
    photo["media"] = Json::array({{{"mxc", "mxc://x/p"}, {"mime", "image/png"}}});
    // The four rooms cover a blank title, a picture without words, and an invitation to a direct
    // chat beside one to a room, as the two invitations read differently.
    const Json events = Json::array({
        roomEvent("!r", {{"title", "  "}}),
        roomEvent("!p"),
        roomEvent("!dm", {{"invite", true}, {"is_direct", true}}),
        roomEvent("!inv", {{"invite", true}}),
        mine, answer, sealed, photo,
    });
    r.start(Json{{"status", loggedIn(events)}, {"rooms", "hang"}});
    // The room events come before the messages in the script, so the rooms are in once both counts
    // are right.
    ASSERT_TRUE(soonTrue([&] { return r.net->messagesOf(QStringLiteral("!r")).size() == 3 &&
                                      r.net->messagesOf(QStringLiteral("!p")).size() == 1; }));
    const auto messages = r.net->messagesOf(QStringLiteral("!r"));
    EXPECT_EQ(messages[1].quoteFrom.value_or("").toStdString(), "⟦You⟧");
    // The thread explains at length why the message can't be read, while the room list below has
    // the shorter "Encrypted message".
    EXPECT_EQ(messages[2].text.toStdString(), "⟦This message is encrypted and this device has no key for it yet.⟧");
    QHash<QString, InboxChat> byId;
    for (const InboxChat &c : r.net->chats())
        byId.insert(c.id, c);
    // Room !r stands twice, once for its title and once for its last message; the id is there to
    // name a failing row.
    const std::vector<std::tuple<const char *, QString, std::string>> shown{
        {"!r", byId.value("!r").title, "⟦Matrix room⟧"},
        {"!r", byId.value("!r").last, "⟦Encrypted message⟧"},
        {"!p", byId.value("!p").last, "⟦Attachment⟧"},
        {"!dm", byId.value("!dm").last, "⟦Wants to chat with you⟧"},
        {"!inv", byId.value("!inv").last, "⟦Invited you to this room⟧"},
    };
    for (const auto &[room, text, expected] : shown)
        EXPECT_EQ(text.toStdString(), expected) << room;
}

TEST(MatrixTest, SendingConfirmsTheEchoOnceAndThreadsReplyToTheLatest) {
    MatrixRig r;
    Json inThread = said("!r", "$t2", "@b:x.org", 20, "in thread");
    inThread["thread"] = "$t1";
    const Json events = Json::array({roomEvent("!r"), said("!r", "$t1", "@b:x.org", 10, "root"), inThread});
    // The server's copy of the sent message, under the id $s1, arrives before the answer that
    // gives this id. The client already shows its own echo by then, so the two must become one
    // message.
    Json early{{"ev", "message"}, {"room", "!r"}, {"id", "$s1"}, {"from", "@me:x.org"}, {"mine", true},
               {"text", "hi"}, {"ts", 30}};
    r.start(Json{{"status", loggedIn(events)}, {"rooms", "hang"},
                 {"send", Json::array({early, answerLine(Json{{"id", "$s1"}})})}});
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready &&
                                      r.net->messagesOf(QStringLiteral("!r")).size() == 2; }));
    // Blank text is dropped before anything reaches the helper.
    waitFor(r.net->send(QStringLiteral("!r"), QStringLiteral("   ")), 20000);
    EXPECT_TRUE(r.d.asked(kMatrix, QStringLiteral("send")).isEmpty());
    waitFor(r.net->send(QStringLiteral("!r"), QStringLiteral(" hi ")), 20000);
    auto messages = r.net->messagesOf(QStringLiteral("!r"));
    // Two messages from the start and one sent: a fourth would mean that the echo and the server's
    // copy both stayed.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].id, QStringLiteral("$s1"));
    EXPECT_EQ(messages[2].state, QStringLiteral("sent"));
    EXPECT_EQ(messages[1].thread, QStringLiteral("$t1"));
    // The first message of a thread carries no thread id itself; the replies name it.
    EXPECT_FALSE(messages[0].thread.has_value());

    // Two different ids go out: thread names the root $t1, while reply_to names the newest message
    // of that thread, $t2.
    waitFor(r.net->replyInThread(QStringLiteral("!r"), QStringLiteral("$t1"), QStringLiteral("hi")), 20000);
    const Json asked = r.d.asked(kMatrix, QStringLiteral("send")).last();
    EXPECT_EQ(asked["reply_to"], "$t2");
    EXPECT_EQ(asked["thread"], "$t1");
    // A request line names its id and operation before the arguments.
    EXPECT_EQ(testing::keysOf(asked), "id,op,room,text,reply_to,thread");

    InboxMessage theirs;
    theirs.id = QStringLiteral("$t1");
    InboxMessage echo;
    // An id beginning with local- was given here and is unknown to the server, so nothing could be
    // deleted there yet. Taking a message back for everyone needs it to be the user's own and to
    // have a server id.
    echo.id = QStringLiteral("local-5");
    echo.mine = true;
    InboxMessage sent = echo;
    sent.id = QStringLiteral("$s1");
    EXPECT_FALSE(r.net->canDeleteForEveryone(QStringLiteral("!r"), theirs));
    EXPECT_FALSE(r.net->canDeleteForEveryone(QStringLiteral("!r"), echo));
    EXPECT_TRUE(r.net->canDeleteForEveryone(QStringLiteral("!r"), sent));

    struct Case {
        const char *path;
        bool voice;
        const char *mime;
    };
    // The extension counts in any case and after a path with backslashes, so Beach.JPG is
    // image/jpeg. For a voice message a.ogg becomes audio/mp4 while a.mp3 stays audio/mpeg, and an
    // unknown ending such as zip falls back to plain bytes.
    for (const Case &c : {Case{"C:\\x\\Beach.JPG", false, "image/jpeg"}, Case{"a.m4a", false, "audio/mp4"},
                          Case{"a.ogg", true, "audio/mp4"}, Case{"a.mp3", true, "audio/mpeg"},
                          Case{"a.zip", false, "application/octet-stream"}})
        EXPECT_EQ(matrixMimeOf(QString::fromLatin1(c.path), c.voice), QString::fromLatin1(c.mime)) << c.path;
}

TEST(MatrixTest, PagesDownloadsAndLeaving) {
    MatrixRig r;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("x.txt"));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret");
    f.close();
    Json pics = said("!r", "$p", "@b:x.org", 10, "");
    // Each item tries something different: the first is sound, with 3 bytes as the helper writes;
    // the second claims 10 bytes and has a name that climbs out of the folder; the third points to
    // a file outside the client's own folder.
    pics["media"] = Json::array({{{"mxc", "mxc://x/1"}, {"name", "a.PNG"}, {"size", 3}},
                                 {{"mxc", "mxc://x/2"}, {"name", "b.png/../../x"}, {"size", 10}},
                                 {{"local", outside.toStdString()}, {"name", "x.txt"}}});
    // The page runs newest first and holds two messages, which with the picture already there make
    // three. Its end token is what makes hasOlder true.
    const Json page{{"messages", Json::array({said("!r", "$new", "@c:x.org", 30, "new"), said("!r", "$mid", "@c:x.org", 20, "mid")})},
                    {"end", "tok1"}};
    r.start(Json{{"status", loggedIn(Json::array({roomEvent("!r", {{"members", {"@b:x.org", "@d:x.org"}}}),
                                                   roomEvent("!dm", {{"is_direct", true}}), pics}))},
                 {"rooms", "hang"},
                 {"messages", Json::array({answerLine(page)})},
                 {"download", {{"write", "abc"}}}});
    ASSERT_TRUE(soonTrue([&] { return r.net->state() == InboxState::ready && !r.net->messagesOf(QStringLiteral("!r")).isEmpty(); }));
    waitFor(r.net->load(QStringLiteral("!r"), false), 20000);
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("!r")).size(), 3);
    EXPECT_TRUE(r.net->hasOlder(QStringLiteral("!r")));
    waitFor(r.net->load(QStringLiteral("!dm"), true), 20000); // no token: nothing asked
    // Still the one request from loading !r.
    EXPECT_EQ(r.d.asked(kMatrix, QStringLiteral("messages")).size(), 1);

    const auto items = r.net->messagesOf(QStringLiteral("!r"))[0].media;
    ASSERT_EQ(items.size(), 3);
    const QString files = r.d.dir(kMatrix) + QStringLiteral("/files");
    // The file is named by the media id, and just the extension is taken from the sender's name,
    // in lower case: a.PNG becomes .png.
    EXPECT_EQ(waitFor(r.net->fileOf(items[0].id), 20000), files + QStringLiteral("/%1.png").arg(items[0].id));
    // Three bytes arrive where 10 were promised, so the download is refused.
    EXPECT_FALSE(waitFor(r.net->fileOf(items[1].id), 20000).has_value());
    // The helper is told to write to a .part file named by the id, so b.png/../../x has no say in
    // where the bytes go.
    EXPECT_EQ(r.d.asked(kMatrix, QStringLiteral("download")).last()["path"],
              (files + QStringLiteral("/%1.part").arg(items[1].id)).toStdString());
    // The refused download leaves no .part file behind; the first picture is the one file there.
    EXPECT_EQ(QDir(files).entryList(QDir::Files), QStringList{QStringLiteral("%1.png").arg(items[0].id)});
    // A local path that came in with an event is not handed out when it lies outside the files
    // folder, or a message could name any file on the machine.
    EXPECT_FALSE(waitFor(r.net->fileOf(items[2].id), 20000).has_value());

    const auto details = waitFor(r.net->groupDetails(QStringLiteral("!r")), 20000);
    ASSERT_TRUE(details.has_value());
    QStringList names;
    for (const GroupPerson &p : details->people)
        names.append(p.name);
    // The user comes first, though not among the members the room event listed; the others go by
    // the first part of their ids.
    EXPECT_EQ(names, (QStringList{QStringLiteral("You"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(details->features, QSet<GroupFeature>{GroupFeature::leave});
    // A direct chat has no group details.
    EXPECT_FALSE(waitFor(r.net->groupDetails(QStringLiteral("!dm")), 20000).has_value());

    GroupChange rename;
    rename.title = QStringLiteral("x");
    // Leaving is the one change offered, so a rename is turned down with an exception rather than
    // passed over in silence.
    EXPECT_THROW(waitFor(r.net->changeGroup(QStringLiteral("!r"), rename), 20000), InboxUnsupported);
    // The title is still set, but together with leave the change goes through, and the room is
    // left.
    rename.leave = true;
    EXPECT_FALSE(waitFor(r.net->changeGroup(QStringLiteral("!r"), rename), 20000).has_value());
    EXPECT_EQ(r.d.asked(kMatrix, QStringLiteral("leave")).size(), 1);
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("!r")).isEmpty());
    // Just !dm remains: a room that was left goes from the list along with its messages.
    EXPECT_EQ(r.net->chats().size(), 1);
}

} // namespace
} // namespace quorvel
