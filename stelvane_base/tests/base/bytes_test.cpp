#include "stelvane_base/bytes.h"

#include <gtest/gtest.h>

namespace stelvane {
namespace {

TEST(Bytes, Base64StrictRefusesWhatIsNotTheAlphabet) {
    struct Case { const char *text; bool url; std::optional<QByteArray> want; };
    const Case cases[] = {
        {"aGk=", false, QByteArray("hi")},
        {"aGk", false, QByteArray("hi")},       // padding may be left out
        {"", false, QByteArray()},
        {"aG k=", false, std::nullopt},          // white space
        {"aGk=\n", false, std::nullopt},
        {"aGk==", false, std::nullopt},          // too much padding
        {"a=Gk", false, std::nullopt},           // padding inside
        {"-_8=", false, std::nullopt},           // URL-safe letters in the standard alphabet
        {"-_8=", true, QByteArray("\xfb\xff", 2)},
        {"+/8=", true, std::nullopt},            // standard letters in the URL-safe alphabet
        {"aGk\xc3\xa9", false, std::nullopt},    // not ASCII
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Strict(std::string(c.text), c.url), c.want);
    }
}

TEST(Bytes, LowerHexOfExactLength) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(isLowerHex(id, 32));
    EXPECT_TRUE(isLowerHex(QString::fromStdString(id), 32));
    EXPECT_FALSE(isLowerHex(id, 64));
    EXPECT_FALSE(isLowerHex(QString::fromStdString(id).toUpper(), 32));
    EXPECT_FALSE(isLowerHex(QStringLiteral("0123456789abcdef0123456789abcdeg"), 32));
    EXPECT_FALSE(isLowerHex(std::string_view(""), 32));
    EXPECT_TRUE(isLowerHex(std::string_view(""), 0));
}

} // namespace
} // namespace stelvane
