/*
 * Draws and drives a vertical gain fader and a square lettered button for the recording console.
 * Pointer, keyboard and assistive steps on the fader all end in report(), which stores the gain
 * and then calls the owner, while setGain() updates the fader without that call. Painting and hit
 * testing share one geometry, so the cap's centre lands where the pointer asked, apart from the
 * snap. A button's lit state is fixed when it is built, so showing a changed mix takes new
 * buttons.
 */
#include "quorvel_screens/recordings/console_controls.h"

#include "quorvel_screens/recordings/console_model.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {

namespace {

// The style hint gives a fixed-pitch fallback where no family has this name.
QFont monoBold(int px) {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}

// The ring a Tab stop shows while the keyboard brought focus to it.
void focusRing(QPainter &p, const QRectF &r, double radius) {
    // The 1 px inset keeps the whole 2 px stroke inside the widget, where it is not clipped.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::primary(), 2));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace

MixFader::MixFader(double gain, std::function<void(double)> onChange, QString label, QColor colour, QWidget *parent)
    : QWidget(parent), _gain(gain), _onChange(std::move(onChange)), _label(std::move(label)), _colour(std::move(colour)) {
    setFixedWidth(30);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_label);
    brisomar::installAccessibleFactory();
    describe();
}

brisomar::AccessibleFacts MixFader::accessibleFacts() const {
    brisomar::AccessibleFacts f;
    f.role = QAccessible::Slider;
    f.name = _label;
    f.focusable = true;
    f.focused = hasFocus();
    f.value = _gain;
    f.minimum = 0;
    f.maximum = 2;
    // A gain of 0 has no finite decibel value, so it is worded as "off".
    f.valueText = _gain <= 0 ? QStringLiteral("off") : gainWords(_gain) + QStringLiteral(" decibels");
    // Assistive tools may keep these callbacks longer than the widget lives, so they check a
    // QPointer. The cast is needed because this method is const and nudging is not.
    QPointer<MixFader> self(const_cast<MixFader *>(this));
    f.increase = [self] {
        if (self)
            self->nudge(0.04);
    };
    f.decrease = [self] {
        if (self)
            self->nudge(-0.04);
    };
    return f;
}

// Steps are taken in cap position rather than gain, so a key press moves the cap equally far
// anywhere on the scale. From place 0.98 a step up stops at 1.
void MixFader::nudge(double step) {
    // Nudges have no snap at 0 dB.
    report(gainAt(std::clamp(placeOf(_gain) + step, 0.0, 1.0)));
}

void MixFader::setGain(double gain) {
    _gain = gain;
    describe();
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, _gain);
        QAccessible::updateAccessibility(&changed);
    }
}

// Half the 22 px cap is kept free at both ends: a height of 160 leaves 138. The minimum of 1
// protects the division in gainAtY() when the widget is very short.
double MixFader::travel() const { return std::max(1.0, double(height()) - 22); }

double MixFader::gainAtY(double y) const {
    // Inverts the cap's placement. At height 160, y = 80 gives 1 − 69 / 138 = 0.5, and a pointer
    // dragged past either end is clamped.
    const double place = std::clamp(1 - (y - 11) / travel(), 0.0, 1.0);
    // Place 0.75 is the 0 dB mark. The window is 0.025 of the travel to either side, about 3.5 px
    // at height 160, and returns exactly 1.
    if (std::abs(place - 0.75) < 0.025)
        return 1;
    return gainAt(place);
}

// The gain is stored before the callback runs, so an owner that reads gain() from it sees the new
// value.
void MixFader::report(double gain) {
    setGain(gain);
    if (_onChange)
        _onChange(gain);
}

void MixFader::describe() {
    setAccessibleDescription(_gain <= 0 ? QStringLiteral("off") : gainWords(_gain) + QStringLiteral(" decibels"));
}

void MixFader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = travel();
    const double mid = width() / 2.0;
    p.setPen(QPen(Palette::rule(), 1));
    p.setBrush(Palette::bar());
    p.drawRoundedRect(QRectF(mid - 2, 11, 4, std::max(0.0, height() - 22.0)), 2, 2);
    // The 0 dB tick lies at 1 − 0.75 = 0.25 of the travel, plus the 11 px inset. The extra half
    // pixel centres the 1 px line. It must move together with the snap in gainAtY().
    p.fillRect(QRectF(mid - 9, 0.25 * t + 11 - 0.5, 18, 1), Palette::tick());
    // This is the cap's upper edge. Its centre is 11 px lower, which matches the inset used in
    // gainAtY().
    const double top = t * (1 - placeOf(_gain));
    const QRectF cap(mid - 13, top, 26, 22);
    // Stacks three translucent shapes into a shadow, largest first. At i = 3 it reaches 2 px past
    // the sides and 3 px below; at i = 1 it is the cap's own size, moved down 1 px.
    for (int i = 3; i > 0; --i) {
        QColor shade(0, 0, 0, 22 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(cap.adjusted(-i + 1, -i + 2, i - 1, i), 5 + i, 5 + i);
    }
    p.setPen(QPen(QColor(0x55, 0x55, 0x5e), 1));
    p.setBrush(QColor(0x3a, 0x3a, 0x41));
    p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillRect(QRectF(mid - 8, top + 10, 16, 2), _colour);
    if (ringShown())
        focusRing(p, QRectF(rect()), 6);
}

