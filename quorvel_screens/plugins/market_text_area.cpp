/*
 * Implements a multi-line text field that holds its text to a length limit, takes its look from
 * the theme above it and grows with its lines. User edits run through a comparison of the state
 * before and after, and a text that had to be changed is written back before the owner hears of
 * it. Polish, reparenting and showing recompute colours, font and line pitch, from which the
 * height follows; a width change recomputes the height alone. An event filter, which can also be
 * put on other text areas, draws the rounded ground and edge.
 */
#include "quorvel_screens/plugins/market_text_area.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/spaced_lines.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace quorvel::plugins_screens {

namespace {

// Paints the box's ground and edge under its text (the area draws no frame
// of its own), and asks for it again when the keys come or go.
class TextAreaEdge : public QObject {
public:
    explicit TextAreaEdge(QPlainTextEdit *area) : QObject(area), _area(area) {}

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != _area)
            return false;
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut || e->type() == QEvent::EnabledChange)
            _area->update();
        if (e->type() == QEvent::Paint)
            paint();
        // Never consumes the event: the area still handles it, after the ground has been painted.
        return false;
    }

private:
    void paint() const
    {
        const auto t = brisomar::BrisomarTheme::maybeOf(_area);
        if (!t)
            return;
        QPainter p(_area);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = t->radius(QStringLiteral("md"));
        const bool focused = _area->hasFocus() && !_area->isReadOnly();
        const double width = focused ? 2 : 1;
        // The pen straddles its path, so half its width is taken off each side: a 2 px ring is
        // inset by 1 px and stays whole inside the widget.
        const QRectF box = QRectF(_area->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setPen(QPen(focused ? brisomar::focusRingColorAt(_area) : t->color(QStringLiteral("brisomar-field-border")), width));
        p.setBrush(_area->palette().color(QPalette::Base));
        p.drawRoundedRect(box, radius, radius);
    }

    QPlainTextEdit *_area;
};

} // namespace

// Call it once per area, since each call adds another filter; the area owns the filter as its
// parent.
void edgeTextArea(QPlainTextEdit *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    // The text stands on the ground drawn here, the edge showing round it.
    area->viewport()->setAutoFillBackground(false);
    area->installEventFilter(new TextAreaEdge(area));
}

MarketTextArea::MarketTextArea(MarketTextAreaFields fields, const QString &text, QWidget *parent)
    : QPlainTextEdit(parent), _f(std::move(fields))
{
    _spaced = kit::spaceLines(this);
    setAccessibleName(_f.label);
    setPlaceholderText(_f.hint);
    setTabChangesFocus(true);
    edgeTextArea(this);
    setReadOnly(_f.readOnly);
    // Read-only text is left out of the Tab order but can still be clicked, to select from it.
    setFocusPolicy(_f.readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    // Cut and set before the signals are connected, so the starting text never reaches onChanged.
    setPlainText(text.left(_f.most));
    _before = now();
    connect(this, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!_mending)
            _before = now();
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        if (!_mending)
            _before = now();
    });
}

market::MarketEdit MarketTextArea::now() const
{
    const QTextCursor c = textCursor();
    market::MarketEdit e;
    e.text = toPlainText();
    e.selectionStart = c.selectionStart();
    e.selectionEnd = c.position();
    return e;
}

void MarketTextArea::edited()
{
    if (_mending)
        return;
    const market::MarketEdit after = now();
    const market::MarketEdit use = market::MarketWords::limitEdit(_before, after, _f.most);
    if (use.text != after.text) {
        // setPlainText and setTextCursor emit the signals connected above; the flag stops them
        // from re-entering here or overwriting _before halfway through.
        _mending = true;
        setPlainText(use.text);
        QTextCursor c = textCursor();
        // The first call places the anchor and the second drags the position from it, both held
        // within the shortened text.
        c.setPosition(std::min<int>(use.selectionStart, int(use.text.size())));
        c.setPosition(std::min<int>(use.selectionEnd, int(use.text.size())), QTextCursor::KeepAnchor);
        setTextCursor(c);
        _mending = false;
    }
    // Taken again here because the handlers skipped it while mending; the next edit is compared
    // with this state.
    _before = now();
    fit();
    if (_f.onChanged)
        _f.onChanged(_before.text);
}

bool MarketTextArea::event(QEvent *e)
{
    // The theme is looked up through the parents, so a new parent can mean a new look. The font
    // and palette changes made by restyle are not in this list and do not loop back.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        restyle();
    return QPlainTextEdit::event(e);
}

void MarketTextArea::restyle()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double rem = t->lenOf(QStringLiteral("1rem"));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, t->color(QStringLiteral("app-paper-3")));
    pal.setColor(QPalette::Text, t->color(QStringLiteral("app-ink")));
    pal.setColor(QPalette::PlaceholderText, t->color(QStringLiteral("app-ink-3")));
    setPalette(pal);
    const double size = t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this);
    const QFont font = kit::pageText(*t, size).font();
    setFont(font);
    const int pad = int(std::lround(t->space(3)));
    setViewportMargins(pad, pad, pad, pad);
    // Lines 1.4 times the text's size apart.
    const int line = int(std::lround(size * 1.4));
    _line = line;
    _spaced->setPitch(line);
    _pad = pad;
    _least = std::max(int(rem * _f.leastRem), line * _f.leastLines + 2 * pad);
    fit();
}

// Needs leastLines to be no more than mostLines, as std::clamp requires. With a pitch of 20, a pad
// of 12 and at most 6 lines, 9 lines give 6 * 20 + 24 + 4 = 148, and the text scrolls beyond that.
void MarketTextArea::fit()
{
    if (_line <= 0)
        return;
    // Grows with its lines, between the least and the most shown.
    const int lines = std::max(1, int(document()->documentLayout()->documentSize().height()));
    // A plain text document's layout gives its height in lines, wrapped ones counted, not in
    // pixels, hence the multiplication by the pitch.
    const int want = std::clamp(lines, _f.leastLines, _f.mostLines) * _line + 2 * _pad + 4;
    setFixedHeight(std::max(_least, want));
}

void MarketTextArea::resizeEvent(QResizeEvent *e)
{
    QPlainTextEdit::resizeEvent(e);
    // A new width wraps the text anew, so lines are counted after the base class has laid it out.
    fit();
}

} // namespace quorvel::plugins_screens
