#pragma once

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace quorvel {
class HangoutRoom;
class HubCarrier;
class SpaceHistory;
class Tunnel;
} // namespace quorvel

namespace stelvane::admin {

// A link or key that can't be added; the sentence says why.
class SdkSpaceError : public UserError {
public:
    using UserError::UserError;
};

// Where the SDK spaces list is kept.
class SdkKeep {
public:
    virtual ~SdkKeep() = default;
    // The whole text; none when there is no file. Throws when it can't be read.
    virtual std::optional<QByteArray> read() = 0;
    // Writes the whole text or throws, leaving the old text whole.
    virtual void write(const QByteArray &text) = 0;
    // Keeps a copy of what is there now beside it, before it is replaced.
    virtual void keepCopy() {}
};

// The keeper on one file, written owner-only: it holds private keys.
class FileSdkKeep : public SdkKeep {
public:
    explicit FileSdkKeep(QString path) : _path(std::move(path)) {}
    std::optional<QByteArray> read() override;
    void write(const QByteArray &text) override;
    void keepCopy() override;
    const QString &path() const { return _path; }

private:
    QString _path;
};

// One space made with the embeddable kit, looked after with its owner key.
struct SdkSpace {
    QString id;   // the first 12 characters of the seed
    QString link;
    QString key;  // the owner's private scalar, 64 lower-case hex digits
    QString as;   // the posting name, never empty
    std::optional<QString> hub;
    quorvel::VoiceChannel space;

    QString ownerId() const;
    std::optional<QString> relay() const;
    QString hubUrl() const;
};

// The client's list of SDK spaces, kept in sdk-spaces.json; start-up makes
// one and hands it on.
class SdkSpaces : public QObject {
    Q_OBJECT
public:
    explicit SdkSpaces(QObject *parent = nullptr) : QObject(parent) {}

    // A post-as name is a sender's name on every message: at most this many
    // characters (UTF-16 units), more are cut off.
    static constexpr int kMostPostAs = 64;
    // The name trimmed and cut to kMostPostAs, never inside a character.
    static QString boundPostAs(const QString &name);

    QCoro::Task<void> load(std::shared_ptr<SdkKeep> keep);
    // The way out the rooms' relay connections dial through; none: no room opens.
    void useWayOut(quorvel::Tunnel *way);
    // The space history whose being on lets the rooms keep more messages.
    void useHistory(quorvel::SpaceHistory *history);
    QList<SdkSpace> all() const { return _entries; }
    std::optional<SdkSpace> byId(const QString &id) const;

    // Each saves the whole list first and changes the list only when the
    // write worked; a failed write throws and leaves everything as it was.
    QCoro::Task<QString> add(QString link, QString key, QString as, QString hub);
    QCoro::Task<void> rename(QString id, QString as);
    // Also closes the space's room and relay connection.
    QCoro::Task<void> remove(QString id);

    // The space's room, opened as its owner on a relay connection of its
    // own on the first call (signed in with the owner key, on hubUrl);
    // later calls give the same room. None for an id not listed.
    quorvel::HangoutRoom *room(const QString &id);
    // Drops the room and its connection: the room is closed, then the
    // connection stopped.
    QCoro::Task<void> close(QString id);

    // Why the space's open room can't reach its relay, while it can't (the
    // connection's own sentence); none while it is up or not yet tried.
    std::optional<QString> reachProblem(const QString &id) const;

Q_SIGNALS:
    void changed();
    // An open room's relay connection came up, went down or failed.
    void reachChanged(const QString &id);

private:
    void save(const QList<SdkSpace> &entries);

    struct Live {
        QPointer<quorvel::HubCarrier> carrier;
        QPointer<quorvel::HangoutRoom> room;
    };

    QList<SdkSpace> _entries;
    QHash<QString, Live> _live; // by id, while a room is open
    std::shared_ptr<SdkKeep> _keep;
    QPointer<quorvel::Tunnel> _wayOut;
    QPointer<quorvel::SpaceHistory> _history;
    bool _keepCopyFirst = false;
};

// None when the pair can be added, else the sentence that says why not.
std::optional<QString> sdkSpaceProblem(const QString &link, const QString &key);

// A new space of the kit: (private key as 64 hex digits, join link).
std::pair<QString, QString> makeSdkSpace(const QString &name, const QString &relay);

} // namespace stelvane::admin
