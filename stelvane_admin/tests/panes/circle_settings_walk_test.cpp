// Circle settings walked by three clients on the project's relay on
// loopback: the owner's page full-window, the admin's in the console's
// circle pane, the member's client following; pressed and typed as a user
// does.

#include "stelvane_admin/panes/circle_pane.h"

#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/field_core.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/paid_circle.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/space_settings_page.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/words.h"
#include "stelvane_view/navigator.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "quorvel_screens/circles/settings/perm_toggle.h"
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::circle_testing::CircleClient;
using quorvel::circle_testing::circlesUntil;
namespace cs = quorvel::circle_settings;

// The shown one of a name: a rebuilt section keeps its old parts until later.
template <typename W = QWidget>
W *shownNamed(QWidget *scope, const QString &key) {
    // A widget counts as visible in Qt when its ancestors are shown as well, so nothing is found
    // in a window not yet shown. With an old and a new part under one name, the hidden old one is
    // passed over and the first visible one is returned.
    for (W *w : scope->findChildren<W *>(key))
        if (w->isVisible())
            return w;
    // Null is an ordinary answer: callers poll until it changes, or use it to ask whether
    // something already stands on the screen.
    return nullptr;
}

// Three clients share one relay, and each has a window of its own. Members are destroyed in
// reverse order, so the windows and the pages in them go before the clients whose circles those
// pages point at, and the clients go before the relay.
class CircleSettingsWalk : public ::testing::Test {
protected:
    // The relay gets its word directory before it starts. A fatal failure here makes the test body
    // be skipped, while TearDown still runs. Clients are left to the tests, since each starts just
    // the ones it needs, after the relay has its url.
    void SetUp() override {
        quorvel::relay::HubOptions o;
        o.directory = words.answer();
        ASSERT_TRUE(relay.start(o));
    }
    void TearDown() override {
        // All three are stopped even where a test started the owner alone, so stop has to accept a
        // client that was not started. They go before the relay, so that no client is left running
        // against a stopped one.
        for (CircleClient *c : {&owner, &admin, &member})
            c->stop();
        relay.stop();
    }

    // Presses what a user presses: a row's pressable part, a pressable, or
    // the widget, in its middle.
    void press(QWidget *scope, const QString &key, Qt::MouseButton button = Qt::LeftButton) {
        // The result of the wait is dropped because w itself tells whether the widget came up.
        // Settling inside the condition lets a section being rebuilt finish, so a name that
        // appears a moment later is still found within five seconds.
        QWidget *w = nullptr;
        circlesUntil([&] {
            settle();
            w = shownNamed(scope, key);
            return w != nullptr;
        }, 5000);
        // A fatal assertion returns from this helper and not from the test that called it, so the
        // test goes on to its next step. When several failures are listed, the first key named
        // here is the one to look at.
        ASSERT_TRUE(w) << key.toStdString();
        // The order of the cases matters: a setting row names its own pressable part, which is
        // taken first. Any other widget that is not a pressable, or a row without such a part,
        // gives way to a pressable found inside it. A widget that is a pressable itself is kept,
        // even if it holds another one.
        if (auto *row = qobject_cast<quorvel::kit::SettingRow *>(w); row && row->pressable())
            w = row->pressable();
        else if (auto *p = w->findChild<brisomar::BrisomarPressable *>(); p && !qobject_cast<brisomar::BrisomarPressable *>(w))
            w = p;
        // The middle is taken from w after it may have been swapped above, so the point lies in
        // the widget that really receives the click.
        QTest::mouseClick(w, button, {}, w->rect().center());
        settle();
    }
    // Types into the words page on top of nav, everything selected first, then Enter.
    void typeWords(QWidget *scope, const QString &text) {
        brisomar::BrisomarFieldCore *field = nullptr;
        ASSERT_TRUE(circlesUntil([&] {
            settle();
            field = shownNamed<brisomar::BrisomarFieldCore>(scope, QStringLiteral("circle-words-field"));
            return field != nullptr;
        }, 5000));
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        // Typing would replace the selection anyway, but with an empty text no key would be sent
        // and the old words would stay; the Backspace clears the field in that case too.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        // Enter hands the words in; what follows from them at the relay may still be under way
        // when this returns, so callers wait for the outcome themselves.
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    // Picks the row of a choice sheet whose words are label.
    void choose(QWidget *scope, const QString &label) {
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(circlesUntil([&] {
            settle();
            // The loop runs to its end, so with several visible sheets the last one found is used.
            for (auto *s : scope->findChildren<quorvel::kit::ChoiceSheet *>())
                if (s->isVisible())
                    sheet = s;
            return sheet != nullptr;
        }, 5000));
        // The labels passed on the way are kept for the failure message, which then shows what the
        // sheet offered instead of the wanted words. The match is exact, so label has to be in the
        // language the sheet speaks at that moment.
        QStringList seen;
        for (brisomar::BrisomarPressable *row : sheet->rows()) {
            seen << row->semanticLabel();
            if (row->semanticLabel() == label) {
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                settle();
                return;
            }
        }
        FAIL() << label.toStdString() << " not in " << seen.join(" | ").toStdString();
    }
    // Both windows are settled whichever one was pressed, because a change made in one is expected
    // to show in the other. The member's window is not included: the step that uses it settles it
    // by itself.
    void settle() {
        ownerUi.settle();
        adminUi.settle();
    }
    // Set by each test from the circle it makes; every client finds its own copy of that circle
    // under this one key.
    QString seed;
    // Declared before the relay, whose options take its answer, so that it is destroyed after the
    // relay. It also counts the claims made, which is how a test can tell that a repeated word
    // sent nothing.
    quorvel::circle_testing::WordDirectory words;
    quorvel::relay_testing::LoopbackRelay relay;
    // The names are part of the checks: a search for "mem" has to find Member Mo, and a role
    // switch is expected to read "Ada hat Helpers". Changing one means changing those
    // expectations.
    CircleClient owner{QStringLiteral("Olive")};
    CircleClient admin{QStringLiteral("Ada")};
    CircleClient member{QStringLiteral("Member Mo")};
    // The windows made with false hold a Navigator that the tests look up and push pages on; the
    // one made with true takes a pane through put.
    testing::PanesWindow ownerUi{false};
    testing::PanesWindow adminUi{true};
    testing::PanesWindow memberUi{false};
};

// One long walk whose steps build on each other: the name given early on is the one in later
// toasts, the ban needs the member still in the circle, and the deletion comes last because
// nothing can follow it. Each change is made on one client and then awaited on another, so moving
// a step means checking the ones after it.
TEST_F(CircleSettingsWalk, OwnerAndAdminChangeTheCircleAndTheOthersFollow) {
    owner.start(relay.url);
    admin.start(relay.url);
    member.start(relay.url);
    auto made = stelvane::testing::waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    ASSERT_TRUE(admin.circles.joinLink(made->link()));
    ASSERT_TRUE(member.circles.joinLink(made->link()));
    // Both directions are awaited: the joiners hold a signed manifest, and the owner has seen each
    // of them join. The grant and the role further down name these ids on the owner's side.
    ASSERT_TRUE(circlesUntil([&] {
        return admin.held(seed) && admin.held(seed)->manifest.isSigned() && member.held(seed) &&
               member.held(seed)->manifest.isSigned() && owner.circles.lastJoinOf(seed, admin.id()) &&
               owner.circles.lastJoinOf(seed, member.id());
    }));
    ASSERT_TRUE(stelvane::testing::waitFor(owner.circles.grantAdmin(*owner.held(seed), admin.id(), true)));
    // The grant was made on the owner's client; the admin's page is built after the admin's own
    // client has learnt of it, so that it opens with the right to edit.
    ASSERT_TRUE(circlesUntil([&] { return admin.circles.canEdit(*admin.held(seed)); }));

    // The owner's settings, full-window over the client's navigator.
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    // The host becomes part of the invite address that the toast shows further down,
    // "quorvel.net/c/book-club".
    os.siteHost = QStringLiteral("quorvel.net");
    QStringList copied;
    // Copied text lands in this list, which lets the link be counted and then compared with what
    // the QR code says.
    os.copy = [&copied](const QString &t) { copied << t; };
    auto *ownerNav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(ownerNav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    // The instant transition puts the page in place without an animation, so presses right after
    // it do not meet a page still on the move.
    ownerNav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false),
                   stelvane::view::Transition::instant());
    // The admin's, in the console's circle pane, made as start-up makes it.
    auto screens = std::make_shared<HostedScreens>();
    // Called when the pane wants its settings page. The services are built anew on each call
    // because they are moved into the page; the lambda captures just the fixture, which outlives
    // the window and its pane.
    screens->circleSettings = [this](const QString &s) -> QWidget * {
        cs::CircleSettingsServices as;
        as.circles = &admin.circles;
        as.siteHost = QStringLiteral("quorvel.net");
        return new quorvel::CircleSettingsPage(s, std::move(as), cs::Section::overview, true);
    };
    adminUi.put(new CirclePane(seed, adminSourcesOf(admin.circles), screens));
    adminUi.show();
    settle();
    QWidget *ownerSide = &ownerUi.window;
    QWidget *adminSide = &adminUi.window;
    // Shows that the pane took its page from the function above; without it the admin's presses
    // would have nothing to land on.
    ASSERT_TRUE(adminSide->findChild<quorvel::CircleSettingsPage *>());

