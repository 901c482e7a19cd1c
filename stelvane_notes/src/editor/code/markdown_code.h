#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"

namespace stelvane::notes::code {

// Markdown inside a fenced block, coloured with the note's own markdown
// classes; HTML in it goes to the HTML language. Make it with
// std::make_shared (works keep their language alive).
class MarkdownCodeLanguage final : public CodeLanguage {
public:
    explicit MarkdownCodeLanguage(CodeLanguageRef html) : _html(std::move(html)) {}

    const CodeLanguageRef &htmlLanguage() const { return _html; }

    CodeWorkRef start(const QString &text) const override;
    // The previous work when it is a markdown work of the same text; else a
    // fresh one (nothing is taken over from another text).
    CodeWorkRef resume(const CodeWorkRef &previous, const QString &text) const override;

    // Whether a work is a markdown work (of any markdown language).
    static bool isMarkdownWork(const CodeWork &work);

private:
    CodeLanguageRef _html;
};

} // namespace stelvane::notes::code
