#include "quorvel_screens/kit/volume_slider.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/focus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quorvel {

VolumeSlider::VolumeSlider(double value, std::function<void(double)> onChanged, QString label, double max, QWidget *parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged)), _max(max)
{
    setAccessibleName(label);
    setAccessibleDescription(percent(value));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VolumeSlider::setValue(double value)
{
    _value = value;
    setAccessibleDescription(percent(value));
    update();
}

double VolumeSlider::gainAt(double position, double width, double max)
{
    const double f = width > 0 ? std::clamp(position / width, 0.0, 1.0) : 0.0;
    double gain = f * max;
    if (std::abs(gain - 1.0) < 0.04)
        gain = 1.0;
    return gain;
}

double VolumeSlider::stepped(double value, double by, double max) { return std::clamp(value + by, 0.0, max); }

QString VolumeSlider::percent(double gain) { return QString::number(std::lround(gain * 100)) + QLatin1Char('%'); }

QSize VolumeSlider::sizeHint() const { return QSize(200, 32); }

void VolumeSlider::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = width();
    const double fraction = _max > 0 ? std::clamp(_value / _max, 0.0, 1.0) : 0.0;
    const double mid = height() / 2.0;
    const auto fromStart = [&](double x, double length) { return rtl ? w - x - length : x; };
    p.setPen(Qt::NoPen);
    p.setBrush(tokens->color(QStringLiteral("app-paper-3")));
    p.drawRoundedRect(QRectF(0, mid - 3, w, 6), 3, 3);
    p.setBrush(tokens->color(QStringLiteral("app-accent")));
    p.drawRoundedRect(QRectF(fromStart(0, fraction * w), mid - 3, fraction * w, 6), 3, 3);
    p.setBrush(tokens->color(QStringLiteral("app-ink-4")));
    p.drawRect(QRectF(fromStart(w / 2 - 1, 2), mid - 6, 2, 12));
    const double thumb = std::clamp(fraction * w - 11, 0.0, std::max(0.0, w - 22));
    const QRectF knob(fromStart(thumb, 22), mid - 11, 22, 22);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(knob.translated(0, 1));
    p.setBrush(tokens->color(QStringLiteral("app-paper")));
    p.setPen(QPen(tokens->color(QStringLiteral("app-accent")), 2));
    p.drawEllipse(knob.adjusted(1, 1, -1, -1));
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
        p.drawEllipse(knob.adjusted(-3, -3, 3, 3));
    }
}

void VolumeSlider::take(double x)
{
    const double fromStart = layoutDirection() == Qt::RightToLeft ? width() - x : x;
    tell(gainAt(fromStart, width(), _max));
}

void VolumeSlider::tell(double gain)
{
    setValue(gain);
    if (_onChanged)
        _onChanged(gain);
}

void VolumeSlider::mousePressEvent(QMouseEvent *event) { take(event->position().x()); }

void VolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        take(event->position().x());
}

void VolumeSlider::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Right: tell(stepped(_value, rtl ? -0.1 : 0.1, _max)); return;
    case Qt::Key_Left: tell(stepped(_value, rtl ? 0.1 : -0.1, _max)); return;
    case Qt::Key_Up: tell(stepped(_value, 0.1, _max)); return;
    case Qt::Key_Down: tell(stepped(_value, -0.1, _max)); return;
    default: QWidget::keyPressEvent(event);
    }
}

void VolumeSlider::focusInEvent(QFocusEvent *event)
{
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *event);
    update();
}

void VolumeSlider::focusOutEvent(QFocusEvent *event)
{
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *event);
    update();
}

} // namespace quorvel
