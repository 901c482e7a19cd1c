// A chat message's files: tile sizes and places, which files a tile brings
// itself, chips, opening by pointer and keys; and a message still on its way.
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "quorvel_screens/files/space_outgoing.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/progress.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace quorvel {
namespace {

using files_screens_testing::FilesRelay;
using files_screens_testing::FilesWindow;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The id is one character repeated 32 times, so files in one message need different digits to stay
// distinct. The mime comes from the name alone, so the name picks between tile and chip. A width
// and height left at 0 stand for a picture whose size isn't known.
SpaceFile chatFile(char digit, const char *name, qint64 size, int w = 0, int h = 0) {
    SpaceFile f;
    f.id = QString(32, QLatin1Char(digit));
    f.name = QString::fromUtf8(name);
    f.mime = FileKind::mimeOf(f.name);
    f.size = size;
    f.width = w;
    f.height = h;
    return f;
}

TEST(ChatFilesPlaces, HeightsAndPlacesOfTilesAndChips) {
    // At tile width 272 the height follows the picture's own shape within bounds: 4000x1000 would
    // give 68 and is raised to 136 (half the width), 1000x4000 would give 1088 and is cut to
    // 364.48 (1.34 times the width). If either side is 0 there is no ratio to use, and the height
    // falls back to three quarters of the width, 204. 800x600 reaches the same 204 by its real
    // ratio.
    const struct {
        int w, h;
        double height;
    } heights[] = {{4000, 1000, 136}, {1000, 4000, 364.48}, {0, 0, 204}, {1000, 0, 204}, {800, 600, 204}};
    for (const auto &c : heights)
        EXPECT_NEAR(chat_files::heightOf(chatFile('1', "p.jpg", 1, c.w, c.h), 272), c.height, 1e-9) << c.w << "x" << c.h;

    const double a = 272, s = 4, chip = 52;
    // Two tiles and one gap fill a row: (272 - 4) / 2 = 134, so the second column and the second
    // row both start at 138.
    const double d = (a - s) / 2;
    // Three pictures: two on the first row, one on the second.
    auto three = chat_files::places({chatFile('1', "a.jpg", 1), chatFile('2', "b.png", 1), chatFile('3', "c.mp4", 1)},
                                    a, s, chip);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].box, QRectF(0, 0, d, d));
    EXPECT_EQ(three[1].box, QRectF(d + s, 0, d, d));
    EXPECT_EQ(three[2].box, QRectF(0, d + s, d, d));
    // A document then a picture: the tile first, a gap, then the chip.
    auto mixed = chat_files::places({chatFile('1', "notes.pdf", 1), chatFile('2', "a.jpg", 1, 400, 300)}, a, s, chip);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_TRUE(mixed[0].tile);
    // Places come back in drawing order, not message order. The index leads back to the file in
    // the message: here the picture, second in the message, is placed first.
    EXPECT_EQ(mixed[0].index, 1u);
    EXPECT_EQ(mixed[0].box, QRectF(0, 0, a, 204));
    EXPECT_EQ(mixed[1].box, QRectF(0, 204 + s, a, chip));
    // Two documents: the first chip has no gap above it. An SVG is a chip.
    auto docs = chat_files::places({chatFile('1', "a.pdf", 1), chatFile('2', "logo.svg", 1)}, a, s, chip);
    EXPECT_FALSE(docs[1].tile);
    EXPECT_EQ(docs[0].box.top(), 0);
    EXPECT_EQ(docs[1].box.top(), chip + s);

    // The decode width is the logical width times the pixel ratio, held between 64 and 2048: 10 x
    // 2 = 20 is raised to 64, 272 x 2 = 544 stays, and 1500 x 2 = 3000 is cut to 2048.
    EXPECT_EQ(chat_files::decodeWidth(10, 2), 64);
    EXPECT_EQ(chat_files::decodeWidth(272, 2), 544);
    EXPECT_EQ(chat_files::decodeWidth(1500, 2), 2048);
}

