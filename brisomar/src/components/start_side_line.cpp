#include "brisomar/src/components/start_side_line.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace brisomar {

namespace {
// Qt's own inset of the text inside the contents.
constexpr int kLineInset = 2;
} // namespace

StartSideLine::StartSideLine(QWidget *parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { follow(); });
}

bool StartSideLine::emptyAtRight() const { return text().isEmpty() && isRightToLeft(); }

void StartSideLine::follow() {
    const Qt::Alignment want = emptyAtRight() ? Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter
                                              : Qt::AlignLeft | Qt::AlignVCenter;
    if (alignment() != want)
        setAlignment(want);
}

void StartSideLine::changeEvent(QEvent *e) {
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        follow();
}

void StartSideLine::showEvent(QShowEvent *e) {
    QLineEdit::showEvent(e);
    follow();
}

void StartSideLine::inputMethodEvent(QInputMethodEvent *e) {
    _composing = !e->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(e);
}

void StartSideLine::paintEvent(QPaintEvent *e) {
    const QString held = placeholderText();
    if (!emptyAtRight() || held.isEmpty() || _composing) {
        QLineEdit::paintEvent(e);
        return;
    }
    // Qt's pass without its placeholder: the swap must not ask for another
    // paint, so updates are off around it.
    const bool wasOff = testAttribute(Qt::WA_UpdatesDisabled);
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setPlaceholderText(QString());
    QLineEdit::paintEvent(e);
    setPlaceholderText(held);
    setAttribute(Qt::WA_UpdatesDisabled, wasOff);

    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    r.adjust(kLineInset, 0, -kLineInset, 0);
    // Clear of the caret by its width and the inset Qt leaves on the left.
    const int caret = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    r.adjust(0, 0, -(caret + kLineInset + 1), 0);
    if (r.width() <= 0)
        return;
    QPainter p(this);
    p.setPen(palette().placeholderText().color());
    const QString shown = fontMetrics().elidedText(held, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace brisomar
