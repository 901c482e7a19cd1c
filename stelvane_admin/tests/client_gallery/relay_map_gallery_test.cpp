// The relay map and the use-this-relay sheet, rendered through the client's
// window for the gallery: light and dark, 2x, 150 % text, right to left.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/relay_choice/decide_relay.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/world_map/mercator.h"
#include "quorvel_screens/world_map/pmtiles.h"
#include "quorvel_screens/world_map/vector_tile.h"
#include "quorvel_screens/world_map/world_land.h"
#include "quorvel_screens/world_map/world_map.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QDir>
#include <QRegularExpression>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Each call moves the fake clock on by 40 steps of 16 ms, 640 ms in all. Every step draws the
// frames due and then handles posted events, so work started by one step can be picked up by the
// next instead of waiting for one large jump of the clock.
void settleRelayShots(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

// Answers from every relay but two, each seeing a few others.
std::map<QString, quorvel::MeshAnswer> manyAnswers() {
    // The indexes below run from 0 to 19 and wrap at 20, so the official list must hold at least
    // twenty relays. With fewer, the lookups would read past its end.
    const auto &all = quorvel::official_relays::all();
    std::map<QString, quorvel::MeshAnswer> out;
    for (int i = 0; i < 20; ++i) {
        // A relay left out here gets no entry in the map, and the ask functions turn that into an
        // empty answer. Others still name it in their links: relay 3 links to relay 4 through i +
        // 1, and relay 17 does through i + 7, as 24 % 20 is 4.
        if (i == 4 || i == 13)
            continue;
        stelvane::Json mesh = stelvane::Json::parse(R"({"links":[]})");
        // The wrap applies to the address but not to the time: for i = 19 the links go to relays
        // 0, 2 and 6 with 50, 52 and 56 ms. Because 20 is a multiple of 5, j % 5 gives the same
        // result before and after the wrap, so all who report on a relay agree: 0, 5, 10 and 15
        // are down.
        for (int j : {i + 1, i + 3, i + 7})
            mesh["links"].push_back({{"url", all[j % 20].hub().toStdString()}, {"up", j % 5 != 0}, {"ms", 30 + j}});
        // The times climb by 9 ms per relay, from 20 for the first to 191 for the last. Relay 17
        // would get 173 by that rule and is given 520, so one relay stands out as slow.
        out[all[i].code] = quorvel::MeshAnswer{mesh, i == 17 ? 520 : 20 + 9 * i};
    }
    return out;
}

TEST(RelayMapGallery, MapAndSheetThroughTheClientWindow) {
    const stelvane::testing::ShotException mapMarks(stelvane::testing::ShotRule::squeezedControl,
        "a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 9, "relay-web-");
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool answers;
        bool sheet;
    };
    const Shot shots[] = {
        {"relay-map-light", "light", 1, 100, false, {1100, 760}, true, false},
        {"relay-map-dark-2x", "dark", 2, 100, false, {1100, 760}, true, false},
        {"relay-map-light-150", "light", 1, 150, false, {1100, 760}, true, false},
        {"relay-map-dark-rtl-none", "dark", 1, 100, true, {1100, 760}, false, false},
        {"relay-map-narrow-light", "light", 1, 100, false, {420, 760}, true, false},
        {"relay-sheet-light", "light", 1, 100, false, {1100, 760}, true, true},
        {"relay-sheet-dark-150-rtl", "dark", 2, 150, true, {420, 760}, true, true},
    };
    for (const Shot &s : shots) {
        // The host below takes pointers to this object's state and keys. Both are built anew for
        // each row and the host is declared later, so it is destroyed first.
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleRelayShots(clock);
        // The relay page is pushed further down onto the navigator of the settings pane, so a
        // settings place has to be open and settled before that.
        host.shell()->settings(QStringLiteral("appearance"));
        settleRelayShots(clock);

        quorvel::OfficialRelays official;
        const auto answers = manyAnswers();
        // This lambda is a coroutine, so its captures live in the closure and not in the
        // coroutine's frame: official.ask, answers and s must outlive every question still
        // running. The relay comes by value and is kept in the frame.
        official.ask = [&](quorvel::OfficialRelay relay) -> QCoro::Task<std::optional<quorvel::MeshAnswer>> {
            // The row without answers gives an empty result for all relays, which draws the map
            // with nothing heard from anyone.
            if (!s.answers)
                co_return std::nullopt;
            auto it = answers.find(relay.code);
            co_return it == answers.end() ? std::nullopt : std::optional<quorvel::MeshAnswer>(it->second);
        };
        official.hidden = [] { return false; };
        quorvel::RelayWebSources sources;
        sources.official = &official;
        const QString hub = quorvel::official_relays::all()[7].hub(); // London
        sources.hubUrl = [hub] { return hub; };
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("relay-map-page"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new quorvel::RelayWeb(sources, false, false));
        // The same sources feed a second map on the page, held to a height of 112, so one picture
        // shows both forms with the same relays and answers.
        auto *compact = new quorvel::RelayWeb(sources, true, true);
        compact->setFixedHeight(112);
        column->addWidget(compact);
        // The stretch takes the spare height, so the maps stay at the top of the page instead of
        // being spread over it.
        column->addStretch();
        stelvane::view::Navigator *nav = host.shell()->paneNavigator();
        // A failed assertion leaves the test here, before the navigator is used for the push.
        ASSERT_TRUE(nav);
        quorvel::kit::common::pushOn(nav, nav, page);
        settleRelayShots(clock);
        // The page's own ground, as the settings pages have.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(page)) {
            QPalette pal = page->palette();
            pal.setColor(QPalette::Window, t->color(QStringLiteral("app-paper")));
            page->setPalette(pal);
            // A plain child widget does not paint its Window colour by itself; without this flag
            // the palette set above would have no effect on the page's ground.
            page->setAutoFillBackground(true);
        }
        settleRelayShots(clock);
        if (s.sheet) {
            quorvel::RelayCheck check;
            check.hosted = true;
            check.pass = true;
            // The optional has to hold a value before the next line reaches into it through the
            // arrow.
            check.relay = quorvel::HubRelay{};
            check.relay->federates = true;
            // The result is kept but not waited for: nothing in the test answers the sheet, so
            // waiting would block. Settling afterwards is enough to have the open sheet in the
            // picture.
            auto task = quorvel::relay_host_section::decideRelay(page, QStringLiteral("ws://192.168.1.20:7788/hub"),
                                                                  check, hub);
            Q_UNUSED(task);
            settleRelayShots(clock);
        }
        shot.saveAndClose(window, s.name);
    }
}

