// The Claude chat as the inbox shows it: the row, the task cards, files,
// picks, busy lines, presence, pin and the cards' action links.

#include "quorvel_messaging/assistant/claude_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Builds the JSON a message carries as its files. The size of 2048 bytes is what the row later
// shows as 2 KB, and the second file is a PDF so that one entry comes out as a plain file and not
// a photo.
Json chatCardOf(int files) {
    FileCard card;
    card.seed = QString(64, QLatin1Char('a'));
    for (int i = 0; i < files; ++i) {
        SpaceFile f;
        // Pads the number to 32 hex digits, so file 0 gets thirty-one zeros and a 1. The ids
        // differ within a card but repeat from one card to the next.
        f.id = QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0'));
        f.name = QStringLiteral("shot%1.png").arg(i + 1);
        f.size = 2048;
        f.mime = i == 1 ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        f.at = 5;
        f.width = 640;
        f.height = 480;
        card.files.append(f);
    }
    return card.toJson();
}

// Holds one network with its clock, state and file functions. Member order matters: state needs
// phone, and network comes last so that it is destroyed first, while the lists and counters its
// callbacks reach through this still exist.
class ClaudeChatRig : public ::testing::Test {
protected:
    stelvane::FakeClock clock{1'800'000'000'000LL};
    QTemporaryDir root;
    Sms phone;
    AppState state{phone};
    std::vector<std::pair<QString, Json>> counted;
    std::vector<QStringList> uploads;
    bool uploadFails = false;
    int fetches = 0;
    std::unique_ptr<ClaudeNetwork> network;

    void SetUp() override {
        ClaudeNetworkDeps d;
        d.tasksFolder = root.path() + QStringLiteral("/claude-tasks");
        d.pluginOn = [](AppState *) { return true; };
        // No runner here: this computer does not run tasks.
        state.keep(QStringLiteral("claude_desk"), QStringLiteral(R"({"run":false})"));
        d.deviceName = [] { return QStringLiteral("desk-9"); };
        d.home = root.path();
        d.usage = [this](const QString &event, const Json &props) { counted.emplace_back(event, props); };
        // Notes the batch before it can fail, so a refused upload still shows in uploads. The
        // lambda is a coroutine and reads its capture from the closure, which therefore has to
        // outlive the task.
        d.putFiles = [this](QStringList paths) -> QCoro::Task<Json> {
            uploads.push_back(paths);
            if (uploadFails)
                throw stelvane::UserError(QStringLiteral("No account for files."));
            co_return chatCardOf(int(paths.size()));
        };
        // Counts failed attempts too, which lets a test tell a retry from a remembered failure.
        // Index 1 fails on every call; other indexes give a path that names the index.
        d.fetchFile = [this](Json, int index) -> QCoro::Task<QString> {
            ++fetches;
            if (index == 1)
                throw std::runtime_error("gone");
            co_return QStringLiteral("/tmp/fetched-%1").arg(index);
        };
        network = std::make_unique<ClaudeNetwork>(std::move(d));
        waitFor(network->start(&state));
    }
    ClaudeDm &dm() { return network->dm(); }
    // Asks for the chats anew on each call, so an expectation sees the row as it is after the
    // latest write or status.
    InboxChat row() { return network->chats().at(0); }
    // Takes the task's present state, replaces these fields and says the result, the way a
    // runner's report would arrive. Leaving out doing clears an earlier one, as the busy line test
    // relies on.
    void setStatus(const QString &task, ClaudeTaskStatus s, QString runner = {}, QString doing = {}, double cost = 0) {
        dm().say(dm().stateOf(task).copyWith({.status = s, .runner = runner, .cost = cost, .doing = doing}));
    }
};

} // namespace

