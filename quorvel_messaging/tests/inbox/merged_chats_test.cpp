// The linked chats: one row for a person's chats on several networks and in
// the own texts, where a send goes, the chat actions over every member, the
// merged messages, the texts turned into messages and their files.

#include "quorvel_messaging/inbox/merged_chats.h"

#include "fake_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using inbox_testing::FakeNetwork;
using stelvane::testing::waitFor;

// Records every call to the phone; answers threads' messages and parts as set.
class LinkedPhone : public SmsCalls {
public:
    // Stands in for the phone's method channel. Replies come from the tables below, looked up by
    // thread or part id; a missing id gives an empty list or empty bytes.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        const QVariantMap a = arguments.toMap();
        // The line is the method, a space, then thread and id run together. The checks rely on
        // calls that carry just one of them, such as "messages 7".
        calls << method + QLatin1Char(' ') + a.value(QStringLiteral("thread")).toString() +
                     a.value(QStringLiteral("id")).toString();
        if (method == QLatin1String("messages"))
            co_return threads.value(a.value(QStringLiteral("thread")).toLongLong());
        if (method == QLatin1String("part"))
            co_return parts.value(a.value(QStringLiteral("id")).toLongLong());
        if (method == QLatin1String("send"))
            co_return QVariant(qint64(1));
        // Other methods succeed with an empty answer, so the tests judge them by the recorded line
        // alone.
        co_return QVariant();
    }
    QStringList calls;
    QHash<qint64, QVariantList> threads;
    QHash<qint64, QByteArray> parts;
};

// A member network that records the chat actions.
class MemberNetwork : public FakeNetwork {
public:
    using FakeNetwork::FakeNetwork;
    QCoro::Task<void> pin(QString chatId, bool on) override {
        // The flag is written as a number, so the checks look for "pin t1 0" when unpinning.
        asked << QStringLiteral("pin %1 %2").arg(chatId).arg(on);
        co_return;
    }
    // Replaces the base behaviour entirely: nothing reaches the local archived list. A test that
    // needs the chat really archived has to call the base version by its qualified name.
    QCoro::Task<void> archive(QString chatId, bool on) override {
        asked << QStringLiteral("archive %1 %2").arg(chatId).arg(on);
        co_return;
    }
    QCoro::Task<void> deleteChat(QString chatId) override {
        asked << QStringLiteral("deleteChat ") + chatId;
        co_return;
    }
    QCoro::Task<void> sendFiles(QString chatId, QStringList files, QString caption, bool, bool) override {
        asked << QStringLiteral("sendFiles %1 %2 %3").arg(chatId, files.join(QLatin1Char(',')), caption);
        co_return;
    }
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool) override {
        asked << QStringLiteral("react %1 %2 %3").arg(chatId, messageId, emoji);
        co_return;
    }
    QCoro::Task<void> load(QString chatId, bool older) override {
        asked << QStringLiteral("load %1 %2").arg(chatId).arg(older);
        co_return;
    }
    QStringList reactionChoices() const override { return choices; }
    // Editing hangs on who wrote the message, so a test can tell that the merged chats passed the
    // question on to the member.
    bool canEdit(const InboxMessage &m) const override { return m.mine; }
    // Replaces the whole chat list rather than adding to it, then tells the listeners. Calling it
    // again is how a test moves a chat's time or unread count.
    void ready(QList<InboxChat> chats) {
        shownState = InboxState::ready;
        chatList = std::move(chats);
        notifyListeners();
    }
    QStringList choices{QStringLiteral("+1")};
};

InboxChat memberChat(const char *network, const char *id, const char *title, qint64 atMs, int unread = 0,
                     const char *last = "") {
    InboxChat c = inbox_testing::chatOf(network, id, title);
    c.at = QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC);
    c.unread = unread;
    c.last = QString::fromUtf8(last);
    return c;
}

// The name is always "Ann (texts)", different from the titles on the networks, so a search can
// show which member it matched.
TextConversation textWith(const char *address, qint64 thread, qint64 date, const char *snippet = "") {
    TextConversation t;
    t.thread = thread;
    t.date = date;
    Person p;
    p.address = QString::fromUtf8(address);
    p.name = QStringLiteral("Ann (texts)");
    t.people = {p};
    t.snippet = QString::fromUtf8(snippet);
    return t;
}

