// What the files page lists and says, worked out from a listing.
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_screens/files/files_page.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Fills just the fields the page's wording reads. The key and nonce prefix stay unset, so
// tripsList adds them before it builds an operation. A folder of std::nullopt puts the file at the
// top level, and an empty uploader means no name was recorded.
SpaceFile pageFile(const char *id, const char *name, qint64 size, std::optional<QString> folder,
                   const char *uploader = "") {
    SpaceFile f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.size = size;
    f.folder = std::move(folder);
    f.uploader = QString::fromUtf8(uploader);
    return f;
}

// Trips/2024/x.jpg, Trips/notes.txt, top.pdf (by Noor), and an empty folder.
FilesList tripsList() {
    std::vector<LoggedOp> ops;
    auto add = [&](const stelvane::Json &op) {
        LoggedOp e;
        // The size is read before the push, so sequence numbers start at 1: the three files take 1
        // to 3 and the folder takes 4.
        e.seq = qint64(ops.size()) + 1;
        e.op = op;
        e.by = QStringLiteral("ann");
        ops.push_back(e);
    };
    for (const SpaceFile &f : {pageFile("00000000000000000000000000000001", "x.jpg", 1'200'000, QStringLiteral("Trips/2024")),
                               pageFile("00000000000000000000000000000002", "notes.txt", 1'000'000, QStringLiteral("Trips")),
                               pageFile("00000000000000000000000000000003", "top.pdf", 200'000, std::nullopt, "Noor")}) {
        // Elements of a braced list are const, so the key and prefix are set on a copy.
        SpaceFile full = f;
        full.key = QByteArray(32, 'k');
        full.noncePrefix = QByteArray(8, 'n');
        add(FileOp::add(full));
    }
    // Only this folder gets an operation of its own. Trips and Trips/2024 are never created
    // explicitly; the listing has to derive them from the paths of the files in them.
    add(FileOp::folder(QStringLiteral("Empty")));
    return FilesList::read(ops, std::make_shared<OwnerRules>(std::nullopt));
}

// Keeps the order of the input, so comparing the result checks the sorting as well as which files
// were found.
QStringList fileNames(const std::vector<SpaceFile> &files) {
    QStringList out;
    for (const SpaceFile &f : files)
        out << f.name;
    return out;
}

TEST(FilesPageWords, CountsHoldsAndWhereAFolderStands) {
    const FilesList list = tripsList();
    ASSERT_EQ(list.files.size(), 3);
    // The sizes add up to 1,200,000 + 1,000,000 + 200,000 = 2,400,000 bytes, which reads as 2.4 MB
    // because the units are decimal.
    EXPECT_EQ(files_page::countLine(list), QStringLiteral("3 files · 2.4 MB"));
    EXPECT_EQ(files_page::countLine(FilesList{}), QStringLiteral("No files yet"));
    // Files are counted through all depths: notes.txt lies directly in Trips and x.jpg one level
    // down, which makes two. The one folder is 2024.
    EXPECT_EQ(files_page::holds(list, QStringLiteral("Trips")), QStringLiteral("2 files · 1 folder"));
    // A count of zero is left out instead of being written as "0 folders".
    EXPECT_EQ(files_page::holds(list, QStringLiteral("Trips/2024")), QStringLiteral("1 file"));
    // The expected word describes a folder that holds nothing; that it equals this folder's name
    // is a coincidence of the test data.
    EXPECT_EQ(files_page::holds(list, QStringLiteral("Empty")), QStringLiteral("Empty"));
    // A folder gone from the listing leaves its nearest remaining ancestor.
    EXPECT_EQ(files_page::standing(list, QStringLiteral("Trips/2024/gone/deeper")), QStringLiteral("Trips/2024"));
    // When no part of the path is left, the answer is std::nullopt, the same value that stands for
    // the top level.
    EXPECT_EQ(files_page::standing(list, QStringLiteral("Elsewhere/x")), std::nullopt);
    EXPECT_EQ(files_page::folderWhere(QStringLiteral("Trips/2024")), QStringLiteral("Trips \u203A 2024"));
}

TEST(FilesPageWords, BrowsingAndSearching) {
    const FilesList list = tripsList();
    // With no search text only direct children are listed, so notes.txt and x.jpg stay out
    // although they are in the listing.
    const auto top = files_page::listed(list, std::nullopt, QString(), FilesSort::name);
    EXPECT_FALSE(top.searching);
    EXPECT_EQ(top.folders, (QStringList{QStringLiteral("Empty"), QStringLiteral("Trips")}));
    EXPECT_EQ(fileNames(top.files), QStringList{QStringLiteral("top.pdf")});
    // At the top a search finds files of every folder; by uploader too.
    const auto everywhere = files_page::listed(list, std::nullopt, QStringLiteral("  T "), FilesSort::name);
    EXPECT_TRUE(everywhere.searching);
    // The query is trimmed and compared without regard to case, so "  T " acts as "t". x.jpg is
    // missing although its folder path contains a t, so a file's folder is not part of what is
    // matched.
    EXPECT_EQ(fileNames(everywhere.files), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("top.pdf")}));
    EXPECT_EQ(everywhere.folders, (QStringList{QStringLiteral("Empty"), QStringLiteral("Trips")}));
    EXPECT_EQ(fileNames(files_page::listed(list, std::nullopt, QStringLiteral("noor"), FilesSort::name).files),
              QStringList{QStringLiteral("top.pdf")});
    // Inside Trips: matches in it and below, never Trips itself.
    const auto inside = files_page::listed(list, QStringLiteral("Trips"), QStringLiteral("t"), FilesSort::name);
    // top.pdf would match the letter but lies outside Trips, and x.jpg lies inside but has no t.
    EXPECT_EQ(fileNames(inside.files), QStringList{QStringLiteral("notes.txt")});
    // Trips/2024 has a t only in its parent's name. Folders are matched by their last segment, so
    // it does not count.
    EXPECT_TRUE(inside.folders.isEmpty());
    const auto year = files_page::listed(list, QStringLiteral("Trips"), QStringLiteral("20"), FilesSort::name);
    // Folder results carry the full path, not just the segment that matched.
    EXPECT_EQ(year.folders, QStringList{QStringLiteral("Trips/2024")});
    // The nothing-found sentence repeats the text as typed.
    EXPECT_EQ(files_page::nothingSentence(QStringLiteral(" Zq "), std::nullopt),
              QStringLiteral("Nothing here matches \" Zq \"."));
    // With empty search text the sentence is about the open folder instead of about a failed
    // search.
    EXPECT_EQ(files_page::nothingSentence(QString(), QStringLiteral("a")),
              QStringLiteral("This folder is empty. Add files or folders while it is open and they go in it."));
}

