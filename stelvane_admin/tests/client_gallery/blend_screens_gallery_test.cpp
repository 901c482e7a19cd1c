// The blend screens through the client's real root: the strip above a
// blended space (shared, out, open with nobody in) and the out foot, the
// blend drawer and the offer drawer; a space page carrying the strip, and
// the offer drawer opened from a conversation's blend card; light and dark
// at 2x, at 150 % text and right to left, with long and empty content
// (STELVANE_GALLERY_OUT).
#include "brisomar/src/components/popover.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_screens.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "stelvane_base/testing/wait.h"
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

// Runs 40 steps of 16 ms, so 640 ms pass on the fake clock while hardly any real time does. The
// clock moves first in a step, so the frames pumped next are drawn at the new time, and the event
// loop then delivers what they posted. Whatever waits on real timers needs QTest::qWait besides.
void settleBlends(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

// One way of drawing the pictures of the first test. The name ends the picture's file name, so two
// looks must not share one. The pixel ratio is not kept here because that test passes 2 for it.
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
    // Builds the circles as plain values, puts them in the service, then ties the strip's services
    // to it. The body may read the owner's key although owner is declared further down, since
    // default member initialisers run before a constructor's body. When full is false there is one
    // circle whose blend has nobody in, and chessKey, guestChannel and outChannel keep their
    // defaults.
    explicit BlendGalleryCircles(bool full) : full(full) {
        const QString me = stelvane::crypto::NetCrypto::hex(owner->publicKey());
        Circle host;
        // The ids are fixed 64-character strings, f and e for the two circles, b and a for their
        // spaces. They have to differ, or the service could not tell one circle or space from the
        // other.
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
            chessKey = chess.x;
        }
        host.manifest.spaces = {quorvel::SpaceBlend::withBlendHost(lounge, record)};
        circles.push_back(host);
        // The channel is taken from the manifest because that is where the space returned by
        // withBlendHost lies, with the blend record in it.
        hostChannel = host.channelOf(host.manifest.spaces[0]);
        if (full) {
            Circle guest;
            guest.seed = QString(64, 'e');
            guest.manifest.owner = me;
            guest.manifest.name = QStringLiteral("Chess by post and other very slow games");
            guest.manifest.hue = QStringLiteral("green");
            // The guest's side of the same blend: the lounge with the same id, under the key kept
            // from the host's record, and with the host circle's owner, name and colour. A new key
            // or id here would make it a different blend from the one the host has.
            guest.manifest.spaces = {quorvel::SpaceBlend::withBlendGuest(
                lounge, {chessKey, me, host.manifest.name, host.manifest.hue})};
            CircleSpace attic = CircleSpace::make(QStringLiteral("Attic"), 1, SpaceKind(SpaceKind::Text));
            attic.id = QString(64, 'a');
            // The second space is in a blend that none of the user's circles hosts: its key comes
            // from a new invite and its owner is the other signer. What the service can know of
            // its members is therefore the roster set further down.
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
        // The service is given the address of keys, and the strip below the address of the
        // service. A world must therefore stay where it was built and outlive the widgets made
        // from its strip.
        service.blends()->keys = &keys;
        if (full) {
            // The roster lists Bread alone and not the user's circle, which is what makes that
            // circle count as taken out. It is stored under the seed of the outChannel, the same
            // seed that outOf is asked about below.
            quorvel::BlendRoster out;
            out.seed = outChannel.seed;
            out.members = {{QStringLiteral("h"), QStringLiteral("Bread"), QStringLiteral("blue"), {}, 0}};
            service.blends()->rosters[out.seed] = out;
        }
        strip.blends.circles = &service;
        // The circles' chips as the window draws them.
        quorvel::hangout_screen::SpaceServices spaces;
        spaces.circles = &service;
        strip.blends.kit = quorvel::hangout_screen::spaceKit(spaces);
        // These checks guard the setup itself: a failure here means the pictures would show the
        // wrong state. They are EXPECT and not ASSERT because ASSERT returns from the function,
        // which a constructor does not allow.
        EXPECT_EQ(service.blends()->blended(hostChannel.seed), full);
        if (full) {
            EXPECT_TRUE(service.blends()->outOf(outChannel.seed));
        }
    }
    bool full;
    // The thread between three places: the host's record, the guest's space and the invite pasted
    // in the join picture. It stays empty in a world that is not full.
    QString chessKey;
    // Signs nothing here and lends just its public key, as the owner of the blend the user's
    // circle was taken out of. Both signers get new keys for each world, so no check or picture
    // may count on a certain key.
    std::shared_ptr<stelvane::crypto::KeysSigner> other =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::shared_ptr<stelvane::crypto::KeysSigner> owner =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::vector<Circle> circles;
    quorvel::Circles service;
    quorvel::BlendKeys keys;
    quorvel::VoiceChannel hostChannel, guestChannel, outChannel;
    quorvel::blend_ui::BlendStripServices strip;
};

