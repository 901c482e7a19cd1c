// The soundboard's pages: the pad grid's measure, what the page offers to
// whom, presses here or in the call, and naming a picked clip.

#include "quorvel_screens/call_addons/soundboard_screen.h"

#include "quorvel_messaging/tests/call_addons/board_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/settings_rows.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include "stelvane_view/text_scale.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;

namespace {

struct PadsFixture : board_testing::BoardGround {
    std::unique_ptr<Soundboard> board;
    Circle circle;
    QStringList played;
    int nextId = 1;

    void SetUp() override
    {
        circle = startTeaClub();
        // The three parts are replaced before the board is made from this setup; the rest stays as
        // boardSetup gives it.
        SoundboardSetup b = boardSetup();
        // Answers with text in place of a file path: the sound's id, then " in " and the space's
        // name when a space is given. A test can so read from one string which sound was asked for
        // and where.
        b.parts.fileOf = [](BoardSound sound, std::optional<VoiceChannel> space) -> QCoro::Task<QString> {
            co_return sound.id + (space ? QStringLiteral(" in ") + space->name : QString());
        };
        b.parts.playClip = [this](QString path, double) -> QCoro::Task<void> {
            // Keeps the path and plays nothing. The number that comes with it is dropped.
            played << path;
            co_return;
        };
        b.parts.uploadClip = [this](Circle, QString, QString name) -> QCoro::Task<SpaceFile> {
            SpaceFile f;
            // The counter is written as 32 hex digits padded with zeros, so the first id ends in
            // 01 and the sixteenth in 10. No two uploads in a test share an id, even when they
            // carry the same clip.
            f.id = QStringLiteral("%1").arg(nextId++, 32, 16, QLatin1Char('0'));
            f.name = name;
            f.size = 100;
            f.key = QByteArray(32, 'k');
            f.noncePrefix = QByteArray(8, 'p');
            co_return f;
        };
        board = std::make_unique<Soundboard>(b);
    }
    void TearDown() override
    {
        // The pages were handed the board as a raw pointer, so they go before it does.
        roots.clear();
        board.reset();
    }
    // Adds the same clip the given number of times, waiting for each add to end before the next;
    // nullopt means it was taken. The circle is looked up by its seed in each round, because the
    // fixture's own circle is the copy made in SetUp and doesn't show sounds added since. A failed
    // ASSERT leaves this helper, not the test that called it.
    void fill(int sounds)
    {
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        for (int i = 0; i < sounds; ++i)
            ASSERT_EQ(waitFor(board->add(*circles.bySeed(circle.seed), QStringLiteral("🐐"), QStringLiteral("G"), path)),
                      std::nullopt);
    }
    SoundboardScreenServices services() { return {board.get(), nullptr, {}}; }
    // One theme root for each page built, kept until TearDown, so a test can hold several pages at
    // once. roots.back() is the root of the page made last.
    std::vector<std::unique_ptr<brisomar::BrisomarTheme>> roots;
    // The page under the app's sheet, built and laid out.
    template <typename Page>
    Page *themed(Page *page)
    {
        roots.push_back(std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                                  brisomar::TokenAttrs{{"theme", "light"}}));
        roots.back()->setContent(page);
        roots.back()->resize(420, 900);
        // Most pages here are looked at without being shown, so the polish that showing would
        // bring is asked for by hand.
        page->ensurePolished();
        return page;
    }
    // Finds a pad by its object name, such as "pad-ding". The answer is null when the page has no
    // such pad, which is how tests check that one isn't offered.
    static brisomar::BrisomarPressable *pad(QWidget *screen, const QString &key)
    {
        return screen->findChild<brisomar::BrisomarPressable *>(key);
    }
    // Looks for a part of one label's text, hidden labels included. A sentence split over two
    // labels isn't found.
    static bool says(QWidget *screen, const QString &text)
    {
        for (auto *l : screen->findChildren<QLabel *>())
            if (l->text().contains(text))
                return true;
        return false;
    }
};

} // namespace