TEST(FilesPageWords, LimitsOfTheLayout) {
    // Each threshold is tested on both sides: 520 is the first width that is not narrow, and 700
    // the first that is wide. Widths from 520 to 699 are neither.
    EXPECT_TRUE(files_page::narrowToolbar(519));
    EXPECT_FALSE(files_page::narrowToolbar(520));
    EXPECT_FALSE(files_page::wideList(699));
    EXPECT_TRUE(files_page::wideList(700));
    // Folders nest at most eight deep. Inside a seventh-level folder one more level still fits;
    // inside an eighth-level one it does not.
    EXPECT_TRUE(files_page::offersNewFolder(QStringLiteral("1/2/3/4/5/6/7")));
    EXPECT_FALSE(files_page::offersNewFolder(QStringLiteral("1/2/3/4/5/6/7/8")));
    EXPECT_TRUE(files_page::offersNewFolder(std::nullopt));
    // Danger starts strictly above nine tenths, so 91 of 100 counts and exactly 90 does not.
    EXPECT_TRUE(files_page::quotaDanger(91, 100));
    EXPECT_FALSE(files_page::quotaDanger(90, 100));
    // The share is capped at 1: 150 of 100 would otherwise give 1.5.
    EXPECT_EQ(files_page::quotaShare(150, 100), 1.0);
    // The folder bar's last 48 px fade; a bar 48 or less wide does not.
    EXPECT_FALSE(files_page::fadeFrom(48));
    EXPECT_FALSE(files_page::fadeFrom(0));
    // The result is the fraction of the width where the fade begins: (480 - 48) / 480 = 0.9, and
    // for 96 it is 48 / 96 = 0.5.
    EXPECT_DOUBLE_EQ(*files_page::fadeFrom(480), 0.9);
    EXPECT_DOUBLE_EQ(*files_page::fadeFrom(96), 0.5);
    // Decoded thumbnails: three views of pixels, four bytes each, at least 8 MiB.
    EXPECT_EQ(files_page::thumbBudget(QSize(900, 640), 2), 3LL * 4 * 1800 * 1280);
    // Three views here need only 3 * 4 * 300 * 200 = 720,000 bytes, so the minimum applies.
    EXPECT_EQ(files_page::thumbBudget(QSize(300, 200), 1), 8LL * 1024 * 1024);
    // A default QSize is -1 by -1, not zero, and must also end at the minimum.
    EXPECT_EQ(files_page::thumbBudget(QSize(), 1), 8LL * 1024 * 1024);
}

