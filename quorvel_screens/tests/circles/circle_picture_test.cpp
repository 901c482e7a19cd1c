/*
 * Tests how a picture is picked, cut, uploaded and published for a circle, and how the crop page
 * moves its frame. A rig stands in for the picker, the crop, the upload and the edit, and records
 * what reached it; a small toast window tells what the user was told. A flow picks a file, crops
 * it, keeps a short inline text and a cut copy, uploads the copy from a temporary folder and then
 * publishes both in an edit. The rig's operations point back at the rig, so it must outlive the
 * flows started with it.
 */
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_picture.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/circles/picture_crop.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quorvel {
namespace {

// The colour changes with both x and y, so the picture has detail for the encoder to work on. The
// buffer writes straight into out and must be open before the image is saved to it.
QByteArray cropTestPng(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, (x * y) % 256));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The name matters: the refusal toasts quote it.
Circle pictureClub() {
    Circle c;
    c.seed = "seed-tea";
    c.manifest.name = "Tea club";
    return c;
}

// A picker, crop and upload that answer as told and record what they got.
struct PictureFlowRig {
    QTemporaryDir dir;
    // Left empty, it stands for a picker the user cancelled.
    QString picked;
    int crops = 0;
    std::vector<Circles::Edit> edits;
    std::vector<bool> editAnswers; // in order; true once they run out
    // Read through mayChange; when an edit is refused it decides which reason the toast gives.
    bool may = true;
    bool stall = false;
    QString uploadedFrom;
    bool dropped = false;

    // Writes the bytes under the given name whatever they are, so a text file can pose as a PNG.
    // The file is closed on return, before a flow reads it.
    void pick(const QString &name, const QByteArray &bytes) {
        picked = dir.filePath(name);
        QFile f(picked);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    circle_picture::PictureOps ops() {
        circle_picture::PictureOps o;
        o.pickImages = [this]() -> QCoro::Task<QStringList> {
            co_return picked.isEmpty() ? QStringList{} : QStringList{picked};
        };
        // Answers with the path it was given, so the flow works on the picked file itself. A flow
        // that tidied up its cached copy carelessly would delete the user's picture, which
        // OwnProfilePickers checks.
        o.cacheCopy = [](QString uri) -> QCoro::Task<QString> { co_return uri; };
        o.crop = [this](QWidget *, QByteArray, double) -> QCoro::Task<std::optional<PictureCrop>> {
            ++crops;
            co_return PictureCrop{};
        };
        o.upload = [this](Circle, std::shared_ptr<OutgoingFile> file) -> QCoro::Task<SpaceFile> {
            // Noted before the stall, so a test can look at the upload folder while the upload
            // hangs.
            uploadedFrom = file->path;
            if (stall) {
                // Set before the wait begins; when the flow gives up, this note becomes the reason
                // in the toast.
                file->waitNote = QStringLiteral("Waiting for the relay");
                // Ten days, far beyond the flow's own limit, so the flow has to end the wait.
                co_await stelvane::sleepFor(10LL * 24 * 3600 * 1000);
            }
            SpaceFile f;
            f.id = "file-1";
            f.name = file->name;
            f.size = file->size;
            // Filled in so that a test can see it taken out of the published record.
            f.thumb = QByteArray("thumb");
            co_return f;
        };
        o.drop = [this](const OutgoingFile &) { dropped = true; };
        o.edit = [this](Circle, Circles::Edit e) -> QCoro::Task<bool> {
            edits.push_back(e);
            // The edit is recorded first, so the size counts this one: with answers {false, true},
            // the first edit reads index 0 and is refused, the second reads index 1 and passes,
            // and a third would pass too.
            const bool ok = edits.size() <= editAnswers.size() ? editAnswers[edits.size() - 1] : true;
            co_return ok;
        };
        o.mayChange = [this](const Circle &) { return may; };
        return o;
    }
};

struct PictureToastUi {
    brisomar::testing::Themed ui;
    // The order of these members matters: the navigator is built on the first page and the toast
    // provider on the navigator, each from the one declared above it.
    QWidget *first = new QWidget;
    stelvane::view::Navigator *nav = new stelvane::view::Navigator(first);
    brisomar::BrisomarToastProvider *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    PictureToastUi() {
        nav->setMinimumSize(420, 640);
        ui.show();
    }
    // Gives an empty string when no toast is up, so comparing with "" is how the tests check for
    // silence.
    QString said() const {
        auto c = toasts->current();
        return c ? c->message : QString();
    }
    bool danger() const {
        auto c = toasts->current();
        return c && c->tone == brisomar::BrisomarToastTone::danger;
    }
};

TEST(CirclePicture, ReasonsNamesAndKinds) {
    const std::pair<QString, QString> reasons[] = {
        {"Exception: disk full.", "disk full"},
        {"Bad state: no room . ", "no room"},
        {"FilesError: Waiting for the relay", "Waiting for the relay"},
        {"StateError: ...", "no reason given"},
        {"", "no reason given"},
        {"Exceptional: kept", "Exceptional: kept"},
    };
    // The leading error type and the trailing dots and blanks go, and if nothing is left a stock
    // reason takes their place. "Exceptional:" merely starts like an error type and is kept.
    for (const auto &[in, out] : reasons)
        EXPECT_EQ(circle_picture::whyOfText(in), out) << in.toStdString();
    // Both kinds of slash end a folder, whichever system the test runs on.
    EXPECT_EQ(circle_picture::nameOf("/sd/Pictures/a.png"), "a.png");
    EXPECT_EQ(circle_picture::nameOf("C:\\Users\\me\\b.jpg"), "b.jpg");
    EXPECT_EQ(circle_picture::nameOf("plain"), "plain");
    // A third of the room for the fallback text, in step with the 24000 and 8000 checked in the
    // next test.
    EXPECT_EQ(circle_picture::pictureKind().smallerLimit, circle_picture::pictureKind().limit / 3);
    EXPECT_EQ(circle_picture::bannerKind().smallerLimit, circle_picture::bannerKind().limit / 3);
}

TEST(CirclePicture, NotAPictureCancelAndAPickOfBothSizes) {
    PictureToastUi t;
    PictureFlowRig rig;
    // A text file by a picture's name: said by its name, never cropped.
    rig.pick("a.png", "just some words, not a picture");
    auto p = circle_picture::pickCirclePicture(t.first, rig.ops());
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(p)));
    EXPECT_EQ(rig.crops, 0);
    EXPECT_EQ(t.said(), "a.png isn't a picture this device can read. Try a JPEG or a PNG.");
    EXPECT_TRUE(t.danger());
    // Clears the toast, since otherwise the silence expected next would be judged against this
    // message.
    t.toasts->dismiss();

    // Cancelling the picker says nothing.
    rig.picked.clear();
    auto none = circle_picture::pickCirclePicture(t.first, rig.ops());
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(none)));
    // Gives a late toast the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.said(), "");

    // Wider than it is high, so the square checked at the end has to come from the cut.
    rig.pick("tea.png", cropTestPng(900, 600));
    auto good = circle_picture::pickCirclePicture(t.first, rig.ops());
    const std::optional<CirclePick> pick = stelvane::testing::waitFor(std::move(good));
    ASSERT_TRUE(pick);
    EXPECT_EQ(rig.crops, 1);
    EXPECT_FALSE(pick->picture.isEmpty());
    EXPECT_LE(pick->picture.size(), 24000);
    EXPECT_FALSE(pick->smaller.isEmpty());
    EXPECT_LE(pick->smaller.size(), 8000);
    ASSERT_TRUE(pick->cut);
    const QImage cut = QImage::fromData(pick->cut->bytes);
    EXPECT_EQ(cut.width(), cut.height()) << "a circle picture is square";
}

