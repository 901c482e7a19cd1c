// The space menu, its confirmations and the report of a space message.

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/spaces/space_report.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/tests/spaces/lone_voice.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTest>

#include <algorithm>

#include "stelvane_base/words.h"

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using stelvane::testing::waitFor;

// Keeps the choices in their order, so comparing the result with a list checks the order as well
// as the words.
QStringList labelsOf(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// A window with a navigator, for the sheets, and a toast host over it.
struct SheetUi {
    // The navigator starts on an empty page and is handed to the toast host, so sheets and toasts
    // both live in the one themed window. The sizes are set before the window is shown, so the
    // first layout already has them.
    SheetUi() {
        nav = new stelvane::view::Navigator(new QWidget);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        ui.window.resize(640, 800);
        ui.show();
    }
    // A fixed ten rounds of frames and events, for work that one round may itself queue, such as a
    // page being pushed and then laid out. It waits for no condition, so results that come from
    // the store or the relay are awaited with pumpUntil or roomUntil instead.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Null both when nothing is current and when the page on top is of another type. Tests use
    // that null to say that a sheet has closed; a sheet lying under another page isn't seen.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    // Empty while no toast stands, so waiting for a particular message can't succeed before that
    // toast is up.
    QString toast() const { return toasts->current() ? toasts->current()->message : QString(); }
    brisomar::testing::Themed ui;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

// Adds nothing of its own: the space, and the owner and member with a room each, come from the
// pair.
class SpaceMenuOnRelay : public space_testing::SpacePair {};

TEST_F(SpaceMenuOnRelay, ChoicesFollowTheRoomAndTheHooksGiven) {
    SpaceServices all;
    // The hooks do nothing when called. What the menu looks at here is whether they are set, as
    // the last case shows by passing services without them.
    all.exportChat = [](QWidget *, HangoutRoom *) {};
    all.invite = [](QWidget *, const VoiceChannel &) {};
    const QList<kit::Choice> snooze{{QStringLiteral("Snooze"), stelvane::icons::lucide::clock}};
    struct Case {
        const char *what;
        SpaceServices s;
        // Null stands for a space whose room hasn't been opened, which drops the export even
        // though its hook is set.
        HangoutRoom *room;
        // Switches two arguments together: the caller's own choices and the function behind
        // "Open".
        bool withOpen;
        QStringList labels;
    };
    const Case cases[] = {
        {"no room yet: no export, invite by the circle alone", all, nullptr, false,
         {"Settings and permissions", "Invite people", "Delete space"}},
        {"the owner's open room", all, owner.room.get(), false,
         {"Settings and permissions", "Export chat", "Invite people", "Delete space"}},
        {"the list's row: open and its own choices first", all, owner.room.get(), true,
         {"Open", "Snooze", "Settings and permissions", "Export chat", "Invite people", "Delete space"}},
        {"no export or invite exits", {}, owner.room.get(), false, {"Settings and permissions", "Delete space"}},
    };
    for (const Case &c : cases) {
        // An empty std::function for the last argument means no "Open" row. With withOpen set,
        // "Open" comes first and "Snooze" second, ahead of the usual choices; without it both are
        // gone and "Settings and permissions" leads.
        const auto choices = spaceMenuChoices(nullptr, c.s, space, c.room, c.withOpen ? snooze : QList<kit::Choice>{},
                                              c.withOpen ? std::function<void()>([] {}) : std::function<void()>());
        EXPECT_EQ(labelsOf(choices), c.labels) << c.what;
        // Stops here on an empty menu, because last() may not be called on an empty list.
        ASSERT_FALSE(choices.isEmpty());
        // Deleting stands last in each case and must carry the danger mark, whichever choices come
        // before it.
        EXPECT_TRUE(choices.last().danger) << c.what;
    }
    EXPECT_TRUE(circleInvites({}, space)); // a space of no circle
}

TEST_F(SpaceMenuOnRelay, AReportCarriesTheSendersOwnMessagesAround) {
    // The member wrote twelve a minute apart, someone else two between: the
    // sheet quotes the member's, five on either side of the reported one.
    const qint64 t0 = 1'777'000'000'000;
    const QString bo = QString(32, QLatin1Char('b'));
    // Gives the order m0 to m3, o3, m4 to m8, o8, m9 to m11, which is fourteen messages. The other
    // sender's two lie on either side of m6, close enough to take up places if the five were
    // counted over all senders.
    for (int i = 0; i < 12; ++i) {
        // Feeds a message straight into the owner's room under a chosen sender. The text doubles
        // as the id, so each message has its own id and can be found by its words.
        const auto said = [&](const QString &from, const QString &text, qint64 at) {
            owner.hear(from, stelvane::Json{{"t", "msg"}, {"id", stelvane::toStd(text)}, {"x", stelvane::toStd(text)}, {"at", at}});
        };
        // Times are in milliseconds, so 60'000 is the minute between the member's messages and
        // 30'000 puts the other sender halfway to the next one.
        said(member.id(), QStringLiteral("m%1").arg(i), t0 + i * 60'000);
        if (i == 3 || i == 8)
            said(bo, QStringLiteral("o%1").arg(i), t0 + i * 60'000 + 30'000);
    }
    ASSERT_EQ(owner.room->messages().size(), 14u);
    const HangoutMessage reported = *find(owner, QStringLiteral("m6"));
    const conversation::ReportTarget t = report_sheet::spaceReportTarget({}, *owner.room, reported);
    QStringList texts;
    // Brackets mark the reported message, so one list comparison checks the words, their order and
    // which one carries the flag.
    for (const auto &m : t.messages)
        texts << (m.reported ? QStringLiteral("[") + m.text + QStringLiteral("]") : m.text);
    // Five before m6 are m1 to m5 and five after are m7 to m11, so m0 falls out. Had o3 and o8
    // used up places, m1 and m11 would be missing too.
    EXPECT_EQ(texts, QStringList({"m1", "m2", "m3", "m4", "m5", "[m6]", "m7", "m8", "m9", "m10", "m11"}));
    EXPECT_EQ(t.friendId, member.id());
    EXPECT_EQ(t.whereName, "Tea club");
    EXPECT_EQ(t.toJson()["where"]["k"], "space");

    // The row offers "Report" on others' messages only, and only with a sender.
    SpaceRowOptions o;
    // An empty callback is enough, since the row's menu looks at whether it is set and the test
    // never presses it.
    o.onReport = [] {};
    EXPECT_TRUE(spaceRowMenuEntries(*owner.room, reported, o).contains("Report"));
    // Only the sender differs from the reported message, so it is the sender that takes "Report"
    // away.
    HangoutMessage own = reported;
    own.from = owner.id();
    EXPECT_FALSE(spaceRowMenuEntries(*owner.room, own, o).contains("Report"));
    // Someone else's message again, but with default options: no callback, no entry.
    EXPECT_FALSE(spaceRowMenuEntries(*owner.room, reported, {}).contains("Report"));
    SheetUi ui;
    // With empty services there is nowhere to send a report, so the call returns null and puts up
    // no sheet.
    EXPECT_EQ(report_sheet::reportSpaceMessage(ui.nav, {}, owner.room.get(), reported), nullptr);
}

// A message's menu opens on all eleven reactions, the user's own marked
// "Remove"; a pick closes it and reaches the others.
TEST_F(SpaceMenuOnRelay, TheMessageMenuOffersTheElevenReactions) {
    // Sent by the member and read in the owner's room, so the message has to cross the relay
    // before the test can go on.
    ASSERT_TRUE(member.room->send(QStringLiteral("Tea at five")));
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("Tea at five")); }));
    const HangoutMessage tea = *find(owner, QStringLiteral("Tea at five"));
    // The owner's own reaction comes before the menu is opened, so one of the eleven buttons has
    // something to remove.
    ASSERT_TRUE(owner.room->react(tea, QStringLiteral("❤️")));
    SheetUi ui;
    auto *row = new SpaceRow({}, owner.room.get(), tea, {});
    // Standing inside the navigator's page, the row opens its menu on that navigator, which is
    // where ui.sheet() looks. The page also becomes the row's parent and deletes it.
    row->setParent(ui.nav->current()->page());
    row->show();
    ASSERT_TRUE(row->openMenu());
    ui.settle();
    kit::ChoiceSheet *sheet = ui.sheet();
    ASSERT_TRUE(sheet);
    auto *pick = sheet->findChild<QWidget *>("reaction-pick-row");
    ASSERT_TRUE(pick);
    QStringList labels;
    // Walks the list of emoji and finds each button by its name, so the order checked below is
    // that of the list, not of the buttons on screen.
    for (const QString &e : spaceReactionEmoji()) {
        auto *b = pick->findChild<brisomar::BrisomarPressable *>("react-" + e);
        ASSERT_TRUE(b) << e.toStdString();
        labels << b->semanticLabel();
    }
    EXPECT_EQ(labels, (QStringList{"Remove ❤️", "React 👍", "React 👎", "React 😂", "React ‼️", "React ❓",
                                   "React 😮", "React 😢", "React 🙏", "React 🎉", "React 🔥"}));
    // The owner's view of the member's words: copy, pin and delete, no edit.
    QStringList rows;
    for (const kit::Choice &c : row->menuChoices())
        rows << c.label;
    EXPECT_EQ(rows, (QStringList{"Copy", "Pin to top"}));
    // The click closes the sheet, so neither sheet nor pick may be used after it.
    QTest::mouseClick(pick->findChild<brisomar::BrisomarPressable *>("react-🔥"), Qt::LeftButton);
    ui.settle();
    EXPECT_FALSE(ui.sheet());
    // The pick has to reach the member through the relay. The null check covers a member's room
    // that doesn't hold the message, and two is the heart from before plus the one just picked.
    ASSERT_TRUE(roomUntil([&] {
        const HangoutMessage *heard = find(member, QStringLiteral("Tea at five"));
        return heard && member.room->reactionsOn(*heard).size() == 2;
    }));
    // Reactions stand in the order they were made: the heart at 0, the picked one at 1. The wait
    // above has already made sure that index 1 exists.
    EXPECT_EQ(member.room->reactionsOn(*find(member, QStringLiteral("Tea at five")))[1].emoji, "🔥");
}