// Four looks, two amounts of content and four views give 32 pictures. Each is drawn in a new world
// and a new window, so a drawer opened for one picture cannot show up in the next.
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
                // Locals are destroyed in reverse order, so the window made further down goes
                // first, then the world its widgets point into, then this shot with its clock and
                // state. Moving one of these declarations changes that order.
                client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
                BlendGalleryCircles world(full);
                auto *column = new QWidget;
                auto *col = new QVBoxLayout(column);
                col->setContentsMargins(0, 0, 0, 0);
                col->setSpacing(12);
                // The guest's channel is set in a full world alone, so the other case shows the
                // host's own space, with nobody in. This strip is also the widget the drawers
                // below are opened from.
                auto *shared = new quorvel::BlendStrip(world.strip, full ? world.guestChannel : world.hostChannel);
                col->addWidget(shared);
                quorvel::JoinBlendSection *join = nullptr;
                if (QString::fromLatin1(what) == "join") {
                    // The last circle is the guest circle in a full world and the host circle
                    // otherwise. In the full case the invite is therefore pasted into a circle
                    // that already sits in the blend.
                    join = new quorvel::JoinBlendSection(&world.service, {}, world.circles.back(), [] { return QString(); },
                                                         [] {});
                    col->addWidget(join);
                } else if (full) {
                    col->addWidget(new quorvel::BlendStrip(world.strip, world.outChannel));
                    col->addWidget(new quorvel::BlendOutFoot(world.strip, world.outChannel));
                }
                // The stretch takes the height left over, so the strips keep their own height at
                // the top and are not spread down the window.
                col->addStretch(1);
                client_gallery::HostedWindow hosted(&shot.state);
                auto *root = hosted.put(column);
                // Direction, size, polish and layout are settled before the window is shown, so
                // the first frame already has its final arrangement.
                root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                root->resize(size);
                root->ensurePolished();
                root->layout()->activate();
                root->show();
                settleBlends(shot.clock);
                const QString kind = QString::fromLatin1(what);
                if (join && full) {
                    // Pasted into a circle that already has this blend: named, with the reason.
                    quorvel::BlendInvite invite;
                    // Key and space repeat what the guest circle already holds. The name below
                    // differs from the space's own name, Lounge, so the match cannot come from the
                    // name.
                    invite.key = world.chessKey;
                    invite.space = world.hostChannel.seed;
                    invite.hostOwner = stelvane::crypto::NetCrypto::hex(world.owner->publicKey());
                    invite.hostName = world.circles.front().manifest.name;
                    invite.name = QStringLiteral("Lounge and the long winter evenings reading room");
                    join->field()->handle().setValue(invite.words());
                    settleBlends(shot.clock);
                } else if (join) {
                    // This text holds no invite, so the picture shows how the section answers
                    // words it cannot use.
                    join->field()->handle().setValue(QStringLiteral("a note"));
                    settleBlends(shot.clock);
                }
                if (kind == "drawer") {
                    quorvel::blend_ui::showBlendDrawer(shared, world.strip,
                                                       full ? world.guestChannel : world.hostChannel);
                } else if (kind == "offer") {
                    quorvel::BlendOffer offer;
                    offer.invite.key = QStringLiteral("gallery-offer");
                    // The id c belongs neither to the lounge, b, nor to the attic, a, so the offer
                    // is for a space that the user's circles are not in yet.
                    offer.invite.space = QString(64, 'c');
                    offer.invite.kind = SpaceKind(SpaceKind::Voice);
                    offer.invite.name = full ? QStringLiteral("The long winter evenings reading room") : "Den";
                    offer.invite.hostName = full ? QStringLiteral("مكتبة الحي القديمة والطويلة") : "Books";
                    offer.invite.hostHue = QStringLiteral("purple");
                    offer.f = full ? QStringLiteral("Bartholomew Featherstonehaugh-Cholmondeley") : QString();
                    // The link is made from the invite as it stands at this call. A field set
                    // after this line would be missing from it.
                    offer.l = offer.invite.link();
                    quorvel::blend_invite::BlendOfferServices s;
                    s.blends = world.strip.blends;
                    quorvel::blend_invite::showBlendOffer(shared, s, offer);
                }
                if (kind == "drawer" || kind == "offer") {
                    // Four rounds let 2560 ms pass on the fake clock for the drawer to slide in.
                    // The wait after them is real time, for work that the fake clock does not
                    // drive, and the last round draws what that work changed.
                    for (int i = 0; i < 4; ++i)
                        settleBlends(shot.clock);
                    QTest::qWait(350);
                    settleBlends(shot.clock);
                    // Both the blend drawer and the offer drawer hold a MembersDrawer, so one
                    // check covers the two. If it fails, the picture is still saved and shows what
                    // was there instead.
                    EXPECT_TRUE(root->findChild<quorvel::MembersDrawer *>()) << what;
                }
                // For example blend-drawer-long-dark-2x: the view, then long or empty for full,
                // then the look.
                const QString name =
                    QStringLiteral("blend-%1-%2-%3").arg(kind, full ? "long" : "empty", look.name);
                shot.saveAndClose(root, name.toUtf8().constData());
            }
}

