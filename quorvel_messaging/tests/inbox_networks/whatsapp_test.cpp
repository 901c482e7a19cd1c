// WhatsApp over the stand-in helper: its log filter, events into chats and
// messages, sending, files, downloads, reading, groups and sign-out.

#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"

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

// Most tests here script a helper's answers per op on a NetworkDesk, start a WhatsApp object over
// that script and then look at both ends. What the helper says shows up in chats(), messagesOf(),
// contacts() and kept(), and what the object asked of the helper is read back with d.asked().
// Events ride behind the status answer and arrive after start() has returned, so a test waits with
// soonTrue before it checks them. The desk is declared before the network in each test, because
// the network works on the desk's app and folder and has to be destroyed first.
const QString kWhatsApp = QStringLiteral("whatsapp");

// Builds the whole answer to "status": one line saying the account is linked, then the given
// events in order. With no argument the account is linked and nothing happens afterwards.
Json waLinked(Json events = Json::array()) {
    // The number is a lone space on purpose: it has to count as missing, so that account() falls
    // back to the name "Me". The jid is the account's own, which lets tests check how own quotes
    // and the own contact entry are treated.
    Json lines = Json::array({answerLine(Json{{"linked", true}, {"number", " "}, {"name", "Me"}, {"jid", "me@s.whatsapp.net"}})});
    for (const Json &e : events)
        lines.push_back(e);
    return lines;
}

// Makes the smallest complete message event. The times are in milliseconds and serve as sort keys,
// so tests can use small numbers such as 1000 and 2000. Callers add "group", "media", "quote" or
// "mine" to the result when they need them.
Json waSaid(const char *chat, const char *from, const char *id, qint64 ts, const char *text) {
    return Json{{"ev", "message"}, {"chat", chat}, {"from", from}, {"id", id}, {"ts", ts}, {"text", text}};
}

// Lays down the script before start(), since the status answer is already wanted during the start.
// The desk must outlive the returned object. Returning does not mean the scripted events have been
// taken in yet.
std::unique_ptr<WhatsApp> startWhatsApp(NetworkDesk &d, const Json &on) {
    d.script(kWhatsApp, Json{{"on", on}});
    auto net = std::make_unique<WhatsApp>(WhatsApp::Deps{nullptr, d.desk.path(), {}});
    waitFor(net->start(&d.app), 20000);
    return net;
}