// A spaces service with no relay: spaces are listed and forgotten on this device.
class SpaceGoing : public ::testing::Test {
protected:
    // Waits for the service to finish starting, so a test can make spaces at once. The service is
    // given a pointer to the history below.
    void SetUp() override {
        voice = std::make_unique<Voice>(spaces_testing::loneVoicePorts(&history));
        waitFor(voice->start(&settings));
    }
    // Declared before settings, which is built from its link. Members go in reverse order, so
    // voice is destroyed first, while the history and settings it was given still stand.
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
};

// Runs the same steps for deleting and for leaving, which differ in their words, then checks what
// must not change: the view of another space, and a list whose sheet was dismissed.
TEST_F(SpaceGoing, DeleteAndLeaveClearTheViewForgetAndSaySo) {
    struct Case {
        bool leave;
        QString title, choice, toast;
    };
    const Case cases[] = {
        {false, "Delete Tea club? It goes from this phone and your computer; people who have the link keep it.",
         "Delete space", "Deleted Tea club"},
        {true, "Leave Tea club? It goes from your list; its link brings you back.", "Leave space", "Left Tea club"},
    };
    for (const Case &c : cases) {
        // Made anew in each round, since the round before has forgotten its own.
        const VoiceChannel tea = waitFor(voice->make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Text)));
        const VoiceChannel other = waitFor(voice->make(QStringLiteral("Other"), SpaceKind(SpaceKind::Text)));
        // The space about to go is the one being viewed, so the view has to be cleared along with
        // it.
        voice->view(tea);
        SheetUi ui;
        SpaceServices s;
        s.voice = voice.get();
        auto *route = c.leave ? confirmLeaveHangout(ui.nav, s, tea) : confirmDeleteHangout(ui.nav, s, tea);
        ASSERT_TRUE(route);
        ui.settle();
        kit::ChoiceSheet *sheet = ui.sheet();
        ASSERT_TRUE(sheet);
        // The sheet has a single row, the going itself; there is no row for backing out, which is
        // done with Escape further down. That makes choose(0) below unambiguous.
        ASSERT_EQ(sheet->rows().size(), 1);
        EXPECT_EQ(sheet->rows()[0]->semanticLabel(), c.choice);
        const QList<QLabel *> texts = sheet->findChildren<QLabel *>();
        // Looks through all the sheet's labels for the exact sentence, so the test doesn't depend
        // on where the sheet puts its title.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](QLabel *l) { return l->text() == c.title; }))
            << c.title.toStdString();
        sheet->choose(0);
        // Choosing doesn't finish the work on the spot. The toast comes at the end of it, so
        // waiting for the toast lets the checks below read the finished state.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return ui.toast() == c.toast; }));
        EXPECT_FALSE(voice->viewing());
        std::vector<VoiceChannel> left = voice->channels();
        // Compares seeds rather than names, because a name doesn't identify a space: both rounds
        // make one called "Tea club".
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const VoiceChannel &v) { return v.seed == tea.seed; }));
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const VoiceChannel &v) { return v.seed == other.seed; }));
        // Leaves the list empty for the next round and for the counts of two and one after the
        // loop.
        waitFor(voice->forget(other));
    }

    // Another space viewed stays viewed; dismissing the sheet does nothing.
    const VoiceChannel tea = waitFor(voice->make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Text)));
    const VoiceChannel other = waitFor(voice->make(QStringLiteral("Other"), SpaceKind(SpaceKind::Text)));
    voice->view(other);
    SheetUi ui;
    SpaceServices s;
    s.voice = voice.get();
    confirmDeleteHangout(ui.nav, s, tea);
    ui.settle();
    ASSERT_TRUE(ui.sheet());
    // Escape closes the sheet without choosing its row, so both spaces must still be listed.
    QTest::keyClick(ui.sheet(), Qt::Key_Escape);
    ui.settle();
    EXPECT_EQ(voice->channels().size(), 2u);
    confirmDeleteHangout(ui.nav, s, tea);
    ui.settle();
    ui.sheet()->choose(0);
    // Waits on the list this time: two spaces become one when the deletion is through.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice->channels().size() == 1u; }));
    // Checked before it is dereferenced on the next line. The view was on the other space and must
    // not have been cleared with the deleted one.
    ASSERT_TRUE(voice->viewing());
    EXPECT_EQ(voice->viewing()->seed, other.seed);
}

