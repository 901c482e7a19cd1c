// Chat exports: the Markdown and JSON texts, file names, and the zip as
// Debian's unzip sees it.

#include "quorvel_messaging/chat_helpers/export_chat.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::export_chat {
namespace {

// Checks chat exports from the message list to the bytes on disk, with the clock held at
// 2026-03-07 09:05 so that whole texts and file names can be compared. chatMarkdown and chatJson
// turn the same messages into text and ask a Link for the path of an attachment. writeExportZip
// packs the attachments and has the text built with a Link that knows their packed names; unzip
// then reads the result back. The tests delete the export folders themselves, since these stay
// after the call.
QDateTime at(int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)); }

// at() builds local times, and so are the expected texts, so the tests hold in whatever time zone
// they run. The rig must exist before an export function is called, or the date would be the real
// one.
struct ExportRig {
    stelvane::FakeClock clock{at(7, 9, 5).toMSecsSinceEpoch()};
};

TEST(ChatExport, MarkdownOfNoMessagesAndTheJsonsEmptyList) {
    ExportRig r;
    // Without messages the text ends after the header line: no day heading follows.
    EXPECT_EQ(chatMarkdown(QStringLiteral("Ana"), {}).toStdString(),
              "# Ana\n\nExported from Stelvane on 2026-03-07 at 09:05 · 0 messages\n");
    const auto doc = stelvane::parseJson(chatJson(QStringLiteral("Ana"), {}).toUtf8());
    ASSERT_TRUE(doc);
    // Compares the whole dump, so the order of the keys and the zoneless time with milliseconds
    // are part of the format too.
    EXPECT_EQ(doc->dump(), R"({"app":"Stelvane","format":1,"title":"Ana","exported":"2026-03-07T09:05:00.000","messages":[]})");
}

TEST(ChatExport, MarkdownOrdersEscapesBreaksAndLinks) {
    ExportRig r;
    QList<ExportMessage> messages;
    // Given newest first; the two at 23:59 keep their order.
    messages.append({at(8, 0, 1), false, {QStringLiteral("my photo.jpg"), QStringLiteral("a_b.txt")}, std::nullopt,
                     QStringLiteral("  one\ntwo\n"), QStringLiteral("a_b")});
    // Shares its minute with the next message, so sorting by time must be stable for Bo to stay
    // ahead of [Cy].
    messages.append({at(7, 23, 59), true, {}, QStringLiteral("Replying to Bo:\nfirst"), QStringLiteral("second"),
                     QStringLiteral("Bo")});
    messages.append({at(7, 23, 59), false, {}, std::nullopt, QStringLiteral("third *as is*"), QStringLiteral("[Cy]")});
    // The line is the message's index in the list as given, not after sorting: 0 is the message of
    // 00:01, which is printed last and still gets its link.
    const Link link = [](int line, int file) -> std::optional<QString> {
        if (line == 0 && file == 0)
            return QStringLiteral("files/my photo.jpg");
        return std::nullopt;
    };
    const QString md = chatMarkdown(QStringLiteral("Ana and Bo"), messages, link, QStringLiteral("Phone"));
    // Names are escaped (a\_b) but message text is not (*as is*). The reply's line break becomes a
    // space to keep the quote on one line. The text "  one\ntwo\n" is trimmed, and its inner break
    // gets two spaces before it, which Markdown needs for a line break. A file without a link is
    // listed by its escaped name alone.
    EXPECT_EQ(md.toStdString(),
              "# Ana and Bo\n\n"
              "Exported from Stelvane on 2026-03-07 at 09:05 · Phone · 3 messages\n"
              "\n## 2026-03-07\n"
              "\n**Bo** 23:59 (edited)\n> Replying to Bo: first\nsecond\n"
              "\n**\\[Cy\\]** 23:59\nthird *as is*\n"
              "\n## 2026-03-08\n"
              "\n**a\\_b** 00:01\none  \ntwo\n"
              "- 📎 [my photo.jpg](files/my%20photo.jpg)\n"
              "- 📎 a\\_b.txt\n");

    const auto doc = stelvane::parseJson(chatJson(QStringLiteral("Ana and Bo"), messages, link).toUtf8());
    ASSERT_TRUE(doc);
    const auto &list = (*doc)["messages"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["who"], "Bo");
    EXPECT_EQ(list[0]["edited"], true);
    // JSON keeps values raw where Markdown reshapes them: the reply's line break, the unescaped
    // a_b and the spaces around the text all survive.
    EXPECT_EQ(list[0]["replyTo"], "Replying to Bo:\nfirst");
    EXPECT_EQ(list[2]["who"], "a_b");
    EXPECT_EQ(list[2]["text"], "  one\ntwo\n");
    EXPECT_EQ(list[2]["at"], "2026-03-08T00:01:00.000");
    // The path has a plain space, not the %20 of the Markdown link, and a file without a link has
    // no path key.
    EXPECT_EQ(list[2]["files"].dump(), R"([{"name":"my photo.jpg","path":"files/my photo.jpg"},{"name":"a_b.txt"}])");
    // An unedited message or one without files leaves the key out; readers must not expect false
    // or an empty list.
    EXPECT_FALSE(list[1].contains("edited"));
    EXPECT_FALSE(list[1].contains("files"));
}