TEST(FilesPageWords, AgoAndWho) {
    const qint64 now = 1'000'000'000'000;
    const qint64 minute = 60'000;
    // The first value is how far back the moment lies. A negative one lies in the future, as when
    // two machines' clocks differ, and still reads "just now". Units round down: 47 hours is one
    // whole day, 48 hours is two.
    const std::pair<qint64, const char *> cases[] = {
        {0, "just now"},           {-5 * minute, "just now"},     {59 * minute, "59 min ago"},
        {60 * minute, "an hour ago"}, {23 * 60 * minute, "23 hours ago"}, {47 * 60 * minute, "a day ago"},
        {48 * 60 * minute, "2 days ago"},
    };
    for (const auto &[back, words] : cases)
        EXPECT_EQ(files_page::ago(now - back, now), QString::fromUtf8(words)) << back;
    SpaceFile f;
    f.by = QStringLiteral("k1");
    f.uploader = QStringLiteral("Someone else");
    auto nameOf = [](QString id) { return QStringLiteral("name of ") + id; };
    // One's own id wins even though an uploader name is recorded.
    EXPECT_EQ(files_page::fileWho(f, QStringLiteral("k1"), nameOf), QStringLiteral("You"));
    // Without an own id nothing can match, so the recorded uploader name is used.
    EXPECT_EQ(files_page::fileWho(f, std::nullopt, nameOf), QStringLiteral("Someone else"));
    f.uploader.clear();
    // Only when the uploader name is empty is the id in f.by looked up through nameOf.
    EXPECT_EQ(files_page::fileWho(f, QStringLiteral("k2"), nameOf), QStringLiteral("name of k1"));
}

TEST(FilesPageWords, TransferStatusByState) {
    Transfer t;
    t.size = 30'000'000;
    t.bytesDone = 1'200'000;
    const std::pair<TransferState, const char *> cases[] = {
        {TransferState::queued, "Waiting its turn"},
        {TransferState::running, "1.2 MB of 30 MB"},
        {TransferState::waiting, "Waiting for the connection"},
        {TransferState::failed, "Couldn't add it"},
        {TransferState::done, "Added"},
    };
    // The note is still empty during this loop, so each state shows its own words. Only the
    // running state uses the byte counts.
    for (const auto &[state, words] : cases) {
        t.state = state;
        EXPECT_EQ(files_page::transferStatus(t), QString::fromUtf8(words));
    }
    // The loop ended on the done state, so running is set again before the note is tried. A note
    // then replaces the byte counts.
    t.state = TransferState::running;
    t.note = QStringLiteral("Getting it ready · 40%");
    EXPECT_EQ(files_page::transferStatus(t), QStringLiteral("Getting it ready · 40%"));
}

} // namespace
} // namespace quorvel
