// The blend screens on a started circles service with its own keys: the
// blend section of a space's settings, the invite drawer and its words.
#include "quorvel_messaging/ui/circles/blend_ui.h"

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
    const qint64 now = 100LL * 86400000;
    const qint64 day = 86400000;
    struct Case {
        qint64 made;
        const char *age;
        const char *lapse;
    };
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

class BlendUiPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// One started device with a circle of its own, under a themed navigator.
struct BlendScreensWorld {
    BlendScreensWorld() {
        phone.setStandalone(true);
        CircleBlends *b = circles.blends();
        b->keys = keys.get();
        b->roomOf = [](const VoiceChannel &) -> CircleBlends::RoomSay {
            return [](const stelvane::Json &, bool) {};
        };
        CirclesSetup s;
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
        services.copy = [this](const QString &t) { copied << t; };
        ui.show();
    }
    ~BlendScreensWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename Done>
    void settleUntil(Done done) {
        for (int i = 0; i < 60 && !done(); ++i)
            settle();
    }
    const Circle &held() const { return *circles.bySeed(seed); }
    QString spaceId() const { return held().manifest.spaces[0].id; }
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
    EXPECT_EQ(text("invite-circle-room"), "Room for 7 more circles.");
    EXPECT_FALSE(list->findChild<QWidget *>("invite-circle-own-" + w.seed)) << "the host circle is never listed";

    // Copying twice gives one link; a waiting invite shows under "Waiting".
    auto press = [&](const char *key) {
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
    const QString id = blendIdOf(host->host.waiting()[0].x);
    w.settle();
    auto *waiting = list->findChild<BlendRow *>("invite-circle-waiting-" + id);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title(), "A link");
    EXPECT_EQ(waiting->detail(), "Today · lapses in 7 days");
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
    ASSERT_TRUE(waiting);
    waiting->press();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2); // show the link, call it back
    sheet->choose(1);
    w.settleUntil([&] { return w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty(); });
    EXPECT_TRUE(w.circles.blends()->hostOf(w.spaceId())->host.waiting().empty());
    press("invite-circle-copy");
    w.settleUntil([&] { return w.copied.size() == 3; });
    ASSERT_EQ(w.copied.size(), 3);
    EXPECT_NE(w.copied[2], w.copied[0]);
}

TEST(BlendScreens, AMemberSeesTheSwitchOffAndNoRows) {
    BlendScreensWorld w;
    ASSERT_TRUE(waitFor(w.circles.blends()->enable(w.held(), w.spaceId())));
    // Someone else's device: not the owner, no spaces permission.
    w.as = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto *section = w.section();
    auto *sw = section->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->value());
    sw->activate(); // disabled: asks nothing
    w.settle();
    EXPECT_FALSE(qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page()));
    EXPECT_FALSE(section->findChild<BlendRow *>("blend-invite"));
    EXPECT_TRUE(section->findChild<BlendRow *>("blend-host-row"));
}

} // namespace
} // namespace quorvel
