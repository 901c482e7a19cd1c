// Three people of one group on the project's relay on loopback, Ann driven
// by pointer and keys through the client's own window: she joins from the
// group's row, mutes, shares a test screen picked from the sheet of her
// display's screen and windows, leaves, and makes a space shared with two
// friends. Under a window manager (an X display with openbox) her mini
// window and the stage's full screen are the manager's too.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/tests/common/window_services.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_voice/rtc/screen_sources.h"
#include "stelvane_voice/tests/media/private_display.h"

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// Test tones and pictures, with the screens and windows of a display of the
// test's own to pick from.
class DisplayToneDevices : public quorvel::call_testing::ToneDevices {
public:
    explicit DisplayToneDevices(const QString &display) { _screens = std::make_shared<stelvane::voice::X11ScreenCapture>(display); }
};

bool onX11WithTools()
{
    return QGuiApplication::platformName() == u"xcb" && !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty();
}

QString xtool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The window's size as the X server has it.
QSize xSize(QWidget *window)
{
    const QString info = xtool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    const auto w = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
    const auto h = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info);
    return w.hasMatch() && h.hasMatch() ? QSize(w.captured(1).toInt(), h.captured(1).toInt()) : QSize();
}

bool xFullScreen(QWidget *window)
{
    return xtool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_STATE")})
        .contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"));
}

// A click at the middle of the widget, on whatever is drawn there on top.
// Pressed where the pointer finds it. The finder is asked again whenever the
// widget went away while the page settled (a list rebuilt under the pointer).
void click(const std::function<QWidget *()> &find)
{
    QPointer<QWidget> w = find();
    ASSERT_NE(w, nullptr);
    // Scrolled to first, as the user would.
    for (QObject *o = w->parent(); o; o = o->parent())
        if (auto *area = qobject_cast<QScrollArea *>(o)) {
            area->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
        }
    // Once it has come to rest where the pointer finds it (a page slides in).
    const auto reached = [&] {
        if (!w)
            w = find();
        if (!w)
            return false;
        QWidget *top = w->window();
        QWidget *hit = top->childAt(w->mapTo(top, w->rect().center()));
        return hit && (hit == w || w->isAncestorOf(hit));
    };
    EXPECT_TRUE(roomUntil(reached, 5000)) << (w ? w->objectName().toStdString() : std::string("(gone)"));
    ASSERT_NE(w, nullptr) << "gone before it could be pressed";
    QWidget *top = w->window();
    const QPoint at = w->mapTo(top, w->rect().center());
    QWidget *under = top->childAt(at);
    if (!under)
        under = top;
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(top, at));
}

