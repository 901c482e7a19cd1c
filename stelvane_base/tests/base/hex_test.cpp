#include "stelvane_base/hex.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <QString>

#include <random>
#include <string>

namespace stelvane {
namespace {

// OpenSSL's reading of one digit: its value, or -1.
int opensslDigit(char16_t c) { return c < 0x100 ? OPENSSL_hexchar2int(static_cast<unsigned char>(c)) : -1; }

// Every UTF-16 code unit and every byte, high and low in a pair, is taken or
// refused as OpenSSL reads hex; "A" to "F" are refused where only lower case
// counts.
TEST(Hex, EveryCodeUnitAndByteReadsAsOpenSslReadsIt) {
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t c = char16_t(u);
        const int want = opensslDigit(c);
        const bool capital = c >= u'A' && c <= u'F';
        const char16_t high[2] = {c, u'0'}, low[2] = {u'0', c};
        for (const HexLetters letters : {HexLetters::AnyCase, HexLetters::LowerOnly}) {
            const bool taken = want >= 0 && !(capital && letters == HexLetters::LowerOnly);
            const auto h = decodeHex(QStringView(high, 2), letters), l = decodeHex(QStringView(low, 2), letters);
            ASSERT_EQ(h.has_value(), taken) << u;
            ASSERT_EQ(l.has_value(), taken) << u;
            if (taken) {
                ASSERT_EQ(*h, QByteArray(1, char(want << 4))) << u;
                ASSERT_EQ(*l, QByteArray(1, char(want))) << u;
            }
            if (u < 0x100) {
                const char bytes[2] = {char(u), '0'};
                const auto b = decodeHex(QByteArrayView(bytes, 2), letters);
                ASSERT_EQ(b.has_value(), taken) << u;
                if (taken) {
                    ASSERT_EQ(*b, QByteArray(1, char(want << 4))) << u;
                }
            }
        }
    }
}

// Random texts of every length up to 80, mostly digits of either case with
// now and then another character, against OpenSSL's whole-text reading. An
// odd last digit is checked but not decoded.
TEST(Hex, RandomTextsReadAsOpenSslReadsThem) {
    static const char kDigits[] = "0123456789abcdefABCDEF";
    static const char kOthers[] = "gG:/@` \n\x7f\x80\xff-xz";
    std::mt19937 random(20270103);
    for (int round = 0; round < 20000; ++round) {
        const int length = int(random() % 81);
        std::string text;
        for (int i = 0; i < length; ++i)
            text += random() % 40 == 0 ? kOthers[random() % (sizeof kOthers - 1)] : kDigits[random() % 22];
        const std::string even = text.substr(0, text.size() & ~size_t(1));
        bool valid = true;
        QByteArray expected;
        if (!even.empty()) {
            size_t n = 0;
            unsigned char out[40];
            valid = OPENSSL_hexstr2buf_ex(out, sizeof out, &n, even.c_str(), '\0') == 1;
            expected = QByteArray(reinterpret_cast<const char *>(out), qsizetype(n));
        }
        if (text.size() % 2 != 0)
            valid = valid && OPENSSL_hexchar2int(static_cast<unsigned char>(text.back())) >= 0;
        const QByteArrayView bytes(text.data(), qsizetype(text.size()));
        const auto fromBytes = decodeHex(bytes);
        const auto fromText = decodeHex(QString::fromLatin1(bytes));
        ASSERT_EQ(fromBytes.has_value(), valid) << text;
        ASSERT_EQ(fromText.has_value(), valid) << text;
        if (valid) {
            ASSERT_EQ(*fromBytes, expected) << text;
            ASSERT_EQ(*fromText, expected) << text;
        }
        const bool lower = valid && text.find_first_of("ABCDEF") == std::string::npos;
        ASSERT_EQ(decodeHex(bytes, HexLetters::LowerOnly).has_value(), lower) << text;
    }
}

TEST(Hex, EmptyAndOddTexts) {
    EXPECT_EQ(decodeHex(QStringView()), QByteArray());
    EXPECT_EQ(decodeHex(QStringView(u"a")), QByteArray());
    EXPECT_EQ(decodeHex(QStringView(u"abc")), QByteArray("\xab", 1));
    EXPECT_FALSE(decodeHex(QStringView(u"abg")));
    EXPECT_FALSE(decodeHex(QStringView(u"g")));
    EXPECT_EQ(decodeHex(QByteArrayView("00ff10")), QByteArray("\x00\xff\x10", 3));
}

} // namespace
} // namespace stelvane
