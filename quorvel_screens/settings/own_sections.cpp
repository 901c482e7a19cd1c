/*
 * Builds the app's own entries for the settings list and the widgets that their panes show.
 * ownSections() gathers the sections group by group; the ones made here carry callbacks that are
 * handed the SettingsModel when a summary or pane is wanted, so making them reads nothing from the
 * services. The security shield, the check rows and the method's footnote follow the services
 * through their changed() signals. Handlers hold guarded pointers to the services, so a tap that
 * comes after one has gone changes nothing.
 */
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_screens/settings/own_sections.h"

#include "quorvel_screens/settings/hide_from_relay.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/settings/vpn_page.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_screens/settings/effects_pane.h"
#include "quorvel_screens/settings/links.h"
#include "quorvel_screens/settings/shortcuts.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/updates/whats_new.h"

#include <QAccessibleWidget>
#include <mutex>
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/looks/bubble_swatches.h"
#include "quorvel_screens/looks/look_actions.h"
#include "quorvel_screens/looks/look_picker.h"
#include "quorvel_screens/looks/textures_section.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "stelvane_view/semantics.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/scope.h"
#include "stelvane_icons/src/icon_data.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <utility>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::settings_screens {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

// The literal is read as UTF-8, which keeps signs such as the › in a menu path whole, and then
// looked up in the words table.
QString tr(const char *english) { return t(QString::fromUtf8(english)); }

QWidget *named(QWidget *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

void drawIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

class IconView : public QWidget {
public:
    IconView(stelvane::icons::LucideIcon icon, std::function<QColor(const brisomar::Tokens &)> ink, double size)
        : _icon(std::move(icon)), _ink(std::move(ink)), _size(size) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Hides the drawing but not the widget, so the icon keeps its room in the row and the text
    // beside it doesn't shift when a mark comes or goes.
    void setShown(bool shown) {
        _shown = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk || !_shown)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawIcon(p, _icon, _ink(*tk), QRectF(0, 0, _size, _size));
    }

private:
    stelvane::icons::LucideIcon _icon;
    std::function<QColor(const brisomar::Tokens &)> _ink;
    double _size;
    bool _shown = true;
};

} // namespace

// ---- text size slider

namespace {
QAccessibleInterface *textSizeAccessible(const QString &, QObject *object);
} // namespace

TextSizeSlider::TextSizeSlider(int percent, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), _percent(percent), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("text-size-slider"));
    setFixedHeight(32);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A factory serves the whole process, not one slider, so it is installed when the first slider
    // is made and not again.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(textSizeAccessible); });
}

namespace {
// A drag held on a slider that was built again under it.
bool &dragHandedOver() {
    // Set by the destructor of the slider that was being dragged and cleared by the next slider
    // shown, which then carries on with the drag.
    static bool handed = false;
    return handed;
}
} // namespace

TextSizeSlider::~TextSizeSlider() {
    // A drag counts as held only while the left button is still down, so a slider that goes after
    // the release hands nothing over.
    if (_dragging && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        dragHandedOver() = true;
}

bool TextSizeSlider::event(QEvent *e) {
    // The event type is tested first so that other events leave the flag alone. exchange then
    // clears it whatever comes next, so a handover is used up by the first slider shown, even when
    // the button has been let go by then. With the button still down that slider takes the mouse:
    // the press went to the old widget, and without the grab the moves that follow wouldn't reach
    // this one.
    if (e->type() == QEvent::Show && std::exchange(dragHandedOver(), false) &&
        (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        _dragging = true;
        grabMouse();
    }
    return QWidget::event(e);
}

// Sets the value shown without calling the handler, so a change that comes from the state isn't
// reported back to it.
void TextSizeSlider::setPercent(int percent) {
    _percent = percent;
    update();
}

// The step starts from the value shown and goes out through the handler; _percent itself isn't
// changed here.
void TextSizeSlider::stepBy(int delta) { report(AppState::textStep(_percent + delta)); }

namespace {

// The slider as one node: its value as a percentage, and a step either way
// that goes through the change handler like a tap.
class TextSizeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TextSizeAccessible(TextSizeSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    TextSizeSlider *slider() const { return static_cast<TextSizeSlider *>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return t(QStringLiteral("Text size"));
        if (kind == QAccessible::Value)
            return QString::number(slider()->percent()) + u'%';
        return QAccessibleWidget::text(kind);
    }
    // The class has two bases, so the value interface lies at another address than the accessible
    // one. The cast to it has to be made before the pointer becomes void*, or the caller would
    // read the wrong table. The parameter t hides the t() for words in this method.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return slider()->percent(); }
    void setCurrentValue(const QVariant &) override {}
    // These limits and the step are the slider's own: 80 to 150 is the range percentAt and
    // thumbStart work with, and 5 is what an arrow key moves it. A change of range has to be made
    // in those places too.
    QVariant maximumValue() const override { return 150; }
    QVariant minimumValue() const override { return 80; }
    QVariant minimumStepSize() const override { return 5; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Goes through stepBy, so a step asked for by a screen reader reaches the handler like a key
    // press. At 100, an increase sends 105 to textStep.
    void doAction(const QString &name) override {
        if (name == increaseAction())
            slider()->stepBy(5);
        else if (name == decreaseAction())
            slider()->stepBy(-5);
    }
};

QAccessibleInterface *textSizeAccessible(const QString &, QObject *object) {
    if (auto *slider = qobject_cast<TextSizeSlider *>(object))
        return new TextSizeAccessible(slider);
    return nullptr;
}

} // namespace

// Turns a place on the track into a percentage. The share is held between 0 and 1, so a drag
// beyond either end counts as 80 or 150, and a track without width counts as 80. Halfway along,
// 0.5 × 70 + 80 is 115. The result goes through textStep before it is returned.
int TextSizeSlider::percentAt(double x, double width) {
    const double share = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0;
    return AppState::textStep(share * 70 + 80);
}

// The near edge of the 22 pixel thumb, measured from the start side. On a 300 pixel track 100%
// lies at 20/70 × 300 = 85.7, so the thumb starts at 74.7. At 80% the result would be -11 and is
// held at 0; at 150% 289 is held at 278, which keeps the thumb inside. The max() keeps the upper
// bound from falling below the lower one on a track narrower than the thumb, which std::clamp
// doesn't allow.
double TextSizeSlider::thumbStart(int percent, double width) {
    const double f = std::clamp((percent - 80) / 70.0, 0.0, 1.0);
    return std::clamp(f * width - 11, 0.0, std::max(0.0, width - 22));
}

// The mark for 100%, 20 of the range's 70 points in and 2 pixels wide, hence the 1 taken off: on
// 300 pixels it starts at 84.7 and is centred on 85.7, where the thumb's centre is at 100%.
double TextSizeSlider::markStart(double width) { return 20.0 / 70.0 * width - 1; }

void TextSizeSlider::report(int percent) {
    if (_onChanged)
        _onChanged(percent);
}

void TextSizeSlider::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = width();
    const double mid = height() / 2.0;
    // Places measured from the start side.
    auto box = [&](double start, double top, double bw, double bh) {
        // Counted from the right in a right-to-left layout: on 300 pixels a 22 wide box that
        // starts at 10 is drawn at 300 - 10 - 22 = 268.
        return QRectF(rtl ? w - start - bw : start, top, bw, bh);
    };
    const double f = std::clamp((_percent - 80) / 70.0, 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(tk->color(QStringLiteral("app-paper-3")));
    p.drawRoundedRect(box(0, mid - 3, w, 6), 3, 3);
    p.setBrush(tk->color(QStringLiteral("app-accent")));
    if (f > 0)
        p.drawRoundedRect(box(0, mid - 3, f * w, 6), 3, 3);
    p.fillRect(box(markStart(w), mid - 6, 2, 12), tk->color(QStringLiteral("app-ink-4")));
    const QRectF thumb = box(thumbStart(_percent, w), mid - 11, 22, 22);
    // The shadow: 0 1px 4px rgba(0,0,0,0.2), drawn as soft rings.
    for (int i = 4; i >= 1; --i) {
        // Four rings lie over one another, each with a quarter of the shadow's strength: int(0.2 ×
        // 255 / 4) is 12. The widest reaches 2 pixels past the thumb and the narrowest half a
        // pixel, so the shade is darkest at the thumb and fades outwards.
        p.setBrush(QColor(0, 0, 0, int(0.2 * 255 / 4)));
        p.drawEllipse(thumb.translated(0, 1).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0));
    }
    p.setBrush(tk->color(QStringLiteral("app-paper")));
    p.setPen(QPen(tk->color(QStringLiteral("app-accent")), 2));
    // The outline is 2 pixels wide and drawn half to each side of its path, so the circle is drawn
    // 1 pixel smaller all round to keep within the thumb.
    p.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    if (_ring && hasFocus())
        brisomar::paintFocusRing(p, thumb, std::nullopt, 2, 2, brisomar::focusRingColorAt(this));
}

void TextSizeSlider::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    _ring = stelvane::view::keyboardFocusAfter(_ring, *e);
    update();
}

void TextSizeSlider::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    _ring = stelvane::view::keyboardFocusAfter(_ring, *e);
    update();
}

