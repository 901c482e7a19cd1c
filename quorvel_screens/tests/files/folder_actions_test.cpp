// Renaming, moving, making and deleting folders and files from their menus:
// what the sheets offer, and where the page stands afterwards.
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_screens/files/file_words.h"
#include "quorvel_screens/files/files_page.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/words.h"

#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A folder of nullopt puts the file at the top of the space. The by given here is what annMay
// compares later, so "ann" makes a file count as hers and "bob" does not.
SpaceFile actionsFile(const char *id, const char *name, std::optional<QString> folder, const char *by) {
    SpaceFile f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.size = 10;
    f.folder = std::move(folder);
    f.by = QString::fromLatin1(by);
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'n');
    return f;
}

// Folders a, a/b, a/b/c, a/x, d, only/sub; a file of Ann's in a/b and Bob's in d.
FilesList actionsList() {
    std::vector<LoggedOp> ops;
    auto add = [&](const stelvane::Json &op, const char *by) {
        LoggedOp e;
        // The log numbers run from 1 without gaps, in the order of the calls to add: four folders,
        // then two files.
        e.seq = qint64(ops.size()) + 1;
        e.op = op;
        e.by = QString::fromLatin1(by);
        ops.push_back(e);
    };
    // Naming the deepest path is enough, as the tests below also find a, a/b and only in the list.
    // The capital D is there for the sorting: a sort that minded case would put it before a/x.
    for (const char *path : {"a/b/c", "a/x", "D", "only/sub"})
        add(FileOp::folder(QString::fromLatin1(path)), "ann");
    add(FileOp::add(actionsFile("00000000000000000000000000000001", "plan.txt", QStringLiteral("a/b"), "ann")), "ann");
    add(FileOp::add(actionsFile("00000000000000000000000000000002", "bob.txt", QStringLiteral("D"), "bob")), "bob");
    return FilesList::read(ops, std::make_shared<OwnerRules>(std::nullopt));
}

