/*
 * Shows short messages in a layer above a window's pages. A caller finds the nearest provider's
 * controller, whose call becomes an entry in the provider's list; show() marks the earlier entries
 * as leaving, sync() gives each entry a card and a shade and starts its motion, and arm() starts
 * the timer for the newest. Dismissing clears an entry's flag, and the entry and its widgets go
 * once the card has finished leaving. Entries and items are separate lists matched by id, so a
 * leaving card and its successor can be on screen together.
 */
#include "brisomar/src/components/toast.h"

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/panel_glass.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scheduler.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brisomar {

using stelvane::view::FrameScheduler;

namespace {

// The theme lookup wants a non-const widget; the cast lets const methods such as sizeHint() and
// look() read tokens.
TokensPtr tokensAt(const QWidget *w) { return BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// The action button's room around its box for the focus ring's outer half.
constexpr int kRingRoom = 1;

void logOnce(const QString &sentence) {
    // Kept for the whole run of the program, so a lookup that fails again and again writes its
    // sentence once.
    static QSet<QString> logged;
    if (logged.contains(sentence))
        return;
    logged.insert(sentence);
    stelvane::devLog(u"toast", sentence);
}

// Keeps what follows the first dot, so "tone.name" gives "name"; look() builds the names of the
// colour tokens from it.
QString toneName(BrisomarToastTone tone) { return toString(tone).section(QLatin1Char('.'), 1); }

// The outer shadows behind a toast card, outside it; never takes a press.
class ToastShade : public QWidget {
public:
    ToastShade(ToastItem *item, QWidget *parent) : QWidget(parent), _item(item) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The room on each side of the card for the shadows. placeItems() sets it together with the
    // geometry, and painting starts from it, so the two must change together.
    int margin = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        // The shade is the item's neighbour in the layer, not its child, and may live a little
        // longer; hence the guarded pointer.
        if (!_item || !_item->toast())
            return;
        const stelvane::view::Pose pose = _item->pose();
        if (pose.opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(pose.opacity);
        // Puts the origin at the card's top left corner and adds the pose's shift, so the shadow
        // travels with the card.
        p.translate(margin + pose.shift.x(), margin + pose.shift.y());
        tokenGuard([&] {
            const BrisomarToast::Look look = _item->toast()->look();
            OuterPainter(CssShadowLayers::outer(look.shadows), look.radius).paint(p, QSizeF(_item->size()));
        });
    }

private:
    QPointer<ToastItem> _item;
};

} // namespace

// ---- controller and lookup

void BrisomarToastController::toast(const QString &message, std::optional<BrisomarToastAction> action,
                                    BrisomarToastTone tone) {
    if (!_provider)
        return; // a provider that left the tree drops its toasts
    BrisomarToastProvider::Entry e;
    e.tone = tone;
    e.message = message;
    e.action = std::move(action);
    _provider->show(std::move(e));
}

void BrisomarToastController::keepClearOf(QWidget *widget) {
    if (_provider)
        _provider->keepClearOf(widget);
}

void BrisomarToastController::dismiss() {
    if (_provider)
        _provider->dismiss();
}

BrisomarToastController &BrisomarToast::of(const QWidget *context) {
    // The context itself is tried first, then each parent, so the innermost provider wins.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *p = qobject_cast<BrisomarToastProvider *>(const_cast<QWidget *>(w)))
            return p->controller();
    // Panels in the root overlay sit beside the page, not below it: the
    // window's provider is theirs.
    if (context)
        if (auto *overlay = stelvane::view::RootOverlay::find(context); overlay && isWithin(context, overlay))
            if (auto *p = context->window()->findChild<BrisomarToastProvider *>())
                return p->controller();
    logOnce(QStringLiteral("BrisomarToast.of must be used within a BrisomarToastProvider"));
    // A controller without a provider, whose calls do nothing. It is static so that the returned
    // reference stays valid and callers need no null check.
    static BrisomarToastController inert(nullptr);
    return inert;
}

// ---- buttons

ToastButton::ToastButton(Kind kind, const QString &text, QWidget *parent) : QAbstractButton(parent), _kind(kind) {
    setText(text);
    // Reached with Tab but not by a click, so pressing a toast's button with the mouse does not
    // pull the keyboard focus out of the page.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(kind == Kind::dismiss ? QStringLiteral("Dismiss") : text);
    setObjectName(kind == Kind::dismiss ? QStringLiteral("brisomar-toast-dismiss") : QStringLiteral("brisomar-toast-action"));
    setHapticMark(this, HapticKind::light); // a touch on either button is felt
}

QSize ToastButton::sizeHint() const {
    // Stands when no tokens can be found, as for a button that is not yet in a themed tree.
    QSize s(24, 24);
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        if (_kind == Kind::dismiss) {
            // A pointer's least target, around the drawn cross.
            const int side = int(std::round(t->lenOf(QStringLiteral("1.5rem"))));
            s = QSize(side, side);
        } else {
            // The button's box, and around it the room its focus ring reaches into.
            const QFontMetricsF fm(font());
            // Rounded up so the last letter is not cut. With an advance of 40.3 and a space(2) of
            // 8 the box is 57 wide, and the ring's room makes it 59.
            s = QSize(int(std::ceil(fm.horizontalAdvance(text()) + 2 * t->space(2))) + 2 * kRingRoom,
                      int(std::ceil(fm.height() + 2 * t->space(1))) + 2 * kRingRoom);
        }
    });
    return s;
}

