/*
 * Checks the sticker picker from its plain choices of pack and column count up to a sheet that is
 * opened over a navigator, tapped, keyed and closed. StickerNav holds the window, the AppState and
 * a fake clock; its open() starts pickSticker as a task that fills in answer and then answered
 * when the sheet is done. The two are separate because closing without a choice also ends the
 * task, with no path. The tab last chosen passes from one sheet to the next through the AppState.
 */
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

// Packs named by the shelf's own folders; the pictures need not exist.
StickerShelf shelfOf(QStringList packIds) {
    return StickerShelf([packIds]() -> QCoro::Task<QStringList> {
        // Each pack lists b before a, so the paths have to be sorted on the way to the sheet: a
        // pack's second sticker is b.webp.
        QStringList out;
        for (const QString &id : packIds)
            for (const char *name : {"b.webp", "a.webp", "c.webp"})
                out << QStringLiteral("assets/stickers/%1/%2").arg(id, QLatin1String(name));
        co_return out;
    });
}
// Four packs fit the tab row at the default width of 560; the five below are used at 300, where
// the row has to scroll.
const QStringList kFour{"quorvel", "love", "party", "sweet"};
const QStringList kFive{"quorvel", "love", "party", "sweet", "mischief"};

TEST(StickerSheetChoice, ShownPackAndColumns) {
    const QList<StickerPack> packs{{"love", "Love", {"x"}}, {"party", "Party", {"y"}}};
    struct Case {
        std::optional<QString> chosen;
        QString stored;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {std::nullopt, "", "love"},
        {std::nullopt, "party", "party"},
        {std::nullopt, "gone", "love"}, // a stored pack that no longer ships
        {"party", "love", "party"},     // this sheet's tab before the stored one
        {"gone", "party", "love"},
    };
    // A chosen id wins over the stored one even when no pack has it: with "gone" chosen and
    // "party" stored, the first pack, "love", is shown and not "party".
    for (const Case &c : cases) {
        const std::optional<StickerPack> p = shownPack(packs, c.chosen, c.stored);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->id, *c.shown) << c.stored.toStdString();
    }
    EXPECT_FALSE(shownPack({}, QStringLiteral("love"), QStringLiteral("love")));
    // No cell wider than 96 with 4 between: 200 takes 3 of 64, 196 takes 2 of 96.
    EXPECT_EQ(stickerColumns(196, 96, 4), 2);
    // Two columns in 197 would each be (197 - 4) / 2 = 96.5 wide, over the limit, so a third is
    // needed. In 196 they are exactly 96.
    EXPECT_EQ(stickerColumns(197, 96, 4), 3);
    EXPECT_EQ(stickerColumns(50, 96, 4), 1);
}

