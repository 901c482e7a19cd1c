/*
 * Slides a row sideways with the pointer, paints the action uncovered behind it and runs that
 * action on release. An event filter on the row and the widgets inside it turns mouse events into
 * dragStart(), dragBy() and dragEnd(), which callers can also use directly in that order.
 * SwipeTrack keeps the offsets and the stage in the row's own direction; SwipeActions mirrors them
 * for right to left, moves the row in place() and paints from the same track. A release takes the
 * stage first, then starts the way back, then calls the action.
 */
#include "quorvel_screens/conversation/pieces/swipe_actions.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

namespace {

// Fast at first, then slowing: half the time already gives 1 - 0.125 = 0.875 of the way.
double swipeEaseOutCubic(double t) {
    const double u = 1 - t;
    return 1 - u * u * u;
}

QColor swipeMix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

void swipeIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// A drag begins once the pointer moved this far, more sideways than down.
constexpr double kSwipeSlop = 8;

} // namespace

SwipeStage SwipeTrack::stageFor(double offset, double width) {
    // A row 400 wide deletes from 232; at 300 wide the share gives 174, so the floor of 208 holds.
    const double deleteAt = std::max(deleteShare * width, deleteAtLeast);
    // Tested before archive, because an offset far enough for delete also passes the archive test.
    if (offset <= -deleteAt)
        return SwipeStage::remove;
    if (offset <= -stageAt)
        return SwipeStage::archive;
    if (offset >= stageAt)
        return SwipeStage::pin;
    return SwipeStage::none;
}

void SwipeTrack::start() {
    // letGo() zeroes _drag while the row is still on its way back, so the drag is worked out again
    // from the shown offset. Shown at 121, it becomes 45 / 0.45 + 76 = 176, which drag() turns
    // into 121 again, and the row doesn't jump.
    _drag = _shown > stageAt ? (_shown - stageAt) / resistance + stageAt : _shown;
}

std::optional<brisomar::HapticKind> SwipeTrack::drag(double delta) {
    // The width must be set beforehand: with 0 the row can't move towards its start at all.
    _drag = std::clamp(_drag + delta, -_width, rightMost);
    // Resistance acts only towards the end and past 76, so the largest drag of 228 shows as 152 *
    // 0.45 + 76 = 144.4.
    _shown = _drag > stageAt ? (_drag - stageAt) * resistance + stageAt : _drag;
    const SwipeStage was = _stage;
    _stage = stageFor(_shown, _width);
    if (_stage == was)
        return std::nullopt;
    switch (_stage) {
    case SwipeStage::remove:
        return brisomar::HapticKind::heavy;
    case SwipeStage::archive:
    case SwipeStage::pin:
        return brisomar::HapticKind::medium;
    case SwipeStage::none:
        break;
    }
    // Reached when the row comes back out of a stage, so leaving one is felt too, with a different
    // haptic.
    return brisomar::HapticKind::selection;
}

SwipeStage SwipeTrack::letGo() {
    const SwipeStage was = _stage;
    // _shown is left alone: the row stays where it was released, and settle() scales down from
    // this stored offset.
    _release = _shown;
    _drag = 0;
    _stage = SwipeStage::none;
    return was;
}

// Released at -200, the row is at -25 when t is 0.5 and at zero when t is 1. place() and
// paintEvent() compare with zero to drop the mask and the fill, so the end must be exact.
void SwipeTrack::settle(double t) { _shown = _release * (1 - swipeEaseOutCubic(std::clamp(t, 0.0, 1.0))); }

