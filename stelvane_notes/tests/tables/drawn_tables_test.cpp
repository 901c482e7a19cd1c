#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"

#include "stelvane_notes/src/editor/items/box_taps.h"
#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace stelvane::notes::tables {
namespace {

using view::EditorHost;

const QString kNote = QStringLiteral("Before\n| A | B |\n| - | - |\n| 1 | [two](https://example.org/2) |\n\nAfter");
const int kTableStart = 7;

// The tables drawn in a state: each block's start and source.
QStringList drawn(const EditorState &state) {
    QStringList out;
    tableDecorations(state)->between(0, 1 << 30, [&](int from, int, const RangeValueRef &value) {
        const auto &deco = static_cast<const view::Decoration &>(*value);
        const auto *table = dynamic_cast<const TableWidget *>(deco.widget.get());
        out.append(QStringLiteral("%1:%2").arg(from).arg(table ? table->source : QStringLiteral("?")));
        return true;
    });
    return out;
}

StateRef stateOf(const QString &doc, int caret, bool focused, bool editable = true) {
    StateRef s = EditorState::create(
        doc, view::noteExtensions(view::noteFormats(), {drawnTables(), EditorViewLike::editable().of(editable)}, false));
    TransactionSpec desc;
    desc.selection = EditorSelection::single(caret);
    if (focused)
        desc.effects.push_back(view::setDrawnFocus().of(true));
    return s->update(desc)->state();
}

TEST(DrawnTables, TheCaretInATableShowsItsSource) {
    const QString source = kNote.mid(kTableStart, kNote.indexOf(QStringLiteral("\n\nAfter")) - kTableStart);
    const QString table = QStringLiteral("%1:%2").arg(kTableStart).arg(source);
    const int end = kTableStart + int(source.size());
    const struct {
        int caret;
        bool focused, editable;
        bool drawn;
    } cases[] = {
        {0, true, true, true},             // caret above
        {kTableStart + 3, true, true, false}, // inside
        {end, true, true, false},          // at the very end of the last line
        {kTableStart, true, true, false},  // at its start
        {kTableStart + 3, false, true, true}, // inside, but the editor has no focus
        {kTableStart + 3, true, false, true}, // read only: always drawn
    };
    for (const auto &c : cases) {
        const StateRef s = stateOf(kNote, c.caret, c.focused, c.editable);
        EXPECT_EQ(drawn(*s), c.drawn ? QStringList{table} : QStringList{}) << c.caret << c.focused << c.editable;
    }
    // A selection that only overlaps the table shows the source too.
    StateRef s = stateOf(kNote, 0, true);
    TransactionSpec across;
    across.selection = EditorSelection::single(2, kTableStart + 1);
    EXPECT_TRUE(drawn(*s->update(across)->state()).isEmpty());
    // No delimiter line: nothing, and a body row that looks like a delimiter
    // does not draw its table twice.
    EXPECT_TRUE(drawn(*stateOf(QStringLiteral("| a |\nplain"), 0, true)).isEmpty());
    EXPECT_EQ(drawn(*stateOf(QStringLiteral("| a |\n| - |\n| - |\n| b |\n\nx"), 25, true)).size(), 1);
}

TEST(DrawnTables, GrowingChecksTheSourceFirst) {
    EditorHost::Options options;
    options.extensions = {drawnTables()};
    EditorHost host(kNote, options);
    const QString source = QStringLiteral("| A | B |\n| - | - |\n| 1 | [two](https://example.org/2) |");
    EXPECT_FALSE(growTable(host.view(), kTableStart + 1, source, &addTableRow));
    EXPECT_FALSE(growTable(host.view(), 500, source, &addTableRow));
    EXPECT_EQ(host.text(), kNote);
    EXPECT_TRUE(growTable(host.view(), kTableStart, source, &addTableColumn));
    EXPECT_TRUE(host.text().startsWith(QStringLiteral("Before\n| A | B | Column |\n| - | - | --- |\n")));
}

struct Shown {
    QWidget window;
    EditorHost *host = nullptr;
    explicit Shown(EditorHost::Options options, const QString &text = kNote) {
        options.extensions.push_back(drawnTables());
        host = new EditorHost(text, options, &window);
        window.resize(520, 400);
        host->resize(520, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        host->layoutLines();
    }
    DrawnTable *table() const {
        for (QWidget *w : host->blockWidgets())
            if (auto *t = dynamic_cast<DrawnTable *>(w))
                return t;
        return nullptr;
    }
};

TEST(DrawnTablesHost, PlusRowAddsARowAndOneUndoTakesItAway) {
    Shown shown({});
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->addRow() && table->addColumn());
    EXPECT_EQ(table->grid()->description(), QStringLiteral("A, B\n1, two"));
    EXPECT_GT(table->height(), table->grid()->height() + table->addRow()->height());
    QTest::mouseClick(table->addRow(), Qt::LeftButton, Qt::NoModifier, table->addRow()->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(shown.host->text(),
              QStringLiteral("Before\n| A | B |\n| - | - |\n| 1 | [two](https://example.org/2) |\n|  |  |\n\nAfter"));
    // The table is drawn again from its new source.
    shown.host->layoutLines();
    ASSERT_TRUE(shown.table());
    EXPECT_EQ(shown.table()->grid()->description(), QStringLiteral("A, B\n1, two\n, "));
    ASSERT_TRUE(shown.host->runKey(QStringLiteral("Ctrl-z")));
    EXPECT_EQ(shown.host->text(), kNote);
}

TEST(DrawnTablesHost, AGrowButtonShowsItsLabelInThePressedFaceWhilePressed) {
    Shown shown({});
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table && table->addRow());
    TableGrowButton *button = table->addRow();
    button->grab();
    const SetWords *idle = button->label().words();
    ASSERT_TRUE(idle);
    EXPECT_EQ(button->label().text().toStdString(), "+ Row");
    const QColor idleInk = button->label().face().style().color;
    // Pressed, the label is set again in the pressed face; let go off the
    // button, nothing grows and the label is back in its own face.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    button->grab();
    ASSERT_TRUE(button->label().words());
    EXPECT_NE(button->label().face().style().color, idleInk);
    EXPECT_EQ(button->label().words()->face().style().color, button->label().face().style().color);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -40));
    button->grab();
    EXPECT_EQ(button->label().face().style().color, idleInk);
    EXPECT_EQ(shown.host->text(), kNote);
}

