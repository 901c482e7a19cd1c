/*
 * Turns a build's element descriptions into live Qt widgets, reusing those of the build before.
 * reconcile matches elements with the host's old slots, realize makes or updates one widget and
 * goes back into reconcile for its children, and the host then places the finished slots. Within
 * realize the order is update, then the after steps, then the children. Slots carry props,
 * stretch, alignment and position from one build to the next; Stack also reads them to place its
 * children again when its size or layout direction changes.
 */
#include "stelvane_view/element.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_view/view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QHash>
#include <QSet>
#include <QResizeEvent>

#include <optional>
#include <unordered_map>

namespace stelvane::view {
namespace {

constexpr char kRemoved[] = "stelvane_view_removed";

// Marks first, so that code run by the hide already sees the widget as removed. Deletion waits for
// the event loop, because the rebuild may have been started by a signal of this very widget.
void drop(QWidget *w) {
    markRemoved(w);
    w->hide();
    w->deleteLater();
}

} // namespace

void markRemoved(QWidget *w) { w->setProperty(kRemoved, true); }

// Follows the removed mark up the parents, since drop marks just the top of a removed subtree.
// Visibility plays no part: a widget that is merely hidden still passes, while null does not.
bool stillShown(const QWidget *w) {
    if (!w)
        return false;
    for (; w; w = w->parentWidget())
        if (w->property(kRemoved).toBool())
            return false;
    return true;
}

namespace {

constexpr char kSignals[] = "stelvane_view_signals";

// The handlers behind Element::on, one per signal of a widget.
class SignalHolders : public QObject {
public:
    using QObject::QObject;
    QHash<int, std::shared_ptr<void>> held;
};

// False when either side has no props, so an element without comparable inputs is updated on every
// build.
bool sameProps(const Slot *last, const Element &e) {
    return last && last->props && e.props && last->props->equals(*e.props);
}

} // namespace

// The holder object is a child of w and dies with it. The first call for a signal inserts an empty
// pointer, which Element::on takes as its cue to connect. The reference points into the hash, so
// use it before asking for another signal of the same widget: an insertion may move the entries.
std::shared_ptr<void> &boundSignal(QWidget &w, int signalIndex) {
    auto *holders = static_cast<SignalHolders *>(w.property(kSignals).value<QObject *>());
    if (!holders) {
        holders = new SignalHolders(&w);
        w.setProperty(kSignals, QVariant::fromValue<QObject *>(holders));
    }
    return holders->held[signalIndex];
}

Slot realize(QWidget &parent, Element &e, QWidget *w, const Slot *last) {
    const bool made = !w;
    if (made) {
        w = e.make();
        w->setParent(&parent);
        if (!e.key.isEmpty())
            w->setObjectName(e.key);
    } else if (w->objectName() != e.key) {
        w->setObjectName(e.key); // a recycled widget takes its new key
    }
    // Equal props skip the update and the View rebuild below, but not the after steps or the
    // children, which may differ while the props are the same.
    const bool skip = !made && sameProps(last, e);
    Slot slot{e.type, e.key, w, e.stretch, e.alignment, e.props, e.position};
    try {
        if (e.update && !skip)
            e.update(*w);
        for (const auto &step : e.after)
            step(*w);
        // Taken for an empty child list too, since reconcile must then remove the children left
        // from the last build. A View stays out of this branch even when it is a ChildHost.
        if (dynamic_cast<ChildHost *>(w) && !qobject_cast<View *>(w))
            reconcile(*w, e.children);
        else if (!e.children.empty())
            devLog(u"view", QStringLiteral("%1 holds no element children; %2 dropped")
                                .arg(w->metaObject()->className())
                                .arg(e.children.size()));
        else if (auto *v = qobject_cast<View *>(w); v && !made && !skip)
            v->markNeedsBuild(); // its inputs may have changed with ours
    } catch (...) {
        if (made)
            drop(w); // the caller keeps the old widgets only
        throw;
    }
    return slot;
}

static void showChildren(QWidget &host, const std::vector<QPointer<QWidget>> &widgets) {
    // Showing a child of a shown widget lays out every layout above it; with
    // the host's layout off while they are shown, the host lays out once.
    QLayout *layout = host.layout();
    // With a single widget there is nothing to batch, and a hidden host or an already disabled
    // layout is left as it is.
    const bool batch = layout && layout->isEnabled() && host.isVisible() && widgets.size() > 1;
    if (batch)
        layout->setEnabled(false);
    for (const auto &w : widgets)
        if (w)
            w->show();
    if (batch) {
        layout->setEnabled(true);
        // Layout requests made while the layout was off had no effect; this one asks for the
        // single pass that replaces them.
        layout->invalidate();
    }
}

// Works in three stages: realize each element on a matching old widget or a new one, drop the old
// widgets nobody took, then store, place and show the result. Nothing old is dropped before the
// last element has succeeded, which is what lets a throwing configure leave the host with its
// children.
void reconcile(QWidget &hostWidget, std::vector<Element> &elements) {
    auto *host = dynamic_cast<ChildHost *>(&hostWidget);
    Q_ASSERT_X(host, "reconcile", "elements with children need a ChildHost widget");
    if (!host)
        return;

    // The old slots are held locally from here on, so a configure that looks at childSlots() of
    // this host during the loop finds it empty.
    std::vector<Slot> old = std::move(host->_slots);
    host->_slots.clear();
    std::vector<bool> used(old.size(), false);
    QHash<QString, std::vector<size_t>> keyed; // key -> old indices, in order
    keyed.reserve(qsizetype(old.size()));
    for (size_t i = 0; i < old.size(); ++i)
        if (!old[i].key.isEmpty())
            keyed[old[i].key].push_back(i);
    // Each type has its own cursor, which only moves forward, so the unkeyed search doesn't start
    // over for every element. With old types A, B, A and new ones A, A, B, the first A takes 0,
    // the second takes 2, and B, starting from its own cursor, takes 1.
    std::unordered_map<std::type_index, size_t> unkeyedFrom; // next unkeyed old index to try, by type

    std::vector<Slot> next;
    next.reserve(elements.size());
    std::vector<QPointer<QWidget>> toShow;
    try {
        for (Element &e : elements) {
            std::optional<size_t> found;
            if (!e.key.isEmpty()) {
                // Old children sharing a key are taken in their old order, one per element. A
                // match on key with another type is passed over, so a new widget is made.
                if (auto it = keyed.constFind(e.key); it != keyed.cend())
                    for (size_t i : *it)
                        if (!used[i] && old[i].widget && old[i].type == e.type) {
                            found = i;
                            break;
                        }
            } else {
                size_t &from = unkeyedFrom[e.type];
                for (; from < old.size() && !found; ++from)
                    if (!used[from] && old[from].widget && old[from].key.isEmpty() && old[from].type == e.type)
                        found = from;
            }
            next.push_back(realize(hostWidget, e, found ? old[*found].widget.data() : nullptr,
                                   found ? &old[*found] : nullptr));
            // Marked only after realize returned: if it throws, the reused widget still counts as
            // unused and the handler below keeps its old slot.
            if (found)
                used[*found] = true;
            QWidget *w = next.back().widget;
            // Shown unless its configure hid it on purpose.
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                toShow.push_back(w);
        }
    } catch (...) {
        // A configure that threw: keep every child known, so none is lost
        // or made twice by the next build.
        for (size_t i = 0; i < old.size(); ++i)
            if (!used[i] && old[i].widget)
                next.push_back(old[i]);
        // Holds the slots finished so far, followed by the untouched old ones; the host isn't
        // asked to place them.
        host->_slots = next;
        throw;
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (!used[i] && old[i].widget)
            drop(old[i].widget);
    if (next.size() > 1) {
        QSet<QString> keys;
        keys.reserve(qsizetype(next.size()));
        for (const Slot &s : next) {
            if (s.key.isEmpty())
                continue;
            // Duplicate keys are reported, not refused: both children stay.
            if (keys.contains(s.key))
                devLog(u"view", QStringLiteral("two children keyed %1 under %2").arg(s.key, hostWidget.objectName()));
            keys.insert(s.key);
        }
    }
    host->_slots = std::move(next);
    // Placing comes before showing, so new widgets already have their place in the host when they
    // appear.
    host->placeChildren(host->_slots);
    showChildren(hostWidget, toShow);
}

namespace {

// A box layout that can move a row's children onto one baseline.
class BoxLayout : public QBoxLayout {
public:
    using QBoxLayout::QBoxLayout;
    bool baseline = false;

    // The base class goes first because a label's baseline depends on the height it is given.
    // Children are then moved down to the lowest baseline: with baselines 20 and 12, the second is
    // placed 8 below the top.
    void setGeometry(const QRect &r) override {
        QBoxLayout::setGeometry(r);
        if (!baseline)
            return;
        const int top = contentsRect().top();
        int best = -1;
        for (int i = 0; i < count(); ++i)
            if (QWidget *w = itemAt(i)->widget(); w && !w->isHidden())
                best = std::max(best, baselineOf(w));
        if (best < 0)
            return;
        for (int i = 0; i < count(); ++i)
            if (QWidget *w = itemAt(i)->widget(); w && !w->isHidden())
                if (const int b = baselineOf(w); b >= 0 && w->y() != top + best - b)
                    w->move(w->x(), top + best - b);
    }
    // As high as the highest part above the baseline and the deepest below.
    int baselineHeight(bool minimum) const {
        // Baselines can make a row taller than its tallest child. With heights 30 and 24 and
        // baselines 20 and 8, above is 20 and below is max(10, 16) = 16, so the row needs 36.
        int above = 0, below = 0;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem *item = itemAt(i);
            QWidget *w = item->widget();
            if (!w || w->isHidden())
                continue;
            const int h = minimum ? item->minimumSize().height() : item->sizeHint().height();
            const int b = baselineOf(w);
            above = std::max(above, b >= 0 ? b : h);
            below = std::max(below, b >= 0 ? h - b : 0);
        }
        const QMargins m = contentsMargins();
        return above + below + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        QSize s = QBoxLayout::sizeHint();
        if (baseline)
            s.setHeight(std::max(s.height(), baselineHeight(false)));
        return s;
    }
    QSize minimumSize() const override {
        QSize s = QBoxLayout::minimumSize();
        if (baseline)
            s.setHeight(std::max(s.height(), baselineHeight(true)));
        return s;
    }
};

} // namespace

int baselineOf(const QWidget *w) {
    if (auto *b = dynamic_cast<const HasBaseline *>(w))
        return b->baseline();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        const QFontMetrics fm(label->font());
        const QRect cr = label->contentsRect();
        // Follows the label's vertical alignment, centred when neither top nor bottom is set. A
        // contents height of 30 with a font height of 20 leaves 10 free, so centred text starts 5
        // down; with an ascent of 16 and no margin the baseline is at 21.
        const int free = std::max(0, cr.height() - fm.height());
        const int at = label->alignment() & Qt::AlignBottom ? free : label->alignment() & Qt::AlignTop ? 0 : free / 2;
        return cr.top() + label->margin() + at + fm.ascent();
    }
    return -1;
}

