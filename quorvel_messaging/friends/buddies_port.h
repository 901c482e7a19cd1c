#pragma once

// What the friend list takes from the rest of the app: storage, the relay
// route, the signer, the directory, the homes registry and the own profile.
// The app's port forwards to the network, the profile and the phone link;
// tests give a fake.

#include "quorvel_messaging/net/found_on_relay.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/net/envelope.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quorvel {

class Moves;

// The directory's answer for a name: (id, key in base64).
using WhoIs = std::optional<std::pair<QString, QString>>;


// Where accounts live, as the friend list asks it.
class BuddiesHomes {
public:
    virtual ~BuddiesHomes() = default;
    virtual bool namesHere(const QStringList &addresses) const = 0;
    virtual bool sameNetwork(const QStringList &addresses) const = 0;
    virtual bool isHere(const QString &host) const = 0;
    virtual bool sameNetworkHost(const QString &host) const = 0;
    virtual std::optional<QString> directoryHost() const = 0;
    // A name at a relay; fails with a MeError carrying the relay's words.
    virtual QCoro::Task<std::optional<FoundOnRelay>> whois(QString name, QString relay, bool dial) = 0;
    virtual void give(const stelvane::Json &record) = 0;
    virtual void forget(const QString &id) = 0;
    virtual std::optional<stelvane::Json> ownRecord() const = 0;
};

// The user's own profile as friends are told it.
struct OwnProfile {
    QString username;
    QString displayName;
    QString bio;
    QString picture;
    QString pictureSharp;
    QString status;
    bool shareLinks = false;
    QList<std::pair<QString, QString>> links;
    Cosmetics cosmetics;
    QList<OwnLink> ownLinks;
    QString banner;
    std::optional<stelvane::Json> wallet;
};

struct OwnIdentity {
    QString id;
    QString key; // base64
};

class BuddiesPort {
public:
    virtual ~BuddiesPort() = default;

    // The stored list (a JSON array text, "[]" when none) and its keeping.
    virtual QCoro::Task<QString> kept() = 0;
    virtual QCoro::Task<void> keep(QString listText) = 0;
    virtual void remember(const QString &key, const QString &text) = 0;
    virtual QString recall(const QString &key) = 0;

    // Sends on the relay route; true when a way took it.
    virtual QCoro::Task<bool> send(QString id, Envelope envelope, bool sealed) = 0;
    // To the user's own devices; keep: the relay holds it for devices away.
    virtual QCoro::Task<bool> sendMine(Envelope envelope, bool keep) = 0;
    virtual QCoro::Task<QByteArray> sign(QByteArray bytes) = 0;

    // The own relay's directory, and the homes registry (none before the
    // network started).
    virtual QCoro::Task<WhoIs> whois(QString name) = 0;
    virtual BuddiesHomes *homes() = 0;
    virtual QCoro::Task<OwnIdentity> me() = 0;
    virtual bool passedOn(const QString &id) const = 0;
    virtual std::optional<QString> refusedWhy(const QString &id) const = 0;
    // Whether the linked relay passes messages to other relays; none without
    // a relay link or its card.
    virtual std::optional<bool> relayFed() const = 0;

    // A friend-list request to the phone this computer follows; its answer.
    virtual QCoro::Task<stelvane::Json> askPhone(stelvane::Json request) = 0;

    virtual OwnProfile profile() const = 0;
    virtual Moves *moves() = 0;

    // Side effects elsewhere in the app.
    virtual void confirmed(const QString &name, const QString &id) = 0;
    virtual void usage(const QString &event) = 0;
    virtual void keepPicture(const QString &id, const QString &picture) = 0;
    virtual void forgetDevices(const QString &id) = 0;
};

} // namespace quorvel
