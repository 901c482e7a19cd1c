// The Notion cards under a circle's space messages, made by the started
// console's space services: a card on screen follows the circle's token as
// it is given anew or taken away.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/assistant/notion_link_card.h"
#include "quorvel_screens/spaces/space_services.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"

#include <QBoxLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Follows one Notion link card while its circle's token is refused, replaced and removed. The
// console's Notion host is pointed at a small loopback server, which answers 200 or 401 by the
// token in the Authorization header. The answers arrive through the event loop, so each stage
// waits for the card to change before the next one begins.
const QString kRefused = QStringLiteral("secret_") + QString(24, QLatin1Char('a'));
// Same shape and length as the refused token, 31 characters, so nothing but the server's
// comparison tells them apart.
const QString kTaken = QStringLiteral("secret_") + QString(24, QLatin1Char('b'));
// Thirty-two hex digits, the form of the page id that ends a Notion link.
const QString kPageHex = QStringLiteral("0123456789abcdef0123456789abcdef");

// Notion on loopback: refuses the first token, reads a page for the second.
struct TokenNotion {
    stelvane::web::HttpServer server;
    QStringList asked;
    TokenNotion() {
        // Port 0 lets the system pick a free one; host() reads it back, so it is right only after
        // this call.
        server.listen(QHostAddress::LocalHost, 0);
        // The handler captures `this`, so the struct must stay where it was built.
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *ex) {
            const QString path = ex->request().path();
            asked << path;
            // An exact match: a stray space before the token would be enough for a refusal.
            const bool taken = ex->request().header("Authorization") == "Bearer " + kTaken.toUtf8();
            stelvane::Json body = stelvane::Json::object();
            if (path.endsWith(QStringLiteral("/users/me")))
                body = stelvane::Json{{"name", "Reader"}};
            else if (path.contains(QStringLiteral("/children")))
                body = stelvane::Json{{"results", stelvane::Json::array()}};
            else {
                // Any other path is answered as the page itself. Its title sits in a property of
                // type "title", as pieces of text with "plain_text".
                stelvane::Json words = stelvane::Json::array();
                words.push_back(stelvane::Json{{"plain_text", "Road map"}});
                stelvane::Json name = stelvane::Json::object();
                name["type"] = "title";
                name["title"] = words;
                body["properties"] = stelvane::Json{{"Name", name}};
            }
            // A refusal carries the same body as a success, so the card has to go by the status to
            // tell them apart.
            ex->respond(stelvane::web::HttpResponse::json(taken ? 200 : 401, stelvane::dumpJson(body)));
        });
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
};

} // namespace

TEST(StartedNotionCards, ACardOnScreenFollowsTheCirclesNewTokenAndGoesWithIt) {
    QTemporaryDir dir;
    // Declared outside the console's callbacks, so the server stays up for the whole run.
    TokenNotion notion;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(core.circles && core.notionCircle && core.notion);
            // The circle is made only once the circles have started and hold their keys.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started() && core.circles->keys(); }));
            const auto made = stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
            ASSERT_TRUE(made);
            // Stored directly with the plugin's settings. keep(), used below, returns a name that
            // comes from the server's /users/me answer, which a refused token would not get.
            ASSERT_TRUE(stelvane::testing::waitFor(core.circles->setPlugin(*made, QStringLiteral("notion"), true,
                                                                         stelvane::Json{{"tok", kRefused.toStdString()}})));
            quorvel::VoiceChannel space;
            space.seed = QString(64, QLatin1Char('e'));
            // Ties the space to the circle whose token was just set.
            space.circle = made->seed;
            const auto spaces = startup::spaceServicesOf(core);
            ASSERT_TRUE(spaces.notionCards);
            // As parent it deletes the column and the card when this callback ends, while the core
            // is still there.
            QWidget shown;
            auto *column = new QVBoxLayout(&shown);
            const auto cards = spaces.notionCards(space, QStringLiteral("plan: https://www.notion.so/Road-") + kPageHex, 400);
            ASSERT_EQ(cards.size(), 1);
            column->addWidget(cards[0]);
            shown.show();
            auto *card = qobject_cast<quorvel::NotionLinkCard *>(cards[0]);
            ASSERT_TRUE(card);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->error().has_value(); }));
            EXPECT_EQ(card->error()->kind(), quorvel::NotionProblem::token);

            // A new token is kept for the circle: the card reads its link again through it.
            const quorvel::Circle *now = core.circles->bySeed(made->seed);
            ASSERT_TRUE(now);
            // The leading space must be trimmed on the way: sent as it is, the header would not
            // match and "Reader" would not come back.
            EXPECT_EQ(stelvane::testing::waitFor(core.notionCircle->keep(*now, QStringLiteral(" ") + kTaken)),
                      QStringLiteral("Reader"));
            // Waits for the page before looking at the error, since the old error may stand until
            // the new read is in.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->card().has_value(); }));
            EXPECT_EQ(card->card()->title, QStringLiteral("Road map"));
            EXPECT_FALSE(card->error());
            EXPECT_TRUE(card->isVisibleTo(&shown));

            // Taken away: the card goes.
            now = core.circles->bySeed(made->seed);
            // Looked up again by seed, so remove() gets the circle as it stands after keep().
            ASSERT_TRUE(now);
            EXPECT_TRUE(stelvane::testing::waitFor(core.notionCircle->remove(*now)));
            // isVisibleTo() asks whether the card itself is hidden within its parent, not whether
            // the window is on screen.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !card->isVisibleTo(&shown); }));
        },
        [&](ClientCore &core) { core.notionApiHost = notion.host(); });
}

} // namespace stelvane::admin