// The going sheets' words are looked up by their keys, the name filled in
// after the look-up.
TEST_F(SpaceGoing, TheGoingWordsComeFromTheWordTable) {
    // The keys hold {name} itself. If the name were put in first, the look-up would be for
    // "Deleted Tea club", find nothing and leave the English words, and the comparisons below
    // would fail.
    const QHash<QString, QString> table{
        {"Delete {name}? It goes from this phone and your computer; people who have the link keep it.",
         "{name} löschen? Es verschwindet von diesem Telefon und deinem Computer."},
        {"Deleted {name}", "{name} gelöscht"},
        {"Leave {name}? It goes from your list; its link brings you back.", "{name} verlassen?"},
        {"Left {name}", "{name} verlassen"},
    };
    // Text without an entry comes back as it is, so other words, such as the row's label, stay
    // English.
    stelvane::words::setTranslator([&table](const QString &text) { return table.value(text, text); });
    struct Case {
        bool leave;
        QString title, toast;
    };
    const Case cases[] = {
        {false, "Tea club löschen? Es verschwindet von diesem Telefon und deinem Computer.", "Tea club gelöscht"},
        {true, "Tea club verlassen?", "Tea club verlassen"},
    };
    for (const Case &c : cases) {
        const VoiceChannel tea = waitFor(voice->make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Text)));
        SheetUi ui;
        SpaceServices s;
        s.voice = voice.get();
        // Both calls return what they pushed, or null if nothing opened, so the assertion covers
        // either branch.
        ASSERT_TRUE(c.leave ? confirmLeaveHangout(ui.nav, s, tea) : confirmDeleteHangout(ui.nav, s, tea));
        ui.settle();
        ASSERT_TRUE(ui.sheet());
        const QList<QLabel *> texts = ui.sheet()->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](QLabel *l) { return l->text() == c.title; }))
            << c.title.toStdString();
        ui.sheet()->choose(0);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return ui.toast() == c.toast; })) << c.toast.toStdString();
    }
    // Takes the translator away again, since it is shared by the whole process and refers to the
    // local table.
    stelvane::words::setTranslator({});
}

