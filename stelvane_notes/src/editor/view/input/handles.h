#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;
namespace stelvane {
class Clock;
class Timer;
}
namespace stelvane::view {
class OverlayEntry;
}

namespace stelvane::notes::view {

class EditorHost;

// The magnifier's box and where it sits over the caret's line.
constexpr double kMagnifierWidth = 77.37, kMagnifierHeight = 37.9, kMagnifierScale = 1.25;
struct MagnifierPlacement {
    QPointF topLeft;     // in the overlay
    QPointF focalOffset; // the focal point from the box's centre
    QPointF focal;
};
// The point's x kept on the line, the box above the caret's centre, inside the screen's width and top.
MagnifierPlacement placeMagnifier(QPointF point, const QRectF &caret, double lineLeft, double lineRight,
                                  double screenWidth);

// The selection handles of a touch editor and its magnifier, drawn on the
// window's root overlay: a caret handle for an empty selection, two for a
// range; the caret handle hides 4 s after it showed.
class EditorHandles : public QObject {
    Q_OBJECT
public:
    EditorHandles(EditorHost &host, Clock &clock);
    ~EditorHandles() override;

    void show();
    void hide();
    bool shown() const { return _shown; }
    // Places the handles after an update of the view (a document change hides them unless one is dragged).
    void update(bool docChanged = false);
    // The magnifier over the main head's line, for a point in the window.
    void showMagnifierAt(QPointF windowPoint);
    void hideMagnifier();
    bool magnifierShowing() const;
    // The point the magnifier last centred on, in the window.
    QPointF magnifierFocal() const { return _focal; }
    bool dragging() const { return _dragAnchor.has_value(); }
    // Whether each handle's end lies in the viewport (the other may stay).
    bool startVisible() const { return _startVisible; }
    bool endVisible() const { return _endVisible; }

    // A handle drag, in window coordinates: the start handle or the other
    // one (a lone caret's is the start). A range drag keeps the other end fixed.
    void dragStart(QPointF windowPoint, bool isStart);
    void dragUpdate(QPointF windowPoint);
    void dragEnd();

    // For tests and pictures: the handles' panels (none while hidden).
    QWidget *startHandle() const;
    QWidget *endHandle() const;
    QWidget *magnifier() const;
    // What the magnifier shows, drawn 1.25 times as large (none while hidden).
    QPixmap magnifierPicture() const;

private:
    friend class HandlePanel;
    void dragTo();
    void ensureEntry();
    QColor accent() const;

    EditorHost &_host;
    Timer *_autoHide = nullptr;
    QPointer<stelvane::view::OverlayEntry> _entry;
    QPointer<QWidget> _start, _end, _magnifier;
    bool _shown = false;
    bool _caretOnly = false;
    bool _startVisible = true, _endVisible = true;
    std::optional<int> _dragAnchor; // -1 while the lone caret is dragged, else the fixed end
    QPointF _dragOffset;            // from the touch to the dragged end's caret centre (viewport)
    QPointF _dragPoint;             // the drag's last point (window)
    QPointF _focal;
};

} // namespace stelvane::notes::view
