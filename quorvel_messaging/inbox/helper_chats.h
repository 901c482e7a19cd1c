#pragma once

// What a helper-driven network keeps of its account between runs, in
// "<folder>/chats.json": the chats by id, each chat's message records, and
// the names, numbers and group ids the helper told. Also the pieces of
// downloading and blocking the helpers share.

#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace quorvel {
class InboxNetwork;
}

namespace stelvane {
class KeptWriter;
}

namespace quorvel {

class HelperChats {
public:
    HelperChats();
    ~HelperChats();
    HelperChats(const HelperChats &) = delete;
    HelperChats &operator=(const HelperChats &) = delete;

    stelvane::Json chats = stelvane::Json::object();    // id -> {"unread","last",...}
    stelvane::Json messages = stelvane::Json::object(); // id -> [record, ...]
    stelvane::Json names = stelvane::Json::object();    // person or group id -> name
    stelvane::Json numbers = stelvane::Json::object();  // person id -> phone number

    bool isGroup(const QString &id) const { return _groups.contains(id); }
    // Adds a group id once, keeping the order they came in.
    void addGroup(const QString &id);
    const QStringList &groups() const { return _groupOrder; }

    std::optional<QString> nameOf(const QString &id) const;
    std::optional<QString> numberOf(const QString &id) const;

    // Reads the kept file part by part; a part of the wrong shape ends the
    // reading and what came before it stays. A missing or broken file
    // changes nothing.
    void read(const QString &file);
    stelvane::Json kept() const;
    // The kept file's text: kept() as compact JSON, made from the parts as
    // they stand.
    QByteArray keptText() const;

    // Writes the kept form 2 s after the last change, at most 10 s late;
    // nothing once `owner` is gone.
    void save(QObject *owner, std::function<QString()> file);

    void forgetChats();
    void forgetPeople();

private:
    QStringList _groupOrder;
    QSet<QString> _groups;
    std::unique_ptr<stelvane::KeptWriter> _writer; // last: goes first
};

// One download of a file at a time: asking again for an id whose download
// runs waits for that one's outcome.
class FileFetches {
public:
    FileFetches();
    ~FileFetches();
    using Fetch = std::function<QCoro::Task<std::optional<QString>>()>;
    // `owner` holds this; nothing here is touched once it is gone.
    QCoro::Task<std::optional<QString>> once(QObject *owner, qint64 id, Fetch fetch);

private:
    struct Running;
    QHash<qint64, std::shared_ptr<Running>> _running;
};

// Whether `path` already holds a whole file of `size` bytes (any size when
// the size is not known). A short file is removed.
bool heldWhole(const QString &path, qint64 size);

// Has the helper write a file to "<target>.part" through `download` (given
// that path) and takes it as `target` only when it came whole. Throws with
// the failure; the part file never stays behind.
QCoro::Task<void> fetchWhole(std::function<QCoro::Task<stelvane::Json>(QString part)> download, QString target,
                             qint64 size, QString network);

// A download that came after its account signed out: the file and its part
// go, and so does their folder once nothing else is in it.
void dropLateDownload(const QString &target);

// The people a helper told of, in name order: `numbers` maps each one's id
// to a number (or to null); the user's own id is left out, and one without
// a name is called by the number, else "Someone".
QList<InboxContact> helperContacts(const QString &network, const stelvane::Json &numbers,
                                   const std::optional<QString> &me,
                                   const std::function<std::optional<QString>(const QString &)> &nameOf,
                                   const std::function<std::optional<QString>(const QString &)> &faceOf);

// Makes the network's blocked list the helper's "blocked" rows: each the id
// under `idKey`, named by its name or else its number; rows that are not
// objects are passed over, and whoever is not among them is unblocked.
void takeBlocked(InboxNetwork &network, const stelvane::Json &rows, const char *idKey);

} // namespace quorvel
