// Renders the shared controls from fixtures, light and dark, to PNG files for
// people to look at (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_screens/kit/tile_grid.h"
#include "quorvel_screens/kit/usage_meter.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_screens/kit/title_bar.h"
#include "quorvel_screens/kit/window_drag.h"
#include "brisomar/src/components/switch.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;
namespace lucide = stelvane::icons::lucide;

// Builds scenes of the shared controls and saves each as a picture under kitGalleryDir, which
// takes the folder from the environment or falls back to one in /tmp and creates it if needed. The
// tests loop over themes, pixel ratios and presets and hand kitShot a function that makes the
// scene, and often a second one that runs once the window is up to press, light or freeze
// something. Time comes from a fake clock, so animations are caught at a chosen point without real
// waiting. A few scenes also check a condition, but how the controls look is left to the viewer.
QString kitGalleryDir() {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/kit-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Builds the scene under a themed window, lets before() run once shown, and
// saves the picture.
QString kitShot(const QString &name, const QString &theme, double ratio, QSize size,
                const std::function<QWidget *()> &make,
                const std::function<void(QWidget *, stelvane::FakeClock &)> &before = {},
                const QString &preset = {}) {
    // Declared before the window, so the clock is in place when the scene is built and is
    // destroyed only after the window and its widgets are gone.
    stelvane::FakeClock clock;
    Themed ui(theme, ratio, false, preset);
    // The scene is made here and not by the caller, because its widgets must come after the clock
    // and the themed window.
    QWidget *w = make();
    ui.add(w);
    // Sized before it is shown, so the first layout already has the size of the picture.
    ui.window.resize(size);
    ui.show();
    // Runs after show() because sheets, tips and marks need a window that is up, and before the
    // clock moves so that whatever it starts also gets the 200 ms below.
    if (before)
        before(w, clock);
    clock.advance(200); // animations past their start, a light-up still lit
    // Lets pending frames, layouts and repaints happen first; otherwise the picture could show the
    // state before the clock moved.
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    // The image is measured in device pixels and painted in logical ones: 460 by 560 at ratio 2
    // gives 920 by 1120 pixels, and setting the ratio makes the painter scale by itself.
    QImage img(size * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it gets the theme's background before the window is
    // drawn over it.
    img.fill(ui.tokens()->color("brisomar-bg"));
    {
        // The block ends the painter before the image is saved.
        QPainter p(&img);
        ui.window.render(&p);
    }
    // Preset, theme and ratio are all part of the name so that shots of one scene do not overwrite
    // each other: choices with dialup, light and 2 becomes choices-dialup-light-2x.png, and with
    // no preset choices-light-2x.png.
    const QString file =
        QStringLiteral("%1/%2%3-%4-%5x.png").arg(kitGalleryDir(), name, preset.isEmpty() ? QString() : "-" + preset, theme).arg(ratio);
    stelvane::testing::saveShot(img, file, &ui.window);
    return file;
}

// Returns the pane as a nest of scope, hue and body. The finder belongs to the caller as well,
// which is how the test can look up a row after the window is shown.
QWidget *kitPane(std::shared_ptr<SettingsFinder> finder) {
    auto *scope = new SettingsPaneScope(SettingsPane::of(finder, true, QStringLiteral("Read receipts")));
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", "indigo"}});
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(16);
    auto *sw = new brisomar::BrisomarSwitch;
    // Switched on so that the picture shows the on state; the row takes it as its extra widget.
    sw->setValue(true);
    // One row for each shape: with a control at its end, with a value and a press action, and with
    // a reason why it cannot be used yet.
    QList<QWidget *> privacy{
        new SettingRow(SettingRowFields::titled("Read receipts").with([&](SettingRowFields &r) { r.icon = lucide::eyeOff; r.subtitle = "Let people see when you have read their messages"; r.extra = sw; })),
        new SettingRow(SettingRowFields::titled("Notifications").with([&](SettingRowFields &r) { r.icon = lucide::bell; r.value = "On"; r.onPress = [] {}; })),
        new SettingRow(SettingRowFields::titled("App lock").with([&](SettingRowFields &r) { r.icon = lucide::lock; r.onPress = [] {}; r.reason = "Set a device password first"; })),
    };
    col->addWidget(new PaneSection("Privacy", privacy, "Who sees what you do.", {}));
    auto *pickRow = new QWidget;
    auto *pickLay = new QHBoxLayout(pickRow);
    pickLay->addWidget(new Pick(true, "Everyone", [] {}));
    pickLay->addWidget(new QLabel("Everyone"));
    pickLay->addWidget(new Pick(false, "Friends", [] {}));
    pickLay->addWidget(new QLabel("Friends"));
    // The extra argument gives a third look beside the chosen and the unchosen pick.
    pickLay->addWidget(new Pick(false, "Nobody", [] {}, true));
    pickLay->addWidget(new QLabel("Nobody"));
    pickLay->addStretch(1);
    // A section takes plain widgets too, so the row of picks sits between two SettingRows.
    QList<QWidget *> storage{new SettingRow(SettingRowFields::titled("Storage used").with([&](SettingRowFields &r) { r.icon = lucide::hardDrive; r.value = "1.2 GB"; })), pickRow,
                             new SettingRow(SettingRowFields::titled("Clear cache").with([](SettingRowFields &r) { r.icon = lucide::trash; r.onPress = [] {}; }))};
    col->addWidget(new PaneSection("Your number", storage, {}, "Clearing the cache keeps your messages."));
    col->addWidget(new SettingsFootnote("Changes apply to every device."));
    col->addStretch(1);
    // The rows were built without a parent; these two calls put them below the hue and the pane
    // scope.
    hue->setContent(body);
    scope->setContent(hue);
    return scope;
}

TEST(KitGallery, SettingsPaneWithAMarkLit) {
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0}) {
            // Each shot gets its own finder, so a search cannot meet rows of an earlier window
            // that is already gone. The lambdas may hold it by reference because kitShot calls
            // them before it returns.
            auto finder = std::make_shared<SettingsFinder>();
            const QString file = kitShot(QStringLiteral("settings-pane"), theme, ratio, QSize(460, 560),
                                         [&] { return kitPane(finder); },
                                         [&](QWidget *, stelvane::FakeClock &) {
                                             // Searched in lower case although the row is titled
                                             // Read receipts. The rows exist only once the scene
                                             // is built, so the search has to wait for this step.
                                             FoundSetting *hit = finder->find(QStringLiteral("read receipts"));
                                             // ASSERT_NE leaves only this lambda: the test is
                                             // marked failed and the null is not followed, but
                                             // kitShot goes on and saves a picture without the
                                             // light.
                                             ASSERT_NE(hit, nullptr);
                                             // The light starts just before kitShot moves the
                                             // clock by 200 ms, so the picture catches it while it
                                             // is still on.
                                             hit->light();
                                         });
            EXPECT_FALSE(file.isEmpty());
        }
}