TEST(SoundPadsMeasure, ColumnsAndHeights)
{
    struct Row {
        int width, columns, height;
    };
    // Gaps of 8.
    for (const Row &r : {Row{300, 3, 94}, Row{1000, 8, 118}, Row{200, 3, 84}, Row{2000, 8, 120}, Row{460, 5, 85}}) {
        // The count stays between 3 and 8: a width of 200 still gives 3, and 2000 gives no more
        // than 1000 does.
        EXPECT_EQ(SoundPads::columnsFor(r.width), r.columns) << r.width;
        // A pad is as tall as its column is wide, rounded down and kept within 84 and 120. Width
        // 460 has 5 columns and 4 gaps, (460 - 32) / 5 = 85.6, so 85. Width 200 gives 61 and is
        // raised to 84; width 2000 gives 243 and is cut to 120.
        EXPECT_EQ(SoundPads::padHeight(r.width, 8), r.height) << r.width;
    }
}

TEST(SoundNames, FromAPath)
{
    struct Row {
        const char *path, *name;
    };
    // The rows show the steps: the folder goes with either kind of slash, then the ending, runs of
    // _ and - become one space, and the first letter is made large. A dot in a folder's name is no
    // ending, nothing left gives "Sound", and the long name is cut at 32 characters, in the middle
    // of "little".
    for (const Row &r : {Row{"/music/my_cool--sound.WAV", "My cool sound"}, Row{"C:\\clips\\air__horn.mp3", "Air horn"},
                         Row{"/x/___.wav", "Sound"}, Row{"", "Sound"}, Row{"/a/b.c/noext", "Noext"},
                         Row{"/x/an-extremely-long-name-for-a-little-clip-indeed.ogg", "An extremely long name for a lit"}}) {
        EXPECT_EQ(SoundNameScreen::nameOf(QString::fromUtf8(r.path)).toStdString(), r.name) << r.path;
    }
    EXPECT_EQ(SoundNameScreen::faces().size(), 16);
    // The heart is two code points, a sign and the selector that colours it, so a list of faces
    // cut up by single characters would break here.
    EXPECT_EQ(SoundNameScreen::faces()[14], QStringLiteral("❤️"));
}

TEST_F(PadsFixture, WhoMaySeesTheAddPadUntilSixteen)
{
    // One short of the limit, so the add pad must still be there; the fill(1) further down reaches
    // it.
    fill(15);
    {
        auto *screen = themed(new SoundboardScreen(services(), std::nullopt, *circles.bySeed(circle.seed)));
        EXPECT_TRUE(pad(screen, "pad-add"));
        EXPECT_TRUE(pad(screen, "pad-airhorn"));
        EXPECT_TRUE(says(screen, "Hold one to name it again or take it away. 15 of 16."));
        EXPECT_TRUE(says(screen, "These are tried here only. In a call in Tea club, a press plays for everyone in it."));
    }
    fill(1);
    // A new page is built from a freshly read circle, since the earlier one was handed the circle
    // as it stood at 15.
    auto *full = themed(new SoundboardScreen(services(), std::nullopt, *circles.bySeed(circle.seed)));
    EXPECT_FALSE(pad(full, "pad-add"));
    const auto own = circleSounds(*circles.bySeed(circle.seed));
    ASSERT_EQ(own.size(), 16u);
    // A circle's own pad is keyed by the sound's id, while the built-in ones have fixed names such
    // as "pad-airhorn".
    EXPECT_TRUE(pad(full, "pad-" + own[0].id));
}

TEST_F(PadsFixture, OthersSeeThePadsButNoMenuOrAdd)
{
    // A copy of the circle turned into somebody else's: the seed, the owner and the mine flag all
    // change. The name stays, as the line checked below quotes it.
    Circle theirs = *circles.bySeed(circle.seed);
    theirs.seed = QString(64, u'c');
    theirs.manifest.owner = QString(66, u'0');
    theirs.mine = false;
    auto *empty = themed(new SoundboardScreen(services(), std::nullopt, theirs));
    EXPECT_FALSE(pad(empty, "pad-add"));
    EXPECT_TRUE(says(empty, "None yet. Whoever may change Tea club adds them."));
}

