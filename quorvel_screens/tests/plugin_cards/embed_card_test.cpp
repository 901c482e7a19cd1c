/*
 * Checks link previews from the link itself to the widget on screen. Embeds turns a link into an
 * Embed by asking through a relay address that a given function builds; EmbedView draws an Embed
 * and loads its picture; EmbedCard does the lookup and holds the view once there is one. The tests
 * stand in for the relay with made-up addresses and canned answers, or with a small server on
 * loopback that logs what it is asked. Lookups and pictures arrive later, so the event loop is
 * pumped before a result is read.
 */
#include "quorvel_screens/plugins/cards/embed_card.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Gives an Embeds whose relay exists as an address only; in the view tests the fetch callback
// answers in its place.
Embeds embedsOnRelay()
{
    return Embeds([](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
        QUrl u(QStringLiteral("https://relay.example") + path);
        QUrlQuery q;
        // addQueryItem takes text that is already percent-encoded, so the link is encoded first
        // and its own ?, & and % stay inside the one value.
        for (auto it = query.begin(); it != query.end(); ++it)
            q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        u.setQuery(q);
        return u;
    });
}

// Encodes a plain w by h picture in memory, giving the view real PNG data to decode.
QByteArray embedPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(EmbedSources, HostsLabelsAndPictureLinks) {
    // Pairs a link with the id expected for it, empty when no service matches. The host is
    // compared without regard to case and matched from its end at a dot, so m.youtube.com counts,
    // while notyoutube.com and youtube.com.example.net don't.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"https://music.youtube.com/watch?v=1", "youtubemusic"},
        {"https://m.youtube.com/watch?v=1", "youtube"},
        {"https://youtu.be/abc", "youtube"},
        {"https://WWW.YouTube.com/watch", "youtube"},
        {"https://open.spotify.com/track/1", "spotify"},
        {"https://podcasts.apple.com/x", "applepodcasts"},
        {"https://twitter.com/a/status/1", "x"},
        {"https://old.reddit.com/r/x", "reddit"},
        {"https://notyoutube.com/watch", ""},
        {"https://youtube.com.example.net/", ""},
        {"not a link", ""},
    };
    for (const auto &[link, id] : cases) {
        const auto s = EmbedService::of(link);
        EXPECT_EQ(s ? s->id.toStdString() : std::string(), id) << link;
    }
    // A fixed number, so adding or dropping a service has to change it too.
    EXPECT_EQ(EmbedService::all().size(), 17);

    Embed e;
    e.link = "https://www.example.org/page";
    EXPECT_EQ(e.source().toStdString(), "example.org");
    e.siteName = "Example";
    EXPECT_EQ(e.source().toStdString(), "Example");
    e.service = EmbedService::of("https://vimeo.com/1");
    EXPECT_EQ(e.source().toStdString(), "Vimeo");
    EXPECT_EQ(Embed{.link = "::"}.source().toStdString(), "");

    // Needs https and a picture ending on the path, in capitals or not; cat.jpg.html fails by its
    // last ending.
    EXPECT_TRUE(embeds::linksAPicture("https://media.example/cat.JPG"));
    EXPECT_TRUE(embeds::linksAPicture("https://media.example/a.webp"));
    EXPECT_FALSE(embeds::linksAPicture("http://media.example/cat.jpg"));
    EXPECT_FALSE(embeds::linksAPicture("https://media.example/cat.jpg.html"));
    EXPECT_TRUE(embeds::markOf("youtube"));
    EXPECT_TRUE(embeds::markOf("spotify"));
    EXPECT_FALSE(embeds::markOf("tenor"));
}

TEST(EmbedSources, PicturesComeThroughTheRelayOnly) {
    EXPECT_FALSE(Embeds().pictureAt("https://i.example/a.png")) << "no relay, no address";
    // The space, the ? and the & in this link show that it passes through the query whole: y=2
    // stays part of u.
    const auto at = embedsOnRelay().pictureAt("https://i.example/a b.png?x=1&y=2");
    ASSERT_TRUE(at);
    const QUrl url(*at);
    EXPECT_EQ(url.host().toStdString(), "relay.example");
    EXPECT_EQ(url.path().toStdString(), "/peek/picture");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("u", QUrl::FullyDecoded).toStdString(), "https://i.example/a b.png?x=1&y=2");
}

