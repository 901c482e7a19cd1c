// Text invites: one text per person, then the waiting invites left on the
// project's relay on loopback (answering from a directory, or refusing as it
// does by default), on a paired phone, or nowhere.

#include "quorvel_messaging/invites/text_invites.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Operations that record what a run asked for.
struct InviteRecorder {
    // Addresses whose text went out, in order; a failed text adds nothing.
    QStringList texted;
    QStringList failing; // addresses whose text fails
    QList<Json> relayAsks;
    // One list per call, so a test can check both the number of calls and the numbers passed.
    QList<QStringList> phoneAsks;
    QStringList logged;
    std::optional<QString> own = QStringLiteral("+1 555 010 9999");
    bool paired = false;

    // The operations hold a pointer to this recorder, so it must outlive them. They read own,
    // paired and failing when they are called, not when they are made.
    TextInviteOps ops() {
        TextInviteOps o;
        // The captured pointer lives in the lambda object, not in the coroutine, so the function
        // must stay alive until its task has finished. Only the first address decides on failure,
        // which is enough as each person gets a text of their own.
        o.sendText = [this](QStringList addresses, QString) -> QCoro::Task<void> {
            if (failing.contains(addresses.value(0)))
                throw stelvane::UserError(QStringLiteral("No signal."));
            texted << addresses;
            co_return;
        };
        o.askRelay = [this](Json request) -> QCoro::Task<Json> {
            // Answers like a relay that took the whole list, so the left counts add up to the
            // number of entries sent.
            relayAsks << request;
            co_return Json{{"dir", "invite"}, {"left", request.at("list").size()}};
        };
        o.ownNumber = [this]() -> QCoro::Task<std::optional<QString>> { co_return own; };
        o.phoneLeaves = [this](QStringList numbers, WaitingInvite) -> QCoro::Task<int> {
            phoneAsks << numbers;
            co_return int(numbers.size());
        };
        o.paired = [this] { return paired; };
        o.devLog = [this](QString tag, QString line) { logged << tag + QStringLiteral(": ") + line; };
        return o;
    }
};

// The link goes into each entry's tag and the exact JSON is compared further down, so a change
// here must be made there too.
const WaitingInvite kInvite{QStringLiteral("circle"), QStringLiteral("https://stelvane.example/join/#c.ab"),
                            QStringLiteral("Hikers"), QStringLiteral("Maya")};

// With onApp set, the person still gets a text but no waiting invite.
TextInvitee person(const QString &address, bool onApp = false) { return TextInvitee{address, address, onApp}; }

TEST(TextInvites, SixtyNumbersGoInBatchesOf25AndTheLeftCountsAddUp) {
    InviteRecorder r;
    QList<TextInvitee> many;
    // The counter is padded to five digits, so 0 gives +442079000000, the number looked for in the
    // first entry below. The numbers all differ, so none are merged.
    for (int i = 0; i < 60; ++i)
        many << person(QStringLiteral("+4420790%1").arg(i, 5, 10, QLatin1Char('0')));
    TextInvites invites(r.ops());
    EXPECT_EQ(waitFor(invites.leave(many, kInvite)), 60);
    // 60 people make batches of 25, 25 and 10, and the 60 returned is the sum of the three
    // answers.
    ASSERT_EQ(r.relayAsks.size(), 3);
    EXPECT_EQ(r.relayAsks[0].at("list").size(), 25u);
    EXPECT_EQ(r.relayAsks[1].at("list").size(), 25u);
    EXPECT_EQ(r.relayAsks[2].at("list").size(), 10u);
    EXPECT_EQ(stelvane::jsonString(r.relayAsks[0], "dir"), QStringLiteral("invite"));
    // Each entry names the number's handle key, the sealed text and the tag.
    const Json &entry = r.relayAsks[0].at("list").at(0);
    EXPECT_EQ(entry.size(), 3u);
    // The handle key and the tag can be worked out again from the number and the link, so they are
    // compared exactly. The sealed text is only checked for being there.
    EXPECT_EQ(stelvane::jsonString(entry, "h"), me::handleKey(QStringLiteral("phone"), QStringLiteral("+442079000000")));
    EXPECT_EQ(stelvane::jsonString(entry, "t"), inviteTag(QStringLiteral("+442079000000"), kInvite.link));
    EXPECT_FALSE(stelvane::jsonString(entry, "b").isEmpty());
}

