#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/placeholder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

TEST(LineGrid, BlocksTakeWholeLines) {
    struct Case {
        double child, line, height;
    };
    const Case cases[] = {
        {50, 24, 48}, {70, 24, 72}, {11, 24, 0}, {40, 0.4, 40}, {30, 19.6, 39.2},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(gridHeight(c.child, c.line), c.height) << c.child << " on " << c.line;
}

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
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(centred.child()).at.y(), -3);

    LineGridBox onBaseline(std::make_unique<GridTestChild>(), 24, 18.5);
    onBaseline.layout(300);
    onBaseline.place({0, 10});
    EXPECT_DOUBLE_EQ(static_cast<GridTestChild &>(onBaseline.child()).at.y(), 10 + 18.5 - 22);
    onBaseline.setBaseline(18.5);
    EXPECT_FALSE(onBaseline.needsLayout()) << "the same baseline asks for no layout";
    onBaseline.setBaseline(20);
    EXPECT_TRUE(onBaseline.needsLayout());
}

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
    EXPECT_TRUE(PlaceholderWidget(QStringLiteral("x")).eq(PlaceholderWidget(QStringLiteral("x"))));
}

} // namespace
} // namespace stelvane::notes::view