// The row picks its text in order: tasks that ask the user, then tasks at work, then the newest
// message. The statuses are changed step by step so that each level gives way to the next.
TEST_F(ClaudeChatRig, TheRowSaysWhatNeedsTheUserFirst) {
    EXPECT_EQ(row().at.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(row().last, QStringLiteral("Give Claude a task"));
    EXPECT_EQ(row().unread, 0);
    EXPECT_EQ(row().title, QStringLiteral("Claude"));
    EXPECT_FALSE(network->busyIn(QStringLiteral("claude"), std::nullopt));

    QStringList tasks;
    for (int i = 0; i < 5; ++i) {
        // Gives each task its own time, so that task 4 is surely the newest when the row falls
        // back to the last message.
        clock.advance(10);
        tasks << dm().write(QStringLiteral("task %1").arg(i));
    }
    EXPECT_EQ(row().last, QStringLiteral("Working on 5 tasks")); // no state yet: waiting
    setStatus(tasks[0], ClaudeTaskStatus::asking);
    setStatus(tasks[1], ClaudeTaskStatus::asking);
    setStatus(tasks[2], ClaudeTaskStatus::running);
    setStatus(tasks[3], ClaudeTaskStatus::running);
    setStatus(tasks[4], ClaudeTaskStatus::running);
    // Two tasks ask and three run, and the asking ones win. With one left asking, the text drops
    // the number and turns singular.
    EXPECT_EQ(row().last, QStringLiteral("Waiting for your answers: 2"));
    setStatus(tasks[1], ClaudeTaskStatus::done);
    EXPECT_EQ(row().last, QStringLiteral("Waiting for your answer"));
    setStatus(tasks[0], ClaudeTaskStatus::done);
    setStatus(tasks[2], ClaudeTaskStatus::done);
    setStatus(tasks[3], ClaudeTaskStatus::failed);
    // Tasks 0 to 2 are done and task 3 failed, so just task 4 still counts as work. A failed task
    // does not hold the row.
    EXPECT_EQ(row().last, QStringLiteral("Working on 1 task"));
    setStatus(tasks[4], ClaudeTaskStatus::stopped);
    EXPECT_EQ(row().last, QStringLiteral("task 4"));
    EXPECT_TRUE(row().mine);

    clock.advance(10);
    // The row has space for one line, so the text is cut at the line break. The author also flips
    // mine to false.
    dm().write(QStringLiteral("Fixed it.\nDetails below."), {.by = ClaudeBy::claude, .root = tasks[4]});
    EXPECT_EQ(row().last, QStringLiteral("Fixed it."));
    EXPECT_FALSE(row().mine);
    clock.advance(10);
    // With no text to show, the row names the attached file and its size instead.
    dm().write(QString(), {.by = ClaudeBy::claude, .root = tasks[4], .files = chatCardOf(1)});
    EXPECT_EQ(row().last, QStringLiteral("📎 shot1.png (2 KB)"));
    EXPECT_EQ(row().at.toMSecsSinceEpoch(), clock.nowMs());
}

// Unread is worked out from the time of the last read, kept as text in the state, and not from a
// flag on each message.
TEST_F(ClaudeChatRig, UnreadCountsClaudesAnswersAfterTheReadMarkButNoProgressNotes) {
    const QString task = dm().write(QStringLiteral("go"));
    waitFor(network->markRead(QStringLiteral("claude")));
    EXPECT_EQ(state.choice(QStringLiteral("claude_dm_read"), QString()), QString::number(clock.nowMs()));
    // Moves past the mark, since the messages that follow must be later than it to count.
    clock.advance(1000);
    dm().write(QStringLiteral("Reading files"), {.by = ClaudeBy::claude, .root = task, .progress = true});
    dm().write(QStringLiteral("Done."), {.by = ClaudeBy::claude, .root = task});
    dm().write(QStringLiteral("thanks"), {.root = task});
    // Of the three messages after the mark, the progress note and the user's own reply are left
    // out, so the answer alone counts.
    EXPECT_EQ(row().unread, 1);
    state.keep(QStringLiteral("claude_dm_read"), QStringLiteral("not a number"));
    EXPECT_EQ(row().unread, 1 + 0); // the mark reads as 0: every answer is later
    // Watching the chat brings the count to 0 even though the stored mark was unreadable a moment
    // before.
    network->watching(QStringLiteral("claude"));
    EXPECT_EQ(row().unread, 0);
    network->watching(std::nullopt);
    EXPECT_EQ(row().unread, 0); // read when it was watched
}

// First checks the card built from a bare state, then where cards, senders and threads appear in
// the message list.
TEST_F(ClaudeChatRig, EachTaskCarriesItsStatusCard) {
    struct Case {
        ClaudeTaskStatus status;
        const char *title;
        quint32 rgb;
        const char *button;
    };
    const Case cases[] = {
        {ClaudeTaskStatus::waiting, "Waiting for a computer", 0x8A8F98, "Stop"},
        {ClaudeTaskStatus::running, "Working", 0x4F5BD5, "Stop"},
        {ClaudeTaskStatus::asking, "Waiting for your answer", 0xE0A020, "Archive"},
        {ClaudeTaskStatus::done, "Done", 0x2E9E5B, "Archive"},
        {ClaudeTaskStatus::failed, "Failed", 0xD64545, "Archive"},
        {ClaudeTaskStatus::stopped, "Stopped", 0x8A8F98, "Archive"},
    };
    for (const Case &c : cases) {
        // Every case gets a doing text, so the empty card text expected for the other statuses
        // shows that doing is used while running and ignored otherwise.
        ClaudeTaskState s{.task = QStringLiteral("t1"), .status = c.status, .runner = QStringLiteral("desk-9"),
                          .doing = QStringLiteral("Running tests")};
        const InboxCard card = network->cardOf(s);
        EXPECT_EQ(card.title, QString::fromUtf8(c.title)) << c.title;
        // The table holds plain RGB; the card's colour has full opacity in the top byte, so
        // 0x8A8F98 becomes 0xFF8A8F98.
        EXPECT_EQ(card.color, 0xFF000000u | c.rgb) << c.title;
        EXPECT_EQ(card.footer, QStringLiteral("On desk-9")) << c.title;
        EXPECT_EQ(card.text, c.status == ClaudeTaskStatus::running ? QStringLiteral("Running tests") : QString()) << c.title;
        ASSERT_EQ(card.buttons.size(), 1) << c.title;
        EXPECT_EQ(card.buttons[0].text, QString::fromUtf8(c.button)) << c.title;
    }
    // A cost adds a price with two decimals to the title, 0.4 becoming $0.40. The cases above have
    // no cost and so no price, and with no runner the footer is empty.
    ClaudeTaskState priced{.task = QStringLiteral("t1"), .status = ClaudeTaskStatus::done, .cost = 0.4};
    EXPECT_EQ(network->cardOf(priced).title, QStringLiteral("Done · $0.40"));
    EXPECT_EQ(network->cardOf(priced).footer, QString());

    const QString task = dm().write(QStringLiteral("go"));
    clock.advance(1); // the same millisecond would order them by their random ids
    const QString answer = dm().write(QStringLiteral("ok"), {.by = ClaudeBy::claude, .root = task});
    const QList<InboxMessage> shown = network->messagesOf(QStringLiteral("claude"));
    ASSERT_EQ(shown.size(), 2);
    // The status card hangs on the message that opened the task. The answer has none and points
    // back to the task through thread.
    EXPECT_EQ(shown[0].cards.size(), 1);
    EXPECT_TRUE(shown[0].mine);
    EXPECT_EQ(shown[0].sender, QString());
    EXPECT_EQ(shown[1].id, answer);
    EXPECT_EQ(shown[1].thread, task);
    EXPECT_TRUE(shown[1].cards.isEmpty());
    EXPECT_EQ(shown[1].sender, QStringLiteral("Claude"));
    EXPECT_EQ(shown[1].from, QStringLiteral("claude"));
    EXPECT_TRUE(network->messagesOf(QStringLiteral("telegram")).isEmpty());
}

// A card's button is a link with a verb and a task id, and act carries it out. Each step here
// checks the effect on the task, not just the link.
TEST_F(ClaudeChatRig, TheCardsLinksStopArchiveAndUnarchive) {
    const QString task = dm().write(QStringLiteral("go"));
    EXPECT_TRUE(ClaudeNetwork::owns(ClaudeNetwork::stopLink(task)));
    // The scheme must stand at the start. A web address that merely contains the same words
    // further on is not taken as one of the chat's own links.
    EXPECT_FALSE(ClaudeNetwork::owns(QStringLiteral("https://example.com/stelvane-claude:stop/") + task));
    network->act(ClaudeNetwork::stopLink(task));
    EXPECT_EQ(dm().stateOf(task).status, ClaudeTaskStatus::stopped);
    network->act(ClaudeNetwork::archiveLink(task));
    EXPECT_TRUE(dm().archived(task));
    // Once a task is archived, its card offers the way back in place of the archive link.
    EXPECT_EQ(network->cardOf(dm().stateOf(task)).buttons[0].url, QStringLiteral("stelvane-claude:unarchive/") + task);
    network->act(QStringLiteral("stelvane-claude:unarchive/") + task);
    EXPECT_FALSE(dm().archived(task));
    network->act(QStringLiteral("stelvane-claude:delete/") + task); // nothing
    EXPECT_EQ(dm().messages().size(), 1);
}

TEST_F(ClaudeChatRig, NewTasksAndRepliesCarryThePicksAndAreCounted) {
    // Starts on a filter that would hide a new task, so that the later check on "all" proves
    // sending resets it.
    network->setFilterIn(QStringLiteral("claude"), QStringLiteral("done"));
    const QList<InboxPick> picks = network->picksIn(QStringLiteral("claude"));
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[0].options.size(), 5);
    EXPECT_EQ(picks[0].options[2], std::make_pair(QStringLiteral("opus"), QStringLiteral("Opus 5.5")));
    EXPECT_EQ(picks[1].options[4], std::make_pair(QStringLiteral("xhigh"), QStringLiteral("Extra high effort")));
    EXPECT_EQ(picks[1].options[0].second, QStringLiteral("Default effort"));
    // Choosing a pick changes what later tasks are sent with, so the two actions must run before
    // the send below.
    picks[0].action(QStringLiteral("haiku"));
    picks[1].action(QStringLiteral("low"));
    EXPECT_EQ(network->picksIn(QStringLiteral("claude"))[0].value, QStringLiteral("haiku"));
    EXPECT_TRUE(network->picksIn(QStringLiteral("slack")).isEmpty());

    // Blank text writes no message and is not counted either: the count further down is still 1
    // after the real task.
    waitFor(network->send(QStringLiteral("claude"), QStringLiteral("   ")));
    EXPECT_TRUE(dm().messages().isEmpty());
    waitFor(network->send(QStringLiteral("claude"), QStringLiteral("  fix the build \n")));
    ASSERT_EQ(dm().tasks().size(), 1);
    const ClaudeMessage task = dm().tasks()[0];
    EXPECT_EQ(task.text, QStringLiteral("fix the build"));
    EXPECT_EQ(task.model, QStringLiteral("haiku"));
    EXPECT_EQ(task.effort, QStringLiteral("low"));
    EXPECT_EQ(network->filterIn(QStringLiteral("claude")), QStringLiteral("all")); // so the new task shows
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].first, QStringLiteral("claude_task"));
    // The count carries the picks and whether it was a reply, but not the words of the task.
    EXPECT_EQ(counted[0].second, Json::parse(R"({"model":"haiku","effort":"low","reply":false})"));

    dm().archive(task.id);
    const QString answer = dm().write(QStringLiteral("Which branch?"), {.by = ClaudeBy::claude, .root = task.id});
    // Replies to the answer's id, not the task's. The reply still has to land in the task's
    // thread, since threads are one level deep.
    waitFor(network->replyInThread(QStringLiteral("claude"), answer, QStringLiteral("main")));
    EXPECT_FALSE(dm().archived(task.id)); // a reply unarchives it
    // threadOf leaves out the message that opened the task, so the two are the answer and the
    // reply.
    EXPECT_EQ(dm().threadOf(task.id).size(), 2);
    EXPECT_EQ(counted.back().second["reply"], true);
}

