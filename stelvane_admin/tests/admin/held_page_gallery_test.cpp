// The held page through the client's real root: chats held for a human
// check with their words, long names and questions, the choice sheet, and
// nothing held, in light and dark, at 2x, at 150 % text and right to left
// (STELVANE_TEST_OUT, else ./test-output).
#include "stelvane_admin/client_root.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox_screens/held_page.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox_screens/chat_fake.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Saves pictures of the held page in four looks: the list of held chats, the sheet for one of
// them, and the page with nothing held. A HeldWorld writes the held records into its settings,
// then builds the inbox and the human check over those same settings. The page reads from both and
// is shown through an AppRootShot, with a fake clock moved on by hand so that animations come to
// rest before a picture is saved. Counts of the shown rows are checked along the way.
struct HeldLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// The name ends up in the picture's file name, so two looks with the same name would write over
// each other.
const HeldLook kHeldLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl-150", "dark", 1, 150, true},
};

void settleHeld(stelvane::FakeClock &clock) {
    // Thirty steps of 16 ms move the fake clock on by 480 ms, with frames and events run after
    // each step so that work started by one is carried on in the next.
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
        // Written before the check is built, so the records are already in the settings it is
        // given.
        app->set(quorvel::HumanCheck::keyOf(QStringLiteral("bluesky")), QString::fromUtf8(records));
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        // Kept as a plain pointer because the inbox takes ownership below; it is good only as long
        // as the inbox lives.
        net = owned.get();
        net->useState(app.get());
        quorvel::Inbox::Deps deps;
        deps.appState = app.get();
        deps.networks.push_back(std::move(owned));
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        quorvel::HumanCheck::Deps d;
        d.settings = app.get();
        d.guarded = [] { return std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("bluesky")}); };
        check = std::make_unique<quorvel::HumanCheck>(std::move(d));
    }
    // Members are destroyed from the last up, so the check and the inbox go before the settings
    // they point to, and those before the phone.
    quorvel::Sms phone;
    std::unique_ptr<quorvel::AppState> app;
    quorvel::inbox_screens_testing::ChatFake *net = nullptr;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<quorvel::HumanCheck> check;
};

// Four chats, each in a different state and 10,000 seconds older than the one before. Only x2 and
// x4 carry a title, so the rows without one are pictured too.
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
            // Only x4 is also in the network's chat list, under a longer name than its record has,
            // with a last message and one unread.
            quorvel::InboxChat listed = quorvel::inbox_testing::chatOf("bluesky", "x4", "Cleo from the climbing club");
            listed.at = QDateTime::fromMSecsSinceEpoch(1766970000000, Qt::UTC);
            listed.last = QStringLiteral("hey, is this still your number?");
            listed.unread = 1;
            w.net->chatList = {listed};
            auto *page = new quorvel::inbox_screens::HeldPage(w.check.get(), w.inbox.get(), {});
            // Made after w, so it is destroyed first, while the check and inbox that the page
            // points to still exist.
            client_gallery::AppRootShot g(look, {480, 720}, page, settleHeld, 2);
            // All four records give a row, though the network lists just one of the chats.
            EXPECT_EQ(page->list()->shownCount(), 4);
            g.save(QStringLiteral("held-list-%1").arg(suffix));
            const QList<quorvel::HeldItem> held = w.check->heldChats(*w.inbox);
            ASSERT_FALSE(held.isEmpty());
            // Opens the choice sheet through the list's own call, without a click; settling again
            // lets the sheet come in before its picture.
            page->list()->choose(held.first(), quorvel::inbox_screens::HeldList::rowChatOf(held.first()));
            settleHeld(g.clock);
            g.save(QStringLiteral("held-sheet-%1").arg(suffix));
        }
        {
            // The record itself is there but its chats are empty, which must give a page with no
            // rows.
            HeldWorld w(R"({"since":1,"known":[],"chats":{}})");
            auto *page = new quorvel::inbox_screens::HeldPage(w.check.get(), w.inbox.get(), {});
            client_gallery::AppRootShot g(look, {480, 520}, page, settleHeld, 2);
            EXPECT_EQ(page->list()->shownCount(), 0);
            g.save(QStringLiteral("held-empty-%1").arg(suffix));
        }
    }
}

} // namespace
} // namespace stelvane::admin