// A spaces service on a loopback relay, or with no relay at all.
class SettingsFromTheMenu : public spaces_testing::SpaceRoomRelay {
protected:
    // The base comes first because it provides the url to connect to. The space's owner key is set
    // to Ann's public key, which makes her its owner and lets her manage the room. The service
    // isn't started here, as each test chooses its own carrier.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ann.connect(url);
        tea.ownerKey = stelvane::crypto::NetCrypto::hex(ann.signer->publicKey());
    }
    // A null carrier stands for having no relay. The remaining ports give plain answers: no
    // circles, the name Ann and no username. The service is put into s last, so the menu must not
    // be opened before this has run.
    void start(HubCarrier *carrier) {
        VoicePorts p;
        p.carrier = [carrier] { return carrier; };
        p.groups = [] { return std::vector<SpaceGroup>{}; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history;
        voice = std::make_unique<Voice>(p);
        waitFor(voice->start(&settings));
        s.voice = voice.get();
    }
    // Presses the menu's "Settings and permissions"; the page it pushed.
    HangoutSettingsScreen *openFromMenu(SheetUi &ui) {
        // Runs the choice's action directly instead of clicking a row of a sheet. The room is
        // asked for anew on each call, and asking counts no hold: after the first opening the
        // count is 1, the page's own.
        for (const kit::Choice &c : spaceMenuChoices(ui.nav, s, tea, voice->hangoutFor(tea)))
            if (c.label == u"Settings and permissions")
                c.action();
        ui.settle();
        return ui.nav->current() ? qobject_cast<HangoutSettingsScreen *>(ui.nav->current()->page()) : nullptr;
    }
    // Finds a row by its object name, and gives null when the page has no such row.
    static kit::SettingRow *row(QWidget *page, const char *key) {
        return page->findChild<kit::SettingRow *>(QString::fromLatin1(key));
    }

    spaces_testing::RoomClient ann{QStringLiteral("Ann")};
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    VoiceChannel tea = VoiceChannel::make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Text), {});
    SpaceServices s;
    // Declared last and so destroyed first, before the history, the settings and Ann, whose
    // carrier it uses.
    std::unique_ptr<Voice> voice;
};

