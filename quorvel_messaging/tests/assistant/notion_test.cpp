/*
 * Checks how Notion links are recognised in text and how the client behaves over real local
 * sockets. The link tests are tables of input and expected ids. The client tests obtain readers by
 * token from a NotionReaders, point them at a server on this machine and compare the requests
 * received, the values returned or the words of the NotionError thrown. Replies are set through
 * variables the server's handler holds by reference, so they must be changed before the request
 * they are meant for.
 */
#include "quorvel_messaging/assistant/notion.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

// An accepted id comes out in lower case with dashes, whichever way the link wrote it. A v
// parameter marks the link as a board, and a p parameter wins over the id in the path, as the row
// with the f's shows.
TEST(NotionLinks, IdsComeFromTheLastSegmentOrThePageParameter) {
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString dashed = QStringLiteral("01234567-89ab-cdef-0123-456789abcdef");
    struct Case {
        QString text;
        std::optional<QString> id;
        bool board;
    };
    // The last four rows are refused for, in turn, plain http, a foreign host, a subdomain two
    // levels deep and an id of 31 digits instead of 32.
    const Case cases[] = {
        {QStringLiteral("https://www.notion.so/team/Road-map-") + id, dashed, false},
        {QStringLiteral("https://www.notion.so/team/Road-map-") + id + QStringLiteral("?v=1234"), dashed, true},
        {QStringLiteral("https://notion.so/") + id.toUpper(), dashed, false},
        {QStringLiteral("https://acme.notion.site/") + dashed, dashed, false},
        {QStringLiteral("https://www.notion.so/x-ffffffffffffffffffffffffffffffff?p=") + id, dashed, false},
        {QStringLiteral("  https://notion.so/") + id + QStringLiteral("  "), dashed, false},
        {QStringLiteral("http://notion.so/") + id, std::nullopt, false},
        {QStringLiteral("https://notion.example.org/") + id, std::nullopt, false},
        {QStringLiteral("https://a.b.notion.so/") + id, std::nullopt, false},
        {QStringLiteral("https://notion.so/x-") + id.left(31), std::nullopt, false},
    };
    for (const Case &c : cases) {
        const auto link = NotionLink::of(c.text);
        // Compared in both directions, so a link wrongly accepted fails as well as one wrongly
        // refused; the details are compared only when both sides have an id.
        EXPECT_EQ(link.has_value(), c.id.has_value()) << c.text.toStdString();
        if (link && c.id) {
            EXPECT_EQ(link->id, *c.id) << c.text.toStdString();
            EXPECT_EQ(link->board, c.board) << c.text.toStdString();
            // The address is kept as written apart from the outer spaces; upper-case digits are
            // changed in the id but not here.
            EXPECT_EQ(link->url, c.text.trimmed());
        }
    }
    // Two different addresses with the same id count as one link, and the comma after the first
    // does not spoil its id.
    EXPECT_EQ(NotionLink::allIn(QStringLiteral("see https://notion.so/") + id + QStringLiteral(", and https://notion.so/a-") + id).size(), 1);
}

TEST(NotionLinks, MessagesGiveTheirLinksInAnyCaseOutsideBracketsAndPunctuation) {
    const QString a = QStringLiteral("0123456789abcdef0123456789abcdef"), b = QStringLiteral("11111111111111111111111111111111"),
                  c = QStringLiteral("22222222222222222222222222222222"), d = QStringLiteral("33333333333333333333333333333333");
    // Shortens each id to its first eight digits and joins them in the order found, so order,
    // repeats and number are compared in one string.
    auto ids = [](const QString &text) {
        QStringList out;
        for (const NotionLink &l : NotionLink::allIn(text))
            out << l.id.left(8);
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        QString text;
        QString ids;
    };
    // The fifth row names four different pages, the first of them twice. The repeat takes no
    // place, so a, b and c are returned and d, past the limit of three, is left out.
    const Case cases[] = {
        {QStringLiteral("HTTPS://www.Notion.so/Plan-") + a, QStringLiteral("01234567")},
        {QStringLiteral("(see https://notion.so/") + a + QStringLiteral(")"), QStringLiteral("01234567")},
        {QStringLiteral("[https://notion.so/") + a + QStringLiteral("](x)"), QStringLiteral("01234567")},
        {QStringLiteral("https://notion.so/") + a + QStringLiteral("?!"), QStringLiteral("01234567")},
        {QStringLiteral("https://notion.so/") + a + QStringLiteral(". https://notion.so/") + a + QStringLiteral(" https://notion.so/") + b +
             QStringLiteral(" https://notion.so/") + c + QStringLiteral(" https://notion.so/") + d,
         QStringLiteral("01234567 11111111 22222222")},
        {QStringLiteral("https://example.org/") + a, QString()},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ids(k.text).toStdString(), k.ids.toStdString()) << k.text.toStdString();
    // The table compares ids alone; this checks that the closing bracket and full stop are also
    // gone from the stored address.
    const auto kept = NotionLink::allIn(QStringLiteral("(https://notion.so/") + a + QStringLiteral(")."));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].url.toStdString(), (QStringLiteral("https://notion.so/") + a).toStdString());
}