SwipeActions::SwipeActions(QWidget *row, SwipeSettings settings, QWidget *parent)
    : QWidget(parent), _row(row), _settings(std::move(settings)),
      _back(new stelvane::view::AnimationController(220, this)),
      _fill(new stelvane::view::AnimationController(120, this)),
      _scale(new stelvane::view::AnimationController(120, this)) {
    // The row must not be null here; later uses check _row, since it can be deleted before this
    // wrapper.
    _row->setParent(this);
    watch(_row);
    connect(_back, &stelvane::view::AnimationController::valueChanged, this, [this](double t) {
        _track.settle(t);
        place();
    });
    connect(_fill, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    connect(_scale, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    // At 1 the blend shows _fillTo in full, so no colour change is under way at the start.
    _fill->jumpTo(1);
}

SwipeActions::~SwipeActions() = default;

void SwipeActions::setSettings(SwipeSettings settings) {
    _settings = std::move(settings);
    // Switching off in mid-drag drops the gesture without running an action. The fresh track has
    // lost its width, so it is set again.
    if (!_settings.enabled) {
        _back->stop();
        _track = SwipeTrack();
        _track.setWidth(width());
        _dragging = false;
        _pressAt.reset();
    }
    place();
}

// Mouse events go to the innermost widget under the pointer, so the filter has to sit on the whole
// tree and not just on the row.
void SwipeActions::watch(QObject *o) {
    o->installEventFilter(this);
    for (QObject *c : o->children())
        if (c->isWidgetType())
            watch(c);
}

void SwipeActions::playHaptic(brisomar::HapticKind kind) {
    if (auto fire = brisomar::HapticsProvider::of(this))
        fire(kind);
}

void SwipeActions::dragStart() {
    if (!_settings.enabled)
        return;
    // Otherwise settle() would go on writing the shown offset against the drag.
    _back->stop();
    _track.setWidth(width());
    _track.start();
    _dragging = true;
    // From rest the fill starts neutral; a row caught on its way back keeps the colour it has.
    if (_track.shown() == 0 || !_fillTo.isValid()) {
        _painted = SwipeStage::none;
        _fillFrom = _fillTo = fillOf(SwipeStage::none);
        _fill->jumpTo(1);
    }
}

QColor SwipeActions::fillOf(SwipeStage stage) const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SwipeActions *>(this));
    // Without theme tokens the stages share one palette colour.
    if (!t)
        return palette().color(QPalette::Mid);
    switch (stage) {
    case SwipeStage::archive:
        return t->color(QStringLiteral("app-info"));
    case SwipeStage::remove:
        return t->color(QStringLiteral("app-danger"));
    case SwipeStage::pin:
        return t->color(QStringLiteral("app-pinned"));
    case SwipeStage::none:
        break;
    }
    return t->color(QStringLiteral("app-paper-3"));
}

void SwipeActions::dragBy(double delta) {
    if (!_settings.enabled || !_dragging)
        return;
    if (auto kind = _track.drag(delta))
        playHaptic(*kind);
    if (_track.stage() != _painted) {
        // Starts from the blend now on screen, so a stage change halfway through the previous fade
        // doesn't make the colour jump.
        _fillFrom = swipeMix(_fillFrom, _fillTo, _fill->value());
        _fillTo = fillOf(_track.stage());
        _fill->forward(0);
        const bool lifted = _track.stage() != SwipeStage::none;
        // The content grows or shrinks only on entering or leaving the stages; going from archive
        // to delete leaves the scale alone.
        if (lifted != (_painted != SwipeStage::none))
            _scale->animateTo(lifted ? 1 : 0);
        _painted = _track.stage();
    }
    place();
}

void SwipeActions::dragEnd() {
    // Makes a second call harmless: the action can't run twice for one drag.
    if (!_dragging)
        return;
    _dragging = false;
    // Must come before the animation starts, as it stores the offset that settle() works from.
    const SwipeStage stage = _track.letGo();
    _painted = SwipeStage::none;
    _scale->animateTo(0);
    _back->forward(0);
    // The action runs at once, without waiting for the row to be back.
    switch (stage) {
    case SwipeStage::archive:
        if (_settings.onArchive)
            _settings.onArchive();
        break;
    case SwipeStage::remove:
        if (_settings.onDelete)
            _settings.onDelete();
        break;
    case SwipeStage::pin:
        if (_settings.onPin)
            _settings.onPin();
        break;
    case SwipeStage::none:
        break;
    }
}

