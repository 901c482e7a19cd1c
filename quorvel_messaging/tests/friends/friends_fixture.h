/*
 * Friend lists can be run against each other here without a network. A Side joins one account's
 * list to a fake port that records what the list sends, and the test sets the port's fields to
 * choose how sends, lookups and phone requests turn out. Envelopes stay with the sender's port
 * until deliver() hands them to the other side, so nothing arrives before the test asks for it.
 */
#pragma once

// A friend list over a port that keeps everything in memory: the stored
// list, settings, envelopes sent, a directory of names and a homes registry.

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddies_port.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <deque>
#include <stdexcept>
#include <memory>
#include <vector>

namespace quorvel::friends_testing {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

struct TestAccount {
    // Generated anew for each account made this way, so two accounts with the same name still have
    // different ids.
    NetKeys keys = NetKeys::generate();
    QString name;
    QString id() const { return keys.id(); }
    QString key() const { return QString::fromLatin1(keys.publicKey().toBase64()); }
};

struct Sent {
    QString id;
    Envelope envelope;
    bool sealed = true;
    QString kind() const { return envelope.kind(); }
    QString s() const { return envelope.bodyText("s"); }
};

class FakeHomes : public BuddiesHomes {
public:
    QStringList hereNames{QStringLiteral("wss://here.example.org/hub")};
    QStringList network{QStringLiteral("here.example.org"), QStringLiteral("other.example.org")};
    QHash<QString, FoundOnRelay> atRelay; // "name@relay"
    std::optional<Json> own;
    QStringList forgotten;
    int given = 0;

