// The spaces service: the list of spaces, what it keeps per space and per
// person, and the rooms it holds on the relay route.

#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/app_hangout_store.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_messaging/spaces/automod_assistant.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/fs_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::testing::waitFor;

// Seeds are 64 characters long; the tests pass a lower-case hex digit to get one that loads.
QString servicedSeed(char c) { return QString(64, QLatin1Char(c)); }

Json servicedSpace(const QString &seed, const char *name) { return Json{{"s", stelvane::toStd(seed)}, {"n", name}}; }

// The sender is always the same other person, so these messages can count as unread. A thread is
// named by the id of its root message.
HangoutMessage servicedMessage(const char *id, qint64 at, std::optional<QString> thread = std::nullopt) {
    HangoutMessage m;
    m.id = QString::fromLatin1(id);
    m.from = QString(32, QLatin1Char('b'));
    m.name = QStringLiteral("Bo");
    m.text = QStringLiteral("hello");
    m.at = at;
    m.thread = std::move(thread);
    return m;
}

// A service with no relay: everything it keeps, nothing it holds.
class SpacesKept : public ::testing::Test {
protected:
    // Built apart from starting, so that started() can load whatever the test has kept in the
    // settings by then.
    std::unique_ptr<Voice> service() {
        VoicePorts p;
        p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        // Read when the service asks, so a test fills groups before it starts the service.
        p.groups = [this] { return groups; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history; // off: messages live in the settings store
        p.noteRead = [this](const QString &chat, qint64 mark) { toldRead.append({chat, mark}); };
        return std::make_unique<Voice>(p);
    }
    std::unique_ptr<Voice> started() {
        auto v = service();
        waitFor(v->start(&settings));
        return v;
    }

    // The phone comes before the settings, which are built on its link.
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    std::vector<SpaceGroup> groups;
    QList<std::pair<QString, qint64>> toldRead; // marks passed on to the other devices
};

TEST_F(SpacesKept, OneUnreadableKeyLeavesTheOthersLoadedAndUntouched) {
    // Each of these keys is damaged in its own way: not JSON at all, a fraction where a whole
    // number belongs, a number among strings, an object in place of a list.
    settings.keep("voice_channels", "not json");
    settings.keep("voice_read", R"({"s1":1700000000000.7})");
    settings.keep("voice_people", R"({"v":{"p1":0.5},"m":["p2"]})");
    settings.keep("voice_gone", R"(["g1",3,"g2"])");
    settings.keep("voice_archived", R"({"not":"a list"})");
    auto v = started();
    EXPECT_TRUE(v->channels().empty());
    // The fraction is cut off, so 1700000000000.7 becomes 1700000000000 and the mark is not lost.
    EXPECT_EQ(v->readMark("s1"), 1700000000000LL);
    EXPECT_DOUBLE_EQ(v->volumeOf("p1"), 0.5);
    EXPECT_TRUE(v->silenced("p2"));
    // The 3 between the two seeds is skipped and its neighbours are kept.
    EXPECT_EQ(v->gone(), QStringList({"g1", "g2"}));
    // a later write of the people keeps what was loaded
    v->setVolume("p3", 3.5);
    const auto people = stelvane::parseJson(settings.choice("voice_people", "").toUtf8());
    ASSERT_TRUE(people);
    EXPECT_EQ((*people)["v"]["p1"], 0.5);
    // The 3.5 asked for is limited to 2.0, and the limited value is the one stored.
    EXPECT_EQ((*people)["v"]["p3"], 2.0);
    EXPECT_EQ((*people)["m"], Json::array({"p2"}));
    // Someone without a stored volume is heard at 1.0.
    EXPECT_DOUBLE_EQ(v->volumeOf("nobody"), 1.0);
}

TEST_F(SpacesKept, ABadItemIsSkippedAndTheOthersLoad) {
    // The first seed is one character short, the second is upper case and the last item is not an
    // object. Only the lower-case seed of 64 characters gets through.
    const Json list = Json::array({servicedSpace(servicedSeed('a').left(63), "short"),
                                   servicedSpace(servicedSeed('A'), "upper"), servicedSpace(servicedSeed('c'), "good"),
                                   Json("junk")});
    settings.keep("voice_channels", QString::fromUtf8(stelvane::dumpJson(list)));
    auto v = started();
    ASSERT_EQ(v->channels().size(), 1u);
    EXPECT_EQ(v->channels()[0].name, "good");
}

// The first copy of a seed wins, save that a circle's copy stands in the
// place of a saved one: the saved copy knows nothing of the circle.
TEST_F(SpacesKept, TheListPutsGroupsFirstAndTheFirstCopyOfASeedWinsSaveACirclesOwn) {
    const VoiceChannel group = VoiceChannel::ofGroup("g1", "Friends");
    // The user has left g2, so it adds no space to the list.
    groups = {{"g1", "Friends", false, {}, {}}, {"g2", "Left", true, {}, {}}};
    settings.keep("voice_channels",
                  QString::fromUtf8(stelvane::dumpJson(Json::array(
                      {servicedSpace(group.seed, "saved copy of group"), servicedSpace(servicedSeed('d'), "saved")}))));
    auto v = started();
    VoiceChannel circled;
    // The same seed as the saved space, so the two copies compete for one place.
    circled.seed = servicedSeed('d');
    circled.name = "circle copy";
    circled.circle = servicedSeed('e');
    VoiceChannel other = circled;
    other.seed = servicedSeed('f');
    other.name = "circle only";
    // The first copy replaces the saved one where it stood; the second has a seed of its own and
    // comes last.
    v->setCircled({circled, other});
    const auto list = v->channels();
    ASSERT_EQ(list.size(), 3u);
    // The saved copy shares the group's seed but comes later, so the group's name is the one that
    // stays.
    EXPECT_EQ(list[0].name, "Friends");
    EXPECT_EQ(list[0].group, std::optional<QString>("g1"));
    EXPECT_EQ(list[1].name, "circle copy");
    EXPECT_EQ(list[1].circle, std::optional<QString>(servicedSeed('e')));
    EXPECT_EQ(list[2].name, "circle only");
    // The stored list is read, not rewritten.
    EXPECT_TRUE(settings.choice("voice_channels", "").contains(QStringLiteral("saved")));
}

TEST_F(SpacesKept, MakingForgettingAndTheGoneList) {
    auto v = started();
    // A name of blanks counts as no name, and the space is called after its kind.
    const VoiceChannel voice = waitFor(v->make("   ", SpaceKind(SpaceKind::Voice)));
    const VoiceChannel text = waitFor(v->make("", SpaceKind(SpaceKind::Text)));
    EXPECT_EQ(voice.name, "Voice");
    EXPECT_EQ(text.name, SpaceKind(SpaceKind::Text).label());
    EXPECT_TRUE(voice.mine);
    auto kept = stelvane::parseJson(settings.choice("voice_channels", "").toUtf8());
    ASSERT_TRUE(kept && kept->is_array());
    EXPECT_EQ(kept->size(), 2u);

    waitFor(v->forget(voice));
    ASSERT_EQ(v->channels().size(), 1u);
    EXPECT_EQ(v->channels()[0].seed, text.seed);
    // Forgetting takes the space out of the list and also remembers its seed as gone.
    EXPECT_EQ(v->gone(), QStringList{voice.seed});

    // at most 300, oldest dropped; a seed gone again moves to the end
    for (int i = 0; i < 300; ++i) {
        // These spaces were never listed, and their seeds are recorded all the same. With the one
        // above that makes 301, so the oldest falls out.
        VoiceChannel c;
        c.seed = QString::number(i);
        waitFor(v->forget(c));
    }
    EXPECT_EQ(v->gone().size(), 300);
    EXPECT_FALSE(v->gone().contains(voice.seed));
    VoiceChannel again;
    // Already among the 300: it is moved instead of added, so the length stays the same and
    // nothing else is dropped.
    again.seed = "5";
    waitFor(v->forget(again));
    EXPECT_EQ(v->gone().size(), 300);
    EXPECT_EQ(v->gone().back(), "5");
    const auto goneKept = stelvane::parseJson(settings.choice("voice_gone", "").toUtf8());
    ASSERT_TRUE(goneKept);
    // The stored list is held to the same limit as the one in memory.
    EXPECT_EQ(goneKept->size(), 300u);
}

TEST_F(SpacesKept, ArchivingTwiceWritesOnce) {
    auto v = started();
    VoiceChannel c;
    c.seed = servicedSeed('a');
    // One spy watches the settings for writes and the other watches the service for notices, so a
    // needless repeat of either would show.
    QSignalSpy writes(&settings, &AppState::changed);
    QSignalSpy notes(v.get(), &Voice::changed);
    v->archive(c, true);
    v->archive(c, true);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(notes.count(), 1);
    EXPECT_TRUE(v->archived(c));
    // Stored as a plain JSON list of seeds.
    EXPECT_EQ(settings.choice("voice_archived", ""), QStringLiteral("[\"%1\"]").arg(c.seed));
    v->archive(c, false);
    EXPECT_FALSE(v->archived(c));
}

TEST_F(SpacesKept, AMarkFromAnotherDeviceMovesOnlyForwardAndIsNotToldOn) {
    const VoiceChannel space = VoiceChannel::make("S", SpaceKind(SpaceKind::Text), {});
    auto v = started();
    v->readThere(space.seed, 500);
    // An older mark that arrives late must not turn read messages back into unread ones.
    v->readThere(space.seed, 400);
    EXPECT_EQ(v->readMark(space.seed), 500);
    EXPECT_TRUE(settings.choice("voice_read", "").contains(QStringLiteral("500")));
    // Passing on a mark that came from another device would send it round among the devices again.
    EXPECT_TRUE(toldRead.isEmpty());
    v->markRead(space); // read here: told on, as "s:" and the seed
    ASSERT_EQ(toldRead.size(), 1);
    EXPECT_EQ(toldRead[0].first, QStringLiteral("s:") + space.seed);
}

TEST_F(SpacesKept, ReadMarksThreadsAndTheLastMessageFromTheStore) {
    const VoiceChannel space = VoiceChannel::make("S", SpaceKind(SpaceKind::Text), {});
    // Kept under the room's id before the service starts. Two messages are roots, three answer
    // them, and the orphan names a root that is not there.
    AppHangoutStore(&settings).keepMessages(
        space.hangoutRoom(), {servicedMessage("r1", 100), servicedMessage("r2", 200), servicedMessage("a", 300, "r1"),
                              servicedMessage("b", 400, "r2"), servicedMessage("c", 500, "r1"),
                              servicedMessage("orphan", 600, "nowhere")});
    auto v = started();
    QSignalSpy said(v->said(), &VoiceSaid::changed);

    v->markRead(space);
    // The mark goes to the latest time of all, 600, even though that message belongs to a thread
    // without a root.
    EXPECT_EQ(v->readMark(space.seed), 600);
    const QString kept = settings.choice("voice_read", "");
    v->markRead(space); // nothing new: nothing stored
    EXPECT_EQ(settings.choice("voice_read", ""), kept);
    // Marking as read is not something said, so lists that follow this signal are not stirred.
    EXPECT_EQ(said.count(), 0);
    EXPECT_EQ(v->unreadIn(space), 0); // no room yet

    const auto threads = v->threadsIn(space);
    // The orphan makes no third thread, because its root is missing.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].root, "r1");
    // Messages a and c answer r1, which gives a count of 2 and a last time of 500; the root itself
    // is not counted.
    EXPECT_EQ(threads[0].count, 2);
    EXPECT_EQ(threads[0].lastAt, 500);
    EXPECT_EQ(threads[1].root, "r2");
    EXPECT_EQ(threads[1].count, 1);

    const auto last = v->lastMessage(space);
    ASSERT_TRUE(last);
    // The replies at 300 to 600 are later, but messages in threads are passed over, which leaves
    // r2 at 200.
    EXPECT_EQ(last->id, "r2");

    const VoiceChannel empty = VoiceChannel::make("E", SpaceKind(SpaceKind::Text), {});
    v->markRead(empty);
    // A space without messages still gets a mark, so it does not stay without one.
    EXPECT_GT(v->readMark(empty.seed).value_or(0), 0);
}

// A service on a relay on loopback.
class SpacesOnRelay : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        // The base class sets up the relay first; both clients need its address.
        SpaceRoomRelay::SetUp();
        ann.connect(url);
        bob.connect(url);
    }
    // A test sets carrier before calling this, because the service asks for it while starting.
    std::unique_ptr<Voice> service(AutomodAssistant *assistant = nullptr) {
        VoicePorts p;
        p.carrier = [this] { return carrier; };
        // A group is always present, which lets the tests compare its space with the ones that
        // have a room.
        p.groups = [] { return std::vector<SpaceGroup>{{"g1", "Pals", false, {}, {}}}; };
        p.myName = [this] { return shownName; };
        p.username = [] { return std::optional<QString>(); };
        p.want = [this](const QString &reason, bool on) { wanted[reason] = on; };
        // Counts how often a room is wired, which should happen once however many holds it gets.
        p.wire = [this](HangoutRoom &) { ++wired; };
        p.history = &history;
        // A space without a grant must give an empty answer; the count check also keeps the lookup
        // from adding one.
        p.readOnlyFor = [this](const VoiceChannel &space) { return grants.count(space.seed) ? std::optional(grants[space.seed]) : std::nullopt; };
        p.channelAs = [](const VoiceChannel &space) { return space; };
        p.wasKey = [this]() -> QCoro::Task<QString> {
            QString kept = wasKey; // g++ 12 moves a member named in co_return out of it
            co_return kept;
        };
        p.carryCircles = [this](std::shared_ptr<stelvane::crypto::NetSigner> old, QString id) -> QCoro::Task<bool> {
            // Notes the old key's id and the id the circles are carried to, so the tests can count
            // the runs.
            carried.push_back({old->id(), id});
            co_return circlesCarry;
        };
        auto v = std::make_unique<Voice>(p);
        // The assistant has to be in place before start(), which is where it gets the settings.
        v->useAssistant(assistant);
        waitFor(v->start(&settings));
        return v;
    }

    RoomClient ann{QStringLiteral("Ann")};
    RoomClient bob{QStringLiteral("Bob")};
    HubCarrier *carrier = nullptr;
    AppState settings;
    SpaceHistory history;
    std::map<QString, bool> wanted;
    std::map<QString, ReadOnlyRoom> grants;
    QString wasKey;
    std::vector<std::pair<QString, QString>> carried;
    bool circlesCarry = true; // what carrying the circles over gives
    QString shownName = QStringLiteral("Ann");
    int wired = 0;
};