// A press anywhere on the track jumps to that place, and mouseMoveEvent sends held moves through
// here too, so a drag is a row of presses. In a right-to-left layout the place is counted from the
// right edge: on 300 pixels, x 60 counts as 240, which matches where paintEvent draws the thumb.
void TextSizeSlider::mousePressEvent(QMouseEvent *e) {
    _dragging = e->buttons() & Qt::LeftButton;
    const double x = layoutDirection() == Qt::RightToLeft ? width() - e->position().x() : e->position().x();
    // Kept last: the change can lead to the page being built again, so nothing of the slider is
    // used after it.
    report(percentAt(x, width()));
}

void TextSizeSlider::mouseMoveEvent(QMouseEvent *e) {
    if (e->buttons() & Qt::LeftButton)
        mousePressEvent(e);
}

void TextSizeSlider::mouseReleaseEvent(QMouseEvent *e) {
    // A slider that took over a drag in event() holds the mouse, which has to be given back or
    // other widgets would get no mouse events.
    if (_dragging && QWidget::mouseGrabber() == this)
        releaseMouse();
    _dragging = false;
    QWidget::mouseReleaseEvent(e);
}

// Up and the arrow that points to the track's end go 5 up, Down and the other arrow 5 down; left
// and right swap in a right-to-left layout, as the track does. At 100, Up sends 105 to textStep.
void TextSizeSlider::keyPressEvent(QKeyEvent *e) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (e->key() == Qt::Key_Up || e->key() == (rtl ? Qt::Key_Left : Qt::Key_Right))
        step = 5;
    else if (e->key() == Qt::Key_Down || e->key() == (rtl ? Qt::Key_Right : Qt::Key_Left))
        step = -5;
    if (!step)
        return QWidget::keyPressEvent(e);
    report(AppState::textStep(_percent + step));
}

// ---- protections

QString toString(ProtectionState state) {
    switch (state) {
    case ProtectionState::on: return QStringLiteral("ProtectionState.on");
    case ProtectionState::off: return QStringLiteral("ProtectionState.off");
    case ProtectionState::coming: return QStringLiteral("ProtectionState.coming");
    }
    return {};
}

// Copies what the protections depend on into plain values, so protections() can be worked out
// without any service. A missing net or tunnel leaves its fields at what Facts starts with; a
// missing lock counts as not set.
security_page::Facts security_page::factsOf(const Net *net, const Tunnel *tunnel, const AppLock *lock) {
    Facts f;
    if (net) {
        f.postQuantum = net->postQuantum();
        f.helpersOnly = net->helpersOnly();
    }
    if (tunnel) {
        f.tunnelOff = tunnel->way() == TunnelWay::off;
        f.tunnelReady = tunnel->ready();
        f.tunnelTrouble = tunnel->trouble().has_value();
    }
    f.lockSet = lock && lock->lockRecord().has_value();
    return f;
}

// The order here is the order of the pills, and the length of the list is the total in the count
// line. A tunnel that is chosen but not ready makes "Hidden from relay" coming, which isn't
// counted as on. A tunnel that is ready but in trouble doesn't count towards "IP masked", though
// the helpers setting alone does.
QList<Protection> security_page::protections(const Facts &f) {
    auto on = [](bool yes) { return yes ? ProtectionState::on : ProtectionState::off; };
    return {
        {lucide::atom, QStringLiteral("Post-quantum"), on(f.postQuantum)},
        {lucide::eyeOff, QStringLiteral("IP masked"), on(f.helpersOnly || (f.tunnelReady && !f.tunnelTrouble))},
        {lucide::hatGlasses, QStringLiteral("Hidden from relay"),
         f.tunnelReady ? ProtectionState::on : f.tunnelOff ? ProtectionState::off : ProtectionState::coming},
        {lucide::lockKeyhole, QStringLiteral("App lock"), on(f.lockSet)},
    };
}

