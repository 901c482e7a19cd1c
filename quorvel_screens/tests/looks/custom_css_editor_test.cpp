/*
 * Drives the custom CSS editor inside a themed root and checks what it shows and what it leaves in
 * the settings store. A change in the store recomposes the theme's sheet and attributes, as it
 * would in a running root. The tests put text in the box, call apply or a row's onPress, then
 * settle, because rows and labels are looked up again by object name after each step and stale
 * ones must be gone first. The last test saves pictures and asserts nothing.
 */
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_view/layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The editor under the composed sheet of the store, as a root paints it.
struct EditorOnPage {
    looks_testing::LookStore store;
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    // Owned by hand: the destructor deletes it while store and sheets, declared above, are still
    // alive.
    brisomar::BrisomarTheme *theme = nullptr;
    CustomCssEditor *editor = nullptr;

    explicit EditorOnPage(const char *look = "light", bool rtl = false) {
        // Set before the sheet is composed and before changes are listened to, so the first sheet
        // already has the asked look.
        store.state->setTheme(QString::fromLatin1(look));
        theme = new brisomar::BrisomarTheme(sheets->of(store.state.get()),
                                            quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
        // With theme as the context object the connection ends when theme is deleted, so the
        // lambda can't reach a dead widget.
        QObject::connect(store.state.get(), &AppState::changed, theme, [this] {
            theme->setSheet(sheets->of(store.state.get()));
            theme->setAttrs(quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
        });
        editor = new CustomCssEditor(*store.state, sheets);
        theme->setContent(editor);
        theme->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // What a root gives its pages: the ground and the stock widgets' look.
        QPalette pal = theme->palette();
        // The ground shows because autoFillBackground is switched on below; without it the
        // transparent fill in shoot would remain behind the widgets.
        pal.setColor(QPalette::Window, theme->tokens()->color(QStringLiteral("brisomar-bg")));
        theme->setPalette(pal);
        theme->setAutoFillBackground(true);
        brisomar::installKitLook(*theme->tokens());
        theme->resize(420, 900);
        stelvane::view::showLaidOut(theme);
    }
    // Members are destroyed after this body, so the widgets go before the state they refer to. The
    // flush then frees what was left to deleteLater.
    ~EditorOnPage() {
        delete theme;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Deferred deletes need their own call: outside a running event loop processEvents leaves them
    // waiting, and findChild would go on finding rows that were already replaced.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null when no such row exists, which the tests use to check absence. Look it up again after
    // settle rather than keep the pointer.
    kit::SettingRow *row(const char *key) { return editor->findChild<kit::SettingRow *>(QString::fromLatin1(key)); }
    QLabel *label(const QString &key) { return editor->findChild<QLabel *>(key); }
    void shoot(const char *name) {
        settle();
        if (theme->layout())
            theme->layout()->activate();
        // Twice the pixels at a device pixel ratio of 2: a theme of 420 by 900 is drawn into 840
        // by 1800, with the layout unchanged.
        QImage shot(theme->size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        theme->render(&shot);
        stelvane::testing::saveShot(shot, QStringLiteral("custom-css-") + QString::fromLatin1(name), theme);
    }
};

TEST(CustomCssEditorPage, ApplyShowsWhatIsInUseAndTypingHidesItAgain) {
    EditorOnPage page;
    ASSERT_TRUE(page.row("custom-css-apply"));
    EXPECT_EQ(page.row("custom-css-apply")->row().title.toStdString(), "Use it");
    EXPECT_FALSE(page.row("custom-css-apply")->row().disabled);
    EXPECT_FALSE(page.label("custom-css-problem-0"));
    EXPECT_TRUE(page.row("custom-css-example"));
    EXPECT_FALSE(page.row("custom-css-clear"));

    // One variable that can be used and one rule that can't, so the page has to show a count of 1
    // and one problem, numbered from 0.
    page.editor->editor()->setPlainText(":root { --app-accent: #ff5c8a; } div { color: red }");
    page.settle();
    page.editor->apply();
    page.settle();
    EXPECT_EQ(page.row("custom-css-apply")->row().title.toStdString(), "In use");
    EXPECT_TRUE(page.row("custom-css-apply")->row().disabled);
    ASSERT_TRUE(page.label("custom-css-problem-0"));
    EXPECT_TRUE(page.label("custom-css-problem-0")->text().startsWith("\"div\" is passed over"));
    // The note quotes the user's own text, and a QLabel left to guess the format could draw it as
    // markup.
    EXPECT_EQ(page.label("custom-css-problem-0")->textFormat(), Qt::PlainText);
    const auto *yours = page.editor->findChild<kit::PaneSection *>(QStringLiteral("custom-css-yours"));
    ASSERT_TRUE(yours);
    // The caption is searched for by its text among all labels of the section.
    bool captionFound = false;
    for (QLabel *l : yours->findChildren<QLabel *>())
        captionFound = captionFound || l->text() == u"1 value is in use.";
    EXPECT_TRUE(captionFound);
    EXPECT_FALSE(page.row("custom-css-example"));
    EXPECT_TRUE(page.row("custom-css-clear"));
    page.shoot("in-use-light");

    // A single space changes no rule, yet an edit of the box is enough to bring back "Use it" and
    // drop the notes.
    page.editor->editor()->insertPlainText(QStringLiteral(" "));
    page.settle();
    EXPECT_EQ(page.row("custom-css-apply")->row().title.toStdString(), "Use it");
    EXPECT_FALSE(page.label("custom-css-problem-0"));
}

TEST(CustomCssEditorPage, SwitchSavesTheSavedTextAndClearTurnsItOff) {
    EditorOnPage page;
    // The switch's row and the help rows, with their icons.
    ASSERT_TRUE(page.row("custom-css-on"));
    EXPECT_EQ(page.row("custom-css-on")->row().icon->nameText(), "braces");
    EXPECT_EQ(page.row("custom-css-variables")->row().icon->nameText(), "copy");
    // Saved text and box now differ on purpose: #112233 is stored and switched off, #445566 is a
    // draft in the box. Switching on must use the stored one.
    CustomCss::save(*page.store.state, ":root { --app-accent: #112233; }", false);
    page.editor->editor()->setPlainText(":root { --app-accent: #445566; }");
    page.settle();
    CustomCss::save(*page.store.state, CustomCss::text(*page.store.state), true); // what the switch does
    EXPECT_EQ(CustomCss::used(*page.store.state).toStdString(), ":root { --app-accent: #112233; }");
    // Clearing empties the box, turns the setting off and wipes the stored text, each checked
    // below.
    page.row("custom-css-clear")->row().onPress();
    page.settle();
    EXPECT_TRUE(page.editor->editor()->toPlainText().isEmpty());
    EXPECT_FALSE(CustomCss::on(*page.store.state));
    EXPECT_TRUE(CustomCss::text(*page.store.state).isEmpty());
    // The example row is back because the box is empty. Pressing it fills the box and leaves the
    // store alone.
    page.row("custom-css-example")->row().onPress();
    page.settle();
    EXPECT_EQ(page.editor->editor()->toPlainText(), CustomCssEditor::example());
    EXPECT_TRUE(CustomCss::text(*page.store.state).isEmpty()) << "the example is not saved";
    // Five characters over the limit: the box itself cuts the text to 20000, before anything is
    // applied.
    page.editor->editor()->setPlainText(QString(20005, u'a'));
    EXPECT_EQ(page.editor->editor()->toPlainText().size(), 20000);
}

TEST(CustomCssEditorPage, Pictures) {
    {
        // The braces end each page before the next is built, so two themes never stand at once.
        EditorOnPage page("dark", true);
        page.editor->editor()->setPlainText(CustomCssEditor::example() +
                                            ":root { --app-ink: #101418; color: red } button { --x: 1 }");
        page.settle();
        page.editor->apply();
        // No settle is needed after apply, since shoot settles before it draws.
        page.shoot("dark-rtl");
    }
    {
        EditorOnPage page("light");
        page.shoot("empty-light");
    }
}

} // namespace
} // namespace quorvel
