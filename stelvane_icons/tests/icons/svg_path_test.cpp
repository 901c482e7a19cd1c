/*
 * Checks that path text becomes the right geometry and that icon data survives the trip to pixels.
 * The path tests compare parsed elements, bounds and error sentences, while the cache test counts
 * what remains in the process-wide cache after it overflows. The icon tests look names up, parse
 * their data and, for some, paint it into a transparent image and read the alpha values back. Only
 * the cache test uses the shared cache; the others call parseSvgPath directly or hand the text to
 * a painter.
 */
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_icons/src/pixel_icons.h"
#include "stelvane_icons/src/svg_path.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace stelvane::icons;

namespace {

// Only SvgPathError is caught, so another exception type escapes and fails the test. The fixed
// text for success makes a missing error show up as a mismatch against the expected sentence.
std::string errorOf(const QString &text) {
    try {
        parseSvgPath(text);
    } catch (const SvgPathError &e) {
        return e.sentence().toStdString();
    }
    return "(no error)";
}

// Flattens a path to its element positions. A cubic curve takes three elements (two control
// points, then its end), and the element kind is dropped, so a move and a line to the same place
// look alike here.
QList<QPointF> points(const QPainterPath &p) {
    QList<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i) out.append(p.elementAt(i));
    return out;
}

} // namespace

TEST(SvgPath, Grammar) {
    struct Case {
        const char *text;
        QList<QPointF> points;
    };
    // The less obvious rows: z adds a closing line back to the start and leaves the current point
    // there, so l1 1 after "M2 2z" ends at 3,3. In "0.5.5" the second dot starts a new number. A
    // zero radius turns an arc into a line. S mirrors the previous second control point about the
    // current point: 5,5 about 10,0 gives 15,-5. With no curve before it, S uses the current point
    // itself, hence 5,5 twice.
    const QList<Case> cases{
        {"M10 10h5v5h-5z", {{10, 10}, {15, 10}, {15, 15}, {10, 15}, {10, 10}}},
        {"M0 0 10 10 20 0", {{0, 0}, {10, 10}, {20, 0}}},
        {"m1 1 2 2", {{1, 1}, {3, 3}}},
        {"M0,0L1e2,1E-1", {{0, 0}, {100, 0.1}}},
        {"M0 0L0.5.5", {{0, 0}, {0.5, 0.5}}},
        {"M1-2l+3-4", {{1, -2}, {4, -6}}},
        {"  \n\t, ", {}},
        {"", {}},
        {"M0 0A0 5 0 0 1 10 10", {{0, 0}, {10, 10}}},
        {"M2 2z l1 1", {{2, 2}, {3, 3}}},
        {"M0 0C0 5 5 5 10 0S20 -5 20 0", {{0, 0}, {0, 5}, {5, 5}, {10, 0}, {15, -5}, {20, -5}, {20, 0}}},
        {"M0 0L5 5S6 6 7 7", {{0, 0}, {5, 5}, {5, 5}, {6, 6}, {7, 7}}},
    };
    for (const Case &c : cases) EXPECT_EQ(points(parseSvgPath(c.text)), c.points) << c.text;
    // Smooth quadratics reflect the last control point.
    EXPECT_EQ(points(parseSvgPath("M0 0Q5 5 10 0T20 0")), points(parseSvgPath("M0 0Q5 5 10 0Q15 -5 20 0")));
    // After a line there is no control point to reflect, so T takes the current point 4,4 as its
    // control.
    EXPECT_EQ(points(parseSvgPath("M0 0L4 4T8 0")), points(parseSvgPath("M0 0L4 4Q4 4 8 0")));
    const QPainterPath square = parseSvgPath("M10 10h5v5h-5z");
    EXPECT_EQ(square.boundingRect(), QRectF(10, 10, 5, 5));
}

TEST(SvgPath, ArcsWithFlagsTogetherAndRadiusCorrection) {
    // Arc flags are single digits that need no separator: "1050 50" reads as large-arc 1, sweep 0,
    // then x 50 and y 50. Being relative to 0,50, the arc ends at 50,100.
    const QPainterPath a = parseSvgPath("M0 50a1 1 0 1050 50");
    EXPECT_EQ(a.currentPosition(), QPointF(50, 100));
    // Radii too small for the end points are scaled up: a half circle.
    const QPainterPath half = parseSvgPath("M0 0A1 1 0 0 1 20 0");
    // The end points lie 20 apart, so radius 1 grows to 10 and the top reaches -10. The tolerance
    // is there because the path holds cubic curves, which only approximate a circle. Sweep 0 below
    // bulges the other way, to +10.
    EXPECT_NEAR(half.boundingRect().top(), -10, 0.05);
    EXPECT_NEAR(half.boundingRect().width(), 20, 0.05);
    const QPainterPath other = parseSvgPath("M0 0A1 1 0 0 0 20 0");
    EXPECT_NEAR(other.boundingRect().bottom(), 10, 0.05);
}

