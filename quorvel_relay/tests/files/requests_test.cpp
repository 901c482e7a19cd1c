/*
 * Exercises the service's HTTP requests from outside: tokens, signatures, rate limits, ownership,
 * limits on making spaces, and the life of a file from adding to removal. The service starts on an
 * empty folder, so tests make their spaces through requests, and then check answers, the state in
 * memory and the files on disk. Time moves only when a test advances the clock. Signed requests
 * therefore need a different method, target, body or time shift from earlier ones, or they count
 * as repeats.
 */
#include "quorvel_relay/tests/files/files_fixture.h"

namespace quorvel::relay::testing {
namespace {

class FilesRequests : public FilesTest {
protected:
    // The base checks the temporary folder before the service starts in it.
    void SetUp() override
    {
        FilesTest::SetUp();
        startFiles();
    }
};

TEST_F(FilesRequests, ServiceInfoNeedsNoToken)
{
    // The last argument leaves the authorization header out altogether.
    const auto r = send({"GET", "/files", {}, nullptr, {}, 0, {}, false});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"files\":1,\"maxFile\":50004194304,\"quota\":50004194304}");
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
}

TEST_F(FilesRequests, TokensAndSpaceIdsAreChecked)
{
    struct Case {
        QByteArray target;
        QByteArray authorization;
        int status;
        std::string err;
    };
    // The space is never made. Rows with a malformed token still get 401, so the token's form is
    // checked before the space is looked up; the last row has a good token and gets 404. Upper
    // case is refused in ids and tokens alike.
    const std::vector<Case> cases = {
        {"/files/0123456789ABCDEF0123456789abcdef", "Quorvel " + QByteArray(64, 'a'), 404, "No such space."},
        {"/files/..%2f..%2fetc", "Quorvel " + QByteArray(64, 'a'), 404, "No such space."},
        {spacePath(), "Quorvel " + QByteArray(63, 'a'), 401, "No token."},
        {spacePath(), "Quorvel " + QByteArray(64, 'A'), 401, "No token."},
        {spacePath(), "Bearer " + QByteArray(64, 'a'), 401, "No token."},
        {spacePath(), "Quorvel " + QByteArray(64, 'a'), 404, "No such space."},
    };
    for (const auto &c : cases) {
        // The standard token is left out and the row's own header is the one sent.
        const auto r = send({"GET", c.target, {}, nullptr, {}, 0, {{"authorization", c.authorization}}, false});
        EXPECT_EQ(r.status, c.status) << c.target.toStdString();
        EXPECT_EQ(errOf(r), c.err) << c.target.toStdString();
    }
}

TEST_F(FilesRequests, WholeFlowFromAnOutsideClient)
{
    const auto made = send({"PUT", spacePath(), "{}", &alice});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    // The body "{}" names no owner, so the owner stays empty even though Alice signed.
    EXPECT_EQ(made.body, "{\"seq\":0,\"used\":0,\"quota\":50004194304,\"maxFile\":50004194304,\"files\":0,"
                         "\"owner\":\"\",\"rv\":0,\"cas\":1,\"parts\":[]}");
    const auto added = send({"POST", spacePath() + "/blobs", "{\"size\":16}", &alice});
    ASSERT_EQ(added.status, 201);
    const QString id = stelvane::jsonString(json(added), "id");
    EXPECT_TRUE(Files::_hex(id, 32));
    EXPECT_EQ(json(added)["have"], 0);

    const QByteArray bytes = "sixteen bytes!!!";
    const auto piece = putPiece(alice, id, 0, bytes);
    ASSERT_EQ(piece.status, 200) << piece.body.toStdString();
    EXPECT_EQ(piece.body, "{\"have\":16}");
    // All 16 bytes are in, yet the file is not done: finishing is a separate, signed step.
    const auto state = send({"GET", spacePath() + "/blobs/" + id.toLatin1() + "/state"});
    EXPECT_EQ(state.body, "{\"have\":16,\"size\":16,\"done\":false}");
    const auto done = send({"POST", spacePath() + "/blobs/" + id.toLatin1() + "/done", {}, &alice});
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, "{\"have\":16,\"done\":true}");
    // Replayed: refused. Sent again anew: answered the same.
    EXPECT_EQ(send({"POST", spacePath() + "/blobs/" + id.toLatin1() + "/done", {}, &alice}).status, 401);
    // A shift of 1 ms changes the signed text, so this is a new request and not a repeat.
    // Finishing twice is harmless and gives the same answer.
    EXPECT_EQ(send({"POST", spacePath() + "/blobs/" + id.toLatin1() + "/done", {}, &alice, {}, 1}).body,
              "{\"have\":16,\"done\":true}");

