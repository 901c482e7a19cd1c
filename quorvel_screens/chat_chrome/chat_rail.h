#pragma once

#include "quorvel_screens/chat_chrome/rail_list.h"
#include "quorvel_screens/chat_chrome/rail_math.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/chat_list_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel::chat_chrome {

// What the rail takes from its surroundings.
struct ChatRailDeps {
    std::function<void()> haptic;          // a selection tick (a counting no-op on the desktop)
    std::function<bool()> reducedMotion;   // the tokens' reduced motion
    std::function<bool()> bevelled;        // the bevelled chrome look hides the rail
};

// A minimap of a chat over the end edge of its message list: one tick per
// message, newest at the bottom, longer where the talk was busy, coloured
// by who wrote it, full strength for the messages in view. The mouse and
// fingers scrub it; every move of the list goes through the rows engine's
// hold, so the chosen message stays in the middle while rows are measured.
class ChatRail : public QWidget {
    Q_OBJECT
public:
    ChatRail(stelvane::view::ChatListView *list, ChatRailDeps deps, QWidget *parent = nullptr);
    // Over any list that can be read and held as the rail needs.
    ChatRail(std::unique_ptr<RailList> list, ChatRailDeps deps, QWidget *parent = nullptr);
    ~ChatRail() override;

    // Marks newest first, after lead list rows that have none.
    void setMarks(std::vector<RailMark> marks, int lead, const QString &chatKey);
    // The same, read where the chat keeps them: told again whenever they changed.
    void setMarks(std::shared_ptr<const RailMarks> marks, int lead, const QString &chatKey);
    // The chat list view under the rail; none over another list.
    stelvane::view::ChatListView *list() const { return _chatList; }

    bool railShown() const { return _shown && !bevelled(); }
    double railHeight() const { return _railHeight; }
    double windowOffset() const { return _offset; }
    // Every mark's tick, newest first.
    std::vector<RailTick> ticks() const;
    int markCount() const { return _marks ? _marks->count() : 0; }
    std::optional<std::pair<double, double>> lens() const { return _swell; }
    // The rail column in this widget's coordinates.
    QRectF column() const;
    // The y (in the column) of mark index's tick now.
    double yOfMark(int index) const;
    bool pressing() const { return _press.has_value(); }
    std::optional<double> target() const { return _target; }
    // The seen range in mark units.
    std::pair<double, double> seenMarks() const;
    // The colours ticks take: accent, own, notice, sender → colour.
    QColor colourOf(const RailTick &tick) const;
    void measure();

    // Pointer input on the rail column, y from the column's top (also how
    // tests and platform layers hand in events).
    void mouseDown(double y);
    void mouseMove(double y);
    void mouseUp(std::optional<QPointF> local);
    void hover(std::optional<double> y);
    void touchDown(int id, double y);
    void touchMove(int id, double y);
    void touchUp(int id, double y);
    // The system took every finger back: no tap, and a press lets go.
    void touchCancel();
    void wheel(double dy);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class RailPaint;
    struct Press {
        double offset;
        int line;
        double y;
    };
    bool bevelled() const { return _deps.bevelled && _deps.bevelled(); }
    bool reduced() const { return _deps.reducedMotion && _deps.reducedMotion(); }
    bool rowsReady() const { return _list && _list->ready(); }
    void lines();
    std::pair<double, double> place() const;
    void placeStrip();
    void aim(std::optional<double> y, bool touch = false);
    void easeOn(qint64 elapsedMs);
    void swellAt(bool touch, double y);
    void lift(int id);
    void take(bool touch, double y);
    void draw(bool touch, double y);
    void letGo();
    void rollIfDue();
    void rollOn(qint64 elapsedMs);
    void goTo(double line);
    void go();
    void goSoon();
    void drop();
    double pressLine() const;
    int markAt(double y) const;
    void repaintStrip();

    QPointer<stelvane::view::ChatListView> _chatList;
    std::unique_ptr<RailList> _list;
    ChatRailDeps _deps;
    QWidget *_paint = nullptr; // the ticks, 60 wide, over the list's edge
    QWidget *_hit = nullptr;   // the 38-pixel column that takes the pointer
    std::shared_ptr<const RailMarks> _marks;
    int _lead = 0;
    QString _chatKey;

    bool _shown = false;
    bool _wasShown = false;
    std::optional<std::tuple<int, qint64, qint64>> _signature;
    std::optional<RailMark> _firstMark;
    std::vector<QString> _senders;
    bool _measureQueued = false;
    mutable double _offset = 0;
    double _railHeight = 0;
    mutable stelvane::view::AnimationController _glide;
    mutable double _glideFrom = 0;
    std::optional<std::pair<double, double>> _swell; // (amount, y)
    mutable std::optional<double> _fixed;

    std::optional<double> _aimY;
    bool _touch = false;
    qint64 _easeLast = 0;
    stelvane::view::Ticker _ease;
    std::set<int> _pointers;
    bool _mouseHeld = false;
    std::optional<Press> _press;
    double _pointerY = 0;
    bool _moved = false;
    std::optional<int> _lastMark;
    qint64 _lastHaptic = -1000000;
    bool _rollArmed = false;
    stelvane::Timer *_armTimer = nullptr;
    qint64 _rollLast = 0;
    stelvane::view::Ticker _roll;
    std::optional<double> _target;
    bool _applied = false;
    double _runFrom = 0;
    bool _goQueued = false;
    stelvane::view::AnimationController _run;
    // A finger on the rail: where it went down, whether it moved, a long press.
    struct Finger {
        double downY = 0, lastY = 0;
        bool moved = false;
        bool longPress = false;
    };
    std::optional<std::pair<int, Finger>> _finger;
    stelvane::Timer *_longPress = nullptr;
    bool _wasScrolling = false;
};

} // namespace quorvel::chat_chrome
