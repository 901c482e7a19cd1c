// The review console's and the developer's loads against a fake
// marketplace on 127.0.0.1.
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/review_loads.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/key_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::HttpResponse;

namespace quorvel::market {
namespace {

// 24 characters, the length a submission's name must have. A shorter one is refused before any
// request is made.
const QString kLoadSid = QStringLiteral("0123456789abcdef01234567");

// Makes real PNG bytes in memory. The tests take digests from these bytes and read the width and
// height back from the decoded picture.
QByteArray loadsPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A pack as it is sent for review: with its icon, developer and help link.
QByteArray canonicalOf(Json manifest)
{
    // The manifest is a copy, so the caller's JSON doesn't gain these three fields.
    manifest["icon"] = loadsPng(64, 64).toBase64().toStdString();
    manifest["developer"] = "billsmith";
    manifest["support"] = "https://bills.example.com/help";
    const PackParse p = Manifest::parsePack(plugin_tests::bytesOf(manifest),
                                            PackParseOptions{.submission = true, .minimumAppCheck = false});
    // An empty result means the manifest was refused as a submission. The canonical bytes are what
    // digests and signatures are computed over in these tests.
    return p.canonical.value_or(QByteArray());
}

HttpResponse loadsJson(int status, const Json &j) { return HttpResponse::json(status, stelvane::dumpJson(j)); }

// A fake marketplace with a signed API in front of it and a table of answers by path. The order of
// the members matters: api is initialised from fake and signer, so both must be declared before
// it.
struct LoadsDesk {
    market_tests::FakeMarket fake;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    MarketApi api{fake.hub(), signer};
    QHash<QString, HttpResponse> routes;