QWidget *kitAvatars() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setSpacing(18);
    // Hands the avatar back so that presence or a mark can be set in the same statement.
    auto add = [&](Avatar *a) { row->addWidget(a, 0, Qt::AlignCenter); return a; };
    // An avatar for nobody at all, to show what an empty list of people looks like.
    add(new Avatar({}, 48));
    add(new Avatar({{"a1b2c3", "Ada Lovelace", {}}}, 48))->setPresence(PresenceShown{false, true, false, "Hub"});
    add(new Avatar({{"zz99", "Grace Hopper", {}}}, 48))->setPresence(PresenceShown{true, true, false, {}});
    add(new Avatar({{"q7", "Émile Zola", {}}}, 48))->setPresence(PresenceShown{false, false, true, {}});
    // Three people in one avatar, the case where a single face or set of initials is not enough.
    add(new Avatar({{"k1", "Kim", {}}, {"m2", "Max Planck", {}}, {"x", "Third", {}}}, 48));
    auto *marked = add(new Avatar({{"n5", "Noor", {}}}, 48));
    auto *logo = new QLabel("S");
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(12, 12);
    // This avatar carries both a mark and a presence, so the picture shows how the two share its
    // edge.
    marked->setMark(logo, QColor(0x2a, 0x9d, 0x4b));
    marked->setPresence(PresenceShown{false, true, false, "SMS"});
    // The smallest size here, where a presence dot takes up the largest part of the face.
    add(new Avatar({{"tiny", "Tiny Dot", {}}}, 28))->setPresence(PresenceShown{true, false, false, {}});
    // The same names and colours as in the helpers test: the letters are 4 and M, and inkOn
    // answers yes for the yellow and no for the blue.
    row->addWidget(new BrandFace("42 Bank", 0xFFFF00, {}, 40), 0, Qt::AlignCenter);
    row->addWidget(new BrandFace("émile", 0x4F5BD5, {}, 40), 0, Qt::AlignCenter);
    row->addStretch(1);
    return box;
}

