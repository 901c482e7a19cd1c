#pragma once
// The plain list's way of drawing conversation bubbles: one hidden bubble
// row, set to each index in turn, measured and rendered in its place.

#include "quorvel_screens/conversation/bubbles/bubble_row.h"

#include <QList>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>

namespace bench_common {

class BubbleDelegate : public QStyledItemDelegate {
public:
    using BubbleInput = quorvel::conversation::bubbles::BubbleInput;

    BubbleDelegate(std::shared_ptr<QList<BubbleInput>> rows, quorvel::conversation::bubbles::BubbleDeps deps,
                   QWidget *host)
        : _rows(std::move(rows)), _row(new quorvel::conversation::bubbles::BubbleRow(std::move(deps), host)) {
        _row->hide();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        setRow(index);
        const int w = std::max(100, option.rect.width());
        return {w, _row->heightForWidth(w)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        setRow(index);
        _row->resize(option.rect.size());
        _row->render(painter, option.rect.topLeft(), QRegion(), QWidget::DrawChildren);
    }

private:
    void setRow(const QModelIndex &index) const {
        // Oldest at the top in a plain list.
        _row->setInput(_rows->at(int(_rows->size()) - 1 - index.row()));
    }
    std::shared_ptr<QList<BubbleInput>> _rows;
    quorvel::conversation::bubbles::BubbleRow *_row;
};

} // namespace bench_common
