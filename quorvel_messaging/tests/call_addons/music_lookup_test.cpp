// Looking a track up: the one address asked, what an answer gives, and that
// every trouble gives a nameless song.

#include "quorvel_messaging/call_addons/music_lookup.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;

namespace {

// A well-formed track id of 22 letters and digits. The expected track address and the blank song
// are both built from it, so changing it needs no second edit.
const QString kLookedUp = QStringLiteral("4uLU6hMCjMI75M1A2tKUQC");

} // namespace

TEST(MusicLookupOf, AsksOnceAndReadsTheAnswer)
{
    QStringList asked;
    // The \n sits in a raw string, so it reaches the reader as a JSON escape and has to come out
    // as a space in the name. The 40 b's end the thumbnail address, and that last part becomes the
    // cover.
    QString answer = QStringLiteral(R"({"title":"Never\nGonna","thumbnail_url":"https://i.scdn.co/image/)") +
                     QString(40, u'b') + QStringLiteral("\"}");
    // The fetch is replaced by a coroutine that reads answer by reference, so assigning to answer
    // below changes what the next lookup receives.
    MusicLookup lookup({}, [&](QString address) -> QCoro::Task<std::optional<QString>> {
        asked << address;
        co_return answer;
    });
    const Song song = waitFor(lookup.of(kLookedUp));
    ASSERT_EQ(asked.size(), 1);
    const QUrl url(asked[0]);
    EXPECT_EQ(url.host(), QStringLiteral("open.spotify.com"));
    EXPECT_EQ(url.path(), QStringLiteral("/oembed"));
    // The track's address travels as a value inside another address, so it is compared only after
    // its percent escapes are undone.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("url", QUrl::FullyDecoded),
              QStringLiteral("https://open.spotify.com/track/") + kLookedUp);
    EXPECT_EQ(song.name, QStringLiteral("Never Gonna"));
    EXPECT_EQ(song.cover, QString(40, u'b'));
    EXPECT_EQ(song.artist, QString());

    // Not a track id: nothing is asked.
    EXPECT_EQ(waitFor(lookup.of("nope")).name, QString());
    EXPECT_EQ(asked.size(), 1);
    // One answer is valid JSON but not an object, the other isn't JSON. The id is the one that
    // gave a full song above, so a blank result also shows that the earlier answer isn't reused.
    for (const QString &bad : {QStringLiteral("[1,2]"), QStringLiteral("not json")}) {
        answer = bad;
        const Song blank = waitFor(lookup.of(kLookedUp));
        // The whole song is compared: the id stays, and the name, artist and cover are empty.
        EXPECT_EQ(blank, (Song{kLookedUp, {}, {}, {}, MusicMs(0)}));
    }
}