TEST(TextInvites, WhoGetsATextAndWhoAWaitingInvite) {
    // The field texts counts the people texted and left the entries sent to the relay. They part
    // when two people share a number, when a number can't be made international, or when someone
    // is on the app already.
    struct Case {
        const char *what;
        std::optional<QString> own;
        QList<TextInvitee> people;
        int texts;
        int left;
    };
    // In the first case (555) 010-3000 becomes +15550103000 through the own number, the same as
    // the other person's: two texts, one invite. In the second, 5550103000 gets a text but no
    // invite, and the +33 number gets both.
    const QList<Case> cases = {
        // The same number with and without its country code, on a +1 own number.
        {"one number two ways", QStringLiteral("+1 555 010 9999"),
         {person(QStringLiteral("+1 555 010 3000")), person(QStringLiteral("(555) 010-3000"))}, 2, 1},
        // Outside +1 a national number cannot be put in international form.
        {"national number abroad", QStringLiteral("+44 20 7946 0000"),
         {person(QStringLiteral("5550103000")), person(QStringLiteral("+33 1 23 45 67 89"))}, 2, 1},
        {"no own number", std::nullopt, {person(QStringLiteral("5550103000"))}, 1, 0},
        {"already on the app", QStringLiteral("+15550109999"), {person(QStringLiteral("+15550103000"), true)}, 1, 0},
    };
    for (const Case &c : cases) {
        InviteRecorder r;
        r.own = c.own;
        TextInvites invites(r.ops());
        const QList<TextInvitee> failed = waitFor(invites.send(c.people, kInvite, QStringLiteral("Join us")));
        // Leaving the invites is a separate task that send puts in lastLeave, so the relay counts
        // are only sure once it has been waited for. It is moved out because a task can't be
        // copied.
        ASSERT_TRUE(invites.lastLeave);
        waitFor(std::move(*invites.lastLeave));
        EXPECT_TRUE(failed.isEmpty()) << c.what;
        EXPECT_EQ(r.texted.size(), c.texts) << c.what;
        int entries = 0;
        for (const Json &ask : r.relayAsks)
            entries += int(ask.at("list").size());
        EXPECT_EQ(entries, c.left) << c.what;
        // With nobody to leave an invite for, the relay isn't asked at all, rather than sent an
        // empty list.
        EXPECT_EQ(r.relayAsks.isEmpty(), c.left == 0) << c.what;
    }
}

TEST(TextInvites, APairedPhoneLeavesThemAndFailedTextsLeaveNothing) {
    InviteRecorder paired;
    paired.paired = true;
    TextInvites viaPhone(paired.ops());
    const QList<TextInvitee> people = {person(QStringLiteral("+15550103000")), person(QStringLiteral("+15550104000"), true),
                                       person(QStringLiteral("5550105000"))};
    EXPECT_EQ(waitFor(viaPhone.leave(people, kInvite)), 2);
    EXPECT_TRUE(paired.relayAsks.isEmpty());
    ASSERT_EQ(paired.phoneAsks.size(), 1);
    // The person on the app is left out, and the phone gets numbers as they were typed: 5550105000
    // stays national, though the own +1 number would allow the long form.
    EXPECT_EQ(paired.phoneAsks[0], (QStringList{QStringLiteral("+15550103000"), QStringLiteral("5550105000")}));

    InviteRecorder failing;
    // These are the addresses of both people texted below, so nobody is left to get a waiting
    // invite.
    failing.failing = {QStringLiteral("+15550103000"), QStringLiteral("5550105000")};
    TextInvites invites(failing.ops());
    const QList<TextInvitee> failed =
        waitFor(invites.send({people[0], people[2]}, kInvite, QStringLiteral("Join us")));
    // lastLeave is set even when every text failed; the task then ends without asking the relay or
    // the phone.
    waitFor(std::move(*invites.lastLeave));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[1].address, QStringLiteral("5550105000"));
    EXPECT_TRUE(failing.relayAsks.isEmpty());
    EXPECT_TRUE(failing.phoneAsks.isEmpty());
}

