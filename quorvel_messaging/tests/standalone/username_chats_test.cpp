/*
 * Drives a store of chats by username and checks how it numbers threads and rows, files texts by
 * time and network id, keeps read marks, and survives a save and a load. The store reaches its
 * surroundings through callbacks, and the Chats struct answers or records these, so a test can
 * compare what the store holds with what it told others. Texts enter through send, textOut, textIn
 * and callNote, and come back through messages (newest first) and conversation. Row ids and part
 * ids come from one counter, which a load must leave above every id it read.
 */
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// A store over a friend list, counting saves and read notes.
struct Chats {
    // The store is not handed this clock, yet its times are expected to follow it. It starts at
    // 1'000'000 ms, so the 2'000'000 stamps used below lie ahead of it.
    stelvane::FakeClock clock{1'000'000};
    QList<FriendRecord> friends;
    bool signedIn = false;
    int saves = 0;
    QList<std::pair<QString, qint64>> reads;
    QList<qint64> changes; // the threads told changed, in order
    // Declared last, so the members its callbacks touch are built before it and destroyed after
    // it. The callbacks hold this, so a Chats must stay where it was built: in a copy they would
    // still point at the first one.
    UsernameChats store{[this] { return friends; }, [this] { return signedIn; },
                        [this](QString a, qint64 t) { reads.append({a, t}); }, [this] { ++saves; },
                        [this](qint64 thread) { changes.append(thread); }};

    void addFriend(const QString &username, const QString &state = QStringLiteral("yes"),
                   const QString &nickname = {}) {
        FriendRecord r;
        r.username = username;
        // The same id for every friend, and no key is set. A test that needs an id matching a key
        // has to build its own records.
        r.id = QString(32, QLatin1Char('a'));
        r.state = state;
        r.nickname = nickname;
        friends.append(r);
    }
    QStringList bodies(qint64 thread) {
        QStringList out;
        // A limit of 0 asks for all rows. They come newest first, so prepending gives the bodies
        // oldest first, the order the tests are written in.
        for (const QVariant &m : store.messages(thread, 0))
            out.prepend(m.toMap().value(QStringLiteral("body")).toString());
        return out;
    }
};

TEST(UsernameChats, ThreadsAreFoundWithoutRegardToCase) {
    Chats c;
    ChatThread &t = c.store.threadWith(QStringLiteral("@Ann"));
    // Ids are odd and below 2^30, which follows from a 30-bit hash with its lowest bit set.
    EXPECT_EQ(t.id % 2, 1);
    EXPECT_LT(t.id, qint64(1) << 30);
    EXPECT_EQ(c.store.threadWith(QStringLiteral("@ann")).id, t.id);
    // The first spelling is the one kept; looking the thread up in other letters does not rewrite
    // it.
    EXPECT_EQ(c.store.thread(t.id)->address, QStringLiteral("@Ann"));
    EXPECT_EQ(c.saves, 0); // making a thread alone saves nothing
}

TEST(UsernameChats, ClashingIdsStepUpByTwo) {
    Chats c;
    // The id @bob would get if it were free. The load below gives it to another address, so @bob
    // has to move on. The step is two so that the id stays odd: a hash of 10 gives 11, and with 11
    // taken the next is 13.
    const qint64 seeded = qint64(UsernameChats::hash30(QStringLiteral("@bob")) | 1u);
    c.store.load(Json{{"threads", Json::array({Json{{"id", seeded}, {"a", "@someone"}}})}});
    EXPECT_EQ(c.store.threadWith(QStringLiteral("@bob")).id, seeded + 2);
}

TEST(UsernameChats, NotesAreListedOnlyWhileSignedIn) {
    Chats c;
    EXPECT_TRUE(c.store.sorted().isEmpty());
    c.signedIn = true;
    const auto listed = c.store.sorted();
    // The notes thread is listed though nothing was written in it, unlike an empty thread with a
    // friend.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]->address, QStringLiteral("@:notes"));
    EXPECT_TRUE(listed[0]->pinned);
    c.signedIn = false;
    EXPECT_TRUE(c.store.sorted().isEmpty());

    // A thread with only a draft is listed; one with nothing is not.
    const qint64 id = c.store.threadWith(QStringLiteral("@ann")).id;
    // Left with neither rows nor a draft, so that the list below holds one thread and not two.
    c.store.threadWith(QStringLiteral("@bob"));
    c.store.setDraft(id, QStringLiteral("later"));
    ASSERT_EQ(c.store.sorted().size(), 1);
    EXPECT_EQ(c.store.sorted()[0]->id, id);
}

