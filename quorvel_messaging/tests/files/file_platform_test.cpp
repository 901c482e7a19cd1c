/*
 * Covers what happens when a file leaves the app or enters it: which names count as runnable, how
 * a saved copy is named and placed, what may be opened, and how picking falls back. Saving runs
 * against a temporary home directory, while opening and picking go through a FilePlatformHost
 * whose functions the tests replace, so no real program or dialog starts.
 */
#include "quorvel_messaging/files/file_platform.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

TEST(FilePlatformKinds, RunsCode) {
    // The last ending decides, whatever its case: backup.tar.sh runs, while notes.py.txt in the
    // next list does not.
    for (const char *name : {"setup.EXE", "backup.tar.sh", "a.lnk", "b.url", "run.py", "x.appref-ms",
                             // installers and script hosts Windows runs when opened
                             "a.msix", "a.appx", "a.appinstaller", "a.application", "a.wsc", "a.sct", "a.scf",
                             "a.inf", "a.library-ms", "a.search-ms", "a.settingcontent-ms", "a.diagcab", "a.XLL"})
        EXPECT_TRUE(FilePlatform::runsCode(QString::fromUtf8(name))) << name;
    for (const char *name : {"photo.jpg", "README", "notes.py.txt", "sheet.xlsx", "archive.zip"})
        EXPECT_FALSE(FilePlatform::runsCode(QString::fromUtf8(name))) << name;
}

TEST(FilePlatformKinds, SavesBesideWhatIsThere) {
    QTemporaryDir home;
    stelvane::testing::EnvScope profile("USERPROFILE", QByteArray());
    // Downloads is looked up under the home directory, so this keeps the copies out of the real
    // one. USERPROFILE is given no path, so it cannot supply another.
    stelvane::testing::EnvScope userHome("HOME", home.path().toUtf8());
    const QString source = home.filePath(QStringLiteral("source.bin"));
    {
        // The inner scope closes the file, so its bytes are on disk before the first copy is made.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    // A taken name is never overwritten. The copies become report.pdf, report (2).pdf and report
    // (3).pdf, and the message stays the same.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FilePlatform::save(source, QStringLiteral("report.pdf")), QStringLiteral("Saved to Downloads"));
    for (int i = 0; i < 2; ++i) {
        // Neither name has an ending to keep last, so the number goes at the very end: .profile
        // (2), not a number before the dot.
        FilePlatform::save(source, QStringLiteral(".profile"));
        FilePlatform::save(source, QStringLiteral("notes"));
    }
    // Without QDir::Hidden the two .profile copies would be left out of the list on Unix.
    QStringList names = QDir(home.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files | QDir::Hidden);
    // Sorts by character code, where a space comes before a dot, so report (2).pdf stands ahead of
    // report.pdf.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".profile"), QStringLiteral(".profile (2)"), QStringLiteral("notes"),
                                  QStringLiteral("notes (2)"), QStringLiteral("report (2).pdf"),
                                  QStringLiteral("report (3).pdf"), QStringLiteral("report.pdf")}));
    EXPECT_THROW(FilePlatform::save(home.filePath(QStringLiteral("missing")), QStringLiteral("x")), std::exception);
}

TEST(FilePlatformKinds, SavedNamesStayInsideDownloads) {
    // Both slashes separate folders on any system, and just the last part is kept. If that part is
    // empty or "..", the name becomes file. A colon turns into an underscore, because Windows
    // reads it as a drive or a hidden stream of the file.
    const std::pair<const char *, const char *> cases[] = {
        {"report.pdf", "report.pdf"},          {".profile", ".profile"},
        {"../../startup.exe", "startup.exe"},  {"..\\..\\AppData\\run.bat", "run.bat"},
        {"..", "file"},                        {"a/", "file"},
        {"notes.txt:hidden", "notes.txt_hidden"}, {"C:boot.ini", "C_boot.ini"},
    };
    for (const auto &[given, kept] : cases)
        EXPECT_EQ(FilePlatform::savedName(QString::fromUtf8(given)), QString::fromUtf8(kept)) << given;
}

TEST(FilePlatformKinds, OpensOnlyWhatRunsNoCodeAndPicksPicturesWithoutFiles) {
    QStringList ran;
    FilePlatformHost host;
    host.run = [&ran](QString program, QStringList args) -> QCoro::Task<void> {
        ran << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        co_return;
    };
    waitFor(FilePlatform::open(host, QStringLiteral("/t/a.lnk"), QStringLiteral("a.lnk")));
    waitFor(FilePlatform::open(host, QStringLiteral("/t/b.url"), QStringLiteral("b.url")));
    // Refused files end quietly: no program is started and no exception comes out of the wait.
    EXPECT_TRUE(ran.isEmpty());
    waitFor(FilePlatform::open(host, QStringLiteral("/t/c.pdf"), QStringLiteral("c.pdf")));
    EXPECT_EQ(ran, (QStringList{FilePlatform::opener() + QStringLiteral(" /t/c.pdf")}));

    int asked = 0;
    // An answer of nullopt, unlike an empty list, sends pick on to pickPictures.
    host.pickFiles = [&asked](int) -> QCoro::Task<std::optional<QStringList>> {
        ++asked;
        co_return std::nullopt;
    };
    // Returns the limit it was given as if it were a path, which lets the test read the 50 back.
    host.pickPictures = [](int most) -> QCoro::Task<QStringList> { co_return QStringList{QString::number(most)}; };
    const auto picked = waitFor(FilePlatform::pick(host));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].path, QStringLiteral("50"));
    EXPECT_FALSE(picked[0].owned);
    // With no co_ keyword this is a plain function that throws at the call itself, before there is
    // a task to await. The result must be an empty list, and since pickPictures is still set, it
    // also shows that an error does not lead there.
    host.pickFiles = [](int) -> QCoro::Task<std::optional<QStringList>> { throw std::runtime_error("gone"); };
    EXPECT_TRUE(waitFor(FilePlatform::pickPaths(host)).isEmpty());
}

} // namespace
} // namespace quorvel