// One real picture is uploaded so that the store has something to fetch. The other three files are
// made up and were never uploaded, which does no harm as long as the view leaves them alone until
// they are opened.
TEST(ChatFilesOnRelay, TilesBringSmallPicturesOnlyAndOpenByPointerAndKeys) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    // A real picture goes up to the space.
    const QString path = relay.dir.filePath(QStringLiteral("local/sky.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage sky(64, 48, QImage::Format_RGB32);
    sky.fill(QColor(0x2f, 0x80, 0xed));
    ASSERT_TRUE(sky.save(path));
    a.upload(relay.channel, {path});
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 1; }, 20000));
    SpaceFile picture = a.of(relay.channel).list.files.values().front();
    // The store can hold a local copy of a file it has just uploaded. Dropping it makes the tile
    // bring the picture through the store; otherwise the wait for its path below would prove
    // nothing about fetching.
    a._forgetCached(picture);
    ASSERT_FALSE(a.cached(picture));

    FilesWindow w;
    std::vector<QString> opened;
    ChatFilesServices s;
    s.store = &a;
    s.space = relay.channel;
    // Stands in for the app's file opening and records each name in order, so the exact
    // comparisons below also catch an extra or a doubled open.
    s.open = [&](QWidget *, FilesChannel, SpaceFile f) { opened.push_back(f.name); };
    SpaceFile video = chatFile('7', "trip.mp4", 1000);
    SpaceFile huge = chatFile('8', "huge.png", 13 * 1024 * 1024, 4000, 3000);
    SpaceFile doc = chatFile('9', "notes.pdf", 2400);
    auto *files = new SpaceChatFiles(s, {picture, video, huge, doc}, false, true, 280, QColor(), QColor(), QColor());
    w.ui.column->addWidget(files);
    w.ui.window.show();
    w.settle();
    // A video counts as a tile too, so three of the four files are tiles. They keep the message's
    // order: sky.png, trip.mp4, huge.png.
    ASSERT_EQ(files->pictures().size(), 3);
    ASSERT_EQ(files->chips().size(), 1);
    // The small picture arrives and draws; the video and the 13 MiB one are not fetched.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return files->pictures()[0]->path().has_value();
    }, 20000));
    EXPECT_TRUE(files->pictures()[0]->pictured());
    EXPECT_FALSE(a.downloading(video));
    EXPECT_FALSE(a.downloading(huge));
    EXPECT_FALSE(files->pictures()[2]->path());
    // Sizes read as rounded whole KB, so 1000 bytes gives 1 KB and 2400 bytes gives 2 KB. The
    // spoken label of a chip also names what a press does, while its visible detail line gives the
    // type instead.
    EXPECT_EQ(files->pictures()[1]->semanticLabel(), QStringLiteral("Video trip.mp4, 1 KB"));
    EXPECT_EQ(files->chips()[0]->semanticLabel(), QStringLiteral("notes.pdf, 2 KB. Open"));
    EXPECT_EQ(files->chips()[0]->detail(), QStringLiteral("PDF · 2 KB"));

    // The picture opens over the whole app; its More opens the file.
    QTest::mouseClick(files->pictures()[0], Qt::LeftButton);
    w.settle();
    auto *over = w.ui.window.findChild<PictureOverlay *>();
    ASSERT_TRUE(over);
    EXPECT_EQ(over->title(), QStringLiteral("sky.png"));
    EXPECT_TRUE(over->showsPicture());
    auto *more = over->findChild<QWidget *>(QStringLiteral("picture-overlay-more"));
    ASSERT_TRUE(more);
    // The object name sits on a widget around the button, so the pressable inside it has to be
    // found before it can be clicked.
    QTest::mouseClick(more->findChild<brisomar::BrisomarPressable *>(), Qt::LeftButton);
    // More both closes the overlay and calls open. The overlay leaves some time after the click,
    // hence the wait for it to be gone from the window.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !w.ui.window.findChild<PictureOverlay *>();
    }, 5000));
    // A single entry shows that the click on the tile opened just the overlay, and that open ran
    // once, from More.
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("sky.png")});
    opened.clear();

    // A video tile has no overlay step: the click goes straight to open. The chip is then opened
    // with Space from keyboard focus, so both ways in end at the same callback.
    QTest::mouseClick(files->pictures()[1], Qt::LeftButton);
    files->chips()[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(files->chips()[0], Qt::Key_Space);
    w.settle();
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("trip.mp4"), QStringLiteral("notes.pdf")}));

    // A voice message: one chip reading "Voice message" with the size alone.
    auto *voice = new SpaceChatFiles(s, {chatFile('5', "voice.m4a", 12000)}, true, false, 280, QColor(), QColor(), QColor());
    w.ui.column->addWidget(voice);
    w.settle();
    ASSERT_EQ(voice->chips().size(), 1);
    EXPECT_EQ(voice->chips()[0]->name(), QStringLiteral("Voice message"));
    EXPECT_EQ(voice->chips()[0]->detail(), QStringLiteral("12 KB"));
}

