#include "quorvel_screens/friends/people_parts.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/rounded_fill.h"

#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QResizeEvent>

#include <cmath>

namespace quorvel::people_parts {

QString t(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
QString tf(const char *text, const QString &name) {
    return brisomar::words::t(QString::fromUtf8(text), {{QStringLiteral("name"), name}});
}

// PillButton

PillButton::PillButton(QString label, std::function<void()> action, bool primary,
                       std::optional<stelvane::icons::LucideIcon> icon, double heightRem, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _label(std::move(label)), _primary(primary), _icon(std::move(icon)), _heightRem(heightRem) {
    // A pill keeps its own height in bars and rows that would stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _press = new brisomar::BrisomarPressable(this);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(_label);
    QPointer<PillButton> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        if (self->_way) {
            self->paintWay(p, r, s);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const bool pale = self->_primary && self->_paleOff && !self->_action;
        p.setOpacity(!self->_action && !pale ? 0.5 : self->pressFade());
        const double radius = r.height() / 2;
        const QColor ink = tk->color(pale ? QStringLiteral("app-paper-3") : QStringLiteral("app-ink"));
        const QColor paper = tk->color(pale ? QStringLiteral("app-ink-3") : QStringLiteral("app-paper"));
        if (self->_primary) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        QFont f = self->font();
        f.setPixelSize(int(std::lround(TextScaler::of(self).scale(tk->fontSize(QStringLiteral("sm"))))));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QColor on = self->_primary ? paper : ink;
        const QFontMetricsF fm(f);
        const double textW = fm.horizontalAdvance(self->_label);
        const double iconW = self->_icon ? 16 + 6 : 0;
        double x = r.center().x() - (textW + iconW) / 2;
        if (self->_icon) {
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(*self->_icon, on, 2, false, false,
                                                                     self->layoutDirection() == Qt::RightToLeft);
            p.save();
            p.translate(x, r.center().y() - 8);
            plan.painter.paint(p, QSizeF(16, 16));
            p.restore();
            x += iconW;
        }
        p.setPen(on);
        p.drawText(QRectF(x, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, self->_label);
        p.setOpacity(1);
        if (s.focused)
            brisomar::paintFocusRing(p, r, std::nullopt, 2, 2, brisomar::focusRingColorAt(self));
    });
    // A press fades the pill to 0.8 over 120 ms, a release brings it back.
    _fade = new stelvane::view::AnimationController(120, this);
    connect(_fade, &stelvane::view::AnimationController::valueChanged, this, [this] { _press->update(); });
    connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this](brisomar::PressState st) {
        const double to = st.pressed ? 0.8 : 1;
        if (to == _fadeTo)
            return;
        _fadeFrom = pressFade(); // a release halfway turns round from where it is
        _fadeTo = to;
        _fade->jumpTo(0);
        _fade->forward();
    });
    setAction(std::move(action));
}

double PillButton::pressFade() const {
    return _fade && _fade->isAnimating() ? _fadeFrom + (_fadeTo - _fadeFrom) * _fade->value() : _fadeTo;
}

void PillButton::setAction(std::function<void()> action) {
    _action = std::move(action);
    if (_action) {
        QPointer<PillButton> self(this);
        _press->setOnTap([self] {
            if (self && self->_action) {
                auto run = self->_action; // the action may rebuild what holds this button
                run();
            }
        });
    } else {
        _press->setOnTap({});
    }
    update();
}

void PillButton::setPaleWhenOff(bool pale) {
    _paleOff = pale;
    update();
}

void PillButton::setLabel(const QString &label) {
    _label = label;
    _press->setSemanticLabel(label);
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<PillButton *>(this));
    const double h = tk ? tk->lenOf(QString::number(_heightRem) + QStringLiteral("rem")) : 40;
    QFont f = font();
    if (tk)
        f.setPixelSize(int(std::lround(TextScaler::of(this).scale(tk->fontSize(QStringLiteral("sm"))))));
    f.setWeight(_way ? QFont::Medium : QFont::DemiBold);
    const double side = tk ? tk->space(3) : 12;
    const double w = QFontMetricsF(f).horizontalAdvance(_label) + (_icon ? (_way ? 21 : 22) : 0) + 2 * side;
    return {int(std::ceil(w)), int(std::lround(h))};
}

