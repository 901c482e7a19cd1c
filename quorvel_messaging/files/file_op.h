#pragma once

// The operations of a space's files log: how they are built, signed by their
// author, sealed for the space and checked when read back, the entry as this
// device keeps it, and the rules of who may add, change and make folders.

#include "quorvel_messaging/files/space_file.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class FilesRoster;

enum class OpTrust {
    unsignedOp, // neither "g" nor "gs", or the entry could not be opened
    signedOp,   // the signature holds and the entry came right after "pr"
    moved,      // the signature holds, other entries came in between
    bad,        // a signature block that is unusable or fails
    unchecked,  // kept with a signature block but no mark; checked on load
};

namespace op_trust {
// The kept text of a mark; any unknown text reads as unchecked.
QString text(OpTrust trust);
OpTrust of(const QString &text);
} // namespace op_trust

class FileOp {
public:
    static constexpr const char *signLabel = "quorvel-files op v2|";

    static stelvane::Json add(const SpaceFile &file);
    static stelvane::Json rename(const QString &id, const QString &name);
    static stelvane::Json move(const QString &id, const std::optional<QString> &folder);
    static stelvane::Json remove(const QString &id);
    static stelvane::Json folder(const QString &folder);
    static stelvane::Json unfolder(const QString &folder);
    static stelvane::Json moveFolder(const QString &folder, const std::optional<QString> &to);

    // Keys sorted by UTF-16 code units, no blanks, texts escaped only as JSON
    // requires.
    static QString canonical(const stelvane::Json &value);

    using SignFn = std::function<QCoro::Task<QByteArray>(QByteArray)>;
    // A copy of op with the signature block "g" and the signature "gs".
    static QCoro::Task<stelvane::Json> sign(stelvane::Json op, qint64 positionRead, QString previousShortHash,
                                            QByteArray publicKey, qint64 rosterVersion, SignFn sign, QString room);

    static QByteArray seal(const QByteArray &key, const stelvane::Json &op);
    // None when the bytes do not open or hold no JSON object.
    static std::optional<stelvane::Json> open(const QByteArray &key, const QByteArray &sealed);

    struct Checked {
        std::optional<qint64> signedVersion;
        OpTrust trust = OpTrust::unsignedOp;
    };
    // Never throws: every defect is `bad`.
    static Checked check(const stelvane::Json &op, const QString &by, qint64 position, const QString &room);
};

// One entry of a space's log as this device keeps it.
class LoggedOp {
public:
    qint64 seq = 0;
    QString by;
    qint64 at = 0;
    std::optional<stelvane::Json> op;
    OpTrust trust = OpTrust::unsignedOp;
    std::optional<qint64> signedVersion;
    std::optional<qint64> servedVersion;
    std::optional<QString> shortHash;
    bool casMark = false;

    // The file an "add" names, read on the first fold and kept for the next
    // (the entry never changes; a copy with other trust reads it again).
    struct Added {
        bool signedBy = false;
        std::shared_ptr<const SpaceFile> file; // none: not a file
    };
    mutable std::shared_ptr<const Added> _added;
    // Its kind and its cleaned folder ("d"), read on the first fold too.
    mutable qint8 _kind = -1;
    mutable std::shared_ptr<const std::optional<QString>> _folder;

    stelvane::Json toJson() const;
    // None for a value that is no entry; throws std::runtime_error for an
    // entry with a field of the wrong type.
    static std::optional<LoggedOp> fromJson(const stelvane::Json &value);
    LoggedOp checked(const QString &room) const;
};

namespace files_model {
std::vector<LoggedOp> checkAll(const std::vector<LoggedOp> &entries, const QString &room);
} // namespace files_model

// Who may add files, change a file and make, remove or move folders.
class FilesRules {
public:
    virtual ~FilesRules() = default;
    virtual bool mayAdd(const QString &by) const = 0;
    virtual bool mayChange(const QString &by, const SpaceFile &file) const = 0;
    virtual bool mayFolder(const QString &by) const = 0;
};

class RosterRules : public FilesRules {
public:
    explicit RosterRules(std::shared_ptr<const FilesRoster> roster);
    bool mayAdd(const QString &by) const override;
    bool mayChange(const QString &by, const SpaceFile &file) const override;
    bool mayFolder(const QString &by) const override;

private:
    std::shared_ptr<const FilesRoster> _roster;
};

// The user's own drive, and spaces whose roster is not at hand: people change
// what they added, the owner changes anything; with no owner anyone adds.
class OwnerRules : public FilesRules {
public:
    explicit OwnerRules(std::optional<QString> owner) : _owner(std::move(owner)) {}
    bool mayAdd(const QString &by) const override;
    bool mayChange(const QString &by, const SpaceFile &file) const override;
    bool mayFolder(const QString &by) const override;

private:
    std::optional<QString> _owner;
};

// Both sets must allow; the second is not asked when the first refuses.
class BothRules : public FilesRules {
public:
    BothRules(std::shared_ptr<const FilesRules> first, std::shared_ptr<const FilesRules> second)
        : _first(std::move(first)), _second(std::move(second)) {}
    bool mayAdd(const QString &by) const override { return _first->mayAdd(by) && _second->mayAdd(by); }
    bool mayChange(const QString &by, const SpaceFile &file) const override {
        return _first->mayChange(by, file) && _second->mayChange(by, file);
    }
    bool mayFolder(const QString &by) const override { return _first->mayFolder(by) && _second->mayFolder(by); }

private:
    std::shared_ptr<const FilesRules> _first;
    std::shared_ptr<const FilesRules> _second;
};

} // namespace quorvel
