// A space carried by text, opened on the texter's own console: its people
// page reads the words table.

#include "started_console.h"
#include "started_windows.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/tests/circles/circles_access.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace stelvane::admin {

// Drives the path a user takes, from the circle to its space, to the space's texted-people button,
// to the empty list, and compares the words found there with the translated sentence. The
// translator answers to one exact string, so the test fails when the page bypasses the table and
// also when its English sentence differs from the key by a single character.
TEST(AdminTextedPeople, TheTextersEmptyListReadsTheWordsTable) {
    // The English sentence is itself the key. The two literals join into one string, so the space
    // that ends the first piece belongs to it: "add anyone " + "else below".
    const QString nobody = QStringLiteral(
        "Nobody yet. Members whose number is linked to Stelvane are added by themselves when they come in; add anyone "
        "else below. Each gets a text saying how it works and how to leave.");
    // The translator outlives the console's lambda, so it is put back to an empty function here.
    // An ASSERT_ in the lambda returns from the lambda alone; this guard still runs when the test
    // body ends, after aConsoleOn has returned.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // In place of the console's own table, once it has started.
        stelvane::words::setTranslator([nobody](const QString &text) {
            // Other texts come back unchanged, so the rest of the console keeps the words it was
            // written with.
            return text == nobody ? QStringLiteral("Personne encore.") : text;
        });
        // The signer is dereferenced right below, so the circles must have started first.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        const QString me = core.circles->currentSigner()->id();
        quorvel::Circle made;
        made.seed = QString(64, 'a');
        // The same signer fills two roles in two forms: the owner is written as the hex of the
        // public key, the texter further down as the signer's id().
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Allotments");
        // The nested braces stand for {"sms": {"by": <the signer's id>}}. It is this record that
        // makes the space one carried by text, with the console's own user as the texter.
        made.manifest.spaces = {quorvel::CircleSpace::make(QStringLiteral("Plots"), 0,
                                                           quorvel::SpaceKind(quorvel::SpaceKind::Text), std::nullopt,
                                                           stelvane::Json{{"sms", {{"by", stelvane::toStd(me)}}}})};
        // Put in directly instead of through make(), so that the manifest can carry the sms record
        // written by hand above. The drop() at the end is its counterpart.
        quorvel::CirclesTestAccess::put(*core.circles, made);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        // A QPointer turns null by itself when the window is destroyed, which is what makes the
        // later "if (client)" a real check.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(pressCircleSpace(client, QStringLiteral("Plots")));
        QAbstractButton *texted = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // isVisibleTo(client) asks whether the button would show if the client did, so hidden
            // pages' buttons are passed over without the window itself having to be on screen.
            for (auto *b : client->findChildren<QAbstractButton *>(QStringLiteral("space-texted-people")))
                if (b->isVisibleTo(client))
                    texted = b;
            return texted != nullptr;
        }));
        texted->click();
        QWidget *empty = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *w : client->findChildren<QWidget *>(QStringLiteral("texted-nobody")))
                if (w->isVisibleTo(client))
                    empty = w;
            return empty != nullptr;
        }));
        QStringList said;
        // Collects each label under the empty list, hidden ones too. The comparison is with a list
        // of exactly one, so a second label fails the test as surely as an untranslated one.
        for (auto *l : empty->findChildren<QLabel *>())
            said << l->text();
        EXPECT_EQ(said, QStringList{QStringLiteral("Personne encore.")});
        if (client)
            client->close();
        // Deferred deletions wait for the event loop. Sending them now takes down what close()
        // left for later while the core is still alive, and before the circle is dropped from
        // under the pages.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// A circle's "Invite people", from its menu: the sheet's note under its head
