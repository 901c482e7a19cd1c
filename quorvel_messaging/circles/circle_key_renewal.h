#pragma once

// When this device renews a circle's key: by itself once the key has served
// its period (or a member's paid access ran out), or on the user's request;
// one renewal per circle at a time.

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Circle;
class CircleKeys;
class CircleRoom;

class CircleKeyRenewal : public QObject {
    Q_OBJECT
public:
    struct Setup {
        std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> signer;
        // The key store; none before it is read.
        std::function<CircleKeys *()> keys;
        std::function<CircleRoom *(const QString &seed)> roomOf;
        std::function<const std::vector<Circle> &()> circles;
        std::function<const Circle *(const QString &seed)> bySeed;
        std::function<bool(const Circle &)> paidLapsed;
        // A new epoch for the circle; a failure passes out. The quiet one logs it.
        std::function<QCoro::Task<bool>(QString seed)> rotate;
        std::function<QCoro::Task<bool>(QString seed)> rotateQuietly;
        std::function<void()> changed;
    };
    explicit CircleKeyRenewal(Setup setup, QObject *parent = nullptr);

    bool renewing(const QString &seed) const { return _renewing.contains(seed); }
    bool may(const Circle &circle) const;
    // Its place among the renewers present in hours, plus this device's
    // own offset in minutes.
    qint64 delay(const Circle &circle) const;
    // Starts every renewal that is due; how many were started.
    int look();
    QCoro::Task<bool> renewNow(Circle circle);

private:
    QCoro::Task<void> renewAside(QString seed);

    Setup _setup;
    QSet<QString> _renewing;
};

} // namespace quorvel