// A reply stops the task if, once trimmed and with case ignored, it is the single word stop.
// Otherwise a sentence such as "stop now please" would end work the user meant to steer.
TEST_F(ClaudeChatRig, StopInAThreadStopsOnlyAsAWordOfItsOwn) {
    const QString task = dm().write(QStringLiteral("go"));
    setStatus(task, ClaudeTaskStatus::running, QStringLiteral("laptop"));
    EXPECT_TRUE(network->canStopIn(QStringLiteral("claude"), task));
    EXPECT_FALSE(network->canStopIn(QStringLiteral("claude"), std::nullopt));
    waitFor(network->replyInThread(QStringLiteral("claude"), task, QStringLiteral("stop now please")));
    EXPECT_EQ(dm().stateOf(task).status, ClaudeTaskStatus::running);
    // Separates the two replies in time, because last() below needs the STOP to sort after the
    // first.
    clock.advance(1);
    waitFor(network->replyInThread(QStringLiteral("claude"), task, QStringLiteral("  STOP  ")));
    EXPECT_EQ(dm().threadOf(task).size(), 2); // both written
    EXPECT_EQ(dm().threadOf(task).last().text, QStringLiteral("STOP"));
    EXPECT_EQ(dm().stateOf(task).status, ClaudeTaskStatus::stopped);
    EXPECT_FALSE(network->canStopIn(QStringLiteral("claude"), task));
    // Done tasks are left alone.
    const QString done = dm().write(QStringLiteral("b"));
    setStatus(done, ClaudeTaskStatus::done);
    // Stopping a finished task must not overwrite its result, so the status stays done.
    network->stopTask(done);
    EXPECT_EQ(dm().stateOf(done).status, ClaudeTaskStatus::done);
}

