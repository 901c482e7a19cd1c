#include "stelvane_crypto/secret_bytes.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace stelvane::crypto
