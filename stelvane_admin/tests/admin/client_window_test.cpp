// The client's window as the console opens it: its shell, its places, and
// a gallery of it through the client's real root (STELVANE_GALLERY_OUT) in light and dark, at 1x and 2x, at 150 % text and right
// to left.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"
#include "stelvane_admin/admin_model.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_assets.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::shell::AppShell;

// Forty steps of 16 move the fake clock on by 640 in all, and frames are pumped after each step,
// so work that one frame puts off to the next still gets its turn. Whatever needs more than 640 on
// this clock is still under way on return.
void settleClient(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
}

QStringList shownSentences(QWidget *root) {
    QStringList seen;
    // isVisibleTo(root) asks whether the label would show if the root did, so the answer holds
    // even while the window itself is not shown. Labels on panes hidden inside the root are left
    // out.
    for (auto *l : root->findChildren<QLabel *>(QStringLiteral("stand-in-sentence")))
        if (l->isVisibleTo(root))
            seen << l->text();
    return seen;
}

TEST(ClientWindow, OpensOnceFromItsHostWithItsPlaces) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    // The host gets the addresses of state and keys, so both are declared before it. Locals go in
    // reverse order, which leaves them standing until the host is gone.
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(host.open(), window); // the open one comes to the front
    settleClient(clock);
    auto *shell = window->findChild<AppShell *>();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->size(), window->size());
    EXPECT_TRUE(shell->wide());
    EXPECT_EQ(shownSentences(window), QStringList{QStringLiteral("The conversation list is not in this build.")});
    // Each place without its screen names what is missing; none shows an update.
    host.shell()->go(QStringLiteral("voice"));
    settleClient(clock);
    // Only membership is asked for now: the list's own sentence may still stand beside the one of
    // the new pane.
    EXPECT_TRUE(shownSentences(window).contains(QStringLiteral("The spaces page is not in this build.")));
    // The rail's buttons are Tab stops that lead to their places.
    auto *contacts = window->findChild<QAbstractButton *>(QStringLiteral("rail-contacts"));
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->focusPolicy(), Qt::StrongFocus);
    contacts->click();
    settleClient(clock);
    // showing() is an optional. value_or("") turns "no place" into an empty string, which fails
    // the comparison instead of reading an empty optional.
    EXPECT_EQ(host.shell()->showing().value_or(""), QStringLiteral("contacts"));
    delete window;
    // With a null receiver this delivers the deferred deletes of all objects at once. No event
    // loop runs here to do it, and objects given up with deleteLater would otherwise outlive the
    // host and the state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The host must notice that its window was deleted from outside and answer null, not a
    // dangling pointer.
    EXPECT_EQ(host.window(), nullptr);
}

// The client's root hands its frames down to the shell's navigators: a page
// whose first stop is made on its first frame gets the focus then.
TEST(ClientWindow, APagePushedOnTheListFocusesAStopMadeOnItsFirstFrame) {
    // Members are built in the order they stand, so the host finds state and keys ready and the
    // window opens last. The destructor's body runs before any member goes, so the window is
    // deleted while all it was built on still lives, also when a failed ASSERT leaves the test
    // early. If the window is already gone, the QPointer is null and the delete does nothing.
    struct Opened {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        ClientHost host{&state, &keys};
        QPointer<QWidget> window = host.open();
        ~Opened() { delete window; }
    } client;
    ASSERT_NE(client.window, nullptr);
    settleClient(client.clock);
    // QApplication::focusWidget() answers for the active window only, so the check at the end
    // needs this one to be active.
    client.window->activateWindow();
    auto *page = new QWidget;
    QPointer<QLineEdit> field;
    // The callback waits for a pumped frame, so no field exists yet when the page is pushed, and
    // the focus can't be given at that moment. It holds field by reference, which works because
    // the frames are pumped below while field is still in scope.
    stelvane::view::FrameScheduler::instance().afterFrame(page, [page, &field] {
        field = new QLineEdit(page);
        // A child made after its parent was shown stays hidden until it is shown itself, and a
        // hidden widget can't hold the focus.
        field->show();
    });
    client.host.shell()->listNavigator()->push(page, stelvane::view::Transition::instant());
    settleClient(client.clock);
    // Null here means that the callback never ran, or that the page was destroyed with its field.
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
}