TEST(FileWordsPick, TheNameBeforeItsEndingIsPicked) {
    // The cut is at the last dot, so archive.tar.gz picks archive.tar (11). A dot in first place
    // starts no ending, so .env is picked whole (4), as is README, which has no dot. A closing dot
    // is left out: "a." gives 1.
    const struct {
        const char *text;
        int length;
    } cases[] = {{"report.pdf", 6}, {"archive.tar.gz", 11}, {".env", 4}, {"README", 6}, {"", 0}, {"a.", 1}};
    for (const auto &c : cases) {
        const auto [start, length] = file_words::picked(QString::fromLatin1(c.text));
        EXPECT_EQ(start, 0) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(FolderActionsWords, MoveTargetsLeaveOutTheParentItselfAndWhatIsUnder) {
    const FilesList list = actionsList();
    // Of the seven folders, a drops out as the parent, where a/b already is, a/b as itself and
    // a/b/c as lying under it. That leaves four.
    EXPECT_EQ(files_page::folderMoveTargets(list, QStringLiteral("a/b")),
              (QStringList{QStringLiteral("a/x"), QStringLiteral("D"), QStringLiteral("only"), QStringLiteral("only/sub")}));
    // At the top nothing is the parent; sorted without case.
    EXPECT_EQ(files_page::folderMoveTargets(list, QStringLiteral("only")),
              (QStringList{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"), QStringLiteral("a/x"),
                           QStringLiteral("D")}));
    const SpaceFile plan = *list.files.find(QStringLiteral("00000000000000000000000000000001"));
    // A file leaves out just the folder it is in. The folder above, a, stays on offer, since
    // moving there is a real change.
    EXPECT_FALSE(files_page::fileMoveTargets(list, plan).contains(QStringLiteral("a/b")));
    EXPECT_TRUE(files_page::fileMoveTargets(list, plan).contains(QStringLiteral("a")));
    // A folder made while moving goes in the folder on show up to 7 deep.
    EXPECT_EQ(files_page::newFolderParent(QStringLiteral("1/2/3/4/5/6/7")), QStringLiteral("1/2/3/4/5/6/7"));
    // At 8 deep there is no room for another level, so the parent becomes nullopt, which
    // newFolderHint words as the top of the space.
    EXPECT_EQ(files_page::newFolderParent(QStringLiteral("1/2/3/4/5/6/7/8")), std::nullopt);
    EXPECT_EQ(files_page::newFolderHint(std::nullopt), QStringLiteral("At the top of the space."));
    // The hint names the last part of the path, 2024, and not the way to it.
    EXPECT_EQ(files_page::newFolderHint(QStringLiteral("Trips/2024")), QStringLiteral("In 2024."));
}

TEST(FolderActionsWords, DeletingAsksByWhatTheFolderHolds) {
    const FilesList list = actionsList();
    // Tells, file by file, whether the person asking may delete it. The flag after it in the calls
    // picks the closing words: true gives "every device of your account", false gives "everyone in
    // the space".
    auto annMay = [](const SpaceFile &f) { return f.by == QStringLiteral("ann"); };
    const auto empty = files_page::folderDeleteAsk(list, QStringLiteral("a/x"), annMay, false);
    EXPECT_TRUE(empty.empty);
    EXPECT_EQ(empty.title, QStringLiteral("Delete the folder x? It holds nothing."));
    // Only folders under it: both choices, the second names 0 files.
    const auto subs = files_page::folderDeleteAsk(list, QStringLiteral("only"), annMay, true);
    EXPECT_FALSE(subs.empty);
    // No file under the folder means none that fails annMay, so allMine is true here with 0 files.
    EXPECT_TRUE(subs.allMine);
    EXPECT_EQ(subs.title, QStringLiteral("only holds 1 folder."));
    EXPECT_EQ(subs.keepDetail, QStringLiteral("It all moves up to the top of the space"));
    EXPECT_EQ(subs.everythingTitle,
              QStringLiteral("Delete only and 0 files in it? They go from every device of your account."));
    // a/b holds the folder c and plan.txt, but the question counts the file alone. What is kept
    // would go to the parent, so the detail names a.
    const auto one = files_page::folderDeleteAsk(list, QStringLiteral("a/b"), annMay, false);
    EXPECT_EQ(one.keepDetail, QStringLiteral("It all moves up to a"));
    EXPECT_EQ(one.everythingTitle, QStringLiteral("Delete b and 1 file in it? They go for everyone in the space."));
    // bob.txt fails annMay, which clears allMine and adds to the title the reason why Ann can't
    // move or delete it.
    const auto bobs = files_page::folderDeleteAsk(list, QStringLiteral("D"), annMay, false);
    EXPECT_FALSE(bobs.allMine);
    EXPECT_EQ(bobs.title, QStringLiteral("D holds 1 file. Some of the files are someone else's, and only they or "
                                         "someone who manages files can move or delete them."));
}

// The choice sheet on show, waited for; null when none comes.
kit::ChoiceSheet *sheetOnShow(FilesWindow &w) {
    kit::ChoiceSheet *sheet = nullptr;
    pumpUntil([&] {
        w.settle();
        // Cleared on each turn, because the sheet seen on the turn before may have been hidden or
        // deleted by settle().
        sheet = nullptr;
        for (auto *s : w.ui.window.findChildren<kit::ChoiceSheet *>())
            if (s->isVisible())
                sheet = s;
        return sheet != nullptr;
    });
    return sheet;
}

// Opens the menu of a row, crumb or tile by a secondary click; the sheet.
kit::ChoiceSheet *menuOf(FilesWindow &w, QWidget *page, const QString &key) {
    // Sheets of earlier steps go first, so that sheetOnShow can't return one of them as the answer
    // to this click.
    for (auto *old : w.ui.window.findChildren<kit::ChoiceSheet *>())
        delete old;
    brisomar::BrisomarPressable *press = nullptr;
    QWidget *target = nullptr;
    if (!pumpUntil([&] {
            w.settle();
            // Looked up afresh on each turn, since a rebuild of the page may replace the widget.
            // The same key may also belong to hidden widgets, which are passed over.
            target = nullptr;
            for (QWidget *r : page->findChildren<QWidget *>(key))
                if (r->isVisible())
                    target = r;
            // The click goes to the pressable inside the target when there is one, and to the
            // target itself otherwise, so a missing pressable does not hold up the wait.
            press = target ? target->findChild<brisomar::BrisomarPressable *>() : nullptr;
            return target != nullptr;
        }))
        return nullptr;
    QTest::mouseClick(press ? static_cast<QWidget *>(press) : target, Qt::RightButton);
    return sheetOnShow(w);
}

// A null sheet gives an empty list, so a sheet that never came shows up as a failed comparison and
// not as a crash.
QStringList rowsOf(kit::ChoiceSheet *sheet) {
    QStringList out;
    if (sheet)
        for (auto *r : sheet->rows())
            out << r->semanticLabel();
    return out;
}

// The icons of a sheet's rows, by name, in order.
QStringList folderRowIcons(kit::ChoiceSheet *sheet) {
    // A row without an icon adds an empty string, which keeps the places here in step with those
    // of rowsOf.
    QStringList out;
    if (sheet)
        for (auto *r : sheet->rows()) {
            // The row's icon stands beside its pressable, in the row.
            auto *icon = r->parentWidget() ? r->parentWidget()->findChild<brisomar::AppIcon *>() : nullptr;
            out << (icon ? icon->icon().nameText() : QString());
        }
    return out;
}

// Picks an entry of the sheet on show by its label, and waits for that sheet
// to go; false when absent.
bool pickEntry(FilesWindow &w, const QString &label) {
    kit::ChoiceSheet *sheet = sheetOnShow(w);
    // With no sheet the labels are empty, so the check below returns false before the null sheet
    // could be used.
    const QStringList labels = rowsOf(sheet);
    if (!labels.contains(label))
        return false;
    // Activating a row may delete its sheet. The QPointer then turns null, where the plain pointer
    // would dangle in the wait below.
    QPointer<kit::ChoiceSheet> picked = sheet;
    sheet->rows()[labels.indexOf(label)]->activate();
    // Without this wait the next sheetOnShow could find the sheet just used instead of the one
    // that follows it. True is returned for the press, whatever comes of the wait.
    pumpUntil([&] {
        w.settle();
        return !picked || !picked->isVisible();
    });
    return true;
}

// Types words into the words page on show, by keys, and presses Enter.
bool typeWords(FilesWindow &w, const QString &words) {
    FileWordsPage *page = nullptr;
    if (!pumpUntil([&] {
            w.settle();
            page = w.ui.window.findChild<FileWordsPage *>();
            return page && page->isVisible() && page->field()->lineEdit()->hasFocus();
        }))
        return false;
    QLineEdit *edit = page->field()->lineEdit();
    // Selects the whole text first, so the words replace all of it, whatever part the page had
    // picked on opening.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, words);
    QTest::keyClick(edit, Qt::Key_Return);
    w.settle();
    return true;
}

// The store and the state are held by address and must outlive the page that uses the services.
// The signer is captured as a shared pointer, so meId keeps it alive.
FilesScreenServices actionsServices(FilesStore &store, AppState *state, std::shared_ptr<stelvane::crypto::KeysSigner> me) {
    FilesScreenServices s;
    s.store = &store;
    s.state = state;
    s.meId = [me]() -> std::optional<QString> { return me->id(); };
    return s;
}

TEST(FolderActionsOnRelay, RenameAndMoveFromTheMenusKeepThePageInTheFolder) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, actionsServices(a, &state, relay.ann));
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("a/b/x"), std::nullopt)));
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("d"), std::nullopt)));
    w.settle();
    // The page stands below the folder about to be renamed, so the rename has to change the path
    // on show as well: a/b/x becomes a/c/x.
    page->go(QStringLiteral("a/b/x"));
    w.settle();

    // The folder bar's chip of a/b: rename it to c, typed by keys.
    kit::ChoiceSheet *sheet = menuOf(w, page, QStringLiteral("crumb-a/b"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rowsOf(sheet), (QStringList{QStringLiteral("Open"), QStringLiteral("Share as a link"), QStringLiteral("New folder in it"),
                                          QStringLiteral("Rename"), QStringLiteral("Move to folder"),
                                          QStringLiteral("Delete")}));
    EXPECT_EQ(folderRowIcons(sheet), (QStringList{QStringLiteral("folder-open"), QStringLiteral("link"),
                                                  QStringLiteral("folder-plus"), QStringLiteral("pencil"),
                                                  QStringLiteral("folder-input"), QStringLiteral("trash")}));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Rename")));
    ASSERT_TRUE(typeWords(w, QStringLiteral("c")));
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return page->current() == QStringLiteral("a/c/x");
    }, 10000)) << page->current().value_or(QStringLiteral("(top)")).toStdString();
    // The words page has to be gone before the next menu is opened from the files page under it.
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        auto *words = w.ui.window.findChild<FileWordsPage *>();
        return !words || !words->isVisible();
    }, 5000));

    // The menu of the folder on show offers no "Open"; a/c moves into d.
    page->go(QStringLiteral("a/c"));
    w.settle();
    sheet = menuOf(w, page, QStringLiteral("crumb-a/c"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(rowsOf(sheet).contains(QStringLiteral("Open"))) << rowsOf(sheet).join(u'|').toStdString()
                                                                 << page->current().value_or(QString()).toStdString();
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Move to folder")));
    // Neither its parent a nor itself nor a/c/x is offered.
    EXPECT_EQ(rowsOf(sheetOnShow(w)),
              (QStringList{QStringLiteral("The top of the space"), QStringLiteral("d")}));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("d")));
    // The folder keeps its own name and gets a new parent: a/c moved into d is d/c, and the page,
    // which was showing it, goes along.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return page->current() == QStringLiteral("d/c");
    }, 10000)) << page->current().value_or(QStringLiteral("(top)")).toStdString();
    // A rename the store refuses is explained in its words.
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("d/e"), std::nullopt)));
    w.settle();
    ASSERT_TRUE(menuOf(w, page, QStringLiteral("crumb-d/c")));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Rename")));
    // Typed once the words page has settled over the files page, which hides.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !page->isVisible();
    }));
    // e is taken by d/e, made just above, and the rename of d/c would end on that same path.
    ASSERT_TRUE(typeWords(w, QStringLiteral("e")));
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        return w.lastToast() == QStringLiteral("There's already a folder called e there.");
    }, 10000)) << w.lastToast().toStdString() << " / " << page->current().value_or(QStringLiteral("(top)")).toStdString();
    // A refused rename leaves the path alone, so the page must not have gone ahead to d/e.
    EXPECT_EQ(page->current(), QStringLiteral("d/c"));
}

