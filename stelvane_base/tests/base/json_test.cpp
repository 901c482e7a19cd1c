#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

namespace stelvane {
namespace {

TEST(Json, ParseNeverThrowsAndKeepsOrder) {
    EXPECT_FALSE(parseJson("{bad").has_value());
    EXPECT_FALSE(parseJson("").has_value());
    auto j = parseJson(R"({"z":1,"a":"\u00e9"})");
    ASSERT_TRUE(j);
    EXPECT_EQ(dumpJson(*j), R"({"z":1,"a":"é"})");
    EXPECT_EQ(jsonString(*j, "a"), QStringLiteral("é"));
    EXPECT_EQ(jsonString(*j, "z", "fb"), "fb");
    EXPECT_EQ(jsonInt(*j, "z"), 1);
    EXPECT_FALSE(jsonBool(*j, "missing"));
}

TEST(Json, CanonicalSortsByUtf16CodeUnits) {
    // U+1F600 sorts after U+FF5E in UTF-8 byte order but before it in UTF-16.
    Json j = Json::object();
    j["\xF0\x9F\x98\x80"] = 1;
    j["\xEF\xBD\x9E"] = 2;
    j["b"] = Json::array({Json{{"y", 1}, {"x", 2}}});
    j["a"] = 3;
    EXPECT_EQ(dumpJson(canonicalJson(j)),
              "{\"a\":3,\"b\":[{\"x\":2,\"y\":1}],\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\x9E\":2}");
}

TEST(UserError, CarriesSentence) {
    try {
        throw UserError(QStringLiteral("That key can't be used."));
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "That key can't be used.");
    }
}

TEST(DevLog, TopicPrefix) {
    LogCapture log;
    devLog(u"net", QStringLiteral("link up"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), "net: link up");
}

} // namespace
} // namespace stelvane
