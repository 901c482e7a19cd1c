// The blend screens on a started circles service with its own keys: the
// blend section of a space's settings, the invite drawer and its words.
#include "quorvel_screens/circles/blend_ui.h"

#include "brisomar/src/components/pressable.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_screens.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QTest>

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

TEST(BlendWords, AgeLapseAndOut) {
    // A whole number of days, far enough from zero that the made time 0 is a case of its own: it
    // gives no age and the full seven days instead of an invite a hundred days old.
    const qint64 now = 100LL * 86400000;
    const qint64 day = 86400000;
    struct Case {
        qint64 made;
        const char *age;
        const char *lapse;
    };
    // Age counts the full days gone by and the lapse is seven less that number. At 1.2 days one
    // has passed, so "Yesterday" and 6 left; at 5.8 days five have passed and the 2 left read
    // "tomorrow"; at 6.6 days the 1 left reads "today". The days are elapsed time, not UTC dates:
    // 0.4 of a day before this midnight is still "Today".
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
    EXPECT_TRUE(blend_ui::blendOutWords("Tea club").startsWith("Tea club is no longer in this blend."));
}

// Answers each call with an invalid QVariant, so the phone link under these tests has no stored
// data and needs no store.
class BlendUiPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// One started device with a circle of its own, under a themed navigator.
struct BlendScreensWorld {
    // The blend keys and the room hook are set before start(), and the circle is made once start()
    // has finished, so the order of these steps matters. The widgets come last, over a service
    // that is already running.
    BlendScreensWorld() {
        phone.setStandalone(true);
        CircleBlends *b = circles.blends();
        b->keys = keys.get();
        // Each channel gets a function that drops what is said into its room, so no test needs a
        // live room behind a blend.
        b->roomOf = [](const VoiceChannel &) -> CircleBlends::RoomSay {
            return [](const stelvane::Json &, bool) {};
        };
        CirclesSetup s;
        // The signer is looked up through this function, not handed over once. A test that
        // replaces the signer member becomes another person on the same running service, which is
        // how the member cases are made.
        s.signer = [this] { return as; };
        s.secrets = secrets;
        // Read through a function too, so a test can name a relay after the service has started.
        s.relayHost = [this] { return relayHost; };
        waitFor(circles.start(&state, std::move(s)));
        seed = waitFor(circles.make({.name = QStringLiteral("Tea club")}))->seed;
        first = new QWidget;
        new QVBoxLayout(first);
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(700, 800);
        ui.window.resize(732, 832);
        services.circles = &circles;
        // Copies are gathered in a list and not put on the system clipboard, so tests can count
        // them and compare one with the next.
        services.copy = [this](const QString &t) { copied << t; };
        ui.show();
    }
    // Runs before the members are destroyed, so widgets waiting for deletion go while the circles,
    // the state and the services they use are still there.
    ~BlendScreensWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Lets frames and events take turns twelve times, since handling one can cause more of the
    // other. Deferred deletions are sent by hand at the end because processEvents() doesn't
    // deliver them outside a running event loop.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives up without a word after 60 rounds, so a caller has to check the condition itself
    // afterwards. The condition is tested before each round, and one that already holds costs
    // nothing.
    template <typename Done>
    void settleUntil(Done done) {
        for (int i = 0; i < 60 && !done(); ++i)
            settle();
    }
    // Looked up afresh on each call, so it shows the circle as it stands after the latest change.
    // The seed has to belong to a held circle, because the result is dereferenced unchecked.
    const Circle &held() const { return *circles.bySeed(seed); }
    QString spaceId() const { return held().manifest.spaces[0].id; }
    // Builds a new settings section from the present state of the circle. Earlier sections are
    // deleted at once, so a search of the page finds just the new one, and pointers to an old
    // section's rows or switch must not be used after this call.
    BlendSection *section() {
        for (QWidget *old : first->findChildren<BlendSection *>())
            delete old;
        const CircleSpace *space = held().space(spaceId());
        auto *s = new BlendSection(services, held(), *space);
        first->layout()->addWidget(s);
        settle();
        return s;
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    // The order carries the lifetimes. The state refers to the phone, and the circles use the
    // state and the keys, so each is declared after what it needs. The themed window comes after
    // the circles and is therefore destroyed before them.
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
    QString relayHost;
};

TEST(BlendScreens, OpeningToBlendInvitesByALinkReusedUntilCalledBack) {
    BlendScreensWorld w;
    auto *section = w.section();
    auto *on = section->findChild<BlendRow *>("blend-on");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->detail(), "Then invite a circle: it shows as a blend once one is in");
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    // The switch starts off because the new circle's space isn't open to blend yet; the press
    // below changes that.
    EXPECT_FALSE(sw->value());
    sw->activate();
    // Opened to blend, the invite drawer opens at once.
    w.settleUntil([&] { return w.ui.window.findChild<InviteCircleList *>() != nullptr; });
    auto *list = w.ui.window.findChild<InviteCircleList *>();
    ASSERT_TRUE(list);
    // The drawer alone wouldn't prove that the space was opened, so the host entry is checked as
    // well.
    ASSERT_TRUE(w.circles.blends()->hostOf(w.spaceId()));
    auto text = [&](const char *key) {
        auto *l = list->findChild<QLabel *>(key);
        return l ? l->text() : QString();
    };
    EXPECT_EQ(text("invite-circle-intro"),
              "Each invite brings in one circle, with its people. Everyone's messages show the circle they're from.");
    EXPECT_EQ(text("invite-circle-no-friends"), "No friends in the app yet. Send a link instead.");
    EXPECT_EQ(text("invite-circle-room"), "Room for 7 more circles.");
    EXPECT_FALSE(list->findChild<QWidget *>("invite-circle-own-" + w.seed)) << "the host circle is never listed";
    {
        auto *qr = list->findChild<BlendRow *>("invite-circle-qr");
        ASSERT_TRUE(qr);
        auto *mark = qr->findChild<brisomar::AppIcon *>();
        ASSERT_TRUE(mark);
        EXPECT_TRUE(mark->icon() == stelvane::icons::lucide::qrCode) << "the QR row's mark";
    }

