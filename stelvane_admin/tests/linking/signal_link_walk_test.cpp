// Linking Signal from the started console's window, as the user clicks it:
// Settings › Signal, added, then its connection row opens the link screen. The Signal helper is the stand-in beside this program, on its
// script: a code to scan, a linking that does not finish, and one that does.
// And a linked account's group chat, where a sender's name opens their card
// filled from the profile the helper gives.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/hosted.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/pane_body.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/pair_room.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_base/json.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

using stelvane::Json;

// Searches the window's descendants in findChildren order and returns the first that is not hidden
// inside the window. isVisibleTo asks only about the widgets between the two, so a window that is
// not itself shown does not rule a match out. Left without a name, it matches on the type alone.
// It looks once and gives null when nothing fits, so callers poll it.
template <typename T>
T *shownWidget(QWidget *window, const QString &name = {}) {
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisibleTo(window))
            return w;
    return nullptr;
}

// Finds the host by going through the top-level widgets for an "admin-root" child and reading the
// door attached there. A root with no door, or a door with no host, is passed over. The pointer is
// borrowed, and null means no started console was found, which callers assert against.
ClientHost *consoleClientHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// Clicks the shown widget of that name (its pressable, when it has one).
bool click(QWidget *window, const QString &name) {
    QWidget *w = nullptr;
    // Each poll looks the widget up again and stores it in w, so the pointer used after the wait
    // comes from the last, successful look. This wait lets callers chain clicks through pages
    // without waiting for each page themselves.
    if (!stelvane::testing::pumpUntil([&] { return (w = shownWidget<QWidget>(window, name)) != nullptr; }, 20000))
        return false;
    if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    // The point is in the coordinates of the widget that gets the click, which may be the
    // pressable inside the named one. True means the click was sent, not that anything came of it,
    // so callers wait for the effect.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// Line breaks become spaces, so words set on two lines still compare equal to the one-line text a
// test expects. A missing or hidden text gives an empty string, which lets a poll compare straight
// away without checking for the widget first.
QString wordsOf(QWidget *screen, const QString &key) {
    auto *w = shownWidget<quorvel::inbox_screens::InboxText>(screen, key);
    return w ? w->label()->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString();
}

// Whether a row of that name shows the title.
bool rowTitled(QWidget *window, const QString &name, const QString &title) {
    // Looks once and compares whole label texts: "Dee" does not match a label reading "Dee Smith".
    // A row that is not there yet counts as false, so the call can sit directly in a pumpUntil.
    auto *row = shownWidget<QWidget>(window, name);
    if (!row)
        return false;
    for (auto *l : row->findChildren<QLabel *>())
        if (l->text() == title)
            return true;
    return false;
}

// Goes through all top-level widgets, so the caller need not know which window holds the toast.
// The whole message must match, and a toast is counted whether or not it is visible.
bool toastSays(const QString &text) {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *t : top->findChildren<brisomar::BrisomarToast *>())
            if (t->message()->text() == text)
                return true;
    return false;
}

// Pictures once every part of the settings has risen into place.
void pictures(QWidget *client, quorvel::AppState &state, const QString &name) {
    // This is an EXPECT, so parts still moving after five seconds fail the test but the pictures
    // are taken all the same, and the walk goes on.
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            // Frames are pumped on each poll before the values are read. A visible rise with a
            // value under 1, say 0.4, is still on its way and keeps the wait going; hidden ones
            // are not waited for.
            stelvane::view::pumpFrames();
            for (auto *rise : client->findChildren<quorvel::kit::SettingsRise *>())
                if (rise->isVisibleTo(client) && rise->value() < 1)
                    return false;
            return true;
        },
        5000));
    stelvane::admin::reach::pictures(client, state, stelvane::admin::reach::looks(), name);
}

