#pragma once

#include "stelvane_notes/src/editor/state/state.h"

#include <QRegularExpression>

#include <optional>

namespace stelvane::notes::commands {

// Block prefixes the format bar toggles on the selected lines.
enum class Block { heading, quote, bullet, number, task };
QString blockPrefix(Block block);
// The start of a line that already is such a block.
const QRegularExpression &blockPattern(Block block);

// Where the selection goes inside an inserted block, from the block's first character.
struct BlockSelect {
    int start = 0;
    std::optional<int> end;
};

// Adds the prefix to every selected line lacking it, or, when all have it,
// removes it from all; none when nothing changes.
std::optional<TransactionRef> toggleBlock(const EditorState &state, Block block);
// "[" + selection + "](https://)", the cursor after the scheme.
TransactionRef insertLink(const EditorState &state);
// A block of its own at the cursor's line, one undo step.
TransactionRef insertBlock(const EditorState &state, const QString &block, BlockSelect select, bool scrollIntoView);
TransactionRef insertRule(const EditorState &state, bool scrollIntoView);

// The "input.format" user event of these commands.
Annotation formatAnnotation();

} // namespace stelvane::notes::commands