void PillButton::setWayLook(bool active) {
    _way = true;
    _active = active;
    _press->setSelected(active);
    updateGeometry();
    update();
}

std::pair<QColor, QColor> PillButton::wayInks(bool pressed) const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<PillButton *>(this));
    if (!tk)
        return {QColor(Qt::white), QColor(Qt::black)};
    if (kit::settings_kit::bevel(*tk)) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(*tk);
        return {d.chrome, d.onChrome};
    }
    return {tk->color((pressed || _active) ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper")),
            tk->color(QStringLiteral("app-ink"))};
}

void PillButton::paintWay(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const bool down = s.pressed || _active;
    const auto [fill, ink] = wayInks(s.pressed);
    const bool bevel = kit::settings_kit::bevel(*tk);
    if (!_action)
        p.setOpacity(0.5);
    if (bevel) {
        brisomar::bevel::paint(p, r, brisomar::DialupColors::of(*tk),
                               down ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised, fill,
                               brisomar::bevel::ringOf(devicePixelRatioF()), 2);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QFont f = font();
    f.setPixelSize(int(std::lround(TextScaler::of(this).scale(tk->fontSize(QStringLiteral("sm"))))));
    f.setWeight(QFont::Medium);
    const QFontMetricsF fm(f);
    const double textW = fm.horizontalAdvance(_label);
    const double iconW = _icon ? 15 + 6 : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF shift = bevel && down ? QPointF(1, 1) : QPointF();
    const double start = r.center().x() - (textW + iconW) / 2 + shift.x();
    const double iconX = rtl ? start + textW + 6 : start;
    const double textX = rtl ? start : start + iconW;
    if (_icon) {
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(*_icon, ink, 2, false, false, rtl);
        p.save();
        p.translate(iconX, r.center().y() - 7.5 + shift.y());
        plan.painter.paint(p, QSizeF(15, 15));
        p.restore();
    }
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(textX, r.top() + shift.y(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    p.setOpacity(1);
    if (s.focused)
        brisomar::paintFocusRing(p, r, bevel ? std::optional<double>(0) : std::nullopt, bevel ? -0.5 : 2, bevel ? 1 : 2,
                                 bevel ? ink : brisomar::focusRingColorAt(this));
}

void PillButton::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
}

void PillButton::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    QWidget::resizeEvent(e);
}

void PillButton::paintEvent(QPaintEvent *) {}

// FilterChip

FilterChip::FilterChip(QString label, std::function<void()> action, bool chosen,
                       std::optional<stelvane::icons::LucideIcon> icon, QWidget *mark, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _label(std::move(label)), _action(std::move(action)), _chosen(chosen),
      _icon(std::move(icon)), _mark(mark) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _press = new brisomar::BrisomarPressable(this);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(_label);
    _press->setSelected(chosen);
    QPointer<FilterChip> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (self)
            self->paintChip(p, r, s);
    });
    _press->setOnTap([self] {
        if (!self || !self->_action)
            return;
        auto run = self->_action; // choosing rebuilds the row that holds this chip
        run();
    });
    if (_mark) {
        _mark->setParent(this);
        _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        _mark->raise();
    }
    _move = new stelvane::view::AnimationController(kMoveMs, this);
    _move->jumpTo(1);
    connect(_move, &stelvane::view::AnimationController::valueChanged, this, [this] { _press->update(); });
    connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this](brisomar::PressState st) {
        const QColor to = fillFor(st.pressed || st.hovered);
        if (to == _to)
            return;
        _from = fillNow(); // turns round from where it is
        _to = to;
        _move->jumpTo(0);
        _move->forward();
    });
}

QColor FilterChip::fillFor(bool down) const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<FilterChip *>(this));
    if (!tk)
        return {};
    if (kit::settings_kit::bevel(*tk))
        return brisomar::DialupColors::of(*tk).chrome;
    if (_chosen)
        return tk->color(QStringLiteral("app-ink"));
    return tk->color(down ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2"));
}

