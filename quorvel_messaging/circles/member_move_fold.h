#pragma once

// Members' account moves carried into the circles: each id known in a
// circle whose account moved (uncontested) in the move book is carried to
// its new id once, and the carried ones are remembered.

#include "stelvane_base/json.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Circle;
class CircleManifest;
class Moves;
struct CircleAdminAsk;

class MemberMoveFold : public QObject {
    Q_OBJECT
public:
    // One member's move noticed in one circle.
    struct Noted {
        QString now, old, seed;
    };
    struct Setup {
        // The account move book; none when not given.
        std::function<Moves *()> moves;
        std::function<const std::vector<Circle> &()> circles;
        // The ids known in a circle.
        std::function<QSet<QString>(const Circle &)> knownIn;
        // Before the moves noticed are carried: the names and former ids follow them.
        std::function<void(const std::vector<Noted> &)> noticed;
        // What carrying a move in a circle does there: the held circle, the
        // signer, publishing a change, removing the old id, and asking the
        // owner to give the new id the old one's admin rights.
        std::function<const Circle *(const QString &seed)> bySeed;
        std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> signer;
        std::function<QCoro::Task<bool>(Circle circle, std::function<CircleManifest(const CircleManifest &)> change)>
            publish;
        std::function<QCoro::Task<bool>(Circle circle, QString account)> removeMember;
        std::function<void(const CircleAdminAsk &ask)> askAdmin;
        std::function<void(const QString &key, const stelvane::Json &value, bool notify)> store;
        std::function<void()> changed;
    };
    explicit MemberMoveFold(Setup setup, QObject *parent = nullptr);

    void restore(const stelvane::Json &done);
    // Follows the move book given now: each change of it folds again.
    void listen();
    // Carries what has moved; asked again while running, it runs once more
    // after. The number carried.
    QCoro::Task<int> fold();

private:
    QCoro::Task<int> foldNow();
    // Carries one move in one circle; true when done with it.
    QCoro::Task<bool> carry(QString seed, QString old, QString now);

    Setup _setup;
    QStringList _done;
    QPointer<Moves> _followed;
    bool _folding = false;
    bool _again = false;
};

} // namespace quorvel