TEST_F(SpacesOnRelay, HoldsAreCountedAndTheLastReleaseCloses) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel space = VoiceChannel::make("H", SpaceKind(SpaceKind::Text), {});
    // The first hold makes the room, wires it and opens it; the second one below returns the same
    // room and only adds to the count.
    HangoutRoom *room = waitFor(v->hold(space));
    ASSERT_TRUE(room);
    EXPECT_EQ(wired, 1);
    EXPECT_EQ(waitFor(v->hold(space)), room);
    EXPECT_TRUE(room->isOpen());
    waitFor(v->release(space));
    // Two holds less one leaves one, so the room has to stay open.
    EXPECT_TRUE(room->isOpen());
    waitFor(v->release(space));
    EXPECT_FALSE(room->isOpen());
    waitFor(v->release(space)); // without a hold: stays closed
    EXPECT_FALSE(room->isOpen());
    // A closed room is kept, so a later hold opens the same object and does not wire it again.
    EXPECT_EQ(v->heldHangout(space), room);
    EXPECT_EQ(wired, 1);

    // A carrier is there, so the null comes from the space itself: a group's space has no message
    // room to hold.
    EXPECT_EQ(v->hangoutFor(VoiceChannel::ofGroup("g1", "Pals")), nullptr);
    EXPECT_EQ(waitFor(v->hold(VoiceChannel::ofGroup("g1", "Pals"))), nullptr);
}

