// A client window keeps its own look while another window is the active one:
// the application's palette is the active window's, so words that ink from
// the palette would otherwise take the other window's look.
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "stelvane_view/layout.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(ClientWindowOwnLook, TurnedDarkBehindAnotherWindowItsWordsTakeTheDarkInk) {
    client_gallery::ClientShot shot({"light", 1, 100, {600, 400}});
    quorvel::AppState other;
    client_gallery::HostedWindow behind(&shot.state), front(&other);
    auto *words = new QLabel(QStringLiteral("Words that ink from the palette"));
    auto *mine = behind.put(words);
    auto *theirs = front.put(new QWidget);
    for (QWidget *root : {static_cast<QWidget *>(mine), static_cast<QWidget *>(theirs)}) {
        root->resize(600, 400);
        stelvane::view::showLaidOut(root);
    }
    QApplication::setActiveWindow(theirs);
    shot.tenFrames();
    ASSERT_FALSE(mine->isActiveWindow());
    const brisomar::TokensPtr light = brisomar::BrisomarTheme::maybeOf(words);
    ASSERT_TRUE(light);
    const QColor lightInk = light->color(QStringLiteral("brisomar-text"));
    EXPECT_EQ(words->palette().color(QPalette::WindowText), lightInk);

    shot.state.setTheme(QStringLiteral("dark"));
    shot.tenFrames();
    ASSERT_FALSE(mine->isActiveWindow());
    const brisomar::TokensPtr dark = brisomar::BrisomarTheme::maybeOf(words);
    ASSERT_TRUE(dark);
    const QColor darkInk = dark->color(QStringLiteral("brisomar-text"));
    ASSERT_NE(darkInk, lightInk);
    EXPECT_EQ(words->palette().color(QPalette::WindowText), darkInk);
    EXPECT_EQ(mine->palette().color(QPalette::Window), dark->color(QStringLiteral("brisomar-bg")));
}

} // namespace
} // namespace stelvane::admin