    // Copying twice gives one link; a waiting invite shows under "Waiting".
    auto press = [&](const char *key) {
        auto *row = list->findChild<BlendRow *>(key);
        ASSERT_TRUE(row) << key;
        row->press();
    };
    press("invite-circle-copy");
    // The link arrives some time after the press, so each copy is awaited before the next step.
    // Without the wait the second press could overlap the making of the first link.
    w.settleUntil([&] { return w.copied.size() == 1; });
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 2; });
    ASSERT_EQ(w.copied.size(), 2);
    EXPECT_EQ(w.copied[0], w.copied[1]);
    EXPECT_EQ(w.lastToast(), "Invite link copied");
    const auto host = w.circles.blends()->hostOf(w.spaceId());
    ASSERT_TRUE(host);
    // Two copies leave one waiting invite: the second press took the link that was there and made
    // no other.
    ASSERT_EQ(host->host.waiting().size(), 1u);
    const QString id = blendIdOf(host->host.waiting()[0].x);
    w.settle();
    auto *waiting = list->findChild<BlendRow *>("invite-circle-waiting-" + id);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title(), "A link");
    EXPECT_EQ(waiting->detail(), "Today · lapses in 7 days");
    // A waiting invite holds a place: the room went from 7 to 6 although no circle has joined yet.
    EXPECT_EQ(text("invite-circle-room"), "Room for 6 more circles.");

    // The section, built again, lists the invite and the invite row.
    section = w.section();
    auto *row = section->findChild<BlendRow *>("blend-circle-" + id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->pressable());
    auto *invite = section->findChild<BlendRow *>("blend-invite");
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->detail(), "One of your circles, a friend, or a link");

    // Called back from its sheet, the next copy makes a new link.
    waiting = list->findChild<BlendRow *>("invite-circle-waiting-" + id);
    // The row is looked up again because the drawer may have rebuilt its rows since it was last
    // found.
    ASSERT_TRUE(waiting);
    waiting->press();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2); // show the link, call it back
    sheet->choose(1);
    // Calling back empties the waiting list but leaves the space open to blend, so the host entry
    // can still be read here.
    w.settleUntil([&] { return w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty(); });
    EXPECT_TRUE(w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty());
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 3; });
    ASSERT_EQ(w.copied.size(), 3);
    // The called-back link isn't handed out a second time.
    EXPECT_NE(w.copied[2], w.copied[0]);
}

TEST(BlendScreens, AnInviteLinkNamesTheRelayInUse) {
    BlendScreensWorld w;
    // Set after the service has started, and it still takes effect because the host is asked for
    // through a function.
    w.relayHost = QStringLiteral("relay.example.org");
    auto *section = w.section();
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    sw->activate();
    w.settleUntil([&] { return w.ui.window.findChild<InviteCircleList *>() != nullptr; });
    auto *list = w.ui.window.findChild<InviteCircleList *>();
    ASSERT_TRUE(list);
    auto *copy = list->findChild<BlendRow *>("invite-circle-copy");
    ASSERT_TRUE(copy);
    copy->press();
    w.settleUntil([&] { return w.copied.size() == 1; });
    ASSERT_EQ(w.copied.size(), 1);
    // The relay's host closes the link after an "@". Reading the link back must then give the same
    // space, so the added host doesn't disturb the rest.
    EXPECT_TRUE(w.copied[0].endsWith(QStringLiteral("@relay.example.org"))) << w.copied[0].toStdString();
    const auto back = BlendInvite::parse(w.copied[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->space, w.spaceId());
}

TEST(BlendScreens, AMemberSeesTheSwitchOffAndNoRows) {
    BlendScreensWorld w;
    // Opened while the user still owns the circle; after the signer is replaced below, the new
    // person would lack the permission to do it.
    ASSERT_TRUE(waitFor(w.circles.blends()->enable(w.held(), w.spaceId())));
    // Someone else's device: not the owner, no spaces permission.
    w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto *section = w.section();
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    // The space is open to blend, and a member's switch shows that truthfully. The "off" in the
    // test's name means disabled, not the value.
    EXPECT_TRUE(sw->value());
    sw->activate(); // disabled: asks nothing
    w.settle();
    EXPECT_FALSE(qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page()));
    EXPECT_FALSE(section->findChild<BlendRow *>("blend-invite"));
    // A member still sees who hosts the blend, though not the row for inviting.
    EXPECT_TRUE(section->findChild<BlendRow *>("blend-host-row"));
}

