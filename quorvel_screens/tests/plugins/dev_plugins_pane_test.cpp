/*
 * Exercises the pane for plugins in development: which rows it has, which typed links may be
 * loaded, and how failures are told to the user. The tests call DevPluginsPane's static functions
 * with an InstalledPlugins over a temporary directory, whose flags decide whether there is a
 * section at all. Toasts are callbacks that append to lists, and the loading calls are coroutines
 * run to their end by waitFor, tied to a context object whose end silences them. The last test
 * builds the settings section and reads its rows back from widgets.
 */
#include "quorvel_screens/plugins/dev_plugins_pane.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/settings_tree.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include <stdexcept>

using quorvel::InstalledFlags;
using quorvel::InstalledPlugins;
using quorvel::PackOutcome;
using quorvel::plugins_screens::DevLink;
using quorvel::plugins_screens::DevPluginsPane;
using stelvane::testing::waitFor;

namespace {

// Keeps the rows' order, so the comparisons check the order as well as which rows are there.
QStringList devRowKeys(const quorvel::plugins_screens::DevSection &s) {
    QStringList keys;
    for (const auto &row : s.rows)
        keys << row.key;
    return keys;
}

} // namespace

TEST(DevPluginsPane, TheSectionFollowsTheDeveloperSettingAndTheSubmitRowTheDevice) {
    QTemporaryDir dir;
    // With the second flag false there is no section, even though the submit row is asked for.
    // Default flags, as in the next store, allow it.
    InstalledPlugins off(dir.filePath(QStringLiteral("a/plugins")), InstalledFlags{std::nullopt, false});
    EXPECT_FALSE(DevPluginsPane::section(off, true));

    InstalledPlugins absent(dir.filePath(QStringLiteral("b/plugins")), InstalledFlags{});
    const auto shown = DevPluginsPane::section(absent, false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->key, QStringLiteral("dev-plugins"));
    EXPECT_EQ(shown->title, QStringLiteral("Plugins in development"));
    EXPECT_EQ(shown->subtitle, QStringLiteral("Load a plugin you're making to try it on this computer. It isn't "
                                              "reviewed, and runs only while Developer mode is on."));
    // The second argument of section() only adds the submit row, which goes in just ahead of the
    // docs row; the others keep their places.
    EXPECT_EQ(devRowKeys(*shown), (QStringList{"dev-plugin-file", "dev-plugin-paste", "dev-plugin-link", "dev-plugin-docs"}));
    EXPECT_EQ(devRowKeys(*DevPluginsPane::section(absent, true)),
              (QStringList{"dev-plugin-file", "dev-plugin-paste", "dev-plugin-link", "dev-plugin-submit", "dev-plugin-docs"}));
    // Every row's icon is one the drawn set has.
    const auto withSubmit = DevPluginsPane::section(absent, true);
    // The section is held in a variable because looping over the rows of a returned temporary
    // would, before C++23, read an object already destroyed.
    for (const auto &row : withSubmit->rows)
        EXPECT_TRUE(stelvane::icons::iconNamed(row.icon)) << row.key.toStdString() << " " << row.icon.toStdString();
}

TEST(DevPluginsPane, OnlyHttpsOrLoopbackLinksReachTheLoader) {
    const struct {
        const char *typed;
        DevLink::Step step;
    } cases[] = {
        {"   ", DevLink::Step::nothing},
        {"", DevLink::Step::nothing},
        {"bills", DevLink::Step::refuse},
        {"https://dev.example/bills.stelvaneplugin", DevLink::Step::load},
        {" http://127.0.0.1:8080/p ", DevLink::Step::load},
        {"http://localhost/p", DevLink::Step::load},
        {"http://[::1]:9000/p", DevLink::Step::load},
        {"http://192.168.1.5/p", DevLink::Step::refuse},
        {"http://127.0.0.1.evil.example/p", DevLink::Step::refuse},
        {"file:///etc/passwd", DevLink::Step::refuse},
        {"javascript:alert(1)", DevLink::Step::refuse},
        {"ftp://dev.example/p", DevLink::Step::refuse},
    };
    for (const auto &c : cases) {
        const DevLink link = DevPluginsPane::linkOf(QString::fromLatin1(c.typed));
        EXPECT_EQ(link.step, c.step) << c.typed;
        // A refusal has to bring words for the user, or the press would seem to do nothing.
        if (c.step == DevLink::Step::refuse) {
            EXPECT_FALSE(link.toast.isEmpty()) << c.typed;
        }
    }
    EXPECT_EQ(DevPluginsPane::linkOf(QStringLiteral("bills")).toast, QStringLiteral("That isn't an address."));
}