TEST_F(SpacesOnRelay, ReactionsInARoomAreCountedAsUsage) {
    carrier = ann.carrier;
    auto v = service();
    std::vector<std::pair<QString, Json>> events;
    v->useUsage([&](const QString &event, const Json &properties) { events.emplace_back(event, properties); });
    const VoiceChannel space = VoiceChannel::make("R", SpaceKind(SpaceKind::Text), {});
    HangoutRoom *room = waitFor(v->hold(space));
    ASSERT_TRUE(room);
    ASSERT_TRUE(room->send("react to me"));
    // A copy, not a reference, because reacting may change the room's list.
    const HangoutMessage m = room->messages().back();
    ASSERT_TRUE(room->react(m, QStringLiteral("\U0001F44D")));
    ASSERT_TRUE(room->react(m, QStringLiteral("\U0001F44D"))); // taken back: counted too
    std::vector<Json> reacted;
    for (const auto &[event, properties] : events)
        if (event == "reaction_added")
            reacted.push_back(properties);
    ASSERT_EQ(reacted.size(), 2u);
    EXPECT_EQ(reacted[0], (Json{{"chat", "space"}, {"on", true}}));
    // The same reaction given twice is a toggle: on is true the first time and false the second.
    EXPECT_EQ(reacted[1], (Json{{"chat", "space"}, {"on", false}}));
    waitFor(v->release(space));
}

