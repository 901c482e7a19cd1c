// Ann's client window as the start-up wires it, on the project's relay on
// loopback, at the voice place: the list of her own spaces, and a group
// call where another member shares a screen with its sound, staged with
// the screen's loudness; the sheet of her own entry in the call.

#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/page_text.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "quorvel_messaging/spaces/hangout_room.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// Each test gets its own relay, Ann's client with one group, Hikers, a friend Cy with a picture,
// and an open window. Tests then go to the voice place, join the group's call and edit the session
// directly: members, flags and sound levels are written into it as if others had sent them. Direct
// edits to members and flags are announced by emitting changed() by hand. The pages answer through
// the event loop, so results are polled with roomUntil rather than read at once.
class VoicePlaceRoot : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    // The base set-up comes first because Ann connects to the relay's url. Services are handed on
    // as raw pointers to members of this class, so whatever is wired here must outlive the window;
    // TearDown keeps that order.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        quorvel::SpaceGroup hikers;
        hikers.id = QStringLiteral("g-hikers");
        hikers.name = QStringLiteral("Hikers");
        ann.groups = {hikers};
        ann.net.connect(url);
        quorvel::Voice &voice = ann.start();
        // As the core has the screens' sound follow the live call.
        sound = std::make_unique<quorvel::ScreenSound>([this] { return &ann.settings; });
        // The follower is kept by the voice, which lives in ann and so outlasts sound: TearDown
        // resets sound while ann still stands. The weak pointer turns a call change that comes
        // after that into nothing instead of a use of a destroyed object.
        voice.addCallFollower([held = QPointer<quorvel::ScreenSound>(sound.get())](quorvel::VoiceSession *call) {
            if (held)
                held->followSession(call);
        });
        ClientServices services;
        services.voice = &voice;
        services.screenSound = sound.get();
        host = std::make_unique<ClientHost>(&ann.settings, &keys, nullptr, services);
        host->useVoice(&voice);
        quorvel::hangout_screen::SpaceServices spaces; // the space pages, as start-up gives them
        spaces.voice = &voice;
        // Her friend Cy, with a plain red picture.
        quorvel::friends_testing::TestAccount cyAccount{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("cy")};
        // Cy is not added through the list's own methods. Her record is written into the port as
        // the text of a JSON array before load() runs, so the list reads her as a friend saved
        // earlier, picture included.
        auto port = std::make_shared<quorvel::friends_testing::FakeBuddiesPort>(
            quorvel::friends_testing::TestAccount{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("ann")});
        quorvel::Buddy cy;
        cy.username = QStringLiteral("cy");
        cy.name = QStringLiteral("Cy");
        cy.id = cyAccount.id();
        cy.key = cyAccount.key();
        cy.picture = redPicture();
        stelvane::Json records = stelvane::Json::array();
        records.push_back(cy.toJson());
        port->stored = QString::fromStdString(records.dump());
        friendsList = std::make_unique<quorvel::Buddies>(port);
        friendsList->ownNetwork = [] { return true; };
        waitFor(friendsList->load());
        // The pages get a bare pointer to the friends list, which is why friendsList is released
        // only after the window and the host are gone.
        spaces.pictures.buddies = friendsList.get();
        host->useBlends(spaces, {}, {});
        window = host->open();
        // The roomy size most tests start from. Those about narrow or crowded layouts shrink the
        // window themselves, and the dock's test comes back to exactly this size.
        window->resize(1100, 720);
        window->show();
    }
    // Users go before what they use: the window, then the host that made it, then the sound and
    // the friends list they point to, and the relay last. Posted deferred deletions are flushed by
    // hand after the window, since no event loop is sure to run before the services go, and a
    // widget deleted later could still reach them.
    void TearDown() override {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.reset();
        sound.reset();
        friendsList.reset();
        SpaceRoomRelay::TearDown();
    }
    // Looked up anew on every call and null while no voice page shows, so callers can poll it and
    // need not keep a pointer to a page that may be replaced. Hidden pages are passed over.
    quorvel::VoiceScreen *shownVoicePage() const {
        for (auto *page : window->findChildren<quorvel::VoiceScreen *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }
    // Null until a stage is visible. A stage that exists but is hidden does not count, so waiting
    // on this waits for the screen to be really shown.
    quorvel::ScreenStage *shownStage() const {
        for (auto *stage : window->findChildren<quorvel::ScreenStage *>())
            if (stage->isVisible())
                return stage;
        return nullptr;
    }
    // Bob in the call as his state would tell it, sharing a screen or not.
    static void bobIn(quorvel::VoiceSession &call, bool sharing) {
        // Only the member list changes here. The caller emits changed() afterwards, which lets it
        // set more state first and have the pages see it all at once. Nothing checks for a Bob
        // already present, so a second call would add a second entry under the same id.
        quorvel::VoiceMember bob;
        bob.name = QStringLiteral("Bob");
        bob.video = sharing;
        bob.screen = sharing;
        call.members.emplace_back(QStringLiteral("bob"), bob);
    }
    // Gives the picture in the form a friend's record carries it, base64 text of an image file.
    // PNG is lossless, so the colour is still exactly (255, 0, 0) when decoded and a test can look
    // for red on the drawn face.
    static QString redPicture() {
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        red.save(&out, "PNG");
        return QString::fromLatin1(png.toBase64());
    }
    // Tiles are named after the id under which the person stands in the call, so Bob is
    // "call-tile-bob"; Ann's own is found under "me". The visible one is taken, or null if there
    // is none yet, which makes this fit for polling.
    quorvel::PersonTile *shownTile(const QString &id) const {
        for (auto *t : window->findChildren<quorvel::PersonTile *>(QStringLiteral("call-tile-") + id))
            if (t->isVisible())
                return t;
        return nullptr;
    }
    // The voice place shown, her call in Hikers joined and Bob in it.
    QPointer<quorvel::VoiceSession> joinedWithBob() {
        // Null comes back if the voice page never shows, or if joining leaves no live call or one
        // without media. It cannot stop the test itself, so each caller asserts on the result
        // before going on.
        quorvel::Voice &voice = *ann.voice;
        host->shell()->go(QStringLiteral("voice"));
        if (!roomUntil([&] { return shownVoicePage() != nullptr; }))
            return nullptr;
        // The id must be that of the group given to Ann in SetUp; the channel is built from it
        // here rather than picked from the page.
        waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
        QPointer<quorvel::VoiceSession> call = voice.liveCall();
        // Media is checked too because callers go on to feed sound levels and read the camera
        // through it without asking again.
        if (!call || !call->media)
            return nullptr;
        bobIn(*call, false);
        // Bob was put straight into the list, so nothing has told the pages yet; without this
        // signal his tile would not be waited for in vain only by chance.
        Q_EMIT call->changed();
        return call;
    }
    // Pressed in its middle, as the pointer would.
    static void press(QWidget *w) {
        // A fatal assertion only returns from the function it stands in. For a null widget the
        // click is skipped and the test is marked failed, but the calling test runs on, so callers
        // that need the widget assert on it first.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Must stay declared above ann: members are built in this order, and ann's initialiser takes
    // tones.devices. On the way out ann is destroyed first, while the devices still exist.
    quorvel::call_testing::ToneDevicesScope tones;
    quorvel::call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    std::unique_ptr<quorvel::ScreenSound> sound;
    std::unique_ptr<quorvel::Buddies> friendsList;
    quorvel::shell::Keys keys;
    std::unique_ptr<ClientHost> host;
    // A plain pointer owned by the fixture: host->open() gives it and TearDown deletes it, before
    // the host.
    QWidget *window = nullptr;
};

// Follows one setting from end to end: Bob's state puts his screen on the stage, the stage's sound
// tool opens a strip, and the strip's silence button must reach both the ScreenSound object and
// Ann's saved settings. The pin tool is then toggled both ways on the same stage.
TEST_F(VoicePlaceRoot, AnotherMembersScreenWithSoundOffersItsLoudnessOnTheStage) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    const quorvel::VoiceChannel hikers = quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    waitFor(voice.join(hikers), 30000);
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    // A face key beginning with "call-" is the sign that the page has turned from the list of
    // spaces to the call. The page is fetched twice in the condition because it may be null while
    // the faces change.
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));

    // Bob's state says he shares his screen, with its sound.
    bobIn(*call, true);
    // Sharing a screen and sending its sound are separate facts: bobIn sets the first on the
    // member, this set holds the ids of those with the second. Both are in place before the one
    // signal, so the pages never see the share without its sound.
    call->screenSoundPeople.insert(QStringLiteral("bob"));
    Q_EMIT call->changed();

    ASSERT_TRUE(roomUntil([&] { return shownStage() != nullptr; })) << "the sharer's screen goes on stage by itself";
    // Held weakly because the stage belongs to the page and may be taken down while events run;
    // the polls below test it before every use.
    QPointer<quorvel::ScreenStage> stage = shownStage();
    ASSERT_TRUE(roomUntil([&] { return stage && stage->tool(QStringLiteral("stage-sound")); }))
        << "the stage offers the screen's sound";
    press(stage->tool(QStringLiteral("stage-sound")));
    ASSERT_TRUE(roomUntil([&] {
        QWidget *strip = stage ? stage->findChild<QWidget *>(QStringLiteral("stage-sound-strip")) : nullptr;
        return strip && strip->isVisible();
    }));
    // The silence button is asked for again once the strip is visible, since it is part of the
    // strip and the stage may offer it only then.
    ASSERT_TRUE(roomUntil([&] { return stage && stage->tool(QStringLiteral("stage-sound-mute")); }));
    {
        // The silence button is its white icon alone: nothing of it shows
        // beside the icon, where a round tool would have its disc.
        QWidget *mute = stage->tool(QStringLiteral("stage-sound-mute"));
        QImage drawn(mute->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        // Rendering with DrawChildren alone leaves out the widget's window background, so a pixel
        // the button does not paint keeps the white filled in above. The point read is 3 pixels
        // from the left edge at half height, beside the icon, where a disc would have left its
        // colour.
        mute->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(drawn.pixelColor(3, mute->height() / 2), QColor(Qt::white));
    }
    press(stage->tool(QStringLiteral("stage-sound-mute")));
    // The live volume is waited for first and the saved choice read after it, so both ends of the
    // change are checked: what plays now and what is remembered.
    EXPECT_TRUE(roomUntil([&] { return sound->volume() == 0; }));
    EXPECT_EQ(ann.settings.choice(QStringLiteral("share_volume"), QString()), QStringLiteral("0"));

    // Pinned from the stage, the tool shows the icon set's crossed-out pin;
    // unpinned, the pin again.
    const auto pinTool = [&]() -> QWidget * { return stage ? stage->tool(QStringLiteral("stage-pin")) : nullptr; };
    // The lambda fetches the tool at every use rather than keeping it, so the checks hold even if
    // the stage makes its tools again when the pin changes.
    ASSERT_NE(pinTool(), nullptr);
    EXPECT_EQ(pinTool()->property("iconName").toString(), QStringLiteral("pin"));
    press(pinTool());
    // The accessible name tells that the pin has taken effect. Only then is the icon compared, or
    // the old icon could be read before the stage has answered the press.
    ASSERT_TRUE(roomUntil([&] { return pinTool() && pinTool()->accessibleName() == QStringLiteral("Unpin"); }));
    EXPECT_EQ(pinTool()->property("iconName").toString(), QStringLiteral("pin-off"));
    press(pinTool());
    ASSERT_TRUE(roomUntil([&] { return pinTool() && pinTool()->accessibleName() == QStringLiteral("Pin"); }));
    EXPECT_EQ(pinTool()->property("iconName").toString(), QStringLiteral("pin"));

    // Leaving is waited for so that the call has ended while the window and services still exist,
    // before TearDown starts on them.
    waitFor(voice.leave(), 10000);
}

