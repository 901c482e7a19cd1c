/*
 * Checks the files log from one operation up to the list folded from it. FileOp writes, seals,
 * signs and checks an operation; LoggedOp carries it with its position, author and trust;
 * FilesList::read folds the entries in log order into files and folders. Who may do what comes
 * from a FilesRules object, and roster entries can replace it partway through the log. Most fold
 * tests use plain unsigned entries, while those about signatures go through LogAuthor, whose
 * entry() sets the trust from the position read and the position landed on.
 */
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_list.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// Part of what is signed: the same name must be used to sign and to check, or the signature is
// bad.
const QString logRoom = QStringLiteral("room-1");

// One author of log entries with a key of its own.
struct LogAuthor {
    KeysSigner signer{NetKeys::generate()};
    QString id() const { return signer.id(); }

    // Returns the operation with its signature fields "g" and "gs" added. read is the last log
    // position the author had seen, ph the short hash expected there, and version the roster
    // version signed under. The lambda holds a bare pointer to the signer, which is fine because
    // the task is waited for before this returns.
    Json sign(const Json &op, qint64 read, const QString &ph = {}, qint64 version = 0,
              const QString &room = logRoom) {
        KeysSigner *s = &signer;
        auto task = FileOp::sign(
            op, read, ph, signer.publicKey(), version, [s](QByteArray b) { return s->sign(std::move(b)); }, room);
        return stelvane::testing::waitFor(std::move(task));
    }

    // Places the operation at a position as this author's entry and checks it there, so the trust
    // depends on seq: signed after reading 10, it is signedOp at 11 but moved at 14.
    LoggedOp entry(const Json &op, qint64 seq) const {
        LoggedOp e;
        e.seq = seq;
        e.by = id();
        e.at = 1000 + seq;
        e.op = op;
        return e.checked(logRoom);
    }
};

// The id is the digit repeated 32 times, so two calls with the same digit name the same file.
// Tests rely on this to look a file up by logFile('2').id. Each file has 10 bytes and no author;
// the fold sets that.
SpaceFile logFile(char digit, const std::optional<QString> &folder = std::nullopt) {
    SpaceFile f;
    f.id = QString(32, QLatin1Char(digit));
    f.name = QStringLiteral("f%1.txt").arg(digit);
    f.size = 10;
    f.mime = QStringLiteral("text/plain");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'n');
    f.folder = folder;
    return f;
}

// Skips the check, so the trust and the time keep their defaults even when the operation holds a
// signature.
LoggedOp plainEntry(const QString &by, qint64 seq, const Json &op) {
    LoggedOp e;
    e.seq = seq;
    e.by = by;
    e.op = op;
    return e;
}

// Everyone may add files and folders, but without an owner a file can be changed only by the one
// who added it.
std::shared_ptr<const FilesRules> anyone() { return std::make_shared<OwnerRules>(std::nullopt); }

TEST(FilesLogOps, CanonicalTextSortsKeysAndEscapesOnlyWhatJsonNeeds) {
    Json inner = Json::object();
    inner["d"] = nullptr;
    inner["c"] = "x";
    Json v = Json::object();
    v["b"] = Json::array({1, inner});
    v["a"] = true;
    // Sorting reaches into nested objects, while an array keeps its order. The keys were put in
    // out of order to show it.
    EXPECT_EQ(FileOp::canonical(v).toStdString(), R"({"a":true,"b":[1,{"c":"x","d":null}]})");
    // Letters beyond ASCII stay as they are; quotes, line breaks and control characters are
    // escaped.
    EXPECT_EQ(FileOp::canonical(Json("l\n\"é\x01")), QStringLiteral("\"l\\n\\\"é\\u0001\""));
    // Keys compare by UTF-16 code units: U+FF5E sorts after a surrogate pair.
    Json w = Json::object();
    w["\xEF\xBD\x9E"] = 1;
    // U+1F600 starts with the unit D83D, which is below FF5E, so it comes first. Sorted by UTF-8
    // bytes the order would be the reverse, F0 after EF, and signers sorting differently would
    // sign different texts.
    w["\xF0\x9F\x98\x80"] = 2;
    EXPECT_EQ(FileOp::canonical(w), QString::fromUtf8("{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBD\x9E\":1}"));
}

TEST(FilesLogOps, SealOpensOnlyWithTheKey) {
    const QByteArray key = NetCrypto::randomBytes(32);
    const Json op = FileOp::rename(QString(32, QLatin1Char('a')), QStringLiteral("b.txt"));
    const QByteArray sealed = FileOp::seal(key, op);
    EXPECT_EQ(FileOp::open(key, sealed), op);
    EXPECT_FALSE(FileOp::open(NetCrypto::randomBytes(32), sealed));
    // Sealed with the right key, but the content is an array. Opening yields nothing unless it
    // holds an object.
    EXPECT_FALSE(FileOp::open(key, NetCrypto::seal(key, "[1]")));
}

