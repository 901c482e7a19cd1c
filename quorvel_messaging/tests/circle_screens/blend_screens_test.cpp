// The blend screens on a started circles service with its own keys: the
// blend section of a space's settings, the invite drawer and its words.
#include "quorvel_messaging/ui/circles/blend_ui.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/kit/settings_parts.h"
#include "quorvel_messaging/ui/circles/blend_offer.h"
#include "quorvel_messaging/ui/circles/members_drawer.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

TEST(BlendWords, AgeLapseAndOut) {
    // The LL matters: a hundred days in milliseconds is 8,640,000,000, which does not fit in a
    // 32-bit int.
    const qint64 now = 100LL * 86400000;
    const qint64 day = 86400000;
    struct Case {
        qint64 made;
        const char *age;
        const char *lapse;
    };
    // A creation time of 0 counts as unknown rather than as a hundred days ago: it gives no age
    // and the full seven days. The fractions multiply before they divide, so day * 12 / 10 is
    // exactly 1.2 days and does not round down to one.
    for (const Case c : {Case{0, "", "lapses in 7 days"}, Case{now - day * 4 / 10, "Today", "lapses in 7 days"},
                         Case{now - day * 12 / 10, "Yesterday", "lapses in 6 days"},
                         Case{now - 3 * day, "3 days ago", "lapses in 4 days"},
                         Case{now - day * 66 / 10, "6 days ago", "lapses today"},
                         Case{now - day * 58 / 10, "5 days ago", "lapses tomorrow"}}) {
        BlendCircle invited;
        invited.t = c.made;
        EXPECT_EQ(blend_invite::blendInviteAge(invited, now), QString::fromUtf8(c.age)) << c.made;
        EXPECT_EQ(blend_invite::blendInviteLapse(invited, now), QString::fromUtf8(c.lapse)) << c.made;
    }
    EXPECT_EQ(blend_ui::blendOutWords(), "Your circle is no longer in this blend. Nothing new reaches you here, and "
                                         "nothing you write would reach the others.");
    // Given a name, the sentence starts with that circle in place of "Your circle".
    EXPECT_TRUE(blend_ui::blendOutWords("Tea club").startsWith("Tea club is no longer in this blend."));
}