TEST(WhatsAppTest, TheLogKeepsRequestsAndWarningsCut) {
    // 400 characters that are not JSON: such a line is kept as it stands but cut to its first 300.
    const QString plain(400, QLatin1Char('x'));
    struct Case {
        QString line;
        std::optional<QString> kept;
    };
    // An info line needs an op or a ban to be kept, so "chatter" is dropped, while a warning is
    // kept without either. A null ban counts as no ban and is left out of the text. Blank lines
    // give nothing.
    const QList<Case> cases{
        {QStringLiteral(R"({"level":"info","message":"answered","op":"send","took":120})"),
         QStringLiteral("info answered op=send took=120")},
        {QStringLiteral(R"({"level":"info","message":"chatter"})"), std::nullopt},
        {QStringLiteral(R"({"level":"warn","message":"odd","ban":null,"component":"ws"})"),
         QStringLiteral("warn odd component=ws")},
        {QStringLiteral(R"({"level":"info","message":"temporarily banned","ban":{"t":1}})"),
         QStringLiteral(R"(info temporarily banned ban={"t":1})")},
        {QStringLiteral("   "), std::nullopt},
        {plain, plain.left(300)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelperLog::whatsAppLine(c.line), c.kept) << c.line.left(60).toStdString();
}

TEST(WhatsAppTest, NumbersAndTitlesComeFromWhatIsKnown) {
    // A number is read only from a jid with digits before "@s.whatsapp.net". An empty front part
    // gives none, and neither does a group's jid, even though it holds digits.
    EXPECT_EQ(whatsAppNumberOf(QStringLiteral("15550001@s.whatsapp.net")), QStringLiteral("+15550001"));
    EXPECT_EQ(whatsAppNumberOf(QStringLiteral("@s.whatsapp.net")), std::nullopt);
    EXPECT_EQ(whatsAppNumberOf(QStringLiteral("123-456@g.us")), std::nullopt);

    NetworkDesk d;
    // The three messages cover the three ways to title a chat that has no name: a number taken
    // from the jid, a group, and an "@lid" jid that yields no number.
    Json group = waSaid("g@g.us", "15550002@s.whatsapp.net", "g1", 100, "");
    group["group"] = true;
    group["media"] = Json::array({{{"mime", "audio/ogg"}, {"pointer", {{"kind", "audio"}}}}});
    // The text is a single space, which must count as empty; otherwise the preview would be blank
    // rather than "File".
    Json pdf = waSaid("x@lid", "x@lid", "p1", 50, " ");
    pdf["media"] = Json::array({{{"mime", "application/pdf"}, {"pointer", {{"kind", "document"}}}}});
    Json quoted = waSaid("15550001@s.whatsapp.net", "15550001@s.whatsapp.net", "q1", 300, "re");
    // The quoted author is the account's own jid, so the quote has to be shown as from "You".
    quoted["quote"] = Json{{"id", "m0"}, {"author", "me@s.whatsapp.net"}, {"text", "orig"}};
    const Json events = Json::array({quoted, group, pdf,
                                     {{"ev", "contacts"}, {"list", Json::array({
                                         {{"jid", "c@s.whatsapp.net"}, {"name", "Cy"}},
                                         {{"jid", "b@s.whatsapp.net"}, {"name", "bea"}, {"number", " +1 "}},
                                         {{"jid", "me@s.whatsapp.net"}, {"name", "Me"}}})}}});
    auto net = startWhatsApp(d, Json{{"status", waLinked(events)}});
    // Three contacts are listed but two are expected, because the entry with the account's own jid
    // is left out.
    ASSERT_TRUE(soonTrue([&] { return net->contacts().size() == 2 && net->chats().size() == 3; }));
    EXPECT_EQ(net->account(), QStringLiteral("Me"));
    QStringList titles, previews;
    for (const InboxChat &c : net->chats()) {
        titles.append(c.title);
        previews.append(c.last);
    }
    // Newest chat first: the times are 300, 100 and 50.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("+15550001"), QStringLiteral("WhatsApp group"),
                                   QStringLiteral("WhatsApp contact")}));
    EXPECT_EQ(previews, (QStringList{QStringLiteral("re"), QStringLiteral("Voice message"), QStringLiteral("File")}));
    EXPECT_EQ(net->messagesOf(QStringLiteral("15550001@s.whatsapp.net"))[0].quoteFrom, QStringLiteral("You"));
    EXPECT_EQ(net->messagesOf(QStringLiteral("g@g.us"))[0].sender, QStringLiteral("+15550002"));
    // Contacts sort without regard to case. A plain byte order would put "Cy" before "bea", since
    // capitals come first.
    EXPECT_EQ(net->contacts()[0].name, QStringLiteral("bea"));
    EXPECT_EQ(net->contacts()[1].name, QStringLiteral("Cy"));
    EXPECT_EQ(net->contacts()[0].number, QStringLiteral("+1"));
}