// The people services reach the circles' "Invite people": the sheet opens
// over the shell, and "Text an invite" writes the words in a new message.
TEST(ClientWindow, ACirclesInvitePeopleOpensTheInviteSheetOverTheShell) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    quorvel::Circles circles;
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&state, &keys, nullptr, services);
    // The hook is empty until usePeople fills it. Default-made services are enough for that, and
    // it happens before the window is opened.
    EXPECT_FALSE(host.circleScreens().members.invitePeople);
    host.usePeople(quorvel::PeopleServices{});
    ASSERT_TRUE(host.circleScreens().members.invitePeople);
    QWidget *window = host.open();
    ASSERT_NE(window, nullptr);
    settleClient(clock);
    quorvel::Circle circle;
    circle.seed = QString(64, QLatin1Char('5'));
    circle.manifest.name = QStringLiteral("Tea club");
    // The hook is called directly, with the shell as the widget it starts from, so no circle's
    // page has to be opened first.
    host.circleScreens().members.invitePeople(window->findChild<AppShell *>(), circle);
    settleClient(clock);
    auto *sheet = window->findChild<quorvel::InvitePeopleSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->target().kind, QStringLiteral("circle"));
    auto *text = sheet->findChild<quorvel::people_parts::PillButton *>(QStringLiteral("invite-text"));
    ASSERT_NE(text, nullptr);
    // The press is made by a call and not by a mouse event, so it doesn't depend on where the
    // button lies in the sheet.
    text->pressable()->activate();
    settleClient(clock);
    EXPECT_EQ(host.shell()->showing().value_or(""), QStringLiteral("new"));
    bool drafted = false;
    // The draft is looked for through the "draft" property on every widget of the window, whatever
    // its type. A widget without that property gives an invalid QVariant, whose toString() is
    // empty and so never matches. The link comes from circle.link(), which keeps its form out of
    // the test.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->property("draft").toString() == QStringLiteral("Join my circle Tea club on Stelvane: ") + circle.link())
            drafted = true;
    EXPECT_TRUE(drafted);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rail's wallet button is the way a user reaches it.
TEST(ClientWindow, TheRailsWalletOpensTheWalletHomeOnItsWallet) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    // Each of these functions answers at once with nothing: a default VaultRead, a string taken
    // and dropped, an empty list and an empty optional. The coroutines finish without waiting, so
    // the wallet needs no storage and no real time.
    quorvel::wallet::Wallet wallet({[]() -> QCoro::Task<quorvel::wallet::VaultRead> { co_return quorvel::wallet::VaultRead{}; },
                                    [](QString) -> QCoro::Task<void> { co_return; }},
                                   {[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                                    []() -> std::optional<QString> { return std::nullopt; }});
    quorvel::wallet_screens::WalletHomeServices s;
    // Only the wallet's address is handed on, so the wallet has to outlive the window that shows
    // it.
    s.wallet = &wallet;
    host.useWallet(s);
    QWidget *window = host.open();
    ASSERT_NE(window, nullptr);
    settleClient(clock);
    auto *rail = window->findChild<QAbstractButton *>(QStringLiteral("rail-wallet"));
    ASSERT_NE(rail, nullptr);
    rail->click();
    settleClient(clock);
    EXPECT_EQ(host.shell()->showing().value_or(""), QStringLiteral("wallet"));
    auto *home = window->findChild<quorvel::wallet_screens::WalletHome *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->place(), quorvel::wallet_screens::WalletPlace::overview);
    EXPECT_FALSE(shownSentences(window).contains(QStringLiteral("The wallet is not in this build.")));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// After Archive, a place of its own on the rail takes the list back to the
