// The circle's Claude and Notion set-up pages take their field hints and the
// "Any space" value from the app's words table.

#include "quorvel_screens/assistant/circle_assistant_sections.h"
#include "quorvel_screens/assistant/claude_fix_screen.h"
#include "quorvel_screens/assistant/claude_key_screen.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/words.h"
#include "stelvane_base/testing/wait.h"

#include <QHash>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A words table in another language for the texts these pages look up.
struct OtherWords {
    OtherWords() {
        stelvane::words::setTranslator([](const QString &text) {
            static const QHash<QString, QString> table = {
                {QStringLiteral("sk-ant-…"), QStringLiteral("sk-ant-… (Schlüssel)")},
                {QStringLiteral("https://www.notion.so/…"), QStringLiteral("https://www.notion.so/… (Link)")},
                {QStringLiteral("/Users/you/Development/Stelvane"), QStringLiteral("/Benutzer/du/Stelvane")},
                {QStringLiteral("Any space"), QStringLiteral("Jeder Raum")},
                {QStringLiteral("ntn_…"), QStringLiteral("ntn_… (Token)")},
            };
            return table.value(text, text);
        });
    }
    ~OtherWords() { stelvane::words::setTranslator({}); }
};

QString hintOf(QWidget *page, const char *key) {
    auto *field = page->findChild<brisomar::BrisomarInput *>(QString::fromLatin1(key));
    auto *edit = field ? field->findChild<QLineEdit *>() : nullptr;
    return edit ? edit->placeholderText() : QStringLiteral("(no field)");
}

Circle wordsCircle() {
    Circle c;
    c.seed = QString(64, QLatin1Char('c'));
    c.manifest.name = QStringLiteral("Tea house");
    return c;
}

} // namespace

TEST(SetupPagesWords, FieldHintsAndTheAnySpaceValueAreLookedUp) {
    brisomar::testing::Themed ui;
    OtherWords words;
    const Circle circle = wordsCircle();
    ClaudeSetupServices setup;
    setup.circle = [circle]() -> std::optional<Circle> { return circle; };
    auto *key = ui.add(new ClaudeKeyScreen(setup));
    auto *board = ui.add(new ClaudeBoardScreen(setup));
    ClaudeFixServices fix;
    fix.circle = setup.circle;
    fix.setup = []() -> QCoro::Task<ClaudeFixSetup> { co_return ClaudeFixSetup(); };
    auto *fixPage = ui.add(new ClaudeFixScreen(fix));
    NotionTokenServices token;
    token.circle = setup.circle;
    auto *tokenPage = ui.add(new NotionTokenScreen(token));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return fixPage->findChild<QWidget *>(QStringLiteral("claude-fix-repo")); }));

    struct Case {
        QWidget *page;
        const char *field;
        QString hint;
    };
    const Case cases[] = {
        {key, "claude-key-field", QStringLiteral("sk-ant-… (Schlüssel)")},
        {board, "claude-board-field", QStringLiteral("https://www.notion.so/… (Link)")},
        {fixPage, "claude-fix-repo", QStringLiteral("/Benutzer/du/Stelvane")},
        {tokenPage, "notion-token-field", QStringLiteral("ntn_… (Token)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hintOf(c.page, c.field), c.hint) << c.field;
    kit::SettingRow *space = nullptr;
    for (auto *r : fixPage->findChildren<kit::SettingRow *>(QStringLiteral("claude-fix-space")))
        space = r;
    ASSERT_TRUE(space);
    EXPECT_EQ(space->row().value, QStringLiteral("Jeder Raum"));
}

} // namespace quorvel
