// The relay map on the routes card reads the same relays as the relay page's
// map: the official relays' states, the added relays and the circles' relays.

#include "quorvel_messaging/app_state.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_screens/relay_choice/relay_words.h"
#include "stelvane_base/testing/wait.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineF>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

quorvel::RelayWeb *shownCardMap(QWidget *client) {
    for (auto *web : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("routes-relay-map")))
        if (web->isVisible())
            return web;
    return nullptr;
}

TEST(AdminMainRoutesCard, ItsRelayMapWatchesTheRelaysItShows) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.officials && core.added && core.circleRelays);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        const int lookersBefore = core.officials->lookers();
        core.client->shell()->settings(QStringLiteral("routes-switches"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownCardMap(client) != nullptr; }));
        // Shown, it has every source ask more often, as the page's map does.
        EXPECT_EQ(core.officials->lookers(), lookersBefore + 1);
        EXPECT_TRUE(core.added->watched());
        EXPECT_TRUE(core.circleRelays->watched());
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A relay tapped on the relay page's map answers with a light tick.
TEST(AdminMainRelayMap, TappingARelayOnTheMapTicks) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        QAbstractButton *sydney = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *web : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("relay-web")))
                if (web->isVisible())
                    for (auto *node : web->findChildren<QAbstractButton *>(QStringLiteral("relay-web-syd")))
                        if (node->isVisible())
                            sydney = node;
            return sydney != nullptr;
        }));
        brisomar::hapticRecorder().clear();
        QTest::mouseClick(sydney, Qt::LeftButton, {}, sydney->rect().center());
        int light = 0;
        for (const auto &p : brisomar::hapticRecorder().played())
            light += p.signal == brisomar::HapticSignal::lightImpact ? 1 : 0;
        EXPECT_EQ(light, 1);
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The relay page's map grows its words with the app's text size: the
// cities' name boxes and the status line under the map.
TEST(AdminMainRelayMap, ItsWordsGrowWithTheTextSize) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.state);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        // The page may be built anew when the text size turns: asked each time.
        const auto shownWeb = [&]() -> quorvel::RelayWeb * {
            for (auto *w : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("relay-web")))
                if (w->isVisible())
                    return w;
            return nullptr;
        };
        const auto said = [&] {
            quorvel::RelayWeb *web = shownWeb();
            auto *label = web ? web->findChild<QLabel *>(QStringLiteral("relay-web-said")) : nullptr;
            return label ? QFontInfo(label->font()).pixelSize() : 0;
        };
        // Sydney stands apart, so it is named at either size.
        const auto sydney = [&]() -> double {
            quorvel::RelayWeb *web = shownWeb();
            if (!web)
                return 0;
            for (const auto &p : web->placed())
                if (p.key == QStringLiteral("relay-web-syd") && p.named && p.label)
                    return p.label->width();
            return 0;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return sydney() > 0 && said() > 0; }));
        const double box = sydney();
        const int line = said();
        core.state->setTextPercent(150);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return said() >= line * 1.4 && sydney() >= box * 1.4; }, 5000))
            << said() << " " << line << " " << sydney() << " " << box;
    });
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A relay the user added, standing in Lyon, shows on the relay page's map as
// its own diamond: a child of its hit square keyed by its address, centred
// on Lyon's point, drawn in the relay's state colour.
TEST(AdminMainRelayMap, AnAddedRelaysDiamondIsItsOwnMarkOnItsPlace) {
    quorvel::relay_testing::LoopbackRelay lyon;
    quorvel::relay::HubOptions options;
    options.place = quorvel::relay::RelayPlace{QStringLiteral("Lyon"), 45.76, 4.84};
    ASSERT_TRUE(lyon.start(options));
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.added);
        EXPECT_EQ(stelvane::testing::waitFor(core.added->add(lyon.url)), std::nullopt);
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("routes-relay"));
        quorvel::RelayWeb *web = nullptr;
        QAbstractButton *hit = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *w : client->findChildren<quorvel::RelayWeb *>(QStringLiteral("relay-web")))
                if (w->isVisible())
                    web = w;
            hit = web ? web->findChild<QAbstractButton *>(QStringLiteral("relay-web-added-") + lyon.url) : nullptr;
            return hit && hit->isVisible();
        })) << "no added relay on the map";
        QWidget *mark = hit->findChild<QWidget *>(QStringLiteral("relay-web-added-mark-") + lyon.url);
        ASSERT_NE(mark, nullptr) << "the diamond is no mark of its own";
        EXPECT_EQ(mark->parentWidget(), hit);
        EXPECT_TRUE(mark->isVisible());
        // Centred on the place's point, as the map's projection puts it.
        const quorvel::relay_web::Placed *placed = nullptr;
        for (const auto &p : web->placed())
            if (p.key == QStringLiteral("relay-web-added-") + lyon.url)
                placed = &p;
        ASSERT_NE(placed, nullptr);
        QWidget *overlay = hit->parentWidget();
        const QPointF centre = QRectF(mark->mapTo(overlay, QPoint(0, 0)), QSizeF(mark->size())).center();
        EXPECT_LE(QLineF(centre, placed->hit.center()).length(), 1.0) << "the mark stands off the relay's point";
        // The mark draws the diamond at its middle in the state's colour.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(mark);
        ASSERT_TRUE(t);
        const auto status = core.added->statusOf(lyon.url);
        const QColor hue = quorvel::relay_pill::relayHue(
            *t, status ? std::optional<quorvel::RelayStatus>(quorvel::RelayStatus{
                             status->answers, status->ms ? std::optional<int>(int(*status->ms)) : std::nullopt, {}})
                       : std::nullopt);
        const QImage drawn = mark->grab().toImage();
        const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_EQ(middle.rgb(), hue.rgb()) << middle.name().toStdString() << " for " << hue.name().toStdString();
        // The pointer over it: the diamond glows. (A refresh of the relays'
        // states lays the map out anew: then the new mark is watched.)
        client->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(client));
        struct Painted : QObject {
            bool seen = false;
            bool eventFilter(QObject *, QEvent *e) override {
                seen = seen || e->type() == QEvent::Paint;
                return false;
            }
        } painted;
        bool glowed = false, drawnAgain = false;
        for (int attempt = 0; attempt < 3 && !(glowed && drawnAgain); ++attempt) {
            QPointer<QAbstractButton> over = web->findChild<QAbstractButton *>(QStringLiteral("relay-web-added-") + lyon.url);
            ASSERT_TRUE(over);
            QPointer<QWidget> diamond = over->findChild<QWidget *>(QStringLiteral("relay-web-added-mark-") + lyon.url);
            ASSERT_TRUE(diamond);
            QTest::mouseMove(client, QPoint(2, 2));
            QCoreApplication::processEvents();
            // A refresh while the pointer moved off may have made the map anew.
            if (!diamond || !over)
                continue;
            const QImage still = diamond->grab().toImage();
            diamond->installEventFilter(&painted);
            painted.seen = false;
            QTest::mouseMove(over, over->rect().center());
            stelvane::testing::pumpUntil([&] { return !diamond || (over->underMouse() && painted.seen); });
            if (!diamond)
                continue;
            drawnAgain = painted.seen;
            glowed = !(diamond->grab().toImage() == still);
            diamond->removeEventFilter(&painted);
        }
        EXPECT_TRUE(drawnAgain) << "the pointer came and the diamond was not drawn again";
        EXPECT_TRUE(glowed) << "no glow under the pointer";
        client->close();
    });
    lyon.stop();
}

} // namespace
} // namespace stelvane::admin