    LoadsDesk()
    {
        // The table is looked up at each request, so a test can change an answer between two
        // loads. A path that isn't in it falls through to the fake's own answers. The lambda holds
        // this desk's address, so the desk has to stay where it was built.
        fake.special = [this](const market_tests::SeenRequest &r) -> std::optional<HttpResponse> {
            if (!routes.contains(r.path))
                return std::nullopt;
            return routes.value(r.path);
        };
    }
    // Adds the ok flag that marks a success and stores the answer with status 200. A second call
    // for the same path replaces the first.
    void answer(const QString &path, Json j)
    {
        j["ok"] = true;
        routes.insert(path, loadsJson(200, j));
    }
    static QString hex(const QByteArray &b) { return market_tests::FakeMarket::hexSha(b); }
};

TEST(ReviewItemLoad, VerifiesThePreviousVersionAndDiffsAgainstIt)
{
    LoadsDesk desk;
    Json next = plugin_tests::billsPackJson();
    next["version"] = "1.3.0";
    const QByteArray sent = canonicalOf(next);
    const QByteArray listed = canonicalOf(plugin_tests::billsPackJson());
    ASSERT_FALSE(sent.isEmpty());
    Json other = plugin_tests::billsPackJson();
    other["id"] = "notbills";
    const QByteArray foreign = canonicalOf(other);

    struct Case {
        const char *name;
        QByteArray previous;
        QString previousSha;
        bool verified;
    };
    // Only the first row passes both checks. The second has the right file under a wrong digest.
    // The third has a digest that fits its file, but the file belongs to another plug-in, so a
    // matching digest alone isn't enough.
    const Case cases[] = {
        {"the listed version", listed, LoadsDesk::hex(listed), true},
        {"a digest that doesn't match", listed, QString(64, u'0'), false},
        {"another plug-in's file", foreign, LoadsDesk::hex(foreign), false},
    };
    for (const Case &c : cases) {
        desk.answer(QStringLiteral("/market/review/") + kLoadSid,
                    Json{{"submission", Json{{"sid", kLoadSid.toStdString()}, {"sha256", LoadsDesk::hex(sent).toStdString()}}},
                         {"package", sent.toBase64().toStdString()},
                         {"previous", Json{{"version", "1.2.0"},
                                           {"sha256", c.previousSha.toStdString()},
                                           {"package", c.previous.toBase64().toStdString()}}}});
        ReviewItemState state(desk.api, kLoadSid);
        // Set before the load, so the load itself has to clear it when the previous version can't
        // be verified.
        state.withdrawPreviousToo = true;
        waitFor(state.read());
        ASSERT_TRUE(state.item) << c.name;
        ASSERT_TRUE(state.pack()) << c.name;
        EXPECT_TRUE(state.packageIsListed()) << c.name;
        EXPECT_TRUE(state.sentCanonical) << c.name;
        EXPECT_EQ(state.previousDigest.has_value(), c.verified) << c.name;
        EXPECT_EQ(state.withdrawPreviousToo, c.verified) << c.name;
        // Asking for it afterwards has no effect either, unless the previous version was verified.
        // Otherwise a reviewer could sign a withdrawal for a file that was not checked.
        state.setWithdrawPreviousToo(true);
        EXPECT_EQ(state.withdrawPreviousToo, c.verified) << c.name;
        // The comparison can still be running when read returns, so the test waits for it. It ends
        // with a result in the unverified cases too.
        ASSERT_TRUE(pumpUntil([&] { return !state.comparing && state.sincePrevious; })) << c.name;
        if (c.verified) {
            // Keeps only lines that were removed or added. The sign and one space are followed by
            // the two spaces of JSON indentation, and the version is the only field that differs.
            const QStringList changed = state.sincePrevious->filter(QRegularExpression("^[-+] "));
            EXPECT_EQ(changed, (QStringList{"-   \"version\": \"1.2.0\"", "+   \"version\": \"1.3.0\""}));
        }
    }
    const auto asked = desk.fake.seenAt(QStringLiteral("/market/review/") + kLoadSid);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.front().signedWell);
}

TEST(ReviewItemLoad, APackageThatDiffersAndPicturesThatDontMatch)
{
    LoadsDesk desk;
    const QByteArray good = loadsPng(40, 30);
    const QByteArray wrong = loadsPng(10, 10);
    // The package isn't valid base64 and the digest belongs to nothing. The first picture's digest
    // is the real one, while the second is 64 letters that fit no picture served here.
    desk.answer(QStringLiteral("/market/review/") + kLoadSid,
                Json{{"submission", Json{{"sid", kLoadSid.toStdString()},
                                         {"sha256", std::string(64, 'a')},
                                         {"shots", Json::array({Json{{"sha256", LoadsDesk::hex(good).toStdString()}},
                                                                Json{{"sha256", std::string(64, 'b')}}})}}},
                     {"package", "not base64!"}});
    HttpResponse shot0;
    shot0.status = 200;
    shot0.body = good;
    desk.routes.insert(QStringLiteral("/market/submissions/%1/shots/0").arg(kLoadSid), shot0);
    // Copies the first answer for its status, then swaps the body, so the second picture arrives
    // well but with the wrong content.
    HttpResponse shot1 = shot0;
    shot1.body = wrong;
    desk.routes.insert(QStringLiteral("/market/submissions/%1/shots/1").arg(kLoadSid), shot1);

    ReviewItemState state(desk.api, kLoadSid);
    waitFor(state.read());
    // A broken package leaves the item without a pack and without printable text, but the pictures
    // below still load.
    EXPECT_FALSE(state.packageIsListed());
    EXPECT_FALSE(state.pack());
    EXPECT_FALSE(state.pretty);
    // Pictures come in after read has returned, so the test waits until one is kept and the other
    // has its note.
    ASSERT_TRUE(pumpUntil([&] { return state.pictures.contains(0) && state.pictureNotes.contains(1); }));
    EXPECT_EQ(state.pictures.value(0).size(), QSize(40, 30));
    EXPECT_EQ(state.pictureNotes.value(1), "Not the picture its file names");
    // A picture that matched stays marked as asked for. One that didn't match loses the mark,
    // which is what lets the next load try it again.
    EXPECT_TRUE(state.picturesAsked.contains(0));
    EXPECT_FALSE(state.picturesAsked.contains(1));

    // The next load asks again only for the one that didn't match.
    waitFor(state.read());
    ASSERT_TRUE(pumpUntil([&] {
        return desk.fake.seenAt(QStringLiteral("/market/submissions/%1/shots/1").arg(kLoadSid)).size() == 2;
    }));
    EXPECT_EQ(desk.fake.seenAt(QStringLiteral("/market/submissions/%1/shots/0").arg(kLoadSid)).size(), 1);
}

TEST(ReviewItemLoad, ServiceRefusalsAndBrokenAnswersAreShownNotThrown)
{
    LoadsDesk desk;
    // The refusal is an ordinary answer with ok set to false. It ends up in the state's error with
    // its code, and read finishes without throwing.
    desk.routes.insert(QStringLiteral("/market/review/") + kLoadSid,
                       loadsJson(403, Json{{"ok", false}, {"error", "not_admin"}, {"message", "Sign in again."}}));
    ReviewItemState state(desk.api, kLoadSid);
    waitFor(state.read());
    ASSERT_TRUE(state.error);
    EXPECT_EQ(state.error->code(), "not_admin");
    EXPECT_FALSE(state.item);

    // 23 characters, one too few. The error looks the same to the screen, but the request list
    // stays empty because the name is checked first.
    ReviewItemState badName(desk.api, QStringLiteral("01234567890123456789012"));
    waitFor(badName.read());
    ASSERT_TRUE(badName.error);
    EXPECT_EQ(badName.error->message(), "That isn't a submission's name.");
    EXPECT_TRUE(desk.fake.seenAt(QStringLiteral("/market/review/01234567890123456789012")).isEmpty());
}

TEST(ReviewQueueLoad, AFailedReloadKeepsTheLastQueue)
{
    LoadsDesk desk;
    QTemporaryDir dir;
    InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
    MarketSetup setup;
    setup.defaultHub = desk.fake.hub();
    MarketState market(installed, setup);
    ReviewQueueState state(desk.api, &market);

    // The badge adds up the counts that are numbers: 2 and 1.0 make 3, and the text under abuse is
    // passed over.
    desk.answer(QStringLiteral("/market/review"),
                Json{{"ok", true}, {"open", Json::array({Json{{"sid", kLoadSid.toStdString()}}})},
                     {"counts", Json{{"submitted", 2}, {"in_review", 1.0}, {"abuse", "x"}}}});
    // No value from read means success; a failure returns one and is also kept in the state.
    EXPECT_FALSE(waitFor(state.read()));
    ASSERT_TRUE(state.queue);
    EXPECT_EQ(market.reviewQueueCount(), 3);

    // After a failure the old queue and the error stand side by side, so the reviewer keeps the
    // list while being told it couldn't be refreshed. Loading must be off again, or the screen
    // would go on waiting.
    desk.routes.insert(QStringLiteral("/market/review"), loadsJson(500, Json{{"ok", false}}));
    const auto failed = waitFor(state.read());
    ASSERT_TRUE(failed);
    ASSERT_TRUE(state.error);
    ASSERT_TRUE(state.queue);
    EXPECT_EQ(state.queue->open.size(), 1);
    EXPECT_FALSE(state.loading);

    // A success clears the error and replaces the queue even when the new one is empty. An empty
    // list is an answer, not a missing one.
    desk.answer(QStringLiteral("/market/review"), Json{{"ok", true}, {"open", Json::array()}});
    EXPECT_FALSE(waitFor(state.read()));
    EXPECT_FALSE(state.error);
    EXPECT_TRUE(state.queue->open.isEmpty());
}

// Stands for the key held on this device. It opens slots sealed to its own public key, which is
// how one of the two reports below becomes readable.
struct LoadsHeldKeys : SealOpener {
    stelvane::crypto::NetKeys keys;
    explicit LoadsHeldKeys(stelvane::crypto::NetKeys k) : keys(std::move(k)) {}
    QByteArray publicKey() const override { return keys.publicKey(); }
    QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray from, QByteArray wrapped) override
    {
        co_return stelvane::crypto::key_seal::unwrap(keys, from, wrapped);
    }
};