TEST(FilesLogOps, SignedAtFiveMovedAtNineBadAtFour) {
    LogAuthor a;
    // Read up to 4, so the next position, 5, is the one it was signed for. Landing later, at 9,
    // makes it moved. Position 4 is one the author claims to have read already, so the entry can't
    // stand there and is bad.
    const Json op = a.sign(FileOp::folder(QStringLiteral("x")), 4, QString(32, QLatin1Char('c')), 3);
    EXPECT_EQ(op["g"]["pr"], 4);
    const auto at5 = FileOp::check(op, a.id(), 5, logRoom);
    EXPECT_EQ(at5.trust, OpTrust::signedOp);
    EXPECT_EQ(at5.signedVersion, 3);
    EXPECT_EQ(FileOp::check(op, a.id(), 9, logRoom).trust, OpTrust::moved);
    EXPECT_EQ(FileOp::check(op, a.id(), 4, logRoom).trust, OpTrust::bad);
    // A bad signature vouches for nothing, so the roster version it names is not passed on either.
    EXPECT_EQ(FileOp::check(op, a.id(), 4, logRoom).signedVersion, std::nullopt);
}

// The position read is the signer's own number: at its largest, every
// position of the log is at or before it.
TEST(FilesLogOps, APositionReadAtTheLargestNumberIsBadEverywhere) {
    // Adding 1 to this number would overflow, so a comparison by "read plus one" can't be used for
    // it. Even the largest position is not after the one read.
    LogAuthor a;
    const Json op = a.sign(FileOp::folder(QStringLiteral("x")), std::numeric_limits<qint64>::max());
    for (const qint64 position : {qint64(1), qint64(9), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(FileOp::check(op, a.id(), position, logRoom).trust, OpTrust::bad) << position;
}

TEST(FilesLogOps, EveryDefectOfASignatureIsBad) {
    LogAuthor a;
    LogAuthor other;
    // Proved good first, so that each case below fails because of its one change and not for some
    // other reason.
    const Json good = a.sign(FileOp::remove(QString(32, QLatin1Char('a'))), 0);
    ASSERT_EQ(FileOp::check(good, a.id(), 1, logRoom).trust, OpTrust::signedOp);
    // Edits a copy, so the cases don't build on one another.
    auto changed = [&](auto edit) {
        Json op = good;
        edit(op);
        return op;
    };
    const QString gs = QString::fromStdString(good["gs"].get<std::string>());
    // Signature and key have just one accepted spelling: lower-case hex for the key, padded base64
    // for the signature. The 63 bytes are valid base64 but one short of a signature. "g" and "gs"
    // count only together; one without the other is bad, not unsigned.
    const std::vector<std::pair<const char *, Json>> cases{
        {"upper-case key", changed([](Json &op) {
             op["g"]["k"] = QString::fromStdString(op["g"]["k"].get<std::string>()).toUpper().toStdString();
         })},
        {"unpadded signature", changed([&](Json &op) { op["gs"] = gs.left(gs.indexOf(QLatin1Char('='))).toStdString(); })},
        {"signature not base64", changed([](Json &op) { op["gs"] = "***"; })},
        {"signature too short", changed([](Json &op) { op["gs"] = QByteArray(63, 's').toBase64().toStdString(); })},
        {"other space", other.sign(FileOp::remove(QString(32, QLatin1Char('a'))), 0, {}, 0, QStringLiteral("room-2"))},
        {"changed body", changed([](Json &op) { op["id"] = std::string(32, 'b'); })},
        {"ph not hex", changed([](Json &op) { op["g"]["ph"] = "zz"; })},
        {"negative pr", changed([](Json &op) { op["g"]["pr"] = -1; })},
        {"g no map", changed([](Json &op) { op["g"] = 1; })},
        {"g without gs", changed([](Json &op) { op.erase("gs"); })},
        {"gs without g", changed([](Json &op) { op.erase("g"); })},
    };
    for (const auto &[what, op] : cases) {
        // That case was signed by the other author, so it is checked under that author's id. Only
        // the room is then wrong.
        const QString by = std::string_view(what) == "other space" ? other.id() : a.id();
        EXPECT_EQ(FileOp::check(op, by, 1, logRoom).trust, OpTrust::bad) << what;
    }
    // A true signature by a key that is not the stamped author's.
    EXPECT_EQ(FileOp::check(good, other.id(), 1, logRoom).trust, OpTrust::bad);
    // With neither "g" nor "gs" the operation is merely unsigned, which the fold treats more
    // mildly than bad.
    EXPECT_EQ(FileOp::check(FileOp::remove(QString(32, QLatin1Char('a'))), a.id(), 1, logRoom).trust,
              OpTrust::unsignedOp);
}

TEST(FilesLogEntries, KeptFormReadsBack) {
    // Every optional field gets a value, so that the kept form shows all of its keys.
    LoggedOp e = plainEntry(QStringLiteral("bob"), 3, FileOp::folder(QStringLiteral("a")));
    e.at = 9;
    e.trust = OpTrust::moved;
    e.signedVersion = 2;
    e.servedVersion = 4;
    e.shortHash = QString(32, QLatin1Char('e'));
    e.casMark = true;
    const Json j = e.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // Json keeps keys in the order they were put in, so this fixes the order of the kept form as
    // well as its names.
    EXPECT_EQ(keys, (std::vector<std::string>{"s", "by", "at", "op", "tr", "rv", "rr", "sh", "c"}));
    const auto back = LoggedOp::fromJson(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), j);

    LoggedOp none = plainEntry(QStringLiteral("bob"), 1, {});
    // An entry whose operation could not be opened has none. It is written as null and must come
    // back as none, not as an operation that is null.
    none.op.reset();
    EXPECT_TRUE(none.toJson()["op"].is_null());
    EXPECT_FALSE(LoggedOp::fromJson(none.toJson())->op);
}

TEST(FilesLogEntries, TrustOfKeptEntries) {
    // Kept without a trust but with a "g": there is a signature nobody has judged, so it reads as
    // unchecked. An unknown trust text gives the same, and without "g" there is nothing to judge,
    // so the entry is unsigned.
    Json j{{"s", 1}, {"by", "bob"}, {"op", {{"t", "dir"}, {"d", "a"}, {"g", Json::object()}}}};
    EXPECT_EQ(LoggedOp::fromJson(j)->trust, OpTrust::unchecked);
    j["tr"] = "what";
    EXPECT_EQ(LoggedOp::fromJson(j)->trust, OpTrust::unchecked);
    j.erase("tr");
    j["op"].erase("g");
    EXPECT_EQ(LoggedOp::fromJson(j)->trust, OpTrust::unsignedOp);
    // Each trust must survive being written and read, or a kept log would fold differently after a
    // restart.
    for (OpTrust t : {OpTrust::unsignedOp, OpTrust::signedOp, OpTrust::moved, OpTrust::bad, OpTrust::unchecked})
        EXPECT_EQ(op_trust::of(op_trust::text(t)), t);

    // Without a numeric position or an author there is no entry, and the result is empty. A wrong
    // type in one of the other fields below throws instead.
    EXPECT_FALSE(LoggedOp::fromJson(Json{{"s", "1"}, {"by", "bob"}}));
    EXPECT_FALSE(LoggedOp::fromJson(Json{{"s", 1}}));
    for (const char *key : {"op", "at", "rv", "rr"}) {
        Json wrong{{"s", 1}, {"by", "bob"}};
        wrong[key] = "text";
        EXPECT_THROW(LoggedOp::fromJson(wrong), std::runtime_error) << key;
    }
    // Checking works the trust out anew and does not believe the kept one: "tr" says signed, but
    // there is no operation to bear it, so the trust drops to unsigned and the roster version
    // goes.
    LoggedOp opened = *LoggedOp::fromJson(Json{{"s", 2}, {"by", "bob"}, {"op", nullptr}, {"tr", "s"}, {"rv", 1}});
    const LoggedOp checked = opened.checked(logRoom);
    EXPECT_EQ(checked.trust, OpTrust::unsignedOp);
    EXPECT_EQ(checked.signedVersion, std::nullopt);
}

// A roster whose owner, manager, member and banned person are known.
struct RulesRoster {
    // The owner needs a real key pair because the roster names the owner by public key, while
    // rules ask by the id derived from it. The others are only ever named by id.
    NetKeys owner = NetKeys::generate();
    QString manager = QString(32, QLatin1Char('m'));
    QString member = QString(32, QLatin1Char('u'));
    QString banned = QString(32, QLatin1Char('x'));
    std::shared_ptr<const FilesRoster> roster;
    Roster plain;

    // Only the manager is assigned a role. The member has no entry, yet may upload through the
    // role with the id "member".
    RulesRoster() {
        auto r = std::make_shared<Roster>();
        r->ownerKey = NetCrypto::hex(owner.publicKey());
        Role mgr;
        mgr.id = QStringLiteral("mgr");
        mgr.name = QStringLiteral("Manager");
        mgr.perms = {Perm::uploadFiles, Perm::manageFiles};
        mgr.rank = 50;
        Role mem;
        mem.id = QStringLiteral("member");
        mem.name = QStringLiteral("Member");
        mem.perms = {Perm::uploadFiles};
        r->roles = {mgr, mem};
        r->assigned[manager] = QStringLiteral("mgr");
        r->banned.insert(banned);
        // A copy to build changed rosters from, so a test can ban someone without touching the
        // shared view.
        plain = *r;
        roster = filesRosterOf(*r);
    }
};

TEST(FilesLogRules, RosterRules) {
    RulesRoster rr;
    RosterRules rules(rr.roster);
    SpaceFile byOwner = logFile('1');
    byOwner.by = rr.owner.id();
    SpaceFile byMember = logFile('2');
    byMember.by = rr.member;
    SpaceFile byBanned = logFile('3');
    byBanned.by = rr.banned;

    EXPECT_TRUE(rules.mayAdd(rr.member));
    EXPECT_TRUE(rules.mayFolder(rr.member));
    EXPECT_FALSE(rules.mayAdd(rr.banned));
    // A ban goes before authorship: even the person's own file can't be changed.
    EXPECT_FALSE(rules.mayChange(rr.banned, byBanned));
    EXPECT_TRUE(rules.mayChange(rr.member, byMember));
    // manageFiles reaches the member's file but not the owner's, while the owner may change the
    // files of both.
    EXPECT_TRUE(rules.mayChange(rr.manager, byMember));
    EXPECT_FALSE(rules.mayChange(rr.manager, byOwner));
    EXPECT_FALSE(rules.mayChange(rr.member, byOwner));
    EXPECT_TRUE(rules.mayChange(rr.owner.id(), byMember));

    // A roster without an owner key lets anyone add, but its bans still hold.
    Roster open;
    open.banned.insert(rr.banned);
    RosterRules ownerless(filesRosterOf(open));
    EXPECT_TRUE(ownerless.mayAdd(rr.member));
    EXPECT_FALSE(ownerless.mayAdd(rr.banned));

    // With an owner, that person may change files added by others. Without one, only the file's
    // own author may.
    OwnerRules drive(rr.member);
    EXPECT_TRUE(drive.mayAdd(rr.member));
    EXPECT_TRUE(drive.mayFolder(rr.member));
    EXPECT_TRUE(drive.mayChange(rr.member, byOwner));
    EXPECT_TRUE(OwnerRules(std::nullopt).mayChange(rr.owner.id(), byOwner));
    EXPECT_FALSE(OwnerRules(std::nullopt).mayChange(rr.member, byOwner));
}

TEST(FilesFold, FirstAddCountsEvenWhenRefused) {
    const QString bob = QString(32, QLatin1Char('b'));
    const QString eve = QString(32, QLatin1Char('e'));
    // Only Bob may write here, so Eve's add at 1 is refused but still uses up the id. If it
    // didn't, what an id stands for would depend on who was allowed at the time, and Bob's add at
    // 2 would land.
    auto onlyBob = std::make_shared<OwnerRules>(bob);
    SpaceFile f = logFile('1');
    SpaceFile renamed = f;
    renamed.name = QStringLiteral("second.txt");
    // Eve's add is refused, and Bob's later add of the same id never lands.
    const FilesList list = FilesList::read({plainEntry(eve, 1, FileOp::add(f)), plainEntry(bob, 2, FileOp::add(renamed)),
                                            plainEntry(bob, 3, FileOp::add(logFile('2', QStringLiteral("a/b"))))},
                                           onlyBob);
    EXPECT_FALSE(list.files.contains(f.id));
    ASSERT_EQ(list.files.size(), 1);
    // Author and time are taken from the entry, not from the file in the operation. plainEntry
    // sets no time, hence 0.
    EXPECT_EQ(list.files.find(logFile('2').id)->by, bob);
    EXPECT_EQ(list.files.find(logFile('2').id)->at, 0);
    // Adding a file into a/b creates the folder and its parent, with no folder operation in the
    // log.
    EXPECT_EQ(list.folders, (QStringList{QStringLiteral("a"), QStringLiteral("a/b")}));

    const FilesList twice =
        FilesList::read({plainEntry(bob, 1, FileOp::add(f)), plainEntry(bob, 2, FileOp::add(renamed))}, onlyBob);
    // The first add of an id wins, even when both come from the same permitted author.
    EXPECT_EQ(twice.files.find(f.id)->name, f.name);
}

TEST(FilesFold, UnsignedEntriesAfterTheSignersFloorAreSkipped) {
    LogAuthor a;
    const QString stranger = QString(32, QLatin1Char('9'));
    std::vector<LoggedOp> log;
    // Fills positions 1 to 10, so the entry for position n is at index n - 1. The indexes used
    // below depend on it.
    for (qint64 seq = 1; seq <= 10; ++seq)
        log.push_back(plainEntry(stranger, seq, FileOp::folder(QStringLiteral("s%1").arg(seq))));
    // Signed at 11 after reading 10: from then on its author is known to sign, and unsigned
    // entries under that id past 10 no longer count.
    log.push_back(a.entry(a.sign(FileOp::folder(QStringLiteral("signed")), 10), 11));
    log.push_back(a.entry(a.sign(FileOp::folder(QStringLiteral("later")), 11), 14));
    ASSERT_EQ(log[10].trust, OpTrust::signedOp);
    ASSERT_EQ(log[11].trust, OpTrust::moved);
    // At the floor's own position an unsigned entry is kept, past it not.
    LoggedOp atFloor = plainEntry(a.id(), 10, FileOp::folder(QStringLiteral("at10")));
    LoggedOp pastFloor = plainEntry(a.id(), 12, FileOp::folder(QStringLiteral("at12")));
    LoggedOp unchecked = plainEntry(a.id(), 13, FileOp::folder(QStringLiteral("at13")));
    unchecked.trust = OpTrust::unchecked;
    // Index 9 is position 10. The two inserts go in after position 11, so the log reads 10, 11,
    // 12, 13, 14 and stays in order.
    log[9] = atFloor;
    log.insert(log.begin() + 11, pastFloor);
    log.insert(log.begin() + 12, unchecked);
    const FilesList list = FilesList::read(log, anyone());
    // The stranger never signed anything, so no floor applies to those unsigned entries.
    EXPECT_TRUE(list.hasFolder(QStringLiteral("s9")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("at10")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("signed")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("later")));
    // An unchecked entry is held to the floor like an unsigned one; otherwise a signature nobody
    // had judged would get past it.
    EXPECT_FALSE(list.hasFolder(QStringLiteral("at12")));
    EXPECT_FALSE(list.hasFolder(QStringLiteral("at13")));
}

TEST(FilesFold, SignedEntriesMustMatchTheShortHashAndBeNew) {
    LogAuthor a;
    LoggedOp first = plainEntry(a.id(), 1, FileOp::folder(QStringLiteral("zero")));
    first.shortHash = QString(32, QLatin1Char('1'));
    // Both name position 1 as the last read, and the entry there has the short hash of ones. The
    // author of "wrong" saw another log than this one, so it is dropped, while "right" matches and
    // lands although it moved from 2 to 3.
    const Json wrongHash = a.sign(FileOp::folder(QStringLiteral("wrong")), 1, QString(32, QLatin1Char('2')));
    const Json rightHash = a.sign(FileOp::folder(QStringLiteral("right")), 1, QString(32, QLatin1Char('1')));
    // Signed once and placed at both 4 and 5.
    const Json repeat = a.sign(FileOp::folder(QStringLiteral("again")), 3);
    LoggedOp repeated = a.entry(repeat, 4);
    LoggedOp bad = a.entry(a.sign(FileOp::folder(QStringLiteral("bad")), 6), 6);
    ASSERT_EQ(bad.trust, OpTrust::bad);
    const FilesList list = FilesList::read(
        {first, a.entry(wrongHash, 2), a.entry(rightHash, 3), repeated, a.entry(repeat, 5), bad}, anyone());
    EXPECT_FALSE(list.hasFolder(QStringLiteral("wrong")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("right")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("again")));
    EXPECT_FALSE(list.hasFolder(QStringLiteral("bad")));

    // The same signature later in the log lands once: a rename repeated after
    // a second rename does not undo it.
    const QString bob = a.id();
    SpaceFile f = logFile('1');
    // The rename to "b" lands at 2 and the one to "c" at 3. The copy of the first at 4 has a good
    // signature and would merely count as moved, so only remembering used signatures keeps the
    // name at "c".
    const Json toB = a.sign(FileOp::rename(f.id, QStringLiteral("b")), 1);
    const FilesList renamed = FilesList::read({plainEntry(bob, 1, FileOp::add(f)), a.entry(toB, 2),
                                               a.entry(a.sign(FileOp::rename(f.id, QStringLiteral("c")), 2), 3),
                                               a.entry(toB, 4)},
                                              anyone());
    EXPECT_EQ(renamed.files.find(f.id)->name, QStringLiteral("c"));
}

TEST(FilesFold, MovedEntriesWithTheMarkOrPastStrictAfterAreSkipped) {
    LogAuthor a;
    // All three entries are moved: read 0 lands at 3, read 1 at 4, read 2 at 6. The mark on the
    // first rules out a move by itself, without strictAfter.
    LoggedOp marked = a.entry(a.sign(FileOp::folder(QStringLiteral("marked")), 0), 3);
    marked.casMark = true;
    const LoggedOp early = a.entry(a.sign(FileOp::folder(QStringLiteral("early")), 1), 4);
    const LoggedOp late = a.entry(a.sign(FileOp::folder(QStringLiteral("late")), 2), 6);
    ASSERT_EQ(late.trust, OpTrust::moved);
    FilesList::ReadOptions strict;
    // Moved entries are accepted up to position 5 and skipped after it, so the one at 4 stays and
    // the one at 6 goes. Without the option the one at 6 lands too, as the last check shows.
    strict.strictAfter = 5;
    const FilesList list = FilesList::read({marked, early, late}, anyone(), strict);
    EXPECT_FALSE(list.hasFolder(QStringLiteral("marked")));
    EXPECT_TRUE(list.hasFolder(QStringLiteral("early")));
    EXPECT_FALSE(list.hasFolder(QStringLiteral("late")));
    EXPECT_TRUE(FilesList::read({late}, anyone()).hasFolder(QStringLiteral("late")));
}

TEST(FilesFold, RosterEntriesChangeTheRulesOfLaterSignedEntries) {
    RulesRoster rr;
    LogAuthor member;
    int asked = 0;
    FilesList::ReadOptions options;
    // Version 2 bans the member.
    options.rosters = [&](const Json &roster, const std::optional<LoggedRoster> &previous) -> std::optional<LoggedRoster> {
        ++asked;
        EXPECT_EQ(previous.has_value(), asked > 1);
        Roster r = rr.plain;
        r.version = roster["v"].get<qint64>();
        if (r.version == 2)
            r.banned.insert(member.id());
        auto view = filesRosterOf(r);
        return LoggedRoster{view, std::make_shared<RosterRules>(view), r.version};
    };
    // The version the starting rules stand for. Rosters 1 and 2 are both newer.
    options.rulesVersion = 0;
    const QString ownerId = rr.owner.id();
    // The order tells the story: the member's add at 2 comes under version 1, and the one at 5,
    // signed under version 2, after the ban.
    std::vector<LoggedOp> log{
        plainEntry(ownerId, 1, Json{{"t", "roster"}, {"r", {{"v", 1}}}}),
        member.entry(member.sign(FileOp::add(logFile('1')), 1, {}, 1), 2),
        plainEntry(ownerId, 3, Json{{"t", "roster"}, {"r", {{"v", 2}}}}),
        plainEntry(ownerId, 4, Json{{"t", "roster"}, {"r", {{"v", 2}}}}),
        member.entry(member.sign(FileOp::add(logFile('2')), 4, {}, 2), 5),
    };
    const FilesList list = FilesList::read(log, std::make_shared<RosterRules>(rr.roster), options);
    // Three roster entries but two questions: version 2 at position 4 is the one already in force.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(list.rosterVersion, 2);
    // The ban is not applied backwards; a file added before it stays.
    EXPECT_TRUE(list.files.contains(logFile('1').id));
    EXPECT_FALSE(list.files.contains(logFile('2').id));
    EXPECT_TRUE(list.files.find(logFile('1').id)->verified);
    // Without a judge no roster is taken.
    EXPECT_EQ(FilesList::read(log, std::make_shared<RosterRules>(rr.roster)).rosterVersion, 0);
}

// A fold keeps what an entry's add named; the same entry checked later, with
// another trust, is read again.
TEST(FilesFold, AnAddReadOnceIsReadAgainWhenItsTrustChanges) {
    LogAuthor a;
    // Holds a good signature, but the entry itself has not been checked yet.
    LoggedOp raw = plainEntry(a.id(), 1, a.sign(FileOp::add(logFile('3')), 0));
    std::vector<LoggedOp> log{raw};
    const auto rules = std::make_shared<OwnerRules>(a.id());
    const QString id = logFile('3').id;
    // Goes from unchecked to checked, repeats that, and goes back, so a remembered add would show
    // if it were reused after a change in either direction.
    for (const bool checked : {false, true, true, false}) {
        SCOPED_TRACE(checked);
        // Both branches start from the entry of the round before, so anything a fold kept in it
        // comes along. A copy also keeps the old trust, which is why the unchecked rounds set it
        // back by hand.
        log[0] = checked ? log[0].checked(logRoom) : LoggedOp(log[0]);
        if (!checked)
            log[0].trust = OpTrust::unsignedOp;
        const FilesList list = FilesList::read(log, rules);
        const SpaceFile *file = list.files.find(id);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->verified, checked);
    }
}

