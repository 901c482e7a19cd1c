#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::relay {

class HubSocket;
class MovesView;

// What the federation asks of the relay core, given once when they are bound.
struct FederationCore {
    // A frame from an account elsewhere for one here: true delivered and
    // shown, false held or invisible, none refused.
    std::function<std::optional<bool>(const QString &to, const QString &from, const QByteArray &payload)> deliver;
    std::function<bool(const QString &account)> isHere;
    std::function<bool(const QString &account)> knows;
    // Whether the core handed out this hello challenge (64 hex digits).
    std::function<bool(const QString &challengeHex)> heardHello;
    MovesView *moves = nullptr;
    // Guests: client sockets of another relay whose rooms live here. A said
    // part is a UTF-8 text (text true) or the bytes of a room frame.
    std::function<void(int link, quint32 number, const QString &account, const QString &device, bool text,
                       const QByteArray &said, const QString &place)>
        guestSaid;
    std::function<void(int link, quint32 number)> guestGone;
    std::function<void(int link)> guestsGone;
};

// What the relay core asks of its links with other relays. This build has
// no federation: the base class is a federation that is off.
class Federation {
public:
    virtual ~Federation() = default;

    virtual bool isOff() const { return true; }
    virtual stelvane::Json card() const { return stelvane::Json::object(); }
    virtual QByteArray signReached(const QByteArray &challenge, const QString &name) const
    {
        Q_UNUSED(challenge); Q_UNUSED(name);
        return {};
    }
    virtual void start() {}
    virtual void stop() {}
    virtual bool hasQueued() const { return false; }
    virtual void bind(FederationCore core) { Q_UNUSED(core); }
    // A socket whose first message was a dial from another relay: the core
    // lets go of its messages, the federation answers them.
    virtual void incoming(HubSocket *socket, const stelvane::Json &dial, const QByteArray &challenge,
                          const QString &from)
    {
        Q_UNUSED(socket); Q_UNUSED(dial); Q_UNUSED(challenge); Q_UNUSED(from);
    }
    // What the core sends back to a guest on the link it came by.
    virtual void roomBackTo(int link, quint32 number, bool text, const QByteArray &said)
    {
        Q_UNUSED(link); Q_UNUSED(number); Q_UNUSED(text); Q_UNUSED(said);
    }
    virtual bool guestLinkOpen(int link) const
    {
        Q_UNUSED(link);
        return false;
    }
    // Account requests the federation answers ("dir" "home", "home?", "whois").
    virtual bool takes(const stelvane::Json &request) const
    {
        Q_UNUSED(request);
        return false;
    }
    virtual void said(const QString &account, const stelvane::Json &request,
                      std::function<void(const stelvane::Json &)> reply, const QString &place)
    {
        Q_UNUSED(account); Q_UNUSED(request); Q_UNUSED(reply); Q_UNUSED(place);
    }
    // A frame for an account that may live elsewhere; true when taken, and
    // then answer(here, error word) is called later.
    using PassAnswer = std::function<void(std::optional<bool> here, const QString &err)>;
    virtual bool pass(const QString &to, const QString &from, const QByteArray &payload, PassAnswer answer,
                      const QString &place)
    {
        Q_UNUSED(to); Q_UNUSED(from); Q_UNUSED(payload); Q_UNUSED(answer); Q_UNUSED(place);
        return false;
    }
};

// What the relay core asks of the relay-side moves store. The base keeps
// statements in memory; a file-backed store overrides it.
class MovesView {
public:
    virtual ~MovesView() = default;
    virtual void load() {}
    virtual void settle() {}
    virtual void save() {}
    virtual void flush() {}
    virtual bool has(const QString &oldId) const { return _statements.count(oldId) != 0; }
    virtual std::optional<stelvane::Json> statementOf(const QString &oldId) const
    {
        auto it = _statements.find(oldId);
        if (it == _statements.end())
            return std::nullopt;
        return it->second;
    }
    void record(const QString &oldId, stelvane::Json statement) { _statements[oldId] = std::move(statement); }

private:
    std::map<QString, stelvane::Json> _statements;
};

// One live record of the held store, as its visit gives it.
struct StoredHeldView {
    qint64 id = 0;
    qint64 time = 0;
    std::optional<QString> account; // mail records only
    std::optional<QString> byDevice;
    QString roomKey;
    QString roomHash;
    qint64 length = 0;
    int kind = 0;
    quint64 from = 0;
};

// What the relay core asks of the held store on disk.
class HeldKeeper {
public:
    virtual ~HeldKeeper() = default;
    virtual void load() = 0;
    virtual std::optional<qint64> since() const = 0;
    virtual bool loaded() const = 0;
    virtual bool closed() const = 0;
    virtual bool failed() const = 0;
    virtual void each(const std::function<void(const StoredHeldView &)> &visit) = 0;
    virtual qint64 addMail(const QString &account, qint64 time, const std::optional<QString> &byDevice,
                           const QByteArray &bytes) = 0;
    virtual qint64 addKept(const QString &roomKey, const QString &hash, qint64 time, const QByteArray &bytes) = 0;
    virtual std::map<qint64, QByteArray> read(const std::vector<qint64> &ids) = 0;
    virtual void drop(qint64 id) = 0;
    virtual void close(std::optional<qint64> since) = 0;
};

} // namespace quorvel::relay
