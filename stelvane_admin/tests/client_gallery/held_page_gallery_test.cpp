// The held page through the client's real root: chats held for a human
// check with their words, long names and questions, the choice sheet, and
// nothing held, in light and dark, at 2x, at 150 % text and right to left
// (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/held_page.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Builds held chats from JSON records and fake networks, shows them in the held page alone and
// then in the whole client window, and saves a picture per look. The records go into the app state
// under the network's key, and the inbox and the human check are both built over that same state.
// Time comes from a fake clock, so the screens move on only while a settle loop runs, and each one
// has to settle before it is saved. The row counts and the filter button are what the tests
// assert; the pictures are only written out.
struct HeldLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Each look gives three pictures, the list, its sheet and the empty page, told apart by this name
// at the end, so names must stay distinct.
const HeldLook kHeldLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl-150", "dark", 1, 150, true},
};

// One call moves the fake clock on by 30 × 16 = 480 ms. The clock steps before the frames are
// pumped, so each frame sees a new time, and Qt's events run last to deliver what that frame
// queued.
void settleHeld(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A guarded network and its held records, in settings of their own.
struct HeldWorld {
    explicit HeldWorld(const char *records) {
        app = std::make_unique<quorvel::AppState>(phone);
        // Written before the check is built below, so the check never meets this state without its
        // records.
        app->set(quorvel::HumanCheck::keyOf(QStringLiteral("bluesky")), QString::fromUtf8(records));
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        // Kept before the inbox takes ownership, so a test can still fill the chat list
        // afterwards; it is good only while the inbox lives.
        net = owned.get();
        net->useState(app.get());
        quorvel::Inbox::Deps deps;
        deps.appState = app.get();
        deps.networks.push_back(std::move(owned));
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        quorvel::HumanCheck::Deps d;
        d.settings = app.get();
        // The same network id as in the records' key above.
        d.guarded = [] { return std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("bluesky")}); };
        check = std::make_unique<quorvel::HumanCheck>(std::move(d));
    }
    // Members are destroyed from the last up: the check and the inbox go before the app state they
    // point to, and the phone goes last.
    quorvel::Sms phone;
    std::unique_ptr<quorvel::AppState> app;
    quorvel::inbox_screens_testing::ChatFake *net = nullptr;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<quorvel::HumanCheck> check;
};

// One chat for each of four states, each 10,000 seconds older than the one before. The first
// carries a question, the second a long name, and the third neither.
const char kHeldRecords[] =
    R"({"since":1,"known":[],"chats":{)"
    R"("x1":{"s":"asked","n":1,"at":1767000000000,"c":{"kind":"sum","q":"What is three plus four?","a":["7"]}},)"
    R"("x2":{"s":"checking","t":"Bo Lindqvist-Hargreaves-Montgomery the Third of the Valley","at":1766990000000},)"
    R"("x3":{"s":"unsent","at":1766980000000},)"
    R"("x4":{"s":"failed","t":"Cleo","at":1766970000000}}})";

TEST(HeldPageGallery, HeldChatsTheirSheetAndNothingHeld) {
    for (const HeldLook &look : kHeldLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            HeldWorld w(kHeldRecords);
            // Only x4 is also in the network's list. The other three exist just as records, so a
            // count of four below shows that they get rows too and that x4 isn't counted twice.
            quorvel::InboxChat listed = quorvel::inbox_testing::chatOf("bluesky", "x4", "Cleo from the climbing club");
            listed.at = QDateTime::fromMSecsSinceEpoch(1766970000000, Qt::UTC);
            listed.last = QStringLiteral("hey, is this still your number?");
            listed.unread = 1;
            w.net->chatList = {listed};
            auto *page = new quorvel::inbox_screens::HeldPage(w.check.get(), w.inbox.get(), {});
            // Declared after the world, so it is torn down first, while the check and inbox given
            // to the page still stand.
            client_gallery::AppRootShot g(look, {480, 720}, page, settleHeld, 2);
            EXPECT_EQ(page->list()->shownCount(), 4);
            g.save(QStringLiteral("held-list-%1").arg(suffix));
            const QList<quorvel::HeldItem> held = w.check->heldChats(*w.inbox);
            // Stops the test here, because first() must not be called on an empty list.
            ASSERT_FALSE(held.isEmpty());
            page->list()->choose(held.first(), quorvel::inbox_screens::HeldList::rowChatOf(held.first()));
            settleHeld(g.clock);
            g.save(QStringLiteral("held-sheet-%1").arg(suffix));
        }
        {
            // The record is present but holds no chats, so zero rows stands for nothing held, not
            // for a missing record.
            HeldWorld w(R"({"since":1,"known":[],"chats":{}})");
            auto *page = new quorvel::inbox_screens::HeldPage(w.check.get(), w.inbox.get(), {});
            client_gallery::AppRootShot g(look, {480, 520}, page, settleHeld, 2);
            EXPECT_EQ(page->list()->shownCount(), 0);
            g.save(QStringLiteral("held-empty-%1").arg(suffix));
        }
    }
}

