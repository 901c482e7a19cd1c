// The relay map's world: Mercator boxes and cameras, the PMTiles reader
// against an archive made here and served with Range requests on loopback,
// the vector tile decoder, the map's style and the coastline fallback.

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/tests/relay_choice/tile_archive_fake.h"
#include "quorvel_screens/world_map/mercator.h"
#include "quorvel_screens/world_map/pmtiles.h"
#include "quorvel_screens/world_map/vector_tile.h"
#include "quorvel_screens/world_map/world_land.h"
#include "quorvel_screens/world_map/world_map.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QAbstractButton>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace quorvel::world_map {
namespace {

using stelvane::testing::waitFor;
using vector_tile::Writer;
using tile_fakes::MadeArchive;
using tile_fakes::RangeServer;

TEST(WorldMapBoxes, AspectsAndFittedCameras) {
    EXPECT_NEAR(fullBox.aspect(), 2.0430, 0.00005);
    EXPECT_NEAR(compactBox.aspect(), 2.9203, 0.00005);
    EXPECT_FALSE(fitted(fullBox, QSizeF(300, 0)));
    EXPECT_FALSE(fitted(fullBox, QSizeF(std::numeric_limits<double>::infinity(), 100)));
    // The box's corners land on the view's edges: width-bound when the view is
    // wider than the box, height-bound otherwise.
    for (const QSizeF view : {QSizeF(600, 200), QSizeF(400, 400)}) {
        const auto c = fitted(fullBox, view);
        ASSERT_TRUE(c);
        const QPointF nw = c->project(view, fullBox.west, fullBox.north);
        const QPointF se = c->project(view, fullBox.east, fullBox.south);
        EXPECT_NEAR((nw.x() + se.x()) / 2, view.width() / 2, 1e-6);
        EXPECT_NEAR((nw.y() + se.y()) / 2, view.height() / 2, 1e-6);
        const bool widthBound = view.width() / view.height() < fullBox.aspect();
        if (widthBound)
            EXPECT_NEAR(se.x() - nw.x(), view.width(), 1e-6);
        else
            EXPECT_NEAR(se.y() - nw.y(), view.height(), 1e-6);
    }
}

TEST(PmTilesFormat, HilbertTileIds) {
    struct Case {
        int z;
        quint32 x, y;
        quint64 id;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 1, 3}, {1, 1, 0, 4}, {2, 0, 0, 5}, {3, 0, 0, 21},
                 {3, 7, 0, 84}, {20, 0, 0, 366503875925}};
    for (const Case &c : cases)
        EXPECT_EQ(pmtiles::tileIdOf(c.z, c.x, c.y), c.id) << c.z << "/" << c.x << "/" << c.y;
    EXPECT_THROW(pmtiles::tileIdOf(1, 2, 0), PmTilesError);
}

TEST(PmTilesFormat, DirectoriesRoundTripAndBadOnesAreRefused) {
    const std::vector<pmtiles::Entry> entries{{0, 0, 30, 1}, {1, 30, 40, 2}, {5, 500, 7, 0}};
    const QByteArray bytes = pmtiles::encodeDirectory(entries);
    const auto back = pmtiles::parseDirectory(bytes);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].offset, 30u); // written as "right after the one before"
    EXPECT_EQ(back[2].offset, 500u);
    EXPECT_EQ(back[2].runLength, 0u);
    ASSERT_TRUE(pmtiles::findEntry(back, 2));
    EXPECT_EQ(pmtiles::findEntry(back, 2)->tileId, 1u);
    EXPECT_FALSE(pmtiles::findEntry(back, 3));
    EXPECT_EQ(pmtiles::findEntry(back, 999)->runLength, 0u); // the leaf covers what follows

    const QByteArray huge = Writer::varint(quint64(1) << 40);
    for (const QByteArray &bad : {bytes.left(bytes.size() - 1), bytes + '\0', huge})
        EXPECT_THROW(pmtiles::parseDirectory(bad), PmTilesError);
    // A bomb: 64 MiB of zeros inflates past the 8 MiB directory limit.
    const QByteArray bomb = pmtiles::gzip(QByteArray(64 << 20, '\0'));
    EXPECT_LT(bomb.size(), 1 << 20);
    EXPECT_THROW(pmtiles::decompress(bomb, pmtiles::Compression::gzip, pmtiles::mostInflatedDirectory), PmTilesError);
    EXPECT_THROW(pmtiles::decompress("not gzip", pmtiles::Compression::gzip, 100), PmTilesError);
}

