#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_crypto/secret_json.h"
#include "stelvane_base/testing/memory_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace stelvane::crypto {
namespace {

bool allZero(const char *p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(SecretBytes, AWipeZeroesTheStorageEveryCopySharesAndAnOwnCopySharesNothing) {
    QByteArray key(32, '\x5a');
    const QByteArray shared = key; // shares the storage
    const char *storage = shared.constData();
    wipe(key);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_EQ(shared.constData(), storage); // no detach: the zeros are where the key was
    EXPECT_TRUE(allZero(storage, 32));

    const QByteArray original(32, '\x11');
    QByteArray copy = ownCopy(original);
    EXPECT_NE(copy.constData(), original.constData());
    EXPECT_TRUE(copy.isDetached());
    wipe(copy);
    EXPECT_EQ(original, QByteArray(32, '\x11'));

    // Literals are only let go, never written.
    QByteArray literal = QByteArrayLiteral("not writable");
    wipe(literal);
    EXPECT_TRUE(literal.isEmpty());
    QString text = QStringLiteral("abandon");
    wipe(text);
    EXPECT_TRUE(text.isEmpty());
}

// Looking for a literal's copies leaves the literal as it was: were it moved
// into the heap, a copy handed on and wiped would zero it for everyone.
TEST(SecretBytes, AScanForALiteralLeavesItStaticSoAWipedCopyCannotZeroIt) {
    const QString literal = QStringLiteral("correct horse battery");
    const QChar *storage = literal.constData();
    stelvane::testing::copiesInMemory(literal);
    EXPECT_EQ(literal.constData(), storage);
    QString handedOn = literal;
    wipe(handedOn);
    EXPECT_EQ(literal.toStdString(), "correct horse battery");
}

TEST(SecretBytes, WordsAreWipedOnlyWhereNothingElseHoldsThem) {
    QStringList words = ownCopy(QStringList{QStringLiteral("abandon"), QStringLiteral("about")});
    const QString kept = words[1]; // another holder of the second word
    const QChar *second = words[1].constData();
    wipeOwned(words);
    EXPECT_TRUE(words.isEmpty());
    EXPECT_EQ(kept, QStringLiteral("about"));
    EXPECT_EQ(kept.constData(), second);

    QStringList all = ownCopy(QStringList{QStringLiteral("zoo")});
    const QStringList sameList = all; // the list itself is shared: nothing is written
    wipeOwned(all);
    EXPECT_EQ(sameList, QStringList{QStringLiteral("zoo")});

    QStringList mine = ownCopy(QStringList{QStringLiteral("legal"), QStringLiteral("winner")});
    const QStringList view = mine;
    const QChar *legal = view[0].constData();
    wipe(mine); // every copy is the caller's: the shared words are zeroed in place
    EXPECT_TRUE(allZero(reinterpret_cast<const char *>(legal), 5 * qsizetype(sizeof(QChar))));
}

// A secret record's text is the library's own compact dump, byte for byte:
// texts escaped, bad UTF-8 replaced, numbers, nesting and texts longer than
// any buffer on the way.
TEST(SecretJson, TheTextIsTheLibrarysCompactDump) {
    const std::string odd = std::string("tab\t quote\" slash\\ nul") + std::string(1, '\0') +
                            "\x1f \xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80";
    const std::vector<Json> values = {
        Json::object(),
        Json::array(),
        Json(nullptr),
        Json(false),
        Json(-12),
        Json(std::numeric_limits<std::uint64_t>::max()),
        Json(0.1),
        Json(-1e300),
        Json(odd),
        Json(std::string("bad \xff\xfe utf-8 \xc3")),
        Json(std::string(5000, 'w') + odd),
        Json{{"v", 1}, {"ow", odd}, {"mv", Json{{"list", Json::array({1, "two", nullptr, Json::object()})}}}},
    };
    for (const Json &value : values) {
        const std::string library = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(dumpSecretJson(value), QByteArray(library.data(), qsizetype(library.size())));
    }
}

// Made, written out and wiped, a secret leaves no copy anywhere: the value
// and the text handed back are its only holders. The words stand at the end
// of long texts, past what the allocator writes into a freed block.
TEST(SecretJson, MadeWrittenAndWipedItLeavesNoCopy) {
    const QString words = QStringLiteral("words dumped once %1").arg(QStringLiteral("5ca1ab1e").repeated(10));
    // Written into room made first, so the test leaves no copy of its own.
    QString source;
    source.reserve(6000 + words.size());
    source.fill(u'x', 6000);
    source += words;
    std::string long1 = secretUtf8(source);
    wipe(source);
    EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 1) << "the string made alone";
    JsonMembers members;
    members.emplace_back("pad", std::string(3000, 'p'));
    members.emplace_back("w", std::move(long1));
    for (int i = 0; i < 20; ++i)
        members.emplace_back("k" + std::to_string(i), i);
    Json record = jsonObjectOf(std::move(members));
    EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 1) << "moved into the record, never copied";

    QByteArray text = dumpSecretJson(record);
    EXPECT_TRUE(text.endsWith(",\"k19\":19}"));
    EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 2) << "the record's and the text's";
    wipe(text);
    wipeTexts(record);
    EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 0);
    EXPECT_EQ(record["pad"], std::string(3000, '\0')) << "texts are wiped where they lie";
    EXPECT_EQ(record["k19"], 19);
}

} // namespace
} // namespace stelvane::crypto
