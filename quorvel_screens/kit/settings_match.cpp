/*
 * Matches typed words to a text by prefix, passing both through searchWords so they are folded and
 * split alike.
 */
#include "quorvel_screens/kit/settings_match.h"

#include "quorvel_screens/kit/fold.h"

#include <algorithm>

namespace quorvel::settings {

QStringList searchWords(const QString &text) {
    QStringList out;
    QString word;
    // By code point: letters beyond the first plane come as two halves.
    const QString folded = kit::fold::fold(text);
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            out << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        out << word;
    return out;
}

bool settingsMatch(const QString &search, const QString &text) {
    const QStringList wanted = searchWords(search);
    // all_of is true for an empty list, so without this an empty search would match everything.
    if (wanted.isEmpty())
        return false;
    const QStringList have = searchWords(text);
    return std::all_of(wanted.begin(), wanted.end(), [&](const QString &w) {
        // Order does not matter: "th se" matches "settings theme".
        return std::any_of(have.begin(), have.end(), [&](const QString &h) { return h.startsWith(w); });
    });
}

} // namespace quorvel::settings