void MixFader::focusInEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusInEvent(e);
    update();
}

void MixFader::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusOutEvent(e);
    update();
}

void MixFader::mousePressEvent(QMouseEvent *e) {
    // Set before reporting, so held() is already true when the callback runs. The cap then jumps
    // to the pointer without keeping a grab offset.
    _held = true;
    report(gainAtY(e->position().y()));
}

void MixFader::mouseReleaseEvent(QMouseEvent *) { _held = false; }

void MixFader::mouseMoveEvent(QMouseEvent *e) {
    // A move event names no single button, so the buttons held down are tested instead.
    if (e->buttons() & Qt::LeftButton)
        report(gainAtY(e->position().y()));
}

// Returns to 0 dB. The first click of the pair has already reported the gain under the pointer, so
// the owner hears that value before this one.
void MixFader::mouseDoubleClickEvent(QMouseEvent *) { report(1); }

void MixFader::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        nudge(e->key() == Qt::Key_Up ? 0.04 : -0.04);
        return;
    }
    // Other keys go to the base class, which lets the parent have them.
    QWidget::keyPressEvent(e);
}

StripButton::StripButton(QString letter, QString hint, bool on, QColor colour, std::function<void()> onPress, int side,
                         QWidget *parent)
    : QAbstractButton(parent), _on(on), _colour(std::move(colour)), _side(side) {
    setText(letter);
    setToolTip(hint);
    setAccessibleName(hint);
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    // Hover repaints the button as the pointer enters and leaves, which the lit look in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setCheckable(false);
    brisomar::setHapticMark(this, brisomar::HapticKind::light); // a touch on it is felt
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
}

void StripButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool lit = isDown() || underMouse();
    p.setPen(QPen(_on ? _colour : Palette::rule(), 1));
    // Being on wins over hover and press, so a lit button does not change its fill under the
    // pointer.
    p.setBrush(_on ? _colour : lit ? Palette::header() : Palette::bar());
    p.drawRoundedRect(r, 5, 5);
    // The scale is read at each paint, so a new text size shows at the next one. A scale of 1.25
    // gives 12.5, rounded to 13 px.
    p.setFont(monoBold(int(std::lround(10 * stelvane::view::textScaleAt(this)))));
    p.setPen(_on ? Palette::ground() : Palette::secondary());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (ringShown())
        focusRing(p, QRectF(rect()), 5);
}

void StripButton::focusInEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusInEvent(e);
}

void StripButton::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusOutEvent(e);
}

// Both buttons are created without a parent, so the caller has to place them in a layout or own
// them. The desk must outlive them, because their handlers keep a plain pointer to it.
std::pair<StripButton *, StripButton *> muteAndSolo(stelvane::voice::record::RecordingDesk &desk,
                                                    const stelvane::voice::record::DeskTrack &track, int side,
                                                    const QString &prefix) {
    stelvane::voice::record::RecordingDesk *d = &desk;
    const QString key = track.key;
    // The handlers capture these values, so a press asks for the opposite of the state at build
    // time: a pair built while unmuted sends "mute" until it is rebuilt.
    const bool muted = desk.mix().muted(key), soloed = desk.mix().soloed(key);
    const QString inMix = track.name + QStringLiteral(" in the mix");
    auto *m = new StripButton(QStringLiteral("M"), (muted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + inMix, muted,
                              Palette::orange(), [d, key, muted] { d->setMuted(key, !muted); }, side);
    m->setObjectName(prefix + QStringLiteral("mute-") + key);
    auto *s = new StripButton(QStringLiteral("S"),
                              soloed ? QStringLiteral("Stop soloing ") + track.name : QStringLiteral("Solo ") + inMix, soloed,
                              Palette::yellow(), [d, key, soloed] { d->setSolo(key, !soloed); }, side);
    s->setObjectName(prefix + QStringLiteral("solo-") + key);
    return {m, s};
}

} // namespace quorvel::recordings::console