TEST(PeopleReportsLoad, OpensWhatIsSealedToThisDeviceAndListsTheRest)
{
    LoadsDesk desk;
    const auto mine = std::make_shared<LoadsHeldKeys>(stelvane::crypto::NetKeys::generate());
    const auto elsewhere = stelvane::crypto::NetKeys::generate();
    auto reporter = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    AbuseReport report;
    report.kind = QStringLiteral("person");
    report.reporterUsername = QStringLiteral("@alice");
    report.note = QStringLiteral("<b>not bold</b>");
    // The same report is sealed twice, each time to a single key. The two rows differ in who can
    // open them, not in what they say.
    const QString toMe = waitFor(abuse_report::seal(report, {mine->publicKey()}, reporter));
    const QString toOther = waitFor(abuse_report::seal(report, {elsewhere.publicKey()}, reporter));
    desk.answer(QStringLiteral("/market/abuse"),
                Json{{"ok", true},
                     {"reports", Json::array({Json{{"rid", "00000000000000aa"}, {"sealed", toMe.toStdString()}, {"at", 5}},
                                              Json{{"rid", "00000000000000bb"}, {"sealed", toOther.toStdString()}, {"at", 6}}})}});

    PeopleReportsState state(desk.api, [mine]() -> QCoro::Task<std::shared_ptr<SealOpener>> { co_return mine; });
    waitFor(state.read());
    ASSERT_TRUE(state.reports);
    ASSERT_EQ(state.reports->size(), 2);
    // Both rows are listed. The second has no opened content because its key is elsewhere, and
    // that isn't an error for the load.
    ASSERT_TRUE(state.reports->at(0).opened);
    EXPECT_EQ(state.reports->at(0).opened->report.reporterUsername, "@alice");
    EXPECT_FALSE(state.reports->at(1).opened);
    // Marking works by the row's name, so a report that can't be opened here can still be marked
    // done.
    state.markedDone(QStringLiteral("00000000000000bb"));
    EXPECT_TRUE(state.reports->at(1).row.done);

    PeopleReportsState noKey(desk.api, []() -> QCoro::Task<std::shared_ptr<SealOpener>> {
        // The co_return below is not reached, but it makes this lambda a coroutine. The exception
        // is therefore kept in the task and thrown when the task is awaited, not at the call.
        throw std::runtime_error("no identity is kept here");
        co_return std::shared_ptr<SealOpener>();
    });
    waitFor(noKey.read());
    // Without a key the list stays unset, and the reason is appended to the sentence shown.
    EXPECT_FALSE(noKey.reports);
    EXPECT_EQ(noKey.keyProblem, "This device's key couldn't be read, so no report can be opened here: "
                                "no identity is kept here");
}