TEST(KitGallery, AvatarsWithPresenceDots) {
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(kitShot("avatars", theme, ratio, QSize(640, 100), kitAvatars).isEmpty());
}

// Faces from friends' pictures: a photo with a light top and a dark bottom
// so a crop or a flip shows.
TEST(KitGallery, AvatarPhotos) {
    // Wider than high on purpose. A centred square crop takes 40 px off each side, since (240 -
    // 160) / 2 = 40, and a squeezed picture would turn the round spot into an oval.
    QImage photo(240, 160, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient g(0, 0, 0, 160);
        g.setColorAt(0, QColor(0xF6, 0xC1, 0x77));
        g.setColorAt(1, QColor(0x2B, 0x4C, 0x7E));
        p.fillRect(photo.rect(), g);
        p.setBrush(QColor(0xE0, 0x3E, 0x52));
        p.setPen(Qt::NoPen);
        // The spot's centre is at 70, 10 px above the middle at 80, so it also moves if the
        // picture is turned over.
        p.drawEllipse(QPointF(120, 70), 34, 34);
    }
    // The photo source hands pictures over as text, so the PNG is written to memory and encoded as
    // base64.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    photo.save(&buf, "PNG");
    const QString text = QString::fromLatin1(bytes.toBase64());
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0}) {
            // The avatars belong to the window that kitShot destroys. QPointer turns null when
            // that happens, so no dangling pointer is left in the list. Order matters: 0, 1 and 2
            // are the sizes 64, 48 and 28, and 3 is the one without a photo.
            QList<QPointer<Avatar>> faces;
            EXPECT_FALSE(kitShot("avatar-photos", theme, ratio, QSize(360, 120),
                                 [&] {
                                     // The lookup gives the same picture for whatever key it is
                                     // asked; the avatars below find it through this scope. The
                                     // text is captured by value, so the function keeps its own
                                     // copy.
                                     auto *scope = new stelvane::view::Scope<FacePhotos>(
                                         FacePhotos{[text](const QString &) -> std::optional<QString> { return text; }, {}});
                                     auto *box = new QWidget;
                                     scope->setContent(box);
                                     auto *row = new QHBoxLayout(box);
                                     row->setSpacing(18);
                                     for (double size : {64.0, 48.0, 28.0}) {
                                         auto *a = new Avatar({{"p1", "Pia Photo", "friend:p1"}}, size);
                                         if (size == 48)
                                             a->setPresence(PresenceShown{false, true, false, "Hub"});
                                         faces.append(a);
                                         row->addWidget(a, 0, Qt::AlignCenter);
                                     }
                                     // This person has no photo key, so the avatar stays on its
                                     // plain face and can be compared with the others.
                                     faces.append(new Avatar({{"p2", "No Photo", {}}}, 48));
                                     row->addWidget(faces.back(), 0, Qt::AlignCenter);
                                     row->addStretch(1);
                                     return static_cast<QWidget *>(scope);
                                 },
                                 [&](QWidget *, stelvane::FakeClock &) {
                                     // Photos do not appear the moment the avatar is built, so
                                     // events are run until the largest and the smallest show
                                     // theirs, with 5000 as the limit. On a timeout the test fails
                                     // but the picture is still saved.
                                     EXPECT_TRUE(stelvane::testing::pumpUntil(
                                         [&] { return faces[0] && faces[0]->showsPhoto() && faces[2]->showsPhoto(); },
                                         5000));
                                 })
                             .isEmpty());
        }
}

