/*
 * Drives the app's shell through its state object and real key, mouse and touch events, on a fake
 * clock. The early tests take the parts alone: comparing places, the side pane's width, the swipe
 * back and the key bindings. The later ones build a whole shell in a window, move it from place to
 * place and read back what the state, the history and the navigators say. Navigation runs as
 * transitions, so a test must settle the window before it checks what the history recorded or what
 * is visible. Widths of 480 and 1000 or more stand for the narrow and the wide layout.
 */
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/nav_history.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/shell/swipe_back.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/testing/wait.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace quorvel::shell {
namespace {

using stelvane::view::Navigator;
using stelvane::view::pumpFrames;
using stelvane::view::Transition;

// Two empty page types that differ only in their class. Q_OBJECT gives each its own class name at
// run time; without it both would report themselves as QWidget and could not be told apart by
// kind.
class KeyedPage : public QWidget {
    Q_OBJECT
};
class OtherPage : public QWidget {
    Q_OBJECT
};

// Hands the widget back so that a page can be named in the middle of a call.
QWidget *keyed(QWidget *w, const QString &key) {
    w->setObjectName(key);
    return w;
}

// Two places are the same when their ids match and their pages match. Pages match if they are the
// same object, or the same kind with equal keys, or if neither place has one.
TEST(ShellNavPlace, SameAndTextForm) {
    KeyedPage a, b, c;
    OtherPage d;
    keyed(&a, "k");
    keyed(&b, "k");
    keyed(&d, "k");
    KeyedPage plain1, plain2;
    auto at = [](const QString &id, QWidget *page) {
        kit::NavPlace p;
        p.id = id;
        p.page = page;
        return p;
    };
    struct Case {
        kit::NavPlace x, y;
        bool same;
    };
    const Case cases[] = {
        {at("messages", nullptr), at("messages", nullptr), true},
        {at("messages", nullptr), at("archive", nullptr), false},
        {at("messages", &a), at("messages", &a), true},
        {at("messages", &a), at("messages", &b), true},      // same kind, equal keys
        {at("messages", &a), at("messages", &d), false},     // another kind
        {at("messages", &plain1), at("messages", &plain2), false}, // no keys: never the same
        {at("messages", &a), at("messages", nullptr), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.x.same(c.y), c.same) << c.x.toString().toStdString() << " / " << c.y.toString().toStdString();
    kit::NavPlace shown = at("settings", &a);
    shown.showing = QStringLiteral("settings"); // the other fields play no part
    // The pages are two objects with one key, and only the first place has its showing field set,
    // yet the two still count as the same.
    EXPECT_TRUE(shown.same(at("settings", &b)));
    EXPECT_EQ(at("messages", nullptr).toString(), QStringLiteral("NavPlace(messages, nothing)"));
    const QString text = at("messages", &plain1).toString();
    // The text form ends with the page's class and key. An empty key leaves the space before the
    // bracket, and only the end is compared because the class name may carry its namespace in
    // front.
    EXPECT_TRUE(text.startsWith(QStringLiteral("NavPlace(messages, ")) && text.endsWith(QStringLiteral("KeyedPage )")))
        << text.toStdString();
    EXPECT_TRUE(at("archive", &a).toString().endsWith(QStringLiteral("KeyedPage k)")));
}

TEST(ShellAsideWidth, FortyPercentWithinBounds) {
    // Forty percent of 600 is 240, which is raised to the lower bound of 300. At 1000 the share of
    // 400 is used as it is, and at 2000 the 800 is cut to the upper bound of 420.
    EXPECT_EQ(ShellAside::widthIn(600), 300);
    EXPECT_EQ(ShellAside::widthIn(1000), 400);
    EXPECT_EQ(ShellAside::widthIn(2000), 420);
}

// Swiping the top page of a navigator back.
TEST(ShellSwipeBack, ReleasesAndFlings) {
    struct Case {
        const char *what;
        double dragShare; // of the width, to the right
        double velocity;
        bool popped;
    };
    // Without speed the position decides: the page goes when less than half of it is still in
    // view, so exactly half keeps it. From a speed of 700 the direction decides instead, so a
    // fling to the left keeps a page dragged 90 % out, and one to the right takes a page dragged
    // only 10 %. A cancelled drag counts as a release at speed 0.
    const Case cases[] = {
        {"slow release at 49 % in view", 0.51, 0, true},
        {"slow release at 50 % in view", 0.50, 0, false},
        {"fling left keeps", 0.9, -900, false},
        {"fling right pops", 0.1, 700, true},
        {"a slow one under the fling speed", 0.1, 699, false},
        {"cancelled drag far out", 0.8, 0, true},
    };
    for (const Case &c : cases) {
        stelvane::FakeClock clock;
        Navigator nav(new QWidget);
        nav.resize(400, 300);
        auto *route = nav.push(new QWidget, Transition::page(260, 220));
        // The entrance takes 260, so a step of 300 brings the route to its end. The swipe has to
        // begin from a page that is fully in.
        clock.advance(300);
        pumpFrames();
        ASSERT_DOUBLE_EQ(route->linearProgress(), 1.0);
        SwipeBack swipe(route);
        swipe.start();
        EXPECT_TRUE(nav.userGesture());
        // Moves are given in pixels along with the width they are measured against: 0.51 * 400 is
        // 204 pixels and leaves 0.49 of the page in view.
        swipe.move(c.dragShare * 400, 400);
        // A width of zero would make the share a division by zero. The value checked next must
        // still be that of the move before.
        swipe.move(50, 0); // no width: nothing moves
        EXPECT_NEAR(swipe.value(), 1 - c.dragShare, 1e-9) << c.what;
        swipe.end(c.velocity);
        // Thirty steps of 16 give the page 480 to finish sliding out or back in, after which the
        // gesture must be over in either case.
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            pumpFrames();
        }
        EXPECT_EQ(nav.depth() == 1, c.popped) << c.what;
        EXPECT_FALSE(nav.userGesture()) << c.what;
        if (!c.popped) {
            EXPECT_DOUBLE_EQ(route->linearProgress(), 1.0) << c.what;
        }
    }
}

// The event is built in the return statement itself, because Qt 6 does not let outside code copy
// an event out of a named variable.
QKeyEvent press(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { return QKeyEvent(QEvent::KeyPress, key, m); }

TEST(ShellKeys, WrittenFormsPressesAndReserved) {
    EXPECT_EQ(defaultBinding(KeyCommand::toggleMute)->label(), QStringLiteral("Ctrl+Shift+M"));
    EXPECT_EQ(defaultBinding(KeyCommand::pushToTalk)->label(), QStringLiteral("`"));
    EXPECT_EQ(defaultBinding(KeyCommand::settings)->label(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(defaultBinding(KeyCommand::toggleSidebar)->label(), QStringLiteral("Ctrl+\\"));
    EXPECT_EQ(defaultBinding(KeyCommand::nextChat)->label(), QStringLiteral("Alt+Down"));
    EXPECT_EQ(defaultBinding(KeyCommand::back)->label(), QStringLiteral("Ctrl+["));
    EXPECT_EQ(toString(KeyCommand::quote), QStringLiteral("KeyCommand.quote"));

    // A modifier pressed alone is not yet a binding, nor is Caps Lock, so a key recorder can go on
    // waiting for the real key.
    EXPECT_FALSE(KeyBinding::pressed(press(Qt::Key_Shift, Qt::ShiftModifier)));
    EXPECT_FALSE(KeyBinding::pressed(press(Qt::Key_CapsLock)));
    EXPECT_EQ(KeyBinding::pressed(press(Qt::Key_Escape, Qt::ShiftModifier))->label(), QStringLiteral("Shift+Esc"));
    const auto ctrlC = KeyBinding::pressed(press(Qt::Key_C, Qt::ControlModifier));
    ASSERT_TRUE(ctrlC);
    EXPECT_EQ(ctrlC->label(), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(reservedFor(*ctrlC).value_or(""), QStringLiteral("Copy"));
    // Reserved presses are matched with their modifiers: Ctrl+C is taken by Copy while
    // Ctrl+Shift+C is free, and Ctrl+Shift+Z is taken by Redo.
    EXPECT_FALSE(reservedFor(*KeyBinding::pressed(press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier))));
    EXPECT_EQ(reservedFor(*KeyBinding::pressed(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier))).value_or(""),
              QStringLiteral("Redo"));
    // The same key with other modifiers is another binding.
    EXPECT_NE(*KeyBinding::pressed(press(Qt::Key_N, Qt::ControlModifier)),
              *KeyBinding::pressed(press(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier)));

    // Every default is distinct.
    for (KeyCommand a : allKeyCommands())
        for (KeyCommand b : allKeyCommands())
            if (a != b) {
                // These are optional values, and two empty ones compare equal. Two commands
                // without any default would therefore fail here as well.
                EXPECT_NE(defaultBinding(a), defaultBinding(b)) << infoOf(a).name << " " << infoOf(b).name;
            }
}

// A key belongs to one command at a time, so giving it to one takes it from the other. The changes
// go through the state in text form, and a second service reads them back.
TEST(ShellKeys, TakingKeysFromAnotherAndPuttingBack) {
    AppState state;
    Keys keys;
    keys.attach(&state);
    const KeyBinding ctrlN = *defaultBinding(KeyCommand::newChat);
    // The second argument is the command asking. The answer names the other command that holds the
    // key now.
    EXPECT_EQ(keys.usedBy(ctrlN, KeyCommand::search), KeyCommand::newChat);
    keys.set(KeyCommand::search, ctrlN);
    EXPECT_EQ(keys.of(KeyCommand::search), ctrlN);
    EXPECT_FALSE(keys.of(KeyCommand::newChat)); // on no key now
    EXPECT_TRUE(keys.changed(KeyCommand::newChat));

    // The stored form, read back by a fresh service (as at the next start).
    EXPECT_EQ(state.choice("keys", {}), QStringLiteral(R"({"newChat":null,"search":{"k":78,"p":1}})"));
    Keys again;
    again.attach(&state);
    again.load();
    EXPECT_EQ(again.of(KeyCommand::search), ctrlN);
    EXPECT_FALSE(again.of(KeyCommand::newChat));

    // Back on its default, newChat takes Ctrl+N from search.
    again.reset(KeyCommand::newChat);
    EXPECT_EQ(again.of(KeyCommand::newChat), ctrlN);
    EXPECT_FALSE(again.of(KeyCommand::search));
    again.resetAll();
    EXPECT_FALSE(again.anyChanged());
    EXPECT_EQ(state.choice("keys", {}), QStringLiteral("{}"));

    // Text that is not JSON, JSON that is not an object, and an object with a key code of the
    // wrong type and an unknown command. In each case search must come back on its default, and
    // loading must not throw.
    for (const char *broken : {"not json", "[1]", R"({"search":{"k":"x"},"nope":null,"newChat":null})"}) {
        state.set("keys", QString::fromUtf8(broken));
        Keys read;
        read.attach(&state);
        read.load();
        EXPECT_EQ(read.of(KeyCommand::search), defaultBinding(KeyCommand::search)) << broken;
    }
    // The state still holds the last of the broken texts. Its null for newChat is valid and is
    // honoured, so one bad entry does not discard the good ones beside it; this check depends on
    // that text being last in the loop.
    EXPECT_FALSE([&] { Keys k; k.attach(&state); k.load(); return k.of(KeyCommand::newChat); }());
}

// The shell on a window of its own.
class ShellWindow {
public:
    // Sets the width before the first show, so the shell is laid out narrow or wide from the
    // start, and settles before the test body begins. Screens that are not given are left empty,
    // and the shell then shows a sentence in their place.
    explicit ShellWindow(int width, ShellScreens screens = {})
        : themed("light"), state(&keys, std::move(screens)) {
        shell = new AppShell(&state);
        themed.add(shell);
        themed.column->setContentsMargins(0, 0, 0, 0);
        themed.window.resize(width, 600);
        themed.show();
        settle();
    }
    // Must follow any step whose outcome is read from the history or from what is visible. Forty
    // frames of 16 move the fake clock on by 640 without real waiting.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            clock.advance(16);
            pumpFrames();
        }
    }
    QString sentence() const {
        QStringList seen;
        for (auto *l : shell->findChildren<QLabel *>(QStringLiteral("stand-in-sentence")))
            if (l->isVisibleTo(shell))
                seen << l->text();
        return seen.join(QStringLiteral(" | "));
    }
    // Sends the key where a real one would arrive, to the widget with the focus, and to the shell
    // itself when nothing has it. It settles afterwards, so callers can check at once.
    void key(int k, Qt::KeyboardModifiers m) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell, Qt::Key(k), m);
        settle();
    }

    // Declared first, so that the fake time is in force before the window and the shell are made,
    // and lasts until after they are gone.
    stelvane::FakeClock clock;
    brisomar::testing::Themed themed;
    Keys keys;
    // Must come after the keys, since it is built with a pointer to them and members are
    // initialised in the order of declaration.
    AppShellState state;
    AppShell *shell = nullptr;
};

