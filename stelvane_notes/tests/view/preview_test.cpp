#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include <QApplication>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

looks::LookEnv previewEnv() { return looks::peekEnv(looks::LookEnv().tokens, 1); }

TEST(PreviewStates, SharedByTextAndDroppedLeastRecentlyUsed) {
    PreviewStates states;
    const StateRef a = states.of(QStringLiteral("note a"));
    EXPECT_EQ(states.of(QStringLiteral("note a")), a);
    const std::vector<Extension> more{EditorState::tabSizeFacet().of(2)};
    EXPECT_NE(states.of(QStringLiteral("note a"), {}, more), a);
    for (int i = 0; i < 160; ++i)
        states.of(QStringLiteral("text %1").arg(i));
    EXPECT_EQ(states.size(), 160u);
    // "note a" was the least recently used: it is parsed anew.
    EXPECT_NE(states.of(QStringLiteral("note a")), a);
    // A text used again moves to the recent end and survives the next one.
    const StateRef kept = states.of(QStringLiteral("text 1"));
    states.of(QStringLiteral("one more"));
    EXPECT_EQ(states.of(QStringLiteral("text 1")), kept);
}

TEST(MarkdownPreview, ReadOnlyFormattedAndUnfolded) {
    PreviewStates states;
    MarkdownPreview preview(QStringLiteral("---\ntitle: x\n---\n**bold** words"), states, previewEnv());
    preview.resize(400, preview.heightForWidth(400));
    EXPECT_TRUE(preview.view().state()->readOnly());
    EXPECT_FALSE(preview.view().state()->facet(EditorViewLike::editable()));
    EXPECT_EQ(preview.laidLines(), 4); // the front matter is shown, not folded
    ASSERT_TRUE(preview.view().state());
    const LineSpecRef shape = buildLineSpec(preview.view(), 4);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->projection->display(), QStringLiteral("bold words"));
}

TEST(MarkdownPreview, FadesOnlyWhatRunsPastItsLines) {
    PreviewStates states;
    MarkdownPreview small(QStringLiteral("one\ntwo"), states, previewEnv());
    const int shortHeight = small.heightForWidth(400);
    EXPECT_FALSE(small.fades());
    EXPECT_LT(shortHeight, small.maxHeight());

    QString many;
    for (int i = 0; i < 30; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    MarkdownPreview tall(many, states, previewEnv());
    EXPECT_EQ(tall.heightForWidth(400), int(std::ceil(tall.maxHeight())));
    EXPECT_DOUBLE_EQ(tall.maxHeight(), 1.6 * previewEnv().size * 4.2);
    EXPECT_TRUE(tall.fades());
    EXPECT_DOUBLE_EQ(tall.fadeLength(), 1.8 * previewEnv().size);
    // Lines far below the clip are not laid out.
    EXPECT_LT(tall.laidLines(), 10);

    // Painting again without a change lays nothing out again; a new text does.
    tall.resize(400, tall.heightForWidth(400));
    QImage image(tall.size(), QImage::Format_ARGB32_Premultiplied);
    tall.render(&image);
    const int builds = tall.builds();
    tall.render(&image);
    EXPECT_EQ(tall.builds(), builds);
    const StateRef before = tall.view().state();
    tall.setMarkdown(QStringLiteral("other"));
    tall.render(&image);
    EXPECT_GT(tall.builds(), builds);
    EXPECT_NE(tall.view().state(), before);
    EXPECT_FALSE(tall.fades());
}

// Pixels with any ink in a picture.
int inkedPixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

TEST(MarkdownPreview, MadeFromTheNoteListAndDrawsItsFormulas) {
    PreviewStates states;
    MarkdownPreview preview(QStringLiteral("Area $x^2$ here\n$$\n\\frac{a}{b}\n$$"), states, previewEnv());
    const EditorState &state = *preview.view().state();
    // Formatted, read-only, with the drawn formulas of the note list.
    EXPECT_TRUE(state.facet(formattedView()));
    EXPECT_TRUE(state.readOnly());
    int formulas = 0;
    maths::drawnMathsIn(state)->between(0, 1 << 30, [&](int, int, const RangeValueRef &) {
        ++formulas;
        return true;
    });
    EXPECT_EQ(formulas, 2);
    preview.resize(400, preview.heightForWidth(400));
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    preview.render(&image);
    // The inline formula and the block are drawn by the preview, never shown as windows of their own.
    const QList<maths::DrawnMaths *> drawn = preview.findChildren<maths::DrawnMaths *>();
    ASSERT_EQ(drawn.size(), 2);
    for (const maths::DrawnMaths *d : drawn) {
        EXPECT_FALSE(d->isVisible());
        EXPECT_GT(d->height(), 0);
    }
    // The block stands for its three lines: a line and the block.
    EXPECT_EQ(preview.laidLines(), 2);
    // The block's ink: the picture below the first line is not empty.
    const int firstLine = int(std::ceil(1.6 * previewEnv().size));
    EXPECT_GT(inkedPixels(image.copy(0, firstLine, image.width(), image.height() - firstLine)), 20);
    // The inline formula's ink stands in the line, where "$x^2$" is no longer written.
    const LineSpecRef shape = buildLineSpec(preview.view(), 1);
    ASSERT_TRUE(shape);
    EXPECT_FALSE(shape->projection->display().contains(u'$'));
}

} // namespace
} // namespace stelvane::notes::view
