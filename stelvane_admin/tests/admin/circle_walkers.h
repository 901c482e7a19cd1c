// Three friends' clients on the project's relay on loopback, each with its
// own folder, circles service and client window on a fake frame clock, and
// the small steps the walks through them share.
#pragma once

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_relay/files/files.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin::walk {

using namespace quorvel::relay_testing;

// One person's client: the friends' side on the relay, the circles service
// beside it as the start-up makes it, a phone-link store for the
// conversation list, and the client's window on all of them.
struct Walker {
    explicit Walker(const QString &name) : rc(name) {}
    RelayClient rc;
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> calls = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    quorvel::Moves moves;
    quorvel::BlendKeys blendKeys;
    quorvel::Circles circles;
    quorvel::shell::Keys keys;
    // This client's own space history, in its own folder as on its own
    // computer (the default one is the process's, which every client here
    // would share).
    quorvel::SpaceHistory history;
    // The spaces service as start-up makes it over the network and the
    // circles, when the walk asks for one (startVoice before open).
    std::unique_ptr<quorvel::Voice> voice;
    // The spaces service lists the circles' spaces as the circles hand them
    // over, as start-up wires the two (set before SetUp).
    bool circleSpaces = false;
    // What the walk adds to the space screens' services before the window opens.
    std::function<void(quorvel::hangout_screen::SpaceServices &)> moreSpaces;
    // The files screens' services, as start-up hands them over; none: no files pages.
    std::function<quorvel::FilesScreenServices()> files;
    // What the walk adds to the settings' services before the window opens
    // (the start-up's contributed sections, …); none: the plain settings.
    std::function<void(quorvel::settings_screens::SettingsServices &)> moreSettings;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
    // The spaces service on the client's network, its calls on these
    // devices, as start-up makes it; set the devices before open(), none:
    // no spaces service.
    std::shared_ptr<stelvane::voice::SoundDevices> voiceDevices;
    // The profile the spaces service tells the rooms about (what the user
    // wears); none: nothing (set before open()).
    QPointer<quorvel::Me> me;
    // The plug-ins and the call's add-ons, made by the core over this
    // client's services as start-up makes them (set addons before open();
    // moreCore fills the core's replaceable parts first).
    bool addons = false;
    // The spaces' files store as start-up makes it on the core, with the
    // files pages on it (set before open(), with addons); this computer's
    // file picker then hands over toPick.
    bool filesStore = false;
    QStringList toPick;
    // The engines of the window's players (set before open()); none: the media player's.
    stelvane::voice::video::VideoEngines videos = {};
    std::function<void(ClientCore &)> moreCore;
    // The account's recovery words (set before open()): kept on this
    // client's phone link as making the account keeps them, with the profile
    // over that link, from which start-up hands My files its drive key.
    // None: My files finds no key on this device.
    QStringList accountWords;
    std::unique_ptr<quorvel::Me> ownMe; // the profile over the phone link, with accountWords
    std::unique_ptr<ClientCore> core;
    void makeCore() {
        core = std::make_unique<ClientCore>();
        core->folder = folder.tmp.path();
        core->state = &rc.state;
        core->phone = phone.get();
        core->me = me.data();
        core->net = &rc.net;
        core->voice = voice.get();
        core->circles = &circles;
        if (moreCore)
            moreCore(*core);
        if (filesStore && voice) {
            core->makeFiles(*voice);
            if (!core->platform.pickFiles)
                core->platform.pickFiles = [this](int most) -> QCoro::Task<std::optional<QStringList>> {
                    co_return toPick.mid(0, most);
                };
        }
        core->makePlugins();
        core->makeCallAddons();
    }
    // The call's plug-in entries and lines on the core's registry, as start-up gives them.
    quorvel::CallPluginsDeps callPlugins() const {
        quorvel::CallPluginsDeps plugins;
        if (!core)
            return plugins;
        plugins.registry = core->plugins.get();
        plugins.store = core->pluginStore.get();
        plugins.voice = voice.get();
        plugins.circleOn = [c = &circles](const quorvel::VoiceChannel &channel, const QString &plugin) {
            return c->pluginOnIn(channel, plugin);
        };
        return plugins;
    }

    // The name the person goes by (their username unless one is set).
    QString shown;
    QString shownName() const { return shown.isEmpty() ? rc.me().name : shown; }
    QString id() const { return rc.me().id(); }
    const quorvel::Circle *held(const QString &seed) const { return circles.bySeed(seed); }

    void startCircles() {
        quorvel::CirclesSetup cs;
        cs.net = &rc.net;
        cs.secrets = std::make_shared<quorvel::circle_testing::FolderSecrets>(folder.tmp.path());
        cs.moves = &moves;
        cs.myName = [this] { return shownName(); };
        cs.friendById = circleFriendsOf(rc.list.get());
        if (circleSpaces)
            cs.setCircled = [this](const std::vector<quorvel::VoiceChannel> &list) {
                if (voice)
                    voice->setCircled(list);
            };
        circles.blends()->keys = &blendKeys;
        waitFor(circles.start(&rc.state, std::move(cs)));
    }
    void startVoice() {
        quorvel::VoicePorts ports;
        if (voiceDevices)
            ports.devices = voiceDevices;
        ports.myName = [this] { return shownName(); };
        history.useFolder(folder.tmp.path() + QStringLiteral("/spaces"));
        ports.history = &history;
        voice = std::make_unique<quorvel::Voice>(std::move(ports));
        quorvel::VoicePeople people;
        people.friends = rc.friends.get();
        people.buddies = rc.list.get();
        people.me = me;
        voice->usePeople(people);
        voice->useCircles(&circles);
        waitFor(voice->start(&rc.state, &rc.net, rc.groups.get()));
        if (circleSpaces) {
            std::vector<quorvel::VoiceChannel> all;
            for (const quorvel::Circle &c : circles.circles())
                for (quorvel::VoiceChannel &v : c.channels())
                    all.push_back(std::move(v));
            voice->setCircled(all);
        }
    }
    void open() {
        if (voiceDevices && !voice)
            startVoice();
        waitFor(calls->loadAgain());
        phone = std::make_unique<quorvel::Sms>(calls);
        phone->setStandalone(true);
        if (!accountWords.isEmpty()) {
            waitFor(phone->secretKeep(QStringLiteral("account_words"), accountWords.join(u' ')));
            ownMe = std::make_unique<quorvel::Me>();
            ownMe->phone = phone.get();
            if (!me)
                me = ownMe.get();
        }
        ClientServices services;
        services.phone = phone.get();
        services.circles = &circles;
        services.voice = voice.get();
        services.videos = videos;
        if (addons && voice) {
            makeCore();
            services.sounds = core->sounds.get();
            services.addons = {core->soundboard.get(), core->watch.get(), core->voiceChanger.get(),
                               core->liveChanger.get(), core->music.get()};
            services.plugins = core->plugins.get();
            services.shown = core->shown.get();
            services.pluginStore = core->pluginStore.get();
            if (core->files && !files)
                files = [this] { return filesScreensOf(*core, &rc.state); };
        }
        quorvel::settings_screens::SettingsServices settings;
        settings.state = &rc.state;
        settings.keys = &keys;
        if (moreSettings)
            moreSettings(settings);
        host = std::make_unique<ClientHost>(settings, nullptr, services);
        if (voice)
            host->useVoice(voice.get(), rc.list.get(), callPlugins());
        quorvel::PeopleServices people;
        people.buddies = rc.list.get();
        people.friends = rc.friends.get();
        people.phone = phone.get();
        people.state = &rc.state;
        host->usePeople(people);
        // The blend flow as start-up hands it over; copies go to the clipboard.
        quorvel::hangout_screen::SpaceServices spaces = spaceServices();
        quorvel::blend_invite::BlendServices blends;
        blends.circles = &circles;
        blends.buddies = rc.list.get();
        host->useBlends(spaces, blends, {});
        if (files)
            host->useFiles(files, [profile = me]() -> QCoro::Task<std::optional<QByteArray>> {
                if (!profile)
                    co_return std::nullopt;
                auto asking = profile->mineKey();
                co_return co_await std::move(asking);
            });
        window = host->open();
        window->resize(1100, 760);
    }

    // What the space screens stand on: the circles, the spaces service and
    // what the walk adds.
    quorvel::hangout_screen::SpaceServices spaceServices() {
        quorvel::hangout_screen::SpaceServices spaces;
        spaces.circles = &circles;
        spaces.voice = voice.get();
        spaces.sidePane = startup::shellSidePane();
        if (moreSpaces)
            moreSpaces(spaces);
        return spaces;
    }
    // The screens the console's panes host, on this client's spaces service,
    // as start-up hands them over (startVoice first).
    std::shared_ptr<HostedScreens> consoleScreens() {
        auto screens = std::make_shared<HostedScreens>();
        hostSpaceTabs(*screens, *voice, spaceServices());
        return screens;
    }

    // This device's room on a space of a circle it holds, wired as the spaces
    // service wires its rooms; none when the circle has no such space.
    std::vector<std::unique_ptr<quorvel::HangoutRoom>> rooms;
    quorvel::HangoutRoom *enter(const QString &circle, const QString &space) {
        const quorvel::Circle *c = held(circle);
        const quorvel::CircleSpace *s = c ? c->space(space) : nullptr;
        if (!s)
            return nullptr;
        auto signer = std::make_shared<stelvane::crypto::KeysSigner>(rc.me().keys);
        auto route = std::make_shared<quorvel::HubVoiceRoute>(rc.hub(), signer);
        rooms.push_back(std::make_unique<quorvel::HangoutRoom>(c->channelOf(*s), rc.me().name, route, signer));
        quorvel::HangoutRoom *room = rooms.back().get();
        quorvel::wireSpaceRoom(*room, circles, nullptr);
        quorvel::wireBlendRooms(*circles.blends(), [this](const quorvel::VoiceChannel &ch) -> quorvel::HangoutRoom * {
            for (const auto &r : rooms)
                if (r->channel().seed == ch.seed)
                    return r.get();
            return nullptr;
        });
        waitFor(room->open());
        return room;
    }
    void closeRooms() {
        for (const auto &r : rooms)
            waitFor(r->close());
        rooms.clear();
    }
};

inline bool heardIn(const quorvel::HangoutRoom *room, const QString &text) {
    for (const quorvel::HangoutMessage &m : room->messages())
        if (m.text == text)
            return true;
    return false;
}

// Frames on the fake clock while the relay's sockets are served, until
// pred holds or 20 s of real time have gone.
inline bool walkUntil(stelvane::FakeClock &clock, const std::function<bool()> &pred) {
    // The fake clock keeps step with real time: the network's waits see the
    // relay's answers in time.
    QElapsedTimer real;
    real.start();
    qint64 shown = 0;
    while (!pred() && real.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (real.elapsed() - shown >= 16) {
            clock.advance(real.elapsed() - shown);
            shown = real.elapsed();
            stelvane::view::pumpFrames();
        }
    }
    return pred();
}

// Frames in step with real time for ms: true when pred never held.
inline bool staysFalseWalking(stelvane::FakeClock &clock, const std::function<bool()> &pred, qint64 ms) {
    QElapsedTimer real;
    real.start();
    qint64 shown = 0;
    while (real.elapsed() < ms) {
        if (pred())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (real.elapsed() - shown >= 16) {
            clock.advance(real.elapsed() - shown);
            shown = real.elapsed();
            stelvane::view::pumpFrames();
        }
    }
    return !pred();
}

// Twenty frames, the sockets served between them.
inline void settle(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The shown row of an open call menu whose title starts with title.
inline brisomar::CallMenuRow *callMenuRowIn(QWidget *window, const QString &title) {
    for (auto *row : window->findChildren<brisomar::CallMenuRow *>())
        if (row->isVisibleTo(window) && row->title().startsWith(title))
            return row;
    return nullptr;
}
inline QStringList callMenuTitlesIn(QWidget *window) {
    QStringList out;
    for (auto *row : window->findChildren<brisomar::CallMenuRow *>())
        if (row->isVisibleTo(window))
            out << row->title();
    return out;
}
inline QString toastIn(QWidget *window) {
    QString text;
    for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
        if (t->message())
            text = t->message()->text();
    return text;
}

inline quorvel::kit::ChoiceSheet *sheetIn(QWidget *window) {
    quorvel::kit::ChoiceSheet *found = nullptr;
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisibleTo(window))
            found = sheet;
    return found;
}

// Chooses the row of the open sheet whose label starts with label.
inline bool chooseIn(QWidget *window, const QString &label) {
    quorvel::kit::ChoiceSheet *sheet = sheetIn(window);
    if (!sheet)
        return false;
    const auto rows = sheet->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->semanticLabel().startsWith(label)) {
            sheet->choose(i);
            return true;
        }
    return false;
}

