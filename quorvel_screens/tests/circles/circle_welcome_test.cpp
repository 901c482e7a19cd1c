/*
 * Checks the welcome parts of a circle: the greeting and wave texts, the greet line with its Wave
 * pill, the page that edits the welcome words, and the card and settings section a plain member
 * sees. Text functions are compared directly, while widgets are put in a themed window and read
 * back through object names and accessors. Saving is asynchronous, so the page test lets frames,
 * events and animations run after each push or save before it looks at the result.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_welcome.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace quorvel {
namespace {

TEST(CircleWelcomeTexts, GreetAndWave) {
    CircleSystemNote named;
    named.n = "Ann";
    CircleSystemNote nameless;
    EXPECT_EQ(circle_welcome::greetWords(named), "Ann just joined. Say hello!");
    EXPECT_EQ(circle_welcome::greetWords(nameless), "Someone just joined. Say hello!");
    EXPECT_EQ(circle_welcome::waveWords(named), QString::fromUtf8("Welcome, Ann! \xF0\x9F\x91\x8B"));
    EXPECT_EQ(circle_welcome::waveWords(nameless), QString::fromUtf8("Welcome! \xF0\x9F\x91\x8B"));
}

// A join as the greet space shows it: the words in the line, a Wave pill
// only when waving is offered, pressed by pointer; a long name is cut within
// two lines, never left running out.
TEST(CircleGreetLineView, WordsAWavePillOnlyWhenOfferedAndALongNameCut) {
    brisomar::testing::Themed ui;
    CircleSystemNote ann;
    ann.i = QStringLiteral("a1");
    // Markup in the name must show as typed, which the plain text format checked below ensures.
    ann.n = QStringLiteral("<b>Ann</b>");
    ann.at = 1700;
    int waves = 0;
    auto *line = ui.add(new CircleGreetLine(ann, [&waves] { ++waves; }));
    // The copy keeps i and at, so both lines share one object name; the lookups below therefore
    // start from each line's own pointer.
    CircleSystemNote quiet = ann;
    // 120 wide letters with no space to break at cannot fit two lines of a 360 pixel window, so
    // the cut has to happen.
    quiet.n = QString(120, QLatin1Char('W'));
    // An empty callback means waving is not offered, so no pill is built.
    auto *still = ui.add(new CircleGreetLine(quiet, {}));
    ui.window.resize(360, 400);
    ui.show();
    EXPECT_EQ(line->objectName(), "greet-a1-1700");
    auto *words = line->findChild<QLabel *>("greet-words");
    ASSERT_TRUE(words);
    // The line wraps the name in directional isolates, which greetWords does not add, so a
    // right-to-left name cannot reorder the words after it.
    EXPECT_EQ(words->text(), QChar(0x2068) + QStringLiteral("<b>Ann</b>") + QChar(0x2069) + " just joined. Say hello!");
    EXPECT_EQ(words->textFormat(), Qt::PlainText);
    ASSERT_TRUE(line->wave());
    EXPECT_EQ(line->wave()->objectName(), "greet-wave-a1");
    QTest::mouseClick(line->wave(), Qt::LeftButton, {}, line->wave()->rect().center());
    EXPECT_EQ(waves, 1);
    EXPECT_FALSE(still->wave());
    EXPECT_FALSE(still->findChild<brisomar::BrisomarPressable *>());
    auto *cut = still->findChild<QLabel *>("greet-words");
    const QFontMetrics m(cut->font());
    EXPECT_LE(cut->height(), 2 * m.lineSpacing());
    EXPECT_LE(cut->width(), still->width());
    EXPECT_TRUE(cut->text().contains(QChar(0x2026))) << cut->text().toStdString();
}

struct WelcomeWorld {
    WelcomeWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.show();
    }
    // Runs pending deleteLater calls while ui still exists, since members are destroyed only after
    // this body; processEvents alone may leave them queued.
    ~WelcomeWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Twelve rounds let queued work that triggers further work finish, then a running page
    // animation gets up to three seconds. Running out of time is not reported here; the caller's
    // next expectation shows it.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QElapsedTimer waited;
        waited.start();
        while (nav->current()->isAnimating() && waited.elapsed() < 3000) {
            QTest::qWait(10);
            stelvane::view::pumpFrames();
        }
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    brisomar::testing::Themed ui;
    QWidget *first;
    stelvane::view::Navigator *nav;
    brisomar::BrisomarToastProvider *toasts;
};

TEST(CircleWelcomeWordsPage, ARefusalKeepsThePageAndTheWords) {
    WelcomeWorld w;
    // Captured by reference, so the same page can be refused first and accepted later.
    bool accept = false;
    QStringList saved;
    auto *page = new CircleWelcomeWords("Hi {name}", [&](QString words) -> QCoro::Task<bool> {
        saved << words;
        co_return accept;
    });
    w.nav->push(page);
    w.settle();
    EXPECT_EQ(page->field()->toPlainText(), "Hi {name}");
    page->field()->setPlainText("  Welcome, {name}!\nRead the rules.  ");
    page->save();
    w.settle();
    // Only the outer spaces are trimmed; the line break inside stays. The field itself keeps the
    // untrimmed text, so a refusal loses nothing the user typed.
    EXPECT_EQ(saved, QStringList{"Welcome, {name}!\nRead the rules."});
    EXPECT_EQ(w.nav->current()->page(), page) << "a refused save keeps the page";
    EXPECT_EQ(page->field()->toPlainText(), "  Welcome, {name}!\nRead the rules.  ");
    EXPECT_EQ(w.lastToast(), "Couldn't change the circle");
    accept = true;
    page->save();
    w.settle();
    // An accepted save leaves the page, so page is not used from here on.
    EXPECT_EQ(w.nav->current()->page(), w.first);

    // Longer input is cut to 1000 characters while typing.
    auto *longPage = new CircleWelcomeWords({}, [](QString) -> QCoro::Task<bool> { co_return true; });
    w.nav->push(longPage);
    w.settle();
    // Setting the text from code meets the same limit: of 1200 characters the last 200 are
    // dropped.
    longPage->field()->setPlainText(QString(1200, 'a'));
    EXPECT_EQ(longPage->field()->toPlainText().size(), 1000);
}

TEST(CircleWelcomeParts, CardAndSectionForAMember) {
    brisomar::testing::Themed ui;
    Circle club;
    club.seed = QString(64, '7');
    club.manifest.name = "Tea club";
    club.manifest.extra = CircleWelcome::withWelcome(club.manifest, std::nullopt, "Hello {name}, tea is at four.");
    // A name of nothing but spaces counts as no name, so {name} becomes "friend".
    auto *card = ui.add(new CircleWelcomeCard(club, "  "));
    ui.show();
    EXPECT_EQ(card->words(), "Hello friend, tea is at four.");

    Circles circles;
    CirclesTestAccess::put(circles, club);
    const QList<QWidget *> parts = circle_welcome::circleWelcomeSection(nullptr, &circles, club, {});
    // Stops the test before parts[0] is read from a list that is too short.
    ASSERT_GE(parts.size(), 4);
    EXPECT_TRUE(qobject_cast<kit::SettingsCallout *>(parts[0])) << "a member without Change the circle is told who can";
    for (QWidget *p : parts)
        ui.add(p);
    auto *text = ui.window.findChild<kit::SettingRow *>("circle-welcome-text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->row().title, "Welcome message");
    EXPECT_FALSE(text->row().onPress) << "nothing to press without the permission";
    // The welcome was stored with std::nullopt as its space, which the row shows as "None".
    EXPECT_EQ(ui.window.findChild<kit::SettingRow *>("circle-welcome-space")->row().value, "None");
}

} // namespace
} // namespace quorvel