TEST(ChatFilesOnRelay, ATileGivenAnotherFileKeepsItWhileTheOldOneStillArrives) {
    FilesRelay relay;
    auto &a = relay.member(QStringLiteral("Ann"), relay.ann);
    QStringList paths;
    for (const char *name : {"first.png", "second.png"}) {
        const QString path = relay.dir.filePath(QStringLiteral("local/") + QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(paths.isEmpty() ? Qt::red : Qt::blue);
        ASSERT_TRUE(img.save(path));
        paths << path;
    }
    a.upload(relay.channel, paths);
    ASSERT_TRUE(pumpUntil([&] { return a.of(relay.channel).list.files.size() == 2; }, 20000));
    SpaceFile first, second;
    // The listing's order isn't relied on: each file is matched by name, so that the first is
    // surely the one whose cached copy is dropped and the second the one that keeps its copy.
    for (const SpaceFile &f : a.of(relay.channel).list.files.values())
        (f.name == QStringLiteral("first.png") ? first : second) = f;
    a._forgetCached(first);
    ASSERT_FALSE(a.cached(first));
    ASSERT_TRUE(a.cached(second));

    FilesWindow w;
    ChatFilesServices s;
    s.store = &a;
    s.space = relay.channel;
    auto *files = new SpaceChatFiles(s, {first}, false, true, 280, QColor(), QColor(), QColor());
    w.ui.column->addWidget(files);
    w.ui.window.show();
    // Nothing pumps events between building the view and giving the tile its other file. A wait
    // here could let the first download finish, and the test would no longer cover a swap in the
    // middle of a fetch.
    ChatPicture *tile = files->pictures().front();
    // The first file is still on its way when the tile is given the second.
    ASSERT_TRUE(a.downloading(first));
    // The second file is already cached, so its path must stand on the tile at once, without
    // waiting for a fetch.
    tile->setFile(second);
    ASSERT_EQ(tile->path(), a.cached(second));
    // The swap doesn't stop the first download: it still ends in the store's cache. That is the
    // moment when a late result could overwrite the tile's path, so the test waits for it and
    // settles once more before the last check.
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return a.cached(first).has_value();
    }, 20000));
    w.settle();
    EXPECT_EQ(tile->path(), a.cached(second));
}