BoxHost::BoxHost(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent),
      _layout(new BoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this)),
      _orientation(orientation) {
    // Clears the margins and spacing the style would otherwise supply, so that the gaps are those
    // the element asks for.
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void BoxHost::setSpacing(int spacing) {
    if (_layout->spacing() != spacing)
        _layout->setSpacing(spacing);
}

void BoxHost::setMargins(QMargins margins) {
    if (_layout->contentsMargins() != margins)
        _layout->setContentsMargins(margins);
}

// The insets are kept as well as resolved, because changeEvent has to resolve them again when the
// layout direction flips.
void BoxHost::setInsets(Insets insets) {
    _insets = insets;
    setMargins(insets.resolved(layoutDirection()));
}

// Takes effect in a horizontal box; on a column the flag stays false. The cast holds because the
// constructor makes a BoxLayout.
void BoxHost::setBaselineAligned(bool on) {
    auto *layout = static_cast<BoxLayout *>(_layout);
    if (layout->baseline == on)
        return;
    layout->baseline = on && _orientation == Qt::Horizontal;
    layout->invalidate();
}

int BoxHost::baseline() const {
    int best = -1;
    for (const Slot &s : childSlots()) {
        if (!s.widget || s.widget->isHidden())
            continue;
        const int b = baselineOf(s.widget);
        // A column answers with the first visible child that has a baseline, passing over those
        // without one; a row goes on to find the largest. The child's y turns its own baseline
        // into this box's coordinates.
        if (b >= 0 && _orientation == Qt::Vertical)
            return s.widget->y() + b;
        if (b >= 0)
            best = std::max(best, s.widget->y() + b);
    }
    return best;
}

// Emptying _placed makes placeChildren find no common start, so it adds every item again. Called
// from a configure, this works on the last build's slots, since reconcile runs later.
void BoxHost::setCrossAlignment(Qt::Alignment a) {
    if (a == _cross)
        return;
    _cross = a;
    _placed.clear(); // every item takes the new alignment
    placeChildren(childSlots());
}

void BoxHost::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange && _insets)
        setMargins(_insets->resolved(layoutDirection()));
}

