// Spaces joined by text: the texter's device texts people the space's
// messages through the console's own store, members hand their numbers only
// when they chose to, and STOP ends it.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// One device's face of a space room; what it says reaches the other side.
struct SmsFakeRoom : SmsRoom {
    // The channel this room reports; SetUp gives both rooms the same one, so the two sides talk
    // about one space.
    VoiceChannel space;
    QString id;
    QStringList others;
    std::vector<Json> said;
    QStringList posted;
    std::function<void(const QString &from, const Json &)> deliver;

    VoiceChannel channel() const override { return space; }
    QString me() const override { return id; }
    // Puts this device itself in the list, as its first entry. The code under test has to leave
    // its own id out when it looks for members to ask.
    QStringList present() const override { return QStringList{id} + others; }
    // Recorded before it is delivered, because delivery runs at once and the other side may answer
    // within this call. With no deliver set, the message is just recorded.
    void say(const Json &m) override {
        said.push_back(m);
        if (deliver)
            deliver(id, m);
    }
    // Posts are kept for the test to look at and are not fed to heard(); a test that wants a
    // device to hear its own post passes it in by hand.
    void post(const QString &text) override { posted << text; }
};

// Two SmsSpaces facing each other in one process: texter acts for the owner, memberSide for a
// member. They share the circles, the clock and the phone, but each has its own AppState, so a
// choice stored by one isn't seen by the other.
class SmsSpaceConsole : public ::testing::Test {
protected:
    void SetUp() override {
        calls = StandaloneCalls::on(folder.files());
        waitFor(calls->loadAgain());
        // Stands in for the carrier: it writes the text into the console's thread as already sent
        // and reports success, which is how textsTo() can see what was texted.
        calls->chats().setSender([this](QString address, QString text) -> QCoro::Task<bool> {
            calls->chats().textOut(address, text, std::nullopt, std::nullopt, QStringLiteral("sent"));
            co_return true;
        });
        phone.setCalls(calls);
        phone.setStandalone(true);
        CirclesSetup s;
        s.signer = [this] { return owner; };
        s.secrets = std::make_shared<MemoryFsStore>();
        s.moves = &moves;
        waitFor(circles.start(&state, std::move(s)));
        circle = *waitFor(circles.make({.name = QStringLiteral("Tea club")}));
        const QString general = circle.manifest.spaces[0].id;
        const QString by = owner->id();
        // Marks the first space as texted by the owner. The manifest passed in is const, so its
        // spaces are copied, changed and handed to next() to make the following manifest.
        ASSERT_TRUE(waitFor(circles.publish(circle, [general, by](const CircleManifest &m) {
            std::vector<CircleSpace> spaces = m.spaces;
            for (CircleSpace &x : spaces)
                if (x.id == general)
                    x.extra["sms"] = Json{{"by", by.toStdString()}};
            return m.next({.spaces = spaces});
        })));
        // circle is the fixture's own copy from before the publish, so it is fetched again, and
        // the channel is built from the manifest that carries the "sms" entry.
        circle = *circles.bySeed(circle.seed);
        space = circle.channelOf(*circle.space(general));
        for (SmsSpaces *side : {&texter, &memberSide}) {
            side->circles = [this] { return &circles; };
            side->clock = [this] { return clock.nowMs(); };
        }
        texter.setStore(&state);
        texter.me = [this] { return owner->id(); };
        texter.myNumber = [] { return std::optional<QString>(QStringLiteral("+15550000001")); };
        texter.roomFor = [this](const VoiceChannel &) -> SmsRoom * { return &texterRoom; };
        texterRoom.space = space;
        texterRoom.id = owner->id();
        memberSide.setStore(&memberState);
        memberSide.me = [this] { return member->id(); };
        // Written without a country code on purpose: the tests expect it to reach the texter as
        // +15551234567.
        memberSide.myNumber = [] { return std::optional<QString>(QStringLiteral("555 123 4567")); };
        memberSide.myName = [] { return QStringLiteral("Mo"); };
        memberRoom.space = space;
        memberRoom.id = member->id();
        // Crosses the two rooms: what one side says is a signal to the other, from the speaker's
        // id. It is a plain call, so an ask and its answer can both happen inside one
        // roomChanged().
        texterRoom.deliver = [this](const QString &from, const Json &m) { memberSide.signal(&memberRoom, from, m); };
        memberRoom.deliver = [this](const QString &from, const Json &m) { texter.signal(&texterRoom, from, m); };
    }
    void TearDown() override {
    }
    QStringList textsTo(const QString &number) {
        QStringList out;
        for (const ChatRow &r : calls->chats().threadWith(number).rows)
            out << r.body;
        return out;
    }
    // The sender's name is "Ann" whatever id is passed, so relayed texts start with "Ann: " even
    // when they come from member. age is in milliseconds and counts back from the fake clock,
    // which stands still unless advanced, so limits can be tested to the millisecond.
    SmsMessage message(const QString &from, const QString &text, qint64 age = 0) {
        return SmsMessage{from, QStringLiteral("Ann"), text, clock.nowMs() - age, {}, false, false};
    }

