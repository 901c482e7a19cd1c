// The helper line protocol over a stand-in helper program: what it is
// started with, the seal line, requests paired with answers by id, time-outs,
// a helper that ends, and the log filters.

#include "quorvel_messaging/inbox/helper_start.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

QString sidecar(const char *service) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(service) +
           QStringLiteral("-sidecar");
}

QStringList recorded(const QString &dir, const char *name) {
    QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void writeScript(const QString &dir, const char *json) {
    QFile f(QDir(dir).filePath(QStringLiteral("script.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
}

// Waits until the helper wrote at least n input lines to its record.
bool heardLines(const QString &dir, int n) {
    // The limit is 20 s of real time. Each round runs the event loop for up to 20 ms, which lets a
    // request still buffered in the process object go out while the file is polled.
    const auto until = QDeadlineTimer(20000);
    while (!until.hasExpired()) {
        if (recorded(dir, "stdin.txt").size() >= n)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

// Runs a request to its end and gives the sentence a user would read. Only UserError is turned
// into text; another exception passes through and fails the test. A request that succeeds gives
// "no failure", so a comparison with an expected sentence fails readably.
QString failureOf(QCoro::Task<Json> t) {
    try {
        waitFor(std::move(t), 20000);
    } catch (const stelvane::UserError &e) {
        return e.sentence();
    }
    return QStringLiteral("no failure");
}

struct LinkRig {
    QTemporaryDir dir;
    QStringList logged;
    std::unique_ptr<HelperLink> link;
    HelperCalls calls;
    QList<Json> events;
    explicit LinkRig(const char *service, const char *name, std::optional<QByteArray> key = std::nullopt,
                     const char *script = "{}")
        : calls(QString::fromUtf8(name)) {
        // The script must be in place before the process starts, as the helper gets this folder at
        // its start.
        writeScript(dir.path(), script);
        auto process = waitFor(HelperSeal::start(sidecar(service), dir.path(), key));
        link = std::make_unique<HelperLink>(
            std::move(process), QString::fromLatin1(service), HelperLog::accountLine,
            [this](const QString &tag, const QString &line) { logged.append(tag + QStringLiteral(": ") + line); });
        // The calls get a plain pointer; the rig keeps ownership of the link, and requests can be
        // made from here on.
        calls.use(link.get());
        // Each object from the helper is offered to the calls first. What they don't claim as an
        // answer to a request is kept as an event, so a test can see both sides of the split.
        link->listen(link.get(), [this](const Json &o) {
            if (!calls.heard(o))
                events.append(o);
        });
    }
};

TEST(HelperProtocolTest, StartedWithItsFolderTheSealAndNoOtherSecrets) {
    // What a Windows program needs for its network, temporary and per-user
    // folders goes with it; a secret of the app's environment does not.
    const char *const windows[] = {"SystemRoot", "SystemDrive", "windir", "TEMP", "TMP", "USERPROFILE",
                                   "APPDATA", "LOCALAPPDATA", "PATHEXT", "COMSPEC", "HOMEDRIVE", "HOMEPATH"};
    for (const char *name : windows)
        qputenv(name, QByteArray("planted-") + name);
    // The environment is changed before the rig is built because a process gets its environment
    // when it starts. The rig's constructor waits for that start, so the variables can be removed
    // again straight after it, before later tests in this program could see them.
    qputenv("ANTHROPIC_API_KEY", "planted");
    const QByteArray key(32, '\x07');
    LinkRig r("discord", "Discord", key);
    qunsetenv("ANTHROPIC_API_KEY");
    for (const char *name : windows)
        qunsetenv(name);
    // An answer with no result reads as null. Waiting for it also means the helper has been
    // through its start and its input, so the records below are read without polling.
    const Json status = waitFor(r.calls.ask(QStringLiteral("status")), 20000);
    EXPECT_TRUE(status.is_null());
    EXPECT_EQ(recorded(r.dir.path(), "argv.txt"), (QStringList{QStringLiteral("--dir"), r.dir.path()}));
    const QStringList env = recorded(r.dir.path(), "env.txt");
    EXPECT_TRUE(env.contains(QStringLiteral("STELVANE_SEAL=stdin")));
    EXPECT_TRUE(std::any_of(env.cbegin(), env.cend(), [](const QString &e) { return e.startsWith("PATH="); }));
    EXPECT_FALSE(std::any_of(env.cbegin(), env.cend(), [](const QString &e) { return e.startsWith("ANTHROPIC"); }));
    for (const char *name : windows)
        EXPECT_TRUE(env.contains(QStringLiteral("%1=planted-%1").arg(QLatin1String(name)))) << name;
    const QStringList lines = recorded(r.dir.path(), "stdin.txt");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("{\"op\":\"seal_key\",\"key\":\"%1\"}").arg(QString::fromLatin1(key.toBase64())));
    // 32 key bytes are 44 characters in base64, and the JSON around them is 26 characters. The
    // length check shows that nothing else travels on the seal line.
    EXPECT_EQ(lines[0].size(), 44 + 26);
    // The seal line carries no id and uses none up: the first real request is still number 1.
    EXPECT_EQ(lines[1], QStringLiteral("{\"id\":1,\"op\":\"status\"}"));
    // The log line comes on the helper's other stream, in its own time.
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] { return r.logged.contains(QStringLiteral("discord: plain log line from the helper")); }, 30000));
}

// Lines the helper wrote while it was being started, before its link was
// made, are heard and logged all the same.
TEST(HelperProtocolTest, WhatTheHelperSaidBeforeItsLinkWasMadeIsHeard) {
    QTemporaryDir dir;
    writeScript(dir.path(), R"({"hello":[{"ev":"ready"}]})");
    auto process = waitFor(HelperSeal::start(sidecar("discord"), dir.path(), std::nullopt));
    // Both streams must already hold data before the link takes the process over. Their arrival
    // has then been signalled with no link listening, so a link that only waited for new signals
    // would miss these lines; it has to read what is buffered.
    for (QProcess::ProcessChannel channel : {QProcess::StandardError, QProcess::StandardOutput}) {
        // bytesAvailable and waitForReadyRead look at the current read channel only, so it is
        // switched for each stream. Standard output comes last and is left as the current channel.
        process->setReadChannel(channel);
        const auto until = QDeadlineTimer(20000);
        while (process->bytesAvailable() == 0 && !until.hasExpired())
            process->waitForReadyRead(100);
        ASSERT_GT(process->bytesAvailable(), 0);
    }
    QStringList logged;
    QList<Json> heard;
    HelperLink link(std::move(process), QStringLiteral("discord"), HelperLog::accountLine,
                    [&](const QString &tag, const QString &line) { logged.append(tag + QStringLiteral(": ") + line); });
    link.listen(&link, [&](const Json &o) { heard.append(o); });
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !heard.isEmpty(); }, 20000));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0], Json::parse(R"({"ev":"ready"})"));
    EXPECT_EQ(logged, QStringList{QStringLiteral("discord: plain log line from the helper")});
}