// One long walk: the later steps build on the history that the earlier ones leave, so moving or
// dropping a step changes the counts and the index checked further down.
TEST(ShellPlaces, MissingScreensSayWhatIsMissingAndHistoryRecordsSettledPlaces) {
    ShellWindow w(1000);
    EXPECT_TRUE(w.shell->wide());
    EXPECT_TRUE(AppShell::wideOf(w.shell));
    EXPECT_EQ(w.sentence(), QStringLiteral("The conversation list is not in this build."));
    ASSERT_EQ(w.state.history().places().size(), 1);
    EXPECT_EQ(w.state.history().places()[0].id, QStringLiteral("messages"));

    w.state.go("contacts");
    w.settle();
    // Contacts open in the pane under "messages", so what changes is the showing field and not the
    // id. The check after the second step back relies on this.
    EXPECT_EQ(w.state.place().showing.value_or(""), QStringLiteral("contacts"));
    EXPECT_TRUE(w.sentence().contains(QStringLiteral("The contacts list is not in this build.")));
    w.state.go("archive");
    w.settle();
    EXPECT_EQ(w.state.place().id, QStringLiteral("archive"));
    w.state.settings(QStringLiteral("appearance"));
    w.settle();
    EXPECT_EQ(w.state.place().id, QStringLiteral("settings"));
    EXPECT_EQ(w.state.place().section.value_or(""), QStringLiteral("appearance"));
    EXPECT_EQ(w.state.shownSection().value_or(""), QStringLiteral("appearance"));
    // The four are messages, contacts, archive and settings. Settings is at index 3, so one step
    // back lands on index 2.
    ASSERT_EQ(w.state.history().places().size(), 4);

    // Back and forward by the keys.
    w.key(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().id, QStringLiteral("archive"));
    EXPECT_EQ(w.state.history().index(), 2);
    w.key(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().id, QStringLiteral("messages"));
    EXPECT_EQ(w.state.place().showing.value_or(""), QStringLiteral("contacts"));
    w.key(Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().id, QStringLiteral("archive"));
    EXPECT_EQ(w.state.history().places().size(), 4); // stepping records no new place

    // The "Go to" keys.
    w.key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().id, QStringLiteral("messages"));
    w.key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().id, QStringLiteral("settings"));
    w.key(Qt::Key_W, Qt::ControlModifier);
    // Ctrl+W closes what the pane shows, and the place is then left without a page.
    EXPECT_FALSE(w.state.place().page);
    w.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(w.state.place().showing.value_or(""), QStringLiteral("new"));
    // A key the user moved elsewhere no longer acts.
    w.keys.set(KeyCommand::search, *defaultBinding(KeyCommand::newChat));
    w.state.close();
    w.settle();
    w.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(w.state.place().showing);
}

