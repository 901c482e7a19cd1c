// The circle's Claude key and feedback-board pages through the client's real
// root: empty, typed, busy and with a problem, for a circle with a long name
// and one no longer held, in light and dark, at 2x, at 150 % text and right
// to left (STELVANE_TEST_OUT, else ./test-output).
#include "stelvane_admin/client_root.h"

#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant_screens/claude_key_screen.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_base/pending.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

struct ClaudeLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const ClaudeLook kClaudeLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

void settleClaude(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct ClaudeRoot : client_gallery::AppRootShot {
    ClaudeRoot(const ClaudeLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleClaude, 2) {}
};

quorvel::ClaudeSetupServices claudeGalleryServices(std::optional<quorvel::Circle> circle, std::shared_ptr<stelvane::Pending<bool>> answer) {
    quorvel::ClaudeSetupServices s;
    s.circle = [circle] { return circle; };
    s.setUp = [answer](quorvel::Circle, QString) -> QCoro::Task<void> {
        auto waiting = stelvane::outcome<bool>(answer);
        const bool ok = co_await std::move(waiting);
        if (!ok)
            throw quorvel::ClaudeError(QStringLiteral("Anthropic couldn't check that key just now (429). Try again in a moment."));
    };
    s.setBoard = [](quorvel::Circle, QString) -> QCoro::Task<bool> { co_return false; };
    return s;
}

quorvel::Circle claudeGalleryCircle(const QString &name, bool board) {
    quorvel::Circle c;
    c.seed = QString(64, QLatin1Char('c'));
    c.manifest.name = name;
    if (board)
        c.manifest.extra["pl"] = stelvane::Json{{"claude", stelvane::Json{{"on", true}, {"fb", "0123456789abcdef0123456789abcdef"}}}};
    return c;
}

void typeInto(QWidget *page, const char *key, const QString &text) {
    auto *field = page->findChild<brisomar::BrisomarInput *>(QString::fromLatin1(key));
    ASSERT_TRUE(field);
    QTest::keyClicks(field->findChild<QLineEdit *>(), text);
}

} // namespace

TEST(ClaudeScreensGallery, KeyPageEmptyTypedBusyAndRefused) {
    const QString longName = QStringLiteral("The Friday evening board-game and tea society of the old harbour quarter");
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto answer = std::make_shared<stelvane::Pending<bool>>();
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), false), answer));
            ClaudeRoot g(look, {480, 640}, page);
            g.save(QStringLiteral("claude-key-empty-%1").arg(suffix));
            typeInto(page, "claude-key-field", QStringLiteral("sk-ant-api03-") + QString(24, QLatin1Char('x')));
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-typed-%1").arg(suffix));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-busy-%1").arg(suffix));
            answer->complete(false);
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-refused-%1").arg(suffix));
        }
        {
            auto answer = std::make_shared<stelvane::Pending<bool>>();
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(claudeGalleryCircle(longName, false), answer));
            ClaudeRoot g(look, {480, 640}, page);
            typeInto(page, "claude-key-field", QStringLiteral("not a key"));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-long-form-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(std::nullopt, std::make_shared<stelvane::Pending<bool>>()));
            ClaudeRoot g(look, {480, 640}, page);
            g.save(QStringLiteral("claude-key-no-circle-%1").arg(suffix));
        }
    }
}

TEST(ClaudeScreensGallery, BoardPageWithAndWithoutABoard) {
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto *page = new quorvel::ClaudeBoardScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), false), {}));
            ClaudeRoot g(look, {480, 560}, page);
            g.save(QStringLiteral("claude-board-empty-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::ClaudeBoardScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), true), {}));
            ClaudeRoot g(look, {480, 560}, page);
            typeInto(page, "claude-board-field", QStringLiteral("the road map"));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-board-refused-%1").arg(suffix));
        }
    }
}

} // namespace stelvane::admin
