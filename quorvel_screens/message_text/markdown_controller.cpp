/*
 * Turns a draft into styled spans and applies them to the edit field while leaving its text alone.
 * An edit reaches edited(), which lets the input filters rewrite the text, stores the result in
 * _last and calls restyle(). That passes the text, with any preedit inserted, to shown() and lays
 * the returned spans on the block layouts. _busy is set during the field's own changes, so signals
 * they raise do not start another round.
 */
#include "quorvel_screens/message_text/markdown_controller.h"

#include <QTextOption>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

constexpr int kLookedBits =
    MessageFormat::Bold | MessageFormat::Italic | MessageFormat::Strike | MessageFormat::Code | MessageFormat::Spoiler;

} // namespace

// A marker or bar is only dimmed, whatever style it also carries. Other styles add up in one
// format, but code and spoiler share the background and code wins: bold, code and spoiler together
// give bold monospace on ink at 0.1.
std::optional<QTextCharFormat> MarkdownController::_look(const FormatRun &run, const QTextCharFormat &dim,
                                                         const QColor &ink) {
    if (run.marker || run.bar)
        return dim;
    if ((run.style & kLookedBits) == 0)
        return std::nullopt;
    QTextCharFormat f;
    if (run.style & MessageFormat::Bold)
        f.setFontWeight(700);
    if (run.style & MessageFormat::Italic)
        f.setFontItalic(true);
    if (run.style & MessageFormat::Strike)
        f.setFontStrikeOut(true);
    if (run.style & MessageFormat::Code) {
        f.setFontFamilies(QStringList{QStringLiteral("JetBrains Mono Variable"), QStringLiteral("JetBrains Mono")});
        f.setBackground(withAlpha(ink, 0.1));
    } else if (run.style & MessageFormat::Spoiler) {
        f.setBackground(withAlpha(ink, 0.18));
    }
    return f;
}

// Cuts the text wherever a run, mention or composing range begins or ends, so one look holds for
// each whole piece. With 8 characters, a run from 2 to 5 and a mention from 4 to 6, the cuts are
// 0, 2, 4, 5, 6, 8: piece 2 to 4 takes the run's look, 4 to 5 and 5 to 6 the mention's.
std::vector<ShownSpan> MarkdownController::shown(const QString &text, const QColor &inkGiven,
                                                 std::optional<TextSpan> composing) const {
    const int n = int(text.size());
    QList<TextSpan> marked;
    if (mentionLook && mentions)
        marked = mentions(text);
    QList<FormatRun> runs;
    if (!showsMarkup || showsMarkup()) {
        QList<TextSpan> keep = marked;
        const MessageFormat f = MessageFormat::parse(text, keep, MessageLink::spans(MessageLink::find(text)));
        if (!f.isPlain())
            runs = f.runs;
    }
    if (runs.isEmpty() && marked.isEmpty())
        return {};
    const QColor ink = inkGiven.isValid() ? inkGiven : QColor(Qt::black);
    QTextCharFormat dim;
    dim.setForeground(withAlpha(ink, 0.4));
    // A negative or reversed range is dropped. One reaching past the end stays; its outer cut is
    // erased below and the underline stops at the last character.
    if (composing && (composing->first < 0 || composing->second < composing->first))
        composing.reset();

    std::vector<int> cuts = {0, n};
    for (const FormatRun &r : runs)
        cuts.insert(cuts.end(), {r.start, r.end});
    for (const auto &[s, e] : marked)
        cuts.insert(cuts.end(), {s, e});
    if (composing)
        cuts.insert(cuts.end(), {composing->first, composing->second});
    std::erase_if(cuts, [n](int c) { return c < 0 || c > n; });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<ShownSpan> out;
    int run = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int a = cuts[i];
        const int b = cuts[i + 1];
        ShownSpan span{a, b, std::nullopt};
        // The index only moves forward, so the runs must come in ascending order without overlap.
        // Ends are exclusive: a run ending at a is over.
        while (run < runs.size() && runs[run].end <= a)
            ++run;
        if (run < runs.size() && runs[run].start <= a)
            span.look = _look(runs[run], dim, ink);
        for (const auto &[s, e] : marked)
            if (e > a && s <= a) {
                // The dereference holds because marked is filled only when mentionLook is set. The
                // mention look replaces the run's look; the two are not merged.
                span.look = *mentionLook;
                break;
            }
        if (composing && composing->first <= a && composing->second >= b) {
            QTextCharFormat u = span.look.value_or(QTextCharFormat());
            u.setFontUnderline(true);
            span.look = u;
        }
        out.push_back(span);
    }
    return out;
}

namespace {

// A plain text field starts every line at its left edge; under a
// right-to-left layout lines stand at the right, each read in its own
// direction.
void followDirection(QPlainTextEdit *edit) {
    QTextOption o = edit->document()->defaultTextOption();
    // Qt mirrors AlignRight for right-to-left text unless AlignAbsolute is added, which would send
    // those lines to the left edge.
    const Qt::Alignment side = edit->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft;
    if (o.alignment() == side)
        return;
    o.setAlignment(side);
    edit->document()->setDefaultTextOption(o);
}

} // namespace

MarkdownEdit::MarkdownEdit(const QString &draft, QWidget *parent) : QPlainTextEdit(parent) {
    setPlainText(draft);
    _last = value();
    connect(document(), &QTextDocument::contentsChanged, this, &MarkdownEdit::edited);
    // a caret move alone; an edit's own move is left to edited()
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Storing a changed text here would leave edited() with no difference to see, and the
        // filters would be skipped.
        if (!_busy && toPlainText() == _last.text)
            _last = value();
    });
    followDirection(this);
    restyle();
}

