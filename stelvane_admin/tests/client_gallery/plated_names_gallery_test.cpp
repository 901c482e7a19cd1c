// Worn name plates where people's names are read: the conversation list's
// rows and the open thread's title in the client's window, and a group's
// sender names over their bubbles through the client's real root; in light
// and dark, at 2x, at 150 % text and right to left, with long and empty
// names (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace bubbles = quorvel::conversation::bubbles;

// Takes pictures of worn plates and checks how many were made. Each test walks one table of looks
// and builds its people, widgets and root anew for every look. Pairs of name and plate become a
// friend list, bubbles or member rows; a settle step then moves the fake clock and drains Qt's
// events, the plated rows are counted, and the picture is saved under the look's name. The list
// test goes through a whole client window fed from a message store, while the other two put
// hand-built rows under an AppRootShot.
struct PlatedLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// The name goes into each picture's name, so it must differ from look to look. Between them the
// rows cover both themes, both pixel ratios, larger text and right to left.
const PlatedLook kPlatedLooks[] = {
    {"light-1x", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

// Runs 20 frames of 16 ms, so 320 ms of fake time pass. The clock moves before the frames are
// pumped, and the events come last so that layouts and repaints the frame asked for are done
// before the next one.
void settlePlated(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Friends as the friend list keeps them, each wearing a plate.
QString friendsWearing(const QList<std::pair<QString, QString>> &worn) {
    QList<quorvel::Buddy> list;
    int n = 0;
    for (const auto &[name, plate] : worn) {
        quorvel::Buddy b;
        b.username = name;
        // An id is 31 letters and one digit, 32 characters in all. The digit wraps at ten, so an
        // eleventh friend would get the first one's id; keep the lists at ten names or fewer.
        b.id = QString(31, u'a') + QString::number(n++ % 10);
        b.key = QStringLiteral("AAAA");
        b.cosmetics = quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::nameplate, plate);
        list.append(b);
    }
    // The list is handed over as text because the fake port's stored value is text, which the
    // friend list reads back when it loads.
    return quorvel::buddiesToText(list);
}

TEST(PlatedNamesGallery, TheListsRowsAndTheThreadsTitleWearTheirPlates) {
    for (const PlatedLook &look : kPlatedLooks) {
        // The shot is not told about right to left here; the window gets its direction by hand
        // further down.
        client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, {1100, 720}});
        quorvel::testing::StoreFolder folder;
        auto store = quorvel::StandaloneCalls::on(folder.files());
        testing::waitFor(store->loadAgain());
        quorvel::Sms phone(store);
        phone.setStandalone(true);
        quorvel::Snoozed snoozed;
        quorvel::friends_testing::Side me(QStringLiteral("me"));
        // Friends are stored without the @ that the conversations' addresses carry. The count of
        // five plated rows below therefore also checks that \"@ann\" finds the plate of \"ann\".
        // This must be set before the list loads.
        me.port->stored = friendsWearing({
            {QStringLiteral("ann"), QStringLiteral("stelvane")},
            {QStringLiteral("i"), QStringLiteral("ink")},
            {QStringLiteral("bartholomew-alexandrina-featherstonehaugh"), QStringLiteral("rocket")},
            {QStringLiteral("mira"), QStringLiteral("brackets")},
            {QStringLiteral("nova"), QStringLiteral("galaxy-3-moonfae-filigree")},
        });
        testing::waitFor(me.list->load());
        // Message times are counted from the shot's fake clock, not the wall clock, so the ages in
        // the list do not depend on when the test runs.
        const qint64 now = shot.clock.nowMs();
        qint64 ann = 0;
        int mid = 0;
        // The order matters: ann comes last, so her thread's id is what stays in the variable
        // after the loop, and hers is the newest message. plain-person has no entry in the friend
        // list and must stay without a plate.
        for (const char *who : {"@plain-person", "@nova", "@mira", "@bartholomew-alexandrina-featherstonehaugh", "@i", "@ann"}) {
            // With mid at 0 the first message is 10 minutes old, and with mid at 5 the last is 5
            // minutes old. The time is worked out before mid is raised for the message id, which
            // runs from m-1 to m-6.
            const qint64 at = now - 60000 * (10 - mid);
            testing::waitFor(phone.netTextIn(QString::fromUtf8(who), QStringLiteral("Are we still on for tonight?"), at,
                                             QStringLiteral("m-%1").arg(++mid)));
            ann = testing::waitFor(phone.threadFor({QString::fromUtf8(who)}));
        }
        ClientServices services;
        services.phone = &phone;
        services.snoozed = &snoozed;
        // The host and its services point at the locals above. Being declared after them, the host
        // is destroyed before them.
        ClientHost host(&shot.state, &shot.keys, nullptr, services);
        quorvel::PeopleServices people;
        people.phone = &phone;
        people.buddies = me.list.get();
        // The people are given before the window opens, so that it is built with the friend list
        // at hand.
        host.usePeople(people);
        QWidget *window = host.open();
        window->resize(1100, 720);
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        settlePlated(shot.clock);
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_NE(shell, nullptr);
        shell->state()->openThread(ann, {QStringLiteral("@ann")});
        // The fake clock stands still unless it is moved, so each try settles again before it
        // looks. Six rows are listed and five have plates; the title's tag is found by its object
        // name.
        ASSERT_TRUE(testing::pumpUntil([&] {
            settlePlated(shot.clock);
            int plated = 0;
            for (auto *row : window->findChildren<quorvel::conversation_list::ConversationRowView *>())
                plated += row->plate() != nullptr;
            return plated == 5 && window->findChild<quorvel::plates::NameTag *>(QStringLiteral("thread-title-plate"));
        }));
        // One more settle after the condition first holds, so the picture is not taken in the
        // middle of a change.
        settlePlated(shot.clock);
        shot.saveAndClose(window, (std::string("plated-list-thread-") + look.name).c_str());
    }
}

