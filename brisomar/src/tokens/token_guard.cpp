/*
 * Passes each distinct failure sentence to the log once, remembering it for the life of the
 * process.
 */
#include "brisomar/src/tokens/token_guard.h"

#include "stelvane_base/dev_log.h"

#include <QSet>

namespace brisomar {

void logTokenFailure(const QString &sentence) {
    static QSet<QString> logged;
    if (logged.contains(sentence)) return;
    logged.insert(sentence);
    stelvane::devLog(u"tokens", sentence);
}

} // namespace brisomar
