#pragma once

// Small groups: up to 50 people talking without a room of their own. Every
// text, change and typing sign goes to each other member as its own "group"
// envelope. The phone-link store keeps the groups and their threads; this
// model mirrors them, changes them (admins only), and keeps the sends that
// did not reach a member to send again.

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::web {
class Latch;
}

namespace quorvel {

// A refusal of a group operation, in words for the user.
class GroupsError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

struct GroupMember {
    QString id;
    QString key;
    QString address;
    QString shown;
    std::optional<QString> name;
    std::optional<QString> photo;
    bool admin = false;
    bool me = false;

    // None without a text "id".
    static std::optional<GroupMember> from(const stelvane::Json &j);
    // How notes name the member: its name, its shown text, or "Someone".
    QString shownName() const;
    // How titles name the member: its name, else its shown text.
    QString label() const;
};

// What a state form takes instead of the group's own values.
struct GroupStateChange {
    std::optional<QString> name;
    std::optional<qint64> v;
    std::optional<stelvane::Json> members; // a list of {"i","k","a"}
    std::optional<QStringList> admins;
    std::optional<bool> gone;
};

struct Group {
    QString id;
    QString name;
    qint64 v = 1;
    qint64 thread = -1;
    QList<GroupMember> members;
    bool gone = false;

    // None without a text "id".
    static std::optional<Group> from(const stelvane::Json &j);

    const GroupMember *member(const QString &id) const;
    const GroupMember *mine() const;
    QList<GroupMember> others() const;
    bool amAdmin() const;
    QString title() const;
    // The stored form: "id", "name", "v", "members", "admins", "gone" when set.
    stelvane::Json state(const GroupStateChange &change = {}) const;
};

// "Unknown" for nobody, the label for one, the first word of each joined
// by ", " for more.
QString peopleTitle(const QStringList &labels);

// What the model takes from the phone-link store, the network and the
// friend port. The app's port forwards to them; tests give a fake.
class GroupsPort {
public:
    virtual ~GroupsPort() = default;
    // The store: each answers the group in its stored form.
    virtual QCoro::Task<stelvane::Json> draft(QString id, QString name, QStringList addresses) = 0;
    virtual QCoro::Task<stelvane::Json> save(stelvane::Json state) = 0;
    virtual QCoro::Task<QList<stelvane::Json>> stored() = 0;
    virtual QCoro::Task<void> note(QString groupId, QString text) = 0;
    // The member entry of an address: at least "i", "k" and "a".
    virtual QCoro::Task<stelvane::Json> member(QString address) = 0;
    virtual QCoro::Task<qint64> storeOut(QString groupId, QString text) = 0;
    virtual QCoro::Task<void> storeIn(QString groupId, QString from, QString text, qint64 at,
                                      QString envelopeId) = 0;
    virtual QCoro::Task<void> rowState(qint64 row, QString state) = 0;
    virtual QCoro::Task<void> keepOwed(QString listText) = 0;
    virtual QCoro::Task<QString> owedKept() = 0;
    // The network: sends never throw; none without a switchboard gives a
    // delivery not sent, "the routes are not set up".
    virtual QCoro::Task<Delivery> send(Peer peer, Envelope envelope) = 0;
    virtual std::optional<Peer> peer(const QString &id) const = 0;
    virtual bool internet() const = 0;
    virtual bool hereNow(const QString &id) const = 0;
    virtual void wake(const Peer &peer) = 0;
    // The friend list: who may bring the user into a group, and who is shut out.
    virtual bool isFriend(const QString &id) const = 0;
    virtual bool isBlocked(const QString &id) const = 0;
    // The user's own network id; "" before the account is known.
    virtual QString ownId() const = 0;
    virtual qint64 nowMs() const = 0;
};

class Groups : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostPeople = 50;
    static constexpr int kMostOwed = 300;

    struct Owed {
        QString g;
        QString to;
        QString i;
        qint64 at = 0;
        std::optional<QString> t;
        stelvane::Json toJson() const;
        static std::optional<Owed> from(const stelvane::Json &j);
    };

    explicit Groups(std::shared_ptr<GroupsPort> port, QObject *parent = nullptr);
    ~Groups() override;

    // Reads the stored groups and the owed sends, turns texts on and sends
    // what is owed again.
    QCoro::Task<void> start();
    bool running() const { return _running; }

    QList<Group> all() const { return _groups.values(); }
    std::optional<Group> byId(const QString &id) const;
    std::optional<Group> ofThread(qint64 thread) const;
    const QList<Owed> &owed() const { return _owed; }

    QCoro::Task<Group> create(QString name, QStringList addresses);
    QCoro::Task<void> add(QString groupId, QString address);
    QCoro::Task<void> remove(QString groupId, QString memberId);
    QCoro::Task<void> setAdmin(QString groupId, QString memberId, bool admin);
    QCoro::Task<void> rename(QString groupId, QString name);
    QCoro::Task<void> leave(QString groupId);
    QCoro::Task<bool> sendText(QString groupId, QString text);
    QCoro::Task<void> sendTyping(QString groupId, bool on);
    // Sends what is owed to members again; what gets out is no longer owed.
    QCoro::Task<void> resendOwed();

    // A "group" envelope from a member; anything that does not check is
    // dropped with a log line. Gives whether it was taken.
    QCoro::Task<bool> heard(Received received);

    void owe(const QList<Owed> &sends);

Q_SIGNALS:
    void changed();
    void typing(const QString &groupId, const QString &memberId, bool on);

private:
    const Group &mineOrRefuse(const QString &groupId) const;
    const Group &asAdmin(const QString &groupId) const;
    QCoro::Task<Group> keep(stelvane::Json state);
    QCoro::Task<void> tell(Group group, QStringList ids);
    QCoro::Task<Delivery> sendSafely(Peer peer, Envelope envelope);
    Envelope envelope(const QString &groupId, const QString &action, stelvane::Json more, bool ack) const;
    void keepOwed();
    QCoro::Task<bool> heardState(Received received, QString groupId);
    bool drop(const Received &received, const QString &why) const;
    // Changes run one at a time, each on the copy the last one saved; the
    // answer gives the turn back when it goes.
    QCoro::Task<std::shared_ptr<void>> takeTurn();
    void giveTurn();

    std::shared_ptr<GroupsPort> _port;
    QMap<QString, Group> _groups;
    bool _running = false;
    QList<Owed> _owed;
    // Woken once the first start has read the groups: envelopes that come
    // earlier wait for it, so a known group is never taken for a new one.
    std::shared_ptr<stelvane::web::Latch> _ready;
    bool _changing = false;
    std::shared_ptr<stelvane::web::Latch> _turnOver;
};

} // namespace quorvel
