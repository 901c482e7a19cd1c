/*
 * Checks the JSON reader, its typed getters and its writer, and briefly the UserError and devLog
 * helpers. Text goes through parseJson; for the grammar, repeated keys and mutated input,
 * readsAsTheLibrary holds the result against libraryRead's reading of the same bytes. The typed
 * getters are tried on values of the right type and of other types. Two tests count the copies of
 * a known phrase in memory, so they wipe the other bytes that hold it before they count.
 */
#include "stelvane_base/json.h"
#include "stelvane_base/testing/json_reference.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/memory_scan.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <cstring>
#include <limits>
#include <random>

namespace stelvane {
namespace {

using stelvane::testing::libraryRead;
using stelvane::testing::sameTree;

// A failed parse comes back as an empty optional. A getter's fallback also covers a value of
// another type: z holds 1, so reading it as a string gives fb.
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

// One repeat of open and close can hold several levels: 32 repeats of an array around an object
// make 64 levels.
QByteArray nested(int levels, const char *open, const char *close, const QByteArray &inside = "1") {
    return QByteArray(open).repeated(levels) + inside + QByteArray(close).repeated(levels);
}

// Arrays and objects count towards the same limit, and the plain value in the middle adds nothing
// to it.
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
    // The 65 mixed levels are one outer array around 32 pairs of object and array, 1 + 64.
    // Brackets inside a string must not count, and the escaped quote must not end the string, or
    // the brackets after it would be counted.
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
    // In the check after this loop, each of the 100 siblings is 63 deep and the array around them
    // makes 64. A count that was not lowered at a closing bracket would refuse it.
    for (const auto &c : cases)
        EXPECT_EQ(parseJson(c.text).has_value(), c.taken) << c.name;
    // Side by side is not deeper.
    EXPECT_TRUE(parseJson("[" + (nested(63, "[", "]") + ",").repeated(100) + "0]"));
}

::testing::AssertionResult readsAsTheLibrary(const QByteArray &bytes) {
    const auto ours = parseJson(bytes);
    const auto theirs = libraryRead(bytes);
    if (ours.has_value() != theirs.has_value())
        return ::testing::AssertionFailure() << (ours ? "taken" : "refused") << ", the library "
                                             << (theirs ? "takes" : "refuses") << ": " << bytes.toPercentEncoding().constData();
    // When both readers refuse, ours is empty, the comparison is skipped and the result is
    // success.
    if (ours && (!sameTree(*ours, *theirs) || dumpJson(*ours) != dumpJson(*theirs)))
        return ::testing::AssertionFailure() << "read as " << dumpJson(*ours).constData() << ", the library "
                                             << dumpJson(*theirs).constData();
    return ::testing::AssertionSuccess();
}

TEST(Json, ReadsExactlyWhatTheStrictGrammarAllows) {
    struct Case {
        QByteArray text;
        const char *read; // the compact dump, or nullptr when refused
    };
    // Rows with a NUL give their length, since a QByteArray made from a bare C string would end
    // there. 18446744073709551615 still fits an unsigned 64-bit number and is kept exactly, while
    // the next number up becomes a double. A double that overflows is refused (1e309), but one
    // that underflows becomes 0.0 (1e-400).
    const Case cases[] = {
        {"\xEF\xBB\xBF{}", "{}"},
        {"\xEF\xBB{}", nullptr},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", nullptr},
        {" \t\r\n1 \n", "1"},
        {"\v1", nullptr},
        {"\f1", nullptr},
        // The library ends its input at a NUL after the value.
        {QByteArray("1\0", 2), "1"},
        {QByteArray("[1]\0\x01junk", 9), "[1]"},
        {QByteArray("[1\0]", 4), nullptr},
        {QByteArray("\0", 1), nullptr},
        {"", nullptr},
        {"  ", nullptr},
        {"-0", "0"},
        {"01", nullptr},
        {"-", nullptr},
        {"1.", nullptr},
        {".5", nullptr},
        {"+1", nullptr},
        {"0x1", nullptr},
        {"NaN", nullptr},
        {"1.0", "1.0"},
        {"1E+5", "100000.0"},
        {"-1.5e-3", "-0.0015"},
        {"1e309", nullptr},
        {"-1e309", nullptr},
        {"1e-400", "0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775809", "-9.223372036854776e+18"},
        {"\"\\u0000\"", "\"\\u0000\""},
        {"\"\x01\"", nullptr},
        {"\"\x7f\"", "\"\x7f\""},
        {"\"\\ud83d\\uDE00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\ud83d\"", nullptr},
        {"\"\\ude00\"", nullptr},
        {"\"\\ud83d\\u0041\"", nullptr},
        {"\"\\x\"", nullptr},
        {"\"\\u12g4\"", nullptr},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
        {"\"abcdefghijklmnop", nullptr},
        {"\"\xC0\x80\"", nullptr},
        {"\"\xE0\x80\x80\"", nullptr},
        {"\"\xED\xA0\x80\"", nullptr},
        {"\"\xF4\x90\x80\x80\"", nullptr},
        {"\"\xE2\x82\"", nullptr},
        {"\"\x80\"", nullptr},
        {"\"\xF0\x9F\x98\x80 and \xE2\x82\xAC\"", "\"\xF0\x9F\x98\x80 and \xE2\x82\xAC\""},
        {"[1,]", nullptr},
        {"{\"a\":1,}", nullptr},
        {"{\"a\" 1}", nullptr},
        {"{1:2}", nullptr},
        {"[1 2]", nullptr},
        {"1 2", nullptr},
        {"{\"a\":1}x", nullptr},
        {"truex", nullptr},
        {"nul", nullptr},
        {" [ true , false , null ] ", "[true,false,null]"},
        {"{\"a\":1,\"b\":2,\"a\":[3]}", "{\"a\":[3],\"b\":2}"},
    };
    for (const Case &c : cases) {
        // Each row is held against both the library and the written expectation, so two readers
        // that agree on an unexpected answer still fail.
        EXPECT_TRUE(readsAsTheLibrary(c.text));
        const auto j = parseJson(c.text);
        if (c.read) {
            EXPECT_EQ(j ? dumpJson(*j) : QByteArray("(refused)"), QByteArray(c.read)) << c.text.toPercentEncoding().constData();
        } else {
            EXPECT_FALSE(j) << c.text.toPercentEncoding().constData();
        }
    }
    EXPECT_EQ(parseJson("\"a\\u0000b\"")->get<std::string>(), std::string("a\0b", 3));
    // Whole numbers keep their kind: unsigned unless negative.
    EXPECT_TRUE(parseJson("7")->is_number_unsigned());
    // is_number_integer holds for unsigned numbers as well, so the second check is what tells -7
    // apart from 7.
    EXPECT_TRUE(parseJson("-7")->is_number_integer() && !parseJson("-7")->is_number_unsigned());
    EXPECT_TRUE(parseJson("7e0")->is_number_float());
}

TEST(Json, ARepeatedKeyInALongObjectKeepsItsPlaceAndTakesTheLastValue) {
    QByteArray text = "{";
    // Keys k0 to k39 are followed by repeats of k3 and k39 and a new k40, so 43 members read leave
    // 41. k3 stays at index 3 but holds the later value.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k3\":\"again\",\"k39\":null,\"k40\":40}";
    ASSERT_TRUE(readsAsTheLibrary(text));
    const Json j = *parseJson(text);
    EXPECT_EQ(j.size(), 41u);
    EXPECT_EQ(j.begin().key(), "k0");
    EXPECT_EQ(std::next(j.begin(), 3).key(), "k3");
    EXPECT_EQ(j["k3"], "again");
    EXPECT_TRUE(j["k39"].is_null());
    // A long object from outside is read in linear time, not by walking its
    // keys for each new one.
    QByteArray wide = "{";
    for (int i = 0; i < 200000; ++i)
        wide += "\"" + QByteArray::number(i) + "\":0,";
    wide += "\"0\":1}";
    const auto w = parseJson(wide);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), 200000u);
    EXPECT_EQ((*w)["0"], 1);
}