InboxMessage said(const char *id, qint64 atMs, const char *text = "") {
    InboxMessage m;
    m.id = QString::fromUtf8(id);
    m.at = QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC);
    m.text = QString::fromUtf8(text);
    return m;
}

// Builds the map in the shape the phone's "messages" reply uses. Each one comes from Ann's number,
// the address behind annText.
QVariantMap phoneMessage(qint64 id, const char *kind, qint64 date, const QString &body = {},
                         QVariantList parts = {}) {
    return {{QStringLiteral("id"), id},         {QStringLiteral("kind"), QString::fromUtf8(kind)},
            {QStringLiteral("date"), date},     {QStringLiteral("body"), body},
            {QStringLiteral("address"), QStringLiteral("+15550001")},
            {QStringLiteral("parts"), parts}};
}

// Two networks and the phone, Ann linked on Telegram, WhatsApp and by text.
struct LinkedWorld {
    // The order of wiring matters: the merged chats are built first, the inbox takes a bare
    // pointer to them as its linked network, and only then do they learn of the inbox. The member
    // chats arrive last, both at time 1000, so ties are decided by link order.
    LinkedWorld() {
        calls = std::make_shared<LinkedPhone>();
        phone = std::make_unique<Sms>(calls);
        app = std::make_unique<AppState>(*phone);
        // The links read the clock through this callback, in microseconds, which keeps the time of
        // a choice fixed at 5,000,000 unless a test changes it.
        links = std::make_unique<ChatLinks>(app.get(), [this] { return nowUs; });
        MergedChats::Deps d;
        d.links = links.get();
        d.phone = phone.get();
        d.tempDir = temp.path();
        d.isFriend = [this](const QString &a) { return friends.contains(a); };
        // The three senders only note their arguments, each with its own first word, so a test can
        // tell which way out was taken and in what order.
        d.sendWords = [this](QString address, QString text) -> QCoro::Task<void> {
            sent << QStringLiteral("words %1 %2").arg(address, text);
            co_return;
        };
        d.sendTextFiles = [this](QString address, QString caption, QStringList files) -> QCoro::Task<void> {
            sent << QStringLiteral("textFiles %1 %2 %3").arg(address, caption, files.join(QLatin1Char(',')));
            co_return;
        };
        d.sendFriendFiles = [this](QString handle, QStringList files) -> QCoro::Task<void> {
            sent << QStringLiteral("friendFiles %1 %2").arg(handle, files.join(QLatin1Char(',')));
            co_return;
        };
        // The pause keeps a read unfinished long enough for a second request to arrive meanwhile.
        // The bytes are taken straight from the table, so these reads show in partReads and not
        // among the recorded calls.
        d.readPart = [this](qint64 part) -> QCoro::Task<std::optional<QByteArray>> {
            ++partReads;
            co_await stelvane::sleepFor(20);
            co_return calls->parts.value(part);
        };
        merged = std::make_unique<MergedChats>(std::move(d));
        auto t = std::make_unique<MemberNetwork>(QStringLiteral("telegram"), QStringLiteral("Telegram"));
        auto w = std::make_unique<MemberNetwork>(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"));
        tg = t.get();
        wa = w.get();
        tg->useState(app.get());
        wa->useState(app.get());
        Inbox::Deps deps;
        deps.appState = app.get();
        deps.networks.push_back(std::move(t));
        deps.networks.push_back(std::move(w));
        deps.linked = merged.get();
        inbox = std::make_unique<Inbox>(std::move(deps));
        merged->useInbox(inbox.get());
        tg->ready({memberChat("telegram", "t1", "Ann T", 1000, 2, "hi from tg")});
        wa->ready({memberChat("whatsapp", "w1", "Ann W", 1000, 1, "hi from wa")});
    }
    QString linkAnn() {
        // Telegram is given first, which makes it the member linked first wherever times are
        // equal. Nothing is linked until a test calls this.
        person = links->link(tgKey, waKey);
        return person;
    }

    // Members are destroyed from the bottom up, so the inbox goes before the merged chats, and
    // those before the links and the phone they point to.
    QTemporaryDir temp;
    std::shared_ptr<LinkedPhone> calls;
    std::unique_ptr<Sms> phone;
    std::unique_ptr<AppState> app;
    qint64 nowUs = 5'000'000;
    std::unique_ptr<ChatLinks> links;
    std::unique_ptr<MergedChats> merged;
    std::unique_ptr<Inbox> inbox;
    // Owned by the inbox; these pointers are for reaching the networks from a test.
    MemberNetwork *tg = nullptr;
    MemberNetwork *wa = nullptr;
    QSet<QString> friends;
    QStringList sent;
    int partReads = 0;
    QString person;
    const QString tgKey = ChatLinks::chat(QStringLiteral("telegram"), QStringLiteral("t1"));
    const QString waKey = ChatLinks::chat(QStringLiteral("whatsapp"), QStringLiteral("w1"));
    const QString annText = ChatLinks::text(QStringLiteral("+15550001"));
};

TEST(LinkedChats, OneRowForAPersonShrinkingWithItsReachableMembers) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    QList<InboxChat> rows = w.merged->chats();
    ASSERT_EQ(rows.size(), 1);
    // Equal times: the member linked first is the latest and gives the last text.
    EXPECT_EQ(rows[0].title, QStringLiteral("Ann T"));
    EXPECT_EQ(rows[0].last, QStringLiteral("hi from tg"));
    // Unread counts add up over the members: 2 on Telegram and 1 on WhatsApp.
    EXPECT_EQ(rows[0].unread, 3);
    EXPECT_EQ(rows[0].network, QStringLiteral("linked"));
    EXPECT_FALSE(rows[0].muted);
    EXPECT_EQ(w.merged->foldedInto(w.waKey), person);
    EXPECT_EQ(w.inbox->named(QStringLiteral("linked")), w.merged.get());