    // Renamed and coloured by the owner: both others follow.
    press(ownerSide, "circle-rename");
    typeWords(ownerSide, "Tea house");
    press(ownerSide, "circle-hue-indigo");
    // Name and hue are asked for together on each client, so the later colour change must not have
    // brought the old name back.
    ASSERT_TRUE(circlesUntil([&] {
        for (const CircleClient *c : {&admin, &member})
            if (c->held(seed)->manifest.name != u"Tea house" || c->held(seed)->manifest.hue != u"indigo")
                return false;
        return true;
    })) << owner.held(seed)->manifest.name.toStdString() << " " << owner.held(seed)->manifest.hue.toStdString() << " / "
        << admin.held(seed)->manifest.name.toStdString() << " " << admin.held(seed)->manifest.hue.toStdString();
    // The manifest reaching the admin's client says nothing of the screen, so the label itself is
    // looked for. Settling within the condition gives the page the chance to rebuild between two
    // looks.
    ASSERT_TRUE(circlesUntil([&] {
        settle();
        for (auto *l : adminSide->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == u"Tea house")
                return true;
        return false;
    })) << "the admin's pane shows the new name";

    // The invite word: claimed once at the relay; the same word again sends nothing.
    press(ownerSide, "circle-settings-tab-invite-press");
    press(ownerSide, "circle-word-choose");
    typeWords(ownerSide, "Book Club");
    // The claim goes to the relay and back, so the toast is awaited. The count in the message
    // tells a claim that was not sent from one that was sent but not confirmed.
    ASSERT_TRUE(circlesUntil([&] { return ownerUi.lastToast() == u"quorvel.net/c/book-club is Tea house's now"; }))
        << ownerUi.lastToast().toStdString() << " / claims " << words.claims;
    EXPECT_EQ(words.claims, 1);
    ASSERT_TRUE(circlesUntil([&] { return member.held(seed)->manifest.inviteWord() == u"book-club"; }));
    press(ownerSide, "circle-word-choose");
    // "Book Club" and "book club" both come down to the word "book-club", which the circle already
    // has, so the count of claims has to stay at 1.
    typeWords(ownerSide, "book club");
    // That nothing is sent cannot be waited for, so the count is watched for a full second
    // instead; a claim that arrives within it fails the check.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return words.claims > 1; }, 1000));
    // The QR code reads back as the copied link.
    press(ownerSide, "circle-copy-link");
    // Exactly one entry: the link was copied once, and the invite word steps before it copied
    // nothing.
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied[0].contains("/join/#c.")) << copied[0].toStdString();
    press(ownerSide, "circle-qr");
    // Reading the picture back needs the zbarimg program. Where it is not installed this part is
    // passed over and the rest of the walk still runs.
    if (const QString zbar = QStandardPaths::findExecutable("zbarimg"); !zbar.isEmpty()) {
        QWidget *code = shownNamed(ownerSide, "circle-qr-code");
        ASSERT_TRUE(code);
        // The image has four pixels for each one of the widget in both directions, and the ratio
        // below makes the widget draw at that finer scale: a code 200 wide becomes 800 pixels
        // wide, with sharp edges for the reader. The white fill stands wherever the widget paints
        // nothing.
        QImage shot(code->size() * 4, QImage::Format_ARGB32);
        shot.setDevicePixelRatio(4);
        shot.fill(Qt::white);
        code->render(&shot);
        QTemporaryDir dir;
        ASSERT_TRUE(shot.save(dir.filePath("qr.png")));
        QProcess read;
        read.start(zbar, {"--raw", "-q", dir.filePath("qr.png")});
        ASSERT_TRUE(read.waitForFinished(20000));
        // The program ends its output with a line break, which trimmed takes off before the
        // comparison with the copied link.
        EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), copied[0]);
    }

    // A role "Helpers", switched on for the member: everyone lists them under it, in blue.
    press(ownerSide, "circle-settings-tab-roles-press");
    press(ownerSide, "circle-role-new");
    typeWords(ownerSide, "Helpers");
    // A count of 1 after the first role is made shows that everyone's built-in role is not counted
    // in roles().
    ASSERT_TRUE(circlesUntil([&] { return owner.held(seed)->manifest.roles().size() == 1; }));
    // A copy, so that its id stays at hand for the keys below while the manifest goes on changing.
    const quorvel::CircleRole helpers = owner.held(seed)->manifest.roles()[0];
    EXPECT_EQ(helpers.name, "Helpers");
    EXPECT_EQ(helpers.hue, "blue");
    // The row is pressed just when the editor of the new role is not already open, since naming
    // the role may have opened it.
    if (!shownNamed(ownerSide, "role-editor-" + helpers.id))
        press(ownerSide, "circle-role-" + helpers.id);
    auto *tabs = shownNamed<brisomar::BrisomarSegmentedControl>(ownerSide, "role-tabs");
    ASSERT_TRUE(tabs);
    QWidget *membersTab = tabs->segment(2); // Display, Permissions, Members
    ASSERT_TRUE(membersTab);
    QTest::mouseClick(membersTab, Qt::LeftButton, {}, membersTab->rect().center());
    settle();
    press(ownerSide, "role-holder-" + member.id());
    // Asked on the two clients that did not make the change. The hue is checked on the person and
    // not on the role: the member's name has to take its colour from the one role held.
    ASSERT_TRUE(circlesUntil([&] {
        for (const CircleClient *c : {&admin, &member}) {
            const auto held = c->held(seed)->manifest.rolesOf(member.id());
            if (held.size() != 1 || held[0].name != u"Helpers")
                return false;
            if (c->held(seed)->manifest.nameHueOf(member.id()) != u"blue")
                return false;
        }
        return true;
    }));

    // The admin: General's Write for everyone crossed out, slow mode 30 seconds.
    const quorvel::CircleSpace general = *std::find_if(owner.held(seed)->manifest.spaces.begin(),
                                                       owner.held(seed)->manifest.spaces.end(),
                                                       [](const quorvel::CircleSpace &s) { return s.name == u"General"; });
    press(adminSide, "circle-settings-tab-spaces-press");
    press(adminSide, "circle-settings-space-" + general.id);
    {
        // The row is looked for by the letter of the write permission, and kept in row because the
        // cross has to be found inside this very row: other permission rows have a cross of the
        // same name.
        QWidget *row = nullptr;
        ASSERT_TRUE(circlesUntil([&] {
            settle();
            row = shownNamed(adminSide, "space-perm-" + QString(quorvel::CirclePerms::letter(quorvel::CirclePerm::write)));
            return row != nullptr;
        }, 5000));
        auto *cross = row->findChild<brisomar::BrisomarPressable *>("perm-deny");
        ASSERT_TRUE(cross);
        QTest::mouseClick(cross, Qt::LeftButton, {}, cross->rect().center());
        settle();
    }
    press(adminSide, "space-slow");
    // The choice is built with the same label function the checks further down use, so the test
    // does not fix how 30 seconds are worded.
    choose(adminSide, "One message every " + quorvel::slowModeLabel(30));
    // Read from the member's client, which shows that it accepts an edit made by the admin and not
    // just by the owner. The circle and the space are looked up anew at each try, and the space
    // may be missing in between, hence the test of s.
    ASSERT_TRUE(circlesUntil([&] {
        const quorvel::Circle &c = *member.held(seed);
        const quorvel::CircleSpace *s = c.space(general.id);
        return s && quorvel::slowModeOf(*s) == 30 && !member.circles.permsIn(c, member.id(), general.id).has(quorvel::CirclePerm::write);
    })) << "the member may no longer post in General, and waits 30 s";
    // The member's space screen, once in, says so: no field while the cross
    // stands; with Write back to the circle's word, the 30 s slow mode.
    {
        const quorvel::Circle &c = *member.held(seed);
        // The channel is copied out here and serves the room, the screen and the later question
        // whether the member may post.
        const quorvel::VoiceChannel hall = c.channelOf(*c.space(general.id));
        // The member's own room, on their relay link, not opened.
        quorvel::HangoutRoom room(hall, member.name, std::make_shared<quorvel::HubVoiceRoute>(member.hub(), member.signer),
                                  member.signer);
        quorvel::hangout_screen::SpaceServices ms;
        ms.circles = &member.circles;
        memberUi.show();
        auto *memberNav = memberUi.window.findChild<stelvane::view::Navigator *>();
        ASSERT_TRUE(memberNav);
        // Watched through a QPointer because popping the page later may delete it; the pointer
        // then turns null by itself.
        QPointer<QWidget> page = new quorvel::hangout_screen::HangoutScreen(ms, hall, &room);
        memberNav->push(page, stelvane::view::Transition::instant());
        memberUi.settle();
        auto *composer = page->findChild<quorvel::hangout_screen::SpaceComposer *>();
        ASSERT_TRUE(composer);
        // A line that is absent or hidden gives an empty string, so isEmpty below means that the
        // notice is gone from the screen. The member's window is settled first, since the
        // fixture's settle leaves it out.
        const auto shownWords = [&](const char *key) {
            memberUi.settle();
            auto *line = shownNamed<QLabel>(page, key);
            return line ? line->text() : QString();
        };
        EXPECT_EQ(shownWords("space-role-cant-write"), "Your role can't send messages here.");
        // Visibility is asked relative to the page, so the answer concerns the composer's own
        // hiding and not whether the window is on the screen.
        EXPECT_FALSE(composer->field()->isVisibleTo(page));
        {
            // The admin's page still stands on this space, so the row is taken at once without a
            // wait. Pressing inherit removes the cross instead of allowing outright: the space
            // then follows what the circle says.
            QWidget *row = shownNamed(adminSide, "space-perm-" + QString(quorvel::CirclePerms::letter(quorvel::CirclePerm::write)));
            ASSERT_TRUE(row);
            auto *inherit = row->findChild<brisomar::BrisomarPressable *>("perm-inherit");
            ASSERT_TRUE(inherit);
            QTest::mouseClick(inherit, Qt::LeftButton, {}, inherit->rect().center());
            settle();
        }
        // The model and the screen are awaited together: the member may post again, and the open
        // screen has dropped its notice without being opened anew.
        ASSERT_TRUE(circlesUntil([&] {
            return member.circles.mayPostIn(hall, member.id()) && shownWords("space-role-cant-write").isEmpty();
        }));
        EXPECT_TRUE(composer->field()->isVisibleTo(page));
        auto *slow = shownNamed(page, "slow-mode-on");
        ASSERT_TRUE(slow);
        EXPECT_EQ(slow->findChild<QLabel *>("words")->text(), "Slow mode: one message every " + quorvel::slowModeLabel(30));
        memberNav->maybePop();
        memberUi.settle();
        // The page holds a pointer to room, a local of this block, so it has to be gone before the
        // block ends. If the pop already deleted it, the QPointer is null and deleting null does
        // nothing.
        delete page.data();
    }

    // The admin renews the key: both others on the new epoch.
    ASSERT_TRUE(circlesUntil([&] { return owner.room(seed) && owner.room(seed)->inboxes().size() >= 2; }));
    // A client without a key counts as -1, below any epoch from 0 up, so a comparison with it
    // works before the first key exists: with -1 before, an epoch of 0 already counts as newer.
    const auto epochOf = [&](const CircleClient &c) {
        auto k = c.circles.keys()->current(seed);
        return k ? k->e : -1;
    };
    // Taken before the press; read afterwards it could already be the new epoch, and the wait
    // below would then ask for one more.
    const auto before = epochOf(admin);
    press(adminSide, "circle-settings-tab-overview-press");
    press(adminSide, "circle-renew-key");
    ASSERT_TRUE(circlesUntil([&] { return adminUi.lastToast() == u"Tea house has a new key"; }));
    // The owner has to move past the old epoch and the member has to reach the same one as the
    // owner; a newer but different epoch would not do.
    ASSERT_TRUE(circlesUntil([&] { return epochOf(owner) > before && epochOf(member) == epochOf(owner); }));

    // The admin bans the member found by a search for "mem"; the owner unbans.
    press(adminSide, "circle-settings-tab-members-press");
    {
        // typeWords is not used here, as it looks for another field and ends with Enter; this
        // search narrows the list while the letters are typed.
        auto *field = shownNamed<brisomar::BrisomarFieldCore>(adminSide, "circle-members-search");
        ASSERT_TRUE(field);
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(field->lineEdit(), "mem");
        settle();
    }
    // The member's name as the admin's client knows it.
    press(adminSide, "circle-person-" + member.id());
    press(adminSide, "person-ban");
    // The row of the sheet carries the name as the admin's client shows it, so it is looked up
    // there. If the person were not found the label would end after "Ban ", and choose would fail
    // with a list of what was offered.
    choose(adminSide, "Ban " + [&] {
        for (const quorvel::CirclePerson &p : quorvel::circlePeople(admin.circles, *admin.held(seed)))
            if (p.id == member.id())
                return p.name;
        return QString();
    }());
    ASSERT_TRUE(circlesUntil([&] { return adminUi.lastToast().endsWith(" was banned"); })) << adminUi.lastToast().toStdString();
    // The toast speaks for the admin's side; this shows that the ban reached the owner, whose list
    // of banned people is pressed next.
    ASSERT_TRUE(circlesUntil([&] { return owner.held(seed)->manifest.removed().contains(member.id()); }));
    press(ownerSide, "circle-settings-tab-members-press");
    press(ownerSide, "circle-banned-" + member.id());
    ASSERT_TRUE(circlesUntil([&] { return ownerUi.lastToast() == u"Unbanned"; }));
    // The owner's manifest is asked as well as the toast: the id has to be out of the removed
    // list.
    ASSERT_TRUE(circlesUntil([&] { return !owner.held(seed)->manifest.removed().contains(member.id()); }));

    // The owner deletes with one removal refused: the circle is kept.
    {
        cs::DeleteSteps steps = cs::DeleteSteps::on(&owner.circles);
        // The true removal is kept aside, so that the replacement below can refuse one call and
        // pass the others on.
        auto real = steps.removeSpace;
        bool refused = false;
        // The first call answers false without removing anything, and every later one goes to the
        // true step. A coroutine lambda reads its captures from the lambda object, which has to
        // outlive the tasks it starts; the circle and the space are taken by value and so live in
        // the coroutine itself.
        steps.removeSpace = [&refused, real](quorvel::Circle c, QString space) -> QCoro::Task<bool> {
            if (!refused) {
                refused = true;
                co_return false;
            }
            auto t = real(std::move(c), std::move(space));
            co_return co_await std::move(t);
        };
        stelvane::testing::waitFor(cs::deleteWith(QPointer<QWidget>(ownerNav), os, *owner.held(seed), steps));
        // The 1 is the single refused removal. Since a space is left, the circle has to be kept,
        // which the next check asks.
        EXPECT_EQ(ownerUi.lastToast(), "Couldn't delete 1 of Tea house's spaces");
        EXPECT_TRUE(owner.held(seed));
    }
    // This time through the page and with the true steps, so no removal is refused and the
    // deletion goes through.
    press(ownerSide, "circle-delete-press");
    choose(ownerSide, "Delete circle");
    ASSERT_TRUE(circlesUntil([&] { return ownerUi.lastToast() == u"Tea house deleted"; }));
    EXPECT_FALSE(owner.held(seed));
    // The owner's client no longer holds the circle, while the admin's still does and sees it
    // emptied of its spaces.
    ASSERT_TRUE(circlesUntil([&] { return admin.held(seed) && admin.held(seed)->manifest.spaces.empty(); }))
        << "the admin sees the circle without spaces";
}