// The last holder letting go: what it still sends as it goes (a delete
// whose vanish it could not finish) reaches the room before it closes, and
// a hold taken again in that turn keeps the room open.
TEST_F(SpacesOnRelay, TheLastReleaseClosesOnlyAfterTheHoldersTurn) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel space = VoiceChannel::make("H", SpaceKind(SpaceKind::Text), {});
    HangoutRoom *room = waitFor(v->hold(space));
    ASSERT_TRUE(room);
    // The room must have joined before anything is sent, or the check on Bob's side would depend
    // on timing.
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    bob.enter(space);
    ASSERT_TRUE(room->send("going"));
    ASSERT_TRUE(roomUntil([&] { return bob.message(room->messages().back().id) != nullptr; }));
    // Copied out before the delete, which takes the message away from the list.
    const HangoutMessage going = room->messages().back();
    // Not awaited yet on purpose: the release has begun, and the lines up to the wait still belong
    // to the holder's turn.
    auto letGo = v->release(space);
    room->deleteMessage(going); // the holder's parts, in the same turn
    // The count falls at once, although the room itself closes later.
    EXPECT_EQ(v->holdsOf(space.seed), 0);
    waitFor(std::move(letGo));
    EXPECT_FALSE(room->isOpen());
    // Bob is the witness: had the room closed first, the delete would not have reached him.
    EXPECT_TRUE(roomUntil([&] { return bob.message(going.id) == nullptr; })) << "the delete went out";

    // Let go and held again in one turn: the room stays open.
    ASSERT_EQ(waitFor(v->hold(space)), room);
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    // The count goes from 1 to 0 and back to 1 before either task is awaited, so by the time the
    // release would close the room it is held again.
    auto again = v->release(space);
    auto held = v->hold(space);
    waitFor(std::move(again));
    EXPECT_EQ(waitFor(std::move(held)), room);
    EXPECT_TRUE(room->isOpen());
    EXPECT_EQ(v->holdsOf(space.seed), 1);
}