TEST(NotionClient, RequestsCarryTheVersionAndFailuresTheirWords) {
    stelvane::web::HttpServer fake;
    ASSERT_TRUE(fake.listen());
    std::vector<stelvane::web::HttpRequest> seen;
    int status = 200;
    QByteArray body = R"({"name":"Circle bot"})";
    // Reads status and body when a request arrives, so assigning to those variables changes the
    // next reply without a new server.
    QObject::connect(&fake, &stelvane::web::HttpServer::request, &fake, [&](stelvane::web::HttpExchange *ex) {
        seen.push_back(ex->request());
        ex->respond(stelvane::web::HttpResponse::json(status, body));
    });
    NotionReaders readers(Notion::http, QStringLiteral("http://127.0.0.1:%1").arg(fake.port()));
    // The spaces around the token are trimmed before it is used: the plain token finds the same
    // reader below, and the Authorization header carries no extra space.
    const Json settings = Json{{"on", true}, {"tok", " secret_abc "}};
    auto reader = readers.readerFor(settings);
    ASSERT_TRUE(reader);
    EXPECT_EQ(readers.readerOf(QStringLiteral("secret_abc")), reader);
    // Switched off, the settings give no reader, yet tokenOf still returns the token they hold.
    EXPECT_FALSE(readers.readerFor(Json{{"on", false}, {"tok", "secret_abc"}}));
    EXPECT_EQ(NotionReaders::tokenOf(Json{{"on", false}, {"tok", "secret_abc"}}), QStringLiteral("secret_abc"));

    EXPECT_EQ(waitFor(reader->check()), QStringLiteral("Circle bot"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/v1/users/me");
    EXPECT_EQ(seen[0].header("Notion-Version"), "2022-06-28");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer secret_abc");
    // This request has no body and so names no content type; the POST requests below do.
    EXPECT_FALSE(seen[0].headers.has("Content-Type"));

    struct Case {
        int status;
        QByteArray body;
        const char *words;
    };
    // The last two rows fail despite status 200. "[1]" is valid JSON but not an object. The long
    // reply is 2097152 letters plus two quotes, 2097154 bytes, and is reported as too long rather
    // than as unreadable.
    const Case cases[] = {
        {404, "{}", "Not shared with this circle's Notion. In Notion, open the page's ••• menu, Connections, and add the circle's integration."},
        {401, "{}", "This circle's Notion token was refused. Whoever set Notion up here can put in a new one."},
        {429, "{}", "Notion is busy. Try again in a moment."},
        {500, "{}", "Notion could not be read: Notion answered 500."},
        {200, "[1]", "Notion could not be read: an answer that could not be read."},
        {200, "\"" + QByteArray(2097152, 'a') + "\"", "Notion could not be read: an answer too long to read."},
    };
    for (const Case &c : cases) {
        status = c.status;
        body = c.body;
        try {
            waitFor(reader->request("POST", QStringLiteral("databases/x/query"), Json{{"page_size", 10}}));
            // Reached only when nothing was thrown. It records a failure without ending the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << "no failure for " << c.status;
        } catch (const NotionError &e) {
            EXPECT_EQ(e.words().toStdString(), c.words);
        }
    }
    EXPECT_EQ(seen.back().header("Content-Type"), "application/json");
    // Success is not limited to 200: a 201 returns its parsed body.
    status = 201;
    body = R"({"ok":true})";
    EXPECT_EQ(waitFor(reader->request("POST", QStringLiteral("pages"), Json::object()))["ok"], true);

    // A refused connection.
    NotionReaders nowhere(Notion::http, QStringLiteral("http://127.0.0.1:9"));
    try {
        waitFor(nowhere.readerOf(QStringLiteral("t"))->check());
        ADD_FAILURE() << "no failure";
    } catch (const NotionError &e) {
        EXPECT_EQ(e.words(), QStringLiteral("Notion could not be read: no connection."));
    }
    // Afterwards the same token gets a different reader, where earlier it was given the same one.
    readers.forget();
    EXPECT_NE(readers.readerOf(QStringLiteral("secret_abc")), reader);
}

// A secure dial that never completes (the far end takes the connection and
// never speaks) gives up after 15 seconds, before the answer's own limit.
TEST(NotionClient, ADialThatNeverCompletesGivesUpAfterFifteenSeconds) {
    stelvane::FakeClock clock;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> taken;
    // One signal may stand for several waiting connections, so all are taken. Nothing is ever
    // written to them, which leaves the client's TLS handshake without an answer.
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            taken << s;
    });
    NotionReaders readers(Notion::http, QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    // No value while the check is running, an empty string if it succeeds and the error's words if
    // it fails.
    std::optional<QString> words;
    // The coroutine uses the captures stored in this lambda object, so the lambda must stay alive
    // until the coroutine has finished. Calling a temporary lambda here would leave them dangling.
    auto asking = [&]() -> QCoro::Task<void> {
        try {
            auto checking = readers.readerOf(QStringLiteral("t"))->check();
            co_await std::move(checking);
            words = QString();
        } catch (const NotionError &e) {
            words = e.words();
        }
    };
    auto running = asking();
    // The clock must not move until the server has taken the connection; otherwise the time could
    // pass before the dial was under way.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !taken.isEmpty(); }));
    clock.advance(14'999);
    // Gives a timer that is already due the chance to run, so giving up too early would show in
    // the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(words.has_value());
    clock.advance(1);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return words.has_value(); }, 2000));
    EXPECT_EQ(words->toStdString(), "Notion could not be read: no connection.");
}