namespace {

// One protection as a rounded pill.
class ProtectionPill : public kit::Restyled<QWidget> {
public:
    explicit ProtectionPill(const Protection &p) : _p(p) {
        // The name is made from the English label, not the translated one: "Hidden from relay"
        // gives protection-hidden-from-relay in any language.
        setObjectName(QStringLiteral("protection-") + p.label.toLower().replace(u' ', u'-'));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        // coming gets a spinner in place of its icon, so the pill shows that the protection is on
        // its way without looking like one that is on.
        if (p.state == ProtectionState::coming) {
            _lead = new kit::QuorvelSpinner(14);
            _lead->setObjectName(QStringLiteral("protection-spinner"));
        } else {
            const bool on = p.state == ProtectionState::on;
            _lead = new IconView(p.icon, [on](const brisomar::Tokens &tk) {
                return on ? kit::settings_kit::settingsHue(tk) : tk.color(QStringLiteral("app-ink-3"));
            }, 14);
        }
        row->addWidget(_lead);
        _label = new QLabel(t(p.label));
        _label->setTextFormat(Qt::PlainText);
        row->addWidget(_label);
    }
    const Protection &protection() const { return _p; }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        static_cast<QHBoxLayout *>(layout())->setSpacing(int(tk.space(1)));
        const QColor ink =
            tk.color(_p.state == ProtectionState::on ? QStringLiteral("app-ink") : QStringLiteral("app-ink-3"));
        kit::inkLabel(_label,
                      kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink, std::nullopt, false, 0,
                                    QStringLiteral("medium")),
                      ink);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_p.state == ProtectionState::on ? kit::settings_kit::settingsHueWash(*tk)
                                                   : tk->color(QStringLiteral("app-paper-3")));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    Protection _p;
    QWidget *_lead;
    QLabel *_label;
};

// The shield at the top of the security page. rebuild sets allOn and asks for a repaint; the
// circle doesn't watch anything itself.
class ShieldCircle : public QWidget {
public:
    bool allOn = false;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = tk->lenOf(QStringLiteral("0.15rem"));
        QColor hue = kit::settings_kit::settingsHue(*tk);
        QColor rim = hue;
        // The hue stays the same either way; a full set of protections shows through a stronger
        // rim, 0.9 against 0.35, and the checked shield.
        rim.setAlphaF(allOn ? 0.9 : 0.35);
        p.setPen(QPen(rim, border));
        p.setBrush(kit::settings_kit::settingsHueWash(*tk));
        p.drawEllipse(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
        const double side = width() / 2.0;
        drawIcon(p, allOn ? lucide::shieldCheck : lucide::shield, hue,
                 QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }
};

// A row that wraps its children onto more lines, centred.
class CentredWrap : public QWidget {
public:
    QList<QWidget *> items;
    int gap = 8;
    // Lays the items out line by line. j runs ahead to find how many fit, then the line is centred
    // and its items placed. With a width of 200, a gap of 8 and items 90, 80 and 60 wide, the
    // first two take 178 and start at 11; the third would need 246, so it goes alone to the next
    // line and starts at 70. The height that comes out becomes the minimum, which is how the
    // layout around it learns of the extra lines.
    void place() {
        const int w = width();
        int y = 0;
        int i = 0;
        while (i < items.size()) {
            int lineW = 0, lineH = 0, j = i;
            while (j < items.size()) {
                const QSize s = items[j]->sizeHint();
                const int add = (j > i ? gap : 0) + s.width();
                // j > i lets the first item of a line in whatever its width, so the loop moves on
                // by at least one item. Without it an item wider than the line would never be
                // placed and the outer loop wouldn't end.
                if (j > i && lineW + add > w)
                    break;
                lineW += add;
                lineH = std::max(lineH, s.height());
                ++j;
            }
            int x = std::max(0, (w - lineW) / 2);
            for (int k = i; k < j; ++k) {
                const QSize s = items[k]->sizeHint();
                // An item wider than the row is cut to it, while x still moves on by its full size
                // hint; such an item is alone on its line, so nothing follows.
                QRect g(x, y, std::min(s.width(), w), s.height());
                // right() of a QRect is the last pixel inside it, hence the extra 1. On a width of
                // 200 the item at 11 that is 90 wide moves to 200 - 100 - 1 = 99, and the 80 wide
                // one at 109 moves to 11.
                if (layoutDirection() == Qt::RightToLeft)
                    g.moveLeft(w - g.right() - 1);
                items[k]->setGeometry(g);
                x += s.width() + gap;
            }
            y += lineH + gap;
            i = j;
        }
        // The loop adds a gap after the last line too, which is taken off here; with no items y is
        // 0 and the max() keeps the height from going negative.
        const int h = std::max(0, y - gap);
        // Set only on a change: setting a minimum height makes the layouts run again, which would
        // come back here.
        if (minimumHeight() != h)
            setMinimumHeight(h);
    }
    QSize sizeHint() const override { return {200, minimumHeight()}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // A pill that changes its size, as it can when it is styled, leads to a layout request for
        // its parent. No layout manages the items, so placing them again falls to this widget.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            place();
        return QWidget::event(e);
    }
};

} // namespace