TEST(FolderActionsOnRelay, FilesAreRenamedMovedAndAFolderIsDeletedOnlyAsChosen) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, actionsServices(a, &state, relay.ann));
    // The store must be done with its first work on the channel before the test starts to change
    // it.
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("box"), std::nullopt)));
    page->go(QStringLiteral("box"));
    page->add({PickedFile{false, relay.local(QStringLiteral("report.pdf"), 1000)}});
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return a.of(relay.channel).list.files.size() == 1;
    }, 30000));
    w.settle();
    // Reads the list again on each call, because every rename or move changes what the store
    // holds. It needs at least one file in the list: front() on an empty one is undefined.
    const auto fileNow = [&] { return a.of(relay.channel).list.files.values().front(); };
    // Built from the id and not the name, so the same key still finds the row after the rename.
    const QString row = QStringLiteral("file-") + fileNow().id;

    ASSERT_TRUE(menuOf(w, page, row));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Rename")));
    // The page opens with "report" picked: typing replaces only it.
    FileWordsPage *words = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        words = w.ui.window.findChild<FileWordsPage *>();
        return words && words->field()->lineEdit()->hasFocus();
    }));
    // This is file_words::picked at work on the page: report.pdf gives the first 6 letters.
    EXPECT_EQ(words->field()->lineEdit()->selectedText(), QStringLiteral("report"));
    // Blanks alone keep the page open.
    words->field()->lineEdit()->selectAll();
    QTest::keyClicks(words->field()->lineEdit(), QStringLiteral("   "));
    QTest::keyClick(words->field()->lineEdit(), Qt::Key_Return);
    w.settle();
    // A words page that had taken the blanks would have closed, or sent the name on to the store.
    ASSERT_TRUE(w.ui.window.findChild<FileWordsPage *>());
    words->field()->lineEdit()->selectAll();
    QTest::keyClicks(words->field()->lineEdit(), QStringLiteral("summary.pdf"));
    QTest::keyClick(words->field()->lineEdit(), Qt::Key_Return);
    // Waits on the store's list and not on the field, so it passes once the rename has really been
    // carried out.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return fileNow().name == QStringLiteral("summary.pdf");
    }, 10000));

    // Moved to the top through the chooser.
    ASSERT_TRUE(menuOf(w, page, row));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Move to folder")));
    // The file is in box, the sole folder there is, and its own folder is left out. That leaves
    // the top and the entry for a new folder.
    EXPECT_EQ(rowsOf(sheetOnShow(w)),
              (QStringList{QStringLiteral("The top of the space"), QStringLiteral("New folder")}));
    // The new folder is made in the one on show, so inner becomes box/inner, and the file moves
    // into it in the same go.
    ASSERT_TRUE(pickEntry(w, QStringLiteral("New folder")));
    ASSERT_TRUE(typeWords(w, QStringLiteral("inner")));
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return fileNow().folder == QStringLiteral("box/inner");
    }, 10000)) << fileNow().folder.value_or(QStringLiteral("(top)")).toStdString();

    // Deleting box asks how: keeping what it holds brings the file up a level.
    page->go(QStringLiteral("box/inner"));
    w.settle();
    // From inside box/inner the folder box is reached by its chip in the folder bar, not by a row.
    ASSERT_TRUE(menuOf(w, page, QStringLiteral("crumb-box")));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Delete")));
    EXPECT_EQ(rowsOf(sheetOnShow(w)),
              (QStringList{QStringLiteral("Delete the folder, keep what's in it"),
                           QStringLiteral("Delete it and everything in it")}));
    // The entry that keeps the contents has the icon of "Move to folder", since what the folder
    // holds is moved and not deleted.
    EXPECT_EQ(folderRowIcons(sheetOnShow(w)).value(0), QStringLiteral("folder-input"));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Delete the folder, keep what's in it")));
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !a.of(relay.channel).list.hasFolder(QStringLiteral("box"));
    }, 10000));
    EXPECT_EQ(a.of(relay.channel).list.files.size(), 1);
    // The folders inside are kept as well: box/inner moves up to inner, and the file stays in it.
    EXPECT_EQ(fileNow().folder, QStringLiteral("inner"));
    // The page does not follow inner here as it followed the rename and the move. It ends at the
    // top, where box used to be.
    EXPECT_EQ(page->current(), std::nullopt);

    // Everything goes only after a second question.
    ASSERT_TRUE(menuOf(w, page, QStringLiteral("folder-inner")));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Delete")));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Delete it and everything in it")));
    // The first choice must not have deleted anything yet; it only brings up the sheet with
    // "Delete everything".
    EXPECT_EQ(a.of(relay.channel).list.files.size(), 1);
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Delete everything")));
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return a.of(relay.channel).list.files.isEmpty();
    }, 10000));
}

