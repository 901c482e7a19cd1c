/*
 * Builds the controls for editing a relay's limits. A box takes a HostLimits by value, works out
 * its words and positions from it once, and captures it in its handlers. A handler makes a whole
 * new HostLimits with copyWith, changing one field, and passes it to onChanged; nothing is stored
 * here. The owner has to build the box again after a change: until then the sizes and notes stay
 * as they were, and a second edit starts from the old limits and drops the first. StepSlider deals
 * only in step numbers, which the disk and share editors turn into bytes and weights.
 */
#include "quorvel_screens/relay_host/host_editors.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::relay_host {

namespace lucide = stelvane::icons::lucide;
using kit::SettingRow;
using kit::SettingRowFields;

namespace {

// A decimal gigabyte, 10^9 bytes and not 2^30. The disk steps, monthly caps and storage ceilings
// below are multiples of it.
constexpr qint64 kG = 1000000000LL;

QString trE(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
// Looks the phrase up first and fills in the {key} places afterwards, so a translation may put
// them in another order. The values go in as given, without a lookup: "Day {n}" with n as "5"
// becomes "Day 5" where the phrase is left unchanged.
QString trEWith(const char *text, std::initializer_list<std::pair<const char *, QString>> values) {
    QString s = trE(text);
    for (const auto &[key, value] : values)
        s.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
    return s;
}

// Spacing of n theme steps in whole pixels, since layouts take ints. With no theme in reach it
// falls back to 4 pixels a step, so n = 5 gives 20. The const_cast is there only because maybeOf
// wants a non-const widget.
int editorStep(const QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? int(std::round(t->space(n))) : 4 * n;
}

// Null children are skipped, so a caller may pass a part that doesn't apply. The layout makes the
// children belong to the returned widget, which has no parent itself until the caller places it.
QWidget *column(std::initializer_list<QWidget *> children, int gap) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget *c : children)
        if (c)
            l->addWidget(c);
    return w;
}

// A label whose style follows the theme.
class StyledText : public kit::Restyled<QLabel> {
public:
    // Size, weight and ink are kept as bare pointers and read again at each restyle, so they must
    // outlive the label. String literals do; the data of a temporary QByteArray would not.
    StyledText(const QString &text, const char *size, const char *weight, const char *ink, bool figures = false)
        : Restyled<QLabel>(text), _size(size), _weight(weight), _ink(ink), _figures(figures) {
        setWordWrap(false);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor c = t.color(QString::fromLatin1(_ink));
        brisomar::TextStyle st = kit::pageText(t, t.fontSize(QString::fromLatin1(_size)) * stelvane::view::textScaleAt(this),
                                               c, std::nullopt,
                                               false, 0, QString::fromLatin1(_weight));
        // Tabular figures give the digits one width, so a number doesn't shift as its digits
        // change.
        if (_figures)
            st.features = QStringList{QStringLiteral("tnum")};
        kit::inkLabel(this, st, c);
    }

private:
    const char *_size, *_weight, *_ink;
    bool _figures;
};

// A small segmented control over byte choices.
QWidget *capChoice(const QString &key, std::vector<qint64> choices, qint64 current, QString (*words)(qint64),
                   std::function<void(qint64)> onChanged, const char *label) {
    auto *c = new brisomar::BrisomarSegmentedControl;
    c->setObjectName(key);
    c->setSegmentedSize(brisomar::BrisomarSegmentedSize::sm);
    c->setSemanticLabel(trE(label));
    QList<brisomar::BrisomarSegmentedOption> options;
    // An option's value is its byte count written in decimal, which the handler below parses back.
    // Going through capOptions ensures that the current cap has a segment to select, even when it
    // isn't one of the standard choices.
    for (qint64 v : host_editors::capOptions(std::move(choices), current))
        options << brisomar::BrisomarSegmentedOption{QString::number(v), words(v)};
    c->setOptions(options);
    c->setValue(QString::number(current));
    c->setExpand(true);
    c->setOnChanged([onChanged](const QString &v) {
        // toLongLong gives 0 when it fails, and 0 is also a real choice in the lists used here, so
        // the flag is what tells a bad value from a chosen 0.
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            onChanged(n);
    });
    return c;
}

} // namespace