TEST(ChatExport, FileNames) {
    ExportRig r;
    // A title of nothing but unusable characters falls back to Conversation. The last title has 62
    // characters; cutting it leaves a space at the end, which goes as well, so 59 x's remain
    // before the date.
    const std::pair<QString, QString> titles[] = {
        {QStringLiteral("Ana and Bo"), QStringLiteral("Ana and Bo 2026-03-07.md")},
        {QStringLiteral("/ : *"), QStringLiteral("Conversation 2026-03-07.md")},
        {QStringLiteral("a\tb?c"), QStringLiteral("a b c 2026-03-07.md")},
        {QString(59, u'x') + QStringLiteral(" yz"), QString(59, u'x') + QStringLiteral(" 2026-03-07.md")},
    };
    for (const auto &[title, name] : titles)
        EXPECT_EQ(exportName(title, QStringLiteral("md")).toStdString(), name.toStdString());

    // Shared by all the rows below, so their order matters: each name is judged against those
    // already handed out.
    QSet<QString> taken;
    // Names are compared without regard to case, so Photo.JPG clashes with photo.jpg and gets (2),
    // and the next photo.jpg gets (3). The number goes before the extension, but the leading dot
    // of .env starts no extension, so its number goes at the end.
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")}, {QStringLiteral("Photo.JPG"), QStringLiteral("Photo (2).JPG")},
        {QStringLiteral("photo.jpg"), QStringLiteral("photo (3).jpg")}, {QStringLiteral(".env"), QStringLiteral(".env")},
        {QStringLiteral(".env"), QStringLiteral(".env (2)")},           {QStringLiteral("notes"), QStringLiteral("notes")},
        {QStringLiteral("notes"), QStringLiteral("notes (2)")},         {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("a/b"), QStringLiteral("a b")},
    };
    for (const auto &[given, unique] : files)
        EXPECT_EQ(exportFileName(given, taken).toStdString(), unique.toStdString());
}

// -Z1 prints one entry name per line in archive order. If unzip cannot be started the output is
// empty, and the comparison fails.
QString unzipList(const QString &zip) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// -p writes the entry's bytes and nothing else. unzip reads the entry as a pattern, so a name with
// * or [ would not be taken literally.
QByteArray unzipOne(const QString &zip, const QString &entry) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