// An object's members are moved into it as read, never copied: a value
// read from outside (a backup's words) stands once in memory, with no copies
// left in freed memory by the object growing. The words stand at the end of
// a long value, past what the allocator writes into a freed block.
TEST(Json, AnObjectsValuesAreReadOnceAndNeverCopied) {
    const QString words = QStringLiteral("words read once %1").arg(QStringLiteral("5ca1ab1e").repeated(10));
    // Written piece by piece into room made first, so the test itself leaves
    // no whole copy behind.
    QByteArray text;
    // The finished text is 8448 bytes, so the appends below stay within this room.
    text.reserve(16384);
    text += "{\"words\":\"";
    text += QByteArray(8000, 'x');
    text += "words read once ";
    for (int i = 0; i < 10; ++i)
        text += "5ca1ab1e";
    text += "\"";
    // Forty members after the long one make the object grow while it already holds the words.
    // Copying them at that point would leave the old bytes behind.
    for (int i = 0; i < 40; ++i)
        text += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    text += "}";
    const auto j = parseJson(text);
    ASSERT_TRUE(j);
    // The input is cleared after parsing and before the scan, or its own bytes would count as a
    // second copy.
    std::memset(text.data(), 0, size_t(text.size()));
    EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 1) << "the read value alone";
    // This comes after the scan because get and fromStdString make copies of their own.
    EXPECT_TRUE(QString::fromStdString((*j)["words"].get<std::string>()).endsWith(words));
}