namespace host_editors {

// Sizes from 1 GB up to top, close together when small and wider apart as they grow. The result is
// ascending and never empty, which HostDiskBox relies on when it indexes the last step.
std::vector<qint64> diskSteps(qint64 top) {
    std::vector<qint64> out;
    for (qint64 c = 1; c * kG <= top;) {
        out.push_back(c * kG);
        // The stride depends on the step just added: 1 GB below 10, 5 below 50, 10 below 200, 50
        // below 1000, then 250. So the list runs 9, 10, 15, and later 45, 50, 60.
        c += c < 10 ? 1 : c < 50 ? 5 : c < 200 ? 10 : c < 1000 ? 50 : 250;
    }
    // Ends the list on top itself when no stride lands there: for 62 GB it runs 50, 60, 62. A top
    // under 1 GB leaves the loop with nothing, and the single step is then 1 GB, which is more
    // than top.
    if (out.empty() || out.back() < top)
        out.push_back(std::max(top, kG));
    return out;
}

// Pairs of share key and shown name, with the public entry first if the relay is public and then
// the circles in the order given. The key, a circle's room or "public", is what indexes the
// limits' shares; the name is only for display.
std::vector<std::pair<QString, QString>> shareKeysOf(const HostLimits &limits, const std::vector<HostCircle> &circles) {
    std::vector<std::pair<QString, QString>> out;
    if (limits.isPublic())
        out.emplace_back(QStringLiteral("public"), trE("Everyone on Stelvane"));
    for (const HostCircle &c : circles)
        out.emplace_back(c.room, c.name);
    return out;
}

// Adds current in its sorted place if it is missing and otherwise leaves the list as it came. With
// 0, 1000000 and 5000000, a current of 3000000 lands between the last two. The choices should
// arrive in ascending order, as they are sorted only when something is added.
std::vector<qint64> capOptions(std::vector<qint64> choices, qint64 current) {
    if (std::find(choices.begin(), choices.end(), current) == choices.end()) {
        choices.push_back(current);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

} // namespace host_editors

// ---- step slider

StepSlider::StepSlider(int steps, int index, std::function<void(int)> onChanged, const QString &label,
                       std::function<QString(int)> valueWords, QWidget *parent)
    : QWidget(parent), _steps(std::max(steps, 1)), _index(std::clamp(index, 0, std::max(steps, 1) - 1)),
      _onChanged(std::move(onChanged)), _valueWords(std::move(valueWords)) {
    // The initializers above have already forced at least one step and an index inside the range,
    // so the rest of the slider can use _index and _steps - 1 unchecked. Zero steps become one
    // step at index 0.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(brisomar::words::t(label));
    brisomar::installAccessibleFactory();
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

brisomar::AccessibleFacts StepSlider::accessibleFacts() const {
    brisomar::AccessibleFacts f;
    f.role = QAccessible::Slider;
    f.name = accessibleName();
    f.focusable = true;
    f.focused = hasFocus();
    f.value = _index;
    f.minimum = 0;
    f.maximum = _steps - 1;
    f.valueText = _valueWords ? _valueWords(_index) : QString::number(_index);
    // The actions may be called after the slider is gone, so they hold a guarded pointer and do
    // nothing once it is null.
    QPointer<StepSlider> self(const_cast<StepSlider *>(this));
    // An action is offered only when there is a step to move to, so at either end assistive tools
    // find just the one that works, and a slider with a single step offers neither.
    if (_index < _steps - 1)
        f.increase = [self] {
            if (self)
                self->report(self->_index + 1);
        };
    if (_index >= 1)
        f.decrease = [self] {
            if (self)
                self->report(self->_index - 1);
        };
    return f;
}

// Nearest step to a horizontal position. With 10 steps and a width of 200, x = 50 is a quarter of
// the way, 0.25 * 9 = 2.25, so step 2. Right to left the distance is measured from the other edge:
// 150 of 200 gives 6.75, so step 7. Positions outside the widget, as in a drag past its edge,
// count as the nearest end.
int StepSlider::stepAt(double x) const {
    const int n = _steps - 1;
    const int d = std::max(n, 1);
    // At least 1, so a slider with no width yet doesn't divide by zero.
    const double w = std::max(width(), 1);
    const double dist = layoutDirection() == Qt::RightToLeft ? w - x : x;
    const double fraction = std::clamp(dist / w, 0.0, 1.0);
    return std::clamp(int(std::lround(fraction * d)), 0, n);
}

// Presses, drags, keys and accessibility actions all come through here. A request past either end
// is clamped, and one that lands on the current step is dropped, so a drag within one step stays
// silent. _index is left alone: the thumb doesn't move by itself, and the owner has to show the
// new step.
void StepSlider::report(int i) {
    i = std::clamp(i, 0, _steps - 1);
    if (i != _index && _onChanged)
        _onChanged(i);
}

void StepSlider::mousePressEvent(QMouseEvent *e) { report(stepAt(e->position().x())); }
void StepSlider::mouseMoveEvent(QMouseEvent *e) {
    // Qt reports no button() for a move, so a drag is recognised by the buttons still held down.
    if (e->buttons() & Qt::LeftButton)
        report(stepAt(e->position().x()));
}

void StepSlider::keyPressEvent(QKeyEvent *e) {
    // Left and Right follow the drawn direction and swap in a right-to-left layout. Up and Down
    // mean more and less in both. Steps beyond the ends need no check here because report clamps
    // them.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (e->key()) {
    case Qt::Key_Right:
        report(_index + (rtl ? -1 : 1));
        break;
    case Qt::Key_Left:
        report(_index + (rtl ? 1 : -1));
        break;
    case Qt::Key_Up:
        report(_index + 1);
        break;
    case Qt::Key_Down:
        report(_index - 1);
        break;
    default:
        // Other keys go to the base class, which ignores them so that the parent can have them.
        QWidget::keyPressEvent(e);
        return;
    }
}

// The ring shows where the keys brought the focus, not where a press put it.
void StepSlider::focusInEvent(QFocusEvent *e) {
    // Settled before the repaint is asked for, because paintEvent draws the ring from it.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusInEvent(e);
    update();
}

void StepSlider::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusOutEvent(e);
    update();
}

void StepSlider::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A double, so that _index / d isn't an integer division. At least 1, so a slider with a
    // single step doesn't divide by zero and paints as empty.
    const double d = std::max(_steps - 1, 1);
    const double fill = _index / d * w;
    const double cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(t->color(QStringLiteral("app-paper-3")));
    p.drawRoundedRect(QRectF(0, cy - 3, w, 6), 3, 3);
    p.setBrush(t->color(QStringLiteral("app-ink")));
    if (fill > 0)
        p.drawRoundedRect(QRectF(rtl ? w - fill : 0, cy - 3, fill, 6), 3, 3);
    // The 22-pixel thumb is centred on the end of the fill but held inside the widget. At width
    // 300, a fill of 100 starts it at 89, a fill of 0 at 0 instead of -11, and a full one at 278
    // instead of 289. The inner max keeps the upper bound from going below the lower in a very
    // narrow widget, which std::clamp doesn't allow.
    const double start = std::clamp(fill - 11, 0.0, std::max(w - 22, 0.0));
    const QRectF thumb(rtl ? w - start - 22 : start, cy - 11, 22, 22);
    // A faint shadow, slightly larger than the thumb and one pixel lower. It has to be painted
    // first so the thumb covers all but its rim.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(thumb.translated(0, 1).adjusted(-1, -1, 1, 1));
    p.setBrush(t->color(QStringLiteral("app-paper")));
    p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
    // A 2-pixel pen is centred on the outline, so insetting by 1 keeps the ring within the 22
    // pixels.
    p.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    if (hasFocus() && _keyFocus)
        brisomar::paintFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 8, 0, 2, brisomar::focusRingColorAt(this));
}