TEST(FilesFold, FileAndFolderOperations) {
    const QString bob = QString(32, QLatin1Char('b'));
    const QString eve = QString(32, QLatin1Char('e'));
    auto rules = std::make_shared<OwnerRules>(bob);
    // Its add alone creates a, a/b and a/b/c.
    SpaceFile deep = logFile('1', QStringLiteral("a/b/c"));
    SpaceFile top = logFile('2');
    std::vector<LoggedOp> log{
        plainEntry(bob, 1, FileOp::add(deep)),
        plainEntry(bob, 2, FileOp::add(top)),
        plainEntry(bob, 3, FileOp::folder(QStringLiteral("e/f"))),
        plainEntry(bob, 4, FileOp::unfolder(QStringLiteral("a"))),        // holds a file deep below
        plainEntry(bob, 5, FileOp::unfolder(QStringLiteral("e"))),        // empty: goes with e/f
        plainEntry(bob, 6, FileOp::rename(top.id, QStringLiteral("x:y"))), // cleaned
        plainEntry(bob, 7, Json{{"t", "ren"}, {"id", stelvane::toStd(top.id)}, {"n", 5}}),
        plainEntry(eve, 8, FileOp::remove(top.id)), // not hers
        plainEntry(bob, 9, FileOp::move(top.id, QStringLiteral(" m / n "))),
        plainEntry(bob, 10, Json{{"t", "what"}}),
    };
    const FilesList list = FilesList::read(log, rules);
    // Removing "a" did nothing because a file lies below it, while "e" held only the empty e/f and
    // took it along. The move to " m / n " trimmed both names and created the two folders.
    EXPECT_EQ(list.folders, (QStringList{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
                                         QStringLiteral("m"), QStringLiteral("m/n")}));
    // The colon became an underscore. The later rename to the number 5 was ignored, and Eve's
    // removal was refused, or there would be no file here.
    EXPECT_EQ(list.files.find(top.id)->name, QStringLiteral("x_y"));
    EXPECT_EQ(list.files.find(top.id)->folder, QStringLiteral("m/n"));
    EXPECT_EQ(list.bytes(), 20);
    // filesUnder looks through all depths, so it finds the file in a/b/c. filesIn looks at one
    // level only, and the top level is empty since the second file moved.
    EXPECT_EQ(list.filesUnder(QStringLiteral("a")).size(), 1u);
    EXPECT_TRUE(list.filesIn(std::nullopt).empty());
    EXPECT_EQ(list.foldersUnder(QStringLiteral("a")), (QStringList{QStringLiteral("a/b"), QStringLiteral("a/b/c")}));

    log.push_back(plainEntry(bob, 11, FileOp::remove(top.id)));
    // The entry is one Bob may write; it fails only because the id was used before.
    log.push_back(plainEntry(bob, 12, FileOp::add(top))); // an id once added never comes back
    const FilesList after = FilesList::read(log, rules);
    EXPECT_FALSE(after.files.contains(top.id));
    EXPECT_EQ(after.files.values().front().id, deep.id);
}