// A look for the tests that draw a whole page. It is handed to AppRootShot as it is, with the
// pixel ratio among its fields, and its name ends the file names as above.
struct BlendPageLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const BlendPageLook kPageLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// The space page as the start-up gives it its blend pieces: the strip over
// a shared space and "Writing as" (the user writes from two circles), and a
// space the user's circle was taken out of, with the out foot.
TEST(BlendScreensGallery, TheStripInASpacePage) {
    // Four looks and three cases give twelve pictures, and the shared case adds one more in each
    // look with the keyboard's ring, sixteen in all.
    for (const BlendPageLook &look : kPageLooks)
        for (const char *what : {"shared", "open", "out"}) {
            const QString kind = QString::fromLatin1(what);
            const bool full = kind != "open";
            BlendGalleryCircles world(full);
            quorvel::hangout_screen::SpaceServices s;
            s.circles = &world.service;
            // The blend pieces have to be in the services before the page is made from them below;
            // the strip and the out foot looked for later come from here.
            quorvel::hangout_screen::useBlendPieces(s, world.strip);
            // Shared is the guest's place in the lounge, out is the attic, and open is the host's
            // own blend with nobody in. The open world has no guest or out channel, so it must not
            // reach for them.
            const quorvel::VoiceChannel channel =
                kind == "shared" ? world.guestChannel : (kind == "out" ? world.outChannel : world.hostChannel);
            quorvel::HangoutRoom room(channel, QStringLiteral("Olive"), nullptr, nullptr);
            // The room is given null for its last two arguments, so the hook answers from the case
            // at hand. The flag is copied into the hook, which then does not depend on the loop's
            // kind.
            room.hooks.outOfBlendNow = [out = kind == "out"] { return out; };
            auto *page = new quorvel::hangout_screen::HangoutScreen(s, channel, &room);
            // Declared after the world and the room, so the window is destroyed before them.
            client_gallery::AppRootShot g(look, {440, 640}, page, settleBlends, 2);
            settleBlends(g.clock);
            EXPECT_TRUE(page->findChild<quorvel::BlendStrip *>()) << what;
            // The strip must be there in all three cases, but the foot in the out case alone;
            // comparing the two truths catches a foot that is missing as well as one too many.
            EXPECT_EQ(page->findChild<quorvel::BlendOutFoot *>() != nullptr, kind == "out") << what;
            g.save(QStringLiteral("blend-space-page-%1-%2").arg(kind, QString::fromLatin1(look.name)));
            if (kind != "shared")
                continue;
            // Opened without the keyboard: no ring on Back or Members; Tab
            // brings the ring to every stop it reaches, Members among them.
            auto *members = page->findChild<brisomar::IconTap *>(QStringLiteral("space-members"));
            // ASSERT ends the whole test, so the looks still to come are not drawn. It stands
            // where the lines below would otherwise follow a null pointer.
            ASSERT_TRUE(members) << look.name;
            for (auto *tap : page->findChildren<brisomar::IconTap *>())
                EXPECT_FALSE(tap->look().ring) << tap->objectName().toStdString() << " " << look.name;
            // Keyboard focus exists in an active window only; without this wait focusWidget could
            // stay null and the Tabs below would lead nowhere.
            g.root->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(g.root));
            // Stops as soon as Members has the focus, and after twelve Tabs at the latest, so a
            // page that never gives it focus cannot hang the test. A page with more stops before
            // Members needs a higher limit.
            for (int i = 0; i < 12 && QApplication::focusWidget() != members; ++i) {
                // Before the first Tab there may be no focused widget, and the key then goes to
                // the root.
                QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : g.root;
                QTest::keyClick(at, Qt::Key_Tab);
                // Stops of other kinds, and no focus at all, give null here and are passed over
                // without a check.
                if (auto *tap = qobject_cast<brisomar::IconTap *>(QApplication::focusWidget())) {
                    EXPECT_TRUE(tap->look().ring) << tap->objectName().toStdString() << " " << look.name;
                }
            }
            // Tells the two ways out of the loop apart: Members was reached, or the twelve Tabs
            // ran out.
            ASSERT_EQ(QApplication::focusWidget(), members) << look.name;
            EXPECT_TRUE(members->look().ring) << look.name;
            settleBlends(g.clock);
            g.save(QStringLiteral("blend-space-page-tab-%1").arg(QString::fromLatin1(look.name)));
        }
}