// Follows the count of holds as pages come and go: 1 with the first page, 2 with a second over it,
// 1 when that one leaves and 0 after the last. The room must stay open until the count reaches 0.
TEST_F(SettingsFromTheMenu, ThePageHoldsTheRoomWhileItStands) {
    start(ann.carrier);
    bool exported = false;
    s.exportChat = [&](QWidget *, HangoutRoom *) { exported = true; };
    SheetUi ui;
    // The depth before any page is pushed, to compare with once both have gone.
    const int first = ui.nav->depth();
    HangoutSettingsScreen *page = openFromMenu(ui);
    ASSERT_TRUE(page);
    // The page is there at once, but its room opens over the relay, so both the room and its open
    // state are awaited.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->room() && page->room()->isOpen(); }));
    // Turns null by itself if the room is deleted, so it can still be asked about after the pages
    // are gone.
    QPointer<HangoutRoom> room(page->room());
    EXPECT_EQ(voice->holdsOf(tea.seed), 1);
    ui.settle();
    auto *form = page->findChild<RolesScreen *>(QStringLiteral("space-settings"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<brisomar::QuorvelPage *>()->options().heading, "Tea club");
    // The rows reach the services given: the export, and the delete question.
    ASSERT_TRUE(row(page, "space-export") && row(page, "space-export")->row().onPress);
    ASSERT_TRUE(row(page, "space-delete"));
    // Calls the row's handler directly. The flag is set by the hook in s, which shows that the
    // page was given the same services as the menu.
    row(page, "space-export")->row().onPress();
    EXPECT_TRUE(exported);
    row(page, "space-delete")->row().onPress();
    ui.settle();
    ASSERT_TRUE(ui.sheet());
    EXPECT_EQ(ui.sheet()->rows()[0]->semanticLabel(), "Delete space");
    // Dismisses the question and nothing more: the settings page must be on top again, with the
    // space still there.
    QTest::keyClick(ui.sheet(), Qt::Key_Escape);
    ui.settle();
    ASSERT_EQ(ui.nav->current()->page(), page);

    // A second page counts a second hold; each gives its own back.
    HangoutSettingsScreen *again = openFromMenu(ui);
    // Opening the settings again pushes a new page over the first instead of returning to it.
    ASSERT_TRUE(again && again != page);
    EXPECT_EQ(voice->holdsOf(tea.seed), 2);
    QTest::keyClick(again, Qt::Key_Escape);
    ui.settle();
    // With no event loop running, processEvents leaves objects marked by deleteLater standing, so
    // their deletion is sent by hand. The page gives back its hold as it goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.nav->current()->page(), page);
    // The page leaving gives its hold back once the navigator lets it go.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice->holdsOf(tea.seed) == 1; }));
    // One hold is left, so the room must be neither deleted nor closed by the second page's
    // leaving.
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->isOpen());
    // Escape leaves the last one too, and the room closes with it.
    QTest::keyClick(page, Qt::Key_Escape);
    ui.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.nav->depth(), first);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice->holdsOf(tea.seed) == 0; }));
    // Either outcome will do, the room deleted or still there but closed. The null check has to
    // come first.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !room || !room->isOpen(); }));
}