// Cy's entry in the call carries no picture of its own. It has to come from the friends list
// loaded in SetUp, and is looked for in the tile, in the tile after a resize, and at the head of
// the sheet.
TEST_F(VoicePlaceRoot, AFriendsTileAndSheetShowTheirPicture) {
    quorvel::Voice &voice = *ann.voice;
    ann.settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    // Cy, her friend, is in the call as his state tells it.
    quorvel::VoiceMember cy;
    cy.name = QStringLiteral("Cy");
    cy.username = QStringLiteral("cy");
    // The id in the call, "p-cy", is deliberately unlike anything in the friend's record; what the
    // two have in common is the name and the username.
    call->members.emplace_back(QStringLiteral("p-cy"), cy);
    Q_EMIT call->changed();
    quorvel::PersonTile *tile = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        tile = shownTile(QStringLiteral("p-cy"));
        return tile && tile->face() && tile->face()->hasPicture();
    })) << "the tile's face finds the friend's picture";
    // The face's middle is the picture's red.
    const QImage shot = tile->grab().toImage();
    const QRect face = tile->face()->geometry();
    // The grabbed image is in device pixels while the geometry is in logical ones, so the point is
    // scaled: at a ratio of 2, a centre of (50, 40) is read at pixel (100, 80).
    const QColor middle = shot.pixelColor(face.center() * shot.devicePixelRatio());
    // Limits rather than equality leave room for what scaling and smoothing do to the colour, yet
    // still tell a red picture from a grey or pale face.
    EXPECT_GT(middle.red(), 200) << middle.name().toStdString();
    EXPECT_LT(middle.green(), 60) << middle.name().toStdString();
    EXPECT_LT(middle.blue(), 60) << middle.name().toStdString();
    // Grown or shrunk, the face is made again at its new size.
    const double before = tile->face()->avatar()->faceRect().width();
    window->resize(640, 520);
    // The tile is looked up again on each try because the resize may replace it. Any change of
    // width counts, larger or smaller, as the layout decides which way the face goes.
    ASSERT_TRUE(roomUntil([&] {
        tile = shownTile(QStringLiteral("p-cy"));
        return tile && tile->face() && tile->face()->avatar()->faceRect().width() != before;
    }));
    EXPECT_TRUE(tile->face()->hasPicture());

    // His sheet's head wears the same picture.
    press(tile);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    auto *head = sheet->findChild<quorvel::CallFace *>(QStringLiteral("sheet-face"));
    ASSERT_NE(head, nullptr);
    // A picture alone would not prove where it came from; from() shows that the friends list
    // supplied it.
    EXPECT_EQ(head->from(), quorvel::CallFaceFrom::friendList);
    EXPECT_FALSE(head->picture().isEmpty());
    waitFor(voice.leave(), 10000);
}

