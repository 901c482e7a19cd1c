/*
 * Checks the helpers that work with a model on the device: summaries and reply suggestions asked
 * over a channel, the Qwen model, and the download of a model file. The channel is a scripted fake
 * that records each call and then throws or answers, so the tests prove what is remembered by
 * counting calls. Qwen is unsupported here and answers with nothing. The download runs against a
 * real HTTP server on the loopback address, whose status the test changes between fetches.
 */
#include "quorvel_messaging/assistant/local_ai.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;

namespace {

// The "quorvel/local_ai" channel, scripted: every call kept.
struct FakeLocalChannel {
    std::vector<std::pair<QString, QVariantMap>> calls;
    bool missing = false;
    bool broken = false;
    QVariant answer;

    // The channel function holds this, and the deps hold a bare pointer to qwen. Both must outlive
    // the LocalAi made from them, so the tests declare it last.
    LocalAiDeps deps(Qwen *qwen) {
        LocalAiDeps d;
        d.qwen = qwen;
        d.channel = [this](QString method, QVariantMap arguments) -> QCoro::Task<QVariant> {
            // Recorded before anything is thrown, so failed calls are counted too.
            calls.push_back({method, arguments});
            // The two failures mean different things to LocalAi: LocalAiMissing ends all further
            // calls, while another error only leaves that one question without an answer.
            if (missing)
                throw LocalAiMissing();
            if (broken)
                throw std::runtime_error("channel error");
            QVariant given = answer; // a member named in co_return would be moved out
            co_return given;
        };
        return d;
    }
};

// The message's fields are in the order time, mine, text, who, so the last two strings change
// places here.
LocalAiMessage line(bool mine, const char *who, const char *text, qint64 at = 0) { return {at, mine, QString::fromUtf8(text), QString::fromUtf8(who)}; }

} // namespace

TEST(LocalAi, NoImplementationMeansNoFurtherCalls) {
    Qwen qwen;
    FakeLocalChannel channel;
    channel.missing = true;
    LocalAi ai(channel.deps(&qwen));
    EXPECT_EQ(waitFor(ai.status()), QStringLiteral("unavailable"));
    // With no channel to ask, the status was sought from Qwen as well.
    EXPECT_TRUE(qwen.looked());
    EXPECT_EQ(ai.available(), false);
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("a long day"))), std::nullopt);
    EXPECT_EQ(waitFor(ai.replies({line(false, "Bo", "lunch?")})), std::nullopt);
    EXPECT_EQ(waitFor(ai.status()), QStringLiteral("unavailable"));
    // Four questions led to one call: the first status found the channel missing, and nothing
    // after it tried again.
    EXPECT_EQ(channel.calls.size(), 1u);
}

TEST(LocalAi, SummariesAreKeptByKindAndTextAndFailuresAsNone) {
    Qwen qwen;
    FakeLocalChannel channel;
    channel.answer = QStringLiteral("  Plans for Friday. ");
    LocalAi ai(channel.deps(&qwen));
    // Blank text is answered without asking the channel.
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("   "))), std::nullopt);
    EXPECT_TRUE(channel.calls.empty());
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("we meet friday"))), QStringLiteral("Plans for Friday."));
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("we meet friday"))), QStringLiteral("Plans for Friday."));
    // The flag asks for the summary of a single message. The kind is part of what is remembered,
    // so the same text is asked a second time.
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("we meet friday"), true)), QStringLiteral("Plans for Friday."));
    ASSERT_EQ(channel.calls.size(), 2u);
    EXPECT_EQ(channel.calls[0].first, QStringLiteral("summarize"));
    EXPECT_EQ(channel.calls[0].second.value(QStringLiteral("kind")), QStringLiteral("conversation"));
    EXPECT_EQ(channel.calls[1].second.value(QStringLiteral("kind")), QStringLiteral("message"));

    channel.broken = true;
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("other"))), std::nullopt);
    channel.broken = false;
    // The channel works again, but the failure was remembered as no summary. The count therefore
    // stays at 3: two for the first text and one for this.
    EXPECT_EQ(waitFor(ai.summarize(QStringLiteral("other"))), std::nullopt);
    EXPECT_EQ(channel.calls.size(), 3u);

    // At most 200 kept: the oldest is asked again.
    for (int i = 0; i < 200; ++i)
        waitFor(ai.summarize(QStringLiteral("text %1").arg(i)));
    // The 200 new texts have pushed out the three entries from before. "text 199" is still held
    // and costs no call, while "we meet friday" costs one.
    const size_t before = channel.calls.size();
    waitFor(ai.summarize(QStringLiteral("text 199")));
    EXPECT_EQ(channel.calls.size(), before);
    waitFor(ai.summarize(QStringLiteral("we meet friday")));
    EXPECT_EQ(channel.calls.size(), before + 1);
}