// An archive of land tiles for zooms 0 to 2, cut from the committed
// coastline: each tile holds the land inside it (with a little buffer), land
// rings one way round and lakes the other, as the tile format has them.
QByteArray landArchive() {
    namespace wm = quorvel::world_map;
    using wm::vector_tile::Writer;
    const auto rings = quorvel::world_land::rings();
    std::vector<std::pair<quint64, QByteArray>> tiles;
    // Zoom z has 2^z columns and as many rows, so the three levels give 1, 4 and 16 tiles, 21 in
    // all.
    for (int z = 0; z <= 2; ++z) {
        const quint32 n = quint32(1) << z;
        for (quint32 x = 0; x < n; ++x)
            for (quint32 y = 0; y < n; ++y) {
                const double extent = 4096;
                // The box runs from -64 to 4160 while the tile itself covers 0 to 4096. The
                // straight edges that clipping leaves therefore lie outside the visible square,
                // and no seam shows between neighbouring tiles.
                const QRectF box(-64, -64, extent + 128, extent + 128);
                std::vector<Writer::Feature> features;
                for (const auto &ring : rings) {
                    QPolygonF inTile;
                    for (const QPointF &p : ring.points) {
                        const QPointF u = wm::unitOf(p.x(), p.y());
                        // A world position is scaled to the number of tiles, moved by the tile's
                        // own index and stretched to the extent. With n = 4 and u.x = 0.3 the
                        // product is 1.2: tile x = 1 sees the point at 819.2, while tile x = 0
                        // sees it at 4915.2, beyond its box.
                        inTile << QPointF((u.x() * n - x) * extent, (u.y() * n - y) * extent);
                    }
                    // Repeating the first point closes the ring, so that the last side is cut like
                    // the others. The ring must hold at least one point for this.
                    inTile << inTile.first();
                    const QPolygonF cut = quorvel::world_land::clippedTo(inTile, box);
                    // A closed triangle has four points, the first one counted twice. Anything
                    // shorter encloses no area, which includes the empty result for a ring wholly
                    // outside the box.
                    if (cut.size() < 4)
                        continue;
                    // The loop sums cross products, which gives twice the signed area. As y grows
                    // downward, the square (0,0), (1,0), (1,1), (0,1) and back sums to +2 and runs
                    // clockwise on screen. Only the sign is used, so the factor of two does no
                    // harm.
                    double area = 0; // positive: clockwise on screen
                    for (qsizetype i = 1; i < cut.size(); ++i)
                        area += cut[i - 1].x() * cut[i].y() - cut[i].x() * cut[i - 1].y();
                    // The repeated end point is dropped because the close command written below
                    // draws that last side.
                    QPolygonF pts = cut.mid(0, cut.size() - 1);
                    // Level 1 rings must have a positive area and all others a negative one. A
                    // ring is reversed when its sign disagrees, for example a ring of level 2
                    // whose sum came out positive.
                    if ((area > 0) != (ring.level == 1))
                        std::reverse(pts.begin(), pts.end());
                    std::vector<quint32> g;
                    // The cursor starts at the origin for every feature, as the vector tile format
                    // asks, so the first step is the ring's absolute position.
                    qint32 cx = 0, cy = 0;
                    // Each step is taken between rounded positions, and the cursor keeps the
                    // rounded one, so rounding errors do not add up along the ring. Points at
                    // 10.4, 20.8 and 31.2 become 10, 21 and 31, written as steps of 10, 11 and 10.
                    auto delta = [&](QPointF p) {
                        const qint32 px = qint32(std::lround(p.x())), py = qint32(std::lround(p.y()));
                        g.push_back(Writer::zigzag(px - cx));
                        g.push_back(Writer::zigzag(py - cy));
                        cx = px;
                        cy = py;
                    };
                    // A command number holds the command in its low three bits and the repeat
                    // count above them: move is 1, so one move is 1 | 1 << 3 = 9. The close
                    // command further down is 7, which gives 15 in the same way.
                    g.push_back(9);
                    delta(pts[0]);
                    // The count leaves out the point already used by the move and must match the
                    // loop below. The shift binds tighter than the bar: five points give 2 | 4 <<
                    // 3 = 34.
                    g.push_back(2 | quint32(pts.size() - 1) << 3);
                    for (qsizetype i = 1; i < pts.size(); ++i)
                        delta(pts[i]);
                    g.push_back(15);
                    features.push_back({quorvel::world_map::TileFeature::polygon, {}, g});
                }
                // A tile without any land is stored too, with an empty list of features, so every
                // address of the three zooms has an entry.
                tiles.emplace_back(wm::pmtiles::tileIdOf(z, x, y),
                                   wm::pmtiles::gzip(Writer::layer(QStringLiteral("earth"), features)));
            }
    }
    // The loops go by column and row, while tile ids follow a curve through each zoom, so the list
    // is not in id order yet. A PMTiles directory needs ascending ids, and the data is laid out in
    // the same order.
    std::sort(tiles.begin(), tiles.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<wm::pmtiles::Entry> entries;
    QByteArray data;
    for (const auto &[id, bytes] : tiles) {
        // The offset is read before the bytes are appended, so it marks where this tile starts
        // within the tile data. Tiles of 300 and 120 bytes start at 0 and 300, and the next at
        // 420. The final 1 is the run length: one tile per entry.
        entries.push_back({id, quint64(data.size()), quint32(bytes.size()), 1});
        data += bytes;
    }
    const QByteArray root = wm::pmtiles::gzip(wm::pmtiles::encodeDirectory(entries));
    wm::pmtiles::Header h;
    h.rootOffset = wm::pmtiles::headerBytes;
    h.rootLength = quint64(root.size());
    // The leaf section is empty, so it and the tile data begin at the same place, right after the
    // root. These offsets must agree with the order in which the parts are joined at the end.
    h.leafOffset = h.rootOffset + h.rootLength;
    h.tileDataOffset = h.leafOffset;
    h.tileDataLength = quint64(data.size());
    // The two compression fields must match what was done above: the root directory and each tile
    // went through gzip separately, which lets a reader unpack one tile from one byte range.
    h.internalCompression = wm::pmtiles::Compression::gzip;
    h.tileCompression = wm::pmtiles::Compression::gzip;
    h.tileType = 1;
    h.maxZoom = 2;
    // All three counts are equal because each entry stands for one tile and no two entries share
    // their bytes.
    h.addressedTiles = h.tileEntries = h.tileContents = entries.size();
    return wm::pmtiles::encodeHeader(h) + root + data;
}

TEST(RelayMapGallery, TheMapWithItsTilesServedOnLoopback) {
    const stelvane::testing::ShotException mapMarks(stelvane::testing::ShotRule::squeezedControl,
        "a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 3, "relay-web-");
    const stelvane::testing::ShotException zoomedEdge(stelvane::testing::ShotRule::spill,
        "by design: zoomed in, the map shows a part of the world in its own frame, and the relays at its edge "
        "are cut by that frame as they would be by any map's", 1, "relay-web-");
    // The request handler reads the archive by reference, so it is declared before the server and
    // outlives it.
    const QByteArray archive = landArchive();
    stelvane::web::HttpServer server;
    // Port 0 lets the system choose a free port; the address for the tiles is built from the
    // chosen one afterwards.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int ranges = 0;
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        // Both ends of the range are required. A request without a Range header, or with an open
        // end such as bytes=0-, does not match and is answered with 416, as is a start at or past
        // the archive's end.
        static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-(\\d+)$"));
        const auto m = re.match(QString::fromLatin1(x->request().header("Range")));
        stelvane::web::HttpResponse r;
        if (!m.hasMatch() || m.captured(1).toLongLong() >= archive.size()) {
            x->respond(stelvane::web::HttpResponse::text(416, "out of range"));
            return;
        }
        ++ranges;
        const qint64 from = m.captured(1).toLongLong(), to = m.captured(2).toLongLong();
        r.status = 206;
        // Range ends are inclusive, hence the + 1: 100-199 yields 100 bytes. An end past the
        // archive is pulled back to its last byte, so with 1000 bytes 900-2000 yields the last
        // 100.
        r.body = archive.mid(from, std::min<qint64>(to, archive.size() - 1) - from + 1);
        x->respond(r);
    });
    // One tile source serves all three shots, so what the first shot fetched can still be there
    // for the later ones.
    quorvel::world_map::WorldTiles tiles(QStringLiteral("http://127.0.0.1:%1/world.pmtiles").arg(server.port()));
    const struct {
        const char *name, *theme;
        double ratio;
        bool rtl;
        double zoomIn;
    } shots[] = {{"relay-map-tiles-light", "light", 1, false, 0},
                 {"relay-map-tiles-dark-2x-zoomed", "dark", 2, false, 1},
                 {"relay-map-tiles-light-rtl", "light", 1, true, 0}};
    for (const auto &s : shots) {
        stelvane::FakeClock clock;
        brisomar::ViewData view;
        view.pixelRatio = s.ratio;
        view.size = QSizeF(1100, 760);
        // The source is set for the whole theme and reads the local view by reference, so it has
        // to be taken out again before this round of the loop ends.
        brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
        quorvel::AppState state;
        state.setTheme(QString::fromUtf8(s.theme));
        quorvel::shell::Keys keys;
        ClientHost host(&state, &keys);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1100, 760);
        settleRelayShots(clock);
        host.shell()->settings(QStringLiteral("appearance"));
        settleRelayShots(clock);
        quorvel::OfficialRelays official;
        const auto answers = manyAnswers();
        official.ask = [&](quorvel::OfficialRelay relay) -> QCoro::Task<std::optional<quorvel::MeshAnswer>> {
            auto it = answers.find(relay.code);
            co_return it == answers.end() ? std::nullopt : std::optional<quorvel::MeshAnswer>(it->second);
        };
        official.hidden = [] { return false; };
        quorvel::RelayWebSources sources;
        sources.official = &official;
        sources.tiles = &tiles;
        const QString hub = quorvel::official_relays::all()[7].hub();
        sources.hubUrl = [hub] { return hub; };
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        auto *web = new quorvel::RelayWeb(sources, false, false);
        column->addWidget(web);
        column->addStretch();
        quorvel::kit::common::pushOn(host.shell()->paneNavigator(), host.shell()->paneNavigator(), page);
        settleRelayShots(clock);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(page)) {
            QPalette pal = page->palette();
            pal.setColor(QPalette::Window, t->color(QStringLiteral("app-paper")));
            page->setPalette(pal);
            page->setAutoFillBackground(true);
        }
        quorvel::world_map::WorldMap *map = web->map();
        ASSERT_TRUE(map);
        if (s.zoomIn > 0) {
            // The zoom comes before the drag, so the 120 px left and 60 px down move the enlarged
            // map. This part view is what the spill exception above allows for.
            map->_zoomBy(s.zoomIn);
            map->dragBy(QPointF(-120, 60));
        }
        // The archive and the tiles in view arrive over loopback.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Loopback traffic needs real time while the window runs on the fake clock, so
                // every poll drives both until the condition holds or ten seconds have passed.
                settleRelayShots(clock);
                QImage probe(64, 64, QImage::Format_ARGB32_Premultiplied);
                window->render(&probe); // paints the map, which asks for the tiles in view
                // The range counter is not reset between shots, so after the first one it is
                // already at four or more; later shots depend on the other two conditions.
                return tiles.available() && ranges >= 4 && tiles.tile(2, 1, 1);
            },
            10000));
        // The wait above names a single tile of zoom 2. This pause in real time gives the others
        // that were asked for a chance to arrive before the picture is taken.
        QTest::qWait(300);
        settleRelayShots(clock);
        // At ratio 2 the image is 2200 by 1520 pixels, and the device pixel ratio lets the window
        // still draw in its own 1100 by 760 units. A new QImage holds undefined pixels, so it is
        // filled before anything is painted.
        QImage shot(QSize(1100, 760) * s.ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(s.ratio);
        shot.fill(Qt::transparent);
        window->render(&shot);
        stelvane::testing::saveShot(shot, QString::fromUtf8(s.name), window);
        // The window goes first, while the sources its widgets use are still alive. Deletions put
        // off until later are then carried out, and the view source is cleared last, before the
        // view it refers to goes out of scope.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
}

} // namespace
} // namespace stelvane::admin