void BoxHost::placeChildren(const std::vector<Slot> &children) {
    // A slot whose widget is gone equals nothing, so placing starts again from that point.
    auto same = [](const Slot &a, const Slot &b) {
        return a.widget && a.widget == b.widget && a.stretch == b.stretch && a.alignment == b.alignment;
    };
    // Items before the first difference stay; the rest are taken from the
    // back and added again, so no step is linear in the list.
    size_t keep = 0;
    // Going from A, B, C, D to A, C, D keeps one item: the other three are taken out, then C and D
    // are added back.
    while (keep < children.size() && keep < _placed.size() && same(children[keep], _placed[keep]))
        ++keep;
    if (keep == children.size() && keep == _placed.size())
        return;
    while (_layout->count() > int(keep))
        delete _layout->takeAt(_layout->count() - 1); // the item only, not its widget
    for (size_t i = keep; i < children.size(); ++i) {
        const Slot &s = children[i];
        if (!s.widget)
            continue;
        // Out of every layout now: spares Qt a search of the layout for it.
        s.widget->setAttribute(Qt::WA_LaidOut, false);
        _layout->addWidget(s.widget, s.stretch, s.alignment ? s.alignment : _cross);
    }
    _placed = children;
}

// Like the other size limits, this queues a step that runs on every build, even when props skip
// the update. Both bounds are compared because setFixedWidth sets both.
Element &&Element::fixedWidth(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.minimumWidth() != v || w.maximumWidth() != v)
            w.setFixedWidth(v);
    });
    return std::move(*this);
}

