// A space carried by text, in the started console's client window: its
// header offers "People by text", which opens who is in it and how; a space
// nobody texts for offers nothing of the kind.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/hosted.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Finds a T inside window that no hidden widget between it and window conceals.
// isVisibleTo(window) leaves out whether window itself is on screen, so callers that need a page
// really showing add isVisible(). A name left out is a null QString, which findChildren takes as
// matching whatever the name. Null means nothing fits at this moment, so callers expecting a
// widget to turn up put the call inside pumpUntil.
template <typename T>
T *shownWidget(QWidget *window, const QString &name = {}) {
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisibleTo(window))
            return w;
    return nullptr;
}

// Reaches the running console from outside: looks below each top-level window for the "admin-root"
// widget and reads the client host from the door attached to it. Null when no window has such a
// root, or its door is missing or holds no host yet, so callers assert on the result before
// opening the client.
ClientHost *consoleClientHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Opens the circle's space from its row, as the user clicks it.
void openSpace(QWidget *client, const QString &name) {
    quorvel::CircleSpaceRow *row = nullptr;
    // The rows may appear some time after the circle was asked for, so they are searched afresh on
    // each try. Matching goes by the space's name among the visible rows; if two rows shared a
    // name, the last one found would be clicked.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (auto *r : client->findChildren<quorvel::CircleSpaceRow *>())
            if (r->isVisibleTo(client) && r->view().space.name == name)
                row = r;
        return row != nullptr;
    })) << "no row for " << name.toStdString();
    // QTest hands the click straight to the widget it is given, with no search for a child under
    // the pointer. The pressable inside the row therefore has to be the target, and the row itself
    // serves when it has none.
    QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
    if (!press)
        press = row;
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    // The isVisible() test also needs the client window on screen, so the caller must have called
    // show() first or this wait runs out.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        auto *page = shownWidget<quorvel::hangout_screen::HangoutScreen>(client);
        return page && page->isVisible();
    }));
}

// Puts a circle with two text spaces into the started service, one marked as carried by text and
// one not, then walks the client window as a user would: the unmarked space first, the marked one
// after it, and from its header button to the people screen.
TEST(TextedPeople, ASpaceCarriedByTextOpensItsPeopleFromTheHeader) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The signer is dereferenced from the next line on, so the circles service has to be up
        // before the circle is built.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        const QString me = core.circles->currentSigner()->id();
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        // The user is made the circle's owner. The owner is written as the public key in hex,
        // while the "by" entry of a texted space takes the signer's id; the two are not
        // interchangeable.
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        // This entry is what makes the lounge a space carried by text: "by" names the member whose
        // phone does the texting, here the user. The kitchen below gets no such entry, and that is
        // the difference the header button depends on.
        lounge.extra["sms"] = stelvane::Json{{"by", me.toStdString()}};
        quorvel::CircleSpace kitchen =
            quorvel::CircleSpace::make(QStringLiteral("Kitchen"), 1, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        made.manifest.spaces = {lounge, kitchen};
        // The circle goes directly into the running service, without the screens that would create
        // one. It is taken out again with drop at the end of the test.
        quorvel::CirclesTestAccess::put(*core.circles, made);

        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();

        // Nobody texts for the kitchen: no "People by text" in its header.
        host->shell()->openCircle(made.seed);
        // openSpace returns void, and a failed ASSERT inside it ends that helper alone. The
        // wrapper checks for such a failure and stops this body too, so the lines below do not run
        // against a page that did not open.
        ASSERT_NO_FATAL_FAILURE(openSpace(client, QStringLiteral("Kitchen")));
        // The kitchen is looked at before the lounge, while no page with this button has been
        // opened in the window, so a button found here could not be left over from the other
        // space.
        EXPECT_EQ(shownWidget<QWidget>(client, QStringLiteral("space-texted-people")), nullptr);

        // The user's phone texts for the lounge.
        host->shell()->openCircle(made.seed);
        ASSERT_NO_FATAL_FAILURE(openSpace(client, QStringLiteral("Lounge")));
        QWidget *button = nullptr;
        // The predicate assigns button while testing it, so once the wait succeeds the pointer is
        // the widget just found and needs no second search.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (button = shownWidget<QWidget>(client, QStringLiteral("space-texted-people"))) != nullptr; }));
        EXPECT_EQ(button->toolTip(), QStringLiteral("People by text"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        quorvel::inbox_screens::TextedPeopleScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = shownWidget<quorvel::inbox_screens::TextedPeopleScreen>(client);
            return screen && screen->isVisible();
        }));
        // True because the "by" entry holds the user's own id; a space with another member's id
        // there gives false, as the last test checks.
        EXPECT_TRUE(screen->mine());
        EXPECT_TRUE(screen->callout().startsWith(QStringLiteral("Your phone texts for Lounge: ")))
            << screen->callout().toStdString();
        EXPECT_NE(shownWidget<QWidget>(screen, QStringLiteral("sms-member-") + me), nullptr);
        // Nobody has been added by number in this new circle, so the entry for an empty list is
        // expected beside the user's own row.
        EXPECT_NE(shownWidget<QWidget>(screen, QStringLiteral("texted-nobody")), nullptr);
        EXPECT_NE(shownWidget<QWidget>(screen, QStringLiteral("texted-add")), nullptr);

        client->close();
        // Deletions queued with deleteLater are carried out here instead of waiting for an event
        // loop to take them up. Widgets queued for deletion by the close are thus gone before the
        // circle they show is dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// Adds a person through the screen's own fields and button, then checks both results: the row that