TEST(ShellPlaces, APushAndPopInOneFrameRecordsOnce) {
    ShellWindow w(1000);
    const auto before = w.state.history().places().size();
    // Nothing settles between the two calls, so the shell is back where it began before a frame
    // runs. The history must not grow by a place nobody saw.
    w.state.go("contacts");
    w.state.close();
    w.settle();
    EXPECT_EQ(w.state.history().places().size(), before);
}

TEST(ShellPlaces, NarrowPagesLieOverTheListAndTheRailGoes) {
    ShellWindow w(480);
    EXPECT_FALSE(w.shell->wide());
    EXPECT_FALSE(AppShell::railOf(w.shell));
    // The pane exists in the narrow layout too, but stays hidden until a page is pushed, since it
    // would otherwise cover the list.
    EXPECT_FALSE(w.state.paneNavigator()->isVisible());
    w.state.openThread(7, {QStringLiteral("+15550100")});
    w.settle();
    EXPECT_TRUE(w.state.paneNavigator()->isVisible());
    EXPECT_EQ(w.state.place().thread.value_or(0), 7);
    EXPECT_EQ(w.state.place().page->objectName(), QStringLiteral("thread-7-"));
    // The page covers the whole shell, with no room left for a rail.
    EXPECT_EQ(w.state.paneNavigator()->geometry(), w.shell->rect());
    // The same thread again changes nothing.
    const int changes = w.state.paneChanges();
    w.state.openThread(7);
    EXPECT_EQ(w.state.paneChanges(), changes);
    w.state.close();
    w.settle();
    EXPECT_FALSE(w.state.paneNavigator()->isVisible());
}