// Feeds one long run of events and checks the end state, so each expected value is the sum of
// several lines. Chat "a" gets messages out of order, a repeat, receipts, an edit, reactions and a
// deletion; chat "h" gets the same history twice.
TEST(WhatsAppTest, EventsKeepOneCopyInTimeOrder) {
    NetworkDesk d;
    Json mine = waSaid("a", "me@s.whatsapp.net", "m3", 3000, "mine");
    mine["mine"] = true;
    Json hist{{"ev", "history"}, {"chat", "h"}, {"name", "Hana"}, {"unread", 4}, {"last", 9000},
              {"messages", Json::array({waSaid("h", "h", "h1", 10, "old")})}};
    // The same history again with higher figures: "last" may move on from 9000 to 9500, but unread
    // has to stay at 4.
    Json again = hist;
    again["unread"] = 9;
    again["last"] = 9500;
    // The order matters. "read" comes before "delivered" for m3, so a late, weaker receipt must
    // not pull the state back. The message without an id is stored as "in-" plus its time, which
    // is how the later deletion can name it as "in-4000".
    const Json events = Json::array({
        waSaid("a", "a", "m2", 2000, "two"),
        waSaid("a", "a", "m1", 1000, "one"),
        waSaid("a", "a", "m2", 2000, "two again"),
        mine,
        {{"ev", "receipt"}, {"chat", "a"}, {"kind", "read"}, {"ids", {"m3", "m1"}}},
        {{"ev", "receipt"}, {"chat", "a"}, {"kind", "delivered"}, {"ids", {"m3"}}},
        {{"ev", "edited"}, {"chat", "a"}, {"target_id", "m1"}, {"text", "ONE"}},
        {{"ev", "reaction"}, {"chat", "a"}, {"target_id", "m1"}, {"from", "b"}, {"emoji", "x"}},
        {{"ev", "reaction"}, {"chat", "a"}, {"target_id", "m1"}, {"from", "b"}, {"emoji", "y"}},
        {{"ev", "reaction"}, {"chat", "a"}, {"target_id", "m2"}, {"from", "b"}, {"emoji", "x"}},
        {{"ev", "reaction"}, {"chat", "a"}, {"target_id", "m2"}, {"from", "b"}, {"emoji", ""}},
        {{"ev", "message"}, {"chat", "a"}, {"from", "a"}, {"ts", 4000}},
        hist,
        again,
        {{"ev", "deleted"}, {"chat", "a"}, {"target_id", "in-4000"}},
        {{"ev", "message"}, {"chat", "q"}, {"from", "q"}, {"id", "q1"}, {"ts", "soon"}, {"text", "bad"}},
        waSaid("z", "z", "z1", 1, "last one"),
    });
    auto net = startWhatsApp(d, Json{{"status", waLinked(events)}});
    // A line of the wrong shape is passed over; the lines after it still count.
    ASSERT_TRUE(soonTrue([&] { return !net->messagesOf(QStringLiteral("z")).isEmpty(); }));
    EXPECT_TRUE(net->messagesOf(QStringLiteral("q")).isEmpty());
    const auto a = net->messagesOf(QStringLiteral("a"));
    QStringList ids;
    for (const InboxMessage &m : a)
        ids.append(m.id);
    // Sorted by time although m2 came before m1. The repeated m2 added nothing, and in-4000 is
    // gone.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
    EXPECT_EQ(a[0].text, QStringLiteral("ONE"));
    // The second copy of m2 is dropped rather than merged, so the first text stays.
    EXPECT_EQ(a[1].text, QStringLiteral("two"));
    // One person has one reaction per message: b's "y" replaced b's "x", and the count stays 1. On
    // m2 the empty emoji took the reaction away.
    EXPECT_EQ(a[0].reactions, (QList<InboxReaction>{{QStringLiteral("y"), 1, false}}));
    EXPECT_TRUE(a[1].reactions.isEmpty());
    const Json kept = net->kept();
    EXPECT_EQ(kept["messages"]["a"][0]["state"], "received"); // receipts are for own messages
    EXPECT_EQ(kept["messages"]["a"][2]["state"], "read");
    // m2, m1 and the message without an id make 3. The repeat and the own message do not count,
    // and deleting in-4000 does not take its one back.
    EXPECT_EQ(kept["chats"]["a"]["unread"], 3);
    // The chat keeps the time of its newest message even after that message was deleted.
    EXPECT_EQ(kept["chats"]["a"]["last"], 4000);
    // History sets a new chat's unread once and never adds to it.
    EXPECT_EQ(kept["chats"]["h"]["unread"], 4);
    EXPECT_EQ(kept["chats"]["h"]["last"], 9500);
    EXPECT_EQ(kept["names"]["h"], "Hana");
}