    // A text member counts 1 when unread and gives its snippet without "You: ".
    TextConversation text = textWith("+15550001", 7, 2000, "You: see you");
    text.unread = true;
    // Linking one key already in the group adds the text to the same person, so the id taken above
    // still holds.
    w.links->link(w.tgKey, w.annText);
    w.merged->noteTexts({text});
    rows = w.merged->chats();
    ASSERT_EQ(rows.size(), 1);
    // The text's time, 2000, is later than the networks' 1000, so it supplies the last words. The
    // stripped "You: " survives as the mine flag, and the unread total goes from 3 to 4.
    EXPECT_EQ(rows[0].last, QStringLiteral("see you"));
    EXPECT_TRUE(rows[0].mine);
    EXPECT_EQ(rows[0].unread, 4);
    // The search looks at the members' own names: "(texts)" stands only in the phone
    // conversation's.
    EXPECT_TRUE(w.merged->answers(person, QStringLiteral("(texts)")));
    EXPECT_TRUE(w.merged->foldsText(text));

    // Off networks and unnoted texts drop out; one member left is no linked chat.
    w.tg->shownState = InboxState::signedOut;
    w.wa->shownState = InboxState::signedOut;
    w.wa->notifyListeners();
    EXPECT_TRUE(w.merged->chats().isEmpty());
    EXPECT_FALSE(w.merged->foldedInto(w.annText));
}

TEST(LinkedChats, ArchivedMembersDecideTheList) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    // The qualified call goes round the recording override and reaches the base, which really puts
    // the chat on the archived list.
    auto archiving = w.wa->InboxNetwork::archive(QStringLiteral("w1"), true);
    waitFor(std::move(archiving));
    // One member still out: neither list, and its chat shows by itself.
    EXPECT_TRUE(w.merged->chats().isEmpty());
    EXPECT_TRUE(w.merged->archivedChats().isEmpty());
    EXPECT_FALSE(w.merged->foldedInto(w.tgKey));
    // With the last member archived too, the row forms again, now on the archived side, and its
    // chats are folded into it once more.
    auto both = w.tg->InboxNetwork::archive(QStringLiteral("t1"), true);
    waitFor(std::move(both));
    ASSERT_EQ(w.merged->archivedChats().size(), 1);
    EXPECT_EQ(w.merged->archivedChats()[0].id, person);
    EXPECT_EQ(w.merged->foldedInto(w.tgKey), person);
}