// The automod assistant starts on the service's settings and hears what
// others say in each room the service opens.
TEST_F(SpacesOnRelay, TheAssistantStartsOnTheSettingsAndHearsEachRoom) {
    carrier = ann.carrier;
    // Declared before the service, which is given its address, so it outlives the service.
    AutomodAssistant assistant;
    QStringList heard;
    QObject::connect(&assistant, &AutomodAssistant::heard, [&](const QString &room, int n) {
        // One entry per signal, as the room's id and the number heard, so the final comparison
        // also catches a signal sent twice.
        heard << room + u':' + QString::number(n);
    });
    auto v = service(&assistant);
    ASSERT_TRUE(assistant.started());
    const VoiceChannel space = waitFor(v->make("Talk", SpaceKind(SpaceKind::Text)));
    // No hold is taken here: making a space lists it, and a listed space is held by the service
    // itself.
    HangoutRoom *room = v->heldHangout(space);
    ASSERT_TRUE(room);
    EXPECT_EQ(assistant.watching(), QStringList{room->roomId()});
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    bob.enter(space);
    ASSERT_TRUE(bob.room->send("hi ann"));
    ASSERT_TRUE(roomUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{room->roomId() + QStringLiteral(":1")});
    // Holding it again watches nothing twice.
    EXPECT_EQ(waitFor(v->hold(space)), room);
    EXPECT_EQ(assistant.watching().size(), 1);
}

TEST_F(SpacesOnRelay, ListedSpacesAreHeldAndStartRead) {
    carrier = ann.carrier;
    auto v = service();
    EXPECT_TRUE(wanted["voice"]); // the group's space is listed
    const VoiceChannel space = waitFor(v->make("Talk", SpaceKind(SpaceKind::Text)));
    HangoutRoom *room = v->heldHangout(space);
    ASSERT_TRUE(room);
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    // The one hold is the list's own, which is why forgetting the space below is enough to close
    // the room.
    EXPECT_EQ(v->holdsOf(space.seed), 1);
    EXPECT_EQ(v->unreadIn(space), 0);
    // A mark is set as soon as the space is listed, so what came before does not count as unread.
    EXPECT_TRUE(v->readMark(space.seed));

    // the mark is the listing's millisecond: post after it
    ASSERT_TRUE(roomUntil([&] { return stelvane::nowMs() > v->readMark(space.seed).value_or(0); }));
    bob.enter(space);
    ASSERT_TRUE(bob.room->send("hi ann"));
    ASSERT_TRUE(roomUntil([&] { return v->unreadIn(space) == 1; }));
    ASSERT_TRUE(room->send("hi bob")); // the user's own never count
    EXPECT_EQ(v->unreadIn(space), 1);
    v->markRead(space);
    EXPECT_EQ(v->unreadIn(space), 0);

    waitFor(v->forget(space));
    // Forgetting gives up the list's hold, the count goes from 1 to 0, and the room closes.
    EXPECT_FALSE(room->isOpen());
    EXPECT_EQ(v->holdsOf(space.seed), 0);
}