// Tab from where the focus is until it reaches the widget of that name.
QWidget *tabTo(QWidget *window, const QString &name)
{
    // The keys go to the window in front (the others' pages show too).
    if (!window->isActiveWindow()) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    if (!QApplication::focusWidget())
        window->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200; ++i) {
        QWidget *at = QApplication::focusWidget();
        if (at && at->objectName() == name)
            return at;
        QTest::keyClick(at ? at : window, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return nullptr;
}

template <typename T>
T *named(QWidget *window, const QString &name)
{
    for (T *w : window->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

quorvel::kit::SettingRow *rowTitled(QWidget *window, const QString &title)
{
    for (quorvel::kit::SettingRow *r : window->findChildren<quorvel::kit::SettingRow *>())
        if (r->isVisible() && r->row().title == title)
            return r;
    return nullptr;
}

QString toastOf(QWidget *window)
{
    for (auto *provider : window->findChildren<brisomar::BrisomarToastProvider *>())
        if (provider->current())
            return provider->current()->message;
    return {};
}

class CallRootWalk : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override
    {
        SpaceRoomRelay::SetUp();
        if (display.name().isEmpty())
            GTEST_SKIP() << "Xvfb would not start";
        display.open("Test window one", 0x2e7d32);
        display.open("Test window two", 0x1565c0);
        quorvel::SpaceGroup hikers;
        hikers.id = QStringLiteral("g-hikers");
        hikers.name = QStringLiteral("Hikers");
        // Bob and Cat on the relay with the keys Ann's friend list knows them by.
        bob.net.signer = std::make_shared<stelvane::crypto::KeysSigner>(bobAccount.keys);
        cat.net.signer = std::make_shared<stelvane::crypto::KeysSigner>(catAccount.keys);
        for (quorvel::call_testing::LiveCallApp *app : {&ann, &bob, &cat}) {
            app->net.connect(url);
            app->groups = {hikers};
        }
        // Ann's invitations reach the others' spaces services.
        ann.send = [this](QString to, quorvel::Envelope envelope, bool) -> QCoro::Task<bool> {
            for (quorvel::call_testing::LiveCallApp *app : {&bob, &cat})
                if (app->net.id() == to && app->voice) {
                    quorvel::Received r;
                    r.peer.id = ann.net.id();
                    r.envelope = std::move(envelope);
                    app->voice->received(r);
                    co_return true;
                }
            co_return false;
        };
        friends.port->stored = quorvel::buddiesToText(
            {quorvel::friends_testing::recordOf(bobAccount, "yes"), quorvel::friends_testing::recordOf(catAccount, "yes")});
        waitFor(friends.list->load());
    }
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SpaceRoomRelay::TearDown();
    }

    QWidget *openAnn(quorvel::Voice &voice)
    {
        ClientServices services;
        services.voice = &voice;
        host = std::make_unique<ClientHost>(&ann.settings, &keys, nullptr, real.services(services));
        host->useVoice(&voice, friends.list.get());
        window = host->open();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    quorvel::VoiceScreen *annPage() const { return named<quorvel::VoiceScreen>(window, QStringLiteral("voice")); }

    stelvane::voice::testing_display::PrivateDisplay display;
    quorvel::friends_testing::TestAccount bobAccount{.name = QStringLiteral("Bob")};
    quorvel::friends_testing::TestAccount catAccount{.name = QStringLiteral("Cat")};
    quorvel::friends_testing::Side friends{QStringLiteral("Ann")};
    quorvel::call_testing::ToneDevicesScope tones;
    std::shared_ptr<DisplayToneDevices> annDevices = std::make_shared<DisplayToneDevices>(display.name());
    quorvel::call_testing::LiveCallApp ann{QStringLiteral("Ann"), annDevices};
    quorvel::call_testing::LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    quorvel::call_testing::LiveCallApp cat{QStringLiteral("Cat"), tones.devices};
    quorvel::shell::Keys keys;
    client_gallery::WindowServices real;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
};

// Bob's side: his voice page, as the widget-level walk has it.
struct BobPage {
    explicit BobPage(quorvel::Voice *voice)
    {
        objects.claims = &claims;
        objects.shapes = &shapes;
        objects.pin = &pin;
        auto *scope = new quorvel::CallScope(objects);
        quorvel::VoiceScreenServices s;
        s.voice = voice;
        s.wide = [](const QWidget *) { return true; };
        page = new quorvel::VoiceScreen(s);
        scope->setContent(page);
        top.setContent(new brisomar::BrisomarToastProvider(scope));
        top.resize(480, 760);
        top.show();
    }
    quorvel::kit::SettingRow *row(const QString &title) const { return rowTitled(page, title); }
    quorvel::CallPage *call() const { return page->findChild<quorvel::CallPage *>(); }
    quorvel::StagedCall *staged() const { return page->findChild<quorvel::StagedCall *>(); }

    quorvel::CallObjects objects;
    quorvel::StreamClaims claims;
    quorvel::VideoShapes shapes;
    quorvel::CallPin pin;
    brisomar::BrisomarTheme top{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    quorvel::VoiceScreen *page = nullptr;
};

TEST_F(CallRootWalk, AnnJoinsMutesSharesAndLeavesByPointerAndKeys)
{
    quorvel::Voice &a = ann.start();
    quorvel::Voice &b = bob.start();
    quorvel::Voice &c = cat.start();
    const quorvel::VoiceChannel hikers = quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    QWidget *w = openAnn(a);
    BobPage bobPage(&b);

    // The shell's "Spaces", then the group's row.
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("rail-voice")) != nullptr; }));
    click([&] { return named<QWidget>(w, QStringLiteral("rail-voice")); });
    ASSERT_TRUE(roomUntil([&] { return rowTitled(w, QStringLiteral("Hikers")) != nullptr; }));
    click([&]() -> QWidget * { return rowTitled(w, QStringLiteral("Hikers")); });
    ASSERT_TRUE(roomUntil([&] { return a.liveCall() && a.liveCall()->connected; }, 30000));
    ASSERT_TRUE(roomUntil([&] {
        quorvel::kit::SettingRow *row = bobPage.row(QStringLiteral("Hikers"));
        return row && row->row().value == QStringLiteral("Join · 1");
    }, 30000));

    waitFor(b.join(hikers), 30000);
    waitFor(c.join(hikers), 30000);
    const QString annId = ann.net.id();
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && ann.inCallWith(cat.net.id()) && bob.inCallWith(annId); }, 30000));
    ASSERT_TRUE(roomUntil([&] { return named<QAbstractButton>(w, QStringLiteral("call-mic")) != nullptr && bobPage.call(); }));

    // Tab to the microphone and press Space: Bob's tile of Ann is muted.
    QWidget *mic = tabTo(w, QStringLiteral("call-mic"));
    ASSERT_NE(mic, nullptr) << "the microphone is no Tab stop";
    QTest::keyClick(mic, Qt::Key_Space);
    EXPECT_TRUE(a.liveCall()->muted);
    ASSERT_TRUE(roomUntil([&] {
        quorvel::PersonTile *tile = bobPage.call() ? bobPage.call()->people()->tileOf(annId) : nullptr;
        return tile && tile->person().muted;
    }, 20000));
    // Over Ann's people in the client's window, the headset line: empty, of no height.
    auto *annCall = w->findChild<quorvel::CallPage *>();
    ASSERT_NE(annCall, nullptr);
    // Her people are the running call's, as other screens show them; Bob's
    // tile opens his sheet, and Escape closes it.
    quorvel::LiveCallPeople *live = annCall->livePeople();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isVisibleTo(w));
    ASSERT_TRUE(roomUntil([&] {
        return live->people() && live->people()->tileOf(bob.net.id()) && live->people()->tileOf(cat.net.id());
    }, 20000));
    EXPECT_EQ(annCall->people(), live->people());
    click([&]() -> QWidget * { return live->people() ? live->people()->tileOf(bob.net.id()) : nullptr; });
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("sheet-person")) != nullptr; }, 5000))
        << "no sheet for Bob";
    // The sheet takes the keys while it stands.
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    for (QWidget *at = named<QWidget>(w, QStringLiteral("sheet-person")); at && !sheet; at = at->parentWidget())
        sheet = qobject_cast<quorvel::kit::ChoiceSheet *>(at);
    ASSERT_NE(sheet, nullptr);
    QPointer<quorvel::kit::ChoiceSheet> held = sheet;
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Gone once its way out has run (pages popped are deleted later).
    ASSERT_TRUE(roomUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !held;
    }, 5000)) << "Escape left Bob's sheet standing";
    auto *line = named<quorvel::HeadsetLine>(w, QStringLiteral("headset-note-none"));
    ASSERT_EQ(line, annCall->headsetLine());
    EXPECT_EQ(line->height(), 0);
    // Right over the people, at most 620 wide in the middle.
    EXPECT_EQ(line->mapTo(w, QPoint()).y(), annCall->people()->mapTo(w, QPoint()).y());
    EXPECT_EQ(line->width(), std::min(annCall->people()->width(), 620));

    // The share sheet lists the display's screen and its two windows.
    click([&] { return named<QWidget>(w, QStringLiteral("call-share")); });
    ASSERT_TRUE(roomUntil([&] { return w->findChildren<quorvel::SourceTile *>().size() == 3; }, 20000));
    QStringList listed;
    for (quorvel::SourceTile *tile : w->findChildren<quorvel::SourceTile *>())
        listed << tile->source().name;
    EXPECT_EQ(listed, QStringList({QStringLiteral("Screen"), QStringLiteral("Test window one"), QStringLiteral("Test window two")}));
    // Without its sound, the screen.
    ASSERT_TRUE(roomUntil([&] { return named<brisomar::BrisomarSwitch>(w, QStringLiteral("share-sound")) != nullptr; }));
    click([&]() -> QWidget * { return named<brisomar::BrisomarSwitch>(w, QStringLiteral("share-sound")); });
    click([&]() -> QWidget * {
        const QList<quorvel::SourceTile *> tiles = w->findChildren<quorvel::SourceTile *>();
        return tiles.isEmpty() ? nullptr : tiles.first()->pressable();
    });
    ASSERT_TRUE(roomUntil([&] { return a.liveCall()->screen; }, 20000));
    EXPECT_EQ(ann.settings.choice(QStringLiteral("share_sound"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(a.liveCall()->screenSound);
    ASSERT_TRUE(roomUntil([&] {
        return bobPage.staged() && bobPage.staged()->stage() && bobPage.staged()->stage()->title() == QStringLiteral("Ann's screen");
    }, 30000));
    // On Bob's wide page in auto the share lies over the whole call, the
    // page's layout button too; his speaker layout (kept from before) makes
    // it the large picture among the people, and grid lays it over them again.
    EXPECT_EQ(bobPage.call()->people()->stage(), nullptr);
    const auto chooseBobs = [&](const QString &name) { b.store()->set(QStringLiteral("call_layout"), name); };
    chooseBobs(QStringLiteral("speaker"));
    ASSERT_TRUE(roomUntil([&] {
        return bobPage.staged()->stage() && bobPage.call()->people()->stage() == bobPage.staged()->stage();
    }, 10000));
    EXPECT_TRUE(bobPage.staged()->stage()->isVisible());
    chooseBobs(QStringLiteral("grid"));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call()->people()->stage() == nullptr && bobPage.staged()->stage(); }, 10000));
    EXPECT_TRUE(bobPage.staged()->stage()->isVisible());
    EXPECT_EQ(bobPage.staged()->stage()->geometry(), bobPage.staged()->rect());

    // The share's note, as it shows when the PC gives no sound, stands
    // clear of the dock's buttons.
    roomUntil([&] {
        const QList<quorvel::SourceTile *> tiles = w->findChildren<quorvel::SourceTile *>();
        return std::none_of(tiles.begin(), tiles.end(), [](QWidget *t) { return t->isVisible(); });
    }, 5000);
    quorvel::kit::common::toast(annCall, QStringLiteral("Your screen is shared without its sound: this PC didn't give any to send."));
    auto *dock = named<QWidget>(w, QStringLiteral("call-dock"));
    ASSERT_NE(dock, nullptr);
    const auto toastRect = [&]() -> QRect {
        for (auto *provider : w->findChildren<brisomar::BrisomarToastProvider *>())
            if (provider->current())
                if (brisomar::ToastItem *item = provider->itemFor(provider->current()->id))
                    return QRect(item->mapTo(w, QPoint()), item->size());
        return {};
    };
    ASSERT_TRUE(roomUntil([&] { return !toastRect().isEmpty(); }, 5000));
    // Once it has come in.
    roomUntil([&] {
        for (auto *provider : w->findChildren<brisomar::BrisomarToastProvider *>())
            if (provider->current())
                if (brisomar::ToastItem *item = provider->itemFor(provider->current()->id))
                    return item->visibility() >= 0.99;
        return false;
    }, 3000);
    const QRect dockRect(dock->mapTo(w, QPoint()), dock->size());
    EXPECT_FALSE(toastRect().intersects(dockRect)) << "toast " << toastRect().y() << "+" << toastRect().height() << ", dock at "
                                                   << dockRect.y();
    // The list column beside the call, laid out again after the dock came.
    roomUntil([&] {
        auto *empty = named<QWidget>(w, QStringLiteral("conversations-empty"));
        return !empty || !empty->isVisible() || empty->height() >= empty->minimumSizeHint().height();
    }, 5000);
    stelvane::testing::saveShot(w->grab().toImage(), QStringLiteral("call-share-toast"), w);

    // Leave from the dock by keys: Ann is back on "Spaces"; Bob sees two.
    QWidget *leave = tabTo(w, QStringLiteral("call-leave"));
    ASSERT_NE(leave, nullptr);
    QTest::keyClick(leave, Qt::Key_Space);
    ASSERT_TRUE(roomUntil([&] { return !a.liveCall() && annPage() && annPage()->faceKey() == QStringLiteral("spaces"); }, 20000));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call() && bobPage.call()->people()->tiles().size() == 2; }, 20000));

    // "New space": typed, shared with both friends, the call started.
    click([&] { return named<QWidget>(w, QStringLiteral("voice-new-space")); });
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("new-space-name")) != nullptr; }));
    click([&] { return named<QWidget>(w, QStringLiteral("new-space-name")); });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Lounge"));
    for (const QString &id : {bob.net.id(), cat.net.id()}) {
        ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("new-space-friend-") + id) != nullptr; }));
        click([&]() -> QWidget * {
            QWidget *row = named<QWidget>(w, QStringLiteral("new-space-friend-") + id);
            return row ? row->findChild<brisomar::BrisomarSwitch *>() : nullptr;
        });
        QApplication::processEvents();
    }
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("new-space-make")) != nullptr; }));
    click([&] { return named<QWidget>(w, QStringLiteral("new-space-make")); });
    ASSERT_TRUE(roomUntil([&] { return toastOf(w).contains(QStringLiteral("shared with")); }, 20000));
    EXPECT_EQ(toastOf(w), QStringLiteral("Lounge shared with 2"));
    ASSERT_TRUE(roomUntil([&] { return a.liveCall() && a.liveCall()->channel.name == QStringLiteral("Lounge"); }, 20000));

    waitFor(a.leave(), 20000);
    waitFor(b.leave(), 20000);
    waitFor(c.leave(), 20000);
}