// The stand-in helper's script: not linked yet; the first "link" shows a
// code, the second fails, the third links the number.
void writeScript(const QString &dir, const QString &url) {
    // The folder has to exist before the file can be opened for writing. An ASSERT in here returns
    // from this function only, so the caller wraps the call in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    QDir().mkpath(dir);
    const Json answer{{"id", "$id"}, {"ok", true}, {"result", nullptr}};
    // "status" holds one list of replies, while "link" holds a list of lists under "each", one
    // inner list for each time it is asked. Json::array is spelled out because a bare brace list
    // of string-led pairs would turn into an object.
    const Json script{
        {"on",
         {{"status", Json::array({Json{{"id", "$id"}, {"ok", true}, {"result", {{"linked", false}}}}})},
          {"link",
           {{"each", Json::array({Json::array({answer, Json{{"ev", "qr"}, {"url", url.toStdString()}}}),
                                  Json::array({answer, Json{{"ev", "link_failed"}}}),
                                  Json::array({answer, Json{{"ev", "linked"}, {"number", "+15550001"}, {"aci", "me"}}})})}}}}}};
    QFile f(dir + QStringLiteral("/script.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stelvane::dumpJson(script));
}

// What zbarimg reads in the picture of the widget.
QString readCode(QWidget *w, const QString &png) {
    // Every failure ends in an empty string: a picture that can't be saved, a zbarimg that does
    // not start, or one still running after 20 seconds. The caller's comparison with the expected
    // address then fails, so a machine without zbarimg fails the test instead of skipping it.
    if (!w->grab().toImage().save(png))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!zbar.waitForFinished(20000))
        return {};
    // With --raw the output is the bare content without the symbol's type in front, but it still
    // ends in a line break, which trimmed takes off before the comparison.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The steps can't be reordered, since the script hands out its "link" outcomes in turn: opening
// the screen uses up the code, the first press for a new code gets the failure, and the second
// gets the linked number.
TEST(SignalLinkWalk, FromSettingsTheLinkScreenShowsTheCodeAFailureAndTheLinkedNumber) {
    QTemporaryDir dir;
    const QString admin = dir.filePath(QStringLiteral("admin"));
    // The address holds a percent-encoded plus sign, %2B, so the later comparison also shows that
    // the text reaches the drawn code without being decoded or encoded again.
    const QString url = QStringLiteral("sgnl://linkdevice?uuid=Qw7pL2&pub_key=BX9%2Bcd");
    ASSERT_NO_FATAL_FAILURE(writeScript(QDir(admin).filePath(QStringLiteral("signal")), url));
    // The walk runs inside this lambda, where core is valid. A failing ASSERT leaves the lambda,
    // not the TEST body around it.
    aConsoleOn(admin, [&](ClientCore &core) {
        // The inbox's networks are the registry's network plug-ins, in its order.
        QStringList networks, plugins;
        // Both lists are built as "id name", with "net" put before the network's id to match its
        // plug-in's: the network signal becomes "netsignal" and its name. As lists they must agree
        // in order as well as in content.
        for (quorvel::InboxNetwork *n : core.inbox->networks())
            networks << QStringLiteral("net") + n->id() + u' ' + n->name();
        for (const auto &p : core.plugins->plugins())
            if (dynamic_cast<const quorvel::NetworkPlugin *>(p.get()))
                plugins << p->id() + u' ' + p->name();
        EXPECT_EQ(plugins, networks);

        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null if the window is deleted, so the later uses never see a dangling
        // address. host->shell() is checked along with it, after open.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        // A fixed size gives the layout the same room on each run, which the pictures and the
        // clicks at set points build on.
        client->resize(1100, 760);
        client->show();

        // Settings › Plugins lists the networks on a shelf of their own.
        ASSERT_TRUE(click(client, QStringLiteral("rail-settings")));
        ASSERT_TRUE(click(client, QStringLiteral("settings-row-plugins")));
        ASSERT_TRUE(click(client, QStringLiteral("plugins-entry")));
        ASSERT_TRUE(click(client, QStringLiteral("plugins-chip-networks")));
        // The shelf is not clicked, so unlike the steps before it there is no click to wait for
        // it, and it needs a wait of its own before the pictures.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<QWidget>(client, QStringLiteral("plugins-shelf-networks")) != nullptr; }, 20000));
        {
            pictures(client, *core.state, QStringLiteral("plugins-networks"));
        }

        // Settings › Signal: the plug-in's page, not added yet.
        ASSERT_TRUE(click(client, QStringLiteral("settings-row-plugin-netsignal")));
        // The network can be found by name before it is added; being added shows in enabled(), not
        // in whether it exists. The same pointer is used for the state checks down to the end of
        // the walk.
        quorvel::InboxNetwork *signal = core.inbox->named(QStringLiteral("signal"));
        ASSERT_NE(signal, nullptr);
        EXPECT_FALSE(signal->enabled());
        // Added, the helper starts and the plug-in's connection card asks to sign in.
        ASSERT_TRUE(click(client, QStringLiteral("plugins-add-netsignal")));
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return rowTitled(client, QStringLiteral("plugin-connection-signal"), QStringLiteral("Sign in to Signal")); },
            20000));
        // Adding the network is kept in the app's state as the text "on" under this key. Turning
        // it off writes "off" there, which TurningSignalOffForgetsItsChatsSpots checks.
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_on_signal"), QString()), QStringLiteral("on"));

        // The row opens the link screen; its pairing room stands closed on the network.
        ASSERT_TRUE(click(client, QStringLiteral("plugin-connection-signal")));
        quorvel::inbox_screens::SignalLinkScreen *screen = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (screen = shownWidget<quorvel::inbox_screens::SignalLinkScreen>(client)) != nullptr; }, 20000));
        ASSERT_NE(screen->pairRoom(), nullptr);
        EXPECT_FALSE(screen->pairRoom()->isOpen());
        // The screen closes by itself once linked, so a guarded pointer is taken now, while it is
        // known to exist. The raw one may be used only until the linking succeeds.
        QPointer<quorvel::inbox_screens::SignalLinkScreen> shown(screen);
        quorvel::pairing::QrView *code = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (code = shownWidget<quorvel::pairing::QrView>(screen, QStringLiteral("signal-code"))) != nullptr; },
            20000));
        EXPECT_EQ(code->accessibleName(), QStringLiteral("The pairing code, as a QR code"));
        // The code is checked from its drawn pixels: the widget is grabbed, saved and read by a
        // separate program. This catches a code that is drawn but can't be scanned, which asking
        // the widget for its text would miss.
        EXPECT_EQ(readCode(code, dir.filePath(QStringLiteral("code.png"))), url);
        EXPECT_TRUE(wordsOf(screen, QStringLiteral("signal-footnote")).startsWith(QStringLiteral("Signal has no API")));
        pictures(client, *core.state, QStringLiteral("signal-link-code"));

        // A new code asks again; this linking does not finish, and the screen
        // keeps asking under the failure's words.
        ASSERT_TRUE(click(screen, QStringLiteral("signal-new-code")));
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return wordsOf(screen, QStringLiteral("signal-asking")) == QStringLiteral("Asking Signal for a code…"); },
            20000));
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return wordsOf(screen, QStringLiteral("signal-error")) == QStringLiteral("Linking did not finish. Try again."); },
            20000));
        // Searched by type with no name, so no QR view of any kind may be left showing: a code
        // from the earlier linking must not stay up for scanning after the failure.
        EXPECT_EQ(shownWidget<quorvel::pairing::QrView>(screen), nullptr);
        pictures(client, *core.state, QStringLiteral("signal-link-failed"));

        // Once more: linked, the screen says so with the number and closes.
        ASSERT_TRUE(click(screen, QStringLiteral("signal-new-code")));
        // The toast is looked for in the top-level windows and not in the screen, so it does not
        // matter whether the screen is still there when the words come.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastSays(QStringLiteral("Signal linked as +15550001")); },
                                                 20000));
        // Closed may mean deleted or only hidden, and both count. The null test comes first
        // because it guards the isVisible call.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !shown || !shown->isVisible(); }, 20000));
        EXPECT_EQ(signal->state(), quorvel::InboxState::ready);
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return rowTitled(client, QStringLiteral("plugin-connection-signal"), QStringLiteral("+15550001")); },
            20000));
        pictures(client, *core.state, QStringLiteral("signal-linked-card"));

        // Removing the linked network asks first; choosing it signs out.
        ASSERT_TRUE(click(client, QStringLiteral("plugins-remove-netsignal")));
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (sheet = shownWidget<quorvel::kit::ChoiceSheet>(client)) != nullptr; }, 20000));
        bool titled = false;
        for (auto *l : sheet->findChildren<QLabel *>())
            titled = titled || l->text() == QStringLiteral("Turn off Signal?");
        EXPECT_TRUE(titled);
        EXPECT_TRUE(signal->enabled());
        // With exactly one row, and that row being the one that turns off, index 0 below can mean
        // nothing else. Without these checks choose(0) could pick another action if the sheet
        // gained a row.
        const auto rows = sheet->rows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0]->semanticLabel().startsWith(QStringLiteral("Turn off and sign out")));
        sheet->choose(0);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !signal->enabled(); }, 20000));
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_off_signal"), QString()), QStringLiteral("hand"));

        client->close();
        // Runs the deletions still pending from deleteLater, for every object, before the lambda
        // ends. Plain event handling may leave them for later, and widgets would then be destroyed
        // after the console they were built on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Declared here because the next test calls it ahead of its body. It stops at its first failed
