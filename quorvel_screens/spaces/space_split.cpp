/*
 * Stacks a call above its chat with a draggable line between them, and fills the place of an open
 * space's floor until that floor exists. In SpaceSplit, construction, resizing, dragging and
 * resetting all end in _place, which turns a share of the height into geometry. That share is the
 * one held since a drag, or else the one read from the store. OpenSpaceFloor rebuilds when its
 * floors signal a change, swapping a waiting pill for the made floor and back.
 */
#include "quorvel_screens/spaces/space_split.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/split_handle.h"
#include "brisomar/src/components/pill.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::hangout_screen {

// At 900 high and a share of 0.66 the call gets 594, within 240 to 700. At 440 or less both limits
// coincide and the share has no effect: 400 gives 200. Below 300 a third of the height takes over
// as the limit, so 240 gives 80. Taking the minimum for bottom keeps it from passing top, which
// std::clamp requires.
double SpaceSplit::callHeight(double height, double fraction) {
    const double top = std::max(height - 200, height / 3);
    const double bottom = std::min(240.0, top);
    return std::clamp(height * fraction, bottom, top);
}

double SpaceSplit::keptFraction(const QString &text) {
    bool ok = false;
    double f = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(f))
        f = 0.66;
    return std::clamp(f, 0.2, 0.9);
}

QString SpaceSplit::fractionText(double fraction) { return QString::number(fraction, 'f', 3); }

namespace {
const QString kSplitKey = QStringLiteral("space_split_call");

// The plain paper the floor's place shows until the floor comes.
class ComingArea : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.fillRect(rect(), t ? t->color(QStringLiteral("app-paper")) : palette().window().color());
    }
};
} // namespace

SpaceSplit::SpaceSplit(QWidget *call, QWidget *chat, Kept kept, QWidget *parent)
    : QWidget(parent), _call(call), _chat(chat), _kept(std::move(kept)) {
    // Without a store of its own, the app's settings above it.
    if (!_kept.read)
        _kept.read = [this] {
            // Looked up at each read, not once at construction, so a split placed under the app's
            // state later still finds it. An empty answer becomes 0.66 in keptFraction.
            const quorvel::AppState *state = quorvel::maybeAppStateOf(this);
            return state ? state->choice(kSplitKey, QString()) : QString();
        };
    if (!_kept.write)
        _kept.write = [this](const QString &text) {
            if (quorvel::AppState *state = quorvel::maybeAppStateOf(this))
                state->set(kSplitKey, text);
        };
    setObjectName(QStringLiteral("space-split"));
    // setParent hides a widget, hence the show calls at the end of the constructor.
    _call->setParent(this);
    _call->setObjectName(_call->objectName().isEmpty() ? QStringLiteral("space-split-call") : _call->objectName());
    _chat->setParent(this);
    _chat->setObjectName(_chat->objectName().isEmpty() ? QStringLiteral("space-split-chat") : _chat->objectName());
    _handle = new kit::SplitHandle(true, QStringLiteral("Resize the call and the chat"), this);
    _handle->setObjectName(QStringLiteral("space-split-handle"));
    _handle->onDrag = [this](double travel) { drag(travel); };
    _handle->onEnd = [this] { endDrag(); };
    _handle->onReset = [this] { reset(); };
    // Needs _handle to exist already, since _place positions it too.
    _place();
    _call->show();
    _chat->show();
}

// The travel is a step since the last call, because it is added to the share already held. At 1000
// high, 0.66 and a step of 40 give 0.70.
void SpaceSplit::drag(double d) {
    const double h = height();
    if (h <= 0)
        return;
    const double f0 = _held.value_or(_callHeight / h);
    // The limited height is what gets stored, so a pull past the end does not pile up: at 1000
    // high the share stops at 0.8, and the first step back moves the line.
    _held = callHeight(h, f0 + d / h) / h;
    _place();
}

// The store is written once per drag, here, and not at all if nothing was dragged. The share stays
// held, so later placements no longer read the store.
void SpaceSplit::endDrag() {
    if (_held && _kept.write)
        _kept.write(fractionText(*_held));
}

void SpaceSplit::reset() {
    // Both the held share and the stored text must go before _place runs, or it would pick the old
    // share up again.
    _held.reset();
    if (_kept.write)
        _kept.write(QString());
    _place();
}

void SpaceSplit::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

void SpaceSplit::_place() {
    const double h = height();
    const double f = _held.value_or(keptFraction(_kept.read ? _kept.read() : QString()));
    _callHeight = callHeight(h, f);
    const int top = qRound(_callHeight);
    _call->setGeometry(0, 0, width(), top);
    // One pixel row is left free between call and chat for the line that paintEvent draws. The
    // lower bound keeps the height from going negative in a very small widget.
    _chat->setGeometry(0, top + 1, width(), std::max(0, height() - top - 1));
    const double w = kit::SplitHandle::widthOf(this);
    // The handle straddles the line and overlaps both neighbours, so it has to be raised to
    // receive the mouse there.
    _handle->setGeometry(0, qRound(_callHeight - w / 2), width(), qRound(w));
    _handle->raise();
    update();
}

void SpaceSplit::paintEvent(QPaintEvent *) {
    // The rule between the call and the chat.
    QPainter p(this);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    p.fillRect(QRectF(0, _callHeight, width(), 1), t ? t->color(QStringLiteral("app-rule")) : QColor(0, 0, 0, 40));
}

OpenSpaceFloor::OpenSpaceFloor(OpenSpaces *floors, VoiceSession *call, MakeFloor makeFloor, double bottomInset,
                               QWidget *parent)
    : QWidget(parent), _floors(floors), _call(call), _make(std::move(makeFloor)), _bottomInset(bottomInset) {
    setObjectName(QStringLiteral("open-space-floor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_floors)
        connect(_floors, &OpenSpaces::changed, this, &OpenSpaceFloor::_rebuild);
    _rebuild();
}

void OpenSpaceFloor::_rebuild() {
    OpenSpace *floor = _floors ? _floors->current() : nullptr;
    if (floor && (!_call || floor->call() != _call.data()))
        floor = nullptr; // another call's floor
    // The same floor keeps its widget and whatever state it holds; likewise the pill stays while
    // there is still no floor.
    if (_shown && floor == _floor.data())
        return;
    _floor = floor;
    if (_shown) {
        // Deletion waits for the event loop, so the old widget is hidden now to leave the view and
        // the layout at once.
        _shown->hide();
        _shown->deleteLater();
    }
    QWidget *made = floor && _make ? _make(floor) : nullptr;
    if (made) {
        made->setObjectName(QStringLiteral("open-floor-") + (_call ? _call->channel.room() : QString()));
    } else {
        // Also reached when _make returned nothing for a real floor. Forgetting that floor keeps
        // coming() true and lets the next change try it again.
        _floor = nullptr;
        // Until the floor comes: the space's name on a pill, centred.
        made = new ComingArea;
        made->setObjectName(QStringLiteral("open-floor-coming"));
        auto *middle = new QVBoxLayout(made);
        // The inset shortens the area the pill is centred in, so an inset of 80 lifts it by 40.
        middle->setContentsMargins(0, 0, 0, qRound(_bottomInset));
        auto *pill = new brisomar::BrisomarPill(QStringLiteral("Coming into %1…").arg(_call ? _call->channel.name : QString()));
        pill->setObjectName(QStringLiteral("open-floor-coming-pill"));
        middle->addStretch(1);
        middle->addWidget(pill, 0, Qt::AlignCenter);
        middle->addStretch(1);
    }
    _shown = made;
    layout()->addWidget(made);
    made->show();
}

} // namespace quorvel::hangout_screen