void ToastButton::enterEvent(QEnterEvent *e) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void ToastButton::leaveEvent(QEvent *e) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void ToastButton::focusInEvent(QFocusEvent *e) {
    // The new flag is worked out from the old one and this event, so gaining and losing focus must
    // both pass through here, in order.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusInEvent(e);
    update();
}

void ToastButton::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusOutEvent(e);
    update();
}

void ToastButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        if (_kind == Kind::dismiss) {
            // The cross: two strokes on a 14-unit grid in a 12 x 12 box.
            p.save();
            p.setOpacity(_hover || ringShown() ? 1 : 0.6);
            p.translate((width() - 12) / 2.0, (height() - 12) / 2.0);
            // Scales the grid to the box: the strokes run from about 2.6 to 9.4 of 12, and the
            // 1.75 pen comes out 1.5 wide.
            p.scale(12.0 / 14, 12.0 / 14);
            QPen pen(_ink, 1.75, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(3, 3), QPointF(11, 11));
            p.drawLine(QPointF(11, 3), QPointF(3, 11));
            p.restore();
            if (ringShown()) {
                const double hair = t->len(QStringLiteral("brisomar-hairline"));
                // Drawn half a hairline inside the edge, because a pen is centred on its path and
                // the outer half would otherwise be clipped by the widget.
                const QRectF r = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
                p.setPen(QPen(_ink, hair));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            }
            return;
        }
        const QColor accent = t->color(QStringLiteral("brisomar-accent-text"));
        const double radius = t->radius(QStringLiteral("sm"));
        // The box without the ring's room; the tint and the text stay inside it, and the focus
        // ring alone reaches into that room.
        const QRectF box = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
        if (_hover || isDown()) {
            p.setPen(Qt::NoPen);
            // The accent is handed over as the current colour, so the tint follows the button's
            // text.
            p.setBrush(t->colorOf(QStringLiteral("color-mix(in oklab, currentColor 12%, transparent)"), accent));
            p.drawRoundedRect(box, radius, radius);
        }
        // Offset -1, 2 wide: from 1 inside the box to 1 outside it.
        if (ringShown())
            paintFocusRing(p, box, radius, -1, 2, focusRingColorAt(this));
        p.setPen(accent);
        p.setFont(font());
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    });
}

// ---- toast card

