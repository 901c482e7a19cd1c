#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "quorvel_screens/kit/spinner.h"

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

// Two smileys (one with five tones), a component that is never listed, an
// animal.
const char *kSheetTable = "😀\t0\t1.0\tgrinning face\tface grin\t\tgrinning\n"
                          "👍\t1\t0.6\tthumbs up\thand up\t👍🏻 👍🏼 👍🏽 👍🏾 👍🏿\t+1 thumbsup\n"
                          "🤝\t1\t3.0\thandshake\thand deal\t🤝🏻 🤝🏼\thandshake\n"
                          "🏻\t2\t1.0\tlight skin tone\tskin\t\t\n"
                          "🐻\t3\t1.0\tbear\tanimal\t\tbear\n";

QStringList emojiOf(const EmojiSection &s) {
    QStringList out;
    for (const EmojiCell &c : s.cells)
        out << c.emoji;
    return out;
}

TEST(EmojiSheetContent, SectionsTabsToneAndSearch) {
    const EmojiData table = EmojiData::parse(QString::fromUtf8(kSheetTable));
    // No recent emoji: neither a tab nor a section; group 2 never shows.
    EmojiSheetContent c = emojiSheetContent(&table, QStringLiteral("   "), 0, {});
    ASSERT_EQ(c.tabs.size(), 9);
    EXPECT_EQ(c.tabs.front(), 0);
    ASSERT_EQ(c.sections.size(), 9);
    EXPECT_EQ(emojiOf(c.sections[0]), QStringList{"😀"});
    EXPECT_EQ(emojiOf(c.sections[1]), (QStringList{"👍", "🤝"}));
    EXPECT_EQ(c.sections[2].group, 3);
    for (const EmojiSection &s : c.sections)
        EXPECT_FALSE(emojiOf(s).contains("🏻"));
    // A tone: only the entry with exactly five variants changes; recent ones
    // stay as they were picked.
    c = emojiSheetContent(&table, {}, 3, {"👍🏿", "😀"});
    ASSERT_EQ(c.tabs.front(), -1);
    EXPECT_EQ(c.sections[0].title, "Recent");
    EXPECT_EQ(emojiOf(c.sections[0]), (QStringList{"👍🏿", "😀"}));
    EXPECT_EQ(emojiOf(c.sections[2]), (QStringList{"👍🏽", "🤝"}));
    // A tone stored outside 0 to 5 shows plain emoji.
    for (int tone : {-1, 6})
        EXPECT_EQ(withTone(table.entries[1], tone), "👍") << tone;
    // A search: one headless grid, or the line with the trimmed query, and
    // no tabs either way.
    c = emojiSheetContent(&table, QStringLiteral(" bear "), 0, {"😀"});
    ASSERT_EQ(c.sections.size(), 1);
    EXPECT_TRUE(c.sections[0].title.isEmpty());
    EXPECT_EQ(c.sections[0].cells[0].label, "bear");
    EXPECT_TRUE(c.tabs.isEmpty());
    c = emojiSheetContent(&table, QStringLiteral("  zzzq "), 0, {});
    EXPECT_TRUE(c.sections.isEmpty());
    EXPECT_EQ(c.empty, "No emoji for \"zzzq\"");
    EXPECT_TRUE(c.tabs.isEmpty());
    // Still loading: the tabs, no sections.
    c = emojiSheetContent(nullptr, {}, 0, {});
    EXPECT_TRUE(c.loading);
    EXPECT_EQ(c.tabs.size(), 9);
}

TEST(EmojiSheetContent, InsertEmojiReplacesTheSelectionOrAppends) {
    struct Case {
        TextValue in;
        TextValue out;
    };
    const Case cases[] = {
        {{"", -1, -1}, {"😀", 2, 2}},          // empty, no valid selection
        {{"hi", -1, 1}, {"hi😀", 4, 4}},       // one end invalid: appended
        {{"hi there", 2, 2}, {"hi😀 there", 4, 4}},
        {{"hi there", 3, 8}, {"hi 😀", 5, 5}}, // the range is replaced
        {{"hi there", 8, 3}, {"hi 😀", 5, 5}}, // backwards selection
    };
    for (const Case &c : cases)
        EXPECT_EQ(insertEmoji(c.in, QStringLiteral("😀")), c.out) << c.in.text.toStdString();
}

struct SheetNav {
    SheetNav() : loader([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(kSheetTable); }) {
        first = new QLabel("chat");
        nav = ui.add(new stelvane::view::Navigator(first));
        nav->setMinimumSize(400, 600);
        ui.window.resize(432, 640);
        ui.show();
    }
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    EmojiSheet *sheet() const { return qobject_cast<EmojiSheet *>(nav->current()->page()); }
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    AppState state;
    EmojiTableLoader loader;
    QLabel *first;
    stelvane::view::Navigator *nav;
};

