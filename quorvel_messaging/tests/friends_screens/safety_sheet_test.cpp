/*
 * Checks the safety number that two friends compare, from its digits and drawn code to the mark
 * that it was verified. numberWith() works out the number between the world's own account and
 * another, and the panel tests follow it through text, spoken label and QR code. The sheet tests
 * open it over the navigator, press its row and read the stored mark back from the world's state.
 * The last test needs no window: it feeds scanned text to a function and compares the outcome.
 */
#include "people_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_messaging/friends_screens/safety_sheet.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/pairing/qr_view.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// Gives null when the page on top is some other kind, so callers assert on it before they use its
// rows.
kit::ChoiceSheet *safetySheetOn(stelvane::view::Navigator *nav) {
    return qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
}

// Takes the value straight out of the optional, so it is meant for accounts whose ids and keys are
// well formed.
QString numberWith(PeopleWorld &w, const friends_testing::TestAccount &other) {
    return *SafetyNumber::of(w.me.me().id(), w.me.me().key(), other.id(), other.key());
}

TEST(FriendSafetyPanel, DigitsInThreeLinesOfFourGroupsAndOneSpokenLabel) {
    PeopleWorld w;
    friends_testing::TestAccount bo;
    const QString number = numberWith(w, bo);
    // Sixty digits over three lines of four groups make twelve groups of five.
    ASSERT_EQ(number.size(), 60);
    auto *panel = w.ui.add(new FriendSafetyNumber(number, QStringLiteral("Bo")));
    w.ui.show();
    const QStringList lines = FriendSafetyNumber::lines(number);
    ASSERT_EQ(lines.size(), 3);
    for (const QString &line : lines)
        EXPECT_EQ(line.split(QStringLiteral("  ")).size(), 4) << line.toStdString();
    // Two spaces part the groups within a line. Taking the spaces out must give back every digit
    // in its order, so the layout neither drops nor repeats one.
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), number);
    QWidget *digits = panel->findChild<QWidget *>(QStringLiteral("friend-safety-digits"));
    ASSERT_TRUE(digits);
    const QString spoken = digits->accessibleName();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("Safety number: "))) << spoken.toStdString();
    // "Safety number: " is 15 characters long. What follows is the groups parted by commas, so a
    // screen reader speaks them one by one and not as a single huge number.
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
    // The view's ratio, the doubled image size and the image's own ratio have to agree. Otherwise
    // the panel would fill only a part of the picture or the code would be drawn coarser than on
    // such a screen.
    w.ui.view.pixelRatio = 2;
    auto *panel = w.ui.add(new FriendSafetyNumber(number, QStringLiteral("Bo")));
    w.ui.show();
    QImage shot(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and a reader needs a plain light ground around the
    // code.
    shot.fill(Qt::white);
    panel->render(&shot);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("safety.png"));
    ASSERT_TRUE(shot.save(path));
    QProcess reader;
    // With --raw the reader prints the bare text without the code's type in front, and -q leaves
    // out its statistics. Only the line end remains for trimmed() to remove.
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(reader.waitForFinished(20000));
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
    // The same options serve both openings, so changed adds up: 1 after marking, 2 after taking
    // the mark back.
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
    // The mark is asked for by id and key together; the line after it looks at the stored choice,
    // which has to hold the id.
    EXPECT_TRUE(SafetyNumber::verified(w.state, bo.id(), bo.key()));
    EXPECT_TRUE(w.state.choice(QStringLiteral("safety_verified"), {}).contains(bo.id()));

    ASSERT_TRUE(safety_number_ui::showFriendSafetyNumber(w.first, w.s.safety(), record, o));
    w.settle();
    // sheet still points at the first sheet, so the new one is fetched from the navigator. Its row
    // now offers the reverse, because it read the stored mark.
    sheet = safetySheetOn(w.nav);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Mark as not verified"));
    sheet->rows()[0]->activate();
    w.settle();
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(w.state.choice(QStringLiteral("safety_verified"), {}).contains(bo.id()));
}

TEST(FriendSafetySheet, NothingShowsWithoutTheOwnIdentityOrWithABadKey) {
    PeopleWorld w;
    w.ui.show();
    friends_testing::TestAccount bo;
    Buddy record = friends_testing::recordOf(bo, QStringLiteral("yes"));
    // Only the friend's key is spoiled here while the own identity is in place. The second half
    // turns this round with a good record and no identity, so each refusal has a single cause.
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
    // In order: the camera was refused, the scan was left without a code, a code of another kind,
    // a safety code with other digits, and the right one. Leaving the scan says nothing at all.
    // The last text has spaces at both ends, which must not spoil the match.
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

} // namespace
} // namespace quorvel
