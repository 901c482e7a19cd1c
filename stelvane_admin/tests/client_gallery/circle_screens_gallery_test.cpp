// The circle screen through the client's start-up and its real root: a
// circle opened in the shell shows its spaces, a press opens a space in the
// pane; and a gallery (STELVANE_GALLERY_OUT) in light and
// dark at 2x, at 150 % text and right to left, with long and empty content.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "quorvel_screens/circles/settings/space_settings_page.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/kit/choices.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/spaces/space_screens.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/circles/circle_page.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/circles/circle_welcome.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_view/navigator.h"
#include <QLineEdit>
#include <QVBoxLayout>
#include "quorvel_screens/circles/new_circle_space.h"
#include "quorvel_screens/circles/circle_relays_ui.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/circles/picture_crop.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/title_bar.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_view/frame_scheduler.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include <QBuffer>
#include <QContextMenuEvent>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include "quorvel_messaging/me/verified_numbers.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace stelvane::admin {
namespace {

using quorvel::Circle;
using quorvel::CircleSpace;
using quorvel::SpaceKind;

// Steps the client through 40 frames of 16 ms, 640 ms on the fake clock. The clock moves first, so
// the frames pumped next see the new time, and the events they post are handled before the
// following step. Longer movements take several calls; what runs on the real clock needs
// QTest::qWait besides.
void settleCircles(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

// Makes a space and puts it under a grouping, or under none when grouping is left out. The
// grouping is given by its words, so they have to be the same string the manifest lists in
// withGroupings.
CircleSpace circleSpaceOf(const QString &name, qint64 order, SpaceKind kind, std::optional<QString> grouping = {}) {
    CircleSpace s = CircleSpace::make(name, order, kind);
    s.section = grouping;
    return s;
}

// The circle most tests here open. With full false it has a name and nothing else: no spaces,
// groupings, hue, icon or banner, which gives the empty pictures. Both forms carry the same seed,
// so a test puts one or the other into its Circles, not both.
Circle galleryCircle(bool full) {
    Circle c;
    c.seed = QString(64, 'f');
    if (!full) {
        c.manifest.name = QStringLiteral("Tea club");
        return c;
    }
    c.manifest.name = QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society");
    c.manifest.hue = QStringLiteral("rose");
    c.manifest.icon = QStringLiteral("utensils");
    // This assigns extra as a whole, so the banner has to be written into it afterwards. The third
    // grouping has no space below, which shows a grouping with nothing in it.
    c.manifest.extra = c.manifest.withGroupings(
        {QStringLiteral("Games"), QStringLiteral("مجموعة النقاش الطويلة جدا"), QStringLiteral("Empty grouping")});
    {
        // A banner preview: hills under an evening sky, drawn here.
        QImage sky(320, 120, QImage::Format_RGB32);
        QPainter p(&sky);
        QLinearGradient g(0, 0, 0, 120);
        g.setColorAt(0, QColor(40, 60, 140));
        g.setColorAt(1, QColor(250, 170, 90));
        p.fillRect(sky.rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 60));
        // Each hill is an ellipse that runs past the picture's edges. This one spans y 70 to 190
        // while the picture ends at 120, so only its rounded top is seen.
        p.drawEllipse(QRectF(-60, 70, 260, 120));
        p.setBrush(QColor(30, 90, 50));
        p.drawEllipse(QRectF(140, 80, 260, 110));
        // The painter must let go of the image before it is saved below.
        p.end();
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        // The bytes are JPEG at quality 70, whatever the array is called. They go into the
        // manifest as base64 text because extra holds JSON, which cannot carry raw bytes.
        sky.save(&out, "JPG", 70);
        c.manifest.extra["bn"] = QString::fromLatin1(png.toBase64()).toStdString();
    }
    // The places in this list are relied on by index: Lounge is 2 in the start-up test, rowStates
    // gives each of the six its own state, and the drag test carries 5 over 1. The start-up test
    // also counts six rows. Add a space at the end and mend the count, or go through those tests.
    c.manifest.spaces = {
        circleSpaceOf(QStringLiteral("General"), 0, SpaceKind::Voice),
        circleSpaceOf(QStringLiteral("Announcements and notices from the committee, read before posting"), 1,
                      SpaceKind::Text),
        circleSpaceOf(QStringLiteral("Lounge"), 2, SpaceKind::Voice, QStringLiteral("Games")),
        circleSpaceOf(QStringLiteral("Chess by post"), 3, SpaceKind::Open, QStringLiteral("Games")),
        circleSpaceOf(QStringLiteral("قاعة الاجتماعات"), 4, SpaceKind::Text,
                      QStringLiteral("مجموعة النقاش الطويلة جدا")),
        circleSpaceOf(QStringLiteral("Recipes"), 5, SpaceKind::Files, QStringLiteral("مجموعة النقاش الطويلة جدا")),
    };
    return c;
}

// Goes the whole way through the real window: open the circle, press a space, open the space's
// menu, close it by key and open it again. Each step is settled before its result is looked for,
// since the widgets come and go with the frames.
TEST(CircleScreensStartUp, AnOpenedCircleShowsItsSpacesAndOpensOne) {
    client_gallery::ClientShot shot({"light", 1, 100, {1000, 680}});
    quorvel::Circles circles;
    const Circle club = galleryCircle(true);
    quorvel::CirclesTestAccess::put(circles, club);
    // Like circles, it is declared before the host, so it is destroyed after it. The host is
    // handed pointers to what stands above it.
    client_gallery::WindowServices real;
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
    quorvel::hangout_screen::SpaceServices spaces;
    spaces.circles = &circles;
    // Given before the window is opened, so the first page built already knows how to show a
    // space.
    host.useBlends(spaces, {}, {});
    QWidget *window = host.open();
    window->resize(1000, 680); // the picture's size
    settleCircles(shot.clock);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    auto *screen = window->findChild<quorvel::CircleScreen *>();
    ASSERT_TRUE(screen);
    // isVisibleTo asks whether the widget would show once the window does, so the check does not
    // hang on the window itself being on screen.
    EXPECT_TRUE(screen->isVisibleTo(window));
    const auto rows = screen->findChildren<quorvel::CircleSpaceRow *>();
    ASSERT_EQ(rows.size(), 6);
    // A press on Lounge opens its space page in the pane.
    auto *lounge = screen->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") +
                                                                 club.manifest.spaces[2].id);
    ASSERT_TRUE(lounge);
    QTest::mouseClick(lounge, Qt::LeftButton);
    settleCircles(shot.clock);
    // The shell still says "circle": the space opened inside the circle's pane and did not take
    // the shell to another place.
    EXPECT_EQ(host.shell()->showing().value_or(QString()), QStringLiteral("circle"));
    // The page is named by the seed of the space's channel, while the row is named by the space's
    // id. channelOf leads from one to the other.
    const QString loungeSeed = club.channelOf(club.manifest.spaces[2]).seed;
    auto *page = window->findChild<quorvel::hangout_screen::HangoutScreen *>(QStringLiteral("circle-space-page-") + loungeSeed);
    ASSERT_TRUE(page) << "no space page for Lounge";
    EXPECT_TRUE(page->isVisibleTo(window));
    EXPECT_EQ(page->channel().name, QStringLiteral("Lounge"));
    for (auto *l : window->findChildren<QLabel *>(QStringLiteral("stand-in-sentence")))
        EXPECT_FALSE(l->isVisibleTo(window)) << l->text().toStdString();
    // A right click opens the space's menu; Escape closes it. The list was
    // built again when the space opened.
    lounge = screen->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") + club.manifest.spaces[2].id);
    ASSERT_TRUE(lounge);
    EXPECT_TRUE(lounge->selected()) << "the space shown beside the list is marked";
    // The event is built by hand and sent straight to the row. sendEvent delivers at once and does
    // not take the event over, so the same object on the stack serves again when the menu is
    // opened a second time.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), lounge->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(lounge, &menu);
    settleCircles(shot.clock);
    auto *sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().size(), 2); // a member: open and mark as read
    // The key goes where the focus is inside the sheet, or to the sheet itself when nothing in it
    // holds the focus.
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
    settleCircles(shot.clock);
    // processEvents alone leaves widgets marked by deleteLater alive when no event loop is
    // running, as in a test. Delivering the deferred deletes here makes findChild below tell a
    // closed sheet from one merely waiting to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->findChild<quorvel::kit::ChoiceSheet *>());
    QCoreApplication::sendEvent(lounge, &menu);
    for (int i = 0; i < 5; ++i)
        settleCircles(shot.clock);
    shot.saveAndClose(window, "circle-space-menu-light");
}

// Whether the focused widget draws the keyboard's ring.
bool ringOnFocus() {
    QWidget *focus = QApplication::focusWidget();
    if (auto *press = qobject_cast<brisomar::BrisomarPressable *>(focus))
        return press->pressState().focused;
    if (auto *tap = qobject_cast<brisomar::IconTap *>(focus))
        return tap->look().ring;
    return false;
}