TEST(LinkedChats, RepliesGoWhereChosenUntilThePersonWritesElsewhere) {
    struct Case {
        const char *name;
        qint64 tgAtMs; // the chat on the other member, against a choice at 5 s
        const char *target;
    };
    const Case cases[] = {
        {"the other member's message before the choice", 4000, "whatsapp:w1"},
        {"at exactly the choice's time", 5000, "whatsapp:w1"},
        {"a millisecond after it", 5001, "telegram:t1"},
    };
    for (const Case &c : cases) {
        LinkedWorld w;
        const QString person = w.linkAnn();
        // The choice is stamped in microseconds and the chats in milliseconds, so 5,000,000 equals
        // 5000. A chat at 5000 is not later and the choice stands; 5001 overrides it.
        w.links->choose(person, w.waKey); // at 5,000,000 µs
        w.tg->ready({memberChat("telegram", "t1", "Ann T", c.tgAtMs)});
        EXPECT_EQ(w.merged->target(person), QString::fromUtf8(c.target)) << c.name;
    }

    LinkedWorld w;
    const QString person = w.linkAnn();
    QSignalSpy told(w.merged.get(), &stelvane::Notifier::changed);
    // Without a choice the latest chat is the target, and at equal times that is the member linked
    // first.
    ASSERT_EQ(w.merged->target(person), w.tgKey);
    const int before = int(told.count());
    w.merged->choose(person, w.tgKey);
    EXPECT_EQ(told.count(), before) << "choosing the target again tells nobody";
    // Naming the place a reply would go to anyway stores no choice, so later messages can still
    // move the target.
    EXPECT_FALSE(w.links->chosen(person));
    w.merged->choose(person, w.waKey);
    EXPECT_GT(told.count(), before);
    EXPECT_EQ(w.merged->target(person), w.waKey);
}

TEST(LinkedChats, SendsGoToTheTargetAndFilesToTextsByTheirWay) {
    LinkedWorld w;
    // Starting the send does not report the failure here; it comes out when the task is waited
    // for, inside the try.
    auto none = w.merged->send(QStringLiteral("nobody"), QStringLiteral("hi"));
    try {
        waitFor(std::move(none));
        ADD_FAILURE() << "a person without members sent";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("None of these chats is signed in"));
    }
    const QString person = w.linkAnn();
    auto sending = w.merged->send(person, QStringLiteral("hello"));
    waitFor(std::move(sending));
    EXPECT_TRUE(w.tg->asked.contains(QStringLiteral("send t1 hello")));

    // A username address: friend files, then the caption as its own text.
    w.links->link(w.tgKey, ChatLinks::text(QStringLiteral("@ann")));
    // At 9000 this text is the newest of the members, so it becomes the target without any choice
    // being made.
    w.merged->noteTexts({textWith("@ann", 9, 9000)});
    auto files = w.merged->sendFiles(person, {QStringLiteral("/a.png")}, QStringLiteral(" look "), false, false);
    waitFor(std::move(files));
    auto blank = w.merged->sendFiles(person, {QStringLiteral("/b.png")}, QStringLiteral("  "), false, false);
    waitFor(std::move(blank));
    // The caption goes out untrimmed: the two spaces before "look" are the format's and the
    // caption's own. A caption of blanks sends no words at all, so the second send leaves one
    // line.
    EXPECT_EQ(w.sent, (QStringList{QStringLiteral("friendFiles @ann /a.png"), QStringLiteral("words @ann  look "),
                                   QStringLiteral("friendFiles @ann /b.png")}));
    w.sent.clear();
    // A number: one text message with the caption as its body.
    w.links->link(w.tgKey, w.annText);
    // The later time, 10000, moves the target on to the number, which takes files and caption in a
    // single call.
    w.merged->noteTexts({textWith("+15550001", 7, 10000)});
    auto texting = w.merged->sendFiles(person, {QStringLiteral("/c.pdf")}, QStringLiteral("cv"), false, false);
    waitFor(std::move(texting));
    EXPECT_EQ(w.sent, QStringList{QStringLiteral("textFiles +15550001 cv /c.pdf")});
    EXPECT_EQ(w.merged->placeName(w.annText), QStringLiteral("Text message"));
    // The same number now belongs to a friend, so its place is named after the app's own service
    // instead of a text message.
    w.friends.insert(QStringLiteral("+15550001"));
    EXPECT_EQ(w.merged->placeName(w.annText), QStringLiteral("Stelvane"));
    EXPECT_EQ(w.merged->placeName(w.waKey), QStringLiteral("WhatsApp"));
    // From here name() and the abilities answer for the person being written to, and so for the
    // current target, the friend's text: files can go, reactions can't.
    w.merged->writing(person);
    EXPECT_EQ(w.merged->name(), QStringLiteral("Stelvane"));
    EXPECT_TRUE(w.merged->canSendFiles());
    EXPECT_FALSE(w.merged->canReact()) << "a text writer";
}

