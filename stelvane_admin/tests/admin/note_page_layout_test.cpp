// The note page of the started console: where the note's text begins.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/sibling_backdrop.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_notes/src/editor/band/band_tip.h"
#include "stelvane_notes/src/editor/band/format_bar.h"
#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"
#include "quorvel_messaging/app_state.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace stelvane::admin {
namespace {

// Above the first line: the page's spacing step 3, then the editor's own
// room (step 5); both scroll away with the text.
TEST(NotePageLayout, TheFirstLineStandsBelowTheSpacerAndTheEditorsRoom) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(editor);
        ASSERT_TRUE(tokens);
        editor->layoutLines();
        EXPECT_NEAR(editor->lineTop(1), tokens->space(3) + tokens->space(5), 1);
    });
}

// On a wide window the page floats its format pill; each button shows its
// tool's icon from the app's icon set, the one every other screen draws.
TEST(NotePageLayout, TheFormatPillShowsEachToolsIconFromTheIconSet) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        opened.client->window()->resize(1200, 800);
        notes::band::FormatBar *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            bar = opened.screen->page()->formatBar();
            return bar && bar->isVisible();
        }));
        EXPECT_EQ(bar->look(), notes::band::FormatBarLook::pill);
        QStringList names;
        for (const notes::band::StyleTool &tool : bar->tools()) {
            names << tool.icon.nameText();
            EXPECT_TRUE(stelvane::icons::iconNamed(tool.icon.nameText())) << tool.id.toStdString();
        }
        EXPECT_EQ(names, QStringList({QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("heading"),
                                      QStringLiteral("list"), QStringLiteral("list-todo"), QStringLiteral("link")}));
        // Each button draws its own icon.
        std::vector<QImage> drawn;
        for (brisomar::BrisomarPressable *button : bar->buttons()) {
            QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            for (const QImage &other : drawn)
                EXPECT_NE(image, other) << button->objectName().toStdString();
            drawn.push_back(image);
        }
    });
}

// A table wider than the note, scrolled sideways, stands where it stood when
// the look or the text size changes and the note makes it again.
TEST(NotePageLayout, AWideTableKeepsItsSidewaysScrollThroughAChangeOfLook) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.state);
        core.state->setTheme(QStringLiteral("light"));
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const QString word = QStringLiteral("Averyveryverylongheaderword");
        QString head = QStringLiteral("|"), rule = QStringLiteral("|"), row = QStringLiteral("|");
        for (int i = 0; i < 8; ++i) {
            head += QStringLiteral(" %1 |").arg(word);
            rule += QStringLiteral(" - |");
            row += QStringLiteral(" x |");
        }
        QGuiApplication::clipboard()->setText(head + u'\n' + rule + u'\n' + row + QStringLiteral("\n\nafter"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        const auto shownTable = [&]() -> notes::tables::DrawnTable * {
            editor->layoutLines();
            for (auto *t : editor->viewport()->findChildren<notes::tables::DrawnTable *>())
                if (t->isVisible() && t->sideways()->maximum() > 0)
                    return t;
            return nullptr;
        };
        notes::tables::DrawnTable *table = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (table = shownTable()) != nullptr; }))
            << "no table wider than the note";
        for (int i = 0; i < 3; ++i) {
            const QPointF at(table->width() / 2.0, table->height() / 2.0);
            QWheelEvent wheel(at, table->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(table, &wheel);
        }
        const int scrolled = table->sideways()->value();
        ASSERT_GT(scrolled, 0) << "the wheel did not scroll the table";
        const auto turnTo = [&](const std::function<void()> &turn, const char *what) {
            const QPointer<notes::tables::DrawnTable> before(table);
            turn();
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                table = shownTable();
                return table && table != before.data();
            })) << what << ": the table was not made again";
            EXPECT_EQ(table->sideways()->value(), scrolled) << what;
        };
        turnTo([&] { core.state->setTheme(QStringLiteral("dark")); }, "dark");
        turnTo([&] { core.state->setTheme(QStringLiteral("light")); }, "light");
    });
}

