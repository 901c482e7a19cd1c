/*
 * Finds the syntax tree a command works on: the field's own tree while it is awake, a whole parse
 * while it sleeps, and otherwise a parse remembered on the document, so that repeated commands on
 * one document with one parser parse only once.
 */
#include "stelvane_notes/src/editor/commands/syntax_tree.h"

#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"

namespace stelvane::notes::commands {

namespace {

// The command-side parse of one document, kept inside that document.
struct CommandMemo {
    // Mutable because the slot holds the memo through a pointer to const, and the parse is filled
    // in later.
    mutable syntax::ParserRef parser;
    mutable syntax::TreeRef tree;
};

syntax::TreeRef commandParse(const syntax::ParserRef &parser, const DocRef &doc) {
    static const size_t slot = size_t(nextMemoSlot());
    const std::any *kept = text::keptIn(doc->memoSlots(), slot);
    if (!kept) kept = &text::keepIn(doc->memoSlots(), slot, std::make_shared<const CommandMemo>())[slot];
    const auto &memo = *std::any_cast<const std::shared_ptr<const CommandMemo> &>(*kept);
    // One tree per document: another parser overwrites it, so switching back parses again.
    if (memo.parser != parser || !memo.tree) {
        memo.tree = parser->parse(doc->toString());
        memo.parser = parser;
    }
    return memo.tree;
}

} // namespace

syntax::TreeRef syntaxTreeWhole(const EditorState &state) {
    const auto *value = state.fieldOrNull(syntax::syntaxField());
    if (!value || !*value) return nullptr;
    if (!(*value)->asleep) return (*value)->tree;
    return syntax::wholeParse((*value)->parser, state.doc());
}

syntax::TreeRef syntaxTree(const EditorState &state) {
    if (syntax::TreeRef whole = syntaxTreeWhole(state)) return whole;
    syntax::ParserRef parser = state.facet(syntax::commandParser());
    return commandParse(parser ? parser : syntax::plainParser(), state.doc());
}

} // namespace stelvane::notes::commands
