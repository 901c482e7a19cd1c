/*
 * Turns space names and times into file names, then saves real copies into a Downloads folder. The
 * name tests are plain string comparisons and touch no disk. The saving test points HOME at a
 * temporary folder first, then saves one source three times and reads the folder back.
 */
#include "quorvel_screens/recordings/recording_copy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

TEST(RecordingCopyName, SafeNamesAndPlainOnesStay)
{
    // Device names are caught in either case and with an extension, but as the whole stem:
    // "con.mp4" gets an underscore, "CONSOLE.mp4" does not. Trailing dots and spaces go, and a
    // name left empty becomes "_".
    const struct {
        QString in, out;
    } cases[] = {
        {"Recording Lounge 2025-03-05T15.07.mp4", "Recording Lounge 2025-03-05T15.07.mp4"},
        {"Café ☕ über.mp4", "Café ☕ über.mp4"},
        {"../x", ".._x"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {QStringLiteral("tab\there\nline\x7f"), "tab_here_line_"},
        {"name...", "name"},
        {"name. . ", "name"},
        {"CON", "_CON"},
        {"con.mp4", "_con.mp4"},
        {"COM1.txt", "_COM1.txt"},
        {"lpt9", "_lpt9"},
        {"CONSOLE.mp4", "CONSOLE.mp4"},
        {"...", "_"},
        {"", "_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeFileName(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();

    // 304 characters go in and 120 come out, with the extension kept: the cut falls in the stem.
    const QString longName = QString(300, QLatin1Char('a')) + ".mp4";
    const QString cut = safeFileName(longName);
    EXPECT_EQ(cut.size(), 120);
    EXPECT_TRUE(cut.endsWith(".mp4"));
}

TEST(RecordingCopyName, FromTheSpaceAndTheTime)
{
    const QDateTime at(QDate(2025, 3, 5), QTime(15, 7, 42));
    EXPECT_EQ(recordingCopyName("Lounge", at), "Recording Lounge 2025-03-05T15.07.mp4");
    EXPECT_EQ(recordingCopyName("", at), "Recording 2025-03-05T15.07.mp4");
    EXPECT_EQ(recordingCopyName("../x", at), "Recording .._x 2025-03-05T15.07.mp4");
    // No underscore here, since "CON" is no longer the whole stem.
    EXPECT_EQ(recordingCopyName("CON", at), "Recording CON 2025-03-05T15.07.mp4");
}

TEST(RecordingCopyName, SavesIntoDownloadsTwiceWithoutOverwriting)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Must come before the first save, which looks for Downloads under HOME.
    qputenv("HOME", home.path().toUtf8());
    const QString source = home.path() + "/take.mp4";
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("recorded bytes");
    f.close();
    const QDateTime at(QDate(2025, 3, 5), QTime(15, 7));

    EXPECT_EQ(saveRecordingCopy(source, "Lounge", at), "Saved to Downloads");
    EXPECT_EQ(saveRecordingCopy(source, "Lounge", at), "Saved to Downloads");
    saveRecordingCopy(source, "../x", at);
    const QDir downloads(home.path() + "/Downloads");
    QStringList names = downloads.entryList(QDir::Files, QDir::Name);
    // A space sorts before a dot, so the "(2)" copy is listed ahead of the plain one.
    EXPECT_EQ(names, (QStringList{"Recording .._x 2025-03-05T15.07.mp4", "Recording Lounge 2025-03-05T15.07 (2).mp4",
                                  "Recording Lounge 2025-03-05T15.07.mp4"}));
    QFile a(downloads.filePath("Recording Lounge 2025-03-05T15.07.mp4")), b(downloads.filePath("Recording Lounge 2025-03-05T15.07 (2).mp4"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"take.mp4"}); // nothing landed beside Downloads
    qputenv("HOME", oldHome);
}

} // namespace
} // namespace quorvel::recordings