// read gives the protections afresh at each rebuild, so the shield keeps no copy of the services'
// state. changed names the objects to watch; they come as plain QObjects, which is why the signal
// is connected by name, and each has to have a changed() without arguments. Null ones are passed
// over.
SecurityShield::SecurityShield(Read read, QList<QObject *> changed, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _read(std::move(read)) {
    setObjectName(QStringLiteral("security-shield"));
    // Redrawn whenever the network, the tunnel or the app lock notifies.
    for (QObject *o : changed)
        if (o)
            connect(o, SIGNAL(changed()), this, SLOT(rebuild()));
    auto *col = new QVBoxLayout(this);
    _circle = new ShieldCircle;
    col->addWidget(_circle, 0, Qt::AlignHCenter);
    _title = new QLabel;
    _title->setAlignment(Qt::AlignCenter);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    col->addWidget(_title);
    _count = new QLabel;
    _count->setObjectName(QStringLiteral("security-count"));
    _count->setAlignment(Qt::AlignCenter);
    _count->setTextFormat(Qt::PlainText);
    col->addWidget(_count);
    auto *wrap = new CentredWrap;
    wrap->setObjectName(QStringLiteral("security-pills"));
    _pills = wrap;
    col->addWidget(wrap);
    rebuild();
}

// The pattern is translated before the numbers go in, so a translation may put them in another
// order.
QString SecurityShield::countLine() const {
    return t(QStringLiteral("{n} of {total} protections on"))
        .replace(QStringLiteral("{n}"), QString::number(_on))
        .replace(QStringLiteral("{total}"), QString::number(_total));
}

// Reads the protections again and renews the counts, the circle, the texts and the pills. The
// counts are set before countLine() is called, since that reads _on and _total.
void SecurityShield::rebuild() {
    const QList<Protection> list = _read ? _read() : QList<Protection>{};
    _total = int(list.size());
    _on = int(std::count_if(list.begin(), list.end(), [](const Protection &p) { return p.state == ProtectionState::on; }));
    _allOn = _on == _total;
    static_cast<ShieldCircle *>(_circle)->allOn = _allOn;
    _circle->update();
    _title->setText(t(QStringLiteral("End-to-end encrypted")));
    _count->setText(countLine());
    auto *wrap = static_cast<CentredWrap *>(_pills);
    // The old pills are deleted when control is back in the event loop; clearing the list now
    // keeps place() from laying them out among the new ones.
    for (QWidget *w : std::as_const(wrap->items))
        w->deleteLater();
    wrap->items.clear();
    for (const Protection &p : list) {
        auto *pill = new ProtectionPill(p);
        pill->setParent(wrap);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        pill->show();
        wrap->items << pill;
    }
    wrap->place();
    // One node for assistive technology: its inner texts aren't read apart.
    stelvane::view::setSemantics(
        *this, {t(QStringLiteral("End-to-end encrypted")) + QStringLiteral(". ") + countLine(), QAccessible::NoRole, {}, false, true});
}

void SecurityShield::applyTokens(const brisomar::Tokens &tk) {
    const int side = int(std::lround(tk.lenOf(QStringLiteral("4.5rem"))));
    _circle->setFixedSize(side, side);
    auto *col = static_cast<QVBoxLayout *>(layout());
    col->setContentsMargins(int(tk.space(4)), int(tk.space(5)), int(tk.space(4)), int(tk.space(5)));
    col->setSpacing(0);
    const QColor ink = tk.color(QStringLiteral("app-ink"));
    kit::inkLabel(_title,
                  kit::pageText(tk, tk.fontSize(QStringLiteral("xl")), ink, std::nullopt, false, 0,
                                QStringLiteral("semibold")),
                  ink);
    _title->setContentsMargins(0, int(tk.space(3)), 0, 0);
    const QColor ink2 = tk.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_count, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink2), ink2);
    _count->setContentsMargins(0, int(std::lround(tk.lenOf(QStringLiteral("0.2rem")))), 0,
                               int(tk.space(4)));
    static_cast<CentredWrap *>(_pills)->gap = int(tk.space(2));
}

bool SecurityShield::event(QEvent *e) {
    // The card is painted before the base class handles the event, so whatever that draws lies
    // over it. Without a theme there is no card, but the event still goes on.
    if (e->type() == QEvent::Paint) {
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-2")));
            const double r = tk->radius(QStringLiteral("lg"));
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
    }
    return Restyled::event(e);
}

// ---- encryption method

QString post_quantum::footnoteOf(bool postQuantum, bool elsewhere) {
    // Another device's setting wins over Standard on this one, so the note explains why
    // Post-quantum stays in use though Standard is marked. In the other three cases the general
    // note stands.
    if (!postQuantum && elsewhere)
        return tr("Another of your devices is set to Post-quantum, so this one uses it too. Set that device to "
                  "Standard as well to stop.");
    return tr("Post-quantum is the default. Messages between you and a friend use it if either of you has it, so "
              "Standard saves data only with friends who chose Standard too. One of your devices on Post-quantum "
              "covers all of them.");
}

namespace {

// A choice with a check mark at its end while it is the one in use; the
// mark follows the source's changed().
class CheckRow : public kit::Restyled<QWidget>, public kit::PaneRow {
public:
    // The row doesn't mark itself on a tap: choose changes the setting, and the mark follows from
    // marked once source signals. key names the row, and with -press and -mark added its parts.
    CheckRow(QObject *source, std::function<bool()> marked, std::function<void()> choose, const QString &title,
             const QString &key)
        : _marked(std::move(marked)), _choose(std::move(choose)) {
        setObjectName(key);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(key + QStringLiteral("-press"));
        _press->setSemanticLabel(t(title));
        QPointer<CheckRow> self = this;
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!tk)
                return;
            if (s.pressed)
                p.fillRect(r, tk->color(QStringLiteral("app-paper-3")));
            else if (s.hovered)
                p.fillRect(r, tk->color(QStringLiteral("brisomar-hover")));
            if (s.focused)
                brisomar::paintFocusRing(p, r, tk->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(self));
        });
        // A tap on the row in use does nothing, so the setting isn't written again and no toast
        // repeats what already holds.
        _press->setOnTap([self] {
            if (self && self->_choose && !self->marked())
                self->_choose();
        });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        _title = new QLabel(t(title));
        _title->setTextFormat(Qt::PlainText);
        _title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_title, 1);
        _mark = new IconView(lucide::check, [](const brisomar::Tokens &tk) { return tk.color(QStringLiteral("app-ink")); }, 18);
        _mark->setObjectName(key + QStringLiteral("-mark"));
        _mark->setAttribute(Qt::WA_TransparentForMouseEvents); // the row's press lies under it
        row->addWidget(_mark);
        // The pressable covers the whole row and isn't in the layout, so it is put beneath the
        // title and mark; those let the mouse through, and it gets the press wherever it lands.
        _press->lower();
        if (source)
            connect(source, SIGNAL(changed()), this, SLOT(update()));
        _source = source;
        refresh();
    }
    bool marked() const { return _marked && _marked(); }

protected:
    void resizeEvent(QResizeEvent *) override { _press->setGeometry(rect()); }
    void applyTokens(const brisomar::Tokens &tk) override {
        const QColor ink = tk.color(QStringLiteral("app-ink"));
        kit::inkLabel(_title,
                      kit::pageText(tk, tk.fontSize(QStringLiteral("md")), ink, std::nullopt, false, 0,
                                    QStringLiteral("medium")),
                      ink);
    }

private:
    void paintEvent(QPaintEvent *e) override {
        // A change of the source repaints the row; the mark follows.
        if (_mark->isVisible() != marked() || _shownMark != marked())
            refresh();
        QWidget::paintEvent(e);
    }
    void refresh() {
        _shownMark = marked();
        _mark->setShown(_shownMark);
        _press->setSelected(_shownMark);
    }
    std::function<bool()> _marked;
    std::function<void()> _choose;
    QPointer<QObject> _source;
    bool _shownMark = false;
    brisomar::BrisomarPressable *_press;
    QLabel *_title;
    IconView *_mark;
};

