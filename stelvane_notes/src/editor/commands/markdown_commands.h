#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

#include <optional>

namespace stelvane::notes::commands {

// Enter continues (or ends) the list item or quote at the cursor; declines
// where no markup applies so the plain newline runs.
bool insertNewlineContinueMarkup(EditorViewLike &target);
// Backspace right after list or quote markup removes it a level at a time.
bool deleteMarkupBackward(EditorViewLike &target);

std::optional<TransactionRef> continueMarkup(const EditorState &state);
std::optional<TransactionRef> deleteMarkup(const EditorState &state);

// Pasting an address over a selection of plain text wraps it into a link;
// none when the paste should go in as plain text.
std::optional<TransactionSpec> pasteUrlAsLink(const EditorState &state, const QString &pasted);

// Whether markdown applies at pos (raw HTML text and comments opt out).
bool markdownActiveAt(const EditorState &state, int pos, int side = -1);

// The paste handler of the input extension: a pasted address becomes a
// link; false leaves the paste to the ordinary insertion.
bool pasteAsLinkHandler(const QString &text, EditorViewLike &view);

struct MarkdownKey {
    QString key;
    Command run;
};
// "Enter" and "Backspace", to be bound ahead of the default keys.
const std::vector<MarkdownKey> &markdownKeymap();

} // namespace stelvane::notes::commands
