// The preview page and My files over a real files store on loopback.
#include "quorvel_messaging/tests/files_screens/files_rig.h"
#include "quorvel_messaging/ui/files/file_preview.h"
#include "quorvel_messaging/ui/files/my_files.h"

#include <QFile>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Finds the first visible child with this object name, or null. Hidden ones are passed over, so a
// null means the user doesn't see it, not that it doesn't exist. A widget is visible only once its
// window is shown, so show the window before asking.
QWidget *previewShown(QWidget *page, const QString &key) {
    for (QWidget *w : page->findChildren<QWidget *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Checks each limit at its last allowed value and one past it. A file of 262144 bytes is read
// whole; one byte more gives the same 262144 with the truncated flag set.
TEST(FilePreviewLimits, TextStartsAndPictureSizes) {
    QTemporaryDir dir;
    struct TextCase {
        qint64 size;
        bool truncated;
    };
    for (const TextCase c : {TextCase{262144, false}, TextCase{262145, true}}) {
        const QString path = dir.filePath(QStringLiteral("t%1.txt").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, 'a'));
        // readStart opens the file by its path, so the bytes must have left the write buffer
        // first.
        f.close();
        const auto start = file_preview::readStart(path);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->truncated, c.truncated) << c.size;
        EXPECT_EQ(start->text.size(), 262144);
    }
    EXPECT_FALSE(file_preview::readStart(dir.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(file_preview::decodesFromMemory(8388608));
    EXPECT_FALSE(file_preview::decodesFromMemory(8388609));
    // Decoding takes twice the shown pixels, between 256 and 8192: 800 at ratio 2 gives 3200, 100
    // at ratio 1 would give 200 and is raised, 5000 at ratio 2 would give 20000 and is lowered.
    EXPECT_EQ(file_preview::decodeWidth(100, 1), 256);
    EXPECT_EQ(file_preview::decodeWidth(800, 2), 3200);
    EXPECT_EQ(file_preview::decodeWidth(5000, 2), 8192);
    // The ending is shown in small letters whatever the name has. For "You" the closing words
    // speak of where the file came from; for another name they end in that name.
    EXPECT_EQ(file_preview::runsWarning(QStringLiteral("Setup.EXE"), QStringLiteral("You")),
              QStringLiteral("This is a .exe file: it runs a program when opened, so it isn't opened from here. Open "
                             "it yourself only if you trust where it came from."));
    EXPECT_EQ(file_preview::runsWarning(QStringLiteral("a.bat"), QStringLiteral("Noor")).right(11),
              QStringLiteral("trust Noor."));
}

// Two clients of the same person share the space: `a` uploads and deletes, `b` feeds the pages.
// What a page shows has therefore travelled over the relay and isn't left over from the uploading
// store.
TEST(FilePreviewOnRelay, AScriptWarnsWithoutOpenAndADeletedFileSaysSo) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    auto &b = relay.member(QStringLiteral("Ann"), relay.ann);
    // A text one byte over what the viewer reads.
    ASSERT_TRUE(QDir().mkpath(relay.dir.filePath(QStringLiteral("local"))));
    const QString longPath = relay.dir.filePath(QStringLiteral("local/long.txt"));
    {
        // The inner block closes the file, and so writes it out, before the upload reads it.
        QFile f(longPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(262145, 'a'));
    }
    a.upload(relay.channel, {relay.local(QStringLiteral("tool.sh"), 300), relay.local(QStringLiteral("plan.pdf"), 500),
                             longPath});
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 3; }, 30000));
    SpaceFile tool, notes, longText;
    // The list's order isn't relied on: files are told apart by name, and the one that is neither
    // tool.sh nor long.txt, here plan.pdf, lands in `notes`.
    for (const SpaceFile &f : a.of(relay.channel).list.files.values())
        (f.name == QLatin1String("tool.sh") ? tool : f.name == QLatin1String("long.txt") ? longText : notes) = f;
    FilesWindow w;
    FilesScreenServices s;
    s.store = &b;
    // `b` has to learn of the uploads before a page is built on its store.
    waitFor(b.of(relay.channel).refresh());
    auto *page = new FilePreviewScreen(relay.channel, tool, s);
    w.nav->pushOverFirst(page, stelvane::view::Transition::instant());
    w.ui.window.show();
    // Settling on each round lets the page lay itself out while the download runs. The text
    // streamed after the check is built only if the wait fails, and then tells what the page was
    // saying.
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return page->path().has_value();
        },
        20000))
        << [&] {
               auto *note = qobject_cast<QLabel *>(previewShown(page, QStringLiteral("preview-note")));
               return note ? note->text().toStdString() : std::string("no note");
           }();
    w.settle();
    // A shell script is both readable text and a program, so the page shows its words and the
    // warning together but offers no way to open it.
    EXPECT_TRUE(previewShown(page, QStringLiteral("preview-runs")));
    EXPECT_TRUE(previewShown(page, QStringLiteral("preview-words")));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-open")));
    // The text is read aside, in place of the grey lines.
    ASSERT_TRUE(pumpUntil([&] { return previewShown(page, QStringLiteral("preview-text")) != nullptr; }, 10000));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-opening")));
    EXPECT_FALSE(previewShown(page, QStringLiteral("preview-truncated")));

    auto *longPage = new FilePreviewScreen(relay.channel, longText, s);
    w.nav->push(longPage, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            return previewShown(longPage, QStringLiteral("preview-truncated")) != nullptr;
        },
        20000));
    auto *read = qobject_cast<QLabel *>(previewShown(longPage, QStringLiteral("preview-text")));
    ASSERT_TRUE(read);
    // The file has 262145 bytes, so exactly the last one is missing from the label.
    EXPECT_EQ(read->text().size(), 262144);

    auto *other = new FilePreviewScreen(relay.channel, notes, s);
    w.nav->push(other, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            // A PDF doesn't run, so here the open button is offered, unlike for tool.sh.
            return previewShown(other, QStringLiteral("preview-open")) != nullptr;
        },
        20000))
        << [&] {
               std::string names;
               for (QWidget *c : other->findChildren<QWidget *>())
                   if (c->isVisible() && !c->objectName().isEmpty())
                       names += c->objectName().toStdString() + " ";
               return names;
           }();
    // Another device deletes it: the page says so.
    waitFor(a.of(relay.channel).refresh());
    // The deletion is made in one store and becomes known to the other by its refresh; the page
    // already open has to follow without being rebuilt.
    ASSERT_TRUE(waitFor(a.deleteFile(relay.channel, notes)));
    waitFor(b.of(relay.channel).refresh());
    ASSERT_TRUE(pumpUntil(
        [&] {
            w.settle();
            auto *note = qobject_cast<QLabel *>(previewShown(other, QStringLiteral("preview-note")));
            return note && note->text() == QStringLiteral("This file was removed from the space.");
        },
        10000));
}