TEST(CirclePicture, PublishingFallsBackToTheSmallerTextAndSaysWhy) {
    PictureToastUi t;
    // Plain words instead of picture data: an edit then shows at a glance which of the two texts
    // was published.
    CirclePick pick{"BIG", "SMALL", CutPicture{cropTestPng(40, 40), "png"}};
    {
        // A manifest short of room takes the smaller text.
        PictureFlowRig rig;
        rig.editAnswers = {false, true};
        auto s = circle_picture::sendCirclePicture(t.first, rig.ops(), pictureClub(), pick);
        EXPECT_TRUE(stelvane::testing::waitFor(std::move(s)));
        ASSERT_EQ(rig.edits.size(), 2u);
        EXPECT_EQ(rig.edits[0].picture, "BIG");
        EXPECT_EQ(rig.edits[1].picture, "SMALL");
        ASSERT_TRUE(rig.edits[1].pictureFile);
        // The uploaded file's record goes along with the smaller text too; falling back costs the
        // inline quality, not the full-size copy.
        EXPECT_EQ((*rig.edits[1].pictureFile)["id"], "file-1");
        EXPECT_FALSE(rig.edits[1].pictureFile->contains("thumb")) << "the record goes without its thumbnail";
        EXPECT_EQ(QFileInfo(rig.uploadedFrom).fileName(), "picture.png");
        EXPECT_TRUE(QFileInfo(rig.uploadedFrom).dir().dirName().startsWith("circle-picture-"));
        // Looks at the folder rather than the file, as both have to be gone after the upload.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(rig.uploadedFrom).path())) << "the upload folder is gone";
        EXPECT_EQ(t.said(), "Picture set");
        EXPECT_FALSE(t.danger());
        t.toasts->dismiss();
    }
    const std::tuple<bool, QString> refusals[] = {
        {true, "The picture couldn't be set: Tea club has no room left for it."},
        {false, "The picture couldn't be set: your role in Tea club can't change it."},
    };
    for (const auto &[may, said] : refusals) {
        PictureFlowRig rig;
        rig.may = may;
        // Two refusals are needed. With one, the smaller text would be taken and the flow would
        // succeed.
        rig.editAnswers = {false, false};
        auto s = circle_picture::sendCirclePicture(t.first, rig.ops(), pictureClub(), pick);
        EXPECT_FALSE(stelvane::testing::waitFor(std::move(s)));
        EXPECT_EQ(t.said(), said);
        EXPECT_TRUE(t.danger());
        t.toasts->dismiss();
    }
    {
        // A banner without a cut is still published; the toast tells the rest.
        PictureFlowRig rig;
        // No smaller text and no cut, so there is nothing to upload and one edit is expected.
        CirclePick uncut{"B", "", std::nullopt};
        auto s = circle_picture::sendCircleBanner(t.first, rig.ops(), pictureClub(), uncut);
        // True means the banner was published; the missing full-size copy changes the toast but
        // not the answer.
        EXPECT_TRUE(stelvane::testing::waitFor(std::move(s)));
        ASSERT_EQ(rig.edits.size(), 1u);
        EXPECT_EQ(rig.edits[0].banner, "B");
        EXPECT_FALSE(rig.edits[0].bannerFile);
        EXPECT_EQ(t.said(), "The banner is set, but its full-size copy didn't go up: it couldn't be cut out of the "
                            "picture. Choose it again to try once more.");
        t.toasts->dismiss();
    }
    {
        // Quiet, or with the screen gone: nothing is said.
        PictureFlowRig rig;
        // The last argument asks for quiet: the same result as the first block, without the
        // "Picture set" toast.
        auto s = circle_picture::sendCirclePicture(t.first, rig.ops(), pictureClub(), pick, true);
        EXPECT_TRUE(stelvane::testing::waitFor(std::move(s)));
        EXPECT_EQ(t.said(), "");
    }
}