QColor FilterChip::fillNow() const {
    if (!_to.isValid())
        return fillFor(false);
    if (!_from.isValid() || !_move->isAnimating())
        return _to;
    const double k = _move->value();
    const auto mix = [k](float a, float b) { return a + (b - a) * float(k); };
    return QColor::fromRgbF(mix(_from.redF(), _to.redF()), mix(_from.greenF(), _to.greenF()),
                            mix(_from.blueF(), _to.blueF()), mix(_from.alphaF(), _to.alphaF()));
}

namespace {

QFont chipFont(const QWidget *w, const brisomar::Tokens &tk, bool bevel, bool chosen) {
    QFont f = w->font();
    f.setPixelSize(int(std::lround(TextScaler::of(w).scale(tk.fontSize(QStringLiteral("sm"))))));
    f.setWeight(bevel ? (chosen ? QFont::Bold : QFont::Normal) : QFont::DemiBold);
    return f;
}

constexpr double kChipIcon = 15;
constexpr double kChipMark = 16;
constexpr double kChipGap = 6;

} // namespace

QSize FilterChip::sizeHint() const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<FilterChip *>(this));
    if (!tk)
        return {80, 32};
    const bool bevel = kit::settings_kit::bevel(*tk);
    const double lead = _mark ? kChipMark + kChipGap : _icon ? kChipIcon + kChipGap : 0;
    const double w = QFontMetricsF(chipFont(this, *tk, bevel, _chosen)).horizontalAdvance(_label) + lead + 2 * tk->space(3);
    return {int(std::ceil(w)), int(std::lround(tk->lenOf(QStringLiteral("2rem"))))};
}

QRectF FilterChip::markBox(const QRectF &r) const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<FilterChip *>(this));
    if (!tk)
        return {};
    const bool bevel = kit::settings_kit::bevel(*tk);
    const double textW = QFontMetricsF(chipFont(this, *tk, bevel, _chosen)).horizontalAdvance(_label);
    const double start = r.center().x() - (textW + kChipMark + kChipGap) / 2;
    const double x = layoutDirection() == Qt::RightToLeft ? start + textW + kChipGap : start;
    return {x, r.center().y() - kChipMark / 2, kChipMark, kChipMark};
}

void FilterChip::paintChip(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const bool bevel = kit::settings_kit::bevel(*tk);
    QColor ink;
    if (bevel) {
        const brisomar::DialupColors d = brisomar::DialupColors::of(*tk);
        ink = d.onChrome;
        brisomar::bevel::paint(p, r, d, _chosen ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised, d.chrome,
                               brisomar::bevel::ringOf(devicePixelRatioF()), 2);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fillNow());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        ink = tk->color(_chosen ? QStringLiteral("app-paper") : QStringLiteral("app-ink"));
    }
    const QFont f = chipFont(this, *tk, bevel, _chosen);
    const double textW = QFontMetricsF(f).horizontalAdvance(_label);
    const double lead = _mark ? kChipMark + kChipGap : _icon ? kChipIcon + kChipGap : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF shift = bevel && _chosen ? QPointF(1, 1) : QPointF();
    const double start = r.center().x() - (textW + lead) / 2 + shift.x();
    const double textX = rtl ? start : start + lead;
    if (_icon && !_mark) {
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(*_icon, ink, 2, false, false, rtl);
        p.save();
        p.translate(rtl ? start + textW + kChipGap : start, r.center().y() - kChipIcon / 2 + shift.y());
        plan.painter.paint(p, QSizeF(kChipIcon, kChipIcon));
        p.restore();
    }
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(textX, r.top() + shift.y(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    if (s.focused)
        brisomar::paintFocusRing(p, r, bevel ? std::optional<double>(0) : std::nullopt, bevel ? -0.5 : 2, bevel ? 1 : 2,
                                 bevel ? ink : brisomar::focusRingColorAt(this));
}

void FilterChip::applyTokens(const brisomar::Tokens &) {
    // A new look takes its fill at once.
    _to = fillFor(false);
    _from = _to;
    _move->jumpTo(1);
    updateGeometry();
    placeMark();
    _press->update();
}

void FilterChip::placeMark() {
    if (_mark)
        _mark->setGeometry(QRect(markBox(rect()).topLeft().toPoint(), QSize(int(kChipMark), int(kChipMark))));
}

void FilterChip::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    placeMark();
    QWidget::resizeEvent(e);
}