// The file menu's words come from the word table, with the file's name put
// in after: the question titles and what a download says.
TEST(FolderActionsOnRelay, TheFileMenusWordsComeFromTheWordTable) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, actionsServices(a, &state, relay.ann));
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    page->add({PickedFile{false, relay.local(QStringLiteral("plan.txt"), 2000)}});
    // An empty transfers list is part of the condition, so the upload is over and can't change the
    // page or the toast later on.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return a.of(relay.channel).list.files.size() == 1 && a.transfers.empty();
    }, 60000));
    const QString row = QStringLiteral("file-") + a.of(relay.channel).list.files.values().front().id;
    // The translator is set for the whole program, so it has to be taken off again for the tests
    // that follow. The guard stands before the setting and also runs when an ASSERT leaves the
    // test early.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    stelvane::words::setTranslator([](const QString &text) {
        // The keys hold {name} as it stands. If the file's name were put in before the lookup,
        // "Move plan.txt to" would match no entry and the title would stay English.
        static const QHash<QString, QString> table{
            {QStringLiteral("Move {name} to"), QStringLiteral("{name} verschieben nach")},
            {QStringLiteral("Delete {name}? It goes for everyone in the space."), QStringLiteral("{name} löschen? Alle verlieren es.")},
            {QStringLiteral("Saved to Downloads"), QStringLiteral("In Downloads gesichert")},
        };
        // Text without an entry comes back unchanged, which is why the menu is still picked by its
        // English labels below.
        return table.value(text, text);
    });
    struct Case {
        QString entry;
        QString title;
    };
    for (const Case &c : {Case{QStringLiteral("Move to folder"), QStringLiteral("plan.txt verschieben nach")},
                          Case{QStringLiteral("Delete"), QStringLiteral("plan.txt löschen? Alle verlieren es.")}}) {
        SCOPED_TRACE(c.entry.toStdString());
        ASSERT_TRUE(menuOf(w, page, row));
        ASSERT_TRUE(pickEntry(w, c.entry));
        // Escape may delete the sheet, so it is held by a QPointer that the wait below can test.
        QPointer<kit::ChoiceSheet> asked = sheetOnShow(w);
        ASSERT_NE(asked, nullptr);
        auto *title = asked->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
        // Leaves the question without an answer, so neither the move nor the deletion goes ahead.
        // The count after the loop confirms that the file is still there.
        QTest::keyClick(asked, Qt::Key_Escape);
        pumpUntil([&] {
            w.settle();
            return !asked || !asked->isVisible();
        });
    }
    EXPECT_EQ(a.of(relay.channel).list.files.size(), 1);
    ASSERT_TRUE(menuOf(w, page, row));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Download")));
    EXPECT_TRUE(pumpUntil([&] {
        w.settle();
        return w.lastToast() == QStringLiteral("In Downloads gesichert");
    }, 10000)) << w.lastToast().toStdString();
}