TEST(ChatExport, TheZipPacksFilesWithinTheLimitAndLinksThem) {
    ExportRig r;
    QTemporaryDir dir;
    const QString onDisk = dir.filePath("photo-on-disk.jpg");
    {
        // The inner block closes the file, and so flushes it, before the export reads it.
        QFile f(onDisk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'j'));
    }
    QList<ExportMessage> messages;
    messages.append({at(7, 8, 0), false,
                     {QStringLiteral("my photo.jpg"), QStringLiteral("My Photo.JPG"), QStringLiteral("huge.bin"),
                      QStringLiteral("gone.txt")},
                     std::nullopt, QStringLiteral("look"), QStringLiteral("Ana")});
    bool hugeRead = false;
    std::vector<ExportFile> files;
    // A reader may give a path on disk, as here, or the bytes themselves, as the next one does;
    // the zip has to take both.
    files.push_back({0, 0, QStringLiteral("my photo.jpg"), 5000, [onDisk]() -> QCoro::Task<ReadFile> {
                         co_return ReadFile(onDisk);
                     }});
    files.push_back({0, 1, QStringLiteral("My Photo.JPG"), 3, []() -> QCoro::Task<ReadFile> {
                         co_return ReadFile(QByteArray("abc"));
                     }});
    // Its stated size alone passes 1 GiB: never read.
    files.push_back({0, 2, QStringLiteral("huge.bin"), 1073741825, [&hugeRead]() -> QCoro::Task<ReadFile> {
                         hugeRead = true;
                         co_return ReadFile(QByteArray("x"));
                     }});
    files.push_back({0, 3, QStringLiteral("gone.txt"), 10, []() -> QCoro::Task<ReadFile> {
                         throw std::runtime_error("not on the relay");
                         // Never reached, but co_return makes the lambda a coroutine: the
                         // exception then comes out where the task is awaited, not from the call
                         // of the lambda.
                         co_return ReadFile(QByteArray());
                     }});
    const QString textName = exportName(QStringLiteral("Ana"), QStringLiteral("md"));
    const ZipResult result = stelvane::testing::waitFor(
        writeExportZip(exportName(QStringLiteral("Ana"), QStringLiteral("zip")), textName, files,
                       [&](const Link &link) { return chatMarkdown(QStringLiteral("Ana"), messages, link); }));
    EXPECT_FALSE(hugeRead);
    EXPECT_EQ(result.packed, 2);
    // The two files that were not packed, one too large and one whose reader failed. Neither stops
    // the export.
    EXPECT_EQ(result.named, 2);
    EXPECT_TRUE(QFileInfo(result.path).dir().dirName().startsWith(QStringLiteral("quorvel-export")));
    EXPECT_EQ(QFileInfo(result.path).fileName(), QStringLiteral("Ana 2026-03-07.zip"));
    // The text comes last, because its links need the names the files got while being packed.
    EXPECT_EQ(unzipList(result.path).toStdString(), "files/my photo.jpg\nfiles/My Photo (2).JPG\nAna 2026-03-07.md\n");
    EXPECT_EQ(unzipOne(result.path, QStringLiteral("files/my photo.jpg")), QByteArray(5000, 'j'));
    const QString md = QString::fromUtf8(unzipOne(result.path, textName));
    EXPECT_TRUE(md.contains(QStringLiteral("- 📎 [my photo.jpg](files/my%20photo.jpg)\n"))) << md.toStdString();
    // The label keeps the name from the message while the target is the packed, numbered name.
    // Spaces are encoded, parentheses are not.
    EXPECT_TRUE(md.contains(QStringLiteral("- 📎 [My Photo.JPG](files/My%20Photo%20(2).JPG)\n"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("- 📎 huge.bin\n- 📎 gone.txt\n"))) << md.toStdString();
    QDir(QFileInfo(result.path).path()).removeRecursively();

    // The JSON variant parses out of its zip.
    const ZipResult json = stelvane::testing::waitFor(
        writeExportZip(QStringLiteral("a.zip"), QStringLiteral("a.json"), {files[1]},
                       [&](const Link &link) { return chatJson(QStringLiteral("Ana"), messages, link); }));
    const auto doc = stelvane::parseJson(unzipOne(json.path, QStringLiteral("a.json")));
    ASSERT_TRUE(doc);
    // Packed alone, the file meets no other name and keeps its own. Its file index 1, not its
    // place in the vector, decides which attachment gets the path.
    EXPECT_EQ((*doc)["messages"][0]["files"][1]["path"], "files/My Photo.JPG");
    QDir(QFileInfo(json.path).path()).removeRecursively();
}

TEST(ChatExport, OneTextFileInItsOwnFolder) {
    ExportRig r;
    const QString path = stelvane::testing::waitFor(writeExport(QStringLiteral("héllo"), QStringLiteral("Ana.md")));
    EXPECT_TRUE(QFileInfo(path).dir().dirName().startsWith(QStringLiteral("quorvel-export")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares bytes: the text must be written as UTF-8, where é takes two.
    EXPECT_EQ(f.readAll(), QStringLiteral("héllo").toUtf8());
    QDir(QFileInfo(path).path()).removeRecursively();
}

TEST(ChatExport, ASpacesMessages) {
    HangoutMessage poll;
    poll.from = QStringLiteral("bo-id");
    poll.text = QStringLiteral("Lunch?");
    poll.poll = PollSpec{{QStringLiteral("yes"), QStringLiteral("no")}, false};
    poll.at = at(7, 12, 0).toMSecsSinceEpoch();
    // Has neither text nor name, so the line must get its words from the sticker and its sender
    // from the id.
    HangoutMessage sticker;
    sticker.from = QStringLiteral("me-id");
    sticker.sticker = QStringLiteral("cat");
    HangoutMessage reply;
    reply.from = QStringLiteral("cy-id");
    reply.name = QStringLiteral("Cy");
    reply.text = QStringLiteral("sure");
    reply.reply = SpaceReply{QStringLiteral("1"), QStringLiteral("bo-id"), QStringLiteral("Bo"), QStringLiteral("Lunch?")};
    reply.thread = QStringLiteral("1");
    reply.edited = 5;
    // The second argument is the user's own id, shown as You. The lookup gives an empty string for
    // ids it does not know.
    const auto lines = spaceLines({poll, sticker, reply}, QStringLiteral("me-id"),
                                  [](const QString &id) { return id == u"bo-id" ? QStringLiteral("Bo") : QString(); });
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, QStringLiteral("📊 Lunch?"));
    EXPECT_EQ(lines[0].who, QStringLiteral("Bo"));
    EXPECT_EQ(lines[0].at, at(7, 12, 0));
    EXPECT_EQ(lines[1].who, QStringLiteral("You"));
    EXPECT_EQ(lines[1].text, QStringLiteral("Sticker"));
    // The message has both a reply and a thread, and the thread decides the wording of the quote.
    EXPECT_EQ(lines[2].replyTo, QStringLiteral("In the thread on Bo: Lunch?"));
    EXPECT_TRUE(lines[2].edited);
    EXPECT_FALSE(lines[0].edited);
}

} // namespace
} // namespace quorvel::export_chat
