#pragma once

#include "brisomar/src/components/anchored_layer.h"
#include "brisomar/src/components/panel_glass.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/states.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {

class BrisomarMenu;
class BrisomarMenuPanel;

// One entry of a menu: a row that can be chosen, a section label, or a rule.
struct BrisomarMenuEntry {
    enum class Kind { item, label, separator };
    Kind kind = Kind::item;
    QString key; // the row's objectName
    std::optional<LucideIcon> icon;
    QString text;     // the label (plain text)
    QString trailing; // a key hint or a count
    // A drawn mark at the end (a check on the chosen row); with trailingSlot
    // alone, its room is kept empty so the rows' labels line up.
    std::optional<LucideIcon> trailingIcon;
    bool trailingSlot = false;
    QString semanticLabel;
    std::function<void()> onSelected;
    bool closeOnSelect = true;

    static BrisomarMenuEntry item(QString key, QString text, std::function<void()> onSelected);
    static BrisomarMenuEntry section(QString text);
    static BrisomarMenuEntry separator();
};

// A chosen row's own press, hover and focus state (the look reads it).
struct MenuRowState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool highlighted() const { return hovered || pressed || focused; }
};

// A row of a menu panel: icon slot, label cut with an ellipsis, trailing
// text; highlighted while hovered, pressed or focused; chosen by a click,
// Enter or Space. Announced as a menu item.
class BrisomarMenuRow : public QWidget {
    Q_OBJECT
public:
    BrisomarMenuRow(const BrisomarMenuEntry &entry, QWidget *parent = nullptr);
    void setEntry(const BrisomarMenuEntry &entry);
    const BrisomarMenuEntry &entry() const { return _entry; }
    const MenuRowState &state() const { return _state; }
    double highlight() const { return _highlight.value(); }

    // Focuses the row and scrolls it into view in a panel that scrolls.
    void focusRow();
    // Runs the row's choice: onSelected, then the menu closes when asked to.
    void activate();
    // The row's top edge on screen; +inf when it is not laid out.
    double top() const;
    BrisomarMenuPanel *panelAbove() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void changed();
    BrisomarMenuEntry _entry;
    MenuRowState _state;
    stelvane::view::AnimationController _highlight;
};

// A section label: upper-cased, announced with its own text.
class BrisomarMenuLabel : public QWidget {
    Q_OBJECT
public:
    explicit BrisomarMenuLabel(const QString &text, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QString shownText() const; // upper-cased
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString _text;
};

class BrisomarMenuSeparator : public QWidget {
    Q_OBJECT
public:
    explicit BrisomarMenuSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// The menu's panel: a column of entries (scrolling under a maximum
// height), keyboard navigation over its rows in their order on screen.
class BrisomarMenuPanel : public QWidget {
    Q_OBJECT
public:
    BrisomarMenuPanel(BrisomarMenu *menu, QWidget *parent);
    void setEntries(const std::vector<BrisomarMenuEntry> &entries);

    // Rows in their order on screen (rows not laid out last).
    std::vector<BrisomarMenuRow *> enabledRows() const;
    // Focuses row i modulo the row count; the panel itself without rows.
    void focusItem(int i);
    // Arrow up and down, Home and End; false for any other key.
    bool navigate(const QKeyEvent &e);
    void reveal(QWidget *row);
    bool handleKey(QKeyEvent *e);
    BrisomarMenu *menu() const { return _menu; }
    QScrollArea *scrollArea() const { return _scroll; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class BrisomarMenuRow;
    QPointer<BrisomarMenu> _menu;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
    QScrollArea *_scroll = nullptr;
    std::vector<QPointer<BrisomarMenuRow>> _rows;
    std::vector<QPointer<QWidget>> _entries;
    int _pad = 5;
};

// The design system's drop-down menu: a trigger and, while open, a glass
// panel of rows anchored to it. Always controlled: the owner keeps open and
// hears every requested change.
class BrisomarMenu : public QWidget {
    Q_OBJECT
public:
    using TriggerBuilder = std::function<QWidget *(const BrisomarTrigger &)>;

    explicit BrisomarMenu(TriggerBuilder trigger, QWidget *parent = nullptr);

    void setAnchor(AnchorPtr anchor);
    void setPlacement(Placement placement) { _layer->setPlacement(placement); }
    void setOpen(bool open);
    bool isOpen() const { return _open; }
    void setOnOpenChange(std::function<void(bool)> fn) { _onOpenChange = std::move(fn); }
    void setLabel(const QString &label) {
        _label = label;
        setAccessibleName(label);
    }
    QString label() const { return _label; }
    void setStyle(BrisomarMenuStyle style);
    const BrisomarMenuStyle &style() const { return _style; }
    void setEntries(std::vector<BrisomarMenuEntry> entries);
    const std::vector<BrisomarMenuEntry> &entries() const { return _entries; }

    // Asks for a state (only when it differs from open).
    void requestOpen(bool open);
    // Asks for closed and gives focus back to the anchor.
    void close();
    // The panel's keys; true when handled.
    bool onKey(QKeyEvent *e, BrisomarMenuPanel *panel);

    QString menuId() const;
    QWidget *trigger() const { return _trigger; }
    BrisomarAnchoredLayer *layer() const { return _layer; }
    BrisomarLayerStack *stack() const { return _stack; }
    BrisomarMenuPanel *panel() const;
    AnchorPtr anchor() const;

private:
    void paintChrome(QPainter &p, const QRectF &body);
    void moveFocusOn(bool backwards);

    BrisomarAnchoredLayer *_layer;
    BrisomarLayerStack *_stack;
    QPointer<QWidget> _trigger;
    AnchorPtr _anchor;
    bool _open = false;
    std::function<void(bool)> _onOpenChange;
    QString _label;
    BrisomarMenuStyle _style;
    std::vector<BrisomarMenuEntry> _entries;
    GlassBackdropCache _backdrop;
    std::weak_ptr<const Tokens> _backdropTokens; // the look the backdrop was blurred in
};

// The panel constraints of a menu style.
PanelConstraints menuConstraints(const BrisomarMenuStyle &style);

} // namespace brisomar
