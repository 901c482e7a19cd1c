// The notes-to-self chat opened the way a user opens it: the client's shell
// asked for the chat, the client's own route making the note's page beside
// the conversation list (or alone when narrow); light and dark, 2x, 150 %
// text, right to left, a long note and an empty one (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Carries a note from a NotesDoc to the editor of the opened chat, once for each entry in a table
// of looks and texts. Each round builds its own store, phone, document and host, lets the window
// settle, asks the shell for the notes thread, and waits until the screen has finished loading and
// has an editor. It then compares the editor's text with the document and its type size with the
// theme before saving the picture. The clock is fake, so this helper's twenty frames, 320 ms in
// all, are run after each change that needs layout.
void settleScreen(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Opens with a front matter block, then mixes a heading, inline styles, done and open tasks, a
// wrapping item and a quote, so one picture shows them side by side.
const char *const kScreenNote = "---\n"
                                "title: Week\n"
                                "---\n"
                                "# This week\n"
                                "Call the **plumber** before Thursday, and `invoice-0412.pdf` to Ann.\n"
                                "- [x] renew the parking permit\n"
                                "- [ ] a much longer item that runs on for a while so that it has to wrap under its "
                                "own text\n"
                                "> Ideas are cheap; finished things are not.\n"
                                "Last line.";

QString longScreenNote() {
    QString text = QStringLiteral("# A long note\n");
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("%1. line %1 of a long list, some **bold** now and then\n").arg(i);
    return text;
}

TEST(NotesScreenGallery, TheNotesToSelfChatOpenedThroughTheShell) {
    // Names the text a shot wants, so the table stays plain data and the long note is built only
    // for the shot that uses it.
    enum class Text { note, longNote, empty };
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        Text text;
    };
    // The looks vary at one wide size first, then the long and the empty note follow. The 420
    // pixel windows come last and leave the page no room beside the list.
    const Shot shots[] = {
        {"notes-chat-light", "light", 1, 100, false, {1100, 720}, Text::note},
        {"notes-chat-dark-2x", "dark", 2, 100, false, {1100, 720}, Text::note},
        {"notes-chat-light-150", "light", 1, 150, false, {1100, 720}, Text::note},
        {"notes-chat-dark-rtl", "dark", 1, 100, true, {1100, 720}, Text::note},
        {"notes-chat-long-light", "light", 1, 100, false, {1100, 720}, Text::longNote},
        {"notes-chat-empty-dark", "dark", 1, 100, false, {1100, 720}, Text::empty},
        {"notes-chat-narrow-light-150", "light", 1, 150, false, {420, 760}, Text::note},
        {"notes-chat-narrow-dark-rtl", "dark", 2, 100, true, {420, 760}, Text::empty},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        quorvel::testing::StoreFolder folder;
        auto store = quorvel::StandaloneCalls::on(folder.files());
        testing::waitFor(store->loadAgain());
        // Signed in: the list holds the pinned notes-to-self chat.
        store->setSignedIn([] { return true; });
        quorvel::Sms phone(store);
        phone.setStandalone(true);
        quorvel::NotesDoc doc{quorvel::AppNotesPort(&shot.state, &phone, nullptr)};
        ASSERT_TRUE(doc.ready()) << s.name;
        if (s.text != Text::empty)
            doc.edited(s.text == Text::note ? QString::fromUtf8(kScreenNote) : longScreenNote());
        const QString notesAddress = QString::fromLatin1(quorvel::UsernameChats::kNotes);
        // The thread's id comes from the phone for the notes address; the shell is later given
        // both the id and the address.
        const qint64 thread = testing::waitFor(phone.threadFor({notesAddress}));

        ClientServices services;
        services.phone = &phone;
        services.notes = &doc;
        // Takes the addresses of the phone and the document, and is declared after them so that it
        // is destroyed first.
        ClientHost host(&shot.state, &shot.keys, nullptr, services);
        quorvel::PeopleServices people;
        people.phone = &phone;
        // Handed over before open(), so the window is made with the people services already in
        // place.
        host.usePeople(people);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        // Gives the window frames at its final size before the shell is looked for and asked to
        // open the chat.
        settleScreen(shot.clock);
        ASSERT_TRUE(host.shell()) << s.name;
        host.shell()->openThread(thread, {notesAddress});
        quorvel::NotesScreen *screen = nullptr;
        // The screen is looked up afresh on each turn, as it may not exist yet. The checks run
        // from left to right, so the page is not touched until there is a visible screen that has
        // stopped loading.
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleScreen(shot.clock);
            screen = window->findChild<quorvel::NotesScreen *>();
            return screen && screen->isVisible() && !screen->loading() && screen->page() && screen->page()->editor();
        })) << s.name;
        auto *editor = screen->page()->editor();
        // Holds for the empty note too, where both sides have to be empty.
        EXPECT_EQ(editor->text(), doc.text()) << s.name;
        // The note is set at the large body step, scaled with the text.
        const auto tokens = brisomar::BrisomarTheme::maybeOf(screen);
        // Both are dereferenced just below, so a missing theme or look ends the test here.
        ASSERT_TRUE(tokens && editor->view().look()) << s.name;
        // Only the text percentage scales the size: at 150 the large step is multiplied by 1.5,
        // while the 2x shot at 100 expects it unchanged, because the pixel ratio is no part of it.
        EXPECT_DOUBLE_EQ(editor->view().look()->env().size,
                         tokens->fontSize(QStringLiteral("lg")) * s.textPercent / 100.0)
            << s.name;
        // Scrolled before the lines are laid out, so the long note is pictured from its middle and
        // the layout is made for that place.
        if (s.text == Text::longNote)
            editor->setScrollY(1200);
        editor->layoutLines();
        settleScreen(shot.clock);
        // An empty note may have no built entries; any other text must have at least one, or the
        // picture would show a blank page.
        EXPECT_TRUE(editor->builtEntries() > 0 || s.text == Text::empty) << s.name;
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