TEST(KitGallery, SkeletonsMidShimmer) {
    for (const QString theme : {"light", "dark"})
        EXPECT_FALSE(kitShot("skeletons", theme, 1, QSize(520, 620),
                             [] {
                                 auto *box = new QWidget;
                                 auto *col = new QVBoxLayout(box);
                                 // No parent is given to these; adding them to the layout hands
                                 // them to the box.
                                 col->addWidget(skeletonCards(nullptr, "Loading chats…", 3, true));
                                 col->addWidget(skeletonLines(nullptr, "Reading…", 3, 0.0, true));
                                 col->addWidget(skeletonFiles(nullptr, "Loading files…", 4));
                                 return box;
                             },
                             [](QWidget *box, stelvane::FakeClock &) {
                                 // Every skeleton in the scene gets the same point of the shimmer,
                                 // so they line up and each run gives the same picture.
                                 for (Skeleton *s : box->findChildren<Skeleton *>()) {
                                     // Stopped first, because a running animation would overwrite
                                     // the value, and kitShot still moves the clock by 200 ms
                                     // after this.
                                     s->clock()->stop();
                                     s->clock()->setValue(0.45);
                                 }
                             })
                         .isEmpty());
}

TEST(KitGallery, TileGridMeterAndHandle) {
    for (const QString theme : {"light", "dark"})
        EXPECT_FALSE(kitShot("tiles", theme, 1, QSize(640, 420),
                             [] {
                                 auto *box = new QWidget;
                                 auto *col = new QVBoxLayout(box);
                                 // The grid asks for each tile by its index from 0, so index 0 is
                                 // labelled Tile 1. Five tiles leave the last row short, and 8 is
                                 // the gap between them.
                                 auto *grid = new TileGrid(
                                     5,
                                     [](int i) {
                                         auto *l = new QLabel(QStringLiteral("Tile %1").arg(i + 1));
                                         l->setAlignment(Qt::AlignCenter);
                                         l->setStyleSheet("background:#4f5bd5;color:white;border-radius:8px");
                                         return l;
                                     },
                                     8);
                                 // Keeps the grid from being squeezed by the row of meters below
                                 // it.
                                 grid->setMinimumHeight(260);
                                 col->addWidget(grid, 1);
                                 auto *row = new QHBoxLayout;
                                 auto *words = new QLabel("12 of 15 GB");
                                 words->setAlignment(Qt::AlignCenter);
                                 words->setWordWrap(true);
                                 // Use of 12 against 10 and 5 reaches into the extra part, as in
                                 // the helpers test: two thirds, then 2/15 more.
                                 row->addWidget(new UsageMeter(12, 10, 5, 96, words, "Data used"));
                                 auto *over = new QLabel("Over");
                                 over->setAlignment(Qt::AlignCenter);
                                 // Use of 15 equals the whole of 10 + 5, which already counts as
                                 // over.
                                 row->addWidget(new UsageMeter(15, 10, 5, 96, over));
                                 auto *handle = new SplitHandle(false, "Resize the chat");
                                 // The name is how the step after show() finds the handle again.
                                 handle->setObjectName("handle");
                                 handle->setFixedSize(9, 80);
                                 row->addWidget(handle);
                                 row->addStretch(1);
                                 col->addLayout(row);
                                 return box;
                             },
                             [](QWidget *box, stelvane::FakeClock &) {
                                 auto *h = box->findChild<SplitHandle *>("handle");
                                 // The press has to come before the move for it to count as a
                                 // drag. No release follows, so the handle is still held when the
                                 // picture is taken.
                                 h->pointerDown(0);
                                 h->dragUpdate(4, 4); // dragging shows the grip
                             })
                         .isEmpty());
}