// A circle opened by a press on its face on the rail: wherever the focus
// lands (the rail, the circle's first stop), no keyboard ring shows; Tab
// brings the ring back.
TEST(CircleScreensStartUp, ACircleOpenedByThePointerShowsNoFocusRing) {
    client_gallery::ClientShot shot({"light", 2, 100, {1000, 680}});
    quorvel::Circles circles;
    const Circle club = galleryCircle(true);
    quorvel::CirclesTestAccess::put(circles, club);
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    window->resize(1000, 680);
    settleCircles(shot.clock);
    // Qt names no focus widget while the application's window is inactive, so the window is
    // activated and waited for before the focus is asked about.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *face = window->findChild<QWidget *>(QStringLiteral("rail-circle-") + club.seed);
    ASSERT_TRUE(face && face->isVisibleTo(window));
    // A real press is needed here. Calling openCircle on the shell would open the same circle but
    // would not go through the pointer, which is what decides about the ring.
    QTest::mouseClick(face, Qt::LeftButton, {}, face->rect().center());
    for (int i = 0; i < 3; ++i)
        settleCircles(shot.clock);
    ASSERT_TRUE(window->findChild<quorvel::CircleTitle *>());
    // Without this check a lost focus would pass the next line, as ringOnFocus answers false for
    // none, and the message there reads the widget's name.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_FALSE(ringOnFocus()) << "a ring on " << QApplication::focusWidget()->objectName().toStdString();
    // Grabbed without closing the window, which the Tab below still needs.
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("circle-opened-by-pointer-light"), window);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settleCircles(shot.clock);
    // The other half of the proof: the ring does appear once the keyboard is used, so its absence
    // above came from the pointer.
    EXPECT_TRUE(ringOnFocus()) << "no ring by Tab on " << QApplication::focusWidget()->objectName().toStdString();
    shot.saveAndClose(window, "circle-opened-then-tab-light");
}

// A member's menu has two rows, as the start-up test shows. Here the circles sign with the owner's
// own keys, and the menu must offer the settings as well.
TEST(CircleScreensStartUp, AnOwnerOpensASpacesSettingsFromItsMenu) {
    client_gallery::ClientShot shot({"light", 1, 100, {1000, 680}});
    quorvel::Circles circles;
    Circle club = galleryCircle(true);
    const crypto::NetKeys owner = crypto::NetKeys::generate();
    // The owner is the public key in hex, set on the circle and in its manifest alike. Both are
    // written before put, which is handed the circle as it stands at that moment.
    club.owner = crypto::NetCrypto::hex(owner.publicKey());
    club.manifest.owner = club.owner;
    quorvel::CirclesTestAccess::put(circles, club);
    // Signs with the same pair whose public half was written as the owner. With any other pair the
    // two would not match and the user would not be the owner.
    quorvel::CirclesTestAccess::signAs(circles, std::make_shared<crypto::KeysSigner>(owner));
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    window->resize(1000, 680);
    settleCircles(shot.clock);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    auto *screen = window->findChild<quorvel::CircleScreen *>();
    ASSERT_TRUE(screen);
    const QString general = club.manifest.spaces[0].id;
    auto *row = screen->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") + general);
    ASSERT_TRUE(row);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), row->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(row, &menu);
    settleCircles(shot.clock);
    auto *sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
    ASSERT_TRUE(sheet);
    // The row is found by its label, so the menu may grow or change its order without breaking the
    // test. It stays -1 when no row matches, which the assertion after the loop catches before
    // choose is called.
    int settings = -1;
    for (int i = 0; i < sheet->rows().size(); ++i)
        if (sheet->rows()[i]->semanticLabel() == QStringLiteral("Settings"))
            settings = i;
    ASSERT_GE(settings, 0) << "the owner's menu offers the space's settings";
    sheet->choose(settings);
    for (int i = 0; i < 3; ++i)
        settleCircles(shot.clock);
    auto *page = window->findChild<quorvel::SpaceSettingsPage *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisibleTo(window));
    // General is a voice space, so its settings page is expected to have the part about the call.
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("space-settings-call")));
}

// A narrow window keeps the pill's room under the rows; under the bevelled
// chrome the list sits in a sunken panel with that room below it.
TEST(CircleScreensStartUp, ANarrowWindowKeepsThePillsRoomUnderTheList) {
    const QSize size(420, 720);
    client_gallery::ClientShot shot({"light", 1, 100, size});
    quorvel::Circles circles;
    const Circle club = galleryCircle(true);
    quorvel::CirclesTestAccess::put(circles, club);
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    window->resize(size);
    window->show();
    settleCircles(shot.clock);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    auto *list = window->findChild<quorvel::CircleSpaceList *>();
    ASSERT_TRUE(list);
    // Asked of the shell for this very list, so the expected margin follows the pill's size and is
    // not written here as a number.
    const int pill = quorvel::shell::AppShell::pillRoom(list);
    EXPECT_GT(pill, 0) << "a narrow shell shows its places pill";
    // The list's own foot is 16, with the pill's room added. With a pill of 60, say, the margin is
    // 76, and the last row can scroll clear of it.
    EXPECT_EQ(list->layout()->contentsMargins().bottom(), 16 + pill);

    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(window)->theme();
    // The attributes are copied, added to and set as a whole. Setting a map with the preset alone
    // would drop the others the client had put there.
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    settleCircles(shot.clock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page built before goes
    auto *frame = window->findChild<quorvel::CircleListFrame *>();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->panel()) << "the bevelled chrome sinks the list into a panel";
    // Fetched again, because the change of preset built the page anew and the earlier pointer went
    // with the old one.
    list = window->findChild<quorvel::CircleSpaceList *>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(frame->panel()->isAncestorOf(list));
    // Inside the panel the list keeps a plain foot of 8. The pill's room has moved out to the
    // frame, whose bottom margin is 4 plus that room, so the panel itself ends above the pill.
    EXPECT_EQ(list->layout()->contentsMargins().bottom(), 8);
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(4, 4, 4, 4 + quorvel::shell::AppShell::pillRoom(frame)));
    // This test takes no last picture through saveAndClose, so it deletes the window itself, while
    // the host and the circles are still there.
    delete window;
}

// One way to draw a screen. The ratio is no field because the galleries that use it pass 2, hence
// the names in 2x. narrow changes nothing by itself: a test reads it to choose a window size or a
// layout to check. name ends the picture's file name.
struct CircleLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
    bool narrow;
    const char *preset = nullptr; // the bevelled chrome is the dial-up preset
};

// The looks of every gallery here; the narrow one where a screen has a narrow layout.
constexpr CircleLook kCircleWideLooks[] = {
    {"light-2x", "light", 100, false, false},
    {"dark-2x", "dark", 100, false, false},
    {"light-150-2x", "light", 150, false, false},
    {"dark-rtl-2x", "dark", 100, true, false},
};
// The four wide looks again, with the narrow one after them. A change to the wide table has to be
// made here too.
constexpr CircleLook kCircleLooks[] = {
    {"light-2x", "light", 100, false, false},     {"dark-2x", "dark", 100, false, false},
    {"light-150-2x", "light", 150, false, false}, {"dark-rtl-2x", "dark", 100, true, false},
    {"light-narrow-2x", "light", 100, false, true},
};

// The looks under the bevelled chrome.
constexpr CircleLook kCircleBevelLooks[] = {
    {"light-bevel-2x", "light", 100, false, false, "dialup"},
    {"dark-bevel-2x", "dark", 100, false, false, "dialup"},
    {"light-bevel-150-rtl-2x", "light", 150, true, false, "dialup"},
    {"dark-bevel-narrow-2x", "dark", 100, false, true, "dialup"},
};

// The look's preset over the client's own attributes (set again on each
// change of its settings, so after them).
void presetOn(QWidget *window, const CircleLook &look, stelvane::FakeClock &clock) {
    // A look without a preset leaves the theme alone and costs no settling. With one the page may
    // be built anew, so widgets are best looked up after this call and not kept across it.
    if (!look.preset)
        return;
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(window)->theme();
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QString::fromUtf8(look.preset));
    theme->setAttrs(attrs);
    settleCircles(clock);
}

// The client's window around content, laid out and shown.
RovorirAdezizariApp *shownCircleRoot(client_gallery::HostedWindow &hosted, client_gallery::ClientShot &shot,
                                     QWidget *content, bool rtl, QSize size) {
    // put wraps the content in the client's root. Direction and size are set, and the layout
    // worked out, before the root is shown, so its first frame already has the final shape.
    auto *root = hosted.put(content);
    root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(size);
    root->ensurePolished();
    root->layout()->activate();
    root->show();
    settleCircles(shot.clock);
    return root;
}

// The client's window from its host, sized and settled.
QWidget *openedCircleWindow(ClientHost &host, client_gallery::ClientShot &shot, bool rtl, QSize size) {
    // The counterpart of shownCircleRoot for tests that run the whole client: the window comes
    // from the host, opens on its own and is then turned and sized. The settling after the resize
    // lets the shell choose its wide or narrow layout.
    QWidget *window = host.open();
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window->resize(size);
    settleCircles(shot.clock);
    return window;
}

