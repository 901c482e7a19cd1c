/*
 * Exercises Moves and MoveStatement with newly generated keys: statement() signs a move from one
 * account to another, takeOf() or merge() hands it in, and the tests read the result from the
 * return value, the entry, the listener's record or the files on disk. The fixture shares one
 * temporary directory and one fake clock. A second call of fresh() in a test stands for a restart,
 * because the new object knows only what load() finds in that directory. The tests move time with
 * clock.advance(), so limits can be checked to the millisecond. The later tests also damage the
 * files or make writes fail.
 */
#include "quorvel_relay/store/moves.h"

#include "store_test_util.h"
#include "quorvel_relay/tests/common/test_keys.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;
using stelvane::Json;
using stelvane::testing::readFile;
using stelvane::testing::writeFile;

namespace {

// The fake clock starts at this value and most statements carry it as their t, so offsets such as
// + 600001 are distances from the clock's present.
constexpr qint64 kMovesNow = 1'700'000'000'000LL;
constexpr qint64 kHour = 3600000LL;

// With the flag set, the new key signs the same bytes as the old key, leaving the old key's
// signature uncovered. This gives a statement whose two signatures are each genuine but whose
// countersignature covers the wrong bytes.
struct Signed {
    bool countersignOverSignedOnly = false;
};

// Signs in two steps whose order matters: the old key signs the statement bytes first, because the
// new key's signature is normally made over those bytes together with the old key's signature.
// Keys and signatures go into the JSON as base64, account ids and d as plain text.
Json statement(const TestKey &oldKey, const TestKey &newKey, qint64 t, const QString &d = {}, Signed how = {}) {
    const QByteArray ok = oldKey.publicKey();
    const QByteArray nk = newKey.publicKey();
    const QByteArray bytes = MoveStatement::signedBytes(oldKey.account(), ok, newKey.account(), nk, t, d);
    const QByteArray so = oldKey.sign(bytes);
    const QByteArray sn =
        newKey.sign(how.countersignOverSignedOnly ? bytes : MoveStatement::countersignedBytes(bytes, so));
    return Json{{"v", 1},
                {"o", oldKey.account().toStdString()},
                {"ok", ok.toBase64().toStdString()},
                {"n", newKey.account().toStdString()},
                {"nk", nk.toBase64().toStdString()},
                {"t", t},
                {"d", d.toStdString()},
                {"so", so.toBase64().toStdString()},
                {"sn", sn.toBase64().toStdString()}};
}

// The table runs each statement through the full check at the same moment. The limit for the
// future is inclusive: 600000 ms ahead passes and 600001 does not. There is no matching limit for
// the past, as t = 0 passes.
TEST(MoveStatementTest, ReadChecksShapeTimeAndBothSignatures) {
    const TestKey a, b;
    const QString device = QStringLiteral("00112233445566778899aabbccddeeff");
    struct Case {
        const char *name;
        Json value;
        bool good;
    } cases[] = {
        {"good", statement(a, b, kMovesNow), true},
        {"ten minutes ahead", statement(a, b, kMovesNow + 600000), true},
        {"a millisecond more", statement(a, b, kMovesNow + 600001), false},
        {"with a device", statement(a, b, kMovesNow, device), true},
        {"upper-case device", statement(a, b, kMovesNow, device.toUpper()), false},
        {"old equals new", statement(a, a, kMovesNow), false},
        {"countersigned without so", statement(a, b, kMovesNow, {}, Signed{true}), false},
        {"very old", statement(a, b, 0), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bool(MoveStatement::check(c.value, kMovesNow)), c.good) << c.name;

    // An unknown field is dropped when the statement is read, so it never reaches json(), and
    // sameAs() still matches the JSON that carried it.
    Json extended = statement(a, b, kMovesNow);
    extended["extra"] = "x";
    const auto s = MoveStatement::check(extended, kMovesNow);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->json().contains("extra"));
    EXPECT_TRUE(s->sameAs(extended));
    // The expected order is not alphabetical, so this fails if the JSON type or json() starts to
    // sort its keys.
    std::string order;
    for (auto it = s->json().begin(); it != s->json().end(); ++it)
        order += it.key() + ",";
    EXPECT_EQ(order, "v,o,ok,n,nk,t,d,so,sn,");

    // The key is replaced by 65 bytes, and the read is refused although signatures are not
    // verified here: the form of the key is checked in either mode.
    Json uncompressed = statement(a, b, kMovesNow);
    uncompressed["ok"] = QByteArray(65, 4).toBase64().toStdString();
    EXPECT_FALSE(MoveStatement::read(uncompressed, kMovesNow, false));
    // Without verification a wrong signature still reads (own files).
    Json forged = statement(a, b, kMovesNow);
    // Only the old key's signature is replaced, by 64 bytes of the value 1. The two calls below
    // differ only in verification, so that alone decides between refusal and success.
    forged["so"] = QByteArray(64, 1).toBase64().toStdString();
    EXPECT_FALSE(MoveStatement::check(forged, kMovesNow));
    EXPECT_TRUE(MoveStatement::read(forged, kMovesNow, false));
}

class MovesTest : public ::testing::Test {
protected:
    // Replaces the object under test with a new one over the same directory. The new object is
    // constructed before the old one is destroyed, and load() runs after both. The listener is set
    // before load() so that it would hear changes told while loading. References from an earlier
    // call dangle afterwards, which is why several tests keep theirs in an inner block.
    Moves &fresh() {
        moves = std::make_unique<Moves>(dir.path());
        moves->listen([this](const MoveEntry &e, MoveChange c) { told.emplace_back(e.move.o(), c); });
        moves->load();
        return *moves;
    }
    // Works on the object made by the last fresh(), so that must have been called first. By
    // default the take is near, with no relay and no place named; only the outcome half of the
    // returned pair is kept.
    MoveTake takeOf(const Json &s, bool far = false, const QString &from = {}, const QString &place = {}) {
        return moves->take(s, far, from, place).second;
    }