// ---- traffic box

HostTrafficBox::HostTrafficBox(const HostLimits &limits, LimitsChanged onChanged, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("host-traffic-box"));
    const std::vector<qint64> speeds{0, 1000000, 5000000, 10000000, 25000000};
    const std::vector<qint64> months{0, 100 * kG, 500 * kG, 1000 * kG, 2000 * kG};
    // The row's text is looked up in here, so callers pass the plain phrases. The control goes
    // under the title, leaving the segments the row's width.
    const auto stacked = [](const stelvane::icons::LucideIcon &icon, const char *title, const char *subtitle, QWidget *control) {
        return new SettingRow(SettingRowFields::titled(trE(title)).with([&](SettingRowFields &r) {
            r.icon = icon;
            r.subtitle = trE(subtitle);
            r.extra = control;
            r.layout = kit::SettingRowLayout::stacked;
        }));
    };
    auto *up = stacked(lucide::arrowUp, "Upload", "What leaves this device for your circles.",
                       capChoice(QStringLiteral("host-up"), speeds, limits.up(), &hosting_words::rateChoice,
                                 [limits, onChanged](qint64 v) { onChanged(limits.copyWith({.up = v})); }, "Upload"));
    auto *down = stacked(lucide::arrowDown, "Download", "What comes in from them.",
                         capChoice(QStringLiteral("host-down"), speeds, limits.down(), &hosting_words::rateChoice,
                                   [limits, onChanged](qint64 v) { onChanged(limits.copyWith({.down = v})); }, "Download"));
    auto *speed = new kit::PaneSection(trE("Speed"), {up, down}, {}, hosting_words::carriesWords(limits));
    speed->setObjectName(QStringLiteral("host-speed"));
    // The section's note under its rows says what the caps let it carry.
    for (QLabel *note : speed->findChildren<QLabel *>())
        if (note->text() == hosting_words::carriesWords(limits))
            note->setObjectName(QStringLiteral("host-carries"));

    QList<QWidget *> monthRows;
    monthRows << stacked(lucide::calendarDays, "Monthly total", "Up and down together.",
                         capChoice(QStringLiteral("host-month"), months, limits.month(), &hosting_words::monthChoice,
                                   [limits, onChanged](qint64 v) { onChanged(limits.copyWith({.month = v})); }, "Monthly total"));
    // The reset day matters only when there is a monthly cap. With month at 0 the row isn't made,
    // though the day itself stays in the limits and goes through copyWith untouched.
    if (limits.month() > 0) {
        const int day = limits.resetDay();
        auto *earlier = new brisomar::IconTap(lucide::minus, trE("A day earlier"));
        earlier->setObjectName(QStringLiteral("host-reset-earlier"));
        earlier->setIconSize(20);
        // The day stays within 1 to 28, days that exist in every month. The disabled buttons at
        // the two ends are the only guard, as the handlers add or subtract without checking.
        earlier->setEnabled(day > 1);
        QObject::connect(earlier, &QAbstractButton::clicked, earlier,
                         [limits, onChanged, day] { onChanged(limits.copyWith({.resetDay = day - 1})); });
        auto *later = new brisomar::IconTap(lucide::plus, trE("A day later"));
        later->setObjectName(QStringLiteral("host-reset-later"));
        later->setIconSize(20);
        later->setEnabled(day < 28);
        QObject::connect(later, &QAbstractButton::clicked, later,
                         [limits, onChanged, day] { onChanged(limits.copyWith({.resetDay = day + 1})); });
        auto *dayText = new StyledText(trEWith("Day {n}", {{"n", QString::number(day)}}), "sm", "semibold", "app-ink", true);
        dayText->setObjectName(QStringLiteral("host-reset-day"));
        dayText->setAlignment(Qt::AlignCenter);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // A fixed width keeps the two buttons in place when the day goes from one digit to two.
        dayText->setFixedWidth(t ? int(std::round(t->space(16))) : 64);
        auto *control = new QWidget;
        auto *cl = new QHBoxLayout(control);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        cl->addWidget(earlier);
        cl->addWidget(dayText);
        cl->addWidget(later);
        auto *reset = new SettingRow(SettingRowFields::titled(trE("Starts again on")).with([&](SettingRowFields &r) {
            r.icon = lucide::rotateCcw;
            r.valueWidget = control;
        }));
        reset->setObjectName(QStringLiteral("host-reset"));
        monthRows << reset;
    }
    auto *wifi = new brisomar::BrisomarSwitch;
    wifi->setObjectName(QStringLiteral("host-wifi"));
    wifi->setValue(limits.wifiOnly());
    wifi->setAccessibleName(trE("Only on Wi-Fi or Ethernet"));
    wifi->setOnChanged([limits, onChanged](bool on) { onChanged(limits.copyWith({.wifiOnly = on})); });
    monthRows << new SettingRow(SettingRowFields::titled(trE("Only on Wi-Fi or Ethernet")).with([&](SettingRowFields &r) {
        r.icon = lucide::wifi;
        r.subtitle = trE("It pauses while this device has neither.");
        r.extra = wifi;
    }));
    // The note about reaching the cap appears only when one is set.
    auto *month = new kit::PaneSection(
        trE("Each month"), monthRows, {},
        limits.month() > 0 ? trE("At the cap it stops carrying live traffic and hops, and serves its circles' history and "
                                 "files slowly until the month starts again.")
                           : QString());
    month->setObjectName(QStringLiteral("host-each-month"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(editorStep(this, 5));
    l->addWidget(speed);
    l->addWidget(month);
}

// ---- disk box

HostDiskBox::HostDiskBox(const HostLimits &limits, LimitsChanged onChanged, std::optional<DriveChoice> drive, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("host-disk-box"));
    // What the relay already keeps is added to the free space, because the limit covers both: 60
    // GB free and 20 GB kept let it go up to 80. Without a known drive the top is 100 GB, or the
    // present limit if that is larger, so the present limit stays within reach.
    const qint64 top = drive ? std::max(drive->free + drive->kept, kG) : std::max(limits.disk(), 100 * kG);
    _steps = host_editors::diskSteps(top);
    // The first step that holds the present limit, so a limit between two steps shows as the upper
    // one: 12 GB shows as 15. If the limit is above every step, as when the drive has less room
    // than it asks for, the last step stays chosen.
    _shown = int(_steps.size()) - 1;
    for (size_t i = 0; i < _steps.size(); ++i)
        if (_steps[i] >= limits.disk()) {
            _shown = int(i);
            break;
        }
    const qint64 d = _steps[_shown];
    // The value, the note and the sizes below are worked out for the step shown rather than the
    // saved limit, so they agree with the thumb. This copy is only for display and is not
    // reported.
    const HostLimits atShown = limits.copyWith({.disk = d});

    auto *value = new StyledText(hosting_words::sizeWords(d), "2xl", "semibold", "app-ink", true);
    value->setObjectName(QStringLiteral("host-disk-value"));
    auto *most = new StyledText(trEWith("of {most}", {{"most", hosting_words::sizeWords(top)}}), "sm", "regular", "app-ink-3");
    auto *line = new QWidget;
    auto *ll = new QHBoxLayout(line);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(value);
    ll->addStretch(1);
    ll->addWidget(most, 0, Qt::AlignBottom);
    // The slider's callbacks take their own copy of the steps and so need nothing from this box
    // when they run.
    const std::vector<qint64> steps = _steps;
    auto *slider = new StepSlider(
        int(steps.size()), _shown,
        [limits, onChanged, steps](int i) { onChanged(limits.copyWith({.disk = steps[size_t(i)]})); },
        QStringLiteral("Storage for the relay"), [steps](int i) { return hosting_words::sizeWords(steps[size_t(i)]); });
    slider->setObjectName(QStringLiteral("host-disk"));
    auto *holds = new StyledText(hosting_words::holdsWords(atShown), "sm", "regular", "app-ink-2");
    holds->setObjectName(QStringLiteral("host-disk-holds"));
    holds->setWordWrap(true);
    auto *box = new brisomar::SettingRowBox(column({line, slider, holds}, editorStep(this, 2)));
    const auto sized = [](const stelvane::icons::LucideIcon &icon, const char *title, qint64 bytes) {
        return new SettingRow(SettingRowFields::titled(trE(title)).with([&](SettingRowFields &r) {
            r.icon = icon;
            r.value = hosting_words::sizeWords(bytes);
        }));
    };
    const QString about = drive ? trEWith("{free} free on {drive}.", {{"free", hosting_words::sizeWords(drive->free)},
                                                                      {"drive", hosting_words::ownWords(drive->mount)}})
                                : trE("How much of this drive it may use.");
    // History takes 20% of the disk up to 100 GB, and held DMs 10% up to 50 GB. At 200 GB that is
    // 40 and 20; at 600 GB both ceilings apply, giving 100 instead of 120 and 50 instead of 60.
    // These must match how the limits divide the disk, since the size for files comes from
    // filesBytes.
    auto *section = new kit::PaneSection(
        trE("Storage"),
        {box, sized(lucide::rotateCcwClock, "History", std::min(d * 20 / 100, 100 * kG)),
         sized(lucide::folder, "Files", atShown.filesBytes()),
         sized(lucide::mail, "Held DMs", std::min(d * 10 / 100, 50 * kG))},
        about, trE("If the drive gets within 5% of full, it stops taking new files and says so."));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(section);
}

