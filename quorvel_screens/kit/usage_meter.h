#pragma once

#include "brisomar/src/components/anchored_position.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace quorvel::kit {

namespace usage_meter {
// Byte counts as meters show them: "1000 KB", "100.0 MB", "2.2 GB".
QString meterBytes(qint64 count);

// What the ring shows of used against a free allowance plus an extra one.
struct Shares {
    bool empty = true;
    bool over = false;
    double used = 0;  // share of the whole ring
    double extra = 0; // share beyond the free part
    std::optional<double> mark; // where the free part ends
};
Shares sharesOf(qint64 used, qint64 free, qint64 extra);
} // namespace usage_meter

// A ring of what is used of an allowance, with the caller's words inside.
class UsageMeter : public QWidget {
    Q_OBJECT
public:
    UsageMeter(qint64 used, qint64 free, qint64 extra, double size, QWidget *words, const QString &label = {},
               QWidget *parent = nullptr);
    void setAmounts(qint64 used, qint64 free, qint64 extra);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    qint64 _used, _free, _extra;
    double _size;
    QWidget *_words;
};

// Where a menu opened from a control goes and how much room it has.
struct MenuRoom {
    bool below = true;
    double height = 0;
    double width = 0;

    // From the window's room (safe insets already taken off, cut to the root
    // overlay) and the control's box, both in window coordinates.
    static MenuRoom between(const QRectF &room, const QRectF &anchor);
    // For a laid-out control; none before it is shown with a size.
    static std::optional<MenuRoom> of(const QWidget *control);
    // The popover's placement: bottom-end below, top-end above.
    brisomar::Placement place() const { return below ? brisomar::Placement::bottomEnd : brisomar::Placement::topEnd; }
};

} // namespace quorvel::kit
