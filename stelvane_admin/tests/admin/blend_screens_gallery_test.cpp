// The blend screens through the client's real root: the strip above a
// blended space (shared, out, open with nobody in) and the out foot, the
// blend drawer and the offer drawer; light and dark at 2x, at 150 % text
// and right to left, with long and empty content (STELVANE_TEST_OUT, else
// ./test-output).
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/tests/circle_screens/circles_access.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/ui/circles/blend_offer.h"
#include "quorvel_messaging/ui/circles/blend_strip.h"
#include "quorvel_messaging/ui/circles/members_drawer.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::BlendCircle;
using quorvel::BlendHost;
using quorvel::Circle;
using quorvel::CircleSpace;
using quorvel::SpaceKind;

// Runs 40 steps of 16 ms, so 640 ms pass on the fake clock while hardly any real time does. Each
// step moves the clock first, then pumps frames that see the new time, then lets Qt deliver the
// events those frames posted. Anything waiting on a real timer is not helped by this.
void settleBlends(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

// One rendering variant. The name ends up in the picture's file name, so two looks with the same
// name would ask for the same file.
struct BlendLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// The user's circles: one hosting "Lounge" (with three circles in and an
// invite waiting when full), one of them a guest there, and, when full, a
// circle taken out of another blend.
struct BlendGalleryCircles {
    // Builds the circles first, then hands them to the service, and wires up signer, keys, roster
    // and strip last. The service keeps a pointer to the keys member and the strip one to the
    // service, so an instance must stay where it was built for as long as widgets use it.
    explicit BlendGalleryCircles(bool full) : full(full) {
        const QString me = stelvane::crypto::NetCrypto::hex(owner->publicKey());
        Circle host;
        // Seeds and ids are fixed 64-character strings, each a different letter, so the two
        // circles and their spaces stay distinct and predictable.
        host.seed = QString(64, 'f');
        host.manifest.owner = me;
        host.manifest.name = full ? QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society")
                                  : QStringLiteral("Tea club");
        host.manifest.hue = QStringLiteral("rose");
        CircleSpace lounge = CircleSpace::make(QStringLiteral("Lounge"), 0, SpaceKind(SpaceKind::Text));
        lounge.id = QString(64, 'b');
        BlendHost record = BlendHost::fresh();
        if (full) {
            BlendCircle chess = BlendCircle::invite({});
            chess.n = QStringLiteral("Chess by post and other very slow games");
            chess.h = QStringLiteral("green");
            chess.j = 1;
            BlendCircle arabic = BlendCircle::invite({});
            arabic.j = 1;
            arabic.n = QStringLiteral("نادي الشاي والخبز");
            arabic.h = QStringLiteral("amber");
            BlendCircle go = BlendCircle::invite({});
            go.j = 1;
            go.n = QStringLiteral("Go");
            go.h = QStringLiteral("cyan");
            BlendCircle waiting = BlendCircle::invite(QStringLiteral("Bartholomew Featherstonehaugh"));
            record.c = {chess, arabic, go, waiting};
            // Kept because the guest circle's record and the invite pasted in the join case must
            // carry this same key. It stays empty when not full, and nothing reads it then.
            chessKey = chess.x;
        }
        // Without the full content the record is still attached but has no circles in it, which
        // gives the blend that is open with nobody in.
        host.manifest.spaces = {quorvel::SpaceBlend::withBlendHost(lounge, record)};
        circles.push_back(host);
        // Taken from the space stored in the manifest, with its blend record, and not from the
        // plain lounge local.
        hostChannel = host.channelOf(host.manifest.spaces[0]);
        if (full) {
            Circle guest;
            guest.seed = QString(64, 'e');
            guest.manifest.owner = me;
            // Name and hue repeat the chess entry in the host's record, so both sides of the blend
            // describe the same circle.
            guest.manifest.name = QStringLiteral("Chess by post and other very slow games");
            guest.manifest.hue = QStringLiteral("green");
            // Starts from the same lounge as the host, id included, and differs only in carrying a
            // guest record that points back at the host circle.
            guest.manifest.spaces = {quorvel::SpaceBlend::withBlendGuest(
                lounge, {chessKey, me, host.manifest.name, host.manifest.hue})};
            CircleSpace attic = CircleSpace::make(QStringLiteral("Attic"), 1, SpaceKind(SpaceKind::Text));
            attic.id = QString(64, 'a');
            // This blend is hosted under the other signer's key and uses a fresh invite, so
            // neither circle here is its host.
            guest.manifest.spaces.push_back(quorvel::SpaceBlend::withBlendGuest(
                attic, {BlendCircle::invite({}).x, stelvane::crypto::NetCrypto::hex(other->publicKey()), QStringLiteral("Bread"),
                        QStringLiteral("blue")}));
            circles.push_back(guest);
            guestChannel = guest.channelOf(guest.manifest.spaces[0]);
            outChannel = guest.channelOf(guest.manifest.spaces[1]);
        }
        for (const Circle &c : circles)
            quorvel::CirclesTestAccess::put(service, c);
        quorvel::CirclesTestAccess::signAs(service, owner);
        service.blends()->keys = &keys;
        if (full) {
            // The roster names only Bread and not the user's own circle; the check on the out
            // channel below confirms that the space then reads as out. It is filed under the
            // channel's seed.
            quorvel::BlendRoster out;
            out.seed = outChannel.seed;
            out.members = {{QStringLiteral("h"), QStringLiteral("Bread"), QStringLiteral("blue"), {}, 0}};
            service.blends()->rosters[out.seed] = out;
        }
        strip.blends.circles = &service;
        // Checks the setup itself: an open blend with nobody in must not count as blended. A
        // failure is recorded but the pictures are still made.
        EXPECT_EQ(service.blends()->blended(hostChannel.seed), full);
        if (full)
            EXPECT_TRUE(service.blends()->outOf(outChannel.seed));
    }
    bool full;
    QString chessKey;
    // Only its public key is used, as the foreign host of the Attic blend.
    std::shared_ptr<stelvane::crypto::KeysSigner> other =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::shared_ptr<stelvane::crypto::KeysSigner> owner =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::vector<Circle> circles;
    quorvel::Circles service;
    quorvel::BlendKeys keys;
    // The guest and out channels are filled only when full; otherwise they stay default-built and
    // the test must use the host channel.
    quorvel::VoiceChannel hostChannel, guestChannel, outChannel;
    quorvel::blend_ui::BlendStripServices strip;
};

// Four looks, two amounts of content and four kinds give 32 pictures, each with its own shot and
// its own circles so that no state carries over.
TEST(BlendScreensGallery, StripsDrawersAndOffers) {
    const BlendLook looks[] = {
        {"light-2x", "light", 100, false},
        {"dark-2x", "dark", 100, false},
        {"light-150-2x", "light", 150, false},
        {"dark-rtl-2x", "dark", 100, true},
    };
    for (const BlendLook &look : looks)
        for (const bool full : {true, false})
            for (const char *what : {"strip", "drawer", "offer", "join"}) {
                const QSize size(420, 760);
                client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
                BlendGalleryCircles world(full);
                auto *column = new QWidget;
                auto *col = new QVBoxLayout(column);
                col->setContentsMargins(0, 0, 0, 0);
                col->setSpacing(12);
                // Full shows the blend from the guest's side, empty from the host's, since only
                // the host circle exists then.
                auto *shared = new quorvel::BlendStrip(world.strip, full ? world.guestChannel : world.hostChannel);
                col->addWidget(shared);
                quorvel::JoinBlendSection *join = nullptr;
                if (QString::fromLatin1(what) == "join") {
                    // The last circle is the guest when full and the host when not.
                    join = new quorvel::JoinBlendSection(&world.service, {}, world.circles.back(), [] { return QString(); },
                                                         [] {});
                    col->addWidget(join);
                } else if (full) {
                    col->addWidget(new quorvel::BlendStrip(world.strip, world.outChannel));
                    col->addWidget(new quorvel::BlendOutFoot(world.strip, world.outChannel));
                }
                col->addStretch(1);
                auto *root = new RovorirAdezizariApp(&shot.state, brisomar::shippedSheet(), column, nullptr,
                                                     ClientServices{});
                root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                root->resize(size);
                // Styles and layout are applied by hand before showing, so the geometry is in
                // place before frames are pumped.
                root->ensurePolished();
                root->layout()->activate();
                root->show();
                settleBlends(shot.clock);
                const QString kind = QString::fromLatin1(what);
                if (join && full) {
                    // Pasted into a circle that already has this blend: named, with the reason.
                    quorvel::BlendInvite invite;
                    invite.key = world.chessKey;
                    invite.space = world.hostChannel.seed;
                    invite.hostOwner = stelvane::crypto::NetCrypto::hex(world.owner->publicKey());
                    invite.hostName = world.circles.front().manifest.name;
                    invite.name = QStringLiteral("Lounge and the long winter evenings reading room");
                    join->field()->handle().setValue(invite.words());
                    settleBlends(shot.clock);
                } else if (join) {
                    // Plain text in place of an invite's words, to picture how the section answers
                    // it.
                    join->field()->handle().setValue(QStringLiteral("a note"));
                    settleBlends(shot.clock);
                }
                if (kind == "drawer") {
                    quorvel::blend_ui::showBlendDrawer(shared, world.strip,
                                                       full ? world.guestChannel : world.hostChannel);
                } else if (kind == "offer") {
                    quorvel::BlendOffer offer;
                    offer.invite.key = QStringLiteral("gallery-offer");
                    offer.invite.space = QString(64, 'c');
                    offer.invite.kind = SpaceKind(SpaceKind::Voice);
                    offer.invite.name = full ? QStringLiteral("The long winter evenings reading room") : "Den";
                    offer.invite.hostName = full ? QStringLiteral("مكتبة الحي القديمة والطويلة") : "Books";
                    offer.invite.hostHue = QStringLiteral("purple");
                    offer.f = full ? QStringLiteral("Bartholomew Featherstonehaugh-Cholmondeley") : QString();
                    // Made from the invite, so it comes after the invite's fields are set.
                    offer.l = offer.invite.link();
                    quorvel::blend_invite::BlendOfferServices s;
                    s.blends = world.strip.blends;
                    quorvel::blend_invite::showBlendOffer(shared, s, offer);
                }
                if (kind == "drawer" || kind == "offer") {
                    // Four rounds add 2560 ms of fake time for the drawer to open.
                    for (int i = 0; i < 4; ++i)
                        settleBlends(shot.clock);
                    // Real time, which the fake clock cannot supply; the round after it draws
                    // whatever that wait released.
                    QTest::qWait(350);
                    settleBlends(shot.clock);
                    // Both drawers are looked up as the same type under the root, so a picture
                    // without its drawer fails the test; the message names the kind.
                    EXPECT_TRUE(root->findChild<quorvel::MembersDrawer *>()) << what;
                }
                // For example, blend-drawer-long-dark-rtl-2x.
                const QString name =
                    QStringLiteral("blend-%1-%2-%3").arg(kind, full ? "long" : "empty", look.name);
                shot.saveAndClose(root, name.toUtf8().constData());
            }
}

} // namespace
} // namespace stelvane::admin
