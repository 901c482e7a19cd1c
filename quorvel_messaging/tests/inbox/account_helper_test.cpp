// An account helper over the stand-in Discord and Slack helpers: its start
// with the folder and seal key, sign-in from "status", chats and messages
// kept in chats.json, sign-out, and a helper that dies mid-request.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/notifier.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Keeps values in memory so that a test can read the key back and a second helper finds what the
// first one stored.
struct MemorySecrets {
    QHash<QString, QString> kept;
    // The functions returned point back at this object, so it must outlive the helper that uses
    // them. HelperRig declares it before the helper for that reason.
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

// Gives a copy, which a test may change before use, as the one with the unknown helperName does.
// An unknown id gives a default-made service.
HelperService serviceNamed(const char *id) {
    for (const HelperService &s : HelperService::all())
        if (s.id == QLatin1String(id))
            return s;
    return {};
}

// A file that can't be opened counts as no lines, so a test can poll before the helper has written
// anything. Dropping empty parts keeps a closing newline from counting as a line.
QStringList linesIn(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs the Qt event loop between checks, for up to 20 seconds, because the helper's output is
// delivered through it and a plain sleep would hold that up. The condition is tried once more
// after the time is up.
bool soon(const std::function<bool()> &done) {
    const auto until = QDeadlineTimer(20000);
    while (!until.hasExpired()) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Everything one helper needs for a run. The folder, secrets and app state are declared before the
// helper and so outlive it, and phone stands before app, which is built on it.
struct HelperRig {
    QTemporaryDir desk;
    MemorySecrets secrets;
    Sms phone;
    AppState app{phone};
    std::unique_ptr<AccountHelper> helper;
    std::function<bool()> online;
    // A QPointer turns null when its notifier is destroyed. Tests that don't care about the online
    // flag leave it null.
    QPointer<stelvane::Notifier> onlineChanges;

    // Writes what the scripted helper will answer. Under "on" each request name has the lines to
    // send back, and "$id" takes the id of the request so that the answer finds its caller. It has
    // to be written before start(). A failed ASSERT here ends this method, not the test.
    void script(const char *service, const char *json) {
        QDir().mkpath(desk.filePath(QString::fromLatin1(service)));
        QFile f(desk.filePath(QString::fromLatin1(service) + QStringLiteral("/script.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // Builds a helper over the rig's folder and secrets. The online members are copied here, so
    // they must be set beforehand. A second call replaces the helper but keeps folder and secrets,
    // which is how a later run is played.
    void make(const char *service) {
        AccountHelper::Deps d;
        d.secrets = secrets.secrets();
        d.deskDir = desk.path();
        d.online = online;
        d.onlineChanges = onlineChanges;
        helper = std::make_unique<AccountHelper>(serviceNamed(service), std::move(d));
    }
    QString dir(const char *service) const { return desk.filePath(QString::fromLatin1(service)); }
};

TEST(AccountHelperTest, StartsWithItsFolderAndKeyAndSignsInFromStatus) {
    HelperRig r;
    r.script("discord", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"handle":" ann ","me":"u1"}}],
        "workspaces":[{"id":"$id","ok":true,"result":[]}],"chats":[{"id":"$id","ok":true,"result":[]}]}})");
    r.make("discord");
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_EQ(r.helper->state(), InboxState::ready);
    // The handle " ann " is trimmed and given an "@".
    EXPECT_EQ(r.helper->account(), QStringLiteral("@ann"));
    const QString discord = r.dir("discord");
    // The arguments are exactly the folder switch and its path. The key is handed over on standard
    // input and doesn't show on the command line.
    EXPECT_EQ(linesIn(discord + QStringLiteral("/argv.txt")), (QStringList{QStringLiteral("--dir"), discord}));
    // The lines reach the file through another process, so they may come after start() has
    // finished.
    ASSERT_TRUE(soon([&] { return linesIn(discord + QStringLiteral("/stdin.txt")).size() >= 5; }));
    const QStringList lines = linesIn(discord + QStringLiteral("/stdin.txt"));
    const QString key = r.secrets.kept.value(QStringLiteral("helper_seal_discord"));
    EXPECT_EQ(key.size(), 44);
    // The key goes first and without an id, so request numbers begin with 1 at "status". Lines are
    // compared as text, which makes the order of the keys matter too.
    EXPECT_EQ(lines[0], QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(key));
    EXPECT_EQ(lines[1], QStringLiteral("{\"id\":1,\"op\":\"status\"}"));
    // The choice of left-out servers is sent at sign-in even when it is empty.
    EXPECT_TRUE(lines.contains(QStringLiteral("{\"teams\":[],\"id\":3,\"op\":\"servers_off\"}")));

    // Left-out servers, sorted; the same choice again sends nothing.
    r.helper->setSynced(QStringLiteral("g1"), false);
    r.helper->setSynced(QStringLiteral("g0"), false);
    r.helper->setSynced(QStringLiteral("g0"), false);
    EXPECT_EQ(r.app.choice(QStringLiteral("discord_workspaces_off"), {}), QStringLiteral("g0,g1"));
    // Five lines from the start and one for each of the two changes make seven.
    ASSERT_TRUE(soon([&] { return linesIn(discord + QStringLiteral("/stdin.txt")).size() >= 7; }));
    EXPECT_TRUE(linesIn(discord + QStringLiteral("/stdin.txt")).last().startsWith(
        QStringLiteral("{\"teams\":[\"g0\",\"g1\"]")));

    // A later run hands the same key over.
    r.make("discord");
    QFile::remove(discord + QStringLiteral("/stdin.txt"));
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_TRUE(soon([&] { return !linesIn(discord + QStringLiteral("/stdin.txt")).isEmpty(); }));
    EXPECT_EQ(linesIn(discord + QStringLiteral("/stdin.txt"))[0],
              QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(key));
}

TEST(AccountHelperTest, ASignInWhoseNamesAreNotTextsStopsWhereTheyStand) {
    struct Case {
        const char *status;
        InboxState state;
        std::optional<QString> account;
    };
    // A handle of the wrong kind stops the sign-in even when a good name stands beside it. A null
    // handle counts as absent, so the last case falls back to the name, trimmed and without "@".
    const Case cases[] = {
        {R"({"linked":true,"handle":5,"name":"Ann","me":"u1"})", InboxState::signedOut, std::nullopt},
        {R"({"linked":true,"name":{"first":"Ann"}})", InboxState::signedOut, std::nullopt},
        // The label is set before the own id stops it.
        {R"({"linked":true,"handle":"ann","me":["u1"]})", InboxState::signedOut, QStringLiteral("@ann")},
        {R"({"linked":true,"handle":null,"name":" Ann "})", InboxState::ready, QStringLiteral("Ann")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        HelperRig r;
        const QString script = QStringLiteral(R"({"on":{"status":[{"id":"$id","ok":true,"result":%1}],
            "chats":[{"id":"$id","ok":true,"result":[]}]}})")
                                   .arg(QString::fromLatin1(c.status));
        // The bytes from toUtf8() live until this statement ends, which is enough because script()
        // has written them out by then.
        r.script("messenger", script.toUtf8().constData());
        r.make("messenger");
        waitFor(r.helper->start(&r.app), 20000);
        EXPECT_EQ(r.helper->state(), c.state);
        EXPECT_EQ(r.helper->account(), c.account);
    }
    // The same from a "linked" event.
    HelperRig r;
    // The "hello" line is sent without being asked for. The status answer says not linked, so it
    // can't sign the helper in and hide what the event did.
    r.script("messenger", R"({"hello":[{"ev":"linked","handle":["ann"],"me":"u1"}],
        "on":{"status":[{"id":"$id","ok":true,"result":{"linked":false}}]}})");
    r.make("messenger");
    // The event line comes before the status answer.
    waitFor(r.helper->start(&r.app), 20000);
    EXPECT_EQ(r.helper->state(), InboxState::signedOut);
    EXPECT_FALSE(r.helper->account().has_value());
}