BrisomarToast::BrisomarToast(BrisomarToastTone tone, const QString &message, std::optional<BrisomarToastAction> action,
                             std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), _tone(tone), _onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("brisomar-toast"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::Notification);
    setAccessibleName(message);
    auto *row = new QHBoxLayout(this);
    _message = new QLabel;
    _message->setTextFormat(Qt::PlainText); // relay and peer texts are never markup
    _message->setText(message);
    _message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _message->setWordWrap(true); // a long text takes a second line inside the card's widest
    row->addWidget(_message, 1);
    if (action) {
        _action = new ToastButton(ToastButton::Kind::action, action->label);
        // Copied out of the argument, which ends with the constructor while the click comes later.
        const auto pressed = action->onPressed;
        // The action may close the very page or window that holds the card; the guarded pointer is
        // tested after it has run, before the card is touched again.
        QPointer<BrisomarToast> self(this);
        connect(_action, &QAbstractButton::clicked, this, [self, pressed] {
            if (pressed)
                pressed();
            if (self && self->_onDismiss)
                self->_onDismiss();
        });
        // Spacers start at zero and get their widths in restyle(), where tokens are at hand. The
        // layout owns them; the pointer is kept so that the gap can be found whatever else is put
        // in the row.
        _actionRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addItem(_actionRoom);
        row->addWidget(_action);
    }
    _dismissRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(_dismissRoom);
    _dismiss = new ToastButton(ToastButton::Kind::dismiss, QString());
    connect(_dismiss, &QAbstractButton::clicked, this, [this] {
        if (_onDismiss)
            _onDismiss();
    });
    row->addWidget(_dismiss);
    // The card may have no theme around it yet; sync() calls this again once the card stands in
    // its scope.
    restyle();
}

void BrisomarToast::setLeading(QWidget *leading) {
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The earlier widget is deleted later rather than at once, so this may be called from one of
    // its own signals. Passing null just removes it.
    if (_leading) {
        row->removeWidget(_leading);
        _leading->deleteLater();
    }
    _leading = leading;
    if (_leading)
        row->insertWidget(0, _leading, 0, Qt::AlignVCenter);
    // In the message's ink.
    if (auto *icon = qobject_cast<AppIcon *>(_leading))
        icon->setColor(look().ink);
}

BrisomarToast::Look BrisomarToast::look() const {
    // Read afresh on every call and not kept, so a paint after a theme change has the new colours.
    // Without tokens the defaults of Look are returned.
    Look l;
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        // The neutral tone uses the general surface tokens; each other tone has its own three,
        // named after it with -soft, -border and -text.
        if (_tone == BrisomarToastTone::neutral) {
            l.background = t->color(QStringLiteral("brisomar-surface-raised"));
            l.border = t->color(QStringLiteral("brisomar-border-subtle"));
            l.ink = t->color(QStringLiteral("brisomar-text"));
        } else {
            const QString n = QStringLiteral("brisomar-") + toneName(_tone);
            l.background = t->color(n + QStringLiteral("-soft"));
            l.border = t->color(n + QStringLiteral("-border"));
            l.ink = t->color(n + QStringLiteral("-text"));
        }
        l.accent = t->color(QStringLiteral("brisomar-accent-text"));
        l.radius = t->radius(QStringLiteral("full"));
        l.hairline = t->len(QStringLiteral("brisomar-hairline"));
        l.padX = t->space(4);
        l.padY = t->space(2);
        l.gap = t->space(3);
        l.shadows = cssShadowsOf(*t, QStringLiteral("var(--brisomar-shadow-4)"));
    });
    return l;
}