// The menu's Download of a file not on this device: stopped by the user in
// the queue it says nothing; let through, it says where it went.
TEST(FolderActionsOnRelay, ADownloadStoppedByTheUserSaysNothing) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Bob"), relay.bob);
    AppState state;
    FilesWindow wa;
    auto *pa = wa.open(relay.channel, actionsServices(a, &state, relay.ann));
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy; }, 20000));
    pa->add({PickedFile{false, relay.local(QStringLiteral("film.bin"), 16'000'000)}});
    // Bob can fetch the film only when it is wholly up, so the test waits for Ann's transfers to
    // end as well as for the entry in her list.
    ASSERT_TRUE(pumpUntil([&] {
        wa.settle();
        return a.of(relay.channel).list.files.size() == 1 && a.transfers.empty();
    }, 60000));
    const SpaceFile file = a.of(relay.channel).list.files.values().front();

    FilesWindow wb;
    auto *pb = wb.open(relay.channel, actionsServices(b, &state, relay.bob));
    const QString row = QStringLiteral("file-") + file.id;
    ASSERT_TRUE(pumpUntil([&] {
        wb.settle();
        return !b.of(relay.channel).list.files.isEmpty();
    }, 20000));
    // Stopped as soon as the store tells of it, as a press on its Stop would.
    std::shared_ptr<Transfer> down;
    QString toldFirst;
    // Runs on each change the store reports, but acts once. Since down is set before cancel is
    // called, a further signal, even one sent from within cancel, returns at the first check.
    auto stop = QObject::connect(&b, &FilesStore::changed, &b, [&] {
        if (down || !b.downloading(file))
            return;
        down = b.downloading(file);
        // Noted before the cancel, to show that the toast about getting the file was already up
        // when the download was stopped.
        toldFirst = wb.lastToast();
        b.cancel(down);
    });
    ASSERT_TRUE(menuOf(wb, pb, row));
    ASSERT_TRUE(pickEntry(wb, QStringLiteral("Download")));
    ASSERT_TRUE(pumpUntil([&] {
        wb.settle();
        return down && !b.downloading(file);
    }, 10000));
    // The slot refers to locals of this test, so it is taken off the signal once it has done its
    // work.
    QObject::disconnect(stop);
    EXPECT_EQ(toldFirst, QStringLiteral("Getting film.bin…"));
    // A toast that should not come can't be waited for. The window gets 20 turns in which one
    // could appear, and the last toast must then still be the first one.
    for (int i = 0; i < 20; ++i)
        wb.settle();
    EXPECT_EQ(wb.lastToast(), QStringLiteral("Getting film.bin…"));
    // Nothing of the stopped download counts as a copy on this device, so the second Download has
    // to fetch the file again.
    EXPECT_FALSE(b.cached(file));

    ASSERT_TRUE(menuOf(wb, pb, row));
    ASSERT_TRUE(pickEntry(wb, QStringLiteral("Download")));
    EXPECT_TRUE(pumpUntil([&] {
        wb.settle();
        return wb.lastToast() == QStringLiteral("Saved to Downloads");
    }, 60000)) << wb.lastToast().toStdString();
}

