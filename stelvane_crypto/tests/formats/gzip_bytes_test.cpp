/*
 * Checks gzipBytes and gunzipBytes against each other and against streams made by zlib. Generated
 * inputs go through both directions, then single bytes of a valid stream are changed to see that
 * each header or trailer check refuses it. A last test sends random account backups through
 * AccountCrypto's seal and open and compares the JSON. The random generators have fixed seeds, so
 * the byte patterns are the same on every run.
 */
#include "stelvane_crypto/gzip_bytes.h"

#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace stelvane;
using namespace stelvane::crypto;

namespace {

// gzip made by zlib itself, with every optional header field when asked.
QByteArray zlibGzip(const QByteArray &data, bool fullHeader, int level = 6) {
    // In zlib, 15 asks for the 32 KiB window and the added 16 for a gzip wrapper in place of the
    // zlib one.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header head{};
    // The extra field holds one subfield: the id XY, the length 2 in little-endian order, and then
    // "hi". The explicit 6 is needed because the zero byte would end a C string.
    QByteArray extra("XY\x02\x00hi", 6), name("backup.json"), comment("made by zlib");
    if (fullHeader) {
        // zlib keeps these pointers and reads them while deflate writes the header, so the arrays
        // must live until then. That is why they are declared outside the if.
        head.extra = reinterpret_cast<Bytef *>(extra.data());
        head.extra_len = uInt(extra.size());
        head.name = reinterpret_cast<Bytef *>(name.data());
        head.comment = reinterpret_cast<Bytef *>(comment.data());
        head.hcrc = 1;
        head.time = 1'765'000'000;
        head.os = 3;
        deflateSetHeader(&zs, &head);
    }
    // Asked for after the header is set, so the bound can include its fields. A single deflate
    // call with Z_FINISH must have room for everything, or it would not return Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 128, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Inputs of many lengths and shapes: runs, short repeats, text, noise.
std::vector<QByteArray> patterns() {
    std::vector<QByteArray> out;
    std::mt19937 rng(7);
    const QByteArray phrases[] = {"The account backup JSON ", "a", "ab", "{\"f\":[],\"c\":[]}", "\x00\xff"};
    for (const QByteArray &p : phrases)
        for (int times : {1, 2, 3, 5, 10, 31, 64, 100, 257, 1000, 4099})
            out.push_back(p.repeated(times));
    // Lengths 0, 7, 14 up to 595, so the empty input is covered too.
    for (int len = 0; len <= 600; len += 7) {
        QByteArray noise(len, Qt::Uninitialized), text(len, Qt::Uninitialized);
        for (int i = 0; i < len; ++i) {
            noise[i] = char(rng());
            // The string has 14 characters, so the index never reaches its closing zero.
            text[i] = "abcdefgh ,:\"{}"[rng() % 14];
        }
        out.push_back(noise);
        out.push_back(text);
    }
    // A stored deflate block holds at most 65535 bytes, so these lengths lie just at, above and
    // well beyond one block. Every third stretch of 97 bytes is noise, the others repeat, so hard
    // and easy data alternate within one input.
    for (int len : {65535, 65536, 65537, 300000}) {
        QByteArray mixed(len, Qt::Uninitialized);
        for (int i = 0; i < len; ++i)
            mixed[i] = (i / 97) % 3 == 0 ? char(rng()) : char('a' + i % 5);
        out.push_back(mixed);
    }
    return out;
}

} // namespace

TEST(GzipBytes, RoundTripsEveryPatternAndReadsZlibGzip) {
    int n = 0;
    for (const QByteArray &data : patterns()) {
        SCOPED_TRACE(::testing::Message() << "case " << n++ << ", " << data.size() << " bytes");
        for (int level : {1, 6, 9})
            ASSERT_EQ(gunzipBytes(gzipBytes(data, level)), data);
        ASSERT_EQ(gunzipBytes(zlibGzip(data, false)), data);
        ASSERT_EQ(gunzipBytes(zlibGzip(data, true, 9)), data);
    }
}

TEST(GzipBytes, HeaderFlagsAndChecksAreHonoured) {
    const QByteArray data = QByteArray("The account backup JSON ").repeated(10);
    const QByteArray full = zlibGzip(data, true);
    // The flags add up as 4 + 8 + 16 + 2 = 30, which is 0x1e. This makes sure that the zlib stream
    // really has every optional field before the reader is tried on it.
    ASSERT_EQ(uint8_t(full[3]), 0x1e); // extra, name, comment, header CRC
    ASSERT_EQ(gunzipBytes(full), data);

    // The header CRC covers the name: change one letter of it.
    QByteArray badHeader = full;
    const qsizetype at = badHeader.indexOf("backup.json");
    // indexOf gives -1 when the name is missing, and the write below would then be out of range.
    ASSERT_GT(at, 0);
    badHeader[at] = 'B';
    EXPECT_FALSE(gunzipBytes(badHeader));

    const QByteArray plain = gzipBytes(data);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Byte 2 is the method, where 8 means deflate, and byte 3 the flags. The last eight bytes are
    // the CRC and then the length, both little-endian. Setting the very last byte to 1 makes the
    // 240 bytes claim 240 + 16777216.
    QByteArray reserved = plain, badCrc = plain, badLength = plain, badMethod = plain;
    reserved[3] = char(0x20);
    badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 1);
    badLength[badLength.size() - 1] = char(1);
    badMethod[2] = 7;
    const Case bad[] = {
        {"reserved flag", reserved},
        {"trailer CRC", badCrc},
        {"trailer length", badLength},
        {"method", badMethod},
        {"cut short", plain.left(plain.size() - 1)},
        {"trailing bytes", plain + QByteArray("junk")},
        {"header only", plain.left(10)},
        {"empty", QByteArray()},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(gunzipBytes(c.bytes));
    }