class BlendUiPrefs : public SmsCalls {
public:
    // Answers each platform call at once with an invalid QVariant, so a test neither reads nor
    // leaves anything on the machine.
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// One started device with a circle of its own, under a themed navigator.
struct BlendScreensWorld {
    // Builds from the service outwards: the keys and the room hook are set before the service
    // starts, the circle is made once it runs, and the window comes last. It blocks in waitFor, so
    // a test begins with Tea club already made.
    BlendScreensWorld() {
        phone.setStandalone(true);
        CircleBlends *b = circles.blends();
        // A plain pointer; the world keeps ownership. The keys member is declared before circles,
        // so it is destroyed after the service that uses it.
        b->keys = keys.get();
        // Hands out a sender that drops whatever it is given, so blends run here without a room
        // behind them.
        b->roomOf = [](const VoiceChannel &) -> CircleBlends::RoomSay {
            return [](const stelvane::Json &, bool) {};
        };
        CirclesSetup s;
        // Reads the member at the time of the call instead of keeping the signer. A test can
        // therefore replace `as` after the start, and the running service acts as somebody else
        // from then on.
        s.signer = [this] { return as; };
        s.secrets = secrets;
        waitFor(circles.start(&state, std::move(s)));
        seed = waitFor(circles.make({.name = QStringLiteral("Tea club")}))->seed;
        first = new QWidget;
        new QVBoxLayout(first);
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(700, 800);
        ui.window.resize(732, 832);
        services.circles = &circles;
        // Stands in for the clipboard: copied texts pile up in order, so a test can count the
        // copies and compare them.
        services.copy = [this](const QString &t) { copied << t; };
        ui.show();
    }
    // Runs before the members are destroyed, so widgets waiting for deletion go while the service
    // and the window they may refer to still exist.
    ~BlendScreensWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Several rounds, because one event can ask for a frame and that frame can post further
    // events. Deferred deletions are sent by hand at the end, since processEvents alone does not
    // deliver them outside a running event loop.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Checks the condition before each settle, so it returns at once when it already holds, and
    // gives up after 60 settles, or 720 frame rounds. Giving up is silent: callers must assert the
    // condition afterwards.
    template <typename Done>
    void settleUntil(Done done) {
        for (int i = 0; i < 60 && !done(); ++i)
            settle();
    }
    // Looks the circle up by its seed on each call, so callers see its present state. It does not
    // check for null: the circle must still be held.
    const Circle &held() const { return *circles.bySeed(seed); }
    QString spaceId() const { return held().manifest.spaces[0].id; }
    // Builds the settings section anew from the circle's present state. Earlier sections are
    // deleted on the spot so that searches by name cannot find stale rows; pointers into an old
    // section are dead after this call.
    BlendSection *section() {
        for (QWidget *old : first->findChildren<BlendSection *>())
            delete old;
        const CircleSpace *space = held().space(spaceId());
        auto *s = new BlendSection(services, held(), *space);
        first->layout()->addWidget(s);
        settle();
        return s;
    }
    // Empty when no toast is showing, so comparing it with a text also checks that there is one.
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    Sms phone{std::make_shared<BlendUiPrefs>()};
    AppState state{phone};
    std::shared_ptr<stelvane::crypto::MemoryFsStore> secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
    std::shared_ptr<stelvane::crypto::KeysSigner> as =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::unique_ptr<BlendKeys> keys = std::make_unique<BlendKeys>();
    Circles circles;
    QString seed;
    brisomar::testing::Themed ui;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    blend_invite::BlendServices services;
    QStringList copied;
};

TEST(BlendScreens, OpeningToBlendInvitesByALinkReusedUntilCalledBack) {
    BlendScreensWorld w;
    auto *section = w.section();
    auto *on = section->findChild<BlendRow *>("blend-on");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->detail(), "Then invite a circle: it shows as a blend once one is in");
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->value());
    // Flipping the switch is what makes this space a blend host: hostOf has an answer once the
    // drawer is up.
    sw->activate();
    // Opened to blend, the invite drawer opens at once.
    w.settleUntil([&] { return w.ui.window.findChild<InviteCircleList *>() != nullptr; });
    auto *list = w.ui.window.findChild<InviteCircleList *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(w.circles.blends()->hostOf(w.spaceId()));
    auto text = [&](const char *key) {
        auto *l = list->findChild<QLabel *>(key);
        return l ? l->text() : QString();
    };
    EXPECT_EQ(text("invite-circle-intro"),
              "Each invite brings in one circle, with its people. Everyone's messages show the circle they're from.");
    EXPECT_EQ(text("invite-circle-no-friends"), "No friends in the app yet. Send a link instead.");
    // A waiting invite takes up a place before anyone has joined: the count is 7 here and 6 after
    // the first link is made.
    EXPECT_EQ(text("invite-circle-room"), "Room for 7 more circles.");
    EXPECT_FALSE(list->findChild<QWidget *>("invite-circle-own-" + w.seed)) << "the host circle is never listed";

    // Copying twice gives one link; a waiting invite shows under "Waiting".
    auto press = [&](const char *key) {
        // A failed assertion in here leaves just the lambda, not the test. The checks on the
        // number of copies that follow are what stop the test if a row was missing.
        auto *row = list->findChild<BlendRow *>(key);
        ASSERT_TRUE(row) << key;
        row->press();
    };
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 1; });
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 2; });
    ASSERT_EQ(w.copied.size(), 2);
    EXPECT_EQ(w.copied[0], w.copied[1]);
    EXPECT_EQ(w.lastToast(), "Invite link copied");
    const auto host = w.circles.blends()->hostOf(w.spaceId());
    ASSERT_TRUE(host);
    ASSERT_EQ(host->host.waiting().size(), 1u);
    // The drawer and the settings section both name their row for an invite by this id, under
    // different prefixes.
    const QString id = blendIdOf(host->host.waiting()[0].x);
    w.settle();
    auto *waiting = list->findChild<BlendRow *>("invite-circle-waiting-" + id);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title(), "A link");
    EXPECT_EQ(waiting->detail(), "Today · lapses in 7 days");
    EXPECT_EQ(text("invite-circle-room"), "Room for 6 more circles.");

    // The section, built again, lists the invite and the invite row.
    section = w.section();
    // Only the section was rebuilt. The drawer is still open, and its list is used again below.
    auto *row = section->findChild<BlendRow *>("blend-circle-" + id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->pressable());
    auto *invite = section->findChild<BlendRow *>("blend-invite");
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->detail(), "One of your circles, a friend, or a link");

    // Called back from its sheet, the next copy makes a new link.
    waiting = list->findChild<BlendRow *>("invite-circle-waiting-" + id);
    ASSERT_TRUE(waiting);
    waiting->press();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2); // show the link, call it back
    // Rows count from zero, so this is the second one, which calls the link back.
    sheet->choose(1);
    // The space stays a host with no invites left; the condition relies on that when it reads
    // through hostOf without a check.
    w.settleUntil([&] { return w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty(); });
    EXPECT_TRUE(w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty());
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 3; });
    ASSERT_EQ(w.copied.size(), 3);
    EXPECT_NE(w.copied[2], w.copied[0]);
}