TEST_F(SpacesOnRelay, ANewlyListedSpaceWithStoredMessagesShowsNoneUnread) {
    carrier = ann.carrier;
    const VoiceChannel space = VoiceChannel::make("Old", SpaceKind(SpaceKind::Text), {});
    std::vector<HangoutMessage> stored;
    for (int i = 0; i < 10; ++i)
        stored.push_back(servicedMessage(QByteArray::number(i).constData(), 1000 + i));
    // The messages are stored before the service exists, with times from 1000 to 1009.
    AppHangoutStore(&settings).keepMessages(space.hangoutRoom(), stored);
    auto v = service();
    v->setCircled({space});
    // Being in a circle lists the space, so the service holds its room without being asked.
    HangoutRoom *room = v->heldHangout(space);
    ASSERT_TRUE(room);
    // The stored messages must be in the room first, or a count of zero would prove nothing.
    ASSERT_TRUE(roomUntil([&] { return room->messages().size() == 10; }));
    EXPECT_EQ(v->unreadIn(space), 0);
    // The mark is the time of the newest stored message, 1000 + 9.
    EXPECT_EQ(v->readMark(space.seed), 1009);

    // a name changed in the manifest reaches the open room
    VoiceChannel renamed = space;
    renamed.name = "New name";
    // The seed is unchanged, so the room that is already open takes the new name and no second
    // room is made.
    v->setCircled({renamed});
    EXPECT_EQ(room->channel().name, "New name");
    EXPECT_TRUE(room->isOpen());

    // a read-only grant in the manifest reaches the room; a blended copy loses it
    ReadOnlyRoom grant;
    grant.room = QString(32, QLatin1Char('7'));
    grant.base = QString(32, QLatin1Char('8'));
    grant.owner = "02" + QString(64, QLatin1Char('9'));
    grants[space.seed] = grant;
    // The grant is looked up again when the circle's spaces are set, even though the space itself
    // is the same as before.
    v->setCircled({renamed});
    EXPECT_EQ(room->readOnly(), std::optional<ReadOnlyRoom>(grant));
    VoiceChannel blended = renamed;
    // The grant is still in the port's map; being blended is what takes it away from the room.
    blended.blended = true;
    v->setCircled({blended});
    EXPECT_FALSE(room->readOnly());
}

TEST_F(SpacesOnRelay, PresenceInCallsComesFromLookAnswers) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel call = VoiceChannel::make("Call", SpaceKind(SpaceKind::Voice), {});
    EXPECT_FALSE(v->lastActive(call));
    // Emitted by hand in place of the relay's answer to the question of who is in the call's room.
    Q_EMIT carrier->looked({bob.id()}, call.room());
    EXPECT_EQ(v->inChannel(call), QStringList{bob.id()});
    EXPECT_TRUE(v->live(call));
    const QString seen = settings.choice("voice_seen", "");
    // The time of the last activity is kept by room id, so it can be shown when nobody is there.
    EXPECT_TRUE(seen.contains(call.room()));

    Q_EMIT carrier->looked({}, call.room());
    EXPECT_FALSE(v->live(call));
    EXPECT_EQ(settings.choice("voice_seen", ""), seen); // an empty answer changes nothing kept
    // Nobody is in the call now, but the earlier sighting still counts.
    EXPECT_TRUE(v->lastActive(call));
}

TEST_F(SpacesOnRelay, ANewCarrierMovesEveryRoomOnce) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel space = waitFor(v->make("Moving", SpaceKind(SpaceKind::Text)));
    HangoutRoom *room = v->heldHangout(space);
    ASSERT_TRUE(room);
    const auto first = v->route();
    // Following is safe to repeat: with the same carrier the route object stays the same, so rooms
    // do not join again for nothing.
    v->follow(); // the same carrier: nothing changes
    EXPECT_EQ(v->route(), first);

    RoomClient again(QStringLiteral("Ann"));
    // The same signer on a second connection: the person stays the same while the carrier is new.
    again.signer = ann.signer;
    again.connect(url);
    // Changed before follow(), which asks the port for the current carrier.
    carrier = again.carrier;
    v->follow();
    ASSERT_NE(v->route(), first);
    // The room is moved to the new route and not replaced, so pointers to it stay good.
    EXPECT_EQ(room->route(), v->route());
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    EXPECT_EQ(v->heldHangout(space), room);
}