// A role's name holds at most 40 characters, as every member's device reads
// it: a longer name typed is cut there, and the role and its holder stay.
TEST_F(CircleSettingsWalk, ARoleRenamedPastFortyCharactersKeepsTheRoleAndItsHolder) {
    using stelvane::testing::waitFor;
    owner.start(relay.url);
    member.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    ASSERT_TRUE(member.circles.joinLink(made->link()));
    ASSERT_TRUE(circlesUntil([&] { return member.held(seed) && member.held(seed)->manifest.isSigned(); }));
    const quorvel::CircleRole helpers = quorvel::CircleRole::make(QStringLiteral("Helpers"), QStringLiteral("blue"));
    // The circle is asked of the client again for each edit, so that every change starts from the
    // latest state and not from a copy taken before the previous one.
    ASSERT_TRUE(waitFor(owner.circles.saveRole(*owner.held(seed), helpers)));
    // The role is created and given through the service, so that the only thing done by hand in
    // this test is the renaming.
    ASSERT_TRUE(waitFor(owner.circles.setRolesOf(*owner.held(seed), member.id(), {helpers.id})));
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *ownerNav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(ownerNav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    ownerNav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false),
                   stelvane::view::Transition::instant());
    settle();
    QWidget *ownerSide = &ownerUi.window;
    press(ownerSide, "circle-settings-tab-roles-press");
    if (!shownNamed(ownerSide, "role-editor-" + helpers.id))
        press(ownerSide, "circle-role-" + helpers.id);
    press(ownerSide, "role-rename");
    const QString typed = QStringLiteral("Helpers of the tea house and its gardens!"); // 41 characters
    // Guards the test itself: were the words shortened to 40 or fewer, nothing would be cut and
    // the test would prove nothing.
    ASSERT_EQ(typed.size(), 41);
    typeWords(ownerSide, typed);
    // Searches the roles the member holds and not the circle's list, so one question covers the
    // name, the role and its holder. The cut at 40 drops just the exclamation mark: the name ends
    // in "gardens".
    const auto renamedOn = [&](const CircleClient &c) {
        for (const quorvel::CircleRole &r : c.held(seed)->manifest.rolesOf(member.id()))
            if (r.id == helpers.id)
                return r.name == typed.left(40);
        return false;
    };
    EXPECT_TRUE(circlesUntil([&] { return renamedOn(owner) && renamedOn(member); }))
        << "roles held: " << owner.held(seed)->manifest.roles().size();
    // Asked of the service directly, a longer name is refused and the role stays.
    quorvel::CircleRole longer = helpers;
    // Where the field cuts a long name, the service refuses it: one character over gives false.
    // The copy keeps the id of the saved role, so this is a change to that role, and its name has
    // to remain the one typed before.
    longer.name = QString(41, u'h');
    EXPECT_FALSE(waitFor(owner.circles.saveRole(*owner.held(seed), longer)));
    EXPECT_TRUE(renamedOn(owner));
}