TEST(AccountHelperTest, AHeldChatsQuestionThatCouldNotGoIsMarkedUnsent) {
    HelperRig r;
    // The chat is listed and then its question is refused with "no route". That refusal is what
    // should turn the hold into unsent.
    r.script("messenger", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"me":"me"}}],
        "chats":[{"id":"$id","ok":true,"result":[{"id":"s1","title":"Zed","last":4102444800000}]}],
        "send":[{"id":"$id","ok":false,"error":"no route"}]}})");
    r.make("messenger");
    // The plain pointer is taken first because ownership moves into the inbox below, after which
    // r.helper is empty.
    AccountHelper *messenger = r.helper.get();
    // Declared before the inbox, so it is destroyed after it. The inbox's callback reads this
    // variable by reference and needs it for as long as the inbox lives.
    std::unique_ptr<HumanCheck> check;
    Inbox::Deps deps;
    deps.appState = &r.app;
    // The inbox and the check need each other, and the inbox is built first. Until the check
    // exists this answers with an empty set.
    deps.around.held = [&check](const QString &id) { return check ? check->held(id) : QSet<QString>(); };
    deps.networks.push_back(std::move(r.helper));
    Inbox inbox(std::move(deps));
    HumanCheck::Deps d;
    d.guarded = [] { return std::optional(QSet<QString>{QStringLiteral("messenger")}); };
    d.settings = &r.app;
    check = std::make_unique<HumanCheck>(std::move(d));
    // The check starts watching before the helper starts, so it sees the very first chat list.
    check->watch(&inbox);
    waitFor(messenger->start(&r.app), 20000);
    const auto record = [&] { return check->recordOf(QStringLiteral("messenger"), QStringLiteral("s1")); };
    // The record may not exist yet, and then passes through checking while the question is on its
    // way. Only a later state is a result.
    ASSERT_TRUE(soon([&] { return record() && record()->state != HoldState::checking; }));
    EXPECT_EQ(record()->state, HoldState::unsent);
    EXPECT_EQ(HumanCheck::heldWords(*record()), QStringLiteral("The question couldn't be sent"));
    // A question that failed to go out doesn't release the chat: s1 is still held.
    EXPECT_EQ(check->held(QStringLiteral("messenger")), QSet<QString>{QStringLiteral("s1")});
}