void BrisomarToast::restyle() {
    const Look l = look();
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The border is painted inside the card, so the padding grows by its width in whole pixels: a
    // hairline of 0.5 and a padding of 16 give a margin of 17.
    const int inset = int(std::ceil(l.hairline));
    row->setContentsMargins(int(l.padX) + inset, int(l.padY) + inset, int(l.padX) + inset, int(l.padY) + inset);
    row->setSpacing(int(l.gap));
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        TextStyle s = t->text(QStringLiteral("sm"), l.ink, QStringLiteral("medium"));
        s.height = t->len(QStringLiteral("brisomar-leading-md"));
        // Just the family and its fallbacks are taken from the panel style; size, weight and line
        // height stay the toast's own.
        const TextStyle panel = panelTextStyle(*t);
        s.family = panel.family;
        s.fallbacks = panel.fallbacks;
        setFont(s.font());
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, l.ink);
        setPalette(pal);
        if (_action) {
            QFont f = s.font();
            f.setWeight(QFont::DemiBold);
            _action->setFont(f);
            _actionRoom->changeSize(int(t->space(1)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        }
        _dismissRoom->changeSize(int(t->space(2)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // Changing a spacer's size does not tell its layout; without this the old gaps would stay
        // until something else caused a new layout.
        row->invalidate();
        _dismiss->setInk(l.ink);
        if (auto *icon = qobject_cast<AppIcon *>(_leading))
            icon->setColor(l.ink);
        // The cap on a card's width, which sizeHint() and placeItems() read back through
        // maximumWidth().
        setMaximumWidth(int(t->lenOf(QStringLiteral("28rem"))));
    });
}

// One line when the message fits the card's widest, else that width with
// the lines the message takes there.
QSize BrisomarToast::sizeHint() const {
    const QSize laid = QWidget::sizeHint();
    if (!_message || !layout())
        return laid;
    // A word-wrapping label proposes a narrow, many-lined shape, so its width is taken out and the
    // one-line width put in. If everything else takes 120, a message of 250 gives 370 plus a pixel
    // against rounding; one of 600 is held to the maximum width and wraps there.
    const int others = laid.width() - _message->sizeHint().width();
    const int oneLine = int(std::ceil(QFontMetricsF(_message->font()).horizontalAdvance(_message->text()))) + 1;
    const int w = std::max(minimumSizeHint().width(), std::min(others + oneLine, maximumWidth()));
    const int h = hasHeightForWidth() ? heightForWidth(w) : laid.height();
    return {w, std::max(h, minimumSizeHint().height())};
}

void BrisomarToast::paintEvent(QPaintEvent *) {
    const Look l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(rect());
    const double r = clampRadius(l.radius, box.size());
    p.setPen(Qt::NoPen);
    p.setBrush(l.background);
    p.drawRoundedRect(box, r, r);
    // Over the background and under the border, so an inset shadow does not darken the hairline.
    InsetPainter(CssShadowLayers::visibleInset(l.shadows), l.radius).paint(p, box.size());
    p.setPen(QPen(l.border, l.hairline));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(l.hairline / 2, l.hairline / 2, -l.hairline / 2, -l.hairline / 2);
    p.drawRoundedRect(ring, clampRadius(l.radius, ring.size()), clampRadius(l.radius, ring.size()));
}

// Accepted so that the press is not passed on to the parent widgets; the toast is dismissed on
// release.
void BrisomarToast::mousePressEvent(QMouseEvent *e) { e->accept(); }

void BrisomarToast::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    // Sliding off the card before letting go cancels the press.
    if (rect().contains(e->position().toPoint()) && _onDismiss)
        _onDismiss();
}

bool BrisomarToast::event(QEvent *e) {
    if (e->type() == TokensChangedEvent::eventType()) {
        restyle();
        update();
        return true;
    }
    return QWidget::event(e);
}

// ---- item

ToastItem::ToastItem(BrisomarToast *toast, int id, QWidget *parent)
    : QWidget(parent), _toast(toast), _id(id), _effect(new stelvane::view::PoseEffect(this)) {
    setObjectName(QStringLiteral("brisomar-toast-") + QString::number(id));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The item becomes the card's parent and owner, so deleting the item later takes the card with
    // it.
    toast->setParent(this);
    layout->addWidget(toast);
    setGraphicsEffect(_effect);
    connect(&_visibility, &stelvane::view::SpringAnimation::valueChanged, this, [this] { apply(); });
    // The end of the spring is what frees a toast: gone is sent if the card settled while hidden,
    // and the provider then drops the entry and the widgets.
    connect(&_visibility, &stelvane::view::SpringAnimation::settled, this, [this] {
        apply();
        if (!_showing)
            Q_EMIT gone(_id);
    });
    apply();
}

stelvane::view::Pose ToastItem::pose() const {
    const double v = _visibility.value();
    // At 0.25 the card is a quarter opaque and 9 pixels below its place. A spring may run past 1:
    // at 1.1 the opacity is held at 1 while the card rises 1.2 too far. Reduced motion drops the
    // shift.
    return {std::clamp(v, 0.0, 1.0), 1, QPointF(0, _reduced ? 0 : (1 - v) * 12)};
}

void ToastItem::apply() {
    _effect->setPose(pose());
    // The effect covers the item alone; this signal has the shade, a separate widget, repaint with
    // the same pose.
    Q_EMIT moved();
}