// A second circle of the user's, and a link into Tea club's first space.
struct BlendOfferWorld : BlendScreensWorld {
    // The base has already started the service and made Tea club by the time this runs. The space
    // must be opened before an invite can be made for it, and the result of invite() is
    // dereferenced without a check.
    BlendOfferWorld() {
        chess = waitFor(circles.make({.name = QStringLiteral("Chess")}))->seed;
        // An EXPECT because gtest's ASSERT macros return from the function, which a constructor
        // doesn't allow.
        EXPECT_TRUE(waitFor(circles.blends()->enable(held(), spaceId())));
        invite = *waitFor(circles.blends()->invite(held(), spaceId()));
        // A copy of the services, taken after the base has filled them in; later changes to the
        // base's own set don't reach it.
        offers.blends = services;
        offers.openBlend = [this](QWidget *, const VoiceChannel &c) { opened.push_back(c); };
    }
    // Null while no offer drawer is open. The two lookups below pass that on as a null row and an
    // empty text, so a missing drawer fails a check and doesn't crash.
    BlendOfferList *list() { return ui.window.findChild<BlendOfferList *>(); }
    BlendRow *row(const QString &key) { return list() ? list()->findChild<BlendRow *>(key) : nullptr; }
    QString line(const char *key) {
        auto *l = list() ? list()->findChild<QLabel *>(key) : nullptr;
        return l ? l->text() : QString();
    }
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
    // Text without an invite in it is turned down by the return value.
    EXPECT_FALSE(blend_invite::openBlendInvite(w.first, w.offers, "no invite here"));
    const QString words = w.invite.words();
    ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, words));
    w.settle();
    w.closeDrawers();
    // The same invite comes in first inside its words and now as a bare link. Both must lead to
    // one offer, so the second opening adds nothing.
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
    // The host stays in the list, dimmed and with its reason as the detail, so the user can see
    // why it can't be chosen.
    EXPECT_TRUE(host->dimmed());
    EXPECT_FALSE(host->detail().isEmpty());
    EXPECT_TRUE(chess->pressable());
    EXPECT_FALSE(w.row("blend-offer-pass-on")) << "a circle may take it";

    chess->press();
    // Read straight after the press with no settling between: the circle must be marked as being
    // brought in at once, as that mark is what turns away the second call below.
    EXPECT_EQ(w.list()->bringing(), w.chess);
    w.list()->bring(w.held()); // a second circle while the first is brought in
    EXPECT_EQ(w.list()->bringing(), w.chess);
    w.settleUntil([&] { return !w.opened.empty(); });
    ASSERT_EQ(w.opened.size(), 1u);
    const Circle *now = w.circles.bySeed(w.chess);
    ASSERT_TRUE(now && now->space(w.invite.space));
    // The opened channel carries the space's id as its seed and, apart from it, the circle it was
    // opened from. One space can be reached through several circles, so both are checked.
    EXPECT_EQ(w.opened[0].seed, w.invite.space);
    EXPECT_EQ(w.opened[0].circle, std::optional<QString>(w.chess));
    EXPECT_EQ(w.lastToast(), "Chess is in " + w.invite.name);
    // The offer is gone once a circle has joined.
    EXPECT_TRUE(w.circles.blends()->offers().empty()) << "taken up";

    // Once joined, the link goes straight to the space.
    w.settleUntil([&] { return !w.list(); });
    ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, w.invite.link()));
    w.settle();
    // The second entry was added by the link itself, with no offer drawer in between.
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
    // The first case is lapsed as well as from another relay, and expects the other relay's
    // callout: that reason comes first. The last case has circles to show but none the user may
    // manage, so the rows are there, dimmed, and passing the link on is offered.
    for (const Case c : {Case{"another relay", true, true, false, "blend-offer-elsewhere", false, false},
                         Case{"lapsed", false, true, false, "blend-offer-lapsed", false, false},
                         Case{"nobody may manage", false, false, true, nullptr, true, true}}) {
        // Each case gets a world of its own, so a replaced signer or a leftover drawer can't reach
        // the next one.
        BlendOfferWorld w;
        if (c.elsewhere)
            w.offers.elsewhere = [](const QString &) { return std::optional<QString>("Made on another relay"); };
        if (c.member)
            w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        BlendOffer offer;
        offer.l = w.invite.link();
        offer.invite = w.invite;
        offer.f = "Ann";
        if (c.lapsed)
            offer.invite.at = 1;
        blend_invite::showBlendOffer(w.first, w.offers, offer);
        w.settle();
        ASSERT_TRUE(w.list()) << c.what;
        // This offer comes with a person's name, so the line is filled; one opened from a bare
        // link leaves it empty.
        EXPECT_EQ(w.line("blend-offer-who"), "Ann invited your circle into " + w.invite.name) << c.what;
        if (c.callout) {
            EXPECT_TRUE(w.list()->findChild<QLabel *>(c.callout)) << c.what;
        }
        // The first case is lapsed too but shows the other callout, so the words are checked where
        // the lapse is the sole reason.
        if (c.lapsed && !c.elsewhere) {
            EXPECT_EQ(w.line("blend-offer-lapsed"), "This invite has lapsed. Ask Tea club for a new one.");
        }
        EXPECT_EQ(w.row("blend-offer-circle-" + w.chess) != nullptr, c.rows) << c.what;
        if (c.rows) {
            EXPECT_TRUE(w.row("blend-offer-circle-" + w.chess)->dimmed()) << c.what;
        }
        auto *passOn = w.row("blend-offer-pass-on");
        ASSERT_EQ(passOn != nullptr, c.passOn) << c.what;
        if (passOn) {
            passOn->press();
            // value(0) gives an empty string when nothing was copied, so the check fails without
            // reading past the end of the list.
            EXPECT_EQ(w.copied.value(0), w.invite.link());
            EXPECT_EQ(w.lastToast(), "Invite link copied");
        }
    }
}

