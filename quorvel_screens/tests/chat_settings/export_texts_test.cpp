// Exporting a phone-link conversation: the whole chat read back in pages,
// the lines and names, the choices, and the files that land in Downloads.

#include "quorvel_screens/chat_settings/export_texts.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "stelvane_base/testing/wait.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace quorvel::chat_settings {
namespace {

using stelvane::testing::waitFor;

// The members are built from top to bottom and lean on one another: the store opens the folder's
// files, and the link is given the store, so their order must stay. Destruction runs the other
// way, the link first and the folder last.
struct ExportPhone {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> store = StandaloneCalls::on(folder.files());
    Sms phone{store};
    ExportPhone() {
        waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
    // Sends messages in from one address, numbered from 1, and returns their thread. Time and id
    // both follow the number: the third from @ann is stamped 3000 and has the id "@ann-3", so the
    // order is fixed and the ids differ.
    qint64 chat(const QString &from, int messages) {
        for (int i = 1; i <= messages; ++i)
            waitFor(phone.netTextIn(from, QStringLiteral("message %1").arg(i), 1000LL * i,
                                    QStringLiteral("%1-%2").arg(from).arg(i)));
        return waitFor(phone.threadFor({from}));
    }
};

// A chat longer than one page was cut at the page's size.
TEST(ExportTexts, TheWholeChatIsReadPageByPageOldestFirst) {
    ExportPhone p;
    const qint64 thread = p.chat(QStringLiteral("@ann"), 5);
    // In pages of 2 the five messages end on a short page of one; a page of 5 is filled exactly,
    // so the end has to be found without a short page; 20000 takes the chat in one go.
    for (int page : {2, 5, 20000}) {
        const QList<Message> got = waitFor(readWholeChat(&p.phone, thread, page));
        ASSERT_EQ(got.size(), 5) << page;
        EXPECT_EQ(got.first().body, QStringLiteral("message 1"));
        EXPECT_EQ(got.last().body, QStringLiteral("message 5"));
    }
}

TEST(ExportTexts, LinesNamesAndChoices) {
    Message in;
    in.address = QStringLiteral("+15550100");
    in.body = QStringLiteral("hi");
    in.parts = {Attachment{7, QStringLiteral("text/plain; charset=utf-8"), std::nullopt},
                Attachment{8, QStringLiteral("image/jpeg"), QStringLiteral("cat.jpg")}};
    // Both copies start out with the two parts and then drop them, so the two files expected below
    // come from the first message alone.
    Message notice = in;
    notice.notice = QStringLiteral("Ann changed the name");
    notice.parts.clear();
    Message out = in;
    out.outgoing = true;
    out.parts.clear();
    const QList<Person> one = {Person{QStringLiteral("+15550199"), QStringLiteral("Ann"), {}, {}}};
    const TextsExport e = textsExport(QStringLiteral("Ann"), {in, notice, out}, one, nullptr);
    ASSERT_EQ(e.lines.size(), 2);
    EXPECT_EQ(e.lines[0].who, QStringLiteral("Ann")); // the one person, whatever the address
    EXPECT_EQ(e.lines[1].who, QStringLiteral("You"));
    ASSERT_EQ(e.files.size(), 2u);
    // A part without a file name is called after its id and the subtype of its content type, cut
    // before the semicolon: 7 and "text/plain; charset=utf-8" give "attachment 7.plain".
    EXPECT_EQ(e.files[0].name, QStringLiteral("attachment 7.plain"));
    EXPECT_EQ(e.files[1].name, QStringLiteral("cat.jpg"));
    // The file's line is an index into the exported lines, and its file number is the place among
    // that line's own parts.
    EXPECT_EQ(e.files[1].line, 0);
    EXPECT_EQ(e.files[1].file, 1);
    const QList<Person> two = {one.first(), Person{QStringLiteral("+15550111"), QStringLiteral("Bo"), {}, {}}};
    // With two people in the chat the address decides, and +15550100 belongs to neither, so the
    // address itself stands as the name.
    EXPECT_EQ(textsExport(QStringLiteral("G"), {in}, two, nullptr).lines[0].who, QStringLiteral("+15550100"));

    EXPECT_EQ(exportChoices(0).size(), 2);
    const auto withOne = exportChoices(1);
    ASSERT_EQ(withOne.size(), 4);
    EXPECT_EQ(withOne[1].detail, QStringLiteral("A zip: the Markdown, and 1 picture or file beside it."));
    EXPECT_EQ(exportChoices(3)[3].detail, QStringLiteral("A zip: the JSON, and 3 pictures and files beside it."));
}

TEST(ExportTexts, AThreeMessageChatLandsInDownloadsAgainWithTheNextNumberAndAZipHoldsItsFiles) {
    ExportPhone p;
    const qint64 thread = p.chat(QStringLiteral("@bob"), 3);
    const QList<Message> messages = waitFor(readWholeChat(&p.phone, thread));
    const TextsExport chat = textsExport(QStringLiteral("Bob"), messages,
                                         {Person{QStringLiteral("@bob"), QStringLiteral("Bob"), {}, {}}}, &p.phone);
    ASSERT_EQ(chat.lines.size(), 3);
    const QString downloads = FilePlatform::downloadsFolder();
    // Nothing has been written yet: the test stops here unless the folder lies under the home
    // directory.
    ASSERT_TRUE(downloads.startsWith(QDir::homePath())) << downloads.toStdString();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(waitFor(saveExport(chat, false, false)), QStringLiteral("Saved to Downloads: 3 messages"));
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("/Bob ") + day + QStringLiteral(".md")));
    // A second save on the same day takes a new name, with the number before the extension.
    waitFor(saveExport(chat, false, false));
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("/Bob ") + day + QStringLiteral(" (2).md")));

    TextsExport withFiles = chat;
    export_chat::ExportFile f;
    f.line = 0;
    f.name = QStringLiteral("note.txt");
    f.read = []() -> QCoro::Task<export_chat::ReadFile> { co_return export_chat::ReadFile(QByteArray("kept words")); };
    withFiles.files.push_back(f);
    export_chat::ExportFile lost = f;
    lost.line = 1;
    lost.name = QStringLiteral("gone.jpg");
    // The co_return is not reached, but it makes the lambda a coroutine. The exception is
    // therefore kept in the task and comes out where the read is awaited, not at the call that
    // starts it.
    lost.read = []() -> QCoro::Task<export_chat::ReadFile> {
        throw std::runtime_error("not on the phone");
        co_return export_chat::ReadFile(QByteArray());
    };
    withFiles.files.push_back(lost);
    // A file that can't be read doesn't fail the save: it is left out of the file count and told
    // of in the closing words.
    EXPECT_EQ(waitFor(saveExport(withFiles, false, true)),
              QStringLiteral("Saved to Downloads: 3 messages, 1 file. 1 couldn't be read and is only named"));
    const QString zip = downloads + QStringLiteral("/Bob ") + day + QStringLiteral(".zip");
    ASSERT_TRUE(QFile::exists(zip));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("files/note.txt"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Bob ") + day + QStringLiteral(".md"))) << listing.toStdString();
}

} // namespace
} // namespace quorvel::chat_settings