TEST(KitGallery, RetroTitleBarsAvatarsSpinnerAndHem) {
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(kitShot("chrome", theme, ratio, QSize(480, 330),
                                 [theme] {
                                     auto *box = new QWidget;
                                     auto *col = new QVBoxLayout(box);
                                     col->setSpacing(10);
                                     // titleBarMark needs its tokens while the scene is being
                                     // built, before the bar is in any window, so they are made
                                     // here. Theme and preset must be the same as those passed to
                                     // kitShot, or the mark would not match the bar around it.
                                     const auto retro = brisomar::Tokens::root(
                                         brisomar::shippedSheet(), {{"theme", theme}, {"theme-preset", "dialup"}});
                                     auto full = TitleBarParts::titled("Circle settings");
                                     full.subtitle = "Lantern Club · 14 people";
                                     full.onClose = [] {};
                                     full.mark = titleBarMark(*retro, lucide::settings, new QLabel("S"));
                                     // Wrapped in the drag area to show that it leaves the look of
                                     // the bar alone.
                                     col->addWidget(new WindowDragArea(new TitleBar(full)));
                                     auto plain = TitleBarParts::titled("Wallet");
                                     col->addWidget(new TitleBar(plain));
                                     auto disabled = TitleBarParts::titled("Reading a long title that will not fit the bar");
                                     // The button has an empty handler, so it has nothing to call;
                                     // the long title competes with it for the width.
                                     disabled.buttons = {new TitleBarButton("Close", {})};
                                     col->addWidget(new TitleBar(disabled));
                                     // The plain title is empty because the pressable title with
                                     // its second line takes its place.
                                     auto pressed = TitleBarParts::titled({});
                                     pressed.pressTitle = new PressTitle("Ada Lovelace", "online", [] {});
                                     pressed.onClose = [] {};
                                     col->addWidget(new TitleBar(pressed));
                                     auto *faces = new QHBoxLayout;
                                     faces->addWidget(new Avatar({{"a1", "Ada Lovelace", {}}}, 40));
                                     faces->addWidget(new Avatar({{"k1", "Kim", {}}, {"m2", "Max", {}}}, 40));
                                     auto *spin = new QuorvelSpinner(28, "Loading chats…");
                                     spin->setTurn(0.3);
                                     faces->addWidget(spin);
                                     faces->addStretch(1);
                                     col->addLayout(faces);
                                     auto *hemLine = new QuorvelHem(QColor(0xDD, 0x3A, 0x30), 2, 8);
                                     hemLine->setFixedHeight(6);
                                     col->addWidget(hemLine);
                                     col->addStretch(1);
                                     return box;
                                 },
                                 [](QWidget *box, stelvane::FakeClock &) {
                                     // The turn is set again now that the window is up, so a
                                     // change made while showing does not reach the picture.
                                     for (QuorvelSpinner *s : box->findChildren<QuorvelSpinner *>())
                                         s->setTurn(0.3);
                                 },
                                 "dialup")
                             .isEmpty());
    // The spinner alone is the whole scene here, in the plain look with no preset, to compare with
    // the one in the bars' picture.
    EXPECT_FALSE(kitShot("spinner", "light", 2, QSize(200, 120), [] {
        auto *s = new QuorvelSpinner(32, "Loading chats…");
        return s;
    }).isEmpty());
}

TEST(KitGallery, HoverTips) {
    for (const QString preset : {"", "dialup"})
        for (const QString theme : {"light", "dark"})
            EXPECT_FALSE(kitShot("hover-tip", theme, 2, QSize(260, 120),
                                 [] {
                                     auto *box = new QWidget;
                                     auto *row = new QHBoxLayout(box);
                                     auto *b = new QLabel("Mute");
                                     b->setObjectName("tipped");
                                     b->setFixedSize(60, 28);
                                     b->setAlignment(Qt::AlignCenter);
                                     // The tip is attached to the label and needs no place in the
                                     // layout.
                                     new HoverTip(b, "Mute the call");
                                     // Aligned to the bottom, so the free height of the small
                                     // window lies above the label.
                                     row->addWidget(b, 0, Qt::AlignBottom | Qt::AlignHCenter);
                                     return box;
                                 },
                                 [](QWidget *box, stelvane::FakeClock &clock) {
                                     auto *b = box->findChild<QWidget *>("tipped");
                                     // No real pointer moves in a test, so the hover is faked.
                                     // sendEvent delivers at once, which is why the event can live
                                     // on the stack; a posted one would have to be on the heap.
                                     QEvent enter(QEvent::Enter);
                                     QApplication::sendEvent(b, &enter);
                                     // Covers the wait before the tip opens without any real
                                     // delay; kitShot adds another 200 ms before the picture.
                                     clock.advance(450);
                                 },
                                 preset)
                             .isEmpty());
}

