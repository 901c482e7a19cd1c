#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::crypto {
class NetKeys;
class NetSigner;
}

namespace quorvel {

// The signed statement that an account moved to new keys: signed by the old
// key and countersigned by the new one over the old signature.
struct MoveStatement {
    static constexpr qint64 aheadMs = 600000;

    QString oldId;
    QByteArray oldKey;
    QString newId;
    QByteArray newKey;
    qint64 time = 0;
    QString device; // empty or 32 hex digits
    QByteArray oldSig;
    QByteArray newSig;

    // Throws std::invalid_argument for a move to the same id or a device id
    // that is neither empty nor 32 hex digits.
    static MoveStatement make(const stelvane::crypto::NetKeys &oldKeys, const stelvane::crypto::NetKeys &newKeys,
                              qint64 time, const QString &device = {});
    // The same with the two identities' signers, made now.
    static QCoro::Task<MoveStatement> make(std::shared_ptr<stelvane::crypto::NetSigner> oldSigner,
                                           std::shared_ptr<stelvane::crypto::NetSigner> newSigner, QString device);
    static std::optional<MoveStatement> check(const stelvane::Json &value, std::optional<qint64> nowMs = std::nullopt,
                                              const std::optional<QString> &forOld = std::nullopt);
    stelvane::Json toJson() const;
    QString oldKeyHex() const { return QString::fromLatin1(oldKey.toHex()); }
    QString newKeyHex() const { return QString::fromLatin1(newKey.toHex()); }
    QByteArray signedBytes() const;
    QByteArray countersignedBytes() const { return signedBytes() + oldSig; }
};

enum class MoveTake { first, repeat, contested, refused };

// The device's book of accepted moves, the competing claims it has seen and
// the user's choice between them.
class Moves : public QObject {
    Q_OBJECT
public:
    static constexpr int mostSteps = 9;

    Moves() = default;

    MoveTake take(const MoveStatement &statement, const std::optional<QString> &forOld = std::nullopt);
    MoveTake take(const stelvane::Json &value, const std::optional<QString> &forOld = std::nullopt);
    bool retired(const QString &id) const { return findAccepted(id) != nullptr; }
    bool contested(const QString &oldId) const;
    std::optional<QString> next(const QString &oldId) const;
    std::optional<QString> current(const QString &id) const;
    std::vector<MoveStatement> claims(const QString &oldId) const;
    // The accepted statement for an old id.
    std::optional<MoveStatement> of(const QString &oldId) const;
    // The old ids, in the book's order, whose moves lead into the id.
    QStringList foldedInto(const QString &id) const;
    // The hex of the key the old id's moves lead to now.
    std::optional<QString> currentKey(const QString &oldId) const;
    // The user follows the claim with this new id; throws
    // std::invalid_argument when no such claim was heard.
    void choose(const QString &oldId, const QString &newId);
    stelvane::Json toJson() const;
    // Reads a book written by toJson back in, each statement checked again;
    // what does not read is skipped. Calls no change hook.
    void load(const stelvane::Json &book);
    void clear();

    // Given the book's JSON text after every change.
    std::function<void(const QString &json)> changed;

Q_SIGNALS:
    void changedNow();

private:
    const MoveStatement *findAccepted(const QString &oldId) const;
    void _changed();

    std::vector<std::pair<QString, MoveStatement>> _accepted; // in the order accepted
    QHash<QString, qint64> _acceptedAt;
    QHash<QString, std::vector<MoveStatement>> _others;
    QHash<QString, qint64> _othersAt;
    QHash<QString, QString> _chosen;
};

} // namespace quorvel