    bool namesHere(const QStringList &a) const override {
        for (const QString &x : a)
            if (hereNames.contains(x))
                return true;
        return false;
    }
    // Searches for a known host inside each address, so a full hub address matches on the host
    // within it. sameNetworkHost() compares whole strings and takes only the bare host name.
    bool sameNetwork(const QStringList &a) const override {
        for (const QString &x : a)
            for (const QString &host : network)
                if (x.contains(host))
                    return true;
        return false;
    }
    bool isHere(const QString &host) const override { return host == QLatin1String("here.example.org"); }
    bool sameNetworkHost(const QString &host) const override { return network.contains(host); }
    std::optional<QString> directoryHost() const override { return std::nullopt; }
    // The key must match what the test inserted to the letter: "ana" at relay "r" is found only
    // under "ana@r", and anything else gives nullopt.
    QCoro::Task<std::optional<FoundOnRelay>> whois(QString name, QString relay, bool) override {
        const auto it = atRelay.constFind(name + QLatin1Char('@') + relay);
        if (it == atRelay.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    void give(const Json &) override { ++given; }
    void forget(const QString &id) override { forgotten.append(id); }
    std::optional<Json> ownRecord() const override { return own; }
};

class FakeBuddiesPort : public BuddiesPort {
public:
    // The parameter hides the member of the same name and has been moved from by the time the body
    // runs, hence this->self; plain self could give an empty name.
    explicit FakeBuddiesPort(TestAccount self) : self(std::move(self)) { profileNow.username = this->self.name; }

    TestAccount self;
    QString stored = QStringLiteral("[]");
    int keeps = 0;
    QHash<QString, QString> prefs;
    std::vector<Sent> sent;
    std::vector<Sent> mine;
    QSet<QString> unreachable; // ids whose sends no way takes
    QSet<QString> failing;     // ids whose sends throw
    QHash<QString, WhoIs> directory;
    std::unique_ptr<FakeHomes> fakeHomes;
    std::optional<bool> fed;
    OwnProfile profileNow;
    Moves movesBook;
    QStringList confirmedNames;
    QStringList devicesForgotten;
    // When set, directory answers wait for this many posted turns.
    bool slowDirectory = false;

    QCoro::Task<QString> kept() override {
        QString copy = stored; // g++ 12 would move the member out
        co_return copy;
    }
    QCoro::Task<void> keep(QString text) override {
        stored = text;
        ++keeps;
        co_return;
    }
    void remember(const QString &k, const QString &t) override { prefs.insert(k, t); }
    QString recall(const QString &k) override { return prefs.value(k); }
    // An id in both sets gives false, because unreachable is looked at first. The envelope is
    // recorded last, so neither kind of failure leaves a trace in sent.
    QCoro::Task<bool> send(QString id, Envelope envelope, bool sealed) override {
        if (unreachable.contains(id))
            co_return false;
        if (failing.contains(id))
            throw std::runtime_error("the network went away");
        sent.push_back(Sent{id, envelope, sealed});
        co_return true;
    }
    // Kept apart from sent, so deliver() does not carry these over. Entries are marked sealed
    // whatever the caller passed.
    QCoro::Task<bool> sendMine(Envelope envelope, bool) override {
        mine.push_back(Sent{self.id(), envelope, true});
        co_return true;
    }
    QCoro::Task<QByteArray> sign(QByteArray bytes) override { co_return NetCrypto::sign(self.keys, bytes); }
    QCoro::Task<WhoIs> whois(QString name) override {
        if (slowDirectory) {
            // Answers on a later turn of the loop, so that callers interleave.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
        }
        // A name that was not made known gives a default WhoIs, not an error.
        co_return directory.value(name);
    }
    BuddiesHomes *homes() override { return fakeHomes.get(); }
    QCoro::Task<OwnIdentity> me() override { co_return OwnIdentity{self.id(), self.key()}; }
    bool passedOn(const QString &) const override { return true; }
    std::optional<QString> refusedWhy(const QString &) const override { return std::nullopt; }
    std::optional<bool> relayFed() const override { return fed; }
    std::vector<Json> phoneAsked;
    std::function<Json(const Json &)> phone;
    QCoro::Task<Json> askPhone(Json request) override {
        phoneAsked.push_back(request);
        // With no phone function set, the answer is an empty object.
        Json answer = phone ? phone(request) : Json::object();
        co_return answer;
    }
    OwnProfile profile() const override { return profileNow; }
    Moves *moves() override { return &movesBook; }
    void confirmed(const QString &name, const QString &) override { confirmedNames.append(name); }
    void usage(const QString &) override {}
    void keepPicture(const QString &, const QString &) override {}
    void forgetDevices(const QString &id) override { devicesForgotten.append(id); }

    void know(const TestAccount &p) { directory.insert(p.name, std::make_pair(p.id(), p.key())); }
    // Returns copies in sending order and leaves sent as it is, so a later deliver() still hands
    // them over.
    std::vector<Sent> sentTo(const QString &id) const {
        std::vector<Sent> out;
        for (const Sent &s : sent)
            if (s.id == id)
                out.push_back(s);
        return out;
    }
};

// One account's side: its port and list.
struct Side {
    // The port gets its own copy of p, so p can still be read for setOwn() and both carry the same
    // generated keys. The port must exist before the list that is built over it.
    explicit Side(const QString &name) {
        TestAccount p;
        p.name = name;
        port = std::make_shared<FakeBuddiesPort>(p);
        list = std::make_unique<Buddies>(port);
        list->ownNetwork = [] { return true; };
        list->setOwn(OwnIdentity{p.id(), p.key()});
    }
    const TestAccount &me() const { return port->self; }
    // Members are destroyed in reverse order, so the list goes while this reference still keeps
    // the port alive.
    std::shared_ptr<FakeBuddiesPort> port;
    std::unique_ptr<Buddies> list;
};

// A sealed envelope as the switchboard hands it up from a peer.
Received receivedFrom(const TestAccount &from, const Envelope &envelope, bool sealed = true);
// Hands every envelope one side sent to the other to that other side.
void deliver(Side &from, Side &to);
Buddy recordOf(const TestAccount &p, const QString &state);

} // namespace quorvel::friends_testing