// stays on the list, and the message posted in the space's room.
TEST(TextedPeople, APersonAddedOnThePeopleScreenIsKeptAndTheSpaceIsTold) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        const QString me = core.circles->currentSigner()->id();
        quorvel::Circle made;
        made.seed = QString(64, 'd');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        lounge.extra["sms"] = stelvane::Json{{"by", me.toStdString()}};
        made.manifest.spaces = {lounge};
        quorvel::CirclesTestAccess::put(*core.circles, made);

        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        host->shell()->openCircle(made.seed);
        ASSERT_NO_FATAL_FAILURE(openSpace(client, QStringLiteral("Lounge")));
        QWidget *button = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (button = shownWidget<QWidget>(client, QStringLiteral("space-texted-people"))) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        quorvel::inbox_screens::TextedPeopleScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = shownWidget<quorvel::inbox_screens::TextedPeopleScreen>(client);
            return screen && screen->isVisible();
        }));

        // The user types a name and a number and adds them.
        auto *name = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("texted-name"));
        auto *number = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("texted-number"));
        ASSERT_TRUE(name && number);
        EXPECT_TRUE(number->lineEdit()->inputMethodHints() & Qt::ImhDialableCharactersOnly) << "no phone keyboard";
        // The keys go to the line edit inside each input, one at a time, so the field's handlers
        // run as they do for typing. The row and the message awaited below are built from these
        // exact values.
        QTest::keyClicks(name->lineEdit(), QStringLiteral("Ann"));
        QTest::keyClicks(number->lineEdit(), QStringLiteral("+15557654321"));
        QWidget *add = shownWidget<QWidget>(screen, QStringLiteral("texted-add"));
        ASSERT_NE(add, nullptr);
        // As with the space rows, the click must land on the inner pressable if there is one.
        // Replacing add also makes the click position below the centre of that pressable.
        if (QWidget *press = add->findChild<brisomar::BrisomarPressable *>())
            add = press;
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());

        // Ann stays on the list, and the space is told she is in it by text.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<QWidget>(screen, QStringLiteral("texted-+15557654321")) != nullptr; }))
            << "the person added is not kept";
        // The circle is read back from the service after the add, so the channel comes from what
        // the service now holds. Index 0 is the lounge, the one space in this circle.
        const quorvel::Circle *held = core.circles->bySeed(made.seed);
        ASSERT_TRUE(held);
        const quorvel::VoiceChannel channel = held->channelOf(held->manifest.spaces[0]);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The room may not be held yet when the row appears, so a null room means keep
            // waiting, not failure. The text is compared whole, with the name as typed, so a
            // change to the wording of the announcement has to be made here too.
            quorvel::HangoutRoom *room = core.voice->heldHangout(channel);
            if (!room)
                return false;
            for (const quorvel::HangoutMessage &m : room->messages())
                if (m.text == QStringLiteral("📱 Ann is in this space by text now."))
                    return true;
            return false;
        })) << "the space was not told";

        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// The text that tells a person they are in, held until the gate opens.