// Encodes a plain 120x80 picture in memory, giving the overlay real PNG bytes without a file.
QByteArray pngBytes(QColor colour) {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// Null means that the overlay has no such button. The tests use this to check that an action isn't
// offered, so a result that will be clicked must be known to exist.
brisomar::BrisomarPressable *overlayButton(PictureOverlay *over, const char *name) {
    auto *w = over->findChild<QWidget *>(QString::fromUtf8(name));
    return w ? w->findChild<brisomar::BrisomarPressable *>() : nullptr;
}

// A gate the test opens: the picture's path once it is let through.
QCoro::Task<QString> gatedPath(std::shared_ptr<std::optional<QString>> gate) {
    // Looks at the gate every 10 ms and lets other work run in between. The coroutine holds its
    // own share of the gate, so the gate outlives the caller's copy if need be.
    while (!*gate) {
        auto pause = stelvane::sleepFor(10);
        co_await std::move(pause);
    }
    const QString path = **gate;
    co_return path;
}

TEST(PictureOverlayOverTheApp, SavesUnderItsNameAndClosesOnEscapeGivingFocusBack) {
    const struct {
        const char *title;
        std::optional<QString> name;
        const char *ending;
        const char *saved;
    } names[] = {{"harbour.jpg", std::nullopt, "png", "harbour.jpg"},
                 {"Harbour", std::nullopt, "jpg", "Picture.jpg"},
                 {"Harbour", QStringLiteral("sea.webp"), "png", "sea.webp"}};
    // A given name wins over the title and keeps its own ending, so sea.webp stays although the
    // ending is png. Without one, a title that already looks like a file name is used as it is,
    // and a plain title such as Harbour becomes Picture plus the ending.
    for (const auto &c : names)
        EXPECT_EQ(picture_overlay::saveName(QString::fromUtf8(c.title), c.name, QString::fromUtf8(c.ending)),
                  QString::fromUtf8(c.saved))
            << c.title;

    FilesWindow w;
    auto *field = new QLineEdit;
    w.ui.column->addWidget(field);
    w.ui.window.show();
    w.settle();
    // The field takes focus before the overlay opens, because the last check expects focus to
    // return to it.
    field->setFocus(Qt::OtherFocusReason);
    const QByteArray bytes = pngBytes(QColor(0x2a6f97));
    picture_overlay::PictureValues v;
    v.bytes = bytes;
    // The guarded pointer turns null once the overlay is deleted, which is how the waits below
    // notice that it has closed.
    QPointer<PictureOverlay> over = picture_overlay::showPictureOverlay(field, QStringLiteral("Harbour"), v);
    w.settle();
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->showsPicture());
    EXPECT_EQ(over->saveName(), QStringLiteral("Picture.png"));
    EXPECT_FALSE(overlayButton(over, "picture-overlay-more")); // no further action given
    // Download copies the bytes into Downloads (under the test's own home).
    QTest::mouseClick(overlayButton(over, "picture-overlay-download"), Qt::LeftButton);
    QFile saved(QDir(FilePlatform::downloadsFolder()).filePath(QStringLiteral("Picture.png")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    // Removed so that a copy left by this run can't satisfy the same check in a later one.
    saved.remove();
    // A press on the picture keeps it; Escape from a focused button closes it.
    const QPoint middle = over->pictureBox().center().toPoint();
    QTest::mouseClick(over, Qt::LeftButton, {}, middle);
    w.settle();
    ASSERT_TRUE(over);
    // Tab keeps to the overlay's buttons: from Close round to Download.
    overlayButton(over, "picture-overlay-close")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), overlayButton(over, "picture-overlay-download"));
    // The key goes to the focused button and not to the overlay itself, so this also shows that
    // Escape works from inside a child.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !over;
    }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(PictureOverlayOverTheApp, TheThumbnailStandsUntilThePictureComesAndAPressOutsideCloses) {
    FilesRelay relay; // for a folder of its own
    const QString path = relay.dir.filePath(QStringLiteral("coming.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(QColor(0xf4a261)));
    f.close();

    FilesWindow w;
    w.ui.window.show();
    w.settle();
    // An empty optional is a closed gate. The test and the coroutine share it, so filling it in
    // below is what lets the picture come.
    auto gate = std::make_shared<std::optional<QString>>();
    picture_overlay::PictureValues v;
    v.thumb = pngBytes(QColor(0x888888));
    v.coming = [gate] { return gatedPath(gate); };
    QPointer<PictureOverlay> over = picture_overlay::showPictureOverlay(&w.ui.window, QStringLiteral("coming"), v);
    w.settle();
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->showsThumb());
    EXPECT_FALSE(overlayButton(over, "picture-overlay-download")); // nothing to save yet
    *gate = path;
    ASSERT_TRUE(pumpUntil([&] { return over->showsPicture(); }, 5000));
    EXPECT_TRUE(overlayButton(over, "picture-overlay-download"));
    // The title has no ending, so the name falls back to Picture.png even though the file on disk
    // is called coming.png.
    EXPECT_EQ(over->saveName(), QStringLiteral("Picture.png"));
    // A press outside the picture, below the top bar, closes it.
    QTest::mouseClick(over, Qt::LeftButton, {}, QPoint(4, over->height() - 4));
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !over;
    }, 5000));

    // Bytes that are no picture: nothing shown, nothing to save, Close still there.
    picture_overlay::PictureValues bad;
    // Bytes that can't be decoded still open an overlay, so the user needs a way out of it: Close
    // must work while Download is absent.
    bad.bytes = QByteArray("not a picture");
    QPointer<PictureOverlay> none = picture_overlay::showPictureOverlay(&w.ui.window, QStringLiteral("x.png"), bad);
    w.settle();
    EXPECT_FALSE(none->showsPicture());
    EXPECT_FALSE(overlayButton(none, "picture-overlay-download"));
    QTest::mouseClick(overlayButton(none, "picture-overlay-close"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] {
        w.settle();
        return !none;
    }, 5000));
}

// Marked retryable from the start, so that a missing "Try again" further down can be put down to
// the message's own error and not to its files.
std::shared_ptr<OutgoingFile> goingFile(const char *name, qint64 size) {
    auto f = std::make_shared<OutgoingFile>();
    f->name = QString::fromUtf8(name);
    f->mime = FileKind::mimeOf(f->name);
    f->size = size;
    f->retryable = true;
    return f;
}

