// The Claude chat through the client's real root: the filter chips, a task
// card in each state, the busy line and picks, a thread with its stop
// button, and the empty chat; light, dark at 2x, 150 % text and right to
// left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_list_network.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_screens/inbox/inbox_cards.h"
#include "quorvel_screens/inbox/inbox_chat_bars.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_threads.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <QAbstractButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

struct ClaudeChatLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const ClaudeChatLook kClaudeChatLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

void settleClaudeChat(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct ClaudeChatRoot : client_gallery::AppRootShot {
    ClaudeChatRoot(const ClaudeChatLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleClaudeChat, 2) {}
};

// A started Claude chat on its own settings, with no runner on this computer.
struct ClaudeChatRig {
    QTemporaryDir dir;
    quorvel::AppState state;
    std::unique_ptr<quorvel::ClaudeNetwork> network;

    ClaudeChatRig() {
        state.keep(QStringLiteral("claude_desk"), QStringLiteral(R"({"run":false})"));
        quorvel::ClaudeNetworkDeps d;
        d.tasksFolder = dir.filePath(QStringLiteral("claude-tasks"));
        d.pluginOn = [](quorvel::AppState *) { return true; };
        d.home = dir.path();
        network = std::make_unique<quorvel::ClaudeNetwork>(std::move(d));
        stelvane::testing::waitFor(network->start(&state));
    }
    quorvel::ClaudeDm &dm() { return network->dm(); }
    QString task(const QString &text, quorvel::ClaudeTaskStatus s, QString runner = {}, QString doing = {}, double cost = 0) {
        // Each its own millisecond, so they keep the order they were written in.
        const qint64 was = stelvane::nowMs();
        while (stelvane::nowMs() == was)
            QThread::usleep(200);
        const QString id = dm().write(text);
        if (s != quorvel::ClaudeTaskStatus::waiting || !runner.isEmpty())
            dm().say(dm().stateOf(id).copyWith({.status = s, .runner = runner, .cost = cost, .doing = doing}));
        return id;
    }
    quorvel::InboxChat chat() { return network->chats().at(0); }
};

void fillClaudeChat(ClaudeChatRig &rig, bool longTexts) {
    using S = quorvel::ClaudeTaskStatus;
    const QString longWords = QStringLiteral(
        "Go through the whole settings screen, find every place where a long circle name is cut in the middle of a word, "
        "and make them wrap instead; then run the screen tests and tell me what changed");
    const QString done = rig.task(QStringLiteral("Tidy the release notes"), S::done, QStringLiteral("desk-9"), {}, 0.4);
    rig.dm().write(QStringLiteral("Done: the notes now read as one list, newest first."), {.by = quorvel::ClaudeBy::claude, .root = done});
    rig.task(QStringLiteral("Why does the build fail on the laptop?"), S::failed, QStringLiteral("laptop"), {}, 1.25);
    rig.task(QStringLiteral("Which branch should the fix go to?"), S::asking, QStringLiteral("desk-9"), {}, 0.12);
    rig.task(longTexts ? longWords : QStringLiteral("Update the icons"), S::running, QStringLiteral("desk-9"),
             longTexts ? QStringLiteral("Running the screen tests of the circle settings and the inbox, one folder at a time")
                       : QStringLiteral("Running npm test"));
    rig.task(QStringLiteral("Check the spelling of the help pages"), S::waiting);
    rig.task(QStringLiteral("Rename the old folder"), S::stopped);
}

// The shown one of that name: a rebuilt row leaves the old one until it is deleted.
template <typename T>
T *shownIn(QWidget *root, const QString &name = {}) {
    for (T *w : root->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TEST(ClaudeChatGallery, TheChatWithATaskInEachStateAndAThread) {
    for (const ClaudeChatLook &look : kClaudeChatLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        for (const bool longTexts : {false, true}) {
            ClaudeChatRig rig;
            fillClaudeChat(rig, longTexts);
            rig.network->picksIn(QStringLiteral("claude"))[0].action(QStringLiteral("opus"));
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.network.get(), QStringLiteral("claude"), rig.chat(), {});
            ClaudeChatRoot g(look, {520, 860}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
            settleClaudeChat(g.clock);
            auto *filters = screen->findChild<quorvel::inbox_screens::InboxFilterRow *>();
            ASSERT_TRUE(filters);
            // Chips wider than the chat fade out at its end edge, where more lie.
            auto *chips = filters->findChild<QScrollArea *>(QStringLiteral("inbox-filters-scroll"));
            ASSERT_TRUE(chips);
            const bool overflows = chips->widget()->width() > chips->viewport()->width();
            EXPECT_EQ(chips->property("fadedEdges").toString(), overflows ? QStringLiteral("end") : QString()) << look.name;
            if (look.textPercent == 150) {
                EXPECT_TRUE(overflows);
            }
            g.save(QStringLiteral("claude-chat-%1%2").arg(longTexts ? QStringLiteral("long-") : QString(), suffix));
            if (longTexts)
                continue;
            if (overflows) {
                // The wheel over the chips, turned down, brings the last one
                // into the chat; turned up, back to the first.
                const auto wheel = [&](int notches) {
                    const QPointF at(chips->viewport()->width() / 2.0, chips->viewport()->height() / 2.0);
                    QWheelEvent e(at, chips->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(chips->viewport(), &e);
                    settleClaudeChat(g.clock);
                };
                const QList<QAbstractButton *> pills =
                    chips->widget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
                ASSERT_FALSE(pills.isEmpty());
                // The chip farthest along the reading direction.
                QAbstractButton *last = pills.front();
                for (QAbstractButton *p : pills)
                    if (look.rtl ? p->x() < last->x() : p->x() > last->x())
                        last = p;
                const auto inView = [&](const QWidget *w) {
                    return chips->viewport()->rect().contains(QRect(w->mapTo(chips->viewport(), QPoint(0, 0)), w->size()));
                };
                EXPECT_FALSE(inView(last)) << look.name;
                wheel(-3);
                EXPECT_TRUE(inView(last)) << look.name << " the wheel brings the last chip into the chat";
                wheel(3);
                EXPECT_EQ(chips->horizontalScrollBar()->value(), 0) << look.name;
            }
            rig.network->setFilterIn(QStringLiteral("claude"), QStringLiteral("you"));
            settleClaudeChat(g.clock);
            g.save(QStringLiteral("claude-chat-needs-you-%1").arg(suffix));
        }
        {
            ClaudeChatRig rig;
            const QString running = rig.task(QStringLiteral("Update the icons"), quorvel::ClaudeTaskStatus::running,
                                             QStringLiteral("desk-9"), QStringLiteral("Thinking"));
            rig.dm().write(QStringLiteral("Looking at the icon folder first."),
                           {.by = quorvel::ClaudeBy::claude, .root = running, .progress = true});
            rig.dm().write(QStringLiteral("Also the small ones please"), {.root = running});
            quorvel::InboxMessage root = rig.network->messageOf(*rig.dm().message(running));
            auto *view = new quorvel::inbox_screens::InboxThreadView(
                quorvel::inbox_screens::ThreadInputs{rig.network.get(), QStringLiteral("claude"), root, QStringLiteral("Claude"), false, false},
                {});
            ClaudeChatRoot g(look, {440, 640}, view);
            settleClaudeChat(g.clock);
            auto *stop = view->findChild<QAbstractButton *>(QStringLiteral("busy-stop"));
            ASSERT_TRUE(stop);
            EXPECT_TRUE(stop->isVisibleTo(view));
            g.save(QStringLiteral("claude-thread-%1").arg(suffix));
            stop->click();
            settleClaudeChat(g.clock);
            EXPECT_EQ(rig.dm().stateOf(running).status, quorvel::ClaudeTaskStatus::stopped);
            g.save(QStringLiteral("claude-thread-stopped-%1").arg(suffix));
        }
        {
            ClaudeChatRig rig;
            auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.network.get(), QStringLiteral("claude"), rig.chat(), {});
            ClaudeChatRoot g(look, {520, 560}, screen);
            settleClaudeChat(g.clock);
            g.save(QStringLiteral("claude-chat-empty-%1").arg(suffix));
        }
    }
}

// The chat's row in the conversation list wears Claude's own face.
TEST(ClaudeChatGallery, TheChatsRowShowsClaudesFace) {
    for (const ClaudeChatLook &look : kClaudeChatLooks) {
        ClaudeChatRig rig;
        fillClaudeChat(rig, false);
        const auto chat = quorvel::inbox_screens::InboxListNetwork::rowOf(rig.chat());
        const auto props = quorvel::conversation_list::rowPropsOf(quorvel::conversation_list::ListEntry::of(chat), QDateTime::currentDateTime());
        EXPECT_EQ(props.faceId, QStringLiteral("claude:claude"));
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *row = new quorvel::inbox_screens::InboxChatRow;
        row->present(chat, props, QStringLiteral("Claude"), [] {}, [] {}, {});
        column->addWidget(row);
        column->addStretch(1);
        ClaudeChatRoot g(look, {420, 120}, page);
        settleClaudeChat(g.clock);
        ASSERT_TRUE(row->face());
        g.save(QStringLiteral("claude-row-%1").arg(QString::fromUtf8(look.name)));
    }
}

TEST(ClaudeChatGallery, ACardButtonActsOnlyInTheClaudeChat) {
    ClaudeChatRig rig;
    const QString task = rig.task(QStringLiteral("Tidy up"), quorvel::ClaudeTaskStatus::done);
    auto *screen = new quorvel::inbox_screens::InboxChatScreen(rig.network.get(), QStringLiteral("claude"), rig.chat(), {});
    ClaudeChatRoot g(kClaudeChatLooks[0], {520, 700}, screen);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    settleClaudeChat(g.clock);
    auto *card = shownIn<quorvel::inbox_screens::InboxCardView>(screen);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card().buttons.at(0).text, QStringLiteral("Archive"));
    card->tapButton(0);
    EXPECT_TRUE(rig.dm().archived(task));
    // The filter chips: "Archived 1" picks the archive, where the card offers the way back.
    settleClaudeChat(g.clock);
    quorvel::inbox_screens::InboxPill *archived = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        archived = shownIn<quorvel::inbox_screens::InboxPill>(screen, QStringLiteral("inbox-filter-archived"));
        return archived && archived->text() == QStringLiteral("Archived 1");
    }));
    EXPECT_EQ(archived->text(), QStringLiteral("Archived 1"));
    archived->click();
    EXPECT_EQ(rig.network->filterIn(QStringLiteral("claude")), QStringLiteral("archived"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        settleClaudeChat(g.clock);
        auto *c = shownIn<quorvel::inbox_screens::InboxCardView>(screen);
        return c && c->card().buttons.at(0).text == QStringLiteral("Unarchive");
    }));
}

} // namespace stelvane::admin