TEST(TextInvites, TheWaitingInviteHasExactlyItsFiveKeys) {
    // Compared as text, so an added key, another order or other spacing counts as a change.
    const Json j = kInvite.toJson();
    EXPECT_EQ(stelvane::dumpJson(j),
              QByteArray(R"({"v":1,"k":"circle","l":"https://stelvane.example/join/#c.ab","n":"Hikers","by":"Maya"})"));
}

// Over the project's relay: the standard operations reach it through the
// client's relay link and sign with the network's key.
class TextInvitesOverRelay : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, so that a test can set the relay's directory first.
    // The relay starts before the client, which needs its url, and the wait for sign-in makes sure
    // there is a link for the requests to go over.
    void begin() {
        ASSERT_TRUE(relay.start());
        maya.start(relay.url);
        ASSERT_TRUE(relay_testing::soon([&] { return maya.hub() && maya.hub()->signedIn(); }));
    }
    // The client goes down while the relay is still running. If begin stopped before the client
    // started, there is nothing to shut down.
    void TearDown() override {
        if (maya.started)
            waitFor(maya.net.shutdown());
        relay.stop();
    }
    // Keeps the standard way of asking the relay, but replaces texting, the own number and the
    // log, so no real text goes out. The log is held by reference and must outlive the returned
    // operations.
    TextInviteOps opsOf(QStringList &logged) {
        TextInviteOps o = TextInvites::standardOps(nullptr, nullptr, &maya.net);
        o.sendText = [](QStringList, QString) -> QCoro::Task<void> { co_return; };
        o.ownNumber = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("+15550109999"); };
        o.devLog = [&logged](QString tag, QString line) { logged << tag + QStringLiteral(": ") + line; };
        return o;
    }
    relay_testing::LoopbackRelay relay;
    relay_testing::RelayClient maya{QStringLiteral("maya")};
};

TEST_F(TextInvitesOverRelay, ARelayThatKeepsInvitesGetsSignedSealedEntries) {
    QList<Json> asked;
    QString askedBy;
    relay.directory = [&](const QString &account, const Json &request) -> std::optional<Json> {
        if (stelvane::jsonString(request, "dir") != QLatin1String("invite"))
            return std::nullopt;
        asked << request;
        askedBy = account;
        // The answer is 2 whatever the list holds, so the list's own size is checked separately
        // below.
        return Json{{"dir", "invite"}, {"left", 2}};
    };
    begin();
    QStringList logged;
    TextInvites invites(opsOf(logged));
    const QList<TextInvitee> people = {person(QStringLiteral("+1 555 010 3000")), person(QStringLiteral("5550103000")),
                                       person(QStringLiteral("+15550104000"))};
    EXPECT_EQ(waitFor(invites.leave(people, kInvite)), 2);
    ASSERT_EQ(asked.size(), 1);
    // The account is the one the relay saw, which shows that the request came over maya's own
    // signed-in link.
    EXPECT_EQ(askedBy, maya.me().id());
    const Json &list = asked[0].at("list");
    ASSERT_EQ(list.size(), 2u); // the first two are one number
    // Merging keeps the order of first appearance, so the third person is at index 1.
    EXPECT_EQ(stelvane::jsonString(list.at(1), "h"), me::handleKey(QStringLiteral("phone"), QStringLiteral("+15550104000")));
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
}

TEST_F(TextInvitesOverRelay, TheRelaysRefusalReachesOnlyTheDeveloperLog) {
    // No directory is set here, so the relay gives its default refusal.
    begin();
    QStringList logged;
    TextInvites invites(opsOf(logged));
    const QList<TextInvitee> failed =
        waitFor(invites.send({person(QStringLiteral("+15550103000"))}, kInvite, QStringLiteral("Join us")));
    // The text itself went out, so a refused waiting invite must not put the person among the
    // failed.
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_TRUE(invites.lastLeave);
    waitFor(std::move(*invites.lastLeave));
    EXPECT_EQ(logged, QStringList{QStringLiteral("invites: not left on the relay: This server keeps no invites.")});
}

} // namespace
} // namespace quorvel