TEST_F(SpacesOnRelay, TextingSeesTheRoomAndOutlivesIt) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel space = VoiceChannel::make("Texts", SpaceKind(SpaceKind::Text), {});
    HangoutRoom *room = waitFor(v->hold(space));
    ASSERT_TRUE(room);
    // Texting gets this face instead of the room itself, and the face may live longer than the
    // room.
    const auto face = smsRoomOf(*room);
    EXPECT_EQ(face->channel().seed, space.seed);
    EXPECT_EQ(face->me(), ann.id());
    bob.enter(space);
    // The presence is asked for again on each try, so the face shows the room as it is now and not
    // as it was when made.
    ASSERT_TRUE(roomUntil([&] { return face->present().contains(bob.id()); }));
    face->post("from texting");
    ASSERT_TRUE(roomUntil([&] { return bob.room->messages().size() == 1; }));
    EXPECT_EQ(bob.room->messages()[0].text, "from texting");

    v.reset(); // the rooms go with the service
    // With the room gone the face gives empty answers, and the post below does nothing.
    EXPECT_TRUE(face->channel().seed.isEmpty());
    EXPECT_TRUE(face->present().isEmpty());
    face->post("nowhere");
}

TEST_F(SpacesOnRelay, CarryOverRunsOnlyForAnotherKeysScalar) {
    carrier = ann.carrier;
    auto v = service();
    const auto old = stelvane::crypto::NetKeys::generate();
    const QString oldHex = stelvane::crypto::NetCrypto::hex(old.scalar());
    // Three values that must not start a carry-over: none at all, a key one hex digit short, and
    // the key the user has now.
    for (const QString &kept : {QString(), oldHex.left(63), stelvane::crypto::NetCrypto::hex(ann.signer->keys().scalar())}) {
        wasKey = kept;
        waitFor(v->carryOver());
    }
    EXPECT_TRUE(carried.empty());
    wasKey = oldHex;
    waitFor(v->carryOver());
    // The old key differs from the present one, so the circles go from its id to the user's
    // current id.
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].first, old.id());
    EXPECT_EQ(carried[0].second, ann.id());
    // It went through the first time, so a second call in the same run does nothing.
    waitFor(v->carryOver());
    EXPECT_EQ(carried.size(), 1u) << "once a run";
}

TEST_F(SpacesOnRelay, ACarryOverThatFailedRunsAgainAtTheNextRouteChange) {
    carrier = ann.carrier;
    auto v = service();
    wasKey = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().scalar());
    // A false result from the circles marks the whole carry-over as failed, which leaves it open
    // for another try.
    circlesCarry = false;
    waitFor(v->carryOver());
    ASSERT_EQ(carried.size(), 1u);
    // The second call tries again and succeeds, which is what ends the repeats.
    circlesCarry = true;
    waitFor(v->carryOver());
    EXPECT_EQ(carried.size(), 2u) << "a failed carry-over is tried again";
    waitFor(v->carryOver());
    EXPECT_EQ(carried.size(), 2u) << "one that went through is not repeated";
}

// A name changed in the profile reaches a space the next time it is held
// (the space screen takes a hold each time it opens).
TEST_F(SpacesOnRelay, ARenamedUserPostsUnderTheNewNameOnTheNextHold) {
    carrier = ann.carrier;
    auto v = service();
    const VoiceChannel space = VoiceChannel::make("Names", SpaceKind(SpaceKind::Text), {});
    HangoutRoom *room = waitFor(v->hold(space));
    ASSERT_TRUE(room);
    bob.enter(space);
    // Bob has to be in the room before anything is said, or he might miss the message.
    ASSERT_TRUE(roomUntil([&] { return smsRoomOf(*room)->present().contains(bob.id()); }));
    // Bob's copy of the message with that text, or none yet.
    auto heard = [&](const char *text) -> const HangoutMessage * {
        // The pointer leads into Bob's list and may go stale when that list changes, so the search
        // is run afresh for each use.
        for (const HangoutMessage &m : bob.room->messages())
            if (m.text == QLatin1String(text))
                return &m;
        return nullptr;
    };
    ASSERT_TRUE(room->send(QStringLiteral("before")));
    ASSERT_TRUE(roomUntil([&] { return heard("before") != nullptr; }));
    EXPECT_EQ(heard("before")->name, "Ann");

    shownName = QStringLiteral("Annie");
    // Taking a hold is the moment the room picks up the name, even when it is already open and
    // held.
    ASSERT_EQ(waitFor(v->hold(space)), room);
    EXPECT_EQ(room->myName(), "Annie");
    ASSERT_TRUE(room->send(QStringLiteral("after")));
    ASSERT_TRUE(roomUntil([&] { return heard("after") != nullptr; }));
    EXPECT_EQ(heard("after")->name, "Annie");

    shownName.clear(); // a profile that has not loaded its name keeps the one the room has
    ASSERT_EQ(waitFor(v->hold(space)), room);
    EXPECT_EQ(room->myName(), "Annie");
}