// The note under the two methods. It chooses its text again at each change of Net, because the
// other devices' setting can change while the page is open.
class MethodFootnote : public kit::Restyled<QLabel> {
public:
    explicit MethodFootnote(Net *net) : _net(net) {
        setObjectName(QStringLiteral("pq-footnote"));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        if (net)
            connect(net, &Net::changed, this, [this] { refresh(); });
        refresh();
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        const QColor ink = tk.color(QStringLiteral("app-ink-3"));
        kit::inkLabel(this, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
    }

private:
    void refresh() {
        setText(post_quantum::footnoteOf(_net && _net->postQuantum(), _net && _net->postQuantumElsewhere()));
    }
    QPointer<Net> _net;
};

} // namespace

// The text widget is made in a function called on the spot, because the base class wants it
// finished as a constructor argument. title is taken by reference, which holds as the function has
// ended before the constructor does.
SettingsPartHeading::SettingsPartHeading(const QString &title, QWidget *parent)
    : kit::SettingsFindableMark(t(title), [&title] {
          // Its role is set before its words: a label given text first is
          // heard as plain text.
          auto *text = new kit::ThemeText(QString(), QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
          text->setObjectName(QStringLiteral("settings-part-heading"));
          text->setWordWrap(true);
          stelvane::view::Semantics heading;
          heading.label = t(title);
          heading.role = QAccessible::Heading;
          stelvane::view::setSemantics(*text, heading);
          text->setText(t(title));
          return text;
      }(), parent) {}

QWidget *post_quantum::encryptionMethodPage(Net *net) {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("pq-method"));
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    QPointer<Net> n = net;
    QList<QWidget *> rows;
    // Standard comes first, as false. One loop makes both rows, each comparing the setting with
    // its own value, so exactly one is marked while there is a net.
    for (const bool value : {false, true}) {
        auto *row = new CheckRow(
            net, [n, value] { return n && n->postQuantum() == value; },
            [n, value, holder] {
                if (!n)
                    return;
                n->setPostQuantum(value);
                kit::common::toast(holder, value ? tr("Messages are sealed post-quantum from now on")
                                                 : tr("Messages are sealed the standard way from now on"));
            },
            value ? QStringLiteral("Post-quantum") : QStringLiteral("Standard"),
            value ? QStringLiteral("pq-on") : QStringLiteral("pq-standard"));
        rows << row;
    }
    auto *heading = new SettingsPartHeading(QStringLiteral("Method"));
    heading->setContentsMargins(4, 0, 4, 0);
    col->addWidget(heading);
    col->addSpacing(8);
    col->addWidget(new kit::PaneSection(QString(), rows));
    auto *note = new MethodFootnote(net);
    note->setContentsMargins(12, 4, 12, 0);
    col->addWidget(note);
    return holder;
}

// ---- safety number

QStringList encryption::safetyLines(const QString &number) {
    // Three groups go on the first line and the rest on the second: "11111 22222 33333 44444
    // 55555" gives "11111  22222  33333" and "44444  55555". Extra spaces are skipped, a number of
    // three groups or fewer gives one line, and an empty one gives none.
    const QStringList groups = number.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    const QString first = groups.mid(0, 3).join(QStringLiteral("  "));
    const QString rest = groups.mid(3).join(QStringLiteral("  "));
    if (!first.isEmpty())
        lines << first;
    if (!rest.isEmpty())
        lines << rest;
    return lines;
}

// The commas set the groups apart in speech, so the digits can be compared by ear.
QString encryption::safetySpoken(const QString &number) {
    return t(QStringLiteral("Safety number: ")) + number.split(u' ', Qt::SkipEmptyParts).join(QStringLiteral(", "));
}

namespace {
class SafetyBox : public QWidget {
public:
    explicit SafetyBox(const QString &number) {
        setObjectName(QStringLiteral("safety-number"));
        // Read as the groups, not as its visual lines.
        stelvane::view::setSemantics(*this, {encryption::safetySpoken(number), QAccessible::NoRole, {}, false, true});
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 10, 12, 10);
        for (const QString &line : encryption::safetyLines(number)) {
            auto *l = new QLabel(line);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignCenter);
            // A narrow sheet breaks a line between groups, never inside one.
            l->setWordWrap(true);
            l->setObjectName(QStringLiteral("safety-line"));
            // The groups have to stand in the same order on both devices, so the lines run left to
            // right even in a right-to-left layout.
            l->setLayoutDirection(Qt::LeftToRight);
            col->addWidget(l);
            _lines << l;
        }
        setMinimumHeight(24);
    }

protected:
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e))
            if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
                QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                f.setPixelSize(int(std::lround(tk->lenOf(QStringLiteral("1.25rem")))));
                f.setWeight(QFont::DemiBold);
                for (QLabel *l : std::as_const(_lines)) {
                    l->setFont(f);
                    QPalette pal = l->palette();
                    pal.setColor(QPalette::WindowText, tk->color(QStringLiteral("app-ink")));
                    l->setPalette(pal);
                    // A font of 20 pixels gives a line of at least 30. The least width is that of
                    // five zeros, so a line can wrap down to one group of five digits but not be
                    // squeezed below that.
                    l->setMinimumHeight(int(std::lround(f.pixelSize() * 1.5)));
                    l->setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("00000")));
                }
            }
        if (e->type() == QEvent::Paint)
            if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(tk->color(QStringLiteral("app-paper-3")));
                const double r = tk->radius(QStringLiteral("md"));
                p.drawRoundedRect(QRectF(rect()), r, r);
            }
        return QWidget::event(e);
    }

private:
    QList<QLabel *> _lines;
};
} // namespace

namespace {
class SafetyNote : public kit::Restyled<QLabel> {
public:
    explicit SafetyNote(const QString &text) : Restyled(text) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        const QColor ink = tk.color(QStringLiteral("app-ink-2"));
        kit::inkLabel(this, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
    }
};
} // namespace

QWidget *encryption::safetyNumberBox(const QString &number) {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("safety-number-box"));
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(12);
    col->addWidget(new SafetyBox(number));
    auto *note = new SafetyNote(tr("Compare it with theirs, in person or on a call. They find it in this conversation's "
                               "header, or in Settings › Encryption. The same digits on both phones mean nobody "
                               "swapped a key on the way."));
    note->setObjectName(QStringLiteral("safety-note"));
    col->addWidget(note);
    return holder;
}

// Shows the number with the one choice that fits: to verify while it isn't verified, and to take
// that back once it is. onChoice gets the new state, true or false, and may be empty.
void encryption::showSafetyNumber(QWidget *context, const QString &name, const QString &number, bool verified,
                                  std::function<void(bool)> onChoice) {
    kit::ChoicesOptions o;
    // A contact's name comes from outside: plain text, never markup.
    o.title = tr("Safety number with ") + name;
    o.header = safetyNumberBox(number);
    QList<kit::Choice> choices;
    if (!verified)
        choices.append({QStringLiteral("They match: mark as verified"), lucide::badgeCheck, [onChoice] {
                            if (onChoice)
                                onChoice(true);
                        }});
    else
        choices.append({QStringLiteral("Mark as not verified"), lucide::x, [onChoice] {
                            if (onChoice)
                                onChoice(false);
                        }});
    kit::common::showChoices(context, choices, o);
}