// The circle menu from the open circle's title, then its "Members".
inline bool openMembers(QWidget *window, stelvane::FakeClock &clock) {
    auto *title = window->findChild<quorvel::CircleTitle *>();
    if (!title)
        return false;
    title->pressable()->activate();
    settle(clock);
    if (!chooseIn(window, QStringLiteral("Members")))
        return false;
    settle(clock);
    // The drawer, or in the shell the list beside the circle.
    return window->findChild<quorvel::MembersDrawer *>() != nullptr ||
           window->findChild<quorvel::CircleMembersList *>() != nullptr;
}

inline QStringList memberRowsIn(QWidget *window) {
    QStringList out;
    QWidget *shown = window->findChild<quorvel::MembersDrawer *>();
    if (!shown)
        shown = window->findChild<quorvel::CircleMembersList *>();
    if (shown)
        for (auto *row : shown->findChildren<quorvel::CircleMemberRow *>())
            out << row->person().id;
    return out;
}

// "grouping: space, space" for each section of the open circle screen.
inline QStringList sectionsIn(QWidget *window) {
    QStringList out;
    auto *screen = window->findChild<quorvel::CircleScreen *>();
    if (!screen || !screen->view())
        return out;
    for (const auto &section : screen->view()->sections()) {
        QStringList names;
        for (const auto &s : section.spaces)
            names << s.space.name;
        out << section.grouping.value_or(QString()) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return out;
}

// The shown widget named key (a rebuilt part keeps its old one a while).
inline QWidget *shownIn(QWidget *window, const QString &key) {
    for (QWidget *w : window->findChildren<QWidget *>(key))
        if (w->isVisibleTo(window))
            return w;
    return nullptr;
}

// Clicks the pressable part of the shown widget named key, in its middle.
inline bool pressIn(QWidget *window, stelvane::FakeClock &clock, const QString &key) {
    QWidget *w = nullptr;
    if (!walkUntil(clock, [&] { return (w = shownIn(window, key)) != nullptr; }))
        return false;
    if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle(clock);
    return true;
}

// Whether the open sheet shows title.
inline bool sheetTitled(QWidget *window, const QString &title) {
    quorvel::kit::ChoiceSheet *sheet = sheetIn(window);
    if (!sheet)
        return false;
    for (auto *l : sheet->findChildren<QLabel *>())
        if (l->text() == title)
            return true;
    return false;
}

// The shown row of the open circle screen for the space named name.
inline quorvel::CircleSpaceRow *spaceRowIn(QWidget *window, const QString &name) {
    for (auto *row : window->findChildren<quorvel::CircleSpaceRow *>())
        if (row->isVisibleTo(window) && row->view().space.name == name)
            return row;
    return nullptr;
}

// What zbarimg reads off a widget drawn at 4x on white; empty without it.
inline QString qrTextOf(QWidget *code) {
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty() || !code)
        return {};
    QImage shot(code->size() * 4, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(4);
    shot.fill(Qt::white);
    code->render(&shot);
    QTemporaryDir dir;
    if (!shot.save(dir.filePath(QStringLiteral("qr.png"))))
        return {};
    QProcess read;
    read.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(QStringLiteral("qr.png"))});
    read.waitForFinished(20000);
    return QString::fromUtf8(read.readAllStandardOutput()).trimmed();
}

