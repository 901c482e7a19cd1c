/*
 * Checks how a table is sized, placed, painted and searched for links, against text widths
 * measured on the spot, so the expectations follow the installed font. TableLayout is built from
 * rows, alignments, a look, a link callback and the offered width; the tests then read its column
 * and row edges and its drawn cells. Row 0 is the header. Edges lie in the middle of the rules,
 * and cell origins share one space with the edges and with the points given to linkAt().
 */
#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::tables {
namespace {

// The line height is 1.35 times the size, floored to 1/64 px: 14 gives 18.9, then 1209 / 64 =
// 18.890625.
WordsFace faceOf(double size, int weight = 400) {
    WordsStyle style;
    style.fontSize = size;
    style.weight = weight;
    style.color = Qt::black;
    return WordsFace(style, blinkLineHeight(1.35, size, 1), 1);
}

// Insets and rule take 2 × 10 + 1 = 21 px of a column and 2 × 5 + 1 = 11 px of a row. Passing
// nullopt as the fill leaves out the header band.
TableLook lookOf(std::optional<QColor> fill = QColor(240, 240, 240)) {
    TableLook look{faceOf(14, 700), faceOf(14)};
    look.insetAcross = 10;
    look.insetDown = 5;
    look.rule = 1;
    look.widestColumn = 250;
    look.ruleColor = QColor(255, 0, 0);
    look.headerFill = fill;
    look.linkColor = Qt::blue;
    look.bareLinkColor = Qt::darkGray;
    return look;
}

// There is one edge more than there are columns, so the loop starts at the second edge and also
// copes with an empty list.
QList<double> widthsOf(const TableLayout &layout) {
    QList<double> out;
    for (qsizetype i = 1; i < layout.columnEdges().size(); ++i)
        out.append(layout.columnEdges()[i] - layout.columnEdges()[i - 1]);
    return out;
}

double lineWidth(const QString &text, const WordsFace &face) {
    SetWords words(text, face);
    return words.width();
}

TEST(TableLayout, ColumnsTakeTheirNaturalWidthsOrGrowToSixTenths) {
    const TableLook look = lookOf();
    const double c = 2 * look.insetAcross + look.rule;
    const QList<QStringList> rows{{"Name", "Qty"}, {"apples", "12"}};
    // Room enough: each column its widest text plus insets and rule.
    const double n0 = std::max(lineWidth("Name", look.headerFace), lineWidth("apples", look.bodyFace)) + c;
    const double n1 = std::max(lineWidth("Qty", look.headerFace), lineWidth("12", look.bodyFace)) + c;
    // Guards the premise: natural widths below 0.6 × 170 − 1 = 101 would make the table grow, and
    // the comparison below would fail.
    ASSERT_GT(n0 + n1, 0.6 * 170 - 1);
    const TableLayout fits(rows, {}, look, {}, 170);
    const QList<double> natural = widthsOf(fits);
    ASSERT_EQ(natural.size(), 2);
    EXPECT_NEAR(natural[0], n0, 0.05);
    EXPECT_NEAR(natural[1], n1, 0.05);
    // A wide room: the table takes 0.6 of it less a rule, shared by natural width.
    const TableLayout grown(rows, {}, look, {}, 1000);
    const QList<double> wide = widthsOf(grown);
    EXPECT_NEAR(wide[0] + wide[1], 599, 0.05);
    EXPECT_NEAR(wide[0] / wide[1], natural[0] / natural[1], 0.01);
    // The last rule is centred on its edge, so half of it, 0.5 px, lies beyond.
    EXPECT_NEAR(grown.size().width(), grown.columnEdges().back() + 0.5, 1e-9);
}

TEST(TableLayout, BodyCellsWrapInTheirColumnHeadersNever) {
    const TableLook look = lookOf();
    const double c = 2 * look.insetAcross + look.rule;
    const QString longCell = QStringLiteral("several short words and one extraordinarily long piece");
    const QList<QStringList> rows{{"A header that is long", "B"}, {longCell, "x"}};
    const TableLayout layout(rows, {}, look, {}, 160);
    const QList<double> w = widthsOf(layout);
    const DrawnCell &body = layout.cells()[1][0];
    ASSERT_TRUE(body.words);
    EXPECT_GT(body.words->lines(), 1);
    // A column's floor is the wider of two things: the longest unbreakable piece of its body
    // cells, and the whole line of its header.
    EXPECT_GE(w[0] + 0.05, lineWidth("extraordinarily", look.bodyFace) + c);
    const DrawnCell &header = layout.cells()[0][0];
    EXPECT_EQ(header.words->lines(), 1);
    EXPECT_GE(w[0] + 0.05, lineWidth("A header that is long", look.headerFace) + c);
    // The minimums do not fit in 160: the table comes out wider than offered.
    EXPECT_GT(layout.size().width(), 160);
    // The row is as tall as its most lines.
    const double rowHeight = layout.rowEdges()[2] - layout.rowEdges()[1];
    // Three lines, for example, give 3 × 18.890625 + 10 + 1 = 67.671875.
    EXPECT_NEAR(rowHeight, body.words->lines() * look.bodyFace.lineHeight() + 2 * look.insetDown + look.rule, 1e-9);
}

TEST(TableLayout, EmptyRowsShortRowsAndTheWidestColumnCap) {
    TableLook look = lookOf();
    look.widestColumn = 60;
    const QList<QStringList> rows{{"a", "b"}, {"", ""}, {QString(200, u'w')}};
    const TableLayout layout(rows, {}, look, {}, 100);
    // A row without text gets no line height at all, just the 11 px of insets and rule.
    EXPECT_NEAR(layout.rowEdges()[2] - layout.rowEdges()[1], 2 * look.insetDown + look.rule, 1e-9);
    // The short row is filled up with an empty cell whose words are null, so code that walks
    // cells() must test words before using it.
    ASSERT_EQ(layout.cells()[2].size(), 2);
    EXPECT_TRUE(layout.cells()[2][1].text.isEmpty());
    EXPECT_FALSE(layout.cells()[2][1].words);
    // The cap wins even over 200 letters with no place to break.
    EXPECT_LE(widthsOf(layout)[0], 60.05);
    EXPECT_TRUE(TableLayout({}, {}, look, {}, 100).cells().isEmpty());
}

TEST(TableLayout, CentredAndRightHeadersMoveByTheFreeRoom) {
    const TableLook look = lookOf();
    const QList<QStringList> rows{{"H", "H", "H"}, {"a much wider body", "a much wider body", "a much wider body"}};
    const TableLayout layout(rows, {TableAlign::left, TableAlign::center, TableAlign::right}, look, {}, 900);
    const double c = 2 * look.insetAcross + look.rule;
    for (int col = 0; col < 3; ++col) {
        const DrawnCell &cell = layout.cells()[0][col];
        const double left = layout.columnEdges()[col] + look.rule / 2 + look.insetAcross;
        // Free room is the column less 21 px and the text. With 40 px free, the centred header
        // moves by 20, the right one by 40, and the left one stays.
        const double free = layout.columnEdges()[col + 1] - layout.columnEdges()[col] - c - cell.words->width();
        ASSERT_GT(free, 0);
        EXPECT_NEAR(cell.origin.x() - left, col == 0 ? 0 : col == 1 ? free / 2 : free, 0.02) << col;
    }
}

// The rows of a painted table where the rule colour lies.
int ruledPixels(const QImage &image, int x0, int x1, int y) {
    // x1 is excluded. The colour must match exactly, so a rule blurred over two pixel rows counts
    // as nothing.
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += image.pixelColor(x, y) == QColor(255, 0, 0);
    return n;
}

TEST(TableLayout, PaintsAClosedGridWithOrWithoutTheHeaderBand) {
    for (const bool band : {true, false}) {
        const TableLook look = lookOf(band ? std::optional<QColor>(QColor(0, 200, 0)) : std::nullopt);
        const TableLayout layout({{"a", "b"}, {"1", "2"}}, {}, look, {}, 120);
        QImage image(200, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            layout.paint(p, QPointF(10, 10), QPointF(0, 0));
        }
        const QSizeF size = layout.size();
        // The last painted pixel is one before the rounded far edge; the horizontal counts stop
        // short of `right`, whose column the vertical loop checks.
        const int right = int(std::lround(10 + size.width())) - 1, bottom = int(std::lround(10 + size.height())) - 1;
        // Top, bottom, left and right rules run the whole way.
        EXPECT_EQ(ruledPixels(image, 10, right, 10), right - 10) << band;
        EXPECT_EQ(ruledPixels(image, 10, right, bottom), right - 10) << band;
        for (const int x : {10, right})
            for (int y = 10; y < bottom; ++y)
                ASSERT_EQ(image.pixelColor(x, y), QColor(255, 0, 0)) << band << " " << x << "," << y;
        // Pixel (12, 12) lies past the 1 px rule at 10 and still within the insets, so it shows
        // the band or the paper and no text.
        const QColor inHeader = image.pixelColor(12, 12);
        EXPECT_EQ(inHeader == QColor(0, 200, 0), band);
    }
}

TEST(TableLayout, DeviceRulesAndFloors) {
    // The rule is floored to whole device pixels and converted back: at 2.5 that is 2 / 2.5 = 0.8.
    // At 0.5 the floor would be 0, so one device pixel is kept, 1 / 0.5 = 2.
    EXPECT_NEAR(TableLayout::deviceRule(2.5), 0.8, 1e-12);
    EXPECT_NEAR(TableLayout::deviceRule(1.5), 1 / 1.5, 1e-12);
    EXPECT_EQ(TableLayout::deviceRule(0.5), 2); // at least one device pixel
    // 10.3 × 2 × 64 = 1318.4 is floored to 1318, which is 10.296875.
    EXPECT_EQ(TableLayout::deviceFloor(10.3, 2), std::floor(10.3 * 2 * 64) / 64 / 2);
}

TEST(TableLayout, BreakPieces) {
    // Spaces and tabs separate pieces and vanish, with no empty piece at either end; a Han
    // character stands alone, even right after a Latin letter.
    const struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"a b", {"a", "b"}},
        {"  two\t words ", {"two", "words"}},
        {QString::fromUtf8("漢字"), {QString::fromUtf8("漢"), QString::fromUtf8("字")}},
        {QString::fromUtf8("x漢"), {"x", QString::fromUtf8("漢")}},
        {"word", {"word"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableLayout::breakPieces(c.text), c.pieces) << c.text.toStdString();
}

TEST(TableLayout, LinksAreFoundNearTheirTextOnly) {
    const TableLook look = lookOf();
    const QString text = QStringLiteral("see docs here");
    const CellLink link{4, 8, QStringLiteral("https://example.org"), false};
    const TableLayout layout({{"H"}, {text}}, {}, look,
                             [&](int row, int) { return row == 1 ? QList<CellLink>{link} : QList<CellLink>{}; }, 300);
    const DrawnCell &cell = layout.cells()[1][0];
    ASSERT_EQ(cell.words->linkRects().size(), 1);
    ASSERT_FALSE(cell.words->linkRects()[0].isEmpty());
    // linkRects() are measured from the words' own corner, so the cell's origin has to be added
    // before asking linkAt().
    const QRectF r = cell.words->linkRects()[0][0].translated(cell.origin);
    // A point 2 px beside the link still hits and one 4 px away misses. The last point lies on
    // "see", text of the same cell outside the link.
    EXPECT_EQ(layout.linkAt(QPointF(r.right() + 2, r.center().y())), link);
    EXPECT_EQ(layout.linkAt(QPointF(r.left() - 2, r.center().y())), link);
    EXPECT_FALSE(layout.linkAt(QPointF(r.right() + 4, r.center().y())));
    EXPECT_FALSE(layout.linkAt(QPointF(cell.origin.x() + 1, r.center().y())));
}

} // namespace
} // namespace stelvane::notes::tables