void ToastItem::setShowing(bool showing, bool reducedMotion) {
    // sync() calls this for every entry each time, so a card that is already at its goal or on the
    // way there must not start again.
    if (showing == _showing && (_visibility.isAnimating() || _visibility.value() == (showing ? 1 : 0)))
        return;
    _showing = showing;
    _reduced = reducedMotion;
    // A card on its way out no longer takes presses, so the page below can be used at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, !showing);
    if (reducedMotion) {
        _visibility.jumpTo(showing ? 1 : 0);
        apply();
        if (!showing) {
            // Sent after the frame and not from here, because sync() is walking the entries when
            // it calls this and gone() erases from that same list. The flag is tested again in
            // case the card was shown once more in between.
            QPointer<ToastItem> self(this);
            FrameScheduler::instance().afterFrame(this, [self] {
                if (self && !self->_showing)
                    Q_EMIT self->gone(self->_id);
            });
        }
        return;
    }
    _visibility.animateTo(showing ? 1 : 0);
}

// ---- provider

BrisomarToastProvider::BrisomarToastProvider(QWidget *child, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Made by the shared clock instead of as a plain QTimer, so toast times follow whatever time
    // that clock keeps.
    _timer = stelvane::Clock::instance().createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &stelvane::Timer::timeout, this, [this] {
        const auto c = current();
        // The toast on show must still be the one the timer was started for; otherwise a late
        // timeout would dismiss its successor.
        if (c && c->id == _armedFor)
            dismiss();
    });
}

BrisomarToastProvider::~BrisomarToastProvider() {
    if (_timer)
        _timer->stop();
    // The layer hangs in the window's overlay, not under this widget, so it has to be deleted
    // here. If the overlay went first the guarded pointer is null, and deleting null does nothing.
    delete _layer.data();
}

void BrisomarToastProvider::ensureLayer() {
    if (_layer || !window())
        return;
    auto *overlay = stelvane::view::RootOverlay::of(this);
    _layer = new PassThroughEntry;
    _layer->setObjectName(QStringLiteral("brisomar-toasts"));
    overlay->show(_layer);
    // Cards are placed by hand and not by a layout, so the provider has to hear when the layer
    // changes size.
    _layer->installEventFilter(this);
}

void BrisomarToastProvider::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    ensureLayer(); // present from the start, so toasts sit above every page
    if (_layer && _layer->overlay())
        _layer->overlay()->show(_layer);
}

bool BrisomarToastProvider::eventFilter(QObject *watched, QEvent *e) {
    // The other watched widgets are those passed to keepClearOf(): showing, hiding, moving or
    // resizing one may free or take room. The events are looked at and then passed on, not
    // swallowed.
    if (watched == _layer && e->type() == QEvent::Resize)
        placeItems();
    else if (watched != _layer && watched->isWidgetType())
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            placeItems();
            break;
        default:
            break;
        }
    return QWidget::eventFilter(watched, e);
}

bool BrisomarToastProvider::event(QEvent *e) {
    if (e->type() == TokensChangedEvent::eventType()) {
        const TokensPtr t = BrisomarTheme::maybeOf(this); // heard again at the next change
        // The cards live in the overlay, outside this widget's tree, so the new root tokens must
        // be carried to each card's scope by hand.
        for (const auto &item : _items) {
            if (!item || !t)
                continue;
            if (auto *scope = qobject_cast<OverlayTokensScope *>(item->property("scope").value<QWidget *>()))
                scope->setRootTokens(t->rootTokens());
            if (auto *shade = item->property("shade").value<QWidget *>())
                shade->update(); // the shadows are the new look's too
        }
        placeItems();
        return true;
    }
    return QWidget::event(e);
}

std::optional<BrisomarToastProvider::Entry> BrisomarToastProvider::current() const {
    // Looking at the last entry is enough: show() clears the flag of all earlier ones before it
    // adds a new one.
    if (!_entries.empty() && _entries.back().showing)
        return _entries.back();
    return std::nullopt;
}

bool BrisomarToastProvider::reducedMotion() {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    return t && t->reducedMotion();
}

