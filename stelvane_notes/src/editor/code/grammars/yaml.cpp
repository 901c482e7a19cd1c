#include "stelvane_notes/src/editor/code/grammars/yaml_tokens.h"

namespace stelvane::notes::code::grammars {

namespace yaml_tokens {

const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, -1, Context::kTop);
    return top;
}

} // namespace yaml_tokens

} // namespace stelvane::notes::code::grammars