TEST(AccountHelperTest, NoKeyNoStartAndNoHelperSaysSo) {
    HelperRig r;
    // The secret store keeps nothing: the helper would seal with no key.
    r.secrets.kept.clear();
    AccountHelper::Deps d;
    // Writing seems to work but reading back finds nothing, so the helper can't count on the same
    // key next time.
    d.secrets = {[](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                 [](QString, QString) -> QCoro::Task<void> { co_return; }};
    d.deskDir = r.desk.path();
    AccountHelper keyless(serviceNamed("discord"), std::move(d));
    waitFor(keyless.start(&r.app), 20000);
    EXPECT_EQ(keyless.state(), InboxState::unavailable);
    // The launched helper writes argv.txt, so its absence shows that no process was started.
    EXPECT_FALSE(QFile::exists(r.dir("discord") + QStringLiteral("/argv.txt")));
    // The helper is there: the reason is the key, not a missing helper.
    EXPECT_EQ(keyless.error(),
              QStringLiteral("Discord isn't running: the key that seals its sign-in couldn't be kept here."));

    HelperService none = serviceNamed("discord");
    none.helperName = QStringLiteral("nothere");
    // The secrets work here and the helper name is unknown, so the error must speak of the helper
    // and not of the key.
    AccountHelper missing(none, {nullptr, r.secrets.secrets(), r.desk.path(), {}, {}, nullptr, {}});
    waitFor(missing.start(&r.app), 20000);
    EXPECT_EQ(missing.error(), QStringLiteral("The Discord helper isn't in this build."));
}

TEST(AccountHelperTest, EventsAreKeptTwoSecondsLaterAndSignOutEmptiesTheStore) {
    // The fake clock drives the delay before saving, while soon() waits in real time for the
    // process. The test needs both.
    stelvane::FakeClock clock;
    HelperRig r;
    // The chat and its message come as events ahead of the answer to "chats", whose own list is
    // empty. The chat brings 2 unread and the message adds one, giving 3.
    r.script("slack", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"name":"Ann"}}],
        "chats":[{"ev":"chat","id":"c1","title":"General","unread":2,"last":1000},
                 {"ev":"message","chat":"c1","id":"m1","ts":2000,"from":"u2","name":"Bo","text":"hi"},
                 {"id":"$id","ok":true,"result":[]}],
        "workspaces":[{"id":"$id","ok":true,"result":[]}]}})");
    r.make("slack");
    waitFor(r.helper->start(&r.app), 20000);
    // An unread count of 3 shows that both events were taken, so the delay before saving has begun
    // by the time the clock is moved.
    ASSERT_TRUE(soon([&] { return r.helper->chats().size() == 1 && r.helper->chats()[0].unread == 3; }));
    const QString file = r.dir("slack") + QStringLiteral("/chats.json");
    // At 1999 ms nothing may be written yet, and one more millisecond completes the two seconds.
    clock.advance(1999);
    EXPECT_FALSE(QFile::exists(file));
    clock.advance(1);
    ASSERT_TRUE(soon([&] { return QFile::exists(file); }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto saved = stelvane::parseJson(f.readAll());
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["chats"]["c1"]["unread"], 3);
    EXPECT_EQ((*saved)["messages"]["c1"].size(), 1u);
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1"))[0].sender, QStringLiteral("Bo"));
    f.close();

    // The files folder and the session file are put there by hand as leftovers of a signed-in
    // account, for signOut() to remove.
    QDir().mkpath(r.dir("slack") + QStringLiteral("/files/x"));
    QFile session(r.dir("slack") + QStringLiteral("/session.json"));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write("stelvane-sealed-1\n...");
    session.close();
    waitFor(r.helper->signOut(), 20000);
    EXPECT_EQ(r.helper->state(), InboxState::signedOut);
    EXPECT_FALSE(QDir(r.dir("slack") + QStringLiteral("/files")).exists());
    EXPECT_FALSE(QFile::exists(r.dir("slack") + QStringLiteral("/session.json"))); // no signing back in
    // The emptied store is written after the same two-second delay as any other change.
    clock.advance(2000);
    // The old file stays in place until the write is done, so it is opened and read afresh on each
    // try. The whole content is compared, which means no chat, name or picture may remain.
    ASSERT_TRUE(soon([&] {
        QFile again(file);
        return again.open(QIODevice::ReadOnly) &&
               again.readAll() ==
                   stelvane::testing::checkedJson(R"({"chats":{},"messages":{},"names":{},"avatars":{}})");
    }));
}