    // Members are destroyed in reverse order, so moves goes before the clock, directory, fault
    // scope and log capture declared above it. Keep moves below them.
    stelvane::FakeClock clock{kMovesNow};
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
    stelvane::LogCapture log;
    std::unique_ptr<Moves> moves;
    // Old id and change, in the order the listener heard them. It is not cleared by fresh(), so it
    // spans restarts within one test.
    std::vector<std::pair<QString, MoveChange>> told;
};

TEST_F(MovesTest, TakeOutcomesOverADay) {
    Moves &m = fresh();
    const TestKey old, first, second, third;
    const Json s1 = statement(old, first, kMovesNow);
    EXPECT_EQ(takeOf(s1), MoveTake::fresh);
    EXPECT_EQ(takeOf(s1), MoveTake::repeat);
    // A later t does not make a new move: the same old and new ids count as a repeat, and the
    // entry keeps the statement that came first.
    EXPECT_EQ(takeOf(statement(old, first, kMovesNow + 5)), MoveTake::repeat);
    EXPECT_TRUE(m.of(old.account())->move.sameAs(s1));
    Json bad = statement(old, second, kMovesNow);
    // Puts the old key's signature where the new key's belongs, so the countersignature fails
    // while the rest stays as signed.
    bad["sn"] = bad["so"];
    EXPECT_EQ(takeOf(bad), MoveTake::bad);

    // 23 hours after the first take the day is still open, so a second new id contests the entry.
    // A third finds the contest place filled and is answered with taken.
    clock.advance(23 * kHour);
    EXPECT_EQ(takeOf(statement(old, second, clock.nowMs())), MoveTake::contested);
    EXPECT_EQ(takeOf(statement(old, third, clock.nowMs())), MoveTake::taken);
    // Six takes have been made but only two were told. MoveChange::taken here belongs to the first
    // take, whose outcome was MoveTake::fresh; the last take returned MoveTake::taken and told
    // nothing.
    EXPECT_EQ(told, (std::vector<std::pair<QString, MoveChange>>{{old.account(), MoveChange::taken},
                                                                  {old.account(), MoveChange::contested}}));

    const TestKey other, next, late;
    EXPECT_EQ(takeOf(statement(other, next, clock.nowMs())), MoveTake::fresh);
    // Exactly 24 hours after the entry was made is already too late to contest it, so the day does
    // not include its last instant.
    clock.advance(24 * kHour);
    EXPECT_EQ(takeOf(statement(other, late, clock.nowMs())), MoveTake::late);
}

TEST_F(MovesTest, NearAndFarEntriesLiveInTheirOwnFiles) {
    Moves &m = fresh();
    const TestKey a, b, c, d;
    const Json far = statement(a, b, kMovesNow);
    EXPECT_EQ(takeOf(far, true, QStringLiteral("relayX")), MoveTake::fresh);
    EXPECT_EQ(takeOf(statement(c, d, kMovesNow)), MoveTake::fresh);
    // save() and flush() are both called before the files are read, because the far file is
    // written through a future that may finish later.
    m.save();
    m.flush();
    EXPECT_TRUE(readFile(m.nearPath()).contains(c.account().toLatin1()));
    EXPECT_FALSE(readFile(m.nearPath()).contains(a.account().toLatin1()));
    EXPECT_TRUE(readFile(m.farPath()).contains(a.account().toLatin1()));

    // A near take of a statement held as far moves it to moves.json.
    EXPECT_EQ(takeOf(far), MoveTake::repeat);
    // The entry has changed sides rather than been copied: the far count drops to zero, and after
    // the next save its id is found in one file and gone from the other.
    EXPECT_EQ(m.farCount(), 0);
    m.save();
    m.flush();
    EXPECT_TRUE(readFile(m.nearPath()).contains(a.account().toLatin1()));
    EXPECT_FALSE(readFile(m.farPath()).contains(a.account().toLatin1()));

    // A second object reads the directory while the first is still alive, so the statement can be
    // compared as text before and after its trip through the file.
    Moves again(dir.path());
    again.load();
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(again.farCount(), 0);
    EXPECT_EQ(again.statementOf(c.account())->dump(), m.statementOf(c.account())->dump());
}

TEST_F(MovesTest, TheFarFileIsWrittenFiveSecondsAfterAChange) {
    Moves &m = fresh();
    const TestKey a, b;
    takeOf(statement(a, b, kMovesNow), true, QStringLiteral("r"));
    // 4999 ms is one short of the delay, so no file may exist yet; the next millisecond starts the
    // write. Its future is awaited before reading, as the write may still be running when
    // advance() returns.
    clock.advance(4999);
    EXPECT_FALSE(QFileInfo::exists(m.farPath()));
    clock.advance(1);
    EXPECT_TRUE(awaitFuture(m.farWrite()));
    EXPECT_TRUE(readFile(m.farPath()).contains(a.account().toLatin1()));
}

TEST_F(MovesTest, RatesLimitNewEntriesPerRelayAndPerPlace) {
    fresh();
    // Keys 0 to 999 use up the share of relayA, key 1000 is the one too many, and key 1001 is the
    // new id of every statement. Sharing a new id is no conflict, since entries are held by old
    // id.
    std::vector<TestKey> keys(1002);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(takeOf(statement(keys[i], keys[1001], kMovesNow), true, QStringLiteral("relayA")), MoveTake::fresh) << i;
    const Json extra = statement(keys[1000], keys[1001], kMovesNow);
    // The refusal leaves no entry behind: the same statement from relayB is fresh, not a repeat.
    // It also shows that the count is kept for each relay apart.
    EXPECT_EQ(takeOf(extra, true, QStringLiteral("relayA")), MoveTake::busy);
    EXPECT_EQ(takeOf(extra, true, QStringLiteral("relayB")), MoveTake::fresh);

    // The place "relay|" gets 101 new entries through, one more than the 100 that the address
    // below is allowed.
    const std::vector<TestKey> more(103);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(takeOf(statement(more[i], more[102], kMovesNow), false, {}, QStringLiteral("relay|")), MoveTake::fresh);
    // Nothing was saved, so the new object does not know the moves just taken. With the old object
    // the same keys would come back as repeats.
    fresh();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(takeOf(statement(more[i], more[102], kMovesNow), false, {}, QStringLiteral("1.2.3.4")), MoveTake::fresh);
    EXPECT_EQ(takeOf(statement(more[100], more[102], kMovesNow), false, {}, QStringLiteral("1.2.3.4")), MoveTake::busy);
    // A day and a millisecond later the place may add entries again. The statement is by then over
    // a day old, which does not matter for an old id without an entry.
    clock.advance(Moves::kDay + 1);
    EXPECT_EQ(takeOf(statement(more[100], more[102], kMovesNow), false, {}, QStringLiteral("1.2.3.4")), MoveTake::fresh);
}

TEST_F(MovesTest, SettleWaitsADayAndForContestsToBeReleased) {
    Moves &m = fresh();
    const TestKey a, b, c, x, y;
    takeOf(statement(a, b, kMovesNow));
    takeOf(statement(x, y, kMovesNow));
    takeOf(statement(a, c, kMovesNow)); // contest
    EXPECT_TRUE(m.settle().empty());
    // At exactly one day the uncontested move from x is ready, while the contested one from a
    // stays back. The second settle() is empty because an entry is handed out once.
    clock.advance(Moves::kDay);
    auto settled = m.settle();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0]->move.o(), x.account());
    EXPECT_TRUE(m.settle().empty());

    // A trusted relay releases one of the two claims.
    Json heard = m.of(a.account())->toJson();
    // The list names the new id whose claim is given up. With c released, b is the only claim
    // left, so the entry settles without a further wait and follow() leads to b.
    heard["released"] = Json::array({c.account().toStdString()});
    EXPECT_TRUE(m.merge(heard, QStringLiteral("trusted"), true));
    EXPECT_EQ(told.back().second, MoveChange::released);
    EXPECT_FALSE(m.merge(heard, QStringLiteral("trusted"), true)); // nothing new
    settled = m.settle();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(m.follow(a.account()), b.account());
}

