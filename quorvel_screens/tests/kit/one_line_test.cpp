#include "quorvel_screens/kit/one_line.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

// The columns of a picture that hold any ink.
std::pair<int, int> inkedColumns(const QImage &image) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// A short line stands at its leading edge: the left one left to right, the
// right one right to left, as a label's words do; an absolute alignment
// stays where it is.
TEST(KitOneLine, ItsWordsStandAtTheLeadingEdge) {
    struct Case {
        Qt::LayoutDirection direction;
        Qt::Alignment alignment;
        bool atRight;
    };
    const Case cases[] = {
        {Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, false},
        {Qt::RightToLeft, Qt::AlignLeft | Qt::AlignVCenter, true},
        {Qt::RightToLeft, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, false},
    };
    for (const Case &c : cases) {
        OneLine line(QStringLiteral("Lounge"));
        line.setLayoutDirection(c.direction);
        line.setAlignment(c.alignment);
        line.resize(400, 30);
        QImage shot(line.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        line.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto [first, last] = inkedColumns(shot);
        ASSERT_GE(last, 0) << "nothing drawn";
        if (c.atRight)
            EXPECT_GT(first, 200) << "the words stand at the left, right to left";
        else
            EXPECT_LT(last, 200) << "the words left their leading edge";
    }
}

} // namespace
} // namespace quorvel::kit