// ASSERT but can't stop its caller, hence the ASSERT_NO_FATAL_FAILURE around each call.
void addSignal(QWidget *client);

// A linking that did not finish leaves the card's way back to the link
// screen, where a new code comes.
TEST(SignalLinkWalk, AfterAFailedLinkingTheCardsRowOpensTheLinkScreenAgain) {
    QTemporaryDir dir;
    const QString admin = dir.filePath(QStringLiteral("admin"));
    const QString helperDir = QDir(admin).filePath(QStringLiteral("signal"));
    QDir().mkpath(helperDir);
    const Json answer{{"id", "$id"}, {"ok", true}, {"result", nullptr}};
    // The outcomes stand in the opposite order from the first walk: the first linking fails, and
    // the second gives a code. Each opening of the link screen uses up one of them, so the code
    // can only come from the second opening.
    const Json script{
        {"on",
         {{"status", Json::array({Json{{"id", "$id"}, {"ok", true}, {"result", {{"linked", false}}}}})},
          {"link", {{"each", Json::array({Json::array({answer, Json{{"ev", "link_failed"}}}),
                                          Json::array({answer, Json{{"ev", "qr"}, {"url", "sgnl://linkdevice?uuid=Z9"}}})})}}}}}};
    QFile f(helperDir + QStringLiteral("/script.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stelvane::dumpJson(script));
    // The file object lives until the end of the test, so it has to be closed by hand. Otherwise
    // part of the script could still sit in its buffer when the helper starts and reads it.
    f.close();
    aConsoleOn(admin, [&](ClientCore &) {
        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        ASSERT_NO_FATAL_FAILURE(addSignal(client));
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return rowTitled(client, QStringLiteral("plugin-connection-signal"), QStringLiteral("Sign in to Signal")); },
            20000));
        ASSERT_TRUE(click(client, QStringLiteral("plugin-connection-signal")));
        QPointer<quorvel::inbox_screens::SignalLinkScreen> first;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (first = shownWidget<quorvel::inbox_screens::SignalLinkScreen>(client)) != nullptr; }, 20000));
        // No press comes before this wait: opening the screen is enough to ask for a linking, and
        // that first one is scripted to fail.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return wordsOf(first, QStringLiteral("signal-error")) == QStringLiteral("Linking did not finish. Try again."); },
            20000));
        QTest::keyClick(first, Qt::Key_Escape);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !first || !first->isVisible(); }, 20000));
        // The card reads signed out, and its row still opens the link screen.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                // The row is looked up again on each poll, so one that is rebuilt while its words
                // change is still found. The words may be in any label of the row, title or not.
                auto *row = shownWidget<QWidget>(client, QStringLiteral("plugin-connection-signal"));
                if (!row)
                    return false;
                for (auto *l : row->findChildren<QLabel *>())
                    if (l->text() == QStringLiteral("Not signed in"))
                        return true;
                return false;
            },
            20000));
        ASSERT_TRUE(click(client, QStringLiteral("plugin-connection-signal")));
        // The wait above made sure the first screen is hidden or gone, so a visible screen of this
        // type can only be one opened by this second click.
        quorvel::inbox_screens::SignalLinkScreen *again = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (again = shownWidget<quorvel::inbox_screens::SignalLinkScreen>(client)) != nullptr; }, 20000));
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<quorvel::pairing::QrView>(again, QStringLiteral("signal-code")) != nullptr; }, 20000));
        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Settings › Plugins › Signal, added: the helper starts on its script.