QCoro::Task<void> heldWelcomeText(std::shared_ptr<stelvane::web::Latch> gate) {
    // The gate is a by-value parameter, so the coroutine's frame keeps its own share of the latch
    // for as long as it is suspended. A lambda that was itself the coroutine would lose its
    // captures once the lambda object was gone, which is why the waiting is done in a free
    // function.
    auto waiting = gate->wait();
    co_await std::move(waiting);
}

// The answer to "Add and text them" comes while another page stands over the
// screen: no toast says so, and the fields are left as they were.
TEST(TextedPeople, AnAddAnsweredWhileAnotherPageStandsOverTheScreenSaysNothing) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'b');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        lounge.extra["sms"] = stelvane::Json{{"by", core.circles->currentSigner()->id().toStdString()}};
        made.manifest.spaces = {lounge};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        quorvel::SmsSpaces *spaces = core.voice->smsSpaces();
        const auto gate = std::make_shared<stelvane::web::Latch>();
        const auto sendBefore = spaces->sendOne;
        // Stands in for the sending of a text: number and words are ignored, and the task returned
        // finishes once the gate is woken. This lets the test choose when the add gets its answer.
        spaces->sendOne = [gate](QString, QString) { return heldWelcomeText(gate); };
        // Puts the real sender back on whichever way the body ends, a failed ASSERT included,
        // since that is a plain return. The guard refers to spaces and sendBefore, so it must be
        // declared after them.
        const auto sendBack = qScopeGuard([&] { spaces->sendOne = sendBefore; });

        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        host->shell()->openCircle(made.seed);
        ASSERT_NO_FATAL_FAILURE(openSpace(client, QStringLiteral("Lounge")));
        QWidget *button = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (button = shownWidget<QWidget>(client, QStringLiteral("space-texted-people"))) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // A QPointer turns null if the screen is destroyed while the other page covers it, so the
        // checks at the end can tell a covered screen from a deleted one.
        QPointer<quorvel::inbox_screens::TextedPeopleScreen> screen;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = shownWidget<quorvel::inbox_screens::TextedPeopleScreen>(client);
            return screen && screen->isVisible();
        }));
        auto *name = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("texted-name"));
        auto *number = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("texted-number"));
        ASSERT_TRUE(name && number);
        QTest::keyClicks(name->lineEdit(), QStringLiteral("Ann"));
        QTest::keyClicks(number->lineEdit(), QStringLiteral("+15557654321"));
        QWidget *add = shownWidget<QWidget>(screen, QStringLiteral("texted-add"));
        ASSERT_NE(add, nullptr);
        if (QWidget *press = add->findChild<brisomar::BrisomarPressable *>())
            add = press;
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());

        // Another page comes over the screen before the answer does.
        stelvane::view::Navigator *nav = stelvane::view::Navigator::of(screen);
        ASSERT_NE(nav, nullptr);
        auto *over = new QWidget;
        over->setObjectName(QStringLiteral("page-over-the-screen"));
        nav->push(over);
        // The gate must stay shut until the screen is really hidden, or the answer could arrive
        // while it still shows. A screen that was destroyed instead of covered does not pass this
        // wait.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen && !screen->isVisible(); }))
            << "the page did not cover the screen";
        gate->wake();
        const quorvel::VoiceChannel channel = made.channelOf(made.manifest.spaces[0]);
        // The covered screen gives nothing to wait for, so the message in the space's room serves
        // as the sign that the held add has gone through.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            quorvel::HangoutRoom *room = core.voice->heldHangout(channel);
            if (!room)
                return false;
            for (const quorvel::HangoutMessage &m : room->messages())
                if (m.text == QStringLiteral("📱 Ann is in this space by text now."))
                    return true;
            return false;
        })) << "the add never answered";
        // Lets events queued by the time of that message run before the toasts are counted; a
        // toast raised by them would then be found.
        QCoreApplication::processEvents();
        QStringList said;
        for (auto *t : client->findChildren<brisomar::BrisomarToast *>())
            said << t->message()->text();
        EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        // The two inputs are raw pointers to children of the screen, so the screen has to be alive
        // before their text is read.
        ASSERT_TRUE(screen);
        EXPECT_EQ(name->lineEdit()->text(), QStringLiteral("Ann"));
        EXPECT_EQ(number->lineEdit()->text(), QStringLiteral("+15557654321"));

        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// In a space another member's phone texts for, the user's own row offers the