// The screen gets its key from a coroutine passed in. No key gives a message and no file list; 32
// bytes give a list for the drive derived from them.
TEST(MyFilesOnRelay, TheDriveOpensWithItsKeyAndSaysSoWithout) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    FilesWindow w;
    FilesScreenServices s;
    s.store = &a;
    auto *without = new MyFilesScreen(s, [] () -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    w.nav->pushOverFirst(without, stelvane::view::Transition::instant());
    w.ui.window.show();
    ASSERT_TRUE(pumpUntil([&] { return without->settled(); }, 5000));
    w.settle();
    EXPECT_TRUE(previewShown(without, QStringLiteral("my-files-says")));
    EXPECT_EQ(without->files(), nullptr);

    const QByteArray key(32, 'q');
    auto *mine = new MyFilesScreen(s, [key]() -> QCoro::Task<std::optional<QByteArray>> { co_return key; });
    w.nav->push(mine, stelvane::view::Transition::instant());
    ASSERT_TRUE(pumpUntil([&] { return mine->files() != nullptr; }, 5000));
    // The same key leads to the same channel, so the test can work out the seed the page must
    // carry in its object name and look into the store by it.
    const FilesChannel drive = Drive::channelOf(key);
    EXPECT_EQ(mine->files()->objectName(), QStringLiteral("files-space-") + drive.seed);
    EXPECT_TRUE(mine->files()->mine());
    EXPECT_EQ(mine->files()->usagePage(), QStringLiteral("files/mine"));
    // The own drive takes uploads, signed with its own key.
    ASSERT_TRUE(pumpUntil([&] { return !a.of(drive).busy; }, 20000));
    mine->files()->add({PickedFile{false, relay.local(QStringLiteral("mine.txt"), 1500)}});
    ASSERT_TRUE(pumpUntil([&] { return a.of(drive).list.files.size() == 1; }, 30000));
}

} // namespace
} // namespace quorvel