Element &&Element::fixedHeight(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.minimumHeight() != v || w.maximumHeight() != v)
            w.setFixedHeight(v);
    });
    return std::move(*this);
}

Element &&Element::maxWidth(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.maximumWidth() != v)
            w.setMaximumWidth(v);
    });
    return std::move(*this);
}

Element &&Element::maxHeight(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.maximumHeight() != v)
            w.setMaximumHeight(v);
    });
    return std::move(*this);
}

Element &&Element::minWidth(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.minimumWidth() != v)
            w.setMinimumWidth(v);
    });
    return std::move(*this);
}

Element &&Element::minHeight(int v) && {
    after.push_back([v](QWidget &w) {
        if (w.minimumHeight() != v)
            w.setMinimumHeight(v);
    });
    return std::move(*this);
}

// The share travels as stretch through the slot to the box layout. The policy is set on both axes
// because the element doesn't know whether it will sit in a row or a column.
Element &&Element::flex(int share) && {
    stretch = share;
    after.push_back([](QWidget &w) {
        QSizePolicy p = w.sizePolicy();
        // Policies that already expand both ways, such as MinimumExpanding, are left alone; if one
        // axis lacks the flag, both are replaced.
        if (!(p.horizontalPolicy() & QSizePolicy::ExpandFlag) || !(p.verticalPolicy() & QSizePolicy::ExpandFlag)) {
            p.setHorizontalPolicy(QSizePolicy::Expanding);
            p.setVerticalPolicy(QSizePolicy::Expanding);
            w.setSizePolicy(p);
        }
    });
    return std::move(*this);
}