void BrisomarToastProvider::show(Entry entry) {
    if (FrameScheduler::instance().inFrame()) {
        // Never change the list while a frame is built: right after it.
        QPointer<BrisomarToastProvider> self(this);
        // The entry is copied into the deferred call, since the argument is gone by the time it
        // runs.
        FrameScheduler::instance().defer(this, [self, entry] {
            if (self)
                self->show(entry);
        });
        return;
    }
    // Ids count up and are not used again, so a late gone signal from an old card cannot remove a
    // newer toast.
    entry.id = ++_counter;
    entry.showing = true;
    // One toast is on show at a time. The earlier ones stay in the list, marked as leaving, until
    // their cards have finished.
    for (Entry &e : _entries)
        e.showing = false;
    _entries.push_back(std::move(entry));
    sync();
    arm();
}

// Starts the time over for the toast now on show. A tone whose time is 0 or less gets no timer,
// and its toast stays until it is dismissed or replaced.
void BrisomarToastProvider::arm() {
    _timer->stop();
    _armedFor = 0;
    if (const auto c = current()) {
        const int ms = toastMs(c->tone);
        if (ms > 0) {
            _armedFor = c->id;
            _timer->start(ms);
        }
    }
}

void BrisomarToastProvider::dismiss() {
    if (FrameScheduler::instance().inFrame()) {
        QPointer<BrisomarToastProvider> self(this);
        FrameScheduler::instance().defer(this, [self] {
            if (self)
                self->dismiss();
        });
        return;
    }
    _timer->stop();
    _armedFor = 0;
    // The entry stays in the list while its card leaves; gone() erases it. A second call finds the
    // flag cleared and changes nothing.
    if (!_entries.empty() && _entries.back().showing) {
        _entries.back().showing = false;
        sync();
    }
}

bool BrisomarToastProvider::timerActive() const { return _timer->isActive(); }
qint64 BrisomarToastProvider::timerInterval() const { return _timer->interval(); }

void BrisomarToastProvider::setBottomInset(double inset) {
    _bottomInset = inset;
    placeItems();
}

void BrisomarToastProvider::keepClearOf(QWidget *widget) {
    // Widgets that have been deleted are dropped at each call, so the list does not grow with
    // every page that registers a bar.
    std::erase_if(_clearOf, [](const QPointer<QWidget> &w) { return !w; });
    if (!widget || std::find(_clearOf.begin(), _clearOf.end(), widget) != _clearOf.end())
        return;
    _clearOf.emplace_back(widget);
    widget->installEventFilter(this);
    placeItems();
}

ToastItem *BrisomarToastProvider::itemFor(int id) const {
    for (const auto &i : _items)
        if (i && i->id() == id)
            return i;
    return nullptr;
}

// Called when a card has finished leaving. An entry that is showing is kept even if its id
// matches.
void BrisomarToastProvider::gone(int id) {
    std::erase_if(_entries, [id](const Entry &e) { return e.id == id && !e.showing; });
    for (auto &i : _items)
        if (i && i->id() == id) {
            if (auto *shade = i->property("shade").value<QWidget *>())
                shade->deleteLater();
            // Deletion is put off because this runs inside the item's own signal. The guarded
            // pointer therefore does not turn null yet, and is cleared by hand so that the erase
            // below takes it out. The scope follows through the item's destroyed signal.
            i->deleteLater();
            i = nullptr;
        }
    std::erase_if(_items, [](const QPointer<ToastItem> &i) { return !i; });
}