// chats: one place lit, and no "Archived" beside the new pane.
TEST(ClientWindow, ARailPlaceAfterArchiveLightsOnlyItself) {
    struct Opened {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        ClientHost host{&state, &keys};
        QPointer<QWidget> window = host.open();
        ~Opened() { delete window; }
    } client;
    ASSERT_NE(client.window, nullptr);
    settleClient(client.clock);
    // The button is looked up anew on each call. A pointer kept over a click would dangle if the
    // rail rebuilt its buttons.
    const auto rail = [&](const QString &place) {
        return client.window->findChild<QAbstractButton *>(QStringLiteral("rail-") + place);
    };
    // All three rounds run in the same window, so from the second one on Archive is pressed while
    // the place of the round before is still showing.
    for (const QString &place : {QStringLiteral("voice"), QStringLiteral("wallet"), QStringLiteral("contacts")}) {
        ASSERT_NE(rail(QStringLiteral("archive")), nullptr);
        QTest::mouseClick(rail(QStringLiteral("archive")), Qt::LeftButton);
        settleClient(client.clock);
        // The strings are turned into std::string so that a failed check prints readable text.
        ASSERT_EQ(client.host.shell()->place().id.toStdString(), "archive");
        ASSERT_NE(rail(place), nullptr) << place.toStdString();
        QTest::mouseClick(rail(place), Qt::LeftButton);
        settleClient(client.clock);
        // place().id is the place of the list and showing() that of the pane. For "voice" the id
        // goes from "archive" back to "messages", while showing() becomes "voice".
        EXPECT_EQ(client.host.shell()->place().id.toStdString(), "messages") << place.toStdString();
        EXPECT_EQ(client.host.shell()->showing().value_or("").toStdString(), place.toStdString());
        // Lit buttons are those whose primary() is set. Their names are joined into one string, so
        // one comparison finds both a missing light and one too many: in the "voice" round, an
        // Archive still lit would add "rail-archive" to the expected "rail-voice".
        QStringList lit;
        for (auto *b : client.window->findChildren<brisomar::IconTap *>())
            if (b->objectName().startsWith(QLatin1String("rail-")) && b->primary())
                lit << b->objectName();
        EXPECT_EQ(lit.join(u' ').toStdString(), ("rail-" + place).toStdString());
        EXPECT_EQ(client.host.shell()->archivePage(), nullptr) << place.toStdString();
    }
}

// Ctrl+[ and Ctrl+] step back and forward through the places visited, as
// pressed on the window.
TEST(ClientWindow, CtrlBracketsGoBackAndForward) {
    struct Opened {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        ClientHost host{&state, &keys};
        QPointer<QWidget> window = host.open();
        ~Opened() { delete window; }
    } client;
    ASSERT_NE(client.window, nullptr);
    client.window->show();
    client.window->activateWindow();
    settleClient(client.clock);
    // These clicks lay down the history contacts, voice, wallet, with wallet as the current place.
    // Two steps back therefore give voice and contacts, and two steps forward give voice and
    // wallet again.
    for (const char *place : {"contacts", "voice", "wallet"}) {
        auto *b = client.window->findChild<QAbstractButton *>(QStringLiteral("rail-") + QString::fromLatin1(place));
        ASSERT_NE(b, nullptr) << place;
        QTest::mouseClick(b, Qt::LeftButton);
        settleClient(client.clock);
    }
    ASSERT_EQ(client.host.shell()->showing().value_or("").toStdString(), "wallet");
    // The key goes to whatever holds the focus, or to the window if nothing does. The target is
    // asked for on every press because changing the place can move the focus.
    const auto press = [&](Qt::Key key) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : client.window.data(), key, Qt::ControlModifier);
        settleClient(client.clock);
        return client.host.shell()->showing().value_or("").toStdString();
    };
    EXPECT_EQ(press(Qt::Key_BracketLeft), "voice");
    EXPECT_EQ(press(Qt::Key_BracketLeft), "contacts");
    EXPECT_EQ(press(Qt::Key_BracketRight), "voice");
    EXPECT_EQ(press(Qt::Key_BracketRight), "wallet");
}

TEST(ClientWindow, TheConsolesRowOpensIt) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    quorvel::Circles circles;
    QWidget window;
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "dark"}, {"platform", "desktop"}},
                                              {}, &window);
    // AdminHome is handed only its sources. The host is named only in the ClientDoor of the scope
    // set around the home, so the nesting of theme, door and home matters.
    auto *door = new ClientDoorScope(ClientDoor{&host});
    theme->setContent(door);
    door->setContent(new AdminHome(AdminHomeServices{adminSourcesOf(circles)}));
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(theme);
    window.resize(1000, 700);
    window.show();
    settleClient(clock);
    auto *row = window.findChild<brisomar::BrisomarPressable *>(QStringLiteral("admin-place-overview-client-press"));
    ASSERT_NE(row, nullptr);
    row->activate();
    settleClient(clock);
    // The test itself never calls open(), so a window here comes from the row that was pressed.
    ASSERT_NE(host.window(), nullptr);
    EXPECT_TRUE(host.window()->isVisible());
    EXPECT_EQ(host.window()->windowTitle(), QStringLiteral("Stelvane"));
    // The client's window is deleted by hand, before the state and keys it was opened on go out of
    // scope.
    delete host.window();
}