TEST(FilesFold, RenameNamesAreCleanedAndOnlyNonTextIsIgnored) {
    const QString bob = QString(32, QLatin1Char('b'));
    const auto rules = std::make_shared<OwnerRules>(bob);
    const SpaceFile file = logFile('4');
    // The rename is put together by hand because the name may be something other than text. Text
    // is cleaned and used, with "file" when nothing is left; anything else leaves the old name.
    const struct {
        Json name;
        QString shown;
    } cases[] = {
        {Json(""), QStringLiteral("file")},           // a clean name is never empty
        {Json("   "), QStringLiteral("file")},
        {Json("a/b:c"), QStringLiteral("a_b_c")},
        {Json(7), file.name},                         // not a text: no rename
        {Json(nullptr), file.name},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.dump());
        const std::vector<LoggedOp> log{
            plainEntry(bob, 1, FileOp::add(file)),
            plainEntry(bob, 2, Json{{"t", "ren"}, {"id", stelvane::toStd(file.id)}, {"n", c.name}}),
        };
        const FilesList list = FilesList::read(log, rules);
        ASSERT_TRUE(list.files.find(file.id));
        EXPECT_EQ(list.files.find(file.id)->name, c.shown);
    }
}

TEST(FilesFold, MovingFolders) {
    const QString bob = QString(32, QLatin1Char('b'));
    SpaceFile inAx = logFile('1', QStringLiteral("a/x"));
    // Numbers the operations from 1 in the order given, all by Bob, so that he is the author of
    // the files he moves.
    auto fold = [&](std::vector<Json> ops) {
        std::vector<LoggedOp> log;
        for (const Json &op : ops)
            log.push_back(plainEntry(bob, qint64(log.size()) + 1, op));
        return FilesList::read(log, anyone());
    };
    // The second argument is the folder's new full path, not the parent to put it in. What lies
    // below keeps its own tail: a/x becomes b/a/x, and nothing is left at a.
    const FilesList intoB = fold({FileOp::add(inAx), FileOp::folder(QStringLiteral("b")),
                                  FileOp::moveFolder(QStringLiteral("a"), QStringLiteral("b/a"))});
    EXPECT_EQ(intoB.files.find(inAx.id)->folder, QStringLiteral("b/a/x"));
    EXPECT_EQ(intoB.folders, (QStringList{QStringLiteral("b"), QStringLiteral("b/a"), QStringLiteral("b/a/x")}));

    SpaceFile inAb = logFile('2', QStringLiteral("a/b"));
    // Without a target the folder dissolves into its parent: the file in a/b goes to a, a/b/c
    // becomes a/c, and a/b is gone.
    const FilesList dissolved = fold({FileOp::add(inAb), FileOp::folder(QStringLiteral("a/b/c")),
                                      FileOp::moveFolder(QStringLiteral("a/b"), std::nullopt)});
    EXPECT_EQ(dissolved.files.find(inAb.id)->folder, QStringLiteral("a"));
    EXPECT_EQ(dissolved.folders, (QStringList{QStringLiteral("a"), QStringLiteral("a/c")}));

    // Skipped: into its own subfolder, past 8 names, a folder that is not
    // there, a "to" that cleans to nothing.
    const QStringList before{QStringLiteral("a"), QStringLiteral("a/x")};
    // The third target has 8 names, which is allowed for "a" itself, but a/x would then have 9.
    // The depth of everything below counts, not just that of the folder.
    for (const Json &op : {FileOp::moveFolder(QStringLiteral("a"), QStringLiteral("a/x/y")),
                           FileOp::moveFolder(QStringLiteral("a"), QStringLiteral("a")),
                           FileOp::moveFolder(QStringLiteral("a"), QStringLiteral("1/2/3/4/5/6/7/8")),
                           FileOp::moveFolder(QStringLiteral("q"), QStringLiteral("r")),
                           Json{{"t", "mvdir"}, {"d", "a"}, {"to", "/./"}}}) {
        const FilesList same = fold({FileOp::add(inAx), op});
        EXPECT_EQ(same.folders, before) << op.dump();
        EXPECT_EQ(same.files.find(inAx.id)->folder, QStringLiteral("a/x")) << op.dump();
    }
    // One refused file keeps the whole folder where it is.
    SpaceFile eves = logFile('3', QStringLiteral("a"));
    // Bob may not change Eve's file in "a", so his move of "a" is refused as a whole. Moving only
    // his own file would split the folder.
    eves.by = QString(32, QLatin1Char('e'));
    std::vector<LoggedOp> log{plainEntry(bob, 1, FileOp::add(inAx)),
                              plainEntry(eves.by, 2, FileOp::add(eves)),
                              plainEntry(bob, 3, FileOp::moveFolder(QStringLiteral("a"), QStringLiteral("z")))};
    const FilesList refused = FilesList::read(log, std::make_shared<BothRules>(anyone(), std::make_shared<OwnerRules>(std::nullopt)));
    EXPECT_EQ(refused.files.find(inAx.id)->folder, QStringLiteral("a/x"));
}