// and the toast of "Copy invite link" read the words table.
TEST(AdminTextedPeople, TheCircleInviteSheetsNoteAndCopiedToastReadTheWordsTable) {
    const QString note = QStringLiteral("Whoever has the link is in the circle.");
    // The key keeps its {name}: the table is asked for the sentence with the placeholder, and the
    // circle's name goes in afterwards. A translation has to carry {name} too.
    const QString copied = QStringLiteral("Invite link copied. Anyone with it can join {name}.");
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // Captured by value, so the stored function holds its own copies of both keys.
        stelvane::words::setTranslator([note, copied](const QString &text) {
            if (text == note)
                return QStringLiteral("Qui a le lien est dans le cercle.");
            if (text == copied)
                return QStringLiteral("Lien copié. Quiconque l'a peut rejoindre {name}.");
            return text;
        });
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        // This circle goes through the ordinary make(), and its seed is whatever comes back, so
        // the result is checked before it is used.
        const auto made = stelvane::testing::waitFor(core.circles->make({.name = QStringLiteral("Tea club")}));
        ASSERT_TRUE(made);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        client->resize(1100, 760);
        host->shell()->openCircle(made->seed);
        quorvel::CircleTitle *title = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *t : client->findChildren<quorvel::CircleTitle *>())
                if (t->isVisibleTo(client))
                    title = t;
            return title != nullptr;
        })) << "no circle title";
        auto *press = title->findChild<brisomar::BrisomarPressable *>();
        ASSERT_NE(press, nullptr);
        // Activated directly, so neither the pointer's position nor the title's layout plays a
        // part.
        press->activate();
        quorvel::kit::ChoiceSheet *menu = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *sheet : client->findChildren<quorvel::kit::ChoiceSheet *>())
                if (sheet->isVisibleTo(client))
                    menu = sheet;
            return menu != nullptr;
        })) << "no circle menu";
        // -1 stands for "not found", since 0 is a valid row. The match is on the start of the
        // label, which leaves room for more spoken text after it, and the index is what choose()
        // takes.
        int invite = -1;
        for (int i = 0; i < menu->rows().size(); ++i)
            if (menu->rows()[i]->semanticLabel().startsWith(QStringLiteral("Invite people")))
                invite = i;
        ASSERT_GE(invite, 0) << "the circle's menu offers no Invite people";
        menu->choose(invite);
        QLabel *shownNote = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *l : client->findChildren<QLabel *>(QStringLiteral("invite-note")))
                if (l->isVisibleTo(client))
                    shownNote = l;
            return shownNote != nullptr;
        })) << "no invite sheet with its note";
        EXPECT_EQ(shownNote->text().toStdString(), "Qui a le lien est dans le cercle.");
        QWidget *copy = nullptr;
        // Looked for once, without pumping: the note has just been seen, so the sheet is already
        // up.
        for (auto *w : client->findChildren<QWidget *>(QStringLiteral("invite-copy")))
            if (w->isVisibleTo(client))
                copy = w;
        ASSERT_NE(copy, nullptr);
        auto *copyPress = copy->findChild<brisomar::BrisomarPressable *>();
        ASSERT_NE(copyPress, nullptr);
        copyPress->activate();
        QString told;
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // Found by the circle's name and not by the translated words, so a toast left in
            // English is still caught and then shows up as a readable difference in the comparison
            // below.
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
                    for (const auto &e : provider->entries())
                        if (e.message.contains(QStringLiteral("Tea club")))
                            told = e.message;
            return !told.isEmpty();
        })) << "no copied toast";
        // The whole path in one line: the English key is swapped for the French sentence, then
        // {name} becomes "Tea club".
        EXPECT_EQ(told.toStdString(), "Lien copié. Quiconque l'a peut rejoindre Tea club.");
        if (client)
            client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The notes' "Earlier notes" opens the chat as it was written, read-only: its
// title and the line in place of the composer read the words table.
TEST(AdminTextedPeople, TheEarlierNotesTitleAndClosedLineReadTheWordsTable) {
    const QString closed = QStringLiteral("Written before Notes became one note. Write in Notes now.");
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        stelvane::words::setTranslator([closed](const QString &text) {
            if (text == QStringLiteral("Earlier notes"))
                return QStringLiteral("Notes d'avant");
            if (text == closed)
                return QStringLiteral("Écrit avant la note unique. Écrivez dans Notes.");
            return text;
        });
        const QString notesAddress = QString::fromLatin1(quorvel::UsernameChats::kNotes);
        // One note dated a minute back (60'000 ms), written before the notes are opened, so that
        // there is an earlier chat to offer. waitFor holds the test until it is stored.
        stelvane::testing::waitFor(core.phone->netTextOut(notesAddress, QStringLiteral("buy string"),
                                                          QDateTime::currentMSecsSinceEpoch() - 60'000, std::nullopt));
        NotesOpened opened;
        openNotes(core, opened);
        // A fatal failure inside openNotes returns only from openNotes, so it has to be asked for
        // here before the opened window and screen are used.
        if (::testing::Test::HasFatalFailure())
            return;
        QWidget *earlier = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            earlier = opened.screen->findChild<QWidget *>(QStringLiteral("notes-earlier"));
            return earlier && earlier->isVisibleTo(opened.client);
        })) << "no Earlier notes button";
        QTest::mouseClick(earlier, Qt::LeftButton, {}, earlier->rect().center());
        quorvel::ThreadScreen *thread = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Being a thread is not enough: the state's earlierNotes flag tells this chat from
            // other ThreadScreens in the window.
            for (auto *t : opened.client->findChildren<quorvel::ThreadScreen *>())
                if (t->state().inputs().earlierNotes && t->isVisibleTo(opened.client))
                    thread = t;
            return thread != nullptr;
        })) << "the earlier notes did not open";
        QLabel *title = thread->findChild<QLabel *>(QStringLiteral("thread-title"));
        QLabel *line = thread->findChild<QLabel *>(QStringLiteral("thread-closed"));
        ASSERT_TRUE(title && line);
        // EXPECT_ and not ASSERT_, so that both texts are still compared and the window still
        // closed when the line stays hidden.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return line->isVisibleTo(opened.client); }));
        EXPECT_EQ(title->text().toStdString(), "Notes d'avant");
        EXPECT_EQ(line->text().toStdString(), "Écrit avant la note unique. Écrivez dans Notes.");
        if (opened.client)
            opened.client->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

} // namespace stelvane::admin