TEST(ClientWindow, TheConsolesHostRelayRowOpensItsSettings) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    // A tree with a hosted relay's section in it, as a network holding one gives.
    quorvel::settings_screens::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.own = [] {
        quorvel::settings_screens::SettingsSection hosting;
        hosting.id = QStringLiteral("host-relay");
        hosting.title = QStringLiteral("Host Relay");
        hosting.icon = stelvane::icons::lucide::hardDrive;
        // The page is a bare label with a name of its own, so finding that name later proves that
        // this function was called and its widget put into the client's window.
        hosting.ownPage = [](QWidget *, quorvel::settings_screens::SettingsModel &) -> QWidget * {
            auto *page = new QLabel(QStringLiteral("hosted"));
            page->setObjectName(QStringLiteral("hosted-page"));
            return page;
        };
        return QList<quorvel::settings_screens::SettingsSection>{hosting};
    };
    ClientHost host(services);
    quorvel::relay_host::testing::ScreensRelay relay;
    quorvel::Circles circles;
    AdminSources sources = adminSourcesOf(circles);
    // The function hands out the address of a local relay. The relay is declared before the
    // window, so it outlives the home that may ask for it.
    sources.hostedRelay = [&]() -> quorvel::relay_host::ManagedRelay * { return &relay; };
    QWidget window;
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}},
                                              {}, &window);
    auto *door = new ClientDoorScope(ClientDoor{&host});
    theme->setContent(door);
    door->setContent(new AdminHome(AdminHomeServices{sources}));
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(theme);
    window.resize(1000, 700);
    window.show();
    settleClient(clock);
    // The row is found by the start of its name only; if several match, the last one found is
    // kept. The cast below is valid because nothing but a BrisomarPressable is ever stored here.
    QWidget *hosting = nullptr;
    for (auto *p : window.findChildren<brisomar::BrisomarPressable *>())
        if (p->objectName().startsWith(QStringLiteral("admin-place-hosting")))
            hosting = p;
    ASSERT_NE(hosting, nullptr);
    static_cast<brisomar::BrisomarPressable *>(hosting)->activate();
    settleClient(clock);
    ASSERT_NE(host.window(), nullptr);
    EXPECT_TRUE(host.window()->isVisible());
    ASSERT_NE(host.shell(), nullptr);
    // This is the id given to the section above, so the row must lead to that very section and not
    // just open the settings.
    EXPECT_EQ(host.shell()->shownSection().value_or(""), QStringLiteral("host-relay"));
    EXPECT_NE(host.window()->findChild<QWidget *>(QStringLiteral("hosted-page")), nullptr);
    delete host.window();
}

TEST(ClientWindowGallery, LightDarkLargeTextAndRightToLeft) {
    // An empty place leaves the window as it opened, "settings" goes to the appearance section,
    // and any other word is handed to go().
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        const char *place;
    };
    const Shot shots[] = {
        {"client-wide-light", "light", 1, 100, false, {1100, 720}, "contacts"},
        {"client-wide-dark-2x", "dark", 2, 100, false, {1100, 720}, "settings"},
        // At 150 % the place the light one shows, which its turned window
        // is set beside, and the voice place.
        {"client-wide-light-150", "light", 1, 150, false, {1100, 720}, "contacts"},
        {"client-wide-voice-light-150", "light", 1, 150, false, {1100, 720}, "voice"},
        {"client-wide-dark-rtl", "dark", 1, 100, true, {1100, 720}, "contacts"},
        {"client-narrow-light", "light", 1, 100, false, {420, 720}, ""},
        {"client-narrow-dark-2x-page", "dark", 2, 150, false, {420, 720}, "contacts"},
    };
    for (const Shot &s : shots) {
        // The shot owns the state, the keys and the clock that the rest of the round borrows. It
        // is declared first and so is destroyed last, and each round starts from fresh ones.
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        client_gallery::WindowServices real;
        quorvel::Voice voice;
        // The voice is started to the end before anything gets hold of it. The same object then
        // goes to the client's services, to useVoice and to the spaces, so these places share one
        // state.
        stelvane::testing::waitFor(voice.start(&shot.state));
        ClientServices services;
        services.voice = &voice;
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
        host.usePeople(real.people(&shot.state));
        host.useVoice(&voice);
        quorvel::hangout_screen::SpaceServices spaces;
        spaces.voice = &voice;
        host.useBlends(spaces, {}, {});
        QWidget *window = host.open();
        // Direction and size are set on the open window and settled before a place is opened, so
        // the place is first laid out at the size it is saved in.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleClient(clock);
        // The tests run in this order because "settings" is not passed to go(), and because
        // *s.place reads the first character, which is the closing zero for an empty place such as
        // that of "client-narrow-light".
        if (QString::fromUtf8(s.place) == u"settings")
            host.shell()->settings(QStringLiteral("appearance"));
        else if (*s.place)
            host.shell()->go(QString::fromUtf8(s.place));
        settleClient(clock);
        shot.saveAndClose(window, s.name);
    }
}


