#include "quorvel_screens/kit/words_box.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

namespace {

double spaceAt(QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
    return t ? t->space(n) : 4.0 * n;
}

} // namespace

WordsBox::WordsBox(QTextDocument *words, QString hint, bool readOnly, QString fieldKey, QWidget *parent)
    : QWidget(parent), _words(words), _hint(std::move(hint)) {
    setObjectName(QStringLiteral("words-box"));
    auto *col = new QVBoxLayout(this);
    // Plain words, laid out by the rich layout, which keeps a line height.
    _field = new QTextEdit;
    _field->setObjectName(fieldKey);
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->viewport()->setAutoFillBackground(false);
    _field->setAutoFillBackground(false);
    _field->setReadOnly(readOnly);
    _field->setTabChangesFocus(true);
    _field->setLineWrapMode(QTextEdit::WidgetWidth);
    _field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhMultiLine);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (_words)
        _field->setDocument(_words);
    _field->document()->setDocumentMargin(0);
    // A signature or key is one long word: it breaks anywhere rather than
    // run past the box (set on the document the field shows).
    _field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A wrapped line may still reach a pixel or two past its width (a
    // glyph's overhang); a little room kept at the end of each line keeps
    // the words inside the view, which has no sideways bar.
    QTextOption wrap = _field->document()->defaultTextOption();
    wrap.setFlags(wrap.flags() | QTextOption::AddSpaceForLineAndParagraphSeparators);
    _field->document()->setDefaultTextOption(wrap);
    _field->installEventFilter(this);
    col->addWidget(_field, 0, Qt::AlignTop);
    col->addStretch(1);
    // Under the field's words; every press goes through to the field.
    _hintLabel = new QLabel(_hint, _field->viewport());
    _hintLabel->setObjectName(QStringLiteral("words-hint"));
    _hintLabel->setTextFormat(Qt::PlainText);
    _hintLabel->setWordWrap(true);
    _hintLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    _hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _hintLabel->lower();
    if (_words)
        connect(_words, &QTextDocument::contentsChanged, this, &WordsBox::follow);
    restyle();
}

bool WordsBox::hintShown() const { return _hintLabel->isVisibleTo(const_cast<WordsBox *>(this)); }

int WordsBox::fieldHeightFor(int lines) const {
    const int n = std::clamp(lines, leastLines, mostLines);
    const double line = _lineBox > 0 ? _lineBox : QFontMetricsF(_field->font()).lineSpacing();
    return int(std::ceil(line * n)) + 2;
}

void WordsBox::spaceLines() {
    QTextDocument *doc = _field->document();
    if (_spacing || _lineBox <= 0 || !doc)
        return;
    bool spaced = true;
    for (QTextBlock b = doc->begin(); b.isValid() && spaced; b = b.next())
        spaced = b.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight &&
                 std::abs(b.blockFormat().lineHeight() - _lineBox) < 0.01;
    if (spaced)
        return;
    _spacing = true;
    QTextCursor all(doc);
    // With the change that made the lines, so one undo takes both back.
    all.joinPreviousEditBlock();
    all.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setLineHeight(_lineBox, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(f);
    all.endEditBlock();
    _spacing = false;
}

void WordsBox::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double s3 = spaceAt(this, 3);
    layout()->setContentsMargins(int(s3), int(s3), int(s3), int(s3));
    if (t) {
        const double size = t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this);
        _field->setFont(pageText(*t, size, t->color(QStringLiteral("app-ink")), 1.4).font());
        _lineBox = 1.4 * size;
        _hintLabel->setFont(_field->font());
        QPalette pal = _field->palette();
        pal.setColor(QPalette::Text, t->color(QStringLiteral("app-ink")));
        pal.setColor(QPalette::Highlight, app_colors::textSelection(*t));
        pal.setColor(QPalette::HighlightedText, t->color(QStringLiteral("app-ink")));
        _field->setPalette(pal);
        QPalette hp = _hintLabel->palette();
        hp.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
        _hintLabel->setPalette(hp);
        setMinimumHeight(int(std::ceil(settings_kit::rem(*t) * 6)));
    } else {
        setMinimumHeight(96);
    }
    follow();
}

void WordsBox::follow() {
    if (_spacing)
        return;
    spaceLines();
    const bool empty = !_words || _words->isEmpty();
    _hintLabel->setVisible(empty && !_hint.isEmpty());
    // From 3 lines it grows with its words and scrolls past 14.
    const double tall = _field->document()->documentLayout()->documentSize().height();
    const double line = _lineBox > 0 ? _lineBox : QFontMetricsF(_field->font()).lineSpacing();
    const int lines = int(std::ceil(tall / line - 0.01));
    _field->setFixedHeight(fieldHeightFor(lines));
    const Qt::ScrollBarPolicy bar = lines > mostLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (_field->verticalScrollBarPolicy() != bar) {
        const int before = _field->viewport()->width();
        _field->setVerticalScrollBarPolicy(bar);
        // The bar's room comes off the words' width, which the field lays
        // out again only when it is resized itself.
        if (_field->viewport()->width() != before) {
            _field->setLineWrapMode(QTextEdit::NoWrap);
            _field->setLineWrapMode(QTextEdit::WidgetWidth);
        }
    }
    _hintLabel->setGeometry(_field->viewport()->rect());
}

bool WordsBox::event(QEvent *e) {
    if (e->type() == QEvent::Polish || isStyleEvent(e))
        restyle();
    return QWidget::event(e);
}

bool WordsBox::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _field) {
        if (e->type() == QEvent::FocusIn) {
            const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
            _keyFocus = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason;
            update();
        } else if (e->type() == QEvent::FocusOut) {
            _keyFocus = false;
            update();
        } else if (e->type() == QEvent::Resize) {
            _hintLabel->setGeometry(_field->viewport()->rect());
        }
    }
    return QWidget::eventFilter(watched, e);
}

void WordsBox::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    follow();
}

void WordsBox::mousePressEvent(QMouseEvent *e) {
    // The whole area acts as the field.
    _field->setFocus(Qt::MouseFocusReason);
    e->accept();
}

void WordsBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double r = t ? t->radius(QStringLiteral("md")) : 8;
    // The kit's field edge round the ground, so the box stands out from the
    // card it lies on.
    p.setPen(t ? QPen(t->color(QStringLiteral("brisomar-field-border")), 1) : QPen(Qt::NoPen));
    p.setBrush(t ? t->color(QStringLiteral("app-paper-3")) : QColor(0xeeeeee));
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    if (_keyFocus && _field->hasFocus())
        brisomar::paintFocusRing(p, area, r, 0, 2, brisomar::focusRingColorAt(this));
}

} // namespace quorvel::kit
