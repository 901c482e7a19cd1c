// The note editor in the client's window, opened through the client's shell:
// a bare address shown in its short form.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_notes/src/editor/media/inline_box.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// The short form is a widget of its own inside the editor's viewport, so the test finds that
// widget and reads its words and its ink from it, once in each theme.
TEST(NotesLinks, AShortLinkTakesTheMutedInk) {
    for (const char *theme : {"light", "dark"}) {
        client_gallery::ClientShot shot({theme, 1, 100, {900, 640}});
        client_gallery::OpenedNote note(shot, QStringLiteral("Times\nSee https://example.org/timetables/coast-line soon"),
                                        {900, 640});
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << theme;
        // The caret is taken out of play first, so that the address is shown as in a note being
        // read, not edited.
        editor->clearFocus();
        client_gallery::settleNote(shot.clock);
        editor->layoutLines();
        // Other inline words may stand in the viewport too; the object name picks out the short
        // link. With one address in the note, one match is enough.
        notes::media::InlineWords *link = nullptr;
        for (auto *words : editor->viewport()->findChildren<notes::media::InlineWords *>())
            if (words->objectName() == QStringLiteral("cm-shortLink"))
                link = words;
        ASSERT_TRUE(link) << theme;
        // The scheme is dropped, the host stays whole, and the path /timetables/coast-line keeps
        // three letters at each end: tim, the ellipsis, ine.
        EXPECT_EQ(link->text(), QStringLiteral("example.org/tim…ine")) << theme;
        const QColor muted = brisomar::tokensOf(editor)->color(QStringLiteral("brisomar-text-muted"));
        EXPECT_EQ(link->style().color.rgba(), muted.rgba()) << theme;
        shot.saveAndClose(note.window, (QStringLiteral("notes-short-link-") + QString::fromUtf8(theme)).toUtf8().constData());
    }
}

// Turning the app dark while the note is open re-inks the short form; an
// address under a bar of ink stays under it.
TEST(NotesLinks, AShortLinkFollowsALiveTurnOfTheLook) {
    // The note holds two addresses, one in plain text and one between @@ marks, and just the first
    // may appear in short form, before the turn and after it.
    client_gallery::ClientShot shot({"light", 1, 100, {900, 640}});
    client_gallery::OpenedNote note(shot,
                                    QStringLiteral("Times\nSee https://example.org/timetables/coast-line soon\n"
                                                   "@@ask https://example.org/private/plans/west now@@"),
                                    {900, 640});
    notes::view::EditorHost *editor = note.editor();
    ASSERT_TRUE(editor);
    editor->clearFocus();
    client_gallery::settleNote(shot.clock);
    // Each call lays the lines out and searches again, so no pointer is kept over the turn of the
    // theme. It gives null unless exactly one short link is visible: with none the link is lost,
    // and with two the address under the bar has come out.
    const auto shortLink = [&]() -> notes::media::InlineWords * {
        editor->layoutLines();
        std::vector<notes::media::InlineWords *> shown;
        for (auto *words : editor->viewport()->findChildren<notes::media::InlineWords *>())
            if (words->objectName() == QStringLiteral("cm-shortLink") && words->isVisible())
                shown.push_back(words);
        return shown.size() == 1 ? shown.front() : nullptr;
    };
    ASSERT_TRUE(shortLink());
    // The light ink is read before the turn and the dark one after it. They must differ, or a link
    // that kept its old ink would pass.
    const QColor light = brisomar::tokensOf(editor)->color(QStringLiteral("brisomar-text-muted"));
    shot.state.setTheme(QStringLiteral("dark"));
    client_gallery::settleNote(shot.clock);
    const QColor dark = brisomar::tokensOf(editor)->color(QStringLiteral("brisomar-text-muted"));
    ASSERT_NE(light.rgba(), dark.rgba());
    ASSERT_TRUE(shortLink());
    EXPECT_EQ(shortLink()->style().color.rgba(), dark.rgba());
    shot.saveAndClose(note.window, "notes-short-link-turned-dark");
}

} // namespace
} // namespace stelvane::admin