void addSignal(QWidget *client) {
    // Goes by clicks alone, each waiting for its own widget, and returns right after the last one
    // without waiting for the helper. It leaves the client on the plug-in's page, where callers go
    // on to use the connection row and the remove button.
    ASSERT_TRUE(click(client, QStringLiteral("rail-settings")));
    ASSERT_TRUE(click(client, QStringLiteral("settings-row-plugins")));
    ASSERT_TRUE(click(client, QStringLiteral("plugins-entry")));
    ASSERT_TRUE(click(client, QStringLiteral("plugins-chip-networks")));
    ASSERT_TRUE(click(client, QStringLiteral("settings-row-plugin-netsignal")));
    ASSERT_TRUE(click(client, QStringLiteral("plugins-add-netsignal")));
}

// The stand-in helper's script for a linked account: Ann, Bo and Cy write in
// the group "Tea club"; Ann's profile says more than her name, Bo's is long
// and Cy's empty.
void writeLinkedScript(const QString &dir) {
    QDir().mkpath(dir);
    // The first message is dated one minute back, in milliseconds, and the next two follow one and
    // two seconds later. Ann, Bo and Cy thus stand at places 0, 1 and 2 in the chat, the places
    // nameOnLine is asked for.
    const qint64 ts = QDateTime::currentMSecsSinceEpoch() - 60000;
    const auto answer = [](Json result) { return Json{{"id", "$id"}, {"ok", true}, {"result", std::move(result)}}; };
    // The three messages follow the status reply in one list, so they come in without being asked
    // for. The "who" profiles are handed out by turn and not by the person asked about, so a test
    // has to open the cards in the order Ann, Bo, Cy.
    const Json script{
        {"on",
         {{"status", Json::array({answer(Json{{"linked", true}, {"number", "+15550001"}, {"aci", "me"}}),
                                  Json{{"ev", "message"}, {"chat", "g1"}, {"group", true}, {"from", "u-ann"},
                                       {"name", "Ann"}, {"ts", ts}, {"text", "tea later?"}},
                                  Json{{"ev", "message"}, {"chat", "g1"}, {"group", true}, {"from", "u-bo"},
                                       {"name", "Bo"}, {"ts", ts + 1000}, {"text", "after my walk"}},
                                  Json{{"ev", "message"}, {"chat", "g1"}, {"group", true}, {"from", "u-cy"},
                                       {"name", "Cy"}, {"ts", ts + 2000}, {"text", "count me in"}}})},
          {"contacts", Json::array({answer(Json::array())})},
          {"blocked", Json::array({answer(Json::array({Json{{"aci", "u-dee"}, {"name", "Dee"}}}))})},
          {"block", Json::array({answer(nullptr)})},
          {"groups", Json::array({answer(Json::array({Json{{"id", "g1"}, {"title", "Tea club"}}}))})},
          {"who",
           {{"each",
             Json::array({Json::array({answer(Json{{"aci", "u-ann"}, {"name", "Ann Lee"}, {"number", "+15550002"},
                                                   {"about", "Tea first, then work"}, {"aboutEmoji", "🍵"}})}),
                          Json::array({answer(Json{{"aci", "u-bo"},
                                                   {"name", "Bo Bartholomew-Featherstonehaugh of the Long Name"},
                                                   {"about", "Out walking the hills most days; I answer in the evening, "
                                                             "after supper, unless the kettle has other plans for me."}})}),
                          Json::array({answer(Json{{"aci", "u-cy"}})})})}}}}}};
    QFile f(dir + QStringLiteral("/script.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stelvane::dumpJson(script));
}

// The name over the line of the chat's message at that place, once shown.
QLabel *nameOnLine(QWidget *client, quorvel::InboxNetwork *signal, int at, const QString &name) {
    QWidget *line = nullptr;
    if (!stelvane::testing::pumpUntil(
            [&] {
                // The messages are read again on each poll, and a line's widget carries its
                // message's id as its object name. With two messages in and place 2 asked for,
                // size 2 is not above 2, so the wait goes on until the third comes.
                const auto found = signal->messagesOf(QStringLiteral("g1"));
                line = found.size() <= at ? nullptr : shownWidget<QWidget>(client, found[at].id);
                // A child widget starts out 100 pixels wide before any layout has sized it. Asking
                // for more than that waits until the line has its real place, so a click on it
                // lands where it should.
                return line && line->width() > 100;
            },
            20000))
        return nullptr;
    // Only a visible label with exactly this name counts. A line that shows no sender gives null,
    // the same as a line that never came, and callers assert on it.
    for (auto *l : line->findChildren<QLabel *>())
        if (l->isVisibleTo(client) && l->text() == name)
            return l;
    return nullptr;
}

// Messages › the group's row: the chat opens, and Ann's name on her line is
// given back.
QLabel *openTeaClub(QWidget *client, quorvel::InboxNetwork *signal) {
    if (!click(client, QStringLiteral("rail-messages")))
        return nullptr;
    quorvel::inbox_screens::InboxChatRow *row = nullptr;
    if (!stelvane::testing::pumpUntil(
            [&] { return (row = shownWidget<quorvel::inbox_screens::InboxChatRow>(client, QStringLiteral("inbox-signal-g1"))); },
            20000))
        return nullptr;
    // The click is handed to the row itself, 12 pixels in from its right edge at half its height:
    // for a row 300 by 60 that is the point 288, 30.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 12, row->height() / 2));
    return nameOnLine(client, signal, 0, QStringLiteral("Ann"));
}

// The console with Signal added and linked, its client window shown.
void withLinkedSignal(const std::function<void(ClientCore &, QWidget *, quorvel::InboxNetwork *, const QString &)> &run) {
    // The folder is deleted when this function returns, so the path given to run is good only
    // during the call. Tests that read what the helper was asked have to do it in there.
    QTemporaryDir dir;
    const QString admin = dir.filePath(QStringLiteral("admin"));
    ASSERT_NO_FATAL_FAILURE(writeLinkedScript(QDir(admin).filePath(QStringLiteral("signal"))));
    aConsoleOn(admin, [&](ClientCore &core) {
        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        ASSERT_NO_FATAL_FAILURE(addSignal(client));
        quorvel::InboxNetwork *signal = core.inbox->named(QStringLiteral("signal"));
        ASSERT_NE(signal, nullptr);
        // The later steps need a linked account, and addSignal does not wait for one. The script's
        // status reply says linked at once, so no link screen comes in between.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return signal->state() == quorvel::InboxState::ready; }, 20000));
        // A failed ASSERT inside run returns only to here, so the client is still closed and its
        // pending deletions still run after a test that stopped halfway.
        run(core, client, signal, admin);
        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// Clicks the shown label of these words at its middle.
void clickWords(QWidget *window, const QString &words) {
    // Unlike click, this does not wait: the words have to be on show already. It takes the first
    // visible label whose whole text matches, and when there is none it records a failure but lets
    // the test go on.
    for (auto *l : window->findChildren<QLabel *>())
        if (l->isVisibleTo(window) && l->text() == words) {
            QTest::mouseClick(l, Qt::LeftButton, {}, l->rect().center());
            return;
        }
    ADD_FAILURE() << "no label " << words.toStdString();
}

// Turning a linked network off forgets where its chats were left, and only its.
TEST(SignalLinkWalk, TurningSignalOffForgetsItsChatsSpots) {
    withLinkedSignal([](ClientCore &core, QWidget *client, quorvel::InboxNetwork *signal, const QString &) {
        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        const std::shared_ptr<quorvel::conversation::ScrollMemory> spots = host->scrollMemory();
        ASSERT_NE(spots, nullptr);
        // The keys are built as inbox, network and chat. The Telegram one is there for comparison:
        // it gets the same values, so only its network can explain why it is kept when the Signal
        // one goes.
        spots->keep(QStringLiteral("inbox:signal:g1"), std::nullopt, QVariant(), 500);
        spots->keep(QStringLiteral("inbox:telegram:t1"), std::nullopt, QVariant(), 500);
        // Shows that the spot was really kept. Without this, finding it missing at the end would
        // prove nothing.
        ASSERT_TRUE(spots->of(QStringLiteral("inbox:signal:g1")).has_value());
        ASSERT_TRUE(click(client, QStringLiteral("plugins-remove-netsignal")));
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (sheet = shownWidget<quorvel::kit::ChoiceSheet>(client)) != nullptr; }, 20000));
        sheet->choose(0);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !signal->enabled(); }, 20000));
        // Read as soon as the network is off, with no further wait, so the spots have to be
        // forgotten by the time enabled() turns false.
        EXPECT_FALSE(spots->of(QStringLiteral("inbox:signal:g1")).has_value());
        EXPECT_TRUE(spots->of(QStringLiteral("inbox:telegram:t1")).has_value());
        EXPECT_EQ(core.state->choice(QStringLiteral("inbox_on_signal"), QString()), QStringLiteral("off"));
    });
}

