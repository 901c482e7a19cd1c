/*
 * These tests follow a safety number on the desktop from the panel that draws it, through the
 * sheet that records whether it matched, to the choice offered when a friend's keys are contested.
 * The sheet tests build friend records, open a sheet through its function, let the view settle,
 * and then read the navigator's current page and activate its rows. Settling has to come before
 * that look, because the sheet is found as the current page. Outcomes are checked in the stored
 * choices or the friend list as well as in the labels.
 */
#include "people_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/conversation/thread_offers.h"
#include "stelvane_base/testing/marked_words.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// The cast gives null when the current page is of another type, so callers assert the result. The
// navigator must already have a current entry, as that is dereferenced first.
kit::ChoiceSheet *safetySheetOn(stelvane::view::Navigator *nav) {
    return qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
}

// The own identity goes first, the other account second. The result is dereferenced at once, so
// both must hold keys a number can be made from.
QString numberWith(PeopleWorld &w, const friends_testing::TestAccount &other) {
    return *SafetyNumber::of(w.me.me().id(), w.me.me().key(), other.id(), other.key());
}

TEST(FriendSafetyPanel, DigitsInThreeLinesOfFourGroupsAndOneSpokenLabel) {
    PeopleWorld w;
    friends_testing::TestAccount bo;
    const QString number = numberWith(w, bo);
    ASSERT_EQ(number.size(), 60);
    auto *panel = w.ui.add(new FriendSafetyNumber(number, QStringLiteral("Bo")));
    w.ui.show();
    const QStringList lines = FriendSafetyNumber::lines(number);
    ASSERT_EQ(lines.size(), 3);
    for (const QString &line : lines)
        EXPECT_EQ(line.split(QStringLiteral("  ")).size(), 4) << line.toStdString();
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), number);
    QWidget *digits = panel->findChild<QWidget *>(QStringLiteral("friend-safety-digits"));
    ASSERT_TRUE(digits);
    const QString spoken = digits->accessibleName();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("Safety number: "))) << spoken.toStdString();
    // The prefix "Safety number: " is 15 characters long, so mid(15) starts at the first digit.
    EXPECT_EQ(spoken.mid(15).split(QStringLiteral(", ")), SafetyNumber::groups(number));
    auto *qr = panel->findChild<pairing::QrView *>();
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->text(), QStringLiteral("stelvane-safety:1:") + number);
}

// The code drawn on screen reads back, with a real reader, as the number.
TEST(FriendSafetyPanel, ItsCodeReadsBackAsTheNumber) {
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    PeopleWorld w;
    friends_testing::TestAccount bo;
    const QString number = numberWith(w, bo);
    w.ui.view.pixelRatio = 2;
    auto *panel = w.ui.add(new FriendSafetyNumber(number, QStringLiteral("Bo")));
    w.ui.show();
    // Twice the panel's size goes with a device pixel ratio of 2: a panel of 300 by 400 would fill
    // 600 by 800 pixels. Changing one without the other would draw it at the wrong scale for the
    // image.
    QImage shot(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    // A new QImage holds uninitialised memory, so it is filled before the panel paints on it.
    shot.fill(Qt::white);
    panel->render(&shot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("safety.png"));
    ASSERT_TRUE(shot.save(path));
    QProcess reader;
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(reader.waitForFinished(20000));
    // With --raw the reader leaves out the symbol type before the text, and trimmed() takes off
    // the newline after it.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QStringLiteral("stelvane-safety:1:") + number);
}

TEST(FriendSafetySheet, MarksAndUnmarksTheFriendVerified) {
    PeopleWorld w;
    w.ui.show();
    friends_testing::TestAccount bo;
    bo.name = QStringLiteral("bo");
    const Buddy record = friends_testing::recordOf(bo, QStringLiteral("yes"));
    int changed = 0;
    safety_number_ui::SafetySheetOptions o;
    o.onChanged = [&] { ++changed; };
    ASSERT_TRUE(safety_number_ui::showFriendSafetyNumber(w.first, w.s.safety(), record, o));
    w.settle();
    kit::ChoiceSheet *sheet = safetySheetOn(w.nav);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->findChild<FriendSafetyNumber *>());
    // The desktop never offers scanning: one row.
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("They match: mark as verified"));
    sheet->rows()[0]->activate();
    w.settle();
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(SafetyNumber::verified(w.state, bo.id(), bo.key()));
    EXPECT_TRUE(w.state.choice(QStringLiteral("safety_verified"), {}).contains(bo.id()));

    ASSERT_TRUE(safety_number_ui::showFriendSafetyNumber(w.first, w.s.safety(), record, o));
    w.settle();
    // The second call puts up its own sheet, so the pointer is fetched again instead of reusing
    // the one from the first pass.
    sheet = safetySheetOn(w.nav);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Mark as not verified"));
    sheet->rows()[0]->activate();
    w.settle();
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(w.state.choice(QStringLiteral("safety_verified"), {}).contains(bo.id()));
}

