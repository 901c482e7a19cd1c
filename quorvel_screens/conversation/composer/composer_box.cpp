#include "quorvel_screens/conversation/composer/composer_box.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"

#include <QGraphicsOpacityEffect>
#include <functional>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quorvel::conversation {

namespace lucide = stelvane::icons::lucide;

bool composerNewLineKey(const QKeyEvent *event, QPlainTextEdit *field, bool composing) {
    if (!field || (event->type() != QEvent::KeyPress))
        return false;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (!(m & Qt::ShiftModifier) || (m & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)) || composing)
        return false;
    QTextCursor c = field->textCursor();
    c.insertText(QStringLiteral("\n"));
    field->setTextCursor(c);
    return true;
}

namespace {

// "a composer field's tokens": one parchment child per token set. The child
// keeps its set alive, so an entry goes once the child is the set's only
// owner left.
struct ParchmentEntry {
    std::weak_ptr<const brisomar::Tokens> set;
    brisomar::TokensPtr child;
};
std::unordered_map<const brisomar::Tokens *, ParchmentEntry> &parchmentCache() {
    static std::unordered_map<const brisomar::Tokens *, ParchmentEntry> cache;
    return cache;
}

void dropUnowned() {
    auto &cache = parchmentCache();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.set.use_count() <= 1 ? cache.erase(it) : std::next(it);
}

} // namespace

brisomar::TokensPtr composerTokens(const brisomar::TokensPtr &tokens) {
    const QString parchment = QStringLiteral("parchment");
    if (!tokens || !brisomar::bevel::isBevelChrome(*tokens) || tokens->classes().contains(parchment))
        return tokens;
    dropUnowned();
    ParchmentEntry &entry = parchmentCache()[tokens.get()];
    if (!entry.child)
        entry = ParchmentEntry{tokens, tokens->child({}, {parchment})};
    return entry.child;
}

brisomar::TextStyle composerTextStyle(const brisomar::TokensPtr &tokens, double textScale) {
    const brisomar::TokensPtr t = composerTokens(tokens);
    return kit::pageText(*t, t->fontSize(QStringLiteral("md")) * textScale, t->color(QStringLiteral("app-ink")), 1.3);
}

brisomar::TextStyle composerStrutStyle(const brisomar::TokensPtr &tokens, double textScale) {
    brisomar::TextStyle strut = composerTextStyle(tokens, textScale);
    strut.evenLeading = true;
    return strut;
}

QMargins composerFootPadding(const brisomar::Tokens &tokens, bool phoneBuild, int bottom) {
    const int side = int(std::lround(tokens.space(2)));
    const double pill = tokens.space(4); // the navigation pill's inset
    const int below = brisomar::bevel::isBevelChrome(tokens) ? side : int(std::lround(pill * (phoneBuild ? 1.0 : 0.8)));
    return QMargins(side, side, side, below + bottom);
}

namespace {

class FootPadder : public QObject {
public:
    FootPadder(QWidget *foot, bool phoneBuild, int bottom)
        : QObject(foot), _foot(foot), _phoneBuild(phoneBuild), _bottom(bottom) {
        foot->installEventFilter(this);
        pad();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _foot && (kit::isStyleEvent(e) || e->type() == QEvent::Polish))
            pad();
        return QObject::eventFilter(watched, e);
    }

private:
    void pad() {
        const brisomar::TokensPtr t = _foot ? brisomar::BrisomarTheme::maybeOf(_foot) : nullptr;
        if (t && _foot->layout())
            _foot->layout()->setContentsMargins(composerFootPadding(*t, _phoneBuild, _bottom));
    }
    QPointer<QWidget> _foot;
    bool _phoneBuild;
    int _bottom;
};

} // namespace

void padComposerFoot(QWidget *foot, bool phoneBuild, int bottom) {
    if (foot)
        new FootPadder(foot, phoneBuild, bottom);
}

namespace detail {

Measure::Measure(QWidget *child, std::function<void(QSize)> onSize)
    : QObject(child), _child(child), _onSize(std::move(onSize)) {
    child->installEventFilter(this);
}

QSize Measure::size() const { return _child ? _child->sizeHint() : QSize(); }

QSize Measure::fresh() const {
    // A look that changed leaves a layout's answers stale.
    if (QLayout *l = _child ? _child->layout() : nullptr) {
        l->invalidate();
        l->activate();
    }
    return size();
}

bool Measure::eventFilter(QObject *watched, QEvent *e) {
    const bool laid = e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::Resize;
    if (watched == _child && laid && !_queued) {
        // Once the layout has run.
        _queued = true;
        QTimer::singleShot(0, this, [this] {
            _queued = false;
            if (_child && _onSize)
                _onSize(size());
        });
    }
    return QObject::eventFilter(watched, e);
}

} // namespace detail

namespace {

brisomar::IconTap *composerTap(const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key,
                               const std::function<void()> &action) {
    auto *tap = new brisomar::IconTap(icon, label);
    tap->setObjectName(key);
    tap->setIconSize(19);
    tap->setBox(36);
    tap->setEnabled(bool(action));
    if (action)
        QObject::connect(tap, &QAbstractButton::clicked, tap, [action] { action(); });
    return tap;
}

// Holding the send button down opens the send menu instead of sending, as
// a secondary tap does.
class SendHold : public QObject {
public:
    SendHold(QAbstractButton *tap, std::function<void()> menu)
        : QObject(tap), _tap(tap), _menu(std::move(menu)), _timer(stelvane::Clock::instance().createTimer(this)) {
        setObjectName(QStringLiteral("composer-send-hold"));
        _timer->setSingleShot(true);
        connect(_timer, &stelvane::Timer::timeout, this, [this] {
            // No longer down: its release sends nothing.
            _tap->setDown(false);
            _menu();
        });
        tap->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tap, &QWidget::customContextMenuRequested, this, [this] { _menu(); });
        tap->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _tap) {
            if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                _timer->start(kHoldMs);
            else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Hide)
                _timer->stop();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr qint64 kHoldMs = 500;
    QAbstractButton *_tap;
    std::function<void()> _menu;
    stelvane::Timer *_timer;
};

} // namespace

ComposerButtons composerButtons(bool filled, const ComposerActions &a) {
    ComposerButtons b;
    b.plus = composerTap(lucide::plus, QStringLiteral("Add an attachment"), QStringLiteral("composer-plus"), a.plus);
    auto send = [&]() -> QWidget * {
        if (a.sendButton)
            return a.sendButton;
        auto *tap = composerTap(lucide::arrowUp, QStringLiteral("Send"), QStringLiteral("composer-send"), a.send);
        tap->setPrimary(true);
        if (a.send && a.sendMenu)
            new SendHold(tap, a.sendMenu);
        return tap;
    };
    auto mic = [&] {
        return composerTap(lucide::mic, QStringLiteral("Record a voice message"), QStringLiteral("composer-mic"),
                           a.microphone);
    };
    auto emoji = [&] { return composerTap(lucide::smile, QStringLiteral("Emoji"), QStringLiteral("composer-emoji"), a.emoji); };
    b.idle = a.extra;
    b.filled = a.extra;
    if (!filled) {
        if (a.emojiShown)
            b.idle << emoji();
        if (a.stickersShown)
            b.idle << composerTap(lucide::sticker, QStringLiteral("Stickers"), QStringLiteral("composer-stickers"),
                                  a.stickers);
        b.idle << (a.voice ? static_cast<QWidget *>(mic()) : send());
    } else {
        if (a.voice)
            b.filled << mic();
        if (a.emojiShown)
            b.filled << emoji();
        b.filled << send();
    }
    return b;
}

namespace {

// A row of buttons in one widget, with a gap before it. It stands in the
// retro marker: under the bevelled chrome its icon buttons take the retro look.
QWidget *rowOf(const QList<QWidget *> &views, QWidget *parent) {
    auto *row = new brisomar::RetroIcons(parent);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 0, 0, 0);
    line->setSpacing(4);
    static_cast<QBoxLayout *>(row->layout())->addLayout(line);
    for (QWidget *w : views)
        line->addWidget(w, 0, Qt::AlignBottom);
    row->setVisible(!views.isEmpty());
    return row;
}

// The plus button, in the retro marker as the rows are.
QWidget *plusSlotOf(QWidget *plus, QWidget *parent) {
    auto *slot = new brisomar::RetroIcons(parent);
    slot->setObjectName(QStringLiteral("composer-plus-slot"));
    slot->layout()->addWidget(plus);
    return slot;
}

// How far the touch area of the first button in holder stands out past
// its face.
int overhangOf(QWidget *holder) {
    std::function<QWidget *(QLayout *)> firstIn = [&](QLayout *in) -> QWidget * {
        for (int i = 0; in && i < in->count(); ++i) {
            QLayoutItem *item = in->itemAt(i);
            if (QWidget *w = item->widget(); w && !w->isHidden())
                return w;
            if (QWidget *w = firstIn(item->layout()))
                return w;
        }
        return nullptr;
    };
    auto *tap = qobject_cast<brisomar::IconTap *>(holder ? firstIn(holder->layout()) : nullptr);
    return tap ? tap->touchOverhang() : 0;
}

} // namespace

