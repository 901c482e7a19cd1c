// Circles as the client's screens show them, through the
// client's window on three friends' clients on a loopback relay: the owner
// blends Pond's Lounge with the member's own circle, and the member, writing
// in Lounge from that circle, is listed by the owner's members drawer and by
// the circle settings' members tab, but never remembered as one of Pond's;
// a blended space's "Invite people" offers its blend's own choices; and
// leaving a circle from its menu takes the shell back from it.
#include "stelvane_admin/tests/admin/circle_walkers.h"

#include "quorvel_messaging/circles/blend.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_admin/client_root.h"
#include "quorvel_screens/space_kit/circle_tag_chip.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "stelvane_admin/tests/common/signed_in_profile.h"

#include <QAccessible>
#include <QBuffer>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::relay_testing;
using namespace walk;

class CirclePeopleReach : public ThreeWalkers {
protected:
    CirclePeopleReach() : ThreeWalkers(true) {}
};

TEST_F(CirclePeopleReach, AnotherCirclesPersonInABlendIsListedButNotRememberedAsAMember) {
    // Pond: the owner's, joined by the admin from its link.
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    const QString seed = pond->seed;
    ASSERT_TRUE(admin.circles.joinLink(pond->link()));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return admin.held(seed) && admin.held(seed)->manifest.isSigned() && owner.circles.lastJoinOf(seed, admin.id());
    }));
    QString lounge;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"Lounge")
            lounge = sp.id;
    ASSERT_FALSE(lounge.isEmpty());

    // Lounge opened to blend and Pond shown on the owner's screen, the
    // blends speaking in the spaces' rooms as start-up wires them; the member
    // brings a circle of their own in and writes in Lounge from it.
    ASSERT_TRUE(waitFor(owner.circles.blends()->enable(*owner.held(seed), lounge)));
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return spaceRowIn(owner.window, QStringLiteral("Lounge")) != nullptr; }));
    const auto invite = waitFor(owner.circles.blends()->invite(*owner.held(seed), lounge));
    ASSERT_TRUE(invite);
    quorvel::wireBlendRooms(*owner.circles.blends(), [spaces = QPointer<quorvel::Voice>(owner.voice.get())](
                                                         const quorvel::VoiceChannel &space) {
        return spaces ? spaces->heldHangout(space) : nullptr;
    });
    // Lounge's room held open, as its page holds it while shown.
    ASSERT_TRUE(waitFor(owner.voice->hold(owner.held(seed)->channelOf(*owner.held(seed)->space(lounge)))));
    const auto den = waitFor(member.circles.make({.name = QStringLiteral("Mo's den")}));
    ASSERT_TRUE(den);
    ASSERT_TRUE(waitFor(member.circles.blends()->accept(*member.held(den->seed), *invite)));
    quorvel::HangoutRoom *memberLounge = member.enter(den->seed, lounge);
    ASSERT_TRUE(memberLounge);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        auto h = owner.circles.blends()->hostOf(lounge);
        const quorvel::BlendCircle *p = h ? h->host.byId(invite->id()) : nullptr;
        return p && p->j > 0 && member.blendKeys.has(lounge);
    }));
    ASSERT_TRUE(memberLounge->send(QStringLiteral("hello from the den")));

    // The owner's Members, from the circle's title menu: the member, who
    // wrote in Lounge, is listed, and never noted as Pond's.
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return memberRowsIn(owner.window).contains(member.id()); }))
        << memberRowsIn(owner.window).join(u' ').toStdString();
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return owner.circles.seenIn(*owner.held(seed)).count(member.id()) > 0; },
                                  1500))
        << "a person of another circle was remembered as Pond's";
    EXPECT_TRUE(memberRowsIn(owner.window).contains(admin.id()));

    // The circle settings' Members tab lists the same people.
    for (auto *sheet : owner.window->findChildren<quorvel::kit::ChoiceSheet *>())
        QTest::keyClick(sheet, Qt::Key_Escape);
    settle(shot->clock);
    auto *title = owner.window->findChild<quorvel::CircleTitle *>();
    ASSERT_NE(title, nullptr);
    title->pressable()->activate();
    settle(shot->clock);
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Circle settings")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, QStringLiteral("circle-leave")) != nullptr; }));
    settle(shot->clock); // risen into its place
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-members-press")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return shownIn(owner.window, QStringLiteral("circle-person-") + member.id()) != nullptr;
    })) << "the settings list the people without the spaces";
    EXPECT_NE(shownIn(owner.window, QStringLiteral("circle-person-") + admin.id()), nullptr);
}