TEST(EmojiSheetWidget, PicksKeepTheSheetOpenAndEscapeClosesIt) {
    SheetNav s;
    QStringList picked;
    stelvane::view::Route *route =
        showEmojiPicker(s.first, s.loader, s.state, [&](const QString &e) { picked << e; });
    ASSERT_TRUE(route);
    EXPECT_EQ(route->transition().inMs, 220);
    EXPECT_EQ(route->transition().outMs, 180);
    QSignalSpy closed(route, &stelvane::view::Route::popped);
    s.settle();
    EmojiSheet *sheet = s.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->content().loading); // the table came in after opening
    EXPECT_EQ(usage::screenOf(route), "picker/emoji");
    // At most 0.55 of the height, within 300 to 480, on the bottom inset.
    EXPECT_NEAR(sheet->card()->height(), std::clamp(sheet->height() * 0.55, 300.0, 480.0), 1);
    EXPECT_LT(sheet->card()->geometry().bottom(), sheet->height() - 8);
    EXPECT_LE(sheet->card()->width(), int(std::ceil(s.ui.tokens()->lenOf("30rem"))));
    EXPECT_FALSE(sheet->findChild<QWidget *>("emoji-tab--1"));
    // Headings in capitals at the small size; tab emoji at 1.15 rem.
    auto *heading = sheet->findChild<QLabel *>("emoji-heading-0");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "SMILEYS");
    EXPECT_NEAR(heading->font().pixelSize(), s.ui.tokens()->fontSize("sm"), 0.5);
    auto *tab = sheet->findChild<EmojiSheetButton *>("emoji-tab-0");
    ASSERT_TRUE(tab);
    EXPECT_NEAR(tab->glyphSize(), 1.15 * s.ui.tokens()->lenOf("1rem"), 0.01);

    // A cell held down shrinks to 0.86 over 100 ms and is whole again on release.
    {
        QWidget *cells = sheet->findChild<QWidget *>("emoji-cells");
        ASSERT_TRUE(cells);
        const QPoint first(4, 4);
        QTest::mousePress(cells, Qt::LeftButton, {}, first);
        EXPECT_DOUBLE_EQ(emojiGridPressScale(cells), 1);
        s.settle(50);
        const double half = emojiGridPressScale(cells);
        EXPECT_LT(half, 1);
        EXPECT_GT(half, 0.86);
        s.settle(100);
        EXPECT_NEAR(emojiGridPressScale(cells), 0.86, 1e-9);
        QTest::mouseMove(cells, QPoint(-20, -20)); // off the cell: no pick on release
        QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(-20, -20));
        EXPECT_DOUBLE_EQ(emojiGridPressScale(cells), 1);
        EXPECT_TRUE(picked.isEmpty());
    }
    sheet->pick(QStringLiteral("👍"));
    sheet->pick(QStringLiteral("🐻"));
    sheet->pick(QStringLiteral("👍"));
    EXPECT_EQ(picked, (QStringList{"👍", "🐻", "👍"}));
    EXPECT_EQ(EmojiChoices(s.state).recent(), (QStringList{"👍", "🐻"}));
    EXPECT_EQ(s.nav->current(), route); // still open
    ASSERT_TRUE(sheet->findChild<QWidget *>("emoji-tab--1"));
    EXPECT_EQ(sheet->content().sections[0].title, "Recent");

    // The tone row: a hand stores the tone, closes the row, shows at once.
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("emoji-tone"), Qt::LeftButton);
    EXPECT_TRUE(sheet->tonesOpen());
    QTest::mouseClick(sheet->findChild<QAbstractButton *>("emoji-tone-5"), Qt::LeftButton);
    EXPECT_FALSE(sheet->tonesOpen());
    EXPECT_EQ(EmojiChoices(s.state).tone(), 5);
    EXPECT_EQ(sheet->findChild<QAbstractButton *>("emoji-tone")->text(), "✋🏿");
    EXPECT_EQ(emojiOf(sheet->content().sections[2]).front(), "👍🏿");

    // A search with no match.
    sheet->search()->setText(QStringLiteral(" zzzq "));
    ASSERT_TRUE(sheet->findChild<QLabel *>("emoji-none"));
    EXPECT_EQ(sheet->findChild<QLabel *>("emoji-none")->text(), "No emoji for \"zzzq\"");

    sheet->search()->setFocus();
    QTest::keyClick(sheet->search(), Qt::Key_Escape);
    s.settle();
    EXPECT_EQ(closed.size(), 1);
}

TEST(EmojiSheetWidget, TheScrimClosesAndAFailedLoadKeepsTheSpinner) {
    SheetNav s;
    EmojiTableLoader broken([](QString) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("missing");
        co_return QByteArray();
    });
    stelvane::view::Route *route = showEmojiPicker(s.first, broken, s.state, {});
    QSignalSpy closed(route, &stelvane::view::Route::popped);
    s.settle();
    EmojiSheet *sheet = s.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->content().loading);
    // The design system's spinner of 22, not words, stands in the grid.
    auto *spinner = sheet->findChild<kit::QuorvelSpinner *>("emoji-loading");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(sheet->findChild<QWidget *>("emoji-tab-0")); // the tabs still show
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(closed.size(), 1);
}

} // namespace
} // namespace quorvel::chat_chrome