TEST(CirclePicture, AStalledUploadGivesUpAfterTwoMinutes) {
    PictureToastUi t;
    // Put in place before the flow starts, so that the upload's wait and the flow's time limit
    // both run on it and two minutes pass at once.
    stelvane::FakeClock clock;
    PictureFlowRig rig;
    rig.stall = true;
    CirclePick pick{"BIG", "SMALL", CutPicture{cropTestPng(40, 40), "png"}};
    auto s = circle_picture::sendCirclePicture(t.first, rig.ops(), pictureClub(), pick);
    // Lets the flow run up to the stalled upload. The folder must still exist then, as the upload
    // is reading from it.
    QCoreApplication::processEvents();
    ASSERT_FALSE(rig.uploadedFrom.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(rig.uploadedFrom));
    // One second short of the limit nothing is given up; the next step makes it exactly 120
    // seconds, and the upload is dropped.
    clock.advance(119'000);
    EXPECT_FALSE(rig.dropped);
    clock.advance(1'000);
    EXPECT_TRUE(stelvane::testing::waitFor(std::move(s))) << "the inline picture is still published";
    EXPECT_TRUE(rig.dropped);
    ASSERT_EQ(rig.edits.size(), 1u);
    // The published edit has no file record, because the upload never returned one.
    EXPECT_FALSE(rig.edits[0].pictureFile);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(rig.uploadedFrom).path()));
    EXPECT_EQ(t.said(), "The picture is set, but its full-size copy didn't go up: Waiting for the relay. Choose it "
                        "again to try once more.");
}

