/*
 * Tests the phone link Sms against a fake call target: which mode it is in, what it sends, how it
 * reads answers and what it makes of null or wrong ones. A test hands the link a FakeCalls through
 * Installed, sets the fake's answer function or failing names, runs the link's coroutines to their
 * end with waitFor, then checks the results or the recorded calls. Gate holds setPref calls open
 * so that a test can look at the state in between. Events go the other way: dispatchEvent takes a
 * map and signal spies see what comes out. The moc include at the end is needed because Gate
 * declares Q_OBJECT in a source file.
 */
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/testing/wait.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// Opens when told; coroutines of the fake target wait on it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Set before the signal goes out, so a setPref that starts after release() sees it and doesn't
    // wait for a signal that has already passed.
    bool open = false;
    void release() {
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

struct Call {
    QString method;
    // Kept as it was passed, not turned into a map, so a test can tell a call without arguments
    // (an invalid QVariant) from one with an empty map.
    QVariant args;
};

// A call target that records every call and answers from a function.
class FakeCalls : public SmsCalls {
public:
    std::function<QVariant(const QString &, const QVariantMap &)> answer = [](const QString &, const QVariantMap &) {
        return QVariant();
    };
    // Filled before any wait or throw, so held and failed calls count too, in the order they were
    // started.
    QList<Call> calls;
    Gate *gate = nullptr; // when set, setPref waits for it
    // Holds method names and, for setPref, also values of its "key" argument; either kind makes
    // the call throw.
    QSet<QString> failing;

    // The parameters are taken by value because the coroutine may be suspended at the gate for
    // longer than the caller's temporaries live.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls.append({method, arguments});
        if (method == u"setPref" && gate && !gate->open)
            co_await qCoro(gate, &Gate::opened);
        // Checked after the gate, so a failing write can be pending first and fail only once the
        // gate opens.
        if (failing.contains(method) ||
            (method == u"setPref" && failing.contains(arguments.toMap().value(QStringLiteral("key")).toString())))
            throw std::runtime_error("call failed");
        // An invalid argument becomes an empty map here, so answer functions can look up keys
        // without a check.
        co_return answer(method, arguments.toMap());
    }
    int count(const QString &method) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call &c) { return c.method == method; }));
    }
};

// Installs a fresh fake target on a test's phone link.
struct Installed {
    // Shared with the link, so a test can change the answers and read the calls after the link has
    // taken it. Nothing is undone when an Installed goes out of scope: the link keeps the fake and
    // its flag.
    std::shared_ptr<FakeCalls> fake = std::make_shared<FakeCalls>();
    explicit Installed(Sms &phone, bool standalone = true) {
        phone.setCalls(fake);
        phone.setStandalone(standalone);
    }
};

TEST(Sms, ModesFollowTheTargetAndTheFlag) {
    Sms phone;
    EXPECT_TRUE(phone.can());
    EXPECT_TRUE(phone.ownNetwork());
    {
        Installed paired(phone, false);
        EXPECT_FALSE(phone.can());
        EXPECT_TRUE(phone.paired());
        EXPECT_TRUE(phone.followsPhone());
        EXPECT_FALSE(phone.ownNetwork());
        // Paired: the friend list stays with the phone, without a call.
        EXPECT_EQ(waitFor(phone.buddiesKept()), QStringLiteral("[]"));
        waitFor(phone.buddiesKeep(QStringLiteral("[1]")));
        EXPECT_FALSE(waitFor(phone.identityForget()));
        // Checked last, so it covers the read, the write and identityForget() together: none of
        // them may reach the phone.
        EXPECT_TRUE(paired.fake->calls.isEmpty());
    }
    // Follows the paired target without a reset in between, so this also covers a direct switch
    // from paired to standalone.
    Installed standalone(phone, true);
    EXPECT_TRUE(phone.remote());
    EXPECT_FALSE(phone.paired());
    EXPECT_TRUE(phone.ownNetwork());
}