// A circle's long name wraps in its heading: the page stays as wide as its
// window at any text size, so no pad or line runs past the edge.
TEST_F(PadsFixture, ALongCircleNameKeepsThePageInsideItsWindow)
{
    Circle long_ = *circles.bySeed(circle.seed);
    long_.seed = QString(64, u'd');
    long_.manifest.name = QStringLiteral("The Northern Allotments Brass and Kazoo Society of the Upper Valley");
    auto *screen = themed(new SoundboardScreen(services(), std::nullopt, long_));
    roots.back()->show();
    // Widths are compared below, so the window has to be on screen and its layout settled first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(roots.back().get()));
    QApplication::processEvents();
    auto *area = screen->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->widget(), nullptr);
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    // Each pad's right edge is carried over to the viewport's coordinates, so the indents of the
    // widgets between them count too. An edge exactly at the viewport's width still fits.
    for (auto *pad : area->widget()->findChildren<brisomar::BrisomarPressable *>())
        EXPECT_LE(pad->mapTo(area->viewport(), QPoint(pad->width(), 0)).x(), area->viewport()->width())
            << pad->objectName().toStdString();
}

// The text size set to 150 % while the page is open: its headings grow,
// and its pads come in fewer, wider columns, tall enough for their names.
TEST_F(PadsFixture, ATextSizeSetWhileOpenGrowsTheHeadingsAndWidensThePads)
{
    auto *screen = themed(new SoundboardScreen(services(), std::nullopt, circle));
    stelvane::view::setTextScale(roots.back().get(), 1.0); // the app's text size, as start-up sets it
    roots.back()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(roots.back().get()));
    QApplication::processEvents();
    // Searches for the label anew at each call, so it also works if the page rebuilds its
    // headings. 0 means there is none, and the ASSERT_GT below keeps that from passing as a size.
    auto heading = [&] {
        for (auto *l : screen->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("SOUNDS"))
                return l->font().pixelSize();
        return 0;
    };
    auto *airHorn = screen->findChild<brisomar::BrisomarPressable *>(QStringLiteral("pad-airhorn"));
    const int before = heading();
    ASSERT_GT(before, 0);
    ASSERT_NE(airHorn, nullptr);
    // Kept as a value, because the pad itself may be replaced when the grid is laid out again.
    const QSize padBefore = airHorn->size();

    stelvane::view::setTextScale(roots.back().get(), 1.5);
    // The change is followed through in rounds: what is already posted, then two passes of events,
    // the second for work that the first one queued.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    QApplication::processEvents();
    // Rounded to the nearest pixel, halves upward: a heading of 13 would have to become 20, from
    // 19.5.
    EXPECT_EQ(heading(), int(std::lround(before * 1.5)));
    airHorn = screen->findChild<brisomar::BrisomarPressable *>(QStringLiteral("pad-airhorn"));
    ASSERT_NE(airHorn, nullptr);
    EXPECT_GT(airHorn->width(), padBefore.width());
    // Only the width must grow. The height may stay as it was, since padHeight has an upper bound.
    EXPECT_GE(airHorn->height(), padBefore.height());
}