// The circle tag on an author: none while the space is only open to blend,
// and, once shared, the circle's name as it is now on what it wrote before.
TEST_F(CirclePeopleReach, AnAuthorsCircleTagShowsOnceSharedWithTheCirclesNameNow) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    const QString seed = pond->seed;
    QString general;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"General")
            general = sp.id;
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.blends()->enable(*owner.held(seed), general)));
    quorvel::hangout_screen::HangoutChat *chat = openSpaceIn(owner, shot->clock, seed, QStringLiteral("General"));
    ASSERT_TRUE(chat && chat->room());
    ASSERT_TRUE(chat->room()->send(QStringLiteral("Hello, pond")));
    const quorvel::HangoutMessage *said = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (said = messageIn(chat->room(), QStringLiteral("Hello, pond"))); }));
    const QString id = said->id;
    const auto tagsOnRow = [&] {
        QStringList names;
        if (QWidget *row = chat->rowOf(id))
            for (auto *chip : row->findChildren<quorvel::hangout_screen::CircleTagChip *>())
                names << chip->tag().name;
        return names;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return chat->rowOf(id) != nullptr; }));
    EXPECT_TRUE(tagsOnRow().isEmpty()) << "a tag in a space no other circle shares: " << tagsOnRow().join(u',').toStdString();

    // The member's own circle joins; then Pond is renamed.
    const auto invite = waitFor(owner.circles.blends()->invite(*owner.held(seed), general));
    ASSERT_TRUE(invite);
    const auto den = waitFor(member.circles.make({.name = QStringLiteral("Mo's den")}));
    ASSERT_TRUE(den);
    ASSERT_TRUE(waitFor(member.circles.blends()->accept(*member.held(den->seed), *invite)));
    ASSERT_TRUE(member.enter(den->seed, general));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.circles.blends()->blended(general); }));
    ASSERT_TRUE(waitFor(owner.circles.edit(*owner.held(seed), {.name = QStringLiteral("Big pond")})));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return tagsOnRow() == QStringList{QStringLiteral("Big pond")}; }))
        << tagsOnRow().join(u',').toStdString();
}

// The owner in a call of the circle's voice space, on test tones, with a
// picture of their own.
class OwnCallFaces : public ThreeWalkers {
protected:
    OwnCallFaces() : ThreeWalkers(true) {
        owner.voiceDevices = tones.devices;
        QImage dot(8, 8, QImage::Format_ARGB32);
        dot.fill(QColor(0x2a, 0x9d, 0x4b));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        dot.save(&png, "PNG");
        picture = QString::fromLatin1(png.data().toBase64());
        profile.store.set(QStringLiteral("me_picture"), picture);
        owner.moreSpaces = [this](quorvel::hangout_screen::SpaceServices &s) { s.pictures.me = &profile.me; };
    }
    quorvel::call_testing::ToneDevicesScope tones;
    testing::SignedInProfile profile;
    QString picture;
};

// Under the voice space's row, the people in the user's own call: the user's
// own face is their picture.
TEST_F(OwnCallFaces, TheUsersOwnFaceUnderTheirCallsSpaceIsTheirPicture) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    const QString seed = pond->seed;
    QString lounge;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"Lounge")
            lounge = sp.id;
    ASSERT_FALSE(lounge.isEmpty());
    owner.host->shell()->openCircle(seed);
    quorvel::CircleSpaceRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (row = spaceRowIn(owner.window, QStringLiteral("Lounge"))) != nullptr; }));
    QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
    QTest::mouseClick(press ? press : static_cast<QWidget *>(row), Qt::LeftButton, {}, (press ? press : static_cast<QWidget *>(row))->rect().center());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.voice->liveCall() != nullptr; })) << "never in the call";
    owner.host->shell()->openCircle(seed);
    const QString key = QStringLiteral("circle-voice-") + lounge + QStringLiteral("-me");
    quorvel::hangout_screen::SpacePicture *face = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        QWidget *own = shownIn(owner.window, key);
        face = own ? own->findChild<quorvel::hangout_screen::SpacePicture *>() : nullptr;
        return face != nullptr;
    })) << "no face of the user's own under Lounge";
    EXPECT_EQ(face->picture().value_or(QString()), picture);
}