TEST(AccountHelperTest, AnAnswerFromBeforeSignOutDoesNotRefillTheStore) {
    HelperRig r;
    // The answer to "chats" is held back, so that request is still open when the sign-out begins.
    r.script("messenger", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true}}],
        "chats":{"hold":[{"id":"$id","ok":true,"result":[{"id":"late","title":"Late"}]}]}}})");
    r.make("messenger");
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_EQ(r.helper->state(), InboxState::ready);
    waitFor(r.helper->signOut(), 20000);
    // The "chats" answer comes right after the "unlink" answer.
    soon([&] { return !r.helper->chats().isEmpty(); });
    EXPECT_TRUE(r.helper->chats().isEmpty());
}

TEST(AccountHelperTest, AKilledHelperFailsAPendingSendAtOnce) {
    HelperRig r;
    // "hang" means that no answer to the send comes, so only the end of the process can finish it.
    r.script("discord", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true}}],"send":"hang",
        "workspaces":[{"id":"$id","ok":true,"result":[]}],"chats":[{"id":"$id","ok":true,"result":[]}]}})");
    r.make("discord");
    waitFor(r.helper->start(&r.app), 20000);
    auto sending = r.helper->send(QStringLiteral("c1"), QStringLiteral("hi"));
    // The helper is killed only after the request has reached it. Otherwise the test could hit a
    // send that was still on its way out.
    ASSERT_TRUE(soon([&] {
        const auto lines = linesIn(r.dir("discord") + QStringLiteral("/stdin.txt"));
        return !lines.isEmpty() && lines.last().contains(QStringLiteral("\"op\":\"send\""));
    }));
    r.helper->link()->process()->kill();
    // A send never fails outward: the text stays, failed, and the error says why.
    waitFor(std::move(sending), 20000);
    EXPECT_EQ(r.helper->error(), QStringLiteral("Discord isn't running"));
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1"))[0].state, QStringLiteral("failed"));
}

// A signed-in helper whose script also has `more` (members of "on").
void signedIn(HelperRig &r, const char *service, const QString &more = {}) {
    const QString script = QStringLiteral(R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"me":"me"}}],
        "chats":[{"id":"$id","ok":true,"result":[]}],"workspaces":[{"id":"$id","ok":true,"result":[]}]%1}})")
                               .arg(more.isEmpty() ? QString() : QStringLiteral(",") + more);
    r.script(service, script.toUtf8().constData());
    r.make(service);
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_EQ(r.helper->state(), InboxState::ready);
}

// Gives the requests of one kind in the order they arrived. The closing quote is part of the
// search, so "send" doesn't also pick up "send_media".
QStringList asked(const HelperRig &r, const char *service, const char *op) {
    QStringList out;
    for (const QString &line : linesIn(r.dir(service) + QStringLiteral("/stdin.txt")))
        if (line.contains(QStringLiteral("\"op\":\"%1\"").arg(QLatin1String(op))))
            out.append(line);
    return out;
}

