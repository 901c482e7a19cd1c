/*
 * Shows a search field over a list of commands and runs the one chosen by key or click. Each
 * change of text or commands goes through refilter, which matches again, rebuilds the rows and
 * puts the cursor back on the first usable match. _matches, _rows and _cursor share one index, so
 * they have to change together. Focus stays in the field: its keys move the cursor, and the rows
 * only draw it. Both ways of choosing end in run, which closes the palette before it reports the
 * command.
 */
#include "brisomar/src/components/command_palette.h"

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/panel_glass.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/frame_scheduler.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {

CommandPaletteRow::CommandPaletteRow(BrisomarCommandPalette *palette, int index, const CommandDescriptor &command,
                                     QWidget *parent)
    : QWidget(parent), _palette(palette), _index(index), _command(command) {
    setObjectName(QStringLiteral("brisomar-command-") + command.id);
    setAccessibleRole(this, QAccessible::ListItem);
    setAccessibleName(command.title);
    // Disabling the widget keeps clicks from the row; run checks the flag again because Enter
    // reaches it without going through the row.
    setEnabled(!command.disabled);
    // A row keeps its height: a long list scrolls rather than squeezing its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CommandPaletteRow::setCursor(bool on) {
    if (on == _cursor)
        return;
    _cursor = on;
    update();
}

QSize CommandPaletteRow::sizeHint() const {
    QSize s(200, 36);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<CommandPaletteRow *>(this));
        if (!t)
            return;
        const QFontMetricsF fm(t->text(QStringLiteral("md")).font());
        // The width counts the title but not the hint, since painting elides the title when both
        // do not fit. Without a theme the 200 by 36 default stands.
        s = QSize(int(std::ceil(fm.horizontalAdvance(_command.title) + 4 * t->space(3))),
                  int(std::ceil(std::max(fm.height(), t->fontSize(QStringLiteral("sm")) * 1.4) + 2 * t->space(2))));
    });
    return s;
}

void CommandPaletteRow::paintEvent(QPaintEvent *) {
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(t->text(QStringLiteral("md")).font());
        if (_cursor) {
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("brisomar-hover")));
            const double r = t->radius(QStringLiteral("md"));
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        const double pad = t->space(3);
        QColor ink = t->color(_command.disabled ? QStringLiteral("brisomar-text-subtle") : QStringLiteral("brisomar-text"));
        p.setPen(ink);
        // Laid out left to right, then mirrored: the title at the start, the key at the end.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const auto placed = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
        const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft, end = rtl ? Qt::AlignLeft : Qt::AlignRight;
        const QFontMetricsF fm(p.font());
        const QRectF inner = QRectF(rect()).adjusted(pad, 0, -pad, 0);
        double right = inner.right();
        // The hint takes its full width first and the title gets the rest. In a row 300 wide with
        // a pad of 12 and a hint 40 wide, the hint spans 248 to 288 and the title 12 to 236; right
        // to left, the title is mirrored to 64 to 288.
        if (!_command.hint.isEmpty()) {
            p.setPen(t->color(QStringLiteral("brisomar-text-subtle")));
            const double w = fm.horizontalAdvance(_command.hint);
            p.drawText(placed(QRectF(right - w, inner.top(), w, inner.height())), Qt::AlignVCenter | end, _command.hint);
            right -= w + pad;
            p.setPen(ink);
        }
        const QRectF title(inner.left(), inner.top(), std::max(0.0, right - inner.left()), inner.height());
        p.drawText(placed(title), Qt::AlignVCenter | start | Qt::TextSingleLine,
                   fm.elidedText(_command.title, Qt::ElideRight, title.width()));
    });
}

// Accepting the press keeps it from passing to the parent and makes this row receive the release,
// where the command runs.
void CommandPaletteRow::mousePressEvent(QMouseEvent *e) { e->accept(); }

void CommandPaletteRow::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    // A release outside the row cancels the click.
    if (_palette && rect().contains(e->position().toPoint()))
        _palette->run(_index);
}