TEST_F(VoicePlaceRoot, APinnedPersonsSheetOffersUnpinWithThePinStruckThrough) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    // Bob's camera is on: he can be pinned.
    quorvel::VoiceMember bob;
    bob.name = QStringLiteral("Bob");
    bob.video = true;
    call->members.emplace_back(QStringLiteral("bob"), bob);
    Q_EMIT call->changed();
    // Opens Bob's sheet by pressing his tile and returns it once visible, or null if the tile or
    // the sheet never shows. Every sheet in the window is looked at, since one closed earlier may
    // still exist hidden and findChild alone could return that one.
    const auto openSheet = [&]() -> quorvel::kit::ChoiceSheet * {
        quorvel::PersonTile *tile = nullptr;
        if (!roomUntil([&] { return (tile = shownTile(QStringLiteral("bob"))) != nullptr; }))
            return nullptr;
        press(tile);
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        roomUntil([&] {
            sheet = nullptr;
            for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
                if (s->isVisible())
                    sheet = s;
            return sheet != nullptr;
        });
        return sheet;
    };
    // The name "sheet-pin" is accepted on the row itself or on its parent, so the row is found
    // whichever of the two carries it. What is returned is the part to press, and null means the
    // sheet offers no pinning.
    const auto pinRow = [](quorvel::kit::ChoiceSheet *sheet) -> QWidget * {
        for (auto *row : sheet->rows())
            if (row->objectName() == u"sheet-pin" || row->parentWidget()->objectName() == u"sheet-pin")
                return row;
        return nullptr;
    };
    // Collected from the row's parent, because the icon may stand beside the pressable part rather
    // than within it.
    const auto iconsOf = [](QWidget *row) {
        QStringList names;
        for (auto *icon : row->parentWidget()->findChildren<brisomar::AppIcon *>())
            names << icon->icon().nameText();
        return names;
    };
    QPointer<quorvel::kit::ChoiceSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    QWidget *pin = pinRow(sheet);
    // The lambda lists the rows there were. A message streamed into an assertion is evaluated only
    // when it fails, so this costs nothing otherwise.
    ASSERT_NE(pin, nullptr) << [&] {
        QStringList names;
        for (auto *row : sheet->rows())
            names << row->objectName();
        return names.join(u'|').toStdString();
    }();
    EXPECT_TRUE(iconsOf(pin).contains(QStringLiteral("pin"))) << iconsOf(pin).join(u'|').toStdString();
    press(pin);
    // A closed sheet may be hidden or already destroyed. The weak pointer covers both: it reads
    // null once the sheet is gone.
    ASSERT_TRUE(roomUntil([&] { return !sheet || !sheet->isVisible(); })) << "pinning closes the sheet";
    // The sheet is opened a second time so its rows are those made for a pinned Bob. The row is
    // still found as "sheet-pin"; only its icon and words are different.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    QWidget *unpin = pinRow(sheet);
    ASSERT_NE(unpin, nullptr);
    EXPECT_TRUE(iconsOf(unpin).contains(QStringLiteral("pin-off"))) << iconsOf(unpin).join(u'|').toStdString();
    QStringList words;
    for (auto *l : unpin->parentWidget()->findChildren<QLabel *>())
        words << l->text();
    EXPECT_TRUE(words.contains(QStringLiteral("Unpin"))) << words.join(u'|').toStdString();
    waitFor(voice.leave(), 10000);
}

// The light look is set before joining, so a dark page can only come from the call's own ground.
// It is checked twice over, in the tokens the page resolves and in a pixel it really paints.
TEST_F(VoicePlaceRoot, AGroupCallPageStandsOnTheDarkCallGroundUnderALightLook) {
    ann.settings.setTheme(QStringLiteral("light"));
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    quorvel::CallPage *page = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        page = shownVoicePage() ? shownVoicePage()->findChild<quorvel::CallPage *>() : nullptr;
        return page && page->isVisible();
    }));
    // The ground must be the very face the voice page shows, and the call page must sit inside it,
    // or the dark tokens would not reach the page by inheritance.
    auto *ground = qobject_cast<quorvel::CallGround *>(shownVoicePage()->face());
    ASSERT_NE(ground, nullptr) << "the voice place's call page stands on the call ground";
    EXPECT_TRUE(ground->isAncestorOf(page));
    // Its page reads the dark look's ground and ink.
    const brisomar::TokensPtr onPage = brisomar::BrisomarTheme::maybeOf(page);
    ASSERT_TRUE(onPage);
    // Lightness runs from 0 for black to 255 for white, so a value under 80 is clearly dark and a
    // light look's ground would be far above it.
    EXPECT_LT(onPage->color(QStringLiteral("brisomar-bg")).lightness(), 80);
    const QImage shot = page->grab().toImage();
    // Read 4 pixels in from the left at half height, a spot near the page's edge where its ground
    // is expected rather than a tile.
    EXPECT_LT(shot.pixelColor(QPoint(4, shot.height() / 2)).lightness(), 80) << "a dark page under the light look";
    waitFor(voice.leave(), 10000);
}

// The window is narrowed before the call is joined, so the dock's first layout already has to fit;
// growing back afterwards checks that the squeeze is not kept.
TEST_F(VoicePlaceRoot, InANarrowWindowTheDockKeepsInsideTheCallPage) {
    quorvel::Voice &voice = *ann.voice;
    window->resize(300, 640);
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    quorvel::CallDock *dock = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        dock = shownVoicePage() ? shownVoicePage()->findChild<quorvel::CallDock *>(QStringLiteral("call-dock")) : nullptr;
        return dock && dock->isVisible() && dock->button(QStringLiteral("call-leave"));
    }));
    auto *page = shownVoicePage()->findChild<quorvel::CallPage *>();
    ASSERT_NE(page, nullptr);
    const auto inside = [&] {
        // The dock's corner is mapped into the page's coordinates, since the dock need not be a
        // direct child, and its whole rectangle has to lie within the page, not just its left end.
        const QRect bar(dock->mapTo(page, QPoint()), dock->size());
        return page->rect().contains(bar);
    };
    EXPECT_TRUE(roomUntil(inside)) << "the bar runs out of the page: " << dock->width() << " in " << page->width();
    // Every button still shows whole, side by side.
    int right = -1;
    // Starting from -1 lets the first button begin at 0. QRect's right edge is the last pixel
    // inside, so a button at 0 that is 35 wide ends at 34 and the next passes from 35 on. This
    // walk needs buttons() to list them from left to right.
    for (quorvel::CallRoundButton *b : dock->buttons()) {
        const QRect at(b->mapTo(dock, QPoint()), b->size());
        EXPECT_TRUE(dock->rect().contains(at)) << b->objectName().toStdString();
        // Fitting alone could be had by shrinking the buttons to nothing; this keeps them big
        // enough to hit.
        EXPECT_GE(b->width(), 20);
        EXPECT_GT(at.left(), right) << b->objectName().toStdString();
        right = at.right();
    }
    // Wide again, the bar takes its own size back.
    window->resize(1100, 720);
    EXPECT_TRUE(roomUntil([&] { return dock->button(QStringLiteral("call-leave"))->height() == 35; }));
    waitFor(voice.leave(), 10000);
}