// A group's run: plated senders over their bubbles, a long name, an empty
// one and a sender without a plate.
QWidget *platedRuns() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    const QList<std::pair<QString, QString>> senders = {
        {QStringLiteral("Ann"), QStringLiteral("stelvane")},
        {QStringLiteral("Annabel Okonkwo-Marchetti of the Hills and the Valley Beyond"), QStringLiteral("rocket")},
        {QString(), QStringLiteral("crown")},
        {QStringLiteral("mira"), QStringLiteral("brackets")},
        {QStringLiteral("Bo"), QString()},
    };
    // The id is raised before the address is made, so message 1 gets an address ending in 2 and
    // message 5 one ending in 6. Each sender thus has an address of their own.
    int id = 1;
    for (const auto &[name, plate] : senders) {
        bubbles::BubbleInput in;
        in.message.id = id++;
        in.message.kind = QStringLiteral("sms");
        in.message.address = QStringLiteral("+1555000%1").arg(id);
        in.message.body = QStringLiteral("Who's bringing the tent?");
        in.message.state = QStringLiteral("sent");
        in.message.date = QDateTime::currentDateTime();
        in.inGroup = true;
        in.senderName = name;
        in.senderPlate = plate;
        in.sender = quorvel::Person{in.message.address, name, std::nullopt, std::nullopt};
        in.showFace = true;
        // The foot's text is fixed although the date above is the real time, so the text is the
        // same on every run.
        in.footText = QStringLiteral("9:14 AM");
        bubbles::BubbleDeps deps;
        // The row asks this maker for its tag. The lambda captures nothing: its name and plate are
        // the row's arguments, which hide the loop's variables. An empty plate yields no tag,
        // which is why Bo is not counted.
        deps.nameTag = [](const QString &name, const QString &plate, const QFont &font, const QColor &ink) -> QWidget * {
            return quorvel::plates::plateTagOrNone(name, plate, font, ink);
        };
        auto *row = new bubbles::BubbleRow(deps);
        row->setInput(in);
        column->addWidget(row);
    }
    column->addStretch(1);
    return page;
}

TEST(PlatedNamesGallery, GroupSendersStandOnTheirPlatesOverTheirBubbles) {
    for (const PlatedLook &look : kPlatedLooks) {
        QWidget *home = platedRuns();
        client_gallery::AppRootShot g(look, {480, 640}, home, settlePlated);
        int plated = 0;
        for (auto *row : home->findChildren<bubbles::BubbleRow *>())
            plated += row->namePlate() != nullptr;
        // Five senders less Bo, whose plate is empty. The sender with an empty name still wears
        // the crown and counts. A wrong count does not stop the test, so the picture is still
        // saved to look at.
        EXPECT_EQ(plated, 4);
        g.save(QStringLiteral("plated-senders-%1").arg(QString::fromUtf8(look.name)));
    }
}

// A circle's members drawer rows: plated names fitted into the row, a long
// one, an empty one, a tall plate, and a member without a plate.
TEST(PlatedNamesGallery, CircleMembersWearTheirPlatesInTheDrawer) {
    for (const PlatedLook &look : kPlatedLooks) {
        auto *home = new QWidget;
        auto *column = new QVBoxLayout(home);
        column->setContentsMargins(0, 12, 0, 12);
        const QList<std::pair<QString, QString>> members = {
            {QStringLiteral("Ann"), QStringLiteral("stelvane")},
            {QStringLiteral("Annabel Okonkwo-Marchetti of the Hills and the Valley Beyond"), QStringLiteral("rocket")},
            {QString(), QStringLiteral("crown")},
            {QStringLiteral("nova"), QStringLiteral("galaxy-3-moonfae-filigree")},
            {QStringLiteral("Bo"), QString()},
        };
        int n = 0;
        for (const auto &[name, plate] : members) {
            quorvel::CirclePerson p;
            // The number is raised here, so the lines below count from 1: Ann is 1 and here,
            // Annabel is 2, away and playing chess, the nameless member is 3 and here, nova is 4
            // and away, Bo is 5 and here.
            p.id = QString(31, u'a') + QString::number(n++);
            p.name = name;
            p.plate = plate;
            p.here = n % 2 == 1;
            p.status = n == 2 ? QStringLiteral("Playing chess") : QString();
            column->addWidget(new quorvel::CircleMemberRow(p, {}, nullptr, [] {}));
        }
        column->addStretch(1);
        client_gallery::AppRootShot g(look, {360, 480}, home, settlePlated);
        int plated = 0;
        for (auto *row : home->findChildren<quorvel::CircleMemberRow *>())
            plated += row->findChild<quorvel::plates::NameTag *>() != nullptr;
        // Five members less Bo. The tag is searched for inside each row, so a plate on one row
        // cannot stand in for another's.
        EXPECT_EQ(plated, 4);
        g.save(QStringLiteral("plated-circle-members-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin
