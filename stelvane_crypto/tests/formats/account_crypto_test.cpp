/*
 * Checks an account's secrets on their way from recovery words to a sealed backup. The word tests
 * compare entropy, words and seed with reference vectors; a seed then yields the identity key and
 * can seal a backup, as can a key stretched from a password with Argon2id. AccountBackup is tried
 * as JSON, as gzipped text and finally sealed, bound to an address. The table kBip39 and
 * sampleBackup() feed tests throughout. One test scans the process's memory for leftover secrets,
 * so its counts depend on which copies are alive at each point.
 */
#include "stelvane_crypto/account_crypto.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/memory_scan.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_crypto/gzip_bytes.h"

#include <gtest/gtest.h>

using namespace stelvane;
using namespace stelvane::crypto;

namespace {

QByteArray hexBytes(const char *h) { return QByteArray::fromHex(h); }

// Entropy and seed are in hex. Each word stands for 11 bits, entropy plus a checksum of one bit
// for every 32: 16 bytes give 128 + 4 = 132 bits or 12 words, 32 bytes give 256 + 8 = 264 bits or
// 24 words.
struct Bip39Case {
    const char *entropy;
    const char *words;
    const char *seedTrezor;
};

// Reference vectors; their seeds use the passphrase "TREZOR".
const Bip39Case kBip39[] = {
    {"00000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c8"
     "1b2f001698e7463b04"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank yellow",
     "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6"
     "260e8d9739fce1f607"},
    {"80808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
     "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a0358d18d69fe4f985e"
     "c81778c1b370b652a8"},
    {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c"
     "34e18231052e48c069"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon art",
     "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561a7c3de6f5d4a10be8e"
     "d2a5e608d68f92fcc8"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote",
     "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5d45"
     "64b8ba3f05a69890ad"},
};

// Splits at every single space, so the table's texts need exactly one between words, also where a
// literal continues on the next line; a doubled space would add an empty word.
QStringList words(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

} // namespace

TEST(RecoveryWords, ReferenceVectorsRoundTrip) {
    for (const auto &c : kBip39) {
        SCOPED_TRACE(c.words);
        const QByteArray entropy = hexBytes(c.entropy);
        // Both directions are compared with the table and not just with each other, so a mistake
        // shared by wordsOf and entropyOf would still show.
        EXPECT_EQ(AccountCrypto::wordsOf(entropy), words(c.words));
        EXPECT_EQ(AccountCrypto::entropyOf(words(c.words)), entropy);
        EXPECT_EQ(AccountCrypto::seedOf(words(c.words), QStringLiteral("TREZOR")).toHex(), QByteArray(c.seedTrezor));
    }
    // 18-word list (24 bytes of entropy) goes both ways too.
    const QByteArray e24(24, '\x5a');
    // The table has only 16 and 32 bytes, so this length is checked by going there and back: 192 +
    // 6 bits make 18 words.
    EXPECT_EQ(AccountCrypto::entropyOf(AccountCrypto::wordsOf(e24)), e24);
}

// The table gives another seed for the same words, so this also shows that the passphrase enters
// the result and that leaving it out means an empty one.
TEST(RecoveryWords, SeedUsesTheEmptyPassphrase) {
    // The first reference list with no passphrase.
    EXPECT_EQ(AccountCrypto::seedOf(words(kBip39[0].words)).toHex(),
              QByteArray("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8a"
                         "a6c43daea6690f20ad3d8d48b2d2ce9e38e4"));
}

TEST(RecoveryWords, InvalidListsAreRefused) {
    const QStringList good = words(kBip39[1].words);
    // The lists below are made from this one by small changes; were it invalid itself, their
    // refusal would prove nothing.
    ASSERT_TRUE(AccountCrypto::validWords(good));

    QStringList eleven = good.mid(0, 11);
    QStringList thirteen = good + QStringList{QStringLiteral("abandon")};
    QStringList twentyFive;
    for (int i = 0; i < 25; ++i)
        twentyFive << QStringLiteral("abandon");
    QStringList misspelt = good;
    misspelt[3] = QStringLiteral("yeer");
    QStringList badChecksum = good;
    // The length is right and abandon is a listed word, so only the checksum can turn this list
    // down.
    badChecksum[11] = QStringLiteral("abandon"); // "yellow" carries the checksum

    for (const auto &list : {eleven, thirteen, twentyFive, misspelt, badChecksum}) {
        SCOPED_TRACE(list.join(' ').toStdString());
        EXPECT_FALSE(AccountCrypto::validWords(list));
        EXPECT_FALSE(AccountCrypto::entropyOf(list).has_value());
    }
}

TEST(RecoveryWords, TidyAndLookUp) {
    EXPECT_EQ(AccountCrypto::tidyWords(QStringLiteral("   Legal, winner\n\tthank ")),
              (QStringList{QStringLiteral("legal"), QStringLiteral("winner"), QStringLiteral("thank")}));
    EXPECT_TRUE(AccountCrypto::isWord(QStringLiteral("zoo")));
    // The lookup minds case, so typed text has to pass through tidyWords first, which lowers it.
    EXPECT_FALSE(AccountCrypto::isWord(QStringLiteral("Zoo")));
    // Words pasted from a page or typed with an input method: a no-break
    // space and an ideographic space part words like any other blank.
    EXPECT_EQ(AccountCrypto::tidyWords(QStringLiteral("legal\u00a0winner \u3000thank")),
              (QStringList{QStringLiteral("legal"), QStringLiteral("winner"), QStringLiteral("thank")}));
    // Tidying wipes its own copies of the text, never the caller's.
    for (const char *text : {"legal winner thank", "  legal winner thank", "Legal winner thank"}) {
        SCOPED_TRACE(text);
        // The three texts are one that is tidy already, one with blanks in front and one with a
        // capital. Qt can hand back the same shared buffer when trimming or lowering changes
        // nothing, and wiping that buffer would reach the caller's text.
        const QString mine = QString::fromLatin1(text);
        // A plain QString copy would share the buffer of mine; a wipe in place would then change
        // both and the comparison would still hold.
        const QString before = ownCopy(mine);
        EXPECT_EQ(AccountCrypto::tidyWords(mine).size(), 3);
        EXPECT_EQ(mine, before);
    }

    try {
        // 15 bytes are 120 bits, not a multiple of 32, so no word list fits them; the call has to
        // throw and not pad or cut.
        AccountCrypto::wordsOf(QByteArray(15, '\0'));
        FAIL() << "15 bytes of entropy were taken";
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("entropy"));
    }

    // The words are new on each call, so only their number and checksum can be checked.
    const QStringList fresh = AccountCrypto::newWords();
    EXPECT_EQ(fresh.size(), 12);
    EXPECT_TRUE(AccountCrypto::validWords(fresh));
}

// Besides giving the same key twice, the scalar is compared with a direct hkdf call. That pins the
// label and the counter it starts from: a change to either would give existing seeds another
// identity.
TEST(IdentityKey, StableAndBound) {
    const QByteArray seed = AccountCrypto::seedOf(words(kBip39[2].words));
    const NetKeys a = AccountCrypto::identityOf(seed);
    EXPECT_EQ(a.scalar(), AccountCrypto::identityOf(seed).scalar());
    // Counter 0 is the first candidate for ordinary seeds.
    EXPECT_EQ(a.scalar(), AccountCrypto::hkdf(seed, QStringLiteral("quorvel identity p256 v1|0")));

    // The address goes in with mixed case, but the proof is verified over its lower-case form
    // behind a fixed prefix. Whoever checks a proof must lower the address too, or the signed
    // bytes differ.
    const QByteArray proof = AccountCrypto::bindProof(a, QStringLiteral("0xAbC0000000000000000000000000000000000001"));
    EXPECT_TRUE(NetCrypto::verify(a.publicKey(),
                                  QByteArrayLiteral("quorvel-account bind v1|0xabc0000000000000000000000000000000000001"),
                                  proof));
}

// The four numbers at the end of the call are lanes, memory in KiB, passes and tag length. Argon2
// wants at least 8 KiB for each lane, so 32 is the least that 4 lanes can have.
TEST(PasswordKey, Argon2idReferenceVector) {
    // Argon2id, version 0x13, with secret and associated data.
    const QByteArray tag = AccountCrypto::argon2id(QByteArray(32, '\x01'), QByteArray(16, '\x02'),
                                                   QByteArray(8, '\x03'), QByteArray(12, '\x04'), 4, 32, 3, 32);
    EXPECT_EQ(tag.toHex(), QByteArray("0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"));
}

TEST(PasswordKey, AwayMatchesInlineAndLanesMatter) {
    const QByteArray salt(16, '\x07');
    // The costs stand in a different order in the two functions: the memory, 64, is the fourth
    // argument of passwordKey but the third of passwordKeyAway. Swapped by mistake, they still
    // compile, as all are plain numbers.
    const QByteArray inlineKey = AccountCrypto::passwordKey(QStringLiteral("hunter2"), salt, 1, 64, 1);
    EXPECT_EQ(inlineKey.size(), 32);
    const QByteArray away =
        stelvane::testing::waitFor(AccountCrypto::passwordKeyAway(QStringLiteral("hunter2"), salt, 64, 1));
    EXPECT_EQ(away, inlineKey);
    EXPECT_NE(AccountCrypto::passwordKey(QStringLiteral("hunter2"), salt, 2, 64, 1), inlineKey);
    // Argon2 needs a salt of at least 8 bytes; 4 must throw and not yield a key.
    EXPECT_THROW(AccountCrypto::passwordKey(QStringLiteral("x"), QByteArray(4, 'a'), 1, 64, 1), CryptoArgumentError);
}

namespace {

// The texts all differ, so two fields swapped on the way through JSON would show. The name holds a
// letter outside ASCII, and the time ends in 123 milliseconds, which rounding to seconds would
// lose.
AccountBackup sampleBackup() {
    Json friendRecord = Json::object();
    friendRecord["id"] = "f1";
    friendRecord["name"] = "Ana";
    Json circle = Json::object();
    circle["seed"] = "00ff";
    return AccountBackup(QStringLiteral("11").repeated(32), words(kBip39[0].words), QStringLiteral("bound"),
                         QStringLiteral("ana"), QStringLiteral("Ana Ö"), QStringLiteral("hello"),
                         QStringLiteral("ab").repeated(32), {friendRecord}, {circle},
                         QDateTime::fromMSecsSinceEpoch(1'765'000'000'123LL));
}

// Mixed case, so that a test can open a backup under another spelling of the same address.
const QString kAddress = QStringLiteral("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");

} // namespace

TEST(AccountBackupRecord, JsonOrderDefaultsAndTypes) {
    const AccountBackup b = sampleBackup();
    const Json j = b.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The keys come out in the order they were put in, not sorted. Other tests compare whole texts
    // byte for byte, so a field moved within toJson() breaks them.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "w", "i", "m", "u", "n", "b", "k", "f", "c", "at"}));

    const auto back = AccountBackup::fromJson(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), j);
    EXPECT_EQ(back->at().toMSecsSinceEpoch(), 1'765'000'000'123LL);

    // From here on the present time is this clock's. It shows up twice below: in a record without
    // a time of its own and in the copy.
    FakeClock clock(1'766'000'000'000LL);
    // The version, the words and the identity are the only fields a record must have; the rest
    // fall back to defaults.
    const auto minimal = AccountBackup::fromJson(Json::parse(R"({"v":1,"w":"a b","i":"x"})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->mode(), QStringLiteral("seed"));
    EXPECT_EQ(minimal->username(), QString());
    EXPECT_TRUE(minimal->friends().empty());
    EXPECT_TRUE(minimal->circles().empty());
    EXPECT_EQ(minimal->at().toMSecsSinceEpoch(), 1'766'000'000'000LL);
    EXPECT_EQ(minimal->words(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // In turn: a number where a text belongs, version 2, no words, friends as an object and not a
    // list, and an array at the top. A wrong type refuses the whole record and is not replaced by
    // the default.
    for (const char *bad : {R"({"v":1,"w":"a","i":"x","u":5})", R"({"v":2,"w":"a","i":"x"})", R"({"v":1,"i":"x"})",
                            R"({"v":1,"w":"a","i":"x","f":{}})", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AccountBackup::fromJson(Json::parse(bad)));
    }

    const AccountBackup copy = b.copyWith({}, {}, QStringLiteral("ana2"));
    EXPECT_EQ(copy.username(), QStringLiteral("ana2"));
    EXPECT_EQ(copy.bio(), QStringLiteral("hello"));
    EXPECT_EQ(copy.mode(), QStringLiteral("bound"));
    // The copy is stamped with the present time and does not inherit the time of b.
    EXPECT_EQ(copy.at().toMSecsSinceEpoch(), 1'766'000'000'000LL);
}

TEST(AccountBackupRecord, PackIsGzip) {
    const AccountBackup b = sampleBackup();
    const QByteArray packed = b.pack();
    // A gzip stream has at least a 10-byte header and an 8-byte trailer. The check comes first and
    // is fatal, as the lines below index into the array from both ends.
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(uint8_t(packed[0]), 0x1f);
    EXPECT_EQ(uint8_t(packed[1]), 0x8b);
    EXPECT_EQ(gunzipBytes(packed), dumpJson(b.toJson()));
    const auto back = AccountBackup::unpack(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), b.toJson());

    QByteArray broken = packed;
    // The last 8 bytes are the CRC-32 and then the length, 4 bytes each, so size - 6 hits the
    // third byte of the CRC while the compressed data stays whole.
    broken[broken.size() - 6] = char(broken[broken.size() - 6] ^ 1); // CRC
    EXPECT_FALSE(AccountBackup::unpack(broken));
    // Cutting 3 bytes leaves the length field incomplete, though all the compressed data is there.
    EXPECT_FALSE(AccountBackup::unpack(packed.left(packed.size() - 3)));
    EXPECT_FALSE(AccountBackup::unpack(QByteArrayLiteral("not gzip at all, not at all")));
    // Sound gzip and sound JSON, but without words and identity: here the record itself is
    // refused.
    EXPECT_FALSE(AccountBackup::unpack(gzipBytes(QByteArrayLiteral("{\"v\":1}"))));

    // A large, compressible body still comes back whole.
    const QByteArray big = QByteArray("abc").repeated(200000);
    EXPECT_EQ(gunzipBytes(gzipBytes(big)), big);
}

// The record's text is what the JSON library's compact dump of toJson()
// gives, byte for byte, whatever the texts hold; and it reads back.
TEST(AccountBackupRecord, PackKeepsTheFormatForAnyText) {
    // Holds quotes, a backslash, control characters, a lone high surrogate and, at the end, a full
    // surrogate pair. The lone one has no UTF-8 form of its own, so pack() and dumpJson() have to
    // treat it alike.
    const QString odd = QStringLiteral("q\" b\\ s/ \b\f\n\r\t \x01\x1f\x7f é 漢 ") + QString(QChar(0xD83D)) +
                        QStringLiteral("x ") + QString::fromUtf8("\xF0\x9F\x98\x80");
    Json circle = Json::object();
    circle["seed"] = "00ff";
    circle["note"] = toStd(odd);
    circle["n"] = 2.5;
    // The largest unsigned 64-bit value: read as signed it would not fit, and as a double it would
    // round to 18446744073709551616.
    circle["big"] = std::uint64_t(18446744073709551615ULL);
    circle["neg"] = -7;
    struct Case {
        const char *name;
        AccountBackup backup;
    };
    // The edge cases are a time before 1970 (-5 ms), a record with nothing in it, and empty words
    // at both ends: those join to a text with a space before and after the a, and both spaces have
    // to survive.
    const Case cases[] = {
        {"sample", sampleBackup()},
        {"odd texts everywhere",
         AccountBackup(odd, QStringList{odd, QStringLiteral("two")}, odd, odd, odd, odd, odd, {circle}, {circle, circle},
                       QDateTime::fromMSecsSinceEpoch(-5))},
        {"empty", AccountBackup(QString(), QStringList(), QString(), {}, {}, {}, {}, {}, {},
                                QDateTime::fromMSecsSinceEpoch(0))},
        {"empty words among words",
         AccountBackup(QStringLiteral("ab"), QStringList{QString(), QStringLiteral("a"), QString()})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = c.backup.pack();
        // pack() must agree with toJson() to the byte, so a field added to one has to be added to
        // the other in the same place.
        EXPECT_EQ(gunzipBytes(packed), dumpJson(c.backup.toJson()));
        const auto back = AccountBackup::unpack(packed);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toJson(), c.backup.toJson());
    }
}

// A record written before (its text as stored, gzipped) still opens.
TEST(AccountBackupRecord, EarlierRecordsStillOpen) {
    const QByteArray stored = QByteArrayLiteral(
        R"({"v":1,"w":"legal winner thank year wave sausage worth useful legal winner thank yellow",)"
        R"("i":"1111111111111111111111111111111111111111111111111111111111111111","m":"bound","u":"ana",)"
        R"("n":"Ana \u00d6 \"q\"","b":"line\none","k":"abab","f":[{"id":"f1","name":"Ana"}],)"
        R"("c":[{"seed":"00ff"}],"at":1765000000123})");
    const auto back = AccountBackup::unpack(gzipBytes(stored));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->words(), words(kBip39[1].words));
    EXPECT_EQ(back->identity(), QStringLiteral("1").repeated(64));
    EXPECT_EQ(back->mode(), QStringLiteral("bound"));
    EXPECT_EQ(back->displayName(), QString::fromUtf8("Ana \xC3\x96 \"q\""));
    EXPECT_EQ(back->bio(), QStringLiteral("line\none"));
    EXPECT_EQ(back->keptKey(), QStringLiteral("abab"));
    ASSERT_EQ(back->friends().size(), 1u);
    EXPECT_EQ(back->friends()[0].value("name", ""), "Ana");
    ASSERT_EQ(back->circles().size(), 1u);
    EXPECT_EQ(back->at().toMSecsSinceEpoch(), 1'765'000'000'123LL);
    // Written again, the same text comes back but for the escapes the
    // library writes its own way.
    const QByteArray again = *gunzipBytes(back->pack());
    // replace() changes the array it is called on and stored is const, hence the copy. Everything
    // else has to match to the byte: key order, the escaped quotes and line break, and the
    // milliseconds.
    EXPECT_EQ(again, QByteArray(stored).replace("\\u00d6", "\xC3\x96"));
}

namespace {

// Copies of the words as one phrase, and of a text, in this process's memory.
qsizetype phraseCopies(const QStringList &words) {
    // Joining makes a copy of the very phrase that is searched for. The scan does not count it, as
    // the expected zeros show, but it must be wiped before the return or a later scan could find
    // it.
    QString phrase = words.join(QLatin1Char(' '));
    const qsizetype n = stelvane::testing::copiesInMemory(phrase).size();
    wipe(phrase);
    return n;
}

qsizetype textCopies(const QString &text) {
    // The probe needs a buffer of its own, because it is wiped after the scan and the caller's
    // text has to stay as it is.
    QString own = ownCopy(text);
    const qsizetype n = stelvane::testing::copiesInMemory(own).size();
    wipe(own);
    return n;
}

} // namespace

// Sealed and opened again, in both forms, the backup leaves no copy of its
// words or identity behind once it is gone: not the record's text, not the
// compressed or decompressed buffers, not zlib's window.
TEST(SealedBackup, NoCopyOfTheSecretsOutlivesARoundTrip) {
    // Words made here (never a literal phrase), the identity from bytes.
    const QByteArray entropy = QByteArray::fromHex("8badf00d8badf00d8badf00d8badf00d");
    QByteArray identityHex = QByteArray::fromHex("c0ffee").repeated(10).toHex();
    const QString identity = QString::fromLatin1(identityHex);
    // The scan finds single-byte text as well as UTF-16, so this array would raise the expected
    // count of 1 to 2.
    wipe(identityHex);
    {
        // The words, the backup and the opened copies live only in this block, so the two counts
        // after it see what outlasts them.
        const QStringList w = AccountCrypto::wordsOf(entropy);
        // The scan is proven: a planted phrase is found, and then no longer.
        QString planted = w.join(QLatin1Char(' '));
        QByteArray plantedUtf8 = planted.toUtf8();
        EXPECT_EQ(phraseCopies(w), 2); // as UTF-16 and as UTF-8
        wipe(planted);
        wipe(plantedUtf8);
        EXPECT_EQ(phraseCopies(w), 0);
        EXPECT_EQ(textCopies(identity), 1) << "only the test's own";

        // Enough friends that the text outgrows the first buffer it is read into.
        Json friendRecord = Json::object();
        // One friend takes 24 characters as JSON, so 400 with their commas come to 9,999. A buffer
        // that grows by moving leaves its old bytes in freed memory unless they are wiped first.
        friendRecord["id"] = "f1";
        friendRecord["name"] = "Ana";
        // The backup gets its own copy of the identity; a shared buffer would count once and the
        // expected 2 below would be wrong.
        AccountBackup b(ownCopy(identity), w, QStringLiteral("seed"), QStringLiteral("ana"), {}, {}, {},
                        std::vector<Json>(400, friendRecord), {}, QDateTime::fromMSecsSinceEpoch(1'765'000'000'123LL));
        const QByteArray seed = AccountCrypto::seedOf(w);
        const QString bySeed = AccountCrypto::sealWithSeed(b, seed, kAddress);
        PasswordKey key;
        // Any 32 bytes will do as a key, so no password is stretched in this test.
        key.k = QByteArray(32, '\x42');
        key.s = QByteArray(16, '\x24');
        const QString byPassword = AccountCrypto::sealWithPasswordKey(b, key, kAddress);
        EXPECT_EQ(phraseCopies(w), 0) << "after sealing";
        EXPECT_EQ(textCopies(identity), 2) << "after sealing: the test's own and the backup's";
        for (int round = 0; round < 3; ++round) {
            const auto one = AccountCrypto::openWithSeed(bySeed, seed, kAddress);
            const auto two = AccountCrypto::openWithPasswordKey(byPassword, key, kAddress);
            ASSERT_TRUE(one && two);
            EXPECT_EQ(one->words(), w);
            EXPECT_EQ(two->identity(), identity);
            // Counted while both opened backups are still alive: they too may hold the words only
            // one by one.
            EXPECT_EQ(phraseCopies(w), 0) << "after opening";
        }
        // The backup holds its words one by one: never the phrase.
        EXPECT_EQ(phraseCopies(w), 0);
    }
    // The list w is gone by now, so the words are made again from the entropy.
    EXPECT_EQ(phraseCopies(AccountCrypto::wordsOf(entropy)), 0);
    EXPECT_EQ(textCopies(identity), 1) << "only the test's own";
}