// A manager whose highest role is the third drags the sixth role to the
// second place: the circle model refuses it, and the toast says so in the
// language in use.
// A space's permission toggle says its segments and what it sets in the
// language in use.
TEST_F(CircleSettingsWalk, ASpacePermissionsToggleSpeaksTheLanguageInUse) {
    using stelvane::testing::waitFor;
    // The translator is set while this object lives and cleared by its destructor, so a fatal
    // assertion that leaves the test early does not carry German words into the next one. It
    // stands before the page is built, so that labels made in the constructor are translated too.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{{QStringLiteral("Deny"), QStringLiteral("Verweigern")},
                                                            {QStringLiteral("Allow"), QStringLiteral("Erlauben")},
                                                            {QStringLiteral("{permission} for {role}"), QStringLiteral("{permission} für {role}")},
                                                            {QStringLiteral("Write"), QStringLiteral("Schreiben")},
                                                            {QStringLiteral("everyone"), QStringLiteral("alle")}};
                // A text without an entry comes back unchanged, so words left out of the table
                // stay English on the page.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table;
    owner.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    const quorvel::CircleSpace general = *std::find_if(owner.held(seed)->manifest.spaces.begin(),
                                                       owner.held(seed)->manifest.spaces.end(),
                                                       [](const quorvel::CircleSpace &s) { return s.name == u"General"; });
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *nav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(nav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    nav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false), stelvane::view::Transition::instant());
    settle();
    QWidget *side = &ownerUi.window;
    press(side, "circle-settings-tab-spaces-press");
    press(side, "circle-settings-space-" + general.id);
    QWidget *row = nullptr;
    ASSERT_TRUE(circlesUntil([&] {
        settle();
        row = shownNamed(side, "space-perm-" + QString(quorvel::CirclePerms::letter(quorvel::CirclePerm::write)));
        return row != nullptr;
    }, 5000));
    auto *toggle = row->findChild<quorvel::PermTriToggle *>();
    ASSERT_TRUE(toggle);
    // The pattern is looked up with its placeholders still in it, and the parts are looked up on
    // their own: "Write" gives "Schreiben", "everyone" gives "alle", and filled into "{permission}
    // für {role}" they make this label.
    EXPECT_EQ(toggle->label(), QStringLiteral("Schreiben für alle"));
    auto *cross = row->findChild<brisomar::BrisomarPressable *>("perm-deny");
    ASSERT_TRUE(cross);
    // The segment puts its own word before the toggle's whole label, so a reader of the cross
    // hears what is denied and to whom.
    EXPECT_EQ(cross->semanticLabel(), QStringLiteral("Verweigern, Schreiben für alle"));
}

