#pragma once

// The timeline view of a conversation: the chat list of its rows, the
// jump-to-latest arrow with its count, and the read of older messages as
// the list nears its top. What each row looks like is the row painter's;
// the least painter here draws text, time and status until the bubbles
// replace it.

#include "stelvane_view/animation.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/timeline.h"
#include "quorvel_screens/kit/unread_badge.h"

#include "stelvane_view/element.h"

#include <QAbstractButton>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::view {
class ChatListView;
}

namespace quorvel::chat_chrome {
class ChatRail;
}

namespace quorvel::conversation {

class ThreadState;
struct RowLine;

// What a press on a notice line does, or none when it does not press.
using NoticePress = std::function<std::function<void()>(const Message &)>;

// What a press on a message's line does, as on its bubble; none leaves the
// line without that press.
struct LineActs {
    std::function<void(const Message &)> retry;     // a failed line
    std::function<void(const Message &)> reactions; // the reactions pill
    std::function<void(const Message &)> edited;    // the "(edited)" note
    LinkOpenDeps links = {};                         // a link tapped in the words
    // The view of one of a message's parts (a voice message, a video, a
    // file) under its line; none: the part is not shown there.
    std::function<QWidget *(const Message &, const Attachment &, QWidget *row)> part = {};
};

// Turns one timeline row into its view.
class RowPainter {
public:
    virtual ~RowPainter() = default;
    virtual stelvane::view::Element row(const TimelineRow &row, const ThreadState &state) = 0;
};

// Day headings, a plain rounded bubble with its text, the sender's name in
// groups, the status line or time under it; notices centred.
class LeastRowPainter : public RowPainter {
public:
    stelvane::view::Element row(const TimelineRow &row, const ThreadState &state) override;
};

// The arrow over the list's bottom end corner: a round button with a down
// arrow and, from 1, a count badge ("99+" from 100).
class JumpArrow : public QAbstractButton {
    Q_OBJECT
public:
    explicit JumpArrow(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    static QString badgeText(int count);
    // The 44 box with room all round for its shadow and for the count's
    // badge over its top end corner.
    QSize sizeHint() const override { return {kBox + 2 * _room, kBox + 2 * _room}; }
    // The box within the widget.
    QRect box() const { return {_room, _room, kBox, kBox}; }
    // Stands the box at rect (in the parent); the widget takes the room
    // round it, again whenever the look changes that room.
    void placeBox(const QRect &rect);
    static constexpr int kBox = 44;
    static constexpr int kBadgeUp = 6;
    static constexpr int kBadgeOut = 4;
    // The badge's ink on the danger colour: white unless that colour is light
    // (relative luminance above 0.25), then the paper in the dark theme and
    // the ink otherwise.
    static QColor badgeInk(const QColor &danger, bool dark, const QColor &paper, const QColor &ink);
    // The box as drawn now: shrunk to 0.92 while pressed.
    double pressScale() const;
    // Grows in from 0.8 (180 ms, a little past its size) and fades in
    // (160 ms); going, it shrinks and fades out, takes no pointer while it
    // goes and hides at the end.
    void setShown(bool shown);
    bool shown() const { return _shown; }
    double grown() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // The pointing hand over the box, the cursor behind elsewhere.
    void pointAt(const QPoint &pos);
    // The room round the box: the shadow's reach, and at least the badge's.
    int roomNow();
    int _count = 0;
    int _room = kBadgeUp;
    QRect _placed;
    bool _shown = false;
    stelvane::view::AnimationController *_grow = nullptr;
    stelvane::view::AnimationController *_fade = nullptr;
    stelvane::view::AnimationController *_press = nullptr;
};

// The arrow pressed: to first when given, then a short glide to the newest
// end; the glide lives under context.
void glideToNewest(QObject *context, stelvane::view::ChatListView *list, std::optional<double> first);

// The arrow's position read off a chat list; nothing once the list is gone.
JumpLogic::Position listJumpPosition(stelvane::view::ChatListView *list);

class ThreadTimeline : public QWidget {
    Q_OBJECT
public:
    // The memory may be none (a screen without one keeps no spots).
    ThreadTimeline(ThreadState &state, ScrollMemory *memory, std::unique_ptr<RowPainter> painter = nullptr,
                   QWidget *parent = nullptr);
    ~ThreadTimeline() override;

    stelvane::view::ChatListView *list() const { return _list; }
    // The chat's map over the list's end edge.
    chat_chrome::ChatRail *rail() const { return _rail; }
    JumpArrow *arrow() const { return _arrow; }
    JumpLogic *jump() const { return _jump.get(); }
    // Rebuilds the rows from the state.
    void refresh();
    // The line look (the bevelled retro chrome's) instead of the painter given.
    void setLineLook(bool on);
    // What puts others' names on their plates in the line look (a name,
    // plate, font and ink give a widget, or none).
    std::function<QWidget *(const QString &, const QString &, const QFont &, const QColor &)> lineNameTag;
    // What writes a card's message as one line in the line look; none: its text.
    std::function<std::optional<RowLine>(const Message &, const ThreadState &)> lineCard;
    // What presses the line look's notice lines do.
    NoticePress linePress;
    // What presses on the line look's message lines do.
    LineActs lineActs;
    bool lineLook() const { return _lineLook; }
    const QList<TimelineRow> &rows() const { return *_rows; }
    // The built row under a point of this widget, or none.
    std::optional<int> rowAt(QPoint at) const;
    // A built row's message box in this widget's coordinates: the row
    // widget's "bubble" property (a rectangle in the row) when it gives one,
    // else the whole row.
    std::optional<QRect> boxOf(int index) const;
    // The built row of a key, or none.
    std::optional<int> indexOf(const QString &rowKey) const;

    // What a message row's hover bar offers; none: no bar.
    std::function<std::optional<HoverBarSettings>(const TimelineRow &row)> hoverOf;
    HoverLayer *hover() const { return _hover; }

    // A puffing row went up in its cloud (or was not on screen to show it):
    // the message may be deleted now.
    std::function<void(const Message &message)> puffed;
    // The clouds running over rows, by row key.
    QList<QWidget *> poofs() const;

Q_SIGNALS:
    // A secondary click on a message row: the row's key and its message box.
    void messageMenu(const QString &rowKey, const QRect &box);
    // A click on a reply's quote: the row widget's "quote" property (a
    // rectangle in the row) holds the point.
    void quoteTapped(const QString &rowKey);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void placeArrow();
    void frameCheck();
    void showArrow(bool shown);
    // Starts a cloud over each newly puffing row, and keeps the running ones
    // over their rows.
    void poofRows();
    QString fitNow() const;

    QPointer<ThreadState> _state;
    ScrollMemory _ownMemory;
    ScrollMemory *_memory;
    std::unique_ptr<RowPainter> _painter;
    std::unique_ptr<RowPainter> _linePainter;
    bool _lineLook = false;
    stelvane::view::ChatListView *_list;
    chat_chrome::ChatRail *_rail = nullptr;
    JumpArrow *_arrow;
    HoverLayer *_hover = nullptr;
    std::unique_ptr<JumpLogic> _jump;
    std::shared_ptr<QList<TimelineRow>> _rows = std::make_shared<QList<TimelineRow>>();
    QHash<QString, QPointer<QWidget>> _poofs; // by row key
    QSet<QString> _poofed;                    // each row goes up once
    bool _checkPending = false;
    bool _begun = false;
};

} // namespace quorvel::conversation