// ---- the app's own sections

namespace {

// Each row compares its value with the state's theme, so the mark can follow when the theme
// changes elsewhere. The values are the words AppState is given, and the labels are what is shown;
// without a state no row is marked.
QWidget *themePicks(AppState *state) {
    QPointer<AppState> st = state;
    QList<QWidget *> rows;
    const std::pair<const char *, const char *> themes[] = {{"system", "Same as the device"}, {"light", "Light"}, {"dark", "Dark"}};
    for (const auto &[value, label] : themes) {
        const QString v = QString::fromUtf8(value);
        auto *row = new CheckRow(
            state, [st, v] { return st && st->theme() == v; },
            [st, v] {
                if (st)
                    st->setTheme(v);
            },
            QString::fromUtf8(label), QStringLiteral("theme-") + v);
        rows << row;
    }
    return named(new kit::PaneSection(tr("Theme"), rows), QStringLiteral("appearance-theme"));
}

QWidget *textSizeSection(AppState *state) {
    QPointer<AppState> st = state;
    const int percent = state ? state->textPercent() : 100;
    auto *slider = new TextSizeSlider(percent, [st](int p) {
        if (st)
            st->setTextPercent(p);
    });
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Text size")).with([&](auto &r) {
        r.icon = lucide::fileText;
        r.value = QString::number(percent) + u'%';
        r.layout = kit::SettingRowLayout::stacked;
        r.extra = slider;
    }));
    return named(new kit::PaneSection(QString(), {named(row, QStringLiteral("text-size"))}), QStringLiteral("appearance-text"));
}

// The look cards: the app's looks and the saved own ones.
QWidget *lookPickerSection(AppState *state) {
    QList<QWidget *> rows;
    if (state) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 12, 16, 12);
        column->addWidget(new LookPicker(*state));
        rows << box;
    }
    return named(new kit::PaneSection(tr("Look"), rows), QStringLiteral("appearance-look"));
}

// The colour of the user's own bubbles in every chat.
QWidget *bubbleSection(AppState *state) {
    QList<QWidget *> rows;
    if (state) {
        QPointer<AppState> st = state;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 12, 16, 12);
        column->addWidget(new BubbleSwatches(state->bubble(), [st](const QString &id) {
            if (st)
                st->setBubble(id);
        }, false, state));
        rows << box;
    }
    return named(new kit::PaneSection(tr("Your bubbles"), rows), QStringLiteral("appearance-bubbles"));
}

// What every chat wears behind its messages.
QWidget *chatBackgroundSection(AppState *state) {
    QPointer<AppState> st = state;
    // The press needs its row as the place to open the next page from, but is written before the
    // row exists. The shared slot is filled once it does, and as it holds a guarded pointer it
    // neither keeps the row alive nor points at a deleted one.
    auto from = std::make_shared<QPointer<QWidget>>();
    auto fields = kit::SettingRowFields::titled(QStringLiteral("Chat background")).with([&](auto &r) {
        r.icon = lucide::image;
        r.value = state ? t(ChatBackground::everyChat(*state).label()) : QString();
        r.disabled = !state;
        r.onPress = [st, from] {
            if (st && *from)
                kit::common::push(*from, new BackgroundPicker(*st, nullptr, {}));
        };
    });
    auto *row = named(new kit::SettingRow(std::move(fields)), QStringLiteral("appearance-chat-background"));
    *from = row;
    return named(new kit::PaneSection(tr("Chats"), {row}), QStringLiteral("appearance-chats"));
}

// The rows of the user's own looks: make one, open a look file, paste a
// code, custom CSS.
QWidget *customCssSection(AppState *state, const FilePlatformHost &files) {
    // One slot serves the four rows: it is filled with the custom CSS row at the end, and whatever
    // they open starts from there. Until it is filled, a press does nothing.
    QPointer<AppState> st = state;
    auto from = std::make_shared<QPointer<QWidget>>();
    auto make = kit::SettingRowFields::titled(QStringLiteral("Make your own look")).with([&](auto &r) {
        r.icon = lucide::sparkles;
        r.disabled = !state;
        r.onPress = [st, from] {
            if (st && *from)
                kit::common::push(*from, new CustomThemeEditor(*st));
        };
    });
    auto open = kit::SettingRowFields::titled(QStringLiteral("Open a look file")).with([&](auto &r) {
        r.icon = lucide::folderOpen;
        r.subtitle = QStringLiteral("A .stelvanelook someone sent you");
        r.disabled = !state || !files.pickFiles;
        // files is copied into the handler, as the reference passed in may not last until a press.
        r.onPress = [st, from, files] {
            if (st && *from) {
                auto importing = importLook(*from, st, files);
                Q_UNUSED(importing);
            }
        };
    });
    auto paste = kit::SettingRowFields::titled(QStringLiteral("Paste a look's code")).with([&](auto &r) {
        r.icon = lucide::link;
        r.disabled = !state;
        r.onPress = [st, from] {
            if (st && *from)
                pasteTheme(*from, *st);
        };
    });
    auto css = kit::SettingRowFields::titled(QStringLiteral("Custom CSS")).with([&](auto &r) {
        r.icon = lucide::code;
        r.value = state && CustomCss::on(*state) ? tr("On") : tr("Off");
        r.disabled = !state;
        r.onPress = [st, from] {
            if (st && *from)
                kit::common::push(*from, new CustomCssEditor(*st));
        };
    });
    auto *makeRow = named(new kit::SettingRow(std::move(make)), QStringLiteral("appearance-make-look"));
    auto *openRow = named(new kit::SettingRow(std::move(open)), QStringLiteral("appearance-open-look"));
    auto *pasteRow = named(new kit::SettingRow(std::move(paste)), QStringLiteral("appearance-paste-look"));
    auto *cssRow = named(new kit::SettingRow(std::move(css)), QStringLiteral("appearance-custom-css"));
    *from = cssRow;
    return named(new kit::PaneSection(tr("Your own looks"), {makeRow, openRow, pasteRow, cssRow}), QStringLiteral("appearance-css"));
}

