// The held page: the chats the human check holds back with their words, the
// note when nothing is, and the sheet that lets one in, opens it or blocks it.

#include "quorvel_screens/inbox/held_page.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/navigator.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using inbox_screens_testing::ChatFake;

// A network whose blocks wait until let go, and fail when told to.
class HeldFake : public ChatFake {
public:
    // Logs the request before any waiting, so a test can tell that a block has started while its
    // answer is still held back.
    QCoro::Task<void> block(QString personId, QString name, bool on) override {
        asked << QStringLiteral("block %1 %2").arg(personId, name);
        // Looks at the flag again every 5 ms and suspends in between, so the event loop keeps
        // running and the test can clear the flag.
        while (holdBlock)
            co_await stelvane::sleepFor(5);
        // Read after the wait and before keepBlocked, so a refused block leaves nothing recorded
        // as blocked.
        if (blockFails)
            throw stelvane::UserError(QStringLiteral("Bluesky said no"));
        keepBlocked(personId, name, on);
        co_return;
    }
    bool holdBlock = false;
    bool blockFails = false;
};

// Wires a fake network, the inbox and the human check to one AppState, and a navigator with a home
// page to open the held page from. A test seeds records with hold(), calls open(), then drives the
// page's list and the sheet.
struct HeldRig {
    HeldRig() {
        app = std::make_unique<AppState>(phone);
        auto owned = std::make_unique<HeldFake>();
        // The raw pointer is taken before the move, since owned is null afterwards and the tests
        // still need to set the fake's flags.
        net = owned.get();
        net->useState(app.get());
        Inbox::Deps deps;
        deps.appState = app.get();
        deps.networks.push_back(std::move(owned));
        inbox = std::make_unique<Inbox>(std::move(deps));
        HumanCheck::Deps d;
        d.settings = app.get();
        d.guarded = [] { return std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("bluesky")}); };
        check = std::make_unique<HumanCheck>(std::move(d));
        nav = new stelvane::view::Navigator;
        home = new QWidget;
        nav->push(home, stelvane::view::Transition::instant());
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        ui.window.resize(480, 720);
        ui.show();
    }
    // Runs before the members are destroyed, so widgets waiting on deleteLater go while the state,
    // inbox and check still exist.
    ~HeldRig() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void hold(const char *json) { app->set(HumanCheck::keyOf(QStringLiteral("bluesky")), QString::fromUtf8(json)); }
    // Uses EXPECT because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns a pointer.
    HeldPage *open() {
        HeldPage *page = openHeld(home, check.get(), inbox.get(), {});
        EXPECT_TRUE(page);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return page->isVisible(); }));
        return page;
    }
    // Null while the current page is something other than a choice sheet, so it doubles as a
    // condition to wait on.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    Sms phone;
    // Members are destroyed in reverse order, so check and inbox, which hold pointers to app, must
    // stay declared after it.
    std::unique_ptr<AppState> app;
    HeldFake *net = nullptr;
    std::unique_ptr<Inbox> inbox;
    std::unique_ptr<HumanCheck> check;
    stelvane::view::Navigator *nav = nullptr;
    QWidget *home = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

QStringList labelsIn(const QWidget *w) {
    QStringList out;
    // isVisibleTo leaves out labels hidden themselves or by a parent below w, so text that is
    // built but not shown doesn't count.
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    return out;
}

TEST(HeldPage, ShowsEachHeldChatWithItsWordsOrTheNoteThatNothingIs) {
    {
        HeldRig none;
        HeldPage *empty = none.open();
        EXPECT_TRUE(empty->findChild<QWidget *>(QStringLiteral("humancheck-held-note")));
        EXPECT_TRUE(empty->findChild<QWidget *>(QStringLiteral("humancheck-held-none")));
        EXPECT_EQ(empty->list()->shownCount(), 0);
    }
    HeldRig rig;

    // Three records, of which two are expected as rows: x3 has already passed and must not be
    // listed.
    rig.hold(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","n":1,"at":5000,"c":{"kind":"sum","q":"2 + 3?","a":["5"]}},"x2":{"s":"checking","t":"Bea","at":9000},"x3":{"s":"passed","at":1}}})");
    rig.net->chatList = {inbox_testing::chatOf("bluesky", "x2", "Bea Listed")};
    // The listed chat's time, 1000, differs from the record's 9000. If the record's time were
    // used, x2 would sort above x1 at 5000 and the order check below would fail.
    rig.net->chatList[0].at = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    HeldPage *page = rig.open();
    EXPECT_EQ(page->list()->shownCount(), 2);
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("humancheck-held-none")));
    // Newest first: x1 held at 5 s, x2's listed chat at 1 s.
    QWidget *first = page->findChild<QWidget *>(QStringLiteral("humancheck-held-bluesky:x1"));
    QWidget *second = page->findChild<QWidget *>(QStringLiteral("humancheck-held-bluesky:x2"));
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->mapTo(page, QPoint()).y(), second->mapTo(page, QPoint()).y());
    // x1 has neither a stored title nor a listed chat, so it gets the fallback name. x2 has both,
    // and the listed title wins over the stored "Bea".
    EXPECT_EQ(qobject_cast<InboxChatRow *>(first)->props().title, QStringLiteral("Someone new"));
    EXPECT_EQ(qobject_cast<InboxChatRow *>(second)->props().title, QStringLiteral("Bea Listed"));
    const QStringList words = labelsIn(page);
    EXPECT_TRUE(words.contains(QStringLiteral("Wrong once · asked again")));
    EXPECT_TRUE(words.contains(QStringLiteral("New · about to be asked")));

    const QList<HeldItem> held = rig.check->heldChats(*rig.inbox);
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(HeldList::rowChatOf(held[0]).at.toMSecsSinceEpoch(), 5000) << "dated when it was held";
    // The question comes from the record's "q". x2 has no question stored, so its title ends after
    // the network's name.
    EXPECT_EQ(HeldList::sheetTitle(held[0], HeldList::rowChatOf(held[0])),
              QStringLiteral("Someone new on Bluesky · asked: 2 + 3?"));
    EXPECT_EQ(HeldList::sheetTitle(held[1], HeldList::rowChatOf(held[1])), QStringLiteral("Bea Listed on Bluesky"));
}