TEST(MusicLookupOf, TheFetchGivesUpOnRedirectsAndBigAnswers)
{
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    // One entry per request that reaches the server, so its length also tells whether a redirect
    // was followed.
    QList<QByteArray> accepts;
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        accepts << x->request().header("accept");
        const QString path = x->request().path();
        if (path == u"/big") {
            // Leading spaces are legal in JSON, so these 70,002 bytes would parse; size is what
            // makes the fetch refuse them.
            x->respond(stelvane::web::HttpResponse::json(200, QByteArray(70000, ' ') + "{}"), true);
        } else if (path == u"/moved") {
            stelvane::web::HttpResponse r = stelvane::web::HttpResponse::text(301, "moved");
            // The target is a path that answers well. Following it would give a text instead of
            // nothing, and a fourth request.
            r.headers.set("location", "/fine");
            x->respond(r, true);
        } else {
            x->respond(stelvane::web::HttpResponse::json(200, R"({"title":"Fine"})"), true);
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    // A fetch may throw or return nothing; both become nullopt here, so the checks below don't
    // tell the two apart.
    const auto fine = [&](const QString &path) -> std::optional<QString> {
        try {
            return waitFor(MusicLookup::http(base + path));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    EXPECT_EQ(fine("/fine"), QStringLiteral(R"({"title":"Fine"})"));
    EXPECT_EQ(fine("/moved"), std::nullopt);
    EXPECT_EQ(fine("/big"), std::nullopt);
    EXPECT_EQ(accepts.size(), 3);
    EXPECT_EQ(accepts[0], QByteArray("application/json"));
}

TEST(MusicLookupCover, APictureOrNothing)
{
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    // The picture is encoded into png through a buffer whose block ends before the server starts
    // to hand the bytes out.
    QByteArray png;
    {
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        const QString path = x->request().path();
        // Any path not named below, such as /text, keeps this answer: a good status whose body
        // isn't a picture.
        stelvane::web::HttpResponse r = stelvane::web::HttpResponse::text(200, "x");
        if (path == u"/cover") {
            r.body = png;
            r.headers.set("content-type", "image/png");
        } else if (path == u"/moved") {
            r = stelvane::web::HttpResponse::text(301, "moved");
            r.headers.set("location", "/cover");
        } else if (path == u"/big") {
            // The body starts with the real picture, so its beginning alone can't explain a
            // refusal. The padding by itself is one byte more than 1,048,576.
            r.body = png + QByteArray(1048577, '\0');
        }
        x->respond(r, true);
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const auto picture = waitFor(MusicLookup::cover(base + "/cover"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(8, 8));
    EXPECT_FALSE(waitFor(MusicLookup::cover(base + "/moved")));
    EXPECT_FALSE(waitFor(MusicLookup::cover(base + "/big")));
    EXPECT_FALSE(waitFor(MusicLookup::cover(base + "/text")));
    EXPECT_FALSE(waitFor(MusicLookup::cover("file:///etc/passwd")));
}

// A door on loopback whose queue of connections is full, so that a new
// connection is never let in: the fetch gives up dialling after 5 seconds.
TEST(MusicLookupOf, TheFetchGivesUpDiallingAfterFiveSeconds)
{
    // The fake clock is set up before the fetch starts, so the dial's 5 seconds are counted on it
    // and the test needn't wait them out.
    stelvane::FakeClock clock;
    const int door = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(door, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(door, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(door, 0), 0);
    socklen_t size = sizeof at;
    // The port was bound as 0, which lets the system choose one. Reading it back into at gives the
    // connections and the address below the real port.
    ASSERT_EQ(::getsockname(door, reinterpret_cast<sockaddr *>(&at), &size), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) {
        // These sockets don't block, because a connect to a full queue would otherwise hold up the
        // test itself.
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(c, F_SETFL, O_NONBLOCK);
        ::connect(c, reinterpret_cast<sockaddr *>(&at), sizeof at);
        waiting.push_back(c);
    }
    bool done = false;
    // The lambda captures nothing and takes the fetch and the flag as parameters, which live in
    // the coroutine's own frame, so nothing depends on the closure while it is suspended.
    auto watch = [](QCoro::Task<std::optional<QString>> fetch, bool &finished) -> QCoro::Task<void> {
        try {
            co_await std::move(fetch);
        } catch (const std::exception &) {
            // A dial given up is what is looked for.
        }
        finished = true;
    };
    auto fetching = MusicLookup::http(QStringLiteral("https://127.0.0.1:%1/oembed").arg(ntohs(at.sin_port)));
    auto watching = watch(std::move(fetching), done);
    // 4,999 ms leave the dial one millisecond short. The 200 ms of pumping give an early end the
    // chance to show before the last millisecond is added.
    clock.advance(4999);
    EXPECT_FALSE(stelvane::testing::pumpUntil([&] { return done; }, 200)) << "still dialling";
    clock.advance(1);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return done; }, 2000)) << "given up at 5 seconds";
    clock.advance(2000);
    // The watcher holds a reference to done, so it is run to its end before done goes out of
    // scope.
    waitFor(std::move(watching));
    for (const int c : waiting)
        ::close(c);
    ::close(door);
}
