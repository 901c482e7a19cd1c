#pragma once

// Clients of circles on the project's relay, run in-process on loopback:
// each with its own keys, secrets folder, network and circles service.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace quorvel::circle_testing {

// The limit is in milliseconds, so the default gives a condition 20 seconds. The result has to be
// checked by the caller, as start does with ASSERT_TRUE.
inline bool circlesUntil(const std::function<bool()> &done, int ms = 20000) {
    return stelvane::testing::pumpUntil(done, ms);
}

// Answers the phone link's preferences with nothing.
class NoPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// Secrets kept as files of one client's own folder.
class FolderSecrets : public stelvane::crypto::FsStore {
public:
    explicit FolderSecrets(QString dir) : _dir(std::move(dir)) {}
    // A file that cannot be opened reads as nullopt, not as an error, so a secret never written
    // looks simply absent.
    QCoro::Task<std::optional<QString>> read(QString name) override {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return QString::fromUtf8(f.readAll());
    }
    QCoro::Task<void> write(QString name, QString text) override {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("secret not written");
        f.write(text.toUtf8());
        co_return;
    }
    // The name becomes the hex of its UTF-8 bytes, so "ab" is kept as "6162". Slashes and other
    // special characters never reach the file system, and two different names cannot share a file.
    QString path(const QString &name) const { return _dir + u'/' + QString::fromLatin1(name.toUtf8().toHex()); }

private:
    QString _dir;
};

// Member order matters: state is built from phone, and circles is destroyed before the net, moves
// and blendKeys it was given pointers to. Callbacks set in start capture this, so a client must
// stay at one address while they can run.
struct CircleClient {
    explicit CircleClient(QString name) : name(std::move(name)) {}
    QString name;
    Sms phone{std::make_shared<NoPrefs>()};
    QTemporaryDir dir;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    AppState state{phone};
    Net net;
    Moves moves;
    BlendKeys blendKeys;
    Circles circles;

    QString id() const { return signer->id(); }
    // Null while the net has no hub or holds a carrier of another kind, which is why start tests
    // the pointer before asking for signedIn.
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    const Circle *held(const QString &seed) const { return circles.bySeed(seed); }
    CircleRoom *room(const QString &seed) const { return circles.roomOf(seed); }

    // The order is fixed: the address goes into state before the net starts, and the circles start
    // only after the relay has accepted the sign-in.
    void start(const QString &url) {
        phone.setStandalone(true);
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            // Asked from the net at each call, so the carrier does not hold a copy taken when it
            // was made.
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        stelvane::testing::waitFor(net.start(&state, std::move(s)));
        // No friends yet: the relay link is wanted for the circles to come.
        stelvane::testing::waitFor(net.want(QStringLiteral("test"), true));
        // A failed ASSERT leaves only this function. The circles are then not started, while the
        // calling test runs on unless it checks for the failure itself.
        ASSERT_TRUE(circlesUntil([&] { return hub() && hub()->signedIn(); }));
        CirclesSetup cs;
        cs.net = &net;
        cs.secrets = std::make_shared<FolderSecrets>(dir.path());
        cs.moves = &moves;
        cs.myName = [this] { return name; };
        // Set before circles.start, so the blends have their keys from the start.
        circles.blends()->keys = &blendKeys;
        stelvane::testing::waitFor(circles.start(&state, std::move(cs)));
    }
    void stop() {
        if (net.started())
            stelvane::testing::waitFor(net.shutdown());
    }
};

// A relay directory that keeps invite words (hash -> sealed link) and
// counts the claims it took.
struct WordDirectory {
    std::map<std::string, std::string> words;
    int claims = 0;
    // The returned function works on this object's own map and counter, so the directory must
    // outlive whoever holds it.
    std::function<std::optional<stelvane::Json>(const QString &, const stelvane::Json &)> answer() {
        return [this](const QString &, const stelvane::Json &m) -> std::optional<stelvane::Json> {
            const std::string dir = m.value("dir", ""), h = m.value("h", "");
            if (dir == "word-set") {
                // A second claim of the same hash replaces the link and still counts: two claims
                // of one word leave one entry and claims at 2.
                words[h] = m.value("b", "");
                ++claims;
            } else if (dir == "word-drop") {
                words.erase(h);
            } else if (dir != "word") {
                // Any other "dir" value gets no answer from here.
                return std::nullopt;
            }
            stelvane::Json out{{"dir", dir}};
            // A word that is not held is answered without "b". After a "word-set" of h1 with link
            // L, "word" for h1 returns L in "b"; after "word-drop" it returns just the "dir".
            if (dir == "word" && words.count(h))
                out["b"] = words[h];
            return out;
        };
    }
};

} // namespace quorvel::circle_testing
