#pragma once

// The console's store of chats with friends by username ("@name", also
// "@name@relay") and of the notes-to-self chat ("@:notes"), handed out as the
// phone link's thread and message maps. Saved with the standalone state
// under "next" and "threads".

#include "quorvel_messaging/standalone/friend_record.h"
#include "quorvel_messaging/standalone/identity_keys.h"

#include "stelvane_base/json.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// A voice message or video a row carries: its part id (from the row ids),
// MIME type, file name and which file of the row's text it is.
struct ChatPart {
    qint64 id = 0;
    QString type;
    std::optional<QString> name;
    int file = 0;

    bool operator==(const ChatPart &) const = default;
};

struct ChatRow {
    qint64 id = 0;
    QString body;
    qint64 at = 0;
    bool outgoing = false;
    QString state;
    std::optional<QString> notice;
    std::optional<QString> mid;
    std::optional<qint64> kept;
    QList<ChatPart> parts;

    bool handed() const;
    bool operator==(const ChatRow &) const = default;
};

struct ChatThread {
    qint64 id = 0;
    QString address;
    qint64 made = 0;
    bool unread = false;
    qint64 readAt = 0;
    bool archived = false;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> draft;
    QList<ChatRow> rows;

    qint64 newest() const;
    qint64 newestIn() const;
    bool readTo(qint64 at);
    qint64 lastAt() const; // the last row's time, or made
};

// Where net texting hands a text to the network (the friends service).
using ChatSender = std::function<QCoro::Task<bool>(QString address, QString text)>;

class UsernameChats {
public:
    using Buddies = std::function<QList<FriendRecord>()>;
    using SignedIn = std::function<bool()>;
    using NoteRead = std::function<void(QString address, qint64 atMs)>;
    using Save = std::function<void()>;
    // A thread changed (-1: all of them).
    using Changed = std::function<void(qint64 thread)>;
    // The voice messages and videos a text carries (ids left 0); none for
    // words alone.
    using PartsOf = std::function<QList<ChatPart>(const QString &body)>;

    UsernameChats(Buddies buddies, SignedIn signedIn, NoteRead noteRead, Save save, Changed changed = {});

    static constexpr const char *kNotes = "@:notes";
    static bool isUsername(const QString &address) { return address.startsWith(QLatin1Char('@')); }
    static QString addressOf(const QString &username) { return QLatin1Char('@') + username; }
    static bool isNotes(const QString &address) { return address == QLatin1String(kNotes); }

    // A malformed thread or row is skipped with a log line; the result is how
    // many were skipped. Throws StoreError when "threads" is not a list.
    int load(const stelvane::Json &state);
    stelvane::Json toJson() const;

    ChatThread &threadWith(const QString &address);
    ChatThread *thread(qint64 id);
    QList<ChatThread *> sorted(bool archived = false);
    QVariantMap conversation(const ChatThread &t) const;
    QVariantList messages(qint64 thread, qint64 limit) const;
    QVariantMap person(const QString &address) const;
    std::optional<FriendRecord> buddyAt(const QString &address) const;
    QVariantList search(const QString &query) const;
    QCoro::Task<qint64> send(QString address, QString text);
    void markRead(qint64 thread);
    // Another of the user's devices read the conversation up to at; the
    // mark is not told on.
    void readThere(const QString &address, qint64 at);
    void archive(qint64 thread, bool archived);
    void flag(const QString &name, qint64 thread, bool on);
    std::optional<QString> draft(qint64 thread) const;
    void setDraft(qint64 thread, const QString &text);
    void remove(const QList<qint64> &threads); // "delete"
    void deleteRow(qint64 rowId);
    bool joinRelabelled();

    // Net texting.
    qint64 textOut(const QString &address, const QString &body, std::optional<qint64> at,
                   std::optional<QString> mid, std::optional<QString> state);
    void textState(qint64 rowId, const QString &state);
    // A friend's text taken from the network: filed once per message id, as
    // "received", and unread unless its thread is open.
    qint64 textIn(const QString &address, const QString &body, qint64 at, const QString &mid);
    void dropRow(qint64 rowId);
    void callNote(const QString &address, const QString &body, qint64 at, bool out);
    QVariantList states() const;
    static QVariantList peersOf(const QList<FriendRecord> &buddies, const IdentityKeys &keys);

    qint64 openThread() const { return _openThread; }
    void setOpenThread(qint64 id) { _openThread = id; }
    qint64 nextRow() const { return _nextRow; }
    qint64 lastKept() const { return _lastKept; }
    int threadCount() const { return int(_order.size()); }
    // How a text to a username goes out (the friend port, filled at start-up);
    // without one, every text stays unsent.
    void setSender(ChatSender sender) { _sender = std::move(sender); }
    // How a filed text's voice and video parts are found (filled at
    // start-up); without it rows carry none.
    void setPartsOf(PartsOf partsOf) { _partsOf = std::move(partsOf); }
    // The row that carries a part, and the part; none for an unknown id.
    std::optional<std::pair<ChatRow, ChatPart>> partAt(qint64 partId) const;

    // The 30-bit hash that seeds new thread ids.
    static quint32 hash30(const QString &text);

private:
    void changed(qint64 thread);
    ChatThread *threadOfRow(qint64 rowId, int *index = nullptr);
    ChatRow *held(ChatThread &t, const QString &mid, const QString &body, qint64 at,
                  const std::optional<QString> &state);
    qint64 keptNow();
    void came(ChatThread &t, qint64 at);
    bool notesHere(const QString &address) const;
    static qint64 now();
    void insertThread(ChatThread t);
    void giveParts(ChatRow &row);

    Buddies _buddies;
    SignedIn _signedIn;
    NoteRead _noteRead;
    Save _save;
    Changed _changed;
    ChatSender _sender;
    PartsOf _partsOf;

    std::map<qint64, ChatThread> _threads;
    std::vector<qint64> _order; // insertion order
    qint64 _nextRow = 1;
    qint64 _lastKept = 0;
    qint64 _openThread = -1;
};

} // namespace quorvel