TEST(BlendScreens, AMemberSeesTheSwitchOffAndNoRows) {
    BlendScreensWorld w;
    // Must come before the signer is swapped, while the device still acts as the circle's owner.
    ASSERT_TRUE(waitFor(w.circles.blends()->enable(w.held(), w.spaceId())));
    // Someone else's device: not the owner, no spaces permission.
    w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto *section = w.section();
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    // The switch still tells the truth about the space, which is open to blend; being disabled
    // does not make it read as off.
    EXPECT_TRUE(sw->value());
    sw->activate(); // disabled: asks nothing
    w.settle();
    EXPECT_FALSE(qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page()));
    EXPECT_FALSE(section->findChild<BlendRow *>("blend-invite"));
    // The row for the host circle stays for a member; what goes is the row for inviting.
    EXPECT_TRUE(section->findChild<BlendRow *>("blend-host-row"));
}

// A second circle of the user's, and a link into Tea club's first space.
struct BlendOfferWorld : BlendScreensWorld {
    // The base has already started the service and made Tea club, so one signer owns both circles.
    // The space has to be enabled before it can give out an invite.
    BlendOfferWorld() {
        chess = waitFor(circles.make({.name = QStringLiteral("Chess")}))->seed;
        EXPECT_TRUE(waitFor(circles.blends()->enable(held(), spaceId())));
        invite = *waitFor(circles.blends()->invite(held(), spaceId()));
        offers.blends = services;
        // Records the channel instead of showing it, so the size of `opened` tells how often a
        // blend was opened.
        offers.openBlend = [this](QWidget *, const VoiceChannel &c) { opened.push_back(c); };
    }
    // Null when no offer drawer is up. row() and line() then give null and an empty string, so a
    // check that something is absent means little unless the list itself was asserted first.
    BlendOfferList *list() { return ui.window.findChild<BlendOfferList *>(); }
    BlendRow *row(const QString &key) { return list() ? list()->findChild<BlendRow *>(key) : nullptr; }
    QString line(const char *key) {
        auto *l = list() ? list()->findChild<QLabel *>(key) : nullptr;
        return l ? l->text() : QString();
    }
    // Settles after closing, so that the closed drawer's leftover events and deletions are done
    // before list() searches the window again.
    void closeDrawers() {
        for (MembersDrawer *d : ui.window.findChildren<MembersDrawer *>())
            d->close();
        settle();
    }
    QString chess;
    BlendInvite invite;
    blend_invite::BlendOfferServices offers;
    std::vector<VoiceChannel> opened;
};