TEST_F(SpacesOnRelay, ACircleRoomTellsWhenItsKeyCarriedTraffic) {
    // The key store lives in memory, so nothing is left over from one run to the next.
    CircleKeys keys(QString(32, QLatin1Char('d')), std::make_shared<stelvane::crypto::MemoryFsStore>());
    waitFor(keys.load());
    VoiceChannel space = VoiceChannel::make("Circle talk", SpaceKind(SpaceKind::Text), {});
    space.circle = servicedSeed('c');
    HangoutRoom &room = ann.make(space);
    // The room must know where the circle's keys are before it opens.
    room.useCircleKeys([&keys] { return &keys; });
    int said = 0;
    room.hooks.onSaid = [&] { ++said; };
    waitFor(room.open());
    // Counted from here, so whatever opening the room may do is left out of the comparison.
    const int afterOpen = said;
    EXPECT_TRUE(room.send("in the circle"));
    EXPECT_GT(said, afterOpen);
    waitFor(room.close());
    // The room belongs to the fixture and would outlive this test's locals, while its hooks refer
    // to keys and said. It is closed first and then dropped before they go.
    ann.room.reset();
}

// The circle's key counts as carrying traffic when a message goes out or
// comes in through the room, not for its greetings, sync asks or typing.
TEST_F(SpacesOnRelay, ACircleRoomCountsOnlyMessagesAsItsKeysTraffic) {
    CircleKeys keys(QString(32, QLatin1Char('d')), std::make_shared<stelvane::crypto::MemoryFsStore>());
    waitFor(keys.load());
    VoiceChannel space = VoiceChannel::make("Circle talk", SpaceKind(SpaceKind::Text), {});
    space.circle = servicedSeed('e');
    HangoutRoom &room = ann.make(space);
    room.useCircleKeys([&keys] { return &keys; });
    int said = 0;
    room.hooks.onSaid = [&] { ++said; };
    waitFor(room.open());
    bob.enter(space);
    // Once Bob is known here, the joining and greeting are over, so the zero below covers them.
    ASSERT_TRUE(roomUntil([&] { return room.person(bob.id()) != nullptr; }));
    room.sayTyping(true);
    room.sayMe(true);
    EXPECT_EQ(said, 0) << "joining, greeting and typing carry no message";
    ASSERT_TRUE(bob.room->send("heard in the circle"));
    ASSERT_TRUE(roomUntil([&] { return room.messages().size() == 1; }));
    // Hearing one message adds one, and saying one adds another, so both directions count the
    // same.
    EXPECT_EQ(said, 1) << "a message heard";
    EXPECT_TRUE(room.send("said in the circle"));
    EXPECT_EQ(said, 2) << "a message said";
    waitFor(room.close());
    // As above, the hooks point at locals of this test, so the room has to go first.
    ann.room.reset();
}

TEST_F(SpacesOnRelay, BlendsTalkInTheRoomsHeldOpen) {
    Circles circles;
    const VoiceChannel space = VoiceChannel::make("Blend", SpaceKind(SpaceKind::Text), {});
    HangoutRoom &room = ann.make(space);
    wireSpaceRoom(room, circles, nullptr);
    EXPECT_TRUE(bool(room.hooks.onBlend)) << "the room hands its blend talk to the blends";
    // The lookup gives a room for this one seed and null otherwise. A null makes roomOf() return
    // an empty function, which the caller has to test before using.
    wireBlendRooms(*circles.blends(), [&](const VoiceChannel &c) { return c.seed == space.seed ? &room : nullptr; });
    EXPECT_FALSE(circles.blends()->roomOf(VoiceChannel::make("Elsewhere", SpaceKind(SpaceKind::Text), {})))
        << "no room held, nothing to say in";
    const auto say = circles.blends()->roomOf(space);
    ASSERT_TRUE(bool(say));
    // The function was obtained before the room opened and is used after, so it reaches the room
    // as it is when called.
    waitFor(room.open());
    say(stelvane::Json{{"t", "blend?"}}, false);
    waitFor(room.close());
    // The room's hooks were wired to the circles declared in this test, so the room is dropped
    // before they are destroyed.
    ann.room.reset();
}

} // namespace
} // namespace quorvel
