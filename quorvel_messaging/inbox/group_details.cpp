#include "quorvel_messaging/inbox/group_details.h"

#include <QRegularExpression>

namespace quorvel {

namespace group_loading {

QString notAGroup(const QString &networkName) {
    return QStringLiteral("This isn't a group ") + networkName + QStringLiteral(" lets Stelvane change.");
}

QString drawerError(const QString &text) {
    static const QRegularExpression kind(QStringLiteral("^(Bad state|Exception|StateError): "));
    return QString(text).remove(kind);
}

QString membersError(const QString &text) {
    static const QRegularExpression kind(QStringLiteral("^(Bad state|Exception): "));
    return QString(text).remove(kind);
}

} // namespace group_loading

} // namespace quorvel