TEST(UsernameChats, MessagesNewestFirstAndTheSnippet) {
    Chats c;
    // Rows m1 to m5 are dated 101 to 105, so a limit of 2 must give m5 and then m4.
    for (int i = 1; i <= 5; ++i)
        c.store.textOut(QStringLiteral("@ann"), QStringLiteral("m%1").arg(i), 100 + i, std::nullopt, std::nullopt);
    const qint64 id = c.store.threadWith(QStringLiteral("@ann")).id;
    const QVariantList two = c.store.messages(id, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].toMap().value(QStringLiteral("body")), QStringLiteral("m5"));
    EXPECT_EQ(two[1].toMap().value(QStringLiteral("body")), QStringLiteral("m4"));
    EXPECT_EQ(c.store.messages(id, 0).size(), 5);
    // A limit above the number of rows gives what there is, and the unknown thread below gives an
    // empty list, not an error.
    EXPECT_EQ(c.store.messages(id, 9).size(), 5);
    EXPECT_TRUE(c.store.messages(12345, 0).isEmpty());

    c.store.textOut(QStringLiteral("@ann"), QStringLiteral("> m5\nsure"), std::nullopt, std::nullopt, std::nullopt);
    // The snippet drops the quoted line "> m5" and puts "You: " before an outgoing text. In the
    // notes thread, below, that prefix is left out.
    EXPECT_EQ(c.store.conversation(*c.store.thread(id)).value(QStringLiteral("snippet")), QStringLiteral("You: sure"));
    c.store.textOut(QStringLiteral("@:notes"), QStringLiteral("buy milk"), std::nullopt, std::nullopt, std::nullopt);
    const ChatThread &notes = c.store.threadWith(QStringLiteral("@:notes"));
    EXPECT_EQ(c.store.conversation(notes).value(QStringLiteral("snippet")), QStringLiteral("buy milk"));

    // A last row dated in the future shows the current time.
    c.store.textOut(QStringLiteral("@bob"), QStringLiteral("x"), c.clock.nowMs() + 60'000, std::nullopt, std::nullopt);
    EXPECT_EQ(c.store.conversation(c.store.threadWith(QStringLiteral("@bob"))).value(QStringLiteral("date")).toLongLong(),
              c.clock.nowMs());
}

TEST(UsernameChats, FilingTextsByNetworkId) {
    Chats c;
    const QString ann = QStringLiteral("@ann");
    // With no state given the row starts as "sending", which is what lets dropRow remove it
    // further down. Filing the same network id again returns the row already there.
    const qint64 first = c.store.textOut(ann, QStringLiteral("hi"), 5000, QStringLiteral("n1"), std::nullopt);
    EXPECT_EQ(c.store.textOut(ann, QStringLiteral("hi"), 5000, QStringLiteral("n1"), std::nullopt), first);

    // Sending failed while offline; the same text with an id within 5 s revives it.
    waitFor(c.store.send(ann, QStringLiteral("again")));
    const qint64 at = c.clock.nowMs();
    const qint64 revived = c.store.textOut(ann, QStringLiteral("again"), at + 4000, QStringLiteral("n2"), std::nullopt);
    // Two bodies and not three: the second "again", dated 4000 ms after the first, took over the
    // failed row and set it back to "sending".
    EXPECT_EQ(c.bodies(c.store.threadWith(ann).id), (QStringList{"hi", "again"}));
    const QVariantMap row = c.store.messages(c.store.threadWith(ann).id, 1)[0].toMap();
    EXPECT_EQ(row.value(QStringLiteral("id")).toLongLong(), revived);
    EXPECT_EQ(row.value(QStringLiteral("state")), QStringLiteral("sending"));

    // "sent" only moves a sending row; "delivered" always does.
    c.store.textState(revived, QStringLiteral("delivered"));
    c.store.textState(revived, QStringLiteral("sent"));
    EXPECT_EQ(c.store.messages(c.store.threadWith(ann).id, 1)[0].toMap().value(QStringLiteral("state")),
              QStringLiteral("delivered"));
    c.store.dropRow(revived); // not sending: stays
    c.store.dropRow(first);   // sending: goes
    EXPECT_EQ(c.bodies(c.store.threadWith(ann).id), QStringList{"again"});

    // Kept times grow strictly, also across a reload.
    const qint64 lastKept = c.store.lastKept();
    EXPECT_GT(lastKept, 0);
    // Empty callbacks are enough here, as loading and reading the two counters need none of them.
    UsernameChats reloaded({}, {}, {}, {});
    reloaded.load(c.store.toJson());
    EXPECT_EQ(reloaded.lastKept(), lastKept);
    EXPECT_EQ(reloaded.nextRow(), c.store.nextRow());
}

