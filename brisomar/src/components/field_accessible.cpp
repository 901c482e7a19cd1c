/*
 * Presents a field core's QLineEdit to assistive tools as editable text. serveFieldLine installs
 * one factory for the process and stores the core in a property on the line; when Qt asks for an
 * interface, the factory knows its lines by that property and makes a FieldLineAccessible. That
 * object keeps no copy of the text or state but reads the line and core at each query. Edits from
 * a tool go through selection and insert on the line, so they reach the core's textEdited handler
 * like typing.
 */
#include "brisomar/src/components/field_accessible.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/panel_accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace brisomar {

namespace {

constexpr char kFieldCore[] = "brisomarFieldCore";

// Null when the line was never served or its core is gone: the property holds a QPointer, which
// clears itself when the core is destroyed.
BrisomarFieldCore *coreOf(const QWidget *line) {
    return qobject_cast<BrisomarFieldCore *>(line->property(kFieldCore).value<QPointer<QObject>>().data());
}

class FieldLineAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit FieldLineAccessible(QLineEdit *line) : QAccessibleWidget(line, QAccessible::EditableText) {}

    // The cast holds because the factory builds this object just for a QLineEdit.
    QLineEdit *line() const { return static_cast<QLineEdit *>(widget()); }
    BrisomarFieldCore *core() const { return coreOf(widget()); }
    // The line's own read-only flag counts as well as the core's, and a line whose core is gone is
    // not editable.
    bool editable() const {
        const BrisomarFieldCore *c = core();
        return c && !c->isDisabled() && !c->isReadOnly() && !line()->isReadOnly();
    }

    // The casts matter: the result is a void pointer, so it must already point at the base
    // subobject that the caller will cast it back to.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // What shows, so a hidden pass phrase stays hidden.
        if (t == QAccessible::Value)
            return line()->displayText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override {
        if (t != QAccessible::Value || !editable())
            return;
        replaceText(0, characterCount(), text);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = editable();
        s.readOnly = !editable();
        s.selectableText = true;
        s.passwordEdit = line()->echoMode() != QLineEdit::Normal;
        // An unset expanded state means the field opens nothing, so none of the three flags is
        // set. With a value, expanded and collapsed are opposites.
        if (const BrisomarFieldCore *c = core(); c && c->expanded()) {
            s.expandable = true;
            s.expanded = *c->expanded();
            s.collapsed = !*c->expanded();
        }
        return s;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto out = QAccessibleWidget::relations(match);
        const BrisomarFieldCore *c = core();
        // Tested before the walk below, which visits the widgets of every window, because the
        // controlled nodes may live in a window other than the line's.
        if (!c || !(match & QAccessible::Controlled) || c->controls().isEmpty())
            return out;
        const QStringList ids = c->controls();
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>())
                if (ids.contains(accessibleId(w)))
                    if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w))
                        out.append({i, QAccessible::Controlled});
        return out;
    }

    // The tap, and focus asked for by a tool, go through the core's tap.
    QStringList actionNames() const override {
        if (!editable())
            return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString &name) override {
        if (!editable() || (name != pressAction() && name != setFocusAction()))
            return;
        if (BrisomarFieldCore *c = core())
            c->accessibilityTap();
    }

    // Text
    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        if (index != 0 || !line()->hasSelectedText())
            return;
        *start = line()->selectionStart();
        *end = line()->selectionEnd();
    }
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            line()->deselect();
    }
    // Tools give an end offset, the line wants a length: 2 to 5 becomes start 2, length 3.
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            line()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override { line()->setCursorPosition(position); }
    // The clamp makes a reversed range empty. Without it a length of -1 would make mid() return
    // the whole rest of the text.
    QString text(int start, int end) const override {
        return line()->displayText().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(line()->displayText().size()); }
    QRect characterRect(int offset) const override {
        // Measured from the caret, which the line places.
        const QString shown = line()->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QRect caret = line()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetricsF m(line()->font());
        // Example: caret at x 50 after 40 pixels of text, and 16 pixels of text before offset; the
        // character starts at 50 + 16 - 40 = 26.
        const double x = caret.x() + m.horizontalAdvance(shown.left(offset)) -
                         m.horizontalAdvance(shown.left(line()->cursorPosition()));
        const QRect local(int(x), caret.y(), int(std::ceil(m.horizontalAdvance(shown.mid(offset, 1)))),
                          caret.height());
        return QRect(line()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        return line()->cursorPositionAt(line()->mapFromGlobal(point));
    }
    // The line scrolls to keep its caret in view, so this moves the user's caret too.
    void scrollToSubstring(int start, int) override { line()->setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = offset;
        return {};
    }

    // Editing, as typing would: the core hears each change as the user's.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // insert() replaces the selected range, so an empty text deletes it; with start equal to end
    // the caret just moves there first. The core's filters and length limit still apply to the
    // result.
    void replaceText(int start, int end, const QString &text) override {
        if (!editable())
            return;
        line()->setSelection(start, end - start);
        line()->insert(text);
    }
};

// Returning null lets Qt try its other factories, so line edits without a core keep their standard
// interface.
QAccessibleInterface *fieldLineFactory(const QString &, QObject *object) {
    auto *line = qobject_cast<QLineEdit *>(object);
    if (!line || !coreOf(line))
        return nullptr;
    return new FieldLineAccessible(line);
}

} // namespace

void serveFieldLine(QLineEdit *line, BrisomarFieldCore *core) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(fieldLineFactory); });
    // Set on every call, while the factory is installed once.
    line->setProperty(kFieldCore, QVariant::fromValue(QPointer<QObject>(core)));
}

// The bits name which states changed, not their new values; a tool reads those from state().
void fieldLineExpandedChanged(QLineEdit *line) {
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    changed.expandable = true;
    QAccessibleStateChangeEvent e(line, changed);
    QAccessible::updateAccessibility(&e);
}

} // namespace brisomar