TEST(DrawnTablesHost, ATapOffTheLinksOpensTheSource) {
    Shown shown({});
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table);
    // Without an opener in the state, links draw but do not react.
    const QRectF link = table->grid()->layout().cells()[1][1].words->linkRects()[0][0].translated(
        table->grid()->layout().cells()[1][1].origin);
    EXPECT_FALSE(table->grid()->openableLinkAt(link.center()));
    shown.host->view().setFocused(true);
    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QApplication::processEvents();
    EXPECT_EQ(shown.host->view().state()->selection().main().head(), kTableStart);
    shown.host->layoutLines();
    EXPECT_FALSE(shown.table());
    ASSERT_TRUE(shown.host->lineOf(2));
    EXPECT_EQ(shown.host->lineOf(2)->desc().projection->display(), QStringLiteral("| A | B |"));
}

TEST(DrawnTablesHost, LinksOpenThroughTheStatesOpenerReadOnlyHasNoButtons) {
    QStringList opened;
    EditorHost::Options options;
    options.readOnly = true;
    options.extensions = {items::linkTapOpener().of(items::LinkOpener([&](const QString &url) { opened << url; }))};
    Shown shown(options);
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->addRow());
    const DrawnCell &cell = table->grid()->layout().cells()[1][1];
    const QPoint at = cell.words->linkRects()[0][0].translated(cell.origin).center().toPoint();
    ASSERT_TRUE(table->grid()->openableLinkAt(at));
    QTest::mouseClick(table->grid(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/2")});
    // A tap elsewhere in a read-only editor leaves the caret.
    QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(shown.host->view().state()->selection().main().head(), 0);
}

// Counts the wheel turns that reach a widget.
class WheelsSeen : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        seen += e->type() == QEvent::Wheel ? 1 : 0;
        return false;
    }
};