// Two links in one process keep their own target and modes.
TEST(Sms, TwoLinksKeepTheirOwnTargetAndFlag) {
    Sms desk, phone;
    Installed in(desk, true);
    EXPECT_FALSE(desk.can());
    EXPECT_TRUE(desk.standalone());
    EXPECT_TRUE(phone.can());
    EXPECT_FALSE(phone.standalone());
    waitFor(desk.setPref(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(in.fake->count(QStringLiteral("setPref")), 1);
    // The write went to desk's fake; phone has no target and must not see it.
    EXPECT_TRUE(waitFor(phone.prefs()).isEmpty());
    // No target: the link's own native channel again.
    desk.setCalls(nullptr);
    EXPECT_TRUE(desk.can());
    // With the target gone both links use a native channel, and each must have its own rather than
    // one shared by the process.
    EXPECT_NE(desk.channel(), phone.channel());
}

TEST(Sms, NativeChannelAnswersNothingOnThisDesktop) {
    Sms phone;
    EXPECT_TRUE(waitFor(phone.prefs()).isEmpty());
    EXPECT_FALSE(waitFor(phone.openLink(QStringLiteral("https://example.org"))));
    EXPECT_EQ(waitFor(phone.secretRead(QStringLiteral("x"))), std::nullopt);
}

TEST(Sms, PrefsMustBeTexts) {
    Sms phone;
    Installed in{phone};
    in.fake->answer = [](const QString &, const QVariantMap &) {
        return QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}});
    };
    EXPECT_EQ(waitFor(phone.prefs()).value(QStringLiteral("a")), QStringLiteral("1"));
    // The number isn't turned into "5": a single value that isn't text makes the whole read throw.
    in.fake->answer = [](const QString &, const QVariantMap &) {
        return QVariant(QVariantMap{{QStringLiteral("a"), 5}});
    };
    EXPECT_THROW(waitFor(phone.prefs()), SmsTypeError);
}

TEST(Sms, RestartWaitsForEveryPendingPrefWriteEvenAFailedOne) {
    Sms phone;
    Installed in{phone};
    Gate gate;
    in.fake->gate = &gate;
    // Fails by key, so only the middle one of the three writes throws; "a" and "c" go through.
    in.fake->failing.insert(QStringLiteral("b"));
    in.fake->answer = [](const QString &m, const QVariantMap &) {
        return m == u"restartApp" ? QVariant(true) : QVariant();
    };
    // The tasks are kept but not awaited: each runs up to the closed gate and stays pending there,
    // which makes the count three.
    auto a = phone.setPref(QStringLiteral("a"), QStringLiteral("1"));
    auto b = phone.setPref(QStringLiteral("b"), QStringLiteral("2"));
    auto c = phone.setPref(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(phone.pendingPrefCount(), 3);
    auto restart = phone.restartApp();
    EXPECT_FALSE(restart.isReady());
    // The restart has started but may not have sent its call yet, as a write still held at the
    // gate would be lost by it.
    EXPECT_EQ(in.fake->count(QStringLiteral("restartApp")), 0);
    gate.release();
    // True in spite of the failure of "b": the restart waits until the writes have ended and
    // doesn't take over their errors.
    EXPECT_TRUE(waitFor(std::move(restart)));
    EXPECT_EQ(in.fake->count(QStringLiteral("restartApp")), 1);
    EXPECT_EQ(phone.pendingPrefCount(), 0);
    // A caller that waits on its own write still sees its failure.
    EXPECT_THROW(waitFor(std::move(b)), std::runtime_error);
    waitFor(std::move(a));
}

TEST(Sms, ArgumentsAsTheProtocolSays) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    // The calls run one after another, so calls[0] to calls[5] below match them in this order.
    waitFor(sms.setOpenThread(std::nullopt));
    waitFor(sms.startVoice());
    waitFor(sms.startVoice(true));
    waitFor(sms.devLogRead());
    waitFor(sms.messages(7));
    // The call is recorded first and throws on the fake's null answer afterwards, so it still
    // counts as the sixth.
    EXPECT_THROW(waitFor(sms.beginPairing(QStringLiteral("123456"))), SmsTypeError);
    ASSERT_EQ(in.fake->calls.size(), 6);
    // No open thread travels as an explicit -1; a missing key would read as 0 here.
    EXPECT_EQ(in.fake->calls[0].args.toMap().value(QStringLiteral("thread")).toLongLong(), -1);
    EXPECT_FALSE(in.fake->calls[1].args.isValid()); // no argument map at all
    EXPECT_EQ(in.fake->calls[2].args.toMap(), (QVariantMap{{QStringLiteral("file"), true}}));
    // A fixed text: it has to be changed together with the version that the link sends.
    EXPECT_EQ(in.fake->calls[3].args.toMap().value(QStringLiteral("version")), QStringLiteral("0.13.62"));
    // messages(7) names no limit, so 300 is the default that the link fills in.
    EXPECT_EQ(in.fake->calls[4].args.toMap().value(QStringLiteral("limit")).toLongLong(), 300);
    const QVariantMap pairing = in.fake->calls[5].args.toMap();
    // The key must be present with a null value. It is checked on its own because value() returns
    // an empty QVariant for a missing key as well.
    EXPECT_TRUE(pairing.contains(QStringLiteral("mode")));
    EXPECT_TRUE(smsvalue::isNull(pairing.value(QStringLiteral("mode"))));
}