TEST(LinkedChats, ChatActionsReachEveryMemberThatNeedsOne) {
    LinkedWorld w;
    // WhatsApp is set to nothing unread before linking, while Telegram keeps its 2; marking as
    // read should then touch Telegram alone.
    w.wa->ready({memberChat("whatsapp", "w1", "Ann W", 1000, 0)});
    const QString person = w.linkAnn();
    w.links->link(w.tgKey, w.annText);
    TextConversation text = textWith("+15550001", 7, 500);
    // Starts pinned, so that pinning again has nothing to do on the phone while unpinning does.
    text.pinned = true;
    w.merged->noteTexts({text});
    QSignalSpy threadChanges(w.phone.get(), &Sms::changes);

    auto reading = w.merged->markRead(person);
    waitFor(std::move(reading));
    EXPECT_TRUE(w.tg->asked.contains(QStringLiteral("markRead t1")));
    EXPECT_FALSE(w.wa->asked.contains(QStringLiteral("markRead w1"))) << "unread 0 is left alone";
    EXPECT_FALSE(w.calls->calls.contains(QStringLiteral("markRead 7"))) << "the text was read";

    auto pinning = w.merged->pin(person, true);
    waitFor(std::move(pinning));
    EXPECT_FALSE(w.calls->calls.contains(QStringLiteral("threadFlag 7"))) << "already pinned";
    auto unpinning = w.merged->pin(person, false);
    waitFor(std::move(unpinning));
    EXPECT_TRUE(w.calls->calls.contains(QStringLiteral("threadFlag 7")));
    // A change to the thread is also announced through the phone object, with the thread's number
    // as the first argument.
    ASSERT_FALSE(threadChanges.isEmpty());
    EXPECT_EQ(threadChanges.last().at(0).toLongLong(), 7);
    EXPECT_TRUE(w.tg->asked.contains(QStringLiteral("pin t1 0")));

    // Taking out of the archive skips a text that was not in it, but the networks are asked all
    // the same.
    auto archiving = w.merged->archive(person, false);
    waitFor(std::move(archiving));
    EXPECT_FALSE(w.calls->calls.contains(QStringLiteral("archive 7"))) << "not archived already";
    EXPECT_TRUE(w.wa->asked.contains(QStringLiteral("archive w1 0")));

    // Deleting removes the chats everywhere and the link between them as well, so the person has
    // no members afterwards.
    auto deleting = w.merged->deleteChat(person);
    waitFor(std::move(deleting));
    EXPECT_TRUE(w.links->membersOf(person).isEmpty());
    EXPECT_TRUE(w.tg->asked.contains(QStringLiteral("deleteChat t1")));
    EXPECT_TRUE(w.wa->asked.contains(QStringLiteral("deleteChat w1")));
    EXPECT_TRUE(w.calls->calls.contains(QStringLiteral("deleteThread 7")));
}

TEST(LinkedChats, PresenceOnlineFirstElseTheLatestSeen) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    InboxPresence online;
    online.online = true;
    online.network = QStringLiteral("WhatsApp");
    InboxPresence seen;
    seen.network = QStringLiteral("Telegram");
    seen.lastSeen = QDateTime::fromMSecsSinceEpoch(60'000, Qt::UTC);
    w.tg->byPerson.insert(QStringLiteral("t1"), seen);
    w.wa->byPerson.insert(QStringLiteral("w1"), online);
    // Being online wins even though the Telegram member, linked first, has a last seen time.
    EXPECT_EQ(w.merged->presenceOf(person), online);
    // An empty presence now replaces the online one, which leaves the Telegram time as the best
    // answer.
    w.wa->byPerson.insert(QStringLiteral("w1"), InboxPresence{});
    EXPECT_EQ(w.merged->presenceOf(person), seen) << "a seen time beats none";
}