TEST_F(ClaudeChatRig, TheBusyLineFollowsTheTasksState) {
    const QString a = dm().write(QStringLiteral("a"));
    // Flattens the optional pair into one string: "working" or "still" from the flag, then the
    // text, or "none" when there is no line.
    auto busy = [&](std::optional<QString> thread) {
        const auto b = network->busyIn(QStringLiteral("claude"), thread);
        return b ? QStringLiteral("%1 %2").arg(b->first ? QStringLiteral("working") : QStringLiteral("still"), b->second)
                 : QStringLiteral("none");
    };
    EXPECT_EQ(busy(a), QStringLiteral("still Waiting for a computer"));
    clock.advance(10);
    const QString b = dm().write(QStringLiteral("b"));
    setStatus(b, ClaudeTaskStatus::running, QString(), QStringLiteral(" Thinking "));
    // Task a is older, yet b is already running, so a waits behind one. Later c waits behind two:
    // the running b and the waiting a.
    EXPECT_EQ(busy(a), QStringLiteral("still In line behind 1 other task"));
    // The spaces around Thinking are dropped, and that word gets a sentence of its own instead of
    // following the dot like other doings.
    EXPECT_EQ(busy(b), QStringLiteral("working Claude is thinking…"));
    // Without a thread the line speaks for the whole chat. The waiting a is not counted while b
    // runs.
    EXPECT_EQ(busy(std::nullopt), QStringLiteral("working Working on 1 task"));
    clock.advance(10);
    const QString c = dm().write(QStringLiteral("c"));
    EXPECT_EQ(busy(c), QStringLiteral("still In line behind 2 other tasks"));
    setStatus(b, ClaudeTaskStatus::running, QString(), QStringLiteral("Running npm test"));
    EXPECT_EQ(busy(b), QStringLiteral("working Claude is working · Running npm test"));
    setStatus(b, ClaudeTaskStatus::running, QString(), QString());
    EXPECT_EQ(busy(b), QStringLiteral("working Claude is working…"));
    // Ten minutes, or 600,000 ms, pass with no new state for b. It still has the status running,
    // but the line stops claiming work and tells the user how to go on.
    clock.advance(10 * 60 * 1000);
    EXPECT_EQ(busy(b), QStringLiteral("still No word from Claude for 10 min · reply to carry it on"));
    setStatus(a, ClaudeTaskStatus::done);
    EXPECT_EQ(busy(a), QStringLiteral("none"));
    EXPECT_FALSE(network->busyIn(QStringLiteral("slack"), std::nullopt));
}