TEST(Sms, StandaloneAnswersWithoutACall) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    // The fake would record a call and answer null, so the values expected here have to come from
    // the link itself; the empty call list at the end confirms it.
    EXPECT_EQ(waitFor(sms.translate(QStringLiteral("hi"), {}, QStringLiteral("fr"), false))
                  .value(QStringLiteral("state")),
              QStringLiteral("unavailable"));
    EXPECT_TRUE(waitFor(sms.translateLanguages()).isEmpty());
    EXPECT_FALSE(waitFor(sms.translateModel(QStringLiteral("fr"))));
    EXPECT_EQ(waitFor(sms.summaryStatus()), QStringLiteral("unavailable"));
    EXPECT_TRUE(waitFor(sms.smartReplies({})).isEmpty());
    EXPECT_FALSE(waitFor(sms.remind(1, QStringLiteral("b"), 1, QStringLiteral("t"))));
    EXPECT_EQ(waitFor(sms.cacheCopy(QStringLiteral("/tmp/a.png"))), QStringLiteral("/tmp/a.png"));
    EXPECT_TRUE(in.fake->calls.isEmpty());
}

TEST(Sms, NullAnswersAndTheirFallbacks) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    // The fake's default answer is null. Calls that have a fitting empty value fall back to it,
    // while status() and threadFor() have none and throw.
    EXPECT_FALSE(waitFor(sms.requestSms()).usable());
    EXPECT_FALSE(waitFor(sms.arriving()).oldInstalled);
    EXPECT_EQ(waitFor(sms.startVoice()), std::nullopt);
    EXPECT_EQ(waitFor(sms.archivedCount()), 0);
    EXPECT_TRUE(waitFor(sms.netPeers()).isEmpty());
    EXPECT_THROW(waitFor(sms.status()), SmsTypeError);
    EXPECT_THROW(waitFor(sms.threadFor({QStringLiteral("@a")})), SmsTypeError);
    in.fake->answer = [](const QString &, const QVariantMap &) { return QVariant(QVariantMap{{"ok", true}}); };
    // The map says ok but gives no number, so 60 is the link's own default. The null answer above
    // gave nullopt instead.
    EXPECT_EQ(waitFor(sms.startVoice()), 60);
}

// The console's store keeps no groups and answers every group call null.
TEST(Sms, GroupCallsOnANullAnswer) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    const QString id = QStringLiteral("g1");
    const QString body = QStringLiteral("hi");
    EXPECT_EQ(waitFor(sms.groupList()), QStringLiteral("[]"));
    // The four calls from here on treat a null answer as an error; the three after them accept it,
    // so texts and notes can still be passed to a store that ignores groups.
    EXPECT_THROW(waitFor(sms.groupDraft(id, QString(), {QStringLiteral("@ann")})), SmsTypeError);
    EXPECT_THROW(waitFor(sms.groupSave(QStringLiteral("{\"id\":\"g1\"}"))), SmsTypeError);
    EXPECT_THROW(waitFor(sms.groupMember(QStringLiteral("@ann"))), SmsTypeError);
    EXPECT_THROW(waitFor(sms.groupTextOut(id, body)), SmsTypeError);
    EXPECT_NO_THROW(waitFor(sms.groupNote(id, body)));
    EXPECT_NO_THROW(waitFor(sms.groupTextState(3, QStringLiteral("sent"))));
    EXPECT_NO_THROW(waitFor(sms.groupTextIn(id, QStringLiteral("@ann"), body, 5000, QStringLiteral("m1"))));

    // A store that keeps groups answers their list as text, passed on as it came.
    const QString kept = QStringLiteral("[{\"id\":\"g1\",\"v\":2}]");
    in.fake->answer = [&](const QString &, const QVariantMap &) { return QVariant(kept); };
    EXPECT_EQ(waitFor(sms.groupList()), kept);
    in.fake->answer = [](const QString &, const QVariantMap &) { return QVariant(qint64(4)); };
    // Null gave "[]" and text passed through, but a number is refused rather than turned into
    // text.
    EXPECT_THROW(waitFor(sms.groupList()), SmsTypeError);
}

