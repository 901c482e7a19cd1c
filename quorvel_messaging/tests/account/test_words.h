#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::testing {

// The recovery words every account test starts from, and the account address
// they give.
inline const QStringList kWords = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon "
                                                 "abandon abandon abandon about")
                                      .split(u' ');
inline const QString kAddress = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");

} // namespace quorvel::testing
