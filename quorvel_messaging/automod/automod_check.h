#pragma once

// The on-device word filter that circles and spaces run on messages and
// names: the words a circle or space blocks or holds, matched whole after
// folding case and accents.

#include "quorvel_messaging/automod/automod_rules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel {

enum class AutomodAction { allow, hold, block }; // in order of strength

struct AutomodVerdict {
    AutomodAction action = AutomodAction::allow;
    double score = 0;
    QStringList reasons;
};

struct AutomodNameVerdict {
    bool ok = true;
    QStringList reasons;
};

AutomodVerdict automodCheck(const QString &text, const AutomodRules &rules);
AutomodNameVerdict automodCheckName(const QString &name, const AutomodRules &rules);
// 64 lower-case hex digits: SHA-256 of the text's UTF-8 bytes.
QString automodWords(const QString &text);

namespace automod_signed {
// The key's id is the signer and the signature holds; false on any error.
bool _signedBy(const QString &publicKeyHex, const QString &signerId, const QByteArray &signedBytes,
               const QString &signatureHex);
} // namespace automod_signed

} // namespace quorvel
