#pragma once

// Identity statements: a short text signed with the account's network key,
// as an armoured block that survives copying through other systems.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

struct ProofCheck {
    bool ok = false;
    QString did;
    std::optional<QByteArray> key;
    QString statement;
    std::optional<QDateTime> signedAt;
    QString why;
};

class Proof {
public:
    static constexpr int kMostPoints = 280;
    static constexpr int kMostBlock = 8192;
    static const QString kBegin;
    static const QString kEnd;

    using Sign = std::function<QCoro::Task<QByteArray>(QByteArray)>;

    static std::optional<QString> refuse(const QString &text);
    // Throws std::invalid_argument with the refusal, or the sign function's failure.
    static QCoro::Task<QString> make(QString text, QByteArray publicKey, Sign sign);
    static ProofCheck check(const QString &text);
    static QString tidy(const QString &text);
    static QString timeOf(const QDateTime &time);
    static QByteArray signedBytes(const QString &account, const QString &time, const QString &statement);
};

} // namespace quorvel
