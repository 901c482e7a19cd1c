#include "quorvel_screens/conversation/composer/composer_field.h"

#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/pieces/text_select_gestures.h"
#include "quorvel_screens/kit/restyle.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/text_scale.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvel::conversation {

bool composerComposing(const QPlainTextEdit *field) {
    if (!field)
        return false;
    // The input method's uncommitted text stands in the caret's block.
    const QTextBlock block = field->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

ComposerNewLine::ComposerNewLine(QPlainTextEdit *field) : QObject(field), _field(field) {
    field->installEventFilter(this);
}

bool ComposerNewLine::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _field && e->type() == QEvent::KeyPress)
        return composerNewLineKey(static_cast<QKeyEvent *>(e), _field, composerComposing(_field));
    return QObject::eventFilter(watched, e);
}

ComposerField::ComposerField(ComposerFieldSettings settings, QWidget *parent)
    : MarkdownEdit(QString(), parent), _s(std::move(settings)) {
    setObjectName(QStringLiteral("composer-field"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The words wrap at the field's width, yet the plain text layout counts
    // its document 8 px wider than its widest line, a sideways range the
    // cursor would scroll the words along by: the field never scrolls sideways.
    QScrollBar *sideways = horizontalScrollBar();
    connect(sideways, &QScrollBar::rangeChanged, this, [sideways](int, int most) {
        if (most > 0)
            sideways->setRange(0, 0);
    });
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Message"));
    // Before any composer's own filter, so that one sees the keys first.
    new ComposerNewLine(this);
    new TextSelectGestures(this);
    setPlaceholderText(_s.hint);
    QPointer<ComposerField> self(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
        if (!self || state != Qt::ApplicationActive || !self->hasFocus())
            return;
        QTimer::singleShot(0, self, [self] {
            if (self && self->hasFocus())
                self->askKeyboard();
        });
    });
}

void ComposerField::setHint(const QString &hint) {
    _s.hint = hint;
    showHint();
}

void ComposerField::showHint() {
    if (placeholderText() != _s.hint)
        setPlaceholderText(_s.hint);
}

void ComposerField::askKeyboard() {
    QGuiApplication::inputMethod()->show();
    emit keyboardAsked();
}

void ComposerField::fit() {
    const QFontMetrics fm(font());
    // The lines as laid out: a line with a code span stands taller than the
    // words' own line spacing, and a field short of it scrolls a line away.
    int lines = 0;
    double tall = 0, first = fm.lineSpacing();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *layout = b.layout();
        const int count = layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
        for (int i = 0; i < count; ++i, ++lines) {
            const double line = layout && layout->lineCount() > 0
                                    ? std::max<double>(layout->lineAt(i).height(), fm.lineSpacing())
                                    : fm.lineSpacing();
            if (lines == 0)
                first = line;
            if (lines < 6)
                tall += line;
        }
    }
    lines = std::clamp(lines, 1, 6);
    // One line sits in the middle of the 2.25rem row.
    const double middle = lines == 1 ? first : fm.lineSpacing();
    setInset(int(std::lround(std::max(4.0, (36.0 - std::ceil(middle - 0.01)) / 2.0))));
    const int margins = 2 * inset() + contentsMargins().top() + contentsMargins().bottom();
    const int h = std::max(36, int(std::ceil(tall - 0.01)) + margins);
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
    setVerticalScrollBarPolicy(lines >= 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ComposerField::looksChanged() { fitSoon(); }

void ComposerField::fitSoon() {
    // Once the lines are laid out in their new looks.
    QPointer<ComposerField> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->fit();
                self->showHint();
            }
        },
        Qt::QueuedConnection);
}

void ComposerField::restyleField() {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    // The app's text size applies to what the user writes.
    setFont(composerTextStyle(tk, stelvane::view::textScaleAt(this)).font());
    const brisomar::TokensPtr ink = composerTokens(tk);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ink->color(QStringLiteral("app-ink")));
    pal.setColor(QPalette::PlaceholderText, ink->color(QStringLiteral("app-ink-3")));
    pal.setColor(QPalette::Base, Qt::transparent);
    // A selection in the look's own colour, as every field of the app has it.
    pal.setColor(QPalette::Highlight, ink->color(QStringLiteral("brisomar-selection")));
    pal.setColor(QPalette::HighlightedText, ink->color(QStringLiteral("app-ink")));
    setPalette(pal);
    fit();
}

bool ComposerField::event(QEvent *e) {
    const bool handled = MarkdownEdit::event(e);
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        restyleField();
    return handled;
}

void ComposerField::keyPressEvent(QKeyEvent *e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool bare = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (enter && bare && enterSends() && !composing()) {
        // A held Enter sends once; its repeats neither send nor break lines.
        if (!e->isAutoRepeat() && _s.submit)
            _s.submit();
        e->accept();
        return;
    }
    MarkdownEdit::keyPressEvent(e);
}

QVariant ComposerField::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnterKeyType)
        return enterSends() ? Qt::EnterKeySend : Qt::EnterKeyReturn;
    QVariant answer = MarkdownEdit::inputMethodQuery(query);
    if (query == Qt::ImHints) {
        const Qt::InputMethodHints hints(answer.toInt());
        answer = int(enterSends() ? hints & ~Qt::ImhMultiLine : hints | Qt::ImhMultiLine);
    }
    return answer;
}

void ComposerField::mousePressEvent(QMouseEvent *e) {
    _down = e->globalPosition().toPoint();
    MarkdownEdit::mousePressEvent(e);
}

void ComposerField::mouseReleaseEvent(QMouseEvent *e) {
    const std::optional<QPoint> down = std::exchange(_down, std::nullopt);
    MarkdownEdit::mouseReleaseEvent(e);
    if (down && QLineF(*down, e->globalPosition()).length() < kTapSlop) {
        setFocus(Qt::MouseFocusReason);
        askKeyboard();
    }
}

void ComposerField::resizeEvent(QResizeEvent *e) {
    MarkdownEdit::resizeEvent(e);
    if (e->oldSize().width() == e->size().width())
        return;
    // A new width wraps the text anew.
    fitSoon();
}

} // namespace quorvel::conversation