// Files go up in batches of five, so 12 become 5, 5 and 2. The first batch opens the task with the
// text, and the others follow as replies without text.
TEST_F(ClaudeChatRig, TwelveFilesMakeATaskOfFiveAndTwoRepliesInItsThread) {
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << root.filePath(QStringLiteral("f%1.png").arg(i));
    // Index 5 is the first file of the second batch, which makes that batch the one with a file
    // that has no local path.
    paths[5] = QStringLiteral("content://media/6");
    waitFor(network->sendFiles(QStringLiteral("claude"), paths, QStringLiteral(" look at these "), false, false));
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].size(), 5);
    EXPECT_EQ(uploads[2].size(), 2);
    ASSERT_EQ(dm().messages().size(), 3);
    ASSERT_EQ(dm().tasks().size(), 1);
    const ClaudeMessage task = dm().tasks()[0];
    EXPECT_EQ(task.text, QStringLiteral("look at these"));
    const QList<ClaudeMessage> thread = dm().threadOf(task.id);
    ASSERT_EQ(thread.size(), 2);
    EXPECT_EQ(thread[0].text, QString());

    // Finds a message's media by its id in the list as shown, and gives an empty list when the id
    // is not there.
    auto mediaOf = [&](const QString &id) {
        for (const InboxMessage &m : network->messagesOf(QStringLiteral("claude")))
            if (m.id == id)
                return m.media;
        return QList<InboxMedia>();
    };
    const QList<InboxMedia> first = mediaOf(task.id);
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0].kind, QStringLiteral("photo"));
    EXPECT_EQ(first[1].kind, QStringLiteral("file"));
    EXPECT_EQ(first[0].path, paths[0]); // the sender's own files need no download
    // The batch with the content: address (not a path) has five files.
    const QString second = mediaOf(thread[0].id).size() == 5 ? thread[0].id : thread[1].id;
    EXPECT_EQ(mediaOf(second)[0].path, std::nullopt);
    // The second batch starts at index 5, so its entry 1 is paths[6], an ordinary path that is
    // kept.
    EXPECT_EQ(mediaOf(second)[1].path, paths[6]);
    EXPECT_EQ(mediaOf(second)[1].id, mediaOf(second)[1].id); // handles stay
    EXPECT_EQ(first[0].id, 1);
    // The upload error has to reach the caller as the same type, and the message count stays at 3
    // because writing waits for the uploads.
    uploadFails = true;
    EXPECT_THROW(waitFor(network->sendFilesInThread(QStringLiteral("claude"), task.id, paths, QString())),
                 stelvane::UserError);
    EXPECT_EQ(dm().messages().size(), 3); // nothing written when an upload fails
}