// The client's list with a linked chat's row and, beside the search field,
// the filter button that leads to the held chats.
TEST(HeldPageGallery, TheListWithALinkedRowAndTheHeldFilter) {
    struct Look {
        const char *name;
        client_gallery::ClientShotLook shot;
        bool rtl;
    };
    const Look looks[] = {
        {"light", {"light", 1, 100, {1100, 640}}, false},
        {"dark-2x", {"dark", 2, 100, {1100, 640}}, false},
        {"light-150-rtl", {"light", 1, 150, {1100, 640}}, true},
    };
    for (const Look &look : looks) {
        // Its state, keys and clock are used by everything below, so it is declared first and
        // destroyed last.
        client_gallery::ClientShot shot(look.shot);
        quorvel::testing::StoreFolder folder;
        auto store = quorvel::StandaloneCalls::on(folder.files());
        quorvel::Sms phone{store};
        testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
        shot.state.set(quorvel::HumanCheck::keyOf(QStringLiteral("bluesky")),
                       QStringLiteral(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","at":5000}}})"));
        quorvel::ChatLinks links(&shot.state);
        quorvel::MergedChats::Deps linkedDeps;
        linkedDeps.links = &links;
        linkedDeps.phone = &phone;
        quorvel::MergedChats linked(std::move(linkedDeps));
        auto bluesky = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        auto signal = std::make_unique<quorvel::inbox_screens_testing::ChatFake>(QStringLiteral("signal"),
                                                                                 QStringLiteral("Signal"));
        bluesky->useState(&shot.state);
        quorvel::InboxChat ann = quorvel::inbox_testing::chatOf("bluesky", "c1", "Ann Marlowe-Lindqvist");
        // Times count back from the fake clock: this chat is one minute old, the linked one 60 +
        // 600 seconds, so 11 minutes, and Bo's 21 minutes.
        ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
        ann.last = QStringLiteral("see you at the station");
        ann.unread = 2;
        bluesky->chatList = {ann};
        quorvel::InboxChat there = quorvel::inbox_testing::chatOf("signal", "s1", "Ann");
        there.at = ann.at.addSecs(-600);
        there.unread = 1;
        signal->chatList = {there, quorvel::inbox_testing::chatOf("signal", "s2", "Bo")};
        signal->chatList[1].at = ann.at.addSecs(-1200);
        signal->chatList[1].last = QStringLiteral("ok");
        quorvel::Inbox::Deps deps;
        deps.appState = &shot.state;
        // The chat lists are filled by now, as both pointers are empty after these moves.
        deps.networks.push_back(std::move(bluesky));
        deps.networks.push_back(std::move(signal));
        deps.linked = &linked;
        quorvel::Inbox inbox(std::move(deps));
        // The inbox needs the merged chats when it is built and they need the inbox, so they get
        // it here, afterwards.
        linked.useInbox(&inbox);
        // Joins Ann's chats on the two networks; Bo's stays unlinked, giving a plain row to
        // compare.
        links.link(quorvel::ChatLinks::chat(QStringLiteral("bluesky"), QStringLiteral("c1")),
                   quorvel::ChatLinks::chat(QStringLiteral("signal"), QStringLiteral("s1")));
        quorvel::HumanCheck::Deps d;
        d.settings = &shot.state;
        d.guarded = [] { return std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("bluesky")}); };
        quorvel::HumanCheck check(std::move(d));
        ClientServices services;
        services.phone = &phone;
        services.inbox = &inbox;
        services.humanCheck = &check;
        ClientHost host(&shot.state, &shot.keys, nullptr, services);
        QWidget *window = host.open();
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // 40 rounds of 480 ms take the fake clock 19.2 seconds on.
        for (int i = 0; i < 40; ++i)
            settleHeld(shot.clock);
        // The filter button over the list, counting the held chat.
        auto *filter = window->findChild<QWidget *>(QStringLiteral("list-filter"));
        // A missing button fails here without being dereferenced, and the picture is still saved
        // to show what was there.
        EXPECT_TRUE(filter && filter->isVisibleTo(window));
        shot.saveAndClose(window, (QStringLiteral("held-filter-list-") + QString::fromUtf8(look.name)).toUtf8().constData());
    }
}

} // namespace
} // namespace stelvane::admin