TEST(SignalLinkWalk, InAGroupChatOnlyASendersNameOpensTheirCard) {
    withLinkedSignal([](ClientCore &, QWidget *client, quorvel::InboxNetwork *signal, const QString &) {
        QLabel *name = openTeaClub(client, signal);
        ASSERT_NE(name, nullptr);
        // Presses that no widget takes (on the row that opened the chat, the
        // empty room above its lines, the day over them) open no one's card.
        EXPECT_EQ(shownWidget<quorvel::kit::ChoiceSheet>(client), nullptr);
        auto *screen = shownWidget<quorvel::inbox_screens::InboxChatScreen>(client);
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(screen->width() / 2, 160));
        clickWords(client, QStringLiteral("Today"));
        EXPECT_EQ(shownWidget<quorvel::kit::ChoiceSheet>(client), nullptr);
        // Her name opens her card, once.
        QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(4, name->height() / 2));
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<quorvel::kit::ChoiceSheet>(client) != nullptr; }, 20000));
        // Counts the sheets whether visible or not, so a second card opened behind the first, or
        // left hidden, is caught too. shownWidget would stop at the first visible one.
        EXPECT_EQ(client->findChildren<quorvel::kit::ChoiceSheet *>().size(), 1);
    });
}

// Gives an empty string when there is no card, no such label, or a label hidden within the card.
// An expected empty text therefore matches a card that hides the line, which is what Cy's case
// relies on.
QString cardText(QWidget *window, const QString &key) {
    auto *sheet = shownWidget<quorvel::kit::ChoiceSheet>(window);
    auto *label = sheet ? sheet->findChild<QLabel *>(key) : nullptr;
    return label && label->isVisibleTo(sheet) ? label->text() : QString();
}