// The shown chat of the space named space in window, when one stands there.
inline quorvel::hangout_screen::HangoutChat *chatIn(QWidget *window, const QString &space) {
    for (auto *chat : window->findChildren<quorvel::hangout_screen::HangoutChat *>())
        if (chat->isVisibleTo(window) && chat->room() && chat->room()->channel().name == space)
            return chat;
    return nullptr;
}

// The circle opened in the shell, then the row of its space named space
// pressed: the space's chat once it stands, none when it never does.
inline quorvel::hangout_screen::HangoutChat *openSpaceIn(Walker &w, stelvane::FakeClock &clock, const QString &seed,
                                                         const QString &space) {
    w.host->shell()->openCircle(seed);
    quorvel::CircleSpaceRow *row = nullptr;
    if (!walkUntil(clock, [&] { return (row = spaceRowIn(w.window, space)) != nullptr; }))
        return nullptr;
    QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
    if (!press)
        press = row;
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    quorvel::hangout_screen::HangoutChat *chat = nullptr;
    walkUntil(clock, [&] { return (chat = chatIn(w.window, space)) != nullptr && chat->composer(); });
    return chat;
}

// The room's message with this text, when it holds one.
inline const quorvel::HangoutMessage *messageIn(const quorvel::HangoutRoom *room, const QString &text) {
    if (room)
        for (const quorvel::HangoutMessage &m : room->messages())
            if (m.text == text)
                return &m;
    return nullptr;
}