// Like kitPane this nests a scope, a hue and a body, but its finder is made here and not shared,
// since no test searches this pane.
QWidget *kitPartsPane() {
    auto *scope = new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>(), true));
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", "green"}});
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(14);
    col->addWidget(new PaneHero(lucide::network, "Relay hosting", "Your relay carries messages for 14 people.",
                                PaneHero::Status{"Running since 9:15 AM", true}, new RowAction("Stop", [] {})));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The share is the figure over its limit, 4.2 / 10 = 0.42 and 9.8 / 10 = 0.98. The second tile
    // also sets the flag for a value close to its limit, and the third has no limit and so no
    // share.
    tiles->addWidget(new StatTile({lucide::hardDrive, "Disk", "4.2 GB", "of 10 GB", 0.42, false}));
    tiles->addWidget(new StatTile({lucide::activity, "Traffic today", "9.8 GB", "limit 10 GB", 0.98, true}));
    tiles->addWidget(new StatTile({lucide::users, "People", "14", "3 online", std::nullopt, false}));
    col->addLayout(tiles);
    col->addWidget(new SettingsCallout(lucide::info, "Keep this computer awake, or people on your relay wait for their messages.",
                                       new RowAction("Settings", [] {})));
    // Both rows put an action where others show a value; the second is made with the extra flag
    // on, to show a save under way.
    QList<QWidget *> rows{
        new SettingRow(SettingRowFields::titled("Pass phrase").with([](SettingRowFields &r) {
            r.icon = lucide::keyRound;
            r.subtitle = "People need it to join";
            r.valueWidget = new RowAction("Change", [] {});
        })),
        new SettingRow(SettingRowFields::titled("Backup").with([](SettingRowFields &r) {
            r.icon = lucide::archive;
            r.valueWidget = new RowAction("Saving…", [] {}, true);
        })),
    };
    col->addWidget(new PaneSection("Access", rows));
    // The empty state gets an action of its own, so the picture shows its button as well.
    col->addWidget(new SettingsEmpty(lucide::ban, "No bans", "People you ban from the relay show here.",
                                     SettingsEmpty::Action{"Ban someone", [] {}}));
    col->addStretch(1);
    hue->setContent(body);
    scope->setContent(hue);
    return scope;
}

TEST(KitGallery, SettingsPartsInAPane) {
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(kitShot("settings-parts", theme, ratio, QSize(560, 760), kitPartsPane).isEmpty());
    // Set on the window and not on the pane, because Qt hands the direction down to child widgets,
    // which mirrors the whole scene after it has been laid out once from left to right.
    EXPECT_FALSE(kitShot("settings-parts-rtl", "light", 1, QSize(560, 760), kitPartsPane,
                         [](QWidget *w, stelvane::FakeClock &) { w->window()->setLayoutDirection(Qt::RightToLeft); })
                     .isEmpty());
    // At 150 % text, as the app's text size scales the words below it.
    for (const QString theme : {"light", "dark"})
        EXPECT_FALSE(kitShot("settings-parts-text150", theme, 2, QSize(560, 1000), [] {
                         auto *holder = new QWidget;
                         // The scale belongs to the holder, so it reaches the complete pane
                         // inside. The picture is 1000 high and not 760 because larger text wraps
                         // into more lines.
                         stelvane::view::setTextScale(holder, 1.5);
                         auto *column = new QVBoxLayout(holder);
                         // No margins, so the pane has the same width as in the pictures without
                         // scaling.
                         column->setContentsMargins(0, 0, 0, 0);
                         column->addWidget(kitPartsPane());
                         return holder;
                     }).isEmpty());
}

// The fields are given by position, which is why the pin entry spells out false and an empty value
// to reach the explanation at the end. Only the delete entry sets the flag after its action, and
// the others keep the default.
QList<Choice> kitChoices() {
    return {{"Reply", lucide::reply, [] {}},
            {"Copy text", lucide::copy, [] {}},
            {"Pin to the space", lucide::pin, [] {}, false, {}, "Everyone in the space sees pinned messages"},
            {"Delete for everyone", lucide::trash, [] {}, true}};
}

