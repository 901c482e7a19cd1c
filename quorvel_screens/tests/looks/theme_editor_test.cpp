/*
 * Drives the theme editor and the sheets for a shared look through real widgets, with a store
 * behind them. One decoded look is handed to the editor or written into a look file, and the
 * outcome is read back from the store, the clipboard, a file in Downloads or the page on top of
 * the navigator. The editor tests share a fixture that builds and shows the page at once. The
 * sheet tests have to run frames and events after each step before they read the top page.
 */
#include "brisomar/src/components/pressable.h"
#include "stelvane_base/words.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/looks/look_actions.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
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
#include <QHash>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The decoded result is dereferenced at once, so the text must stay a code that decodes. The look
// is named Sea, which the file name and the sentences below count on, and the copy test expects
// this very code back, so a new code means new expectations there.
CustomTheme seaTheme() { return *CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ")); }

// The editor under a theme scope of the store's sheet.
struct ThemeEditorOnPage {
    // Declared first and so destroyed last among the members; the editor is given a reference to
    // this store's state.
    looks_testing::LookStore store;
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    brisomar::BrisomarTheme *theme = nullptr;
    CustomThemeEditor *editor = nullptr;

    // The further arguments go to the editor after the state: none for a new look, a theme to
    // start from, or a theme followed by more, the last being the CSS text that save() is expected
    // to store and turn on.
    template <typename... Args>
    explicit ThemeEditorOnPage(const char *brightness, Args &&...args) {
        // Stored before the theme and the editor are made, so that a new look can start from it:
        // with "dark" the first test expects theme().dark to be true.
        store.state->setTheme(QString::fromLatin1(brightness));
        theme = new brisomar::BrisomarTheme(sheets->of(store.state.get()),
                                            quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
        editor = new CustomThemeEditor(*store.state, std::forward<Args>(args)...);
        theme->setContent(editor);
        theme->resize(420, 900);
        stelvane::view::showLaidOut(theme);
    }
    ~ThemeEditorOnPage() {
        // The body of a destructor runs before the members go, so the widgets are torn down while
        // the store still lives. The posted deletions are then sent by hand, since no event loop
        // runs here to carry out a pending deleteLater().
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
    // The empty name is told by the save row's own reason; the problem label and the share row are
    // both absent at this stage.
    EXPECT_EQ(page.row("custom-theme-save")->row().reason.toStdString(), "Give it a name");
    EXPECT_FALSE(page.editor->findChild<QLabel *>(QStringLiteral("custom-theme-problem")));
    EXPECT_FALSE(page.row("custom-theme-share"));

    // Malformed colour texts change nothing; the picker moves between rows.
    const QColor before = page.editor->theme().accent;
    // Five digits, a G that is no hex digit, and seven digits: each text misses the six hex digits
    // of a colour in another way.
    for (const char *text : {"#12345", "12345G", "#1234567"})
        page.editor->setPart(CustomThemeEditor::Part::accent, QString::fromLatin1(text));
    EXPECT_EQ(page.editor->theme().accent, before);
    // Only one picker is open at a time: paper takes over from ink, and toggling the part that is
    // open closes it and leaves openPart() empty.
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
    // The plain look is saved first, and the editor's copy differs from it only by the blanks
    // round the name. The list can stay at one entry only if save() trims "  Sea  " to "Sea"
    // before it looks for an equal look.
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
    EXPECT_EQ(page.row("custom-theme-share")->row().icon->nameText(), "share-2");
    QString brightnessIcon;
    // This row is found by its title, and its icon is tested before it is read because a row may
    // have none.
    for (kit::SettingRow *r : page.editor->findChildren<kit::SettingRow *>())
        if (r->row().title == u"Brightness" && r->row().icon)
            brightnessIcon = r->row().icon->nameText();
    EXPECT_EQ(brightnessIcon, "sun-moon");
    page.row("custom-theme-share")->row().onPress();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "QT1AP____Tx6hYYHQx_elNlYQ");
    ASSERT_TRUE(page.row("custom-theme-export"));
    page.row("custom-theme-export")->row().onPress();
    // The file is named after the look, so Sea becomes Sea.stelvanelook in the Downloads folder of
    // the home directory.
    QFile file(QDir::home().filePath(QStringLiteral("Downloads/Sea.stelvanelook")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first part tests false when the text could not be read, and the second then holds the
    // words that say why.
    const auto [read, why] = LookFile::read(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(read) << why.toStdString();
    EXPECT_EQ(read->theme, seaTheme());
    // Removed so that a later run cannot pass by reading the file this run wrote.
    file.remove();
}

// A shared look's sheet and the toast of a copied code put the look's name
// into the word table's sentence after the look-up.
TEST(LookSheets, TheirSentencesWithTheLooksNameAreInTheLanguageInUse) {
    // Sets the translator for as long as the object lives. A failed ASSERT returns from the test
    // early, and the destructor still clears the translator then, so that later tests do not run
    // in German.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("{name} comes with custom CSS"), QStringLiteral("{name} bringt eigenes CSS mit")},
                    {QStringLiteral("Copied {name}'s code. Whoever you send it to pastes it in Settings › Appearance."),
                     QStringLiteral("Code von {name} kopiert.")},
                };
                // The key is the sentence with {name} still in it, and a text that is not listed
                // comes back as it was. Were the name put in first, "Sea comes with custom CSS"
                // would not be found and would stay English.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    looks_testing::LookStore store;
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    ui.show();
    const auto settle = [] {
        // Frames and events are run in turns, so that work which one starts for the other gets
        // done; twelve rounds are a fixed bound, not a wait for a signal.
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QCoreApplication::processEvents();
        }
    };
    takeLookFile(first, *store.state, LookFile::write(seaTheme(), QStringLiteral(":root { --app-accent: #112233; }")));
    settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text().toStdString(), "Sea bringt eigenes CSS mit");
    // Only its colours: the editor opens on the look, whose code is copied.
    sheet->choose(1);
    settle();
    // findChild() looks only below the page, so the cast that follows covers the case where the
    // page is itself the editor.
    auto *editor = nav->current()->page()->findChild<CustomThemeEditor *>();
    if (!editor)
        editor = qobject_cast<CustomThemeEditor *>(nav->current()->page());
    ASSERT_TRUE(editor);
    auto *share = editor->findChild<kit::SettingRow *>(QStringLiteral("custom-theme-share"));
    ASSERT_TRUE(share);
    share->row().onPress();
    settle();
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message.toStdString(), "Code von Sea kopiert.");
}

// Which of a few icons an icon widget draws.
QString iconNameOf(const brisomar::AppIcon *icon) {
    namespace lucide = stelvane::icons::lucide;
    // The icon is told by what it draws: each candidate is planned and its fills are compared with
    // the widget's. This counts on fills that come out the same for the arguments below as for the
    // widget's own. An icon outside the list gives "?".
    const QStringList drawn = icon->plan().painter.fills;
    for (const stelvane::icons::LucideIcon &i : {lucide::braces, lucide::palette, lucide::code, lucide::sparkles,
                                                 lucide::pencil, lucide::share2, lucide::link, lucide::download,
                                                 lucide::trash})
        if (brisomar::planAppIcon(i, Qt::black, 2, false, false, false).painter.fills == drawn)
            return i.nameText();
    return QStringLiteral("?");
}

// The sheet of a look file with CSS and a saved look's menu: their rows'
// words and icons, in order.
TEST(LookSheets, AFileWithCssAndASavedLooksMenuOfferTheirChoices) {
    looks_testing::LookStore store;
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    ui.add(nav);
    ui.show();
    const auto rowsOfTop = [&] {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QCoreApplication::processEvents();
        }
        QStringList out;
        // If the top page is no choice sheet the list stays empty, and the size or list comparison
        // in the test fails.
        if (auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page()))
        {
            // One icon a row, made in the rows' order.
            const QList<brisomar::AppIcon *> icons = sheet->findChildren<brisomar::AppIcon *>();
            // Each row becomes "label|icon", paired by index; a row past the last icon has nothing
            // after the bar.
            const QList<brisomar::BrisomarPressable *> rows = sheet->rows();
            for (int i = 0; i < rows.size(); ++i)
                out << rows[i]->semanticLabel() + u'|' + (i < icons.size() ? iconNameOf(icons[i]) : QString());
        }
        return out;
    };
    const QString file = LookFile::write(seaTheme(), QStringLiteral(":root { --app-accent: #112233; }"));
    takeLookFile(first, *store.state, file);
    const QStringList sheet = rowsOfTop();
    // An ASSERT, because the lines below index both rows.
    ASSERT_EQ(sheet.size(), 2);
    EXPECT_TRUE(sheet[0].startsWith("Use its CSS too")) << sheet[0].toStdString();
    EXPECT_TRUE(sheet[0].endsWith("|braces")) << sheet[0].toStdString();
    EXPECT_TRUE(sheet[1].startsWith("Only its colours and font")) << sheet[1].toStdString();
    EXPECT_TRUE(sheet[1].endsWith("|palette")) << sheet[1].toStdString();
    // The sheet is popped before the menu is opened over the same first page, so that rowsOfTop()
    // finds the menu on top once things have settled.
    nav->maybePop();
    themeMenu(first, *store.state, seaTheme());
    QStringList menu = rowsOfTop();
    // Cuts the label at its first comma and keeps the icon: "Edit, more words|pencil" becomes
    // "Edit|pencil". Without a comma the first cut leaves the icon on, as in "Edit|pencil", so the
    // second cut takes it off before it is added again.
    for (QString &row : menu)
        row = row.section(u',', 0, 0).section(u'|', 0, 0) + u'|' + row.section(u'|', -1);
    EXPECT_EQ(menu, (QStringList{"Edit|pencil", "Copy its code to share|share-2", "Save it to a file|download",
                                 "Remove|trash"}));
}

} // namespace
} // namespace quorvel
