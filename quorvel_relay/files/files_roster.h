#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace quorvel::relay {

// One signature that must verify before a roster is believed.
struct RosterCheck {
    QByteArray key;
    QByteArray message;
    QByteArray sig;
};

struct RosterDraft;

// The relay's reading of a space's signed roster: who holds which role, and
// whether someone may remove a file.
class FilesRoster {
public:
    struct Role {
        qint64 rank = 0;
        QSet<QString> rights;
    };

    // Shape and consistency only; the signatures are the draft's checks.
    static std::optional<RosterDraft> read(const QString &ownerKeyHex, const QByteArray &signature,
                                           const QByteArray &rosterBytes);
    // Throws std::invalid_argument("not hex").
    static QByteArray _unhex(const QString &text);

    std::pair<QString, Role> _roleOf(const QString &person) const;
    bool mayRemove(const QString &person, const QString &adder) const;
    QSet<QString> admins() const { return _admins; }

    qint64 version = 0;
    QString ownerId;
    QString signer;

private:
    std::map<QString, Role> _roles;
    QHash<QString, QString> _assigned;
    QSet<QString> _banned;
    QString _newcomerRole;
    QSet<QString> _admins;
};

struct RosterDraft {
    FilesRoster roster;
    std::vector<RosterCheck> checks;
};

} // namespace quorvel::relay