// An unfinished upload that the service still holds goes only after its
// question, which says how much is up, who started it and what removing does.
TEST(FolderActionsOnRelay, AnUnfinishedUploadIsRemovedOnlyAfterItsQuestion) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, actionsServices(a, &state, relay.ann));
    // The info is waited for too, because the test reaches into it below to add a part, and it may
    // be unset until then.
    ASSERT_TRUE(pumpUntil([&] { return !a.of(relay.channel).busy && a.of(relay.channel).info; }, 20000));
    // The part is put straight into the store's info, with no upload behind it. Its by is Ann's
    // own id, which gives "started by you", and at is five minutes ago (5 * 60000 ms). Sizes are
    // shown in millions of bytes: 3'000'000 reads 3.0 MB and 1'200'000 reads 1.2 MB.
    FilesPart part;
    part.id = QString(32, QLatin1Char('b'));
    part.by = relay.ann->id();
    part.size = 3'000'000;
    part.have = 1'200'000;
    part.at = stelvane::nowMs() - 5 * 60000;
    a.of(relay.channel).info->parts.push_back(part);
    // Adding to the vector by hand sends no signal, so the page has to be told to draw the new
    // part.
    page->rebuild();
    w.settle();
    // The click below does not go through menuOf, so leftover sheets are cleared here for the same
    // reason as there.
    for (auto *old : w.ui.window.findChildren<kit::ChoiceSheet *>())
        delete old;
    QWidget *trash = nullptr;
    for (QWidget *t : page->findChildren<QWidget *>(QStringLiteral("remove-part-") + part.id))
        if (t->isVisible())
            trash = t;
    ASSERT_TRUE(trash);
    auto *press = trash->findChild<brisomar::BrisomarPressable *>();
    QTest::mouseClick(press ? static_cast<QWidget *>(press) : trash, Qt::LeftButton);
    kit::ChoiceSheet *sheet = sheetOnShow(w);
    ASSERT_TRUE(sheet) << "removed without asking";
    QStringList said;
    // The words may be spread over several labels, so they are joined and searched for each
    // sentence.
    for (auto *l : sheet->findChildren<QLabel *>())
        said << l->text();
    const QString title = said.join(u'\n');
    EXPECT_TRUE(title.contains(QStringLiteral("Unfinished upload · 1.2 MB of 3.0 MB, started by you"))) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("It can't go on from here. Removing it frees its 3.0 MB; add the file again "
                                              "to send it.")))
        << title.toStdString();
    EXPECT_EQ(rowsOf(sheet), QStringList{QStringLiteral("Remove it")});
    // With no id for the one asking, the question leaves out who started the upload; the amounts
    // and the warning stay the same.
    EXPECT_EQ(files_page::removePartQuestion(part, std::nullopt),
              QStringLiteral("Unfinished upload · 1.2 MB of 3.0 MB\nIt can't go on from here. Removing it frees its "
                             "3.0 MB; add the file again to send it."));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Remove it")));
}