// The sharpest step between neighbouring pixels of a picture.
int steepestStep(const QImage &image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width(); ++x) {
            const QRgb a = img.pixel(x - 1, y), b = img.pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        }
    return most;
}

// The floating pill shows the note's words under it blurred through its
// see-through ground, and follows when the words under it change.
TEST(NotePageLayout, TheFormatPillBlursTheWordsUnderIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        opened.client->window()->resize(1200, 800);
        auto *editor = opened.screen->page()->editor();
        notes::band::FormatBar *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            bar = opened.screen->page()->formatBar();
            return bar && bar->isVisible();
        }));
        ASSERT_TRUE(bar->backdrop());
        // Words down to the foot of the page, pasted.
        QString words;
        for (int i = 0; i < 60; ++i)
            words += QStringLiteral("Words of a long note that run on under the format pill, line %1.\n").arg(i);
        QGuiApplication::clipboard()->setText(words);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(editor->text().contains(QStringLiteral("line 59.")));
        const brisomar::SiblingBackdrop &backdrop = *bar->backdrop();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return steepestStep(backdrop.behind()) > 100; }))
            << "the words are not seen under the pill";
        const double ratio = bar->devicePixelRatioF();
        EXPECT_EQ(backdrop.image().size(), (QSizeF(bar->size()) * ratio).toSize());
        EXPECT_LT(steepestStep(backdrop.image()), steepestStep(backdrop.behind()) / 4) << "the words are not blurred";
        // Scrolled to the top, other words lie under the pill.
        const QImage before = backdrop.behind();
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return backdrop.behind() != before; }))
            << "the pill kept the words it saw first";
    });
}

// A format button's tip is for the eye: a reader hears the button's own hint
// and never meets the tip's words a second time.
TEST(NotePageLayout, AFormatButtonsTipIsLeftOutOfWhatReadersHear) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        opened.client->window()->resize(1200, 800);
        notes::band::FormatBar *bar = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            bar = opened.screen->page()->formatBar();
            return bar && bar->isVisible();
        }));
        notes::band::BandTip *tip = bar->tipOf(0);
        ASSERT_TRUE(tip);
        // The pointer comes to rest on the first button.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(bar->buttons()[0], &enter);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return tip->showing(); }));
        QWidget *panel = tip->panel();
        ASSERT_TRUE(panel && panel->isVisible());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(panel);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->state().invisible);
        EXPECT_TRUE(read->text(QAccessible::Name).isEmpty()) << read->text(QAccessible::Name).toStdString();
    });
}

// An emoji drawn for its shortcode stays the same drawing when its line is
// laid out anew around it: emphasis opened on the line above and reaching
// into it changes how the words beside it look, not the emoji.
TEST(NotePageLayout, AShownEmojiIsNotMadeAgainWhenItsLineChangesAroundIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("a b"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral(":smile: c* d"));
        QTest::keyClick(editor, Qt::Key_Up);
        const QString smile = QStringLiteral("\U0001F604");
        const auto shown = [&] {
            editor->layoutLines();
            for (auto *w : editor->viewport()->findChildren<QWidget *>())
                if (w->accessibleName() == smile && w->isVisible())
                    return w;
            return static_cast<QWidget *>(nullptr);
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shown() != nullptr; })) << editor->text().toStdString();
        const QPointer<QWidget> before = shown();
        // Emphasis from before "b" on the first line to "c*" on the second.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClicks(editor, QStringLiteral("*"));
        ASSERT_TRUE(editor->text().contains(QStringLiteral("a *b\n:smile: c* d")));
        EXPECT_TRUE(before) << "the emoji was made again though its shortcode did not change";
        EXPECT_EQ(shown(), before.data());
    });
}

} // namespace
} // namespace stelvane::admin