TEST(AccountHelperTest, AMirroringServiceIsToldTheAppsOnlineFlagOnReadyAndOnEachChange) {
    HelperRig r;
    stelvane::Notifier changes;
    bool shown = true;
    // Set before signedIn(), because make() copies the function and the notifier into the helper.
    r.online = [&shown] { return shown; };
    r.onlineChanges = &changes;
    signedIn(r, "slack");
    // The first "active" comes from becoming ready, before any change was announced.
    ASSERT_TRUE(soon([&] { return asked(r, "slack", "active").size() == 1; }));
    EXPECT_TRUE(asked(r, "slack", "active")[0].contains(QStringLiteral("\"on\":true")));
    shown = false;
    // The notifier carries no value, so the helper has to ask online() again to learn that the
    // flag is now false.
    changes.notify();
    ASSERT_TRUE(soon([&] { return asked(r, "slack", "active").size() == 2; }));
    EXPECT_TRUE(asked(r, "slack", "active")[1].contains(QStringLiteral("\"on\":false")));
}

TEST(AccountHelperTest, TheEchoOfASendSettlesOnceWhicheverComesFirst) {
    struct Case {
        const char *name;
        const char *eventText; // the helper's own event for the send, before its answer
        const char *keptText;
    };
    // In the second case the service changed the text to "hi!". The event must still settle the
    // pending send, and the service's wording is the one kept.
    for (const Case &c : {Case{"same text", "hi", "hi"}, Case{"other text", "hi!", "hi!"}}) {
        SCOPED_TRACE(c.name);
        HelperRig r;
        signedIn(r, "messenger",
                 QStringLiteral(R"("send":[{"ev":"message","chat":"c1","id":"m9","mine":true,"text":"%1","ts":5000},
                                   {"id":"$id","ok":true,"result":{"id":"m9","ts":5000}}])")
                     .arg(QLatin1String(c.eventText)));
        // The spaces are trimmed before sending, so the event's "hi" equals the text that went
        // out.
        waitFor(r.helper->send(QStringLiteral("c1"), QStringLiteral(" hi ")), 20000);
        const auto messages = r.helper->messagesOf(QStringLiteral("c1"));
        // The pending entry, the event and the answer all mean one message. A second entry here
        // would show the user the same text twice.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].id, QStringLiteral("m9"));
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.keptText));
        EXPECT_EQ(messages[0].state, QStringLiteral("sent"));
    }
    HelperRig r;
    signedIn(r, "messenger");
    // Text made of spaces alone leaves nothing after trimming, so no entry is made and the helper
    // isn't asked.
    waitFor(r.helper->send(QStringLiteral("c1"), QStringLiteral("   ")), 20000);
    EXPECT_TRUE(r.helper->messagesOf(QStringLiteral("c1")).isEmpty());
    EXPECT_TRUE(asked(r, "messenger", "send").isEmpty());
}

