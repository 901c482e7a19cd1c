/*
 * Keeps the parsed note in the editor state, as text and tree that belong together. The field
 * parses the whole document when it is created, when it wakes and when the parser changes; after
 * other edits it splices the text and reparses from the old tree. Whole parses are remembered on
 * the document itself, so states sharing a document and parser can share the tree. Without a
 * parser the field's value is null, which readers must expect.
 */
#include "stelvane_notes/src/editor/syntax/syntax_field.h"

#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/language.h"

namespace stelvane::notes::syntax {

namespace {

// The first value given wins; with none the parser is null and the field stays empty.
ParserRef firstParser(const std::vector<ParserRef> &values) { return values.empty() ? nullptr : values.front(); }

// The new document's text: spliced from the old one, the document read whole
// only when the two disagree.
QString textAfter(const QString &old, const Transaction &tr) {
    const ChangeSet &changes = tr.changes();
    if (old.size() != changes.length()) return tr.newDoc()->toString();
    struct Splice {
        int fromA, toA;
        QString text;
    };
    std::vector<Splice> splices;
    changes.iterChanges([&](int fromA, int toA, int, int, const DocRef &text) {
        splices.push_back({fromA, toA, text->toString()});
    });
    QString out;
    if (splices.size() == 1) {
        out = old;
        out.replace(splices[0].fromA, splices[0].toA - splices[0].fromA, splices[0].text);
    } else {
        out.reserve(changes.newLength());
        int at = 0;
        // Splices are in old positions and ascending, so each step copies the untouched part
        // before it. In abcdef, replacing 1-2 by X and inserting Y at 4 gives aXcdYef.
        for (const Splice &p : splices) {
            if (p.fromA > at) out += QStringView(old).mid(at, p.fromA - at);
            out += p.text;
            at = p.toA;
        }
        out += QStringView(old).mid(at);
    }
    tr.newDoc()->adoptString(out);
    return out;
}

// Text and tree are both those of an empty note, so nothing here can serve a later reparse and
// waking needs a whole parse.
SyntaxStateRef asleepValue(const ParserRef &parser) {
    return std::make_shared<const SyntaxState>(SyntaxState{true, parser, QString(), noTree()});
}

SyntaxStateRef wholeValue(const ParserRef &parser, const DocRef &doc) {
    const QString text = doc->toString();
    // The text is kept beside the tree because the next edit is spliced into it; passing it on
    // also spares reading the document twice.
    return std::make_shared<const SyntaxState>(SyntaxState{false, parser, text, wholeParse(parser, doc, &text)});
}

// A whole-document parse kept with its document; replaced when another parser asks.
struct WholeMemo {
    // Mutable because the memo is stored behind a pointer to const and filled in only afterwards,
    // by wholeParse.
    mutable ParserRef parser;
    mutable TreeRef tree;
};

} // namespace

const Facet<ParserRef, ParserRef> &syntaxParser() {
    static const auto f = Facet<ParserRef, ParserRef>::define({firstParser, {}, false});
    return f;
}

const Facet<bool, bool> &syntaxAsleep() {
    static const auto f = Facet<bool, bool>::define({[](const std::vector<bool> &values) {
                                                         for (bool v : values)
                                                             if (v) return true;
                                                         return false;
                                                     },
                                                     {}, false});
    return f;
}

const Facet<ParserRef, ParserRef> &commandParser() {
    static const auto f = Facet<ParserRef, ParserRef>::define({firstParser, {}, false});
    return f;
}

const TreeRef &noTree() {
    static const TreeRef tree = MarkdownParser::base()->parse(QString());
    return tree;
}

const ParserRef &plainParser() {
    static const ParserRef parser = brenikMarkdown();
    return parser;
}

// The slot number is taken once and serves every document. A memo holds one tree, so two parsers
// taking turns on the same document parse it anew each time. A text passed in must be the
// document's own, since the result is kept for later callers that pass none.
TreeRef wholeParse(const ParserRef &parser, const DocRef &doc, const QString *text) {
    static const size_t slot = size_t(nextMemoSlot());
    const std::any *kept = text::keptIn(doc->memoSlots(), slot);
    if (!kept) kept = &text::keepIn(doc->memoSlots(), slot, std::make_shared<const WholeMemo>())[slot];
    const auto &memo = *std::any_cast<const std::shared_ptr<const WholeMemo> &>(*kept);
    if (memo.parser != parser || !memo.tree) {
        memo.tree = parser->parse(text ? *text : doc->toString());
        memo.parser = parser;
    }
    return memo.tree;
}

const StateField<SyntaxStateRef> &syntaxField() {
    static const auto field = StateField<SyntaxStateRef>::define(
        [](const EditorState &state) -> SyntaxStateRef {
            const ParserRef parser = state.facet(syntaxParser());
            if (!parser) return nullptr;
            if (state.facet(syntaxAsleep())) return asleepValue(parser);
            return wholeValue(parser, state.doc());
        },
        [](const SyntaxStateRef &old, const Transaction &tr) -> SyntaxStateRef {
            const StateRef state = tr.state();
            const ParserRef parser = state->facet(syntaxParser());
            if (!parser) return nullptr;
            if (state->facet(syntaxAsleep()))
                return old && old->asleep && old->parser == parser ? old : asleepValue(parser);
            // The old tree is of use only if it was made awake and by this same parser; otherwise
            // start from the whole document.
            if (!old || old->asleep || old->parser != parser) return wholeValue(parser, tr.newDoc());
            // Handing back the same value lets a transaction that leaves the text alone cost no
            // parse.
            if (!tr.docChanged()) return old;
            std::vector<ChangedRange> ranges;
            tr.changes().iterChangedRanges(
                [&](int fromA, int toA, int fromB, int toB) { ranges.push_back({fromA, toA, fromB, toB}); });
            QString text = textAfter(old->text, tr);
            // The ranges lead from old->text to text, so the old tree must be the one made from
            // old->text.
            TreeRef tree = parser->reparse(old->tree, text, ranges);
            return std::make_shared<const SyntaxState>(SyntaxState{false, parser, std::move(text), std::move(tree)});
        });
    return field;
}

Extension markdownSyntax(ParserRef parser) {
    return extensionList({syntaxField(), syntaxParser().of(std::move(parser))});
}

} // namespace stelvane::notes::syntax
