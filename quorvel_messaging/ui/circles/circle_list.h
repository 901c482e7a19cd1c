#pragma once

// The body of the circle screen: the circle's spaces under their groupings,
// each a row with its kind badge, name, second line and unread count, and
// for managers the grouping headings' add buttons and the new-space row.
// It draws one CircleView and acts only through its handlers.

#include "quorvel_messaging/kit/unread_badge.h"
#include "quorvel_messaging/ui/circles/circle_drag.h"
#include "quorvel_messaging/ui/circles/circle_screen.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

#include <functional>

namespace quorvel {

struct CircleSpaceListHandlers {
    std::function<void(const circle_screen::CircleSpaceView &)> onSpace;
    std::function<void(const circle_screen::CircleSpaceView &)> onSpaceMenu;
    // New space, in a grouping or none; none of these shows no add controls.
    std::function<void(std::optional<QString> grouping)> onNewSpace;
    std::function<void(const QString &grouping)> onGroupingMenu;
    // Who is in a space's call, shown under its row; none shows nobody.
    std::function<QWidget *(const circle_screen::CircleSpaceView &)> voicePeople;
    // Opens a thread of a space.
    std::function<void(const circle_screen::CircleSpaceView &, const SpaceThreadEntry &)> onThread;
    // The list menu, on a right click beside the rows; managers only.
    std::function<void()> onListMenu;
    // Places a space in a grouping (none: ungrouped) before a space (none:
    // at its end); with it managers drag rows.
    std::function<void(const QString &space, std::optional<QString> grouping, std::optional<QString> before)> onPlace;
    // Moves a grouping to an index of the circle's groupings.
    std::function<void(const QString &grouping, int index)> onMoveGrouping;
    // The space screen's pieces the rows draw (a blend's badge).
    space_kit::SpaceKit pieces;
    // The room the shell keeps at the bottom for its places pill (none: 0).
    std::function<int(const QWidget *context)> pillRoom;
};

namespace circle_list {

// The room under the list: inside it, under the last row; under the
// bevelled chrome also around the sunken panel it sits in, and below that
// panel (the pill's room and the bottom inset).
struct ListFoot {
    double inside = 0;
    double panelInset = 0;
    double below = 0;
    bool operator==(const ListFoot &) const = default;
};
ListFoot listFoot(const brisomar::Tokens &t, int pillRoom, double bottomInset);
// The screen's bottom inset (the tokens' safe area).
double bottomInset(const brisomar::Tokens &t);

// A row's unread count: in the accent colours, the highlight's on the
// selected row under the bevelled chrome (square there), marked for mentions.
kit::UnreadBadge unreadBadgeOf(const brisomar::Tokens &t, const circle_screen::CircleSpaceView &view, bool onHighlight,
                               double textScale = 1);

} // namespace circle_list

// A thread under its space: joined to the space's badge by a line, its
// summary and reply count; a Tab stop that opens on Enter or Space.
class CircleThreadRow : public QWidget {
    Q_OBJECT
public:
    CircleThreadRow(circle_screen::CircleSpaceView view, SpaceThreadEntry entry, bool first, bool last,
                    std::function<void()> onTap, QWidget *parent = nullptr);
    QString summary() const;
    QString spokenLabel() const;
    bool first() const { return _first; }
    bool last() const { return _last; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    circle_screen::CircleSpaceView _view;
    SpaceThreadEntry _entry;
    bool _first;
    bool _last;
    std::function<void()> _onTap;
};

// One space as a row: a Tab stop that opens on Enter or Space, its menu on
// a right click or the menu key.
class CircleSpaceRow : public QWidget {
    Q_OBJECT
public:
    CircleSpaceRow(circle_screen::CircleSpaceView view, bool selected, CircleSpaceListHandlers handlers,
                   QWidget *parent = nullptr);
    const circle_screen::CircleSpaceView &view() const { return _view; }
    bool selected() const { return _selected; }
    QString spokenLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool event(QEvent *e) override;

private:
    circle_screen::CircleSpaceView _view;
    bool _selected;
    CircleSpaceListHandlers _h;
    bool _hover = false;
    bool _pressed = false;
};

class CircleSpaceList : public QWidget {
    Q_OBJECT
public:
    CircleSpaceList(const circle_screen::CircleView &view, CircleSpaceListHandlers handlers,
                    QWidget *parent = nullptr);
    QList<CircleSpaceRow *> rows() const;
    // Where the rows are dragged; its zones take nothing unless managers
    // may place spaces.
    CircleDragArena *arena() const { return _arena; }

protected:
    bool event(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void restyle();
    void placeFoot();
    void addSection(QLayout *column, const circle_screen::CircleView &view, const circle_screen::CircleSection &section,
                    const CircleSpaceListHandlers &handlers, bool dnd);
    std::function<void()> _onListMenu;
    std::function<int(const QWidget *)> _pillRoom;
    CircleDragArena *_arena;
    // The theme and text scale the rows were first measured under, when the
    // list was put straight into a themed page; its first show then needs
    // no second layout.
    const brisomar::Tokens *_measuredWith = nullptr;
    double _measuredScale = 0;
};

// The scrolling list as the circle page holds it: bare, or under the
// bevelled chrome in a sunken panel with the pill's room below it.
class CircleListFrame : public QWidget {
    Q_OBJECT
public:
    CircleListFrame(QScrollArea *scroll, bool bevel, std::function<int(const QWidget *)> pillRoom,
                    QWidget *parent = nullptr);
    // The sunken panel; null without the bevelled chrome.
    QWidget *panel() const { return _panel; }

protected:
    bool event(QEvent *e) override;

private:
    void place();
    QWidget *_panel = nullptr;
    QVBoxLayout *_column;
    std::function<int(const QWidget *)> _pillRoom;
};

} // namespace quorvel