TEST(SvgPath, Errors) {
    // The position is a zero-based index of where a number or command was due. In "M0 0L1e 2" the
    // 1 at index 5 is read, but the e has no digits after it and is no exponent, so the search for
    // y fails at 6. For "M0 0L1" that index is the end of the text. After z a number cannot
    // continue the command, so a new letter is required.
    const QList<std::pair<const char *, const char *>> cases{
        {"10 20", R"m(no command in "10 20")m"},
        {"M0 0X1 2", R"m(unknown command X in "M0 0X1 2")m"},
        {"M0 0L1e 2", R"m(no number at 6 in "M0 0L1e 2")m"},
        {"M0 0L1", R"m(no number at 6 in "M0 0L1")m"},
        {"M0 0L- 2", R"m(no number at 5 in "M0 0L- 2")m"},
        {"M0 0L. 2", R"m(no number at 5 in "M0 0L. 2")m"},
        {"M0 0z 5 5", R"m(no command at 6 in "M0 0z 5 5")m"},
    };
    for (const auto &[text, message] : cases) EXPECT_EQ(errorOf(text), message) << text;
}

TEST(SvgPathCache, DropsTheOldestQuarterWhenFull) {
    // The cache outlives a single test, so it is emptied first to make the counts below exact, and
    // again at the end to leave nothing behind.
    clearSvgPathCache();
    for (int i = 0; i < 4096; ++i) svgPath(QString("M0 0h%1").arg(i));
    EXPECT_EQ(svgPathCacheSize(), 4096);
    svgPath("M0 0h0"); // a hit does not refresh its age
    svgPath("M1 1h1");
    // 4096 entries less the 1024 oldest leaves 3072, plus the new path makes 3073. The widths 0 to
    // 1023 go and 1024 is the oldest survivor.
    EXPECT_EQ(svgPathCacheSize(), 3073);
    EXPECT_FALSE(svgPathCached("M0 0h0"));
    EXPECT_FALSE(svgPathCached("M0 0h1023"));
    EXPECT_TRUE(svgPathCached("M0 0h1024"));
    EXPECT_TRUE(svgPathCached("M1 1h1"));
    EXPECT_THROW(svgPath("Mx"), SvgPathError);
    EXPECT_EQ(svgPathCacheSize(), 3073);
    clearSvgPathCache();
}

TEST(IconData, EveryIconParses) {
    ASSERT_FALSE(allIcons().isEmpty());
    for (const LucideIcon &icon : allIcons()) {
        // The wash may be empty and need only parse, whereas the main drawing must contain
        // something.
        EXPECT_NO_THROW(parseSvgPath(icon.washText())) << icon.nameText().toStdString();
        EXPECT_FALSE(parseSvgPath(icon.mainText()).isEmpty()) << icon.nameText().toStdString();
    }
    EXPECT_EQ(iconNamed("bell-off")->nameText(), "bell-off");
    ASSERT_TRUE(iconNamed("alert-circle")); // an earlier name
    EXPECT_EQ(iconNamed("alert-circle")->nameText(), "circle-alert");
    EXPECT_FALSE(iconNamed("no-such-icon"));
    EXPECT_TRUE(pixelDrawing("arrow-left"));
    EXPECT_TRUE(mirrorsInRtl("chevron-right"));
    EXPECT_FALSE(mirrorsInRtl("chevron-down"));
    // The wallet's slanting arrows point the other way right to left; its clock does not turn.
    EXPECT_TRUE(mirrorsInRtl("wallet-arrow-up-right"));
    EXPECT_TRUE(mirrorsInRtl("wallet-arrow-down-left"));
    EXPECT_FALSE(mirrorsInRtl("wallet-clock-counter-clockwise"));
}

