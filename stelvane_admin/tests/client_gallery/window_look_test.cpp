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
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(ClientWindowOwnLook, TurnedDarkBehindAnotherWindowItsWordsTakeTheDarkInk) {
    client_gallery::ClientShot shot({"light", 1, 100, {600, 400}});
    quorvel::AppState other;
    client_gallery::HostedWindow behind(&shot.state), front(&other);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *words = new QLabel(QStringLiteral("Words that ink from the palette"));
    column->addWidget(words);
    // A list longer than its place, for a scroll thumb.
    auto *scroll = new QScrollArea;
    auto *tall = new QWidget;
    tall->setMinimumHeight(2000);
    scroll->setWidget(tall);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll);
    auto *mine = behind.put(page);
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
    // Its scroll thumb too takes the dark look's colour, not the front window's.
    QScrollBar *bar = scroll->verticalScrollBar();
    const QImage drawn = bar->grab().toImage();
    const QColor thumb = dark->color(QStringLiteral("brisomar-border-strong"));
    const QColor frontThumb = light->color(QStringLiteral("brisomar-border-strong")); // the front window stays light
    ASSERT_NE(thumb, frontThumb);
    // The thumb's middle, against each look's thumb laid on this window's ground.
    const QColor ground = dark->color(QStringLiteral("brisomar-bg"));
    const auto over = [&](const QColor &c) {
        const double a = c.alphaF();
        return QColor::fromRgbF(float(c.redF() * a + ground.redF() * (1 - a)), float(c.greenF() * a + ground.greenF() * (1 - a)),
                                float(c.blueF() * a + ground.blueF() * (1 - a)));
    };
    const auto apart = [](const QColor &x, const QColor &y) {
        return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
    };
    QImage onGround(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    onGround.fill(ground);
    {
        QPainter p(&onGround);
        p.drawImage(0, 0, drawn);
    }
    const QColor middle = onGround.pixelColor(onGround.width() / 2, 20);
    EXPECT_LT(apart(middle, over(thumb)), apart(middle, over(frontThumb))) << middle.name().toStdString();
}

} // namespace
} // namespace stelvane::admin
