#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/view/decoration.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"
#include "stelvane_notes/src/editor/view/line/line_spec.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace stelvane::notes::view {

// An inline widget of a line, made from its description as a child of a
// parent. Shown, it stands where the line places it; drawn, it stays hidden
// and the line paints it in place (a view that paints its lines itself).
class WidgetChild : public LineChild {
public:
    enum class Shows { shown, drawn };
    WidgetChild(EditorWidgetRef widget, QWidget *parent, Shows shows = Shows::shown);
    ~WidgetChild() override;
    QSizeF layout(double maxWidth) override;
    QSizeF size() const override { return _size; }
    std::optional<double> baseline() const override;
    void place(QPointF offset) override { _offset = offset; }
    QPointF offset() const override { return _offset; }
    void paint(QPainter &painter, QPointF at) const override;
    QWidget *widget() const { return _widget; }
    // The description the widget was made from.
    const EditorWidgetRef &built() const { return _built; }

private:
    EditorWidgetRef _built;
    QPointer<QWidget> _widget;
    Shows _shows;
    QSizeF _size;
    QPointF _offset;
};

// The inline widgets of a line's widget segments, in segment order, each
// writing in the style of the run around it. A widget the line had before
// (`kept`, in segment order) whose description compares equal to the one at
// the same place is kept instead of made again.
std::vector<std::unique_ptr<WidgetChild>> inlineChildren(const LineSpec &desc, const looks::LookEnv &env,
                                                         QWidget *parent, WidgetChild::Shows shows,
                                                         std::vector<std::unique_ptr<WidgetChild>> kept = {});

// A block widget in the note's families at its size, in the subtle ink.
void dressBlockWidget(QWidget &widget, const looks::LookEnv &env);

} // namespace stelvane::notes::view
