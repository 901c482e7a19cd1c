#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

#include <QMetaType>

#include <optional>

namespace stelvane::notes::commands {

// The text of one indentation step: white space of a single repeated
// character; two spaces when nothing is provided.
const Facet<QString, QString> &indentUnit();
// Columns one unit spans.
int getIndentUnit(const EditorState &state);
// White space that indents to the given column with the state's unit.
QString indentString(const EditorState &state, int columns);

// Reads lines as if a line break (or two) were typed at simulateBreak.
class IndentContext {
public:
    explicit IndentContext(const EditorState &state, std::optional<int> simulateBreak = {},
                           bool simulateDoubleBreak = false)
        : _state(state), _break(simulateBreak), _doubleBreak(simulateDoubleBreak) {}
    struct LineText {
        int from;
        QString text;
    };
    LineText lineAt(int pos, int bias = 1) const;
    int lineIndent(int pos, int bias = 1) const;
    int countColumn(const QString &text, int pos = -1) const;

private:
    const EditorState &_state;
    std::optional<int> _break;
    bool _doubleBreak;
};

struct BlockCommentTokens {
    QString open;
    QString close;
};
// A language's comment markers, stored under the language data "commentTokens".
struct CommentTokens {
    std::optional<QString> line;
    std::optional<BlockCommentTokens> block;
};

bool insertNewlineAndIndent(EditorViewLike &target);
bool insertBlankLine(EditorViewLike &target);
bool indentMore(EditorViewLike &target);
bool indentLess(EditorViewLike &target);
bool indentSelection(EditorViewLike &target);
bool toggleComment(EditorViewLike &target);
bool toggleBlockComment(EditorViewLike &target);

} // namespace stelvane::notes::commands

Q_DECLARE_METATYPE(stelvane::notes::commands::CommentTokens)