TEST(VectorTiles, LayersFeaturesAndCommands) {
    // A square with a hole drawn as two rings, and a border line.
    const std::vector<quint32> square{9, Writer::zigzag(0), Writer::zigzag(0), 26, Writer::zigzag(100), 0, 0,
                                      Writer::zigzag(100), Writer::zigzag(-100), 0, 15};
    const std::vector<quint32> line{9, Writer::zigzag(10), Writer::zigzag(10), 10, Writer::zigzag(50), 0};
    const QByteArray tile = Writer::layer("earth", {{TileFeature::polygon, {}, square}}) +
                            Writer::layer("boundaries", {{TileFeature::line, "country", line},
                                                         {TileFeature::line, "region", line}}) +
                            Writer::layer("water", {{TileFeature::polygon, {}, square}});
    const auto layers = vector_tile::decode(tile, {"earth", "boundaries"});
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->size(), 2u);
    EXPECT_EQ((*layers)[0].name, "earth");
    EXPECT_EQ((*layers)[0].features[0].path.boundingRect(), QRectF(0, 0, 100, 100));
    EXPECT_EQ((*layers)[1].features[0].properties.value("kind"), "country");
    EXPECT_EQ((*layers)[1].features[1].properties.value("kind"), "region");
    EXPECT_EQ((*layers)[1].features[0].path.boundingRect(), QRectF(10, 10, 50, 0));

    // Malformed commands and tags: the tile is refused, never half read.
    const std::vector<std::vector<quint32>> broken{{10, 2, 2}, {9, 2}, {15}, {9 + 8 * 100, 2, 2}, {3}};
    for (const auto &g : broken)
        EXPECT_FALSE(vector_tile::decode(Writer::layer("earth", {{TileFeature::polygon, {}, g}}))) << g[0];
    EXPECT_FALSE(vector_tile::decode(tile.left(tile.size() - 3)));
}

TEST(PmTilesArchive, TilesAreReadByRangeThroughLeavesAndBadOffsetsAreRefused) {
    MadeArchive made;
    RangeServer served(made.bytes);
    const auto tiles = waitFor(PmTiles::open(httpRangeFetch(served.url())));
    ASSERT_TRUE(tiles);
    EXPECT_EQ(served.ranges.value(0), "bytes=0-16383");
    EXPECT_EQ(tiles->header().maxZoom, 1);
    EXPECT_EQ(waitFor(tiles->tile(0, 0, 0)), made.tileZero);
    const auto viaLeaf = waitFor(tiles->tile(1, 1, 1)); // id 3
    ASSERT_TRUE(viaLeaf);
    EXPECT_EQ(vector_tile::decode(*viaLeaf)->at(0).features[0].path.boundingRect(), QRectF(0, 0, 2048, 2048));
    EXPECT_FALSE(waitFor(tiles->tile(1, 0, 0))); // the leaf has no id 1
    EXPECT_FALSE(waitFor(tiles->tile(5, 0, 0))); // past the archive's zooms

    // An entry that reaches past the tile data is refused before any fetch.
    MadeArchive lying(1000000);
    RangeServer servedLie(lying.bytes);
    const auto liar = waitFor(PmTiles::open(httpRangeFetch(servedLie.url())));
    const int asked = int(servedLie.ranges.size());
    EXPECT_THROW(waitFor(liar->tile(0, 0, 0)), PmTilesError);
    EXPECT_EQ(servedLie.ranges.size(), asked);

    // Headers that point outside: a root past the first 16 KiB, a bad magic.
    pmtiles::Header h = pmtiles::parseHeader(made.bytes);
    h.rootOffset = 16000;
    h.rootLength = 1000;
    EXPECT_THROW(pmtiles::parseHeader(pmtiles::encodeHeader(h)), PmTilesError);
    h.rootOffset = 200;
    h.rootLength = 100;
    h.leafOffset = ~quint64(0) - 10;
    h.leafLength = 100;
    EXPECT_THROW(pmtiles::parseHeader(pmtiles::encodeHeader(h)), PmTilesError);
    QByteArray wrong = made.bytes;
    wrong[0] = 'X';
    EXPECT_THROW(pmtiles::parseHeader(wrong), PmTilesError);
}