TEST(UsernameChats, SendToAFriendWhileOfflineLeavesAFailedRow) {
    Chats c;
    // The sender refuses the text, which must have the same result as having no sender: the row
    // stays, marked failed, and the conversation shows an error.
    c.store.setSender([](QString, QString) -> QCoro::Task<bool> { co_return false; });
    c.changes.clear();
    // send gives back the id of the thread, while textOut gives back the id of the row.
    const qint64 id = waitFor(c.store.send(QStringLiteral("@ann"), QStringLiteral("hello")));
    const QVariantMap row = c.store.messages(id, 0)[0].toMap();
    EXPECT_EQ(row.value(QStringLiteral("state")), QStringLiteral("failed"));
    EXPECT_TRUE(row.value(QStringLiteral("outgoing")).toBool());
    EXPECT_TRUE(c.store.conversation(*c.store.thread(id)).value(QStringLiteral("error")).toBool());
    // Filing the row and marking it failed reach the listener as one change.
    EXPECT_EQ(c.changes.size(), 1);
    // An empty text is refused with an exception, which waitFor passes on to the caller.
    EXPECT_THROW(waitFor(c.store.send(QStringLiteral("@ann"), QString())), stelvane::UserError);
}

TEST(UsernameChats, ASenderThatTakesTheTextFilesItOnce) {
    Chats c;
    // The network layer files its own row, then reports success.
    c.store.setSender([&](QString address, QString text) -> QCoro::Task<bool> {
        // The row is filed while send is still waiting for the answer, so send must cope with the
        // thread changing under it.
        c.store.textOut(address, text, std::nullopt, QStringLiteral("env-1"), std::nullopt);
        co_return true;
    });
    const qint64 id = waitFor(c.store.send(QStringLiteral("@ann"), QStringLiteral("hello")));
    const QVariantList rows = c.store.messages(id, 0);
    // After a true answer send adds no row of its own; if it did, the text would show twice.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("state")), QStringLiteral("sending"));
}

TEST(UsernameChats, IncomingCallNotes) {
    Chats c;
    const qint64 open = c.store.threadWith(QStringLiteral("@ann")).id;
    const qint64 other = c.store.threadWith(QStringLiteral("@bob")).id;
    // A note that arrives in the open thread counts as read at once, and the read callback is
    // told. One in another thread leaves it unread until markRead.
    c.store.setOpenThread(open);
    c.store.callNote(QStringLiteral("@ann"), QStringLiteral("Missed call"), 2'000'000, false);
    c.store.callNote(QStringLiteral("@bob"), QStringLiteral("Missed call"), 2'000'000, false);
    EXPECT_FALSE(c.store.thread(open)->unread);
    EXPECT_EQ(c.reads.size(), 1);
    // The time told is that of the note, 2'000'000, and not the clock's 1'000'000.
    EXPECT_EQ(c.reads[0].second, 2'000'000);
    EXPECT_TRUE(c.store.thread(other)->unread);

    c.store.markRead(other);
    EXPECT_FALSE(c.store.thread(other)->unread);
    EXPECT_EQ(c.reads.size(), 2);
    EXPECT_EQ(c.reads[1].first, QStringLiteral("@bob"));
}

TEST(UsernameChats, AMarkFromAnotherDeviceReadsWithoutTellingOn) {
    Chats c;
    c.store.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), 2'000'000, QStringLiteral("m1"));
    const qint64 bob = c.store.threadWith(QStringLiteral("@bob")).id;
    const auto toldBefore = c.reads.size();
    // One millisecond short of the text, so the thread stays unread. A mark at exactly the text's
    // time, as below, is enough, and the name is matched without regard to case.
    c.store.readThere(QStringLiteral("@bob"), 1'999'999);
    EXPECT_TRUE(c.store.thread(bob)->unread);
    c.store.readThere(QStringLiteral("@Bob"), 2'000'000);
    EXPECT_FALSE(c.store.thread(bob)->unread);
    // A mark that came from outside must not go out again through the read callback.
    EXPECT_EQ(c.reads.size(), toldBefore);
}