TEST(LinkedChats, NotedTextsTellOncePerTurnAndOnlyWhenLinked) {
    LinkedWorld w;
    w.linkAnn();
    QSignalSpy told(w.merged.get(), &stelvane::Notifier::changed);
    // The return value says whether a linked person was affected. The texts are kept either way,
    // as the size shows.
    EXPECT_FALSE(w.merged->noteTexts({textWith("+15550001", 7, 100)})) << "not linked";
    EXPECT_EQ(w.merged->texts().size(), 1);
    w.links->link(w.tgKey, w.annText);
    // Lets any notification caused by linking go out first; otherwise it would be counted with
    // those checked below.
    QCoreApplication::processEvents();
    const int before = int(told.count());
    // Two real changes in one turn of the event loop. Both return true, nothing is sent at once,
    // and a single notification follows for the pair.
    EXPECT_TRUE(w.merged->noteTexts({textWith("+15550001", 7, 200)}));
    EXPECT_TRUE(w.merged->noteTexts({textWith("+15550001", 7, 300)}));
    EXPECT_EQ(told.count(), before);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return told.count() > before; }, 2000));
    // One more turn of the loop gives a second notification the chance to appear before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), before + 1);
    EXPECT_FALSE(w.merged->noteTexts({textWith("+15550001", 7, 300)})) << "nothing changed";
}

TEST(LinkedChats, ReactionChoicesFollowTheWriter) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    // Nobody is being written to yet, so the general nine are offered and replying is off.
    const QStringList nine = w.merged->reactionChoices();
    ASSERT_EQ(nine.size(), 9);
    EXPECT_EQ(nine.first(), QStringLiteral("\u2764\uFE0F"));
    EXPECT_EQ(nine.last(), QString::fromUcs4(U"\U0001F389"));
    EXPECT_FALSE(w.merged->canReply());
    // The Telegram member is the target, so its single choice, its ability to reply and its name
    // take over.
    w.merged->writing(person);
    EXPECT_EQ(w.merged->reactionChoices(), QStringList{QStringLiteral("+1")});
    EXPECT_TRUE(w.merged->canReply());
    EXPECT_EQ(w.merged->name(), QStringLiteral("Telegram"));
}

TEST(LinkedMessages, MergedInTimeOrderLinkOrderOnTiesAndActedOnWhereTheyCameFrom) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    // The id holds a colon and a bar on purpose: member keys and ids can contain such characters,
    // and splitting must still give back the exact id.
    InboxMessage quoted = said("w:1|a", 50, "first");
    quoted.replyTo = QStringLiteral("x");
    InboxMedia pic;
    pic.kind = QStringLiteral("photo");
    pic.id = 77;
    pic.thumb = 78;
    quoted.media = {pic};
    InboxMessage mine = said("t:9", 100, "tg");
    mine.mine = true;
    w.tg->messages.insert(QStringLiteral("t1"), {mine});
    // WhatsApp's messages are given out of order, 100 before 50. Merged by time they come out as
    // 50, 100, 100, with Telegram first in the tie.
    w.wa->messages.insert(QStringLiteral("w1"), {said("w:2", 100, "wa"), quoted});
    w.wa->notifyListeners();

    const QList<InboxMessage> list = w.merged->messagesOf(person);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].text, QStringLiteral("first"));
    EXPECT_EQ(list[1].text, QStringLiteral("tg")) << "the member linked first comes first";
    EXPECT_EQ(list[2].text, QStringLiteral("wa"));
    EXPECT_EQ(list[0].via, QStringLiteral("whatsapp"));
    // The quoted id gets the same member key and separator as the message ids, so a reply still
    // points at a message of the merged list.
    EXPECT_EQ(list[0].replyTo, w.waKey + kInboxKeySep + QStringLiteral("x"));
    const auto parts = MergedChats::split(list[0].id);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, w.waKey);
    EXPECT_EQ(parts->second, QStringLiteral("w:1|a"));
    // Colons alone do not make a merged id; without the separator there is nothing to split.
    EXPECT_FALSE(MergedChats::split(QStringLiteral("whatsapp:w1:x")));
    // The file and its thumbnail get different ids in the merged list, so asking for one cannot
    // bring the other.
    const qint64 fileId = list[0].media[0].id;
    EXPECT_GT(fileId, 0);
    EXPECT_NE(list[0].media[0].thumb, fileId);
    // Nothing changed: the same list comes back, not a new one.
    EXPECT_EQ(w.merged->messagesOf(person).constData(), list.constData());

    // The question goes to the member the message came from, and Telegram's is the one marked as
    // ours.
    EXPECT_TRUE(w.merged->canEdit(list[1]));
    EXPECT_FALSE(w.merged->canEdit(list[2]));
    auto reacting = w.merged->react(person, list[0].id, QStringLiteral("+1"), false);
    waitFor(std::move(reacting));
    // The member gets its own chat and message ids back, with the key taken off.
    EXPECT_TRUE(w.wa->asked.contains(QStringLiteral("react w1 w:1|a +1")));
    w.merged->wantFile(fileId);
    auto loading = w.merged->load(person, true);
    waitFor(std::move(loading));
    EXPECT_TRUE(w.tg->asked.contains(QStringLiteral("load t1 1")));
}