TEST_F(MovesTest, FollowStopsAtFrozenSplitAndLongChains) {
    Moves &m = fresh();
    std::vector<TestKey> chain(11);
    // Eleven keys make ten moves. From key 0 the walk stops after eight steps at key 8, although
    // key 8 has moved on; from key 9 a single step reaches key 10.
    for (int i = 0; i + 1 < 11; ++i)
        takeOf(statement(chain[i], chain[i + 1], kMovesNow));
    EXPECT_EQ(m.follow(chain[0].account()), chain[8].account());
    EXPECT_EQ(m.follow(chain[9].account()), chain[10].account());

    const TestKey a, b, c;
    takeOf(statement(a, b, kMovesNow));
    takeOf(statement(a, c, kMovesNow));
    // With two claims open neither is preferred, so follow() returns the id it was given.
    EXPECT_TRUE(m.of(a.account())->frozen());
    EXPECT_EQ(m.follow(a.account()), a.account());

    // A loop of moves ends after eight steps.
    const TestKey p, q;
    // Each step swaps p and q, and eight is even, so the walk ends at the id it started from.
    takeOf(statement(p, q, kMovesNow));
    takeOf(statement(q, p, kMovesNow));
    EXPECT_EQ(m.follow(p.account()), p.account());
}

TEST_F(MovesTest, UntrustedMergeTakesStatementsAsFar) {
    Moves &m = fresh();
    const TestKey a, b, c;
    // The sender claims listed, but with the last argument false only the signed statements count:
    // move and contest are both taken, and listed stays false.
    Json heard = Json{{"move", statement(a, b, kMovesNow)}, {"contest", statement(a, c, kMovesNow)}, {"listed", true}};
    EXPECT_TRUE(m.merge(heard, QStringLiteral("r1"), false));
    const MoveEntry *e = m.of(a.account());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->far);
    EXPECT_FALSE(e->listed);
    EXPECT_TRUE(e->contest);
    // merge() returns whether anything changed, so hearing the same entry again gives false, as
    // does a value that is not an object.
    EXPECT_FALSE(m.merge(heard, QStringLiteral("r1"), false));
    EXPECT_FALSE(m.merge(Json::array(), QStringLiteral("r1"), false));
}