// With no key there is neither the seal variable in the environment nor a seal line on the input,
// so a helper that is told nothing about a seal doesn't meet one.
TEST(HelperProtocolTest, WithoutAKeyTheFirstLineIsTheFirstRequest) {
    LinkRig r("discord", "Discord");
    waitFor(r.calls.ask(QStringLiteral("who")), 20000);
    EXPECT_FALSE(recorded(r.dir.path(), "env.txt").contains(QStringLiteral("STELVANE_SEAL=stdin")));
    EXPECT_EQ(recorded(r.dir.path(), "stdin.txt"), QStringList{QStringLiteral("{\"id\":1,\"op\":\"who\"}")});
}

TEST(HelperProtocolTest, AnswersPairByIdAndFailuresReadAsSentences) {
    // In this script "hang" leaves a request without an answer, and "$id" stands for the id of the
    // request being answered. "first" gets id 1 and "second" id 2, so the fixed id 5 belongs to no
    // request.
    LinkRig r("slack", "Slack", std::nullopt, R"({"on":{
        "first":"hang",
        "second":[{"id":5,"result":1},{"id":"$id","ok":true,"result":"two"}],
        "bad":[{"id":"$id","ok":false}],
        "worse":[{"id":"$id","ok":false,"error":"No such channel"}]}})");
    // A QCoro task starts running when it is called, so this request goes out now though nobody
    // awaits it. The later request is answered while it is open, which shows that answers are
    // matched by id and not by order.
    auto first = r.calls.ask(QStringLiteral("first"));
    EXPECT_EQ(waitFor(r.calls.ask(QStringLiteral("second")), 20000), Json("two"));
    EXPECT_EQ(r.calls.waiting(), 1); // the first still waits
    ASSERT_EQ(r.events.size(), 1);   // {"id":5,"result":1} has no "ok": an event
    EXPECT_EQ(r.events[0]["id"], 5);
    // A refusal without an "error" gets a general sentence with the service's name; one with an
    // "error" is shown in the helper's own words.
    EXPECT_EQ(failureOf(r.calls.ask(QStringLiteral("bad"))), QStringLiteral("Slack did not answer"));
    EXPECT_EQ(failureOf(r.calls.ask(QStringLiteral("worse"))), QStringLiteral("No such channel"));
    // The caller's "id" of 9 is overwritten by the request number 1, so a field of the arguments
    // can't upset the pairing. The overwritten field keeps its place between "to" and "op".
    EXPECT_EQ(HelperCalls::request(QStringLiteral("read"), Json{{"to", "c1"}, {"id", 9}}, 1).dump(),
              R"({"to":"c1","id":1,"op":"read"})");
}

