#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace stelvane::view {
namespace {

// Words of fixed-width letters: offset = x / 10.
class FakeWords : public QWidget, public SelectableWords {
public:
    using QWidget::QWidget;
    void setWords(const QString &t) {
        if (t == words)
            return;
        words = t;
        shown = {0, 0}; // new words: the list shows its selection again
    }
    QString selectableText() const override { return words; }
    int selectableOffsetAt(QPointF at) const override {
        if (at.y() < 0)
            return 0;
        if (at.y() >= height())
            return int(words.size());
        return std::clamp(int(at.x() / 10), 0, int(words.size()));
    }
    void showSelection(int from, int to, const QColor &c) override {
        shown = {from, to};
        colour = c;
    }
    QString words;
    std::pair<int, int> shown{0, 0};
    QColor colour;
};

// A chat of n rows, newest first; the rows in `keyless` have no identity
// (a "Say hello." line).
struct SelectionFixture {
    ChatListView list;
    int count;
    std::set<int> keyless;
    SelectionFixture(int n, std::set<int> noKey = {}) : count(n), keyless(std::move(noKey)) {
        ChatListOptions o;
        o.chatKey = QStringLiteral("friend:7");
        o.rowKey = [this](int i) { return keyless.count(i) ? QVariant() : QVariant(QStringLiteral("m%1").arg(i)); };
        o.item = [](int i) {
            return widget<FakeWords>(QStringLiteral("row"), [i](FakeWords &w) {
                       w.setWords(QStringLiteral("message %1").arg(i));
                   }).fixedHeight(40);
        };
        o.count = n;
        o.padding = Insets{12, 8, 38, 8};
        list.setOptions(std::move(o));
        list.resize(400, 300);
        list.show();
        list.relayout();
    }
    FakeWords *words(int index) const { return static_cast<FakeWords *>(list.rowWidget(index)); }
    QPoint at(int index, int x) const { return words(index)->mapToGlobal(QPoint(x, 20)); }
    // What the pointer does: the press goes to the row under it, which keeps
    // the moves and the release.
    void drag(int fromRow, int fromX, int toRow, int toX) const {
        QWidget *grab = words(fromRow);
        const QPoint a = at(fromRow, fromX), b = at(toRow, toX);
        send(grab, QEvent::MouseButtonPress, a, Qt::LeftButton);
        send(grab, QEvent::MouseMove, a + QPoint(0, -4), Qt::LeftButton);
        send(grab, QEvent::MouseMove, b, Qt::LeftButton);
        send(grab, QEvent::MouseButtonRelease, b, Qt::NoButton);
    }
    static void send(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, w->mapFromGlobal(QPointF(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Every built row's shown selection, by index.
    std::map<int, std::pair<int, int>> shown() const {
        std::map<int, std::pair<int, int>> out;
        for (int i = 0; i < count; ++i)
            if (FakeWords *w = words(i); w && w->isVisible() && w->shown.first < w->shown.second)
                out[i] = w->shown;
        return out;
    }
};

// Dragged from the oldest row's fourth letter to the newest's fifth: the
// rows between are whole, the row without identity adds nothing, the copy
// key puts the words oldest first on the clipboard, a click clears.
TEST(ChatSelection, ADragAcrossRowsSelectsFromTopToBottomAndTheCopyKeyCopiesIt) {
    SelectionFixture f(6, {2});
    ASSERT_TRUE(f.words(3) && f.words(0));
    f.drag(3, 35, 0, 55);
    const QString expected = QStringLiteral("sage 3\nmessage 1\nmessa");
    EXPECT_EQ(f.list.selection().selectedText(), expected);
    const std::map<int, std::pair<int, int>> shown{{3, {3, 9}}, {1, {0, 9}}, {0, {0, 5}}};
    EXPECT_EQ(f.shown(), shown);
    EXPECT_EQ(f.words(3)->colour, QColor::fromRgb(0x4F, 0x5B, 0xD5, 0x66));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&f.list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // Upwards gives the same words.
    f.drag(0, 55, 3, 35);
    EXPECT_EQ(f.list.selection().selectedText(), expected);

    const QPoint click = f.at(1, 10);
    SelectionFixture::send(f.words(1), QEvent::MouseButtonPress, click, Qt::LeftButton);
    SelectionFixture::send(f.words(1), QEvent::MouseButtonRelease, click, Qt::NoButton);
    EXPECT_FALSE(f.list.selection().hasSelection());
    EXPECT_TRUE(f.shown().empty());
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(&f.list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Scrolled far back, the selected rows' widgets serve other messages and
// show nothing selected; the copy still has the words; back at the newest
// end the selected rows show their part again. Escape clears.
TEST(ChatSelection, RecycledRowsShowOnlyTheirOwnPartAndTheCopyKeepsRowsScrolledAway) {
    SelectionFixture f(300);
    f.list.selection().setTokenColour(QColor(0x12, 0x34, 0x56, 0x80));
    f.drag(2, 0, 1, 90);
    const QString expected = QStringLiteral("message 2\nmessage 1");
    ASSERT_EQ(f.list.selection().selectedText(), expected);
    QWidget *first = f.words(2);

    f.list.jumpTo(f.list.maxPixels() / 2);
    ASSERT_EQ(f.words(2), nullptr);
    ASSERT_GT(f.list.builtCount(), 0);
    EXPECT_TRUE(f.shown().empty());
    EXPECT_EQ(static_cast<FakeWords *>(first)->shown, std::pair(0, 0));
    EXPECT_EQ(f.list.selection().selectedText(), expected);

    f.list.jumpTo(0);
    const std::map<int, std::pair<int, int>> shown{{2, {0, 9}}, {1, {0, 9}}};
    EXPECT_EQ(f.shown(), shown);
    EXPECT_EQ(f.words(1)->colour, QColor(0x12, 0x34, 0x56, 0x80));

    QTest::keyClick(&f.list, Qt::Key_Escape);
    EXPECT_FALSE(f.list.selection().hasSelection());
    EXPECT_TRUE(f.shown().empty());
}

} // namespace
} // namespace stelvane::view