// A long description stands on two lines at most, the rest cut with an
// ellipsis; the whole of it is in the row's tooltip.
TEST_F(SettingsFromTheMenu, ALongDescriptionStandsOnTwoLinesAtMost) {
    start(ann.carrier);
    SheetUi ui;
    HangoutSettingsScreen *page = openFromMenu(ui);
    ASSERT_TRUE(page);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->room() && page->room()->isOpen(); }));
    HangoutRoom *room = page->room();
    // Follows from the owner key set in SetUp; setting the description below depends on this
    // right.
    ASSERT_TRUE(room->canManage());
    QString words;
    // About two thousand characters, far more than two lines can hold in a window 640 wide.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("Tea and biscuits every Thursday at the allotments, ");
    ASSERT_TRUE(stelvane::testing::waitFor(room->setAbout(words.trimmed())));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return room->about() && !room->about()->isEmpty(); }));
    ui.settle();
    // The rows are made anew when the description changes, and the old ones carry the same object
    // names until they are deleted. Without this, the look-up below could return a row from before
    // the change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows made before it
    ui.settle();
    kit::SettingRow *about = row(page, "space-about");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->row().subtitleLines, 2);
    brisomar::ExactLinesText *subtitle = nullptr;
    // The row may hold several such texts, so the right one is picked by its words. text() gives
    // the whole description even though not all of it is drawn.
    for (auto *t : about->findChildren<brisomar::ExactLinesText *>())
        if (t->text() == *room->about())
            subtitle = t;
    ASSERT_TRUE(subtitle) << about->row().subtitle.left(40).toStdString();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(subtitle);
    ASSERT_TRUE(t);
    // The height of one line: the font size times the leading, both read from the theme in force
    // at this widget.
    const double pitch = t->fontSize(QStringLiteral("sm")) * t->len(QStringLiteral("brisomar-leading-sm"));
    // The first check shows that the words would need over three lines if left free, so the small
    // height is a real cut. With a pitch of 19.6, for instance, the widget may be at most 40 high
    // and must be more than 19, which rules out a single line.
    EXPECT_GT(subtitle->heightForWidth(subtitle->width()), 3 * pitch); // the words want many lines
    EXPECT_LE(subtitle->height(), int(std::ceil(2 * pitch)));           // two stand
    EXPECT_GT(subtitle->height(), int(pitch));
    EXPECT_TRUE(about->toolTip().contains(*room->about()));
}

