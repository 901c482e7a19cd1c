// The text attachment pill: its file names and its owner-only cache.

#include "quorvel_screens/conversation/pieces/text_attachment.h"

#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// Sets just the three fields the file name and the pill are worked out from. The others keep their
// defaults.
Attachment pillPart(qint64 id, const QString &type, std::optional<QString> name) {
    Attachment a;
    a.id = id;
    a.type = type;
    a.name = std::move(name);
    return a;
}

// The file name is made from a name that came with the message and from its type, so each case
// pairs the two.
TEST(TextFileNames, KindsAndSafeNames) {
    using text_attachment::textFileName;
    struct Case {
        QString type;
        std::optional<QString> name;
        QString file;
    };
    const Case cases[] = {
        {QStringLiteral("text/x-vcard"), std::nullopt, QStringLiteral("Contact card.vcf")},
        {QStringLiteral("text/vcard"), QStringLiteral("Ann"), QStringLiteral("Ann.vcf")},
        {QStringLiteral("application/pdf"), QStringLiteral("a/b/report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("application/pdf"), QStringLiteral("..\\..\\evil.pdf"), QStringLiteral("evil.pdf")},
        {QStringLiteral("TEXT/CALENDAR; charset=utf-8"), std::nullopt, QStringLiteral("Calendar invitation.ics")},
        {QStringLiteral("text/plain"), QStringLiteral("::**??"), QStringLiteral("Text file.txt")},
        {QStringLiteral("text/plain"), QStringLiteral(".."), QStringLiteral("Text file.txt")},
        {QStringLiteral("application/x-thing"), QStringLiteral("a\u0001b<>|"), QStringLiteral("ab.bin")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textFileName(pillPart(7, c.type, c.name)).toStdString(), c.file.toStdString()) << c.type.toStdString();
    // The type is matched without regard to case, outer spaces or what follows the semicolon.
    EXPECT_EQ(text_attachment::textFileKind(QStringLiteral(" Text/Calendar ;x")),
              (TextFileKind{QStringLiteral("ics"), QStringLiteral("Calendar invitation")}));
}

// Each test gets a temporary folder and a cache of its own. The cache is declared last because its
// initialiser calls folder(), which reads home.
class PillCacheTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Two levels below the temporary folder, and neither exists when a test starts.
    QString folder() const { return home.path() + QStringLiteral("/admin/quorvel-text-files"); }
    int fetches = 0;
    // These are 12 + 7 + 10 = 29 bytes, the length the first test comes back to at its end.
    std::optional<QByteArray> bytes = QByteArray("BEGIN:VCARD\nFN:Ann\nEND:VCARD\n");
    // Stands in for the download. It reads the bytes member at each call, so a test can change
    // what arrives next by assigning to it.
    TextFileCache cache{folder(), [this](qint64) -> QCoro::Task<std::optional<QByteArray>> {
                            ++fetches;
                            std::optional<QByteArray> given = bytes; // a member in co_return is moved from
                            co_return given;
                        }};
};

// Puts a file where the cache would keep its own, then asks for the part and checks the content,
// the permissions and the path.
TEST_F(PillCacheTest, APlantedFileIsNeverHandedOutAndCopiesAreOwnerOnly) {
    const Attachment part = pillPart(12, QStringLiteral("text/vcard"), QStringLiteral("Ann"));
    // Another message's part under the same id, or a plant, of the same length.
    const QString dir = folder() + QStringLiteral("/12-") + QString::number(bytes->size());
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile planted(dir + QStringLiteral("/Ann.vcf"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    // Filler of the same 29 bytes, so a comparison of sizes could not tell it from the real file.
    planted.write(QByteArray(bytes->size(), 'x'));
    planted.close();
    // Others may read and write this file, so the checks below would also notice if its
    // permissions were carried over.
    planted.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);

    const std::optional<QString> path = stelvane::testing::waitFor(cache.file(part));
    ASSERT_TRUE(path);
    QFile got(*path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), *bytes);
    const QFile::Permissions mode = QFile(*path).permissions(); // 0600
    // Masks the owner's bits, then those of the group and others, so that each half is compared by
    // itself.
    EXPECT_EQ(mode & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(int(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeOther)),
              0);
    // The folder is checked as well as the file, since open rights on it would let others list or
    // enter it.
    EXPECT_EQ(int(QFile(folder()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup)), 0);
    EXPECT_TRUE(path->startsWith(folder()));

    // The same part again: the same path and bytes; another length of the
    // same id gets a file of its own.
    EXPECT_EQ(stelvane::testing::waitFor(cache.file(part)), path);
    // This text is 12 + 6 + 10 + 3 = 31 bytes long. With the same id and a length other than 29,
    // it must get another path.
    bytes = QByteArray("BEGIN:VCARD\nFN:Bo\nEND:VCARD\n...");
    const std::optional<QString> other = stelvane::testing::waitFor(cache.file(part));
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *path);
    QFile first(*path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The first copy must still hold its 29 bytes after the second one was written.
    EXPECT_EQ(first.readAll().size(), 29);
}

// A fetch can come back empty in two ways, with no value or with a value of zero bytes. Both must
// end without a path, so nobody is handed an empty file.
TEST_F(PillCacheTest, NoBytesGivesNoFile) {
    bytes = std::nullopt;
    EXPECT_EQ(stelvane::testing::waitFor(cache.file(pillPart(3, QStringLiteral("text/plain"), {}))), std::nullopt);
    bytes = QByteArray();
    EXPECT_EQ(stelvane::testing::waitFor(cache.file(pillPart(3, QStringLiteral("text/plain"), {}))), std::nullopt);
}

TEST(PillOpen, KindsThatRunCodeAreOnlySaved) {
    // The type is the same for all four, so the refusal has to come from the ending of the name.
    // One of the endings has capitals in it.
    for (const char *name : {"run.exe", "app.desktop", "x.sh", "tool.AppImage"}) {
        TextAttachmentPill pill(pillPart(1, QStringLiteral("application/octet-stream"), QString::fromLatin1(name)), {});
        EXPECT_FALSE(pill.opens()) << name;
    }
    // The counterpart: a contact card opens even without a name of its own.
    TextAttachmentPill card(pillPart(1, QStringLiteral("text/vcard"), {}), {});
    EXPECT_TRUE(card.opens());
}

// Checks both lines, the accessible name and the object name for each combination of type and
// name.
TEST(PillWords, LinesAndLabelTellTheNameTheKindAndThePress) {
    struct Case {
        const char *type;
        std::optional<QString> name;
        const char *first;
        const char *second;
    };
    // If the first line already is the kind's name, the second has just the prompt. A name of its
    // own moves the kind to the second line, and an unknown type with a name leaves the kind out.
    // Spaces around a name are trimmed.
    const Case cases[] = {
        {"text/vcard", std::nullopt, "Contact card", "Tap to open or save"},
        {"text/vcard", QStringLiteral("  Ann  "), "Ann", "Contact card · Tap to open or save"},
        {"application/pdf", QStringLiteral("report.pdf"), "report.pdf", "PDF · Tap to open or save"},
        {"application/x-unknown", QStringLiteral("blob.dat"), "blob.dat", "Tap to open or save"},
    };
    for (const Case &c : cases) {
        TextAttachmentPill pill(pillPart(7, QString::fromLatin1(c.type), c.name), {});
        EXPECT_EQ(pill.firstLine(), QString::fromUtf8(c.first)) << c.type;
        EXPECT_EQ(pill.secondLine(), QString::fromUtf8(c.second)) << c.type;
        // The spoken label joins the first line to its own wording of the press, so it does not
        // follow the second line.
        EXPECT_EQ(pill.accessibleName(), QString::fromUtf8(c.first) + QStringLiteral(". Open, save or share"));
        EXPECT_EQ(pill.objectName(), QStringLiteral("text-file-7"));
    }
}

} // namespace
} // namespace quorvel::conversation
