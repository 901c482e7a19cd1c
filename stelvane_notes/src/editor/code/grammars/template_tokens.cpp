/*
 * Binds a grammar's term ids to the shared scanners. Each lambda ignores its stack argument, so
 * the scan depends only on the input and the captured values.
 */
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"

#include "stelvane_notes/src/editor/code/lezer/input.h"

namespace stelvane::notes::code::grammars::template_tokens {

std::shared_ptr<const lr::ExternalTokenizer> baseTokenizer(int tagStartTerm, int text,
                                                           std::optional<int> commentTagStart,
                                                           std::optional<int> endTagStart) {
    // Captured by value below, so the terms outlive this call.
    const BaseTerms terms{tagStartTerm, text, commentTagStart, endTagStart};
    return std::make_shared<const lr::ExternalTokenizer>(
        [terms](lr::InputStream &input, lr::Stack &) { base(input, terms); });
}

// The closure owns the end word for the tokenizer's lifetime, because raw receives only a view of
// it.
std::shared_ptr<const lr::ExternalTokenizer> rawTokenizer(QString endWord, int text, int tagStartTerm) {
    return std::make_shared<const lr::ExternalTokenizer>(
        [endWord = std::move(endWord), text, tagStartTerm](lr::InputStream &input, lr::Stack &) {
            raw(input, endWord, text, tagStartTerm);
        });
}

} // namespace stelvane::notes::code::grammars::template_tokens
