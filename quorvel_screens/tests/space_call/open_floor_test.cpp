#include "quorvel_screens/calls/space_call/open_floor.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/calls/space_call/floor_group_name.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "quorvel_messaging/tests/calls/floor_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::open_floor {
namespace {

using floor_testing::FloorSide;
using floor_testing::groupAt;
using floor_testing::placeMessage;

TEST(OpenFloorCamera, ScaleAndCameraHoldTheRoomsEdges) {
    EXPECT_DOUBLE_EQ(scaleFor({760, 760}), 1);
    EXPECT_DOUBLE_EQ(scaleFor({3000, 3000}), 1.1);
    EXPECT_DOUBLE_EQ(scaleFor({300, 900}), 0.6);
    // A view wider than the room: centred, whatever the target.
    for (double x : {0.0, 1200.0, 2400.0})
        EXPECT_DOUBLE_EQ(cameraFor({x, 800}, {3000, 800}, {1500, 400}, 1.1).x(), 1200);
    // The user at (0, 0) in a small view: floor x −30 and y −134 at the edges.
    const QPointF cam = cameraFor({0, 0}, {760, 760}, {380, 380}, 1);
    const QPointF screen = QPointF(380, 380) + (QPointF(-30, -134) - cam) * 1;
    EXPECT_DOUBLE_EQ(screen.x(), 0);
    EXPECT_DOUBLE_EQ(screen.y(), 0);
    // In the middle the camera is the target.
    EXPECT_EQ(cameraFor({1200, 800}, {760, 760}, {380, 380}, 1), QPointF(1200, 800));
}

TEST(OpenFloorPainter, GreyAccentsAndTheDotGrid) {
    EXPECT_TRUE(plain(QColor(0x80, 0x80, 0x84)));
    EXPECT_FALSE(plain(QColor(0x6c, 0x4c, 0xd6)));
    // Near the right edge: no dots past 2400, the first at a multiple of 80.
    const auto dots = gridDots({760, 760}, {2300, 800}, {380, 380}, 1);
    ASSERT_FALSE(dots.empty());
    double most = 0, least = 1e9;
    for (const QPointF &d : dots) {
        most = std::max(most, d.x());
        least = std::min(least, d.x());
        EXPECT_EQ(std::fmod(d.x(), 80), 0);
    }
    EXPECT_EQ(most, 2400);
    EXPECT_EQ(least, 1920); // 2300 − 380 = 1920
}

TEST(OpenFloorBubbles, LifeAndWords) {
    EXPECT_DOUBLE_EQ(FloorBubbles::lifeAt(0), 1);
    EXPECT_DOUBLE_EQ(FloorBubbles::lifeAt(8200), 1);
    EXPECT_DOUBLE_EQ(FloorBubbles::lifeAt(9000), 1000.0 / 1800);
    EXPECT_DOUBLE_EQ(FloorBubbles::lifeAt(10000), 0);
    HangoutMessage m;
    m.text = QStringLiteral("  hello ");
    m.files.resize(2);
    EXPECT_EQ(FloorBubbles::wordsOf(m), "hello");
    m.text.clear();
    m.files.resize(3);
    EXPECT_EQ(FloorBubbles::wordsOf(m), "Sent 3 files");
    m.files.resize(1);
    EXPECT_EQ(FloorBubbles::wordsOf(m), "Sent a file");
    m.files.clear();
    m.voice = true;
    EXPECT_EQ(FloorBubbles::wordsOf(m), "Voice message");
    m.voice = false;
    m.sticker = QStringLiteral("cat");
    EXPECT_EQ(FloorBubbles::wordsOf(m), "Sticker");
    m.sticker.reset();
    EXPECT_EQ(FloorBubbles::wordsOf(m), "");
}

// A name tag under a face at x 100, 100 wanted, in its figure's stretch
// 30 to 170, at least 30: kept as wanted, cut and moved to the room beside
// the faces in its row (2 off each), or none where no such room is left.
TEST(OpenFloorTags, ATagKeepsClearOfTheFacesInItsRow) {
    const QRectF want(50, 200, 100, 20);
    struct Case {
        const char *name;
        std::vector<QRectF> faces;
        std::optional<QRectF> placed;
    };
    const Case cases[] = {
        {"no one near", {}, want},
        {"a face below the row", {QRectF(130, 222, 40, 40)}, want},
        {"a face above the row", {QRectF(130, 160, 40, 38)}, want},
        {"a face to the end", {QRectF(130, 190, 40, 40)}, QRectF(30, 200, 98, 20)},
        {"a face to the start", {QRectF(30, 210, 40, 40)}, QRectF(72, 200, 98, 20)},
        {"faces on both sides", {QRectF(40, 190, 30, 30), QRectF(120, 190, 40, 40)}, QRectF(72, 200, 46, 20)},
        {"a far face leaves the whole", {QRectF(170, 190, 40, 40)}, QRectF(50, 200, 100, 20)},
        {"a face over the centre", {QRectF(90, 190, 40, 40)}, std::nullopt},
        {"too little room", {QRectF(60, 190, 30, 30), QRectF(110, 190, 40, 40)}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRectF> got = tagClearOf(want, 30, 30, 170, c.faces);
        ASSERT_EQ(got.has_value(), c.placed.has_value());
        if (!got)
            continue;
        EXPECT_EQ(*got, *c.placed);
        for (const QRectF &f : c.faces)
            EXPECT_FALSE(got->adjusted(-2, -2, 2, 2).intersects(f));
        EXPECT_TRUE(got->left() <= 100 && 100 <= got->right());
    }
}

struct FloorView : ::testing::Test {
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
};

// Rendered into a picture of another ratio than its screen's, the floor
// covers the whole picture and draws its ground at the picture's ratio: a
// group's ring keeps edges finer than a screen pixel, where a ground made at
// the screen's ratio and stretched would be whole 2 × 2 blocks.
TEST_F(FloorView, TheGroundCoversThePictureAtThePicturesRatio) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    floor._take(groupAt("g1", 1000, 700));
    floor._me.at = {1100, 900};
    floor._settle();
    OpenSpaceView view(nullptr, &a.session, &floor, 0);
    view.resize(800, 600);
    view.frame(1000);
    const QColor stray(0xff, 0x00, 0xff);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage shot(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(stray);
        view.render(&shot);
        int strays = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                strays += shot.pixelColor(x, y) == stray;
        EXPECT_EQ(strays, 0);
        if (ratio != 2)
            continue;
        // The lower half of the ring, away from the group's label and the user.
        const QPointF centre = view.onScreen({1000, 700});
        const double r = floor.radiusOf(QStringLiteral("g1")) * view.scale();
        const QRect band = QRectF(centre.x() - r, centre.y() + r / 2, 2 * r, r / 2 + 4).toAlignedRect();
        int fine = 0;
        for (int y = band.top() * 2; y < band.bottom() * 2; y += 2)
            for (int x = band.left() * 2; x < band.right() * 2; x += 2) {
                const QRgb c = shot.pixel(x, y);
                fine += shot.pixel(x + 1, y) != c || shot.pixel(x, y + 1) != c || shot.pixel(x + 1, y + 1) != c;
            }
        EXPECT_GT(fine, 20);
    }
}

// Easing: a new person is drawn at once; a later move glides, and the
// ticker stops once nothing moves.
TEST_F(FloorView, OthersGlideAndTheTickerStopsWhenStill) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    a.session.addMember("bbbb");
    OpenSpace &floor = a.open();
    a.hear("bbbb", placeMessage(1000, 800));
    OpenSpaceView view(nullptr, &a.session, &floor, 0);
    view.resize(800, 600);
    qint64 t = 1000;
    EXPECT_TRUE(view.frame(t));
    EXPECT_EQ(view.drawn().at("bbbb"), QPointF(1000, 800));
    a.hear("bbbb", placeMessage(1300, 800));
    t += 16;
    EXPECT_TRUE(view.frame(t));
    const double x = view.drawn().at("bbbb").x();
    EXPECT_GT(x, 1000);
    EXPECT_LT(x, 1300);
    int frames = 0;
    while (view.frame(t += 16) && frames < 500)
        ++frames;
    EXPECT_LT(frames, 500);
    EXPECT_EQ(view.drawn().at("bbbb"), QPointF(1300, 800));
    EXPECT_FALSE(view.frame(t += 16));
}

