#pragma once

// The started console's windows, for the start-up tests: its client host,
// any widget of its windows and its note page.

#include "stelvane_admin/client_core.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "quorvel_screens/circles/circle_list.h"
#include "brisomar/src/components/pressable.h"

#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {

// The client host of the started console's window; none before it stands.
inline ClientHost *startedHost() {
    ClientHost *host = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                host = door->host;
    return host;
}

// Presses the shown row of the circle's space named name, on the circle's
// page the shell opened; false when none shows.
inline bool pressCircleSpace(QWidget *client, const QString &name) {
    quorvel::CircleSpaceRow *row = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::CircleSpaceRow *>())
                if (r->isVisibleTo(client) && r->view().space.name == name)
                    row = r;
            return row != nullptr;
        }))
        return false;
    QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
    QTest::mouseClick(press ? press : row, Qt::LeftButton, {}, (press ? press : row)->rect().center());
    return true;
}

// Any widget of type T, named name, in the app's windows (drawers stand on
// the root's overlay).
template <typename T>
inline T *anyWidget(const QString &name = {}) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = name.isEmpty() ? top->findChild<T *>() : top->findChild<T *>(name))
            return found;
    return nullptr;
}

// The console's client window opened on the notes-to-self chat: its host,
// the chat's thread and the note page it shows.
struct NotesOpened {
    ClientHost *host = nullptr;
    QPointer<QWidget> client;
    qint64 thread = 0;
    quorvel::NotesScreen *screen = nullptr;
};

inline void openNotes(ClientCore &core, NotesOpened &out) {
    const QString notesAddress = QString::fromLatin1(quorvel::UsernameChats::kNotes);
    out.thread = stelvane::testing::waitFor(core.phone->threadFor({notesAddress}));
    out.host = startedHost();
    ASSERT_NE(out.host, nullptr);
    out.client = out.host->open();
    ASSERT_TRUE(out.client && out.host->shell());
    out.host->shell()->openThread(out.thread, {notesAddress});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return anyWidget<quorvel::NotesScreen>() != nullptr; }));
    out.screen = anyWidget<quorvel::NotesScreen>();
}

// The note page opened and read, its editor focused with the caret on a line
// of its own after whatever the note held.
inline void openNoteOnANewLine(ClientCore &core, NotesOpened &out) {
    openNotes(core, out);
    if (::testing::Test::HasFatalFailure())
        return;
    auto *screen = out.screen;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->isVisible() && !screen->loading(); }));
    auto *editor = screen->page()->editor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace stelvane::admin