// A name is laid out in its own direction (its first strong letter's) in
// the circle's head and in its list alike, under either interface
// direction. "كتب ABC" written right to left reads as "ABC كتب" written left
// to right, so each pair draws the very same pixels.
struct OwnNamesWorld {
    // Both strings hold the same two words in opposite order. Laid out each from its own first
    // strong letter, they look the same on screen, so one can be the measure of the other without
    // a stored picture.
    static constexpr const char *arabicFirst = "كتب ABC";
    static constexpr const char *latinFirst = "ABC كتب";
    // Puts two circles in one client: the first, with the seed of a's, has the name that starts in
    // Arabic, the second, of b's, the one that starts in Latin. open(0) and open(1) follow that
    // order.
    OwnNamesWorld(const CircleLook &look, QSize size)
        : shot({look.theme, 2, look.textPercent, size}) {
        for (const auto &[seed, name] : {std::pair{'a', arabicFirst}, std::pair{'b', latinFirst}}) {
            Circle c;
            c.seed = QString(64, QLatin1Char(seed));
            c.manifest.name = QString::fromUtf8(name);
            c.manifest.spaces = {circleSpaceOf(QString::fromUtf8(arabicFirst), 0, SpaceKind::Text),
                                 circleSpaceOf(QString::fromUtf8(latinFirst), 1, SpaceKind::Text),
                                 circleSpaceOf(QStringLiteral("שיחות ערב"), 2, SpaceKind::Voice)};
            // The second circle takes over the first one's spaces, ids included, instead of the
            // three just made. rowOf can then look a row up by the ids in spaces whichever circle
            // is open.
            if (!spaces.empty())
                c.manifest.spaces = spaces;
            spaces = c.manifest.spaces;
            quorvel::CirclesTestAccess::put(circles, c);
            seeds << c.seed;
        }
        services.circles = &circles;
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, services);
        window = openedCircleWindow(*host, shot, look.rtl, size);
    }
    // The window goes before the members, so its widgets never outlive the host, services and
    // circles they were given.
    ~OwnNamesWorld() { delete window; }
    // Takes 0 or 1, the place in seeds; the index is not checked.
    void open(int i) {
        host->shell()->openCircle(seeds[i]);
        settleCircles(shot.clock);
    }
    // The circle page shown now, never one it replaced that is yet to be
    // deleted.
    QImage rowOf(int i) const {
        // The row is picked by the space's id and by being visible. When none is on show the
        // picture is null, which the test asserts against before comparing.
        for (auto *row :
             window->findChildren<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") + spaces[size_t(i)].id))
            if (row->isVisible())
                return row->grab().toImage();
        return {};
    }
    QImage head() const {
        for (auto *l : window->findChildren<QLabel *>(QStringLiteral("circle-title-name")))
            if (l->isVisible())
                return l->grab().toImage();
        return {};
    }
    // Counts the heads on show, so that the test can tell a page replaced from one that stands
    // beside the new one.
    int shownHeads() const {
        int n = 0;
        for (auto *l : window->findChildren<QLabel *>(QStringLiteral("circle-title-name")))
            n += l->isVisible() ? 1 : 0;
        return n;
    }
    // The text behind the head's picture. It tells that the second circle's name is really shown,
    // which two equal pictures could not.
    QString headWords() const {
        for (auto *l : window->findChildren<QLabel *>(QStringLiteral("circle-title-name")))
            if (l->isVisible())
                return l->text();
        return {};
    }
    // The shot comes first because the host takes pointers to its state and keys. The host comes
    // after the circles and services, so it is destroyed before them.
    client_gallery::ClientShot shot;
    quorvel::Circles circles;
    std::vector<CircleSpace> spaces;
    QStringList seeds;
    ClientServices services;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
};

// Two pictures of one label draw alike: the same glyphs in the same order,
// wherever the label's alignment puts them. Moved by up to 3 pixels, at most
// 2 % of the pixels differ by more than a quarter in any channel.
bool ownNamesDrawAlike(const QImage &a, const QImage &b) {
    // Labels of different size never count as alike. A null picture fails too: a directly, and b
    // because its size then differs from a's.
    if (a.size() != b.size() || a.isNull())
        return false;
    // Both are brought to one pixel format first, so a difference in how the pictures are stored
    // cannot count as a difference in what they show.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    const auto far = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
               std::abs(qBlue(p) - qBlue(q)) > 64;
    };
    // Tries each shift from 3 pixels left to 3 right and is content with the first that fits.
    // Labels aligned to opposite sides may sit a few pixels apart though their glyphs are the
    // same.
    for (int dx = -3; dx <= 3; ++dx) {
        int differ = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col) {
                const int other = col + dx;
                // A shift moves some columns past the other picture's edge. The leftmost pixel of
                // the same row stands for the ground there, so empty space beside the text does
                // not count as a difference.
                const QRgb ground = y.pixel(0, row);
                differ += far(x.pixel(col, row), other >= 0 && other < y.width() ? y.pixel(other, row) : ground) ? 1 : 0;
            }
        // Whole-number form of the 2 % limit. A label of 100 by 20 has 2000 pixels: 40 that differ
        // make 2000 and pass, 41 make 2050 and do not.
        if (differ * 50 <= x.width() * x.height())
            return true;
    }
    return false;
}

TEST(CircleScreensStartUp, ANameIsLaidOutInItsOwnDirectionInTheHeadAndTheList) {
    for (const bool rtl : {false, true}) {
        OwnNamesWorld w({"light", "light", 100, rtl, false}, QSize(980, 640));
        w.open(0);
        const QImage arabicRow = w.rowOf(0);
        ASSERT_FALSE(arabicRow.isNull());
        // The rows are compared pixel for pixel, which is stricter than the heads below. They have
        // the same width and stand in one list, so no shift has to be allowed for.
        EXPECT_EQ(arabicRow, w.rowOf(1)) << (rtl ? "right to left" : "left to right") << ": the list";
        const QImage arabicHead = w.head();
        ASSERT_FALSE(arabicHead.isNull());
        w.open(1);
        // The second circle's own head, alone on show.
        EXPECT_EQ(w.shownHeads(), 1);
        EXPECT_EQ(w.headWords(), QString::fromUtf8(OwnNamesWorld::latinFirst));
        const QImage latinHead = w.head();
        EXPECT_EQ(arabicHead.size(), latinHead.size());
        EXPECT_TRUE(ownNamesDrawAlike(arabicHead, latinHead)) << (rtl ? "right to left" : "left to right")
                                                              << ": the head";
        // The likeness is no blur: the head mirrored is told apart.
        EXPECT_FALSE(ownNamesDrawAlike(arabicHead, arabicHead.mirrored(true, false)));
    }
}

// Pictures only: the same two circles in the four wide looks, with the first one open. The checks
// are made in the test before this one.
TEST(CircleScreensGallery, RightToLeftNamesInTheHeadAndTheList) {
    for (const CircleLook &look : kCircleWideLooks) {
        OwnNamesWorld w(look, QSize(980, 640));
        w.open(0);
        w.shot.save(w.window, QStringLiteral("circle-own-direction-names-%1").arg(QString::fromUtf8(look.name)));
    }
}

TEST(CircleScreensGallery, LightDarkLargeTextRightToLeftLongAndEmpty) {
    // Held in a named local so that it lasts through both loops and covers each picture they save.
    const stelvane::testing::ShotException spillPlaceholders(stelvane::testing::ShotRule::spill,
        "by design: the placeholder chat stands from the bottom up, as a chat scrolled to its end, its first placeholders running off the top", 4, "SkeletonChat#space-connecting-chat");
    // Five looks and four under the bevelled chrome, each with the full and the empty circle: 18
    // pictures.
    std::vector<CircleLook> looks(std::begin(kCircleLooks), std::end(kCircleLooks));
    looks.insert(looks.end(), std::begin(kCircleBevelLooks), std::end(kCircleBevelLooks));
    for (const CircleLook &look : looks)
        for (const bool full : {true, false}) {
            const QSize size = look.narrow ? QSize(420, 720) : QSize(980, 640);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            quorvel::Circles circles;
            const Circle club = galleryCircle(full);
            quorvel::CirclesTestAccess::put(circles, club);
            client_gallery::WindowServices real;
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
            quorvel::hangout_screen::SpaceServices spaces;
            spaces.circles = &circles;
            host.useBlends(spaces, {}, {});
            QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
            host.shell()->openCircle(club.seed);
            settleCircles(shot.clock);
            // Comes after the circle is opened. The rows are looked up further down, so they
            // belong to the page as the preset leaves it.
            presetOn(window, look, shot.clock);
            // An empty circle has no row to press, and in the narrow layout a space would not
            // stand beside the list.
            if (full && !look.narrow) {
                // The first space shown beside the list, marked in it.
                auto *first = window->findChild<quorvel::CircleSpaceRow *>();
                ASSERT_TRUE(first);
                QTest::mouseClick(first, Qt::LeftButton);
                settleCircles(shot.clock);
                // The list is built again when a space opens, so the second row is looked up
                // afresh by its id. The focus is given with the Tab reason so that the picture
                // holds a keyboard ring beside the marked row.
                if (auto *row = window->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") +
                                                                              club.manifest.spaces[1].id))
                    row->setFocus(Qt::TabFocusReason);
                settleCircles(shot.clock);
            }
            const QString name =
                QStringLiteral("circle-screen-%1-%2").arg(full ? "long" : "empty", QString::fromUtf8(look.name));
            shot.saveAndClose(window, name.toUtf8().constData());
        }
}

