// Settings › Developer through the client's window, on a device that allows
// developer packs: "Plugins in development" with and without the store's
// submit row, a refused paste's toast and the link page, in light and dark,
// at 2x, at 150 % text and right to left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
namespace ps = quorvel::plugins_screens;

// Moves the fake clock 40 frames of 16 ms, 640 ms in all, drawing frames and delivering events
// after each step so that animations and layouts advance together. The explicit DeferredDelete
// pass is needed because processEvents, called outside a running event loop, leaves deleteLater
// objects alive, and a later findChild could still meet them.
void settleDeveloperPage(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DeveloperPageGallery, LightDarkLargeRightToLeftAndLong) {
    enum class Then { nothing, paste, link };
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool storeAllowed; // adds the submit row
        Then then;
    };
    // Keep at least one light 1x row at 100 % and one at 150 %: the ratio check at the end fails
    // without both headings. In such rows, a size other than 100 is stored as the 150 % heading.
    const Shot shots[] = {
        {"developer-page-light", "light", 1, 100, false, {1280, 800}, false, Then::nothing},
        {"developer-page-dark-2x", "dark", 2, 100, false, {1280, 800}, false, Then::nothing},
        {"developer-page-light-150", "light", 1, 150, false, {1280, 800}, false, Then::nothing},
        {"developer-page-dark-rtl", "dark", 1, 100, true, {1280, 800}, false, Then::nothing},
        {"developer-page-store-light-rtl-150", "light", 1, 150, true, {1280, 800}, true, Then::nothing},
        {"developer-page-narrow-dark-150-2x", "dark", 2, 150, false, {460, 800}, true, Then::nothing},
        {"developer-page-pasted-light", "light", 1, 100, false, {1280, 800}, true, Then::paste},
        {"developer-page-link-dark-rtl-150", "dark", 1, 150, true, {1280, 800}, false, Then::link},
    };
    // The section's heading at 100 % and at 150 % in the same look.
    std::optional<double> heading100, heading150;
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        // A fresh directory for each shot, so one shot's plugins cannot show up in the next.
        QTemporaryDir dir;
        quorvel::InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")),
                                            quorvel::InstalledFlags{s.storeAllowed, true});
        ps::DeveloperInputs developer;
        developer.market.page.installed = &installed;
        developer.market.page.state = &shot.state;
        developer.openDocs = [](QString) {};
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        // The lambda reads `developer` by reference when the sections are asked for. `developer`,
        // `installed` and `dir` are declared before `host`, so they are destroyed after it.
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::developerSection(developer)}; };
        ClientHost host(services);
        QWidget *window = host.open();
        // Set on the window so that its children inherit it. Left to right is set explicitly too,
        // which keeps those shots independent of the application's default direction.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleDeveloperPage(clock);
        host.shell()->settings();
        settleDeveloperPage(clock);
        host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("developer"), std::nullopt),
                           {.section = QStringLiteral("developer"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
        settleDeveloperPage(clock);
        QWidget *pane = window->findChild<QWidget *>(QStringLiteral("dev-plugins"));
        ASSERT_TRUE(pane) << s.name;
        // Where the store installs, the page in the shell offers the submit row.
        auto *submit = pane->findChild<quorvel::kit::SettingRow *>(QStringLiteral("dev-plugin-submit"));
        // A missing row and a hidden row both count as not offered. isVisible also needs every
        // ancestor to be shown, so this runs only after the page has settled.
        ASSERT_EQ(submit && submit->isVisible(), s.storeAllowed) << s.name;
        if (auto *section = qobject_cast<quorvel::kit::PaneSection *>(pane); section && section->heading() &&
                                                                          QByteArray(s.theme) == "light" && s.ratio == 1) {
            // QFontInfo gives the size of the font really in use, not the one requested. Several
            // rows match this condition, and the last one of each text size wins.
            const double px = QFontInfo(section->heading()->font()).pixelSize();
            if (s.textPercent == 100)
                heading100 = px;
            else
                heading150 = px;
        }
        // A failed ASSERT leaves only this lambda, and it compiles only while the lambda returns
        // void.
        auto press = [&](const char *key) {
            auto *row = pane->findChild<quorvel::kit::SettingRow *>(QString::fromUtf8(key));
            ASSERT_TRUE(row && row->pressable()) << key;
            QWidget *at = row->pressable();
            QTest::mouseClick(at, Qt::LeftButton, {}, at->rect().center());
            settleDeveloperPage(clock);
        };
        if (s.then == Then::paste) {
            // The clipboard is filled before the press, so the text is there when the row's
            // handler runs.
            QGuiApplication::clipboard()->setText(QStringLiteral("{\"id\":\"dev.example.weather\"}"));
            press("dev-plugin-paste");
            settleDeveloperPage(clock); // the toast has come in
        } else if (s.then == Then::link) {
            press("dev-plugin-link");
            // The field is found through the keyboard focus. If the focus is not in a line edit,
            // nothing is typed and the picture is still taken.
            if (auto *typed = window->focusWidget() ? qobject_cast<QLineEdit *>(window->focusWidget()) : nullptr)
                typed->setText(QStringLiteral("https://plugins.dev.example.org/weather/builds/latest/weather.stelvaneplugin"));
            settleDeveloperPage(clock);
        }
        shot.saveAndClose(window, s.name);
    }
    // The rows' words follow the app's text size.
    ASSERT_TRUE(heading100 && heading150);
    // Accepts ratios from 1.35 to 1.65, which leaves room for whole-pixel fonts: 15 to 23 gives
    // 1.53 and passes, while 18 to 24 gives 1.33 and fails.
    EXPECT_NEAR(*heading150 / *heading100, 1.5, 0.15) << *heading100 << " and " << *heading150;
}

} // namespace
} // namespace stelvane::admin
