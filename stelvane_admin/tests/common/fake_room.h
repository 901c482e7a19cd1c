/*
 * Stands in for the room and hold services with state a test can set and read directly. A test
 * puts rooms into the holds' map by seed; a hold looks the room up, counts it and hands back a
 * guarded pointer, and a release takes the count down. Rooms are not owned by the map. Successful
 * changes to a room emit its changed signal, refused ones only raise the attempt counter.
 */
#pragma once

// A space room and counted holds for the panes' tests and gallery: a roster
// kept in memory, publishes that succeed unless refused, and holds that can
// be made to wait.

#include "stelvane_admin/panes/space_room.h"

#include <QCoro/QCoroSignal>

#include <map>
#include <vector>

namespace stelvane::admin::testing {

class FakeSpaceRoom : public SpaceRoom {
public:
    explicit FakeSpaceRoom(quorvel::VoiceChannel space, QObject *parent = nullptr)
        : SpaceRoom(parent), _space(std::move(space)) {}

    quorvel::VoiceChannel space() const override { return _space; }
    QString name() const override { return _space.name; }
    QString newcomer() const override { return newcomerId; }
    std::optional<SpaceRole> roleById(const QString &id) const override {
        for (const SpaceRole &r : roles)
            if (r.id == id)
                return r;
        if (roles.empty() && (id == "admin" || id == "moderator" || id == "member"))
            return SpaceRole{id, id, {"chat", "comment", "invite"}, {}, id == "admin" ? 30 : id == "member" ? 10 : 20, {}};
        return std::nullopt;
    }
    int bannedCount() const override { return banned; }
    bool canManage() const override { return manage; }
    QCoro::Task<bool> saveRole(SpaceRole role) override {
        ++saves;
        if (!manage || refuseSave)
            co_return false;
        bool replaced = false;
        for (SpaceRole &r : roles)
            if (r.id == role.id) {
                r = role;
                replaced = true;
            }
        if (!replaced)
            roles.push_back(role);
        Q_EMIT changed();
        co_return true;
    }
    QCoro::Task<bool> setNewcomer(QString roleId) override {
        ++newcomerSets;
        if (!manage || roleId == "admin" || !roleById(roleId))
            co_return false;
        newcomerId = roleId;
        Q_EMIT changed();
        co_return true;
    }

    QString newcomerId = QStringLiteral("member");
    std::vector<SpaceRole> roles;
    int banned = 0;
    bool manage = true;
    bool refuseSave = false;
    int saves = 0;
    int newcomerSets = 0;

private:
    quorvel::VoiceChannel _space;
};

// Holds counted per seed; while gated, a hold waits until open() is called.
class FakeHolds : public QObject, public SpaceHolds {
    Q_OBJECT
public:
    QCoro::Task<QPointer<SpaceRoom>> hold(quorvel::VoiceChannel space) override {
        ++asked;
        // open() leaves gated set, so a hold asked for afterwards waits for the next open(). The
        // lookup comes after the wait and sees rooms added or destroyed meanwhile.
        if (gated)
            co_await qCoro(this, &FakeHolds::opened);
        auto it = rooms.find(space.seed);
        // An unknown seed or a destroyed room gives a null pointer and counts no hold.
        if (it == rooms.end() || !it->second)
            co_return QPointer<SpaceRoom>();
        ++held[space.seed];
        co_return QPointer<SpaceRoom>(it->second);
    }
    void release(const quorvel::VoiceChannel &space) override {
        ++releases;
        // Two holds and one release leave 1; the second release erases the entry, so held lists
        // only seeds still in use.
        if (--held[space.seed] <= 0)
            held.erase(space.seed);
    }
    void open() { Q_EMIT opened(); }
    int holdsOn(const QString &seed) const {
        auto it = held.find(seed);
        return it == held.end() ? 0 : it->second;
    }

    std::map<QString, QPointer<SpaceRoom>> rooms;
    std::map<QString, int> held;
    bool gated = false;
    int asked = 0;
    int releases = 0;

Q_SIGNALS:
    void opened();
};

} // namespace stelvane::admin::testing