QSize SwipeActions::sizeHint() const {
    // The hint is raised to the row's minimums: a hint 40 high with a minimum of 56 gives 56.
    return _row ? _row->sizeHint().expandedTo(_row->minimumSize()).expandedTo(_row->minimumSizeHint()) : QSize();
}
QSize SwipeActions::minimumSizeHint() const {
    return _row ? _row->minimumSizeHint().expandedTo(_row->minimumSize()) : QSize();
}
bool SwipeActions::hasHeightForWidth() const { return _row && _row->hasHeightForWidth(); }
int SwipeActions::heightForWidth(int width) const { return _row ? _row->heightForWidth(width) : -1; }

// The row's size asked anew (its text grew, say) reaches the list above,
// which has no other way to hear it: this wrapper lays its row out itself.
bool SwipeActions::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    // A row hidden mid-drag, or its window losing the pointer, never hears
    // the release: it lets go as a release does.
    if (e->type() == QEvent::Hide || e->type() == QEvent::WindowDeactivate)
        cancelDrag();
    // A new look: the stage's fill in its colours, at once.
    if (e->type() == brisomar::TokensChangedEvent::eventType() && _fillTo.isValid()) {
        // With both ends equal the blend gives this colour whatever value _fill has.
        _fillFrom = _fillTo = fillOf(_painted);
        update();
    }
    return QWidget::event(e);
}

void SwipeActions::resizeEvent(QResizeEvent *) {
    // The delete threshold follows the new width, but the stage is judged again only at the next
    // drag step.
    _track.setWidth(width());
    place();
}

void SwipeActions::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
    QWidget::changeEvent(e);
}

void SwipeActions::cancelDrag() {
    // Forgets the press, so later moves can't start a drag without a new one. dragEnd() still runs
    // the action of the stage reached.
    _pressAt.reset();
    dragEnd();
}

QRectF SwipeActions::card() const { return QRectF(rect()).marginsRemoved(QMarginsF(_settings.cardInsets)); }

double SwipeActions::onScreen() const {
    if (!_settings.enabled)
        return 0;
    return layoutDirection() == Qt::RightToLeft ? -_track.shown() : _track.shown();
}