TEST_F(VoicePlaceRoot, TheLayoutMenuSaysALongDescriptionOnTwoLines) {
    // A words table whose grid description runs long.
    stelvane::words::setTranslator([](const QString &text) {
        // Only the grid's description is swapped; every other text passes through unchanged, so
        // the names and labels the test looks for stay as they are.
        return text == u"Everyone the same size"
                   ? QStringLiteral("Everyone in the call the same size, in rows and columns that fill the page from the top")
                   : text;
    });
    // Undoes the translator, which is global and would otherwise colour later tests. A shared_ptr
    // given a deleter runs it even for a null pointer, and it does so on every way out, including
    // the early return of a failed assertion.
    const std::shared_ptr<void> back(nullptr, [](void *) { stelvane::words::setTranslator({}); });
    // Larger text makes the long description overflow two lines for certain, so the cut has to
    // happen.
    ann.settings.setTextPercent(150);
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    QWidget *button = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        button = shownVoicePage() ? shownVoicePage()->findChild<QWidget *>(QStringLiteral("call-view")) : nullptr;
        return button && button->isVisible();
    }));
    press(button);
    brisomar::CallMenuRow *grid = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        grid = window->findChild<brisomar::CallMenuRow *>(QStringLiteral("call-view-grid"));
        return grid && grid->isVisible();
    }));
    // These are the lines as the row really draws them, after wrapping and cutting, not the full
    // description. Exactly two are expected, and the size is asserted first because both are
    // indexed below.
    const QStringList lines = grid->subtitleShown();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << "the rest cut with an ellipsis: " << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Everyone in")));
    // The row is tall enough for both.
    auto *list = window->findChild<brisomar::CallMenuRow *>(QStringLiteral("call-view-speaker"));
    ASSERT_NE(list, nullptr);
    // The speaker row keeps its short description and serves as the measure of an ordinary row.
    // The height is polled, as the row may be laid out after it becomes visible.
    EXPECT_TRUE(roomUntil([&] { return grid->height() > list->height(); })) << "two lines take more room than one";
    // Guards against the card staying at a height meant for shorter rows and squeezing or clipping
    // the last ones: it has to be at least as tall as its layout asks for.
    EXPECT_GE(grid->parentWidget()->height(), grid->parentWidget()->sizeHint().height()) << "the card holds every row whole";
    waitFor(voice.leave(), 10000);
}

// Needs no call. A voice space with nobody in it is made first, and its row is found by the room's
// id. The subtitle is where the people are told, so the oneLine flag on it is what keeps a long
// list of names from wrapping.
TEST_F(VoicePlaceRoot, ARowsPeopleStandOnOneLineCutShort) {
    const quorvel::VoiceChannel lounge = waitFor(ann.voice->make(QStringLiteral("Lounge"), quorvel::SpaceKind(quorvel::SpaceKind::Voice)));
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->findChild<quorvel::kit::SettingRow *>(QStringLiteral("voice-row-") + lounge.room()); }));
    quorvel::kit::SettingRow *row = shownVoicePage()->findChild<quorvel::kit::SettingRow *>(QStringLiteral("voice-row-") + lounge.room());
    EXPECT_EQ(row->row().subtitle, QStringLiteral("Nobody here"));
    EXPECT_TRUE(row->row().oneLine);
}

// Ann's own sheet differs from another person's: it has switches for the call's state, and here
// one of them must also say why it cannot be used. Bob's presence and notHeard are both set before
// the single signal.
TEST_F(VoicePlaceRoot, TheSheetOfHerOwnEntryCountsAsTheCallPersonDrawer) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    bobIn(*call, false); // not alone: the people's tiles show
    call->notHeard = true; // her role may not speak here
    Q_EMIT call->changed();
    quorvel::PersonTile *mine = nullptr;
    // The search starts at the shown voice page, not the window, so a tile of hers elsewhere in
    // the window would not be pressed by mistake.
    ASSERT_TRUE(roomUntil([&] {
        mine = nullptr;
        for (auto *t : shownVoicePage()->findChildren<quorvel::PersonTile *>(QStringLiteral("call-tile-me")))
            if (t->isVisible())
                mine = t;
        return mine != nullptr;
    }));
    press(mine);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(sheet->usagePage(), QStringLiteral("drawer/call-person"));
    // Her name over the status line, larger.
    QWidget *head = sheet->findChild<QWidget *>(QStringLiteral("sheet-person"));
    ASSERT_NE(head, nullptr);
    const QList<QLabel *> lines = head->findChildren<QLabel *>();
    // Two labels are needed before indexes 0 and 1 are read. The order of findChildren follows the
    // order of the children, so the name has to be added before the status line.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("You"));
    // QFontInfo gives the size in pixels of the font really used, whether it was set in points or
    // in pixels, so the two labels can be compared directly.
    EXPECT_GT(QFontInfo(lines[0]->font()).pixelSize(), QFontInfo(lines[1]->font()).pixelSize());
    // The mute row says why her microphone stays off.
    QWidget *mute = sheet->findChild<QWidget *>(QStringLiteral("sheet-mute"));
    ASSERT_NE(mute, nullptr);
    QStringList said;
    for (QLabel *l : mute->findChildren<QLabel *>())
        said << l->text();
    EXPECT_TRUE(said.contains(QStringLiteral("You can't unmute in this space."))) << said.join(u'|').toStdString();
    // Mute and Deafen are switch rows showing the call's state.
    const auto switchIn = [&](const QString &label) -> brisomar::BrisomarSwitch * {
        // Searched by accessible name at each use, because the sheet may make its rows again when
        // the call changes and a kept pointer could then dangle.
        for (auto *sw : sheet->findChildren<brisomar::BrisomarSwitch *>())
            if (sw->accessibleName() == label && sw->isVisible())
                return sw;
        return nullptr;
    };
    ASSERT_NE(switchIn(QStringLiteral("Mute")), nullptr);
    // Compared with the session rather than with a fixed value, since the test never sets whether
    // she starts muted.
    EXPECT_EQ(switchIn(QStringLiteral("Mute"))->value(), call->muted);
    ASSERT_NE(switchIn(QStringLiteral("Deafen")), nullptr);
    EXPECT_FALSE(switchIn(QStringLiteral("Deafen"))->value());
    QWidget *deafen = nullptr;
    // The row to press is found through its words: from each row's parent down to a label reading
    // "Deafen". This way the press lands on the row, not on the switch inside it.
    for (auto *row : sheet->rows())
        for (auto *l : row->parentWidget()->findChildren<QLabel *>())
            if (l->text() == u"Deafen")
                deafen = row;
    ASSERT_NE(deafen, nullptr);
    press(deafen);
    // Both ends must agree: the session is deafened and the switch, fetched again from the same
    // sheet, shows it.
    EXPECT_TRUE(roomUntil([&] { return call->deafened && switchIn(QStringLiteral("Deafen")) && switchIn(QStringLiteral("Deafen"))->value(); }))
        << "the sheet stays and its switch turns on";
    waitFor(voice.leave(), 10000);
}