TEST(LinkedMessages, TextsBecomeMessagesWithTheirFilesAndStates) {
    LinkedWorld w;
    const QString person = w.linkAnn();
    w.links->link(w.tgKey, w.annText);
    w.merged->noteTexts({textWith("+15550001", 7, 100)});
    // Two files sent as a card inside an ordinary text: card.words() below gives the body that has
    // to be recognised and turned into media.
    FileCard card;
    card.seed = QString(64, QLatin1Char('a'));
    for (int i = 0; i < 2; ++i) {
        SpaceFile f;
        // The number is written in hexadecimal and padded with zeros to 32 characters, so the two
        // files differ in the last digit only.
        f.id = QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0'));
        f.name = QStringLiteral("photo%1.jpg").arg(i + 1);
        f.size = 2048;
        f.mime = QStringLiteral("image/jpeg");
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        f.uploader = QStringLiteral("ann");
        f.at = 5;
        card.files << f;
    }
    auto part = [](qint64 id, const char *type, const char *name) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("type"), QString::fromUtf8(type)},
                           {QStringLiteral("name"), QString::fromUtf8(name)}};
    };
    // The phone gives the newest first.
    w.calls->threads.insert(
        7, {phoneMessage(4, "mms", 40, QString(),
                         {part(11, "image/png", "x/quorvel-sticker-1.png"), part(12, "image/jpeg", "a.jpg"),
                          part(13, "", "b.png"), part(14, "application/octet-stream", "c.svg"),
                          part(15, "video/mp4", "v.mp4"), part(16, "", "n.ogg")}),
            phoneMessage(3, "pending", 30, QStringLiteral("not yet")), phoneMessage(2, "sms", 20, card.words()),
            phoneMessage(1, "sms", 10, QStringLiteral("hello"))});
    auto loading = w.merged->load(person, false);
    waitFor(std::move(loading));
    QList<InboxMessage> texts;
    // Only messages that came by text are looked at; the list covers the person's other members as
    // well.
    for (const InboxMessage &m : w.merged->messagesOf(person))
        if (m.via == QLatin1String("sms"))
            texts << m;
    // Four messages go in newest first; the pending one is left out and the rest come back oldest
    // first, as 1, 2 and 4.
    ASSERT_EQ(texts.size(), 3) << "pending texts never show";
    EXPECT_EQ(texts[0].id, w.annText + kInboxKeySep + QStringLiteral("sms1"));
    EXPECT_EQ(texts[0].text, QStringLiteral("hello"));
    EXPECT_TRUE(texts[1].text.isEmpty()) << "a card shows no text";
    ASSERT_EQ(texts[1].media.size(), 2);
    EXPECT_NE(texts[1].media[0].id, texts[1].media[1].id);
    EXPECT_EQ(texts[1].media[0].name, QStringLiteral("photo1.jpg"));
    EXPECT_EQ(texts[1].media[0].size, 2048);
    QStringList kinds;
    for (const InboxMedia &m : texts[2].media)
        kinds << m.kind;
    // The parts keep their order. The file name makes the first a sticker, although a plain
    // image/png is a photo. Where the type is empty the ending decides: b.png is a photo and n.ogg
    // audio. The svg without an image type stays a file.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("sticker"), QStringLiteral("photo"), QStringLiteral("photo"),
                                  QStringLiteral("file"), QStringLiteral("video"), QStringLiteral("audio")}));

    Message failed;
    failed.kind = QStringLiteral("sms");
    failed.id = 9;
    // The phone's finer states are reduced to three: what is still waiting in some form shows as
    // sending, and delivered shows simply as sent.
    for (const auto &[state, shown] : {std::pair{"failed", "failed"}, {"queued", "sending"}, {"waiting", "sending"},
                                       {"pending", "sending"}, {"delivered", "sent"}}) {
        failed.state = QString::fromUtf8(state);
        EXPECT_EQ(w.merged->fromText(w.annText, failed).state, QString::fromUtf8(shown)) << state;
    }

    // Texts can't be reacted to or changed; deleting does nothing.
    auto reacting = w.merged->react(person, texts[0].id, QStringLiteral("+1"), false);
    EXPECT_THROW(waitFor(std::move(reacting)), InboxUnsupported);
    auto editing = w.merged->editMessage(person, texts[0].id, QStringLiteral("x"));
    EXPECT_THROW(waitFor(std::move(editing)), InboxUnsupported);
    // Completes without an error, unlike the two calls before it, so a caller that deletes needs
    // no special case for texts.
    auto deleting = w.merged->deleteMessage(person, texts[0].id, true);
    waitFor(std::move(deleting));
    EXPECT_FALSE(w.merged->canEdit(texts[0]));
    EXPECT_FALSE(w.merged->canDeleteForEveryone(person, texts[0]));

    // Older pages read no texts again.
    const int reads = int(w.calls->calls.count(QStringLiteral("messages 7")));
    auto older = w.merged->load(person, true);
    waitFor(std::move(older));
    EXPECT_EQ(w.calls->calls.count(QStringLiteral("messages 7")), reads);
}

