// The five sort orders and the kept choice of order and view.
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_screens/files/files_sort.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The mime is empty unless a case gives one, so with it left out the type order has to tell the
// kind from the ending of the name, as for two.PNG. The case x does the opposite: no ending, but a
// mime.
SpaceFile sortFile(const char *name, qint64 size, qint64 at, const char *mime = "") {
    SpaceFile f;
    f.name = QString::fromUtf8(name);
    f.size = size;
    f.at = at;
    f.mime = QString::fromUtf8(mime);
    return f;
}

QStringList namesOf(const std::vector<SpaceFile> &files) {
    QStringList out;
    for (const SpaceFile &f : files)
        out << f.name;
    return out;
}

// Two pairs share a size, so the size order has to break ties by name: after big.zip (20) come
// A.txt and b.txt (both 10), then scan.pdf and shot.png (both 5), then two.PNG (1). The at values
// are all different, 1 to 6, so newest and oldest are plain reversals of each other.
TEST(FilesSortOrders, EachOrderWithItsTieBreak) {
    const std::vector<SpaceFile> files = {
        sortFile("b.txt", 10, 3), sortFile("A.txt", 10, 1), sortFile("big.zip", 20, 2),
        sortFile("shot.png", 5, 5), sortFile("scan.pdf", 5, 4), sortFile("two.PNG", 1, 6),
    };
    struct OrderCase {
        FilesSort sort;
        QStringList names;
    };
    const OrderCase cases[] = {
        {FilesSort::newest, {"two.PNG", "shot.png", "scan.pdf", "b.txt", "big.zip", "A.txt"}},
        {FilesSort::oldest, {"A.txt", "big.zip", "b.txt", "scan.pdf", "shot.png", "two.PNG"}},
        {FilesSort::name, {"A.txt", "b.txt", "big.zip", "scan.pdf", "shot.png", "two.PNG"}},
        {FilesSort::size, {"big.zip", "A.txt", "b.txt", "scan.pdf", "shot.png", "two.PNG"}},
        // Pictures by name, then the PDF, the archive, the texts.
        {FilesSort::type, {"shot.png", "two.PNG", "scan.pdf", "big.zip", "A.txt", "b.txt"}},
    };
    // The message carries the key of the order, because the rows share this one check and its line
    // alone would not tell which failed.
    for (const OrderCase &c : cases)
        EXPECT_EQ(namesOf(c.sort.apply(files)), c.names) << c.sort.key().toStdString();
    // The input stays as it was.
    EXPECT_EQ(files.front().name, QStringLiteral("b.txt"));
}

TEST(FilesSortOrders, OtherKindsComeLastAndNamesIgnoreCase) {
    // x counts as a picture through its mime though its name has no ending, while blob has neither
    // and goes last.
    const std::vector<SpaceFile> files = {sortFile("blob", 1, 0), sortFile("doc.pdf", 1, 0), sortFile("x", 1, 0, "image/png")};
    EXPECT_EQ(namesOf(FilesSort(FilesSort::type).apply(files)), (QStringList{"x", "doc.pdf", "blob"}));
    const std::vector<SpaceFile> same = {sortFile("apple", 1, 0), sortFile("Apple", 2, 0)};
    // Equal after lower-casing: the size order falls to them only by size.
    EXPECT_EQ(namesOf(FilesSort(FilesSort::size).apply(same)), (QStringList{"Apple", "apple"}));
}

// An unknown word falls back to newest, so "Newest" would give the same result even if case were
// ignored. The pair "size" and "SIZE" is what proves that the match is exact.
TEST(FilesSortOrders, OfReadsOnlyExactNames) {
    EXPECT_EQ(FilesSort::of(QStringLiteral("Newest")), FilesSort::newest);
    EXPECT_EQ(FilesSort::of(QString()), FilesSort::newest);
    EXPECT_EQ(FilesSort::of(QStringLiteral("biggest")), FilesSort::newest);
    EXPECT_EQ(FilesSort::of(QStringLiteral("size")), FilesSort::size);
    EXPECT_EQ(FilesSort::of(QStringLiteral("SIZE")), FilesSort::newest);
}

TEST(FilesSortOrders, ChoicesAreKeptForTheWholeApp) {
    EXPECT_EQ(files_choice::sort(nullptr), FilesSort::newest);
    EXPECT_FALSE(files_choice::grid(nullptr));
    AppState state;
    EXPECT_EQ(files_choice::sort(&state), FilesSort::newest);
    EXPECT_FALSE(files_choice::grid(&state));
    files_choice::setSort(&state, FilesSort::type);
    files_choice::setGrid(&state, true);
    // The raw key and word are checked too: kept choices are found again by these exact strings,
    // so changing one here loses what was kept.
    EXPECT_EQ(state.choice(QStringLiteral("files_sort"), {}), QStringLiteral("type"));
    EXPECT_EQ(state.choice(QStringLiteral("files_view"), {}), QStringLiteral("grid"));
    EXPECT_EQ(files_choice::sort(&state), FilesSort::type);
    EXPECT_TRUE(files_choice::grid(&state));
    // Written past setGrid to plant a word it does not write here: a view other than "grid" reads
    // as not grid.
    state.set(QStringLiteral("files_view"), QStringLiteral("tiles"));
    EXPECT_FALSE(files_choice::grid(&state));
}

// Kept through the phone link's settings: a second start reads them back.
TEST(FilesSortOrders, TheOrderAndTheViewSurviveARestart) {
    // Shared by both phones and held by the test, so it outlives the first one. The second phone
    // and state can know the choices only through it.
    auto prefs = std::make_shared<relay_testing::RelayTestPrefs>();
    {
        Sms phone(prefs);
        AppState state(phone);
        stelvane::testing::waitFor(state.load());
        files_choice::setSort(&state, FilesSort::size);
        files_choice::setGrid(&state, true);
        // Both choices must have reached the prefs before the block ends and destroys state and
        // phone; otherwise the second start could find nothing to read.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return prefs->prefs.size() >= 2; }, 5000));
    }
    Sms phone(prefs);
    AppState again(phone);
    stelvane::testing::waitFor(again.load());
    EXPECT_EQ(files_choice::sort(&again), FilesSort::size);
    EXPECT_TRUE(files_choice::grid(&again));
}

} // namespace
} // namespace quorvel
