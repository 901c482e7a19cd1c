/*
 * Pins how strictly the market's JSON records are read. Approvals, revocations and catalogue
 * entries throw when a required field is absent or of the wrong type, and a catalogue turns such a
 * throw into a skipped entry. Looser records fall back on defaults instead, or give nothing at
 * all. The tests start from a valid record and spoil one part of it at a time.
 */
#include "quorvel_messaging/market/market_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

using stelvane::Json;

namespace quorvel::market {
namespace {

Json approvalJson()
{
    return Json{{"v", 1},        {"plugin", "bills"}, {"version", "1.0.0"},        {"sha256", std::string(64, 'a')},
                {"key", "a2V5"}, {"sig", "c2ln"},     {"at", 1700000000000LL}};
}

Json entryJson()
{
    // The fractional size and the absent listedAt are deliberate: they should read as 2048 and as
    // no value.
    return Json{{"id", "bills"}, {"version", "1.0.0"}, {"sha256", std::string(64, 'a')}, {"approval", approvalJson()},
                {"size", 2048.9}, {"updatedAt", 5}};
}

TEST(MarketRecords, ACatalogueSkipsWhatDoesntRead)
{
    Json noSha = entryJson();
    noSha.erase("sha256");
    Json badApproval = entryJson();
    // The value is whole, but it is stored as a floating-point number, and a signed record's time
    // has to be a JSON integer.
    badApproval["approval"]["at"] = 1.5e12;
    // Of the four members, a text, an entry without its hash and one with a bad approval are
    // dropped, leaving the last.
    const Catalog c = Catalog::fromJson(Json{{"plugins", Json::array({"text", noSha, badApproval, entryJson()})}});
    EXPECT_EQ(c.v, 1);
    ASSERT_EQ(c.plugins.size(), 1);
    EXPECT_EQ(c.plugins[0].size, 2048);
    EXPECT_FALSE(c.plugins[0].listedAt);
    // Written back, it reads the same and carries every key.
    const Json written = c.toJson();
    EXPECT_EQ(written["plugins"][0]["listedAt"], nullptr);
    EXPECT_EQ(Catalog::fromJson(written).toJson(), written);
}

TEST(MarketRecords, RequiredFieldsOfSignedRecordsNameTheirRecord)
{
    const struct {
        const char *key;
        Json value;
    } broken[] = {{"at", 1.5e12}, {"v", "1"}, {"sig", 7}, {"plugin", nullptr}};
    // Each case puts a value of the wrong type under one key. ADD_FAILURE doesn't stop the test,
    // so the remaining cases still run.
    for (const auto &b : broken) {
        Json a = approvalJson();
        a[b.key] = b.value;
        try {
            MarketApproval::fromJson(a);
            ADD_FAILURE() << b.key;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Not an approval");
        }
    }
    Json entry = entryJson();
    entry["approval"] = "signed";
    EXPECT_THROW(CatalogEntry::fromJson(entry), std::invalid_argument);
    EXPECT_THROW(MarketRevocation::fromJson(Json{{"v", 1}}), std::invalid_argument);
}

TEST(MarketRecords, LooseReadersTakeTheirDefaults)
{
    // A numeric code becomes text here, and severity is matched by case, so "Warning" falls back
    // to error.
    const PackIssue issue = MarketIssue::fromJson(Json{{"code", 7}, {"severity", "Warning"}});
    EXPECT_EQ(issue.code, u"7");
    EXPECT_EQ(issue.severity, PackSeverity::error);
    EXPECT_EQ(MarketIssue::fromJson(Json{{"severity", "warning"}}).code, u"invalid");
    EXPECT_EQ(MarketIssue::fromJson(Json{{"severity", "warning"}}).severity, PackSeverity::warning);

    // Unlike an issue's code, a numeric id isn't turned into text but reads as empty.
    const PluginState s = PluginState::fromJson(Json{{"id", 5}});
    EXPECT_EQ(s.id, u"");
    EXPECT_EQ(s.listing, u"none");

    EXPECT_FALSE(SealedReportRow::fromJson(Json{{"rid", "ab"}, {"sealed", "x"}, {"at", "5"}}));
    EXPECT_TRUE(SealedReportRow::fromJson(Json{{"rid", "ab"}, {"sealed", "x"}, {"at", 5}}));
    EXPECT_FALSE(ReportView::fromJson(Json{{"verified", "true"}}).verified);
    EXPECT_EQ(ReportView::fromJson(Json::object()).reason, u"other");

    // Fractions are cut towards zero; rounding down would give -4. A text isn't parsed as a
    // number, so the fallback is returned.
    EXPECT_EQ(MarketRead::integer(Json(-3.9)), -3);
    EXPECT_EQ(MarketRead::integer(Json("3"), 9), 9);
    EXPECT_EQ(MarketRead::texts(Json::array({"a", 1, "b"})), (QStringList{"a", "b"}));
    // The ends are trimmed, and both CR LF and a lone CR become one line feed.
    EXPECT_EQ(MarketRead::marketWords(QStringLiteral(" a\r\nb\rc ")), u"a\nb\nc");
}

TEST(MarketRecords, IdPatternsAreWholeLowerHex)
{
    EXPECT_TRUE(MarketIds::isSha256(QString(64, u'f')));
    EXPECT_FALSE(MarketIds::isSha256(QString(63, u'f')));
    EXPECT_FALSE(MarketIds::isSha256(QString(63, u'f') + u'F'));
    EXPECT_TRUE(MarketIds::isSid(QString(24, u'0')));
    // A slash is the character just before 0, and g below comes just after f, so both edges of the
    // allowed ranges are tried.
    EXPECT_FALSE(MarketIds::isSid(QString(23, u'0') + u'/'));
    EXPECT_TRUE(MarketIds::isRid(QString(16, u'9')));
    EXPECT_TRUE(MarketIds::isDeveloperId(QString(32, u'a')));
    EXPECT_FALSE(MarketIds::isDeveloperId(QString(32, u'g')));
}

} // namespace
} // namespace quorvel::market
