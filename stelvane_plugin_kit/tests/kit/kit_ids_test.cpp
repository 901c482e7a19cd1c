/*
 * Checks the string rules of the plugin kit by exact input and result: how a pack id becomes
 * plugin, tag and section names and is read back from a plugin id, which shapes and words are
 * refused, how versions compare, and how senders and long texts are tidied. The tests share no
 * state, so they can run in any order.
 */
#include "stelvane_plugin_kit/kit_ids.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace stelvane::plugin_kit;

TEST(KitIds, NamesOfAPacksPluginTagsAndSections) {
    EXPECT_EQ(KitIds::registryIdOf("bills").toStdString(), "xbills");
    EXPECT_EQ(KitIds::tagNameOf("bills", "due").toStdString(), "xbills.due");
    // Sections are joined with the digit 0, tags with a dot.
    EXPECT_EQ(KitIds::sectionIdOf("bills", "paid").toStdString(), "xbills0paid");
}

TEST(KitIds, PackIdOfAPluginId) {
    const struct {
        const char *plugin;
        const char *pack; // nullptr: none
    } cases[] = {
        {"xbills", "bills"},
        {"xab", nullptr},       // too short
        {"x1bills", nullptr},   // begins with a digit
        {"xspam", nullptr},     // reserved
        {"spam", nullptr},      // no leading x
        {"xmystelvanething", nullptr}, // holds the product's name
        {"xquorvelbox", nullptr},
    };
    for (const auto &c : cases) {
        const auto got = KitIds::packIdOf(QString::fromLatin1(c.plugin));
        // A missing id becomes "none" here, so a wrongly refused plugin id fails with a readable
        // difference.
        if (c.pack)
            EXPECT_EQ(got.value_or("none").toStdString(), c.pack) << c.plugin;
        else
            EXPECT_FALSE(got.has_value()) << c.plugin;
    }
    EXPECT_TRUE(KitIds::reservedId("mystelvanebox"));
    EXPECT_TRUE(KitIds::reservedId("stelvane"));
    EXPECT_TRUE(KitIds::ownWordIn("STELVANE!"));
    EXPECT_TRUE(KitIds::reservedId("marketplace"));
    EXPECT_FALSE(KitIds::reservedId("bills"));
    // Pins the size of the list: adding or dropping a reserved word fails here until the number is
    // changed too.
    EXPECT_EQ(KitIds::reservedWords().size(), 38);
}

TEST(KitIds, ShapesOfIdsTagsAndKeys) {
    EXPECT_TRUE(KitIds::isPackId("abc"));
    // 24 letters is the longest pack id accepted, and 25 is refused.
    EXPECT_TRUE(KitIds::isPackId(QString(24, 'a')));
    EXPECT_FALSE(KitIds::isPackId(QString(25, 'a')));
    EXPECT_FALSE(KitIds::isPackId("aBc"));
    EXPECT_TRUE(KitIds::isTagName("d"));
    EXPECT_FALSE(KitIds::isTagName(QString(17, 'a')));
    EXPECT_TRUE(KitIds::isSectionKey("paid"));
    EXPECT_FALSE(KitIds::isSectionKey("paid2")); // a key never holds the joining digit
    EXPECT_FALSE(KitIds::isPluginId("a-b"));
    EXPECT_FALSE(KitIds::isPluginId(""));
}

TEST(KitVersions, PatternAndOrder) {
    for (const char *ok : {"0.0.0", "1.2.3", "99999.0.1"})
        EXPECT_TRUE(Versions::isVersion(ok)) << ok;
    // The entries fail for different reasons: too few or too many parts, a leading zero, six
    // digits where 99999 still passes, letters, and an empty part or text.
    for (const char *bad : {"1.2", "01.2.3", "1.2.3.4", "100000.0.0", "a.b.c", "1..2", ""})
        EXPECT_FALSE(Versions::isVersion(bad)) << bad;
    // Parts compare as numbers: 2 is below 10, though as text "1.2.3" would sort after "1.10.0".
    EXPECT_LT(Versions::compare("1.2.3", "1.10.0"), 0);
    EXPECT_EQ(Versions::compare("2.0.0", "2.0.0"), 0);
    EXPECT_GT(Versions::compare("2.0.1", "2.0.0"), 0);
    try {
        Versions::compare("1.2", "1.0.0");
        FAIL() << "no throw";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Not a version: \"1.2\"");
    }
}

TEST(KitText, SendersCutsAndWords) {
    // A formatted phone number is reduced to its digits, while a name is trimmed and lower-cased
    // and keeps its hyphen.
    EXPECT_EQ(packSenderOf("+1 (555) 010-2000").toStdString(), "15550102000");
    EXPECT_EQ(packSenderOf("  Bank-Alerts ").toStdString(), "bank-alerts");
    EXPECT_EQ(packSenderOf("72975").toStdString(), "72975");

    // 30 characters into 24 with an ellipsis: 23 and "…".
    const QString thirty(30, 'a');
    EXPECT_EQ(cutText(thirty, 24, true), QString(23, 'a') + QChar(0x2026));
    EXPECT_EQ(cutText(thirty, 200), thirty);
    // A surrogate pair is never split.
    const QString pair = QString(199, 'a') + QString::fromUtf8("😀") + "tail";
    // The emoji takes two UTF-16 units, the 200th and 201st here. A cut at 200 would keep half of
    // it, so the result stops at 199.
    EXPECT_EQ(cutText(pair, 200).size(), 199);
    // With 198 letters before it, the pair ends exactly at 200 and is kept whole.
    EXPECT_EQ(cutText(QString(198, 'a') + QString::fromUtf8("😀") + "tail", 200).size(), 200);

    // The blank line and the trailing comma add no empty words.
    EXPECT_EQ(wordsOfText("a, b\n\nc ,").join('|').toStdString(), "a|b|c");
}
