#pragma once

// The composer's selection toolbar: the field's own items and, when the
// selection may be styled, Bold, Italic, Code, Strikethrough, Spoiler and
// Quote, as one scrollable row of text buttons above the selection.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace quorvel::conversation {

struct ToolbarItem {
    QString label;
    // A styling item: the marker it wraps in, or "> " for Quote.
    QString marker = {};
    bool styling = false;
};

namespace selection_toolbar {
// Styling needs a selection that is not collapsed and a markup check that
// does not answer no (absent counts as yes).
bool stylingAllowed(int start, int end, const std::function<bool()> &showsMarkup);
QList<ToolbarItem> items(const QStringList &standard, bool styling);
// The row's start, top and most width for the anchor point and the screen width.
QRectF place(QPointF anchor, double screenWidth);
} // namespace selection_toolbar

class SelectionToolbar : public QWidget {
    Q_OBJECT
public:
    SelectionToolbar(QPlainTextEdit *field, std::function<bool()> showsMarkup, QWidget *parent = nullptr);

    QStringList labels() const;
    void trigger(const QString &label);
    // Shows the row at an anchor point, in the parent's coordinates.
    void showAt(QPointF anchor);

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPointer<QPlainTextEdit> _field;
    std::function<bool()> _showsMarkup;
    QList<ToolbarItem> _items;
    QWidget *_row;
    QWidget *_scroll = nullptr;
};

} // namespace quorvel::conversation