TEST(BlendOffers, NotNowKeepsTheOfferAndDismissDropsIt) {
    BlendOfferWorld w;
    // The order counts. "Not now" closes the drawer but keeps the offer, marked for later; the
    // second round opens the same link again and dismisses it, which is why the list must be empty
    // after the loop.
    for (const char *button : {"blend-offer-later", "blend-offer-dismiss"}) {
        ASSERT_TRUE(blend_invite::openBlendInvite(w.first, w.offers, w.invite.link()));
        w.settle();
        auto *b = w.list() ? w.list()->findChild<BlendOfferButton *>(button) : nullptr;
        ASSERT_TRUE(b) << button;
        // Here press() hands back the button's pressable, and activate() is what presses it.
        b->press()->activate();
        w.settleUntil([&] { return !w.list(); });
        EXPECT_FALSE(w.list()) << button;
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
    // Makes a fresh section for the given circle and deletes the old one, so a pointer from an
    // earlier call is dead. The grouping is passed as a function and read later, which lets the
    // test change it after the section is built.
    auto make = [&](const QString &seed) {
        for (QWidget *old : w.first->findChildren<JoinBlendSection *>())
            delete old;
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
    auto label = [](JoinBlendSection *j, const char *key) {
        auto *l = j->findChild<QLabel *>(key);
        // A label that exists but is hidden counts as empty. Visibility is judged relative to the
        // section, so it doesn't depend on the window around it.
        return l && l->isVisibleTo(j) ? l->text() : QString();
    };
    // Pasted into the host circle: named, but the reason keeps the row inert.
    auto *j = make(w.seed);
    // Blanks alone count as nothing pasted: neither the refusal nor the row naming a blend
    // appears.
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
    // The row that adds the blend is there but can't be pressed, since the host can't join its own
    // blend.
    EXPECT_FALSE(j->findChild<BlendRow *>("join-blend-add")->pressable());

    // Into Chess, the grouping left empty: no grouping.
    j = make(w.chess);
    grouping = "  ";
    typed(j, w.invite.link());
    auto *add = j->findChild<BlendRow *>("join-blend-add");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->title(), "Add the blend to Chess");
    add->press();
    // Checked before any settling: the section is busy from the press itself until the joining is
    // done.
    EXPECT_TRUE(j->busy());
    w.settleUntil([&] { return added == 1; });
    ASSERT_EQ(added, 1);
    const CircleSpace *space = w.circles.bySeed(w.chess)->space(w.invite.space);
    ASSERT_TRUE(space);
    // The two blanks typed as grouping became no value at all, not a grouping named with spaces.
    EXPECT_FALSE(space->section.has_value());
    EXPECT_EQ(w.lastToast(), w.invite.name + " added: Chess is in the blend");
    // Now in the blend: pasting it again shows the reason.
    EXPECT_FALSE(label(j, "join-blend-why").isEmpty());
}

TEST(BlendPresence, CountsAndGroupsPeopleByCircle) {
    const BlendTag host{"h", "Tea club", "blue"}, chess{"c1", "Chess", "green"}, go{"c2", "Go", "rose"};
    blend_ui::BlendRoomFacts room;
    room.me = "me";
    room.mine = chess;
    // ann announced Go; bob only wrote as the host; cy is present and unknown.
    room.present = {{"ann", go}, {"bob", std::nullopt}, {"cy", std::nullopt}};
    room.lastSeen = {{"bob", host}, {"dee", BlendTag{"c9", "Old name", "mint"}}};
    // The user counts under their own circle, c1. Ann's announced tag gives c2; bob announced
    // none, so the tag he last wrote under gives h. Dee has such a tag too but isn't present, so
    // c9 has no count.
    const std::map<QString, int> here = blend_ui::blendHereByCircle(room);
    EXPECT_EQ(here, (std::map<QString, int>{{"c1", 1}, {"c2", 1}, {"h", 1}})) << "cy is counted under no circle";
    // With no facts at all, not even the user is counted.
    EXPECT_TRUE(blend_ui::blendHereByCircle({}).empty());

    const std::vector<BlendMember> members{{"h", "Tea club", "blue", {}, 0}, {"c1", "Chess now", "green", {}, 1},
                                           {"c2", "Go", "rose", {}, 2}};
    struct Case {
        const char *what;
        QStringList ids;
        QSet<QString> own;
        std::vector<std::pair<QString, QStringList>> groups; // tag id ("" for none) and its people
    };
    for (const Case &c : std::vector<Case>{
             {"roster order, then other tags, then the unplaced",
              {"cy", "dee", "ann", "me", "bob", "eve"},
              {"eve"},
              {{"h", {"bob"}}, {"c1", {"me", "eve"}}, {"c2", {"ann"}}, {"c9", {"dee"}}, {"", {"cy"}}}},
             {"nobody", {}, {}, {}},
             {"only the unknown", {"zed"}, {}, {{"", {"zed"}}}}}) {
        // People are placed by announced tag, then by last seen tag, and those in the "own" set go
        // to the user's circle. So eve joins me under c1 though the room knows nothing of her,
        // dee's c9 follows the roster's circles, and cy, with no tag, comes last.
        const auto groups = blend_ui::blendPeopleByCircle(room, members, c.ids, c.own);
        // The sizes must agree before the loop, which reads both lists with one index.
        ASSERT_EQ(groups.size(), c.groups.size()) << c.what;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].tag ? groups[i].tag->id : QString(), c.groups[i].first) << c.what;
            EXPECT_EQ(groups[i].ids, c.groups[i].second) << c.what;
        }
        if (!groups.empty() && groups[0].tag && groups[0].tag->id == "c1") {
            EXPECT_EQ(groups[0].tag->name, "Chess now");
        }
    }
    // A roster member gives its current name; a tag outside the roster keeps its own.
    const auto grouped = blend_ui::blendPeopleByCircle(room, members, {"me", "dee"}, {});
    // The user's tag still says "Chess", but the roster knows c1 as "Chess now", and the roster's
    // name wins.
    EXPECT_EQ(grouped[0].tag->name, "Chess now");
    // The tag c9 is not in the roster, so the name it was last seen with is all there is to show.
    EXPECT_EQ(grouped[1].tag->name, "Old name");
}