TEST(WhatsAppTest, SendsFailAfter75SecondsAndFilesGoWithTheirTypes) {
    // Replaces real time, so the 75 second limit can pass at once and the id made from the current
    // time is predictable.
    stelvane::FakeClock clock;
    NetworkDesk d;
    auto net = startWhatsApp(d, Json{{"status", waLinked()},
                                     {"send", "hang"},
                                     {"send_media", Json::array({answerLine(Json{{"ts", 5000}}) })}});
    ASSERT_TRUE(soonTrue([&] { return net->state() == InboxState::ready; }));
    bool sent = false;
    auto sending = [&]() -> QCoro::Task<void> {
        co_await net->send(QStringLiteral("a"), QStringLiteral(" hi "));
        sent = true;
    }();
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kWhatsApp, QStringLiteral("send")).isEmpty(); }));
    // "id" and "op" come first, then the arguments.
    EXPECT_EQ(testing::keysOf(d.asked(kWhatsApp, QStringLiteral("send"))[0]), "id,op,to,text");
    // The message is on show before any answer has come, under a local id made from the clock.
    const auto shown = net->messagesOf(QStringLiteral("a"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, QStringLiteral("local-%1").arg(clock.nowMs()));
    EXPECT_EQ(shown[0].state, QStringLiteral("sending"));
    // Nothing but the clock moves here: the pending send gives up at 75000 ms, its task ends
    // without throwing, and the message turns from "sending" to "failed".
    clock.advance(75000);
    ASSERT_TRUE(soonTrue([&] { return sent; }));
    EXPECT_EQ(net->messagesOf(QStringLiteral("a"))[0].state, QStringLiteral("failed"));
    EXPECT_EQ(net->error(), QStringLiteral("Bad state: WhatsApp took too long to answer"));

    QTemporaryDir source;
    QStringList paths;
    // The upper-case ending checks that the type and the name of the copy do not depend on case.
    for (const char *name : {"a.JPG", "b.mp3", "c.bin"}) {
        QFile f(source.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        paths.append(f.fileName());
    }
    // The last argument marks the files as voice. The caption goes out once, with the last of the
    // three files, and the first is sent with an empty text.
    waitFor(net->sendFiles(QStringLiteral("a"), paths, QStringLiteral("cap"), false, true), 20000);
    const auto media = d.asked(kWhatsApp, QStringLiteral("send_media"));
    ASSERT_EQ(media.size(), 3);
    // Voice wins over the file's ending here, even for a .JPG, whereas the .mp3 below keeps its
    // own type.
    EXPECT_EQ(media[0]["mime"], "audio/ogg; codecs=opus"); // voice
    EXPECT_EQ(media[1]["mime"], "audio/mpeg");
    EXPECT_EQ(media[0]["name"], "a.JPG");
    EXPECT_EQ(media[2]["text"], "cap");
    EXPECT_EQ(media[0]["text"], "");
    // Index 0 is the failed text from above, so the first file sits at index 1. Its id joins the
    // answered time, 5000, and the file's place in the list, 0.
    const InboxMessage first = net->messagesOf(QStringLiteral("a"))[1];
    EXPECT_EQ(first.id, QStringLiteral("local-5000-0"));
    ASSERT_EQ(first.media.size(), 1);
    const QString copy = d.dir(kWhatsApp) + QStringLiteral("/files/sent-5000-0.jpg");
    EXPECT_EQ(first.media[0].path, copy);
    // The network keeps its own copy of a sent file, with the ending in lower case, and fileOf
    // hands that out without asking the helper for a download.
    EXPECT_EQ(waitFor(net->fileOf(first.media[0].id), 20000), copy);
    EXPECT_TRUE(d.asked(kWhatsApp, QStringLiteral("download")).isEmpty());

    struct Case {
        const char *path;
        bool voice;
        const char *mime;
    };
    // The m4a pair shows what the voice flag changes. An mp3 stays audio/mpeg even as voice, and
    // an unknown ending falls back to plain bytes.
    for (const Case &c : {Case{"x.m4a", true, "audio/ogg; codecs=opus"}, Case{"x.m4a", false, "audio/mp4"},
                          Case{"x.MP3", true, "audio/mpeg"}, Case{"x.ogg", false, "audio/ogg"},
                          Case{"x.bin", false, "application/octet-stream"}})
        EXPECT_EQ(whatsAppMimeOf(QString::fromLatin1(c.path), c.voice), QString::fromLatin1(c.mime)) << c.path;
}

// A file whose sending is answered only after the account was unlinked
// brings no chat back to the signed-out list or the kept file.
TEST(WhatsAppTest, AFileAnsweredAfterUnlinkingPutsNothingBack) {
    NetworkDesk d;
    auto net = startWhatsApp(d, Json{{"status", waLinked()},
                                     {"send_media", {{"hold", Json::array({answerLine(Json{{"ts", 5000}, {"id", "f1"}})})}}}});
    // The held answer comes after the next request: the unlink, once the
    // people and groups of the sign-in were asked.
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kWhatsApp, QStringLiteral("groups")).isEmpty(); }));
    QTemporaryDir source;
    QFile f(source.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpg");
    // Closing writes the bytes out, so the file is complete on disk before it is sent.
    f.close();
    auto sending = net->sendFiles(QStringLiteral("a"), {f.fileName()}, QString(), false, false);
    ASSERT_TRUE(soonTrue([&] { return !d.asked(kWhatsApp, QStringLiteral("send_media")).isEmpty(); }));
    waitFor(net->signOut(), 40000);
    // The sending is awaited only after sign-out, so its end, with the late answer in hand, is
    // included in the checks that follow.
    waitFor(std::move(sending), 20000);
    EXPECT_TRUE(net->chats().isEmpty());
    EXPECT_TRUE(net->kept()["messages"].empty());
    EXPECT_FALSE(QFile::exists(d.dir(kWhatsApp) + QStringLiteral("/files/sent-5000-0.jpg")));
}