// The members tab, a person's roles, everyone's role editor and a space
// deleted under its settings say their words in the language in use, names
// filled in after the look-up.
TEST_F(CircleSettingsWalk, RolesMembersAndAGoneSpaceSpeakTheLanguageInUse) {
    using stelvane::testing::waitFor;
    // As a guard it works like the table of the test before. The keys are whole sentences and have
    // to match the page's English to the letter; a changed sentence falls back to English and the
    // check for its German words fails.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Press someone to give them roles or take roles away."),
                     QStringLiteral("Drück jemanden, um Rollen zu geben oder zu nehmen.")},
                    {QStringLiteral("Nothing more than everyone"), QStringLiteral("Nicht mehr als alle")},
                    {QStringLiteral("{name} has {role}"), QStringLiteral("{name} hat {role}")},
                    {QStringLiteral("Everyone in the circle, under every role"),
                     QStringLiteral("Alle im Kreis, unter jeder Rolle")},
                    {QStringLiteral("This space is gone."), QStringLiteral("Diesen Raum gibt es nicht mehr.")},
                    {QStringLiteral("More for {name}"), QStringLiteral("Mehr zu {name}")},
                    {QStringLiteral("Drag {name} to move it"), QStringLiteral("{name} ziehen, um sie zu verschieben")},
                    {QStringLiteral("Roles · {count}"), QStringLiteral("Rollen · {count}")},
                    {QStringLiteral("No one matches \"{query}\""), QStringLiteral("Niemand passt zu \"{query}\"")},
                    {QStringLiteral("Delete {name}? Whoever has it loses what it gave, and every space forgets what it "
                                    "said of it."),
                     QStringLiteral("{name} löschen? Wer sie hat, verliert, was sie gab.")}};
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table;
    owner.start(relay.url);
    admin.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    ASSERT_TRUE(admin.circles.joinLink(made->link()));
    // The owner has to have seen the admin join, because the owner's members tab is where this
    // person is pressed below.
    ASSERT_TRUE(circlesUntil([&] {
        return admin.held(seed) && admin.held(seed)->manifest.isSigned() && owner.circles.lastJoinOf(seed, admin.id());
    }));
    // The role is made but given to nobody; the checks of the switch, the drag handle and the
    // count of roles all rest on this single one.
    ASSERT_TRUE(waitFor(owner.circles.saveRole(*owner.held(seed),
                                               quorvel::CircleRole::make(QStringLiteral("Helpers"), QStringLiteral("blue")))));
    const quorvel::CircleSpace general = *std::find_if(owner.held(seed)->manifest.spaces.begin(),
                                                       owner.held(seed)->manifest.spaces.end(),
                                                       [](const quorvel::CircleSpace &s) { return s.name == u"General"; });
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *nav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(nav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    nav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false), stelvane::view::Transition::instant());
    settle();
    QWidget *side = &ownerUi.window;
    // Every shown label's words and every shown pressable's label.
    auto shownWords = [&] {
        QStringList out;
        for (QLabel *l : side->findChildren<QLabel *>())
            if (l->isVisible())
                out << l->text();
        for (brisomar::BrisomarPressable *p : side->findChildren<brisomar::BrisomarPressable *>())
            if (p->isVisible())
                out << p->semanticLabel();
        return out;
    };
    auto shows = [&](const QString &words) {
        return circlesUntil([&] {
            settle();
            // The list is searched for a whole entry, so a label that merely contains the words
            // does not count.
            return shownWords().contains(words);
        }, 5000);
    };
    press(side, "circle-settings-tab-members-press");
    EXPECT_TRUE(shows(QStringLiteral("Drück jemanden, um Rollen zu geben oder zu nehmen.")))
        << shownWords().join(u'|').toStdString();
    {
        auto *field = shownNamed<brisomar::BrisomarFieldCore>(side, "circle-members-search");
        ASSERT_TRUE(field);
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        // Neither Olive nor Ada has "zz" in it, so the list comes up empty and its notice has to
        // show the query inside the translated sentence.
        QTest::keyClicks(field->lineEdit(), "zz");
        EXPECT_TRUE(shows(QStringLiteral("Niemand passt zu \"zz\""))) << shownWords().join(u'|').toStdString();
        // The search is emptied again, or the admin's row would stay filtered out and the next
        // press would not find it.
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        settle();
    }
    press(side, "circle-person-" + admin.id());
    EXPECT_TRUE(shows(QStringLiteral("Nicht mehr als alle"))) << shownWords().join(u'|').toStdString();
    // The words name what the switch stands for and not its state: Ada has not been given the
    // role. The wait above has already brought this person's page up, so one look is enough.
    EXPECT_TRUE(shownWords().contains(QStringLiteral("Ada hat Helpers"))) << shownWords().join(u'|').toStdString();
    press(side, "circle-settings-tab-roles-press");
    const quorvel::CircleRole helpers = owner.held(seed)->manifest.roles()[0];
    quorvel::kit::SettingRow *ladderRow = nullptr;
    // The row is not enough by itself: its handle is awaited too, as the next check reads the
    // handle's name.
    ASSERT_TRUE(circlesUntil([&] {
        settle();
        ladderRow = shownNamed<quorvel::kit::SettingRow>(side, "circle-role-" + helpers.id);
        return ladderRow && ladderRow->chip();
    }, 5000));
    EXPECT_EQ(ladderRow->chip()->accessibleName(), QStringLiteral("Helpers ziehen, um sie zu verschieben"));
    QWidget *more = shownNamed(side, "circle-role-menu-" + helpers.id);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->accessibleName(), QStringLiteral("Mehr zu Helpers"));
    const QStringList rolesWords = shownWords();
    // Compared without regard to case, so a heading shown in capitals passes too. The 1 counts
    // Helpers alone; everyone's role is not in it.
    EXPECT_TRUE(std::any_of(rolesWords.begin(), rolesWords.end(), [](const QString &w) {
        return w.compare(QStringLiteral("Rollen · 1"), Qt::CaseInsensitive) == 0;
    })) << rolesWords.join(u'|').toStdString();
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    settle();
    // "Delete role" has no entry in the table, so it stays English and is chosen by its English
    // words.
    choose(side, QStringLiteral("Delete role"));
    EXPECT_TRUE(shows(QStringLiteral("Helpers löschen? Wer sie hat, verliert, was sie gab.")))
        << shownWords().join(u'|').toStdString();
    // Escape closes the question without an answer, and the check after it makes sure that this
    // did not delete the role.
    for (auto *sheet : side->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisible())
            QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(owner.held(seed)->manifest.roles().size() == 1) << "the role stays";
    press(side, "circle-role-everyone");
    EXPECT_TRUE(shows(QStringLiteral("Alle im Kreis, unter jeder Rolle"))) << shownWords().join(u'|').toStdString();
    // The space's own settings page, as its menu opens it.
    nav->push(new quorvel::SpaceSettingsPage(seed, general.id, os), stelvane::view::Transition::instant());
    settle();
    // Removed through the service while the space's page is open, so the page has to notice the
    // loss by itself.
    ASSERT_TRUE(waitFor(owner.circles.removeSpace(*owner.held(seed), general.id)));
    EXPECT_TRUE(shows(QStringLiteral("Diesen Raum gibt es nicht mehr."))) << shownWords().join(u'|').toStdString();
}