// The bad key is tried while the own identity is still set, and the good record after it is gone,
// so each refusal has a single cause.
TEST(FriendSafetySheet, NothingShowsWithoutTheOwnIdentityOrWithABadKey) {
    PeopleWorld w;
    w.ui.show();
    friends_testing::TestAccount bo;
    Buddy record = friends_testing::recordOf(bo, QStringLiteral("yes"));
    record.key = QStringLiteral("not a key");
    EXPECT_FALSE(safety_number_ui::showFriendSafetyNumber(w.first, w.s.safety(), record));
    w.me.list->setOwn(std::nullopt);
    EXPECT_FALSE(safety_number_ui::showFriendSafetyNumber(w.first, w.s.safety(),
                                                          friends_testing::recordOf(bo, QStringLiteral("yes"))));
}

TEST(FriendSafetySheet, ScannedCodesSayWhatTheyFound) {
    const QString number(60, QLatin1Char('7'));
    struct Case {
        bool refused;
        std::optional<QString> text;
        std::optional<QString> toast;
        bool danger, matched;
    };
    // A foreign prefix gets its own message and is not reported as a mismatch. Sixty 1s against
    // the expected sixty 7s do not match, while the right digits with spaces around the text still
    // do. No refusal and no text means no toast.
    const Case cases[] = {
        {true, std::nullopt,
         QStringLiteral("The camera was refused. Compare the digits instead, or allow the camera on Android's page for the app."),
         true, false},
        {false, std::nullopt, std::nullopt, false, false},
        {false, QStringLiteral("stelvane-pair:1:ABC"), QStringLiteral("That isn't a safety number's code."), true, false},
        {false, QStringLiteral("stelvane-safety:1:") + QString(60, QLatin1Char('1')),
         QStringLiteral("They don't match. Someone may be in the middle: check with Bo in person before trusting this "
                        "conversation."),
         true, false},
        {false, QStringLiteral("  stelvane-safety:1:") + number + QStringLiteral(" "),
         QStringLiteral("They match: Bo is verified."), false, true},
    };
    for (const Case &c : cases) {
        const auto out = safety_number_ui::scanned(c.refused, c.text, number, QStringLiteral("Bo"));
        EXPECT_EQ(out.toast, c.toast) << c.text.value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(out.danger, c.danger);
        EXPECT_EQ(out.matched, c.matched);
    }
}