TEST(CirclePicture, OwnProfilePickers) {
    PictureToastUi t;
    PictureFlowRig rig;
    rig.pick("notes.png", "not a picture at all");
    auto bad = circle_picture::pickProfilePicture(t.first, rig.ops());
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(bad)));
    // The profile picker has a wording of its own and doesn't name the file, unlike the circle's
    // picker.
    EXPECT_EQ(t.said(), "Couldn't use that picture.");
    t.toasts->dismiss();
    rig.pick("wide.png", cropTestPng(600, 200));
    auto banner = circle_picture::pickBannerPicture(t.first, rig.ops());
    // A profile banner comes back as bare text, without the smaller text and cut that a circle's
    // pick carries.
    const std::optional<QString> text = stelvane::testing::waitFor(std::move(banner));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isEmpty());
    EXPECT_TRUE(QFileInfo::exists(rig.picked)) << "the picked file itself is never deleted";
}

// Finds a row by its object name and gives null when it isn't there, which the waits below use.
// The form changes after a pick, so rows are looked up again instead of being kept.
kit::SettingRow *pictureRowOf(QWidget *screen, const char *key) {
    return screen->findChild<kit::SettingRow *>(QString::fromLatin1(key));
}

TEST(CirclePicture, NewCircleFormPicksClearsAndUploadsAfterTheScreenWent) {
    PictureToastUi t;
    PictureFlowRig rig;
    rig.pick("tea.png", cropTestPng(300, 300));
    Circles::Make asked;
    new_circle::CircleMaking making;
    making.make = [&](Circles::Make what) -> QCoro::Task<std::optional<Circle>> {
        asked = what;
        // Holds the making back for 20 ms, long enough for the screen to be popped and deleted
        // while it is still under way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return pictureClub();
    };
    making.share = [](Circle, QList<CircleFriend>) -> QCoro::Task<QList<CircleFriend>> { co_return {}; };
    NewCircleServices s;
    s.making = making;
    s.pictures = rig.ops();
    auto *screen = new NewCircleScreen(s);
    t.nav->push(screen);
    // The form's rows are looked up only after a frame and the pending events have run.
    stelvane::view::pumpFrames();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pictureRowOf(screen, "circle-picture"));
    EXPECT_FALSE(pictureRowOf(screen, "circle-picture-clear"));
    EXPECT_EQ(pictureRowOf(screen, "circle-picture")->row().title, "Choose a picture");

    pictureRowOf(screen, "circle-picture")->pressable()->activate();
    // Picking runs as a task, so the clear row appears some time after the press; the test pumps
    // events until it does.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pictureRowOf(screen, "circle-picture-clear") != nullptr; }));
    EXPECT_EQ(pictureRowOf(screen, "circle-picture")->row().title, "Change the picture");
    ASSERT_TRUE(screen->pick());
    // "Use the icon instead": made with the icon, nothing uploaded.
    pictureRowOf(screen, "circle-picture-clear")->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !pictureRowOf(screen, "circle-picture-clear"); }));
    EXPECT_FALSE(screen->pick());

    pictureRowOf(screen, "circle-picture")->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->pick().has_value(); }));
    // Copied out now, because the pick belongs to the screen and goes when it is deleted.
    const QString inlineText = screen->pick()->picture;
    // Started and not waited for: popping and deleting the screen right after is the case under
    // test. What follows may no longer touch the screen.
    screen->make();
    t.nav->pop();
    delete screen;
    // The screen is gone; the full-size copy still goes up and is published.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.edits.empty(); }, 5000));
    EXPECT_EQ(asked.picture, inlineText);
    // The later edit repeats the inline text the circle was made with and adds the file record to
    // it.
    EXPECT_EQ(rig.edits[0].picture, inlineText);
    EXPECT_TRUE(rig.edits[0].pictureFile);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.said(), "") << "quiet: no toast but the making's own";
}