TEST(Sms, PermissionsAreRecordedForAnalytics) {
    Sms phone;
    Installed in{phone};
    in.fake->answer = [](const QString &, const QVariantMap &) {
        return QVariant(QVariantMap{{"notifications", true}, {"contacts", false}});
    };
    QList<std::pair<QString, QVariantMap>> events;
    phone.setAnalytics([&](QString e, QVariantMap p) { events.append({e, p}); });
    EXPECT_TRUE(waitFor(phone.requestPermissions()).notifications);
    // The callback holds a reference to events, which is destroyed before phone, so it is taken
    // off the link first.
    phone.setAnalytics(nullptr);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, QStringLiteral("notification_permission"));
    // The notifications flag is sent as "granted" while contacts keeps its name. The whole map is
    // compared, so an extra key would fail too.
    EXPECT_EQ(events[0].second, (QVariantMap{{"granted", true}, {"contacts", false}}));
}

TEST(Sms, EventsReachTheirStreams) {
    Sms phone;
    auto &sms = phone;
    QSignalSpy changes(&sms, &Sms::changes);
    QSignalSpy rings(&sms, &Sms::ringActions);
    QSignalSpy actions(&sms, &Sms::chatActions);
    QSignalSpy shared(&sms, &Sms::sharedFiles);
    QSignalSpy prefs(&sms, &Sms::prefsChanged);

    // Without a thread the signal carries -1; the 12.0 in the next event shows that a whole number
    // held as a double is taken as 12.
    sms.dispatchEvent(QVariantMap{{"type", "changed"}});
    sms.dispatchEvent(QVariantMap{{"type", "changed"}, {"thread", 12.0}});
    // A number under "do" gives no ring signal and no exception. Of the two chat actions after it,
    // one with the thread as text and one as a number, just one may get through.
    sms.dispatchEvent(QVariantMap{{"type", "ringAction"}, {"do", 3}});
    sms.dispatchEvent(QVariantMap{{"type", "chatAction"}, {"do", "reply"}, {"thread", "7"}});
    sms.dispatchEvent(QVariantMap{{"type", "chatAction"}, {"do", "reply"}, {"thread", 7}});
    // The event names no files, yet the signal is still sent, with an empty list.
    sms.dispatchEvent(QVariantMap{{"type", "sharedFiles"}});
    sms.dispatchEvent(QVariantMap{{"type", "prefs"}});
    // An unknown type and a map without a type are both ignored; a throw from either would end the
    // test here.
    sms.dispatchEvent(QVariantMap{{"type", "nobody"}});
    sms.dispatchEvent(QVariantMap{});

    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toLongLong(), -1);
    EXPECT_EQ(changes[1][0].toLongLong(), 12);
    EXPECT_EQ(rings.size(), 0);
    ASSERT_EQ(actions.size(), 1);
    const auto action = actions[0][0].value<ChatAction>();
    EXPECT_EQ(action.thread, 7);
    EXPECT_EQ(action.text, QString());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_TRUE(shared[0][0].toStringList().isEmpty());
    EXPECT_EQ(prefs.size(), 1);
    // Unlike the malformed ring action above, a netSms with an address that isn't text throws, so
    // a caller of dispatchEvent() has to expect both outcomes.
    EXPECT_THROW(sms.dispatchEvent(QVariantMap{{"type", "netSms"}, {"address", 1}}), SmsTypeError);

    sms.listen();
    sms.listen();
    EXPECT_TRUE(sms.listening());
}