// Every state a row can show, in the client's root: unread with a mention,
// a call with its people (the own call rippling), a blend and one left, files.
quorvel::circle_screen::CircleView rowStates() {
    using quorvel::circle_screen::CircleSpaceView;
    // The view is written by hand and needs no running circle: lists made from it show these
    // states at once, with no call, messages or blend behind them.
    quorvel::circle_screen::CircleView view;
    view.circle = galleryCircle(true);
    // Refers into the view's own circle, so the circle must not be replaced or its spaces changed
    // while make is in use.
    const auto &spaces = view.circle.manifest.spaces;
    // Gives a space its view with the channel worked out by channelOf, the same way the circle
    // itself does it. What is set on the view afterwards is the state to show.
    auto make = [&](size_t i) {
        CircleSpaceView v;
        v.space = spaces[i];
        v.channel = view.circle.channelOf(spaces[i]);
        return v;
    };
    // The call the user is in. The ids "me" and "p1" return in the levels of the row gallery,
    // which is how the voices find their people; "p2" gets no level there.
    CircleSpaceView general = make(0);
    general.here = true;
    general.people = {{"me", "You", false, false},
                      {"p1", "Wenceslas Abernathy-Okonkwo the Younger of the Northern Allotments", true, true},
                      {"p2", "نور", true, false}};
    general.talking = {"You", "Wenceslas Abernathy-Okonkwo the Younger of the Northern Allotments", "نور"};
    // A thread under the call's faces: its line reaches up past them.
    general.threads = {{QStringLiteral("t0"), 2, 300}};
    // A summary belongs to a thread by its id: t0 here has to be the same t0 as in threads. The
    // same goes for t1 and t2 further down.
    general.threadSummaries.insert(QStringLiteral("t0"), QStringLiteral("Music tonight?"));
    CircleSpaceView news = make(1);
    news.unread = 12;
    news.mentions = 1;
    news.lastLine = QStringLiteral("Ann: The bread stall opens at nine on Saturday, bring your own baskets please");
    CircleSpaceView lounge = make(2);
    // The blend is marked on the view and on its channel alike, so whichever of the two a part of
    // the row reads, it gets the same answer.
    lounge.blended = true;
    lounge.channel.blended = true;
    lounge.lastLine = QStringLiteral("Bo: gg");
    // A stage: two on it, five more listening.
    lounge.people = {{"p3", "Bo", false, false}, {"p4", "Cy", false, false}};
    lounge.talking = {"Bo", "Cy"};
    // A count without names, apart from the two people above, so that the row shows five more than
    // it has faces for.
    lounge.listeners = 5;
    lounge.music = quorvel::circle_screen::CircleMusic{std::nullopt, QStringLiteral("Slow walks by the river, a very long song title that will not fit")};
    CircleSpaceView chess = make(3);
    chess.blended = true;
    // Still blended, but left by the user: a state of its own beside the plain blend of Lounge.
    chess.outOfBlend = true;
    CircleSpaceView hall = make(4);
    hall.lastLine = QStringLiteral("سارة: أهلا بالجميع");
    // Two threads under it: the line runs from its badge down through them.
    hall.threads = {{QStringLiteral("t1"), 3, 200}, {QStringLiteral("t2"), 1, 100}};
    hall.threadSummaries.insert(QStringLiteral("t1"), QStringLiteral("Who brings the urn on Saturday?"));
    hall.threadSummaries.insert(QStringLiteral("t2"), QStringLiteral("سؤال عن الموعد"));
    CircleSpaceView recipes = make(5);
    recipes.files = 42;
    // In the manifest's order, so that an index into spaces means the same space here as there.
    // The drag test takes its two rows by it.
    view.spaces = {general, news, lounge, chess, hall, recipes};
    // The row marked as open is the one with unread messages and the long name, and not the one
    // with the call, so the two marks can be told apart.
    view.openSeed = news.channel.seed;
    return view;
}

TEST(CircleScreensGallery, RowStatesInTheClientsRoot) {
    std::vector<CircleLook> looks(std::begin(kCircleWideLooks), std::end(kCircleWideLooks));
    // The last bevelled look is the narrow one, and one less leaves it out: the size here is the
    // same for each look, so seven looks remain. A new look added at the end of that table would
    // change which one is dropped.
    looks.insert(looks.end(), std::begin(kCircleBevelLooks), std::end(kCircleBevelLooks) - 1);
    for (const CircleLook &look : looks) {
        const QSize size(420, 760);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        quorvel::space_kit::CallLevels levels;
        levels.setLevels({{"me", 0.3}, {"p1", 0.8}});
        quorvel::space_kit::SpaceKit kit;
        // The kit hands out the address of the local above, so levels has to outlive the rows. The
        // hosted window is declared later in the loop and goes first.
        kit.callLevels = [&] { return &levels; };
        quorvel::CircleSpaceListHandlers h;
        h.onSpace = [](const quorvel::circle_screen::CircleSpaceView &) {};
        h.pieces = quorvel::hangout_screen::spaceKit({}); // the blend badge as the client draws it
        // Asked for the people of a call when a row shows them. It captures the kit by reference,
        // which is good for as long as this turn of the loop.
        h.voicePeople = [&](const quorvel::circle_screen::CircleSpaceView &v) -> QWidget * {
            return new quorvel::CircleVoicePeople(v, kit, nullptr, {}, {});
        };
        auto *list = new quorvel::CircleSpaceList(rowStates(), h);
        // In a scroll area, as the circle screen holds it: large text runs past the foot.
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Leaves the viewport unpainted, so the root's own ground shows behind the rows in light,
        // dark and preset alike.
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(list);
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = shownCircleRoot(hosted, shot, scroll, look.rtl, size);
        presetOn(root, look, shot.clock);
        // Keep the levels coming, as a call does.
        for (int i = 0; i < 20; ++i) {
            // The same levels are given before each settling, 20 times 640 ms or 12.8 s on the
            // fake clock, so the ripples are well under way and fed to the end when the picture is
            // taken.
            levels.setLevels({{"me", 0.3}, {"p1", 0.8}});
            settleCircles(shot.clock);
        }
        const QString name = QStringLiteral("circle-rows-%1").arg(QString::fromUtf8(look.name));
        shot.saveAndClose(root, name.toUtf8().constData());
    }
}

// A manager dragging a space over the lower half of another row: the row
// held faint, the drop line under the target, the card at the pointer.
TEST(CircleScreensGallery, DraggingASpaceInTheClientsRoot) {
    for (const CircleLook &look : kCircleWideLooks) {
        const QSize size(420, 760);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        quorvel::circle_screen::CircleView view = rowStates();
        // Dragging is a manager's right, so the same rows are shown with canManage set and with
        // handlers for moving given.
        view.canManage = true;
        quorvel::space_kit::SpaceKit kit;
        quorvel::CircleSpaceListHandlers h;
        h.onSpace = [](const quorvel::circle_screen::CircleSpaceView &) {};
        // The handlers take the call and do nothing. The test stops in the middle of the drag, so
        // no new order is needed.
        h.onPlace = [](const QString &, std::optional<QString>, std::optional<QString>) {};
        h.onMoveGrouping = [](const QString &, int) {};
        h.voicePeople = [&](const quorvel::circle_screen::CircleSpaceView &v) -> QWidget * {
            return new quorvel::CircleVoicePeople(v, kit, nullptr, {}, {});
        };
        auto *list = new quorvel::CircleSpaceList(view, h);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(list);
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = shownCircleRoot(hosted, shot, scroll, look.rtl, size);
        settleCircles(shot.clock);
        auto rowOf = [&](size_t i) {
            return list->findChild<QWidget *>(QStringLiteral("circle-space-") + view.spaces[i].space.id);
        };
        // Recipes, the last row, is dragged up to the long announcement row near the top, across
        // the groupings between them.
        QWidget *from = rowOf(5), *onto = rowOf(1);
        ASSERT_TRUE(from && onto);
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            // Each event goes to the row pressed first, as Qt does while a button is held, so the
            // place must be worked out in that row's coordinates even when the pointer is far
            // outside it.
            const QPointF local = from->mapFromGlobal(QPointF(global));
            // A move carries no button of its own, only the ones held down; a press names the
            // button that caused it. Widgets read the two apart, so the events are made the way Qt
            // makes them.
            QMouseEvent e(type, local, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(from, &e);
        };
        const QPoint start = from->mapToGlobal(from->rect().center());
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // A first move of 20 pixels, more than Qt's usual drag distance of 10, sets the drag going
        // before the pointer jumps to its target.
        send(QEvent::MouseMove, start - QPoint(0, 20), Qt::LeftButton);
        // Three quarters down the target is its lower half, which puts the drop line under it. In
        // a row 40 high that is y 30, well clear of the middle at 20.
        send(QEvent::MouseMove, onto->mapToGlobal(QPoint(onto->width() / 3, onto->height() * 3 / 4)), Qt::LeftButton);
        settleCircles(shot.clock);
        // No release is sent, so the drag is still on when the picture is taken.
        ASSERT_TRUE(list->arena()->dragging());
        const QString name = QStringLiteral("circle-drag-%1").arg(QString::fromUtf8(look.name));
        shot.saveAndClose(root, name.toUtf8().constData());
    }
}

// The members drawer as the circle menu opens it, and a member's menu, in
// the client's root: long and right-to-left names, and a circle of one.

void fillMembers(quorvel::Circles &circles, const Circle &club) {
    // Notes twelve people as seen in the circle, with ids of 32 equal letters from a to l. With
    // the owner that makes the 13 rows the drawer is checked for. One name has markup in it, so a
    // label that read it as rich text would show in the picture.
    std::vector<std::pair<QString, QString>> seen;
    const QStringList names = {
        QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger of the Northern Allotments"),
        QStringLiteral("نور الهدى"), QStringLiteral("<b>Ann</b>"), QStringLiteral("Bo"), QStringLiteral("Cy"),
        QStringLiteral("Dee"), QStringLiteral("سارة"), QStringLiteral("Eli"), QStringLiteral("Fay"),
        QStringLiteral("Gus"), QStringLiteral("Hal"), QStringLiteral("Ivy")};
    for (int i = 0; i < names.size(); ++i)
        seen.push_back({QString(32, QChar(u'a' + i)), names[i]});
    circles.noteSeen(club, {seen.begin(), seen.end()});
}

