// A space carried by text, opened on the texter's own console: its people
// page reads the words table.

#include "started_console.h"
#include "started_windows.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/tests/circles/circles_access.h"

#include "brisomar/src/components/pressable.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace stelvane::admin {

TEST(AdminTextedPeople, TheTextersEmptyListReadsTheWordsTable) {
    const QString nobody = QStringLiteral(
        "Nobody yet. Members whose number is linked to Stelvane are added by themselves when they come in; add anyone "
        "else below. Each gets a text saying how it works and how to leave.");
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // In place of the console's own table, once it has started.
        stelvane::words::setTranslator([nobody](const QString &text) {
            return text == nobody ? QStringLiteral("Personne encore.") : text;
        });
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        const QString me = core.circles->currentSigner()->id();
        quorvel::Circle made;
        made.seed = QString(64, 'a');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Allotments");
        made.manifest.spaces = {quorvel::CircleSpace::make(QStringLiteral("Plots"), 0,
                                                           quorvel::SpaceKind(quorvel::SpaceKind::Text), std::nullopt,
                                                           stelvane::Json{{"sms", {{"by", stelvane::toStd(me)}}}})};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(pressCircleSpace(client, QStringLiteral("Plots")));
        QAbstractButton *texted = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("space-texted-people")))
                if (b->isVisibleTo(client))
                    texted = b;
            return texted != nullptr;
        }));
        texted->click();
        QWidget *empty = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *w : client->findChildren<QWidget *>(QStringLiteral("texted-nobody")))
                if (w->isVisibleTo(client))
                    empty = w;
            return empty != nullptr;
        }));
        QStringList said;
        for (auto *l : empty->findChildren<QLabel *>())
            said << l->text();
        EXPECT_EQ(said, QStringList{QStringLiteral("Personne encore.")});
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace stelvane::admin