TEST(SignalLinkWalk, ASendersCardShowsWhatTheirProfileSays) {
    struct Case {
        const char *shot;
        QString onLine, name, line, about;
    };
    // The order matters twice: the index is also the message's place in the chat, and the helper
    // gives its profiles in this order. Ann's emoji and words join with a space, and her number
    // follows "Signal · ". Bo has no number, so his line is just "Signal". Cy's profile has no
    // name, so the one from the message stays.
    const QList<Case> cases{
        {"signal-person-card", QStringLiteral("Ann"), QStringLiteral("Ann Lee"), QStringLiteral("Signal · +15550002"),
         QStringLiteral("🍵 Tea first, then work")},
        {"signal-person-card-long", QStringLiteral("Bo"), QStringLiteral("Bo Bartholomew-Featherstonehaugh of the Long Name"),
         QStringLiteral("Signal"),
         QStringLiteral("Out walking the hills most days; I answer in the evening, after supper, unless the kettle has "
                        "other plans for me.")},
        {"signal-person-card-empty", QStringLiteral("Cy"), QStringLiteral("Cy"), QStringLiteral("Signal"), QString()},
    };
    withLinkedSignal([&](ClientCore &core, QWidget *client, quorvel::InboxNetwork *signal, const QString &admin) {
        ASSERT_NE(openTeaClub(client, signal), nullptr);
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(c.shot);
            QLabel *name = nameOnLine(client, signal, i, c.onLine);
            ASSERT_NE(name, nullptr);
            QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(4, name->height() / 2));
            // The card shows the sender at once, then what their profile tells.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return cardText(client, QStringLiteral("person-card-name")) == c.name; }, 20000));
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return cardText(client, QStringLiteral("person-card-line")) == c.line; }, 20000));
            // Read once, without a wait, because the name and line above have already come. For
            // Ann those waits carry the card from "Ann" to "Ann Lee" and on to her number.
            EXPECT_EQ(cardText(client, QStringLiteral("person-card-about")), c.about);
            pictures(client, *core.state, QString::fromLatin1(c.shot));
            auto *sheet = shownWidget<quorvel::kit::ChoiceSheet>(client);
            ASSERT_NE(sheet, nullptr);
            QTest::keyClick(sheet, Qt::Key_Escape);
            // The old card has to be gone before the next round, or cardText would find it first
            // and read the wrong person's words.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !shownWidget<quorvel::kit::ChoiceSheet>(client); }, 20000));
        }
        // Each profile was asked of the helper once.
        QStringList asked;
        // The helper's folder holds what was written to its input, one JSON request to a line. The
        // empty piece after the last line break does not parse and is skipped, and is_object is
        // tested before value, which throws on anything but an object.
        QFile heard(QDir(admin).filePath(QStringLiteral("signal/stdin.txt")));
        ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
        for (const QByteArray &l : heard.readAll().split('\n'))
            if (const auto j = stelvane::parseJson(l); j && j->is_object() && j->value("op", "") == "who") {
                EXPECT_EQ((*j)["profile"], true);
                asked << QString::fromStdString(j->value("aci", ""));
            }
        EXPECT_EQ(asked, (QStringList{QStringLiteral("u-ann"), QStringLiteral("u-bo"), QStringLiteral("u-cy")}));
    });
}