TEST(AccountHelperTest, ASettledSendTakesItsPlaceByTheServicesTime) {
    // The service's time for the send is earlier than a message heard while it was going out.
    struct Case {
        const char *name;
        const char *steps;
    };
    // The time 5000 arrives either through the event or only with the answer. The entry has to
    // move to its place both ways.
    const Case cases[] = {
        {"event first", R"({"ev":"message","chat":"c1","id":"m9","mine":true,"text":"hi","ts":5000},
                           {"id":"$id","ok":true,"result":{"id":"m9","ts":5000}})"},
        {"answer only", R"({"id":"$id","ok":true,"result":{"id":"m9","ts":5000}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HelperRig r;
        signedIn(r, "messenger", QStringLiteral(R"("send":[%1])").arg(QLatin1String(c.steps)));
        // Not awaited yet, so the next line can bring in m1 while the send is still open.
        auto sending = r.helper->send(QStringLiteral("c1"), QStringLiteral("hi"));
        r.helper->heard(Json::parse(R"({"ev":"message","chat":"c1","id":"m1","ts":6000,"from":"u2","text":"x"})"));
        waitFor(std::move(sending), 20000);
        const auto messages = r.helper->messagesOf(QStringLiteral("c1"));
        ASSERT_EQ(messages.size(), 2);
        // m9 at 5000 goes before m1 at 6000, although m1 was already in the list when the send
        // settled.
        EXPECT_EQ(messages[0].id, QStringLiteral("m9"));
        EXPECT_EQ(messages[1].id, QStringLiteral("m1"));
    }
}

TEST(AccountHelperTest, ReadMarksAreToldOnceAndTheWatchedChatStillTells) {
    HelperRig r;
    signedIn(r, "messenger");
    r.helper->heard(Json::parse(R"({"ev":"message","chat":"c1","id":"m1","ts":2000,"from":"u2","text":"x"})"));
    waitFor(r.helper->markRead(QStringLiteral("c1")), 20000);
    ASSERT_TRUE(soon([&] { return asked(r, "messenger", "read").size() == 1; }));
    // Requests are numbered from 1, so id 4 means that three went out before this one. The mark
    // names the newest message, m1.
    EXPECT_EQ(asked(r, "messenger", "read")[0], QStringLiteral(R"({"to":"c1","upto":"m1","id":4,"op":"read"})"));
    // Already read this far: the count goes and the helper hears it once.
    r.helper->heard(Json::parse(R"({"ev":"chat","id":"c1","unread":3,"last":2000})"));
    r.helper->heard(Json::parse(R"({"ev":"chat","id":"c1","unread":3,"last":2000})"));
    EXPECT_EQ(r.helper->chats()[0].unread, 0);
    ASSERT_TRUE(soon([&] { return asked(r, "messenger", "read").size() == 2; }));
    // On screen, a message leaves the count alone and the next mark still tells.
    r.helper->watching(QStringLiteral("c1"));
    r.helper->heard(Json::parse(R"({"ev":"message","chat":"c1","id":"m2","ts":3000,"from":"u2","text":"y"})"));
    EXPECT_EQ(r.helper->chats()[0].unread, 0);
    waitFor(r.helper->markRead(QStringLiteral("c1")), 20000);
    ASSERT_TRUE(soon([&] { return asked(r, "messenger", "read").size() == 3; }));
    EXPECT_TRUE(asked(r, "messenger", "read")[2].contains(QStringLiteral("\"upto\":\"m2\"")));
    // The helper takes lines in order: once a later request is there, any
    // extra read mark would be too.
    r.helper->typing(QStringLiteral("c1"));
    ASSERT_TRUE(soon([&] { return asked(r, "messenger", "typing").size() == 1; }));
    EXPECT_EQ(asked(r, "messenger", "read").size(), 3);
}

TEST(AccountHelperTest, FilesGoOneByOneByTheirBareNamesAndStopAtAFailure) {
    HelperRig r;
    // "each" gives the first request the first list and the second request the next one, so the
    // second file is the one refused.
    signedIn(r, "messenger", QStringLiteral(R"("send_media":{"each":[[{"id":"$id","ok":true,"result":{"id":"f1","ts":700}}],
        [{"id":"$id","ok":false,"error":"Too big"}]]})"));
    QDir().mkpath(r.desk.filePath(QStringLiteral("pick")));
    // The ending in capitals checks that the type is still recognised. The other file has no
    // ending at all.
    const QString photo = r.desk.filePath(QStringLiteral("pick/PHOTO.JPG"));
    const QString plain = r.desk.filePath(QStringLiteral("pick/notes"));
    for (const QString &path : {photo, plain}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    try {
        waitFor(r.helper->sendFiles(QStringLiteral("c1"), {photo, plain, photo}, QStringLiteral("cap"), false, false),
                20000);
        // Reached only if no exception was thrown, so a swallowed failure can't pass for success.
        ADD_FAILURE() << "the second file's failure was not passed on";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Too big"));
    }
    const QStringList sent = asked(r, "messenger", "send_media");
    ASSERT_EQ(sent.size(), 2); // the third never went
    const auto first = stelvane::parseJson(sent[0].toUtf8());
    const auto second = stelvane::parseJson(sent[1].toUtf8());
    EXPECT_EQ((*first)["name"], "PHOTO.JPG");
    EXPECT_EQ((*first)["mime"], "image/jpeg");
    // The caption "cap" isn't put on the first of the files.
    EXPECT_EQ((*first)["text"], "");
    EXPECT_EQ((*second)["name"], "notes");
    // With no ending to go by, the general binary type is sent.
    EXPECT_EQ((*second)["mime"], "application/octet-stream");
    const auto messages = r.helper->messagesOf(QStringLiteral("c1"));
    // Only the file that went through leaves a message; the refused one leaves none.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].id, QStringLiteral("f1"));
    ASSERT_TRUE(messages[0].media[0].path);
    // The sent copy is named by the service's time, 700, and its ending is in small letters
    // although the picked file was PHOTO.JPG.
    EXPECT_EQ(*messages[0].media[0].path, r.dir("messenger") + QStringLiteral("/files/sent-700-0.jpg"));
    // The failure is both thrown to the caller and kept as the helper's error.
    EXPECT_EQ(r.helper->error(), QStringLiteral("Too big"));
}

TEST(AccountHelperTest, OneDownloadServesEveryoneAskingAndTypingIsPaced) {
    stelvane::FakeClock clock;
    HelperRig r;
    signedIn(r, "messenger", QStringLiteral(R"("download":{"write":"png","then":[{"id":"$id","ok":true}]})"));
    // The type carries a parameter and the name ends in ".bin". The saved file must still end in
    // ".png", so the ending comes from the bare type and not from the name.
    r.helper->heard(Json::parse(R"({"ev":"message","chat":"c1","id":"m1","ts":1,"from":"u2",
        "media":[{"pointer":{"k":1},"mime":"image/png; charset=x","name":"x.bin"}]})"));
    const qint64 id = r.helper->messagesOf(QStringLiteral("c1"))[0].media[0].id;
    // Both requests are made before either is awaited, so the second finds the first download
    // under way and shares its result.
    auto one = r.helper->fileOf(id);
    auto two = r.helper->fileOf(id);
    const auto a = waitFor(std::move(one), 20000);
    const auto b = waitFor(std::move(two), 20000);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->endsWith(QStringLiteral("/files/%1.png").arg(id)));
    EXPECT_EQ(asked(r, "messenger", "download").size(), 1);

    r.helper->typing(QStringLiteral("c1"));
    // The two calls for c2 fall just before and exactly at three seconds after the one for c1.
    clock.advance(2999);
    r.helper->typing(QStringLiteral("c2"));
    clock.advance(1);
    r.helper->typing(QStringLiteral("c2"));
    ASSERT_TRUE(soon([&] { return asked(r, "messenger", "typing").size() >= 2; }));
    EXPECT_TRUE(asked(r, "messenger", "typing")[1].contains(QStringLiteral("\"to\":\"c2\"")));
}