TEST(MySubmissionsLoad, UnreachableIsAStateAndOtherRefusalsAreWords)
{
    LoadsDesk desk;
    // No route is set for this path yet, so the first load gets the fake's own answer.
    MySubmissionsState state(desk.api, nullptr);
    waitFor(state.read());
    ASSERT_TRUE(state.mine);
    EXPECT_FALSE(state.loading);

    desk.routes.insert(QStringLiteral("/market/mine"),
                       loadsJson(403, Json{{"ok", false}, {"error", "blocked"}, {"message", "This account can't submit plugins."}}));
    waitFor(state.read());
    // The service was reached and said no, so its own sentence is shown and unreachable stays
    // false. The list from the first load is kept.
    EXPECT_EQ(state.problem, "This account can't submit plugins.");
    EXPECT_FALSE(state.unreachable);
    EXPECT_TRUE(state.mine);

    // The test starts no server at this address, so the connection fails. That sets the flag
    // alone, leaving the screen to choose its words.
    MySubmissionsState away(MarketApi(QStringLiteral("ws://127.0.0.1:9/hub"), desk.signer), nullptr);
    waitFor(away.read());
    EXPECT_TRUE(away.unreachable);
    EXPECT_FALSE(away.problem);
}

TEST(MySubmissionLoad, TakesOnlyItsOwnFreshCopyAndBoundsTheFile)
{
    LoadsDesk desk;
    const QByteArray shot = loadsPng(20, 20);
    SubmissionView given;
    given.sid = kLoadSid;
    given.version = QStringLiteral("1.0.0");
    // The first digest belongs to the picture that is served. The second is made up, so whatever
    // arrives for it can't match.
    given.shots = {LoadsDesk::hex(shot), QString(64, u'c')};
    // The answer names another submission. Taking it over would show a different version under
    // this one's heading, so the copy that was given must stay.
    desk.answer(QStringLiteral("/market/submissions/") + kLoadSid,
                Json{{"ok", true}, {"submission", Json{{"sid", "ffffffffffffffffffffffff"}, {"version", "9.9.9"}}}});
    HttpResponse big;
    big.status = 200;
    // One byte more than the 262144 a pack may have.
    big.body = QByteArray(262145, ' ');
    desk.routes.insert(QStringLiteral("/market/submissions/%1/package").arg(kLoadSid), big);
    HttpResponse s0;
    s0.status = 200;
    s0.body = shot;
    desk.routes.insert(QStringLiteral("/market/submissions/%1/shots/0").arg(kLoadSid), s0);
    // The same valid picture is served for the second place, so it is turned away for its digest
    // and not for being unreadable.
    HttpResponse s1 = s0;
    desk.routes.insert(QStringLiteral("/market/submissions/%1/shots/1").arg(kLoadSid), s1);

    MySubmissionState state(desk.api, given);
    waitFor(state.load());
    EXPECT_EQ(state.submission.version, "1.0.0");
    EXPECT_TRUE(state.packageUnreadable);
    EXPECT_FALSE(state.pack);
    // The picture that failed leaves a gap: places are kept as keys, and the first is still found
    // under 0.
    EXPECT_EQ(state.shots.keys(), QList<int>{0});
}

} // namespace
} // namespace quorvel::market