// The small window and forty members make sure that not everybody fits. The last one added is then
// made to talk, which must bring them into the grid without Ann losing her own place.
TEST_F(VoicePlaceRoot, InACrowdedGridWhoeverTalksTakesAPlace) {
    quorvel::Voice &voice = *ann.voice;
    ann.settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    window->resize(480, 460);
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    ASSERT_NE(call->media, nullptr);
    // Forty people, more than the grid holds.
    for (int i = 0; i < 40; ++i) {
        quorvel::VoiceMember m;
        m.name = QStringLiteral("Walker %1").arg(i);
        call->members.emplace_back(QStringLiteral("w%1").arg(i), m);
    }
    Q_EMIT call->changed();
    const auto seated = [&](const QString &id) {
        for (auto *t : window->findChildren<quorvel::PersonTile *>(QStringLiteral("call-tile-") + id))
            if (t->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(roomUntil([&] { return window->findChild<QWidget *>(QStringLiteral("call-more")) != nullptr; })) << "the grid overflows";
    // Has to hold before the talk starts: if w39 already had a place, finding them there
    // afterwards would prove nothing.
    ASSERT_FALSE(seated(QStringLiteral("w39")));
    // The last of them talks.
    call->media->levels().set(stelvane::voice::LevelMap{{QStringLiteral("w39"), 0.5}});
    EXPECT_TRUE(roomUntil([&] { return seated(QStringLiteral("w39")); })) << "heard, they take a place";
    EXPECT_TRUE(seated(QStringLiteral("me")));
    // Heard while muted does not count.
    call->members.back().second.muted = true;
    // The last two entries are w39 and w38. Both are muted, and the pages told, before the next
    // level arrives, so w38 is heard only while already known to be muted.
    call->members[call->members.size() - 2].second.muted = true;
    Q_EMIT call->changed();
    call->media->levels().set(stelvane::voice::LevelMap{{QStringLiteral("w38"), 0.5}});
    // That nothing happens cannot be polled for: a wait for "not seated" would succeed at once.
    // The fixed pause gives the grid time to make the wrong move before it is checked.
    QTest::qWait(200);
    EXPECT_FALSE(seated(QStringLiteral("w38"))) << "a muted person's level is not talk";
    waitFor(voice.leave(), 10000);
}

// The sheet is opened while Bob is in the call and must stay open when he leaves, dropping what
// can no longer be done and saying that he has gone.
TEST_F(VoicePlaceRoot, APersonsSheetFollowsThemOutOfTheCall) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    bobIn(*call, false);
    Q_EMIT call->changed();
    quorvel::PersonTile *his = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        his = nullptr;
        for (auto *t : window->findChildren<quorvel::PersonTile *>(QStringLiteral("call-tile-bob")))
            if (t->isVisible())
                his = t;
        return his != nullptr;
    }));
    press(his);
    // Weak, because closing by itself is one of the things the sheet might do when Bob goes; the
    // later checks would then fail cleanly instead of reading a dead widget.
    QPointer<quorvel::kit::ChoiceSheet> sheet;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    // Read from the sheet anew on each call, since its rows are made again as the call changes.
    const auto labels = [&] {
        QStringList out;
        for (auto *row : sheet->rows())
            out << row->semanticLabel();
        return out;
    };
    EXPECT_TRUE(labels().contains(QStringLiteral("Mute for me"))) << labels().join(u'|').toStdString();
    // The volume stands outside what rows() is asked for here, so it is found by its object name
    // and has to be checked on its own.
    QWidget *hisVolume = sheet->findChild<QWidget *>(QStringLiteral("sheet-volume-row"));
    ASSERT_NE(hisVolume, nullptr);
    EXPECT_TRUE(hisVolume->isVisible());

    // Bob leaves: his sheet keeps only what is left of him.
    call->members.clear();
    Q_EMIT call->changed();
    EXPECT_TRUE(roomUntil([&] { return sheet && !labels().contains(QStringLiteral("Mute for me")); })) << labels().join(u'|').toStdString();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(labels().isEmpty()) << labels().join(u'|').toStdString();
    QWidget *head = sheet->findChild<QWidget *>(QStringLiteral("sheet-person"));
    ASSERT_NE(head, nullptr);
    QStringList said;
    for (QLabel *l : head->findChildren<QLabel *>())
        said << l->text();
    EXPECT_TRUE(said.contains(QStringLiteral("Left the call"))) << said.join(u'|').toStdString();
    QWidget *volume = head->findChild<QWidget *>(QStringLiteral("sheet-volume-row"));
    // The volume row may be gone altogether or merely hidden, and either will do.
    EXPECT_TRUE(!volume || !volume->isVisible()) << "no volume for someone who has left";
    waitFor(voice.leave(), 10000);
}

// Another person's sheet, from the top: muting them for oneself, their
// volume, then copying the name. A change of the call while the volume is
// dragged makes the rows again but keeps the slider, and the drag goes on.
TEST_F(VoicePlaceRoot, ThePersonsVolumeFollowsMuteForMeAndADragLastsThroughChanges) {
    // The order of the rows is checked first, then a drag is held across a rebuild of the sheet.
    // Weak pointers to a row and to the slider tell which of them survived it.
    QPointer<quorvel::VoiceSession> call = joinedWithBob();
    ASSERT_TRUE(call);
    ASSERT_TRUE(roomUntil([&] { return shownTile(QStringLiteral("bob")) != nullptr; }));
    press(shownTile(QStringLiteral("bob")));
    QPointer<quorvel::kit::ChoiceSheet> sheet;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    // Finds a row by its spoken label but returns its parent, which is the whole row and so the
    // right thing to measure.
    const auto rowOf = [&](const QString &label) -> QWidget * {
        for (auto *row : sheet->rows())
            if (row->semanticLabel() == label)
                return row->parentWidget();
        return nullptr;
    };
    // Gives the top and bottom in the sheet's own coordinates, so widgets with different parents
    // can be compared. The bottom is the first pixel past the widget, hence "less than or equal"
    // below: a row from 40 to 80 may be followed by one starting at 80.
    const auto span = [&](QWidget *w) {
        const QPoint at = w->mapTo(sheet, QPoint(0, 0));
        return std::pair<int, int>{at.y(), at.y() + w->height()};
    };
    QPointer<QWidget> mute, volume, copy;
    ASSERT_TRUE(roomUntil([&] {
        mute = rowOf(QStringLiteral("Mute for me"));
        copy = rowOf(QStringLiteral("Copy name"));
        volume = sheet->findChild<QWidget *>(QStringLiteral("sheet-volume-row"));
        return mute && copy && volume && volume->isVisible() && volume->height() > 0;
    }));
    EXPECT_LE(span(mute).second, span(volume).first) << "the volume comes under Mute for me";
    EXPECT_LE(span(volume).second, span(copy).first) << "and above Copy name";

    QPointer<quorvel::VolumeSlider> slider = sheet->findChild<quorvel::VolumeSlider *>(QStringLiteral("sheet-volume"));
    ASSERT_TRUE(slider);
    // The drag's points are fractions of the slider's width, so the layout has to be done before
    // they are worked out.
    ASSERT_TRUE(roomUntil([&] { return slider->width() > 100; }));
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));
    // The call changes mid-drag: the rows are made again.
    QPointer<QWidget> oldCopy = copy;
    Q_EMIT call->changed();
    // The old row's end proves that the rebuild took place. Without it, the slider still being
    // there would say nothing.
    ASSERT_TRUE(roomUntil([&] { return oldCopy.isNull(); })) << "the rows were not made again";
    ASSERT_TRUE(slider) << "the slider went with the old rows";
    QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
    // Let go three quarters along, the volume should be 1.5, as on a scale from 0 to 2: at 150 of
    // 200 pixels, 0.75 times 2. The small tolerance takes up whole-pixel rounding.
    EXPECT_NEAR(ann.voice->volumeOf(QStringLiteral("bob")), 1.5, 0.02);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("sheet-volume-amount"))->text(), QStringLiteral("150%"));
    waitFor(ann.voice->leave(), 10000);
}

