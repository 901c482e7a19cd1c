/*
 * Checks how the admin folder is picked from environment values and which links are handed to the
 * system's opener, with a map in place of the environment and a recording runner in place of the
 * process launch.
 */
#include "stelvane_admin/admin_folder.h"
#include "stelvane_admin/admin_main.h"

#include "stelvane_base/platform.h"
#include "stelvane_base/testing/wait.h"

#include <QMap>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

QString folderWith(QMap<QString, QString> env) {
    return adminFolderFrom(
        [&](const char *name) -> std::optional<QString> {
            auto it = env.find(QString::fromLatin1(name));
            // A missing key gives nullopt while an empty value is passed on, so the cases can tell
            // unset from set but empty.
            if (it == env.end())
                return std::nullopt;
            return *it;
        },
        [] { return QStringLiteral("/tmp/Stelvane Admin-1000"); });
}

TEST(AdminFolder, FallBackOrder) {
    EXPECT_EQ(folderWith({{"STELVANE_ADMIN_DIR", "rel/dir"}, {"HOME", "/home/u"}}), "rel/dir");
    // An empty override counts as unset, and the choice falls through to HOME.
    EXPECT_EQ(folderWith({{"STELVANE_ADMIN_DIR", ""}, {"HOME", "/home/u"}}), "/home/u/.local/share/Stelvane Admin");
    EXPECT_EQ(folderWith({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}), "/data/Stelvane Admin");
    // A relative XDG_DATA_HOME is skipped, whereas the relative STELVANE_ADMIN_DIR above is taken
    // as it stands.
    EXPECT_EQ(folderWith({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}), "/home/u/.local/share/Stelvane Admin");
    EXPECT_EQ(folderWith({}), "/tmp/Stelvane Admin-1000");
}

TEST(OpenInBrowser, OnlyWebAndMailLinksReachTheSystem) {
    QStringList ran;
    platform::setRunnerForTests([&](QString program, QStringList args) -> QCoro::Task<int> {
        ran << program + " " + args.join(' ');
        // A non-zero exit code must make openInBrowser report false.
        co_return args.last().contains("fail") ? 1 : 0;
    });
    struct Case {
        const char *link;
        bool handed;
    } cases[] = {
        {"https://example.org/a?b=c", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
        {"ftp://example.org/file", false},   {"/etc/passwd", false},       {"file:///etc/passwd", false},
        {"https://exa mple.org", false},      {"https://example.org/fail", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(testing::waitFor(platform::openInBrowser(c.link)), c.handed) << c.link;
    // Three accepted links plus the "fail" one, which ran but exited with 1; the other four never
    // reached the runner.
    EXPECT_EQ(ran.size(), 4);
    EXPECT_EQ(ran.first(), "xdg-open https://example.org/a?b=c");
    // The runner holds a reference to the local list, so it must be cleared before the test
    // returns.
    platform::setRunnerForTests({});
}

} // namespace
} // namespace stelvane::admin