// Messages on the rail after a place of the rail's own: the pane gives that
// place up and only Messages is lit.
TEST(ClientWindow, MessagesOnTheRailAfterARailPlaceLightsOnlyItself) {
    struct Opened {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        ClientHost host{&state, &keys};
        QPointer<QWidget> window = host.open();
        ~Opened() { delete window; }
    } client;
    ASSERT_NE(client.window, nullptr);
    client.window->resize(1100, 720);
    settleClient(client.clock);
    const auto rail = [&](const QString &place) {
        return client.window->findChild<QAbstractButton *>(QStringLiteral("rail-") + place);
    };
    for (const QString &place : {QStringLiteral("contacts"), QStringLiteral("voice"), QStringLiteral("wallet")}) {
        ASSERT_NE(rail(place), nullptr) << place.toStdString();
        QTest::mouseClick(rail(place), Qt::LeftButton);
        settleClient(client.clock);
        // The place must first be seen in the pane, or the empty pane checked below would prove
        // nothing.
        ASSERT_EQ(client.host.shell()->showing().value_or("").toStdString(), place.toStdString());
        QTest::mouseClick(rail(QStringLiteral("messages")), Qt::LeftButton);
        settleClient(client.clock);
        QStringList lit;
        for (auto *b : client.window->findChildren<brisomar::IconTap *>())
            if (b->objectName().startsWith(QLatin1String("rail-")) && b->primary())
                lit << b->objectName();
        EXPECT_EQ(lit.join(u' ').toStdString(), "rail-messages") << place.toStdString();
        // has_value() is asked directly, since value_or("") could not tell a pane without a place
        // from one whose name is empty.
        EXPECT_FALSE(client.host.shell()->showing().has_value()) << place.toStdString();
    }
}


// New message, started with its keys, gives itself up on Escape pressed
// where the focus stands.
TEST(ClientWindow, NewMessageClosesOnEscape) {
    // The window is not opened by its initializer here: usePeople has to reach the host first.
    // Until then the QPointer is null, which the destructor's delete accepts. real stands before
    // host because the host's initializer takes its services.
    struct Opened {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        client_gallery::WindowServices real;
        ClientHost host{&state, &keys, nullptr, real.services({})};
        QPointer<QWidget> window;
        ~Opened() { delete window; }
    } client;
    client.host.usePeople(client.real.people(&client.state));
    client.window = client.host.open();
    ASSERT_NE(client.window, nullptr);
    client.window->resize(1100, 720);
    client.window->show();
    client.window->activateWindow();
    settleClient(client.clock);
    // The target is worked out at each press, as Ctrl+N moves the focus and Escape has to go where
    // it then stands.
    const auto at = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : client.window.data(); };
    QTest::keyClick(at(), Qt::Key_N, Qt::ControlModifier);
    settleClient(client.clock);
    ASSERT_EQ(client.host.shell()->showing().value_or("").toStdString(), "new");
    ASSERT_NE(client.window->findChild<quorvel::conversation::ComposeScreen *>(), nullptr);
    QTest::keyClick(at(), Qt::Key_Escape);
    settleClient(client.clock);
    // Any other place, or none, will do: the test does not fix where Escape leads, only that the
    // new message is given up.
    EXPECT_NE(client.host.shell()->showing().value_or("").toStdString(), "new");
}

} // namespace
} // namespace stelvane::admin
