/*
 * Answers the port's calls from public members: a test sets the switches first, runs the port,
 * then reads what was recorded. None of the coroutines awaits anything, so they finish without an
 * event loop turn of their own. Envelopes to friends gather in sent and those to the user's own
 * devices in mine, each with its own set of switches. sentOf and mineOf pick from these by
 * envelope kind.
 */
#pragma once

// The friend port's view of the phone-link store, the network and the
// user's own devices, kept in memory.

#include "quorvel_messaging/friends/friends_port.h"
#include "stelvane_base/clock.h"

#include <QHash>
#include <QSet>

namespace quorvel::friends_testing {

// The phone-link store and network as the port sees them.
class FakeFriendsLink : public FriendsLink {
public:
    QList<E2eState> list;
    QHash<QString, QString> prefs;
    QHash<qint64, QString> rows; // row -> state
    qint64 nextRow = 1;
    QList<std::pair<QString, QString>> friendSets;
    QList<std::pair<Peer, Envelope>> sent;
    // Filled together with sent, so options[i] belongs to sent[i].
    QList<SendOptions> options;
    bool up = true;
    bool holds = false;     // the relay holds what is sent
    bool ackAtOnce = false; // the friend acknowledges at once
    // Outranks holds and ackAtOnce: the delivery then carries just the envelope's id and the notes
    // from refusal.
    bool refuse = false;
    QStringList refusal;
    // Set by the test alone. send() doesn't add to it, even while holds is true.
    QSet<QString> heldPeers;

    QCoro::Task<QList<E2eState>> states() override {
        QList<E2eState> copy = list; // g++ 12 would move the member out
        co_return copy;
    }
    QCoro::Task<void> setFriend(QString address, QString state) override {
        // Recorded even when no state has this address; the list then stays as it is.
        friendSets.append({address, state});
        for (E2eState &s : list)
            if (s.address == address)
                s.friendState = state;
        co_return;
    }
    QCoro::Task<E2eState> offerKeys(QString address) override {
        E2eState s;
        s.address = address;
        s.state = QStringLiteral("offered");
        // Appends without looking for an earlier state of the address, so a second offer adds a
        // second entry.
        list.append(s);
        co_return s;
    }
    QList<std::tuple<QString, QString, QString>> filedOut; // address, text, id
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64, QString id, std::optional<QString>) override {
        filedOut.append({address, text, id});
        rows.insert(nextRow, QStringLiteral("stored"));
        // Returns the number the row was just stored under and then moves on. The first row is 1,
        // so 0 is never handed out.
        co_return nextRow++;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        // Also creates the row if it isn't there, so a state set after dropRow() brings the row
        // back.
        rows[row] = state;
        co_return;
    }
    QList<std::tuple<QString, QString, QString>> filedIn; // address, text, id
    QCoro::Task<void> storeIn(QString address, QString text, qint64, QString id) override {
        filedIn.append({address, text, id});
        co_return;
    }
    QCoro::Task<void> dropRow(qint64 row) override {
        rows.remove(row);
        co_return;
    }
    QCoro::Task<Delivery> send(Peer peer, Envelope envelope, SendOptions o) override {
        Delivery d;
        d.id = envelope.id();
        // Recorded before the refusal is looked at, so sentOf() counts refused attempts too.
        sent.append({peer, envelope});
        options.append(o);
        if (refuse) {
            d.notes = refusal;
            co_return d;
        }
        d.via = QStringLiteral("hub");
        d.handed = holds ? Handed::held : Handed::passed;
        d.acked = ackAtOnce;
        co_return d;
    }
    // Knows a peer for whatever id is asked, with the same fixed key, so tests needn't register
    // peers and can't get an empty answer here.
    std::optional<Peer> peer(const QString &id) const override {
        Peer p;
        p.id = id;
        p.key = QByteArray(33, '\x02');
        return p;
    }
    bool internet() const override { return up; }
    bool hereNow(const QString &) const override { return true; }
    bool heldFor(const QString &id) const override { return heldPeers.contains(id); }
    bool native = false;
    bool nativePhone() const override { return native; }
    // set() and keep() write to the same map, so a test can read the value back but not tell which
    // of the two stored it.
    void set(const QString &k, const QString &v) override { prefs.insert(k, v); }
    void keep(const QString &k, const QString &v) override { prefs.insert(k, v); }
    QString read(const QString &k) const override { return prefs.value(k); }

    // The user's own devices.
    QList<std::pair<Envelope, QString>> mine; // envelope, mode
    QList<qint64> mineAt;                     // when each went
    bool mineUp = true;
    bool mineHeld = false;
    bool mineAcked = false;
    QString device = QStringLiteral("d1");
    QString own = QString(32, QLatin1Char('c'));
    QString hub = QStringLiteral("wss://one.example.org/hub");
    // The two flags have no names and aren't recorded; a test can check the envelope, the mode and
    // the time only.
    QCoro::Task<Delivery> sendMine(Envelope envelope, QString mode, bool, bool) override {
        Delivery d;
        d.id = envelope.id();
        mine.append({envelope, mode});
        // Taken from the shared clock, one entry for each in mine, so a test can check the spacing
        // between sends. Attempts made while mineUp is false are noted as well.
        mineAt.append(stelvane::Clock::instance().nowMs());
        // Independent of up: internet() can report a connection while sending to the own devices
        // fails.
        if (!mineUp) {
            d.notes = QStringList{QStringLiteral("no account here to send to")};
            co_return d;
        }
        d.via = QStringLiteral("hub");
        d.handed = mineHeld ? Handed::held : Handed::passed;
        d.acked = mineAcked;
        co_return d;
    }
    std::optional<QString> thisDevice() const override { return device; }
    // The account's id for this device; the network's stands in when unset.
    std::optional<QString> accountDev;
    std::optional<QString> accountDevice() const override { return accountDev ? accountDev : thisDevice(); }
    std::optional<QString> ownId() const override { return own; }
    QString hubUrl() const override { return hub; }
    // The relay probe: counted; answers with probeAnswer.
    int probes = 0;
    bool probeAnswer = false;
    QCoro::Task<bool> probe() override {
        ++probes;
        co_return probeAnswer;
    }
    // What the port runs when the store's states change on their own.
    std::function<void()> statesChanged;
    QMetaObject::Connection followStates(QObject *, std::function<void()> changed) override {
        // Keeps the latest callback only. The returned connection is empty, so nothing fires by
        // itself: a test changes list and then calls statesChanged.
        statesChanged = std::move(changed);
        return {};
    }
    QList<Envelope> mineOf(const char *kind) const {
        QList<Envelope> out;
        for (const auto &[e, mode] : mine)
            if (e.kind() == QLatin1String(kind))
                out.append(e);
        return out;
    }

    int sentOf(const char *kind) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto &[p, e] : sent)
            n += e.kind() == QLatin1String(kind);
        return n;
    }
};

// Gives a state that is already "on" unless told otherwise, where offerKeys() leaves one at
// "offered".
inline E2eState stateOf(const QString &address, const QString &id, const QString &friendState, const QString &on = "on") {
    E2eState s;
    s.address = address;
    s.state = on;
    s.id = id;
    s.friendState = friendState;
    return s;
}

} // namespace quorvel::friends_testing