TEST(UsernameChats, FriendsTextsFromTheNetwork) {
    Chats c;
    const qint64 open = c.store.threadWith(QStringLiteral("@ann")).id;
    c.store.setOpenThread(open);
    c.store.textIn(QStringLiteral("@ann"), QStringLiteral("first"), 2'000'000, QStringLiteral("m1"));
    // Kept to show that filing the same envelope twice returns the same row id.
    const qint64 row = c.store.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), 2'000'000, QStringLiteral("m2"));
    // The same envelope again, as after a resend: one row.
    EXPECT_EQ(c.store.textIn(QStringLiteral("@bob"), QStringLiteral("hi"), 2'000'000, QStringLiteral("m2")), row);
    const qint64 bob = c.store.threadWith(QStringLiteral("@bob")).id;
    EXPECT_EQ(c.bodies(bob), QStringList{QStringLiteral("hi")});
    const QVariantMap m = c.store.messages(bob, 0)[0].toMap();
    EXPECT_EQ(m.value(QStringLiteral("state")), QStringLiteral("received"));
    EXPECT_FALSE(m.value(QStringLiteral("outgoing")).toBool());
    EXPECT_TRUE(c.store.thread(bob)->unread);
    EXPECT_FALSE(c.store.thread(open)->unread);
    // Only the text in the open thread was told as read; the one from @bob still waits.
    ASSERT_EQ(c.reads.size(), 1);
    EXPECT_EQ(c.reads[0].first, QStringLiteral("@ann"));

    // Filed by time; a sender's clock behind the read mark still leaves it unread.
    c.store.markRead(bob);
    c.store.textIn(QStringLiteral("@bob"), QStringLiteral("late"), 1'000'000, QStringLiteral("m3"));
    EXPECT_TRUE(c.store.thread(bob)->unread);
    // "late" is stamped 1'000'000, before "hi" at 2'000'000, yet stands after it, because "hi" was
    // already read. With nothing read, as for @cy below, the stamps decide: 2'500'000 goes before
    // 3'000'000.
    EXPECT_EQ(c.bodies(bob), (QStringList{QStringLiteral("hi"), QStringLiteral("late")}));
    c.store.textIn(QStringLiteral("@cy"), QStringLiteral("second"), 3'000'000, QStringLiteral("m4"));
    c.store.textIn(QStringLiteral("@cy"), QStringLiteral("first"), 2'500'000, QStringLiteral("m5"));
    EXPECT_EQ(c.bodies(c.store.threadWith(QStringLiteral("@cy")).id),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    // Kept across a save and a load.
    Chats again;
    again.store.load(c.store.toJson());
    // The thread id from the first store finds the same thread in the second, so ids must survive
    // a save and a load.
    EXPECT_EQ(again.bodies(bob).size(), 2);
}

TEST(UsernameChats, RelabelledFriendsAreJoined) {
    Chats c;
    c.store.textOut(QStringLiteral("@ann@far.relay"), QStringLiteral("one"), 100, std::nullopt, std::nullopt);
    c.store.textOut(QStringLiteral("@ann"), QStringLiteral("two"), 200, std::nullopt, std::nullopt);
    // The three rows alternate between two threads, so joining them has to merge by time;
    // appending one thread to the other would give one, three, two.
    c.store.textOut(QStringLiteral("@ann@far.relay"), QStringLiteral("three"), 300, std::nullopt, std::nullopt);
    // The friend list now holds plain "ann", and that is the label the joined thread ends up
    // under.
    c.addFriend(QStringLiteral("ann"));
    c.changes.clear();
    EXPECT_TRUE(c.store.joinRelabelled());
    EXPECT_EQ(c.store.threadCount(), 1);
    EXPECT_EQ(c.bodies(c.store.threadWith(QStringLiteral("@ann")).id), (QStringList{"one", "two", "three"}));
    ASSERT_EQ(c.changes.size(), 1);
    // The listener gets -1, which is no thread's id, once for the whole join.
    EXPECT_EQ(c.changes[0], -1);
    // A second run finds nothing left to join and must say so.
    EXPECT_FALSE(c.store.joinRelabelled());
}