    // Members are destroyed in reverse order, so texter and memberSide go before the circles,
    // states, phone and clock that their callbacks use.
    stelvane::FakeClock clock;
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> calls;
    Moves moves;
    Sms phone;
    AppState state{phone}, memberState{phone};
    Circles circles;
    std::shared_ptr<KeysSigner> owner = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<KeysSigner> member = std::make_shared<KeysSigner>(NetKeys::generate());
    Circle circle;
    VoiceChannel space;
    SmsSpaces texter, memberSide;
    SmsFakeRoom texterRoom, memberRoom;
    const QString ann = QStringLiteral("+15557654321");
};

} // namespace

TEST_F(SmsSpaceConsole, TextsGoToTheUsernameChatsUntilStop) {
    // The space counts as this device's because the id in its "sms" entry is the owner's.
    ASSERT_EQ(texter.mine().size(), 1u);
    ASSERT_TRUE(waitFor(texter.add(space, QStringLiteral("Ann"), ann, std::nullopt)));
    // The number decides, not the name: a second add is refused, and neither a second welcome nor
    // a second notice goes out.
    EXPECT_FALSE(waitFor(texter.add(space, QStringLiteral("Ann again"), ann, std::nullopt)));
    ASSERT_EQ(textsTo(ann).size(), 1);
    EXPECT_TRUE(textsTo(ann)[0].startsWith(QStringLiteral("You're in General in Tea club by text: ")));
    EXPECT_EQ(texterRoom.posted, QStringList{QStringLiteral("📱 Ann is in this space by text now.")});

    SmsMessage withFile = message(member->id(), QStringLiteral(" hi "));
    withFile.files = {QStringLiteral("a.pdf")};
    // Two of these five are relayed. A message may be up to 600000 ms old, that age included, so
    // the one a millisecond older is dropped; so are the room's own 📱 line and the blank one. With
    // the welcome, that makes three texts.
    texter.heard(&texterRoom, {withFile, message(member->id(), QStringLiteral("old"), 600001),
                               message(member->id(), QStringLiteral("just in time"), 600000),
                               message(member->id(), QStringLiteral("📱 Ann is in this space by text now.")),
                               message(member->id(), QStringLiteral("   "))});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return textsTo(ann).size() == 3; }, 5000));
    EXPECT_EQ(textsTo(ann)[1], QStringLiteral("Ann: hi (a file: a.pdf)"));
    EXPECT_EQ(textsTo(ann)[2], QStringLiteral("Ann: just in time"));

    // STOP: the farewell, the room is told, and nothing more is sent, not
    // even when the texter adds the number again by hand.
    EXPECT_FALSE(waitFor(texter.textIn(ann, QStringLiteral("hello"))));
    // True means the text was taken as a STOP. Spaces around the word and its letter case don't
    // matter, while "hello" above is left alone.
    EXPECT_TRUE(waitFor(texter.textIn(ann, QStringLiteral(" stop "))));
    EXPECT_TRUE(texter.people(space.seed).empty());
    EXPECT_TRUE(texter.stopped(space.seed).contains(ann));
    // The welcome, the two relayed messages and the farewell. The count stays at four below, since
    // neither the later message nor the refused add sends anything.
    ASSERT_EQ(textsTo(ann).size(), 4);
    EXPECT_TRUE(textsTo(ann)[3].startsWith(QStringLiteral("You've left General.")));
    EXPECT_EQ(texterRoom.posted.last(), QStringLiteral("📱 Ann left this space."));
    texter.heard(&texterRoom, {message(member->id(), QStringLiteral("still there?"))});
    EXPECT_FALSE(waitFor(texter.add(space, QStringLiteral("Ann"), ann, std::nullopt)));
    EXPECT_EQ(textsTo(ann).size(), 4);
    // No setting spells the space's seed.
    for (const auto &[k, v] : state.entries())
        EXPECT_FALSE(k.contains(space.seed) || v.contains(space.seed)) << k.toStdString();
}