// The sheet's head writes the name large and bold, the status small in the
// muted ink and the volume's percentage small and semibold, in the look's sizes.
TEST_F(VoicePlaceRoot, TheSheetsHeadTakesTheLooksSizesAndInks) {
    // The volume is read as well as the styles: nothing has touched Bob's loudness, so it must
    // stand at 100%.
    QPointer<quorvel::VoiceSession> call = joinedWithBob();
    ASSERT_TRUE(call);
    ASSERT_TRUE(roomUntil([&] { return shownTile(QStringLiteral("bob")) != nullptr; }));
    press(shownTile(QStringLiteral("bob")));
    QPointer<quorvel::kit::ChoiceSheet> sheet;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    // Taken from the sheet itself, so the expected sizes and inks belong to the look the sheet is
    // drawn in, whatever the rest of the window uses.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(sheet);
    ASSERT_TRUE(t);
    // One row per label: its object name, the names of the size and ink tokens it should follow,
    // and its weight.
    struct Case {
        const char *key, *size, *ink;
        QFont::Weight weight;
    };
    for (const Case &c : {Case{"sheet-name", "lg", "app-ink", QFont::Bold}, Case{"sheet-status", "sm", "app-ink-3", QFont::Normal},
                          Case{"sheet-volume-amount", "sm", "app-ink", QFont::DemiBold}}) {
        auto *label = sheet->findChild<QLabel *>(QString::fromLatin1(c.key));
        ASSERT_NE(label, nullptr) << c.key;
        // A token's size may have a fraction while a font's pixel size is whole, so it is rounded
        // to the nearest: 13.5 becomes 14.
        EXPECT_EQ(label->font().pixelSize(), int(std::lround(t->fontSize(QString::fromLatin1(c.size))))) << c.key;
        EXPECT_EQ(label->font().weight(), c.weight) << c.key;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), t->color(QString::fromLatin1(c.ink))) << c.key;
    }
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("sheet-volume-amount"))->text(), QStringLiteral("100%"));
    waitFor(ann.voice->leave(), 10000);
}

// The volume slider of another person's sheet shows its ring only when Tab
// brought focus to it, not after a press.
TEST_F(VoicePlaceRoot, TheSheetsVolumeSliderRingsOnlyFromTheKeyboard) {
    // A widget only has focus while its window is active, so without this every hasFocus() below
    // would be false.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPointer<quorvel::VoiceSession> call = joinedWithBob();
    ASSERT_TRUE(call);
    ASSERT_TRUE(roomUntil([&] { return shownTile(QStringLiteral("bob")) != nullptr; }));
    press(shownTile(QStringLiteral("bob")));
    QPointer<quorvel::kit::ChoiceSheet> sheet;
    ASSERT_TRUE(roomUntil([&] {
        sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    auto *slider = sheet->findChild<quorvel::VolumeSlider *>(QStringLiteral("sheet-volume"));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(roomUntil([&] { return slider->isVisible() && slider->width() > 40; }));
    // The press does give the slider focus, which is checked first; a missing ring then means it
    // was held back, not that focus never came.
    press(slider);
    EXPECT_TRUE(slider->hasFocus());
    EXPECT_FALSE(slider->ringShown()) << "a press showed the keys' ring";
    // Away by Tab and back by Shift+Tab.
    QTest::keyClick(slider, Qt::Key_Tab);
    ASSERT_FALSE(slider->hasFocus());
    // The way back is typed into whichever widget Tab reached, so there has to be one.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(slider->hasFocus()) << "Shift+Tab did not come back to the slider";
    // The same widget has focus as after the press, and only the way it came there differs.
    EXPECT_TRUE(slider->ringShown());
    waitFor(ann.voice->leave(), 10000);
}

TEST_F(VoicePlaceRoot, AGroupCallPageSaysWhenTheRelayIsLostOverItsPeople) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    bobIn(*call, false);
    Q_EMIT call->changed();
    quorvel::CallPage *page = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        page = shownVoicePage()->findChild<quorvel::CallPage *>();
        return page && page->isVisible();
    }));
    // Fetched before anything is wrong: the banner belongs to the page at all times and only opens
    // when there is something to wait for.
    quorvel::CallWaitBuilder *banner = page->joinBanner();
    ASSERT_NE(banner, nullptr) << "the call page carries the connecting banner";

    call->relayLost = true;
    Q_EMIT call->changed();
    // A height above 0 is asked for as well as a wait, so the banner has really opened and not
    // just been told to.
    ASSERT_TRUE(roomUntil([&] { return banner->wait().has_value() && banner->height() > 0; }))
        << "the banner says the relay was lost";
    EXPECT_EQ(banner->wait()->detail, QStringLiteral("The relay server was lost"));
    // Polled because the people may move down gradually or a layout pass later than the banner
    // opens.
    ASSERT_TRUE(roomUntil([&] { return page->livePeople()->y() >= banner->geometry().bottom(); }))
        << "the people stand below the banner";
    // The window is 1100 wide here, so this shows that the banner keeps to a limit of its own
    // instead of stretching across the page.
    EXPECT_LE(banner->width(), 620);
    call->relayLost = false;
    Q_EMIT call->changed();
    waitFor(voice.leave(), 10000);
}