TEST(EmbedViews, WidthsRatiosCaptionsAndFailures) {
    // The results fit 72 % of the room held between 220 and 320: 400 gives 288, while 180 from 250
    // is raised and 576 from 800 is cut.
    EXPECT_EQ(EmbedView::widthFor(250), 220);
    EXPECT_EQ(EmbedView::widthFor(400), 288);
    EXPECT_EQ(EmbedView::widthFor(800), 320);

    QStringList fetched;
    EmbedViewDeps deps;
    deps.embeds = embedsOnRelay();
    // The address is taken by value because the coroutine reads it again after the wait.
    deps.fetch = [&fetched](QString address) -> QCoro::Task<std::optional<QByteArray>> {
        fetched << address;
        co_await stelvane::sleepFor(5); // answers later, as a relay would
        // Percent-encoding leaves letters alone, so the word is still found in the relay address.
        if (address.contains("broken"))
            co_return std::nullopt;
        co_return embedPng(64, 40);
    };
    QStringList opened;
    deps.openLink = [&opened](const QString &l) { opened << l; };

    Embed audio;
    audio.link = "https://open.spotify.com/track/1";
    audio.service = EmbedService::of(audio.link);
    audio.title = "A song";
    audio.pictureAddress = "https://i.scdn.example/cover.jpg";
    EmbedView a(audio, deps);
    // The picture hasn't arrived, so the shape can't come from it: 320 / 1.6 = 200 here, and 320 *
    // 9 / 16 = 180 for the video below.
    EXPECT_EQ(a.pictureHeight(320), 200) << "1.6 : 1";
    stelvane::testing::pumpUntil([&] { return a.picture() != EmbedView::Picture::loading; }, 2000);
    EXPECT_EQ(a.picture(), EmbedView::Picture::shown);
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_TRUE(fetched[0].startsWith("https://relay.example/peek/picture?u=")) << fetched[0].toStdString();
    EXPECT_EQ(a.accessibleName().toStdString(), "Spotify: A song");
    a.resize(a.sizeHint());
    a.show();
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_EQ(opened.join(",").toStdString(), audio.link.toStdString());

    // Keeps the title, so the video card has texts to show even after its picture fails.
    Embed video = audio;
    video.link = "https://vimeo.com/1";
    video.service = EmbedService::of(video.link);
    video.pictureAddress = "https://i.example/broken.jpg";
    EmbedView v(video, deps);
    EXPECT_EQ(v.pictureHeight(320), 180) << "16 : 9";
    stelvane::testing::pumpUntil([&] { return v.picture() != EmbedView::Picture::loading; }, 2000);
    EXPECT_EQ(v.picture(), EmbedView::Picture::failed);
    EXPECT_GT(v.heightForWidth(320), 180) << "the card keeps its area and its texts";

    // A bare picture has no texts to fall back on, so a failure takes its height to 0, unlike the
    // video card. Without a title its accessible name ends in the link.
    Embed gif;
    gif.picture = true;
    gif.link = "https://klipy.com/gifs/dance";
    gif.service = EmbedService::of(gif.link);
    gif.pictureAddress = "https://static.klipy.example/broken.gif";
    EXPECT_EQ(EmbedView::captionOf(gif).toStdString(), "Powered by KLIPY");
    EmbedView g(gif, deps);
    EXPECT_TRUE(g.bare());
    EXPECT_GT(g.heightForWidth(320), 0) << "a box while it loads";
    stelvane::testing::pumpUntil([&] { return g.picture() != EmbedView::Picture::loading; }, 2000);
    EXPECT_EQ(g.heightForWidth(320), 0) << "a failed bare picture shows nothing";
    EXPECT_EQ(g.accessibleName().toStdString(), "KLIPY: https://klipy.com/gifs/dance");
    gif.link = "https://media.giphy.com/media/x/giphy.gif";
    gif.service = EmbedService::of(gif.link);
    EXPECT_EQ(EmbedView::captionOf(gif).toStdString(), "") << "the link is itself a picture";

    EmbedViewDeps noRelay = deps;
    noRelay.embeds = Embeds();
    // Emptied so that an address found at the end could have come from the view without a relay
    // alone.
    fetched.clear();
    EmbedView none(audio, noRelay);
    stelvane::testing::pumpUntil([&] { return none.picture() != EmbedView::Picture::loading; }, 2000);
    EXPECT_EQ(none.picture(), EmbedView::Picture::failed);
    EXPECT_TRUE(fetched.isEmpty()) << "never fetched from its own host";
}