// choice to hand the linked number to that phone; it is off until turned on.
TEST(TextedPeople, AMemberChoosesOnItsOwnRowToGetTheSpaceByText) {
    // One folder serves both consoles below: the first run stores the link in its settings and
    // ends, and the second starts from what was stored. The folder has to outlive them both.
    QTemporaryDir dir;
    // The number linked in an earlier run.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        core.state->set(QStringLiteral("me_links"), QStringLiteral(R"({"phone":"+15550199"})"));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        // Guards the rest of the test, which looks for this number in the row. value_or turns a
        // missing number into a failed comparison instead of a read of an empty optional.
        ASSERT_EQ(core.me->number().value_or(QString()), QStringLiteral("+15550199"));
        const QString me = core.circles->currentSigner()->id();
        quorvel::Circle made;
        made.seed = QString(64, 'c');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Tea club");
        quorvel::CircleSpace lounge =
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text));
        // An id that is not the user's, so another member's phone carries the space although the
        // user owns the circle. Ownership and texting are set separately.
        lounge.extra["sms"] = stelvane::Json{{"by", std::string(32, 'a')}};
        made.manifest.spaces = {lounge};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        const quorvel::VoiceChannel channel = made.channelOf(made.manifest.spaces[0]);
        quorvel::SmsSpaces *spaces = core.voice->smsSpaces();

        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        host->shell()->openCircle(made.seed);
        ASSERT_NO_FATAL_FAILURE(openSpace(client, QStringLiteral("Lounge")));
        QWidget *button = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (button = shownWidget<QWidget>(client, QStringLiteral("space-texted-people"))) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        quorvel::inbox_screens::TextedPeopleScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            screen = shownWidget<quorvel::inbox_screens::TextedPeopleScreen>(client);
            return screen && screen->isVisible();
        }));
        EXPECT_FALSE(screen->mine());

        // Reads the members again on each call and returns a copy, so the checks after a click see
        // the current row and not an earlier one. A default member comes back when no row is the
        // user's.
        auto ownRow = [&] {
            for (const quorvel::inbox_screens::TextedMember &m : screen->members())
                if (m.me)
                    return m;
            return quorvel::inbox_screens::TextedMember();
        };
        // Compared with an optional holding false, not with plain emptiness: the row must offer
        // the choice and have it turned off. An empty optional would fail here.
        EXPECT_EQ(ownRow().shares, std::optional<bool>(false));
        EXPECT_FALSE(ownRow().byText) << "the row is drawn as getting texts";
        EXPECT_FALSE(ownRow().how.contains(QStringLiteral("+15550199"))) << "the row says a number is handed on";
        EXPECT_FALSE(spaces->sharesNumber(channel.seed));

        // On and off again, by the user's clicks on the switch.
        for (const bool on : {true, false}) {
            brisomar::BrisomarSwitch *sw = nullptr;
            // The switch is looked up anew on each pass and must show the opposite of the wanted
            // state before it is clicked, since a click flips it. The first pass waits for off and
            // clicks to on; the second waits until the switch has caught up with on and clicks it
            // back to off.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                sw = shownWidget<brisomar::BrisomarSwitch>(screen, QStringLiteral("sms-share-number"));
                return sw && sw->value() == !on;
            }));
            QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
            // The service's own record for this space is awaited first; the row is then expected
            // to agree with it in its choice, its by-text state and its wording, which begins with
            // the number exactly while sharing is on.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return spaces->sharesNumber(channel.seed) == on; }));
            EXPECT_EQ(ownRow().shares, std::optional<bool>(on));
            EXPECT_EQ(ownRow().byText.has_value(), on);
            EXPECT_EQ(ownRow().how.startsWith(QStringLiteral("+15550199")), on) << ownRow().how.toStdString();
            // Pictures are taken in both states, under two names so that the second pass does not
            // replace those of the first.
            reach::pictures(client, *core.state, reach::looks(),
                            on ? QStringLiteral("texted-people-member-shares") : QStringLiteral("texted-people-member"));
        }

        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace
} // namespace stelvane::admin
