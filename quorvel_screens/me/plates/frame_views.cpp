#include "quorvel_screens/me/plates/frame_views.h"

#include "quorvel_screens/me/plates/inline_plate.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <cmath>
#include <utility>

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
    if (!showing())
        return;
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

bool FrameLayer::showing() const { return isVisible(); }

void FrameLayer::updateMotion() {
    followClock(this, moves() && showing() && motionAllowed(this), _clock, _attached);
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

namespace {
// Whether a frame standing in w may stand in w's parent instead: never past
// a scope (the frame reads its clock, cache and look from scopes), into a
// scroll view's own parts or out of a window.
bool mayClimbFrom(const QWidget *w) {
    const QWidget *p = w->parentWidget();
    if (!p || w->isWindow() || dynamic_cast<const stelvane::view::ScopeBase *>(p))
        return false;
    return !qobject_cast<const QAbstractScrollArea *>(p) && !qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
}
} // namespace

CodedCardFrame::CodedCardFrame(QString id, bool behind, QWidget *card)
    // A card without a parent keeps its frame inside itself (cut at its edges).
    : FrameLayer(behind, card ? (card->parentWidget() ? card->parentWidget() : card) : nullptr), _id(std::move(id)),
      _frame(starSpineOf(_id)), _card(card) {
    if (card)
        connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

double CodedCardFrame::inset() const {
    if (!_card || parentWidget() == _card)
        return 0;
    return 0.4 * std::min(double(_card->width()), 420.0);
}

bool CodedCardFrame::moves() const { return levelOf(_frame->id) >= 4 || (plateProgram() && !behind()); }

bool CodedCardFrame::showing() const {
    return FrameLayer::showing() && _card && (_card == parentWidget() || _card->isVisibleTo(parentWidget()));
}

QString CodedCardFrame::layerKey() const {
    const QSize card = _card ? _card->size() : QSize();
    return QStringLiteral("card\n%1\n%2x%3\n%4\n%5,%6")
        .arg(_frame->id)
        .arg(card.width())
        .arg(card.height())
        .arg(inset())
        .arg(_cardAt.x())
        .arg(_cardAt.y());
}

bool CodedCardFrame::eventFilter(QObject *watched, QEvent *e) {
    switch (e->type()) {
    case QEvent::Move:
        // The layer moves with its own parent.
        if (watched != parentWidget())
            follow();
        break;
    case QEvent::Resize:
    case QEvent::ParentChange:
        follow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != parentWidget()) {
            updateMotion();
            update();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

QWidget *CodedCardFrame::ownerFor(const QRect &box) const {
    QWidget *owner = _card->parentWidget();
    while (!owner->rect().contains(QRect(_card->mapTo(owner, box.topLeft()), box.size())) && mayClimbFrom(owner))
        owner = owner->parentWidget();
    return owner;
}

void CodedCardFrame::watch(QWidget *owner) {
    QList<QPointer<QWidget>> chain;
    for (QWidget *w = _card; w; w = w->parentWidget()) {
        chain.append(w);
        if (w == owner)
            break;
    }
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w && !chain.contains(w))
            w->removeEventFilter(this);
    for (const QPointer<QWidget> &w : std::as_const(chain))
        if (!_watched.contains(w))
            w->installEventFilter(this);
    _watched = chain;
}

void CodedCardFrame::follow() {
    if (!_card)
        return;
    if (!_card->parentWidget()) {
        if (parentWidget() != _card) {
            setParent(_card);
            show();
            if (!_card || parentWidget() != _card)
                return;
        }
        watch(_card);
        _cardAt = {};
        setGeometry(_card->rect());
        raise();
        restyle();
        return;
    }
    // Grown about the card, the layer stands in the nearest ancestor that
    // holds it whole, so nothing the wing and stars paint is cut off; just
    // under or over the ancestor's child that holds the card.
    const int g = int(std::ceil(0.4 * std::min(double(_card->width()), 420.0)));
    const QRect box = _card->rect().adjusted(-g, -g, g, g);
    QWidget *owner = ownerFor(box);
    if (owner != parentWidget()) {
        const QPointer<QWidget> kept = owner;
        setParent(owner);
        show();
        updateMotion();
        // Showing may lay the ancestors out again, and a holder may build
        // its card anew (this one goes) or move it (that call followed it).
        if (!_card || !kept || parentWidget() != kept)
            return;
    }
    watch(owner);
    QWidget *holder = _card;
    while (holder->parentWidget() != owner)
        holder = holder->parentWidget();
    const QRect at = QRect(_card->mapTo(owner, box.topLeft()), box.size()).intersected(owner->rect());
    _cardAt = _card->mapTo(owner, QPoint(0, 0)) - at.topLeft();
    setGeometry(at);
    // The sibling widgets next to the holder, below and above it.
    const QObjectList &kids = owner->children();
    const qsizetype i = kids.indexOf(holder);
    auto sibling = [&](qsizetype from, qsizetype step, bool skipSelf) -> QWidget * {
        for (qsizetype j = from; j >= 0 && j < kids.size(); j += step)
            if (auto *w = qobject_cast<QWidget *>(kids[j]); w && (w != this || !skipSelf) && !w->isWindow())
                return w;
        return nullptr;
    };
    if (behind()) {
        if (sibling(i - 1, -1, false) != this)
            stackUnder(holder);
    } else if (sibling(i + 1, 1, false) != this) {
        // Just over the holder: under whatever the ancestor keeps over it.
        if (QWidget *next = sibling(i + 1, 1, true))
            stackUnder(next);
        else
            raise();
    }
    restyle();
}

void CodedCardFrame::paintPass(Canvas &canvas, std::optional<double> time) const {
    if (!_card)
        return;
    canvas.save();
    canvas.translate(_cardAt.x(), _cardAt.y());
    paintCardFrame(canvas, QSizeF(_card->size()), *_frame, behind(), time, plateProgram());
    canvas.restore();
}

} // namespace quorvel::plates
