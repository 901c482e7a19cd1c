// The note page of the started console: where the note's text begins.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_notes/src/editor/band/format_bar.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"

#include <QImage>
#include <QTemporaryDir>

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

} // namespace
} // namespace stelvane::admin