// A blended space's members list: the people under their circles, in the
// order the roles gave them, the counts as they were.
TEST(BlendPresence, TheMembersListStandsPeopleUnderTheirCircles) {
    const BlendTag chess{"c1", "<b>Chess</b>", "green"}, go{"c2", "Go", "rose"};
    blend_ui::BlendRoomFacts room;
    room.me = "me";
    room.mine = chess;
    room.present = {{"ann", go}};
    room.lastSeen = {{"bob", BlendTag{"h", "Tea club", "blue"}}};
    hangout_screen::MemberList byRole;
    byRole.groups = {{"Owner", {"bob"}}, {"Moderator", {"ann", "me"}}, {"Member", {"cy", "eve"}}};
    byRole.members = 5;
    byRole.hereNow = 3;
    // This order sets the order of the sections, and it differs from the order of the roles: Go
    // stands before the user's own circle.
    const std::vector<BlendMember> members{{"h", "Tea club", "blue", {}, 0}, {"c2", "Go", "rose", {}, 1},
                                           {"c1", "<b>Chess</b>", "green", {}, 2}};
    // The role groups are read through in turn as bob, ann, me, cy, eve, and each person is then
    // moved under a circle. Me stays before eve because of that order, and cy, who has no tag,
    // ends under "Others".
    const hangout_screen::MemberList list = hangout_screen::membersByCircle(byRole, room, members, {"eve"});
    std::vector<std::pair<QString, QStringList>> got;
    for (const hangout_screen::MemberGroup &g : list.groups)
        got.emplace_back(g.heading, g.ids);
    EXPECT_EQ(got, (std::vector<std::pair<QString, QStringList>>{
                       {"Tea club", {"bob"}}, {"Go", {"ann"}}, {"<b>Chess</b>", {"me", "eve"}}, {"Others", {"cy"}}}));
    EXPECT_EQ(list.members, 5);
    // The room names just ann as present besides the user, so a 3 here shows that the count was
    // carried over and not worked out again.
    EXPECT_EQ(list.hereNow, 3);
    // A circle's name heads its section as it was written.
    brisomar::testing::Themed ui;
    auto *section = ui.add(new kit::PaneSection(list.groups[2].heading + " · 2", {}));
    ui.show();
    auto *heading = section->findChild<QLabel *>("section-heading");
    ASSERT_TRUE(heading);
    // Left on automatic detection, a QLabel would take the <b> in this circle's name for markup
    // and show it in bold; plain text keeps the characters as typed.
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
}

// Tea club hosts its first space; Chess, the user's too, may join it.
struct BlendStripWorld : BlendOfferWorld {
    // Adds recorders for reopening a space and for inviting people, so tests can see which circle
    // each was asked for without any screen opening.
    BlendStripWorld() {
        strip.blends = services;
        strip.openSpace = [this](QWidget *, const VoiceChannel &c) { reopened.push_back(c); };
        strip.invitePeople = [this](QWidget *, const Circle &c) { invitedTo << c.manifest.name; };
    }
    // The space as seen from one circle. That circle must already list the space: Chess does so
    // only after it has been brought in, and before that this would dereference null.
    VoiceChannel channelIn(const QString &circle) {
        const Circle *c = circles.bySeed(circle);
        return c->channelOf(*c->space(spaceId()));
    }
    // Replaces any strip on the page with a new one built from the present roster and circles. A
    // strip from an earlier call is deleted, so its pointer must not be kept.
    BlendStrip *stripFor(const VoiceChannel &channel) {
        for (QWidget *old : first->findChildren<BlendStrip *>())
            delete old;
        auto *st = new BlendStrip(strip, channel);
        first->layout()->addWidget(st);
        settle();
        return st;
    }
    // Null when the top page is something other than a choice sheet, which is how tests check that
    // no question was asked.
    kit::ChoiceSheet *sheet() { return qobject_cast<kit::ChoiceSheet *>(nav->current()->page()); }
    blend_ui::BlendStripServices strip;
    std::vector<VoiceChannel> reopened;
    QStringList invitedTo;
};