// "My files" stands on the wide rail while it may be opened, and opens in the
// pane; narrow, the conversation list offers it instead.
TEST(ShellPlaces, TheWideRailOffersMyFiles) {
    struct Case {
        int width;
        bool here;
        bool offered;
    };
    // Being allowed is not enough: the third case may open the files, but its window is narrow.
    // The button exists in each case and only its visibility differs, which is why finding it is
    // asserted before the width is considered.
    for (const Case c : {Case{1000, true, true}, Case{1000, false, false}, Case{480, true, false}}) {
        ShellScreens screens;
        screens.myFilesHere = [here = c.here] { return here; };
        // Returning null says there is no screen for that place. Only "files:mine" gets a page
        // here.
        screens.place = [](const QString &place) -> QWidget * {
            return place == QLatin1String("files:mine") ? new QLabel(QStringLiteral("mine")) : nullptr;
        };
        ShellWindow w(c.width, screens);
        auto *button = w.shell->findChild<brisomar::IconTap *>(QStringLiteral("rail-files:mine"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisibleTo(w.shell), c.offered) << c.width << c.here;
        if (!c.offered)
            continue;
        QTest::mouseClick(button, Qt::LeftButton);
        w.settle();
        EXPECT_EQ(w.state.place().showing.value_or(""), QStringLiteral("files:mine"));
        EXPECT_TRUE(button->primary()); // marked as the place on show
    }
}

TEST(ShellPlaces, SidePaneAndCircleMembers) {
    ShellWindow w(1200);
    bool closedBy = false;
    // The side pane takes an id and a function that builds its content. The content gets a way to
    // close itself, which this one leaves unused.
    ASSERT_TRUE(w.state.openAside({QStringLiteral("info"), [&](std::function<void()> close) {
                                       auto *b = new QLabel(QStringLiteral("aside"));
                                       QObject::connect(b, &QObject::destroyed, [&closedBy] { closedBy = true; });
                                       Q_UNUSED(close);
                                       return static_cast<QWidget *>(b);
                                   }}));
    w.settle();
    EXPECT_EQ(AppShell::asideOf(w.shell).value_or(""), QStringLiteral("info"));
    // Forty percent of 1200 would be 480, so the upper bound of 420 applies.
    EXPECT_EQ(w.shell->asidePane()->width(), 420);
    w.state.closeAside(QStringLiteral("other")); // another id: stays
    EXPECT_TRUE(w.state.asideOpen());
    // Members and the side pane exclude each other. Asking for another circle switches to it, and
    // asking again for the same one closes the members.
    w.state.toggleCircleMembers(QStringLiteral("c1")); // members close the side pane
    EXPECT_FALSE(w.state.asideOpen());
    EXPECT_EQ(w.state.membersShownFor().value_or(""), QStringLiteral("c1"));
    w.state.toggleCircleMembers(QStringLiteral("c2"));
    EXPECT_EQ(w.state.membersShownFor().value_or(""), QStringLiteral("c2"));
    w.state.toggleCircleMembers(QStringLiteral("c2"));
    EXPECT_FALSE(w.state.membersShownFor());
    w.settle();
    // A widget handed to deleteLater goes only when its deferred delete event is delivered.
    // Sending those events here makes the removal happen before the check instead of at some later
    // turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closedBy);
}

} // namespace

