#pragma once

// The body of the circle screen: the circle's spaces under their groupings,
// each a row with its kind badge, name, second line and unread count, and
// for managers the grouping headings' add buttons and the new-space row.
// It draws one CircleView and acts only through its handlers.

#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/circles/circle_drag.h"
#include "quorvel_screens/circles/circle_screen.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

#include <functional>
#include <optional>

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
// The direction of a text's first strong letter, outside isolates; none
// without one. A name is laid out in it wherever it shows.
std::optional<Qt::LayoutDirection> ownDirection(const QString &text);

// A row's unread count: in the accent colours, the highlight's on the
// selected row under the bevelled chrome (square there), marked for mentions.
kit::UnreadBadge unreadBadgeOf(const brisomar::Tokens &t, const circle_screen::CircleSpaceView &view, bool onHighlight,
                               double textScale = 1);

} // namespace circle_list

// A thread under its space: joined to the space's badge by a line, its
// summary and reply count; a Tab stop that opens on Enter or Space.
class CircleThreadRow : public kit::KeyRinged<QWidget> {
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
class CircleSpaceRow : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    CircleSpaceRow(circle_screen::CircleSpaceView view, bool selected, CircleSpaceListHandlers handlers,
                   QWidget *parent = nullptr);
    const circle_screen::CircleSpaceView &view() const { return _view; }
    bool selected() const { return _selected; }
    // New facts of the same space; the row keeps its focus and hover.
    void present(circle_screen::CircleSpaceView view, bool selected, CircleSpaceListHandlers handlers);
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
    // A new view of the circle: each space keeps its row, updated in place;
    // only rows, headings and notes that came or went are made or dropped,
    // and the rest laid out again only when the order changed. A change in
    // what the user may do makes every part again.
    void present(const circle_screen::CircleView &view, CircleSpaceListHandlers handlers);
    QList<CircleSpaceRow *> rows() const;
    // Where the rows are dragged; its zones take nothing unless managers
    // may place spaces.
    CircleDragArena *arena() const { return _arena; }
    // How many space rows the list has made so far.
    int rowsMade() const { return _rowsMade; }

protected:
    bool event(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    // What the user may do decides which controls the parts carry.
    struct Shape {
        bool manage = false;
        bool dnd = false;
        bool add = false;
        bool groupingMenu = false;
        bool moves = false;
        bool operator==(const Shape &) const = default;
    };
    // One space: its row in its drop zone, who is in its call, its threads.
    struct Block {
        QWidget *box = nullptr;
        CircleSpaceRow *row = nullptr;
        CircleDraggable *drag = nullptr;
        QWidget *voice = nullptr;
        QList<QWidget *> threads;
    };
    static Shape shapeOf(const circle_screen::CircleView &view, const CircleSpaceListHandlers &handlers);
    void clearParts();
    Block &blockFor(const circle_screen::CircleSpaceView &view, bool selected);
    Block makeBlock(const circle_screen::CircleSpaceView &view, bool selected);
    void fillVoice(Block &block, const circle_screen::CircleSpaceView &view);
    // Whether the block's call took the new facts in place.
    bool keepVoice(Block &block, const circle_screen::CircleSpaceView &view);
    void fillThreads(Block &block, const circle_screen::CircleSpaceView &view);
    QWidget *headingFor(const QString &grouping);
    void layOut(const QList<QWidget *> &order);
    const circle_screen::CircleSpaceView *viewOf(const QString &space) const;
    void dropOnRow(const QString &space, const CircleDrag &drag, bool after);
    void dropOnHeading(const QString &grouping, const CircleDrag &drag, bool after);
    void dropOnTop(const CircleDrag &drag);
    void restyle();
    void placeFoot();

    circle_screen::CircleView _view;
    CircleSpaceListHandlers _h;
    std::optional<Shape> _shape;
    std::function<void()> _onListMenu;
    std::function<int(const QWidget *)> _pillRoom;
    CircleDragArena *_arena;
    QWidget *_top = nullptr;
    QHash<QString, Block> _blocks;
    QHash<QString, QWidget *> _headings;
    QPointer<QWidget> _note;
    QPointer<QWidget> _newSpace;
    QList<QWidget *> _order;
    int _rowsMade = 0;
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