// The pointer moved onto a message's row: the chat's hover bar once it shows.
inline QWidget *restOn(quorvel::hangout_screen::HangoutChat *chat, stelvane::FakeClock &clock, const QString &id) {
    QWidget *row = nullptr;
    if (!walkUntil(clock, [&] { return (row = chat->rowOf(id)) && row->isVisible(); }))
        return nullptr;
    // Onto the words, not the row: the chat hears the move through them.
    QWidget *deep = row->childAt(row->rect().center());
    QWidget *under = deep ? deep : row;
    const QPointF at(under->rect().center());
    QMouseEvent move(QEvent::MouseMove, at, under->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier,
                     QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(under, &move);
    if (!walkUntil(clock, [&] { return chat->hoverLayer()->barShown() && chat->hoverLayer()->key() == id; }))
        return nullptr;
    return chat->hoverLayer()->bar();
}

// Clicks the hover bar's button labelled label over a message's row.
inline bool pressOnBar(quorvel::hangout_screen::HangoutChat *chat, stelvane::FakeClock &clock, const QString &id,
                       const QString &label) {
    QWidget *bar = restOn(chat, clock, id);
    if (!bar)
        return false;
    for (auto *b : bar->findChildren<brisomar::BrisomarPressable *>())
        if (b->property("label").toString() == label) {
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            settle(clock);
            return true;
        }
    return false;
}

// Chooses the entry named entry of the sheet that opened in window; no
// frames run after.
inline bool chooseInMenu(QWidget *window, stelvane::FakeClock &clock, const QString &entry) {
    if (!walkUntil(clock, [&] { return sheetIn(window) != nullptr; }))
        return false;
    return chooseIn(window, entry);
}

// Types text into the composer's field as a keyboard does; an emoji comes
// as an input method's commit, as the system's emoji panel sends it.
inline void typeInto(QPlainTextEdit *field, const QString &text) {
    field->setFocus();
    QString plain;
    const auto flush = [&] {
        if (!plain.isEmpty())
            QTest::keyClicks(field, plain);
        plain.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            flush();
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, 2));
            QApplication::sendEvent(field, &commit);
            ++i;
            continue;
        }
        plain += text[i];
    }
    flush();
}