    // A suffix range: the last 10 of 16 bytes are positions 6 to 15.
    const auto got = send({"GET", spacePath() + "/blobs/" + id.toLatin1(), {}, nullptr, {}, 0, {{"range", "bytes=-10"}}});
    EXPECT_EQ(got.status, 206);
    EXPECT_EQ(got.body, bytes.right(10));
    EXPECT_EQ(got.header("content-range"), "bytes 6-15/16");
    EXPECT_EQ(got.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(got.header("content-security-policy"), "default-src 'none'; sandbox");
    EXPECT_EQ(got.header("content-disposition"), "attachment");

    const auto meta = stelvane::parseJson(readFile(spaceId + "/meta.json"));
    ASSERT_TRUE(meta);
    // The keys are gathered in the order the parsed record gives them, and the expected list is
    // not sorted, so this also pins the order in which the record is written.
    std::vector<std::string> keys;
    for (auto it = meta->begin(); it != meta->end(); ++it)
        keys.push_back(it.key());
    // The record's own keys in order, then its check.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "h", "o", "by", "c", "d", "seq", "blobs", "ck"}));
    // The whole text is compared, so field order and number format count as well. "at" is the
    // clock's starting time, which this test never moves.
    EXPECT_EQ(stelvane::dumpJson((*meta)["blobs"][0]).toStdString(),
              "{\"id\":\"" + id.toStdString() + "\",\"by\":\"" + alice.account().toStdString()
                  + "\",\"z\":16,\"h\":16,\"done\":1,\"at\":1767225600000}");
}

TEST_F(FilesRequests, SignaturesHoldForTenMinutesAndOnce)
{
    ASSERT_EQ(makeSpace(alice), 201);
    // The clock stands still, so the shift is exactly the gap the service sees: 600,000 ms either
    // way is accepted, one more is refused. The status is 200, not 201, because the space already
    // exists.
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, 600'000}).status, 200);
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, -600'000}).status, 200);
    const auto late = send({"PUT", spacePath(), "{}", &alice, {}, 600'001});
    EXPECT_EQ(late.status, 401);
    EXPECT_EQ(errOf(late), "Bad signature.");
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, -600'001}).status, 401);

    // The same request again, even newly signed, is refused.
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, 5}).status, 200);
    // The method, target, body and time match the line above, so the signed text does too, and
    // that is enough for refusal.
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, 5}).status, 401);
    // Signed over other bytes than sent.
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, hexSha256("{ }"), 6}).status, 401);
}

TEST_F(FilesRequests, ThirtyBadSignaturesAMinuteThenSlowDown)
{
    ASSERT_EQ(makeSpace(alice), 201);
    // Each request signs the hash of "x" but sends "{}". The shifts 1 to 30 keep the requests
    // distinct, so they fail for the hash and not as repeats.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(send({"PUT", spacePath(), "{}", &alice, hexSha256("x"), i + 1}).status, 401);
    // This one is signed correctly and still gets 429: once the limit is reached, good signatures
    // wait as well.
    const auto r = send({"PUT", spacePath(), "{}", &alice, {}, 100});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(errOf(r), "Slow down.");
    // A minute on, the same device is served again.
    clock.advance(60'000);
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &alice, {}, 101}).status, 200);
}

TEST_F(FilesRequests, SixHundredSignedOperationsAMinute)
{
    ASSERT_EQ(makeSpace(alice), 201); // counted as the first
    // Moves to the start of the next minute, so that making the space falls outside the count. The
    // starting time is already on a minute, so here the step is a full 60,000 ms.
    clock.advance(60'000 - (clock.nowMs() % 60'000));
    // Size 2 is refused as too small, so no files pile up, yet each request still counts towards
    // the limit. The shifts 0 to 599 keep them from being repeats.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(send({"POST", spacePath() + "/blobs", "{\"size\":2}", &alice, {}, i}).status, 400) << i;
    const auto r = send({"POST", spacePath() + "/blobs", "{\"size\":2}", &alice, {}, 600});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(errOf(r), "Slow down.");
}