TEST(SpaceOutgoingView, TilesChipsProgressAndTheFailedLine) {
    // One picture and one document: one tile of b × 0.75 b, then a chip.
    const auto picture = goingFile("a.jpg", 100), doc = goingFile("b.pdf", 100);
    auto tiles = space_outgoing::tiles({doc, picture}, 272, 4);
    ASSERT_EQ(tiles.size(), 1u);
    // The index counts within the message's whole file list: the document is 0 and gets no tile,
    // so the picture's tile carries 1.
    EXPECT_EQ(tiles[0].index, 1u);
    EXPECT_EQ(tiles[0].box, QRectF(0, 0, 272, 204));
    // Three from the right edge.
    tiles = space_outgoing::tiles({goingFile("1.jpg", 1), goingFile("2.mp4", 1), goingFile("3.png", 1)}, 272, 4);
    ASSERT_EQ(tiles.size(), 3u);
    // Same sizes as for arrived files, (272 - 4) / 2 = 134, but rows fill from the right: the
    // first tile stands at x = 138, the second at 0, and a lone third goes to the right of the
    // next row.
    EXPECT_EQ(tiles[0].box, QRectF(138, 0, 134, 134));
    EXPECT_EQ(tiles[1].box, QRectF(0, 0, 134, 134));
    EXPECT_EQ(tiles[2].box, QRectF(138, 138, 134, 134));

    OutgoingMessage m;
    m.files = {picture, doc};
    EXPECT_EQ(space_outgoing::status(m), QStringLiteral("Sending…"));
    EXPECT_TRUE(space_outgoing::unknownProgress(m));
    // The message holds pointers to its files, so a change to the picture shows in its status at
    // once. Half of one 100-byte file out of two makes 50 of 200, or 25%.
    picture->progress = 0.5;
    EXPECT_EQ(space_outgoing::status(m), QStringLiteral("Sending · 25%"));
    EXPECT_FALSE(space_outgoing::unknownProgress(m));
    // One waiting file is enough to replace the percentage with its note and make the progress
    // unknown again, although the picture still stands at 0.5.
    doc->waitNote = QStringLiteral("Waiting for the relay");
    EXPECT_EQ(space_outgoing::status(m), QStringLiteral("Waiting: Waiting for the relay"));
    EXPECT_TRUE(space_outgoing::unknownProgress(m));
    // Files of no size show full progress once all are stored.
    OutgoingMessage empty;
    empty.files = {goingFile("e.txt", 0)};
    // With a total of 0 bytes there is no share to work out, so having every file stored is what
    // counts as 1.0.
    empty.files[0]->stored = SpaceFile{};
    EXPECT_EQ(empty.progress(), 1.0);
    EXPECT_EQ(space_outgoing::status(empty), QStringLiteral("Sending · 100%"));

    // An error on the message itself: not retryable, only "Don't send".
    FilesWindow w;
    // The copy shares the same file objects with m, so the document's wait note is still set here.
    // The message's own error takes precedence over it in the status line.
    auto failed = std::make_shared<OutgoingMessage>(m);
    failed->id = QStringLiteral("m1");
    failed->text = QStringLiteral("The plans");
    failed->error = QStringLiteral("You were banned from this space.");
    int dropped = 0;
    auto *view = new SpaceOutgoing(failed, 280, QColor(), QColor(), QColor(), [] {}, [&] { ++dropped; });
    w.ui.column->addWidget(view);
    w.ui.window.show();
    w.settle();
    EXPECT_EQ(view->opacity(), 1.0);
    // Both files are retryable, yet no retry is offered: an error on the message rules it out. A
    // failed message is also drawn at full opacity and without a progress bar.
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("space-outgoing-retry")));
    EXPECT_FALSE(view->findChild<brisomar::BrisomarProgressBar *>());
    auto *status = view->findChild<QLabel *>(QStringLiteral("space-outgoing-status"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("Not sent: You were banned from this space."));
    auto *drop = view->findChild<brisomar::BrisomarPressable *>(QStringLiteral("space-outgoing-discard"));
    ASSERT_TRUE(drop);
    QTest::mouseClick(drop, Qt::LeftButton);
    EXPECT_EQ(dropped, 1);
    // A failed file that may go again offers "Try again".
    failed->error.reset();
    doc->waitNote.reset();
    doc->error = QStringLiteral("The relay said 500.");
    // A second view is built for the changed message while the first stays in the column. Both
    // hold widgets with the same object names, so the lookups start from this view and not from
    // the window.
    auto *again = new SpaceOutgoing(failed, 280, QColor(), QColor(), QColor(), [] {}, [] {});
    w.ui.column->addWidget(again);
    w.settle();
    EXPECT_TRUE(again->findChild<QWidget *>(QStringLiteral("space-outgoing-retry")));
    EXPECT_EQ(again->findChild<QLabel *>(QStringLiteral("space-outgoing-status"))->text(),
              QStringLiteral("Not sent: The relay said 500."));
    // On its way: faded, with the bar.
    auto going = std::make_shared<OutgoingMessage>();
    going->files = {goingFile("c.pdf", 10)};
    auto *on = new SpaceOutgoing(going, 280, QColor(), QColor(), QColor(), [] {}, [] {});
    w.ui.column->addWidget(on);
    w.settle();
    EXPECT_EQ(on->opacity(), 0.85);
    EXPECT_TRUE(on->findChild<brisomar::BrisomarProgressBar *>());
}

} // namespace
} // namespace quorvel