// Contacts › Blocked lists the people blocked on the linked account under
// its name, asked of the helper as the page opens; unblocking one asks the
// helper and takes the row away.
TEST(SignalLinkWalk, TheBlockedPageListsThoseBlockedOnSignalAndUnblocksThem) {
    withLinkedSignal([](ClientCore &core, QWidget *client, quorvel::InboxNetwork *, const QString &admin) {
        ASSERT_TRUE(click(client, QStringLiteral("rail-contacts")));
        ASSERT_TRUE(click(client, QStringLiteral("contacts-blocked")));
        // The row's name is made of the network and the person's id, u-dee. It shows only after
        // the helper has answered, so the heading and the empty notice are checked after this
        // wait.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<QWidget>(client, QStringLiteral("blocked-signal-u-dee")) != nullptr; }, 20000))
            << "no row for the one blocked on Signal";
        auto *heading = shownWidget<QLabel>(client, QStringLiteral("blocked-on-signal"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), QStringLiteral("Blocked on Signal"));
        EXPECT_TRUE(rowTitled(client, QStringLiteral("blocked-signal-u-dee"), QStringLiteral("Dee")));
        EXPECT_EQ(shownWidget<QWidget>(client, QStringLiteral("blocked-list"))->findChild<quorvel::kit::SettingsEmpty *>(),
                  nullptr);
        pictures(client, *core.state, QStringLiteral("blocked-on-signal"));
        // Pressed on the name, where the pointer finds the row.
        QLabel *dee = nullptr;
        for (auto *l : shownWidget<QWidget>(client, QStringLiteral("blocked-signal-u-dee"))->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Dee"))
                dee = l;
        ASSERT_NE(dee, nullptr);
        // A test click goes to whichever widget it is given, even one covered by another. So the
        // middle of the name is mapped to the window, childAt finds what really lies there, and
        // that widget gets the click. If the point is 200, 300 in the window and that widget
        // starts at 180, 290, it is clicked at 20, 10.
        QWidget *top = dee->window();
        const QPoint at = dee->mapTo(top, dee->rect().center());
        QWidget *under = top->childAt(at);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(top, at));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownWidget<quorvel::kit::ChoiceSheet>(client) != nullptr; },
                                                 20000));
        auto *sheet = shownWidget<quorvel::kit::ChoiceSheet>(client);
        // The row is found by its words, since its place in the sheet is not fixed here. The start
        // value of -1 stays when there is no such row, and the ASSERT_GE keeps it from reaching
        // choose.
        int unblock = -1;
        for (int i = 0; i < sheet->rows().size(); ++i)
            if (sheet->rows()[i]->semanticLabel() == QStringLiteral("Unblock"))
                unblock = i;
        ASSERT_GE(unblock, 0);
        sheet->choose(unblock);
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownWidget<QWidget>(client, QStringLiteral("blocked-signal-u-dee")) == nullptr; }, 20000));
        // What the helper was asked: the list, then the unblock.
        QStringList asked;
        QFile heard(QDir(admin).filePath(QStringLiteral("signal/stdin.txt")));
        ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
        for (const QByteArray &l : heard.readAll().split('\n'))
            if (const auto j = stelvane::parseJson(l); j && j->is_object()) {
                const std::string op = j->value("op", "");
                if (op == "blocked")
                    asked << QStringLiteral("blocked");
                // Blocking and unblocking share one request, told apart by its "on" flag, so the
                // unblock reads "block u-dee off". Requests of other kinds are left out of the
                // list.
                if (op == "block")
                    asked << QStringLiteral("block %1 %2").arg(QString::fromStdString(j->value("aci", "")),
                                                               (*j)["on"].get<bool>() ? QStringLiteral("on") : QStringLiteral("off"));
            }
        // Comparing the whole list also shows that the blocked people were asked for only once:
        // the row went away without the list being fetched again.
        EXPECT_EQ(asked, (QStringList{QStringLiteral("blocked"), QStringLiteral("block u-dee off")}));
    });
}