TEST(UsernameChats, FriendsNamesSearchAndPeers) {
    Chats c;
    c.addFriend(QStringLiteral("ann"), QStringLiteral("yes"), QStringLiteral("@Annie"));
    c.addFriend(QStringLiteral("bob"), QStringLiteral("asked"));
    // The nickname was given as "@Annie"; the name shown has no leading @.
    EXPECT_EQ(c.store.person(QStringLiteral("@ANN")).value(QStringLiteral("name")), QStringLiteral("Annie"));
    // A friend in state "asked" has no name yet, and the value is null, not an empty text.
    EXPECT_TRUE(smsvalue::isNull(c.store.person(QStringLiteral("@bob")).value(QStringLiteral("name"))));
    const QVariantList found = c.store.search(QStringLiteral("@ANN"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toMap().value(QStringLiteral("name")), QStringLiteral("Annie"));
    // The address is spelled as in the friend's record, not as it was typed into the search.
    EXPECT_EQ(found[0].toMap().value(QStringLiteral("address")), QStringLiteral("@ann"));

    // Peers: only records whose key matches their id; "asked" has no address.
    const IdentityKeys mine = IdentityKeys::generate();
    const IdentityKeys theirs = IdentityKeys::generate();
    QList<FriendRecord> list;
    for (const char *state : {"yes", "asked"}) {
        FriendRecord r;
        r.username = QStringLiteral("ann");
        r.state = QString::fromLatin1(state);
        r.key = QString::fromLatin1(theirs.publicKey().toBase64());
        r.id = theirs.id();
        list.append(r);
    }
    FriendRecord wrongId = list[0];
    // A copy of the good record whose id does not belong to its key. peersOf must leave it out,
    // which is why three records give two peers.
    wrongId.id = QString(32, QLatin1Char('0'));
    list.append(wrongId);
    const QVariantList peers = UsernameChats::peersOf(list, mine);
    ASSERT_EQ(peers.size(), 2);
    EXPECT_EQ(peers[0].toMap().value(QStringLiteral("address")), QStringLiteral("@ann"));
    // The "asked" record still passes the key check, so it is listed, but with an empty address.
    EXPECT_EQ(peers[1].toMap().value(QStringLiteral("address")), QString());
    // Both sides derive the same pairwise key.
    const QByteArray key = peers[0].toMap().value(QStringLiteral("key")).toByteArray();
    EXPECT_EQ(key.size(), 32);
    // Worked out from the other side: their private key with our public key. peersOf had our
    // private key and their public one, and both must arrive at the same 32 bytes.
    EXPECT_EQ(IdentityKeys::derive(*theirs.conversationKey(mine.publicKey()), QStringLiteral("pair")), key);
}

TEST(UsernameChats, LoadMarksOldStoresRead) {
    Chats c;
    c.store.load(Json{{"next", 4},
                      {"threads", Json::array({Json{{"id", 1}, {"a", "@a"}, {"u", false},
                                                    {"rows", Json::array({Json{{"i", 2}, {"t", 50}}})}},
                                               Json{{"id", 3}, {"a", "@b"}, {"u", true},
                                                    {"rows", Json::array({Json{{"i", 7}, {"t", 60}}})}}})}});
    // The stored threads carry no read time, so it is set on load. The thread with u false counts
    // as read up to its row at 50; the one with u true stays at 0.
    EXPECT_EQ(c.store.thread(1)->readAt, 50);
    EXPECT_EQ(c.store.thread(3)->readAt, 0);
    // The stored counter says 4, but a row with id 7 exists, so the next id is 8.
    EXPECT_EQ(c.store.nextRow(), 8); // never below a stored row id
}

// A text carrying voice messages or videos keeps its parts: their ids come
// from the row ids, the message hands them out in place of the words, and
// they outlive a save and a load. Files written before parts existed load as
// they were, and an unreadable part is left out, not its row.
TEST(UsernameChats, VoiceAndVideoPartsAreKeptWithTheirRow) {
    Chats c;
    // Stands in for the reader that finds the parts in a text. "media:a.ogg,b.mp4" loses its first
    // 6 characters and gives a.ogg as audio with file 0 and b.mp4 as video with file 1. The ids
    // are left unset, since handing them out is the store's work.
    c.store.setPartsOf([](const QString &body) {
        QList<ChatPart> parts;
        if (body.startsWith(QLatin1String("media:")))
            for (const QString &name : body.mid(6).split(u',')) {
                ChatPart p;
                p.type = name.endsWith(QLatin1String(".mp4")) ? QStringLiteral("video/mp4") : QStringLiteral("audio/ogg");
                p.name = name;
                p.file = int(parts.size());
                parts.append(p);
            }
        return parts;
    });
    const qint64 words = c.store.textIn(QStringLiteral("@ann"), QStringLiteral("hi"), 2'000'000, QStringLiteral("m1"));
    const qint64 media = c.store.textIn(QStringLiteral("@ann"), QStringLiteral("media:a.ogg,b.mp4"), 2'000'100,
                                        QStringLiteral("m2"));
    const qint64 mine = c.store.textOut(QStringLiteral("@ann"), QStringLiteral("media:c.ogg"), 2'000'200,
                                        QStringLiteral("m3"), QStringLiteral("sent"));
    const qint64 thread = c.store.threadWith(QStringLiteral("@ann")).id;
    // Newest first: shown[0] is the outgoing c.ogg, shown[1] the text with two parts, and shown[2]
    // the plain words.
    const QList<Message> shown = [&] {
        QList<Message> out;
        for (const QVariant &m : c.store.messages(thread, 0))
            out.append(Message::from(m.toMap()));
        return out;
    }();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].id, words);
    EXPECT_TRUE(shown[2].parts.isEmpty());
    EXPECT_EQ(shown[2].body, QStringLiteral("hi"));
    EXPECT_EQ(shown[1].id, media);
    EXPECT_EQ(shown[1].body, QString()) << "only its parts show";
    ASSERT_EQ(shown[1].parts.size(), 2);
    EXPECT_EQ(shown[1].parts[0].type, QStringLiteral("audio/ogg"));
    EXPECT_TRUE(shown[1].parts[0].isAudio());
    EXPECT_EQ(shown[1].parts[1].name, QStringLiteral("b.mp4"));
    ASSERT_EQ(shown[0].parts.size(), 1);
    // Begins with the three row ids; each part id must then be new, so no part shares an id with a
    // row or with another part.
    QSet<qint64> ids{words, media, mine};
    for (const Message &m : shown)
        for (const Attachment &a : m.parts) {
            EXPECT_FALSE(ids.contains(a.id)) << a.id;
            ids.insert(a.id);
        }
    // A part's id leads back to both the row that holds it and the part itself. A row's own id,
    // tried below, finds nothing.
    const auto held = c.store.partAt(shown[1].parts[1].id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->first.id, media);
    EXPECT_EQ(held->second.file, 1);
    EXPECT_FALSE(c.store.partAt(words));

    // A save and a load keep them; new rows and parts take ids above them.
    const Json saved = c.store.toJson();
    Chats again;
    again.store.load(saved);
    EXPECT_EQ(again.store.thread(thread)->rows, c.store.thread(thread)->rows);
    // Part ids count as well: a counter set from the row ids alone could hand out an id that a
    // part already has.
    EXPECT_GT(again.store.nextRow(), *std::max_element(ids.begin(), ids.end()));
    // Saved rows stand oldest first, the reverse of shown, so rows[0] is the plain words and
    // rows[1] the text with two parts.
    const Json &rows = saved["threads"][0]["rows"];
    EXPECT_FALSE(rows[0].contains("p")) << "a row of words is written as before";
    EXPECT_EQ(rows[1]["p"][1], (Json{{"i", shown[1].parts[1].id}, {"y", "video/mp4"}, {"n", "b.mp4"}, {"f", 1}}));

    // An older file, and a part that can't be read.
    Chats old;
    // The first row has no parts entry at all. The second has two, one with a word where its id
    // should be and one with id 12.
    old.store.load(Json{{"next", 9},
                        {"threads", Json::array({Json{{"id", 1}, {"a", "@a"},
                                                      {"rows", Json::array({Json{{"i", 2}, {"t", 50}, {"b", "x"}},
                                                                            Json{{"i", 3}, {"t", 60}, {"b", "y"},
                                                                                 {"p", Json::array({Json{{"i", "no"}},
                                                                                                    Json{{"i", 12}, {"y", "audio/ogg"}}})}}})}}})}});
    ASSERT_EQ(old.store.thread(1)->rows.size(), 2);
    EXPECT_TRUE(old.store.thread(1)->rows[0].parts.isEmpty());
    ASSERT_EQ(old.store.thread(1)->rows[1].parts.size(), 1);
    EXPECT_EQ(old.store.thread(1)->rows[1].parts[0].id, 12);
    // The stored counter is 9 and the highest row id 3, but the part that was kept has id 12, so
    // the next id is 13.
    EXPECT_EQ(old.store.nextRow(), 13);
}

} // namespace
} // namespace quorvel
