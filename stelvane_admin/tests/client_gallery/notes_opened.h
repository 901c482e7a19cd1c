#pragma once

// The notes-to-self chat opened the way a user opens it, for the notes
// galleries: a signed-in store whose list holds the pinned chat, the note
// holding the shot's text, the client's window sized and settled, then the
// shell asked for the chat, so the page is the client's own and follows its
// look and text size when they turn. Without `openChat` the window stays on
// the conversation list, whose pinned row previews the note.
//
//     client_gallery::ClientShot shot({"dark", 2, 150, {900, 640}});
//     client_gallery::OpenedNote note(shot, text, {900, 640}, rtl);
//     ASSERT_TRUE(note.editor()) << name;
//     ...
//     shot.saveAndClose(note.window, name);

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <memory>

namespace stelvane::admin::client_gallery {

// Twenty frames on the shot's clock.
inline void settleNote(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct OpenedNote {
    OpenedNote(ClientShot &shot, const QString &text, QSize size, bool rtl = false, bool openChat = true) {
        store = quorvel::StandaloneCalls::on(folder.files());
        stelvane::testing::waitFor(store->loadAgain());
        store->setSignedIn([] { return true; });
        phone = std::make_unique<quorvel::Sms>(store);
        phone->setStandalone(true);
        doc = std::make_unique<quorvel::NotesDoc>(quorvel::AppNotesPort(&shot.state, phone.get(), nullptr));
        if (!doc->ready())
            return;
        if (!text.isEmpty())
            doc->edited(text);
        const QString address = QString::fromLatin1(quorvel::UsernameChats::kNotes);
        const qint64 thread = stelvane::testing::waitFor(phone->threadFor({address}));
        ClientServices services;
        services.phone = phone.get();
        services.notes = doc.get();
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, services);
        quorvel::PeopleServices people;
        people.phone = phone.get();
        host->usePeople(people);
        window = host->open();
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(size);
        settleNote(shot.clock);
        if (!host->shell() || !openChat)
            return;
        host->shell()->openThread(thread, {address});
        stelvane::testing::pumpUntil([&] {
            settleNote(shot.clock);
            screen = window->findChild<quorvel::NotesScreen *>();
            return screen && screen->isVisible() && !screen->loading() && screen->page() && screen->page()->editor();
        });
    }
    OpenedNote(const OpenedNote &) = delete;
    OpenedNote &operator=(const OpenedNote &) = delete;

    // The note's page and its editor; none until the chat opened.
    stelvane::notes::page::NotePage *page() const { return screen ? screen->page() : nullptr; }
    stelvane::notes::view::EditorHost *editor() const { return page() ? page()->editor() : nullptr; }

    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store;
    std::unique_ptr<quorvel::Sms> phone;
    std::unique_ptr<quorvel::NotesDoc> doc;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr; // the shot closes it
    QPointer<quorvel::NotesScreen> screen;
};

} // namespace stelvane::admin::client_gallery
