#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"
#include "stelvane_notes/src/editor/maths/formula.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QHash>
#include <QRegularExpression>

namespace stelvane::notes::maths {

namespace regex = code::js::regex;

std::vector<std::pair<int, int>> mathsIn(const QString &text) {
    static const std::shared_ptr<const regex::Pattern> pattern = [] {
        QString error;
        return regex::Pattern::compile(
            QStringLiteral("(?<!\\\\)\\$\\$[^$]+?(?<!\\\\)\\$\\$|(?<![\\\\$])\\$(?=[^\\s$])[^$\\n]*?[^\\s\\\\$]\\$(?![\\d$])"),
            {}, &error);
    }();
    std::vector<std::pair<int, int>> out;
    if (!pattern || !text.contains(u'$'))
        return out;
    regex::Match m;
    qsizetype at = 0;
    while (at <= text.size() && pattern->match(text, at, false, m) == regex::Pattern::Result::Found) {
        out.push_back({int(m.start()), int(m.end())});
        at = std::max(m.end(), m.start() + 1);
    }
    return out;
}

int _numbersOf(const QString &tex) {
    if (!tex.contains(QStringLiteral("\\begin{")))
        return 0;
    static QHash<QString, int> _rowsNumbered;
    if (const auto it = _rowsNumbered.constFind(tex); it != _rowsNumbered.cend())
        return *it;
    static const QRegularExpression numbering(QStringLiteral("\\\\begin\\{(?:align|gather|equation|alignat)\\}"));
    const int count = numbering.match(tex).hasMatch() ? formulaOf(tex, true)->numbered() : 0;
    if (_rowsNumbered.size() > 400)
        _rowsNumbered.clear();
    _rowsNumbered.insert(tex, count);
    return count;
}

bool _inCode(const EditorState &state, int pos) {
    const syntax::TreeRef tree = view::syntaxTreeOrNull(state);
    if (!tree)
        return false;
    static const QStringList code{"FencedCode", "CodeBlock", "InlineCode", "CodeText"};
    for (syntax::NodeRef n = tree->resolveInner(pos, -1); n; n = n->parent())
        if (code.contains(n->name()))
            return true;
    return false;
}

int frontMatterEnd(const DocRef &doc) {
    if (doc->lines() < 2 || doc->line(1).text != u"---")
        return 0;
    for (int n = 2; n <= doc->lines(); ++n) {
        const QString t = doc->line(n).text;
        if (t == u"---" || t == u"...")
            return n;
    }
    return 0;
}

std::vector<NoteFormula> noteFormulas(const EditorState &state) {
    std::vector<NoteFormula> out;
    const DocRef &doc = state.doc();
    static const QRegularExpression edge(QStringLiteral("^\\s*\\$\\$\\s*$"));
    auto caretIn = [&](int from, int to) {
        for (const SelectionRange &r : state.selection().ranges())
            if (r.from() <= to && r.to() >= from)
                return true;
        return false;
    };
    int n = 0;
    const int skip = frontMatterEnd(doc);
    for (int number = skip + 1; number <= doc->lines(); ++number) {
        const Line line = doc->line(number);
        if (!line.text.contains(u'$'))
            continue;
        if (edge.match(line.text).hasMatch() && !_inCode(state, line.from)) {
            int close = 0;
            for (int k = number + 1; k <= doc->lines(); ++k)
                if (edge.match(doc->line(k).text).hasMatch()) {
                    close = k;
                    break;
                }
            if (close > number + 1) {
                const Line c = doc->line(close);
                const QString tex = doc->sliceString(line.to + 1, c.from - 1);
                if (!tex.trimmed().isEmpty()) {
                    const int k = _numbersOf(tex);
                    out.push_back({line.from, c.to, tex, true, true, k < 1 ? 0 : n + 1, caretIn(line.from, c.to)});
                    n += k;
                }
                number = close;
                continue;
            }
            continue; // an unclosed or empty fence draws nothing
        }
        const bool caretLine = caretIn(line.from, line.to);
        for (const auto &[a, b] : mathsIn(line.text)) {
            if (caretLine && !line.text.contains(QStringLiteral("$$")))
                break;
            const int from = line.from + a, to = line.from + b;
            if (_inCode(state, from))
                continue;
            const QString match = line.text.mid(a, b - a);
            const bool dbl = match.startsWith(QStringLiteral("$$"));
            const QString tex = match.mid(dbl ? 2 : 1, match.size() - (dbl ? 4 : 2));
            if (tex.trimmed().isEmpty())
                continue;
            const bool display = dbl && line.text.trimmed() == match;
            const int k = display ? _numbersOf(tex) : 0;
            out.push_back({from, to, tex, display, false, k < 1 ? 0 : n + 1, caretLine});
            n += k;
        }
    }
    return out;
}

Extension inlineMathsMarks() { return view::inlineMathsSpans().of(view::MathsSpansFn(mathsIn)); }

} // namespace stelvane::notes::maths