Stack::Stack(QWidget *parent) : QWidget(parent) {}

// Without a position the child fills the stack. With one, each axis is worked out separately: a
// given size wins, then the room between two set sides, then the natural size.
QRect Stack::placeFor(const Slot &s, QSize size) const {
    if (!s.position)
        return QRect(QPoint(), size);
    const Position &p = *s.position;
    const QSize natural = s.widget->sizeHint();
    // Logical start/end to left/right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const std::optional<int> left = rtl ? p.end : p.start, right = rtl ? p.start : p.end;
    // In a stack 200 wide, start 10 and end 20 give a width of 170.
    int w = p.width.value_or(left && right ? size.width() - *left - *right : natural.width());
    int h = p.height.value_or(p.top && p.bottom ? size.height() - *p.top - *p.bottom : natural.height());
    if (!p.height && !p.top && !p.bottom && s.widget->hasHeightForWidth())
        h = s.widget->heightForWidth(w);
    // When both sides and a width are set, the left side decides the place. With neither side set
    // the child is centred.
    const int x = left ? *left : right ? size.width() - *right - w : (size.width() - w) / 2;
    const int y = p.top ? *p.top : p.bottom ? size.height() - *p.bottom - h : (size.height() - h) / 2;
    // Two sides can ask for more room than there is: 15 and 15 in a width of 20 give -10, which
    // becomes 0.
    return QRect(x, y, std::max(0, w), std::max(0, h));
}

void Stack::placeChildren(const std::vector<Slot> &children) {
    for (const Slot &s : children) {
        s.widget->setGeometry(placeFor(s, size()));
        // Raising in slot order leaves the last child on top.
        s.widget->raise();
    }
    // The size hints come from the children and there is no QLayout to report a change, so the
    // parent has to be told here.
    updateGeometry();
}

void Stack::resizeEvent(QResizeEvent *e) {
    for (const Slot &s : childSlots())
        if (s.widget)
            s.widget->setGeometry(placeFor(s, e->size()));
}

// A child whose size hint changed causes a LayoutRequest here; placing again lets children at
// their natural size follow it.
bool Stack::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::LayoutRequest)
        for (const Slot &s : childSlots())
            if (s.widget)
                s.widget->setGeometry(placeFor(s, size()));
    return QWidget::event(e);
}

// Takes the largest width and height separately: children of 100x20 and 60x50 give 100x50.
// Positioned children don't count, so a stack with no others gives 0x0.
QSize Stack::sizeHint() const {
    QSize size(0, 0);
    for (const Slot &s : childSlots())
        if (s.widget && !s.position)
            size = size.expandedTo(s.widget->sizeHint());
    return size;
}

QSize Stack::minimumSizeHint() const {
    QSize size(0, 0);
    for (const Slot &s : childSlots())
        if (s.widget && !s.position)
            size = size.expandedTo(s.widget->minimumSizeHint());
    return size;
}

// Has no props, so the configure runs on every build and relies on the setters to ignore equal
// values.
Element column(QString key, std::vector<Element> children, int spacing, QMargins margins) {
    return widget<Column>(std::move(key), [spacing, margins](Column &c) {
        c.setSpacing(spacing);
        c.setMargins(margins);
    }, std::move(children));
}

Element row(QString key, std::vector<Element> children, int spacing, QMargins margins) {
    return widget<Row>(std::move(key), [spacing, margins](Row &r) {
        r.setSpacing(spacing);
        r.setMargins(margins);
    }, std::move(children));
}

Element stack(QString key, std::vector<Element> children) {
    return widget<Stack>(std::move(key), {}, std::move(children));
}

Element spacer(int stretch) { return widget<QWidget>().withStretch(stretch); }

} // namespace stelvane::view