namespace quorvel::market {
namespace {

// A desk whose submission is ready to be decided: version 1.3.0 is under review and 1.2.0 is
// listed, both with matching digests. Loading it verifies the previous version, which a withdrawal
// along with the approval depends on.
struct DecisionDesk : LoadsDesk {
    Json next = plugin_tests::billsPackJson();
    QByteArray sent;
    QByteArray listed;

    DecisionDesk()
    {
        // The version has to be set before the canonical bytes are made, because the digest in the
        // answer is taken from them. The base class is already built here, so answer can be used.
        next["version"] = "1.3.0";
        sent = canonicalOf(next);
        listed = canonicalOf(plugin_tests::billsPackJson());
        answer(QStringLiteral("/market/review/") + kLoadSid,
               Json{{"submission", Json{{"sid", kLoadSid.toStdString()},
                                        {"plugin", "bills"},
                                        {"version", "1.3.0"},
                                        {"status", "in_review"},
                                        {"sha256", hex(sent).toStdString()}}},
                    {"package", sent.toBase64().toStdString()},
                    {"previous", Json{{"version", "1.2.0"},
                                      {"sha256", hex(listed).toStdString()},
                                      {"package", listed.toBase64().toStdString()}}}});
    }
    // Loading an item and deciding on it use the same path, so the method is what tells them
    // apart.
    QList<market_tests::SeenRequest> decisions() const
    {
        QList<market_tests::SeenRequest> out;
        for (const auto &r : fake.seenAt(QStringLiteral("/market/review/") + kLoadSid)) {
            if (r.method == "POST")
                out << r;
        }
        return out;
    }
};

TEST(ReviewDecisions, AnApprovalAndTheWithdrawalItCarriesAreSignedHereAndVerify)
{
    DecisionDesk desk;
    ReviewItemState state(desk.api, kLoadSid);
    waitFor(state.read());
    // Without a verified previous version the switch below would stay off and no withdrawal would
    // be sent.
    ASSERT_TRUE(state.previousDigest);
    state.setWithdrawPreviousToo(true);
    // Replaces the item's answer only after it was loaded. The decision goes to the same path and
    // gets this one.
    desk.routes.insert(QStringLiteral("/market/review/") + kLoadSid,
                       loadsJson(200, Json{{"ok", true}, {"submission", Json{{"sid", kLoadSid.toStdString()},
                                                                              {"status", "approved"},
                                                                              {"listing", "listed"}}}}));
    // The clock is passed in, so the time signed into the withdrawal is known to the test.
    const auto told = waitFor(state.approve(QStringLiteral("  Looks good\r\n"), [] { return qint64(1700000000123); }));
    EXPECT_EQ(told.words, "Approved and listed");
    ASSERT_EQ(desk.decisions().size(), 1);
    const auto &r = desk.decisions().front();
    EXPECT_TRUE(r.signedWell);
    const Json body = stelvane::parseJson(r.body).value();
    EXPECT_EQ(body["decision"], "approve");
    const Json &a = body["approval"];
    EXPECT_EQ(a["sha256"], LoadsDesk::hex(desk.sent).toStdString());
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(a["key"].get<std::string>()));
    EXPECT_EQ(key, desk.signer->publicKey());
    // The signed text is written out here line by line: a heading, the plug-in, the version and
    // the digest, with no newline at the end. A change to that layout on the signing side makes
    // this fail, even if signing and checking in the app still agree.
    EXPECT_TRUE(market_tests::pythonVerifies(
        key, "quorvel-market approve v1\nbills\n1.3.0\n" + LoadsDesk::hex(desk.sent).toLatin1(),
        QByteArray::fromBase64(QByteArray::fromStdString(a["sig"].get<std::string>()))));
    // One approval carries one withdrawal, for the version listed before.
    ASSERT_EQ(body["revokes"].size(), 1u);
    const Json &w = body["revokes"][0];
    EXPECT_EQ(w["sha256"], LoadsDesk::hex(desk.listed).toStdString());
    EXPECT_EQ(w["at"], 1700000000123LL);
    // The withdrawal signs other lines: its heading, the plug-in, the old digest, the time in
    // milliseconds and the reason. The reason is taken from the request, so the test holds to its
    // being signed, not to its wording.
    const QByteArray words = "quorvel-market revoke v1\nbills\n" + LoadsDesk::hex(desk.listed).toLatin1() +
                             "\n1700000000123\n" + QByteArray::fromStdString(w["why"].get<std::string>());
    EXPECT_TRUE(market_tests::pythonVerifies(
        key, words, QByteArray::fromBase64(QByteArray::fromStdString(w["sig"].get<std::string>()))));
}

TEST(ReviewDecisions, ARefusalKeepsTheSignedDecisionToSendAgainUnchanged)
{
    DecisionDesk desk;
    ReviewItemState state(desk.api, kLoadSid);
    waitFor(state.read());
    // Set after the load, so it is the decision that is refused and not the reading of the item.
    desk.routes.insert(QStringLiteral("/market/review/") + kLoadSid,
                       loadsJson(403, Json{{"ok", false}, {"error", "not_admin"}, {"message", "Sign in again."}}));
    waitFor(state.approve(QString(), [] { return qint64(5); }));
    // This refusal can be cured by signing in, so it has a flag of its own. The decision is kept,
    // and deciding is off so that it can be sent again.
    EXPECT_TRUE(state.heldForSignIn);
    ASSERT_TRUE(state.held);
    EXPECT_FALSE(state.deciding);

    desk.routes.insert(QStringLiteral("/market/review/") + kLoadSid,
                       loadsJson(200, Json{{"ok", true}, {"submission", Json{{"status", "approved"}}}}));
    // Sends the kept decision as it is, without approving a second time. A success then clears it.
    const auto again = waitFor(state.decide(*state.held));
    EXPECT_TRUE(again.done);
    EXPECT_FALSE(state.held);
    const auto sent = desk.decisions();
    ASSERT_EQ(sent.size(), 2);
    // The bodies are equal byte for byte, so the second request carries the first signature and
    // time.
    EXPECT_EQ(sent[0].body, sent[1].body);

    // One that doesn't reach is kept as well.
    ReviewItemState away(MarketApi(QStringLiteral("ws://127.0.0.1:9/hub"), desk.signer), kLoadSid);
    // Nothing was loaded in this state beforehand; a decision that needs no signature over a
    // package can be sent without it.
    waitFor(away.decide(ReviewItemState::decisionJson(QStringLiteral("start"), QString())));
    EXPECT_TRUE(away.unreachable);
    EXPECT_TRUE(away.held);
}

} // namespace
} // namespace quorvel::market