TEST(WhatsAppTest, DownloadsComeWholeIntoTheirFolderOnly) {
    NetworkDesk d;
    QTemporaryDir elsewhere;
    // A real file outside the network's folder. It exists and can be read, so a missing file
    // cannot be the reason why fileOf refuses it later.
    const QString outside = elsewhere.filePath(QStringLiteral("x.txt"));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret");
    f.close();
    Json m = waSaid("a", "a", "m1", 1000, "");
    // The scripted download writes three bytes whatever is asked for. That matches the first
    // item's size of 3 but not the second's 9. The third item names a local path itself, both at
    // the top and inside its pointer.
    m["media"] = Json::array({
        {{"mime", "image/gif"}, {"name", "fun.gif"}, {"size", 3}, {"pointer", {{"kind", "image"}, {"n", 1}}}},
        {{"mime", "application/x"}, {"name", "a.b/../../c"}, {"size", 9}, {"pointer", {{"kind", "document"}}}},
        {{"mime", "text/plain"}, {"local", outside.toStdString()}, {"pointer", {{"local", outside.toStdString()}}}},
    });
    auto net = startWhatsApp(d, Json{{"status", waLinked(Json::array({m}))}, {"download", {{"write", "abc"}}}});
    ASSERT_TRUE(soonTrue([&] { return !net->messagesOf(QStringLiteral("a")).isEmpty(); }));
    const auto items = net->messagesOf(QStringLiteral("a"))[0].media;
    ASSERT_EQ(items.size(), 3);
    const QString files = d.dir(kWhatsApp) + QStringLiteral("/files");

    std::optional<QString> one, two;
    int done = 0;
    // Two of these run at the same time for one item; the counter tells when both have ended.
    auto get = [&](std::optional<QString> &into) -> QCoro::Task<void> {
        into = co_await net->fileOf(items[0].id);
        ++done;
    };
    auto first = get(one);
    auto second = get(two);
    ASSERT_TRUE(soonTrue([&] { return done == 2; }));
    EXPECT_EQ(one, files + QStringLiteral("/%1.gif").arg(items[0].id));
    EXPECT_EQ(one, two);
    // Both callers share a single download and get the same path.
    ASSERT_EQ(d.asked(kWhatsApp, QStringLiteral("download")).size(), 1);
    // The helper writes to a ".part" name, so a half-written file never sits under the final one.
    EXPECT_EQ(d.asked(kWhatsApp, QStringLiteral("download"))[0]["path"], (*one + QStringLiteral(".part")).toStdString());

    // Three bytes of nine are no file; the odd name gives no extension.
    EXPECT_FALSE(waitFor(net->fileOf(items[1].id), 20000).has_value());
    EXPECT_EQ(d.asked(kWhatsApp, QStringLiteral("download")).last()["path"],
              (files + QStringLiteral("/%1.part").arg(items[1].id)).toStdString());
    // A short download leaves neither the partial file nor a finished one behind, and the failure
    // shows up in error().
    EXPECT_FALSE(QFile::exists(files + QStringLiteral("/%1.part").arg(items[1].id)));
    EXPECT_FALSE(QFile::exists(files + QStringLiteral("/%1").arg(items[1].id)));
    EXPECT_TRUE(net->error().has_value());
    // Someone else's "local" path is never served.
    EXPECT_FALSE(waitFor(net->fileOf(items[2].id), 20000).has_value());
    // The count is still 2, one for the gif and one for the short file: the third item was turned
    // down without asking the helper.
    EXPECT_EQ(d.asked(kWhatsApp, QStringLiteral("download")).size(), 2);
}

