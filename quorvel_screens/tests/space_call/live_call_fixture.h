#pragma once

// One client on a loopback relay with the engine on the test devices, its
// spaces service started and ready to join, for call page tests and galleries;
// and a plug-in that puts an entry in the call's menu, an action in a space's
// header while the user is in its call, and a line over the call.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_messaging/plugins/plugin_types.h"
#include "quorvel_messaging/tests/spaces/lone_ports.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/element.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <memory>

namespace quorvel::space_call_testing {

using stelvane::testing::waitFor;

class LiveCall : public spaces_testing::SpaceRoomRelay {
public:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        net.connect(url);
        VoicePorts p = spaces_testing::lonePorts(net, history);
        p.capture = [](const QString &, const stelvane::Json &) {};
        p.mayTalk = [](const VoiceChannel &) { return true; };
        p.outOfBlend = [](const QString &) { return false; };
        p.adminsOnlyJoin = [](const VoiceChannel &) { return std::optional<stelvane::Json>(); };
        p.putOutOf = [](const VoiceChannel &, const QString &) { return false; };
        p.directWith = [](const QString &) { return true; };
        p.pushToTalk = [] { return false; };
        p.devices = tones.devices;
        voice = std::make_unique<Voice>(p);
        waitFor(voice->start(&settings));
    }

    SpaceCallServices services() {
        SpaceCallServices s;
        s.voice = voice.get();
        s.banners = &place;
        s.recorder = &recorder;
        return s;
    }

    call_testing::ToneDevicesScope tones;
    spaces_testing::RoomClient net{QStringLiteral("Ann")};
    AppState settings;
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
    CallRecorder recorder;
    CallBannerPlace place;
    const VoiceChannel hall = VoiceChannel::make("Hall", SpaceKind(SpaceKind::Voice), {});
};

// A square picture, its top half one colour and its bottom half another,
// as base64 PNG text the way a profile carries it.
inline QString twoTonePicture(QColor top, QColor bottom, int side = 64) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(top);
    QPainter p(&image);
    p.fillRect(0, side / 2, side, side - side / 2, bottom);
    p.end();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Where faces come from: peers' pictures as the space's store keeps them,
// and the user's own through a profile with its store.
struct FaceSources {
    FaceSources() { me.start(&meStore, nullptr, [] { return nullptr; }, [](bool) {}); }
    hangout_screen::PictureSources sources() {
        hangout_screen::PictureSources s;
        s.pictures = &pictures;
        s.me = &me;
        return s;
    }
    void mine(const QString &picture) { me.setPicture(ProfilePicture{picture, picture, picture}); }

    ProfilePictures pictures;
    MemoryMeStore meStore;
    Me me;
};

// A plug-in with a call entry, a header action while in the space's call,
// and a line over the call.
inline std::shared_ptr<plugin_tests::MadePlugin> bellPlugin(QPointer<QWidget> *ranAt) {
    auto bell = std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("bell"), true);
    auto ring = [ranAt](PluginHost *host) -> QCoro::Task<void> {
        *ranAt = qobject_cast<QWidget *>(host->context());
        host->say(QStringLiteral("Rung"));
        co_return;
    };
    bell->fills << SlotFill::fillCall(QStringLiteral("call.controls"), [ring](const CallPlace &, const PluginPrefs &) {
        return QList<PluginAction>{{QStringLiteral("Ring the bell"), QStringLiteral("bell"), ring, true}};
    });
    bell->fills << SlotFill::fillSpace(QStringLiteral("space.header"), [ring](const SpacePlace &at, const PluginPrefs &) {
        if (!at.canCall || !at.inCall)
            return QList<PluginAction>{};
        return QList<PluginAction>{{QStringLiteral("Bell"), QStringLiteral("bell"), ring}};
    });
    bell->viewList << ViewFill::at<CallPlace>(QStringLiteral("call.banner"), [](QWidget *, const CallPlace &, const PluginPrefs &) {
        return PluginViews{stelvane::view::widget<QLabel>(QStringLiteral("bell-line"), [](QLabel &l) {
            // The plug-in's own look.
            l.setText(QStringLiteral("🔔 The bell rings"));
            l.setMargin(12);
            l.setStyleSheet(QStringLiteral("background:#2b2f6b;color:white"));
        })};
    });
    return bell;
}

} // namespace quorvel::space_call_testing