TEST(KitGallery, ChoiceSheets) {
    // At 100 % and at 150 % text, as the app's text size scales the rows.
    for (const double scale : {1.0, 1.5})
        for (const QString preset : {"", "dialup"})
            for (const QString theme : {"light", "dark"})
                EXPECT_FALSE(kitShot(scale > 1 ? "choices-text150" : "choices", theme, 2, QSize(420, 520),
                                     [scale] {
                                         auto *first = new QLabel("A conversation");
                                         first->setAlignment(Qt::AlignCenter);
                                         // The name lets the later step find this widget, from
                                         // which the sheet is opened.
                                         first->setObjectName("first");
                                         auto *holder = new QWidget;
                                         // Set above the navigator, because the sheet opens inside
                                         // it and must take its text size from here.
                                         stelvane::view::setTextScale(holder, scale);
                                         auto *column = new QVBoxLayout(holder);
                                         column->setContentsMargins(0, 0, 0, 0);
                                         column->addWidget(new stelvane::view::Navigator(first));
                                         return holder;
                                     },
                                     [](QWidget *holder, stelvane::FakeClock &clock) {
                                         auto *nav = holder->findChild<stelvane::view::Navigator *>();
                                         ChoicesOptions options;
                                         options.title = "Message from Ada";
                                         // Opened from a widget inside the navigator, so the sheet
                                         // lands there and can be found among its children below.
                                         common::showChoices(nav->findChild<QWidget *>("first"), kitChoices(), options);
                                         // Moves the clock on so that the sheet is in place before
                                         // a row is pressed, and the frames after it bring the
                                         // layout up to date.
                                         clock.advance(400);
                                         stelvane::view::pumpFrames();
                                         auto *sheet = nav->findChild<ChoiceSheet *>();
                                         // A press without a release keeps the row down for the
                                         // picture. The null check comes first, so a sheet that
                                         // did not open is skipped here instead of crashing the
                                         // test.
                                         if (sheet && sheet->dialup()) // one row held down
                                             QTest::mousePress(sheet->rows()[1], Qt::LeftButton, {}, QPoint(8, 8));
                                     },
                                     preset)
                                 .isEmpty());
}

QWidget *kitFlatLines(QColor ink) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setSpacing(0);
    // Counted back from the present day, so the heading reads Yesterday whenever the gallery is
    // made; the clock times on the lines do change from run to run.
    const QDateTime at = QDateTime::currentDateTime().addDays(-1);
    col->addWidget(new DayTurn(common::dayHeading(at)));
    // Returns a builder and not a widget, since the line knows its width only later. Text and mark
    // are captured by value because the builder is used after this call has ended.
    auto words = [](QString text, std::optional<flat_line::MarkSpan> mark = std::nullopt) {
        return [text, mark](QWidget *, double width) {
            auto *l = new QLabel;
            l->setWordWrap(true);
            l->setTextFormat(Qt::RichText);
            // The words are escaped before the mark is added: the mark's own HTML has to work,
            // while a < or & in the message must show as typed.
            l->setText(text.toHtmlEscaped() + (mark ? mark->html() : QString()));
            l->setMaximumWidth(int(width));
            l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            return static_cast<QWidget *>(l);
        };
    };
    // Also a builder: the line decides the size of the face and passes it in.
    auto face = [](QString id, QString name) {
        return [id, name](double size) { return static_cast<QWidget *>(new Avatar({{id, name, {}}}, size)); };
    };
    FlatLineFields a;
    a.name = "Ada Lovelace";
    a.time = at;
    a.startsGroup = true;
    a.face = face("a1", "Ada Lovelace");
    a.body = words("Has anyone tried the new relay in Lisbon?");
    a.onPerson = [] {};
    col->addWidget(new FlatLine(a));
    // Starts as a copy, so name, time, face and action match the line above. Clearing startsGroup
    // then makes it a follow-up in the same group.
    FlatLineFields a2 = a;
    a2.startsGroup = false;
    QFont f;
    f.setPixelSize(15);
    a2.body = words("It was slow for me this morning.", flat_line::editedMark(f, QColor(0x80, 0x80, 0x80)));
    // One reaction with the flag set and one without, to show both looks side by side.
    a2.reactions = {{3, QStringLiteral("😄"), true}, {1, QStringLiteral("😮"), false}};
    a2.onAddReaction = [] {};
    col->addWidget(new FlatLine(a2));
    FlatLineFields b;
    b.name = "Grace Hopper";
    b.nameInk = QColor(0x9A, 0x45, 0xC9);
    // Ten minutes after the first line, more than the five that keep messages together. The group
    // start is set by hand all the same, as nothing here works it out.
    b.time = at.addSecs(600);
    b.startsGroup = true;
    b.highlighted = true;
    b.face = face("zz99", "Grace Hopper");
    // The body can be any widget: here a quote stands above the words in one column. The ink is
    // captured by value, since the builder runs after the assignment.
    b.body = [ink](QWidget *, double width) {
        auto *w = new QWidget;
        auto *lay = new QVBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new FlatQuote("Ada Lovelace", "Has anyone tried the new relay in Lisbon?", ink));
        auto *l = new QLabel("@you it works fine here, try switching carriers.");
        l->setWordWrap(true);
        lay->addWidget(l);
        // The width limit goes on the column, so quote and words wrap at the same edge.
        w->setMaximumWidth(int(width));
        return w;
    };
    col->addWidget(new FlatLine(b));
    FlatLineFields c;
    c.name = "Kim";
    c.time = at.addSecs(1800);
    c.startsGroup = true;
    c.face = face("k1", "Kim");
    // The same kind of mark as on the edited line, but for a message that is held.
    c.body = words("buy cheap followers here", flat_line::heldMark(f, QColor(0x80, 0x80, 0x80)));
    col->addWidget(new FlatLine(c));
    col->addStretch(1);
    return box;
}