TEST_F(MovesTest, TrustedMergeTakesTheWholeEntry) {
    Moves &m = fresh();
    const TestKey a, b, c;
    // The times lie before the clock's present on purpose: finding them in the entry shows that
    // they come from the sender and were not set on arrival.
    Json heard = Json{{"move", statement(a, b, kMovesNow)},
                      {"listed", true},
                      {"at", kMovesNow - 5000},
                      {"contest", statement(a, c, kMovesNow)},
                      {"contestListed", true},
                      {"contestAt", kMovesNow - 100},
                      {"wasnt", ""}};
    EXPECT_TRUE(m.merge(heard, QStringLiteral("kept"), true));
    const MoveEntry *e = m.of(a.account());
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->far);
    EXPECT_TRUE(e->listed);
    EXPECT_EQ(e->at, kMovesNow - 5000);
    EXPECT_EQ(e->contestAt, kMovesNow - 100);
    EXPECT_TRUE(e->contestListed);
    EXPECT_EQ(e->wasnt, QString());
    EXPECT_TRUE(e->frozen());
    EXPECT_EQ(told.back().second, MoveChange::contested);

    // A contest for the move's own new id, or of another old id, is refused.
    const TestKey x, y;
    // Here the contest repeats the move's own ids with another t, and below it belongs to a
    // different old id. Either way the whole entry is refused, so x is still unknown at the end
    // although its move was well signed.
    Json same = Json{{"move", statement(x, y, kMovesNow)}, {"contest", statement(x, y, kMovesNow + 1)}};
    EXPECT_FALSE(m.merge(same, QStringLiteral("kept"), true));
    Json other = Json{{"move", statement(x, y, kMovesNow)}, {"contest", statement(a, c, kMovesNow)}};
    EXPECT_FALSE(m.merge(other, QStringLiteral("kept"), true));
    EXPECT_FALSE(m.has(x.account()));
}