// Brings the widgets in line with the entries: an entry without a card gets one, and each card is
// told whether to show. Running it again with the same entries changes nothing but the placing.
void BrisomarToastProvider::sync() {
    ensureLayer();
    if (!_layer)
        return;
    const bool reduced = reducedMotion();
    for (const Entry &e : _entries) {
        ToastItem *item = itemFor(e.id);
        if (!item) {
            const int id = e.id;
            QPointer<BrisomarToastProvider> self(this);
            // The card's handler holds a guarded pointer, since the card is not a child of the
            // provider.
            auto *toast = new BrisomarToast(e.tone, e.message, e.action, [self] {
                if (self)
                    self->dismiss();
            });
            // The toast reads the window's root tokens from the overlay.
            auto *scope = new OverlayTokensScope(_layer);
            if (TokensPtr t = BrisomarTheme::maybeOf(this))
                scope->setRootTokens(t->rootTokens());
            item = new ToastItem(toast, id, nullptr);
            scope->setContent(item);
            auto *shade = new ToastShade(item, _layer);
            // Put beneath everything in the layer, so one toast's shadow does not fall on
            // another's card while the two change places.
            shade->lower();
            // The item carries its shade and scope as properties; event(), gone() and placeItems()
            // find them by these names.
            item->setProperty("shade", QVariant::fromValue<QWidget *>(shade));
            item->setProperty("scope", QVariant::fromValue<QWidget *>(scope));
            connect(item, &ToastItem::gone, this, [self](int gid) {
                if (self)
                    self->gone(gid);
            });
            connect(item, &ToastItem::moved, shade, [shade] { shade->update(); });
            connect(item, &QObject::destroyed, scope, [scope] { scope->deleteLater(); });
            scope->show();
            shade->show();
            _items.emplace_back(item);
            // The first restyle ran before the card was in its scope; this one has the tokens and
            // sets the fonts and margins that placing depends on.
            toast->restyle();
            // Told to screen readers once, when the card is made, and not on later passes.
            announce(toast);
        }
        item->setShowing(e.showing, reduced);
    }
    placeItems();
}

void BrisomarToastProvider::placeItems() {
    if (!_layer)
        return;
    // Used as they are when no tokens can be found.
    double side = 16, bottom = 24;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            side = t->space(4);
            bottom = t->space(6);
        }
    });
    // The first free row above the bottom gap. A layer 800 high with a gap of 24 and no inset
    // gives 776; a bar whose top is at 740 then lowers it to 732 with a side of 16.
    int lowest = int(_layer->height() - bottom - _bottomInset);
    // Above every bar kept clear that is on screen in this window.
    for (const auto &w : _clearOf)
        if (w && w->isVisible() && w->window() == _layer->window()) {
            // The bar and the layer sit in different branches of the window, so the point goes up
            // to the window and down again into the layer.
            const int top = _layer->mapFrom(_layer->window(), w->mapTo(w->window(), QPoint(0, 0))).y();
            if (top < _layer->height())
                lowest = std::min(lowest, top - int(side / 2));
        }
    // The limits at 0 keep a very small window from giving a negative size. A layer 400 wide with
    // a side of 16 leaves 368.
    const QRect area(int(side), 0, std::max(0, int(_layer->width() - 2 * side)), std::max(0, lowest));
    for (const auto &item : _items) {
        if (!item)
            continue;
        auto *scope = item->property("scope").value<QWidget *>();
        BrisomarToast *card = item->toast();
        const QSize hint = card->sizeHint();
        // No wider than the card may be, and as tall as its text needs there.
        const int w = std::min({hint.width(), area.width(), card->maximumWidth()});
        const int h = card->hasHeightForWidth() ? std::max(card->heightForWidth(w), card->minimumSizeHint().height())
                                                : hint.height();
        // Centred, with its last row on the area's last row. QRect's bottom is top + height - 1,
        // hence the + 1: for a height of 732 and a card of 40 the top is 692.
        const QRect r(area.left() + (area.width() - w) / 2, area.bottom() - h + 1, w, h);
        if (scope)
            scope->setGeometry(r);
        if (auto *shade = static_cast<ToastShade *>(item->property("shade").value<QWidget *>())) {
            int m = 0;
            // The reach of the shadows plus 14, which covers the 12 pixels a card is shifted by at
            // the start of its way in; a smaller shade would clip its shadow while it moves.
            tokenGuard([&] { m = int(std::ceil(OuterPainter(CssShadowLayers::outer(item->toast()->look().shadows), 999).margin())) + 14; });
            shade->margin = m;
            shade->setGeometry(r.adjusted(-m, -m, m, m));
        }
    }
    // Stacked at one place, the newest on top.
    for (const auto &item : _items)
        if (item)
            if (auto *scope = item->property("scope").value<QWidget *>())
                scope->raise();
}

} // namespace brisomar
