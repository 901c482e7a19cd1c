#pragma once

// The one match of the settings' searches (the plug-ins page, the
// marketplace): typed words against a text, word by word.

#include <QString>
#include <QStringList>

namespace quorvel::settings {

// The folded words of text: runs of letters and digits of any script,
// split at everything else.
QStringList searchWords(const QString &text);
// Every word of search begins some word of text; a search without a word
// matches nothing.
bool settingsMatch(const QString &search, const QString &text);

} // namespace quorvel::settings