// A friend whose old keys two new ones claim: the chat's line opens the
// choice, the chosen claim's number confirms it, and the line settles.
TEST(ContestedFriend, TheChatsLineChoosesAClaimAndTheOtherIsBlocked) {
    // Declared first, so it is recording before any sheet asks for its words; the last checks read
    // what it gathered.
    stelvane::testing::AskedWords words;
    PeopleWorld w;
    w.ui.show();
    friends_testing::TestAccount noor, noorNew, thief;
    noor.name = QStringLiteral("noor");
    Buddy b = friends_testing::recordOf(noor, QStringLiteral("yes"));
    b.name = QStringLiteral("Noor A.");
    w.me.port->stored = buddiesToText({b});
    stelvane::testing::waitFor(w.me.list->load());
    Moves &moves = w.me.port->movesBook;
    // Both statements move the same old keys, to different new ones, one millisecond apart. If
    // either were refused there would be one claim left and nothing to contest.
    ASSERT_NE(moves.take(MoveStatement::make(noor.keys, noorNew.keys, 1'700'000'000'000LL)), MoveTake::refused);
    ASSERT_NE(moves.take(MoveStatement::make(noor.keys, thief.keys, 1'700'000'000'001LL)), MoveTake::refused);
    ASSERT_EQ(stelvane::testing::waitFor(w.me.list->foldMoves()), 1);

    conversation::ThreadServices services;
    services.phone = &w.phone;
    services.buddies = w.me.list.get();
    services.moves = &moves;
    services.state = &w.state;
    conversation::ThreadState thread({7, {Person{QStringLiteral("@noor"), std::nullopt, std::nullopt, std::nullopt}}},
                                     services);
    // The lines are made afresh on each call, so one lambda shows the thread both before and after
    // the choice.
    auto notices = [&] {
        QStringList out;
        for (const Message &m : thread.withMoveLines({}, true))
            out << m.notice.value_or(QString());
        return out;
    };
    ASSERT_EQ(notices(), QStringList{QStringLiteral("contested")});
    // This copy is kept past the choice, so that an outdated line can be tried at the end.
    const Message line = thread.withMoveLines({}, true).first();

    const auto press = thread_offers::linePress(w.first, thread, line);
    ASSERT_TRUE(press);
    press();
    w.settle();
    kit::ChoiceSheet *choice = safetySheetOn(w.nav);
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->rows().size(), 2);
    EXPECT_EQ(choice->rows()[0]->semanticLabel(), QStringLiteral("Compare new keys 1"));
    EXPECT_EQ(choice->rows()[1]->semanticLabel(), QStringLiteral("Compare new keys 2"));
    // The claim heard first is the first; its sheet shows that claim's number.
    choice->rows()[0]->activate();
    w.settle();
    kit::ChoiceSheet *compare = safetySheetOn(w.nav);
    ASSERT_TRUE(compare);
    // Without this check, a press that did nothing would leave the first sheet current and be
    // taken for the comparison.
    ASSERT_NE(compare, choice);
    ASSERT_TRUE(compare->findChild<FriendSafetyNumber *>());
    EXPECT_EQ(compare->findChild<FriendSafetyNumber *>()->number(), numberWith(w, noorNew));
    ASSERT_EQ(compare->rows().size(), 1);
    EXPECT_EQ(compare->rows()[0]->semanticLabel(), QStringLiteral("They match: these are Noor A.'s"));
    compare->rows()[0]->activate();
    w.settle(800);

    const auto now = w.me.list->byId(noorNew.id());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->state, QStringLiteral("yes"));
    EXPECT_EQ(now->name, QStringLiteral("Noor A."));
    EXPECT_TRUE(w.me.list->isBlocked(thief.id()));
    EXPECT_EQ(w.me.list->byId(thief.id())->key, thief.key());
    EXPECT_EQ(w.lastToast(), QStringLiteral("Noor A. is on the keys you compared. The others are blocked."));
    // The line is a plain move line now and no longer offers a choice.
    EXPECT_EQ(notices(), QStringList{QStringLiteral("moved")});
    // The saved line is the same one that could be pressed before, so the refusal has to come from
    // the thread's present state.
    EXPECT_FALSE(thread_offers::linePress(w.first, thread, line));
    EXPECT_FALSE(safety_number_ui::showContestedFriend(w.first, w.s.safety(), *now));
    // The sheets and the toast looked up their words before the name went in.
    EXPECT_TRUE(words.asked.contains(QStringLiteral("{name}'s old keys were moved twice")));
    // Words are looked up with placeholders still in them. A filled-in name or number would make a
    // different key for each friend or row.
    EXPECT_EQ(words.asked.filter(QStringLiteral("Noor")), QStringList{});
    EXPECT_EQ(words.asked.filter(QStringLiteral("keys 1")), QStringList{});
}

} // namespace
} // namespace quorvel
