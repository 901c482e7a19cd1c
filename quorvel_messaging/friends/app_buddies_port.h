#pragma once

// The friend list's port in the running app: the phone link's store, the
// network facade, the profile and the settings.

#include "quorvel_messaging/friends/buddies_port.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace quorvel {

class AppState;
class Buddies;
class Homes;
class HubCarrier;
class Me;
class Net;
class ProfilePictures;
class Sms;

class AppBuddiesPort : public BuddiesPort {
public:
    AppBuddiesPort();
    ~AppBuddiesPort() override;

    // Where settings are remembered, in memory until it is given; its phone
    // link keeps the list and signs.
    void useState(AppState *state);
    // The network the list sends through and refreshes; none until given.
    void useNet(Net *net);
    // The profile the list tells and asks names through, the account-moves
    // record and the others' pictures, given by start-up. Without a profile
    // names are not looked up and the own profile is empty; without a
    // moves record an empty one of the port's own stands in.
    void usePeople(Me *me, Moves *moves, ProfilePictures *pictures);
    // Whether this device runs its own network (not following a phone).
    bool ownNetwork() const;
    // Hooks of the rest of the app, set by its start.
    std::function<void(const QString &name, const QString &id)> onConfirmed;
    std::function<void(const QString &event)> onUsage;
    std::function<void(const QString &id)> onForgetDevices;
    std::function<std::optional<stelvane::Json>()> walletWord;

    QCoro::Task<QString> kept() override;
    QCoro::Task<void> keep(QString listText) override;
    void remember(const QString &key, const QString &text) override;
    QString recall(const QString &key) override;
    QCoro::Task<bool> send(QString id, Envelope envelope, bool sealed) override;
    QCoro::Task<bool> sendMine(Envelope envelope, bool keep) override;
    QCoro::Task<QByteArray> sign(QByteArray bytes) override;
    QCoro::Task<WhoIs> whois(QString name) override;
    BuddiesHomes *homes() override;
    QCoro::Task<OwnIdentity> me() override;
    bool passedOn(const QString &id) const override;
    std::optional<QString> refusedWhy(const QString &id) const override;
    std::optional<bool> relayFed() const override;
    QCoro::Task<stelvane::Json> askPhone(stelvane::Json request) override;
    OwnProfile profile() const override;
    Moves *moves() override;
    void confirmed(const QString &name, const QString &id) override;
    void usage(const QString &event) override;
    void keepPicture(const QString &id, const QString &picture) override;
    void forgetDevices(const QString &id) override;

private:
    class HomesView;
    Sms &phone() const;
    HubCarrier *hubNow() const;
    QPointer<AppState> _state;
    QPointer<Net> _net;
    QPointer<Me> _me;
    QPointer<Moves> _moves;
    QPointer<ProfilePictures> _pictures;
    std::unique_ptr<Moves> _noMoves;
    QHash<QString, QString> _memory;
    std::unique_ptr<HomesView> _homes;
};

// The app's friend list on a port of its own, which it hands the person's
// services.
std::unique_ptr<Buddies> appBuddies(Me *me, Moves *moves, ProfilePictures *pictures);
// The app port of a list made above; none for a list on another port.
AppBuddiesPort *appPortOf(Buddies &buddies);

} // namespace quorvel
