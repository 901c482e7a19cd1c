/*
 * Covers the reviewer's side of the market: reading submissions, queue rows and review items,
 * writing them back, and printing a pack for a person to read. Most readers here tolerate wrong
 * types by dropping the value or taking a default, while a retirement throws and half-filled
 * nested records give nothing. Several tests write a record, read it again and compare, which
 * shows that the written form is stable.
 */
#include "quorvel_messaging/market/market_review.h"

#include <gtest/gtest.h>

#include <stdexcept>

using stelvane::Json;

namespace quorvel::market {
namespace {

TEST(MarketReview, ASubmissionReadsTolerantlyAndWritesItsShotsAsObjects)
{
    // Most lists mix good members with ones of the wrong type, which have to drop out without
    // spoiling the rest.
    const Json in = Json{{"sid", "abc"},
                         {"size", 12.9},
                         {"labels", Json::array({"bills", 3, "money"})},
                         {"notes", Json::array({Json{{"at", 5}, {"text", "Fix it"}}, "not a note"})},
                         {"shots", Json::array({Json{{"sha256", "aa"}}, Json{{"sha256", 7}}, Json{{"sha256", "bb"}}})},
                         {"revoked", "yesterday"}};
    const SubmissionView s = SubmissionView::fromJson(in);
    EXPECT_EQ(s.status, "submitted");
    EXPECT_EQ(s.size, 12);
    EXPECT_EQ(s.labels, (QStringList{"bills", "money"}));
    ASSERT_EQ(s.notes.size(), 1);
    EXPECT_EQ(s.notes[0].by, "reviewer");
    EXPECT_EQ(s.shots, (QStringList{"aa", "bb"}));
    EXPECT_FALSE(s.withdrawnByReview());
    EXPECT_TRUE(s.isOpen());

    const Json out = s.toJson();
    // Shots are held as plain hashes but written as objects with a fixed mime type, the shape the
    // reader takes them from. The shot whose hash was a number is gone.
    EXPECT_EQ(out["shots"], Json::array({Json{{"sha256", "aa"}, {"mime", "image/png"}},
                                         Json{{"sha256", "bb"}, {"mime", "image/png"}}}));
    // A revocation given as a text isn't an object, so it counts as none and is written as null.
    EXPECT_EQ(out["revoked"], nullptr);
    EXPECT_EQ(SubmissionView::fromJson(out).toJson(), out);

    // A floating-point time is accepted here, unlike in a signed approval, and is written back as
    // an integer.
    const SubmissionView revoked = SubmissionView::fromJson(Json{{"revoked", Json{{"at", 1.7e12}, {"why", "malware"}}}});
    EXPECT_EQ(revoked.revokedAt, 1700000000000LL);
    EXPECT_EQ(revoked.toJson()["revoked"], (Json{{"at", 1700000000000LL}, {"why", "malware"}}));
}

TEST(MarketReview, AReviewItemTakesItsDefaultsAndRefusesHalfRecords)
{
    // The developer and the submission are absent and the package has the wrong type, yet the item
    // still reads, with empty parts.
    const ReviewItem bare = ReviewItem::fromJson(Json{{"package", 5}});
    EXPECT_TRUE(bare.developer.id.isEmpty());
    EXPECT_FALSE(bare.developer.username);
    EXPECT_FALSE(bare.developer.blocked);
    EXPECT_EQ(bare.developer.plugins, 0);
    EXPECT_TRUE(bare.package.isEmpty());
    EXPECT_FALSE(bare.previous);
    EXPECT_FALSE(bare.asked);
    const Json written = bare.toJson();
    EXPECT_EQ(written["previous"], nullptr);
    EXPECT_EQ(written["asked"], nullptr);
    // The keys are collected one by one because their order is part of the check. It isn't
    // alphabetical, so the JSON type has to keep the order of insertion.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"submission", "package", "previous", "asked", "history", "developer"}));

    // A package that isn't a text gives no record, but an empty text is enough for one with the
    // default status.
    EXPECT_FALSE(AskedBefore::fromJson(Json{{"package", 3}, {"sid", "x"}}));
    EXPECT_EQ(AskedBefore::fromJson(Json{{"package", ""}})->status, "changes_requested");
    EXPECT_FALSE(PreviousVersion::fromJson(Json{{"version", 1}, {"sha256", "a"}, {"package", "b"}}));
    EXPECT_TRUE(PreviousVersion::fromJson(Json{{"version", "1"}, {"sha256", "a"}, {"package", "b"}}));

    // The submission's fields lie flat beside the row's own, so sid ends up in the nested view. A
    // 1 isn't taken as true.
    const ReviewRow row = ReviewRow::fromJson(
        Json{{"sid", "s1"}, {"verified", 1}, {"isUpdate", true}, {"newPermissions", Json::array({"net", 2})}});
    EXPECT_EQ(row.view.sid, "s1");
    EXPECT_FALSE(row.verified);
    EXPECT_TRUE(row.isUpdate);
    EXPECT_EQ(row.newPermissions, QStringList{"net"});
}

TEST(MarketReview, TheQueueCountsOnlyNumbers)
{
    const ReviewQueue q = ReviewQueue::fromJson(
        Json{{"open", "not a list"},
             {"recent", Json::array({Json{{"sid", "r"}}, 4})},
             {"counts", Json{{"submitted", 2}, {"in_review", 1.0}, {"abuse", "three"}, {"reports", 2.7}}}});
    EXPECT_TRUE(q.open.isEmpty());
    EXPECT_EQ(q.recent.size(), 1);
    // 2 submitted and 1 in review make 3. The reports, 2.7 cut to 2, aren't part of this sum, and
    // a count given as text is 0.
    EXPECT_EQ(q.waiting(), 3);
    EXPECT_EQ(q.count("abuse"), 0);
    EXPECT_EQ(q.count("reports"), 2);
    EXPECT_EQ(ReviewQueue::fromJson(q.toJson()).toJson(), q.toJson());
}

TEST(MarketReview, ARetirementWritesItsFourKeysInOrderAndReadsOnlyThem)
{
    stelvane::plugin_kit::PackRetirement r;
    r.key = "a2V5";
    r.at = 1700000000000LL;
    r.sig = "c2ln";
    const Json j = RetirementJson::toJson(r);
    // Comparing the dumped text fixes the key order and the compact spacing, which comparing
    // values might not show.
    EXPECT_EQ(stelvane::dumpJson(j), R"({"v":1,"key":"a2V5","at":1700000000000,"sig":"c2ln"})");
    EXPECT_EQ(RetirementJson::fromJson(j).at, r.at);
    // Everything else stays valid, so the exception has to come from the type of v.
    Json textV = j;
    textV["v"] = "1";
    try {
        RetirementJson::fromJson(textV);
        FAIL() << "read a text v";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Not a retirement");
    }
}

TEST(MarketReview, PrettyPackSortsIndentsAndEscapesPhrases)
{
    struct Case {
        const char *name;
        Json value;
        QString text;
    };
    const Case cases[] = {
        {"sorted keys", Json{{"b", 1}, {"a", Json::array()}}, "{\n  \"a\": [],\n  \"b\": 1\n}"},
        {"outermost icon is its size", Json{{"icon", "AAAA"}}, "{\n  \"icon\": <icon: 3 bytes>\n}"},
        {"nested icon is a text", Json{{"x", Json{{"icon", "AAAA"}}}},
         "{\n  \"x\": {\n    \"icon\": \"AAAA\"\n  }\n}"},
        {"phrase escaped", Json{{"any", Json::array({"\xc3\xa9"})}}, "{\n  \"any\": [\n    \"\\u{00E9}\"\n  ]\n}"},
        {"nested phrase list escaped", Json{{"all", Json::array({Json::array({"a\xe2\x82\xac"})})}},
         "{\n  \"all\": [\n    [\n      \"a\\u{20AC}\"\n    ]\n  ]\n}"},
        {"elsewhere as it is", Json{{"name", "\xc3\xa9"}}, QStringLiteral("{\n  \"name\": \"\u00e9\"\n}")},
        {"empty object", Json::object(), "{}"},
        {"scalars", Json::array({true, nullptr, 2.5}), "[\n  true,\n  null,\n  2.5\n]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReviewPretty::prettyPack(c.value), c.text) << c.name;

    // The byte 0xff can't occur in UTF-8, so the text is refused even though a valid object
    // follows.
    EXPECT_FALSE(ReviewPretty::prettyOf("\xff{}"));
    EXPECT_FALSE(ReviewPretty::prettyOf("{not json"));
    EXPECT_EQ(ReviewPretty::prettyOf("[]"), "[]");
    EXPECT_TRUE(ReviewPretty::decode("not base64!").isEmpty());
    // Where the base64 doesn't decode, the size falls back to the length of the text, here 11
    // characters.
    EXPECT_EQ(ReviewPretty::iconBytes("not base64!"), 11);
}

} // namespace
} // namespace quorvel::market