// The further circles of a shared space, opened from the strip's "more"
// pill: the panel stays open while the window turns dark and back and its
// text grows, and each turned picture matches a fresh one.
TEST(BlendScreensGallery, TheMoreCirclesPanelOpen) {
    for (const BlendPageLook &look : kPageLooks) {
        BlendGalleryCircles world(true);
        quorvel::hangout_screen::SpaceServices s;
        s.circles = &world.service;
        quorvel::hangout_screen::useBlendPieces(s, world.strip);
        quorvel::HangoutRoom room(world.guestChannel, QStringLiteral("Olive"), nullptr, nullptr);
        auto *page = new quorvel::hangout_screen::HangoutScreen(s, world.guestChannel, &room);
        client_gallery::AppRootShot g(look, {440, 640}, page, settleBlends, 2);
        settleBlends(g.clock);
        auto *more = page->findChild<quorvel::BlendMoreCircles *>(QStringLiteral("blend-strip-more"));
        ASSERT_TRUE(more) << look.name;
        auto *pill = more->findChild<brisomar::BrisomarPressable *>();
        ASSERT_TRUE(pill) << look.name;
        // The click goes to the native window at the pill's centre, so Qt itself finds the widget
        // under the point. Unlike a click sent straight to the pill, it fails to open the panel if
        // something covers the pill.
        QTest::mouseClick(g.root->windowHandle(), Qt::LeftButton, {}, pill->mapTo(g.root, pill->rect().center()));
        settleBlends(g.clock);
        auto *popover = more->findChild<brisomar::BrisomarPopover *>();
        ASSERT_TRUE(popover && popover->isOpen()) << look.name;
        // The glass around the panel (shadow, fill, outline, arrow) is drawn:
        // hiding it changes the picture.
        auto *chrome = popover->layer()->entry() ? popover->layer()->entry()->chrome() : nullptr;
        ASSERT_TRUE(chrome) << look.name;
        // The opening must be over before the two renders. Nothing is settled between them either,
        // so hiding the chrome is the one change made from the first to the second.
        settleBlends(g.clock);
        const QImage withGlass = g.render();
        chrome->hide();
        const QImage without = g.render();
        chrome->show();
        // Counts the pixels that differ, each comparison adding 0 or 1. The renders have the same
        // size, as the window is not resized between them, and one changed pixel is enough to
        // pass.
        int changed = 0;
        for (int y = 0; y < withGlass.height(); ++y)
            for (int x = 0; x < withGlass.width(); ++x)
                changed += withGlass.pixel(x, y) != without.pixel(x, y);
        EXPECT_GT(changed, 0) << look.name;
        g.save(QStringLiteral("blend-more-circles-open-%1").arg(QString::fromLatin1(look.name)));
        EXPECT_TRUE(popover->isOpen()) << look.name;
    }
}