// The pill's room, the pages over the list and what the pane shows follow
// the window's width; without a shell there is none of them.
TEST(ShellPlaces, PillRoomOverListAndShowingFollowTheWidth) {
    QWidget loose;
    // A widget outside any shell gets plain empty answers, so pages can ask without knowing where
    // they stand.
    EXPECT_EQ(AppShell::pillRoom(&loose), 0);
    EXPECT_FALSE(AppShell::showingOf(&loose));
    ShellWindow narrow(480);
    EXPECT_TRUE(narrow.state.overList());
    const int room = AppShell::pillRoom(narrow.state.listNavigator());
    EXPECT_EQ(room, narrow.shell->rail()->height() + AppShell::kPillGap);
    // Without this, the equation above would also hold for a rail that was never laid out and has
    // a height of zero.
    EXPECT_GT(narrow.shell->rail()->height(), 0);
    narrow.state.go("voice");
    narrow.settle();
    EXPECT_EQ(AppShell::showingOf(narrow.state.listNavigator()).value_or(""), QStringLiteral("voice"));
    ShellWindow wide(1000);
    EXPECT_FALSE(wide.state.overList());
    EXPECT_EQ(AppShell::pillRoom(wide.state.listNavigator()), 0);
    // A space shown in the pane is recorded with the circle view's open space.
    ShellScreens screens;
    std::optional<QString> open = QStringLiteral("s1");
    // The function reads the local variable at each call, so it answers "s1" for the whole test.
    screens.openSpaceSeed = [&] { return open; };
    ShellWindow circle(1000, screens);
    circle.state.show(keyed(new QLabel(QStringLiteral("space")), "circle-space-page-s1"),
                      {.section = {}, .showing = QStringLiteral("circle"), .thread = {}});
    circle.settle();
    EXPECT_EQ(circle.state.place().space.value_or(""), QStringLiteral("s1"));
    circle.state.go("contacts");
    circle.settle();
    // The seed still answers "s1", so the space is recorded only while the circle is what the pane
    // shows.
    EXPECT_FALSE(circle.state.place().space);
}