TEST(AccountHelperTest, AfterSignOutAnEarlierAccountsMediaIsNotFetched) {
    HelperRig r;
    signedIn(r, "messenger", QStringLiteral(R"("download":{"write":"png","then":[{"id":"$id","ok":true}]})"));
    r.helper->heard(Json::parse(R"({"ev":"message","chat":"c1","id":"m1","ts":1,"from":"u2",
        "media":[{"pointer":{"k":1},"mime":"image/png","name":"x.png"}]})"));
    // The id is taken while the message is still held, since signing out empties the store.
    const qint64 id = r.helper->messagesOf(QStringLiteral("c1"))[0].media[0].id;
    waitFor(r.helper->signOut(), 20000);
    // A caller holding an old id gets no file instead of an exception, and no request goes out
    // under the next account.
    EXPECT_FALSE(waitFor(r.helper->fileOf(id), 20000).has_value());
    EXPECT_TRUE(asked(r, "messenger", "download").isEmpty());
}

TEST(AccountHelperTest, OlderHistoryStopsAtItsStart) {
    HelperRig r;
    // Both answers bring the same message and both claim there is more. The second one therefore
    // adds nothing.
    signedIn(r, "messenger", QStringLiteral(R"("history":{"each":[
        [{"id":"$id","ok":true,"result":{"messages":[{"id":"h1","ts":10,"from":"u2","text":"a"}],"more":true}}],
        [{"id":"$id","ok":true,"result":{"messages":[{"id":"h1","ts":10,"from":"u2","text":"a"}],"more":true}}]]})"));
    waitFor(r.helper->load(QStringLiteral("c1"), false), 20000);
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1")).size(), 1);
    EXPECT_TRUE(r.helper->hasOlder(QStringLiteral("c1")));
    // Nothing new came: the start is reached and no more is asked.
    waitFor(r.helper->load(QStringLiteral("c1"), true), 20000);
    // The helper still says "more", but an answer without a new message ends the paging. Trusting
    // the flag alone would ask for the same page again and again.
    EXPECT_FALSE(r.helper->hasOlder(QStringLiteral("c1")));
    // The older page is asked for from the oldest message held, by its id and its time.
    EXPECT_TRUE(asked(r, "messenger", "history")[1].contains(QStringLiteral(R"("before":"h1","before_ts":10)")));
    waitFor(r.helper->load(QStringLiteral("c1"), true), 20000);
    // The last load() found the start already reached, so the count stays at two.
    EXPECT_EQ(asked(r, "messenger", "history").size(), 2);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(AccountHelperTest, AServerLeftOutOfSyncHasNoChannelsAndIsAskedAfreshWhenBack) {
    HelperRig r;
    signedIn(r, "discord", QStringLiteral(R"("channels":[{"id":"$id","ok":true,"result":[
        {"id":"guild:g1:c1","name":"general","member":true}]}])"));
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("g1")), 20000).size(), 1);
    r.helper->setSynced(QStringLiteral("g1"), false);
    // A server left out gives an empty list at once. The total of two requests below shows that
    // this call sent none.
    EXPECT_TRUE(waitFor(r.helper->channels(QStringLiteral("g1")), 20000).isEmpty());
    // Synced again within the two minutes: its channels are asked for anew.
    r.helper->setSynced(QStringLiteral("g1"), true);
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("g1")), 20000).size(), 1);
    // One request from the first call and one from after the server came back.
    EXPECT_EQ(asked(r, "discord", "channels").size(), 2);
}

