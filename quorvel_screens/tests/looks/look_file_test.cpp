/*
 * Tests the JSON text that carries a theme, with optional CSS, between people. LookFile::write and
 * read are checked against each other and against exact text; read returns a pair, in which either
 * the file is set or the second part holds the sentence to show. Flaws that can be left out, such
 * as an unknown font or overlong CSS, come in with notes instead of a refusal. File names and
 * reading the bytes from disk are tested apart.
 */
#include "quorvel_messaging/looks/look_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Dereferenced without a check, so the code has to stay one that decode accepts.
CustomTheme seaLook() { return *CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ")); }

QString lookText(const QString &colours, const QString &rest = {}) {
    // The two-argument arg fills both places in one pass, so a percent sign inside the colours
    // isn't taken for a place. What is given as rest must bring its own leading comma.
    return QStringLiteral(R"({"quorvellook": 1, "name": "Sea", "dark": false, "colours": {%1}%2})").arg(colours, rest);
}

// Mixed letter case on purpose: reading accepts #F4f1EA. The refusal cases replace #16181D in this
// text, so that spelling has to stay.
const QString kColours =
    QStringLiteral(R"("background": "#ffffff", "surface": "#F4f1EA", "text": "#16181D", "accent": "#0C7F7A")");

TEST(LookFileText, WritesKeysInOrderAndReadsBack) {
    const QString text = LookFile::write(seaLook(), QString());
    // The keys stand in a chosen order, where a QJsonObject would sort them by name.
    EXPECT_EQ(text.toStdString(), R"({
  "quorvellook": 1,
  "name": "Sea",
  "dark": false,
  "colours": {
    "background": "#FFFFFF",
    "surface": "#F4F1EA",
    "text": "#16181D",
    "accent": "#0C7F7A"
  }
})");
    const auto [file, why] = LookFile::read(text);
    ASSERT_TRUE(file) << why.toStdString();
    EXPECT_EQ(file->theme, seaLook());
    EXPECT_FALSE(file->css);
    EXPECT_TRUE(LookFile::write(seaLook(), ":root { --x: 1 }").contains("\"css\": \":root { --x: 1 }\""));
    // Blank CSS leaves the key out altogether, and reading treats a blank value as none too.
    EXPECT_FALSE(LookFile::write(seaLook(), "   ").contains("css"));
}

TEST(LookFileText, RefusalsWithTheirSentences) {
    // The version is judged before the rest: 2 with nothing else asks for an update, and so does
    // 18446744073709551615, which is beyond a signed 64-bit number. A version given as text is no
    // look at all. Leaving out "dark" counts as missing parts, and colours need the # and all six
    // digits.
    const struct {
        QString text;
        const char *why;
    } cases[] = {
        {QStringLiteral("\xFF not json"), "That file isn't a look"},
        {QStringLiteral("[1]"), "That file isn't a look"},
        {QStringLiteral(R"({"quorvellook": "1", "name": "Sea", "dark": false, "colours": {}})"), "That file isn't a look"},
        {QStringLiteral(R"({"quorvellook": 2})"), "That look was made by a newer version of the app. Update to take it in."},
        {QStringLiteral(R"({"quorvellook": 18446744073709551615})"),
         "That look was made by a newer version of the app. Update to take it in."},
        {QStringLiteral(R"({"quorvellook": 1, "name": "Sea", "colours": {}})"), "That look is missing its name or colours"},
        {lookText(QStringLiteral(R"("background": "#fff", "surface": "#F4F1EA", "text": "#16181D", "accent": "#0C7F7A")")),
         "A colour in that look isn't written as #RRGGBB"},
        {lookText(QStringLiteral(R"("background": "ffffff", "surface": "#F4F1EA", "text": "#16181D", "accent": "#0C7F7A")")),
         "A colour in that look isn't written as #RRGGBB"},
        {lookText(kColours).replace("\"Sea\"", "\"   \""), "That look has no name"},
        {lookText(kColours).replace("\"Sea\"", "\"S\\u0007a\""), "That look's name can't be shown"},
        {lookText(kColours).replace("#16181D", "#EEEEEE"), "The words can't be read on the background"},
        {QString(100, u'[') + QString(100, u']'), "That file isn't a look"},
    };
    for (const auto &c : cases) {
        const auto [file, why] = LookFile::read(c.text);
        EXPECT_FALSE(file) << c.text.toStdString();
        EXPECT_EQ(why.toStdString(), c.why) << c.text.toStdString();
    }
}

TEST(LookFileText, UnknownFontAndLongCssComeInWithNotes) {
    // The x in front keeps the text from counting as blank; with the 20000 spaces behind it, it is
    // one character over the limit.
    const QString css = QString(20001, u' ').replace(0, 1, u'x');
    const auto [file, why] = LookFile::read(
        lookText(kColours, QStringLiteral(R"(, "font": "comic", "css": "%1")").arg(css)));
    ASSERT_TRUE(file) << why.toStdString();
    EXPECT_FALSE(file->theme.font);
    ASSERT_TRUE(file->css);
    EXPECT_EQ(file->css->size(), 20000);
    EXPECT_EQ(file->notes.join(" | ").toStdString(),
              "Its font isn't one this version has, so it is drawn in the app's own. | Only the first 20000 "
              "characters of its CSS are kept.");
    const auto [blank, _] = LookFile::read(lookText(kColours, QStringLiteral(R"(, "css": "   ")")));
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->css);
}

TEST(LookFileText, FileNames) {
    // A run of characters that can't stay becomes one space, and the ends are trimmed: "Deep / Sea
    // # 2" gives "Deep Sea 2". Underscores and hyphens stay, and a name with nothing left gets "My
    // look".
    const struct {
        const char *name;
        const char *file;
    } cases[] = {{"Sea", "Sea.stelvanelook"}, {"Deep / Sea # 2", "Deep Sea 2.stelvanelook"},
                 {"???", "My look.stelvanelook"}, {"  Tea_time-3 ", "Tea_time-3.stelvanelook"}};
    for (const auto &c : cases) {
        CustomTheme t = seaLook();
        t.name = QString::fromUtf8(c.name);
        EXPECT_EQ(LookFile::fileName(t).toStdString(), c.file);
    }
}

TEST(LookFileText, ReadsUpTo84096BytesAndReplacesBadUtf8) {
    QTemporaryDir dir;
    // Files are named by their size, so contents of different lengths don't overwrite each other.
    // The QFile closes on return, which puts the bytes on disk before they are read.
    const auto fileOf = [&](const QByteArray &bytes) {
        const QString path = dir.filePath(QString::number(bytes.size()));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    EXPECT_TRUE(readLookText(fileOf(QByteArray(84096, ' '))));
    // One byte too many gives an empty result, whereas the missing file below throws.
    EXPECT_FALSE(readLookText(fileOf(QByteArray(84097, ' '))));
    // The literal is split because b is a hex digit and would otherwise join the \xFF escape.
    const auto bad = readLookText(fileOf("a\xFF" "b"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->size(), 3);
    EXPECT_EQ(bad->at(1), QChar(0xFFFD));
    EXPECT_THROW(readLookText(dir.filePath("missing")), std::exception);
}

} // namespace
} // namespace quorvel
