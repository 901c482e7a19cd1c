#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_messaging/looks/look_file.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_view/layout.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

CustomTheme seaTheme() { return *CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ")); }

// The editor under a theme scope of the store's sheet.
struct ThemeEditorOnPage {
    looks_testing::LookStore store;
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    brisomar::BrisomarTheme *theme = nullptr;
    CustomThemeEditor *editor = nullptr;

    template <typename... Args>
    explicit ThemeEditorOnPage(const char *brightness, Args &&...args) {
        store.state->setTheme(QString::fromLatin1(brightness));
        theme = new brisomar::BrisomarTheme(sheets->of(store.state.get()),
                                            quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
        editor = new CustomThemeEditor(*store.state, std::forward<Args>(args)...);
        theme->setContent(editor);
        theme->resize(420, 900);
        stelvane::view::showLaidOut(theme);
    }
    ~ThemeEditorOnPage() {
        delete theme;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    kit::SettingRow *row(const char *key) { return editor->findChild<kit::SettingRow *>(QString::fromLatin1(key)); }
};

TEST(ThemeEditorPage, NewLookStartsFromThePageAndWaitsForAName) {
    ThemeEditorOnPage page("dark");
    EXPECT_TRUE(page.editor->theme().dark);
    EXPECT_TRUE(page.editor->theme().name.isEmpty());
    EXPECT_EQ(page.editor->theme().paper.alpha(), 255);
    ASSERT_TRUE(page.row("custom-theme-save"));
    EXPECT_EQ(page.row("custom-theme-save")->row().reason.toStdString(), "Give it a name");
    EXPECT_FALSE(page.editor->findChild<QLabel *>(QStringLiteral("custom-theme-problem")));
    EXPECT_FALSE(page.row("custom-theme-share"));

    // Malformed colour texts change nothing; the picker moves between rows.
    const QColor before = page.editor->theme().accent;
    for (const char *text : {"#12345", "12345G", "#1234567"})
        page.editor->setPart(CustomThemeEditor::Part::accent, QString::fromLatin1(text));
    EXPECT_EQ(page.editor->theme().accent, before);
    page.editor->togglePicker(CustomThemeEditor::Part::ink);
    page.editor->togglePicker(CustomThemeEditor::Part::paper);
    EXPECT_EQ(page.editor->openPart(), CustomThemeEditor::Part::paper);
    page.editor->togglePicker(CustomThemeEditor::Part::paper);
    EXPECT_FALSE(page.editor->openPart());
}

TEST(ThemeEditorPage, KeepingASharedLookWithCssUsesBothOnceAndTrimmed) {
    CustomTheme spaced = seaTheme();
    spaced.name = QStringLiteral("  Sea  ");
    ThemeEditorOnPage page("light", spaced, std::nullopt, true, QStringLiteral(":root { --x: 1px }"));
    CustomTheme::save(*page.store.state, seaTheme());
    page.editor->save();
    EXPECT_EQ(CustomTheme::saved(*page.store.state).size(), 1) << "an equal saved look is not added twice";
    EXPECT_EQ(CustomTheme::used(*page.store.state)->name.toStdString(), "Sea");
    EXPECT_TRUE(CustomCss::on(*page.store.state));
    EXPECT_EQ(CustomCss::text(*page.store.state).toStdString(), ":root { --x: 1px }");
}

TEST(ThemeEditorPage, CopyAndSaveToDownloads) {
    ThemeEditorOnPage page("light", seaTheme());
    ASSERT_TRUE(page.row("custom-theme-share"));
    page.row("custom-theme-share")->row().onPress();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "QT1AP____Tx6hYYHQx_elNlYQ");
    ASSERT_TRUE(page.row("custom-theme-export"));
    page.row("custom-theme-export")->row().onPress();
    QFile file(QDir::home().filePath(QStringLiteral("Downloads/Sea.stelvanelook")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto [read, why] = LookFile::read(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(read) << why.toStdString();
    EXPECT_EQ(read->theme, seaTheme());
    file.remove();
}

} // namespace
} // namespace quorvel