// Plug-ins sections open in the settings pane; one not offered here opens
// "discover", nothing asked opens the "plugins" section, and a plug-in's
// settings id opens the marketplace at it.
TEST(ShellPlaces, PluginsSectionsAndTheirFallBack) {
    ShellScreens screens;
    screens.marketOffered = [](const QString &section) { return section != QLatin1String("mine"); };
    // The page's text is the section it was asked for. The checks below go by the object name
    // instead, which the shell sets.
    screens.pluginsSection = [](QString section, std::optional<QString>, std::optional<QString>,
                                std::optional<QString>) -> QWidget * { return new QLabel(section); };
    ShellWindow w(1000, screens);
    struct Case {
        std::function<void(AppShellState &)> open;
        const char *key;
    };
    // The names join the section and its optional parts with dashes, and an absent part leaves its
    // dash: "plugins-updates---" has none of the three. In the first case "mine" becomes
    // "discover" and "sub1" is kept; in the fourth the "plugin-" prefix is cut off and "notes" is
    // passed on.
    const Case cases[] = {
        {[](AppShellState &s) { s.plugins(QStringLiteral("mine"), {}, {}, QStringLiteral("sub1")); },
         "plugins-discover---sub1"},
        {[](AppShellState &s) { s.plugins(QStringLiteral("updates")); }, "plugins-updates---"},
        {[](AppShellState &s) { s.plugins(); }, "settings-plugins-"},
        {[](AppShellState &s) { s.settings(QStringLiteral("plugin-notes")); }, "plugins-discover-notes--"},
        {[](AppShellState &s) { s.settings(QStringLiteral("plugins"), QStringLiteral("tidy")); },
         "settings-plugins-tidy"},
    };
    // The cases share one window and are not closed in between, so each also has to replace the
    // page of the one before. Whatever the page, the settings list must mark "plugins" as its
    // section.
    for (const Case &c : cases) {
        c.open(w.state);
        w.settle();
        EXPECT_TRUE(w.state.settingsOpen()) << c.key;
        ASSERT_TRUE(w.state.place().page) << c.key;
        EXPECT_EQ(w.state.place().page->objectName().toStdString(), c.key);
        EXPECT_EQ(w.state.place().section.value_or(""), QStringLiteral("plugins")) << c.key;
    }
}

// The Search key puts the focus in the field the list gave, from any place,
// and with no field it is no key of the shell's.
TEST(ShellPlaces, TheSearchKeyFocusesTheListsField) {
    ShellWindow w(1000);
    w.state.settings(QStringLiteral("appearance"));
    w.settle();
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w.state.settingsOpen()); // no field given: nothing happens
    auto *field = new QLineEdit;
    // The field goes into the list's root page, because the list has to come back into view for it
    // to take the focus.
    w.state.listNavigator()->routes().front()->page()->setLayout(new QVBoxLayout);
    w.state.listNavigator()->routes().front()->page()->layout()->addWidget(field);
    w.keys.setSearchFocus(field);
    w.state.go("archive");
    w.settle();
    w.key(Qt::Key_F, Qt::ControlModifier);
    // The key leaves the archive first and then focuses the field, so the user does not end up
    // typing into something hidden behind another place.
    EXPECT_FALSE(w.state.archiveOpen());
    EXPECT_FALSE(w.state.settingsOpen());
    EXPECT_TRUE(field->hasFocus());
}