TEST_F(FilesRequests, OwnershipComesOnlyFromTheOwnersOwnSignature)
{
    // Owners are named by the public key in hex, the same form in which the service keeps them.
    const QString aliceKey = QString::fromLatin1(alice.publicKey().toHex());
    const QString bobKey = QString::fromLatin1(bob.publicKey().toHex());
    // Alice makes the space naming Bob: Bob is only remembered.
    ASSERT_EQ(makeSpace(alice, "{\"owner\":\"" + bobKey.toLatin1() + "\"}"), 201);
    // The named key is held apart from the owner: it gives Bob no rights until he signs for
    // himself.
    EXPECT_EQ(files->spaceOf(spaceId)->owner, "");
    EXPECT_EQ(files->spaceOf(spaceId)->ownerNamed, bobKey);
    // Alice cannot take it over; Bob can.
    send({"PUT", spacePath(), "{\"owner\":\"" + aliceKey.toLatin1() + "\"}", &alice});
    // Alice made the space, but she named Bob, so being its maker no longer lets her claim it.
    EXPECT_EQ(files->spaceOf(spaceId)->owner, "");
    EXPECT_EQ(send({"PUT", spacePath(), "{\"owner\":\"" + bobKey.toLatin1() + "\"}", &bob}).status, 200);
    EXPECT_EQ(files->spaceOf(spaceId)->owner, bobKey);
    // Only the owner removes the space.
    const auto refused = send({"DELETE", spacePath(), {}, &alice});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errOf(refused), "Only the space's owner can remove it.");
    EXPECT_EQ(send({"DELETE", spacePath(), {}, &bob}).body, "{\"ok\":true}");
    // Removing a space takes its folder off the disk too.
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + spaceId));
}

TEST_F(FilesRequests, AnOwnerlessSpaceIsClaimedOnlyByItsMaker)
{
    const QString aliceKey = QString::fromLatin1(alice.publicKey().toHex());
    const QString bobKey = QString::fromLatin1(bob.publicKey().toHex());
    ASSERT_EQ(makeSpace(alice), 201);
    // Another token holder naming their own key gets nothing.
    EXPECT_EQ(send({"PUT", spacePath(), "{\"owner\":\"" + bobKey.toLatin1() + "\"}", &bob}).status, 200);
    // Bob's request is answered 200 but changes nothing, so the status alone does not tell whether
    // a claim took effect.
    EXPECT_EQ(files->spaceOf(spaceId)->owner, "");
    EXPECT_EQ(files->spaceOf(spaceId)->ownerNamed, "");
    EXPECT_EQ(send({"DELETE", spacePath(), {}, &bob}).status, 403);
    // A key with a line break after it names no one.
    send({"PUT", spacePath(), "{\"owner\":\"" + aliceKey.toLatin1() + "\\n\"}", &alice});
    // The line break is sent as a JSON escape, so it appears only once the body is parsed. The
    // value must be refused whole, not trimmed to Alice's key.
    EXPECT_EQ(files->spaceOf(spaceId)->owner, "");
    EXPECT_EQ(files->spaceOf(spaceId)->ownerNamed, "");
    // The maker may.
    send({"PUT", spacePath(), "{\"owner\":\"" + aliceKey.toLatin1() + "\"}", &alice});
    EXPECT_EQ(files->spaceOf(spaceId)->owner, aliceKey);
    // Signed by the owner at creation: owner at once.
    spaceId = QStringLiteral("11111111111111111111111111111111");
    ASSERT_EQ(makeSpace(bob, "{\"owner\":\"" + bobKey.toLatin1() + "\"}"), 201);
    EXPECT_EQ(files->spaceOf(spaceId)->owner, bobKey);
}

TEST_F(FilesRequests, SpacesPerDeviceAndPerPlace)
{
    std::vector<TestKey> devices(2);
    // Pads the number to 32 hex digits, the form of a space id: 20 becomes thirty zeros and "14".
    auto idOf = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); };
    // The test connects over loopback, which is why this header is believed and stands for the
    // place.
    auto from = [](const QByteArray &place) {
        return QList<QPair<QByteArray, QByteArray>>{{"x-forwarded-for", place}};
    };
    for (int i = 0; i < 20; ++i) {
        spaceId = idOf(i);
        ASSERT_EQ(send({"PUT", spacePath(), "{}", &devices[0], {}, 0, from("8.8.8.8")}).status, 201) << i;
    }
    // This id is refused twice below, so it is still free for the last request.
    spaceId = idOf(20);
    // Same device, new place: the device's 20 spaces are what stops it. The next request swaps the
    // two, a new device from the used place, and meets the other limit, with another status.
    auto r = send({"PUT", spacePath(), "{}", &devices[0], {}, 0, from("9.9.9.9")});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(errOf(r), "Too many Files spaces made by this device.");
    r = send({"PUT", spacePath(), "{}", &devices[1], {}, 0, from("8.8.8.8")});
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(errOf(r), "Too many Files spaces made from here today.");
    // A day later the place may make spaces again. The first device is not tried again here.
    clock.advance(86'400'000);
    EXPECT_EQ(send({"PUT", spacePath(), "{}", &devices[1], {}, 0, from("8.8.8.8")}).status, 201);
}