// The icons drawn here for the call, files, relay, route, format and wallet
// screens: each is found by its name and inks its own square as an outline,
// not a filled blob.
TEST(IconData, TheHandDrawnIconsInkTheirSquare) {
    for (const char *name : {"pin-off", "minimize", "hard-drive-upload", "minus", "plus", "mail", "eye", "circle-x",
                             "headphone-off", "folder-plus", "folder-input", "message-circle-question-mark", "bold",
                             "italic", "heading", "list", "list-todo", "strikethrough", "table", "usb",
                             "wallet-arrow-circle-down", "wallet-arrow-circle-up", "wallet-arrow-up-right",
                             "wallet-arrow-down-left", "wallet-clock-counter-clockwise"}) {
        SCOPED_TRACE(name);
        const std::optional<LucideIcon> icon = iconNamed(QString::fromLatin1(name));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->nameText(), QString::fromLatin1(name));
        const QRectF bounds = parseSvgPath(icon->mainText()).boundingRect();
        // contains() accepts touching edges but rejects a null rectangle, so an empty path fails
        // here too.
        EXPECT_TRUE(QRectF(0, 0, 256, 256).contains(bounds)) << bounds.x() << "," << bounds.y() << " " << bounds.width()
                                                             << "x" << bounds.height();
        DrawnIconPainter p;
        p.fills = {icon->mainText()};
        p.color = Qt::black;
        QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without the fill the alpha counts would be
        // meaningless.
        img.fill(Qt::transparent);
        QPainter painter(&img);
        p.paint(painter, QSizeF(64, 64));
        painter.end();
        int inked = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                inked += qAlpha(img.pixel(x, y)) > 128;
        // Of 4096 pixels, those with alpha above 128 must number at least 82 and at most 2047.
        EXPECT_GT(inked, 64 * 64 / 50) << "some ink";
        EXPECT_LT(inked, 64 * 64 / 2) << "its holes stay open";
    }
}

TEST(DrawnIconPainter, CrispFillsHaveNoPartialPixels) {
    DrawnIconPainter p;
    // At one unit per pixel the square's edges fall at 2.5 and 12.5, halfway through pixels, so
    // smooth drawing must give partial alphas and crisp drawing must not.
    p.fills = {"M2.5 2.5h10v10h-10z"};
    p.viewBox = 24;
    p.color = Qt::black;
    // Captures p by reference, so each call leaves its crisp value in p; the copy q made later
    // matches p until its washOpacity changes.
    auto alphas = [&](bool crisp) {
        p.crisp = crisp;
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        p.paint(painter, QSizeF(24, 24));
        painter.end();
        QSet<int> seen;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) seen.insert(qAlpha(img.pixel(x, y)));
        return seen;
    };
    EXPECT_EQ(alphas(true), (QSet<int>{0, 255}));
    EXPECT_GT(alphas(false).size(), 2);
    DrawnIconPainter q = p;
    EXPECT_FALSE(q.shouldRepaint(p));
    q.washOpacity = 0.2;
    EXPECT_TRUE(q.shouldRepaint(p));
}

// The pixel look's first rows, each a twin of a drawn icon made of
// axis-aligned rectangles on the 24-unit square; the forward arrow is the
// back arrow turned round.
TEST(PixelIcons, TheFirstRowsAreRectanglesOnTheGridAndTheArrowsMirror) {
    const QStringList first{"activity", "alarm-clock", "anchor", "app-window", "archive", "archive-restore",
                            "arrow-down", "arrow-down-to-line", "arrow-left", "arrow-right", "arrow-up",
                            "arrow-up-to-line"};
    // Without L or curve commands, and with whole numbers only, each drawn edge is horizontal or
    // vertical and lies on a grid line.
    const QRegularExpression rectangles("^(?:[MmHhVvZz]|-?[0-9]+| )*$");
    auto drawn = [](const QString &data) {
        DrawnIconPainter p;
        p.fills = {data};
        p.viewBox = 24;
        p.crisp = true;
        p.color = Qt::black;
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        p.paint(painter, QSizeF(24, 24));
        painter.end();
        return img;
    };
    for (const QString &name : first) {
        // A failed ASSERT leaves the test, so the unchecked dereferences after this loop rely on
        // those four arrow names being in the list above.
        ASSERT_TRUE(iconNamed(name)) << name.toStdString();
        const auto data = pixelDrawing(name);
        ASSERT_TRUE(data) << name.toStdString();
        EXPECT_TRUE(rectangles.match(*data).hasMatch()) << name.toStdString();
        const QRectF box = parseSvgPath(*data).boundingRect();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(box)) << name.toStdString();
        EXPECT_FALSE(box.isEmpty()) << name.toStdString();
    }
    // The back arrow's shaft is whole where its head's bars, written the
    // other way round, cross it.
    const QImage back = drawn(*pixelDrawing("arrow-left"));
    // Where two outlines run in opposite directions, their overlap is a hole under both the
    // winding and the even-odd rule, so filling them as one plain path would leave gaps in this
    // row.
    for (int x = 4; x < 20; ++x)
        EXPECT_EQ(qAlpha(back.pixel(x, 11)), 255) << x;
    EXPECT_EQ(drawn(*pixelDrawing("arrow-right")), back.mirrored(true, false));
    EXPECT_EQ(drawn(*pixelDrawing("arrow-down-to-line")), drawn(*pixelDrawing("arrow-up-to-line")).mirrored(false, true));
}
