#include "quorvel_screens/me/plates/frame_views.h"

#include "quorvel_screens/me/plates/inline_plate.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quorvel::plates {

namespace {
// The level digit of a canonical frame id.
int levelOf(const QString &canonicalId) {
    for (QChar c : canonicalId)
        if (c.isDigit())
            return c.digitValue();
    return 5;
}
} // namespace

FrameLayer::FrameLayer(bool behind, QWidget *parent) : QWidget(parent), _behind(behind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

FrameLayer::~FrameLayer() {
    if (_attached && _clock)
        _clock->detach();
}

void FrameLayer::restyle() { update(); }

void FrameLayer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Painted at the screen's current ratio.
    paintTo(p, devicePixelRatioF());
}

FxCache &FrameLayer::layers() {
    if (const CosmeticsKit *kit = stelvane::view::Scope<CosmeticsKit>::peek(this); kit && kit->layers)
        return *kit->layers;
    if (!_ownLayers)
        _ownLayers = std::make_unique<FxCache>();
    return *_ownLayers;
}

void FrameLayer::paintTo(QPainter &p, double ratio) {
    // A still frame is painted once per size and ratio, a moving one once
    // per step of the clock.
    const bool moving = _attached && _clock;
    const FxCache::Tick tick = moving ? FxCache::Tick(qint64(_clock->frame())) : FxCache::Tick(QStringLiteral("still"));
    const double t = moving ? std::fmod(_clock->seconds(), 10.0) : 0;
    const FxCache::Draw draw = [this, moving, t](Canvas &canvas, QSizeF) {
        paintPass(canvas, moving ? std::optional<double>(t) : std::nullopt);
    };
    const QString owner = layerKey() + (_behind ? QStringLiteral("\nbehind") : QStringLiteral("\nfront")) +
                          (_plateProgram ? QStringLiteral("\nshaded") : QString());
    if (layers().paint(p, QSizeF(size()), {}, draw, {QStringLiteral("frame"), owner}, tick, ratio) ==
        FxCache::Served::cached)
        ++_hits;
}

bool FrameLayer::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType())
        updateMotion();
    return QWidget::event(e);
}

void FrameLayer::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    takePlateProgram();
    updateMotion();
}

void FrameLayer::takePlateProgram() {
    if (_plateProgram)
        return;
    if (!_programs)
        if (const CosmeticsKit *kit = stelvane::view::Scope<CosmeticsKit>::peek(this); kit && kit->programs) {
            _programs = kit->programs;
            connect(_programs.data(), &ShaderPrograms::changed, this, &FrameLayer::takePlateProgram, Qt::UniqueConnection);
        }
    if (!_programs)
        return;
    _plateProgram = _programs->of(InlinePainter::plateAsset());
    if (!_plateProgram)
        return; // a later change asks again
    disconnect(_programs.data(), &ShaderPrograms::changed, this, &FrameLayer::takePlateProgram);
    // Only this layer paints again: the key now says the galaxy is shaded,
    // and the galaxy moves with the clock.
    updateMotion();
    update();
}

void FrameLayer::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    updateMotion();
}

void FrameLayer::updateMotion() {
    followClock(this, moves() && isVisible() && motionAllowed(this), _clock, _attached);
}

// ---- Lotus and Orbit frames ----------------------------------------------

LotusDecoration::LotusDecoration(QString id, double size, bool behind, QWidget *parent)
    : FrameLayer(behind, parent), _id(std::move(id)), _size(std::max(size, 1.0)),
      _frame(isOrbitFrame(_id) ? orbitFrameOf(_id) : lotusFrameOf(_id)) {
    setFixedSize(sizeHint());
}

int LotusDecoration::sideFor(double pictureSize) {
    return int(std::ceil(pictureSize * kFrameBoxRatio * 1.3));
}

QSize LotusDecoration::sizeHint() const {
    const int s = sideFor(_size);
    return {s, s};
}

void LotusDecoration::centreOn(QPoint c) { move(c.x() - width() / 2, c.y() - height() / 2); }

bool LotusDecoration::moves() const { return levelOf(_frame->id) >= 4 || (plateProgram() && !behind()); }

QString LotusDecoration::layerKey() const { return QStringLiteral("face\n%1\n%2").arg(_frame->id).arg(_size); }

void LotusDecoration::paintPass(Canvas &canvas, std::optional<double> time) const {
    const double box = boxSide();
    canvas.save();
    canvas.translate((width() - box) / 2, (height() - box) / 2);
    paintAvatarFrame(canvas, QSizeF(box, box), *_frame, behind(), time, plateProgram());
    canvas.restore();
}

// ---- Star Spine card frames ----------------------------------------------

CodedCardFrame::CodedCardFrame(QString id, bool behind, QWidget *card)
    // A card without a parent keeps its frame inside itself (cut at its edges).
    : FrameLayer(behind, card ? (card->parentWidget() ? card->parentWidget() : card) : nullptr), _id(std::move(id)),
      _frame(starSpineOf(_id)), _card(card) {
    if (card)
        card->installEventFilter(this);
    follow();
}

double CodedCardFrame::inset() const {
    if (!_card || parentWidget() == _card)
        return 0;
    return 0.4 * std::min(double(_card->width()), 420.0);
}

bool CodedCardFrame::moves() const { return levelOf(_frame->id) >= 4 || (plateProgram() && !behind()); }

QString CodedCardFrame::layerKey() const {
    const QSize card = _card ? _card->size() : QSize();
    return QStringLiteral("card\n%1\n%2x%3\n%4").arg(_frame->id).arg(card.width()).arg(card.height()).arg(inset());
}

bool CodedCardFrame::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _card && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        follow();
    return QWidget::eventFilter(watched, e);
}

void CodedCardFrame::follow() {
    if (!_card)
        return;
    const int g = int(std::ceil(inset()));
    if (parentWidget() == _card) {
        setGeometry(_card->rect());
        raise();
    } else {
        setGeometry(_card->geometry().adjusted(-g, -g, g, g));
        if (behind())
            stackUnder(_card);
        else
            raise();
    }
    restyle();
}

void CodedCardFrame::paintPass(Canvas &canvas, std::optional<double> time) const {
    if (!_card)
        return;
    const double g = std::ceil(inset());
    canvas.save();
    canvas.translate(g, g);
    paintCardFrame(canvas, QSizeF(_card->size()), *_frame, behind(), time, plateProgram());
    canvas.restore();
}

} // namespace quorvel::plates