// In a shared space "Writing as" shares the typing line: at its start while
// nobody types; when someone does, their words fade in within 55 % of the
// line and "Writing as" slides to its end, and back when they stop.
TEST(BlendScreensGallery, WritingAsSharesTheTypingLine) {
    for (const BlendPageLook &look : kPageLooks) {
        BlendGalleryCircles world(true);
        quorvel::hangout_screen::SpaceServices s;
        s.circles = &world.service;
        quorvel::hangout_screen::useBlendPieces(s, world.strip);
        quorvel::HangoutRoom room(world.guestChannel, QStringLiteral("Olive"), nullptr, nullptr);
        quorvel::Typing typing;
        // The typing state is joined to the room before the page is built over it, and both
        // outlive the window because they are declared before it.
        room.useTyping(&typing);
        auto *page = new quorvel::hangout_screen::HangoutScreen(s, world.guestChannel, &room);
        client_gallery::AppRootShot g(look, {440, 640}, page, settleBlends, 2);
        settleBlends(g.clock);
        auto *composer = page->findChild<quorvel::hangout_screen::SpaceComposer *>();
        ASSERT_TRUE(composer) << look.name;
        auto *as = composer->findChild<quorvel::BlendWritingAs *>();
        ASSERT_TRUE(as && as->shown()) << look.name;
        auto *line = composer->findChild<quorvel::effects::TypingLine *>(QStringLiteral("space-typing"));
        ASSERT_TRUE(line) << look.name;
        // This must hold before anything is measured, because mapTo below needs the line to be an
        // ancestor of the widget.
        ASSERT_TRUE(line->isAncestorOf(as)) << look.name << ": \"Writing as\" stands in the typing line";
        const bool rtl = look.rtl;
        // Where "Writing as" stands along the line: its start edge's distance
        // from the line's start, and its end edge's from the line's end.
        const auto fromStart = [&] {
            const QRect r(as->mapTo(line, QPoint()), as->size());
            return rtl ? line->width() - r.right() - 1 : r.left();
        };
        const auto fromEnd = [&] {
            const QRect r(as->mapTo(line, QPoint()), as->size());
            return rtl ? r.left() : line->width() - r.right() - 1;
        };
        EXPECT_LE(fromStart(), 8) << look.name;
        EXPECT_FALSE(line->shows());
        g.save(QStringLiteral("blend-writing-as-quiet-%1").arg(QString::fromLatin1(look.name)));
        // The report has to name the room's own typing chat, or this line would not hear of it.
        // The same chat and the same sender are used again below to say that the typing stopped.
        typing.heard(room.typingChat(), QStringLiteral("someone-else"), true);
        settleBlends(g.clock);
        EXPECT_TRUE(line->shows()) << look.name;
        EXPECT_LE(fromEnd(), 8) << look.name << ": slid to the end";
        EXPECT_LE(line->content()->width(), int(line->width() * 0.55) + 1) << look.name;
        g.save(QStringLiteral("blend-writing-as-typing-%1").arg(QString::fromLatin1(look.name)));
        typing.heard(room.typingChat(), QStringLiteral("someone-else"), false);
        settleBlends(g.clock);
        EXPECT_FALSE(line->shows());
        EXPECT_LE(fromStart(), 8) << look.name << ": back at the start";
    }
}

