/*
 * Assembles a note's extensions, giving the parser and the highlighter the same format list so
 * that both know the same custom marks.
 */
#include "stelvane_notes/src/editor/view/note_extensions.h"

#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/code_plugin.h"
#include "stelvane_notes/src/editor/view/front_fold.h"

namespace stelvane::notes::view {

Extension readOnlyExtensions(bool readOnly) {
    // One flag sets both facets, so they stay opposite here: true gives read-only true and
    // editable false.
    return extensionList({EditorState::readOnlyFacet().of(readOnly), EditorViewLike::editable().of(!readOnly)});
}

Extension noteExtensions(const std::vector<syntax::BrenikFormat> &formats, const std::vector<Extension> &extensions,
                         bool readOnly, NoteView display) {
    std::vector<Extension> all{
        syntax::markdownSyntax(noteParserFor(formats)),
        brenikHighlight(formats),
        fencedCode(),
        brenikLines()->extension(),
        extendedMarkdown(),
        maths::drawnMaths(),
    };
    // Caller extensions go in ahead of the read-only switch and display mode, and so come first at
    // equal precedence.
    all.insert(all.end(), extensions.begin(), extensions.end());
    all.push_back(readOnlyExtensions(readOnly));
    all.push_back(noteView(display));
    return std::make_shared<ExtensionList>(std::move(all));
}

} // namespace stelvane::notes::view
