#pragma once

// The conversation list's plug-in controls: the section tabs, the dial-up
// count badge and the filter button.

#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_messaging/plugins/list_controls.h"
#include "quorvel_screens/plugins/list_plugins.h"

#include <QAbstractButton>
#include <QWidget>

class QTimer;

namespace stelvane::view {
class SpringAnimation;
}

namespace quorvel::plugin_cards {

// The tabs of the list: "Messages", the sections, then the screen's extras;
// each an icon and, above 0, its count at 70 % opacity; the thumb springs
// to the chosen tab as the kit's segmented control's does. One Tab stop;
// arrows move the choice. A secondary click or a long press opens the menu
// of the tab under the pointer.
class SectionTabs : public kit::KeyRinged<kit::Restyled<QWidget>> {
    Q_OBJECT
public:
    SectionTabs(SectionTabsModel model, std::function<void(std::optional<QString>)> onSelect,
                std::function<void(std::optional<QString>)> onMenu, QWidget *parent = nullptr);
    void setModel(SectionTabsModel model);
    const SectionTabsModel &model() const { return _model; }
    QList<ListTabOption> options() const { return _options; }
    int selectedIndex() const;
    // Where the thumb stands, in tabs from the start; it springs to the
    // chosen tab on the kit's spring.
    double thumbAt() const { return _thumbAt; }
    QRectF tabRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The tabs' nodes for assistive technology, in the tabs' order.
    const QList<QWidget *> &tabNodes() const { return _nodes; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void pick(int i);
    void menuAt(double x);
    // One node per tab for assistive technology: its label (and count),
    // selected or not, over the tab it names.
    void syncTabNodes();
    QList<QWidget *> _nodes;

    SectionTabsModel _model;
    QList<ListTabOption> _options;
    std::function<void(std::optional<QString>)> _onSelect;
    std::function<void(std::optional<QString>)> _onMenu;
    stelvane::view::SpringAnimation *_thumb = nullptr;
    double _thumbAt = 0;
    QTimer *_long = nullptr;
    QPointF _pressAt;
    bool _longFired = false;
};

// The square count badge of the dial-up look.
class DialupCount : public QWidget {
    Q_OBJECT
public:
    explicit DialupCount(int count, QWidget *parent = nullptr);
    void setCount(int count);
    QString text() const { return dialupCountText(_count); }
    QSize sizeHint() const override;
    // The lists' unread badge, square and edged in the bevelled look.
    kit::UnreadBadge badge(const brisomar::Tokens &t) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int _count;
};

// The list's filter button: a menu labelled "Filter" built by the screen;
// the count of hidden conversations on its tip and label, and on a badge in
// the dial-up look.
class FilterButton : public kit::KeyRinged<QAbstractButton> {
    Q_OBJECT
public:
    FilterButton(int count, std::function<QList<ListChoice>()> items, bool active, QWidget *parent = nullptr);
    void set(int count, bool active);
    int count() const { return _count; }
    bool menuOpen() const { return _open; }
    QString tip() const;
    QString semantic() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void openMenu();
    bool bevel() const;

    int _count;
    std::function<QList<ListChoice>()> _items;
    bool _active;
    bool _open = false;
    DialupCount *_badge = nullptr;
};

} // namespace quorvel::plugin_cards