// What a texted person texts back reaches the space, marked so it is not
// texted again, and the space's other texted people; STOP ends it. Each
// text is taken once, also after a restart.
TEST_F(SmsSpaceConsole, TextsBackReachTheSpaceAndItsOtherTextedPeople) {
    const QString bo = QStringLiteral("+15551112222");
    ASSERT_TRUE(waitFor(texter.add(space, QStringLiteral("Ann"), ann, std::nullopt)));
    ASSERT_TRUE(waitFor(texter.add(space, QStringLiteral("Bo"), bo, std::nullopt)));
    // Drops the two join notices, so the comparisons below see relayed lines and nothing else.
    texterRoom.posted.clear();
    const int annBefore = textsTo(ann).size();
    // Ann's phone writes her number without its country code.
    calls->chats().textIn(QStringLiteral("(555) 765-4321"), QStringLiteral(" anyone for tea? "), clock.nowMs(),
                          QStringLiteral("t1"));
    // The relay runs from the event loop after the thread changes, so this waits for it. Her
    // number was matched in spite of its other spelling, and the spaces around her words were
    // trimmed.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !textsTo(bo).isEmpty() && textsTo(bo).last() == u"Ann: anyone for tea?"; }, 5000))
        << textsTo(bo).join(u'|').toStdString();
    EXPECT_EQ(texterRoom.posted, QStringList{QStringLiteral("📱 Ann: anyone for tea?")});
    EXPECT_EQ(textsTo(ann).size(), annBefore) << "her own words are not texted back to her";
    // A device also hears what it posted. The 📱 at the start is what keeps this line from being
    // texted out as a new message.
    texter.heard(&texterRoom, {message(owner->id(), texterRoom.posted.last())});

    // The thread changes again (another text in it): the first is not taken twice.
    clock.advance(1000);
    calls->chats().textIn(ann, QStringLiteral("or coffee"), clock.nowMs(), QStringLiteral("t2"));
    // One line for each of her two texts; taking the first one again would have added another.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return texterRoom.posted.size() == 2; }, 5000));
    EXPECT_EQ(texterRoom.posted.last(), QStringLiteral("📱 Ann: or coffee"));
    // After a restart the same thread read again takes nothing.
    {
        // A new object on the same store plays the restart: it has nothing in memory, so it must
        // learn from the store which texts were taken. Its own empty room shows whether it relays
        // anything.
        SmsSpaces again;
        again.circles = [this] { return &circles; };
        again.clock = [this] { return clock.nowMs(); };
        again.me = [this] { return owner->id(); };
        SmsFakeRoom room;
        room.space = space;
        again.roomFor = [&room](const VoiceChannel &) -> SmsRoom * { return &room; };
        again.setStore(&state);
        // Called directly with the thread's id, so the whole thread is read again without a new
        // text to set it off.
        waitFor(again.textsBack(calls->chats().threadWith(ann).id));
        EXPECT_TRUE(room.posted.isEmpty());
    }
    // STOP from her phone takes her out and tells the room.
    clock.advance(1000);
    calls->chats().textIn(ann, QStringLiteral("Stop"), clock.nowMs(), QStringLiteral("t3"));
    // One person is left because STOP takes out the number that sent it; Bo stays in the space.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return texter.people(space.seed).size() == 1; }, 5000));
    EXPECT_EQ(texter.people(space.seed).front().number, bo);
    EXPECT_TRUE(texter.stopped(space.seed).contains(ann));
    EXPECT_EQ(texterRoom.posted.last(), QStringLiteral("📱 Ann left this space."));
}