TEST(HelperProtocolTest, ADeadHelperFailsWaitingRequestsAtOnce) {
    LinkRig r("discord", "Discord", std::nullopt, R"({"on":{"send":"hang"}})");
    auto sending = r.calls.ask(QStringLiteral("send"), Json{{"to", "c1"}, {"text", "hi"}});
    // The kill must come after the helper has read the request. Otherwise the test could pass for
    // a request that never reached it, instead of one that was waiting for its answer.
    ASSERT_TRUE(heardLines(r.dir.path(), 1));
    r.link->process()->kill();
    // Well inside the 90 s a "send" would wait for an answer.
    EXPECT_EQ(failureOf(std::move(sending)), QStringLiteral("Discord isn't running"));
    // A request made after the end fails with the same sentence as one that was open when it came.
    EXPECT_EQ(failureOf(r.calls.ask(QStringLiteral("send"))), QStringLiteral("Discord isn't running"));
}

TEST(HelperProtocolTest, RequestsTimeOutByTheirOp) {
    // The fake clock stands before the rig, so it is in place before the first request is timed
    // and is destroyed after the rig. It lets the test pass minutes of waiting at once.
    stelvane::FakeClock clock;
    LinkRig r("discord", "Discord", std::nullopt, R"({"on":{"status":"hang","send":"hang","download":"hang"}})");
    struct Limit {
        const char *op;
        qint64 ms;
    };
    // Each limit is tested on both sides. For "status", 29999 ms leaves the request open and one
    // more millisecond, 30000 in all, ends it. The timed-out request must leave the table, or the
    // next round would count 2 waiting instead of 1.
    for (const Limit &l : {Limit{"status", 30000}, Limit{"send", 90000}, Limit{"download", 190000}}) {
        auto asking = r.calls.ask(QString::fromLatin1(l.op));
        clock.advance(l.ms - 1);
        EXPECT_EQ(r.calls.waiting(), 1) << l.op;
        clock.advance(1);
        EXPECT_EQ(failureOf(std::move(asking)), QStringLiteral("Discord took too long to answer")) << l.op;
        EXPECT_EQ(r.calls.waiting(), 0);
    }
}

