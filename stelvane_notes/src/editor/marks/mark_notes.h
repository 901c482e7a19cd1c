#pragma once

#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::code::js::regex {
class Pattern;
}

namespace stelvane::notes::marks {

// A remark in parentheses right after words that carry a custom format.
struct MarkNote {
    int from = 0, to = 0;                 // the whole match
    int wordsFrom = 0, wordsTo = 0;       // the marked words
    int bracketsFrom = 0, bracketsTo = 0; // "(" to after ")"
    QString note;
    QString marker;
    bool operator==(const MarkNote &) const = default;
    QString toString() const;
};

using NotePattern = std::shared_ptr<const code::js::regex::Pattern>;
// The pattern of the built-in formats' markers (none without markers).
NotePattern notePattern();
std::vector<MarkNote> notesIn(const QString &text, const NotePattern &pattern);
// Every note of the document, in order, at document positions.
std::vector<MarkNote> notesOf(const DocRef &doc);
std::optional<MarkNote> noteAt(const std::vector<MarkNote> &notes, int pos);
bool isTint(const MarkNote &note, const std::vector<looks::BuiltInFormat> &formats);

constexpr const char *kMarkNotePanel = "cm-markNotePanel";

// Hides remarks until a selection touches them; a press on the words opens the note panel.
const view::ViewPluginRef &markNotesPlugin();
Extension markNotes();

} // namespace stelvane::notes::marks