TEST(PmTilesArchive, AServerWithoutRangesIsRefused) {
    MadeArchive made;
    // A server that answers every GET with the whole file: 200, not a range.
    stelvane::web::HttpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &stelvane::web::HttpServer::request, &plain, [&](stelvane::web::HttpExchange *x) {
        stelvane::web::HttpResponse r;
        r.body = made.bytes;
        x->respond(r);
    });
    EXPECT_THROW(waitFor(PmTiles::open(httpRangeFetch(QStringLiteral("http://127.0.0.1:%1/w").arg(plain.port())))),
                 PmTilesError);
}

TEST(WorldMapStyle, LandAndBordersLayers) {
    const auto withBorders = themeFor(QColor(0, 10, 20, 26), QColor(255, 0, 0, 31));
    EXPECT_EQ(withBorders["version"], 8);
    EXPECT_EQ(withBorders["sources"]["protomaps"]["type"], "vector");
    ASSERT_EQ(withBorders["layers"].size(), 2u);
    EXPECT_EQ(withBorders["layers"][0]["source-layer"], "earth");
    EXPECT_EQ(withBorders["layers"][0]["paint"]["fill-color"], "#000a14");
    EXPECT_NEAR(withBorders["layers"][0]["paint"]["fill-opacity"].get<double>(), 26 / 255.0, 1e-6);
    EXPECT_EQ(withBorders["layers"][1]["filter"], stelvane::Json::parse(R"(["==","kind","country"])"));
    EXPECT_EQ(withBorders["layers"][1]["paint"]["line-width"], 0.6);
    EXPECT_EQ(withBorders["id"], "stelvane-world-" + std::to_string(QColor(0, 10, 20, 26).rgba()) + "-" +
                                     std::to_string(QColor(255, 0, 0, 31).rgba()));
    EXPECT_EQ(themeFor(QColor(0, 10, 20, 26), std::nullopt)["layers"].size(), 1u);
}

TEST(WorldLand, TheCommittedCoastlineHoldsTheContinents) {
    const auto rings = world_land::rings();
    ASSERT_GT(rings.size(), 50u);
    const QPainterPath land = world_land::worldPath(rings, [](double lon, double lat) { return QPointF(lon, -lat); });
    struct Spot {
        const char *name;
        double lon, lat;
        bool land;
    } spots[] = {{"Madrid", -3.7, 40.4, true},  {"Nairobi", 36.8, -1.3, true},   {"Denver", -105, 39.7, true},
                 {"Brasilia", -47.9, -15.8, true}, {"Alice Springs", 133.9, -23.7, true},
                 {"mid-Atlantic", -30, 30, false}, {"Pacific", -140, 0, false}, {"Caspian Sea", 50.5, 41.5, false}};
    for (const Spot &s : spots)
        EXPECT_EQ(land.contains(QPointF(s.lon, -s.lat)), s.land) << s.name;
}

