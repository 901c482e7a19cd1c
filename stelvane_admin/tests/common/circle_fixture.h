/*
 * Builds a circle from plain fields. The owner's generated keys sign a grant for each admin, the
 * grants and spaces go into a version 1 manifest, and bans are applied on top before the circle
 * takes the result. Seeds and space ids are hashes of names and so repeat between runs, while
 * account keys differ each time.
 */
#pragma once

// Circles made in memory for the panes' tests and gallery: an owner's keys,
// a manifest with spaces, admin grants and bans.

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCryptographicHash>

#include <memory>

namespace stelvane::admin::testing {

struct PaneAccount {
    std::shared_ptr<crypto::KeysSigner> signer = std::make_shared<crypto::KeysSigner>(crypto::NetKeys::generate());
    QString id() const { return signer->id(); }
    QString key() const { return crypto::NetCrypto::hex(signer->publicKey()); }
};

inline QString paneSeed(const QString &word) {
    return QString::fromLatin1(QCryptographicHash::hash(word.toUtf8(), QCryptographicHash::Sha256).toHex());
}

struct CircleMaker {
    QString name;
    const PaneAccount *owner = nullptr;
    std::vector<std::pair<QString, quorvel::SpaceKind>> spaces;
    QStringList admins;  // granted by the owner
    QStringList removed; // banned

    // A non-empty admins list needs an owner, whose keys sign the grants.
    quorvel::Circle make() const {
        using namespace quorvel;
        using crypto::NetCrypto;
        const QString ownerKey = owner ? owner->key() : QString();
        std::vector<CircleSpace> list;
        qint64 order = 0;
        for (const auto &[spaceName, kind] : spaces) {
            CircleSpace s = CircleSpace::make(spaceName, order++, kind);
            // Hashing the circle's name too gives "general" a different id in each differently
            // named circle; a repeated space name within one circle repeats its id.
            s.id = paneSeed(name + "/" + spaceName);
            list.push_back(s);
        }
        std::map<QString, QString> grants;
        for (const QString &a : admins)
            grants[a] = NetCrypto::hex(NetCrypto::sign(owner->signer->keys(), CircleManifest::grantMessage(ownerKey, a)));
        CircleManifest m = CircleManifest::make({.name = name, .owner = ownerKey, .version = 1, .spaces = list,
                                                 .adminGrants = grants});
        // Each pass starts from the manifest the last one made, so bans add up.
        for (const QString &r : removed)
            m = m.next({.extra = m.withRemoved(r, false)});
        Circle c;
        c.seed = paneSeed(name);
        c.owner = ownerKey;
        c.manifest = m;
        return c;
    }
};

} // namespace stelvane::admin::testing
