#pragma once

// Rearranging a circle's space list with the mouse: a draggable row carries
// a space or a grouping, and drop zones show a line where it would land.
// The drag stays inside the process: the arena hit-tests its own zones and
// floats its own card, so it works the same on every platform plugin.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QMouseEvent;

namespace quorvel {

struct CircleSpaceDrag {
    QString space;
    bool operator==(const CircleSpaceDrag &) const = default;
};
struct CircleGroupingDrag {
    QString grouping;
    bool operator==(const CircleGroupingDrag &) const = default;
};
using CircleDrag = std::variant<CircleSpaceDrag, CircleGroupingDrag>;

// A space drag of any space but except (any space without one).
bool takesSpace(const CircleDrag &drag, const std::optional<QString> &except = std::nullopt);

class CircleDropZone;
class CircleDraggable;

// Where one list's drags run: its zones, the drag under way and its card.
class CircleDragArena : public QObject {
    Q_OBJECT
public:
    explicit CircleDragArena(QWidget *area);
    ~CircleDragArena() override;

    void addZone(CircleDropZone *zone);
    bool dragging() const { return _drag.has_value(); }
    const std::optional<CircleDrag> &drag() const { return _drag; }
    QWidget *card() const { return _card; }
    CircleDropZone *hovered() const { return _hovered; }

    // Driven by a draggable's pointer, in global coordinates.
    void begin(CircleDraggable *source, const CircleDrag &drag, const QString &label, QPointF global);
    void moveTo(QPointF global);
    void dropAt(QPointF global);
    void cancel();

Q_SIGNALS:
    void ended();

private:
    CircleDropZone *zoneAt(QPointF global) const;
    void finish();

    QPointer<QWidget> _area;
    std::vector<QPointer<CircleDropZone>> _zones;
    std::optional<CircleDrag> _drag;
    QPointer<CircleDraggable> _source;
    QPointer<CircleDropZone> _hovered;
    QPointer<QWidget> _card;
};

// A row that takes drops: a line along its top (before) or bottom (after)
// while an accepted drag hovers.
class CircleDropZone : public QWidget {
    Q_OBJECT
public:
    enum class Side { None, Before, After };
    using CanTake = std::function<bool(const CircleDrag &)>;
    using OnDrop = std::function<void(const CircleDrag &, bool after)>;
    using Place = std::function<std::optional<bool>(const CircleDrag &, bool after)>;

    CircleDropZone(QWidget *child, CanTake canTake, OnDrop onDrop, bool splits, Place place = {},
                   CircleDragArena *arena = nullptr, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    Side side() const { return _side; }
    // How often the line moved; a move within one half keeps it.
    int redraws() const { return _redraws; }
    // Whether the drop would land after the row, for a point of the zone.
    bool after(const CircleDrag &drag, QPointF pos) const;

    // What the arena tells the zone.
    bool dragEnter(const CircleDrag &drag);
    void dragMove(const CircleDrag &drag, QPointF pos);
    void dragLeave();
    void dropped(const CircleDrag &drag, QPointF pos);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void showSide(Side side);
    void placeLine();

    QWidget *_child;
    CanTake _canTake;
    OnDrop _onDrop;
    bool _splits;
    Place _place;
    Side _side = Side::None;
    bool _taken = false;
    int _redraws = 0;
    QWidget *_line = nullptr;
};

// A row that the mouse picks up once it moves past the drag distance with
// the button held; touch and pen never drag here. Disabled, it is only the
// zone it holds.
class CircleDraggable : public QWidget {
    Q_OBJECT
public:
    CircleDraggable(CircleDrag drag, QString label, CircleDropZone *child, bool enabled, CircleDragArena *arena,
                    QWidget *parent = nullptr);
    CircleDropZone *zone() const { return _zone; }
    bool enabled() const { return _enabled; }
    // Shows the row faint while it is dragged.
    void setLifted(bool lifted);
    // The card's words, when the row's space was renamed.
    void setLabel(QString label) { _label = std::move(label); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool fromMouse(const QMouseEvent *e) const;

    CircleDrag _drag;
    QString _label;
    CircleDropZone *_zone;
    bool _enabled;
    QPointer<CircleDragArena> _arena;
    std::optional<QPointF> _pressedAt;
    bool _moving = false;
};

} // namespace quorvel