TEST_F(FilesRequests, AddingFilesChecksSizeAndQuota)
{
    ASSERT_EQ(makeSpace(alice), 201);
    struct Case {
        QByteArray body;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"{\"size\":15}", 400, "Too small."},
        {"{\"size\":\"16\"}", 400, "No size."},
        {"[16]", 400, "No size."},
        {"not json", 400, "No size."},
        {"{\"size\":50004194305}", 413, "A file may be at most 50004194304 bytes."},
        {"{\"size\":16.9}", 201, ""},
        {"{\"size\":16}", 201, ""},
    };
    for (const auto &c : cases) {
        // The method, target and time are the same for each row, so only the differing bodies keep
        // them from being repeats; two rows with equal bodies would end in a 401.
        const auto r = send({"POST", spacePath() + "/blobs", c.body, &alice});
        EXPECT_EQ(r.status, c.status) << c.body.toStdString();
        if (!c.err.empty()) {
            EXPECT_EQ(errOf(r), c.err) << c.body.toStdString();
        }
    }
    // Two files were accepted, 16.9 cut down to 16 and 16 itself. Their 32 bytes count from the
    // moment they are added, before a single byte is uploaded.
    EXPECT_EQ(files->spaceOf(spaceId)->used, 32);
    EXPECT_EQ(files->stored(), 32);
    // Blanks alone would otherwise be a body with no size and get 400; the 413 shows that its
    // length is judged first.
    const auto big = send({"POST", spacePath() + "/blobs", QByteArray(1025, ' '), &alice});
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(errOf(big), "Too big.");
}

TEST_F(FilesRequests, FinishingAndRemovingFiles)
{
    ASSERT_EQ(makeSpace(alice), 201);
    const QString id = addFile(alice, 32);
    const QByteArray file = spacePath() + "/blobs/" + id.toLatin1();
    // Nothing has been uploaded, so 0 of 32 bytes are there.
    auto r = send({"POST", file + "/done", {}, &alice});
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(errOf(r), "Not all of it is here yet.");
    // The file is still incomplete, yet Bob is told it is not his: who asks is checked before how
    // much has arrived.
    r = send({"POST", file + "/done", {}, &bob});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(errOf(r), "Not yours.");
    r = send({"DELETE", file, "{}", &bob});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(errOf(r), "Only whoever added it, the space's owner, or a moderator can remove it.");
    EXPECT_EQ(send({"DELETE", file, "{}", &alice}).body, "{\"ok\":true}");
    // The 32 bytes set aside on adding are given back, though none ever arrived.
    EXPECT_EQ(files->spaceOf(spaceId)->used, 0);
    EXPECT_FALSE(QFileInfo::exists(root() + '/' + spaceId + "/blobs/" + id + ".part"));
    EXPECT_EQ(errOf(send({"GET", file + "/state"})), "No such file.");
    EXPECT_EQ(send({"GET", spacePath() + "/nothing"}).status, 404);
    // A known path with a method it does not take gets 405, while the unknown path above gets 404.
    EXPECT_EQ(send({"POST", spacePath(), {}, &alice}).status, 405);
}

TEST_F(FilesRequests, ForwardedAddressesOnlyFromLoopbackOrAConfiguredProxy)
{
    const QStringList none;
    // The last address in the list is used, as a proxy adds the one it saw at the end, and earlier
    // ones may come from the client itself.
    EXPECT_EQ(Files::placeFor("127.0.0.1", QString("9.9.9.9, 8.8.8.8"), none), "8.8.8.8");
    // A header that holds no address falls back to the peer's own.
    EXPECT_EQ(Files::placeFor("127.0.0.1", QString("junk"), none), "127.0.0.1");
    EXPECT_EQ(Files::placeFor("192.168.1.7", QString("8.8.8.8"), none), "192.168.1.7");
    EXPECT_EQ(Files::placeFor("10.0.0.2", QString("8.8.8.8"), none), "10.0.0.2");
    EXPECT_EQ(Files::placeFor("10.0.0.2", QString("8.8.8.8"), {"10.0.0.2"}), "8.8.8.8");
    // IPv6 addresses are grouped by their first 48 bits, so 2001:db8:1:2::5 shares its place with
    // all of 2001:db8:1.
    EXPECT_EQ(Files::placeFor("2001:db8:1:2::5", std::nullopt, none), "2001:db8:1::/48");
    // An IPv4 address in its IPv6-mapped form counts as the plain IPv4 one, so a client has one
    // place in either form.
    EXPECT_EQ(Files::placeFor("::ffff:1.2.3.4", std::nullopt, none), "1.2.3.4");
    // With no peer address the header is ignored and the place stays empty.
    EXPECT_EQ(Files::placeFor("", QString("8.8.8.8"), none), "");
}

} // namespace
} // namespace quorvel::relay::testing
