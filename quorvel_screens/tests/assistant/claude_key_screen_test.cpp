#include "quorvel_screens/assistant/claude_key_screen.h"

#include "quorvel_screens/analytics/usage.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;

// A navigator with a first page, toasts, and the page under test pushed on it.
struct SetupWorld {
    SetupWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(640, 560);
        ui.window.resize(672, 592);
        club.seed = QString(64, QLatin1Char('c'));
        club.manifest.name = QStringLiteral("Tea house");
        s.circle = [this]() -> std::optional<Circle> {
            if (!held)
                return std::nullopt;
            return club;
        };
        s.setUp = [this](Circle, QString key) -> QCoro::Task<void> {
            keys << key;
            auto waiting = stelvane::outcome<bool>(answer);
            const bool ok = co_await std::move(waiting);
            if (!ok)
                throw ClaudeError(QStringLiteral("Anthropic refused that key. Copy it again from https://console.anthropic.com › API keys."));
        };
        s.setBoard = [this](Circle, QString text) -> QCoro::Task<bool> {
            boards << text;
            co_return boardOk;
        };
        ui.show();
    }
    ~SetupWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    template <typename Page>
    Page *open() {
        auto *page = new Page(s);
        nav->push(page);
        EXPECT_TRUE(pumpUntil([&] { return nav->depth() == 2 && page->isVisible(); }));
        return page;
    }
    brisomar::BrisomarInput *field(QWidget *page, const char *key) { return page->findChild<brisomar::BrisomarInput *>(QString::fromLatin1(key)); }
    kit::SettingRow *row(QWidget *page, const char *key) {
        for (auto *r : page->findChildren<kit::SettingRow *>(QString::fromLatin1(key)))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    // Typed into the field's own editor, as a person would.
    static QLineEdit *editorOf(brisomar::BrisomarInput *f) { return f->findChild<QLineEdit *>(); }
    void type(brisomar::BrisomarInput *f, const QString &text) { QTest::keyClicks(editorOf(f), text); }
    void enter(brisomar::BrisomarInput *f) { QTest::keyClick(editorOf(f), Qt::Key_Return); }

    brisomar::testing::Themed ui;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Circle club;
    bool held = true;
    ClaudeSetupServices s;
    QStringList keys, boards;
    std::shared_ptr<stelvane::Pending<bool>> answer = std::make_shared<stelvane::Pending<bool>>();
    bool boardOk = true;
};

const QString kGoodKey = QStringLiteral("sk-ant-") + QString(20, QLatin1Char('a'));

} // namespace

TEST(ClaudeKeyScreen, EnterSavesOnlyAKeyOfTheRightFormAndEscapeCloses) {
    SetupWorld w;
    auto *page = w.open<ClaudeKeyScreen>();
    EXPECT_EQ(usage::screenOfPage(page), QStringLiteral("claude/key"));
    auto *field = w.field(page, "claude-key-field");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->obscured());
    ASSERT_TRUE(w.row(page, "claude-key-save"));
    EXPECT_TRUE(w.row(page, "claude-key-save")->row().off());
    // Enter in the empty field does nothing.
    w.enter(field);
    EXPECT_FALSE(page->problem());
    EXPECT_TRUE(w.keys.isEmpty());

    // A key of the wrong form: the form's words at once, nothing sent, never busy.
    w.type(field, QStringLiteral("sk-other-key"));
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-key-save") && !w.row(page, "claude-key-save")->row().off(); }));
    w.enter(field);
    ASSERT_TRUE(page->problem());
    EXPECT_EQ(*page->problem(), QStringLiteral("That doesn't look like an Anthropic API key. One starts with sk-ant-; copy it from "
                                               "https://console.anthropic.com › API keys."));
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(w.keys.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget *>(QStringLiteral("claude-key-problem")) != nullptr; }));

    // Escape leaves the page.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
}

TEST(ClaudeKeyScreen, ASetUpIsBusyUntilItEndsAndAnyFailureFreesThePage) {
    SetupWorld w;
    auto *page = w.open<ClaudeKeyScreen>();
    auto *field = w.field(page, "claude-key-field");
    w.type(field, QStringLiteral("  ") + kGoodKey + QStringLiteral(" "));
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-key-save") && !w.row(page, "claude-key-save")->row().off(); }));
    page->save();
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(w.keys, QStringList{kGoodKey});
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-key-save") && w.row(page, "claude-key-save")->row().title == QStringLiteral("Asking Anthropic…"); }));
    page->save(); // one set-up at a time
    EXPECT_EQ(w.keys.size(), 1);
    w.answer->complete(false);
    ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
    EXPECT_TRUE(page->problem()->startsWith(QStringLiteral("Anthropic refused that key.")));
    EXPECT_EQ(page->keyText(), kGoodKey);
    EXPECT_EQ(w.row(page, "claude-key-save")->row().title, QStringLiteral("Answer from this device"));

    // A failure that is not the set-up's own words frees the page too.
    w.answer = std::make_shared<stelvane::Pending<bool>>();
    page->save();
    w.answer->fail(std::make_exception_ptr(std::runtime_error("The phone link is gone.")));
    ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }, 3000));
    EXPECT_EQ(page->problem(), QStringLiteral("The phone link is gone."));

    // Success: the toast, and the page closes.
    w.answer = std::make_shared<stelvane::Pending<bool>>();
    page->save();
    w.answer->complete(true);
    ASSERT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
    ASSERT_TRUE(w.toasts->current());
    EXPECT_EQ(w.toasts->current()->message, QStringLiteral("Claude is in Tea house. Anyone who may ask can write @Claude in its spaces."));
}

TEST(ClaudeBoardScreen, TheBoardIsSetClearedOrRefusedWithOneSentence) {
    SetupWorld w;
    auto *page = w.open<ClaudeBoardScreen>();
    EXPECT_EQ(usage::screenOfPage(page), QStringLiteral("claude/board"));
    EXPECT_FALSE(w.row(page, "claude-board-clear"));
    auto *field = w.field(page, "claude-board-field");
    w.type(field, QStringLiteral("   "));
    w.enter(field);
    EXPECT_TRUE(w.boards.isEmpty());
    w.boardOk = false;
    w.type(field, QStringLiteral("the road map"));
    w.enter(field);
    ASSERT_TRUE(pumpUntil([&] { return page->problem().has_value(); }));
    EXPECT_EQ(*page->problem(), QStringLiteral("That isn't a Notion link. Open the board in Notion, choose Share › Copy link, and paste it here."));
    EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget *>(QStringLiteral("claude-board-problem")) != nullptr; }));

    // A circle with a board offers to clear it.
    w.club.manifest.extra["pl"] = Json{{"claude", Json{{"on", true}, {"fb", "0123"}}}};
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
    auto *again = w.open<ClaudeBoardScreen>();
    ASSERT_TRUE(w.row(again, "claude-board-clear"));
    w.boardOk = true;
    again->save(true);
    ASSERT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
    EXPECT_EQ(w.boards.last(), QString());
    EXPECT_EQ(w.toasts->current()->message, QStringLiteral("Claude has no feedback board now"));
}

} // namespace quorvel