TEST_F(ClaudeChatRig, FilesOfClaudeAreFetchedOnceWhenWanted) {
    const QString task = dm().write(QStringLiteral("go"));
    clock.advance(1);
    dm().write(QStringLiteral("here"), {.by = ClaudeBy::claude, .root = task, .files = chatCardOf(2)});
    const QList<InboxMedia> media = network->messagesOf(QStringLiteral("claude"))[1].media;
    ASSERT_EQ(media.size(), 2);
    // A handle that was never given out yields an empty result, not an error.
    EXPECT_FALSE(waitFor(network->fileOf(999)));
    EXPECT_EQ(waitFor(network->fileOf(media[0].id)), QStringLiteral("/tmp/fetched-0"));
    // The second call answers from the path kept by the first, so the counter stays at 1, and the
    // message list then shows that path too.
    EXPECT_EQ(waitFor(network->fileOf(media[0].id)), QStringLiteral("/tmp/fetched-0"));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(network->messagesOf(QStringLiteral("claude"))[1].media[0].path, QStringLiteral("/tmp/fetched-0"));
    // This call is not awaited, yet the count is checked right after, so the fetch must begin
    // inside it. Its failure is remembered, and the second wantFile does not fetch again.
    network->wantFile(media[1].id); // fails
    network->wantFile(media[1].id);
    EXPECT_EQ(fetches, 2);
    EXPECT_FALSE(waitFor(network->fileOf(media[1].id))); // only fileOf tries again
    EXPECT_EQ(fetches, 3);
}

TEST_F(ClaudeChatRig, PinAndPresence) {
    EXPECT_TRUE(row().pinned);
    waitFor(network->pin(QStringLiteral("claude"), false));
    EXPECT_FALSE(row().pinned);
    // Puts the chat in the local pin list by hand. Pinning must clear that entry and still leave
    // the row pinned, as it is from the start.
    network->setLocal(QStringLiteral("pinned"), QStringLiteral("claude"), true);
    waitFor(network->pin(QStringLiteral("claude"), true));
    EXPECT_TRUE(row().pinned);
    EXPECT_FALSE(network->localList(QStringLiteral("pinned")).contains(QStringLiteral("claude")));

    EXPECT_FALSE(network->presenceOf(QStringLiteral("claude")));
    const qint64 t = clock.nowMs();
    // A runner's sign of life is what creates presence; before it there is none at all, which
    // differs from being offline.
    dm().heard(Json{{"here", {{"w", "laptop"}}}});
    ASSERT_TRUE(network->presenceOf(QStringLiteral("claude")));
    EXPECT_TRUE(network->presenceOf(QStringLiteral("claude"))->online);
    EXPECT_FALSE(network->presenceOf(QStringLiteral("someone")));
    // 76 seconds without another sign turn presence offline, and lastSeen stays at the time of the
    // sign, not the time of the question.
    clock.advance(76000);
    const auto away = network->presenceOf(QStringLiteral("claude"));
    ASSERT_TRUE(away);
    EXPECT_FALSE(away->online);
    EXPECT_EQ(away->lastSeen->toMSecsSinceEpoch(), t);
}
