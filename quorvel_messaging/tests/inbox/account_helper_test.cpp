// An account helper over the stand-in Discord and Slack helpers: its start
// with the folder and seal key, sign-in from "status", chats and messages
// kept in chats.json, sign-out, and a helper that dies mid-request.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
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

struct MemorySecrets {
    QHash<QString, QString> kept;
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

HelperService serviceNamed(const char *id) {
    for (const HelperService &s : HelperService::all())
        if (s.id == QLatin1String(id))
            return s;
    return {};
}

QStringList linesIn(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool soon(const std::function<bool()> &done) {
    const auto until = QDeadlineTimer(20000);
    while (!until.hasExpired()) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct HelperRig {
    QTemporaryDir desk;
    MemorySecrets secrets;
    Sms phone;
    AppState app{phone};
    std::unique_ptr<AccountHelper> helper;

    void script(const char *service, const char *json) {
        QDir().mkpath(desk.filePath(QString::fromLatin1(service)));
        QFile f(desk.filePath(QString::fromLatin1(service) + QStringLiteral("/script.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    void make(const char *service) {
        AccountHelper::Deps d;
        d.secrets = secrets.secrets();
        d.deskDir = desk.path();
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
    EXPECT_EQ(r.helper->account(), QStringLiteral("@ann"));
    const QString discord = r.dir("discord");
    EXPECT_EQ(linesIn(discord + QStringLiteral("/argv.txt")), (QStringList{QStringLiteral("--dir"), discord}));
    ASSERT_TRUE(soon([&] { return linesIn(discord + QStringLiteral("/stdin.txt")).size() >= 5; }));
    const QStringList lines = linesIn(discord + QStringLiteral("/stdin.txt"));
    const QString key = r.secrets.kept.value(QStringLiteral("helper_seal_discord"));
    EXPECT_EQ(key.size(), 44);
    EXPECT_EQ(lines[0], QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(key));
    EXPECT_EQ(lines[1], QStringLiteral("{\"id\":1,\"op\":\"status\"}"));
    EXPECT_TRUE(lines.contains(QStringLiteral("{\"teams\":[],\"id\":3,\"op\":\"servers_off\"}")));

    // Left-out servers, sorted; the same choice again sends nothing.
    r.helper->setSynced(QStringLiteral("g1"), false);
    r.helper->setSynced(QStringLiteral("g0"), false);
    r.helper->setSynced(QStringLiteral("g0"), false);
    EXPECT_EQ(r.app.choice(QStringLiteral("discord_workspaces_off"), {}), QStringLiteral("g0,g1"));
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

TEST(AccountHelperTest, NoKeyNoStartAndNoHelperSaysSo) {
    HelperRig r;
    // The secret store keeps nothing: the helper would seal with no key.
    r.secrets.kept.clear();
    AccountHelper::Deps d;
    d.secrets = {[](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                 [](QString, QString) -> QCoro::Task<void> { co_return; }};
    d.deskDir = r.desk.path();
    AccountHelper keyless(serviceNamed("discord"), std::move(d));
    waitFor(keyless.start(&r.app), 20000);
    EXPECT_EQ(keyless.state(), InboxState::unavailable);
    EXPECT_FALSE(QFile::exists(r.dir("discord") + QStringLiteral("/argv.txt")));

    HelperService none = serviceNamed("discord");
    none.helperName = QStringLiteral("nothere");
    AccountHelper missing(none, {nullptr, r.secrets.secrets(), r.desk.path(), {}, nullptr});
    waitFor(missing.start(&r.app), 20000);
    EXPECT_EQ(missing.error(), QStringLiteral("The Discord helper isn't in this build."));
}

TEST(AccountHelperTest, EventsAreKeptTwoSecondsLaterAndSignOutEmptiesTheStore) {
    stelvane::FakeClock clock;
    HelperRig r;
    r.script("slack", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"name":"Ann"}}],
        "chats":[{"ev":"chat","id":"c1","title":"General","unread":2,"last":1000},
                 {"ev":"message","chat":"c1","id":"m1","ts":2000,"from":"u2","name":"Bo","text":"hi"},
                 {"id":"$id","ok":true,"result":[]}],
        "workspaces":[{"id":"$id","ok":true,"result":[]}]}})");
    r.make("slack");
    waitFor(r.helper->start(&r.app), 20000);
    ASSERT_TRUE(soon([&] { return r.helper->chats().size() == 1 && r.helper->chats()[0].unread == 3; }));
    const QString file = r.dir("slack") + QStringLiteral("/chats.json");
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

    QDir().mkpath(r.dir("slack") + QStringLiteral("/files/x"));
    QFile session(r.dir("slack") + QStringLiteral("/session.json"));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write("stelvane-sealed-1\n...");
    session.close();
    waitFor(r.helper->signOut(), 20000);
    EXPECT_EQ(r.helper->state(), InboxState::signedOut);
    EXPECT_FALSE(QDir(r.dir("slack") + QStringLiteral("/files")).exists());
    EXPECT_FALSE(QFile::exists(r.dir("slack") + QStringLiteral("/session.json"))); // no signing back in
    clock.advance(2000);
    ASSERT_TRUE(soon([&] {
        QFile again(file);
        return again.open(QIODevice::ReadOnly) &&
               again.readAll() == R"({"chats":{},"messages":{},"names":{},"avatars":{}})";
    }));
}

TEST(AccountHelperTest, AnAnswerFromBeforeSignOutDoesNotRefillTheStore) {
    HelperRig r;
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
    r.script("discord", R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true}}],"send":"hang",
        "workspaces":[{"id":"$id","ok":true,"result":[]}],"chats":[{"id":"$id","ok":true,"result":[]}]}})");
    r.make("discord");
    waitFor(r.helper->start(&r.app), 20000);
    auto sending = r.helper->send(QStringLiteral("c1"), QStringLiteral("hi"));
    ASSERT_TRUE(soon([&] {
        const auto lines = linesIn(r.dir("discord") + QStringLiteral("/stdin.txt"));
        return !lines.isEmpty() && lines.last().contains(QStringLiteral("\"op\":\"send\""));
    }));
    r.helper->link()->process()->kill();
    try {
        waitFor(std::move(sending), 20000);
        ADD_FAILURE() << "the send went through";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Discord isn't running"));
    }
    EXPECT_EQ(r.helper->messagesOf(QStringLiteral("c1"))[0].state, QStringLiteral("failed"));
}

} // namespace
} // namespace quorvel