TEST(WhatsAppTest, ReadingGroupsBlockingAndSignOut) {
    NetworkDesk d;
    Json events = Json::array();
    // Odd messages come from "p" and even ones from "q", which gives 13 and 12 unread messages in
    // one group.
    for (int i = 1; i <= 25; ++i) {
        Json e = waSaid("g@g.us", i % 2 ? "p" : "q", "", i, "m");
        e["id"] = QStringLiteral("i%1").arg(i).toStdString();
        e["group"] = true;
        events.push_back(e);
    }
    // This is the last event, so a name in kept() means the messages before it are in as well.
    events.push_back({{"ev", "name"}, {"jid", "p"}, {"name", "Pat"}, {"number", "+1"}});
    const Json info{{"id", "g@g.us"}, {"title", ""}, {"people", Json::array({{{"jid", "p"}}, {{"jid", "r"}},
                                                                             {{"jid", "s"}, {"owner", true}, {"number", " +2 "}}})}};
    auto net = startWhatsApp(d, Json{{"status", waLinked(events)}, {"group_info", Json::array({answerLine(info)})}});
    ASSERT_TRUE(soonTrue([&] { return net->chats().size() == 1 && net->chats()[0].unread == 25 &&
                                      !net->kept()["names"].empty(); }));
    // Marking a group read takes one request per author, because each "read" carries a single
    // author with its ids.
    waitFor(net->markRead(QStringLiteral("g@g.us")), 20000);
    const auto reads = d.asked(kWhatsApp, QStringLiteral("read"));
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0]["author"], "p");
    // Newest first and ten at most here: p's ids run from i25 down to i7, and i5, i3 and i1 are
    // not sent.
    EXPECT_EQ(reads[0]["ids"], Json::array({"i25", "i23", "i21", "i19", "i17", "i15", "i13", "i11", "i9", "i7"}));
    EXPECT_EQ(reads[1]["ids"].size(), 10u);

    // Names come from the best source at hand. "p" has just a jid in this answer but was named by
    // an earlier event, "r" is unknown and gets the general wording, and "s" falls back to its
    // trimmed number. The empty title is replaced too.
    const auto details = waitFor(net->groupDetails(QStringLiteral("g@g.us")), 20000);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->title, QStringLiteral("WhatsApp group"));
    ASSERT_EQ(details->people.size(), 3);
    EXPECT_EQ(details->people[0].name, QStringLiteral("Pat"));
    EXPECT_EQ(details->people[1].name, QStringLiteral("Someone on WhatsApp"));
    EXPECT_EQ(details->people[2].name, QStringLiteral("+2"));
    EXPECT_TRUE(details->people[2].owner);
    EXPECT_TRUE(details->features.isEmpty());
    // "p" is a person and not a known group, so there are no details to give.
    EXPECT_FALSE(waitFor(net->groupDetails(QStringLiteral("p")), 20000).has_value());
    // A group cannot be blocked. The refusal comes before anything is sent, as the empty request
    // list shows.
    EXPECT_THROW(waitFor(net->block(QStringLiteral("g@g.us"), QString(), true), 20000), stelvane::UserError);
    EXPECT_TRUE(d.asked(kWhatsApp, QStringLiteral("block")).isEmpty());

    waitFor(net->signOut(), 40000);
    const Json kept = net->kept();
    EXPECT_TRUE(kept["chats"].empty());
    EXPECT_TRUE(kept["messages"].empty());
    // Signing out clears chats and messages but keeps learned names and the list of known groups.
    // The group is listed once although 25 messages mentioned it.
    EXPECT_EQ(kept["names"]["p"], "Pat");
    EXPECT_EQ(kept["groups"], Json::array({"g@g.us"}));
    EXPECT_EQ(net->state(), InboxState::signedOut);
    EXPECT_EQ(net->step(), InboxStep::code);
}

} // namespace
} // namespace quorvel
