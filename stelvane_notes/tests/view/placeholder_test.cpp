/*
 * Checks how a box fits its child to whole text lines and how the hint of an empty note appears
 * and is styled. The grid tests give LineGridBox a child of fixed size, call layout and then
 * place, and read back the offset the child was handed. The placeholder tests run a real
 * EditorHost: one types into a shown window and counts the widgets in its viewport, the other
 * reads font and ink from a host that is never shown. Both lay the lines out first, because the
 * hint is looked up among the viewport's direct children.
 */
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/src/editor/view/placeholder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

TEST(LineGrid, BlocksTakeWholeLines) {
    // The height goes to the nearest whole number of lines, up or down: 50 / 24 is about 2.08, so
    // 2 lines or 48, while 70 / 24 is about 2.92, so 3 lines or 72. A child under half a line gets
    // no height at all, as 11 on 24 does.
    struct Case {
        double child, line, height;
    };
    const Case cases[] = {
        {50, 24, 48}, {70, 24, 72}, {11, 24, 0}, {40, 0.4, 40}, {30, 19.6, 39.2},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(gridHeight(c.child, c.line), c.height) << c.child << " on " << c.line;
}

// Ignores the width it is offered and reports the same size and baseline each time, so the
// expected offsets can be worked out by hand. The box owns the child, so tests reach the recorded
// offset through child() and a cast, which holds because they put this type in.
class GridTestChild : public LineChild {
public:
    QSizeF layout(double) override { return {100, 30}; }
    QSizeF size() const override { return {100, 30}; }
    std::optional<double> baseline() const override { return 22; }
    void place(QPointF offset) override { at = offset; }
    QPointF offset() const override { return at; }
    QPointF at;
};

TEST(LineGrid, TheChildSitsOnTheBaselineOrInTheMiddle) {
    LineGridBox centred(std::make_unique<GridTestChild>(), 24);
    EXPECT_EQ(centred.layout(300), QSizeF(100, 24));
    centred.place({0, 0});
    // The child is taller than its box: (24 - 30) / 2 = -3, so it sticks out by 3 above and below.
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(centred.child()).at.y(), -3);

    LineGridBox onBaseline(std::make_unique<GridTestChild>(), 24, 18.5);
    onBaseline.layout(300);
    onBaseline.place({0, 10});
    // The box's offset counts too: 10 + 18.5 - 22 = 6.5 puts the child's own baseline, 22 below
    // its top, at 18.5 below the top of the box.
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(onBaseline.child()).at.y(), 10 + 18.5 - 22);
    onBaseline.setBaseline(18.5);
    EXPECT_FALSE(onBaseline.needsLayout()) << "the same baseline asks for no layout";
    onBaseline.setBaseline(20);
    EXPECT_TRUE(onBaseline.needsLayout());
}

TEST(LineGrid, APlainTextSitsOnTheLeadedBaselineAwayFromRatioOne) {
    brisomar::TextStyle text;
    text.fontSize = 16;
    brisomar::TextStyle unsized;
    struct Case {
        const brisomar::TextStyle *style;
        double line, ratio;
        bool given;
    };
    // No baseline is given at ratio 1, for a line of no height, for a style without a font size or
    // for no style at all. The caller then has an empty optional, which the box answers by
    // centring.
    const Case cases[] = {
        {&text, 24, 1.5, true},     {&text, 24, 2, true},  {&text, 24, 1, false},
        {&text, 0, 1.5, false},     {&unsized, 24, 1.5, false},
        {nullptr, 24, 1.5, false}, // a text made of spans
    };
    for (const Case &c : cases) {
        const std::optional<double> baseline = pageBaseline(c.style, c.line, c.ratio);
        ASSERT_EQ(baseline.has_value(), c.given) << c.line << " at " << c.ratio;
        if (!baseline)
            continue;
        // Inside the line, below its middle, on a whole device pixel.
        EXPECT_GT(*baseline, c.line / 2);
        EXPECT_LT(*baseline, c.line);
        EXPECT_DOUBLE_EQ(*baseline * c.ratio, std::round(*baseline * c.ratio));
    }
    // A taller line moves the baseline down by half the extra room, to a device pixel.
    const double low = *pageBaseline(&text, 24, 2), high = *pageBaseline(&text, 32, 2);
    // Half of the extra 8 is 4. At ratio 2 each baseline is rounded to a step of 0.5, so each may
    // be off by 0.25 and their difference by 0.5.
    EXPECT_NEAR(high - low, 4, 0.5);

    // The box sets its child on that baseline; at ratio 1 it centres the child.
    LineGridBox sharp(std::make_unique<GridTestChild>(), 24, pageBaseline(&text, 24, 1.5));
    sharp.layout(300);
    sharp.place({0, 0});
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(sharp.child()).at.y(), *pageBaseline(&text, 24, 1.5) - 22);
    LineGridBox plain(std::make_unique<GridTestChild>(), 24, pageBaseline(&text, 24, 1));
    plain.layout(300);
    plain.place({0, 0});
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(plain.child()).at.y(), -3);
}

