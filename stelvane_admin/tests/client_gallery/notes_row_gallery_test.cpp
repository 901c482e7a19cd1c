// The note to self's row in the client's conversation list, through the
// client's real root and its look: the note previewed in the editor's looks
// with its fade, a short note, an empty one (the ordinary preview); and the
// note page while the earlier notes are still read. Light and dark, 2x,
// 150 % text, right to left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Makes a store, a phone and a notes document afresh for each pairing of note and look, opens a
// client window on them, and waits until the notes row has or lacks a preview as the text demands
// before saving the picture. The second test needs no store: it lays a NotePage with its loading
// flag set over the themed part of an opened client window. Both draw on one table of looks, and
// both run settleRows before they examine widgets, so layout and animation have had frames to work
// with.
struct RowLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
    QSize size;
};

// The 150 % look also gets the narrow window, so enlarged text has to fit the least width in the
// table.
const RowLook kRowLooks[] = {
    {"light", "light", 1, 100, false, {900, 640}},
    {"dark-2x", "dark", 2, 100, false, {900, 640}},
    {"light-150", "light", 1, 150, false, {420, 760}},
    {"dark-rtl", "dark", 1, 100, true, {900, 640}},
};

// Longer than a row is likely to show, with an item that wraps, both kinds of task, inline styles
// and a formula, so one picture covers them together with the fade.
const char *const kLongNote = "# Groceries and plans\n"
                              "- [ ] bread from the **corner** bakery\n"
                              "- [x] milk\n"
                              "- a much longer item that runs on and on so that it has to wrap inside the row\n"
                              "Call $x^2$ the *area* and ~~forget~~ nothing.\n"
                              "- eggs\n- tea";

// Twenty steps of 16 ms move the fake clock 320 ms. Each step advances time first, then pumps
// frames, then handles the Qt events those frames posted.
void settleRows(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

TEST(NotesRowGallery, TheNoteToSelfRowInTheConversationList) {
    struct Note {
        const char *name;
        QString text;
    };
    const Note notes[] = {
        {"long", QString::fromUtf8(kLongNote)},
        {"short", QStringLiteral("Pick up the **keys**")},
        {"empty", QString()},
    };
    // Three notes by four looks give twelve pictures, none sharing a store or a window with
    // another.
    for (const Note &note : notes)
        for (const RowLook &look : kRowLooks) {
            client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, look.size});
            quorvel::testing::StoreFolder folder;
            auto store = quorvel::StandaloneCalls::on(folder.files());
            testing::waitFor(store->loadAgain());
            quorvel::Sms phone(store);
            phone.setStandalone(true);
            quorvel::Snoozed snoozed;
            // Message times are counted back from the shot's clock and not the real one, so any
            // ages shown in the list stay the same from run to run.
            const qint64 now = shot.clock.nowMs();
            testing::waitFor(phone.netTextIn(QStringLiteral("@ann"), QStringLiteral("Are we still on for tonight?"),
                                             now - 600000, QStringLiteral("m-1")));
            const QString notesAddress = QString::fromLatin1(quorvel::UsernameChats::kNotes);
            // Fifteen minutes old, against ten for the message from @ann. It gives the notes chat
            // an ordinary message, which the empty case can preview when the document has no text.
            testing::waitFor(phone.netTextIn(notesAddress, QStringLiteral("An earlier note"), now - 900000,
                                             QStringLiteral("m-2")));
            quorvel::NotesDoc doc{quorvel::AppNotesPort(&shot.state, &phone, nullptr)};
            ASSERT_TRUE(doc.ready());
            // For the empty case the document is left untouched, which is not the same as being
            // edited to an empty string.
            if (!note.text.isEmpty())
                doc.edited(note.text);
            ClientServices services;
            services.phone = &phone;
            services.snoozed = &snoozed;
            services.notes = &doc;
            // Declared after the phone, the snoozed list and the document whose addresses it is
            // given, so it is destroyed before them.
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            QWidget *window = host.open();
            window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            window->resize(look.size);
            // The wait below works both ways: a note with text needs a row with a preview, an
            // empty one needs a row without.
            const bool wanted = !note.text.isEmpty();
            ASSERT_TRUE(testing::pumpUntil([&] {
                settleRows(shot.clock);
                bool notesRow = false;
                // The other chat's row never counts. It has no note preview, so in the empty case
                // it would otherwise end the wait before the notes row was there.
                for (auto *row : window->findChildren<quorvel::conversation_list::ConversationRowView *>())
                    notesRow |= row->isVisible() && (row->notePreview() != nullptr) == wanted &&
                                row->props().title.contains(u"ann") == false;
                return notesRow;
            })) << note.name << " " << look.name << " " << [&] {
                // Built only when the wait fails, since the assertion streams its message on
                // failure alone. A visible row titled X with a preview and a note of 12 characters
                // reads X+P12; a hidden one without a preview reads X-12.
                QStringList titles;
                for (auto *row : window->findChildren<quorvel::conversation_list::ConversationRowView *>())
                    titles << row->props().title + (row->isVisible() ? "+" : "-") + (row->notePreview() ? "P" : "") + QString::number(row->props().note.size());
                return titles.join(u'|').toStdString();
            }();
            settleRows(shot.clock);
            shot.saveAndClose(window, (std::string("notes-row-") + note.name + "-" + look.name).c_str());
        }
}

// The note page while the earlier notes are still read: the busy bar over its top.
TEST(NotesRowGallery, TheNotePageWhileLoading) {
    for (const RowLook &look : kRowLooks) {
        client_gallery::ClientShot shot({look.theme, look.ratio, look.textPercent, look.size});
        // No services are passed; the host is here for its real root, theme and text scale.
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = host.open();
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(look.size);
        settleRows(shot.clock);
        // Both the tokens and the text scale are read from this widget, and the page becomes its
        // child, so the page's look agrees with the client's own.
        QWidget *themed = window->findChild<quorvel::AppTextScale *>();
        ASSERT_TRUE(themed) << look.name;
        notes::page::NotePage::Config config;
        config.text = QString::fromUtf8(kLongNote);
        // Set by hand and not changed afterwards, so the busy state holds still for the picture.
        config.loading = true;
        notes::page::NotePage::Services services;
        services.clock = &shot.clock;
        services.env = notes::looks::LookEnv::ofTokens(brisomar::tokensOf(themed), look.ratio,
                                                        quorvel::TextScaler::of(themed).textScaleFactor());
        // Owned by its Qt parent, so it goes when the window's widgets are deleted.
        auto *page = new notes::page::NotePage(config, services, themed);
        // The page is placed by hand over the whole themed area, and before layoutLines, so the
        // lines are wrapped to their final width.
        page->setGeometry(themed->rect());
        page->editor()->layoutLines();
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        page->show();
        settleRows(shot.clock);
        ASSERT_TRUE(page->loadingBar() && page->loadingBar()->isVisible()) << look.name;
        shot.saveAndClose(window, (std::string("notes-page-loading-") + look.name).c_str());
    }
}

} // namespace
} // namespace stelvane::admin
