#include "quorvel_screens/kit/theme_text.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

QString cutToLines(const QString &text, const QFont &font, int width, int most)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && most > 0; line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (int(lines.size()) == most - 1) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

namespace {

// One line laid out as the painter lays out a line of text in a box.
std::unique_ptr<QTextLayout> oneLine(QString text, const QFont &font, Qt::LayoutDirection direction,
                                     const QPaintDevice *device) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption o;
    o.setTextDirection(direction);
    o.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(o);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (first.isValid()) {
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

} // namespace


ThemeText::ThemeText(const QString &text, QString size, QString ink, int weight, double lineHeight, QWidget *parent)
    : QLabel(text, parent), _size(std::move(size)), _ink(std::move(ink)), _weight(weight), _lineHeight(lineHeight) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

ThemeText::~ThemeText() = default;

void ThemeText::setElided(bool on) {
    _elided = on;
    setWordWrap(!on);
    setSizePolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

namespace {

// Words QLabel lays out otherwise than one plain line.
bool plainLine(const QString &text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('&') || c == QChar::LineSeparator ||
            c == QChar(0x9c))
            return false;
    return true;
}

} // namespace

const QTextLayout *ThemeText::wholeLine() const {
    if (text().isEmpty() || !plainLine(text()))
        return nullptr;
    if (!_whole || _wholeFrom != text() || _wholeFont != font()) {
        _wholeFrom = text();
        _wholeFont = font();
        _whole = oneLine(_wholeFrom, _wholeFont, _wholeFrom.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, this);
    }
    return _whole->lineCount() ? _whole.get() : nullptr;
}

double ThemeText::lineBox() const {
    if (_lineHeight > 0)
        return _lineHeight * QFontInfo(font()).pixelSize();
    return QFontMetricsF(font()).height();
}

bool ThemeText::ownLines() const {
    if (_lineHeight <= 0 || _elided || text().isEmpty())
        return false;
    if (textFormat() == Qt::RichText || textFormat() == Qt::MarkdownText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        return false;
    // Selected or edited words are QLabel's own.
    return !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

namespace {

Qt::LayoutDirection wordsDirection(const QString &text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The direction words align by, as the app's labels align theirs: their
// own, or the window's where that reads right to left.
Qt::LayoutDirection alignedBy(const QWidget *w, const QString &text) {
    return w->isRightToLeft() || text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace

// As QLabel measures the room around its words: its margin on every side,
// its indent on the side it aligns to, and the contents margins.
QSize ThemeText::extraRoom(Qt::LayoutDirection by) const {
    const QMargins cm = contentsMargins();
    int hextra = 2 * margin(), vextra = hextra;
    const Qt::Alignment align = QStyle::visualAlignment(by, alignment());
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (m > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            hextra += m;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            vextra += m;
    }
    return {hextra + cm.left() + cm.right(), vextra + cm.top() + cm.bottom()};
}

// As QLabel places its words: inside the margin, the indent on the aligned side.
QRect ThemeText::wordsRect(const QRect &box) const {
    QRect r = box.adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(alignedBy(this, text()), alignment());
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (m > 0) {
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + m);
        if (align & Qt::AlignRight)
            r.setRight(r.right() - m);
        if (align & Qt::AlignTop)
            r.setTop(r.top() + m);
        if (align & Qt::AlignBottom)
            r.setBottom(r.bottom() - m);
    }
    return r;
}

// The words broken as QLabel breaks them, each line in a box of the line
// height with its words in the middle (a box below the font's own height
// lets the words stand out of it evenly).
const ThemeText::Laid &ThemeText::laidAt(int width) const {
    width = std::max(1, width);
    // The words keep their own direction.
    const Qt::Alignment along = QStyle::visualAlignment(alignedBy(this, text()), alignment());
    const int shape = (wordWrap() ? 1 : 0) | int(along & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute)) << 1;
    if (_laidFrom != text() || _laidFont != font() || _laidShape != shape) {
        _laid.clear();
        _laidFrom = text();
        _laidFont = font();
        _laidShape = shape;
    }
    for (const Laid &l : _laid)
        if (l.width == width)
            return l;
    // The size hints and the paint ask for a few widths in turn.
    constexpr size_t kWidthsKept = 3;
    if (_laid.size() >= kWidthsKept)
        _laid.erase(_laid.begin());
    // A text layout breaks lines only at the line separator.
    QString words = _laidFrom;
    words.replace(QLatin1Char('\n'), QChar::LineSeparator);
    Laid laid;
    laid.width = width;
    laid.layout = std::make_unique<QTextLayout>(words, _laidFont, this);
    laid.layout->setCacheEnabled(true);
    const Qt::LayoutDirection direction = wordsDirection(_laidFrom);
    QTextOption o;
    o.setTextDirection(direction);
    o.setAlignment(along & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute));
    o.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    laid.layout->setTextOption(o);
    const double box = lineBox();
    double y = 0;
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (box - (line.ascent() + line.descent())) / 2));
        y += box;
    }
    laid.layout->endLayout();
    laid.height = y;
    _laid.push_back(std::move(laid));
    return _laid.back();
}