// The ripples round a face under the user's own call take the look's
// corner: square under the bevelled chrome's square faces, none (round)
// under round faces.
TEST_F(OwnCallFaces, TheCallsFacesRippleInTheLooksCorner) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    const QString seed = pond->seed;
    QString lounge;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"Lounge")
            lounge = sp.id;
    ASSERT_FALSE(lounge.isEmpty());
    owner.host->shell()->openCircle(seed);
    quorvel::CircleSpaceRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (row = spaceRowIn(owner.window, QStringLiteral("Lounge"))) != nullptr; }));
    QWidget *press = row->findChild<brisomar::BrisomarPressable *>();
    QTest::mouseClick(press ? press : static_cast<QWidget *>(row), Qt::LeftButton, {},
                      (press ? press : static_cast<QWidget *>(row))->rect().center());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.voice->liveCall() != nullptr; })) << "never in the call";
    owner.host->shell()->openCircle(seed);
    auto *app = qobject_cast<RovorirAdezizariApp *>(owner.window);
    ASSERT_NE(app, nullptr);
    const QString key = QStringLiteral("circle-voice-") + lounge + QStringLiteral("-me");
    struct Case {
        const char *sheet;
        std::optional<double> corner;
    };
    for (const Case &c : {Case{"--app-chrome-style: bevel; --app-face-shape: square;", 0.0},
                          Case{"--app-face-shape: round;", std::nullopt}}) {
        SCOPED_TRACE(c.sheet);
        auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
        for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QStringLiteral(":root:root:root:root:root { ") +
                                                                 QString::fromUtf8(c.sheet) + QStringLiteral(" }"))
                                         .rules) {
            r.order = 100000;
            sheet->rules.append(r);
        }
        sheet->sort();
        app->theme()->setSheet(sheet);
        quorvel::faces::VoiceRipples *ripples = nullptr;
        EXPECT_TRUE(walkUntil(shot->clock, [&] {
            QWidget *own = shownIn(owner.window, key);
            ripples = own ? own->findChild<quorvel::faces::VoiceRipples *>() : nullptr;
            return ripples && ripples->corner() == c.corner;
        })) << (ripples && ripples->corner() ? *ripples->corner() : -1.0);
    }
}

// The owner with a name of their own, as their profile holds it.
class OwnMemberFace : public ThreeWalkers {
protected:
    OwnMemberFace() : ThreeWalkers(true) {
        profile.store.set(QStringLiteral("me_display"), QStringLiteral("Zora"));
        owner.moreSpaces = [this](quorvel::hangout_screen::SpaceServices &s) { s.pictures.me = &profile.me; };
    }
    testing::SignedInProfile profile;
};

// The user's own row in a circle's members: the face without a picture
// shows the initial of the user's own name, not of "You".
TEST_F(OwnMemberFace, TheUsersOwnMemberFaceIsOfTheirOwnName) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    owner.host->shell()->openCircle(pond->seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = nullptr;
        for (auto *r : owner.window->findChildren<quorvel::CircleMemberRow *>())
            if (r->isVisibleTo(owner.window) && r->person().me)
                row = r;
        return row != nullptr;
    }));
    auto *face = row->findChild<quorvel::faces::RippleAvatar *>();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->initial(), QStringLiteral("Z"));
}

// A circle's face, wherever the opened circle shows it, is announced as an
// image named after the circle.
TEST_F(CirclePeopleReach, ACirclesFaceIsAnnouncedAsAnImageOfItsName) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    owner.host->shell()->openCircle(pond->seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    QList<QAccessibleInterface *> named;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        named.clear();
        for (auto *face : owner.window->findChildren<quorvel::CircleFace *>())
            if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(face);
                node && face->isVisibleTo(owner.window) && node->text(QAccessible::Name) == u"Pond")
                named << node;
        return !named.isEmpty();
    }));
    for (QAccessibleInterface *node : named)
        EXPECT_EQ(node->role(), QAccessible::Graphic);
}