TEST(DevPluginsPane, EveryFailureEndsInOneToastWhileThePaneIsThere) {
    QTemporaryDir dir;
    InstalledPlugins store(dir.filePath(QStringLiteral("plugins")), InstalledFlags{});
    // Owned by a pointer so that the test can destroy it midway and see what the calls do without
    // it.
    auto context = std::make_unique<QObject>();
    QStringList danger;
    QStringList plain;
    auto dangerToast = [&](QString t) { danger << t; };

    // The store's own outcome, and a throwing load.
    waitFor(DevPluginsPane::linked(context.get(), store, QStringLiteral("https://dev.example/p"), dangerToast));
    // The link itself is accepted, so this one message is the store's own notLoaded outcome,
    // passed on unchanged.
    EXPECT_EQ(danger, QStringList{PackOutcome::notLoaded().message});
    // A load that throws still ends in an outcome: the caller gets the code failed, and the toast
    // has the exception's text after its opening words. The co_return keeps the lambda a
    // coroutine, so the exception is met when the task is awaited.
    const PackOutcome failed = waitFor(DevPluginsPane::loadDevPlugin(
        context.get(), []() -> QCoro::Task<PackOutcome> { throw std::runtime_error("disk gone"); co_return {}; },
        dangerToast));
    EXPECT_EQ(failed.code, QStringLiteral("failed"));
    EXPECT_EQ(danger.last(), QStringLiteral("Couldn't load it: disk gone"));

    danger.clear();
    // Blank words and no words at all are treated alike, as a hint in the plain toast and not as a
    // failure.
    waitFor(DevPluginsPane::pasted(context.get(), store, QStringLiteral("  "), [&](QString t) { plain << t; }, dangerToast));
    waitFor(DevPluginsPane::pasted(context.get(), store, std::nullopt, [&](QString t) { plain << t; }, dangerToast));
    EXPECT_EQ(plain, QStringList(2, QStringLiteral("Copy the plugin's words first, then paste them here.")));
    EXPECT_TRUE(danger.isEmpty());
    waitFor(DevPluginsPane::linked(context.get(), store, QStringLiteral("http://192.168.1.5/p"), dangerToast));
    // The list was still empty before this call, so a size of 1 means the refusal was told once.
    EXPECT_EQ(danger.size(), 1);

    // Gone: nothing is shown.
    danger.clear();
    // A QPointer turns null when its object is destroyed, so the calls after reset() get a null
    // context, where a raw pointer would dangle.
    QPointer<QObject> gone = context.get();
    context.reset();
    // "{}" is not blank, so the hint for empty words does not apply, and both toasts go to the
    // same list, so a message of either kind would be seen.
    waitFor(DevPluginsPane::pasted(gone, store, QStringLiteral("{}"), dangerToast, dangerToast));
    waitFor(DevPluginsPane::linked(gone, store, QStringLiteral("https://dev.example/p"), dangerToast));
    EXPECT_TRUE(danger.isEmpty());
}

// Settings › Developer: present only while developer packs are allowed; its
// page holds the section's rows, without the submit row outside the shell,
// and the docs row opens the testing page.
TEST(DevPluginsPane, TheDeveloperPageShowsTheSectionsRows) {
    QTemporaryDir dir;
    InstalledPlugins off(dir.filePath(QStringLiteral("a/plugins")), InstalledFlags{std::nullopt, false});
    InstalledPlugins allowed(dir.filePath(QStringLiteral("b/plugins")), InstalledFlags{});
    QStringList docs;
    quorvel::plugins_screens::DeveloperInputs in;
    in.openDocs = [&](QString topic) { docs << topic; };
    in.market.page.installed = &off;
    quorvel::settings_screens::SettingsModel model{quorvel::settings_screens::SettingsServices{}};
    EXPECT_FALSE(quorvel::plugins_screens::developerSection(in).isPresent(model));
    QWidget place;
    // Where developer packs are not allowed the pane is a null pointer, not an empty widget, so
    // callers have to check it.
    EXPECT_EQ(quorvel::plugins_screens::devPluginsPane(&place, in), nullptr);

    in.market.page.installed = &allowed;
    const auto section = quorvel::plugins_screens::developerSection(in);
    EXPECT_EQ(section.id, QStringLiteral("developer"));
    EXPECT_TRUE(section.isPresent(model));
    const QList<QWidget *> shown = section.pane(&place, model);
    ASSERT_EQ(shown.size(), 1);
    // Declared after place and so deleted before it. A deleted QWidget takes itself off its
    // parent, so place cannot delete it a second time.
    std::unique_ptr<QWidget> pane(shown.front());
    EXPECT_EQ(pane->objectName(), QStringLiteral("dev-plugins"));
    QStringList keys;
    // Asks isHidden() and not isVisible(), because place is never shown and no row in it would
    // count as visible. isHidden() singles out the rows hidden on purpose.
    for (auto *row : pane->findChildren<quorvel::kit::SettingRow *>())
        if (!row->isHidden())
            keys << row->objectName();
    EXPECT_EQ(keys, (QStringList{"dev-plugin-file", "dev-plugin-paste", "dev-plugin-link", "dev-plugin-docs"}));
    auto *docsRow = pane->findChild<quorvel::kit::SettingRow *>(QStringLiteral("dev-plugin-docs"));
    ASSERT_NE(docsRow, nullptr);
    // Calls the row's handler directly, so no mouse event or shown window is needed.
    docsRow->row().onPress();
    EXPECT_EQ(docs, QStringList{"plugin-testing"});
}