TEST(Sms, PartCacheKeepsTheFortyLastAsked) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    // Id 999 plays an empty part. Other ids answer with their own digits, so a mixed-up cache
    // entry would show in the bytes.
    in.fake->answer = [](const QString &m, const QVariantMap &a) {
        if (m != u"part")
            return QVariant();
        const qint64 id = a.value(QStringLiteral("id")).toLongLong();
        return id == 999 ? QVariant(QByteArray()) : QVariant(QByteArray::number(id));
    };
    // 1000 to 1040 are 41 ids, one more than the cache keeps, so 1000 falls out and 1001 to 1040
    // stay.
    for (qint64 id = 1000; id <= 1040; ++id)
        EXPECT_EQ(waitFor(sms.part(id)), QByteArray::number(id));
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 41);
    waitFor(sms.part(1002)); // cached, and now the newest
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 41);
    waitFor(sms.part(1000)); // the first was dropped
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 42);
    // This drops 1003, now the oldest. Had the earlier read not made 1002 the newest, 1002 would
    // go here instead and the count would end at 44.
    waitFor(sms.part(1001)); // dropped by the one before
    waitFor(sms.part(1002)); // still kept
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 43);

    EXPECT_EQ(waitFor(sms.part(999)), std::nullopt);
    EXPECT_EQ(waitFor(sms.part(999)), std::nullopt);
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 45); // empty parts are asked again
    EXPECT_LE(sms.partCacheSize(), Sms::kMediaCacheBound);
}

// A kept part or preview is the same for every later ask, not only the
// first (two bubbles of one video, a row built again).
TEST(Sms, KeptPartsAndPreviewsGiveTheirBytesToEveryAsk) {
    Sms phone;
    Installed in{phone};
    in.fake->answer = [](const QString &m, const QVariantMap &) {
        if (m == u"part")
            return QVariant(QByteArray("part bytes"));
        if (m == u"videoPreview")
            return QVariant(QVariantMap{{QStringLiteral("picture"), QByteArray("still")}, {QStringLiteral("millis"), 5000}});
        return QVariant();
    };
    Attachment a;
    a.id = 78;
    a.type = QStringLiteral("video/mp4");
    // Two rounds would miss a cache that gives its bytes away on the first hit: round 0 fills it,
    // round 1 reads it, and round 2 shows that the bytes are still there.
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(waitFor(phone.part(12)), QByteArray("part bytes")) << ask;
        const VideoPreview p = waitFor(phone.videoPreview(a));
        EXPECT_EQ(p.picture, QByteArray("still")) << ask;
        EXPECT_EQ(p.length.count(), 5000);
    }
    EXPECT_EQ(in.fake->count(QStringLiteral("part")), 1);
    EXPECT_EQ(in.fake->count(QStringLiteral("videoPreview")), 1);
}

TEST(Sms, FailedPreviewsAreAskedAgainFailedLengthsAreRemembered) {
    Sms phone;
    Installed in{phone};
    auto &sms = phone;
    // Both calls throw in the fake and the link turns that into an empty preview or a zero length,
    // so only the call counts show which failure is remembered.
    in.fake->failing = {QStringLiteral("videoPreview"), QStringLiteral("voiceLength")};
    Attachment a;
    a.id = 77;
    a.type = QStringLiteral("video/mp4");
    EXPECT_TRUE(waitFor(sms.videoPreview(a)).empty());
    EXPECT_TRUE(waitFor(sms.videoPreview(a)).empty());
    EXPECT_EQ(in.fake->count(QStringLiteral("videoPreview")), 2);
    EXPECT_EQ(waitFor(sms.voiceLength(5)).count(), 0);
    EXPECT_EQ(waitFor(sms.voiceLength(5)).count(), 0);
    EXPECT_EQ(in.fake->count(QStringLiteral("voiceLength")), 1);
}

TEST(Sms, MergeConversations) {
    Sms phone;
    auto conv = [](qint64 id, qint64 date, const QString &name = {}) {
        return QVariantMap{{"id", id}, {"date", date}, {"name", name}};
    };
    // Id 1 is in both lists and comes out once, with the second list's row. The order is newest
    // date first: 30 for id 1, then the two rows dated 20.
    const auto merged = mergeConversations(QList<QVariantMap>{conv(1, 10, "old"), conv(2, 20)},
                                           {conv(1, 30, "new"), conv(3, 20)});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].value("name"), QStringLiteral("new"));
    EXPECT_EQ(merged[1].value("id").toLongLong(), 3); // same date: larger id first
    EXPECT_EQ(merged[2].value("id").toLongLong(), 2);
    // A missing first list is allowed. The empty id set leaves nothing of the result, although the
    // second list has a row.
    EXPECT_TRUE(mergeConversations(std::nullopt, {conv(1, 1)}, QSet<qint64>{}).isEmpty());
}

} // namespace
} // namespace quorvel

#include "sms_test.moc"