// ---- shares box

QWidget *hostSharesBox(const HostLimits &limits, const std::vector<HostCircle> &circles, LimitsChanged onChanged,
                       std::optional<QMap<QString, qint64>> used) {
    // With no circles and no public share there is nothing to divide, and the result is null,
    // which callers have to check for.
    const auto keys = host_editors::shareKeysOf(limits, circles);
    if (keys.empty())
        return nullptr;
    QStringList keyList;
    for (const auto &k : keys)
        keyList << k.first;
    // One share depends on who else has one, so the sizes are worked out from the complete list of
    // keys.
    const QMap<QString, qint64> shares = limits.shareBytes(keyList);
    QList<QWidget *> rows;
    for (const auto &[key, name] : keys) {
        // Only the object names use this shortened key. The shares are read and written under the
        // full one.
        const QString id = key.left(8);
        // A key with no stored weight counts as 1, and stored ones are held to 1 to 10. The slider
        // counts from 0, so weight 4 sits at step 3 and the callbacks add the 1 back.
        const qint64 weight = std::clamp<qint64>(limits.shares().value(key, 1), 1, 10);
        const qint64 share = shares.value(key, 0);
        const QString valueText = used ? trEWith("{used} of {share}", {{"used", hosting_words::sizeWords(used->value(key, 0))},
                                                                       {"share", hosting_words::sizeWords(share)}})
                                       : hosting_words::sizeWords(share);
        // Copies for the callbacks, which run after this function's own lists are gone.
        const QString k = key;
        const QStringList all = keyList;
        auto *slider = new StepSlider(
            10, int(weight - 1),
            [limits, onChanged, k](int i) {
                // Only this key's weight is replaced. The others keep what they had, including
                // those with none stored, yet their sizes may change too because the disk is
                // divided among all of them.
                QMap<QString, qint64> next = limits.shares();
                next.insert(k, i + 1);
                onChanged(limits.copyWith({.shares = next}));
            },
            trEWith("{name}'s share", {{"name", name}}),
            [limits, k, all](int i) {
                // Says what a step would mean in bytes by trying its weight on a copy of the
                // limits and dividing again. A weight alone can't tell, as the size also depends
                // on the others.
                QMap<QString, qint64> next = limits.shares();
                next.insert(k, i + 1);
                return hosting_words::sizeWords(limits.copyWith({.shares = next}).shareBytes(all).value(k, 0));
            });
        slider->setObjectName(QStringLiteral("host-share-slider-") + id);
        auto *row = new SettingRow(SettingRowFields::titled(name).with([&](SettingRowFields &r) {
            r.icon = key == QLatin1String("public") ? lucide::globe : lucide::users;
            r.value = valueText;
            r.extra = slider;
            r.layout = kit::SettingRowLayout::stacked;
        }));
        row->setObjectName(QStringLiteral("host-share-") + id);
        if (row->valueLabel())
            row->valueLabel()->setObjectName(QStringLiteral("host-share-size-") + id);
        rows << row;
    }
    auto *section = new kit::PaneSection(
        trE("Dividing the disk"), rows,
        trE("A share for each, evenly unless you choose. One not used lends its room to the others until it needs it back."));
    section->setObjectName(QStringLiteral("host-shares"));
    return section;
}

// Unlike the boxes above, this reports just the switch's new state and not a set of limits. The
// title doubles as the switch's accessible name, so the warning about the IP address is also what
// a screen reader gets.
QWidget *directWhenDownRow(bool value, std::function<void(bool)> onChanged) {
    const QString title = trE("Let my circles reach me directly if Stelvane's relays are down (they'll see my IP address)");
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(value);
    sw->setAccessibleName(title);
    sw->setOnChanged(std::move(onChanged));
    auto *row = new SettingRow(SettingRowFields::titled(title).with([&](SettingRowFields &r) {
        r.icon = lucide::eye;
        r.subtitle = trE("Only while Stelvane's relays are down, and only members who say yes. It can't work behind CGNAT, "
                         "as on most mobile networks and some home connections.");
        r.extra = sw;
    }));
    row->setObjectName(QStringLiteral("host-direct-when-down"));
    return row;
}

} // namespace quorvel::relay_host