// Ann linked to her texts, whose one message holds a picture (part 21),
// loaded; gives her.
QString loadPictureText(LinkedWorld &w) {
    const QString person = w.linkAnn();
    w.links->link(w.tgKey, w.annText);
    // The text has to be noted before loading: it ties Ann's number to thread 7, the one the
    // messages are asked for.
    w.merged->noteTexts({textWith("+15550001", 7, 100)});
    w.calls->threads.insert(7, {phoneMessage(4, "mms", 40, QString(),
                                             {QVariantMap{{QStringLiteral("id"), 21},
                                                          {QStringLiteral("type"), QStringLiteral("image/png")},
                                                          {QStringLiteral("name"), QStringLiteral("p.png")}}})});
    // These bytes are handed out by the rig's readPart, not by loading; after this the message
    // knows of the part but has no file.
    w.calls->parts.insert(21, QByteArray("picture bytes"));
    auto loading = w.merged->load(person, false);
    waitFor(std::move(loading));
    return person;
}

InboxMedia firstMedia(LinkedWorld &w, const QString &person) {
    // Takes the first message with media in the order shown. The empty record at the end means
    // nothing was found, so callers check the id before using it.
    for (const InboxMessage &m : w.merged->messagesOf(person))
        if (!m.media.isEmpty())
            return m.media.first();
    return InboxMedia{};
}

TEST(LinkedMessages, AFilePartIsBroughtOnceIntoAFolderOfTheUsersOwn) {
    LinkedWorld w;
    const QString person = loadPictureText(w);
    // Reads the list anew at each call, because the path is filled in later and a copy taken
    // earlier would not show it.
    auto textMedia = [&] { return firstMedia(w, person); };
    const qint64 id = textMedia().id;
    ASSERT_GT(id, 0);
    EXPECT_FALSE(textMedia().path);
    // The second request comes while the first read is still in its 20 ms pause. It must join that
    // read, which the count of 1 confirms.
    w.merged->wantFile(id);
    w.merged->wantFile(id);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return textMedia().path.has_value(); }, 5000));
    EXPECT_EQ(w.partReads, 1);
    const QString path = *textMedia().path;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("picture bytes"));
    // The mask covers the group and other bits of Qt's permission flags; the owner's are left out.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << "others read nothing";
    const QFileInfo top(QDir(w.temp.path()).filePath(QStringLiteral("quorvel-text-files")));
    // The mask drops the owner digit and keeps user, group and other. 0x0700 therefore means full
    // rights for the user and none for anyone else.
    EXPECT_EQ(int(top.permissions() & 0x0FFF), 0x0700);
    // Once the file is there, asking for it gives the same path again.
    auto again = w.merged->fileOf(id);
    EXPECT_EQ(waitFor(std::move(again)), path);
}

TEST(LinkedMessages, APlantedLinkForThePartsFolderIsRefused) {
    LinkedWorld w;
    QTemporaryDir elsewhere;
    // The link takes the name of the parts folder before the first file is asked for, so the
    // folder is found rather than created.
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(w.temp.path()).filePath(QStringLiteral("quorvel-text-files"))));
    const QString person = loadPictureText(w);
    const qint64 id = firstMedia(w, person).id;
    ASSERT_GT(id, 0);
    auto asking = w.merged->fileOf(id);
    // A refusal shows as no path, not as an exception.
    EXPECT_FALSE(waitFor(std::move(asking)));
    // Hidden entries are included, so a leftover under a dotted name would be noticed too: nothing
    // was written through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace
} // namespace quorvel