TEST(SealedBackup, SeedForm) {
    const AccountBackup b = sampleBackup();
    const QByteArray seed = AccountCrypto::seedOf(words(kBip39[0].words));
    const QString sealed = AccountCrypto::sealWithSeed(b, seed, kAddress);
    const Json j = Json::parse(sealed.toStdString());
    EXPECT_EQ(j.begin().key(), "v");
    EXPECT_EQ(j["k"], "seed");

    // toUpper() also turns the 0x prefix into 0X, which is put back, so only the case of the
    // digits differs. The seal must not depend on that case.
    const auto opened = AccountCrypto::openWithSeed(sealed, seed, kAddress.toUpper().replace("0X", "0x"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toJson(), b.toJson());

    EXPECT_FALSE(AccountCrypto::openWithSeed(sealed, AccountCrypto::seedOf(words(kBip39[1].words)), kAddress));
    // Right seed, other address: a backup is tied to the account it was sealed for and cannot be
    // moved to another.
    EXPECT_FALSE(AccountCrypto::openWithSeed(sealed, seed, QStringLiteral("0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359")));
    Json damaged = j;
    std::string c = damaged["c"];
    // Picks a letter that differs from the one in place, so the text changes whatever it held: A
    // becomes B, anything else becomes A.
    c[20] = c[20] == 'A' ? 'B' : 'A';
    damaged["c"] = c;
    EXPECT_FALSE(AccountCrypto::openWithSeed(QString::fromStdString(damaged.dump()), seed, kAddress));
    // Text that is not JSON has to give an empty result and not an exception from the parser.
    EXPECT_FALSE(AccountCrypto::openWithSeed(QStringLiteral("{not json"), seed, kAddress));

    // The key comes from the same seed that sealed the text, so a wrong seed is not the reason for
    // the refusal below.
    PasswordKey key{AccountCrypto::seedSealKey(seed), QByteArray(16, 's'), 65536, 3, 1};
    EXPECT_FALSE(AccountCrypto::openWithPasswordKey(sealed, key, kAddress)); // kind "seed" is not "argon2id"
}

TEST(SealedBackup, PasswordForm) {
    const AccountBackup b = sampleBackup();
    const QByteArray salt(16, '\x09');
    // The costs in the key have to be those that k was made with. They are written into the sealed
    // text, and opening by password stretches with them; another memory figure here would make the
    // right password fail below.
    const PasswordKey key{AccountCrypto::passwordKey(QStringLiteral("pw"), salt, 1, 64, 1), salt, 64, 1, 1};
    const QString sealed = AccountCrypto::sealWithPasswordKey(b, key, kAddress);
    const Json j = Json::parse(sealed.toStdString());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The costs and the salt stand in the open beside the sealed part c, because they are needed
    // to stretch the password before anything can be opened.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "k", "m", "t", "p", "s", "c"}));
    EXPECT_EQ(j["k"], "argon2id");
    EXPECT_EQ(j["s"], salt.toBase64().toStdString());

    ASSERT_TRUE(AccountCrypto::openWithPasswordKey(sealed, key, kAddress));
    // The seed form's key under the password kind does not open it.
    EXPECT_FALSE(AccountCrypto::openWithSeed(sealed, key.k, kAddress));

    // Stretching from the text's own costs.
    PasswordKeySource source = [](QString text, QString password) -> QCoro::Task<std::optional<PasswordKey>> {
        // The lambda is a coroutine that may be suspended at co_await. It takes both texts by
        // value and captures nothing, since references or captures could be gone by the time it
        // resumes.
        const Json t = Json::parse(text.toStdString());
        PasswordKey k;
        k.m = t["m"];
        k.t = t["t"];
        k.p = t["p"];
        k.s = QByteArray::fromBase64(QByteArray::fromStdString(t["s"].get<std::string>()));
        // Uses the text's costs and salt, not the key above, so the password and the sealed text
        // alone are enough to reach the same key.
        k.k = co_await AccountCrypto::passwordKeyAway(password, k.s, k.m, k.t, k.p);
        co_return k;
    };
    auto right = stelvane::testing::waitFor(
        AccountCrypto::openWithPassword(sealed, QStringLiteral("pw"), kAddress, source));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->toJson(), b.toJson());
    // A wrong password still stretches to a valid key of 32 bytes; it is the opening that fails,
    // with an empty result.
    EXPECT_FALSE(stelvane::testing::waitFor(
        AccountCrypto::openWithPassword(sealed, QStringLiteral("wrong"), kAddress, source)));
}