TEST(LocalAi, RepliesUseTheLastTwelveAndNeverAnswerTheUser) {
    Qwen qwen;
    FakeLocalChannel channel;
    // The answer is cleaned before use: "Sure!" is trimmed, the empty string and the number 3 are
    // dropped, and of the four left only the first three are kept, so "Later" goes.
    channel.answer = QVariantList{QStringLiteral("  Sure! "), QString(), 3, QStringLiteral("Tomorrow?"), QStringLiteral("No"), QStringLiteral("Later")};
    LocalAi ai(channel.deps(&qwen));

    // The user spoke last (a blank after it does not count): nothing asked.
    EXPECT_EQ(waitFor(ai.replies({line(false, "Bo", "lunch?"), line(true, "Me", "yes"), line(false, "Bo", "  ")})), std::nullopt);
    EXPECT_TRUE(channel.calls.empty());

    // The times run from 0 to 12, and only the oldest message is by "First". If the last twelve
    // are sent, the list starts with "Bo" at time 1.
    QList<LocalAiMessage> thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen << line(false, i == 0 ? "First" : "Bo", "hi", i);
    const auto got = waitFor(ai.replies(thirteen));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QStringList({"Sure!", "Tomorrow?", "No"}));
    ASSERT_EQ(channel.calls.size(), 1u);
    const QVariantList sent = channel.calls[0].second.value(QStringLiteral("messages")).toList();
    ASSERT_EQ(sent.size(), 12);
    EXPECT_EQ(sent[0].toMap().value(QStringLiteral("who")), QStringLiteral("Bo"));
    // A QVariantMap sorts its keys, so this checks which fields are sent, not the order in which
    // they were set.
    EXPECT_EQ(sent[0].toMap().keys(), QStringList({"at", "mine", "text", "who"}));
    EXPECT_EQ(sent[0].toMap().value(QStringLiteral("at")).toLongLong(), 1);
    // The same conversation again asks nothing.
    waitFor(ai.replies(thirteen));
    EXPECT_EQ(channel.calls.size(), 1u);
}

TEST(LocalModel, QuestionsAreAnsweredWithNothingOneAtATime) {
    Qwen qwen;
    EXPECT_EQ(qwen.state(), QwenState::unsupported);
    EXPECT_FALSE(qwen.looked());
    auto first = qwen.answer(QStringLiteral("reasons: slur\nmessage: …"));
    auto second = qwen.answer(QStringLiteral("reasons: threat\nmessage: …"));
    // The second question is waited for first, though it was started behind the other. It must
    // still finish, so the queue has to move on without anyone waiting for the first.
    EXPECT_EQ(waitFor(std::move(second)), std::nullopt);
    EXPECT_EQ(waitFor(std::move(first)), std::nullopt);
    EXPECT_TRUE(qwen.looked());
    waitFor(qwen.download());
    // Asking for a download does not change the state where the model is unsupported.
    EXPECT_EQ(qwen.state(), QwenState::unsupported);
}

TEST(FetchFileInto, ResumesRestartsAndKeepsThePartOnAFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("models/m.bin"));
    const QString part = path + QStringLiteral(".part");
    QByteArray whole(5000, Qt::Uninitialized);
    // The repeating alphabet makes a wrong offset visible: byte 1000 is 'm', since 1000 % 26 = 12,
    // so a second start from 'a' would not match.
    for (int i = 0; i < whole.size(); ++i)
        whole[i] = char('a' + i % 26);

    stelvane::web::HttpServer server;
    // Port 0 lets the system pick a free port, which the address below then reads back.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int status = 206;
    QList<QByteArray> ranges;
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *ex) {
        ranges << ex->request().header("range");
        stelvane::web::HttpResponse r;
        r.status = status;
        if (status == 206) {
            // Turns "bytes=1000-" into 1000: mid(6) drops "bytes=" and chopped(1) drops the dash.
            const qint64 from = ex->request().header("range").mid(6).chopped(1).toLongLong();
            r.body = whole.mid(from);
        } else if (status == 200) {
            r.body = whole;
        } else {
            r.body = "not here";
        }
        ex->respond(r);
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/m.bin").arg(server.port());

    // 1,000 bytes there and a server that honours ranges: appended, counted from 1,000.
    QDir().mkpath(dir.filePath(QStringLiteral("models")));
    {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(1000));
    }
    std::vector<std::pair<qint64, std::optional<qint64>>> told;
    waitFor(fetchFileInto(url, path, [&](qint64 n, std::optional<qint64> total) { told.push_back({n, total}); }, [] { return false; }));
    EXPECT_EQ(ranges.last(), QByteArray("bytes=1000-"));
    ASSERT_FALSE(told.empty());
    // The first report already includes the 1,000 bytes that were there, so progress does not
    // start again from zero.
    EXPECT_GT(told.front().first, 1000);
    // The total is that of the whole file, the 1,000 bytes present plus the 4,000 in this
    // response.
    EXPECT_EQ(told.back(), std::make_pair(qint64(5000), std::optional<qint64>(5000)));
    QFile read(part);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), whole);
    read.close();

    // A server that ignores the range: rewritten from the start.
    status = 200;
    // Both callbacks may be left empty.
    waitFor(fetchFileInto(url, path, {}, {}));
    EXPECT_EQ(ranges.last(), QByteArray("bytes=5000-"));
    // The old content was replaced. Appending the full response would have made 10000 bytes.
    EXPECT_EQ(QFileInfo(part).size(), 5000);

    // 404: the error names the status and the ".part" is left as it was.
    status = 404;
    try {
        waitFor(fetchFileInto(url, path, {}, {}));
        ADD_FAILURE() << "a 404 fetched";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("The model's server answered 404"))) << e.what();
    }
    EXPECT_EQ(QFileInfo(part).size(), 5000);
    // After all these fetches the bytes are still only in the ".part"; nothing has appeared under
    // the final name.
    EXPECT_FALSE(QFileInfo::exists(path));

    // Stopped after the first chunk: no failure, a shorter ".part".
    QFile::remove(part);
    status = 200;
    // At 4 MiB the body is meant to arrive in several chunks, so a stop after the first leaves the
    // file short. The server's handler refers to this same variable and sends the new content.
    whole = QByteArray(4 * 1024 * 1024, 'x');
    int asked = 0;
    waitFor(fetchFileInto(url, path, {}, [&] { return ++asked >= 1; }));
    // Once told to stop, the fetch does not ask again.
    EXPECT_EQ(asked, 1);
    EXPECT_LT(QFileInfo(part).size(), whole.size());
}