// A card shows its focus ring only when the focus came from the keyboard.
TEST(EmbedViews, TheRingOnlyFromTheKeyboard) {
    EmbedViewDeps deps;
    deps.openLink = [](const QString &) {};
    Embed page;
    page.link = "https://example.org/a";
    page.title = "A page";
    QWidget holder;
    // Created before the view, so it comes first in the tab order and one Tab leads to the card.
    auto *before = new QPushButton("before", &holder);
    auto *view = new EmbedView(page, deps, &holder);
    view->move(0, 40);
    view->resize(view->sizeHint());
    holder.resize(400, 400);
    holder.show();
    holder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder));
    const QImage rest = view->grab().toImage();
    QTest::mouseClick(view, Qt::LeftButton);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(view->grab().toImage(), rest) << "a click drew the ring";
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_NE(view->grab().toImage(), rest) << "no ring from the keyboard";
}

// Pressed, a card fades to 80 % in 90 ms, and back once let go.
TEST(EmbedViews, APressFadesTheCard) {
    EmbedViewDeps deps;
    deps.openLink = [](const QString &) {};
    Embed page;
    page.link = "https://example.org/a";
    page.title = "A page";
    EmbedView view(page, deps);
    view.resize(view.sizeHint());
    view.show();
    QTest::mousePress(&view, Qt::LeftButton);
    // Read right after the press, when a gradual fade is still on its way; an instant one would
    // already be at 0.8.
    EXPECT_GT(view.pressOpacity(), 0.8) << "faded at once";
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return qFuzzyCompare(view.pressOpacity(), 0.8); }, 2000));
    QTest::mouseRelease(&view, Qt::LeftButton);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return qFuzzyCompare(view.pressOpacity(), 1.0); }, 2000));
}

TEST(EmbedLookups, PagesAndPicturesThroughAFakePeekOnLoopback) {
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    QStringList asked;
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        const QUrl url(QString::fromUtf8(x->request().target));
        const QString u = QUrlQuery(url).queryItemValue("u", QUrl::FullyDecoded);
        // Logged as path, space, decoded link; the counts and the last entry are compared in that
        // form.
        asked << url.path() + " " + u;
        if (url.path() == u"/peek/picture") {
            stelvane::web::HttpResponse r;
            r.headers.set("content-type", "image/png");
            r.body = embedPng(32, 18);
            x->respond(r, true);
        } else if (u.startsWith("https://www.youtube.com/oembed")) {
            x->respond(stelvane::web::HttpResponse::json(
                           200, R"({"title":"A boat","author_name":"Sea","thumbnail_url":"https://i.ytimg.example/1.jpg"})"),
                       true);
        } else if (u == u"https://moved.example/") {
            // The target would get the ordinary page below, so following the redirect would show
            // as a preview and a second request.
            stelvane::web::HttpResponse r = stelvane::web::HttpResponse::text(301, "moved");
            r.headers.set("location", "/peek?u=https%3A%2F%2Fwww.example.org%2Fpage");
            x->respond(r, true);
        } else if (u == u"https://big.example/") {
            // The title comes first and 600 KiB of spaces follow, so the page is refused for its
            // length although the title lies within the limit.
            x->respond(stelvane::web::HttpResponse::text(
                           200, "<title>Big</title>" + QString(600 * 1024, u' ')),
                       true);
        } else {
            // Holds a title tag and an og:title, and the og one wins. The entities and the b tags
            // check that texts end up decoded and plain.
            x->respond(stelvane::web::HttpResponse::text(
                           200, "<html><head><title>Fallback</title><meta property=\"og:title\" content=\"Tom &amp; "
                                "Jerry &#8211; live\"><meta name='description' content='<b>Two</b> friends'>"
                                "<meta property=\"og:image\" content=\"https://img.example/p.png\"></head></html>"),
                       true);
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Embeds embeds([base](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
        QUrl u(base + path);
        QUrlQuery q;
        for (auto it = query.begin(); it != query.end(); ++it)
            q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        u.setQuery(q);
        return u;
    });
    // of() gives nothing at once when no lookup is due, and otherwise a task to wait for; both
    // kinds of no preview come out as nullopt.
    const auto look = [&](const QString &link, bool any) -> std::optional<Embed> {
        auto t = embeds.of(link, any);
        if (!t)
            return std::nullopt;
        return stelvane::testing::waitFor(std::move(*t));
    };

    // The same page is counted below with one request in total, so this call sent none.
    EXPECT_FALSE(embeds.of("https://www.example.org/page", false)) << "no known source, any off: none at once";
    const auto page = look("https://www.example.org/page", true);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title.value_or("").toStdString(), "Tom & Jerry – live");
    EXPECT_EQ(page->description.value_or("").toStdString(), "Two friends");
    EXPECT_EQ(page->source().toStdString(), "example.org");
    look("https://www.example.org/page", true);
    EXPECT_EQ(asked.count("/peek https://www.example.org/page"), 1) << "one lookup per link";

    // This source is known, so it is looked up even with the flag off, through its oembed address,
    // and the author's name becomes the description.
    const auto clip = look("https://www.youtube.com/watch?v=1", false);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->title.value_or("").toStdString(), "A boat");
    EXPECT_EQ(clip->description.value_or("").toStdString(), "Sea");
    EXPECT_TRUE(asked.last().contains("format=json")) << asked.last().toStdString();

    const int before = int(asked.size());
    EXPECT_FALSE(look("https://moved.example/", true)) << "a redirect is not followed";
    EXPECT_EQ(int(asked.size()), before + 1);
    EXPECT_FALSE(look("https://big.example/", true)) << "reading stops past 512 KiB";

    const auto gif = look("https://media.example/cat.gif", true);
    ASSERT_TRUE(gif);
    EXPECT_TRUE(gif->picture);

    // No fetch is set, so the view gets the picture through the Embeds itself, and the request
    // reaches the server.
    EmbedViewDeps deps;
    deps.embeds = embeds;
    EmbedView view(*page, deps);
    stelvane::testing::pumpUntil([&] { return view.picture() != EmbedView::Picture::loading; }, 5000);
    EXPECT_EQ(view.picture(), EmbedView::Picture::shown);
    EXPECT_EQ(asked.last().toStdString(), "/peek/picture https://img.example/p.png");
}

