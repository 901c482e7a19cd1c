#pragma once

#include <QLayout>
#include <QList>

namespace quorvel::kit {

// Lays its children in a row that wraps to more rows, each at its own size,
// across apart in a row and down apart between rows; mirrored right to left.
class WrapLayout : public QLayout {
public:
    WrapLayout(QWidget *parent, double across, double down);
    ~WrapLayout() override;
    // Each child centred across its row's height (else at the row's top).
    void setCentredAcross(bool centred) { _centred = centred; }
    void addItem(QLayoutItem *item) override { _items << item; }
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < _items.size() ? _items[i] : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &r) override;

private:
    int place(const QRect &r, bool apply) const;
    QList<QLayoutItem *> _items;
    double _across;
    double _down;
    bool _centred = false;
};

} // namespace quorvel::kit
