// A drawn table's looks from the editor's look and the design tokens, its
// grid, its grow buttons and its taps.
#include "stelvane_notes/src/editor/tables/drawn_tables.h"

#include "stelvane_notes/src/core/open_link.h"
#include "stelvane_notes/src/editor/items/box_taps.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace stelvane::notes::tables {
namespace {

// The words style of the editor's plain text at a size.
WordsStyle faceAt(const looks::LookEnv &env, double size, QColor color, int weight = 400) {
    WordsStyle style;
    // The first family leads and the others become fallbacks; with no families the style keeps its
    // own defaults.
    if (!env.noteFamilies.isEmpty()) {
        style.family = env.noteFamilies.front();
        style.fallbacks = env.noteFamilies.mid(1);
    }
    style.fontSize = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// Without a view or a look the answer is false, so the header keeps its fill.
bool compactPreview(const view::EditorView *view) {
    if (!view || !view->look())
        return false;
    for (const looks::LookSheetRef &sheet : view->look()->sheets())
        if (sheet == looks::_peek())
            return true;
    return false;
}

// Rows and links run in parallel, with the header as row 0, so links[r][c] belongs to the text in
// rows[r][c]. A header of two cells over three rows gives four entries in each and two aligns,
// since the header alone sets how many aligns there are.
std::shared_ptr<const BrenikTable::Content> contentOf(const ParsedTable &parsed) {
    auto content = std::make_shared<BrenikTable::Content>();
    const auto addRow = [&](const QStringList &cells) {
        QStringList texts;
        QList<QList<CellLink>> links;
        for (const QString &cell : cells) {
            CellText read = readCell(cell);
            texts.append(read.text);
            links.append(read.links);
        }
        content->rows.append(texts);
        content->links.append(links);
    };
    addRow(parsed.header);
    for (const QStringList &row : parsed.rows)
        addRow(row);
    for (qsizetype c = 0; c < parsed.header.size(); ++c)
        content->aligns.append(parsed.alignment(int(c)));
    return content;
}

} // namespace

view::EditorView *DrawnTable::view() const {
    return view::editorViewOf(this);
}

DrawnTable::DrawnTable(QString source, int start, bool editable, QWidget *parent)
    : QWidget(parent), _source(std::move(source)), _start(start), _editable(editable) {
    setObjectName(QStringLiteral("cm-brenikTableWrap"));
    view::EditorView *v = view::editorViewOf(parent);
    _inView = v != nullptr;
    const looks::LookEnv env = v && v->look() ? v->look()->env() : looks::LookEnv();
    const brisomar::Tokens &tokens = *env.tokens;
    // Outside a view: the default environment's body size and gutter.
    const double a = env.size > 0 ? env.size : 16;
    const double d = env.pixelRatio > 0 ? env.pixelRatio : 1;
    _gutter = looks::layoutUnitFloor(env.gutter);
    // Spacing follows the body size: 16 gives 5.6 for the margin and 6.4 for the gap before
    // deviceFloor.
    _margin = TableLayout::deviceFloor(0.35 * a, d);
    _gap = TableLayout::deviceFloor(0.4 * a, d);
    _sourceInk = tokens.color(QStringLiteral("brisomar-text"));
    _sourceFont = faceAt(env, a, _sourceInk).font(a);

    // The grid moves sideways under a clip of the table's width.
    _clip = new QAbstractScrollArea(this);
    _clip->setFrameShape(QFrame::NoFrame);
    // A scroll area takes focus on a click by default, which would draw it away from the editor.
    _clip->setFocusPolicy(Qt::NoFocus);
    _clip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _clip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // When there is no grid, paintEvent draws the source on this widget, beneath the viewport, and
    // a filled viewport would cover it.
    _clip->viewport()->setAutoFillBackground(false);
    // A pan over the table scrolls the note, as before the clip.
    _clip->viewport()->ungrabGesture(Qt::PanGesture);
    // The grid and both buttons are children of _inner, so place scrolls them by moving this one
    // widget.
    _inner = new QWidget(_clip->viewport());
    const std::optional<ParsedTable> parsed = parseTable(_source);
    if (parsed) {
        const double e = 0.92 * a, h = blinkLineHeight(1.35, e, d);
        const QColor ink = tokens.color(QStringLiteral("brisomar-text"));
        TableLook look{WordsFace(faceAt(env, e, ink, 700), h, d), WordsFace(faceAt(env, e, ink), h, d)};
        look.insetAcross = TableLayout::deviceFloor(0.7 * e, d);
        look.insetDown = TableLayout::deviceFloor(0.35 * e, d);
        look.rule = TableLayout::deviceRule(d);
        look.widestColumn = TableLayout::deviceFloor(18 * e, d);
        look.ruleColor = tokens.color(QStringLiteral("brisomar-border-subtle"));
        if (!compactPreview(v))
            look.headerFill = tokens.color(QStringLiteral("app-paper-2"));
        look.screenDpr = d;
        look.linkColor = tokens.color(QStringLiteral("brisomar-accent-text"));
        look.bareLinkColor = tokens.color(QStringLiteral("brisomar-text-muted"));
        _grid = new BrenikTable(contentOf(*parsed), look, _inner);
        // Whether links can be tapped is settled here, but the opener is read again at the tap,
        // from the state of that moment.
        const bool opens = v && v->state()->facet(items::linkTapOpener());
        if (opens) {
            // Becomes null once the table is destroyed, so a late callback finds no view and does
            // nothing.
            const QPointer<DrawnTable> self(this);
            _grid->setLinkHandling(
                [self](const CellLink &link) {
                    view::EditorView *at = self ? self->view() : nullptr;
                    if (!at || !open_link::canOpenLink(link.url))
                        return;
                    if (const items::LinkOpener &open = at->state()->facet(items::linkTapOpener()))
                        open(link.url);
                },
                [](const CellLink &link) { return open_link::canOpenLink(link.url); });
        }
        // The buttons need a view to dispatch their edit to. Both are made together, so arrange
        // and place test only _addRow.
        if (_editable && v) {
            const double e2 = 0.8 * a, h2 = blinkLineHeight(1.6, e2, d);
            TableGrowButton::Look button{WordsFace(faceAt(env, e2, tokens.color(QStringLiteral("app-ink-3"))), h2, d),
                                         WordsFace(faceAt(env, e2, tokens.color(QStringLiteral("app-ink"))), h2, d)};
            button.insetAcross = TableLayout::deviceFloor(0.6 * e2, d);
            button.insetDown = TableLayout::deviceFloor(0.2 * e2, d);
            button.rule = TableLayout::deviceRule(d);
            button.border = look.ruleColor;
            button.pressedFill = tokens.colorOf(QStringLiteral("color-mix(in oklch, currentColor 8%, transparent)"),
                                                tokens.color(QStringLiteral("app-ink")));
            _addColumn = new TableGrowButton(QStringLiteral("+ Column"), button, _inner);
            _addRow = new TableGrowButton(QStringLiteral("+ Row"), button, _inner);
            const QPointer<DrawnTable> self(this);
            // Passes on the start and source this widget was built with, which growTable checks
            // against the current text before it edits.
            const auto grow = [self](QString (*edit)(const QString &)) {
                if (view::EditorView *at = self ? self->view() : nullptr)
                    growTable(*at, self->_start, self->_source, edit);
            };
            connect(_addColumn, &QAbstractButton::clicked, this, [grow] { grow(&addTableColumn); });
            connect(_addRow, &QAbstractButton::clicked, this, [grow] { grow(&addTableRow); });
        }
    }
    if (_editable && _inView)
        setCursor(Qt::IBeamCursor);
    // QAbstractScrollArea does not move its contents by itself, so each change of the bar's value,
    // from a drag, the wheel or setSidewaysScroll, runs place.
    _bar = _clip->horizontalScrollBar();
    connect(_bar, &QScrollBar::valueChanged, this, [this] { place(); });
}

DrawnTable::~DrawnTable() = default;

// Measures for both heightForWidth and place, so the height asked for matches what is laid out.
// Take width 300, gutter 10, margin 5, a 400 by 80 grid and buttons 24 high: innerWidth is 420, so
// it scrolls; buttonsTop is 90, and height is 119 plus the bar.
DrawnTable::Arrangement DrawnTable::arrange(int width) const {
    Arrangement out;
    const double room = std::max(0.0, width - 2 * _gutter);
    double contentWidth = 0, contentHeight = 0;
    if (_grid) {
        // The inputs must be set before the layout is read. A height query for another width
        // leaves that width's room in the grid, so place calls arrange again before it uses the
        // grid's size.
        _grid->setInputs(_grid->content(), _grid->look(), room);
        const QSizeF grid = _grid->layout().size();
        contentWidth = grid.width();
        contentHeight = grid.height();
        if (_addRow) {
            const QSize c = _addColumn->sizeHint(), r = _addRow->sizeHint();
            contentWidth = std::max(contentWidth, c.width() + _gap + r.width());
            out.buttonsTop = _margin + contentHeight + _margin;
            contentHeight += _margin + std::max(c.height(), r.height());
        }
    } else {
        const QFontMetricsF metrics(_sourceFont);
        // Wraps as paintEvent does, in a box tall enough not to limit the text. A room of at least
        // 1 keeps the box valid when the gutters take up the whole width.
        const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1.0, room), 1e6), Qt::TextWordWrap, _source);
        contentWidth = box.width();
        contentHeight = std::ceil(box.height());
    }
    out.gridTop = _margin;
    out.innerWidth = std::max<double>(width, 2 * _gutter + contentWidth);
    // Half a pixel of slack keeps a fractional excess, such as 300.3 in 300, from bringing up a
    // bar.
    out.scrolls = out.innerWidth > width + 0.5;
    out.height = _margin + contentHeight + _margin + (out.scrolls ? _bar->sizeHint().height() : 0);
    return out;
}