// Lays out first so that the count follows the latest edit. isVisible is true just when the
// ancestors are shown as well, so the caller must have shown its window.
int shownHints(EditorHost &host) {
    host.layoutLines();
    int n = 0;
    for (QWidget *w : host.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        n += w->isVisible() ? 1 : 0;
    return n;
}

TEST(Placeholder, ShownOnlyWhileTheNoteIsEmpty) {
    EditorHost::Options options;
    options.extensions.push_back(placeholder(QStringLiteral("Write something.")));
    QWidget window;
    // The window is the parent and deletes the host when it goes out of scope.
    auto *host = new EditorHost(QString(), options, &window);
    window.resize(400, 300);
    host->resize(400, 300);
    window.show();
    host->setFocus();
    QApplication::setActiveWindow(&window);
    host->view().setFocused(true);
    EXPECT_EQ(shownHints(*host), 1);
    QTest::keyClicks(host, QStringLiteral("a"));
    EXPECT_EQ(host->text(), QStringLiteral("a"));
    EXPECT_EQ(shownHints(*host), 0);
    QTest::keyClick(host, Qt::Key_Backspace);
    EXPECT_EQ(host->text(), QString());
    EXPECT_EQ(shownHints(*host), 1);
    // Two widgets built apart with the same text count as equal, so equality goes by value and not
    // by address.
    EXPECT_TRUE(PlaceholderWidget(QStringLiteral("x")).eq(PlaceholderWidget(QStringLiteral("x"))));
}

// The font and ink of the first inline widget a note shows, with the extensions given.
struct ShownWidget {
    QFont font;
    QColor ink;
};
// Returns from inside the loop with the first child found, without asking whether it is visible,
// since this host is never shown. Font and colour are copied out before the host is destroyed.
// With no child the test is marked failed and default values go back.
ShownWidget inlineWidgetIn(const QString &text, std::vector<Extension> more) {
    EditorHost::Options options;
    options.extensions.push_back(placeholder(QStringLiteral("Write something.")));
    for (Extension &e : more)
        options.extensions.push_back(std::move(e));
    EditorHost host(text, options);
    host.resize(400, 300);
    host.layoutLines();
    for (QWidget *w : host.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        return {w->font(), w->palette().color(QPalette::PlaceholderText)};
    ADD_FAILURE() << "no inline widget shown";
    return {};
}

// The hint writes in the style of the run around it, in the subtle ink.
TEST(Placeholder, TheHintTakesTheStyleOfItsLine) {
    const looks::LookEnv env;
    const ShownWidget plain = inlineWidgetIn(QString(), {});
    EXPECT_EQ(plain.ink, env.subtleInk());
    EXPECT_EQ(plain.font.pixelSize(), std::lround(env.size));

    // A line decoration must have zero length, so it can sit at 0 even in an empty note.
    const RangeSetRef front = Decoration::set({Decoration::line(QStringLiteral("cm-front"))->range(0)});
    // A line styled as a whole (smaller, monospaced) writes its hint so.
    const ShownWidget small = inlineWidgetIn(QString(), {EditorViewLike::decorations().compute(
                                                            {Dependency::doc()}, [front](const EditorState &) {
                                                                return DecorationSource(front);
                                                            })});
    // Pixel sizes are whole numbers, so the scaled size is rounded before comparing.
    EXPECT_EQ(small.font.pixelSize(), std::lround(0.84 * env.size));
    EXPECT_EQ(small.ink, env.subtleInk());
    EXPECT_NE(small.font.family(), plain.font.family());
}

} // namespace
} // namespace stelvane::notes::view
