/*
 * Makes the texts shown for group loading: a translated refusal naming the network, and failure
 * texts with their leading kind cut off.
 */
#include "quorvel_messaging/inbox/group_details.h"

#include "stelvane_base/words.h"

#include <QRegularExpression>

namespace quorvel {

namespace group_loading {

QString notAGroup(const QString &networkName) {
    // Looked up whole, the network's name put in after.
    return stelvane::words::t(QStringLiteral("This isn't a group {name} lets Stelvane change."))
        .replace(QStringLiteral("{name}"), networkName);
}

QString drawerError(const QString &text) {
    // Anchored at the start, so at most one kind goes: "Exception: Bad state: x" becomes "Bad
    // state: x".
    static const QRegularExpression kind(QStringLiteral("^(Bad state|Exception|StateError): "));
    return QString(text).remove(kind);
}

QString membersError(const QString &text) {
    static const QRegularExpression kind(QStringLiteral("^(Bad state|Exception): "));
    return QString(text).remove(kind);
}

} // namespace group_loading

} // namespace quorvel