int DrawnTable::heightForWidth(int width) const {
    return int(std::ceil(arrange(width).height));
}

QSize DrawnTable::sizeHint() const {
    // Below 200, as before the first layout, the hint is worked out for 200, so a tiny width does
    // not give a very tall one.
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

void DrawnTable::resizeEvent(QResizeEvent *) {
    place();
}

void DrawnTable::place() {
    const Arrangement at = arrange(width());
    const int barHeight = _bar->sizeHint().height();
    _clip->setHorizontalScrollBarPolicy(at.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    _clip->setGeometry(rect());
    // A smaller range can clamp the value and call place again through valueChanged; the nested
    // call sets the same range, so it goes no deeper. The value is read only afterwards: a bar at
    // 120, with innerWidth 420 and width 360, is clamped to 60 and x becomes -60.
    _bar->setRange(0, at.scrolls ? int(std::ceil(at.innerWidth - width())) : 0);
    _bar->setPageStep(width());
    // Sideways scrolling moves the grid and the buttons together; lines stay left to right.
    const int x = at.scrolls ? -_bar->value() : 0;
    _inner->setGeometry(x, 0, int(std::ceil(at.innerWidth)), int(std::ceil(at.height)) - (at.scrolls ? barHeight : 0));
    if (_grid) {
        _grid->setGeometry(QRect(QPoint(int(_gutter), int(at.gridTop)), _grid->sizeHint()));
        if (_addRow) {
            const QSize c = _addColumn->sizeHint(), r = _addRow->sizeHint();
            _addColumn->setGeometry(int(_gutter), int(at.buttonsTop), c.width(), c.height());
            _addRow->setGeometry(int(_gutter + c.width() + _gap), int(at.buttonsTop), r.width(), r.height());
        }
    }
    update();
}

void DrawnTable::paintEvent(QPaintEvent *) {
    if (_grid)
        return;
    QPainter painter(this);
    painter.setFont(_sourceFont);
    painter.setPen(_sourceInk);
    const double room = std::max(1.0, width() - 2 * _gutter);
    painter.drawText(QRectF(_gutter, _margin, room, height() - 2 * _margin), Qt::TextWordWrap, _source);
}

void DrawnTable::mousePressEvent(QMouseEvent *event) {
    view::EditorView *v = view();
    // An ignored press goes on to the parent widget.
    if (!_editable || !v) {
        event->ignore();
        return;
    }
    event->accept();
    // The callback holds the view and not this widget, since a caret placed in the table removes
    // its drawn form.
    view::openOnPress(*v, _start, [v] { v->focus(); });
}

void DrawnTable::wheelEvent(QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    // Only a mostly sideways turn over a visible bar is used here; other turns are ignored and
    // pass to the parent. One notch of 120 moves the bar by 60, so a value of 100 becomes 40.
    if (_bar->isVisible() && std::abs(delta.x()) > std::abs(delta.y())) {
        _bar->setValue(_bar->value() - delta.x() / 2);
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace stelvane::notes::tables
