/*
 * Keeps a semantics record on a widget and answers Qt's accessibility queries from it.
 * setSemantics stores the record in a child object found through a dynamic property and installs
 * the factory. When Qt asks for a widget's interface, the factory supplies one that looks the
 * record up on each query, so a changed record needs no new interface. What the record leaves open
 * falls back to the text element or to Qt's own answer.
 */
#include "stelvane_view/semantics.h"

#include "stelvane_view/text.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace stelvane::view {
namespace {

constexpr char kSemantics[] = "stelvane_view_semantics";

class SemanticsNode : public QObject {
public:
    using QObject::QObject;
    Semantics record;
};

SemanticsNode *nodeOf(const QWidget *w) {
    // An unset property gives a null pointer here. The static_cast relies on setSemantics being
    // the one writer of this property.
    return static_cast<SemanticsNode *>(w->property(kSemantics).value<QObject *>());
}

// The text a subtree shows, in order: what a merged node reads.
void collectLabels(const QWidget *w, QStringList &out) {
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        // isHidden() rather than isVisible(): labels are still gathered while the window itself is
        // not shown.
        if (!c || c->isHidden())
            continue;
        // A hidden record drops its whole subtree, and a label stands for everything below it. A
        // record with neither falls through to the widget's own text.
        if (const SemanticsNode *n = nodeOf(c)) {
            if (n->record.hidden)
                continue;
            if (!n->record.label.isEmpty()) {
                out << n->record.label;
                continue;
            }
        }
        if (auto *t = qobject_cast<Text *>(c))
            out << t->text();
        else if (auto *l = qobject_cast<QLabel *>(c))
            out << l->text();
        else if (!c->accessibleName().isEmpty())
            out << c->accessibleName();
        else
            collectLabels(c, out);
    }
}

class SemanticsAccessible : public QAccessibleWidget {
public:
    explicit SemanticsAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Client) {}

    const Semantics *record() const {
        const SemanticsNode *n = nodeOf(widget());
        return n ? &n->record : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        const Semantics *s = record();
        // The explicit label wins, then a text element's own text, then the joined labels of a
        // merged node, and last Qt's name.
        if (t == QAccessible::Name) {
            if (s && !s->label.isEmpty())
                return s->label;
            if (auto *text = qobject_cast<Text *>(widget()))
                return text->text();
            if (s && s->merged) {
                QStringList parts;
                collectLabels(widget(), parts);
                // Empty parts would leave double spaces: "Anna", "", "2 new" reads "Anna 2 new".
                parts.removeAll(QString());
                return parts.join(QLatin1Char(' '));
            }
        }
        if (t == QAccessible::Value && s && !s->value.isEmpty())
            return s->value;
        return QAccessibleWidget::text(t);
    }
    QAccessible::Role role() const override {
        const Semantics *s = record();
        if (s && s->role != QAccessible::NoRole)
            return s->role;
        if (qobject_cast<Text *>(widget()))
            return QAccessible::StaticText;
        return QAccessibleWidget::role();
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        if (const Semantics *s = record(); s && s->hidden)
            st.invisible = true;
        return st;
    }
    int childCount() const override {
        const Semantics *s = record();
        // A merged node already speaks for the widgets below it and a hidden one leaves them out,
        // so neither reports children.
        return s && (s->merged || s->hidden) ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override {
        return childCount() ? QAccessibleWidget::child(index) : nullptr;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    // Null declines the widget, so that Qt goes on to its other interfaces.
    if (!w || (!nodeOf(w) && !qobject_cast<Text *>(w)))
        return nullptr;
    return new SemanticsAccessible(w);
}

} // namespace

void installSemanticsFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void setSemantics(QWidget &w, const Semantics &s) {
    installSemanticsFactory();
    SemanticsNode *n = nodeOf(&w);
    if (!n) {
        // Parented to the widget, so the node lives exactly as long as the property that points to
        // it can be read.
        n = new SemanticsNode(&w);
        w.setProperty(kSemantics, QVariant::fromValue<QObject *>(n));
    } else if (n->record == s) {
        return;
    }
    // Compared before the record is overwritten, while the event goes out after it, so a client
    // that asks for the name on hearing it gets the new one.
    const bool nameChanged = n->record.label != s.label;
    n->record = s;
    if (nameChanged && QAccessible::isActive()) {
        QAccessibleEvent e(&w, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
}

const Semantics *semanticsOf(const QWidget *w) {
    const SemanticsNode *n = w ? nodeOf(w) : nullptr;
    return n ? &n->record : nullptr;
}

QString accessibleName(QWidget *w) {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

Element semantics(Element child, Semantics s) {
    child.after.push_back([s = std::move(s)](QWidget &w) { setSemantics(w, s); });
    return child;
}

} // namespace stelvane::view
