// The menus of a circle in the started console: its title opens the circle
// menu and a space row's right click the space menu, each led by the
// marks their choices name ("Mark as read" wears the double check).

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Searches the application's top-level windows for the one holding "admin-root" and takes the host
// from the door found there. A window without a door, or whose door has no host, is passed over.
// The result is null if none fits, so callers assert on it before use.
ClientHost *menusHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Gives the first sheet that is visible and has rows. A closed sheet that still exists as a hidden
// widget therefore counts as none, which is what lets a caller wait for null after Escape. With
// two sheets up it could return either, so one must be gone before the next is opened.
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
        // The icon is sought from the row's parent, which takes in widgets beside the pressable as
        // well as those inside it. A row without an icon keeps an empty mark and reads "Mark as
        // read []" instead of "Mark as read [check-check]".
        if (auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>())
            mark = icon->icon().nameText();
        out << row->semanticLabel() + QStringLiteral(" [") + mark + u']';
    }
    return out;
}

TEST(CircleMenusWalk, MarkAsReadWearsTheDoubleCheckInTheCircleAndSpaceMenus) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The circles must have started first: the signer is used a few lines on, and the circle
        // is put into the running set.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'f');
        // The owner is the console's own key, so the circle opens as one that belongs to this
        // account.
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Oak");
        const quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        // The space is kept in a variable because its id names the row widget looked up later.
        made.manifest.spaces = {lounge};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        ClientHost *host = menusHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null if the window is destroyed by something else, so the delete at the
        // end cannot hit a window that is already gone.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 720);
        host->shell()->openCircle(made.seed);
        brisomar::BrisomarPressable *title = nullptr;
        // Each step of the search may come up empty until the circle's screen is built.
        // isVisibleTo(client) asks whether anything between the title and the window hides it,
        // whether or not the window itself is shown. The width matters because the click below
        // aims at the title's centre.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *screen = client->findChild<quorvel::CircleScreen *>();
            QWidget *box = screen ? screen->findChild<QWidget *>(QStringLiteral("circle-title")) : nullptr;
            title = box ? box->findChild<brisomar::BrisomarPressable *>() : nullptr;
            return title && title->isVisibleTo(client) && title->width() > 0;
        }));
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        // The assignment inside the condition keeps the sheet that ended the wait, so it is not
        // searched for again.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = shownSheet()) != nullptr; }));
        const QStringList circleRows = rowsWithMarks(sheet);
        ASSERT_FALSE(circleRows.isEmpty());
        EXPECT_EQ(circleRows.first().toStdString(), "Mark as read [check-check]") << circleRows.join(u'|').toStdString();
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Without this wait the next search could return the circle menu again, and its rows would
        // be checked as if they were the space menu's.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownSheet() == nullptr; }));

        QWidget *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<QWidget *>(QStringLiteral("circle-space-") + lounge.id);
            return row && row->isVisibleTo(client) && row->width() > 0;
        }));
        // Mouse events sent straight to a widget bring no context-menu event with them, so one is
        // made by hand. The local and global positions must name the same point, hence both come
        // from (20, 10). sendEvent delivers at once and takes no ownership, so the event can live
        // on the stack.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), row->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(row, &menu);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (sheet = shownSheet()) != nullptr; }));
        const QStringList spaceRows = rowsWithMarks(sheet);
        // Guards the index below: in the space menu "Mark as read" is the second row, while it
        // leads the circle menu.
        ASSERT_GE(spaceRows.size(), 2);
        EXPECT_EQ(spaceRows[1].toStdString(), "Mark as read [check-check]") << spaceRows.join(u'|').toStdString();
        QTest::keyClick(sheet, Qt::Key_Escape);
        // The window goes first, then the widgets queued for deletion, and the circle last, so
        // that no screen is left showing a circle that has been dropped. Deferred deletions are
        // asked for by type, since they otherwise wait for control to return to the event loop.
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// A space with a thread: the line under its badge runs down to the thread
// row's line, and the rows (space, thread, new space) tap lightly on touch.
TEST(CircleMenusWalk, AThreadsLineMeetsItsSpacesBadgeAndTheRowsTapLightly) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'a');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Elm");
        const quorvel::CircleSpace hall =
            quorvel::CircleSpace::make(QStringLiteral("Hall"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        made.manifest.spaces = {hall};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const auto held = core.circles->bySeed(made.seed)->channels();
        // The front of the list is used next, so exactly one channel must have come from the
        // circle's single space.
        ASSERT_EQ(held.size(), 1u);
        // The voice side is told of the circle's channels before it is asked for the room of one
        // of them.
        core.voice->setCircled(held);
        quorvel::HangoutRoom *room = core.voice->hangoutFor(held.front());
        ASSERT_TRUE(room);
        ASSERT_TRUE(room->send(QStringLiteral("tea at five?")));
        // The id is read back right after sending, so the message must already be last in the
        // room. Passed as the root of the next send, it makes that message a reply, and it is also
        // part of the thread row's name.
        const QString root = room->messages().back().id;
        ASSERT_TRUE(room->send(QStringLiteral("yes"), {}, std::nullopt, root));

        ClientHost *host = menusHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 720);
        host->shell()->openCircle(made.seed);
        QWidget *row = nullptr, *thread = nullptr, *add = nullptr;
        // Both heights are mapped into the window, as the rows may have different parents. Asking
        // for the thread to lie below the space also holds the test back until the list is laid
        // out: before that both could stand at the same height.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<QWidget *>(QStringLiteral("circle-space-") + hall.id);
            thread = client->findChild<QWidget *>(QStringLiteral("circle-thread-%1-%2").arg(hall.id, root));
            add = client->findChild<QWidget *>(QStringLiteral("circle-new-space"));
            return row && thread && add && thread->isVisibleTo(client) && thread->width() > 0 &&
                   thread->mapTo(client, QPoint(0, 0)).y() > row->mapTo(client, QPoint(0, 0)).y();
        })) << "no thread row under the space";
        for (QWidget *w : {row, thread, add})
            EXPECT_EQ(brisomar::hapticMarkAt(w).kind, std::optional(brisomar::HapticKind::light))
                << w->objectName().toStdString();

        // Under the badge's centre, between the badge and the thread row, the
        // line's ink; a little beside it, none. The list may build its rows
        // again meanwhile: each look finds the row anew.
        const auto rowNow = [&]() -> QWidget * {
            // While the list is being rebuilt an old and a new row can bear the same name, so all
            // of them are looked at and the visible one is taken.
            for (QWidget *r : client->findChildren<QWidget *>(QStringLiteral("circle-space-") + hall.id))
                if (r->isVisibleTo(client))
                    return r;
            return nullptr;
        };
        const double rem = brisomar::BrisomarTheme::maybeOf(rowNow())->lenOf(QStringLiteral("1rem"));
        // Horizontal centre of the badge: a margin of 12 plus half of 1.875 rem. With a rem of 16
        // px the badge is 30 px wide, half is 15, and x is 27.
        const int x = 12 + int(std::lround(1.875 * rem / 2));
        QImage shot;
        // Reads the colour at an offset from the badge's centre line. A negative y counts up from
        // the row's bottom, so -3 in a row 40 px high is 37. The picture holds device pixels: at a
        // ratio of 2 the point (27, 37) is read at (54, 74). With no row in sight the colour is
        // invalid.
        const auto at = [&](int dx, int y) {
            QWidget *r = rowNow();
            if (!r)
                return QColor();
            const QPoint p = r->mapTo(client, QPoint(x + dx, y < 0 ? r->height() + y : y));
            const qreal dpr = shot.devicePixelRatio();
            return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
        };
        // Once the page stands drawn: the badge's ground against the margin.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            QWidget *r = rowNow();
            if (!r)
                return false;
            // The picture is taken again on each pass, and the one that ends the wait is the one
            // examined below. Before the row is drawn both points show the same ground and compare
            // equal. With a rem of 16 px they lie at x 27, on the badge, and x 5, left of it.
            shot = client->grab().toImage();
            return at(0, r->height() / 2) != at(-22, r->height() / 2);
        })) << "the space row was never drawn";
        // Saves the picture for a person to look at when the variable is set; the checks do not
        // depend on it.
        if (qEnvironmentVariableIsSet("R19_SHOT"))
            shot.save(QStringLiteral("/tmp/r19-thread.png"));
        const int below = -3;
        // Three pixels above the row's bottom, the point under the badge's centre is compared with
        // one 6 px to its right. If the line ended higher up, both would show bare ground and be
        // equal.
        EXPECT_NE(at(0, below), at(6, below)) << "the line stops short of the thread row";
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// The space list and an empty space's chat speak the language in use,
// names and counts filled into the table's words.
TEST(CircleMenusWalk, TheSpaceListAndAnEmptyChatAreInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    static const QHash<QString, QString> german{
                        {QStringLiteral("New space in {name}"), QStringLiteral("Neuer Raum in {name}")},
                        {QStringLiteral("{n} replies"), QStringLiteral("{n} Antworten")},
                        {QStringLiteral("No messages yet"), QStringLiteral("Noch keine Nachrichten")},
                        {QStringLiteral("Loading messages…"), QStringLiteral("Nachrichten laden…")},
                    };
                    // Looks up the exact text and falls back to the text itself, so words outside
                    // the table stay English. The keys hold their placeholders: "New space in
                    // {name}" must be translated before the name goes in, because the finished
                    // "New space in Den" would not be found.
                    return german.value(text, text);
                });
            }
            // Runs on the early return of a failed ASSERT as well, so the next test starts without
            // this table.
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'b');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Ash");
        const quorvel::SpaceKind text(quorvel::SpaceKind::Text);
        // Both spaces share the grouping "Den", which gives the list the heading whose add button
        // is checked. Hall gets the thread, while Porch stays without messages for the second half
        // of the test.
        const quorvel::CircleSpace hall = quorvel::CircleSpace::make(QStringLiteral("Hall"), 0, text, QStringLiteral("Den"));
        const quorvel::CircleSpace porch = quorvel::CircleSpace::make(QStringLiteral("Porch"), 1, text, QStringLiteral("Den"));
        made.manifest.spaces = {hall, porch};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const auto held = core.circles->bySeed(made.seed)->channels();
        core.voice->setCircled(held);
        quorvel::HangoutRoom *room = nullptr;
        // Two channels are held, so the room is picked by the space's name rather than by its
        // place in the list. Without a match room stays null and the next check stops the test.
        for (const quorvel::VoiceChannel &c : held)
            if (c.name == hall.name)
                room = core.voice->hangoutFor(c);
        ASSERT_TRUE(room);
        ASSERT_TRUE(room->send(QStringLiteral("tea at five?")));
        const QString root = room->messages().back().id;
        // Two replies to the same root give the count the thread row must say: "{n} replies"
        // becomes "2 Antworten".
        for (const char *reply : {"yes", "at six"})
            ASSERT_TRUE(room->send(QString::fromUtf8(reply), {}, std::nullopt, root));

        ClientHost *host = menusHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 720);
        host->shell()->openCircle(made.seed);
        QWidget *add = nullptr, *thread = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            add = client->findChild<QWidget *>(QStringLiteral("circle-grouping-add-Den"));
            thread = client->findChild<QWidget *>(QStringLiteral("circle-thread-%1-%2").arg(hall.id, root));
            return add && thread && thread->isVisibleTo(client);
        })) << "no grouping heading or thread row";
        EXPECT_EQ(add->accessibleName().toStdString(), "Neuer Raum in Den");
        // Checks the end of the name alone, as the count follows other text there.
        EXPECT_TRUE(thread->accessibleName().endsWith(QStringLiteral(", 2 Antworten"))) << thread->accessibleName().toStdString();

        // The empty space, pressed: its chat's state in the table's words.
        QWidget *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            row = client->findChild<QWidget *>(QStringLiteral("circle-space-") + porch.id);
            return row && row->isVisibleTo(client) && row->width() > 0;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        QLabel *state = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // More than one label can bear this name, so hidden ones are skipped; if several are
            // visible the last one stays.
            for (auto *l : client->findChildren<QLabel *>(QStringLiteral("space-chat-state")))
                if (l->isVisibleTo(client))
                    state = l;
            return state != nullptr;
        })) << "the empty space's chat shows no state";
        // The label may be caught while the chat is still loading or once it has turned out empty.
        // Either wording passes, as both come from the table.
        EXPECT_TRUE(state->text() == QStringLiteral("Noch keine Nachrichten") || state->text() == QStringLiteral("Nachrichten laden…"))
            << state->text().toStdString();
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// The new-circle form's first spaces are led by their kind's badge, 26 px
// and not filled, as the kind is shown everywhere else.
TEST(CircleMenusWalk, TheNewCircleFormsFirstSpacesWearTheirKindsBadge) {
    QTemporaryDir dir;
    // The core goes unused: the form needs no existing circle, so none is put in and none has to
    // be dropped at the end.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &) {
        ClientHost *host = menusHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 720);
        host->shell()->go(QStringLiteral("new-circle"));
        QWidget *first = nullptr, *second = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *form = client->findChild<quorvel::NewCircleScreen *>();
            // The rows are numbered from 0, and both must exist before the loop below uses them.
            first = form ? form->findChild<QWidget *>(QStringLiteral("new-circle-space-0")) : nullptr;
            second = form ? form->findChild<QWidget *>(QStringLiteral("new-circle-space-1")) : nullptr;
            return first && second && first->isVisibleTo(client);
        })) << "no new-circle form";
        for (QWidget *row : {first, second}) {
            // Names the row in any failure message, since both go through the same checks.
            SCOPED_TRACE(row->objectName().toStdString());
            auto *badge = row->findChild<quorvel::SpaceKindBadge *>();
            ASSERT_NE(badge, nullptr) << "the row is led by a bare icon";
            EXPECT_FALSE(badge->filled());
            // Asks for the size the badge wants rather than the one it was given, so the layout of
            // the row has no say in the result.
            EXPECT_EQ(badge->sizeHint(), QSize(26, 26));
        }
        delete client;
    });
}

} // namespace
} // namespace stelvane::admin