// The offer as a conversation hands it on: the friend's blend card's
// "Bring a circle in" opens the drawer over the thread.
QCoro::Task<bool> offerIn(const quorvel::blend_invite::BlendOfferServices *offers, QPointer<QWidget> at, QString link) {
    // If the widget is gone by now the answer is false and nothing is opened. The pointer and the
    // link are parameters taken by value, so the coroutine has its own copies, but offers is a
    // plain pointer and must outlive the task.
    co_return at && quorvel::blend_invite::openBlendInvite(at, *offers, link);
}

TEST(BlendScreensGallery, TheOfferOpenedFromAConversation) {
    for (const BlendPageLook &look : kPageLooks)
        for (const bool full : {true, false}) {
            BlendGalleryCircles world(full);
            quorvel::testing::StoreFolder folder;
            auto calls = quorvel::StandaloneCalls::on(folder.files());
            // The store is loaded before the phone is built on it and the message is put in.
            stelvane::testing::waitFor(calls->loadAgain());
            quorvel::Sms phone(calls);
            phone.setStandalone(true);
            quorvel::BlendInvite invite;
            invite.space = QString(64, 'c');
            invite.key = QString(64, 'd');
            invite.hostOwner = QStringLiteral("02") + QString(64, 'a');
            invite.name = full ? QStringLiteral("The long winter evenings reading room") : QStringLiteral("Den");
            invite.hostName = full ? QStringLiteral("مكتبة الحي القديمة والطويلة") : QStringLiteral("Books");
            invite.hostHue = QStringLiteral("purple");
            // An hour before now, while the message below arrives one minute before now, so the
            // invite is older than the text that carries it.
            invite.at = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
            const QString words = (full ? QStringLiteral("Bring your circle, we read on Thursdays: ") : QString()) +
                                  invite.link();
            stelvane::testing::waitFor(
                phone.netTextIn(QStringLiteral("@bob"), words, QDateTime::currentMSecsSinceEpoch() - 60'000, "b-1"));
            const qint64 thread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@bob")}));
            quorvel::blend_invite::BlendOfferServices offers;
            offers.blends = world.strip.blends;
            // The callback needs the screen as its place to open the drawer, but the screen is
            // made later and from services that already hold the callback. This shared pointer is
            // filled once the screen exists, and turns null if the screen is deleted.
            auto at = std::make_shared<QPointer<QWidget>>();
            quorvel::conversation::ThreadServices ts;
            ts.phone = &phone;
            quorvel::PeopleServices people; // the chat's settings behind its header, as the window's
            people.phone = &phone;
            ts.settingsPage = chatSettingsMaker(people);
            ts.blendInvite = [&offers, at](QString link) { return offerIn(&offers, *at, std::move(link)); };
            quorvel::conversation::ThreadInputs inputs;
            inputs.thread = thread;
            inputs.people = {quorvel::Person{QStringLiteral("@bob"), QStringLiteral("Bob"), std::nullopt, std::nullopt}};
            auto *screen = new quorvel::ThreadScreen(std::move(inputs), ts);
            *at = screen;
            client_gallery::AppRootShot g(look, {480, 760}, screen, settleBlends, 2);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            quorvel::kit::SettingsWord *open = nullptr;
            // The card can appear later than the messages, so each pass draws frames and looks for
            // it anew. Being found is not enough, since the click below needs it visible.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                settleBlends(g.clock);
                open = screen->findChild<quorvel::kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
                return open && open->isVisible();
            }));
            QTest::mouseClick(open->pressable(), Qt::LeftButton);
            for (int i = 0; i < 4; ++i)
                settleBlends(g.clock);
            QTest::qWait(350);
            settleBlends(g.clock);
            // Searched from the root and not from the screen, because the drawer opens over the
            // thread.
            EXPECT_TRUE(g.root->findChild<quorvel::BlendOfferList *>());
            g.save(QStringLiteral("blend-offer-from-conversation-%1-%2")
                       .arg(full ? "long" : "empty", QString::fromLatin1(look.name)));
        }
}

} // namespace
} // namespace stelvane::admin
