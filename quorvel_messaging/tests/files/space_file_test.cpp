/*
 * Pins down how names, folder paths and whole file records are cleaned, refused, defaulted and
 * written. The name tests feed text through the cleaning functions and compare the exact result.
 * The record tests start from one valid JSON record, change fields in it and read it with
 * fromJson: some fields make it refuse the record, others only fall back to a default. The last
 * test closes the circle by writing a file with toJson and reading it back.
 */
#include "quorvel_messaging/files/space_file.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

TEST(SpaceFileNames, CleanNameTable) {
    struct Case {
        QString in;
        QString out;
    };
    // Three things happen to a name: characters that can't be shown are dropped, ones a path can't
    // hold become "_", and outer spaces and trailing dots go. What is left empty becomes "file". A
    // reserved device name is judged by the part before the first dot, so "lpt0.tar.gz" gets a "_"
    // in front while "CONSOLE.txt" doesn't. 250 characters are cut to 200.
    const std::vector<Case> cases{
        {QString(), QStringLiteral("file")},
        {QStringLiteral("..."), QStringLiteral("file")},
        {QStringLiteral(" ."), QStringLiteral("file")},
        {QString(QChar(0x07)), QStringLiteral("file")},
        {QStringLiteral("CON.txt"), QStringLiteral("_CON.txt")},
        {QStringLiteral("con"), QStringLiteral("_con")},
        {QStringLiteral("lpt0.tar.gz"), QStringLiteral("_lpt0.tar.gz")},
        {QStringLiteral("CONSOLE.txt"), QStringLiteral("CONSOLE.txt")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c")},
        {QStringLiteral("<a>|\"?*\\"), QStringLiteral("_a______")},
        {QStringLiteral("  note. . "), QStringLiteral("note")},
        {QStringLiteral("re\u200Bport\u0001.pdf"), QStringLiteral("report.pdf")},
        {QString(250, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpaceFile::cleanName(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();
}

// Each part between slashes is cleaned by itself and an empty one is dropped, not named "file": "
// a / . /b/ /c" leaves a, b and c. At most eight parts stay, so the "9" goes, and a part is cut to
// 80 characters. Nothing left, or JSON that is no text, gives nullopt.
TEST(SpaceFileNames, CleanFolderTable) {
    EXPECT_EQ(SpaceFile::cleanFolder(QStringLiteral(" a / . /b/ /c")), QStringLiteral("a/b/c"));
    EXPECT_EQ(SpaceFile::cleanFolder(QStringLiteral("1/2/3/4/5/6/7/8/9")), QStringLiteral("1/2/3/4/5/6/7/8"));
    EXPECT_EQ(SpaceFile::cleanFolder(QStringLiteral("///")), std::nullopt);
    EXPECT_EQ(SpaceFile::cleanFolder(Json(7)), std::nullopt);
    EXPECT_EQ(SpaceFile::cleanFolder(Json("x/y")), QStringLiteral("x/y"));
    EXPECT_EQ(SpaceFile::cleanFolder(QString(100, QLatin1Char('q'))), QString(80, QLatin1Char('q')));
    EXPECT_EQ(SpaceFile::cleanFolder(QStringLiteral("nul/a:b")), QStringLiteral("_nul/a_b"));
}

TEST(SpaceFileNames, FolderPaths) {
    EXPECT_EQ(SpaceFile::folderParent(QStringLiteral("a/b/c")), QStringLiteral("a/b"));
    EXPECT_EQ(SpaceFile::folderParent(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(SpaceFile::folderName(QStringLiteral("a/b/c")), QStringLiteral("c"));
    EXPECT_EQ(SpaceFile::folderName(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_TRUE(SpaceFile::folderNames(std::nullopt).isEmpty());
    EXPECT_TRUE(SpaceFile::folderNames(QString()).isEmpty());
    EXPECT_EQ(SpaceFile::folderLine(QStringLiteral("a/b/c")),
              (QStringList{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")}));
    // A folder counts as inside itself, and the match ends at a slash, so "ab" isn't in "a"
    // although it starts with it.
    EXPECT_TRUE(SpaceFile::inFolder(QStringLiteral("a/b"), QStringLiteral("a")));
    EXPECT_TRUE(SpaceFile::inFolder(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(SpaceFile::inFolder(QStringLiteral("ab"), QStringLiteral("a")));
    EXPECT_FALSE(SpaceFile::inFolder(std::nullopt, QStringLiteral("a")));
    EXPECT_EQ(SpaceFile::joinFolder(QStringLiteral("a"), QStringLiteral(" b ")), QStringLiteral("a/b"));
    // The new part is cleaned before joining: ".." comes to nothing, and with no parent either
    // there is no folder at all.
    EXPECT_EQ(SpaceFile::joinFolder(std::nullopt, QStringLiteral("..")), std::nullopt);
}

// A record that reads without complaint, built anew at each call so a test can spoil its own copy.
// It leaves out the optional fields, such as the piece size "c" and the time "at".
Json goodRecord() {
    return Json{{"id", std::string(32, 'a')},
                {"n", "photo.png"},
                {"z", 1500},
                {"h", std::string(64, 'b')},
                {"k", QByteArray(32, 'k').toBase64().toStdString()},
                {"p", QByteArray(8, 'p').toBase64().toStdString()}};
}

// One field is broken at a time, so a refusal can only come from that field. The sizes sit just
// past the edge: 1099511627777 is 2^40 + 1, and the next test reads 2^40 itself.
TEST(SpaceFileRecord, RefusesEachBrokenField) {
    struct Case {
        const char *what;
        const char *key;
        Json value;
    };
    const std::vector<Case> cases{
        {"31-digit id", "id", std::string(31, 'a')},
        {"upper-case id", "id", std::string(32, 'A')},
        {"31-byte key", "k", QByteArray(31, 'k').toBase64().toStdString()},
        {"key not base64", "k", "!!"},
        {"7-byte prefix", "p", QByteArray(7, 'p').toBase64().toStdString()},
        {"name no text", "n", 5},
        {"size past 2^40", "z", 1099511627777LL},
        {"negative size", "z", -1},
        {"size no number", "z", "12"},
        {"size past any integer", "z", 1e300},
        {"piece of 3000", "c", 3000},
        {"piece of 8 MiB", "c", 8388608},
        {"piece of 2048", "c", 2048},
        {"short sha", "h", std::string(63, 'b')},
        {"upper-case sha", "h", std::string(64, 'B')},
    };
    // Without this check the refusals below would prove nothing, as the base record might be
    // refused for another reason.
    ASSERT_TRUE(SpaceFile::fromJson(goodRecord(), QStringLiteral("bob")));
    for (const Case &c : cases) {
        Json v = goodRecord();
        v[c.key] = c.value;
        EXPECT_FALSE(SpaceFile::fromJson(v, QStringLiteral("bob"))) << c.what;
    }
    EXPECT_FALSE(SpaceFile::fromJson(Json::array(), QStringLiteral("bob")));
    Json noSize = goodRecord();
    noSize.erase("z");
    EXPECT_FALSE(SpaceFile::fromJson(noSize, QStringLiteral("bob")));
}

// Fields the file can do without never cost the record: a thumbnail one byte over 18432 is
// dropped, width 20000 becomes 0, height 300.7 becomes 300, a hash that is a number becomes empty,
// and a missing type is taken from the ending of photo.png.
TEST(SpaceFileRecord, KeepsAndDefaultsLooseFields) {
    Json v = goodRecord();
    v["z"] = 1099511627776LL;
    v["c"] = 4194304;
    v["th"] = QByteArray(18433, 't').toBase64().toStdString();
    v["w"] = 20000;
    v["ht"] = 300.7;
    v["h"] = 12;
    v["m"] = 3;
    v["d"] = " x / y ";
    const auto f = SpaceFile::fromJson(v, QStringLiteral("bob"), 77, true);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size, 1099511627776LL);
    EXPECT_EQ(f->pieceSize, 4194304);
    EXPECT_FALSE(f->thumb);
    EXPECT_EQ(f->width, 0);
    EXPECT_EQ(f->height, 300);
    EXPECT_EQ(f->sha256, QString());
    EXPECT_EQ(f->mime, QStringLiteral("image/png"));
    EXPECT_EQ(f->folder, QStringLiteral("x/y"));
    EXPECT_EQ(f->at, 77);
    EXPECT_TRUE(f->verified);
    EXPECT_EQ(f->by, QStringLiteral("bob"));

    v["th"] = QByteArray(18432, 't').toBase64().toStdString();
    // A time in the record wins over the fallback of 77 passed in; with neither, the last check
    // here expects 0.
    v["at"] = 5;
    const auto kept = SpaceFile::fromJson(v, QStringLiteral("bob"), 77);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->thumb->size(), 18432);
    EXPECT_EQ(kept->at, 5);
    EXPECT_EQ(SpaceFile::fromJson(goodRecord(), QStringLiteral("bob"))->at, 0);

    // Numbers past any 64-bit integer read as no number.
    v["at"] = 1e300;
    v["w"] = -1e300;
    const auto huge = SpaceFile::fromJson(v, QStringLiteral("bob"), 77);
    ASSERT_TRUE(huge);
    // The fallback covers only a missing time: "at" is present here but unreadable, so the result
    // is 0 and not 77.
    EXPECT_EQ(huge->at, 0);
    EXPECT_EQ(huge->width, 0);
}

TEST(SpaceFileRecord, WritesInKeyOrderAndReadsBack) {
    auto f = *SpaceFile::fromJson(goodRecord(), QStringLiteral("bob"), 9, true);
    const Json plain = f.toJson();
    std::vector<std::string> keys;
    for (auto it = plain.begin(); it != plain.end(); ++it)
        keys.push_back(it.key());
    // The order of the keys is part of the format. "c" is missing because the default piece size
    // of 262144 isn't written, and reading supplies it again; folder, thumbnail and measures
    // appear only once set.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "n", "z", "m", "h", "k", "p", "u", "at"}));
    EXPECT_EQ(SpaceFile::fromJson(plain, QStringLiteral("bob"))->pieceSize, 262144);

    f.pieceSize = 65536;
    f.folder = QStringLiteral("a/b");
    f.thumb = QByteArray("png");
    f.width = 10;
    f.height = 20;
    f.sha256.clear();
    const Json full = f.toJson();
    keys.clear();
    for (auto it = full.begin(); it != full.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "n", "z", "m", "h", "k", "p", "c", "u", "at", "d", "th", "w",
                                              "ht"}));
    EXPECT_EQ(full["h"], "");
    // The verified flag isn't among the written keys, so it has to be passed in again for the two
    // files to compare equal.
    EXPECT_EQ(SpaceFile::fromJson(full, f.by, std::nullopt, true), f);
}

} // namespace
} // namespace quorvel