TEST_F(SmsSpaceConsole, MembersHandTheirNumberOnlyWhenTheyChoseTo) {
    // Each room must show the other side as present, or the texter has nobody to ask.
    texterRoom.others = {member->id()};
    memberRoom.others = {owner->id()};
    // The ask reaches memberSide within this call, so the empty answer list below means it
    // declined, not that it hasn't heard yet.
    texter.roomChanged(&texterRoom);
    ASSERT_EQ(texterRoom.said.size(), 1u);
    EXPECT_EQ(texterRoom.said[0]["t"], "sms?");
    EXPECT_EQ(texterRoom.said[0]["to"], member->id().toStdString());
    EXPECT_TRUE(memberRoom.said.empty()) << "no answer without the member's choice";
    texter.roomChanged(&texterRoom);
    EXPECT_EQ(texterRoom.said.size(), 1u) << "asked once a run";

    // memberSide has no roomFor in this test, so turning the choice on sends nothing by itself.
    // The answer comes when the ask is signalled again further down.
    memberSide.setSharesNumber(space.seed, true);
    // An ask addressed to someone else is not answered.
    Json other = texterRoom.said[0];
    // The same ask with another id in "to", so the address alone is what makes it go unanswered.
    other["to"] = std::string(32, '5');
    memberSide.signal(&memberRoom, owner->id(), other);
    EXPECT_TRUE(memberRoom.said.empty());
    memberSide.signal(&memberRoom, owner->id(), texterRoom.said[0]);
    ASSERT_EQ(memberRoom.said.size(), 1u);
    EXPECT_EQ(memberRoom.said[0]["t"], "sms#");
    // The number is sealed: its digits never stand in the answer (a shorter
    // run such as "555" turns up in the sealed bytes' text by chance).
    const QString number = QStringLiteral("+15551234567");
    // mid(2) cuts off "+1" and searches for 5551234567, which also finds the number if it were
    // written without its country code.
    EXPECT_FALSE(QString::fromStdString(memberRoom.said[0].dump()).contains(number.mid(2)));
    // The answer has arrived by now, but opening it and adding the person go on in the event loop,
    // so the test waits for the result.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return texter.people(space.seed).size() == 1; }, 30000));
    EXPECT_EQ(texter.people(space.seed)[0].number, number);
    EXPECT_EQ(texter.people(space.seed)[0].member, member->id());
    EXPECT_EQ(texter.people(space.seed)[0].name, QStringLiteral("Mo"));
    // A second answer in the run is ignored.
    memberSide.signal(&memberRoom, owner->id(), texterRoom.said[0]);
    EXPECT_EQ(texter.people(space.seed).size(), 1u);
    // The member's own messages are not texted back to it; a person added
    // by hand gets them.
    ASSERT_TRUE(waitFor(texter.add(space, QStringLiteral("Ann"), ann, std::nullopt)));
    // The sender's id is matched with the member id kept for each texted person, and that person
    // is skipped. Ann was added by hand and has no member id, so she gets it.
    texter.heard(&texterRoom, {message(member->id(), QStringLiteral("from Mo"))});
    // Waiting for Ann's welcome and this message first gives the relay time to run, so that the
    // count for Mo's number below means something.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return textsTo(ann).size() == 2; }, 30000));
    EXPECT_EQ(textsTo(number).size(), 1); // only its welcome
}

TEST_F(SmsSpaceConsole, AnAskHeardBeforeTheMemberChoseIsAnsweredWhenItDoes) {
    // With a room to be found, memberSide can answer at the moment the choice changes, when no
    // signal is there to bring a room along.
    memberSide.roomFor = [this](const VoiceChannel &) -> SmsRoom * { return &memberRoom; };
    texterRoom.others = {member->id()};
    memberRoom.others = {owner->id()};
    // The choice is still off, so the ask is remembered instead of answered; the texter won't send
    // it a second time.
    texter.roomChanged(&texterRoom);
    ASSERT_EQ(texterRoom.said.size(), 1u);
    EXPECT_TRUE(memberRoom.said.empty());
    // Off again changes nothing; on answers the ask heard earlier, once.
    memberSide.setSharesNumber(space.seed, false);
    EXPECT_TRUE(memberRoom.said.empty());
    memberSide.setSharesNumber(space.seed, true);
    // Checked without waiting, because the answer is said inside setSharesNumber().
    ASSERT_EQ(memberRoom.said.size(), 1u);
    EXPECT_EQ(memberRoom.said[0]["t"], "sms#");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return texter.people(space.seed).size() == 1; }, 30000));
    EXPECT_EQ(texter.people(space.seed)[0].number, QStringLiteral("+15551234567"));
    memberSide.setSharesNumber(space.seed, false);
    memberSide.setSharesNumber(space.seed, true);
    // Answering used up the remembered ask, so switching off and on again doesn't send the number
    // twice.
    EXPECT_EQ(memberRoom.said.size(), 1u);
}

