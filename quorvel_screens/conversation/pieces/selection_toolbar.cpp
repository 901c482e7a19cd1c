/*
 * Builds a row of text buttons from a text field's state and runs the chosen one on that field.
 * The item list is settled once, in the constructor, from the selection, the read-only flag, what
 * can be pasted and whether there is text, so a later change of selection doesn't alter it. Taps
 * arrive at trigger(), which finds the item by its translated label, changes the field and hides
 * the row. showAt() positions and shows what the constructor has laid out, and the dark plate is
 * painted behind the see-through scroll area.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/conversation/pieces/selection_toolbar.h"

#include "quorvel_screens/conversation/pieces/markdown_commands.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <algorithm>

namespace quorvel::conversation {

namespace {
// trigger() compares labels with this same lookup, so building and matching must share one
// translation context.
QString barText(const char *text) { return QCoreApplication::translate("SelectionToolbar", text); }
} // namespace

namespace selection_toolbar {

bool stylingAllowed(int start, int end, const std::function<bool()> &showsMarkup) {
    // A negative offset refuses styling, as does 3 to 3. Order doesn't matter: 7 to 3 passes as 3
    // to 7 does.
    if (start < 0 || end < 0 || start == end)
        return false;
    return !showsMarkup || showsMarkup();
}

QList<ToolbarItem> items(const QStringList &standard, bool styling) {
    QList<ToolbarItem> out;
    for (const QString &s : standard)
        out.append({s});
    // The marker drives trigger(): "> " goes to quoting, the others wrap the selection. Standard
    // items keep an empty marker and styling false.
    if (styling) {
        out.append({barText("Bold"), QStringLiteral("**"), true});
        out.append({barText("Italic"), QStringLiteral("*"), true});
        out.append({barText("Code"), QStringLiteral("`"), true});
        out.append({barText("Strikethrough"), QStringLiteral("~~"), true});
        out.append({barText("Spoiler"), QStringLiteral("||"), true});
        out.append({barText("Quote"), QStringLiteral("> "), true});
    }
    return out;
}

QRectF place(QPointF anchor, double screenWidth) {
    // For x 200 on a 400 wide screen the start is clamp(80, 8, 152) = 80. On a 200 wide one the
    // upper bound would be -48; the inner max lifts it to 8, since std::clamp needs its bounds in
    // order.
    const double start = std::clamp(anchor.x() - 120, 8.0, std::max(8.0, screenWidth - 248));
    const double top = std::max(8.0, anchor.y() - 56);
    // The width is what remains up to 8 pixels from the right edge: 400 - 80 - 8 = 312. The height
    // stays 0, as showAt() takes it from the row.
    return QRectF(start, top, std::max(0.0, screenWidth - start - 8), 0);
}

} // namespace selection_toolbar

SelectionToolbar::SelectionToolbar(QPlainTextEdit *field, std::function<bool()> showsMarkup, QWidget *parent)
    : QWidget(parent), _field(field), _showsMarkup(std::move(showsMarkup)) {
    setFocusPolicy(Qt::StrongFocus);
    // The field must not be null here; later uses check _field, which clears itself when the field
    // is deleted.
    const TextValue v = fieldValue(field);
    QStringList standard;
    // A read-only field with a selection offers Copy but not Cut.
    if (!v.caret() && !field->isReadOnly())
        standard << barText("Cut");
    if (!v.caret())
        standard << barText("Copy");
    if (field->canPaste())
        standard << barText("Paste");
    if (!field->toPlainText().isEmpty())
        standard << barText("Select all");
    // Asks the member _showsMarkup, because the parameter was moved from in the initialiser list.
    _items = selection_toolbar::items(standard, selection_toolbar::stylingAllowed(v.start, v.end, _showsMarkup));
    // One row of buttons that scrolls sideways when the screen is narrow.
    auto *scroll = new kit::SidewaysScroll(this);
    scroll->setFadeGround(QStringLiteral("app-ink")); // the toolbar's dark plate
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the row at its own width, so that it overflows and scrolls instead of being squeezed
    // into the viewport.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Has no parent until setWidget() below hands it to the scroll area, which then owns it and
    // its buttons.
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *row = new QHBoxLayout(_row);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (const ToolbarItem &item : _items) {
        auto *b = new brisomar::BrisomarPressable;
        b->setSemanticLabel(item.label);
        b->setButton(true);
        b->setFocusable(true);
        QFont f = pieces_look::textFont(parent ? parent : field, QStringLiteral("sm"));
        f.setWeight(QFont::Medium);
        // Measured with the very font the painter captures, so the label fits: text 30 wide and 16
        // high gives a button of 50 by 30.
        b->setFixedSize(QFontMetrics(f).horizontalAdvance(item.label) + 20, QFontMetrics(f).height() + 14);
        QPointer<SelectionToolbar> self(this);
        const QString label = item.label;
        b->setOnTap([self, label] {
            if (self)
                self->trigger(label);
        });
        QPointer<brisomar::BrisomarPressable> me(b);
        b->setPainter([me, label, f](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (!me)
                return;
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(me);
            // Looked up at each paint, so a repaint picks up new theme colours; white serves when
            // no theme is found.
            QColor paper = t ? t->color(QStringLiteral("app-paper")) : Qt::white;
            if (s.pressed || s.hovered)
                p.fillRect(r, QColor(paper.red(), paper.green(), paper.blue(), 40));
            p.setFont(f);
            p.setPen(paper);
            p.drawText(r, Qt::AlignCenter, label);
            if (s.focused)
                brisomar::paintFocusRing(p, r, 6, -2, 2, paper);
        });
        row->addWidget(b);
    }
    // The row must have its final size before its height is read below, and the scroll area won't
    // resize it.
    _row->adjustSize();
    scroll->setWidget(_row);
    scroll->setFixedHeight(_row->height());
    _scroll = scroll;
    resize(_row->width(), _row->height());
}

QStringList SelectionToolbar::labels() const {
    QStringList out;
    for (const ToolbarItem &i : _items)
        out.append(i.label);
    return out;
}

void SelectionToolbar::trigger(const QString &label) {
    if (!_field)
        return;
    // A label that isn't in the list does nothing and leaves the toolbar open.
    const auto it = std::find_if(_items.begin(), _items.end(), [&](const ToolbarItem &i) { return i.label == label; });
    if (it == _items.end())
        return;
    if (it->styling) {
        // Reads the field again, so the styling applies to the selection at the time of the tap.
        const TextValue v = fieldValue(_field);
        setFieldValue(_field, it->marker == u"> " ? quoteSelection(v) : wrapSelection(v, it->marker));
        hide(); // after a styling item the toolbar hides
        return;
    }
    if (label == barText("Cut"))
        _field->cut();
    else if (label == barText("Copy"))
        _field->copy();
    else if (label == barText("Paste"))
        _field->paste();
    else if (label == barText("Select all"))
        _field->selectAll();
    hide();
}

void SelectionToolbar::showAt(QPointF anchor) {
    // Without a parent the screen is taken to be 400 wide.
    const double w = parentWidget() ? parentWidget()->width() : 400;
    const QRectF at = selection_toolbar::place(anchor, w);
    // A row of 420 given 312 is cut to 312 and scrolls; a shorter row keeps its own width.
    setGeometry(int(at.left()), int(at.top()), std::min(_row->width(), int(at.width())), _row->height());
    show();
    raise();
}

void SelectionToolbar::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    const double r = t ? t->radius(QStringLiteral("md")) : 8;
    plate.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(plate, t ? t->color(QStringLiteral("app-ink")) : Qt::black);
}

// Escape hides the row and gives the field the focus back, leaving its text as it was. Other keys
// take the usual QWidget path.
void SelectionToolbar::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        hide();
        if (_field)
            _field->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorvel::conversation
