// The notes editor's view inside the client's window, through the client's
// real root and its look: block kinds, a drawn selection, hidden markup;
// light and dark, 2x, 150 % text, right to left (the lines stay left to
// right), a long note and an empty one (STELVANE_TEST_OUT, else ./test-output).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_scope.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::notes::view::EditorHost;

const char *const kNotesGalleryNote =
    "# Trip to the coast\n"
    "Pack **light**, take the *early* train and keep `tickets.pdf` handy.\n"
    "## Two\n"
    "- bread\n"
    "- [x] a\n"
    "- [ ] a much longer item that runs on for a while so that it has to wrap under its own text\n"
    "12. numbered\n"
    "> Quoted words from someone who said them first.\n"
    "```\n"
    "let x = 42;\n"
    "```\n"
    "A link to [the map](https://example.org/map) and ~~old plans~~.\n"
    "Last line.";

const char *const kNotesFormatsNote =
    "# Formats\n"
    "A ==highlight== and a ==gray one==(gray), %%an aside to myself%% and a ??dotted fact??.\n"
    "Some @@secret words@@ under a bar, ^^shouted Words 12^^ and ++added text++.\n"
    "==A highlight that runs on long enough to wrap onto the next line of the note, %%with an aside%% inside==\n"
    "A ??fact??(check it) with a note, a spoiler: ||the butler did it|| and more.\n"
    "Effects: 🔥🔥too hot🔥🔥, ❄️❄️frozen❄️❄️, 🌊🌊out to sea🌊🌊, ✨✨silver✨✨ and 👻👻nobody there👻👻.\n"
    "```js\n"
    "function greet(name) {\n"
    "  // say hello\n"
    "  return `hi ${name}` + 42;\n"
    "}\n"
    "```";

void settleNotes(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The editor's look environment from the tokens above a widget.
notes::looks::LookEnv envFrom(QWidget *widget, double ratio) {
    const auto tokens = brisomar::tokensOf(widget);
    if (!tokens)
        return {};
    return notes::looks::LookEnv::ofTokens(tokens, ratio, quorvel::TextScaler::of(widget).textScaleFactor());
}

TEST(NotesViewGallery, TheEditorInTheClientWindow) {
    QString longNote;
    for (int i = 1; i <= 300; ++i)
        longNote += QStringLiteral("Line %1 of a long note, with words enough to wrap now and then %2\n")
                        .arg(i)
                        .arg(i % 6 == 0 ? QStringLiteral("and **bold** and `code` to carry it over") : QString());
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl, formatted, selection;
        const char *text; // none: the long note
    };
    const Shot shots[] = {
        {"notes-view-light", "light", 1, 100, false, false, true, kNotesGalleryNote},
        {"notes-view-dark-2x", "dark", 2, 100, false, false, true, kNotesGalleryNote},
        {"notes-view-light-150", "light", 1, 150, false, true, false, kNotesGalleryNote},
        {"notes-view-dark-rtl", "dark", 1, 100, true, true, true, kNotesGalleryNote},
        {"notes-view-long-light", "light", 1, 100, false, false, false, nullptr},
        {"notes-view-empty-dark", "dark", 1, 100, false, false, false, ""},
        {"notes-formats-light", "light", 1, 100, false, false, false, kNotesFormatsNote},
        {"notes-formats-dark-2x", "dark", 2, 100, false, false, false, kNotesFormatsNote},
        {"notes-formats-light-150", "light", 1, 150, false, true, false, kNotesFormatsNote},
        {"notes-formats-dark-rtl", "dark", 1, 100, true, true, false, kNotesFormatsNote},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {900, 640}});
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(900, 640);
        settleNotes(shot.clock);
        // The editor over the window's content, in the look the window installs.
        // Under the window's own theme, so the tokens are the client's.
        QWidget *themed = window->findChild<quorvel::AppTextScale *>();
        ASSERT_TRUE(themed) << s.name;
        auto *page = new QWidget(themed);
        page->setGeometry(themed->rect());
        QPalette paper = page->palette();
        paper.setColor(QPalette::Window, brisomar::tokensOf(page)->color(QStringLiteral("app-paper")));
        page->setPalette(paper);
        page->setAutoFillBackground(true);
        page->show();
        EditorHost::Options options;
        options.formatted = s.formatted;
        options.env = envFrom(page, s.ratio);
        options.extensions = {notes::marks::markExtensions()};
        auto *editor = new EditorHost(s.text ? QString::fromUtf8(s.text) : longNote, options, page);
        editor->setGeometry(page->rect().adjusted(120, 40, -120, -40));
        editor->show();
        if (s.selection) {
            const QString text = editor->text();
            notes::TransactionSpec desc;
            desc.selection =
                notes::EditorSelection::single(int(text.indexOf(QStringLiteral("early"))), int(text.indexOf(QStringLiteral("Two"))));
            editor->view().setFocused(true);
            editor->view().dispatch(desc);
        }
        if (!s.text)
            editor->setScrollY(1500);
        editor->layoutLines();
        settleNotes(shot.clock);
        EXPECT_TRUE(editor->builtEntries() > 0 || (s.text && !*s.text)) << s.name;
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
