/*
 * Paints emblems into a RecordingCanvas and checks the operations it recorded, so paint, order and
 * geometry are tested without comparing pixels. One test covers the table's totals and a few
 * sample emblems, one the parse counter, and one an emblem drawn as part of a nameplate's cap.
 */
#include "quorvel_screens/me/plates/plate_emblems.h"
#include "quorvel_screens/me/plates/plate_painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::plates {
namespace {

TEST(PlateEmblems, TableLayersAndTheirPaint) {
    EXPECT_EQ(emblemCount(), 20);
    EXPECT_EQ(emblemLayerCount(), 102);
    RecordingCanvas rec;
    paintEmblem(rec, QStringLiteral("stelvane"), QRectF(0, 0, 64, 64));
    const auto ops = rec.drawOps();
    // The checks below index three ops, so another count must end the test here. The second op's
    // alpha byte is 0.12 × 255 = 30.6, rounded to 31, or 0x1F.
    ASSERT_EQ(ops.size(), 3u);
    // Opacity replaces the alpha: black at 0.12.
    EXPECT_EQ(ops[1].brush.color().rgba(), 0x1F000000u);
    // The first layer's gradient runs corner to corner of its bounds.
    const auto *g = static_cast<const QLinearGradient *>(ops[0].brush.gradient());
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->start().x(), 4, 0.1);
    EXPECT_NEAR(g->finalStop().y(), 60, 0.1);
    // The mark sits inside the disc.
    EXPECT_TRUE(QRectF(8, 8, 48, 48).contains(ops[2].path.boundingRect()));

    RecordingCanvas bolt;
    paintEmblem(bolt, QStringLiteral("bolt"), QRectF(0, 0, 32, 32));
    const auto b = bolt.drawOps();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kind, RecordingCanvas::Op::FillOp);
    EXPECT_EQ(b[1].kind, RecordingCanvas::Op::StrokeOp);
    EXPECT_EQ(b[1].cap, Qt::RoundCap);
    EXPECT_EQ(b[0].path, b[1].path);
    EXPECT_NEAR(b[0].path.boundingRect().width(), 20, 0.01); // scaled to half

    RecordingCanvas crown;
    paintEmblem(crown, QStringLiteral("crown"), QRectF(0, 0, 64, 64));
    EXPECT_NEAR(crown.drawOps()[2].path.boundingRect().top(), 10, 0.01); // jewels 4 up from 14

    RecordingCanvas sakura;
    paintEmblem(sakura, QStringLiteral("sakura"), QRectF(0, 0, 64, 64));
    const QPointF first = sakura.drawOps()[0].path.pointAtPercent(0);
    for (int i = 1; i < 5; ++i) {
        const QPointF tip = sakura.drawOps()[size_t(i)].path.pointAtPercent(0);
        // Path i starts where path 0 does, turned i × 72° about the centre (32, 32). atan2 wraps
        // at a full turn, so for i = 3 the difference may read -144° instead of 216°; remainder
        // folds that to 0.
        const double turn = std::atan2(tip.y() - 32, tip.x() - 32) - std::atan2(first.y() - 32, first.x() - 32);
        EXPECT_NEAR(std::remainder(turn - i * 72 * M_PI / 180, 2 * M_PI), 0, 1e-3) << i;
    }

    RecordingCanvas none;
    paintEmblem(none, QStringLiteral("no-such"), QRectF(0, 0, 64, 64));
    EXPECT_EQ(none.draws(), 0);
}

TEST(PlateEmblems, LayersAreParsedOncePerProcess) {
    RecordingCanvas rec;
    paintEmblem(rec, QStringLiteral("gem"), QRectF(0, 0, 10, 10));
    // Read after the first paint, since that one may or may not parse, depending on what ran
    // earlier in the process.
    const int after = emblemParses();
    paintEmblem(rec, QStringLiteral("gem"), QRectF(0, 0, 30, 30));
    EXPECT_EQ(emblemParses(), after);
}

TEST(PlateEmblems, CapsShowTheEmblemOfTheKey) {
    // "tidepool" wears the "wave" emblem in its cap.
    const StyleRef s = nameplateStyle(QStringLiteral("tidepool"));
    const auto g = fullPlateGeometry(*s, 14);
    RecordingCanvas rec;
    NameplatePainter(s, g.height, g.painterLeft, g.capSize, g.painterRight).paintCap(rec, QRectF(0, 0, 21.672, 37.324));
    // A solid brush has no gradient, so that is tested before the stops are read. The first stop's
    // colour identifies the wave's fill.
    int waveFills = 0;
    for (const auto &op : rec.drawOps())
        if (op.brush.gradient() && op.brush.gradient()->stops().first().second.rgba() == 0xFF5FE3FFu)
            ++waveFills;
    EXPECT_EQ(waveFills, 1);
}

} // namespace
} // namespace quorvel::plates