TEST(KitGallery, FlatMessageLines) {
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(kitShot("flat-lines", theme, ratio, QSize(520, 470), [theme] {
                             // The quote takes the page's ink, as the screens pass it.
                             return kitFlatLines(theme == "dark" ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x22, 0x22, 0x22));
                         }).isEmpty());
}

TEST(KitGallery, DialupRegionsAndFaces) {
    for (const QString preset : {"", "dialup"})
        for (const QString theme : {"light", "dark"})
            EXPECT_FALSE(kitShot("dialup-parts", theme, 2, QSize(360, 150),
                                 [] {
                                     auto *box = new QWidget;
                                     auto *col = new QVBoxLayout(box);
                                     auto *row = new QHBoxLayout;
                                     // A face picture, as the voice ripples hand it in.
                                     for (QColor c : {QColor(0x4f, 0x5b, 0xd5), QColor(0xd6, 0x33, 0x6c)}) {
                                         // Each face is drawn from its own colour to a lighter
                                         // one, so the two can be told apart.
                                         QImage img(64, 64, QImage::Format_RGB32);
                                         QPainter p(&img);
                                         QLinearGradient g(0, 0, 64, 64);
                                         g.setColorAt(0, c);
                                         g.setColorAt(1, c.lighter(170));
                                         p.fillRect(img.rect(), g);
                                         // The painter must be finished before the image is saved,
                                         // and here it would otherwise live until the end of the
                                         // loop body.
                                         p.end();
                                         QByteArray png;
                                         QBuffer buf(&png);
                                         img.save(&buf, "PNG");
                                         // The picture travels as base64 text, as in the photo
                                         // test, and the size is given twice: once for the face
                                         // and once for the picture made to fill it.
                                         row->addWidget(new VoiceFace(44, flat_line::pictureOfSpace(nullptr, QString::fromLatin1(png.toBase64()), 44)));
                                     }
                                     row->addStretch(1);
                                     col->addLayout(row);
                                     auto *field = new QLineEdit;
                                     field->setPlaceholderText("Search spaces");
                                     // The field's own frame is off so that only the well around
                                     // it draws an edge.
                                     field->setFrame(false);
                                     col->addWidget(new DialupWell(field));
                                     auto parts = TitleBarParts::titled("Files");
                                     // The button slot takes plain widgets as well, here a label
                                     // with a count beside the close button.
                                     parts.buttons = {new QLabel("2 new")};
                                     parts.onClose = [] {};
                                     col->addWidget(new TitleBar(parts));
                                     col->addStretch(1);
                                     return box;
                                 },
                                 {}, preset)
                             .isEmpty());
}

} // namespace
} // namespace quorvel::kit
