#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace brisomar {

// The ends of a selection and the caret.
enum class SelectionHandleType { left, right, collapsed };

// A 22 x 22 teardrop handle in the field's accent, turned by its type.
class SelectionHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 22;
    SelectionHandle(SelectionHandleType type, QColor colour, std::function<void()> onTap, QWidget *parent = nullptr);
    SelectionHandleType type() const { return _type; }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    SelectionHandleType _type;
    QColor _colour;
    std::function<void()> _onTap;
};

// The handles of a design-system field, drawn in its accent colour.
struct BrisomarTextSelectionControls {
    QColor colour;
    // The turn of a handle: a quarter for the left end, an eighth for the caret.
    static double turnFor(SelectionHandleType type);
    QWidget *buildHandle(SelectionHandleType type, std::function<void()> onTap, QWidget *parent = nullptr) const;
    bool operator==(const BrisomarTextSelectionControls &) const = default;
};

// An action the editable text offers for its selection.
struct TextSelectionItem {
    enum class Type { cut, copy, paste, selectAll, lookUp, searchWeb, share, liveTextInput, custom };
    Type type = Type::custom;
    QString label; // its own label, when it has one
    std::function<void()> run;
};
// The label shown for an item, or none (the item is left out).
std::optional<QString> selectionItemLabel(const TextSelectionItem &item);
// What a line edit offers for its current selection.
std::vector<TextSelectionItem> lineEditItems(QLineEdit *edit);

// Where the toolbar may go and where it points.
struct TextSelectionAnchors {
    QPointF primary;
    std::optional<QPointF> secondary;
};

// The field's context menu in the design system's look: a row of buttons
// above the selection when it fits, else below.
class BrisomarTextSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        std::function<void()> run;
    };

    BrisomarTextSelectionToolbar(std::vector<TextSelectionItem> items, TextSelectionAnchors anchors,
                                 QWidget *parent = nullptr);
    const std::vector<Entry> &entries() const { return _entries; }
    bool empty() const { return _entries.empty(); }

    // The placing rule, in screen coordinates: inside the screen less a
    // margin of s (and the top inset t), above the primary anchor when the
    // small control height fits, else 20 below the secondary.
    static bool fitsAbove(double controlHeight, double primaryY, double s, double topInset);
    static QRectF placeIn(QSizeF screen, double topInset, double s, double controlHeight, QSizeF size,
                          const TextSelectionAnchors &anchors);

    // Lays the toolbar out and places it in its parent (the overlay entry).
    void place(QSizeF screen, double topInset);
    void setAnchors(TextSelectionAnchors anchors) { _anchors = anchors; }
    bool placedAbove() const { return _above; }
    int margin() const { return _margin; }
    // The row's widest before it scrolls sideways (the screen less its margins).
    void setWidest(int widest);
    bool scrolls() const;
    QScrollArea *scroller() const { return _scroll; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    std::vector<Entry> _entries;
    TextSelectionAnchors _anchors;
    bool _above = false;
    int _margin = 0;
    int _hair = 0;
    int _widest = 1 << 20;
    QScrollArea *_scroll = nullptr;
    QWidget *_row = nullptr;
};

// Opens the toolbar for a line edit's selection in its window's root overlay,
// against the point at (in the edit) where the menu was asked for, or the
// selection when none is given. Running an action, Escape or a press anywhere
// else closes it.
QWidget *showSelectionToolbar(QLineEdit *edit, std::optional<QPoint> at = std::nullopt);

} // namespace brisomar