    // The output bound holds for a small bomb.
    const QByteArray zeros(1 << 20, '\0');
    // The limit counts output bytes and is inclusive: 1000 refuses the 1048576 zeros, while a
    // limit of exactly that size lets them through.
    EXPECT_FALSE(gunzipBytes(gzipBytes(zeros), 1000));
    EXPECT_EQ(gunzipBytes(gzipBytes(zeros), 1 << 20), zeros);
}

TEST(GzipBytes, GeneratedBackupsSealAndOpenAgain) {
    std::mt19937 rng(13);
    // Makes 0 to maxLen characters. About one in four lies between U+00C0 and U+0187, which takes
    // two bytes in UTF-8, so character and byte counts differ.
    auto text = [&](int maxLen) {
        QString s;
        const int len = int(rng() % uint32_t(maxLen + 1));
        for (int i = 0; i < len; ++i)
            s += QChar(char16_t(rng() % 4 == 0 ? 0xC0 + rng() % 200 : 'a' + rng() % 26));
        return s;
    };
    const QStringList words = AccountCrypto::newWords();
    const QByteArray seed = AccountCrypto::seedOf(words);
    const QString address = QStringLiteral("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    for (int i = 0; i < 1000; ++i) {
        std::vector<Json> friends, circles;
        const int nf = int(rng() % 12), nc = int(rng() % 4);
        for (int f = 0; f < nf; ++f) {
            Json r = Json::object();
            r["id"] = QByteArray::number(rng(), 16).toStdString();
            r["name"] = text(24).toStdString();
            r["note"] = text(80).toStdString();
            friends.push_back(r);
        }
        for (int c = 0; c < nc; ++c) {
            Json r = Json::object();
            r["seed"] = QByteArray::number(rng(), 16).repeated(4).toStdString();
            circles.push_back(r);
        }
        // The first argument is i in hex, padded with zeros to 64 digits, so 255 ends in ff. The
        // time grows by one millisecond per record, so a format that dropped milliseconds would
        // fail the comparison.
        const AccountBackup b(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), words, QStringLiteral("seed"),
                              text(16), text(32), text(140), QString(), friends, circles,
                              QDateTime::fromMSecsSinceEpoch(1'765'000'000'000LL + i));
        const auto opened = AccountCrypto::openWithSeed(AccountCrypto::sealWithSeed(b, seed, address), seed, address);
        ASSERT_TRUE(opened) << "record " << i;
        ASSERT_EQ(opened->toJson(), b.toJson()) << "record " << i;
    }
}