TEST(AccountHelperTest, AMuteChangeAsksForChannelsAgainEvenWhenTheServerListFails) {
    HelperRig r;
    // The first "workspaces" request succeeds and the second fails. The channels must be refreshed
    // in spite of that failure.
    r.script("slack", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"me":"me"}}],
        "chats":[{"id":"$id","ok":true,"result":[]}],
        "workspaces":{"each":[[{"id":"$id","ok":true,"result":[{"id":"T1","name":"Team"}]}],
                              [{"id":"$id","ok":false,"error":"Try later"}]]},
        "channels":[{"id":"$id","ok":true,"result":[{"id":"T1-a","name":"general","member":true}]}]}})");
    r.make("slack");
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_EQ(r.helper->state(), InboxState::ready);
    ASSERT_TRUE(soon([&] { return asked(r, "slack", "workspaces").size() == 1; }));
    // Fills the channel cache, so that the mute below has something to make stale.
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("T1")), 20000).size(), 1);
    r.helper->heard(Json::parse(R"({"ev":"muted","team":"T1"})"));
    // Nobody calls channels() here, so the second request comes from the mute event itself.
    EXPECT_TRUE(soon([&] { return asked(r, "slack", "channels").size() == 2; }));
    // Shows that the failing request was really made and that the refresh didn't simply skip it.
    EXPECT_EQ(asked(r, "slack", "workspaces").size(), 2);
}

TEST(AccountHelperTest, ChannelListsAreKeptTwoMinutesAndLeavingAsksAgain) {
    stelvane::FakeClock clock;
    HelperRig r;
    // One channel is joined and one isn't, so a joined-only list has 1 entry and a full one has 2.
    signedIn(r, "slack", QStringLiteral(R"("channels":[{"id":"$id","ok":true,"result":[
        {"id":"T1-a","name":"general","member":true},{"id":"T1-b","name":"random","member":false}]}],
        "presence":"echo")"));
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("T1")), 20000).size(), 1);
    waitFor(r.helper->channels(QStringLiteral("T1")), 20000);
    EXPECT_EQ(asked(r, "slack", "channels").size(), 1);
    // All after joined-only asks again; joined-only after all comes from the cache.
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("T1"), true), 20000).size(), 2);
    // A full list can be narrowed to the joined ones, so this costs no request and the total stays
    // at 2.
    EXPECT_EQ(waitFor(r.helper->channels(QStringLiteral("T1")), 20000).size(), 1);
    EXPECT_EQ(asked(r, "slack", "channels").size(), 2);
    // Exactly two minutes later the list already counts as too old.
    clock.advance(120000);
    waitFor(r.helper->channels(QStringLiteral("T1")), 20000);
    EXPECT_EQ(asked(r, "slack", "channels").size(), 3);

    // The chat line gives the title as "#general", while the channel's name is checked below
    // without the sign.
    r.helper->heard(Json::parse(R"({"ev":"chat","id":"T1-a","title":"#general","member":true})"));
    waitFor(r.helper->leave(QStringLiteral("T1-a")), 20000);
    // Leaving clears the membership but keeps the channel known, so its name can still be shown.
    EXPECT_FALSE(r.helper->channelOf(QStringLiteral("T1-a"))->member);
    EXPECT_EQ(r.helper->channelOf(QStringLiteral("T1-a"))->name, QStringLiteral("general"));
    // The clock hasn't moved since the last list, so this fourth request is due to the leaving and
    // not to age.
    waitFor(r.helper->channels(QStringLiteral("T1")), 20000);
    EXPECT_EQ(asked(r, "slack", "channels").size(), 4);

    QStringList eighty;
    for (int i = 0; i < 80; ++i)
        eighty.append(QStringLiteral("u%1").arg(i));
    waitFor(r.helper->presence(QStringLiteral("T1"), eighty), 20000);
    const auto line = stelvane::parseJson(asked(r, "slack", "presence")[0].toUtf8());
    // Of the 80 people the first 50 are asked about, in their given order, so the last one is u49.
    EXPECT_EQ((*line)["who"].size(), 50u);
    EXPECT_EQ((*line)["who"][49], "u49");
    EXPECT_TRUE(workspacesOf(r.helper.get()));
}

} // namespace
} // namespace quorvel