TEST(FolderActionsOnRelay, TheWordsPageClosesOnEscapeWithoutAChange) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    AppState state;
    FilesWindow w;
    auto *page = w.open(relay.channel, actionsServices(a, &state, relay.ann));
    ASSERT_TRUE(waitFor(a.newFolder(relay.channel, QStringLiteral("keep"), std::nullopt)));
    // The store may know the folder before the page shows it, so the wait is for a visible row
    // that can be clicked.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        for (QWidget *r : page->findChildren<QWidget *>(QStringLiteral("folder-keep")))
            if (r->isVisible())
                return true;
        return false;
    }, 10000));
    ASSERT_TRUE(menuOf(w, page, QStringLiteral("folder-keep")));
    ASSERT_TRUE(pickEntry(w, QStringLiteral("Rename")));
    FileWordsPage *words = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        words = w.ui.window.findChild<FileWordsPage *>();
        return words && words->field()->lineEdit()->hasFocus();
    }));
    // The new name is really typed, so that Escape has a change to drop; leaving an untouched
    // field would prove less.
    QTest::keyClicks(words->field()->lineEdit(), QStringLiteral("gone"));
    QTest::keyClick(words->field()->lineEdit(), Qt::Key_Escape);
    // The page may be deleted or just hidden on closing, and either counts as closed.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !w.ui.window.findChild<FileWordsPage *>() ||
               !w.ui.window.findChild<FileWordsPage *>()->isVisible();
    }, 5000));
    // Asked of the store and not of the page, since a rename that had slipped through would have
    // replaced keep there.
    EXPECT_TRUE(a.of(relay.channel).list.hasFolder(QStringLiteral("keep")));
}

} // namespace
} // namespace quorvel