void MarkdownEdit::setController(std::unique_ptr<MarkdownController> controller) {
    // Null is ignored, so _controller stays set for controller() and restyle(). A reference taken
    // from controller() earlier dies with the replaced object.
    if (!controller)
        return;
    _controller = std::move(controller);
    restyle();
}

void MarkdownEdit::setInputFilters(std::vector<InputFilter> filters) { _filters = std::move(filters); }

int MarkdownEdit::fittingHeight() const {
    // the plain text layout measures the document in lines
    const double lines = std::max(1.0, document()->size().height());
    const QMargins m = contentsMargins();
    const QMargins v = viewportMargins();
    return int(std::ceil(lines * fontMetrics().lineSpacing() + 2 * document()->documentMargin())) + m.top() + m.bottom() +
           v.top() + v.bottom() + 2 * frameWidth();
}

void MarkdownEdit::setInset(int px) {
    px = std::max(0, px);
    // _inset starts at -1, so a first call with 0 still sets the margins.
    if (px == _inset)
        return;
    _inset = px;
    document()->setDocumentMargin(0);
    setViewportMargins(px, px, px, px);
}

TextValue MarkdownEdit::value() const {
    const QTextCursor c = textCursor();
    return TextValue{toPlainText(), c.anchor(), c.position()};
}

std::optional<TextSpan> MarkdownEdit::composing() const {
    if (_preedit.isEmpty())
        return std::nullopt;
    const int at = textCursor().position();
    return TextSpan{at, at + int(_preedit.size())};
}

void MarkdownEdit::edited() {
    if (_busy)
        return;
    TextValue now = value();
    if (now.text != _last.text) {
        for (const InputFilter &filter : _filters) {
            const auto out = filter(_last, now);
            if (!out)
                continue;
            // replace only what differs, so undo sees one small edit
            int pre = 0;
            // Counting the suffix only up to maxPre - pre keeps it from overlapping the prefix.
            // Turning "a:)b" into "aXb" gives pre 1 and suf 1, so positions 1 to 3 become "X";
            // "aa" into "a" gives pre 1 and suf 0, deleting just the second letter.
            const int maxPre = int(std::min(now.text.size(), out->text.size()));
            while (pre < maxPre && now.text.at(pre) == out->text.at(pre))
                ++pre;
            int suf = 0;
            while (suf < maxPre - pre &&
                   now.text.at(now.text.size() - 1 - suf) == out->text.at(out->text.size() - 1 - suf))
                ++suf;
            // The replacement and caret move raise the same signals as typing; without the flag
            // the filters would run on their own output.
            _busy = true;
            QTextCursor c(document());
            c.setPosition(pre);
            c.setPosition(int(now.text.size()) - suf, QTextCursor::KeepAnchor);
            c.insertText(out->text.mid(pre, out->text.size() - suf - pre));
            QTextCursor caret(document());
            caret.setPosition(out->start);
            caret.setPosition(out->end, QTextCursor::KeepAnchor);
            setTextCursor(caret);
            _busy = false;
            now = value();
            break;
        }
    }
    _last = now;
    restyle();
}

void MarkdownEdit::inputMethodEvent(QInputMethodEvent *e) {
    // Stored before the base handler, which may commit text and so reach edited() and restyle()
    // while the event is still being handled.
    _preedit = e->preeditString();
    QPlainTextEdit::inputMethodEvent(e);
    restyle();
}

void MarkdownEdit::changeEvent(QEvent *e) {
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        restyle();
    if (e->type() == QEvent::LayoutDirectionChange)
        followDirection(this);
}



// Formats go on the block layouts and not into the document's character formats, so styling adds
// nothing to the undo history.
void MarkdownEdit::restyle() {
    if (_busy)
        return;
    // the shown text holds the preedit where the caret is, as the layout does
    QString text = toPlainText();
    const std::optional<TextSpan> comp = composing();
    if (comp)
        text.insert(comp->first, _preedit);
    const std::vector<ShownSpan> spans = _controller->shown(text, palette().color(QPalette::Text), comp);
    _busy = true;
    bool changed = false;
    QTextDocument *doc = document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        int from = block.position();
        int length = block.length() - 1;
        // Block positions do not count the preedit, span positions do. With 2 preedit characters
        // at 3, a first block of 5 letters covers 0 to 7 of the shown text, and the next block, at
        // position 6, starts at 8.
        if (comp && comp->first < from)
            from += int(_preedit.size()); // a block after the preedit's
        else if (comp && comp->first <= from + length)
            length += int(_preedit.size());
        QList<QTextLayout::FormatRange> ranges;
        for (const ShownSpan &s : spans) {
            if (!s.look || s.end <= from || s.start >= from + length)
                continue;
            const int a = std::max(s.start, from) - from;
            const int b = std::min(s.end, from + length) - from;
            ranges.append(QTextLayout::FormatRange{a, b - a, *s.look});
        }
        // Only blocks whose formats differ are laid out again, and looksChanged() is called only
        // if there was one.
        if (block.layout()->formats() != ranges) {
            block.layout()->setFormats(ranges);
            doc->markContentsDirty(block.position(), block.length());
            changed = true;
        }
    }
    _busy = false;
    if (changed)
        looksChanged();
}

} // namespace quorvel