TEST(WorldLand, CutToAViewTheLandFillsTheSameInsideIt) {
    // Zoomed in on Europe: the cut path holds the same land inside the view
    // as the whole one, lakes and the rings that cross its edges included.
    const auto rings = world_land::rings();
    const world_map::Projection zoomed = [](double lon, double lat) { return QPointF(16 * lon, -16 * lat + 1000); };
    const QRectF view(-200, 200, 600, 400);
    const QPainterPath whole = world_land::worldPath(rings, zoomed);
    const QPainterPath cut = world_land::worldPath(rings, zoomed, view);
    EXPECT_LT(cut.elementCount(), whole.elementCount() / 4);
    int mismatches = 0, landSeen = 0;
    for (double x = view.left() + 0.37; x < view.right(); x += 7.3)
        for (double y = view.top() + 0.41; y < view.bottom(); y += 6.1) {
            const bool land = whole.contains(QPointF(x, y));
            landSeen += land;
            mismatches += land != cut.contains(QPointF(x, y));
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(landSeen, 100);
    // A concave ring through the box, and rings wholly outside or around it.
    const QRectF box(0, 0, 10, 10);
    const QPolygonF u{{-5, -5}, {15, -5}, {15, 15}, {7, 15}, {7, 3}, {3, 3}, {3, 15}, {-5, 15}, {-5, -5}};
    const QPolygonF inU = world_land::clippedTo(u, box);
    for (double x = 0.25; x < 10; x += 0.5)
        for (double y = 0.25; y < 10; y += 0.5)
            EXPECT_EQ(inU.containsPoint(QPointF(x, y), Qt::OddEvenFill), u.containsPoint(QPointF(x, y), Qt::OddEvenFill))
                << x << "," << y;
    EXPECT_TRUE(world_land::clippedTo(QPolygonF{{20, 20}, {30, 20}, {30, 30}, {20, 20}}, box).isEmpty());
    EXPECT_EQ(world_land::clippedTo(QPolygonF{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}, box).boundingRect(),
              box);
}

TEST(WorldMapView, ZoomLimitsWholeMapAndResize) {
    brisomar::testing::Themed ui;
    auto *map = ui.add(new WorldMap(nullptr, fullBox, QColor(0, 0, 0, 26), std::nullopt, true));
    map->setFixedSize(600, 300);
    ui.show();
    const auto fit = map->fittedCamera();
    ASSERT_TRUE(fit);
    auto *nearer = map->findChild<QAbstractButton *>("world-map-nearer");
    auto *farther = map->findChild<QAbstractButton *>("world-map-farther");
    auto *whole = map->findChild<QAbstractButton *>("world-map-whole");
    ASSERT_TRUE(nearer && farther && whole);
    EXPECT_FALSE(whole->isVisible());
    for (int i = 0; i < 5; ++i)
        nearer->click();
    EXPECT_DOUBLE_EQ(map->camera()->zoom, fit->zoom + 4);
    EXPECT_TRUE(whole->isVisible());
    for (int i = 0; i < 6; ++i)
        farther->click();
    EXPECT_DOUBLE_EQ(map->camera()->zoom, fit->zoom);
    // A drag moves it; "Whole map" brings the fitted view back and goes.
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(map, QPoint(250, 120));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_TRUE(map->moved());
    EXPECT_TRUE(whole->isVisible());
    whole->click();
    EXPECT_FALSE(map->moved());
    EXPECT_FALSE(whole->isVisible());
    EXPECT_EQ(*map->camera(), *fit);
    // Resizing resets the view.
    nearer->click();
    map->setFixedSize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(map->moved());
    EXPECT_FALSE(whole->isVisible());
    // The centre never leaves the box however far it is dragged.
    map->dragBy(QPointF(100000, -100000));
    EXPECT_LE(map->camera()->lon, fullBox.east);
    EXPECT_GE(map->camera()->lon, fullBox.west);
    EXPECT_LE(map->camera()->lat, fullBox.north);

    auto *flat = ui.add(new WorldMap(nullptr, fullBox, Qt::black, std::nullopt, false));
    flat->setFixedSize(300, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(flat->camera());
}

// Draws the map into an image and counts the land-coloured pixels.
int inkedPixels(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    w->render(&image);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qRed(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// Land pixels between the land's and the ground's colour: smoothed edges.
int midTonePixels(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    w->render(&image);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qRed(image.pixel(x, y)) > 16 && qRed(image.pixel(x, y)) < 239 ? 1 : 0;
    return n;
}

TEST(WorldMapView, ADragFillsTheLandPlainlyAndSmoothAgain120MsAfterTheLastMove) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *map = ui.add(new WorldMap(nullptr, fullBox, Qt::black, std::nullopt, true));
    map->setFixedSize(400, 220);
    ui.show();
    QCoreApplication::processEvents();
    // The buttons over the map stay smooth; the coast's edges are most.
    const int smooth = midTonePixels(map);
    map->dragBy(QPointF(-9, 3));
    ASSERT_TRUE(map->panning());
    EXPECT_LT(midTonePixels(map), smooth / 2);
    clock.advance(100);
    map->dragBy(QPointF(-9, 3));
    clock.advance(119);
    EXPECT_TRUE(map->panning());
    clock.advance(1);
    EXPECT_FALSE(map->panning());
    EXPECT_GT(midTonePixels(map), smooth * 3 / 4);
}

// A drag let go while moving flings on and slows to a stop; one that came
// to rest first does not. A touchpad's pinch zooms about the fingers,
// within the same limits as the buttons.
TEST(WorldMapView, AFlingGoesOnAfterTheDragAndAPinchZooms) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *map = ui.add(new WorldMap(nullptr, fullBox, Qt::black, std::nullopt, true));
    map->setFixedSize(600, 300);
    ui.show();
    QCoreApplication::processEvents();
    map->_zoomBy(2); // room to move every way
    const auto drag = [&](int restMs) {
        QTest::mousePress(map, Qt::LeftButton, {}, QPoint(300, 150));
        for (int x : {290, 280, 270}) {
            clock.advance(16);
            QTest::mouseMove(map, QPoint(x, 150));
        }
        clock.advance(restMs);
        QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(270, 150));
    };
    drag(0);
    ASSERT_TRUE(map->flinging());
    const double letGo = map->camera()->lon;
    clock.advance(200);
    const double soon = map->camera()->lon;
    EXPECT_GT(soon, letGo); // dragged to the left: the view goes on east
    clock.advance(5000);
    EXPECT_FALSE(map->flinging());
    const double stopped = map->camera()->lon;
    EXPECT_GT(stopped, soon);
    clock.advance(500);
    EXPECT_EQ(map->camera()->lon, stopped);

    drag(80); // held still before letting go
    EXPECT_FALSE(map->flinging());
    // "Whole map" ends a fling on its way.
    drag(0);
    ASSERT_TRUE(map->flinging());
    map->findChild<QAbstractButton *>("world-map-whole")->click();
    EXPECT_FALSE(map->flinging());
    clock.advance(500);
    EXPECT_EQ(*map->camera(), *map->fittedCamera());
    map->_zoomBy(2);

    const auto fit = map->fittedCamera();
    const double before = map->camera()->zoom;
    const auto pinch = [&](double value) {
        QNativeGestureEvent g(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(300, 150),
                              QPointF(300, 150), map->mapToGlobal(QPointF(300, 150)), value, QPointF());
        QCoreApplication::sendEvent(map, &g);
    };
    pinch(1.0); // twice as near: one step
    EXPECT_NEAR(map->camera()->zoom, before + 1, 1e-9);
    for (int i = 0; i < 8; ++i)
        pinch(1.0);
    EXPECT_DOUBLE_EQ(map->camera()->zoom, fit->zoom + 4);
    for (int i = 0; i < 8; ++i)
        pinch(-0.5);
    EXPECT_DOUBLE_EQ(map->camera()->zoom, fit->zoom);
}

TEST(WorldMapView, UnreachableArchiveKeepsTheCoastlineAndIsTriedAgain) {
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closedPort.serverPort();
    closedPort.close();
    WorldTiles tiles(QStringLiteral("http://127.0.0.1:%1/world.pmtiles").arg(port));
    QSignalSpy failed(&tiles, &WorldTiles::failed);
    brisomar::testing::Themed ui;
    auto *still = ui.add(new WorldMap(&tiles, fullBox, Qt::black, std::nullopt, false));
    still->setFixedSize(400, 200);
    ui.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 5000));
    EXPECT_FALSE(tiles.available());
    EXPECT_GT(inkedPixels(still), 400 * 200 / 10); // the coastline
    // The next map built asks again.
    auto *again = ui.add(new WorldMap(&tiles, fullBox, Qt::black, std::nullopt, true));
    again->setFixedSize(400, 200);
    EXPECT_TRUE(tiles.loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 2; }, 5000));
}