void FilterChip::changeEvent(QEvent *e) {
    kit::Restyled<QWidget>::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        placeMark();
}

// DrawerPage

namespace {

class DrawerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        kit::paintRoundedFill(this, QStringLiteral("app-paper-2"), QStringLiteral("xl"));
    }
};

double drawerEnv(const brisomar::Tokens &t, const char *name) {
    bool ok = false;
    const double v = QString(t.env().value(QString::fromLatin1(name))).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

QSize FittedScroll::sizeHint() const {
    QWidget *w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const int wide = viewport()->width() > 0 ? viewport()->width() : 400;
    const int high = w->hasHeightForWidth() ? w->heightForWidth(wide) : w->sizeHint().height();
    return {wide, high + 2 * frameWidth()};
}

void FittedScroll::resizeEvent(QResizeEvent *e) {
    QScrollArea::resizeEvent(e);
    // The rows' height at the new width.
    if (e->size().width() != e->oldSize().width())
        updateGeometry();
}

bool FittedScroll::eventFilter(QObject *watched, QEvent *e) {
    if (watched == widget() && e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, e);
}

DrawerPage::DrawerPage(QWidget *content, QWidget *parent) : kit::Restyled<QWidget>(parent), _content(content) {
    setFocusPolicy(Qt::StrongFocus);
    _card = new DrawerCard(this);
    _card->setObjectName(QStringLiteral("drawer-card"));
    auto *inside = new QVBoxLayout(_card);
    inside->setContentsMargins(16, 16, 16, 16);
    inside->addWidget(content);
    // The card follows its content as it grows and shrinks.
    _card->installEventFilter(this);
}

bool DrawerPage::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _card && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &DrawerPage::place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

stelvane::view::Route *DrawerPage::push(QWidget *context, DrawerPage *page, int inMs) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav) {
        delete page;
        return nullptr;
    }
    auto slide = stelvane::view::Transition::selfAnimated(inMs, 180);
    slide.outCurve = QEasingCurve(QEasingCurve::OutCubic);
    return nav->push(page, slide);
}

void DrawerPage::applyTokens(const brisomar::Tokens &tk) {
    const int s4 = int(std::lround(tk.space(4)));
    _card->layout()->setContentsMargins(s4, s4, s4, s4);
    place();
}

bool DrawerPage::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &DrawerPage::place, Qt::UniqueConnection);
    return handled;
}

void DrawerPage::resizeEvent(QResizeEvent *) { place(); }

void DrawerPage::setMostWidth(const QString &length) {
    _mostWidth = length;
    place();
}

void DrawerPage::place() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const double gap = tk->space(3);
    const double bottom = drawerEnv(*tk, "safe-area-inset-bottom") + gap;
    const double w = std::min<double>(width() - 2 * gap, tk->lenOf(_mostWidth));
    _card->layout()->activate();
    // As high as the content asks at the card's width (its rows' height
    // when nothing in it wraps), at least its least height.
    QLayout *inside = _card->layout();
    const int asked = inside->hasHeightForWidth() ? inside->totalHeightForWidth(int(w)) : inside->totalSizeHint().height();
    const int wanted = std::max(asked, inside->totalMinimumSize().height());
    const double h = std::min<double>(height() - bottom - gap, wanted);
    const auto *route = stelvane::view::Route::of(this);
    const double in = route ? route->progress() : 1;
    const double y = height() - bottom - h + (1 - in) * (h + bottom);
    _card->setGeometry(QRectF((width() - w) / 2, y, w, h).toRect());
    update();
}

void DrawerPage::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const auto *route = stelvane::view::Route::of(this);
    QPainter p(this);
    p.setOpacity(route ? route->progress() : 1);
    p.fillRect(rect(), kit::app_colors::sheetScrim(*tk));
}

void DrawerPage::dismiss() {
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
}

void DrawerPage::mousePressEvent(QMouseEvent *e) {
    if (!_card->geometry().contains(e->position().toPoint()))
        dismiss();
    e->accept();
}

void DrawerPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorvel::people_parts
