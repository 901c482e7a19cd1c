// The menus of a circle in the started console: its title opens the circle
// menu and a space row's right click the space menu, each led by the
// marks their choices name ("Mark as read" wears the double check).

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_crypto/net_crypto.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

ClientHost *menusHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

quorvel::kit::ChoiceSheet *shownSheet() {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *s : top->findChildren<quorvel::kit::ChoiceSheet *>())
            if (s->isVisible() && !s->rows().isEmpty())
                return s;
    return nullptr;
}

// Each row's words and the name of the mark before them.
QStringList rowsWithMarks(quorvel::kit::ChoiceSheet *sheet) {
    QStringList out;
    for (brisomar::BrisomarPressable *row : sheet->rows()) {
        QString mark;
        if (auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>())
            mark = icon->icon().nameText();
        out << row->semanticLabel() + QStringLiteral(" [") + mark + u']';
    }
    return out;
}

TEST(CircleMenusWalk, MarkAsReadWearsTheDoubleCheckInTheCircleAndSpaceMenus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'f');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Oak");
        const quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        made.manifest.spaces = {lounge};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        ClientHost *host = menusHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 720);
        host->shell()->openCircle(made.seed);
        brisomar::BrisomarPressable *title = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *screen = client->findChild<quorvel::CircleScreen *>();
            QWidget *box = screen ? screen->findChild<QWidget *>(QStringLiteral("circle-title")) : nullptr;
            title = box ? box->findChild<brisomar::BrisomarPressable *>() : nullptr;
            return title && title->isVisibleTo(client) && title->width() > 0;
        }));
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = shownSheet()) != nullptr; }));
        const QStringList circleRows = rowsWithMarks(sheet);
        ASSERT_FALSE(circleRows.isEmpty());
        EXPECT_EQ(circleRows.first().toStdString(), "Mark as read [check-check]") << circleRows.join(u'|').toStdString();
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownSheet() == nullptr; }));

        QWidget *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<QWidget *>(QStringLiteral("circle-space-") + lounge.id);
            return row && row->isVisibleTo(client) && row->width() > 0;
        }));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), row->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(row, &menu);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = shownSheet()) != nullptr; }));
        const QStringList spaceRows = rowsWithMarks(sheet);
        ASSERT_GE(spaceRows.size(), 2);
        EXPECT_EQ(spaceRows[1].toStdString(), "Mark as read [check-check]") << spaceRows.join(u'|').toStdString();
        QTest::keyClick(sheet, Qt::Key_Escape);
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace
} // namespace stelvane::admin
