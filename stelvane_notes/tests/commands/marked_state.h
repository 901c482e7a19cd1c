#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"

#include <string>

namespace stelvane::notes::cmdtest {

// "§" is a cursor, "«" and "»" the anchor and head of a selection.
inline StateRef markedState(const QString &marked, bool readOnly = false) {
    QString text;
    std::vector<SelectionRange> ranges;
    int anchor = -1;
    for (QChar c : marked) {
        if (c == u'§') ranges.push_back(EditorSelection::cursor(int(text.size())));
        else if (c == u'«') anchor = int(text.size());
        else if (c == u'»') ranges.push_back(EditorSelection::range(anchor, int(text.size())));
        else text += c;
    }
    if (ranges.empty()) ranges.push_back(EditorSelection::cursor(0));
    StateRef state = EditorState::create(
        text, extensionList({syntax::markdownSyntax(syntax::brenikMarkdown()),
                             EditorState::allowMultipleSelections().of(true), EditorState::readOnlyFacet().of(readOnly)}));
    TransactionSpec select;
    select.selection = EditorSelection::create(ranges);
    return state->update(select)->state();
}

inline std::string marked(const EditorState &state) {
    QString text = state.doc()->toString();
    const auto &ranges = state.selection().ranges();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        if (it->empty()) {
            text.insert(it->head(), u'§');
        } else {
            text.insert(it->to(), it->head() == it->to() ? u'»' : u'«');
            text.insert(it->from(), it->head() == it->to() ? u'«' : u'»');
        }
    }
    return text.toStdString();
}

} // namespace stelvane::notes::cmdtest