int ThemeText::heightForWidth(int width) const {
    if (!ownLines())
        return QLabel::heightForWidth(width);
    const QSize extra = extraRoom(alignedBy(this, text()));
    return int(std::ceil(laidAt(width - extra.width()).height)) + extra.height();
}

QSize ThemeText::sizeHint() const {
    ensurePolished();
    if (ownLines()) {
        // As wide as QLabel would be, as tall as the lines are at that width.
        QSize s = QLabel::sizeHint();
        s.setHeight(std::max(heightForWidth(s.width()), minimumHeight()));
        return s;
    }
    const QTextLayout *whole = _elided && textFormat() == Qt::PlainText && !wordWrap() ? wholeLine() : nullptr;
    if (!whole)
        return QLabel::sizeHint();
    // As QLabel measures its words: the box one line takes from the top,
    // on the start side, with its margins and indent.
    const Qt::Alignment align = QStyle::visualAlignment(wordsDirection(text()), alignment());
    const QSize extra = extraRoom(wordsDirection(text()));
    const int w = (minimumWidth() > 0 ? minimumWidth() : 2000) - extra.width();
    const QTextLine line = whole->lineAt(0);
    const qreal width = line.naturalTextWidth();
    const qreal height = _lineHeight > 0 ? lineBox() : line.ascent() + line.descent();
    const qreal x = align & Qt::AlignRight ? w - width : 0, y = align & Qt::AlignBottom ? 2000 - height : 0;
    const QRect box = QRectF(x, y, width, height).toAlignedRect();
    return QSize(box.width() + extra.width(), box.height() + extra.height()).expandedTo(minimumSize());
}

QSize ThemeText::minimumSizeHint() const {
    if (ownLines()) {
        // The longest word's width; the height of the fewest lines.
        QSize s = QLabel::minimumSizeHint();
        s.setHeight(std::min(heightForWidth(QWIDGETSIZE_MAX), sizeHint().height()));
        return s;
    }
    if (!_elided)
        return QLabel::minimumSizeHint();
    return {0, _lineHeight > 0 ? int(std::ceil(lineBox())) : fontMetrics().height()};
}

bool ThemeText::event(QEvent *e) {
    if (isStyleEvent(e) || e->type() == QEvent::ParentChange)
        restyle();
    return QLabel::event(e);
}

void ThemeText::setLetterSpacing(double px) {
    _letterSpacing = px;
    restyle();
}

void ThemeText::setMono(bool on) {
    if (on == _mono)
        return;
    _mono = on;
    restyle();
}

void ThemeText::setInk(const QString &ink) {
    if (ink == _ink)
        return;
    _ink = ink;
    restyle();
}

void ThemeText::restyle() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const QColor ink = _ink == QLatin1String("danger")       ? app_colors::danger(*tk)
                       : _ink == QLatin1String("strong-ink") ? backgrounds::strongInk(*tk)
                                                             : tk->color(_ink);
    const double size = tk->fontSize(_size) * stelvane::view::textScaleAt(this);
    // The font set once, weight and all: a font that stays keeps the label's
    // size hints, which shape the words again when they go.
    QFont f = pageText(*tk, size, ink, _lineHeight > 0 ? std::optional<double>(_lineHeight) : std::nullopt, _mono).font();
    f.setWeight(QFont::Weight(_weight));
    if (_mono)
        f.setStyleHint(QFont::Monospace);
    if (_letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, _letterSpacing);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    setPalette(pal);
    updateGeometry();
}