// When the call comes back together the banner's "Connected" moment shows
// the icon set's check mark.
TEST_F(VoicePlaceRoot, TheConnectedMomentShowsTheIconSetsCheck) {
    // The check mark is recognised by shape, not by name: the pill is grabbed, the icon set's
    // check is drawn apart at the same size, and the two are compared pixel by pixel.
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    bobIn(*call, false);
    Q_EMIT call->changed();
    quorvel::CallPage *page = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        page = shownVoicePage()->findChild<quorvel::CallPage *>();
        return page && page->isVisible();
    }));
    quorvel::CallWaitBuilder *banner = page->joinBanner();
    ASSERT_NE(banner, nullptr);
    call->relayLost = true;
    Q_EMIT call->changed();
    // The loss has to arrive before it is taken back. Clearing the flag straight away could leave
    // the banner with no wait to come back from, and so no connected moment.
    ASSERT_TRUE(roomUntil([&] { return banner->wait().has_value(); }));
    call->relayLost = false;
    Q_EMIT call->changed();
    quorvel::ConnectingPill *pill = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        pill = banner->findChild<quorvel::ConnectingPill *>(QStringLiteral("call-connected"));
        // A width above 40 means the pill has been laid out, so its size can be used to locate the
        // mark.
        return pill && pill->isVisible() && pill->width() > 40;
    }));
    const QImage shot = pill->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double scale = shot.devicePixelRatio();
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(pill);
    ASSERT_TRUE(tokens);
    // The mark's 16 x 16 box at the pill's start, one space step 3 in.
    const int side = int(std::lround(16 * scale));
    const int left = int(std::lround(tokens->space(3) * scale));
    // The mark is centred from top to bottom: a pill 36 high puts it (36 - 16) / 2 = 10 down, or
    // 20 in an image at twice the scale.
    const int top = int(std::lround((pill->height() - 16) / 2.0 * scale));
    // The pill's own colour, read above the mark at its middle, 4 logical pixels from the top.
    // Every later difference is measured against it, so the test need not know the colours of the
    // look.
    const QColor ground = shot.pixelColor(left + side / 2, int(std::lround(4 * scale)));
    auto away = [&](const QColor &c) {
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
    };
    // The strongest difference found stands for the mark's full ink. If even that is slight, the
    // box is blank and the comparison below would be meaningless.
    int most = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            most = std::max(most, away(shot.pixelColor(left + x, top + y)));
    ASSERT_GT(most, 120) << "no mark in the pill";
    // The icon set's check alone, at the same size and stroke.
    QImage check(side, side, QImage::Format_ARGB32_Premultiplied);
    check.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the image is read.
        // Scaling it first lets the icon be painted in its logical 16 by 16 box while filling the
        // device pixels.
        QPainter p(&check);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        brisomar::planAppIcon(stelvane::icons::lucide::check, Qt::black, 2.6, false, false, false)
            .painter.paint(p, QSizeF(16, 16));
    }
    int both = 0, either = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Half the strongest difference is the line between ink and ground, matching the half
            // alpha used for the icon. With a strongest of 400, a pixel must differ by more than
            // 200, so faint smoothed edges are left out of both shapes alike.
            const bool drawn = away(shot.pixelColor(left + x, top + y)) * 2 > most;
            const bool icon = qAlpha(check.pixel(x, y)) > 128;
            both += drawn && icon;
            either += drawn || icon;
        }
    ASSERT_GT(either, 0);
    // The shared pixels over all pixels in either shape. A perfect match gives 1; 45 shared out of
    // 50 gives 0.9 and just passes. A mark that is shifted, thicker or another shape fails
    // quickly, as it lowers one count and raises the other.
    EXPECT_GE(double(both) / either, 0.9) << both << " of " << either << " pixels shared with the icon";
    waitFor(voice.leave(), 10000);
}

TEST_F(VoicePlaceRoot, TheDocksMiniWindowButtonShowsTheMinimizeIcon) {
    quorvel::Voice &voice = *ann.voice;
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() && shownVoicePage()->faceKey().startsWith(QStringLiteral("call-")); }));
    quorvel::CallDock *dock = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        dock = shownVoicePage()->findChild<quorvel::CallDock *>(QStringLiteral("call-dock"));
        return dock && dock->button(QStringLiteral("call-mini"));
    })) << "calls run on this computer: the dock offers the mini window";
    // The icon is compared by its name in the icon set, so a look-alike drawn another way would
    // not pass.
    EXPECT_EQ(dock->button(QStringLiteral("call-mini"))->icon().nameText(), QStringLiteral("minimize"));
    EXPECT_EQ(dock->button(QStringLiteral("call-mini"))->accessibleName(), QStringLiteral("Mini window"));
    waitFor(voice.leave(), 10000);
}

TEST_F(VoicePlaceRoot, TheMovedCallNoteLeadsWithThePhoneCallIcon) {
    // The move is reported directly, without any call joined or the voice place opened. The note
    // is therefore looked for in the whole window, not in a voice page.
    ann.voice->movedAway().moved(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers")));
    brisomar::BrisomarToast *note = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        note = window->findChild<brisomar::BrisomarToast *>(QStringLiteral("call-moved-note"));
        return note && note->isVisible();
    })) << "the note over every page";
    // The leading widget is cast, so a label or picture of another kind in that place gives null
    // and fails here rather than at the name.
    auto *icon = qobject_cast<brisomar::AppIcon *>(note->leading());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon().nameText(), QStringLiteral("phone-call"));
    EXPECT_TRUE(icon->isVisible());
    EXPECT_LT(icon->geometry().right(), note->message()->geometry().left()) << "before the words";
    ann.voice->movedAway().dismiss();
}

TEST_F(VoicePlaceRoot, TheOverflowTileSaysHowManyMoreInTheAppsWords) {
    // A words table that knows the overflow's words.
    stelvane::words::setTranslator([](const QString &text) {
        // The text is looked up with its {n} still in place and the number filled in afterwards,
        // so the table must match the pattern and keep the mark: 12 hidden people would read "12
        // de plus".
        return text == u"{n} more" ? QStringLiteral("{n} de plus") : text;
    });
    const std::shared_ptr<void> back(nullptr, [](void *) { stelvane::words::setTranslator({}); });
    quorvel::Voice &voice = *ann.voice;
    ann.settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    window->resize(480, 460);
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    for (int i = 0; i < 40; ++i) {
        quorvel::VoiceMember m;
        m.name = QStringLiteral("Walker %1").arg(i);
        call->members.emplace_back(QStringLiteral("w%1").arg(i), m);
    }
    Q_EMIT call->changed();
    QWidget *more = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        more = window->findChild<QWidget *>(QStringLiteral("call-more"));
        return more && more->isVisible();
    }));
    // Only the ending is checked, since the number depends on how many tiles fit.
    EXPECT_TRUE(more->accessibleName().endsWith(QStringLiteral(" de plus"))) << more->accessibleName().toStdString();
    waitFor(voice.leave(), 10000);
}