TEST(BlendStrips, OpenToBlendThenSharedThenOut) {
    BlendStripWorld w;
    // Opened to blend, nobody in: the host's admins see the invite strip.
    auto *st = w.stripFor(w.channelIn(w.seed));
    EXPECT_EQ(st->text(), "Open to blend. No other circle yet: invite one");
    st->press();
    w.settle();
    EXPECT_TRUE(w.ui.window.findChild<InviteCircleList *>()) << "not the blend drawer";
    EXPECT_FALSE(w.ui.window.findChild<BlendDrawerList *>());
    w.closeDrawers();

    // Chess comes in; two more circles in the roster: own chip first, "2 more".
    ASSERT_TRUE(waitFor(w.circles.blends()->bringIn(w.held(), w.spaceId(), *w.circles.bySeed(w.chess))));
    // The tag is taken from the joined circle because its id is needed to place Chess in the
    // roster written by hand below.
    const auto tag = w.circles.blends()->tagFor(w.channelIn(w.chess));
    ASSERT_TRUE(tag);
    BlendRoster roster;
    roster.seed = w.spaceId();
    // Chess stands third here on purpose: the strip must bring the user's own circle to the front
    // and keep the others in roster order.
    roster.members = {{"h", "Tea club", "blue", {}, 0}, {"g1", "Go", "rose", {}, 1}, {tag->id, "Chess", "green", {}, 2},
                      {"b1", "Bridge", "mint", {}, 3}};
    roster.boxes[tag->id] = "box";
    // Set before the strip is built, as the strip takes its circles from this roster.
    w.circles.blends()->rosters[w.spaceId()] = roster;
    st = w.stripFor(w.channelIn(w.chess));
    EXPECT_EQ(st->text(), "Blend chat with:");
    EXPECT_EQ(st->semanticLabel(), "Blend chat with: Chess, Tea club, Go, Bridge");
    EXPECT_TRUE(st->findChild<QWidget *>("blend-strip-chip-" + tag->id));
    EXPECT_TRUE(st->findChild<QWidget *>("blend-strip-chip-h"));
    auto *more = st->findChild<BlendMoreCircles *>();
    ASSERT_TRUE(more);
    // Four circles less the two that have chips of their own.
    EXPECT_EQ(more->label(), "2 more");

    // The drawer: the circles, writing as (the user is in two), invite, leave.
    st->press();
    w.settle();
    auto *list = w.ui.window.findChild<BlendDrawerList *>();
    ASSERT_TRUE(list);
    auto row = [&](const QString &key) { return list->findChild<BlendRow *>(key); };
    ASSERT_TRUE(row("blend-drawer-circle-h"));
    EXPECT_EQ(row("blend-drawer-circle-h")->detail(), "Host");
    EXPECT_FALSE(row("blend-drawer-circle-" + tag->id)->detail().contains("Yours")) << "no open room";
    ASSERT_TRUE(row("blend-drawer-as"));
    {
        auto *pen = row("blend-drawer-as")->findChild<brisomar::AppIcon *>();
        ASSERT_TRUE(pen);
        EXPECT_TRUE(pen->icon() == stelvane::icons::lucide::penLine) << "the Writing as row's pen";
    }
    ASSERT_TRUE(row("blend-drawer-invite"));
    EXPECT_EQ(row("blend-drawer-invite")->detail(), "One invite is waiting") << "the link made at the start";
    auto *leave = row("blend-drawer-leave-" + w.chess);
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->title(), "Leave the blend");

    // Writing as: the check sits on the circle spoken from; the other reopens the space.
    row("blend-drawer-as")->press();
    w.settleUntil([&] { return w.sheet() != nullptr; });
    auto *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    const QString before = w.circles.blends()->speaksFrom(w.spaceId())->seed;
    // Picks whichever circle isn't in use. The sheet has Tea club first and Chess second, so
    // speaking from Tea club means choosing 1, and speaking from Chess means choosing 0.
    sheet->choose(before == w.seed ? 1 : 0);
    w.settle();
    EXPECT_NE(w.circles.blends()->speaksFrom(w.spaceId())->seed, before);
    // Changing the circle reopens the space once, now as a channel of the newly chosen circle.
    ASSERT_EQ(w.reopened.size(), 1u);
    EXPECT_EQ(w.reopened[0].circle, w.circles.blends()->speaksFrom(w.spaceId())->seed);
}