TEST(EmbedCards, NoRoomUntilAPreviewThenItsViewAndAskedAgainForAnotherLink) {
    std::map<QString, int> asked;
    // The first function builds the address and the second answers the lookup, so no network is
    // used.
    Embeds embeds(
        [](const QString &path, const QMap<QString, QString> &query) -> std::optional<QUrl> {
            QUrl u(QStringLiteral("https://relay.example") + path);
            u.setQuery(QStringLiteral("u=") + QString::fromLatin1(QUrl::toPercentEncoding(query.value("u"))));
            return u;
        },
        [&](QString address, qint64) -> QCoro::Task<std::optional<QByteArray>> {
            // The link is taken back out of the relay address, so the tally is by page.
            const QString page = QUrlQuery(QUrl(address)).queryItemValue("u", QUrl::FullyDecoded);
            ++asked[page];
            if (page.contains("empty"))
                co_return std::nullopt;
            co_return QByteArray("<title>A page &amp; more</title>");
        });
    EmbedViewDeps deps;
    deps.embeds = embeds;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *card = new EmbedCard("https://example.org/a", true, deps);
    auto *none = new EmbedCard("https://example.org/empty", true, deps);
    auto *known = new EmbedCard("https://example.org/b", false, deps); // no known source, flag off
    column->addWidget(card);
    column->addWidget(none);
    column->addWidget(known);
    window.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->view() != nullptr; }));
    EXPECT_EQ(card->view()->accessibleName().toStdString(), "example.org: A page & more") << "plain text, decoded";
    EXPECT_GT(card->sizeHint().height(), 0);
    EXPECT_FALSE(none->view());
    EXPECT_EQ(none->sizeHint().height(), 0) << "no preview: no room";
    EXPECT_FALSE(known->view());
    // count leaves the map alone; asked[...] would add the link with a 0.
    EXPECT_EQ(asked.count("https://example.org/b"), 0u) << "never asked with the flag off";
    // The same link elsewhere shares the lookup; another link asks anew.
    auto *again = new EmbedCard("https://example.org/a", true, deps);
    column->addWidget(again);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return again->view() != nullptr; }));
    EXPECT_EQ(asked["https://example.org/a"], 1);
    card->setLink("https://example.org/empty", true);
    EXPECT_FALSE(card->view()) << "the old preview goes at once";
    QApplication::processEvents();
    // The other card has already asked for this link, and a lookup that gave no preview is shared
    // too, so the tally stays at 1.
    EXPECT_EQ(asked["https://example.org/empty"], 1);
    // Still none after the events have run, so no late answer brings back the old preview.
    EXPECT_FALSE(card->view());
}
