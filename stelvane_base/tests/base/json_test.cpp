#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

#include <limits>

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

QByteArray nested(int levels, const char *open, const char *close, const QByteArray &inside = "1") {
    return QByteArray(open).repeated(levels) + inside + QByteArray(close).repeated(levels);
}

TEST(Json, NestingDeeperThan64IsRefusedBeforeTheValueIsBuilt) {
    struct Case {
        const char *name;
        QByteArray text;
        bool taken;
    };
    // An object level is {"k": ...}.
    const auto objects = [](int levels) {
        return QByteArray("{\"k\":").repeated(levels) + "1" + QByteArray("}").repeated(levels);
    };
    const Case cases[] = {
        {"64 arrays", nested(64, "[", "]"), true},
        {"65 arrays", nested(65, "[", "]"), false},
        {"64 objects", objects(64), true},
        {"65 objects", objects(65), false},
        {"64 mixed", nested(32, "[{\"k\":", "}]"), true},
        {"65 mixed", "[" + nested(32, "{\"k\":[", "]}") + "]", false},
        {"brackets inside strings", nested(64, "[", "]", "\"[[[{{{\\\"[[[\""), true},
        {"a deep value followed by another key", "{\"a\":" + nested(66000, "[", "]") + ",\"b\":1}", false},
        {"a 134 KB ping", "{\"ping\":" + nested(67000, "[", "]", "") + "}", false},
        {"deep and never closed", QByteArray("[").repeated(200000), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseJson(c.text).has_value(), c.taken) << c.name;
    // Side by side is not deeper.
    EXPECT_TRUE(parseJson("[" + (nested(63, "[", "]") + ",").repeated(100) + "0]"));
}

TEST(Json, TypedReadsRefuseOtherTypes) {
    const auto j = parseJson(R"({"t":"x","n":7,"f":1e300,"u":18446744073709551615,"b":true,"s":"1"})");
    ASSERT_TRUE(j);
    EXPECT_EQ(jsonText(*j, "t"), QStringLiteral("x"));
    EXPECT_EQ(jsonText(*j, "n"), std::nullopt);
    EXPECT_EQ(jsonText(*j, "missing"), std::nullopt);
    EXPECT_EQ(jsonText(Json::array({1}), "t"), std::nullopt);
    EXPECT_EQ(jsonInteger((*j)["n"]), 7);
    EXPECT_EQ(jsonInteger((*j)["u"]), std::numeric_limits<qint64>::max());
    EXPECT_EQ(jsonInteger((*j)["s"]), std::nullopt);
    EXPECT_EQ(jsonInteger((*j)["f"]), std::nullopt);
    // A float past 64 bits falls back instead of an undefined cast.
    EXPECT_EQ(jsonInt(*j, "f", -1), -1);
    EXPECT_TRUE(jsonBool(*j, "b"));
    EXPECT_FALSE(jsonBool(*j, "s"));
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