// Over the list a finger's swipe to the right sends the page back; beside
// the list (a wide window) the same swipe leaves it.
TEST(ShellPlaces, SwipingAPageBackOnlyOverTheList) {
    // Static, so that the touch device is registered once and stays valid for as long as events
    // may refer to it.
    static QPointingDevice *finger = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    auto swipe = [](QWidget *page) {
        auto touch = [&](QEvent::Type type, QPointF at, quint64 ms) {
            const QEventPoint::State state = type == QEvent::TouchBegin ? QEventPoint::State::Pressed
                                             : type == QEvent::TouchEnd ? QEventPoint::State::Released
                                                                        : QEventPoint::State::Updated;
            QTouchEvent e(type, finger, Qt::NoModifier, {QEventPoint(1, state, at, at)});
            // The speed comes from these times and not from the real clock: the last movement
            // covers 140 pixels in 40 ms, which is 3.5 pixels per ms.
            e.setTimestamp(ms);
            QApplication::sendEvent(page, &e);
        };
        touch(QEvent::TouchBegin, {20, 300}, 1000);
        touch(QEvent::TouchUpdate, {120, 302}, 1040);
        touch(QEvent::TouchUpdate, {260, 303}, 1080);
        touch(QEvent::TouchEnd, {260, 303}, 1090); // a fling of 3500 px/s
    };
    // The finger travels 240 pixels, just half of the narrow window, and half alone would not send
    // the page back. It is the speed of the fling that does so there.
    for (int width : {480, 1000}) {
        ShellWindow w(width);
        w.state.go("contacts");
        w.settle();
        // The pane's root page and the contacts page. Sending the page back leaves the root alone.
        ASSERT_EQ(w.state.paneNavigator()->depth(), 2);
        swipe(w.state.paneNavigator()->current()->page());
        w.settle();
        EXPECT_EQ(w.state.paneNavigator()->depth(), width < AppShell::kWideFrom ? 1 : 2) << width;
    }
}

// Mark all as read over the archived chats: the count it marked, nothing,
// or the failure, each told once; the badge is cleared after a success.
TEST(ShellPlaces, MarkingTheArchiveReadToastsTheOutcome) {
    struct Case {
        std::function<QCoro::Task<int>()> read;
        const char *toast;
        int badgeAfter;
    };
    const Case cases[] = {
        {[]() -> QCoro::Task<int> { co_return 3; }, "3 marked as read", 0},
        {[]() -> QCoro::Task<int> { co_return 0; }, "Nothing is unread in Archived", 0},
        {[]() -> QCoro::Task<int> {
             throw std::runtime_error("the phone link is gone");
             // Never reached, but it makes the lambda a coroutine. Without it the body would be an
             // ordinary function that throws while being called, instead of a task that fails when
             // awaited.
             co_return 0;
         },
         "Couldn't mark the archived chats as read: the phone link is gone", 5},
    };
    for (const Case &c : cases) {
        ShellScreens screens;
        screens.readArchived = c.read;
        ShellWindow w(1000, screens);
        w.state.setArchivedUnread(2, 3);
        // The badge is the sum of the two counts, 2 + 3.
        EXPECT_EQ(w.state.archiveBadge(), 5);
        QStringList toasts;
        QObject::connect(&w.state, &AppShellState::toast, &w.state, [&](QString text) { toasts << text; });
        // The failing case must not throw here: the error is caught on the way and told as a
        // toast, with the reason added after the colon.
        stelvane::testing::waitFor(w.state.archiveRead());
        w.settle();
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.toast)});
        // A result of zero is a success too and clears the badge. After a failure the 5 stays,
        // since nothing is known to have been read.
        EXPECT_EQ(w.state.archiveBadge(), c.badgeAfter) << c.toast;
    }
}

} // namespace quorvel::shell

#include "shell_test.moc"