TEST(BlendOffers, ALinkOpensOneOfferAndBringsACircleIn) {
    BlendOfferWorld w;
    EXPECT_FALSE(blend_invite::openBlendInvite(w.first, w.offers, "no invite here"));
    const QString words = w.invite.words();
    // The full message is accepted as well as the bare link used next, and both lead to the same
    // offer.
    ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, words));
    w.settle();
    w.closeDrawers();
    ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, w.invite.link()));
    w.settle();
    // Opened twice before acting: one offer, seen.
    ASSERT_EQ(w.circles.blends()->offers().size(), 1u);
    EXPECT_FALSE(w.circles.blends()->offers()[0].fresh);
    ASSERT_TRUE(w.list());
    EXPECT_EQ(w.line("blend-offer-kind"), "Text · hosted by Tea club");
    EXPECT_EQ(w.line("blend-offer-who"), "") << "a link names no sender";

    // The host circle may not take it; the other circle may.
    auto *host = w.row("blend-offer-circle-" + w.seed);
    auto *chess = w.row("blend-offer-circle-" + w.chess);
    ASSERT_TRUE(host && chess);
    // The host circle is listed but dimmed, with its detail line giving the reason, rather than
    // left out.
    EXPECT_TRUE(host->dimmed());
    EXPECT_FALSE(host->detail().isEmpty());
    EXPECT_TRUE(chess->pressable());
    EXPECT_FALSE(w.row("blend-offer-pass-on")) << "a circle may take it";

    chess->press();
    // Set by the press itself, before any events run; this is what turns away the second request
    // below.
    EXPECT_EQ(w.list()->bringing(), w.chess);
    w.list()->bring(w.held()); // a second circle while the first is brought in
    EXPECT_EQ(w.list()->bringing(), w.chess);
    w.settleUntil([&] { return !w.opened.empty(); });
    ASSERT_EQ(w.opened.size(), 1u);
    const Circle *now = w.circles.bySeed(w.chess);
    ASSERT_TRUE(now && now->space(w.invite.space));
    EXPECT_EQ(w.opened[0].seed, w.invite.space);
    EXPECT_EQ(w.opened[0].circle, std::optional<QString>(w.chess));
    EXPECT_EQ(w.lastToast(), "Chess is in " + w.invite.name);
    EXPECT_TRUE(w.circles.blends()->offers().empty()) << "taken up";

    // Once joined, the link goes straight to the space.
    w.settleUntil([&] { return !w.list(); });
    ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, w.invite.link()));
    w.settle();
    // The first opening came from bringing Chess in, the second from the link alone, with no
    // drawer between.
    EXPECT_EQ(w.opened.size(), 2u);
    EXPECT_FALSE(w.list());
}

TEST(BlendOffers, WhatTheDrawerShowsInsteadOfCircles) {
    struct Case {
        const char *what;
        bool elsewhere;
        bool lapsed;
        bool member; // no spaces permission in any circle
        const char *callout;
        bool rows;
        bool passOn;
    };
    // The first case is both from another relay and lapsed, and expects the relay's callout: that
    // reason comes before the lapse. Passing on is offered when the invite is still good but no
    // circle here can take it.
    for (const Case c : {Case{"another relay", true, true, false, "blend-offer-elsewhere", false, false},
                         Case{"lapsed", false, true, false, "blend-offer-lapsed", false, false},
                         Case{"nobody may manage", false, false, true, nullptr, true, true}}) {
        // A fresh world for each case, so a swapped signer or a relay hook does not carry over
        // into the next.
        BlendOfferWorld w;
        if (c.elsewhere)
            w.offers.elsewhere = [](const QString &) { return std::optional<QString>("Made on another relay"); };
        if (c.member)
            w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        BlendOffer offer;
        offer.l = w.invite.link();
        offer.invite = w.invite;
        offer.f = "Ann";
        // Changes the offer's own copy of the invite to a time long past; the link and the world's
        // invite stay as they were.
        if (c.lapsed)
            offer.invite.at = 1;
        blend_invite::showBlendOffer(w.first, w.offers, offer);
        w.settle();
        ASSERT_TRUE(w.list()) << c.what;
        EXPECT_EQ(w.line("blend-offer-who"), "Ann invited your circle into " + w.invite.name) << c.what;
        if (c.callout)
            EXPECT_TRUE(w.list()->findChild<QLabel *>(c.callout)) << c.what;
        if (c.lapsed && !c.elsewhere)
            EXPECT_EQ(w.line("blend-offer-lapsed"), "This invite has lapsed. Ask Tea club for a new one.");
        EXPECT_EQ(w.row("blend-offer-circle-" + w.chess) != nullptr, c.rows) << c.what;
        if (c.rows)
            EXPECT_TRUE(w.row("blend-offer-circle-" + w.chess)->dimmed()) << c.what;
        auto *passOn = w.row("blend-offer-pass-on");
        ASSERT_EQ(passOn != nullptr, c.passOn) << c.what;
        if (passOn) {
            passOn->press();
            // Checked without settling, so the press must copy at once. value(0) gives an empty
            // string if nothing was copied, where an index would be out of range.
            EXPECT_EQ(w.copied.value(0), w.invite.link());
            EXPECT_EQ(w.lastToast(), "Invite link copied");
        }
    }
}

