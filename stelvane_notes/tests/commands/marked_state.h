/*
 * Turns text with the marks §, « and » into an editor state and back, so that a test can give text
 * and selection in one string. runCommandCases joins the two directions: it builds a state from a
 * row, runs the command on a StateHolder and compares the marked result. The marks can't be part
 * of a note's own text here, since markedState strips them.
 */
#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"

#include "stelvane_notes/src/editor/state/view_like.h"

#include <gtest/gtest.h>

#include <string>

namespace stelvane::notes::cmdtest {

// "§" is a cursor, "«" and "»" the anchor and head of a selection.
inline StateRef markedState(const QString &marked, bool readOnly = false, Extension extra = {}) {
    QString text;
    std::vector<SelectionRange> ranges;
    int anchor = -1;
    for (QChar c : marked) {
        // Positions are the length of the text gathered so far, so the marks don't count: "a«bc»d"
        // selects 1 to 3 of "abcd". A « has to come before its », which means a backward range can
        // be printed by marked but not written here.
        if (c == u'§') ranges.push_back(EditorSelection::cursor(int(text.size())));
        else if (c == u'«') anchor = int(text.size());
        else if (c == u'»') ranges.push_back(EditorSelection::range(anchor, int(text.size())));
        else text += c;
    }
    if (ranges.empty()) ranges.push_back(EditorSelection::cursor(0));
    StateRef state = EditorState::create(
        text, extensionList({syntax::markdownSyntax(syntax::brenikMarkdown()),
                             EditorState::allowMultipleSelections().of(true), EditorState::readOnlyFacet().of(readOnly),
                             extra ? extra : extensionList({})}));
    TransactionSpec select;
    select.selection = EditorSelection::create(ranges);
    return state->update(select)->state();
}

inline std::string marked(const EditorState &state) {
    QString text = state.doc()->toString();
    const auto &ranges = state.selection().ranges();
    // Going from the last range to the first, and from to() to from() within one, keeps the
    // offsets still to be used valid. » stands at the head, so a range with its head at the start
    // prints » first.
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

// A command table row: marked text before, the command, marked text after
// (nullptr: the command declines and nothing changes).
struct CommandCase {
    const char *before;
    Command run;
    const char *after;
};

inline void runCommandCases(const std::vector<CommandCase> &cases, Extension extra = {}) {
    int row = 0;
    for (const CommandCase &c : cases) {
        ++row;
        StateHolder view(markedState(QString::fromUtf8(c.before), false, extra));
        const bool handled = c.run(view);
        EXPECT_EQ(handled, c.after != nullptr) << "row " << row << ": " << c.before;
        EXPECT_EQ(marked(*view.state()), c.after ? c.after : c.before) << "row " << row << ": " << c.before;
        // Comparing the text would miss a command that dispatches a change without effect and then
        // reports that it declined.
        if (!handled) {
            EXPECT_TRUE(view.applied().empty()) << "row " << row << ": declined but dispatched";
        }
    }
}

} // namespace stelvane::notes::cmdtest