void SwipeActions::place() {
    if (!_row)
        return;
    const double shown = onScreen();
    // The row keeps its full size and only shifts: 400 wide and shown at -100, it uncovers the
    // last 100 pixels at the right.
    _row->setGeometry(QRect(int(std::lround(shown)), 0, width(), height()));
    if (shown != 0) {
        QPainterPath clip;
        clip.addRoundedRect(card(), _settings.cardRadius, _settings.cardRadius);
        // Clips the shifted row to the same rounded card the fill uses. At rest the mask goes, and
        // the row may draw over its whole area again.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    update();
}

void SwipeActions::paintEvent(QPaintEvent *) {
    const double shown = _track.shown();
    if (!_settings.enabled || shown == 0)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = card();
    QPainterPath shape;
    shape.addRoundedRect(box, _settings.cardRadius, _settings.cardRadius);
    const QColor fill = _fillTo.isValid() ? swipeMix(_fillFrom, _fillTo, _fill->value()) : fillOf(SwipeStage::none);
    p.fillPath(shape, fill);

    // After a release this is none already, so on the way back the icon is chosen by side alone.
    const SwipeStage stage = _painted;
    const QColor ink = stage == SwipeStage::none
                           ? (t ? t->color(QStringLiteral("app-ink-2")) : palette().color(QPalette::WindowText))
                           : QColor(Qt::white);
    // One is the row's direction, the other the screen's. Right to left, a shown offset of -100
    // lies at +100 on screen: still the archive action, but drawn at the left edge.
    const bool towardsStart = shown < 0;
    const bool left = onScreen() < 0; // content at the right edge
    std::optional<stelvane::icons::LucideIcon> icon;
    QString label;
    if (stage == SwipeStage::remove) {
        icon = stelvane::icons::lucide::trash;
        label = tr("Delete");
    } else if (stage == SwipeStage::archive || (stage == SwipeStage::none && towardsStart)) {
        icon = _settings.archiveIcon;
        label = _settings.archiveLabel;
    } else {
        icon = _settings.pinIcon;
        label = _settings.pinLabel;
    }
    const double s5 = t ? t->space(5) : 20, s2 = t ? t->space(2) : 8;
    const double iconSize = 20;
    // The pin side ends at 144.4, so its label appears only over the last 8 pixels or so.
    const bool withLabel = std::abs(shown) > 136 && !label.isEmpty();
    QFont f = pieces_look::textFont(this, QStringLiteral("sm"));
    f.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(f);
    const double labelWidth = withLabel ? fm.horizontalAdvance(label) : 0;
    const double contentWidth = iconSize + (withLabel ? s2 + labelWidth : 0);
    // The outer edge: the right for a row moved left on screen, the left for one moved right.
    const double x0 = left ? box.right() - s5 - contentWidth : box.left() + s5;
    const double cy = box.center().y();
    const double scale = 1 + 0.12 * _scale->curvedValue();
    // Moves the origin to the middle of the content and back, so it grows in place by up to 12
    // percent instead of drifting away from the widget's corner.
    p.translate(x0 + contentWidth / 2, cy);
    p.scale(scale, scale);
    p.translate(-(x0 + contentWidth / 2), -cy);
    double x = x0;
    // Both helpers advance x, so the order in which they are called is the order on screen.
    auto drawLabel = [&] {
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        x += labelWidth + s2;
    };
    auto drawIconHere = [&] {
        if (icon)
            swipeIcon(p, *icon, ink, QRectF(x, cy - iconSize / 2, iconSize, iconSize));
        x += iconSize + s2;
    };
    // The icon stays at the outer edge on either side, with the label towards the row.
    if (left) {
        if (withLabel)
            drawLabel();
        drawIconHere();
    } else {
        drawIconHere();
        if (withLabel)
            drawLabel();
    }
}

bool SwipeActions::eventFilter(QObject *watched, QEvent *e) {
    switch (e->type()) {
    case QEvent::ChildAdded:
        // Widgets added to the row later are watched too, with what they already hold.
        if (auto *c = static_cast<QChildEvent *>(e)->child(); c && c->isWidgetType())
            watch(c);
        break;
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (_settings.enabled && m->button() == Qt::LeftButton) {
            // Mapped from global positions, because the widget that gets the event moves along
            // with the row and its local ones would shift under the pointer.
            _pressAt = mapFromGlobal(m->globalPosition());
            _lastX = _pressAt->x();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (!_pressAt || !(m->buttons() & Qt::LeftButton))
            break;
        const QPointF at = mapFromGlobal(m->globalPosition());
        if (!_dragging) {
            const QPointF moved = at - *_pressAt;
            // A move of 10 across and 4 down begins a drag; 10 across and 12 down doesn't, nor
            // does 7 straight across.
            if (std::abs(moved.x()) < kSwipeSlop || std::abs(moved.x()) <= std::abs(moved.y()))
                break;
            dragStart();
            // Counts from the press, so the distance covered before the drag began isn't lost.
            _lastX = _pressAt->x();
            if (auto *w = qobject_cast<QWidget *>(watched))
                w->setAttribute(Qt::WA_UnderMouse, false);
        }
        const double moved = at.x() - _lastX;
        // Right to left, a pointer moving right goes towards the row's start, which is negative
        // for the track.
        dragBy(layoutDirection() == Qt::RightToLeft ? -moved : moved);
        _lastX = at.x();
        return true;
    }
    case QEvent::MouseButtonRelease:
        _pressAt.reset();
        if (_dragging) {
            dragEnd();
            return true; // no click for the row
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace quorvel::conversation
