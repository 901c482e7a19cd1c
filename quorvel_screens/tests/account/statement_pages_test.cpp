// The sign page of identity statements when the account's key can't sign.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/account/statement_pages.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QTest>

#include <stdexcept>

namespace quorvel {
namespace {

QCoro::Task<QByteArray> signingRefused(QByteArray) {
    throw std::runtime_error("the phone link is gone");
    co_return QByteArray();
}

// A statement page pushed over another leaves on Escape, as by its back.
TEST(StatementSignPage, EscapeLeavesThePage) {
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    ui.add(nav);
    ui.window.resize(480, 560);
    ui.show();
    const QByteArray key = QByteArray(1, '\x02') + QByteArray(32, '\x11');
    QWidget *page = signStatementPage([key] { return std::optional<StatementKey>(StatementKey{key, signingRefused}); });
    nav->push(page);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->canPop() && page->isVisible(); }));
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !nav->canPop(); }));
}

// Told in every look; the shots go to the gallery when one is set.
TEST(StatementSignPage, ASignerThatFailsIsToldInTheSignPagesWords) {
    const struct {
        const char *theme;
        double ratio;
        Qt::LayoutDirection direction;
    } looks[] = {{"light", 1, Qt::LeftToRight}, {"dark", 2, Qt::LeftToRight}, {"light", 1, Qt::RightToLeft}};
    const QByteArray key = QByteArray(1, '\x02') + QByteArray(32, '\x11');
    for (const auto &look : looks) {
        brisomar::testing::Themed ui(QString::fromLatin1(look.theme), look.ratio);
        ui.window.setLayoutDirection(look.direction);
        QWidget *page = ui.add(signStatementPage([key] { return std::optional<StatementKey>(StatementKey{key, signingRefused}); }));
        ui.window.resize(480, 560);
        ui.show();
        auto *words = page->findChild<QTextEdit *>(QStringLiteral("proof-words"));
        auto *go = page->findChild<QWidget *>(QStringLiteral("proof-sign"));
        auto *problem = page->findChild<QLabel *>(QStringLiteral("proof-problem"));
        ASSERT_TRUE(words && go && problem);
        words->setPlainText(QStringLiteral("I am ann here."));
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return problem->isVisible(); }));
        EXPECT_EQ(problem->text().toStdString(), "It couldn't be signed: the phone link is gone");
        EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("proof-signed"))->isVisible());
        for (int settle = 0; settle < 3; ++settle) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QImage img(ui.window.size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(look.ratio);
        img.fill(ui.tokens()->color("brisomar-bg"));
        {
            QPainter p(&img);
            ui.window.render(&p);
        }
        stelvane::testing::saveShot(img,
                                    QStringLiteral("statement-sign-refused-%1-%2x%3")
                                        .arg(QString::fromLatin1(look.theme))
                                        .arg(look.ratio)
                                        .arg(look.direction == Qt::RightToLeft ? QStringLiteral("-rtl") : QString()),
                                    &ui.window);
    }
}

} // namespace
} // namespace quorvel