TEST(BlendStrips, ATakenOutCircleSeesTheOutWordsAndRemovesWithoutAsking) {
    BlendStripWorld w;
    ASSERT_TRUE(waitFor(w.circles.blends()->bringIn(w.held(), w.spaceId(), *w.circles.bySeed(w.chess))));
    // The host ends it; Chess still lists the space, the roster no longer lists Chess.
    ASSERT_TRUE(waitFor(w.circles.blends()->disable(w.held(), w.spaceId())));
    w.settle();
    ASSERT_FALSE(w.circles.blends()->hostOf(w.spaceId()));
    // Ending the blend removes the host's side alone: Chess still lists the space, and this state
    // of listed but not in the roster is what the out words are for.
    ASSERT_FALSE(w.circles.blends()->guestsOf(w.spaceId()).empty());
    BlendRoster roster;
    roster.seed = w.spaceId();
    // The roster must not look older than the newest key held for the space, and its epoch is at
    // least 1: a newest key of 0 gives 1, and one of 3 gives 3.
    roster.epoch = std::max<qint64>(1, w.keys->newest(w.spaceId()));
    roster.members = {{"h", "Tea club", "blue", {}, 0}};
    w.circles.blends()->rosters[w.spaceId()] = roster;
    // The rest of the test rests on this, so it is checked before any widget is built.
    ASSERT_TRUE(w.circles.blends()->outOf(w.spaceId()));

    auto *st = w.stripFor(w.channelIn(w.chess));
    EXPECT_EQ(st->text(), "Your circle is no longer in this blend");
    st->press();
    w.settle();
    auto *list = w.ui.window.findChild<BlendDrawerList *>();
    ASSERT_TRUE(list);
    auto *out = list->findChild<QLabel *>("blend-drawer-out");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->text().startsWith("Chess is no longer in this blend."));
    EXPECT_FALSE(list->findChild<BlendRow *>("blend-drawer-as"));
    auto *remove = list->findChild<BlendRow *>("blend-drawer-leave-" + w.chess);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->title(), "Remove it from the list");
    // It removes at once, with no question: a tap does, a secondary click
    // or a long press not.
    {
        auto *press = remove->findChild<brisomar::BrisomarPressable *>();
        ASSERT_TRUE(press);
        // Sent to the pressable inside the row, at its centre, so that it lands on the part that
        // would act on a click.
        QTest::mouseClick(press, Qt::RightButton, {}, press->rect().center());
        w.settle();
        EXPECT_TRUE(w.circles.bySeed(w.chess)->space(w.spaceId())) << "a secondary click took the circle out";
        EXPECT_TRUE(list->findChild<BlendRow *>("blend-drawer-leave-" + w.chess)) << "the drawer stays";
    }

    // The out foot removes it at once, without a sheet.
    auto *foot = new BlendOutFoot(w.strip, w.channelIn(w.chess));
    // The foot was given its channel while Chess still listed the space; once the space is
    // removed, the channel can't be looked up that way any more.
    w.first->layout()->addWidget(foot);
    w.closeDrawers();
    auto *button = foot->findChild<BlendOfferButton *>("blend-out-remove");
    ASSERT_TRUE(button);
    button->press()->activate();
    // The removal takes a while to reach the circle, so it is awaited before the checks below.
    w.settleUntil([&] { return !w.circles.bySeed(w.chess)->space(w.spaceId()); });
    EXPECT_FALSE(w.circles.bySeed(w.chess)->space(w.spaceId()));
    EXPECT_FALSE(w.sheet());
}

// The circle screen's space menu: the blend's mark leads its choices, and a
// guest leaves with the blend screens' own question.
TEST(BlendStrips, TheSpaceMenuMarksItsBlendChoicesAndAsksBeforeLeaving) {
    BlendStripWorld w;
    circle_screen::CircleScreenServices s;
    s.circles = &w.circles;
    s.inviteCircle = [](QWidget *, const Circle &, const QString &) {};
    // Builds the whole view again on each call, so it shows the latest state, and returns a copy.
    // If the circle doesn't list the space the result is an empty view, and the checks on the menu
    // then fail.
    const auto spaceView = [&](const QString &circle) {
        for (const auto &v : circle_screen::circleView(s, *w.circles.bySeed(circle), false, true).spaces)
            if (v.space.id == w.spaceId())
                return v;
        return circle_screen::CircleSpaceView{};
    };
    // The result points into the list it was given, so that list has to be kept in a variable for
    // as long as the choice is used.
    const auto choiceOf = [](const QList<kit::Choice> &all, const QString &label) -> const kit::Choice * {
        for (const kit::Choice &c : all)
            if (c.label == label)
                return &c;
        return nullptr;
    };
    // The host's space is open to blend already, with room for more.
    const QList<kit::Choice> host = circle_screen::circleSpaceMenuChoices(w.first, s, w.held(), spaceView(w.held().seed));
    const kit::Choice *invite = choiceOf(host, QStringLiteral("Invite a circle"));
    ASSERT_TRUE(invite);
    ASSERT_TRUE(invite->leading) << "no blend mark";
    // leading is a function that makes a new widget on each call. This one gets no parent, so the
    // test has to delete it itself.
    std::unique_ptr<QWidget> mark(invite->leading());
    EXPECT_TRUE(mark);

    ASSERT_TRUE(waitFor(w.circles.blends()->bringIn(w.held(), w.spaceId(), *w.circles.bySeed(w.chess))));
    w.settle();
    const QList<kit::Choice> guest = circle_screen::circleSpaceMenuChoices(w.first, s, *w.circles.bySeed(w.chess),
                                                                           spaceView(w.chess));
    const kit::Choice *leave = choiceOf(guest, QStringLiteral("Leave the blend"));
    ASSERT_TRUE(leave);
    EXPECT_TRUE(leave->danger);
    // Runs the choice as a tap on it would, without opening the menu.
    leave->action();
    w.settleUntil([&] { return w.sheet() != nullptr; });
    ASSERT_TRUE(w.sheet());
    bool asked = false;
    // The question may be in any of the sheet's labels, so all are compared with the full sentence
    // and one match is enough.
    for (auto *l : w.sheet()->findChildren<QLabel *>())
        asked = asked || l->text() == QStringLiteral("Take Chess out of %1?").arg(spaceView(w.chess).space.name);
    EXPECT_TRUE(asked);
}