// The dock's bar blurs the call behind it: what it draws under its ground is
// that page, softened (no step between neighbouring pixels as steep as
// behind), and it follows when the page behind changes.
int dockSteepest(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width(); ++x) {
            const QRgb a = img.pixel(x - 1, y), b = img.pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    return most;
}

TEST_F(CallRootWalk, TheDockBlursTheCallBehindIt)
{
    quorvel::Voice &a = ann.start();
    QWidget *w = openAnn(a);
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("rail-voice")) != nullptr; }));
    click([&] { return named<QWidget>(w, QStringLiteral("rail-voice")); });
    ASSERT_TRUE(roomUntil([&] { return rowTitled(w, QStringLiteral("Hikers")) != nullptr; }));
    click([&]() -> QWidget * { return rowTitled(w, QStringLiteral("Hikers")); });
    ASSERT_TRUE(roomUntil([&] { return a.liveCall() && a.liveCall()->connected; }, 30000));
    ASSERT_TRUE(roomUntil([&] { return named<quorvel::CallDock>(w, QStringLiteral("call-dock")) != nullptr; }));
    auto *dock = named<quorvel::CallDock>(w, QStringLiteral("call-dock"));
    ASSERT_TRUE(roomUntil([&] { return !dock->backdrop().isNull(); }, 5000)) << "nothing drawn behind the bar";
    const double ratio = dock->devicePixelRatioF();
    EXPECT_EQ(dock->backdrop().size(), (QSizeF(dock->size()) * ratio).toSize());

    // A sharp black and white edge under the bar.
    QWidget *under = dock->parentWidget();
    auto *edge = new QWidget(under);
    edge->setAutoFillBackground(true);
    QPalette pal = edge->palette();
    pal.setColor(QPalette::Window, Qt::black);
    edge->setPalette(pal);
    edge->setGeometry(dock->x(), dock->y() - 20, dock->width() / 2, dock->height() + 40);
    edge->show();
    edge->stackUnder(dock);
    ASSERT_TRUE(roomUntil([&] { return dockSteepest(dock->behind()) > 200; }, 5000)) << "the edge is not seen behind the bar";
    const int steepBehind = dockSteepest(dock->behind());
    EXPECT_LT(dockSteepest(dock->backdrop()), steepBehind / 4) << "the page behind is not blurred";
    // The picture at rest: the connecting banner's height eases over 180 ms.
    ASSERT_TRUE(roomUntil([&] {
        auto *banner = named<QWidget>(w, QStringLiteral("connecting-banner"));
        return !banner || !banner->isVisible() || banner->parentWidget()->height() >= banner->height();
    }, 5000));
    stelvane::testing::saveShot(w->grab().toImage(), QStringLiteral("call-dock-blur"), w);
    waitFor(a.leave(), 20000);
}