TEST_F(CircleSettingsWalk, ARefusedRoleMoveIsToldInTheLanguageInUse) {
    using stelvane::testing::waitFor;
    const QString german = QStringLiteral("Du kannst nur Rollen unter deiner eigenen höchsten Rolle verschieben.");
    struct Table {
        // The sentence is copied into the translator, which therefore does not depend on the
        // test's local string. Just this one text is translated; everything else passes through
        // unchanged.
        explicit Table(QString to) {
            stelvane::words::setTranslator([to](const QString &text) {
                return text == u"You can only move roles under your own highest role." ? to : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table(german);
    owner.start(relay.url);
    admin.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    ASSERT_TRUE(admin.circles.joinLink(made->link()));
    ASSERT_TRUE(circlesUntil([&] {
        return admin.held(seed) && admin.held(seed)->manifest.isSigned() && owner.circles.lastJoinOf(seed, admin.id());
    }));
    // Six roles, so that there is room for a target above the manager's own role and a dragged one
    // well below it.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(waitFor(owner.circles.saveRole(
            *owner.held(seed), quorvel::CircleRole::make(QStringLiteral("Role %1").arg(i), QStringLiteral("blue")))));
    // Read back from the manifest instead of assumed from the order of making. The copy keeps its
    // id, so saving it with the right to manage roles changes the role in place.
    quorvel::CircleRole third = owner.held(seed)->manifest.roles()[2];
    third.perms = quorvel::CirclePerms{quorvel::CirclePerm::roles};
    ASSERT_TRUE(waitFor(owner.circles.saveRole(*owner.held(seed), third)));
    ASSERT_TRUE(waitFor(owner.circles.setRolesOf(*owner.held(seed), admin.id(), {third.id})));
    // Taken after the last change, as the order the refused drag has to leave untouched.
    const std::vector<quorvel::CircleRole> order = owner.held(seed)->manifest.roles();
    // The page is built on the admin's client, so that client has to know all six roles and its
    // own right to move them first.
    ASSERT_TRUE(circlesUntil([&] {
        return admin.held(seed)->manifest.roles().size() == 6 && admin.circles.can(*admin.held(seed), quorvel::CirclePerm::roles);
    }));
    // The manager's settings, full-window over the client's navigator.
    cs::CircleSettingsServices as;
    as.circles = &admin.circles;
    // The admin's page is pushed in the owner's window, since that one has a Navigator; this is
    // why the toast is read from ownerUi below.
    auto *nav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(nav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    nav->push(new quorvel::CircleSettingsPage(seed, as, cs::Section::overview, false), stelvane::view::Transition::instant());
    settle();
    QWidget *side = &ownerUi.window;
    press(side, "circle-settings-tab-roles-press");
    quorvel::kit::SettingRow *sixth = nullptr;
    ASSERT_TRUE(circlesUntil([&] {
        settle();
        sixth = shownNamed<quorvel::kit::SettingRow>(side, "circle-role-" + order[5].id);
        return sixth && sixth->chip();
    }, 5000));
    QWidget *grip = sixth->chip();
    const QPoint at = grip->rect().center();
    // The sixth role is at index 5, and four row heights up lead to index 1, the second place.
    // That lies above the manager's own role at index 2, which is what the model has to refuse.
    const QPointF to = QPointF(at) + QPointF(0, -4 * sixth->height());
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // The event is built by hand so that it says the left button is held during the move: no
    // button caused it, but the left one is down. The press and the release around it complete the
    // drag.
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, to.toPoint());
    EXPECT_TRUE(circlesUntil([&] {
        settle();
        return ownerUi.lastToast() == german;
    }, 5000)) << ownerUi.lastToast().toStdString();
    // The owner's order is asked as well: the second place still belongs to the role that had it.
    EXPECT_EQ(owner.held(seed)->manifest.roles()[1].id, order[1].id);
}

// The owner's ladder: each role's handle stands bare at the row's start,
// the role's dot before its name; pressed and dragged with the pointer, the
// handle moves the role.
TEST_F(CircleSettingsWalk, TheOwnerDragsARoleByItsHandleWithThePointer) {
    using stelvane::testing::waitFor;
    owner.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(waitFor(owner.circles.saveRole(
            *owner.held(seed), quorvel::CircleRole::make(QStringLiteral("Role %1").arg(i), QStringLiteral("green")))));
    // The order before the drag, from which the role to move and the row to look for are taken.
    const std::vector<quorvel::CircleRole> order = owner.held(seed)->manifest.roles();
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *nav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(nav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    nav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false), stelvane::view::Transition::instant());
    settle();
    QWidget *side = &ownerUi.window;
    press(side, "circle-settings-tab-roles-press");
    quorvel::kit::SettingRow *third = nullptr;
    // A width above zero shows that the handle has been laid out; the points of the drag are
    // worked out from its place and the row's height, which mean nothing before that.
    ASSERT_TRUE(circlesUntil([&] {
        settle();
        third = shownNamed<quorvel::kit::SettingRow>(side, "circle-role-" + order[2].id);
        return third && third->chip() && third->chip()->width() > 0;
    }, 5000));
    // The cast gives null if the handle is wrapped in another widget, so this alone proves that
    // the icon stands bare.
    auto *grip = qobject_cast<brisomar::AppIcon *>(third->chip());
    ASSERT_TRUE(grip) << "the handle is not a bare icon";
    EXPECT_TRUE(grip->icon() == stelvane::icons::lucide::gripVertical);
    EXPECT_EQ(grip->sizeHint(), QSize(18, 18));
    QWidget *dot = third->findChild<QWidget *>(QStringLiteral("role-dot"));
    ASSERT_TRUE(dot);
    // The three parts may have different parents, so their left edges are all mapped into the row
    // before they are compared. From left to right they have to be handle, dot and name.
    const auto xIn = [&](const QWidget *w) { return w->mapTo(third, QPoint(0, 0)).x(); };
    EXPECT_LT(xIn(grip), xIn(dot));
    EXPECT_LT(xIn(dot), xIn(third->titleLabel())) << "the dot stands after the name";
    // Pressed, moved two rows up and let go, through the window as a pointer does.
    QWindow *window = ownerUi.window.windowHandle();
    ASSERT_TRUE(window);
    const QPoint from = grip->mapTo(&ownerUi.window, grip->rect().center());
    // From the third row, index 2, two row heights up lead to index 0, so the role has to end at
    // the top. The stop one row up makes it a drag in steps instead of a single jump.
    const QPoint to = from - QPoint(0, 2 * third->height());
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from - QPoint(0, third->height()));
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_TRUE(circlesUntil([&] {
        settle();
        return owner.held(seed)->manifest.roles()[0].id == order[2].id;
    }, 5000)) << "the role stayed where it was";
}

