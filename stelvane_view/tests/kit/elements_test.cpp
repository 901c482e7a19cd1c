/*
 * Checks the element layer from the outside, in shown windows. Most tests give Window a function
 * that returns an element tree, let frames and layout settle, then look widgets up by key and
 * compare their geometry, text, visibility or pixels. The functions often capture locals of the
 * test by reference, so a test changes a local, rebuilds and sees how the widgets that already
 * exist take the change. Two text tests measure or render a Text directly, with no window around
 * it.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/screenshot.h"
#include "stelvane_view/text.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// A view whose build is a function the test changes.
class Built : public View {
public:
    // Called anew on each build. It has to be set before the first frame, since calling an empty
    // std::function throws.
    std::function<Element()> make;

protected:
    Element build() override { return make(); }
};

// A shown window filled by one Built view. The layout hands the view to the window, which deletes
// it; the raw pointer is only for reaching it. Tests declare the locals their function captures
// before the Window, so those outlive it.
struct Window {
    QWidget window;
    Built *view = new Built;
    explicit Window(std::function<Element()> make, QSize size = {400, 300}) {
        view->make = std::move(make);
        auto *box = new QVBoxLayout(&window);
        // Without this the style's margins would shift and narrow the content, and expectations
        // such as a width of 400 - 12 would not hold.
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(view);
        window.resize(size);
        window.show();
        pumpFrames();
    }
    // Builds at once instead of waiting for a frame, then settles so that geometry can be read
    // straight after.
    void rebuild() {
        view->rebuildNow();
        settle();
    }
    // Qt delivers layout requests as posted events, so the event queue is drained after the
    // frames; reading positions before that could give stale ones.
    void settle() {
        pumpFrames();
        QCoreApplication::processEvents();
    }
    // Searches all descendants, hidden ones too, and gives null when none has both this name and
    // the type W. Finding a widget therefore does not mean it is on screen.
    template <typename W = QWidget>
    W *find(const QString &key) { return window.findChild<W *>(key); }
};

TEST(Elements, EqualInputsSkipConfigure) {
    int runs = 0;
    int value = 1;
    Window w([&] {
        return column("c", {
            widgetWith<QLabel>("memo", value, [&](QLabel &l, int v) {
                // Counts the configure calls, not the builds: the tree is described again by each
                // rebuild, but this runs again only when value differs from the last one given.
                ++runs;
                l.setText(QString::number(v));
            }),
        });
    });
    EXPECT_EQ(runs, 1);
    w.rebuild();
    EXPECT_EQ(runs, 1); // same inputs
    value = 2;
    w.rebuild();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(w.find<QLabel>("memo")->text(), "2");
}

// The handler given by the latest build is the one a press calls, also for
// a widget made by an earlier build.
TEST(Elements, PressedHandlerRebindsOnEachBuild) {
    std::vector<int> pressed;
    int generation = 1;
    Window w([&] {
        // Copied at build time, so each handler keeps the number of the build that made it.
        // Reading generation by reference would let an outdated handler report the newest number
        // and hide a missed rebind.
        const int g = generation;
        return column("c", {
            widget<QPushButton>("go", [](QPushButton &b) { b.setText("Go"); })
                .on(&QPushButton::clicked, [&pressed, g] { pressed.push_back(g); }),
            widget<QLineEdit>("field").on(&QLineEdit::textEdited, [&pressed, g](const QString &t) {
                // Encodes build and length, so three characters under build 2 would give 203.
                // Nothing here edits the field, so no such number may turn up in pressed.
                pressed.push_back(g * 100 + int(t.size()));
            }),
        });
    });
    auto *button = w.find<QPushButton>("go");
    button->click();
    generation = 2;
    w.rebuild();
    // The same pointer shows that the rebuild kept the button, so the next clicks test a new
    // handler on an old widget.
    ASSERT_EQ(w.find<QPushButton>("go"), button);
    button->click();
    button->click();
    EXPECT_EQ(pressed, (std::vector<int>{1, 2, 2}));
    // One connection per signal, however many builds.
    generation = 3;
    w.rebuild();
    w.rebuild();
    pressed.clear();
    // Two builds have run since generation became 3; a connection added by each would record more
    // than a single 3.
    button->click();
    EXPECT_EQ(pressed, (std::vector<int>{3}));
}

// Children inserted into a shown column all show, in order, and a long
// list placed again after a change in the middle keeps its order.
TEST(Elements, InsertionsIntoAShownColumnLandInOrder) {
    int count = 3;
    // Matches no index, so at first no row is left out.
    int skipAt = -1;
    Window w([&] {
        std::vector<Element> rows;
        for (int i = 0; i < count; ++i)
            if (i != skipAt)
                rows.push_back(widget<QLabel>("row-" + QString::number(i), [i](QLabel &l) {
                    l.setText(QString::number(i));
                    l.setFixedHeight(10);
                }));
        rows.push_back(spacer());
        // The 2 is the gap between children. Three hundred rows of 10 with their gaps need about
        // 3600, which fits the window's 4000, so no row is squeezed and the spacer takes the rest.
        return column("rows", std::move(rows), 2);
    }, {300, 4000});
    count = 300;
    w.rebuild();
    skipAt = 150;
    w.rebuild();
    auto *rows = w.find("rows");
    ASSERT_EQ(rows->layout()->count(), 299 + 1);
    int lastY = -1;
    for (int i = 0; i < 300; ++i) {
        auto *label = w.find<QLabel>("row-" + QString::number(i));
        if (i == skipAt) {
            // The widget of a dropped row may be gone already or still exist without being shown;
            // both are accepted.
            EXPECT_TRUE(!label || !stillShown(label));
            continue;
        }
        ASSERT_TRUE(label) << i;
        EXPECT_TRUE(label->isVisible()) << i;
        EXPECT_GT(label->y(), lastY) << i;
        lastY = label->y();
    }
    // With row-150 out these two are neighbours: a height of 10 plus a gap of 2. Room left behind
    // for the dropped row would make it 24.
    EXPECT_EQ(w.find<QLabel>("row-151")->y() - w.find<QLabel>("row-149")->y(), 12);
}

// Start and end follow the layout direction: padding, positioned children,
// wrapping lines and alignment.
TEST(Elements, StartAndEndFollowTheLayoutDirection) {
    struct Case {
        Qt::LayoutDirection dir;
        int paddedX, positionedX, firstWrappedX, alignedX;
    };
    // Traced for a width of 400: the start padding of 10 is on the left in the first case, while
    // in the second the end padding of 2 is. The pinned child sits 10 from the end of a 200 wide
    // stack, so at 200 - 10 - 50 = 140, or at 10 when mirrored. The first tile and the aligned
    // box, both 100 wide, move from 0 to 400 - 100 = 300.
    for (const Case &c : {Case{Qt::LeftToRight, 10, 140, 0, 0}, Case{Qt::RightToLeft, 2, 10, 300, 300}}) {
        Window w([] {
            std::vector<Element> tiles;
            for (int i = 0; i < 5; ++i)
                tiles.push_back(widget<QWidget>("tile-" + QString::number(i)).fixedSize(100, 20));
            return column("c", {
                padded("pad", Insets{10, 0, 2, 0}, widget<QWidget>("padded").fixedHeight(5)),
                stack("stack", {
                    widget<QWidget>("base").fixedSize(200, 100),
                    widget<QWidget>("pinned").positioned(Position{{}, 5, 10, {}, 50, 20}),
                }).fixedSize(200, 100),
                wrap("wrap", std::move(tiles), 0, 4),
                align("align", Qt::AlignLeading | Qt::AlignTop, widget<QWidget>("aligned").fixedSize(100, 10))
                    .fixedHeight(10),
            });
        });
        // Set after the window was built and shown, so a layout that is already in place has to
        // turn round too.
        w.window.setLayoutDirection(c.dir);
        w.window.resize(400, 600);
        w.settle();
        SCOPED_TRACE(c.dir == Qt::RightToLeft ? "rtl" : "ltr");
        EXPECT_EQ(w.find("padded")->x(), c.paddedX);
        EXPECT_EQ(w.find("padded")->width(), 400 - 12);
        EXPECT_EQ(w.find("pinned")->geometry(), QRect(c.positionedX, 5, 50, 20));
        EXPECT_EQ(w.find("tile-0")->x(), c.firstWrappedX);
        // The second line starts after a height of 20 and a line gap of 4. The gap within a line
        // is 0; with a larger one only three tiles would fit into 400.
        EXPECT_EQ(w.find("tile-4")->y(), 24); // five 100-wide tiles: two lines of four and one
        EXPECT_EQ(w.find("aligned")->x(), c.alignedX);
    }
}

TEST(Elements, ByWidthRebuildsWhenTheBandChanges) {
    Window w([] {
        // One threshold makes two bands: 1000 gives band 1 and the row, 960 gives band 0 and the
        // column. The test never calls rebuild, so the resize alone has to swap the tree.
        return byWidth("panes", {960}, [](int band, int) {
            return band ? row("wide", {widget<QLabel>("left"), widget<QLabel>("right")})
                        : column("narrow", {widget<QLabel>("left"), widget<QLabel>("right")});
        });
    }, {1000, 400});
    EXPECT_TRUE(w.find("wide"));
    w.window.resize(960, 400); // 960 is not above 960
    w.settle();
    EXPECT_TRUE(w.find("narrow"));
    EXPECT_TRUE(!w.find("wide") || !stillShown(w.find("wide")));
}

TEST(Elements, IndexedStackShowsOneAndKeepsTheOthers) {
    int index = 0;
    Window w([&] {
        return indexedStack("tabs", index, {
            widget<QLineEdit>("tab-a"),
            widget<QLabel>("tab-b", [](QLabel &l) { l.setText("B"); }),
        });
    });
    auto *a = w.find<QLineEdit>("tab-a");
    // Typed into the widget and unknown to the build function, so the text can only survive if the
    // hidden widget itself is kept.
    a->setText("typed");
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(w.find("tab-b")->isVisible());
    index = 1;
    w.rebuild();
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(w.find("tab-b")->isVisible());
    index = 0;
    w.rebuild();
    EXPECT_EQ(w.find<QLineEdit>("tab-a"), a);
    EXPECT_EQ(a->text(), "typed");
}

TEST(Elements, RowsTakeTheirGapsFlexAndTallestHeight) {
    Window w([] {
        return column("c", {
            intrinsicHeight(row("r", {
                widget<QWidget>("fixed").fixedWidth(50).minHeight(10),
                gap(8),
                widget<QWidget>("grow").flex(),
                widget<QWidget>("tall").fixedSize(20, 40),
            }, Flex{4, Insets{6, 0, 6, 0}})),
            spacer(),
        });
    });
    w.settle();
    EXPECT_EQ(w.find("fixed")->x(), 6);
    // Leading padding, the fixed child, then the explicit gap of 8 with the row's own spacing of 4
    // on both sides of it, 72 in all.
    EXPECT_EQ(w.find("grow")->x(), 6 + 50 + 4 + 8 + 4);
    EXPECT_EQ(w.find("tall")->x() + 20, 400 - 6);
    // The row is held to its tallest child, and the spacer below takes what is left of the
    // window's height.
    EXPECT_EQ(w.find("r")->height(), 40);
    EXPECT_EQ(w.find("fixed")->height(), 40); // stretched to the tallest
}

TEST(Elements, DecoratedBoxPaintsFillAndBordersBySide) {
    Decoration d;
    d.fill = QColor("#204060");
    d.top = BorderSide{3, QColor("#ff0000")};
    d.start = BorderSide{2, QColor("#00ff00")};
    d.shadows.push_back(BoxShadow{{0, 4}, 12, 0, QColor(0, 0, 0, 120), false});
    Window w([d] {
        // The outer padding moves the box off the window's corner, and the inner one leaves 20 on
        // each side for the shadow. The card lands at x = 60 + 20 = 80 and y = 40 + 20 = 60.
        return align("at", Qt::AlignLeading | Qt::AlignTop, padded("away", Insets{60, 40, 0, 0},
                     padded("room", Insets::all(20),
                            decorated("card", d, widget<QWidget>("inside").fixedSize(100, 60)))));
    });
    saveScreenshot(&w.window, "Elements.decorated");
    // The points sampled below are widget coordinates, which match image pixels at a device pixel
    // ratio of 1.
    const QImage shot = w.window.grab().toImage();
    auto *card = w.find("card");
    const QPoint at = card->mapTo(&w.window, QPoint(0, 0));
    EXPECT_EQ(shot.pixelColor(at + QPoint(50, 30)), QColor("#204060"));
    // Row 1 lies within the top border of 3, and column 0 in the next check within the start
    // border of 2, which is on the left here.
    EXPECT_EQ(shot.pixelColor(at + QPoint(50, 1)), QColor("#ff0000"));
    EXPECT_EQ(shot.pixelColor(at + QPoint(0, 30)), QColor("#00ff00"));
    // The shadow reaches below the box without taking room.
    EXPECT_LT(shot.pixelColor(at + QPoint(50, card->height() + 4)).lightness(),
              shot.pixelColor(at + QPoint(50, card->height() + 18)).lightness());
    // Just the height of the child: neither the top border nor the shadow adds to it.
    EXPECT_EQ(card->height(), 60);
    // Painted where the box is, though the box is not at the window's corner.
    EXPECT_LT(shot.pixelColor(at + QPoint(-3, 30)).lightness(), shot.pixelColor(at + QPoint(-19, 30)).lightness());
    // Two points on a diagonal past the corner must share one colour, so the shadow leaves no step
    // between them.
    EXPECT_EQ(shot.pixelColor(at + QPoint(card->width() + 17, card->height() + 21)),
              shot.pixelColor(at + QPoint(card->width() + 19, card->height() + 23)));
}

TEST(Elements, DecoratedBoxWithOneBorderAllRound) {
    Decoration d;
    d.fill = QColor("#ffffff");
    d.border(BorderSide{1, QColor("#808080")});
    d.radius = 10;
    Window w([d] {
        return align("at", Qt::AlignLeading | Qt::AlignTop,
                     decorated("card", d, widget<QWidget>("inside").fixedSize(100, 60)));
    });
    const QImage shot = w.window.grab().toImage();
    // There is no padding in this test, so the card starts at the window's origin and its
    // coordinates are the image's.
    EXPECT_EQ(shot.pixelColor(50, 30), QColor("#ffffff"));
    EXPECT_EQ(shot.pixelColor(50, 0), QColor("#808080"));
    EXPECT_EQ(shot.pixelColor(0, 30), QColor("#808080"));
    // With a radius of 10 the curve cuts this pixel off, so a square corner in the border's colour
    // would fail here.
    EXPECT_NE(shot.pixelColor(0, 0), QColor("#808080")); // the corner is round
}

TEST(Elements, TextKeepsAnExactPitchAndCutsAtItsLineLimit) {
    TextStyle style;
    style.lineHeight = 21;
    style.maxLines = 2;
    style.ellipsis = true;
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    // The style is captured by reference, so the change of maxLines below reaches the text through
    // the next build.
    Window w([&] { return column("c", {text("t", words, style), spacer()}); }, {120, 300});
    auto *t = w.find<Text>("t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->heightForWidth(120), 42); // two lines of exactly 21
    EXPECT_EQ(t->height(), 42);
    EXPECT_TRUE(t->isCut());
    // Zero lifts the limit: the height then follows the real number of lines, still 21 for each.
    style.maxLines = 0;
    w.rebuild();
    EXPECT_GT(t->lineCount(120), 2);
    EXPECT_EQ(t->heightForWidth(120), 21 * t->lineCount(120));
    EXPECT_FALSE(t->isCut());
}

// Text laid out while the font list is still being read behind it measures
// as text laid out after, and the list the UI thread reads is the whole one.
TEST(Elements, TextLaysOutAlikeWhileTheFontListLoadsBehind) {
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog");
    QSize during;
    QStringList listDuring;
    {
        // Has to be alive while both values are taken. The block ends its life, so the second Text
        // is measured without it.
        FontListAhead ahead;
        Text t;
        t.setText(words);
        during = t.sizeHint();
        listDuring = QFontDatabase::families();
    }
    Text after;
    after.setText(words);
    EXPECT_EQ(during, after.sizeHint());
    EXPECT_FALSE(listDuring.isEmpty());
    EXPECT_EQ(listDuring, QFontDatabase::families());
}

// A figure and its note of another size share one baseline, and the row
// is as high as the highest part above it plus the deepest below.
TEST(Elements, RowsLineTextsUpOnTheirBaseline) {
    TextStyle big, small;
    big.font.setPixelSize(28);
    big.maxLines = small.maxLines = 1;
    small.font.setPixelSize(12);
    Window w([&] {
        return column("c", {
            row("stat", {
                text("figure", "1,284", big),
                gap(8),
                text("note", "people", small),
                widget<QLabel>("label", [](QLabel &l) { l.setText("seen"); }),
                spacer(),
            }, Flex{0, {}, Flex::Cross::baseline}),
            spacer(),
        });
    });
    auto *figure = w.find<Text>("figure");
    auto *note = w.find<Text>("note");
    auto *label = w.find<QLabel>("label");
    // Positions are relative to the row, so y plus a text's own baseline gives comparable numbers
    // for the parts, and for the row's own baseline at the end.
    const int line = figure->y() + figure->baseline();
    EXPECT_EQ(note->y() + note->baseline(), line);
    EXPECT_EQ(label->y() + baselineOf(label), line);
    EXPECT_GT(note->y(), figure->y());
    EXPECT_EQ(w.find("stat")->height(),
              std::max(figure->height(), note->y() + note->height() - figure->y()));
    EXPECT_EQ(w.find<BoxHost>("stat")->baseline(), line);
}

// A given baseline puts the ink where it says, line box after line box.
TEST(Elements, TextSitsOnTheBaselineGiven) {
    // Gives the lowest image row with dark ink, or -1 if there is none. The letter x has no
    // descender, so its lowest ink rests on the baseline.
    auto inkBottom = [](double baseline) {
        TextStyle style;
        style.lineHeight = 30;
        style.baseline = baseline;
        style.color = Qt::black;
        Text t;
        t.setStyle(style);
        t.setText("xxxx");
        t.resize(80, 30);
        QImage image(80, 30, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content, which the scan for dark pixels could take for ink.
        image.fill(Qt::white);
        t.render(&image);
        int bottom = -1;
        // Rows are visited from the top, so the last one stored is the lowest. The threshold of
        // 128 skips faint antialiased edges.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    bottom = y;
        return bottom;
    };
    const int low = inkBottom(24), high = inkBottom(12);
    EXPECT_EQ(low - high, 12);
    // A baseline at 24 has the ink end in the row above it, 23, give or take one for the font's
    // rounding.
    EXPECT_NEAR(low, 23, 1);
}

} // namespace
} // namespace stelvane::view