// A sheet that was closed can still be found until it is deleted, so only visible ones count. The
// last of them wins, and with none the answer is null.
quorvel::kit::ChoiceSheet *openedSheet(QWidget *window) {
    quorvel::kit::ChoiceSheet *found = nullptr;
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisibleTo(window))
            found = sheet;
    return found;
}

// A circle of the gallery's, owned by a signer the circles sign as.
Circle ownedCircle(quorvel::Circles &circles, bool full) {
    // Makes fresh keys, writes their public half into the manifest and lets the circles sign with
    // the same signer, so the user is the circle's owner and its menu has the owner's rows. What
    // is returned is the test's own copy; a later change goes to the one in circles.
    auto owner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    Circle club = galleryCircle(full);
    club.manifest.owner = stelvane::crypto::NetCrypto::hex(owner->publicKey());
    quorvel::CirclesTestAccess::put(circles, club);
    quorvel::CirclesTestAccess::signAs(circles, owner);
    return club;
}

// The circle menu as its title opens it; null without a title.
quorvel::kit::ChoiceSheet *circleMenu(QWidget *window, stelvane::FakeClock &clock) {
    auto *title = window->findChild<quorvel::CircleTitle *>();
    EXPECT_TRUE(title);
    // Google Test's ASSERT macros return nothing and so cannot stand in a function with a result.
    // The check is an EXPECT and a return by hand, and callers assert on the pointer.
    if (!title)
        return nullptr;
    title->pressable()->activate();
    settleCircles(clock);
    return openedSheet(window);
}

// The row of a menu with this label, or -1.
int circleMenuRow(quorvel::kit::ChoiceSheet *menu, const QString &label) {
    // Compares the label the row gives to accessibility tools, not its place, so rows may be added
    // before it. Should two rows share a label, the last is taken.
    int at = -1;
    for (int i = 0; i < menu->rows().size(); ++i)
        if (menu->rows()[i]->semanticLabel() == label)
            at = i;
    return at;
}

TEST(CircleScreensGallery, MembersDrawerFromTheCircleMenu) {
    // Eight looks, the narrow bevelled one among them, yet the window has one size here, so that
    // look differs from the dark bevelled one in its picture's name alone.
    std::vector<CircleLook> looks(std::begin(kCircleWideLooks), std::end(kCircleWideLooks));
    looks.insert(looks.end(), std::begin(kCircleBevelLooks), std::end(kCircleBevelLooks));
    for (const CircleLook &look : looks)
        for (const bool full : {true, false}) {
            const QSize size(520, 760);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            quorvel::Circles circles;
            const Circle club = ownedCircle(circles, full);
            // The names are noted on the circle as the circles hold it. Without this step the
            // owner is the sole member, which is the empty case.
            if (full)
                fillMembers(circles, *circles.bySeed(club.seed));
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            // Every other member has a verified number: their rows carry the mark.
            quorvel::VerifiedNumbers numbers([](QStringList ids, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
                // Answers for the ids at even places: of five, the first, third and fifth. Rows
                // with and without the mark then stand next to each other.
                QSet<QString> yes;
                for (int i = 0; i < ids.size(); i += 2)
                    yes.insert(ids[i]);
                co_return std::pair<QSet<QString>, QSet<QString>>{yes, {}};
            });
            quorvel::hangout_screen::SpaceServices spaces;
            spaces.circles = &circles;
            spaces.verified = &numbers;
            host.useBlends(spaces, {}, {});
            QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
            // The preset is on before the circle is opened, so the title and menu used below are
            // built under it and are not replaced halfway.
            presetOn(window, look, shot.clock);
            host.shell()->openCircle(club.seed);
            settleCircles(shot.clock);
            // The title opens the circle menu; its "Members" the drawer.
            auto *menu = circleMenu(window, shot.clock);
            ASSERT_TRUE(menu);
            // "Members" is taken as the second row by its place. A row put before it in the menu
            // would have to be counted here.
            menu->choose(1);
            for (int i = 0; i < 4; ++i)
                settleCircles(shot.clock);
            auto *drawer = window->findChild<quorvel::MembersDrawer *>();
            ASSERT_TRUE(drawer);
            // Twelve people seen and the owner make 13; in the empty circle the owner stands
            // alone.
            EXPECT_EQ(drawer->findChildren<quorvel::CircleMemberRow *>().size(), full ? 13 : 1);
            // The second row gets the keyboard's ring, so that the picture shows one. A drawer
            // with one row is left without.
            if (const auto rows = drawer->findChildren<quorvel::CircleMemberRow *>(); rows.size() > 1)
                rows[1]->pressable()->setFocus(Qt::TabFocusReason);
            settleCircles(shot.clock);
            const QString name = QStringLiteral("circle-members-%1-%2").arg(full ? "long" : "empty", look.name);
            // With no other member there is no menu to open, so this turn ends with the drawer's
            // picture.
            if (!full) {
                shot.saveAndClose(window, name.toUtf8().constData());
                continue;
            }
            // A member's menu over the drawer.
            const QImage drawn = [&] {
                // Draws the window into a picture by hand, 1040 by 1520 pixels for 520 by 760 at
                // ratio 2. saveAndClose would close the window, and the member's menu is still to
                // come. The fill matters: a new QImage holds whatever was in its memory.
                QImage shotNow(size * 2, QImage::Format_ARGB32_Premultiplied);
                shotNow.setDevicePixelRatio(2);
                shotNow.fill(Qt::transparent);
                window->render(&shotNow);
                return shotNow;
            }();
            stelvane::testing::saveShot(drawn, name, window);
            drawer->findChildren<quorvel::CircleMemberRow *>()[1]->pressable()->activate();
            for (int i = 0; i < 4; ++i)
                settleCircles(shot.clock);
            EXPECT_TRUE(openedSheet(window));
            const QString menuName = QStringLiteral("circle-person-menu-%1").arg(look.name);
            shot.saveAndClose(window, menuName.toUtf8().constData());
        }
}

// An owner's circle opened in the shell and the row of its menu with this
// label chosen; then() looks at the window before it is saved as name.
void pickFromCircleMenu(const CircleLook &look, bool full, const QString &label, const QString &name,
                        const std::function<void(QWidget *)> &then) {
    // The shared path of the tests that reach a form through the circle menu: owner's circle,
    // menu, row by label, form, picture. The ASSERTs in here leave this function alone, so the
    // caller's loops go on with the next look after a failure.
    const QSize size = look.narrow ? QSize(420, 760) : QSize(1100, 760);
    client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
    quorvel::Circles circles;
    const Circle club = ownedCircle(circles, full);
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    auto *menu = circleMenu(window, shot.clock);
    ASSERT_TRUE(menu);
    const int at = circleMenuRow(menu, label);
    ASSERT_GE(at, 0);
    menu->choose(at);
    for (int i = 0; i < 4; ++i)
        settleCircles(shot.clock);
    then(window);
    // A failed ASSERT inside then() ends only that lambda. Asking for it here keeps a picture from
    // being saved of a window that failed its check.
    if (::testing::Test::HasFatalFailure())
        return;
    for (int i = 0; i < 3; ++i)
        settleCircles(shot.clock);
    QTest::qWait(300); // the menu's own slide out runs on the real clock
    settleCircles(shot.clock);
    shot.saveAndClose(window, name.toUtf8().constData());
}

// The new-space form as the circle menu opens it, inside the shell's pane.
TEST(CircleScreensGallery, NewSpaceFromTheCircleMenu) {
    for (const CircleLook &look : kCircleLooks)
        for (const bool full : {true, false})
            pickFromCircleMenu(look, full, QStringLiteral("New space"),
                               QStringLiteral("circle-new-space-%1-%2").arg(full ? "long" : "empty", look.name),
                               [full](QWidget *window) {
                                   auto *form = window->findChild<quorvel::NewCircleSpaceScreen *>();
                                   ASSERT_TRUE(form);
                                   EXPECT_TRUE(form->isVisibleTo(window));
                                   // The full circle's form is switched to a voice space, so the
                                   // two pictures of a look show the form with different kinds;
                                   // the empty circle's is left as it opens.
                                   if (full)
                                       form->setKind(quorvel::SpaceKind(quorvel::SpaceKind::Voice));
                               });
}

// Arranging the spaces as the circle menu opens it, a row lifted by its handle.
TEST(CircleScreensGallery, ArrangeSpacesFromTheCircleMenu) {
    for (const CircleLook &look : kCircleLooks)
        for (const bool full : {true, false})
            pickFromCircleMenu(look, full, QStringLiteral("Arrange spaces"),
                               QStringLiteral("circle-arrange-%1-%2").arg(full ? "long" : "empty", look.name),
                               [full](QWidget *window) {
                                   auto *form = window->findChild<quorvel::ArrangeCircleSpacesScreen *>();
                                   ASSERT_TRUE(form);
                                   EXPECT_TRUE(form->isVisibleTo(window));
                                   // The empty circle has no rows, and the second can only be
                                   // dragged below a third. In that case the picture shows the
                                   // form at rest.
                                   if (full && form->list() && form->list()->rows().size() > 2) {
                                       // The second row lifted halfway down the third.
                                       QWidget *row = form->list()->rows()[1];
                                       // Held by its middle and moved one row's height down. A row
                                       // at y 48 that is 48 high is taken at 72 and brought to
                                       // 120, the middle of the next when rows are equally high
                                       // and touch. It is not let go, so the picture shows it
                                       // lifted.
                                       form->list()->beginDrag(1, row->y() + row->height() / 2.0);
                                       form->list()->dragTo(row->y() + row->height() * 1.5);
                                   }
                               });
}