ComposerBox::ComposerBox(QWidget *field, ComposerButtons buttons, bool filled, bool flush, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _field(field), _filled(filled) {
    setObjectName(QStringLiteral("composer-box"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(0);
    if (!flush)
        setContentsMargins(4, 0, 4, 0);
    _startGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _endGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    line->addSpacerItem(_startGap);
    line->addWidget(field, 1, Qt::AlignVCenter);
    line->addSpacerItem(_endGap);
    field->installEventFilter(this);
    _switch = new stelvane::view::AnimationController(kSwitchMs, this);
    connect(_switch, &stelvane::view::AnimationController::valueChanged, this, [this](double t) { step(t); });
    connect(_switch, &stelvane::view::AnimationController::finished, this, [this] { settle(); });
    take(std::move(buttons));
    measure();
    settle();
}

void ComposerBox::setButtons(ComposerButtons buttons, bool filled) {
    const bool switched = filled != _filled;
    _filled = filled;
    _switch->stop();
    // Later: the press that asked for new buttons may come from an old one.
    auto drop = [](QWidget *w) {
        if (!w)
            return;
        w->hide();
        w->deleteLater();
    };
    drop(_oldRow);
    _oldRow = nullptr;
    QWidget *was = _row;
    drop(_plus);
    take(std::move(buttons));
    if (switched && was && animates()) {
        // The old row fades out over the new one, under it for presses.
        _oldRow = was;
        _oldRow->setAttribute(Qt::WA_TransparentForMouseEvents);
        _oldRow->setObjectName(QStringLiteral("composer-fading"));
        for (QWidget *w : _oldRow->findChildren<QWidget *>()) {
            w->setObjectName(QStringLiteral("fading-") + w->objectName());
            w->setFocusPolicy(Qt::NoFocus);
        }
        _oldRow->stackUnder(_row);
    } else {
        drop(was);
    }
    measure();
    if (!animates()) {
        settle();
        return;
    }
    _startFrom = _start;
    _endFrom = _end;
    _switch->jumpTo(0);
    step(0);
    _switch->forward();
}

bool ComposerBox::gliding() const { return _switch && _switch->isAnimating(); }

void ComposerBox::take(ComposerButtons buttons) {
    _plus = buttons.plus ? plusSlotOf(buttons.plus, this) : nullptr;
    _plusSize = _plus ? new detail::Measure(_plus, [this](QSize s) { reported(0, s.width()); }) : nullptr;
    _row = rowOf(_filled ? buttons.filled : buttons.idle, this);
    _rowSize = new detail::Measure(_row, [this, row = QPointer<QWidget>(_row), slot = _filled ? 2 : 1](QSize s) {
        if (row && row == _row)
            reported(slot, row->isHidden() ? 0 : s.width());
    });
    // The unused row's buttons go with the box.
    for (QWidget *w : _filled ? buttons.idle : buttons.filled)
        if (w && !w->parent())
            delete w;
    if (_plus)
        _plus->show();
    // Tab goes from the plus button to the field and on along the row.
    QWidget *before = buttons.plus;
    if (before && _field)
        setTabOrder(before, _field);
    before = _field;
    for (QWidget *w : _row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (before && (w->focusPolicy() & Qt::TabFocus)) {
            setTabOrder(before, w);
            before = w;
        }
}

void ComposerBox::measure() {
    // Touch areas larger than their faces take the row's spacing between them.
    if (_row && !_row->layout()->isEmpty())
        if (auto *line = qobject_cast<QBoxLayout *>(_row->layout()->itemAt(0)->layout())) {
            const int oh = overhangOf(_row);
            line->setContentsMargins(std::max(0, 4 - oh), 0, 0, 0);
            line->setSpacing(std::max(0, 4 - 2 * oh));
        }
    _widths[0] = _plusSize ? _plusSize->fresh().width() : 0;
    const int slot = _filled ? 2 : 1;
    const bool empty = !_row || _row->isHidden() || !_rowSize;
    _widths[slot] = empty ? 0 : _rowSize->fresh().width();
    // A button's touch area may stand out past its face: that margin
    // overlaps the gaps around it, so the faces keep their places.
    _startTo = _plus ? _widths[0] + 4 - overhangOf(_plus) : 12;
    _endTo = empty ? 12 : _widths[slot] - overhangOf(_row);
    // The box holds its buttons, which grow with the look and the text size.
    const int plusHigh = _plusSize ? _plusSize->fresh().height() - 2 * overhangOf(_plus) : 0;
    const int rowHigh = empty ? 0 : _rowSize->fresh().height() - 2 * overhangOf(_row);
    setMinimumHeight(std::max({44, plusHigh ? plusHigh + 8 : 0, rowHigh ? rowHigh + 8 : 0}));
}

bool ComposerBox::animates() const {
    if (!isVisible())
        return false;
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<ComposerBox *>(this));
    return !(tk && tk->reducedMotion());
}

void ComposerBox::step(double t) {
    const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    _start = _startFrom + (_startTo - _startFrom) * e;
    _end = _endFrom + (_endTo - _endFrom) * e;
    // The rows change places in the second half.
    const double fade = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp((t - 0.5) / 0.5, 0.0, 1.0));
    auto opacity = [](QWidget *w, double o) {
        if (!w)
            return;
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(o);
    };
    if (_oldRow) {
        opacity(_row, fade);
        opacity(_oldRow, 1 - fade);
    }
    place();
}

void ComposerBox::settle() {
    _start = _startTo;
    _end = _endTo;
    if (_oldRow) {
        _oldRow->hide(); // gone now, not when deleted
        _oldRow->deleteLater();
    }
    _oldRow = nullptr;
    if (_row)
        _row->setGraphicsEffect(nullptr);
    place();
}

void ComposerBox::place() {
    _startGap->changeSize(int(std::lround(_start)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _endGap->changeSize(int(std::lround(_end)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
    const QRect inner = contentsRect().adjusted(4, 4, -4, -4);
    auto corner = [&](QWidget *w, bool atEnd) {
        if (!w)
            return;
        const QSize size = w->sizeHint();
        const QRect r(atEnd ? inner.right() + 1 - size.width() : inner.left(),
                      inner.bottom() + 1 + overhangOf(w) - size.height(), size.width(), size.height());
        w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r));
    };
    corner(_plus, false);
    corner(_row, true);
    corner(_oldRow, true);
    update();
}

void ComposerBox::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void ComposerBox::reported(int slot, int width) {
    if (_widths[slot] == width || (slot != 0 && slot != (_filled ? 2 : 1)))
        return;
    // A row that changed its size (a button shown, a longer label) is taken
    // after this frame, while the box is shown.
    remeasureSoon();
}

void ComposerBox::remeasureSoon() {
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        const auto was = _widths;
        measure();
        if (was != _widths && !gliding())
            settle();
    });
}

// The buttons' sizes follow the look (the bevelled chrome's are larger):
// they are asked again once the new look has reached them.
void ComposerBox::applyTokens(const brisomar::Tokens &) {
    for (QWidget *slot : {_plus.data(), _row.data()})
        for (QWidget *w : slot ? slot->findChildren<QWidget *>() : QList<QWidget *>())
            w->updateGeometry();
    remeasureSoon();
}

bool ComposerBox::event(QEvent *e) {
    // Sizes of the buttons follow the look (the bevelled chrome's are
    // larger); the corners follow the direction.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Polish) {
        const auto was = _widths;
        measure();
        if (was != _widths && !gliding())
            settle();
    }
    return Restyled::event(e);
}

bool ComposerBox::eventFilter(QObject *watched, QEvent *e) {
    // The frame's rim shows where the keyboard is.
    if (watched == _field && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, e);
}

void ComposerBox::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    // Under the bevelled chrome the field sits in a sunken parchment well
    // on the chrome, its buttons beside it.
    if (brisomar::bevel::isBevelChrome(*tk) && _field) {
        const brisomar::DialupColors c = brisomar::DialupColors::of(*tk);
        const QRectF sunk = QRectF(_field->geometry()).adjusted(-6, -2, 6, 2).intersected(QRectF(contentsRect()));
        brisomar::bevel::paint(p, sunk, c, brisomar::BevelStyle::sunken, c.paper,
                               brisomar::bevel::ringOf(devicePixelRatioF()), 2);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The look's corners, never rounder than the frame's own.
    const double radius = std::min(backgrounds::lookCorner(*tk, QStringLiteral("1.375rem"), 1.0), box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, tk->color(QStringLiteral("app-paper-2")));
    const bool focused = _field && _field->hasFocus();
    // At rest the edge is a field's, which stands out of every ground it sits on.
    p.setPen(QPen(tk->color(focused ? QStringLiteral("app-accent") : QStringLiteral("brisomar-field-border")), focused ? 2 : 1));
    p.drawPath(path);
}

} // namespace quorvel::conversation