TEST_F(MovesTest, OldFarEntriesAreForgotten) {
    const TestKey a, b, c, d;
    {
        Moves &m = fresh();
        takeOf(statement(a, b, kMovesNow), true, QStringLiteral("r"));
        takeOf(statement(c, d, kMovesNow));
        m.save();
        m.flush();
    }
    // The far entry from a is 181 days old when the new object loads and is dropped; the near
    // entry from c has the same age and is kept.
    clock.advance(181 * Moves::kDay);
    Moves &m = fresh();
    EXPECT_FALSE(m.has(a.account()));
    EXPECT_TRUE(m.has(c.account())); // near entries stay
    EXPECT_EQ(m.farCount(), 0);
    EXPECT_TRUE(m.since().empty());
}

// An unreadable moves.json keeps its moves unknown; its bytes go aside
// first, and the next save writes the moves known then.
TEST_F(MovesTest, AnUnreadableFileGoesAsideAndTheNextSaveWritesTheMovesKnown) {
    const TestKey a, b, c, d;
    {
        Moves &m = fresh();
        takeOf(statement(a, b, kMovesNow));
        m.save();
    }
    const QString near = dir.filePath(QStringLiteral("moves.json"));
    QByteArray damaged = readFile(near);
    // Cutting off the last three bytes removes the end of the JSON document, so it no longer
    // parses.
    damaged.chop(3);
    ASSERT_TRUE(writeFile(near, damaged));

    Moves &m = fresh();
    EXPECT_TRUE(log.contains(u"moves.json could not be read ("));
    EXPECT_TRUE(log.contains(u"): the moves in it are not known until it is put right."));
    EXPECT_FALSE(m.has(a.account()));
    // Not held means that saving is allowed again, which depends on the copy checked below.
    // Without a copy the file would be held and save() would leave it alone.
    EXPECT_FALSE(m.nearHeld());
    const QStringList copies = filesLike(dir.path(), QStringLiteral("moves.json.bad-"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(copies[0])), damaged);
    m.save(); // nothing changed: the file stays as it was
    EXPECT_EQ(readFile(near), damaged);
    takeOf(statement(c, d, kMovesNow));
    m.save();
    EXPECT_NE(readFile(near), damaged);
    EXPECT_EQ(readFile(dir.filePath(copies[0])), damaged);
}