TEST(SmsSpaceText, RelayedForms) {
    // Sender id and time are left empty because the relayed form doesn't show them.
    auto m = [](QString name, QString text, QStringList files, bool sticker, bool voice) {
        return SmsMessage{QString(), name, text, 0, files, sticker, voice};
    };
    EXPECT_EQ(smsTextFor(m("Ann", "", {}, true, false)), QStringLiteral("Ann: (a sticker)"));
    // A voice message is named as such, and its file name is left out although there is one.
    EXPECT_EQ(smsTextFor(m("Ann", "hey", {"v.m4a"}, false, true)), QStringLiteral("Ann: hey (a voice message)"));
    // A blank name becomes "Someone", and several files are given as a count, where a single one
    // is named.
    EXPECT_EQ(smsTextFor(m(" ", "x", {"a", "b", "c"}, false, false)), QStringLiteral("Someone: x (3 files)"));
}

TEST(SmsSpaceText, AtMostTwentyMemberNumbers) {
    std::vector<TextedPerson> people;
    for (int i = 0; i < 20; ++i)
        people.push_back({QStringLiteral("+1555000%1").arg(1000 + i), QStringLiteral("M"), 0, QStringLiteral("m%1").arg(i)});
    // Added by hand, so without a member id. It doesn't count towards the twenty: the list has 21
    // people, of whom 20 handed in their number.
    people.push_back({QStringLiteral("+15559999999"), QStringLiteral("Hand"), 0, std::nullopt});
    EXPECT_FALSE(SmsSpaces::makeRoomFor(people, {}, QStringLiteral("new"), QStringLiteral("+15551110000")));
    // m3 is in the list already, so it may change its number even when the list is full. Its old
    // entry is taken out, which leaves 20 of the 21 for the caller to add to.
    auto replaced = SmsSpaces::makeRoomFor(people, {}, QStringLiteral("m3"), QStringLiteral("+15551110000"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), 20u);
    people.pop_back();
    // The first pop took the person added by hand, this one takes m19, so 19 members are left and
    // a new one fits.
    people.pop_back();
    EXPECT_TRUE(SmsSpaces::makeRoomFor(people, {}, QStringLiteral("new"), QStringLiteral("+15551110000")));
    // There is room, yet a number that sent STOP is refused, also when a member hands it in.
    EXPECT_FALSE(SmsSpaces::makeRoomFor(people, {QStringLiteral("+15551110000")}, QStringLiteral("new"),
                                        QStringLiteral("+15551110000")));
    // This number belongs to m0, and another member can't take it over.
    EXPECT_FALSE(SmsSpaces::makeRoomFor(people, {}, QStringLiteral("new"), people[0].number));
}

// On the console the circle key store lives in the phone link's secret
// store, which seals it on disk.
TEST(CircleKeysOnDisk, SecretIsSealedNotPlainJson) {
    quorvel::testing::StoreFolder folder;
    auto calls = StandaloneCalls::on(folder.files());
    waitFor(calls->loadAgain());
    Sms phone(calls);
    phone.setStandalone(true);
    {
        stelvane::FakeClock clock;
        Moves moves;
        AppState state{phone};
        Circles circles;
        auto owner = std::make_shared<KeysSigner>(NetKeys::generate());
        // No secrets store is set, unlike in the fixture above, so the circle keys go to the
        // phone's store, the one under test.
        CirclesSetup s;
        s.signer = [owner] { return owner; };
        s.moves = &moves;
        waitFor(circles.start(&state, std::move(s)));
        const Circle c = *waitFor(circles.make({.name = QStringLiteral("Sealed")}));
        ASSERT_TRUE(waitFor(circles.rotateKey(c.seed)));
        waitFor(circles.keys()->save());
        // save() hands the keys to the store, and the write to disk may still be under way. The
        // file is read directly below, so the writes have to finish first.
        waitFor(calls->writesFinished());
        // The name on disk is the secret's name in hex: circle_keys gives
        // secret-636972636c655f6b657973.key.
        const QString file = QStringLiteral("secret-") + QString::fromLatin1(QByteArray("circle_keys").toHex()) + QStringLiteral(".key");
        const QByteArray bytes = folder.read(file);
        // Must hold before the checks below, which an empty or absent file would pass without
        // proving anything.
        ASSERT_FALSE(bytes.isEmpty()) << file.toStdString();
        EXPECT_FALSE(stelvane::parseJson(bytes));
        EXPECT_FALSE(bytes.contains(c.seed.toLatin1()));
        EXPECT_FALSE(bytes.contains("\"iq\""));
        // And it reads back through the store.
        EXPECT_TRUE(stelvane::parseJson(waitFor(phone.secretRead(QStringLiteral("circle_keys")))->toUtf8()));
    }
}