// Settings › Profile › the words page, filled from Signal: not linked yet,
// its link screen comes first, and once linked and closed the name and bio
// are Signal's own profile's, saved when the user saves.
TEST(SignalLinkWalk, TheProfilesWordsFillFromSignalAfterLinking) {
    QTemporaryDir dir;
    const QString admin = dir.filePath(QStringLiteral("admin"));
    const QString helperDir = QDir(admin).filePath(QStringLiteral("signal"));
    QDir().mkpath(helperDir);
    const auto answer = [](Json result) { return Json{{"id", "$id"}, {"ok", true}, {"result", std::move(result)}}; };
    // Here "link" is a single list without "each". The sleep between the code and the linked event
    // keeps the link screen up long enough for the test to see it before it closes by itself. The
    // profile's name has spaces around it, and the form is expected to show it without them.
    const Json script{
        {"on",
         {{"status", Json::array({answer(Json{{"linked", false}})})},
          {"link", Json::array({answer(nullptr), Json{{"ev", "qr"}, {"url", "sgnl://linkdevice?uuid=F1"}}, "sleep:600",
                                Json{{"ev", "linked"}, {"number", "+15550001"}, {"aci", "me"}}})},
          {"who", Json::array({answer(Json{{"aci", "me"}, {"name", " Ann Lee "}, {"about", "Tea first, then work"}})})}}}};
    QFile f(helperDir + QStringLiteral("/script.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stelvane::dumpJson(script));
    f.close();
    aConsoleOn(admin, [&](ClientCore &core) {
        ClientHost *host = consoleClientHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        client->show();
        ASSERT_NO_FATAL_FAILURE(addSignal(client));
        // Waits for the card to ask for a sign-in before leaving the page, so the helper's answer
        // that nothing is linked is in before the profile's words are asked for.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return rowTitled(client, QStringLiteral("plugin-connection-signal"), QStringLiteral("Sign in to Signal")); },
            20000));
        // Goes back to the settings through the shell and not by a click, because addSignal left
        // the client on the plug-in's page.
        host->shell()->settings(std::nullopt);
        ASSERT_TRUE(click(client, QStringLiteral("settings-row-profile")));
        ASSERT_TRUE(click(client, QStringLiteral("profile-words")));
        ASSERT_TRUE(click(client, QStringLiteral("profile-words-from-signal")));
        // Nothing is pressed on this screen: it closes itself when the linked event comes. The
        // guarded pointer lets the next wait take either a deleted or a hidden screen as closed.
        QPointer<quorvel::inbox_screens::SignalLinkScreen> link;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (link = shownWidget<quorvel::inbox_screens::SignalLinkScreen>(client)) != nullptr; }, 20000));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !link || !link->isVisible(); }, 20000));
        brisomar::BrisomarInput *name = nullptr, *bio = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                // Both fields are looked up on each poll and kept in the outer pointers, so the
                // failure message can tell what the name field last held. Only the name is waited
                // for; the bio is then read as it stands.
                name = shownWidget<brisomar::BrisomarInput>(client, QStringLiteral("profile-words-name"));
                bio = shownWidget<brisomar::BrisomarInput>(client, QStringLiteral("profile-words-bio"));
                return name && bio && name->text() == QStringLiteral("Ann Lee");
            },
            20000))
            << (name ? name->text().toStdString() : "no name field");
        EXPECT_EQ(bio->text(), QStringLiteral("Tea first, then work"));
        pictures(client, *core.state, QStringLiteral("profile-words-filled"));
        // Still the user's own to change before saving.
        name->lineEdit()->selectAll();
        // With everything selected, the first key replaces the filled text. Typed without that,
        // the name would be added to the old one, as in "Ann LeeAnn L.".
        QTest::keyClicks(name->lineEdit(), QStringLiteral("Ann L."));
        EXPECT_EQ(name->text(), QStringLiteral("Ann L."));
        ASSERT_TRUE(click(client, QStringLiteral("profile-words-save")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->displayName() == QStringLiteral("Ann L."); }, 20000));
        // The bio was not touched after the fill, so this shows that saving keeps the text taken
        // from Signal together with the name typed by hand.
        EXPECT_EQ(core.me->bio(), QStringLiteral("Tea first, then work"));
        client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

} // namespace
} // namespace stelvane::admin