TEST(BlendOffers, NotNowKeepsTheOfferAndDismissDropsIt) {
    BlendOfferWorld w;
    // The order counts: "later" comes first and leaves the offer in place, then the same link is
    // opened again and dismissed, so the list is empty after the loop.
    for (const char *button : {"blend-offer-later", "blend-offer-dismiss"}) {
        ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, w.invite.link()));
        w.settle();
        auto *b = w.list() ? w.list()->findChild<BlendOfferButton *>(button) : nullptr;
        ASSERT_TRUE(b) << button;
        b->press()->activate();
        w.settleUntil([&] { return !w.list(); });
        EXPECT_FALSE(w.list()) << button;
        // Wrapped in a QString to compare the text; two plain char pointers would be compared by
        // address.
        if (QString(button) == "blend-offer-later") {
            ASSERT_EQ(w.circles.blends()->offers().size(), 1u);
            EXPECT_TRUE(w.circles.blends()->offers()[0].later);
        }
    }
    EXPECT_TRUE(w.circles.blends()->offers().empty());
}

TEST(JoinBlend, APastedInviteAddsTheBlendUnderTheTypedGrouping) {
    BlendOfferWorld w;
    QString grouping;
    int added = 0;
    auto make = [&](const QString &seed) {
        for (QWidget *old : w.first->findChildren<JoinBlendSection *>())
            delete old;
        // The grouping is passed as a function over a local variable, so a value set after the
        // section is built still counts when the row is pressed.
        auto *j = new JoinBlendSection(&w.circles, {}, *w.circles.bySeed(seed), [&] { return grouping; },
                                       [&] { ++added; });
        w.first->layout()->addWidget(j);
        w.settle();
        return j;
    };
    auto typed = [&](JoinBlendSection *j, const QString &text) {
        j->field()->handle().setValue(text);
        w.settle();
    };
    // A label that exists but is hidden reads as empty, the same as a missing one. isVisibleTo
    // asks about visibility within the section, whether or not the window itself is showing.
    auto label = [](JoinBlendSection *j, const char *key) {
        auto *l = j->findChild<QLabel *>(key);
        return l && l->isVisibleTo(j) ? l->text() : QString();
    };
    // Pasted into the host circle: named, but the reason keeps the row inert.
    auto *j = make(w.seed);
    // Blank text counts as nothing typed: no complaint and no row, unlike the note without a link
    // below.
    typed(j, "   ");
    EXPECT_EQ(label(j, "join-blend-not"), "");
    EXPECT_FALSE(j->findChild<BlendRow *>("join-blend-what"));
    typed(j, "a note, no link");
    EXPECT_EQ(label(j, "join-blend-not"), "That isn't a blend invite.");
    typed(j, w.invite.words());
    auto *what = j->findChild<BlendRow *>("join-blend-what");
    ASSERT_TRUE(what);
    EXPECT_EQ(what->title(), w.invite.name);
    EXPECT_EQ(what->detail(), "Texting, hosted by Tea club");
    EXPECT_FALSE(label(j, "join-blend-why").isEmpty());
    EXPECT_FALSE(j->findChild<BlendRow *>("join-blend-add")->pressable());

    // Into Chess, the grouping left empty: no grouping.
    j = make(w.chess);
    grouping = "  ";
    typed(j, w.invite.link());
    auto *add = j->findChild<BlendRow *>("join-blend-add");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->title(), "Add the blend to Chess");
    add->press();
    // Busy from the press on, before any events run; the joining itself finishes later and is told
    // through the callback that counts `added`.
    EXPECT_TRUE(j->busy());
    w.settleUntil([&] { return added == 1; });
    ASSERT_EQ(added, 1);
    const CircleSpace *space = w.circles.bySeed(w.chess)->space(w.invite.space);
    ASSERT_TRUE(space);
    // The two spaces typed as a grouping are taken as none: the field is unset, not an empty or
    // blank name.
    EXPECT_FALSE(space->section.has_value());
    EXPECT_EQ(w.lastToast(), w.invite.name + " added: Chess is in the blend");
    // Now in the blend: pasting it again shows the reason.
    EXPECT_FALSE(label(j, "join-blend-why").isEmpty());
}

} // namespace
} // namespace quorvel