QWidget *aboutRows() {
    auto *version = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Version")).with([](auto &r) {
        r.icon = lucide::info;
        // The summary of the About section states the version a second time, so the two have to be
        // changed together.
        r.value = QStringLiteral("0.13.62");
    }));
    auto *docs = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("How Stelvane works")).with([](auto &r) {
        r.icon = lucide::bookOpen;
        r.subtitle = tr("Opens in your browser.");
        // The task runs on after its handle is dropped; whether the browser opened isn't looked
        // at.
        r.onPress = [] { auto t = openLink(kit::common::docsLink()); Q_UNUSED(t); };
    }));
    // The notes of the newest release, in the what's-new drawer.
    auto *news = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("What's new")).with([](auto &r) {
        r.icon = lucide::sparkles;
        r.subtitle = tr("What came with this version");
        r.onPress = [] {}; // set below, once the row exists
    }));
    QPointer<kit::SettingRow> newsRow = news;
    // The drawer opens from the row itself, which the handler can't name while the row is being
    // made. So the tap is set afterwards, through a guarded pointer to the finished row.
    if (news->pressable())
        news->pressable()->setOnTap([newsRow] {
            if (!newsRow)
                return;
            auto shown = updates::showWhatsNew(newsRow, std::nullopt);
            Q_UNUSED(shown);
        });
    return named(new kit::PaneSection(QString(), {named(version, QStringLiteral("about-version")),
                                                  named(news, QStringLiteral("about-whats-new")),
                                                  named(docs, QStringLiteral("about-docs"))}),
                 QStringLiteral("about-rows"));
}

} // namespace

namespace {

// The app's own: looks, effects, keys.
QList<SettingsSection> appSections() {
    QList<SettingsSection> all;
    SettingsSection appearance;
    appearance.id = QStringLiteral("appearance");
    appearance.title = QStringLiteral("Appearance");
    appearance.icon = lucide::slidersHorizontal;
    appearance.hue = QStringLiteral("purple");
    appearance.group = QStringLiteral("App");
    // A theme other than dark or light counts as the device's own. With dark and a text size of
    // 115 the line reads "Dark · 115%"; without a state there is no summary.
    appearance.summary = [](const SettingsModel &m) -> std::optional<QString> {
        AppState *s = m.services().state;
        if (!s)
            return std::nullopt;
        const QString theme = s->theme() == u"dark" ? QStringLiteral("Dark")
                              : s->theme() == u"light" ? QStringLiteral("Light")
                                                       : QStringLiteral("Same as the device");
        return theme + QStringLiteral(" · ") + QString::number(s->textPercent()) + u'%';
    };
    appearance.pane = [](QWidget *, SettingsModel &m) -> QList<QWidget *> {
        AppState *state = m.services().state;
        QList<QWidget *> sections{lookPickerSection(state)};
        // The packs of the chosen look, while no own theme stands over it.
        if (state && !CustomTheme::used(*state))
            sections << texturesSection(*state);
        sections << bubbleSection(state) << chatBackgroundSection(state) << themePicks(state) << textSizeSection(state)
                 << customCssSection(state, m.services().files);
        return sections;
    };
    all << appearance;

    SettingsSection effects;
    effects.id = QStringLiteral("effects");
    effects.title = QStringLiteral("Message effects");
    effects.icon = lucide::sparkles;
    effects.hue = QStringLiteral("rose");
    effects.group = QStringLiteral("App");
    effects.summary = [](const SettingsModel &m) -> std::optional<QString> {
        AppState *s = m.services().state;
        if (!s)
            return std::nullopt;
        return s->effects() ? QStringLiteral("On") : QStringLiteral("Off");
    };
    effects.pane = [](QWidget *, SettingsModel &m) { return settings_effects::effectsPane(m.services().state); };
    all << effects;

    SettingsSection shortcuts;
    shortcuts.id = QStringLiteral("shortcuts");
    shortcuts.title = QStringLiteral("Keyboard shortcuts");
    shortcuts.icon = lucide::hash;
    shortcuts.hue = QStringLiteral("blue");
    shortcuts.group = QStringLiteral("App");
    shortcuts.where = SettingsWhere::computer;
    shortcuts.summary = [](const SettingsModel &m) -> std::optional<QString> {
        shell::Keys *k = m.services().keys;
        if (!k || !k->anyChanged())
            return QStringLiteral("Each on its own keys");
        int n = 0;
        for (shell::KeyCommand c : shell::allKeyCommands())
            n += k->changed(c) ? 1 : 0;
        return n == 1 ? QStringLiteral("1 changed") : QStringLiteral("%1 changed").arg(n);
    };
    shortcuts.pane = [](QWidget *, SettingsModel &m) {
        return settings_shortcuts::shortcutsPane(m.services().keys, m.services().state, m.services().miniWindow);
    };
    all << shortcuts;
    return all;
}

// What protects the account and the device's address.
QList<SettingsSection> securitySections() {
    QList<SettingsSection> all;
    SettingsSection security;
    security.id = QStringLiteral("security");
    security.title = QStringLiteral("Security");
    security.icon = lucide::shield;
    security.hue = QStringLiteral("green");
    security.group = QStringLiteral("Privacy");
    security.summary = [](const SettingsModel &m) -> std::optional<QString> {
        // Worked out from the same two functions as the shield, so the list and the page can't
        // show different counts for the same state.
        const auto list = security_page::protections(
            security_page::factsOf(m.services().net, m.services().tunnel, m.services().lock));
        const auto on = std::count_if(list.begin(), list.end(), [](const Protection &p) { return p.state == ProtectionState::on; });
        // Translated here: the words table knows the pattern, not the count.
        return t(QStringLiteral("{n} of {total} protections on"))
            .replace(QStringLiteral("{n}"), QString::number(on))
            .replace(QStringLiteral("{total}"), QString::number(list.size()));
    };
    security.pane = [](QWidget *place, SettingsModel &m) -> QList<QWidget *> {
        QPointer<Net> net = m.services().net;
        QPointer<Tunnel> tunnel = m.services().tunnel;
        QPointer<AppLock> lock = m.services().lock;
        // The shield is given a function, not a list, so each rebuild reads the services afresh.
        // The same three objects are handed over as the ones to watch.
        auto *shield = new SecurityShield(
            [net, tunnel, lock] { return security_page::protections(security_page::factsOf(net, tunnel, lock)); },
            {net.data(), tunnel.data(), lock.data()});
        QList<QWidget *> parts{shield};
        // Where the device's address shows: to friends, and to the relay.
        if (net)
            parts << quorvel::network::ipMaskSection(*net);
        // place is searched for a section made earlier, so a page that is built again keeps the
        // typed address and a choice still running.
        if (tunnel)
            parts << quorvel::network::HideFromRelaySection::keptIn(place, tunnel);
        parts << post_quantum::encryptionMethodPage(net);
        return parts;
    };
    // The search offers these words only where the pane has the section, which needs a tunnel.
    security.findable = [](const SettingsModel &m) {
        return m.services().tunnel ? quorvel::network::HideFromRelaySection::findable()
                                   : QList<std::pair<QString, QString>>{};
    };
    all << security;
    return all;
}

// The VPN and the relay hosted here.
QList<SettingsSection> networkSections() {
    QList<SettingsSection> all;
    SettingsSection vpn;
    vpn.id = QStringLiteral("vpn");
    vpn.title = QStringLiteral("VPN");
    vpn.icon = lucide::shieldCheck;
    vpn.hue = QStringLiteral("blue");
    vpn.group = QStringLiteral("Network");
    vpn.summary = [](const SettingsModel &m) -> std::optional<QString> { return vpn_page::vpnSummary(m.services().vpn); };
    vpn.pane = [](QWidget *place, SettingsModel &m) { return vpn_page::vpnPage(place, m); };
    all << vpn;

    // The relay hosted here, once the app's own network has started with one.
    SettingsSection hosting;
    hosting.id = QStringLiteral("host-relay");
    hosting.title = QStringLiteral("Host Relay");
    hosting.icon = lucide::hardDrive;
    hosting.hue = QStringLiteral("orange");
    hosting.group = QStringLiteral("Network");
    hosting.present = [](const SettingsModel &m) {
        return m.services().ownNetwork && m.services().net && m.services().net->started() &&
               relay_host::hostedBy(*m.services().net);
    };
    hosting.summary = [](const SettingsModel &m) -> std::optional<QString> {
        if (!m.services().net || !relay_host::hostedBy(*m.services().net))
            return std::nullopt;
        return relay_host::hosting_words::hostRelaySummary(relay_host::hostedBy(*m.services().net));
    };
    // Unlike the panes, which hand back a list of parts, this makes a whole page. The Scope around
    // it carries the ways to show a code and to share, for the page's widgets to find from below.
    hosting.ownPage = [](QWidget *, SettingsModel &m) -> QWidget * {
        relay_host::ReachWays ways;
        ways.showCode = [](QWidget *context, QString address) { showRelayCode(context, address); };
        ways.share = m.services().share;
        auto *page = new stelvane::view::Scope<relay_host::ReachWays>(ways);
        // The circles offered are counted as their people lists count them.
        const QPointer<Circles> circles = m.services().circles;
        // The function holds a guarded pointer, so a circle asked about after Circles has gone has
        // no people rather than being looked up in a deleted object.
        auto people = hostingPeopleOf([circles](const Circle &circle) {
            return circles ? circlePeople(*circles, circle) : std::vector<CirclePerson>{};
        });
        page->setContent(relay_host::remote_relay_ui::page(
            tr("Host Relay"), {relay_host::hostRelayPage(m.services().net, circles, std::move(people))}));
        return page;
    };
    all << hosting;
    return all;
}

// The version.
QList<SettingsSection> aboutSections() {
    QList<SettingsSection> all;
    SettingsSection about;
    about.id = QStringLiteral("about");
    about.title = QStringLiteral("About");
    about.icon = lucide::info;
    about.hue = QStringLiteral("slate");
    about.group = QStringLiteral("Stelvane");
    about.summary = [](const SettingsModel &) -> std::optional<QString> { return QStringLiteral("Version 0.13.62"); };
    about.pane = [](QWidget *, SettingsModel &) -> QList<QWidget *> { return {aboutRows()}; };
    all << about;
    return all;
}

} // namespace

