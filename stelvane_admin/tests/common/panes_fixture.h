#pragma once

#include "stelvane_view/navigator.h"

// A console world in memory for the panes' tests and gallery: two circles
// with spaces, members, admins and bans; an own space; SDK spaces kept in a
// temporary folder; rooms behind fake holds. Its sources and screens read
// it, for the panes and the home made on them.

#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_admin/tests/common/circle_fixture.h"
#include "stelvane_admin/tests/common/fake_room.h"
#include "stelvane_admin/tests/common/signed_in_profile.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace stelvane::admin::testing {

struct PanesWorld {
    PaneAccount me, ann, bob, cyd, dee;
    std::vector<quorvel::Circle> circles;
    std::map<QString, std::vector<quorvel::CirclePerson>> people; // by seed
    std::map<QString, int> present;                                 // by seed; absent: room not open
    std::optional<QString> signedIn;
    quorvel::VoiceChannel own;
    std::shared_ptr<FakeHolds> holds = std::make_shared<FakeHolds>();
    AdminSources sources;
    std::shared_ptr<HostedScreens> screens = std::make_shared<HostedScreens>();
    std::vector<std::unique_ptr<FakeSpaceRoom>> rooms;
    // The way out the SDK spaces' relay connections dial through.
    quorvel::Tunnel way;
    QTemporaryDir dir;
    // The world's own SDK list, kept in the temporary folder.
    SdkSpaces sdk;

    PanesWorld() {
        signedIn = me.id();
        circles = {
            CircleMaker{"Tea club", &me, {{"Lobby", quorvel::SpaceKind::Voice}, {"Recipes", quorvel::SpaceKind::Text}},
                        {ann.id()}, {dee.id()}}
                .make(),
            CircleMaker{"Chess", &cyd, {{"Board", quorvel::SpaceKind::Open}}, {me.id()}, {dee.id(), bob.id()}}.make(),
        };
        people[circles[0].seed] = {{me.id(), "Me", true, false, std::nullopt, true, true},
                                   {ann.id(), "Ann", false, true, std::nullopt, true, false},
                                   {bob.id(), "Bob", false, false, QString("Baker"), false, false}};
        people[circles[1].seed] = {{cyd.id(), "Cyd", true, false, std::nullopt, false, false},
                                   {me.id(), "Me", false, true, std::nullopt, true, true},
                                   {bob.id(), "Bob", false, false, std::nullopt, true, false}};
        present[circles[0].seed] = 3;
        own = quorvel::VoiceChannel::make("Garden", quorvel::SpaceKind::Text, me.key());
        own.mine = true;
        for (const quorvel::VoiceChannel &v : circles[0].channels())
            addRoom(v);
        addRoom(own);
        install();
        sdk.useWayOut(&way);
        stelvane::testing::waitFor(sdk.load(std::make_shared<FileSdkKeep>(dir.filePath("sdk-spaces.json"))));
    }
    ~PanesWorld() { sdk.useWayOut(nullptr); }

    // What a home on this world is given.
    // The profile the home's account card names.
    SignedInProfile profile;
    AdminHomeServices home() { return {sources, screens, &profile.me, {}, &sdk}; }

    FakeSpaceRoom *addRoom(const quorvel::VoiceChannel &v) {
        rooms.push_back(std::make_unique<FakeSpaceRoom>(v));
        holds->rooms[v.seed] = rooms.back().get();
        return rooms.back().get();
    }
    FakeSpaceRoom *roomOf(const QString &seed) {
        for (auto &r : rooms)
            if (r->space().seed == seed)
                return r.get();
        return nullptr;
    }

    void install() {
        AdminSources s;
        s.circles = [this] { return circles; };
        s.canEdit = [this](const quorvel::Circle &c) { return signedIn && c.manifest.canSign(*signedIn); };
        s.can = [](const quorvel::Circle &, quorvel::CirclePerm) { return false; };
        s.seenIn = [](const quorvel::Circle &) { return std::map<QString, QString>{}; };
        s.people = [this](const quorvel::Circle &c) { return people[c.seed]; };
        s.me = [this] { return signedIn; };
        s.spaces = [this] { return std::vector<quorvel::VoiceChannel>{own}; };
        s.presentCount = [this](const quorvel::Circle &c) -> std::optional<int> {
            auto it = present.find(c.seed);
            if (it == present.end())
                return std::nullopt;
            return it->second;
        };
        sources = std::move(s);
        screens->holds = holds;
    }

    // Two SDK spaces kept in the temporary folder; the first on a named relay.
    void keepSdkSpaces() {
        for (const QString &relay : {QStringLiteral("relay.example.org"), QString()}) {
            auto [key, link] = makeSdkSpace(relay.isEmpty() ? "Shop chat" : "Help desk", relay);
            stelvane::testing::waitFor(sdk.add(link, key, "Team", {}));
        }
    }
};

} // namespace stelvane::admin::testing

#include "stelvane_admin/admin_look.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace stelvane::admin::testing {

// A window in the console's look (or the client's light one) with toasts
// and an optional text scale, holding one pane.
class PanesWindow {
public:
    explicit PanesWindow(bool console = true, double ratio = 1, double textScale = 1, QSize size = {1280, 720}) {
        view.pixelRatio = ratio;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        brisomar::TokenAttrs attrs = console ? adminAttrs(nullptr)
                                             : brisomar::TokenAttrs{{"theme", "light"}, {"platform", "desktop"}};
        theme = new brisomar::BrisomarTheme(installAdminLook(brisomar::shippedSheet()), attrs, {}, &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        host = new QWidget;
        column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        auto *scale = new stelvane::view::Scope<quorvel::TextScaler>(quorvel::TextScaler::scaledBy({}, textScale));
        scale->setContent(host);
        // The root navigator: choice sheets open over it, as in the console.
        auto *nav = new stelvane::view::Navigator(scale);
        toasts = new brisomar::BrisomarToastProvider(nav);
        theme->setContent(toasts);
        window.resize(size);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, theme->tokens()->color("brisomar-bg"));
        pal.setColor(QPalette::WindowText, theme->tokens()->color("brisomar-text"));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
    }
    ~PanesWindow() { brisomar::BrisomarTheme::setViewDataSource({}); }

    template <typename W>
    W *put(W *pane) {
        column->addWidget(pane, 1);
        return pane;
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    // Frames run, posted events handled and the parts a rebuild let go deleted.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString lastToast() const {
        auto c = toasts->current();
        return c ? c->message : QString();
    }
    QImage shot() {
        settle();
        QImage img(window.size() * view.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(view.pixelRatio);
        img.fill(theme->tokens()->color("brisomar-bg"));
        QPainter p(&img);
        window.render(&p);
        return img;
    }

    brisomar::ViewData view;
    QWidget window;
    brisomar::BrisomarTheme *theme;
    brisomar::BrisomarToastProvider *toasts;
    QWidget *host;
    QVBoxLayout *column;
};

} // namespace stelvane::admin::testing