// The new-circle form under the shell's "new-circle" place, as the client
// shows it; long and right-to-left names typed, and the form untouched.

// A picture drawn here: hills under an evening sky, as base64 or bytes.
QByteArray galleryPictureBytes(int w, int h, const char *format) {
    // The shapes are given as shares of the width and height, so one drawing serves a small square
    // and a wide photograph. At 160 by 160 the first hill runs from x -32 and from y 88 past the
    // foot.
    QImage sky(w, h, QImage::Format_RGB32);
    QPainter p(&sky);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(40, 60, 140));
    g.setColorAt(1, QColor(250, 170, 90));
    p.fillRect(sky.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 60));
    p.drawEllipse(QRectF(-w * 0.2, h * 0.55, w * 0.8, h));
    p.setBrush(QColor(30, 90, 50));
    p.drawEllipse(QRectF(w * 0.4, h * 0.65, w * 0.8, h));
    p.setBrush(QColor(255, 240, 200));
    // Both sides are taken from the height, so the sun stays round whatever the shape of the
    // picture.
    p.drawEllipse(QRectF(w * 0.62, h * 0.15, h * 0.18, h * 0.18));
    // Painting has to end before the image is saved.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    sky.save(&b, format, 80);
    return out;
}

// The same picture as text, the form the new circle's pick takes. The crop dialog's test decodes
// the bytes directly.
QString galleryPicture(int w, int h, const char *format) {
    return QString::fromLatin1(galleryPictureBytes(w, h, format).toBase64());
}

TEST(CircleScreensGallery, NewCircleForm) {
    for (const CircleLook &look : kCircleLooks)
        for (const bool full : {true, false}) {
            const QSize size = look.narrow ? QSize(420, 900) : QSize(1100, 900);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            quorvel::Circles circles;
            client_gallery::WindowServices real;
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
            QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
            // Reached as a place of the shell, since there is no circle yet whose menu could lead
            // here.
            host.shell()->go(QStringLiteral("new-circle"));
            settleCircles(shot.clock);
            auto *form = window->findChild<quorvel::NewCircleScreen *>();
            ASSERT_TRUE(form);
            EXPECT_TRUE(form->isVisibleTo(window));
            if (full) {
                // The value is set through the field's handle, without key presses, so the form
                // hears of it in one step. The name is in Arabic when the look runs right to left,
                // so that text and layout agree.
                form->nameField()->handle().setValue(
                    look.rtl ? QStringLiteral("نادي الشاي والخبز والمشي الطويل في الحدائق الشمالية")
                             : QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society"));
                form->setHue(QStringLiteral("coral"));
                form->setIcon(QStringLiteral("utensils"));
                // Adds one more space of the files kind to those the form starts with.
                form->addDraft(quorvel::SpaceKind(quorvel::SpaceKind::Files));
                form->setPick(quorvel::CirclePick{galleryPicture(160, 160, "JPG"), {}, std::nullopt});
            }
            for (int i = 0; i < 3; ++i)
                settleCircles(shot.clock);
            const QString name = QStringLiteral("circle-new-circle-%1-%2").arg(full ? "long" : "empty", look.name);
            shot.saveAndClose(window, name.toUtf8().constData());
        }
}

// The way to a first circle with none held: the rail's "New" and its
// sheet on a wide window, the Circles tab's empty state on a narrow one.
TEST(CircleScreensGallery, FirstCircleWayWithNoCircle) {
    std::vector<CircleLook> looks(std::begin(kCircleLooks), std::end(kCircleLooks));
    looks.insert(looks.end(), std::begin(kCircleBevelLooks), std::end(kCircleBevelLooks));
    for (const CircleLook &look : looks) {
        const QSize size = look.narrow ? QSize(420, 760) : QSize(1100, 760);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        quorvel::Circles circles;
        // An empty phone store: the conversation list shows, with no chat.
        client_gallery::WindowServices real;
        ClientServices services;
        services.circles = &circles;
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
        QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
        presetOn(window, look, shot.clock);
        if (look.narrow) {
            // A narrow shell may hold more than one set of tabs, built but not shown, so the
            // visible one is looked for; a press on a hidden one would lead nowhere.
            quorvel::plugin_cards::SectionTabs *tabs = nullptr;
            for (auto *t : window->findChildren<quorvel::plugin_cards::SectionTabs *>())
                if (t->isVisibleTo(window))
                    tabs = t;
            ASSERT_TRUE(tabs);
            const auto options = tabs->options();
            // The tab is found by its value and pressed at the middle of its own rectangle, so its
            // place and the direction of the layout do not matter. If no tab has the value nothing
            // is pressed, and the check for the empty state fails.
            for (int i = 0; i < options.size(); ++i)
                if (options[i].value == u"*circles")
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center().toPoint());
            settleCircles(shot.clock);
            QTest::qWait(400); // the tabs' thumb slides on the real clock
            settleCircles(shot.clock);
            EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("circles-empty")));
        } else {
            auto *plus = window->findChild<QWidget *>(QStringLiteral("rail-new"));
            ASSERT_TRUE(plus && plus->isVisibleTo(window));
            // Saved while the window stays open, so one run gives the rail at rest and then its
            // sheet.
            shot.save(window, QStringLiteral("circle-first-rail-%1").arg(QString::fromUtf8(look.name)));
            QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
            for (int i = 0; i < 3; ++i)
                settleCircles(shot.clock);
            // The sheet must offer a circle; the rest of it is left to the picture.
            EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("new-menu-circle")));
        }
        const QString name = QStringLiteral("circle-first-%1-%2").arg(look.narrow ? "tab" : "new-menu", look.name);
        shot.saveAndClose(window, name.toUtf8().constData());
    }
}

// The wide rail with more circles than it has room for: they scroll between
// the places and "New", the second one open.
TEST(CircleScreensGallery, RailWithManyCircles) {
    for (const CircleLook &look : kCircleWideLooks) {
        const QSize size(1100, 560);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        quorvel::Circles circles;
        const char *hues[] = {"coral", "mint", "indigo", "amber", "rose", "sky"};
        QString second;
        for (int i = 0; i < 14; ++i) {
            Circle c;
            // A seed of 64 characters that must differ for each of the 14 circles. The last is i
            // modulo 10 and the first, set below, i modulo 6: circles 3 and 13 both end in 3 but
            // begin with d and b. The pair would first repeat at 30.
            c.seed = QString(63, QLatin1Char('a')) + QString::number(i % 10, 16);
            c.seed[0] = QLatin1Char('a' + i % 6);
            c.manifest.name = QStringLiteral("Circle %1").arg(i);
            c.manifest.hue = QString::fromLatin1(hues[i % 6]);
            quorvel::CirclesTestAccess::put(circles, c);
            // Remembered as it is made, since openCircle goes by the seed.
            if (i == 1)
                second = c.seed;
        }
        ClientServices services;
        services.circles = &circles;
        ClientHost host(&shot.state, &shot.keys, nullptr, services);
        QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
        host.shell()->openCircle(second);
        for (int i = 0; i < 3; ++i)
            settleCircles(shot.clock);
        auto *settings = window->findChild<QWidget *>(QStringLiteral("rail-settings"));
        auto *plus = window->findChild<QWidget *>(QStringLiteral("rail-new"));
        ASSERT_TRUE(settings && plus && settings->isVisibleTo(window) && plus->isVisibleTo(window));
        // The lower edge of the settings button, in the window's coordinates, may not lie below
        // the window's foot. This is what tells that the circles scroll in their own room and do
        // not push the places out.
        EXPECT_LE(settings->mapTo(window, QPoint(0, settings->height())).y(), size.height());
        const QString name = QStringLiteral("circle-rail-many-%1").arg(QString::fromUtf8(look.name));
        shot.saveAndClose(window, name.toUtf8().constData());
    }
}