TEST(BlendStrips, InvitingIntoABlendedSpace) {
    BlendStripWorld w;
    // The owner may do both: people first, then a circle.
    blend_ui::showBlendAdd(w.first, w.strip, w.channelIn(w.seed));
    w.settle();
    auto *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    sheet->choose(0);
    w.settle();
    // The first row leads to inviting people and is given the circle the channel was opened from.
    EXPECT_EQ(w.invitedTo, QStringList{"Tea club"});
    blend_ui::showBlendAdd(w.first, w.strip, w.channelIn(w.seed));
    w.settle();
    w.sheet()->choose(1);
    w.settleUntil([&] { return w.ui.window.findChild<InviteCircleList *>() != nullptr; });
    EXPECT_TRUE(w.ui.window.findChild<InviteCircleList *>());
    w.closeDrawers();

    // A member may add people but not invite a circle.
    w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    EXPECT_FALSE(BlendStrip::shownFor(w.channelIn(w.seed), &w.circles)) << "open to blend, nobody in, no permission";
    blend_ui::showBlendAdd(w.first, w.strip, w.channelIn(w.seed));
    w.settle();
    ASSERT_TRUE(w.sheet());
    // With the permission gone the row for inviting a circle drops out, and the one for people
    // remains.
    EXPECT_EQ(w.sheet()->rows().size(), 1);
    // The sheet has to be closed here, or the check below that no sheet is open would find this
    // one.
    w.nav->maybePop();
    w.settle();
    // With neither, only how people come in.
    w.strip.invitePeople = {};
    blend_ui::showBlendAdd(w.first, w.strip, w.channelIn(w.seed));
    w.settle();
    // With nothing left to choose from, a toast takes the place of an empty sheet.
    EXPECT_FALSE(w.sheet());
    EXPECT_EQ(w.lastToast(), "People come into a blend with their circle.");
}

// The space page carries the strip, its composer "Writing as" while the
// user writes from one of two circles, and the out foot in its place once
// the circle is out; a space outside a blend carries none of them.
TEST(BlendStrips, TheSpacePagePlacesTheStripWritingAsAndTheOutFoot) {
    BlendStripWorld w;
    ASSERT_TRUE(waitFor(w.circles.blends()->bringIn(w.held(), w.spaceId(), *w.circles.bySeed(w.chess))));
    // Taken after Chess has joined, because the channel is a copy and its blended mark is set when
    // it is made.
    const VoiceChannel channel = w.channelIn(w.chess);
    ASSERT_TRUE(channel.blended);
    hangout_screen::SpaceServices s;
    s.circles = &w.circles;
    // The same services are used again for the plain space at the end, so what is missing there is
    // down to the channel and not the setup.
    hangout_screen::useBlendPieces(s, w.strip);
    HangoutRoom room(channel, QStringLiteral("Olive"), nullptr, nullptr);
    bool out = false;
    // The hook reads the local flag by reference. Changing the flag does nothing to the page by
    // itself; the room's changed signal makes it ask again.
    room.hooks.outOfBlendNow = [&out] { return out; };
    auto *page = new hangout_screen::HangoutScreen(s, channel, &room);
    w.nav->push(page);
    w.settle();
    auto *strip = page->findChild<BlendStrip *>();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->text(), "Blend chat with:");
    // With another circle in it, the header says it is a blend and wears its badge.
    auto *line = page->findChild<QLabel *>(QStringLiteral("space-header-line"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Blend · ") + channel.kind.label());
    bool blendBadge = false;
    // The header may hold more than one badge and hide those not in use, so hidden ones are passed
    // over.
    for (auto *b : page->findChildren<QWidget *>(QStringLiteral("space-header-badge")))
        if (b->isVisibleTo(page))
            blendBadge = qobject_cast<hangout_screen::BlendBadge *>(b) != nullptr;
    EXPECT_TRUE(blendBadge);
    auto *composer = page->findChild<hangout_screen::SpaceComposer *>();
    ASSERT_TRUE(composer);
    auto *as = composer->findChild<BlendWritingAs *>();
    ASSERT_TRUE(as);
    EXPECT_TRUE(as->shown()) << "in Tea club and Chess";
    EXPECT_TRUE(as->isVisibleTo(page));
    EXPECT_TRUE(composer->field()->isVisibleTo(page));
    EXPECT_FALSE(composer->findChild<BlendOutFoot *>());

    out = true;
    Q_EMIT room.changed();
    w.settle();
    auto *foot = composer->findChild<BlendOutFoot *>();
    // The foot didn't exist until the circle was out: the composer makes it when it is first
    // needed.
    ASSERT_TRUE(foot);
    EXPECT_TRUE(foot->isVisibleTo(page));
    EXPECT_FALSE(composer->field()->isVisibleTo(page)) << "nothing written would reach the others";
    EXPECT_FALSE(as->isVisibleTo(page));
    out = false;
    Q_EMIT room.changed();
    w.settle();
    // Back in the blend, the same foot is hidden and not deleted, so the pointer found above is
    // still good, and the field returns.
    EXPECT_FALSE(foot->isVisibleTo(page));
    EXPECT_TRUE(composer->field()->isVisibleTo(page));
    // The page holds a pointer to the room, which is a local destroyed before the world and its
    // window. The page has to be popped and deleted while the room is still alive.
    w.nav->maybePop();
    w.settle();

    const VoiceChannel plain = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text), {});
    HangoutRoom hall(plain, QStringLiteral("Olive"), nullptr, nullptr);
    auto *other = new hangout_screen::HangoutScreen(s, plain, &hall);
    w.nav->push(other);
    w.settle();
    EXPECT_FALSE(other->findChild<BlendStrip *>());
    ASSERT_TRUE(other->findChild<hangout_screen::SpaceComposer *>());
    auto *none = other->findChild<hangout_screen::SpaceComposer *>()->findChild<BlendWritingAs *>();
    // Outside a blend the composer may lack this piece or keep it hidden; either will do.
    EXPECT_TRUE(!none || !none->shown());
    // Popped for the same reason as the first page: its room ends with the test's scope.
    w.nav->maybePop();
    w.settle();
}

} // namespace
} // namespace quorvel