// A wheel turned over a widget, handed up its parents until one takes it
// (as the application does with a wheel from the system; one sent by hand
// stops at its receiver).
void turnWheel(QWidget *over, QPoint angle) {
    const QPoint global = over->mapToGlobal(over->rect().center());
    for (QWidget *w = over; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QPointF at = w->mapFromGlobal(global);
        QWheelEvent wheel(at, QPointF(global), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.ignore();
        QApplication::sendEvent(w, &wheel);
        if (wheel.isAccepted())
            return;
    }
}

TEST(DrawnTablesHost, AWideTableKeepsWhatItDrawsWithinItAndLeavesUpAndDownWheelsToTheNote) {
    const QString wide = QStringLiteral("Intro\n| %1 | %1 | %1 |\n| - | - | - |\n| x | y | z |\n")
                             .arg(QStringLiteral("Averyveryverylongheaderword"));
    Shown shown({}, wide);
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table && table->sideways()->isVisible());
    // What moves sideways moves under a clip of the table's own width.
    for (QWidget *w : table->findChildren<QWidget *>()) {
        QWidget *parent = w->parentWidget();
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (!w->isVisible() || (area && area->viewport() == parent))
            continue;
        EXPECT_TRUE(parent->rect().contains(w->geometry())) << w->metaObject()->className();
    }
    EXPECT_LE(table->width(), shown.host->viewport()->width());
    // Up and down is the note's; sideways is the table's.
    WheelsSeen note;
    table->parentWidget()->installEventFilter(&note);
    turnWheel(table->grid(), QPoint(0, -120));
    EXPECT_EQ(note.seen, 1);
    EXPECT_EQ(table->sideways()->value(), 0);
    turnWheel(table->grid(), QPoint(-120, 0));
    EXPECT_GT(table->sideways()->value(), 0);
}

TEST(DrawnTablesHost, AWideTableScrollsSidewaysWithItsButtons) {
    const QString wide = QStringLiteral("Intro\n| %1 | %1 | %1 |\n| - | - | - |\n| x | y | z |\n")
                             .arg(QStringLiteral("Averyveryverylongheaderword"));
    Shown shown({}, wide);
    DrawnTable *table = shown.table();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->sideways()->isVisible());
    const int before = table->addRow()->mapTo(table, QPoint(0, 0)).x();
    table->sideways()->setValue(table->sideways()->maximum());
    EXPECT_LT(table->grid()->mapTo(table, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(table->addRow()->mapTo(table, QPoint(0, 0)).x(), before - table->sideways()->maximum());
    // Source that no longer parses as a table shows as text, without buttons.
    const DrawnTable plain(QStringLiteral("no | table"), 0, true, nullptr);
    EXPECT_FALSE(plain.grid());
    EXPECT_GT(plain.heightForWidth(300), 0);
    // Outside an editor: drawn, but without buttons or a hand over its links.
    const DrawnTable alone(QStringLiteral("| A |\n| - |\n| [x](https://example.org) |"), 0, true, nullptr);
    ASSERT_TRUE(alone.grid());
    EXPECT_FALSE(alone.addRow());
    const DrawnCell &cell = alone.grid()->layout().cells()[1][0];
    EXPECT_FALSE(alone.grid()->openableLinkAt(cell.words->linkRects()[0][0].translated(cell.origin).center()));
}

} // namespace
} // namespace stelvane::notes::tables