// A move taken in a run that began with an unreadable moves file is still
// known after a restart: the old id cannot sign in again.
TEST_F(MovesTest, AMoveTakenAfterAFailedLoadSurvivesARestart) {
    // Both passes share one directory, so the far pass also loads the moves.json left by the near
    // pass. The keys are new in each pass, so an entry from the first cannot satisfy the second.
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far ? "far" : "near");
        const TestKey a, b;
        const QString file = dir.filePath(far ? QStringLiteral("moves-far.json") : QStringLiteral("moves.json"));
        ASSERT_TRUE(writeFile(file, QByteArrayLiteral("{\"v\": 1, \"moves\": {")));
        {
            Moves &m = fresh();
            EXPECT_EQ(far ? m.farHeld() : m.nearHeld(), false);
            EXPECT_EQ(takeOf(statement(a, b, kMovesNow), far, QStringLiteral("r")), MoveTake::fresh);
            m.save();
            m.flush();
        }
        Moves &m = fresh();
        EXPECT_FALSE(m.nearHeld());
        EXPECT_FALSE(m.farHeld());
        ASSERT_TRUE(m.has(a.account()));
        EXPECT_EQ(m.of(a.account())->far, far);
        EXPECT_EQ(m.follow(a.account()), b.account());
    }
}

// Every damage to moves.json is noticed: its moves stay unknown rather than
// read as others, and its bytes are set aside before anything is written
// over it.
TEST_F(MovesTest, DamageToTheFileIsNoticedAndSetAside) {
    for (stelvane::testing::Damage damage : stelvane::testing::kDamages) {
        const char *name = stelvane::testing::damageName(damage);
        const TestKey a, b, c, d, e, f;
        const QString near = dir.filePath(QStringLiteral("moves.json"));
        // The damaged file and the copies of the pass before are removed, so that the count of one
        // copy further down speaks for this damage alone.
        QFile::remove(near);
        for (const QString &old : filesLike(dir.path(), QStringLiteral("moves.json.bad-")))
            QFile::remove(dir.filePath(old));
        {
            Moves &m = fresh();
            takeOf(statement(a, b, kMovesNow));
            takeOf(statement(c, d, kMovesNow));
            m.save();
        }
        ASSERT_TRUE(stelvane::testing::damageFile(near, damage));
        const QByteArray damaged = readFile(near);
        // Cleared so that the messages looked for below can only come from loading the damaged
        // file. It is cleared again before the last load, where no such message may appear.
        log.clear();
        {
            Moves &m = fresh();
            EXPECT_TRUE(log.contains(u"moves.json could not be read (")) << name;
            EXPECT_TRUE(log.contains(u"moves.json is damaged (")) << name;
            EXPECT_FALSE(m.nearHeld()) << name;
            const QStringList copies = filesLike(dir.path(), QStringLiteral("moves.json.bad-"));
            ASSERT_EQ(copies.size(), 1) << name;
            EXPECT_EQ(readFile(dir.filePath(copies[0])), damaged) << name;
            takeOf(statement(e, f, kMovesNow));
            m.save();
        }
        log.clear();
        Moves &m = fresh();
        EXPECT_FALSE(log.contains(u"could not be read (")) << name;
        EXPECT_TRUE(m.has(e.account())) << name;
    }
}

