#pragma once

// A row of the conversation list that slides sideways: towards its start
// (the left in left-to-right text) it shows the archive action and, further,
// delete; towards its end the pin action. Right to left, the whole slide is
// mirrored. Letting go performs the action of the stage it was in and springs
// back.

#include "brisomar/src/haptics/haptics.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::conversation {

enum class SwipeStage { none, archive, remove, pin };

// The gesture without widgets: offsets in logical pixels, negative towards
// the row's start (the left in left-to-right text).
class SwipeTrack {
public:
    static constexpr double stageAt = 76;       // archive and pin begin here
    static constexpr double deleteAtLeast = 208; // delete never begins nearer
    static constexpr double deleteShare = 0.58;  // of the row's width
    static constexpr double rightMost = 228;     // drag offset, before resistance
    static constexpr double resistance = 0.45;

    static SwipeStage stageFor(double offset, double width);

    void setWidth(double width) { _width = width; }
    // Picks the row up where it is shown (undoing the resistance).
    void start();
    // One horizontal move; the haptic to play when the stage changed.
    std::optional<brisomar::HapticKind> drag(double delta);
    // Ends the drag; the stage whose action runs.
    SwipeStage letGo();
    // The spring back after a release, t from 0 to 1.
    void settle(double t);

    double shown() const { return _shown; }
    double dragOffset() const { return _drag; }
    double width() const { return _width; }
    SwipeStage stage() const { return _stage; }

private:
    double _drag = 0;
    double _shown = 0;
    double _release = 0;
    double _width = 0;
    SwipeStage _stage = SwipeStage::none;
};

struct SwipeSettings {
    std::function<void()> onArchive = {};
    std::function<void()> onDelete = {};
    std::function<void()> onPin = {};
    QString archiveLabel = {};
    std::optional<stelvane::icons::LucideIcon> archiveIcon = {};
    QString pinLabel = {};
    std::optional<stelvane::icons::LucideIcon> pinIcon = {};
    bool enabled = true;
    QMargins cardInsets = {};
    double cardRadius = 0;
};

class SwipeActions : public QWidget {
    Q_OBJECT
public:
    SwipeActions(QWidget *row, SwipeSettings settings, QWidget *parent = nullptr);
    ~SwipeActions() override;

    QWidget *row() const { return _row; }
    const SwipeTrack &track() const { return _track; }
    const SwipeSettings &settings() const { return _settings; }
    void setSettings(SwipeSettings settings);

    // The gesture steps, as the pointer drives them. A delta is along the
    // row's direction: negative towards its start, so the same drag of a
    // caller moves a right-to-left row the other way on screen.
    void dragStart();
    void dragBy(double delta);
    void dragEnd();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;
    // A drag that will hear no release (the window lost the pointer, the row
    // went) lets go where it is.
    void cancelDrag();

private:
    void watch(QObject *o);
    void place();
    void playHaptic(brisomar::HapticKind kind);
    QRectF card() const;
    // The shown offset on screen: mirrored right to left.
    double onScreen() const;
    QColor fillOf(SwipeStage stage) const;

    QPointer<QWidget> _row;
    SwipeSettings _settings;
    SwipeTrack _track;
    stelvane::view::AnimationController *_back;
    stelvane::view::AnimationController *_fill;  // colour change, 120 ms
    stelvane::view::AnimationController *_scale; // content scale, 120 ms
    QColor _fillFrom, _fillTo;
    SwipeStage _painted = SwipeStage::none;
    // Pointer tracking: a press, then a drag once it moved sideways.
    std::optional<QPointF> _pressAt;
    double _lastX = 0;
    bool _dragging = false;
};

} // namespace quorvel::conversation