// At 150 % text in a short window the rail shows whole circles only; the
// wheel and the keys bring the others into sight, whole too.
TEST(CircleRail, ShowsWholeCirclesAndScrollsToTheRest) {
    // Three heights, so that the room left for the circles is not by chance a whole number of
    // them. A rail that cut its last circle would be caught at one or another.
    for (const QSize size : {QSize(1100, 640), QSize(1100, 700), QSize(1100, 731)}) {
        client_gallery::ClientShot shot({"light", 2, 150, size});
        quorvel::Circles circles;
        for (int i = 0; i < 6; ++i) {
            Circle c;
            c.seed = QString(63, QLatin1Char('b')) + QString::number(i, 16);
            c.manifest.name = QStringLiteral("Circle %1").arg(i);
            c.manifest.hue = QStringLiteral("mint");
            quorvel::CirclesTestAccess::put(circles, c);
        }
        client_gallery::WindowServices real;
        ClientServices services;
        services.circles = &circles;
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
        QWidget *window = openedCircleWindow(host, shot, false, size);
        auto *area = window->findChild<QScrollArea *>(QStringLiteral("rail-circles"));
        ASSERT_TRUE(area && area->isVisibleTo(window));
        QList<QWidget *> rail;
        // The faces are told by their name, as the scroll area may hold other buttons.
        for (auto *b : area->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(u"rail-circle-"))
                rail << b;
        ASSERT_EQ(rail.size(), 6);
        // findChildren goes by how the widgets were made, which need not be how they stand. Sorted
        // from the top, index 0 is the first circle in sight and 5 the last.
        std::sort(rail.begin(), rail.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        // Each circle in sight is whole, and not every one is.
        const auto inSight = [&] {
            // Gives the indexes of the circles wholly in sight and checks on the way that none is
            // cut. With a view 300 high, a circle at y 280 that is 60 high shows 20 of them and
            // fails. The check runs at each call, so it covers the rail at rest, after the wheel
            // and after the keys.
            QList<int> whole;
            const QRect view = area->viewport()->rect();
            for (int i = 0; i < rail.size(); ++i) {
                const QRect r(rail[i]->mapTo(area->viewport(), QPoint()), rail[i]->size());
                const QRect seen = r.intersected(view);
                EXPECT_TRUE(seen.isEmpty() || seen == r) << "circle " << i << " is cut at " << size.height();
                if (seen == r)
                    whole << i;
            }
            return whole;
        };
        const QList<int> first = inSight();
        // first() and last() of an empty list may not be read, so the list is checked before its
        // ends are used.
        ASSERT_FALSE(first.isEmpty()) << size.height();
        // If the six circles all fitted there would be nothing to scroll to, and the rest of the
        // test would say nothing.
        ASSERT_LT(first.size(), 6) << "all fit at " << size.height() << ": the window is not short";
        EXPECT_EQ(first.front(), 0);
        // The wheel over the circles brings the next ones.
        QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // One notch of the wheel downwards, sent to the viewport. The rail is read straight after
        // with no frames between, so it has to move at once and land on whole circles.
        QApplication::sendEvent(area->viewport(), &wheel);
        const QList<int> wheeled = inSight();
        ASSERT_FALSE(wheeled.isEmpty());
        EXPECT_GT(wheeled.back(), first.back()) << "the wheel brought none at " << size.height();
        // The last one reached by the keys stands whole in sight.
        rail.back()->setFocus(Qt::TabFocusReason);
        // The focus alone has to bring the sixth circle into sight; nothing else scrolls here. The
        // way back to the first is checked the same way.
        EXPECT_TRUE(inSight().contains(5)) << size.height();
        rail.front()->setFocus(Qt::BacktabFocusReason);
        EXPECT_TRUE(inSight().contains(0)) << size.height();
        // The search field's edge, left by the focus, done moving.
        settleCircles(shot.clock);
        shot.saveAndClose(window, QStringLiteral("circle-rail-short-%1").arg(size.height()).toUtf8().constData());
    }
}

// The welcome words page and the welcome card with the section, in the
// client's root: long and right-to-left words, and none.
TEST(CircleScreensGallery, WelcomeWordsAndCard) {
    for (const CircleLook &look : kCircleWideLooks)
        for (const bool full : {true, false}) {
            const QSize size(480, 820);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            Circle club = galleryCircle(full);
            // {name} is kept as it stands in the stored words. The card is given the member's
            // name, and the page that edits the words gets them with the mark still in.
            const QString words =
                full ? (look.rtl ? QStringLiteral("أهلا {name}! الشاي في الرابعة، والخبز يوم السبت. اقرأ القواعد أولا.")
                                 : QStringLiteral("Welcome, {name}! Tea is at four, bread on Saturdays. Say hello in "
                                                  "# general and read # rules first, please."))
                     : QString();
            // The words go into the manifest before the card, the circles and the section are
            // given the circle, so the three start from the same welcome. withWelcome returns the
            // whole of extra, not just the words.
            club.manifest.extra = quorvel::CircleWelcome::withWelcome(club.manifest, std::nullopt, words);
            auto *column = new QWidget;
            auto *col = new QVBoxLayout(column);
            col->addWidget(new quorvel::CircleWelcomeCard(club, QStringLiteral("Wenceslas")));
            quorvel::Circles circles;
            quorvel::CirclesTestAccess::put(circles, club);
            for (QWidget *part : quorvel::circle_welcome::circleWelcomeSection(nullptr, &circles, club, {}))
                col->addWidget(part);
            // Takes up the height left over, so the parts keep to the top and are not spread over
            // the page.
            col->addStretch(1);
            // In a scroll area, as the settings page holds the section: large text runs past the foot.
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            scroll->setWidget(column);
            client_gallery::HostedWindow hosted(&shot.state);
            auto *root = shownCircleRoot(hosted, shot, scroll, look.rtl, size);
            const QString cardName = QStringLiteral("circle-welcome-%1-%2").arg(full ? "long" : "empty", look.name);
            {
                // Drawn by hand at twice the size because the root is needed again: the page of
                // words is pushed over it next.
                QImage picture(size * 2, QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(2);
                picture.fill(Qt::transparent);
                root->render(&picture);
                stelvane::testing::saveShot(picture, cardName, root);
            }
            // The page is given a way to save that says yes to any words and keeps none.
            quorvel::kit::common::pushOn(root->navigator(), root,
                                         new quorvel::CircleWelcomeWords(words, [](QString) -> QCoro::Task<bool> {
                                             co_return true;
                                         }));
            // settleCircles moves the fake clock alone. The wait gives real time to what the push
            // sets going, and the settling after it draws the outcome.
            QTest::qWait(300);
            settleCircles(shot.clock);
            const QString name = QStringLiteral("circle-welcome-words-%1-%2").arg(full ? "long" : "empty", look.name);
            shot.saveAndClose(root, name.toUtf8().constData());
        }
}

// The crop dialog over the client's root: a square frame and a banner's.
TEST(CircleScreensGallery, PictureCrop) {
    for (const CircleLook &look : kCircleLooks)
        for (const bool banner : {false, true}) {
            const QSize size = look.narrow ? QSize(380, 720) : QSize(720, 760);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            client_gallery::HostedWindow hosted(&shot.state);
            // The root has an empty widget for content, as the dialog covers it.
            auto *root = shownCircleRoot(hosted, shot, new QWidget, look.rtl, size);
            // 1200 by 800 fits neither frame, so there is something to cut in both: a square can
            // take at most 800 by 800 of it, a frame of 3 to 1 at most 1200 by 400.
            const QImage picture = QImage::fromData(galleryPictureBytes(1200, 800, "PNG"));
            auto *page = new quorvel::picture_crop::PictureCropPage(picture, banner ? 3 : 1);
            quorvel::kit::common::pushOn(root->navigator(), root, page);
            QTest::qWait(300);
            settleCircles(shot.clock);
            // These keys are sent to the canvas itself, so their arrival does not prove that it
            // has the focus; the check below does.
            QTest::keyClick(page->canvas(), Qt::Key_Plus);
            QTest::keyClick(page->canvas(), Qt::Key_Right);
            settleCircles(shot.clock);
            EXPECT_TRUE(page->canvas()->hasFocus()) << "the frame takes the keys and shows its focus";
            const QString name = QStringLiteral("circle-picture-crop-%1-%2").arg(banner ? "banner" : "square", look.name);
            shot.saveAndClose(root, name.toUtf8().constData());
        }
}

// The members drawer's relay blocks: offers and granted relays, long and
// right-to-left names, and a circle without any.
TEST(CircleScreensGallery, RelayOffersAndRows) {
    for (const CircleLook &look : kCircleWideLooks)
        for (const bool full : {true, false}) {
            const QSize size(420, 640);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            quorvel::circle_relays_ui::RelayRowsServices s;
            std::vector<quorvel::CircleRelayOffer> offers;
            std::vector<quorvel::CircleRelay> live;
            if (full) {
                // One offer is filled, copied into the list and then changed for the next. What is
                // not set again carries over: the second keeps the first's disk, but has up and
                // down set to 0.
                quorvel::CircleRelayOffer o;
                o.relay = QStringLiteral("r1");
                o.by = QStringLiteral("long-id");
                o.disk = 500'000'000'000;
                o.up = 1'000'000;
                o.down = 2'500'000;
                offers.push_back(o);
                o.relay = QStringLiteral("r2");
                // This id is not among the people given below, so the drawer has an offer from
                // someone it has no name for.
                o.by = QStringLiteral("left-id");
                o.up = o.down = 0;
                offers.push_back(o);
                // The same way with the relays: the third keeps the second's disk and down and
                // changes only the relay and its host. The first is the user's own, by the id that
                // s.me gives.
                quorvel::CircleRelay r;
                r.relay = QStringLiteral("a");
                r.host = QStringLiteral("me-id");
                r.disk = 2'000'000'000;
                live.push_back(r);
                r.relay = QStringLiteral("b");
                r.host = QStringLiteral("long-id");
                r.disk = 500'000'000'000;
                r.down = 2'500'000;
                live.push_back(r);
                r.relay = QStringLiteral("c");
                r.host = QStringLiteral("rtl-id");
                live.push_back(r);
                r.relay = QStringLiteral("d");
                // A relay with no host at all, the other case without a name to show.
                r.host.clear();
                live.push_back(r);
            }
            s.mayGrant = [](const Circle &) { return true; };
            // The lists are captured by value, so the answers stay good whenever the drawer asks
            // again. For the empty case both are empty and the rest is the same.
            s.waiting = [offers](const Circle &) { return offers; };
            s.live = [live](const Circle &) { return live; };
            s.me = [] { return QStringLiteral("me-id"); };
            s.people = [](const Circle &) {
                // Three people, found by the ids the offers and relays use. The flag marks which
                // of them is the user.
                std::vector<quorvel::CirclePerson> people(3);
                people[0] = {QStringLiteral("me-id"), QStringLiteral("Me")};
                people[0].me = true;
                people[1] = {QStringLiteral("long-id"),
                             QStringLiteral("Bartholomew Featherstonehaugh-Cholmondeley of the Allotments")};
                people[2] = {QStringLiteral("rtl-id"), QStringLiteral("ليلى عبد الرحمن")};
                return people;
            };
            // The blocks where the members drawer shows them: offers over the
            // members, the relays under them; none, just the members.
            quorvel::Circles circles;
            const Circle club = ownedCircle(circles, false);
            quorvel::members_drawer::CircleMembersServices members;
            members.people.circles = &circles;
            // Both lambdas hold their own copy of the services, so the list does not lean on s.
            // They turn the data into the blocks the drawer places.
            members.relayOffers = [s](const Circle &c) { return quorvel::circle_relays_ui::circleRelayOffers(s, c); };
            members.relayRows = [s](const Circle &c) { return quorvel::circle_relays_ui::circleRelayRows(s, c); };
            auto *list = new quorvel::CircleMembersList(club.seed, members);
            client_gallery::HostedWindow hosted(&shot.state);
            auto *root = shownCircleRoot(hosted, shot, list, look.rtl, size);
            const QString name = QStringLiteral("circle-relays-%1-%2").arg(full ? "long" : "empty", look.name);
            shot.saveAndClose(root, name.toUtf8().constData());
        }
}

// Greet lines as the greet space shows joins: with and without a wave, a
// long name cut in two lines, a right-to-left name.
TEST(CircleScreensGallery, GreetLines) {
    for (const CircleLook &look : kCircleWideLooks) {
        const QSize size(400, 420);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        auto *column = new QWidget;
        auto *col = new QVBoxLayout(column);
        col->setContentsMargins(12, 16, 12, 16);
        col->setSpacing(18);
        // Makes the note of one join. The four differ in id and name; the time is the same for
        // each and is not what is shown here.
        const auto noteOf = [](const QString &id, const QString &name) {
            quorvel::CircleSystemNote n;
            n.i = id;
            n.n = name;
            n.at = 1;
            return n;
        };
        // The second argument is what a press on the wave does. An empty lambda is still a
        // handler, so the line has its wave; the {} of the last line is none, and that line goes
        // without. The last one has no name either.
        col->addWidget(new quorvel::CircleGreetLine(noteOf("a", QStringLiteral("Ann")), [] {}));
        col->addWidget(new quorvel::CircleGreetLine(
            noteOf("b", QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger of the Northern Allotments and Fields")),
            [] {}));
        col->addWidget(new quorvel::CircleGreetLine(noteOf("c", QStringLiteral("ليلى")), [] {}));
        col->addWidget(new quorvel::CircleGreetLine(noteOf("d", {}), {}));
        col->addStretch(1);
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = shownCircleRoot(hosted, shot, column, look.rtl, size);
        const QString name = QStringLiteral("circle-greet-lines-%1").arg(QString::fromUtf8(look.name));
        shot.saveAndClose(root, name.toUtf8().constData());
    }
}

// Invite cards and put-aside rows as the conversation list shows them:
// long and right-to-left names, and a single short invite, also under the
// bevelled chrome.
TEST(CircleScreensGallery, InviteCardsAndRows) {
    std::vector<CircleLook> looks(std::begin(kCircleWideLooks), std::end(kCircleWideLooks));
    // The narrow bevelled look is left out by the one less, as the window has one size for each
    // look here.
    looks.insert(looks.end(), std::begin(kCircleBevelLooks), std::end(kCircleBevelLooks) - 1);
    for (const CircleLook &look : looks)
        for (const bool full : {true, false}) {
            const QSize size(400, 720);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            std::vector<quorvel::CircleInvite> invites;
            std::vector<quorvel::BlendOffer> offers;
            quorvel::CircleInvite tea;
            tea.circle = galleryCircle(full);
            // An empty name in the short case: an invite that does not say who sent it.
            tea.from = full ? QStringLiteral("Bartholomew Featherstonehaugh-Cholmondeley") : QString();
            invites.push_back(tea);
            if (full) {
                quorvel::CircleInvite rtl;
                // A seed of its own, since the first invite's circle already has the one of f's
                // and the two must count as different circles.
                rtl.circle.seed = QString(64, 'a');
                rtl.circle.manifest.name = QStringLiteral("نادي الشاي والخبز");
                rtl.circle.manifest.hue = QStringLiteral("teal");
                rtl.from = QStringLiteral("ليلى");
                // later puts this invite aside, so one list has an open card and a put-aside row.
                rtl.later = true;
                invites.push_back(rtl);
                quorvel::BlendOffer o;
                o.f = QStringLiteral("Ann");
                o.invite.key = QStringLiteral("gallery-key");
                o.invite.name = QStringLiteral("Lounge");
                o.invite.hostName = QStringLiteral("Chess by post and other slow games");
                o.invite.hostHue = QStringLiteral("amber");
                offers.push_back(o);
                // The offer is changed and copied in again, this time with another key, no sender
                // and put aside. The name, host and hue carry over from the first.
                o.invite.key = QStringLiteral("gallery-key-2");
                o.f.clear();
                o.later = true;
                offers.push_back(o);
            }
            auto *column = new QWidget;
            auto *col = new QVBoxLayout(column);
            col->setContentsMargins(0, 8, 0, 8);
            col->setSpacing(0);
            for (QWidget *w : quorvel::circle_invite_card::circleInviteRows({}, invites, offers, true))
                col->addWidget(w);
            col->addStretch(1);
            client_gallery::HostedWindow hosted(&shot.state);
            auto *root = shownCircleRoot(hosted, shot, column, look.rtl, size);
            presetOn(root, look, shot.clock);
            const QString name = QStringLiteral("circle-invites-%1-%2").arg(full ? "long" : "empty", look.name);
            shot.saveAndClose(root, name.toUtf8().constData());
        }
}


// A circle's name typed past its 100 characters: the field stops there and
// says so under it.
TEST(CircleScreensGallery, NewCircleNameSaysItsLimit) {
    for (const CircleLook &look : kCircleLooks) {
        const QSize size = look.narrow ? QSize(420, 900) : QSize(1100, 900);
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        quorvel::Circles circles;
        client_gallery::WindowServices real;
        ClientServices services;
        services.circles = &circles;
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
        QWidget *window = openedCircleWindow(host, shot, look.rtl, size);
        host.shell()->go(QStringLiteral("new-circle"));
        settleCircles(shot.clock);
        auto *form = window->findChild<quorvel::NewCircleScreen *>();
        ASSERT_TRUE(form);
        // The typing goes through the real line edit and not through setValue, because the limit
        // is about what the keys can put in.
        QLineEdit *edit = form->nameField()->lineEdit();
        ASSERT_TRUE(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        // The label is there from the start and only hidden, so it can be fetched before the limit
        // is reached and asked again after it.
        auto *full = window->findChild<QLabel *>(QStringLiteral("new-circle-name-full"));
        ASSERT_TRUE(full);
        // "Tea club " has 9 characters, so 11 times makes exactly 99, one short of the limit.
        QTest::keyClicks(edit, QStringLiteral("Tea club ").repeated(11).left(99));
        settleCircles(shot.clock);
        EXPECT_FALSE(full->isVisibleTo(window)) << "99 characters are not the limit";
        // Six more would make 105. Only the a fits, and the other five keys have to leave the text
        // at 100.
        QTest::keyClicks(edit, QStringLiteral("abcdef"));
        settleCircles(shot.clock);
        EXPECT_EQ(form->nameField()->text().size(), 100);
        EXPECT_TRUE(full->isVisibleTo(window));
        EXPECT_EQ(full->text(), QStringLiteral("100 characters: a circle's name holds 100 at most."));
        for (int i = 0; i < 3; ++i)
            settleCircles(shot.clock);
        const QString name = QStringLiteral("circle-new-circle-name-full-%1").arg(look.name);
        shot.saveAndClose(window, name.toUtf8().constData());
    }
}


// The members beside an opened circle on a wide window close on Escape,
// pressed where the keys are once they show.
TEST(CircleScreensStartUp, TheMembersBesideTheCircleCloseOnEscape) {
    // Wide enough for the members to stand beside the circle in the shell's aside.
    client_gallery::ClientShot shot({"light", 1, 100, {1280, 720}});
    quorvel::Circles circles;
    const Circle club = galleryCircle(true);
    quorvel::CirclesTestAccess::put(circles, club);
    client_gallery::WindowServices real;
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services(services));
    QWidget *window = host.open();
    window->resize(1280, 720);
    window->show();
    window->activateWindow();
    settleCircles(shot.clock);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    host.shell()->toggleCircleMembers(club.seed);
    settleCircles(shot.clock);
    // Checked before the key is sent, so that the members gone afterwards are gone because of
    // Escape.
    ASSERT_EQ(host.shell()->membersShownFor().value_or(QString()), club.seed);
    QWidget *beside = window->findChild<QWidget *>(QStringLiteral("shell-aside"));
    ASSERT_TRUE(beside && beside->isVisibleTo(window));
    // When the window could not be made active there is no focus widget, and the key goes to the
    // window instead.
    QWidget *keys = QApplication::focusWidget();
    QTest::keyClick(keys ? keys : window, Qt::Key_Escape);
    settleCircles(shot.clock);
    EXPECT_FALSE(host.shell()->membersShownFor().has_value());
    EXPECT_FALSE(beside->isVisibleTo(window));
    // Escape may close one layer at a time: the members go and the circle under them stays.
    EXPECT_TRUE(host.shell()->circleOpen()) << "the circle stays open";
    delete window;
    // Widgets that were marked for later deletion go now, while the circles and the host are still
    // in scope, and not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