// When no copy of an unreadable moves.json can be set aside, nothing is
// written over it: its bytes would be lost.
TEST_F(MovesTest, WithNoCopyAsideNothingIsWrittenOverAnUnreadableFile) {
    const TestKey a, b;
    const QString near = dir.filePath(QStringLiteral("moves.json"));
    const QByteArray damaged = QByteArrayLiteral("{\"v\": 1, \"moves\": {");
    ASSERT_TRUE(writeFile(near, damaged));
    // The faults must be in place before fresh(), because loading is what makes the copy. They are
    // limited to paths with .bad- in them, so a write to moves.json itself would succeed; its
    // unchanged bytes show that Moves held back.
    stelvane::FileFaults::onlyPaths(QStringLiteral(".bad-"));
    stelvane::FileFaults::failNth(stelvane::FileOp::Write, 1, true);
    Moves &m = fresh();
    EXPECT_TRUE(log.contains(u"could not set aside "));
    EXPECT_TRUE(m.nearHeld());
    EXPECT_TRUE(filesLike(dir.path(), QStringLiteral("moves.json.bad-")).isEmpty());
    takeOf(statement(a, b, kMovesNow));
    m.save();
    EXPECT_EQ(readFile(near), damaged);
}

TEST_F(MovesTest, AnEntryThatDoesNotReadIsSkippedAlone) {
    const TestKey a, b, c, d;
    const Json good = Json{{"move", statement(a, b, kMovesNow)}, {"listed", false}, {"at", kMovesNow}};
    // This statement is as well signed as the good one; the entry is skipped only because it lacks
    // at. The third entry fails on its move, which is a number. The file as a whole still parses,
    // so it is not held.
    Json noAt = Json{{"move", statement(c, d, kMovesNow)}, {"listed", false}};
    Json doc = Json{{"v", 1}, {"moves", Json{{a.account().toStdString(), good}, {c.account().toStdString(), noAt}, {"x", Json{{"move", 5}, {"at", 1}}}}}};
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("moves.json")), QByteArray::fromStdString(doc.dump())));
    Moves &m = fresh();
    EXPECT_TRUE(m.has(a.account()));
    EXPECT_FALSE(m.has(c.account()));
    EXPECT_FALSE(m.nearHeld());
}

TEST_F(MovesTest, EntryJsonWritesOnlyWhatIsSet) {
    Moves &m = fresh();
    const TestKey a, b, c;
    takeOf(statement(a, b, kMovesNow));
    std::string keys;
    const Json first = m.of(a.account())->toJson();
    for (auto it = first.begin(); it != first.end(); ++it)
        keys += it.key() + ",";
    // Unset fields are left out altogether rather than written empty. After the contest and
    // setHolder() below, four more keys follow in a fixed order.
    EXPECT_EQ(keys, "move,listed,at,");
    takeOf(statement(a, c, kMovesNow));
    m.setHolder(a.account(), b.account());
    const Json j = m.of(a.account())->toJson();
    keys.clear();
    for (auto it = j.begin(); it != j.end(); ++it)
        keys += it.key() + ",";
    EXPECT_EQ(keys, "move,listed,at,contest,contestListed,contestAt,holder,");
    // Comparing the dumps checks values and key order together, so reading an entry and writing it
    // again must give the same text.
    const auto back = MoveEntry::fromJson(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().dump(), j.dump());
}

} // namespace
