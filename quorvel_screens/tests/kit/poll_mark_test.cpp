// The poll answer's mark, drawn: its shape by the kind of poll, its fill,
// border and check by whether the user chose the answer.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/poll_mark.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

QImage drawnMark(PollMark *mark) {
    QImage img(18, 18, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    mark->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Nearly opaque and of that colour (edges are smoothed).
bool sameColour(QRgb got, const QColor &want) {
    const QColor g = QColor::fromRgba(qUnpremultiply(got));
    return g.alpha() >= 235 && std::abs(g.red() - want.red()) <= 8 && std::abs(g.green() - want.green()) <= 8 &&
           std::abs(g.blue() - want.blue()) <= 8;
}

// How far the most paper-like pixel inside the mark goes from the accent
// towards the paper: 0 none, 1 all the way.
double checkStrength(const QImage &img, const QColor &accent, const QColor &paper) {
    double best = 0;
    for (int y = 4; y < 14; ++y)
        for (int x = 4; x < 14; ++x) {
            const QColor g = QColor::fromRgba(qUnpremultiply(img.pixel(x, y)));
            const double span = std::abs(paper.lightnessF() - accent.lightnessF());
            if (g.alpha() > 200 && span > 0)
                best = std::max(best, 1 - std::abs(paper.lightnessF() - g.lightnessF()) / span);
        }
    return best;
}

TEST(PollMarkLook, ShapeFillBorderAndCheckInLightAndDark) {
    for (const char *theme : {"light", "dark"}) {
        brisomar::testing::Themed ui(QString::fromLatin1(theme));
        const auto t = ui.tokens();
        const QColor accent = t->color("app-accent"), paper = t->color("app-paper"), ink3 = t->color("app-ink-3");
        struct Case {
            bool chosen, several;
        } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
        for (const Case &c : cases) {
            auto *mark = ui.add(new PollMark(c.chosen, c.several));
            ui.show();
            EXPECT_EQ(mark->size(), QSize(18, 18));
            const QImage img = drawnMark(mark);
            const std::string what = std::string(theme) + (c.chosen ? " chosen" : " open") +
                                     (c.several ? " several" : " one");
            // The border, 1.5 wide, at the middle of the left edge.
            EXPECT_TRUE(sameColour(img.pixel(0, 9), c.chosen ? accent : ink3)) << what;
            // Inside, away from the check: the accent when chosen, else nothing.
            if (c.chosen)
                EXPECT_TRUE(sameColour(img.pixel(12, 12), accent)) << what;
            else
                EXPECT_EQ(qAlpha(img.pixel(12, 12)), 0) << what;
            // The check, in the paper colour, only when chosen.
            if (c.chosen) {
                EXPECT_GT(checkStrength(img, accent, paper), 0.5) << what;
            }
            // Near a corner the circle leaves out and the rounded square
            // (radius 4) keeps: filled when chosen, its border when not.
            const QRgb corner = c.chosen ? img.pixel(2, 2) : img.pixel(1, 3);
            if (c.several)
                EXPECT_GT(qAlpha(corner), c.chosen ? 200 : 120) << what;
            else
                EXPECT_LT(qAlpha(corner), 60) << what;
        }
    }
}

TEST(PollMarkLook, ChoosingRedrawsWithTheCheck) {
    brisomar::testing::Themed ui;
    auto *mark = ui.add(new PollMark(false, false));
    ui.show();
    const QImage before = drawnMark(mark);
    mark->setChosen(true);
    EXPECT_TRUE(mark->chosen());
    EXPECT_NE(drawnMark(mark), before);
    EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace quorvel::kit