TEST_F(FloorView, WalkingKeys) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    brisomar::testing::Themed ui;
    auto *view = ui.add(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    ui.show();
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    const double x0 = floor.placeOf("me").at.x;
    // A and D together stand still.
    QTest::keyPress(view, Qt::Key_A);
    QTest::keyPress(view, Qt::Key_D);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(floor.placeOf("me").at.x, x0);
    // Releasing D walks left.
    QTest::keyRelease(view, Qt::Key_D);
    clock.advance(200);
    EXPECT_LT(floor.placeOf("me").at.x, x0);
    EXPECT_TRUE(view->moved());
    QTest::keyRelease(view, Qt::Key_A);
    clock.advance(100);
    const double stopped = floor.placeOf("me").at.x;
    clock.advance(200);
    EXPECT_DOUBLE_EQ(floor.placeOf("me").at.x, stopped);
    // Control+A neither walks nor is taken.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(view, &ctrlA);
    EXPECT_FALSE(ctrlA.isAccepted());
    clock.advance(200);
    EXPECT_DOUBLE_EQ(floor.placeOf("me").at.x, stopped);
    // W held, then the focus goes elsewhere: the user stops.
    QTest::keyPress(view, Qt::Key_W);
    clock.advance(100);
    view->composerBox()->show();
    view->composer()->setFocus();
    QTest::keyClick(view->composer(), Qt::Key_W);
    const double y = floor.placeOf("me").at.y;
    clock.advance(300);
    EXPECT_DOUBLE_EQ(floor.placeOf("me").at.y, y);
    EXPECT_EQ(view->composer()->toPlainText(), "w");
}