// Under the bevelled chrome the members drawer stands in a bevelled panel,
// square to its corners, and its "Add people" is one too.
TEST_F(CirclePeopleReach, TheMembersDrawerIsBevelledUnderTheBevelledChrome) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    auto *app = qobject_cast<RovorirAdezizariApp *>(owner.window);
    ASSERT_NE(app, nullptr);
    auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
    for (brisomar::TokenRule r :
         brisomar::TokenSheet::parse(QStringLiteral(":root:root:root:root:root { --app-chrome-style: bevel; }")).rules) {
        r.order = 100000;
        sheet->rules.append(r);
    }
    sheet->sort();
    app->theme()->setSheet(sheet);
    owner.window->resize(560, 760); // narrow: the members come in the drawer
    owner.host->shell()->openCircle(pond->seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    quorvel::DrawerHead *head = nullptr;
    QWidget *add = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        auto *drawer = owner.window->findChild<quorvel::MembersDrawer *>();
        head = drawer ? drawer->findChild<quorvel::DrawerHead *>() : nullptr;
        add = drawer ? drawer->findChild<QWidget *>(QStringLiteral("members-add-people")) : nullptr;
        return head && add && add->isVisibleTo(owner.window);
    }));
    settle(shot->clock);
    // Raised and square: the top left corner is lit, the bottom right one in shadow.
    for (QWidget *part : {head->parentWidget(), add}) {
        const QImage picture = part->grab().toImage();
        const QRgb lit = picture.pixel(0, 0), shade = picture.pixel(picture.width() - 1, picture.height() - 1);
        EXPECT_GT(qGray(lit), qGray(shade)) << part->objectName().toStdString() << " " << QColor(lit).name().toStdString()
                                             << " over " << QColor(shade).name().toStdString();
    }
}

// The space pages' "Invite people" as start-up hands it over: the client's own.
class BlendedSpaceInvite : public ThreeWalkers {
protected:
    BlendedSpaceInvite() : ThreeWalkers(true) {
        owner.moreSpaces = [this](quorvel::hangout_screen::SpaceServices &s) {
            s.invite = [this](QWidget *context, const quorvel::VoiceChannel &space) {
                if (owner.host && owner.host->spaceInvite())
                    owner.host->spaceInvite()(context, space);
            };
        };
    }
};

TEST_F(BlendedSpaceInvite, ABlendedSpacesInvitePeopleOffersAddingPeopleOrACircle) {
    const auto pond = waitFor(owner.circles.make({.name = QStringLiteral("Pond")}));
    ASSERT_TRUE(pond);
    const QString seed = pond->seed;
    QString general;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"General")
            general = sp.id;
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.blends()->enable(*owner.held(seed), general)));

    // General's page in a narrow window, then its header's "Invite people"
    // (the wide one keeps it in the page's menu).
    owner.window->resize(560, 760);
    settle(shot->clock);
    ASSERT_FALSE(owner.host->shell()->wide());
    ASSERT_NE(openSpaceIn(owner, shot->clock, seed, QStringLiteral("General")), nullptr);
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("space-invite")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(owner.window, QStringLiteral("Invite into General")); }))
        << "a blended space's invite opened nothing";
    QStringList labels;
    for (auto *row : sheetIn(owner.window)->rows())
        labels << row->semanticLabel();
    ASSERT_EQ(labels.size(), 2) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels[0].startsWith(u"Add people to Pond")) << labels[0].toStdString();
    EXPECT_TRUE(labels[1].startsWith(u"Invite a circle")) << labels[1].toStdString();
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Invite a circle")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, QStringLiteral("invite-circle-list")) != nullptr; }));
}

class CircleLeaveWalk : public ThreeWalkers {};

TEST_F(CircleLeaveWalk, LeavingTheCircleTheShellShowsGoesBackFromItAndSaysSo) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    admin.host->shell()->openCircle(seed);
    quorvel::CircleTitle *title = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (title = admin.window->findChild<quorvel::CircleTitle *>()); }));
    ASSERT_TRUE(admin.host->shell()->circleOpen());
    title->pressable()->activate();
    settle(shot->clock);
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Leave circle")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return sheetTitled(admin.window, QStringLiteral("Leave Tea club? It goes from your list; its link brings you back."));
    }));
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Leave circle")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !admin.held(seed); }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !admin.host->shell()->circleOpen(); }))
        << "the shell still shows the circle that was left";
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(admin.window) == u"Left Tea club"; }))
        << toastIn(admin.window).toStdString();
    EXPECT_EQ(shownIn(admin.window, QStringLiteral("circle-left")), nullptr);
}

} // namespace
} // namespace stelvane::admin
