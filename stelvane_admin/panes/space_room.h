#pragma once

// What the console's panes use of a space's sealed room and of the spaces
// service's counted holds on rooms. The spaces service's room answers it
// through an adapter; tests and the gallery give fakes.

#include "quorvel_messaging/friends/voice_channel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace stelvane::admin {

// One role of a space's signed roster, as far as the panes touch it.
struct SpaceRole {
    QString id;
    QString name;
    QSet<QString> perms; // permission names: "chat", "comment", "invite", ...
    QStringList legacy;
    int rank = 10;
    std::optional<QString> color;
    bool operator==(const SpaceRole &) const = default;
};

class SpaceRoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual quorvel::VoiceChannel space() const = 0;
    // The space's name as the room knows it.
    virtual QString name() const = 0;
    // The roster: the newcomers' role id, a role by id, the banned ids' count.
    virtual QString newcomer() const = 0;
    virtual std::optional<SpaceRole> roleById(const QString &id) const = 0;
    virtual int bannedCount() const = 0;
    // Whether the signed-in account may manage the space here.
    virtual bool canManage() const = 0;
    // Both publish the roster's next version; false when refused.
    virtual QCoro::Task<bool> saveRole(SpaceRole role) = 0;
    virtual QCoro::Task<bool> setNewcomer(QString roleId) = 0;

Q_SIGNALS:
    // The roster or the messages changed.
    void changed();
};

// Counted holds on spaces' rooms: a room stays open while any screen holds it.
class SpaceHolds {
public:
    virtual ~SpaceHolds() = default;
    // The opened room, or none when it can't be made (nothing is counted then).
    virtual QCoro::Task<QPointer<SpaceRoom>> hold(quorvel::VoiceChannel space) = 0;
    // Drops one hold; the last closes the room.
    virtual void release(const quorvel::VoiceChannel &space) = 0;
};

} // namespace stelvane::admin
