#pragma once

// Where each chat was left: a process-wide memory of scroll spots, passed to
// the chat screens, and the widget-free logic of the jump-to-latest arrow
// that keeps a chat's spot while its list scrolls. Offset 0 is the newest
// end of a reversed chat list.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace stelvane::view {
class RowHeightCache;
}

namespace quorvel::conversation {

struct Spot {
    std::optional<QString> fit; // "width|preset|size for 100"
    std::optional<qint64> held; // messages loaded when the thread was left
    double offset = 0;
    QVariant seen; // newest incoming key seen; invalid: none
};

class ScrollMemory {
public:
    ScrollMemory();
    ~ScrollMemory();
    ScrollMemory(const ScrollMemory &) = delete;
    ScrollMemory &operator=(const ScrollMemory &) = delete;
    // The chats' measured row heights; a forgotten spot drops its chat's.
    std::shared_ptr<stelvane::view::RowHeightCache> heights;

    // Offsets at or under this count as the newest end.
    static constexpr double kEnd = 48;

    std::optional<Spot> of(const QString &key) const;
    // Drops the spot at or near the end, else keeps it (with its held count).
    void keep(const QString &key, std::optional<QString> fit, QVariant seen, double offset);
    // The held count of a conversation; made with offset 0 when no spot yet.
    void hold(const QString &key, qint64 held);
    void forget(const QString &key);
    void forgetAll(const QString &prefix);
    // Told of every forgotten key (the row heights of that chat go too).
    std::function<void(const QString &key)> forgot;
    int size() const { return int(_spots.size()); }

private:
    QHash<QString, Spot> _spots;
};

// "width|preset|size": the layout under which an offset was measured.
QString fitOf(double maxWidth, const QString &preset, double sizeFor100);

// The per-list state of the arrow. The owner feeds it scroll positions and
// frames and reads what to show; it keeps the memory up to date.
class JumpLogic {
public:
    // The position it drives: current pixels, the maximum extent when known,
    // the viewport height when known, and a jump.
    struct Position {
        std::function<double()> pixels;
        std::function<std::optional<double>()> maxExtent;
        std::function<std::optional<double>()> viewport;
        std::function<void(double)> jumpTo;
    };

    JumpLogic(ScrollMemory &memory, Position position);

    // Starts on a chat (first showing, or the key changed).
    void begin(const QString &key);
    // Another chat in the same list: keeps the old one's spot, then begins.
    void switchTo(const QString &key);
    // Walks the incoming keys newest first, while visit answers true.
    using IncomingWalk = std::function<void(const std::function<bool(const QString &key)> &visit)>;
    // The rebuild for the same chat: new incoming keys (newest first).
    void setIncoming(QStringList incoming);
    // The same, read where the chat keeps them.
    void setIncoming(IncomingWalk incoming);
    // The layout's fit; the first after begin drops a spot measured under
    // another fit.
    void laidOut(const QString &fit);
    // The post-frame check, given the frame's time in milliseconds.
    void afterFrame(qint64 nowMs);
    // The scroll listener.
    void scrolled();
    // A user's own scroll start: the restore ends.
    void userMoved();
    // The arrow was pressed: gives the pixels to jump to first (one viewport
    // from the end when more than three away), before the animation to 0.
    std::optional<double> jumpPressed();
    // Leaving: the spot is stored with the target, else the offset.
    void close();

    bool shown() const { return _shown; }
    bool away() const { return _away; }
    int unread() const; // at most 100
    int badge() const { return _shown ? unread() : 0; }
    std::optional<double> restoreTarget() const { return _target; }
    const QString &key() const { return _key; }
    // Called when shown changes.
    std::function<void(bool)> shownChanged;

private:
    void markSeen();
    void keepSpot(double offset);
    // The newest incoming key; none without one.
    std::optional<QString> newestIncoming() const;
    ScrollMemory &_memory;
    Position _pos;
    QString _key;
    IncomingWalk _incoming;
    double _offset = 0;
    bool _away = false;
    QVariant _seen;
    bool _seenKnown = false;
    std::optional<double> _target;
    bool _shown = false;
    QString _fit;
    bool _fitCheckDue = false;
    double _largestExtent = -std::numeric_limits<double>::infinity();
    std::optional<qint64> _growthAt;
    int _checksWithoutGrowth = 0;
    bool _jumping = false;
    bool _forceJump = false;
    double _largestViewport = 0;
};

} // namespace quorvel::conversation