TEST(PictureCrop, FrameStaysInsideAndKeepsItsShape) {
    picture_crop::CropFrame banner(QSizeF(900, 600), 3);
    // The widest 3:1 frame in 900 × 600 is 900 × 300, and centring it leaves (600 - 300) / 2 = 150
    // above.
    EXPECT_EQ(banner.rect(), QRectF(0, 150, 900, 300));
    banner.moveBy({0, -1000});
    EXPECT_EQ(banner.rect().top(), 0);
    // Zoom factors multiply, and the result is held between 1 and kMostZoom; the tiny factor below
    // therefore ends at exactly 1, where the frame is as large as the picture allows.
    banner.zoomBy(100);
    EXPECT_DOUBLE_EQ(banner.zoom(), picture_crop::CropFrame::kMostZoom);
    banner.zoomBy(0.001);
    EXPECT_DOUBLE_EQ(banner.zoom(), 1);
    picture_crop::CropFrame square(QSizeF(900, 600), 1);
    square.zoomBy(2);
    square.moveBy({10000, 10000});
    // At zoom 1 the square is 600 wide, at zoom 2 it is 300. Pushed far right and down, it stops
    // at 900 - 300 = 600 and 600 - 300 = 300.
    EXPECT_EQ(square.rect(), QRectF(600, 300, 300, 300));
    const PictureCrop c = square.crop();
    // The crop is given in fractions of the picture, not in pixels: left is 600 / 900, and bottom
    // is (300 + 300) / 600 = 1.
    EXPECT_DOUBLE_EQ(c.left, 600.0 / 900);
    EXPECT_DOUBLE_EQ(c.bottom, 1.0);
}

TEST(PictureCrop, KeysPointerEnterAndEscape) {
    PictureToastUi t;
    const QByteArray bytes = cropTestPng(800, 400);
    // Opens the crop page with a square frame, lets act drive it and returns the page's answer.
    // The page is looked up after a frame has run, while the task still waits for the user.
    auto runCrop = [&](std::function<void(picture_crop::PictureCropPage *)> act) {
        auto shown = picture_crop::showPictureCrop(t.first, bytes, 1);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        auto *page = qobject_cast<picture_crop::PictureCropPage *>(t.nav->current()->page());
        // EXPECT and not ASSERT: a fatal check returns without a value, which a lambda with a
        // result can't do.
        EXPECT_TRUE(page);
        if (page)
            act(page);
        return stelvane::testing::waitFor(std::move(shown));
    };
    // Escape answers none.
    EXPECT_FALSE(runCrop([](auto *page) { QTest::keyClick(page->canvas(), Qt::Key_Escape); }));
    // Right twice moves the square frame by 2 % of the short side each; Enter takes it.
    const auto keyed = runCrop([](auto *page) {
        QTest::keyClick(page->canvas(), Qt::Key_Right);
        QTest::keyClick(page->canvas(), Qt::Key_Right);
        QTest::keyClick(page->canvas(), Qt::Key_Return);
    });
    ASSERT_TRUE(keyed);
    // In 800 × 400 the square is 400 wide and starts at 200. Each press moves it 2 % of 400 = 8
    // px, so two make 16.
    EXPECT_NEAR(keyed->left, (200 + 16) / 800.0, 1e-6);
    EXPECT_NEAR(keyed->right - keyed->left, 0.5, 1e-6);
    // The frame is as high as the picture, so it has no room to move up or down.
    EXPECT_NEAR(keyed->top, 0, 1e-6);
    // Dragging all the way left puts the frame at the picture's left edge.
    const auto dragged = runCrop([](auto *page) {
        auto *canvas = page->canvas();
        // The middle of the picture as drawn on the canvas, which lies inside the centred frame,
        // so the press takes hold of it.
        const QPoint mid = canvas->shown().center().toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, mid);
        QTest::mouseMove(canvas, mid - QPoint(2000, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, mid - QPoint(2000, 0));
        // Accepts the frame through the page's own call, where the run before used Enter.
        page->use();
    });
    ASSERT_TRUE(dragged);
    EXPECT_NEAR(dragged->left, 0, 1e-6);
}

} // namespace
} // namespace quorvel