// Bob talking in the grid: his tile's border is the look's online colour.
TEST_F(VoicePlaceRoot, ATalkingTilesBorderIsTheLooksOnlineColour) {
    quorvel::Voice &voice = *ann.voice;
    ann.settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    QPointer<quorvel::VoiceSession> call = joinedWithBob();
    ASSERT_TRUE(call);
    quorvel::PersonTile *tile = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        tile = nullptr;
        for (auto *t : window->findChildren<quorvel::PersonTile *>(QStringLiteral("call-tile-bob")))
            if (t->isVisible() && t->width() > 40)
                tile = t;
        return tile != nullptr;
    }));
    call->media->levels().set(stelvane::voice::LevelMap{{QStringLiteral("bob"), 0.5}});
    // The colour is read once the tile itself counts him as talking, not merely after the level
    // has been set.
    ASSERT_TRUE(roomUntil([&] { return tile->talking(); }));
    // Resolved from the tile's own tokens, because the call page has a dark look of its own and
    // the window's colour could differ.
    const QColor online = quorvel::kit::app_colors::online(*brisomar::tokensOf(tile));
    const QImage drawn = tile->grab().toImage();
    // The middle of the top edge, one logical pixel down, lies in the border and away from rounded
    // corners. The tolerance of 6 per channel allows for smoothing.
    const QColor edge = drawn.pixelColor(QPoint(drawn.width() / 2, int(1 * drawn.devicePixelRatio())));
    EXPECT_NEAR(edge.red(), online.red(), 6) << edge.name().toStdString() << " for " << online.name().toStdString();
    EXPECT_NEAR(edge.green(), online.green(), 6);
    EXPECT_NEAR(edge.blue(), online.blue(), 6);
    waitFor(voice.leave(), 10000);
}

// The overflow tile of a crowded grid shades under the pointer.
TEST_F(VoicePlaceRoot, TheOverflowTileShadesUnderThePointer) {
    quorvel::Voice &voice = *ann.voice;
    ann.settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    window->resize(480, 460);
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return shownVoicePage() != nullptr; }));
    waitFor(voice.join(quorvel::VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"))), 30000);
    QPointer<quorvel::VoiceSession> call = voice.liveCall();
    ASSERT_TRUE(call);
    for (int i = 0; i < 40; ++i) {
        quorvel::VoiceMember m;
        m.name = QStringLiteral("Walker %1").arg(i);
        call->members.emplace_back(QStringLiteral("w%1").arg(i), m);
    }
    Q_EMIT call->changed();
    QWidget *more = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        more = window->findChild<QWidget *>(QStringLiteral("call-more"));
        return more && more->isVisible();
    }));
    const auto tokens = brisomar::tokensOf(more);
    // Grabs the tile afresh each time and reads a point 6 logical pixels from its left edge at
    // half height, clear of the words in the middle.
    const auto ground = [&] {
        const QImage drawn = more->grab().toImage();
        return drawn.pixelColor(QPoint(int(6 * drawn.devicePixelRatio()), drawn.height() / 2));
    };
    EXPECT_EQ(ground().name().toStdString(), tokens->color(QStringLiteral("app-paper-2")).name().toStdString()) << "at rest";
    // The event is made and delivered by hand, so the result does not depend on where the real
    // pointer is. sendEvent returns only after the tile has handled it, and the next grab paints
    // the new state, so no waiting is needed.
    QEnterEvent enter(QPointF(5, 5), more->mapToGlobal(QPointF(5, 5)), more->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(more, &enter);
    EXPECT_EQ(ground().name().toStdString(), tokens->color(QStringLiteral("app-paper-3")).name().toStdString()) << "under the pointer";
    waitFor(voice.leave(), 10000);
}

// Over her own camera's picture, talking sends the voice ripples past the
// tile's edge (and past a round face's); muted, they fade away.
TEST_F(VoicePlaceRoot, TalkingOverAVideoRipplesPastTheTilesEdge) {
    quorvel::Voice &voice = *ann.voice;
    QPointer<quorvel::VoiceSession> call = joinedWithBob();
    ASSERT_TRUE(call);
    // The ripples are to be seen around a picture, so the camera has to be running first; the
    // stream is checked before any tile is.
    waitFor(call->setVideo(true), 10000);
    ASSERT_TRUE(call->media->camStream());
    for (const char *layout : {"grid", "faces"}) {
        SCOPED_TRACE(layout);
        // Her tone device is heard: muted, she is quiet.
        call->setMuted(true);
        ann.settings.set(QStringLiteral("call_layout"), QString::fromLatin1(layout));
        Q_EMIT call->changed();
        quorvel::PersonTile *tile = nullptr;
        QWidget *halo = nullptr;
        // Her tile, the halo around it and the stream in the tile can each arrive at a different
        // moment after the layout changes, and the measurements need all three.
        ASSERT_TRUE(roomUntil([&] {
            tile = shownTile(QStringLiteral("me"));
            halo = nullptr;
            for (auto *h : window->findChildren<QWidget *>(QStringLiteral("call-halo-me")))
                if (h->isVisible())
                    halo = h;
            return tile && tile->width() > 40 && halo && tile->person().stream;
        }));
        // The band just past the tile (a round face stands 3 px under its cell's top).
        const QRect spot(tile->mapTo(window, QPoint(0, 0)), tile->size());
        // Ten pixels more on each side than the tile, so what is drawn beyond its edge is caught.
        const QRect band = spot.adjusted(-10, -10, 10, 10);
        // Counts differing pixels in the band but skips the tile and one pixel around it, where
        // the moving video would always differ. For a tile of 100 by 80 the band is 120 by 100,
        // and 12000 - 102 * 82 = 3636 pixels are left to compare.
        const auto changedInBand = [&](const QImage &before, const QImage &after) {
            int changed = 0;
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x) {
                    const QPoint at(band.left() + x, band.top() + y);
                    if (spot.adjusted(-1, -1, 1, 1).contains(at))
                        continue;
                    changed += before.pixel(x, y) != after.pixel(x, y);
                }
            return changed;
        };
        const auto grabBand = [&] { return window->grab(band).toImage().convertToFormat(QImage::Format_RGB32); };
        // Quiet, once the page has settled around the tile.
        QImage quiet = grabBand();
        // Grabs are repeated until two in a row agree, and the last one becomes the reference.
        // Starting while the layout is still moving would make that motion look like ripples.
        ASSERT_TRUE(roomUntil([&] {
            QTest::qWait(100);
            const QImage again = grabBand();
            const bool same = changedInBand(quiet, again) == 0;
            quiet = again;
            return same;
        }));
        call->setMuted(false);
        // She is unmuted first, as a level does not count as talk while its owner is muted.
        call->media->levels().set(stelvane::voice::LevelMap{{QStringLiteral("me"), 0.6}});
        EXPECT_TRUE(roomUntil([&] {
            return changedInBand(quiet, grabBand()) > 20;
        })) << "rings past the edge while she talks";
        call->setMuted(true);
        int left = -1;
        // Zero means the surroundings are exactly as they were before she spoke, with no faint
        // ring left. The count is kept in left so a failure can say how much remained.
        EXPECT_TRUE(roomUntil([&] { return (left = changedInBand(quiet, grabBand())) == 0; })) << "muted, the rings fade out: " << left;
    }
    waitFor(voice.leave(), 10000);
}

} // namespace
} // namespace stelvane::admin
