/*
 * Joins the network to the phone link by wrapping the link's calls in the interfaces the network
 * takes. phoneNetSetup gathers these wrappers and some callbacks into one NetSetup. Every part
 * holds the link through a QPointer, because the link may be destroyed while a part or a suspended
 * coroutine still exists. Most calls go through linked(), which turns a vanished link into a
 * UserError, while a few callbacks answer with false, null or an empty connection instead.
 */
#include "quorvel_messaging/standalone/phone_net.h"

#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/lan/lan_sockets.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include "stelvane_base/dev_log.h"

namespace quorvel {

namespace {

// The link a part was made on; it outlives the network in the app.
Sms &linked(const QPointer<Sms> &phone)
{
    // QPointer turns null once the link is destroyed, so this has to be asked again after each
    // co_await; a reference taken before one may dangle afterwards.
    if (!phone)
        throw stelvane::UserError(QStringLiteral("The phone link is gone."));
    return *phone;
}

} // namespace

PhoneSigner::PhoneSigner(Sms &phone, QString id, QByteArray key)
    : _phone(&phone), _id(std::move(id)), _key(std::move(key))
{
}

QCoro::Task<QByteArray> PhoneSigner::sign(QByteArray bytes)
{
    auto t = linked(_phone).netSign(std::move(bytes));
    co_return co_await std::move(t);
}

SecretFsStore::SecretFsStore(Sms &phone) : _phone(&phone) {}

QCoro::Task<std::optional<QString>> SecretFsStore::read(QString key)
{
    Q_UNUSED(key);
    auto t = linked(_phone).secretRead(QString::fromLatin1(secretName));
    co_return co_await std::move(t);
}

QCoro::Task<void> SecretFsStore::write(QString key, QString text)
{
    Q_UNUSED(key);
    auto t = linked(_phone).secretKeep(QString::fromLatin1(secretName), std::move(text));
    co_await std::move(t);
}

namespace {

QCoro::Task<std::shared_ptr<stelvane::crypto::NetSigner>> phoneIdentity(QPointer<Sms> phone)
{
    auto t = linked(phone).netIdentity();
    const NetIdentity identity = co_await std::move(t);
    // The second linked() call is needed: the link may have gone while the identity was being
    // fetched.
    co_return std::make_shared<PhoneSigner>(linked(phone), identity.id, identity.key);
}

QCoro::Task<std::vector<Peer>> phonePeers(QPointer<Sms> phone)
{
    auto t = linked(phone).netPeers();
    const QList<NetPeer> listed = co_await std::move(t);
    std::vector<Peer> peers;
    peers.reserve(listed.size());
    for (const NetPeer &p : listed) {
        std::optional<QString> name;
        if (!p.address.isEmpty()) {
            // A name is only an extra, so a failed lookup costs this peer its name and not the
            // whole list. That covers a link that goes away midway too: listed is already a local
            // copy, and the remaining peers are still returned.
            try {
                auto lookup = linked(phone).contact(p.address);
                const Person person = co_await std::move(lookup);
                name = person.name;
            } catch (...) {
                stelvane::logCaught(u"net", QStringLiteral("a friend's name could not be read; shown without it"));
            }
        }
        // Empty key and address texts become none, so that Peer tells "not known" apart from a
        // value.
        std::optional<QByteArray> key;
        if (!p.key.isEmpty())
            key = p.key;
        std::optional<QString> address;
        if (!p.address.isEmpty())
            address = p.address;
        peers.push_back(Peer{p.id, key, address, name});
    }
    co_return peers;
}

} // namespace

PhoneSms::PhoneSms(Sms &phone, QObject *parent) : PhoneTexts(parent), _phone(&phone)
{
    // With this as the context object, Qt drops the connection when either side is destroyed, so
    // the lambda can't run on a dead PhoneSms.
    connect(&phone, &Sms::netSms, this,
            [this](const NetSms &text) { Q_EMIT incoming(text.address, text.bytes); });
}

QCoro::Task<bool> PhoneSms::available()
{
    auto t = linked(_phone).netSmsAvailable();
    const bool can = co_await std::move(t);
    co_return can;
}

QCoro::Task<void> PhoneSms::send(QString address, QByteArray bytes)
{
    auto t = linked(_phone).netSmsSend(std::move(address), std::move(bytes));
    co_await std::move(t);
}

QCoro::Task<void> PhoneSms::replayEarly()
{
    auto t = linked(_phone).netSmsDrain();
    const QList<NetSms> early = co_await std::move(t);
    // The link may have gone during the wait; there is then nothing to emit on, and the replay
    // ends quietly instead of throwing.
    if (!_phone)
        co_return;
    // Emitted on the link and not as incoming, so early texts take the same path as live ones,
    // through the connection made in the constructor and to other listeners of netSms.
    for (const NetSms &text : early)
        Q_EMIT _phone->netSms(text);
}

PhoneSecrets::PhoneSecrets(Sms &phone) : _phone(&phone) {}

QCoro::Task<std::optional<QString>> PhoneSecrets::read(QString name)
{
    auto t = linked(_phone).secretRead(std::move(name));
    co_return co_await std::move(t);
}

QCoro::Task<void> PhoneSecrets::write(QString name, QString text)
{
    auto t = linked(_phone).secretKeep(std::move(name), std::move(text));
    co_await std::move(t);
}

QMetaObject::Connection followPhonePeers(Sms &phone, QObject *context, std::function<void()> changed)
{
    return QObject::connect(&phone, &Sms::prefsChanged, context, std::move(changed));
}

QCoro::Task<QSet<QString>> phoneFriendsAmong(QPointer<Sms> phone, std::vector<Peer> peers, QSet<QString> before,
                                             FriendIdsOf friendIdsOf)
{
    QSet<QString> friends;
    try {
        auto reading = linked(phone).buddiesKept();
        const QString kept = co_await std::move(reading);
        // Without a friendIdsOf the kept text can't be turned into ids, so the earlier set stands
        // in, as it does when reading fails.
        friends = friendIdsOf ? friendIdsOf(kept) : before;
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the kept friend list was not read: %1").arg(stelvane::errorText(e)));
        friends = before;
    }
    try {
        auto listing = linked(phone).e2eList();
        const QList<E2eState> states = co_await std::move(listing);
        for (const E2eState &s : states) {
            if (s.isFriend() && s.id)
                friends.insert(*s.id);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the encryption states were not read: %1").arg(stelvane::errorText(e)));
        // United and not replaced, so what the kept list gave survives. With A from the list, B
        // and C from before and the peers A and B, the answer is A and B.
        friends.unite(before);
    }
    // The earlier set and both sources may name ids that are no longer peers; the intersection
    // drops them.
    QSet<QString> known;
    for (const Peer &p : peers)
        known.insert(p.id);
    co_return friends.intersect(known);
}

NetSetup phoneNetSetup(Sms &phone, FriendIdsOf friendIdsOf, const Places &places, Moves *moves)
{
    NetSetup setup;
    QPointer<Sms> link(&phone);
    setup.identity = [link] { return phoneIdentity(link); };
    // One store serves both secretRead and passStore; the shared pointer in the lambda keeps it
    // alive as long as either is held.
    auto secrets = std::make_shared<PhoneSecrets>(phone);
    setup.secretRead = [secrets](QString name) { return secrets->read(std::move(name)); };
    setup.passStore = secrets;
    setup.followsPhone = [link] { return link && link->paired(); };
    setup.peers = [link] { return phonePeers(link); };
    setup.peersChanged = [link](QObject *context, std::function<void()> changed) {
        return link ? followPhonePeers(*link, context, std::move(changed)) : QMetaObject::Connection();
    };
    setup.friendsAmong = [link, friendIdsOf = std::move(friendIdsOf)](std::vector<Peer> peers, QSet<QString> before) {
        // friendIdsOf is copied and not moved, since the callback may run again. The coroutine
        // takes its arguments by value, so they outlive the caller's own.
        return phoneFriendsAmong(link, std::move(peers), std::move(before), friendIdsOf);
    };
    setup.lanGround = [] { return lan::makeLanGround(); };
    // Made without a parent, so no QObject tree deletes it; a link already gone gives null.
    setup.phoneTexts = [link]() -> PhoneTexts * { return link ? new PhoneSms(*link) : nullptr; };
    setup.secrets = std::make_shared<SecretFsStore>(phone);
    setup.routesStore = FilesFsStore::ofKind(places, QStringLiteral("routes"));
    setup.moves = moves;
    // With no record given, or once it is destroyed, no id counts as retired.
    setup.retired = [book = QPointer<Moves>(moves)](const QString &id) { return book && book->retired(id); };
    return setup;
}

} // namespace quorvel