// Joins the groups in the order in which they are returned: app, security, routes, network, about.
QList<SettingsSection> settings_panes::ownSections() {
    QList<SettingsSection> all;
    all << appSections() << securitySections() << routes::routeSections() << networkSections() << aboutSections();
    return all;
}

// Shows the relay's link as a QR code above the address itself. The code carries what relayLink
// makes of the address, while the label shows the address unchanged. Without a theme the sizes
// fall back to 16 and 240 pixels, and the labels keep their default look.
void showRelayCode(QWidget *context, const QString &address) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(context);
    const double gap = tk ? tk->space(4) : 16;
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("host-code-head"));
    auto *col = new QVBoxLayout(head);
    col->setContentsMargins(int(gap), int(gap), int(gap), int(gap));
    col->setSpacing(0);
    auto *code = new pairing::QrView(tr("This relay, as a QR code"), address::relayLink(address),
                                     tk ? tk->lenOf(QStringLiteral("15rem")) : 240, 14);
    code->setObjectName(QStringLiteral("host-code"));
    col->addWidget(code, 0, Qt::AlignHCenter);
    col->addSpacing(int(gap));
    // The address is the relay's own text, shown as it stands.
    auto *where = new QLabel(address);
    where->setObjectName(QStringLiteral("host-code-address"));
    auto *hint = new QLabel(tr("Scan to use this relay in Stelvane"));
    hint->setObjectName(QStringLiteral("host-code-hint"));
    for (QLabel *l : {where, hint}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        if (tk) {
            const QColor ink = tk->color(QStringLiteral("app-ink-3"));
            kit::inkLabel(l, kit::pageText(*tk, tk->fontSize(l == where ? QStringLiteral("xs") : QStringLiteral("sm")), ink), ink);
        }
        col->addWidget(l);
    }
    kit::ChoicesOptions options;
    options.header = head;
    options.cancel = QStringLiteral("Close");
    kit::common::showChoices(context, {}, options);
}

// Words for a section beyond its title, by the id it was given in the builders above, so an id
// changed there has to be changed here too. An id without a case, such as vpn or effects, gives an
// empty list.
QStringList own_words::of(const QString &id) {
    if (id == u"appearance")
        return {QStringLiteral("Theme"), QStringLiteral("Text size"), QStringLiteral("Dark"), QStringLiteral("Light")};
    if (id == u"shortcuts") {
        QStringList all{QStringLiteral("Push to talk"), QStringLiteral("Put every shortcut back")};
        // The labels come from the commands themselves, so a new command is included without a
        // change here.
        for (shell::KeyCommand c : shell::allKeyCommands())
            all << QString::fromUtf8(shell::infoOf(c).label);
        return all;
    }
    if (id == u"security")
        return {QStringLiteral("Method"), QStringLiteral("Post-quantum"), QStringLiteral("Standard"),
                QStringLiteral("App lock"), QStringLiteral("IP masked"), QStringLiteral("Hidden from relay")};
    if (id == u"about")
        return {QStringLiteral("Version"), QStringLiteral("How Stelvane works")};
    return {};
}

} // namespace quorvel::settings_screens