TEST(HeldPage, LetInOpenAndBlockFromTheSheet) {
    HeldRig rig;
    rig.hold(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","at":5000},"x2":{"s":"failed","t":"Bea","at":6000}}})");
    HeldPage *page = rig.open();
    // Reads the held chats afresh on each call, since earlier picks change them, and calls the
    // list's choose directly instead of clicking the row. A failed ASSERT in here leaves only the
    // lambda, not the test.
    auto pick = [&](const char *row, int choice) {
        auto *r = page->findChild<QWidget *>(QString::fromUtf8(row));
        ASSERT_TRUE(r);
        const QList<HeldItem> held = rig.check->heldChats(*rig.inbox);
        for (const HeldItem &item : held)
            if (r->objectName().endsWith(item.chatId))
                page->list()->choose(item, HeldList::rowChatOf(item));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.sheet() != nullptr; }));
        EXPECT_EQ(rig.sheet()->rows().size(), 3);
        rig.sheet()->choose(choice);
    };

    pick("humancheck-held-bluesky:x1", 0); // Let in
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->list()->shownCount() == 1; }));
    // Letting a chat in keeps its record and changes the state; only the row goes away.
    EXPECT_EQ(rig.check->recordOf(QStringLiteral("bluesky"), QStringLiteral("x1"))->state, HoldState::released);
    EXPECT_EQ(rig.lastToast(), QStringLiteral("In Messages now"));

    rig.net->blockFails = true;
    pick("humancheck-held-bluesky:x2", 2); // Block, refused
    // Waits for the start of the new message, as the toast from letting x1 in may still be the
    // current one.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.lastToast().startsWith(QStringLiteral("Couldn't")); }));
    EXPECT_EQ(rig.lastToast(), QStringLiteral("Couldn't block: Bluesky said no"));
    // A refused block must leave the state as it was, which also keeps the row there for the next
    // pick.
    EXPECT_EQ(rig.check->recordOf(QStringLiteral("bluesky"), QStringLiteral("x2"))->state, HoldState::failed);
    EXPECT_TRUE(rig.net->asked.contains(QStringLiteral("block x2 Bea")));

    pick("humancheck-held-bluesky:x2", 1); // Open
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return rig.nav->current() && qobject_cast<InboxChatScreen *>(rig.nav->current()->page()); }));
}

// Leaves the page while a block is still under way, then lets it finish: the record must change,
// but no toast may appear over the page the user went back to.
TEST(HeldPage, ABlockThatEndsAfterThePageWasLeftShowsNoToast) {
    HeldRig rig;
    rig.hold(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","at":5000}}})");
    HeldPage *page = rig.open();
    // Set before the choice is made, or the block could finish while the page is still open.
    rig.net->holdBlock = true;
    const QList<HeldItem> held = rig.check->heldChats(*rig.inbox);
    ASSERT_EQ(held.size(), 1);
    page->list()->choose(held[0], HeldList::rowChatOf(held[0]));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.sheet() != nullptr; }));
    rig.sheet()->choose(2);
    // x1 has no title, so its id is passed as the name too. Seeing the request logged proves the
    // block is waiting before the page is left.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.net->asked.contains(QStringLiteral("block x1 x1")); }));
    // Back to where the page was opened from, then the block ends.
    while (rig.nav->depth() > 1)
        rig.nav->pop();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.nav->current()->page() == rig.home; }));
    rig.net->holdBlock = false;
    // The state still reaches blocked, so the work must not depend on the page being open.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        return rig.check->recordOf(QStringLiteral("bluesky"), QStringLiteral("x1"))->state == HoldState::blocked;
    }));
    // Gives a toast queued along with the state change a chance to appear before checking that
    // there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.lastToast().isEmpty()) << rig.lastToast().toStdString();
}

} // namespace
} // namespace quorvel::inbox_screens