// A circle so full that the new key's number no longer fits its manifest:
// the key is still renewed and handed out, and the owner is told so.
TEST_F(CircleSettingsWalk, RenewingTheKeyOfAFullCircleSaysItWasRenewed) {
    using stelvane::testing::waitFor;
    owner.start(relay.url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    // Measures the manifest in bytes as it is dumped inside its small envelope. The test fills it
    // with plain ASCII letters, so that one more character means one more byte.
    const auto packet = [&] {
        stelvane::Json m = stelvane::Json::object();
        m["t"] = "circle";
        m["m"] = owner.held(seed)->manifest.toJson();
        return qint64(stelvane::dumpJson(m).size());
    };
    // The two pictures give 50000 characters at once, which leaves far fewer spaces to add in the
    // loop below.
    quorvel::Circles::Edit big;
    big.picture = QString(24000, u'p');
    big.banner = QString(26000, u'b');
    ASSERT_TRUE(waitFor(owner.circles.edit(*owner.held(seed), big)));
    // Each round adds a space whose name is its number and 97 letters, so names differ and the
    // size grows in small steps until it reaches 59000. The steps have to stay small enough not to
    // pass 59997.
    for (int i = 0; packet() < 59000; ++i)
        ASSERT_TRUE(waitFor(owner.circles.addSpace(*owner.held(seed), QString::number(i) + QString(97, u's'),
                                                   stelvane::Json::object(), quorvel::SpaceKind(quorvel::SpaceKind::Text))));
    // A welcome of one letter comes first, so that its key and quotes are already in the measured
    // size and each further letter adds just itself.
    ASSERT_TRUE(waitFor(owner.circles.setWelcome(*owner.held(seed), std::nullopt, QStringLiteral("x"))));
    // Filled to 59997 bytes: the key's number, 7 more, would not fit.
    const qint64 room = 59997 - packet();
    ASSERT_GE(room, 0);
    // The new text replaces the single x, hence the one more. Measured at 59400, room is 597 and
    // 598 letters are set, which adds 597 and gives 59997. The check after it makes sure the sum
    // is exact.
    ASSERT_TRUE(waitFor(owner.circles.setWelcome(*owner.held(seed), std::nullopt, QString(int(room) + 1, u'x'))));
    ASSERT_EQ(packet(), 59997);

    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *ownerNav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(ownerNav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    ownerNav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false),
                   stelvane::view::Transition::instant());
    settle();
    press(&ownerUi.window, "circle-renew-key");
    // Waits for any toast at all and compares its words afterwards, so that a different message is
    // shown in the failure instead of ending in a timeout.
    ASSERT_TRUE(circlesUntil([&] { return !ownerUi.lastToast().isEmpty(); }));
    EXPECT_EQ(ownerUi.lastToast().toStdString(), "Tea club has a new key");
    ASSERT_TRUE(owner.circles.keys()->current(seed));
    // The number is read from the client's keys and not from the manifest, which had no room for
    // it: the first renewal has to stand at epoch 1 all the same.
    EXPECT_EQ(owner.circles.keys()->current(seed)->e, 1);
}