TEST(HelperProtocolTest, LogFilters) {
    const QString long500(500, QLatin1Char('x'));
    struct Case {
        // The filters are plain functions of one shape, so one table can test them together. No
        // value means the line is left out of the log.
        std::optional<QString> (*filter)(const QString &);
        QString line;
        std::optional<QString> kept;
    };
    // From a JSON line the account filter keeps level, message and known fields: "op" and "took"
    // stay, "x" goes. Debug and blank lines are dropped, and plain text stays with its spaces. The
    // cut is at 300 characters: 500 become 300, and exactly 300 stay whole. The signal filter
    // keeps its debug line and puts the time first; the matrix filter leaves out a null field.
    const Case cases[] = {
        {HelperLog::accountLine, R"({"level":"info","message":"asked","op":"chats","took":12,"x":1})",
         QStringLiteral("info asked op=chats took=12")},
        {HelperLog::accountLine, R"({"level":"debug","message":"hm"})", std::nullopt},
        {HelperLog::accountLine, QStringLiteral("   "), std::nullopt},
        {HelperLog::accountLine, QStringLiteral(" plain "), QStringLiteral(" plain ")},
        {HelperLog::accountLine, long500, long500.left(300)},
        {HelperLog::accountLine, QString(300, QLatin1Char('y')), QString(300, QLatin1Char('y'))},
        {HelperLog::signalLine, R"({"level":"debug","message":"hm","trace":true,"time":"10:00"})",
         QStringLiteral("10:00 debug hm")},
        {HelperLog::matrixLine, R"({"level":"warn","message":"m","room_id":"!r","req":null})",
         QStringLiteral("warn m room_id=!r")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.filter(c.line), c.kept) << c.line.toStdString();

    // One splitter takes all three pieces, since the rest of an unfinished line has to last from
    // one feed to the next. Either "\r", "\n" or the pair ends a line, and bytes that aren't valid
    // UTF-8 pass through unchanged.
    LineSplitter split;
    EXPECT_EQ(split.feed("a\r\nb\rc\n\xff"), (QList<QByteArray>{"a", "b", "c"}));
    // The literal is split in two because "d" is a hex digit and would otherwise be read as part
    // of the \xff escape.
    EXPECT_EQ(split.feed("d\r"), QList<QByteArray>{"\xff" "d"});
    // The "\n" at the start completes the "\r" that ended the last piece. Taken alone it would
    // give an empty line before "e".
    EXPECT_EQ(split.feed("\ne\n"), QList<QByteArray>{"e"});
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Secrets in memory in place of a real secret store. With keeps off, a write still finishes
// without an error but nothing is stored, so only reading the value back reveals the loss.
struct SealStore {
    QHash<QString, QString> kept;
    bool keeps = true;
    SealSecrets secrets() {
        // The lambdas hold a pointer to this store, which must outlive the SealSecrets made from
        // it. The names and values are taken by value, because a coroutine keeps its own copy of
        // such parameters but not of what a reference points to.
        return {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                    auto v = kept.contains(name) ? std::optional(kept.value(name)) : std::nullopt;
                    co_return v;
                },
                [this](QString name, QString value) -> QCoro::Task<void> {
                    if (keeps)
                        kept.insert(name, value);
                    co_return;
                }};
    }
};

void writeSession(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(HelperSealTest, KeysAreKeptReusedAndNeverSkipped) {
    QTemporaryDir dir;
    SealStore store;
    writeSession(dir.filePath(QStringLiteral("session.json")), "{\"plain\":1}"); // not sealed: no obstacle
    const auto first = waitFor(HelperSeal::keyFor(QStringLiteral("slack"), dir.path(), store.secrets()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 32);
    // The second call finds the first key in the store. A new key at each start would make the
    // helper's sealed session unreadable.
    EXPECT_EQ(waitFor(HelperSeal::keyFor(QStringLiteral("slack"), dir.path(), store.secrets())), first);

    // A kept secret of 31 bytes is no key; the sealed session it can't open
    // is set aside so the helper signs in anew under a new key.
    store.kept[QStringLiteral("helper_seal_slack")] = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    writeSession(dir.filePath(QStringLiteral("sessions.json")), "stelvane-sealed-1\nXXXX");
    const auto fresh = waitFor(HelperSeal::keyFor(QStringLiteral("slack"), dir.path(), store.secrets()));
    ASSERT_TRUE(fresh);
    // The bad secret took the place of the first key in the store, so that key can't come back.
    // The old session is renamed and not deleted.
    EXPECT_NE(fresh, first);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sessions.json"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sessions.json.unopenable"))));

    // A store that keeps nothing gives no key: the helper is not started.
    SealStore forgetful;
    forgetful.keeps = false;
    EXPECT_FALSE(waitFor(HelperSeal::keyFor(QStringLiteral("x"), dir.path(), forgetful.secrets())));
}

} // namespace
} // namespace quorvel