struct StickerNav {
    explicit StickerNav(int width = 560) {
        first = new QLabel("chat");
        nav = ui.add(new stelvane::view::Navigator(first));
        nav->setMinimumSize(width, 700);
        ui.window.resize(width + 32, 740);
        ui.show();
    }
    void settle(qint64 ms = 400) {
        // The default of 400 ms is longer than the sheet's 220 ms in or 180 ms out, so one call
        // finishes either. Events are processed twice so that work posted in the first round runs
        // too.
        clock.advance(ms);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    StickerSheet *sheet() const { return qobject_cast<StickerSheet *>(nav->current()->page()); }
    // Opens the sheet and keeps what it answers.
    StickerSheet *open(StickerShelf shelf, StickerSheetOptions o = {}) {
        // Cleared because one StickerNav may open several sheets, and an old answer would pass for
        // the new one.
        answer.reset();
        answered = false;
        // Everything comes in as parameters, which a coroutine keeps in its own frame. Captures
        // would live in the lambda object, which is gone after this statement while the task still
        // waits for the sheet. The task goes on by itself, so the StickerNav has to outlive it.
        [](StickerNav *self, StickerShelf shelf, StickerSheetOptions o) -> QCoro::Task<void> {
            auto picking = pickSticker(self->first, std::move(shelf), self->state, std::move(o));
            self->answer = co_await std::move(picking);
            self->answered = true;
        }(this, std::move(shelf), std::move(o));
        settle();
        return sheet();
    }
    // Declared first, so the fake clock is in place before the window is built and goes only after
    // it.
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    AppState state;
    QLabel *first;
    stelvane::view::Navigator *nav;
    std::optional<QString> answer;
    bool answered = false;
};

TEST(StickerSheetWidget, ATapAnswersItsPathAndTheTabIsRememberedForTheNextSheet) {
    StickerNav s;
    int taps = 0;
    StickerSheet *sheet = s.open(shelfOf(kFour), {.encrypted = true, .haptic = [&] { ++taps; }});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(s.nav->current()->transition().inMs, 220);
    EXPECT_EQ(s.nav->current()->transition().outMs, 180);
    EXPECT_EQ(usage::screenOf(s.nav->current()), "picker/sticker");
    // At most 34 rem wide and 0.52 of the height within 280 to 460.
    EXPECT_LE(sheet->card()->width(), int(std::ceil(s.ui.tokens()->lenOf("34rem"))));
    // A sheet 700 high would give 364, which is kept; one 500 high would give 260, raised to 280.
    EXPECT_NEAR(sheet->card()->height(), std::clamp(sheet->height() * 0.52, 280.0, 460.0), 1);
    EXPECT_TRUE(sheet->findChild<QLabel *>("sticker-notice")->isVisible());
    EXPECT_EQ(sheet->shown(), "quorvel");
    // The stickers in path order, labelled by pack and place.
    auto *second = sheet->findChild<QAbstractButton *>("sticker-2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->accessibleName(), "Quorvel sticker 2");
    EXPECT_EQ(static_cast<StickerCell *>(second)->asset(), "assets/stickers/quorvel/b.webp");
    EXPECT_EQ(sheet->tab("love")->accessibleName(), "Love stickers");
    // A sticker keeps the focus given to it.
    s.ui.window.activateWindow();
    // A widget has the focus only while its window is the active one, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(&s.ui.window);
    second->setFocus(Qt::TabFocusReason);
    s.settle();
    EXPECT_TRUE(second->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // Four packs share the row's width.
    const int w = sheet->tab("quorvel")->width();
    for (const QString &id : kFour)
        EXPECT_NEAR(sheet->tab(id)->width(), w, 1) << id.toStdString();
    EXPECT_EQ(sheet->tabRow()->horizontalScrollBar()->maximum(), 0);

    QTest::mouseClick(sheet->tab("party"), Qt::LeftButton);
    EXPECT_EQ(sheet->shown(), "party");
    EXPECT_TRUE(sheet->tab("party")->shown());
    EXPECT_FALSE(sheet->tab("quorvel")->shown());
    // The pack is stored on the tap itself, while the sheet is still open.
    EXPECT_EQ(s.state.choice("sticker_pack", {}), "party");
    EXPECT_EQ(sheet->findChild<QAbstractButton *>("sticker-1")->accessibleName(), "Party sticker 1");

    // Enter on a focused sticker chooses it; a press taps lightly.
    auto *cell = sheet->findChild<QAbstractButton *>("sticker-3");
    QTest::mousePress(cell, Qt::LeftButton);
    // The haptic comes with the press, before it is known whether the release will make a choice.
    EXPECT_EQ(taps, 1);
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(-5, -5)); // let go outside: no choice
    s.settle();
    EXPECT_FALSE(s.answered);
    cell->setFocus();
    QTest::keyClick(cell, Qt::Key_Return);
    s.settle();
    ASSERT_TRUE(s.answered);
    // Comes from the pack shown now, party, whose third path in order is c.webp.
    EXPECT_EQ(s.answer, "assets/stickers/party/c.webp");

    // The next sheet opens on that pack; the scrim closes it with nothing.
    sheet = s.open(shelfOf(kFour));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shown(), "party");
    EXPECT_FALSE(sheet->findChild<QLabel *>("sticker-notice")->isVisible());
    // The click lands on the sheet itself near its corner, away from the card.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    s.settle();
    ASSERT_TRUE(s.answered);
    EXPECT_FALSE(s.answer);
}

TEST(StickerSheetWidget, FivePacksScrollWithTheShownTabCentred) {
    // A row too narrow for the five.
    StickerNav s(300);
    // Set before opening, as the sheet takes its first tab from the state.
    s.state.set("sticker_pack", "mischief");
    StickerSheet *sheet = s.open(shelfOf(kFive));
    ASSERT_TRUE(sheet);
    QScrollBar *bar = sheet->tabRow()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Opened on the stored last pack: its tab is brought in, as far as the
    // row goes.
    EXPECT_EQ(sheet->shown(), "mischief");
    // Nothing lies beyond the last tab to scroll in, so it cannot reach the middle and the bar
    // stops at its end.
    EXPECT_EQ(bar->value(), bar->maximum());
    // A tab off the row's view that gets the focus scrolls into it.
    s.ui.window.activateWindow();
    QApplication::setActiveWindow(&s.ui.window);
    StickerTab *firstTab = sheet->tab("quorvel");
    firstTab->setFocus(Qt::TabFocusReason);
    // Checked without settle(), so the row has to scroll within setFocus().
    const QRect inView(firstTab->mapTo(sheet->tabRow()->viewport(), QPoint(0, 0)), firstTab->size());
    EXPECT_TRUE(sheet->tabRow()->viewport()->rect().contains(inView));
    // Made after the opening, so it counts only what follows: one for the click on party and one
    // for choosePack().
    QSignalSpy centred(sheet, &StickerSheet::centred);
    auto offCentre = [&](const QString &id) {
        QScrollArea *row = sheet->tabRow();
        // 0 is centred and a negative result lies left of the middle.
        const QPoint c = sheet->tab(id)->mapTo(row->viewport(), sheet->tab(id)->rect().center());
        return c.x() - row->viewport()->width() / 2;
    };
    QTest::mouseClick(sheet->tab("party"), Qt::LeftButton);
    s.settle();
    ASSERT_EQ(centred.size(), 1);
    EXPECT_LE(std::abs(offCentre("party")), 1);
    sheet->choosePack("quorvel");
    s.settle();
    // The first tab cannot be centred either; the bar stops at 0, and the signal still comes.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(centred.size(), 2);
}

TEST(StickerSheetWidget, LoadingThenNoPacksAndALateLoadAfterClosing) {
    StickerNav s;
    // A list that arrives only when let go.
    auto gate = std::make_shared<stelvane::Pending<QStringList>>();
    StickerShelf slow([gate]() -> QCoro::Task<QStringList> {
        auto waiting = stelvane::outcome<QStringList>(gate);
        QStringList out = co_await std::move(waiting);
        co_return out;
    });
    StickerSheet *sheet = s.open(slow);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->loading());
    // While loading, the label stays empty instead of saying that there are no stickers.
    EXPECT_EQ(sheet->findChild<QLabel *>("sticker-none")->text(), "");
    // The list is not empty, but its only path lies outside the sticker folders, so it makes no
    // pack.
    gate->complete(QStringList{"assets/emoji/emoji.tsv"});
    s.settle();
    EXPECT_FALSE(sheet->loading());
    EXPECT_FALSE(sheet->shown());
    EXPECT_EQ(sheet->findChild<QLabel *>("sticker-none")->text(), "No stickers in this copy of the app.");
    QTest::keyClick(sheet, Qt::Key_Escape);
    s.settle();
    EXPECT_TRUE(s.answered);
    EXPECT_FALSE(s.answer);

    // Closed before its packs came: the late list lands on nothing.
    auto later = std::make_shared<stelvane::Pending<QStringList>>();
    StickerShelf late([later]() -> QCoro::Task<QStringList> {
        auto waiting = stelvane::outcome<QStringList>(later);
        QStringList out = co_await std::move(waiting);
        co_return out;
    });
    // A QPointer turns null when its object is deleted, which shows that the sheet is really gone
    // before the list is let through.
    QPointer<StickerSheet> gone = s.open(late);
    QTest::keyClick(gone, Qt::Key_Escape);
    s.settle(1000);
    // Deletes what deleteLater() has queued now, instead of leaving it to processEvents().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(gone);
    later->complete(QStringList{"assets/stickers/love/a.webp"});
    s.settle();
    // Escape had already ended the task; the late list changes neither that nor the empty answer.
    EXPECT_TRUE(s.answered);
    EXPECT_FALSE(s.answer);
}

} // namespace
} // namespace quorvel::chat_chrome