// A face's ring follows the call's levels as they come, with nothing else
// on the floor moving.
TEST_F(FloorView, TheFacesRingsFollowTheCallsLevels) {
    floor_testing::JumpClock clock;
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    FloorSide a(space, "aaaa", &media);
    a.session.addMember("bbbb");
    OpenSpace &floor = a.open();
    a.hear("bbbb", placeMessage(1000, 800));
    brisomar::testing::Themed ui;
    auto *view = ui.add(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    ui.show();
    view->frame(1000);
    const auto ringOf = [&](const QString &id) -> std::optional<double> {
        for (const PaintedFigure &f : view->painted())
            if (f.id == id)
                return f.level;
        return std::nullopt;
    };
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return ringOf(QStringLiteral("bbbb")).has_value(); }));
    for (const double level : {0.6, 0.25, 0.0}) {
        SCOPED_TRACE(level);
        media.levels().set(stelvane::voice::LevelMap{{QStringLiteral("bbbb"), level}});
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return ringOf(QStringLiteral("bbbb")) == level; }))
            << "drawn for " << ringOf(QStringLiteral("bbbb")).value_or(-1);
    }
}

// The floor on a page of a navigator, with a toast host over it.
struct FloorOnPage {
    explicit FloorOnPage(OpenSpaceView *made) : view(made) {
        auto *first = new QWidget;
        auto *column = new QVBoxLayout(first);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(640, 700);
        ui.window.resize(672, 732);
        ui.show();
        settle();
    }
    ~FloorOnPage() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget *top() const { return nav->current() ? nav->current()->page() : nullptr; }
    kit::ChoiceSheet *sheet() const { return qobject_cast<kit::ChoiceSheet *>(top()); }
    NameGroupPage *namePage() const { return qobject_cast<NameGroupPage *>(top()); }
    QStringList labels() const {
        QStringList out;
        if (auto *s = sheet())
            for (auto *r : s->rows())
                out << r->semanticLabel();
        return out;
    }
    void choose(const QString &label) {
        const int at = int(labels().indexOf(label));
        ASSERT_GE(at, 0) << label.toStdString();
        sheet()->choose(at);
        settle();
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    OpenSpaceView *view;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

// Naming a new group and renaming one go through the name page; a blank
// name or going back makes and changes nothing.
TEST_F(FloorView, GroupsAreNamedAndRenamedOnTheirPage) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    FloorOnPage on(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    struct Case {
        const char *typed;
        bool back;
        std::optional<QString> made;
    };
    const QString forty = QStringLiteral("A group whose name runs on for forty chr");
    ASSERT_EQ(forty.size(), 40);
    const std::vector<Case> cases = {
        {"   ", false, std::nullopt},
        {"Chess club", true, std::nullopt},
        {"  Chess   club ", false, QStringLiteral("Chess club")},
        {"A group whose name runs on for forty chr", false, forty.left(32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t before = floor.groups().size();
        on.view->newGroup();
        on.settle();
        ASSERT_EQ(on.labels(), (QStringList{"Game", "Casual chat", "Movie night", "Name it yourself"}));
        on.choose(QStringLiteral("Name it yourself"));
        ASSERT_TRUE(on.namePage());
        EXPECT_EQ(on.namePage()->field()->text(), "");
        on.namePage()->field()->setValue(QString::fromUtf8(c.typed));
        if (c.back)
            on.nav->maybePop();
        else
            on.namePage()->findChild<kit::SettingRow *>("open-group-name-done")->row().onPress();
        on.settle();
        EXPECT_EQ(on.top(), on.nav->routes().front()->page()) << "the page closed";
        EXPECT_EQ(on.lastToast(), "");
        ASSERT_EQ(floor.groups().size(), before + (c.made ? 1 : 0));
        if (c.made) {
            const std::vector<OpenSpaceGroup> now = floor.groups();
            EXPECT_NE(std::ranges::find(now, *c.made, &OpenSpaceGroup::name), now.end());
        }
    }
    // Renaming starts from the group's name.
    const std::vector<OpenSpaceGroup> made = floor.groups();
    const auto chessAt = std::ranges::find(made, QStringLiteral("Chess club"), &OpenSpaceGroup::name);
    ASSERT_NE(chessAt, made.end());
    const OpenSpaceGroup chess = *chessAt;
    on.view->groupMenu(chess.id);
    on.settle();
    EXPECT_EQ(on.labels(), (QStringList{"Walk there", "Rename", "Move it here", "Remove"}));
    on.choose(QStringLiteral("Rename"));
    ASSERT_TRUE(on.namePage());
    EXPECT_EQ(on.namePage()->field()->text(), "Chess club");
    on.namePage()->field()->setValue(QStringLiteral("Go"));
    on.namePage()->done();
    on.settle();
    const std::vector<OpenSpaceGroup> after = floor.groups();
    const auto renamed = std::ranges::find(after, chess.id, &OpenSpaceGroup::id);
    ASSERT_NE(renamed, after.end());
    EXPECT_EQ(renamed->name, "Go");
}

// A secondary click on another person's figure opens their sheet; the
// user's own figure opens nothing.
TEST_F(FloorView, ASecondaryClickOnAFigureOpensThePersonsSheet) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    a.session.addMember("bbbb");
    OpenSpace &floor = a.open();
    a.hear("bbbb", placeMessage(1000, 800));
    FloorOnPage on(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    on.view->frame(1000);
    on.view->repaint();
    const QPointF them = on.view->onScreen(on.view->drawn().at("bbbb"));
    const QPointF me = on.view->onScreen(on.view->drawn().at("me"));
    EXPECT_EQ(on.view->personAt(them), "bbbb");
    EXPECT_EQ(on.view->personAt(me), std::nullopt);
    QTest::mouseClick(on.view, Qt::RightButton, {}, me.toPoint());
    on.settle();
    EXPECT_EQ(on.sheet(), nullptr);
    QTest::mouseClick(on.view, Qt::RightButton, {}, them.toPoint());
    on.settle();
    EXPECT_NE(on.sheet(), nullptr);
}

// Someone standing right under another's tag: the tag has no room beside
// that face, so it lies under it; the face is drawn whole over the tag, and
// a press there finds the face's person.
TEST_F(FloorView, AFaceOverAnotherTagIsDrawnOverIt) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    a.session.addMember("bbbb");
    a.session.addMember("cccc");
    a.session.members[0].second.name = QStringLiteral("Bartholomew Featherstonehaugh-Wainwright");
    a.session.members[1].second.name = QStringLiteral("Cy");
    OpenSpace &floor = a.open();
    a.hear("bbbb", placeMessage(1000, 800));
    a.hear("cccc", placeMessage(1000, 845));
    // Near enough to hear both at full loudness, so both are drawn opaque.
    floor._me.at = {1160, 817};
    floor._settle();
    FloorOnPage on(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    on.view->frame(1000);
    const QImage shot = on.view->grab().toImage();
    const auto paintedOf = [&](const char *id) {
        const auto &all = on.view->painted();
        const auto it = std::ranges::find(all, QString::fromLatin1(id), &PaintedFigure::id);
        EXPECT_NE(it, all.end()) << id;
        return it != all.end() ? *it : PaintedFigure{};
    };
    const PaintedFigure b = paintedOf("bbbb"), c = paintedOf("cccc");
    ASSERT_TRUE(b.tag.intersects(c.face));
    // Beside the initials, in the middle of the tag's height.
    const QPoint over(int(c.face.center().x() + c.face.width() * 0.3), int(b.tag.center().y()));
    ASSERT_TRUE(b.tag.contains(over) && c.face.contains(over));
    const QPoint plain(int(c.face.center().x()), int(c.face.bottom() - c.face.height() * 0.15));
    ASSERT_FALSE(b.tag.contains(plain));
    EXPECT_EQ(shot.pixelColor(over), shot.pixelColor(plain));
    EXPECT_EQ(on.view->personAt(over), "cccc");
    EXPECT_EQ(on.view->personAt(QPointF(b.tag.left() + 3, b.tag.center().y())), "bbbb");
}

// The hint speaks to a phone's fingers and a computer's keys.
TEST_F(FloorView, TheHintFollowsThePlatform) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    a.session.connected = true;
    Sms phone; // on the native channel: a phone build
    OpenSpaceView onPhone(nullptr, &a.session, &floor, 0, std::nullopt, FloorServices{{}, &phone});
    EXPECT_EQ(onPhone.hint(), "Press where to go. The nearer someone is, the louder they are.");
    OpenSpaceView onComputer(nullptr, &a.session, &floor, 0);
    EXPECT_EQ(onComputer.hint(), "Press the floor, then walk with W A S D or the arrow keys");
    a.session.connected = false;
    EXPECT_EQ(onPhone.hint(), "Connecting…");
}

class FloorFaces : public space_call_testing::LiveCall {};

// A peer's picture reaches their figure: the decoded picture is drawn, its
// top over its bottom, where a peer without one keeps a plain disc with
// initials; a picture that does not decode keeps the initials too.
TEST_F(FloorFaces, APeersPictureIsDrawnAsTheirFace) {
    using stelvane::testing::pumpUntil;
    const VoiceChannel yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
    HangoutRoom *room = voice->hangoutFor(yard);
    ASSERT_NE(room, nullptr);
    space_call_testing::FaceSources faces;
    const QColor red(0xe0, 0x20, 0x20), blue(0x20, 0x30, 0xe0);
    faces.pictures.keep(QStringLiteral("bbbb"), space_call_testing::twoTonePicture(red, blue));
    faces.pictures.keep(QStringLiteral("dddd"), QStringLiteral("bm90IGEgcGljdHVyZQ==")); // "not a picture"
    FloorSide a(yard, room->me());
    for (const char *id : {"bbbb", "cccc", "dddd"})
        a.session.addMember(id);
    OpenSpace &floor = a.open();
    // Around the user's own figure, wherever it stood up, never on it.
    const Offset2 me = floor.placeOf(QStringLiteral("me")).at;
    a.hear("bbbb", placeMessage(me.x - 120, me.y - 150));
    a.hear("cccc", placeMessage(me.x + 120, me.y - 150));
    a.hear("dddd", placeMessage(me.x, me.y + 150));
    brisomar::testing::Themed ui;
    auto *view = ui.add(new OpenSpaceView(voice.get(), &a.session, &floor, 0, std::nullopt, FloorServices{faces.sources(), {}}));
    ui.window.resize(760, 600);
    ui.show();
    view->frame(1000);
    const double figure = std::clamp(56 * view->scale(), 40.0, 60.0);
    const int side = int(std::ceil(figure * view->devicePixelRatioF()));
    ASSERT_TRUE(pumpUntil([&] {
        view->repaint();
        return !view->faceOf(QStringLiteral("bbbb"), side).isNull();
    }, 20000)); // decoded aside: a loaded machine takes its time
    // Asked at another size (another screen), the decoded one stands in at once.
    EXPECT_FALSE(view->faceOf(QStringLiteral("bbbb"), side * 2).isNull());
    QImage shot;
    auto colourAt = [&](const QString &id, double dy) {
        const QPointF at = view->onScreen(view->drawn().at(id)) + QPointF(figure / 6, dy);
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    };
    // The bad picture's decode answers too, and the faces come in, in their own
    // time: read the floor once it stands still.
    // A plain disc is one colour near its rim, above and below its initials.
    auto plain = [&](const QString &id) { return colourAt(id, -figure * 0.4) == colourAt(id, figure * 0.4); };
    pumpUntil([&] {
        shot = view->grab().toImage();
        const QColor top = colourAt(QStringLiteral("bbbb"), -figure / 4), bottom = colourAt(QStringLiteral("bbbb"), figure / 4);
        return top.red() > 170 && bottom.blue() > 170 && bottom.red() < 90 && plain(QStringLiteral("cccc")) &&
               plain(QStringLiteral("dddd"));
    }, 20000);
    EXPECT_TRUE(view->faceOf(QStringLiteral("cccc"), side).isNull());
    EXPECT_TRUE(view->faceOf(QStringLiteral("dddd"), side).isNull());
    const QColor top = colourAt(QStringLiteral("bbbb"), -figure / 4), bottom = colourAt(QStringLiteral("bbbb"), figure / 4);
    EXPECT_GT(top.red(), 170) << top.name().toStdString();
    EXPECT_LT(top.blue(), 90) << top.name().toStdString();
    EXPECT_GT(bottom.blue(), 170) << bottom.name().toStdString();
    EXPECT_LT(bottom.red(), 90) << bottom.name().toStdString();
    for (const QString &id : {QStringLiteral("cccc"), QStringLiteral("dddd")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(colourAt(id, -figure * 0.4), colourAt(id, figure * 0.4)) << "one plain disc";
    }
}

class FloorRoom : public spaces_testing::SpaceRoomRelay {};

TEST_F(FloorRoom, BubblesStandOverTheirWritersGroupFourAtMost) {
    spaces_testing::RoomClient owner{QStringLiteral("Olive")};
    owner.connect(url);
    auto yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
    yard.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    owner.enter(yard);
    const QString pat = QString(32, QLatin1Char('e'));
    const QString kim = QString(32, QLatin1Char('f'));
    auto say = [&](const QString &from, const QString &id, const QString &text) {
        owner.hear(from, stelvane::Json{{"t", "msg"}, {"id", stelvane::toStd(id)}, {"x", stelvane::toStd(text)},
                                        {"at", stelvane::nowMs()}, {"n", "Pat"}});
    };
    say(pat, "old1", "before the floor opened");
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return owner.message("old1") != nullptr; }));

    FloorSide side(yard, owner.id());
    side.session.addMember(pat);
    side.session.addMember(kim);
    OpenSpace &floor = side.open();
    floor._take(groupAt("g1", 500, 500));
    side.hear(pat, placeMessage(500, 500));
    floor._settle();
    ASSERT_EQ(floor.groupOf(pat), "g1");

    FloorBubbles bubbles(&floor);
    bubbles.follow(owner.room.get());
    EXPECT_TRUE(bubbles.all().empty()) << "history gives no bubbles";
    for (int i = 1; i <= 5; ++i)
        say(pat, QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i));
    say(kim, "k1", "from no group");
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return bubbles.all().size() == 5; }));
    const auto over = bubbles.over("g1");
    ASSERT_EQ(over.size(), 4u);
    EXPECT_EQ(over.front().id, "m2");
    ASSERT_EQ(bubbles.side().size(), 1u);
    EXPECT_EQ(bubbles.side().front().words, "from no group");
    // Walking away afterwards keeps the bubble where it was said.
    side.hear(pat, placeMessage(2000, 1400));
    floor._settle();
    EXPECT_EQ(bubbles.over("g1").size(), 4u);
    // The group removed: its bubbles go to the side.
    floor.removeGroup("g1");
    EXPECT_TRUE(bubbles.over("g1").empty());
    EXPECT_EQ(bubbles.side().size(), 5u);
    // Re-following the same room keeps them; another room clears them.
    bubbles.follow(owner.room.get());
    EXPECT_EQ(bubbles.all().size(), 5u);
    bubbles.follow(nullptr);
    EXPECT_TRUE(bubbles.all().empty());
}

} // namespace
} // namespace quorvel::open_floor

namespace quorvel::open_floor {
namespace {

// The hint stays while the call connects and the user has not walked; once
// both have happened it fades to nothing over 500 ms.
TEST_F(FloorView, TheHintFadesOverHalfASecondOnceWalkedOnAConnectedCall) {
    floor_testing::JumpClock clock;
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    a.session.connected = false;
    brisomar::testing::Themed ui;
    auto *view = ui.add(new OpenSpaceView(nullptr, &a.session, &floor, 0));
    ui.show();
    view->setFocus();
    QTest::keyPress(view, Qt::Key_A);
    clock.advance(200);
    QTest::keyRelease(view, Qt::Key_A);
    ASSERT_TRUE(view->moved());
    EXPECT_DOUBLE_EQ(view->hintOpacity(), 1.0) << "still connecting";
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(view->hintOpacity(), 1.0);
    a.session.connected = true;
    EXPECT_DOUBLE_EQ(view->hintOpacity(), 1.0); // the fade begins
    clock.advance(250);
    EXPECT_NEAR(view->hintOpacity(), 0.5, 0.01);
    clock.advance(249);
    EXPECT_GT(view->hintOpacity(), 0.0);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(view->hintOpacity(), 0.0);
}

} // namespace
} // namespace quorvel::open_floor
