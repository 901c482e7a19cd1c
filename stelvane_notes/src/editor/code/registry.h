#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace stelvane::notes::code {

// The registered language of a canonical name ("JavaScript", "C++", ...);
// null when none is registered under it. Names are case-sensitive.
CodeLanguageRef languageNamed(const QString &name);

// The canonical name for a fence info string ("js", "python {linenos}"), or
// none. Answers are cached per info string.
std::optional<QString> languageNameOf(const QString &info);

// Every registered canonical name, in registration order.
QStringList registeredLanguages();

// HTML written in markdown and the HTML inside markdown code: the HTML
// grammar without tag matching, with scripts, styles and attributes nested.
CodeLanguageRef htmlInMarkdown();

// True when the text parses as complete JavaScript without an error node.
bool wholeJavaScript(const QString &text);

} // namespace stelvane::notes::code