TEST(FilesFold, SubfoldersSortByLastNameIgnoringCase) {
    const QString bob = QString(32, QLatin1Char('b'));
    std::vector<LoggedOp> log;
    // Compared with case, "Banana" would come before "apple". It is never created by itself and is
    // listed because Banana/x implies it.
    for (const char *d : {"cherry", "Banana/x", "apple"})
        log.push_back(plainEntry(bob, qint64(log.size()) + 1, FileOp::folder(QString::fromUtf8(d))));
    const FilesList list = FilesList::read(log, anyone());
    EXPECT_EQ(list.subfolders(std::nullopt),
              (QStringList{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")}));
    // Subfolders come back as full paths, and only those one level down.
    EXPECT_EQ(list.subfolders(QStringLiteral("Banana")), (QStringList{QStringLiteral("Banana/x")}));
}

// Files keep the order of their first add through removals, the slots
// freed by them, and replacements in place.
TEST(FilesFold, FilesKeepTheirOrderThroughManyRemovals) {
    FileMap map;
    // Ids are the number padded to 32 digits, so any file can be named again from its number
    // alone.
    auto fileNumbered = [](int i) {
        SpaceFile f;
        f.id = QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'));
        f.name = QString::number(i);
        return f;
    };
    for (int i = 0; i < 200; ++i)
        map.put(fileNumbered(i));
    // Leaves 3, 13, 23 and so on up to 193: 20 of 200, enough removals for freed slots to matter.
    for (int i = 0; i < 200; ++i)
        if (i % 10 != 3)
            map.remove(fileNumbered(i).id);
    // 53 is still in the map, so putting it again replaces it where it stands. 7 was removed, so
    // putting it again counts as new and it goes to the end.
    SpaceFile renamed = fileNumbered(53);
    renamed.name = QStringLiteral("fifty-three");
    map.put(renamed);
    map.put(fileNumbered(7));
    QStringList names;
    map.forEach([&](const SpaceFile &f) { names << f.name; });
    QStringList expected;
    for (int i = 3; i < 200; i += 10)
        expected << (i == 53 ? QStringLiteral("fifty-three") : QString::number(i));
    expected << QStringLiteral("7");
    EXPECT_EQ(names, expected);
    // The 20 that were left plus the returned 7; the replaced 53 adds nothing.
    EXPECT_EQ(map.size(), 21);
    // Finding by id must still lead to the right file after so many removals before it, and a
    // removed id must not lead to whatever took its place.
    ASSERT_TRUE(map.find(fileNumbered(193).id));
    EXPECT_EQ(map.find(fileNumbered(193).id)->name, QStringLiteral("193"));
    EXPECT_FALSE(map.find(fileNumbered(4).id));
    EXPECT_EQ(map.values().back().name, QStringLiteral("7"));
}

} // namespace
} // namespace quorvel