// Without a pass contract in this build, the paid tab says so in the
// user's words.
TEST_F(CircleSettingsWalk, ThePaidTabWithoutAContractSpeaksTheUsersWords) {
    // The contract is saved when this object is made, so it has to stand before the reset below;
    // made later, it would save the emptied value. The destructor puts the contract back and
    // clears the translator, also when an assertion ends the test early.
    struct Restore {
        std::optional<QString> contract = quorvel::passContract();
        ~Restore() {
            quorvel::passContract() = contract;
            brisomar::words::setTranslator({});
        }
    } restore;
    quorvel::passContract().reset();
    brisomar::words::setTranslator([](const QString &t) {
        // The sentence is looked up with {network} still in it, and the name is filled in
        // afterwards; the check at the end expects the German words with the name in place.
        return t == u"Paid circles open once their contract is on {network}."
                   ? QStringLiteral("Bezahlte Kreise öffnen, sobald ihr Vertrag auf {network} läuft.")
                   : t;
    });
    owner.start(relay.url);
    auto made = stelvane::testing::waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    seed = made->seed;
    cs::CircleSettingsServices os;
    os.circles = &owner.circles;
    auto *ownerNav = ownerUi.window.findChild<stelvane::view::Navigator *>();
    ASSERT_TRUE(ownerNav);
    ownerUi.window.resize(1100, 760);
    ownerUi.show();
    ownerNav->push(new quorvel::CircleSettingsPage(seed, os, cs::Section::overview, false),
                   stelvane::view::Transition::instant());
    settle();
    press(&ownerUi.window, "circle-settings-tab-paid-press");
    QStringList shown;
    EXPECT_TRUE(circlesUntil([&] {
        settle();
        // Emptied at each try, so that the failure message lists what was on the screen at the
        // last look and not everything seen on the way.
        shown.clear();
        for (auto *l : ownerUi.window.findChildren<QLabel *>())
            if (l->isVisible())
                shown << l->text();
        return shown.contains(u"Bezahlte Kreise öffnen, sobald ihr Vertrag auf Monad testnet läuft.");
    }, 5000)) << shown.join(" | ").toStdString();
}

} // namespace
} // namespace stelvane::admin