void ThemeText::paintEvent(QPaintEvent *e) {
    if (ownLines()) {
        paintLines();
        return;
    }
    if (!_elided) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The cut words are kept while the words, the font and the width stay:
    // a list repaints its rows far more often than they change.
    if (_cutWidth != width() || _cutFrom != text() || _cutFont != font()) {
        _cutWidth = width();
        _cutFrom = text();
        _cutFont = font();
        // Words that fit stand whole, as eliding would leave them.
        const QTextLayout *whole = wholeLine();
        _cutWhole = whole && whole->lineAt(0).horizontalAdvance() <= _cutWidth;
        _cut = _cutWhole ? _cutFrom : fontMetrics().elidedText(_cutFrom, Qt::ElideRight, _cutWidth);
        for (auto &line : _cutLines)
            line.reset();
    }
    // Laid out for the painter's direction, which differs between painting
    // on screen and into an image; its default is the words' own.
    Qt::LayoutDirection direction = p.layoutDirection();
    if (direction == Qt::LayoutDirectionAuto && !_cut.isEmpty())
        direction = _cut.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    std::unique_ptr<QTextLayout> &cutLine = _cutLines[std::clamp(int(direction), 0, 2)];
    const bool asWhole = _cutWhole && direction == (_cut.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (!asWhole && !cutLine)
        cutLine = oneLine(_cut, font(), direction, this);
    const QTextLayout *laid = asWhole ? wholeLine() : cutLine.get();
    if (!laid || laid->lineCount() == 0)
        return;
    // Start-aligned text lines up with the start edge right to left too.
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
    const QTextLine line = laid->lineAt(0);
    const QRect r = rect();
    const qreal yoff = (r.height() - (line.ascent() + line.descent())) / 2;
    const qreal advance = line.horizontalAdvance();
    const qreal xoff = along & Qt::AlignRight ? r.width() - advance : along & Qt::AlignHCenter ? (r.width() - advance) / 2 : 0;
    p.setClipRect(r, Qt::IntersectClip);
    line.draw(&p, QPointF(r.x() + xoff, r.y() + yoff));
}

// The lines at the line height, the block of them placed in the room by
// the vertical alignment as QLabel places its words.
void ThemeText::paintLines() {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect r = wordsRect(contentsRect());
    const Laid &laid = laidAt(r.width());
    double top = r.top();
    if (alignment() & Qt::AlignBottom)
        top = r.top() + r.height() - laid.height;
    else if (alignment() & Qt::AlignVCenter)
        top = r.top() + (r.height() - laid.height) / 2;
    laid.layout->draw(&p, QPointF(r.left(), top));
}

// PressRow

PressRow::PressRow(QString label, std::function<void()> onTap, std::function<void()> onMenu, QWidget *parent)
    : QWidget(parent) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onTap));
    if (onMenu)
        _press->setOnMenu(std::move(onMenu));
    QPointer<PressRow> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        const bool bevel = settings_kit::bevel(*tk);
        const double radius = bevel ? 0 : tk->radius(QStringLiteral("md"));
        if ((s.hovered || s.pressed) && !bevel) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-2")));
            p.drawRoundedRect(r, radius, radius);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -3, 2, brisomar::focusRingColorAt(self));
    });
    _press->lower();
}

void PressRow::tap() { _press->activate(); }

// The row's words and icons let the pointer through to the press target
// under them: a press on the name presses the row.
bool PressRow::event(QEvent *e) {
    if (e->type() == QEvent::ChildPolished)
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child());
            w && (qobject_cast<QLabel *>(w) || qobject_cast<brisomar::AppIcon *>(w)))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return QWidget::event(e);
}

void PressRow::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    _press->lower();
    QWidget::resizeEvent(e);
}

// RoundButton

RoundButton::RoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> onPress,
                                   QWidget *parent)
    : Restyled<QWidget>(parent) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setOnTap(std::move(onPress));
    setToolTip(label);
    QPointer<RoundButton> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        p.drawEllipse(r);
        if (s.focused)
            brisomar::paintFocusRing(p, r, std::nullopt, 2, 2, brisomar::focusRingColorAt(self));
    });
    auto *mark = new brisomar::AppIcon(icon, 18, this);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon = mark;
    setFixedSize(sizeHint());
}

QSize RoundButton::sizeHint() const { return {_side, _side}; }

void RoundButton::applyTokens(const brisomar::Tokens &tk) {
    _side = int(std::lround(tk.lenOf(QStringLiteral("2.5rem"))));
    static_cast<brisomar::AppIcon *>(_icon)->setColor(tk.color(QStringLiteral("app-ink")));
    setFixedSize(sizeHint());
}

void RoundButton::resizeEvent(QResizeEvent *e) {
    _press->setGeometry(rect());
    const QSize is = _icon->sizeHint();
    _icon->setGeometry((width() - is.width()) / 2, (height() - is.height()) / 2, is.width(), is.height());
    _icon->raise();
    QWidget::resizeEvent(e);
}

} // namespace quorvel::kit