TEST_F(PadsFixture, PressesPlayHereWithTheCirclesFilesSpace)
{
    auto *fromCircle = themed(new SoundboardScreen(services(), std::nullopt, *circles.bySeed(circle.seed)));
    pad(fromCircle, "pad-ding")->activate();
    // The press finds its file and plays it in coroutines, so the result is waited for.
    stelvane::testing::pumpUntil([&] { return !played.isEmpty(); });
    ASSERT_EQ(played.size(), 1);
    // The fixture's fileOf adds " in " and a name only when it is given a space, so this text
    // shows that the circle's files space came along with the press.
    EXPECT_EQ(played[0], QStringLiteral("ding in Tea club"));

    auto *alone = themed(new SoundboardScreen(services(), std::nullopt, std::nullopt));
    EXPECT_TRUE(says(alone, "You aren't in a call, so a pad plays here only."));
    EXPECT_FALSE(alone->live());

    // In a call: live only when made without a circle.
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Talk"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    // The session gets its name and its port before it is joined and followed, so whatever it
    // sends from then on is counted.
    call.me = [] { return QStringLiteral("me00"); };
    int sent = 0;
    call.sendPort = [&](const QString &, const QByteArray &) { ++sent; };
    call.markJoined();
    board->followSession(&call);
    auto *inCall = themed(new SoundboardScreen(services(), std::nullopt, std::nullopt));
    EXPECT_TRUE(inCall->live());
    EXPECT_TRUE(says(inCall, "Everyone in the call hears what you press"));
    // Joining and following may have sent something already, so the presses are measured from here
    // and not from 0.
    const int before = sent;
    pad(inCall, "pad-pew")->activate();
    EXPECT_EQ(sent, before + 1);
    auto *circleInCall = themed(new SoundboardScreen(services(), std::nullopt, *circles.bySeed(circle.seed)));
    EXPECT_FALSE(circleInCall->live());
    pad(circleInCall, "pad-pew")->activate();
    // Still one more than before: a page opened for a circle tries its sounds here, even while a
    // call is on.
    EXPECT_EQ(sent, before + 1);
    // The board belongs to the fixture and outlives this local call, so it has to let go of it
    // first.
    board->followSession(nullptr);
}

TEST_F(PadsFixture, NamingAPickedClipAddsIt)
{
    const QString path = dir.filePath(QStringLiteral("my_cool--sound.WAV"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    auto *naming = themed(new SoundNameScreen(board.get(), *circles.bySeed(circle.seed), path, std::nullopt));
    auto *name = naming->findChild<brisomar::BrisomarInput *>(QStringLiteral("sound-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("My cool sound"));
    auto *save = naming->findChild<QWidget *>(QStringLiteral("sound-save"));
    ASSERT_TRUE(save);
    EXPECT_TRUE(says(naming, "Add it to Tea club"));
    // A name of spaces only keeps the save row off.
    const auto typeName = [&](const QString &text) {
        // Goes through real key presses, so the page hears of the change as it would from a person
        // typing. The old text is selected and removed first, or the new one would be added to it.
        name->lineEdit()->selectAll();
        QTest::keyClick(name->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(name->lineEdit(), text);
    };
    typeName(QStringLiteral("   "));
    // The row is looked up again at each turn, so the check holds even if the page puts a new row
    // in place of the old one.
    stelvane::testing::pumpUntil([&] { return naming->findChild<kit::SettingRow *>("sound-save")->row().disabled; });
    EXPECT_TRUE(naming->findChild<kit::SettingRow *>("sound-save")->row().disabled);
    pad(naming, QStringLiteral("sound-emoji-💀"))->activate();
    // The chosen face is set at once by the press and is saved with the name further down.
    EXPECT_EQ(naming->face(), QStringLiteral("💀"));
    typeName(QStringLiteral("Skull"));
    stelvane::testing::pumpUntil([&] { return !naming->findChild<kit::SettingRow *>("sound-save")->row().disabled; });
    naming->findChild<kit::SettingRow *>("sound-save")->pressable()->activate();
    // Saving goes through the board's upload, so the circle is read again until the sound turns up
    // in it.
    stelvane::testing::pumpUntil([&] { return !circleSounds(*circles.bySeed(circle.seed)).empty(); });
    const auto own = circleSounds(*circles.bySeed(circle.seed));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].name, QStringLiteral("Skull"));
    EXPECT_EQ(own[0].emoji, QStringLiteral("💀"));
}

// Escape takes away only the page in front, also from inside the name's
// field; the pads have the keys again after.
TEST_F(PadsFixture, EscapeLeavesOnlyThePageInFront)
{
    auto *first = new QWidget;
    auto *nav = themed(new stelvane::view::Navigator(first));
    roots.back()->show();
    // Keyboard focus is checked below, and that needs an active window, not just a visible one.
    roots.back()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(roots.back().get()));
    // A QPointer turns null if the page is deleted, so a page that was popped leaves no dangling
    // pointer.
    QPointer<SoundboardScreen> pads = new SoundboardScreen(services(), std::nullopt, *circles.bySeed(circle.seed));
    nav->push(pads);
    // The depth counts the first page too: 1 at the start, 2 with the pads, 3 with the naming
    // page.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pads->isVisible() && nav->depth() == 2; }));
    // True when the focus is on the page itself or on something inside it; false when the window
    // has no focus widget at all.
    const auto keysIn = [](QWidget *page) {
        QWidget *f = page->window()->focusWidget();
        return f && (f == page || page->isAncestorOf(f));
    };
    EXPECT_TRUE(keysIn(pads)) << "the pads take the keys when they show";
    QPointer<SoundNameScreen> naming =
        new SoundNameScreen(board.get(), *circles.bySeed(circle.seed), dir.filePath(QStringLiteral("a.wav")), std::nullopt);
    nav->push(naming);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return naming->isVisible() && nav->depth() == 3; }));

    auto *field = naming->findChild<brisomar::BrisomarInput *>(QStringLiteral("sound-name"));
    ASSERT_TRUE(field);
    field->lineEdit()->setFocus();
    // Sent to the line edit itself, so the key has to get from the field to the navigator. The
    // depth must then be 2; a drop to 1 would mean that one key closed two pages.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 2; }));
    EXPECT_EQ(nav->current(), stelvane::view::Route::of(pads));

    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return keysIn(pads); })) << "the pads have the keys back";
    // Sent to whatever has the focus now, so this step depends on the pads having got the keys
    // back.
    QTest::keyClick(pads->window()->focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 1; }));
}

