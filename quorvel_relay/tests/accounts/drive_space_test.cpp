/*
 * Checks the ways DriveSpace gets its numbers: parsing a shell listing, picking a drive for a path
 * out of a given list and, off Windows, asking the real file system through tasks that waitFor
 * runs to their end.
 */
#include "quorvel_relay/accounts/drive_space.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace quorvel::relay {
namespace {

TEST(DriveSpaceTest, ReadsTheShellListSkippingBadLines)
{
    // The fields are root, used and free, so C: has 100 + 50 = 150 in total. E: has empty numbers,
    // F: one field too many and D: a letter for a number; G: stays, as 0 used is valid.
    const auto list = DriveSpace::readList(
        QStringLiteral("C:\\|100|50\r\nE:\\||\nF:\\|1|2|3\rD:\\|7|x\nG:\\|0|10\n"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (DriveSpace{QStringLiteral("C:\\"), 150, 50}));
    EXPECT_EQ(list[0].text(), QStringLiteral("C:\\: 50 of 150 free"));
    EXPECT_EQ(list[1].root, QStringLiteral("G:\\"));
}

TEST(DriveSpaceTest, PicksTheDriveOfALetteredPath)
{
    const std::vector<DriveSpace> drives = {{"C:\\", 10, 5}, {"D:\\", 20, 1}};
    // The letter matches in either case. A relative path, a network share and an unlisted letter
    // give no drive.
    EXPECT_EQ(DriveSpace::pick(drives, QStringLiteral("d:\\relay\\data"))->root, QStringLiteral("D:\\"));
    EXPECT_FALSE(DriveSpace::pick(drives, QStringLiteral("relative\\path")));
    EXPECT_FALSE(DriveSpace::pick(drives, QStringLiteral("\\\\server\\share")));
    EXPECT_FALSE(DriveSpace::pick(drives, QStringLiteral("E:\\x")));
}

#ifndef Q_OS_WIN
TEST(DriveSpaceTest, ReadsTheFileSystemOfAFolderHere)
{
    QTemporaryDir dir;
    // None of these folders exist, yet an answer is expected.
    auto task = DriveSpace::of(QDir(dir.path()).filePath(QStringLiteral("not/made/yet")));
    const auto d = stelvane::testing::waitFor(std::move(task));
    ASSERT_TRUE(d);
    EXPECT_GT(d->total, 0);
    EXPECT_GE(d->free, 0);
    EXPECT_LE(d->free, d->total);
    auto all = DriveSpace::all();
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(all)).empty());
}
#endif

} // namespace
} // namespace quorvel::relay