BrisomarCommandPalette::BrisomarCommandPalette(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brisomar-command-palette"));
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(QStringLiteral("Commands"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // The design system's search box: its keys steer the list before it types them.
    auto *search = new BrisomarSearchField;
    search->setObjectName(QStringLiteral("brisomar-command-search"));
    search->setPlaceholder(QStringLiteral("Type a command"));
    search->setOnKey([this](QKeyEvent &e) { return onFieldKey(e); });
    _field = search->lineEdit();
    _field->setObjectName(QStringLiteral("brisomar-command-field"));
    _field->setAccessibleName(QStringLiteral("Search commands"));
    _field->installEventFilter(this);
    layout->addWidget(search);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("brisomar-command-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsHost = new QWidget;
    _rowsHost->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    setAccessibleRole(_rowsHost, QAccessible::List);
    _rowsHost->setAccessibleName(QStringLiteral("Commands"));
    _rowsLayout = new QVBoxLayout(_rowsHost);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(1);
    // The stretch stays last, after the rows inserted before it, so a short list sits at the top
    // instead of spreading out.
    _rowsLayout->addStretch(1);
    _scroll->setWidget(_rowsHost);
    layout->addWidget(_scroll, 1);
    connect(_field, &QLineEdit::textChanged, this, [this] { refilter(); });
}

void BrisomarCommandPalette::setCommands(std::vector<CommandDescriptor> commands) {
    _commands = std::move(commands);
    refilter();
}

void BrisomarCommandPalette::refilter() {
    _matches = command_palette::matchCommands(_commands, _field->text());
    rebuildRows();
    // The cursor starts again on the first enabled command whenever the list changes.
    _cursor = -1;
    // The reset to -1 above is needed: the rows are new and unmarked, and setCursor with an
    // unchanged index would skip marking one.
    setCursor(command_palette::firstCommandCursor(_matches));
}

// Each row carries its index into _matches, which run uses later, so rows are rebuilt whenever
// _matches changes.
void BrisomarCommandPalette::rebuildRows() {
    for (auto &r : _rows)
        delete r.data();
    _rows.clear();
    for (size_t i = 0; i < _matches.size(); ++i) {
        auto *row = new CommandPaletteRow(this, int(i), _matches[i].command, _rowsHost);
        _rowsLayout->insertWidget(int(i), row);
        _rows.emplace_back(row);
    }
}

CommandPaletteRow *BrisomarCommandPalette::row(int i) const {
    return i >= 0 && i < int(_rows.size()) ? _rows[size_t(i)].data() : nullptr;
}

// True means the palette has used the key; false leaves it to the field for typing.
bool BrisomarCommandPalette::onFieldKey(const QKeyEvent &e) {
    using namespace command_palette;
    switch (e.key()) {
    case Qt::Key_Down: setCursor(moveCommandCursor(_matches, _cursor, +1), true); return true;
    case Qt::Key_Up: setCursor(moveCommandCursor(_matches, _cursor, -1), true); return true;
    case Qt::Key_Home: setCursor(firstCommandCursor(_matches), true); return true;
    // End is asked for as one step back from index 0, so it relies on moveCommandCursor wrapping
    // round to the end of the list.
    case Qt::Key_End: setCursor(moveCommandCursor(_matches, 0, -1), true); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: run(_cursor); return true;
    default: return false;
    }
}

// An index of -1 means no cursor: row() answers null for it, so nothing is marked.
void BrisomarCommandPalette::setCursor(int index, bool reveal) {
    if (index != _cursor) {
        if (auto *r = row(_cursor))
            r->setCursor(false);
        _cursor = index;
        if (auto *r = row(_cursor))
            r->setCursor(true);
    }
    if (reveal)
        this->reveal();
}

// After the next frame, when the rows are laid out: scroll just enough to
// show the cursor's row, at once.
void BrisomarCommandPalette::reveal(bool again) {
    QPointer<BrisomarCommandPalette> self(this);
    // The cursor is read when the callback runs, not when it is queued, so several quick key
    // presses all scroll to the latest row. The checks cover a palette deleted or a list shortened
    // in between.
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self, again] {
        if (!self || self->_cursor < 0 || self->_cursor >= int(self->_rows.size()))
            return;
        CommandPaletteRow *r = self->row(self->_cursor);
        QScrollBar *bar = self->_scroll->verticalScrollBar();
        if (r && !r->size().isEmpty() && r->isVisible()) {
            // The field's text size may have changed the list's height too.
            self->layout()->activate();
            self->_rowsHost->layout()->activate();
            // Scrolls only if the row is cut off. With a view 200 high, the bar at 0 and a row
            // from 220 to 256, the bar moves to 56, which puts the row at the bottom edge.
            const int top = r->y(), bottom = r->y() + r->height();
            const int view = self->_scroll->viewport()->height();
            if (bar->value() > top)
                bar->setValue(top);
            else if (bar->value() < bottom - view)
                bar->setValue(bottom - view);
        } else if (again && self->_rows.size() >= 2) {
            // The row has no geometry yet, so its place is estimated from its index: cursor 3 of
            // 11 rows with a bar from 0 to 400 gives 120. One more try follows, and passing false
            // ends it there. At least two rows are needed, or the division would be by zero.
            bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * self->_cursor / int(self->_rows.size() - 1));
            self->reveal(false);
        }
    });
}

void BrisomarCommandPalette::run(int index) {
    if (index < 0 || index >= int(_matches.size()) || _matches[size_t(index)].command.disabled)
        return;
    // Copied before the handlers run, since closing may change the matches or delete the palette.
    // If it is deleted, _onRun is not called.
    const QString id = _matches[size_t(index)].command.id;
    QPointer<BrisomarCommandPalette> self(this);
    if (_onOpenChange)
        _onOpenChange(false);
    if (self && _onRun)
        _onRun(id);
}

// The search box sizes its own text by the theme's, as the text size follows.
bool BrisomarCommandPalette::event(QEvent *e) { return QWidget::event(e); }

bool BrisomarCommandPalette::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _field && e->type() == QEvent::ShortcutOverride) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        // Accepting the override stops a shortcut bound to Home or End from taking the key, so it
        // arrives at the field as an ordinary key press and onFieldKey can move the cursor.
        if (k == Qt::Key_Home || k == Qt::Key_End) {
            e->accept(); // the palette's, not the field's line ends
            return false;
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace brisomar
