/*
 * Shows drawn tables, single lines of words and pill buttons as Qt widgets on top of SetWords and
 * TableLayout. Both kinds of layout are built lazily in const getters, so the first size query,
 * paint or link lookup sets the text and later ones reuse it. The content setters compare new
 * inputs with the old and drop the cached layout when they differ. Painting passes the widget's
 * position in its window as shift, which the layouts use to snap baselines and rules to pixels. A
 * link opens on release, if the press before it landed on the same link.
 */
#include "stelvane_notes/src/editor/tables/table_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace stelvane::notes::tables {

TableWordsBox::TableWordsBox(QString text, WordsFace face) : _text(std::move(text)), _face(std::move(face)) {}

void TableWordsBox::setContent(QString text, WordsFace face) {
    if (text == _text && face.same(_face))
        return;
    _text = std::move(text);
    _face = std::move(face);
    _words.reset(); // disposes its layouts
}

const SetWords &TableWordsBox::ensureWords() const {
    if (!_words)
        _words = std::make_unique<SetWords>(_text, _face);
    return *_words;
}

QSizeF TableWordsBox::exactSize() const {
    // Rounds the width up to 1/64; the small subtraction keeps floating-point noise on an exact
    // multiple from adding a step. A width of 10.01 gives 640.64, then 641 / 64 = 10.015625.
    const double w = std::ceil(ensureWords().width() * 64 - 0.000001) / 64;
    return {w, _face.lineHeight()};
}

void TableWordsBox::paint(QPainter &painter, QPointF origin, QPointF shift) const {
    ensureWords().paint(painter, origin, shift);
}

TableWords::TableWords(QString text, WordsFace face, QWidget *parent)
    : QWidget(parent), _box(std::move(text), std::move(face)) {}

TableWords::~TableWords() = default;

void TableWords::setContent(QString text, WordsFace face) {
    // The box makes the same check, but the widget needs the answer itself to skip a relayout and
    // repaint.
    if (text == _box.text() && face.same(_box.face()))
        return;
    _box.setContent(std::move(text), std::move(face));
    updateGeometry();
    update();
}

QSize TableWords::sizeHint() const {
    const QSizeF s = exactSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void TableWords::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF shift = mapTo(window(), QPoint(0, 0));
    _box.paint(painter, QPointF(0, 0), shift);
}

} // namespace stelvane::notes::tables

namespace stelvane::notes::tables {

BrenikTable::BrenikTable(std::shared_ptr<const Content> content, TableLook look, QWidget *parent)
    : QWidget(parent), _content(std::move(content)), _look(std::move(look)) {
    // Without tracking, moves would arrive only while a button is down and the hand cursor would
    // not show on hover.
    setMouseTracking(true);
    setAccessibleName(description());
}

BrenikTable::~BrenikTable() {
    if (_layout)
        _layout->dispose();
}

void BrenikTable::setInputs(std::shared_ptr<const Content> content, TableLook look, double width) {
    // Content is compared by pointer, so an equal table in a new object still rebuilds the layout.
    // The width is 0 until the first call; a layout made before that gets its minimum column
    // widths.
    if (content == _content && look.same(_look) && width == _width)
        return;
    _content = std::move(content);
    _look = std::move(look);
    _width = width;
    _layout.reset();
    setAccessibleName(description());
    updateGeometry();
    update();
}

void BrenikTable::setLinkHandling(Opener opener, Filter filter) {
    _opener = std::move(opener);
    _filter = std::move(filter);
}

const TableLayout &BrenikTable::layout() const {
    if (!_layout) {
        // The lambda holds its own reference to the content. Links may cover fewer rows or cells
        // than the text; what is missing counts as a cell without links.
        const auto content = _content;
        _layout = std::make_unique<TableLayout>(
            content->rows, content->aligns, _look,
            [content](int row, int column) {
                if (row < content->links.size() && column < content->links[row].size())
                    return content->links[row][column];
                return QList<CellLink>{};
            },
            _width);
    }
    return *_layout;
}

QString BrenikTable::description() const {
    QStringList rows;
    for (const QStringList &row : _content->rows)
        rows.append(row.join(QStringLiteral(", ")));
    return rows.join(u'\n');
}

std::optional<CellLink> BrenikTable::openableLinkAt(QPointF point) const {
    // Without an opener nothing is openable, and the layout is not built just to find that out.
    if (!_opener)
        return std::nullopt;
    const std::optional<CellLink> link = layout().linkAt(point);
    if (!link || (_filter && !_filter(*link)))
        return std::nullopt;
    return link;
}

QSize BrenikTable::sizeHint() const {
    const QSizeF s = layout().size();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void BrenikTable::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout().paint(painter, QPointF(0, 0), mapTo(window(), QPoint(0, 0)));
}

void BrenikTable::mousePressEvent(QMouseEvent *event) {
    // Clearing first lets a second button cancel a click: buttons() then holds more than the left
    // one, so the release finds no pressed link.
    _pressed.reset();
    const std::optional<CellLink> link = openableLinkAt(event->position());
    if (link && event->buttons() == Qt::LeftButton) {
        _pressed = link;
        event->accept();
        return;
    }
    event->ignore(); // a press off the links is the table's
}

void BrenikTable::mouseReleaseEvent(QMouseEvent *event) {
    // The member is emptied before the opener runs, so one press opens at most one link. Dragging
    // off the link still accepts the release, since this widget took the press, but opens nothing.
    const std::optional<CellLink> link = std::exchange(_pressed, std::nullopt);
    if (!link) {
        event->ignore();
        return;
    }
    event->accept();
    if (_opener && openableLinkAt(event->position()) == link)
        _opener(*link);
}

void BrenikTable::mouseMoveEvent(QMouseEvent *event) {
    if (openableLinkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    event->ignore();
}

// _label takes its face from _look because the parameter has been moved from by then; this relies
// on _look being declared before _label.
TableGrowButton::TableGrowButton(const QString &label, Look look, QWidget *parent)
    : QAbstractButton(parent), _look(std::move(look)), _label(label, _look.face) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // The editor keeps the keyboard; the table's source is edited as text.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    connect(this, &QAbstractButton::released, this, [this] { update(); });
}

QSize TableGrowButton::sizeHint() const {
    const double w = _label.exactSize().width() + 2 * (_look.insetAcross + _look.rule);
    const double h = _look.face.lineHeight() + 2 * (_look.insetDown + _look.rule);
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void TableGrowButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so the pill is inset by half a rule to keep the whole
    // stroke inside the widget.
    const double half = _look.rule / 2;
    const QRectF pill = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(_look.border, _look.rule));
    painter.setBrush(isDown() ? QBrush(_look.pressedFill) : Qt::NoBrush);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF origin(_look.insetAcross + _look.rule, _look.insetDown + _look.rule);
    _label.setContent(text(), isDown() ? _look.pressedFace : _look.face);
    _label.paint(painter, origin, mapTo(window(), QPoint(0, 0)));
}

} // namespace stelvane::notes::tables
