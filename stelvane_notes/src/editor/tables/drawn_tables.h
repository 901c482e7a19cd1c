#pragma once

#include "stelvane_notes/src/editor/tables/table_box.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QPointer>
#include <QScrollBar>

#include <cmath>

class QAbstractScrollArea;

namespace stelvane::notes::view {
class EditorView;
}

namespace stelvane::notes::tables {

// A table shown as a grid in place of its lines.
class TableWidget : public view::EditorWidget {
public:
    TableWidget(QString source, int start, bool editable)
        : source(std::move(source)), start(start), editable(editable) {}
    QString source; // from its first line's start to its last line's end
    int start = 0;
    bool editable = false;
    bool eq(const view::EditorWidget &other) const override;
    QWidget *build(QWidget *parent) const override;
    std::optional<QString> className() const override { return QStringLiteral("cm-brenikTableWrap"); }
};

// The replacing blocks of a state: every table but one being edited.
RangeSetRef tableDecorations(const EditorState &state);
// The focus tracking and the table field.
Extension drawnTables();

// Replaces the table at start, when its text is still source, by edit(source)
// as an undo step of its own; false when the table changed.
bool growTable(EditorViewLike &view, int start, const QString &source,
               const std::function<QString(const QString &)> &edit);

// A drawn table: the grid (or the source when it does not parse), and in an
// editable editor "+ Column" and "+ Row" under it. Wider than its room, it
// scrolls sideways.
class DrawnTable : public QWidget, public view::SidewaysScroll {
public:
    DrawnTable(QString source, int start, bool editable, QWidget *parent);
    ~DrawnTable() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    BrenikTable *grid() const { return _grid; }
    TableGrowButton *addColumn() const { return _addColumn; }
    TableGrowButton *addRow() const { return _addRow; }
    QScrollBar *sideways() const { return _bar; }
    double sidewaysScroll() const override { return _bar->value(); }
    void setSidewaysScroll(double x) override { _bar->setValue(int(std::lround(x))); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Arrangement {
        double innerWidth = 0, height = 0, gridTop = 0, buttonsTop = 0;
        bool scrolls = false;
    };
    Arrangement arrange(int width) const;
    void place();
    view::EditorView *view() const;

    QString _source;
    int _start = 0;
    bool _editable = false;
    bool _inView = false;
    double _gutter = 0, _margin = 0, _gap = 0;
    QFont _sourceFont;
    QColor _sourceInk;
    QAbstractScrollArea *_clip = nullptr;
    QWidget *_inner = nullptr;
    BrenikTable *_grid = nullptr;
    TableGrowButton *_addColumn = nullptr, *_addRow = nullptr;
    QScrollBar *_bar = nullptr;
};

} // namespace stelvane::notes::tables