class ThreeWalkers : public ::testing::Test {
protected:
    // voices: each client also runs the spaces service, as start-up does.
    explicit ThreeWalkers(bool voices = false) : withVoice(voices) {}
    void SetUp() override {
        ASSERT_TRUE(relay.start(relayOptions));
        if (relayFiles) {
            relayFilesDir = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(relayFilesDir->isValid());
            filesService = std::make_unique<quorvel::relay::Files>(quorvel::relay::FilesConfig{},
                                                                   relayFilesDir->filePath(QStringLiteral("files")), nullptr);
            waitFor(filesService->start());
            relay.listener->serveFiles(filesService.get());
        }
        introduce({&owner.rc, &admin.rc, &member.rc});
        for (Walker *w : {&owner, &admin, &member})
            w->rc.start(relay.url);
        ASSERT_TRUE(soon([&] { return owner.rc.hub()->signedIn() && admin.rc.hub()->signedIn() && member.rc.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(owner.rc, admin.rc));
        ASSERT_TRUE(befriend(owner.rc, member.rc));
        for (Walker *w : {&owner, &admin, &member}) {
            waitFor(w->rc.friends->refresh());
            waitFor(w->rc.net.refresh());
            w->startCircles();
        }
        // The windows' frames on a fake clock from here on, as the relay's
        // lookups ran on the real one.
        shot = std::make_unique<client_gallery::ClientShot>(client_gallery::ClientShotLook{"light", 1, 100, {1100, 760}});
        shot->clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
        for (Walker *w : {&owner, &admin, &member}) {
            if (withVoice)
                w->startVoice();
            w->open();
        }
    }
    // "Tea club" made by the owner and joined from its link by the admin and
    // the member, until each holds it signed and the owner knows they
    // joined; its seed, empty (with a failure) if not.
    QString teaClubByLink() {
        const auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
        if (!made) {
            ADD_FAILURE() << "Tea club was not made";
            return {};
        }
        const QString seed = made->seed;
        for (Walker *w : {&admin, &member})
            if (!w->circles.joinLink(made->link())) {
                ADD_FAILURE() << "no join by link";
                return {};
            }
        const bool joined = walkUntil(shot->clock, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (Walker *w : {&admin, &member})
                if (!w->held(seed) || !w->held(seed)->manifest.isSigned() || !owner.circles.lastJoinOf(seed, w->id()))
                    return false;
            return true;
        });
        if (!joined) {
            ADD_FAILURE() << "the others never held Tea club";
            return {};
        }
        return seed;
    }
    void TearDown() override {
        for (Walker *w : {&owner, &admin, &member})
            if (w->voice && w->voice->liveCall())
                waitFor(w->voice->leave(), 20000);
        for (Walker *w : {&owner, &admin, &member})
            w->closeRooms();
        for (Walker *w : {&owner, &admin, &member}) {
            delete w->window;
            w->host.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Walker *w : {&owner, &admin, &member})
            w->core.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Walker *w : {&owner, &admin, &member})
            w->voice.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Walker *w : {&owner, &admin, &member})
            if (w->rc.started)
                waitFor(w->rc.net.shutdown());
        if (filesService)
            filesService->stop();
        relay.stop();
    }
    std::unique_ptr<client_gallery::ClientShot> shot;
    LoopbackRelay relay;
    // The relay's own options (its TURN servers, …), set before SetUp.
    quorvel::relay::HubOptions relayOptions;
    // The relay's file service on its port, as the hosted relay runs it
    // (set before SetUp).
    bool relayFiles = false;
    std::unique_ptr<QTemporaryDir> relayFilesDir;
    std::unique_ptr<quorvel::relay::Files> filesService;
    Walker owner{QStringLiteral("olive")};
    Walker admin{QStringLiteral("ada")};
    Walker member{QStringLiteral("mo")};
    bool withVoice = false;
};

} // namespace stelvane::admin::walk