// Mutated records, numbers and strings of every length around the eight-byte
// runs: each is read, or refused, as the library does.
TEST(Json, MutatedTextReadsAsTheLibrary) {
    const QByteArray seeds[] = {
        R"({"ok":true,"v":1,"plugins":[{"id":"bills","version":"1.0.0","size":4096,"at":-1.25e3,"note":"Tags \"bills\" \u00e9\ud83d\ude00"}]})",
        "[\"\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9 plain text of some length\",\"\\u0041\\n\",0.1,123456789012345678901]",
        "{\"a\":{\"b\":[[[]],{}],\"c\":\"0123456789abcdef\\\\\"},\"d\":-0.0e-0}",
    };
    static const char kAlphabet[] = "{}[]\",:\\u0123456789eE.+- tfnrlaDd\x01\x7f\x80\xBF\xC3\xE2\xED\xF0\xF4\xEF\xBB\0";
    // sizeof counts the literal's own terminator, which the - 1 drops, while the \0 written last
    // stays and can be picked. Building from the pointer alone would stop before it.
    const QByteArray alphabet(kAlphabet, sizeof kAlphabet - 1);
    // A fixed seed gives the same mutants on each run, so a failing round can be repeated.
    std::mt19937 random(20251230);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int taken = 0;
    for (int round = 0; round < 30000; ++round) {
        QByteArray text = seeds[pick(3)];
        for (int edits = 1 + pick(4); edits > 0; --edits) {
            // The position may be one past the end: an insert there appends, while a removal or an
            // overwrite leaves the text as it is.
            const int at = pick(int(text.size()) + 1);
            const char c = alphabet.at(pick(int(alphabet.size())));
            switch (pick(3)) {
            case 0: text.insert(at, c); break;
            case 1: if (at < text.size()) text.remove(at, 1); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        ASSERT_TRUE(readsAsTheLibrary(text));
        taken += parseJson(text).has_value();
    }
    // Enough of the mutants are still JSON for the comparison to mean something.
    EXPECT_GT(taken, 1000);
    // Each special piece is tried at every offset in strings of 0 to 39 plain bytes, so the longer
    // pieces also straddle the eight-byte boundaries. A lone backslash spoils the text in two
    // ways: before an x it is no valid escape, and at the end it swallows the closing quote.
    for (int length = 0; length < 40; ++length)
        for (int at = 0; at <= length; ++at)
            for (const char *special : {"\\\"", "\xC3\xA9", "\\u00e9", "\x1f", "\"", "\\"}) {
                QByteArray s(length, 'x');
                s.insert(at, special);
                ASSERT_TRUE(readsAsTheLibrary("[\"" + s + "\"]"));
            }
    // Up to 25 digits go past the 20 of the largest unsigned 64-bit number, some runs begin with a
    // refused leading zero, and exponents from -350 to 349 reach beyond a double at both ends.
    for (int round = 0; round < 5000; ++round) {
        QByteArray n = pick(2) ? "-" : "";
        for (int d = 1 + pick(25); d > 0; --d)
            n += char('0' + pick(10));
        if (pick(2))
            n += "." + QByteArray::number(random());
        if (pick(2))
            n += "e" + QByteArray::number(pick(700) - 350);
        ASSERT_TRUE(readsAsTheLibrary(n));
    }
}

TEST(Json, TypedReadsRefuseOtherTypes) {
    const auto j = parseJson(R"({"t":"x","n":7,"f":1e300,"u":18446744073709551615,"b":true,"s":"1"})");
    ASSERT_TRUE(j);
    EXPECT_EQ(jsonText(*j, "t"), QStringLiteral("x"));
    EXPECT_EQ(jsonText(*j, "n"), std::nullopt);
    EXPECT_EQ(jsonText(*j, "missing"), std::nullopt);
    EXPECT_EQ(jsonText(Json::array({1}), "t"), std::nullopt);
    EXPECT_EQ(jsonInteger((*j)["n"]), 7);
    // u is 2^64 - 1, more than a qint64 holds, so the largest qint64 comes back rather than a
    // wrapped -1. The float and the string below give nothing instead.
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
    // In UTF-16 U+1F600 begins with the surrogate D83D, which is below FF5E; in UTF-8 its first
    // byte F0 is above EF.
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

// A value holding a secret, written out, then wiped with the text, leaves
// no copy of the secret anywhere: the text outgrows several buffers, and
// none of them is left in freed memory. The words stand at the end of long
// texts, past what the allocator writes into a freed block.
TEST(Json, DumpingLeavesNoCopyInFreedMemory) {
    for (const int indent : {-1, 2}) {
        SCOPED_TRACE(indent);
        // The indent is part of the phrase, so a leftover of the first pass is not counted in the
        // second.
        const QString words =
            QStringLiteral("words dumped %1 once %2").arg(indent).arg(QStringLiteral("5ca1ab1e").repeated(10));
        QByteArray utf8 = words.toUtf8();
        std::string secret;
        secret.reserve(6000 + size_t(utf8.size()));
        secret.append(6000, 'x');
        secret.append(utf8.constData(), size_t(utf8.size()));
        OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
        JsonMembers members;
        members.emplace_back("pad", std::string(3000, 'p'));
        members.emplace_back("w", std::move(secret));
        for (int i = 0; i < 20; ++i)
            members.emplace_back("k" + std::to_string(i), i);
        Json record = jsonObjectOf(std::move(members));
        // The later counts need a baseline of one copy, so the test stops here if building the
        // record left more.
        ASSERT_EQ(stelvane::testing::copiesInMemory(words).size(), 1) << "the record's alone";
        QByteArray text = dumpJson(record, indent);
        EXPECT_TRUE(text.endsWith("19}") || text.endsWith("19\n}"));
        EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 2) << "the record's and the text's";
        OPENSSL_cleanse(text.data(), size_t(text.size()));
        // get_ref reaches the string inside the record; get would return a copy, and the wipe
        // would miss the stored bytes.
        auto &kept = record["w"].get_ref<std::string &>();
        OPENSSL_cleanse(kept.data(), kept.size());
        // With the record and the text both wiped, a copy still found would be one left behind in
        // between.
        EXPECT_EQ(stelvane::testing::copiesInMemory(words).size(), 0);
    }
}

} // namespace
} // namespace stelvane