// Under a window manager: the mini window is 340 × 236 and leaving it gives
// the size back; the stage's full screen is the manager's full screen, and
// Escape leaves it.
TEST_F(CallRootWalk, MiniWindowAndFullScreenUnderAWindowManager)
{
    if (!onX11WithTools())
        GTEST_SKIP() << "needs an X display with a window manager, xprop and xwininfo (run under xvfb-run with openbox)";
    quorvel::Voice &a = ann.start();
    quorvel::Voice &c = cat.start();
    const quorvel::VoiceChannel hikers = quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    QWidget *w = openAnn(a);
    const QSize before = xSize(w);
    waitFor(a.join(hikers), 30000);
    waitFor(c.join(hikers), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(cat.net.id()); }, 30000));
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("call-mini")) != nullptr; }));

    click([&] { return named<QWidget>(w, QStringLiteral("call-mini")); });
    EXPECT_TRUE(roomUntil([&] { return xSize(w) == QSize(340, 236); }, 5000)) << xSize(w).width() << "x" << xSize(w).height();
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("call-mini")) != nullptr; }));
    click([&] { return named<QWidget>(w, QStringLiteral("call-mini")); });
    EXPECT_TRUE(roomUntil([&] { return xSize(w) == before; }, 5000)) << xSize(w).width() << "x" << xSize(w).height();

    // Cat's screen on Ann's stage, full screen and back by Escape.
    waitFor(c.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(roomUntil([&] { return named<QWidget>(w, QStringLiteral("stage-full")) != nullptr; }, 30000));
    EXPECT_FALSE(xFullScreen(w));
    click([&] { return named<QWidget>(w, QStringLiteral("stage-full")); });
    EXPECT_TRUE(roomUntil([&] { return xFullScreen(w); }, 5000));
    // Escape once the full screen's window is in front with the keys on the stage.
    ASSERT_TRUE(roomUntil([&] {
        QWidget *at = QApplication::focusWidget();
        auto *body = named<QWidget>(w, QStringLiteral("stage-body"));
        return at && body && (at == body || body->isAncestorOf(at));
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(roomUntil([&] { return !xFullScreen(w); }, 5000));

    waitFor(a.leave(), 20000);
    waitFor(c.leave(), 20000);
}

} // namespace
} // namespace stelvane::admin