// A pressed pad shrinks to 0.94 of its size over 90 ms and grows back on
// release; measured on what it draws.
TEST_F(PadsFixture, APressedPadShrinksOverNinetyMilliseconds)
{
    auto *page = themed(new SoundboardScreen(services(), std::nullopt, std::nullopt));
    roots.back()->resize(380, 900);
    stelvane::view::pumpFrames();
    auto *ding = pad(page, "pad-ding");
    ASSERT_TRUE(ding);
    // How much of the mid row's first 8 columns the pad covers, in pixels.
    const auto covered = [ding] {
        QImage img(ding->size(), QImage::Format_ARGB32);
        // The ground has no green in it, so the green in a pixel, divided by that at the pad's
        // middle, tells how much of it the pad covers. A pixel half covered adds about 0.5, which
        // lets the sum follow moves smaller than a pixel.
        img.fill(QColor(255, 0, 255));
        ding->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const int y = img.height() / 2;
        const double full = img.pixelColor(img.width() / 2, y).greenF();
        double sum = 0;
        for (int x = 0; x < 8; ++x)
            sum += std::min(1.0, img.pixelColor(x, y).greenF() / full);
        return sum;
    };
    const double rest = covered();
    // The 0.06 lost is shared by two sides: a pad 100 wide draws back 3 pixels on each. This must
    // stay below the 8 columns measured, which holds for pads up to 266 wide.
    const double inset = ding->width() * 0.03; // each side of a 0.94 pad
    QTest::mousePress(ding, Qt::LeftButton, {}, ding->rect().center());
    // Half of the 90 ms. The two checks on midway ask for a quarter of the inset from either end,
    // so the exact curve is left open.
    clock.advance(45);
    stelvane::view::pumpFrames();
    const double midway = covered();
    // 105 ms in all since the press, so the shrinking is over.
    clock.advance(60);
    stelvane::view::pumpFrames();
    const double pressed = covered();
    EXPECT_LT(midway, rest - 0.25 * inset) << "halfway shrinks";
    EXPECT_GT(midway, pressed + 0.25 * inset) << "not all at once";
    EXPECT_NEAR(pressed, rest - inset, 1.0);
    QTest::mouseRelease(ding, Qt::LeftButton, {}, ding->rect().center());
    clock.advance(100);
    stelvane::view::pumpFrames();
    EXPECT_NEAR(covered(), rest, 0.5);
}