// With a null carrier the page still opens, under the space's name, but has no room, no hold and
// no settings form, just a sentence saying why.
TEST_F(SettingsFromTheMenu, WithoutTheRelayThePageSaysSoAndHoldsNothing) {
    start(nullptr);
    SheetUi ui;
    HangoutSettingsScreen *page = openFromMenu(ui);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->room());
    EXPECT_FALSE(page->holding());
    EXPECT_FALSE(page->findChild<RolesScreen *>());
    auto *frame = page->findChild<brisomar::QuorvelPage *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->options().heading, "Tea club");
    const QList<QLabel *> texts = page->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel *l) {
        return l->text() == "The relay server isn't connected, so this space's settings can't be reached right now.";
    }));
    QTest::keyClick(page, Qt::Key_Escape);
    ui.settle();
    // The navigator still has its first page, so this asks whether the settings page is on top,
    // not whether anything is.
    EXPECT_FALSE(ui.nav->current() && qobject_cast<HangoutSettingsScreen *>(ui.nav->current()->page()));
    EXPECT_EQ(voice->holdsOf(tea.seed), 0);
}

} // namespace
} // namespace quorvel::hangout_screen

namespace quorvel::hangout_screen {

// Links to the circle's Notion: their cards stand under the message's words,
// asked for with the words and the row's width.
TEST_F(SpaceMenuOnRelay, NotionCardsStandUnderTheWordsOfAMessage) {
    const QString words = QStringLiteral("the plan: https://www.notion.so/Plan-0123456789abcdef0123456789abcdef");
    // Put straight into the owner's room, so the message can be looked up at once without waiting
    // for the relay.
    owner.hear(member.id(), stelvane::Json{{"t", "msg"}, {"id", "n1"}, {"x", stelvane::toStd(words)}, {"at", 1'777'000'000'000}});
    const HangoutMessage *m = find(owner, words);
    ASSERT_TRUE(m);
    SpaceServices s;
    QStringList asked;
    // Records each request as one string: whether it was for this room's space, the words and the
    // width. The plain widget it returns stands for a card and is found again by its name.
    s.notionCards = [&](const VoiceChannel &space, const QString &text, int maxWidth) {
        asked << QStringLiteral("%1 %2 %3").arg(space.seed == owner.room->channel().seed ? QStringLiteral("here") : QStringLiteral("elsewhere"), text)
                     .arg(maxWidth);
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("notion-card-stand-in"));
        return QList<QWidget *>{card};
    };
    SpaceRow row(s, owner.room.get(), *m, {});
    auto *card = row.findChild<QWidget *>(QStringLiteral("notion-card-stand-in"));
    ASSERT_TRUE(card);
    // Comparing with a list of one shows that the cards were asked for exactly once. That happened
    // while the row was being built, before the resize below.
    EXPECT_EQ(asked, QStringList{QStringLiteral("here ") + words + QStringLiteral(" 416")});
    auto *text = row.findChild<QWidget *>(QStringLiteral("text"));
    ASSERT_TRUE(text);
    row.resize(600, 400);
    // The row is never shown, so its layout has to be run by hand before positions mean anything.
    row.layout()->activate();
    // Both positions are taken in the row's own coordinates, as the two widgets may have different
    // parents. The card's top must be at or below the text's bottom edge.
    EXPECT_GE(card->mapTo(&row, QPoint()).y(), text->mapTo(&row, QPoint()).y() + text->height());
    // Without the hook a row shows the words alone.
    SpaceRow plain(SpaceServices{}, owner.room.get(), *m, {});
    EXPECT_FALSE(plain.findChild<QWidget *>(QStringLiteral("notion-card-stand-in")));
}

} // namespace quorvel::hangout_screen