TEST(WorldMapView, TilesReplaceTheCoastlineOnceLoaded) {
    MadeArchive made; // zoom 0 is land everywhere
    RangeServer served(made.bytes);
    WorldTiles tiles(served.url());
    QSignalSpy arrived(&tiles, &WorldTiles::tileArrived);
    brisomar::testing::Themed ui;
    // Sized so that the world (one tile at zoom 0) covers the whole view.
    auto *map = ui.add(new WorldMap(&tiles, WorldBox{-170, 170, 80, -80}, Qt::black, std::nullopt, false));
    map->setFixedSize(120, 100);
    ui.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.available(); }, 5000));
    inkedPixels(map); // asks for the tile
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_GT(inkedPixels(map), 120 * 100 * 95 / 100);
}

TEST(WorldMapView, TilesDrawOnlyTheirOwnSquareSoTranslucentLandHasNoSeams) {
    // Two tiles side by side at zoom 1, each land a little past its edges, as
    // archives cut tiles with a buffer.
    const std::vector<quint32> buffered{9, Writer::zigzag(-256), Writer::zigzag(-256), 26, Writer::zigzag(4608), 0, 0,
                                        Writer::zigzag(4608), Writer::zigzag(-4608), 0, 15};
    const QByteArray land = pmtiles::gzip(Writer::layer("earth", {{TileFeature::polygon, {}, buffered}}));
    const quint64 left = pmtiles::tileIdOf(1, 0, 0), right = pmtiles::tileIdOf(1, 1, 0);
    const QByteArray root = pmtiles::gzip(pmtiles::encodeDirectory(
        {{std::min(left, right), 0, quint32(land.size()), 1}, {std::max(left, right), quint64(land.size()), quint32(land.size()), 1}}));
    pmtiles::Header h;
    h.rootOffset = pmtiles::headerBytes;
    h.rootLength = quint64(root.size());
    h.leafOffset = h.tileDataOffset = h.rootOffset + h.rootLength;
    h.tileDataLength = quint64(2 * land.size());
    h.internalCompression = h.tileCompression = pmtiles::Compression::gzip;
    h.tileType = 1;
    h.minZoom = h.maxZoom = 1;
    h.addressedTiles = h.tileEntries = h.tileContents = 2;
    RangeServer served(pmtiles::encodeHeader(h) + root + land + land);
    WorldTiles tiles(served.url());
    QSignalSpy arrived(&tiles, &WorldTiles::tileArrived);
    brisomar::testing::Themed ui;
    auto *map = ui.add(new WorldMap(&tiles, WorldBox{-170, 170, 80, 5}, QColor(0, 0, 0, 128), std::nullopt, false));
    map->setFixedSize(240, 60);
    ui.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.available(); }, 5000));
    inkedPixels(map);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() >= 2; }, 5000));
    QImage image(map->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    map->render(&image);
    // Across the line where the tiles meet (0° of longitude), one shade.
    const int seam = int(std::lround(map->camera()->project(QSizeF(map->size()), 0, 40).x()));
    const int y = int(std::lround(map->camera()->project(QSizeF(map->size()), 0, 40).y()));
    const QRgb away = image.pixel(seam - 30, y);
    EXPECT_NEAR(qRed(away), 127, 3);
    for (int x = seam - 3; x <= seam + 3; ++x)
        EXPECT_NEAR(qRed(image.pixel(x, y)), qRed(away), 3) << x - seam;
}

} // namespace
} // namespace quorvel::world_map
