#pragma once

// The open floor of a call in an open space: everyone stands somewhere on a
// flat world and is heard louder the nearer they stand; people inside one
// group hear each other at full volume. Places and groups travel as "os" and
// "osg" call messages; the groups of each space are kept on this device.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::voice {
class FloorMedia;
}

namespace quorvel {

class AppState;
class VoiceSession;

// The floor: 2400 wide, 1600 high, y downwards.
struct OpenWorld {
    static constexpr double width = 2400;
    static constexpr double height = 1600;
    static constexpr double centreX = 1200;
    static constexpr double centreY = 800;
    static double clampX(double x);
    static double clampY(double y);
};

struct Offset2 {
    double x = 0;
    double y = 0;
    bool operator==(const Offset2 &o) const { return x == o.x && y == o.y; }
    double distanceTo(const Offset2 &o) const;
    // "(x, y)", each rounded to a whole number.
    QString toString() const;
};

// Where one person stands. The default stands in for anyone not heard yet.
struct Place {
    Offset2 at{OpenWorld::centreX, OpenWorld::centreY};
    double facing = 0; // radians, 0 facing +x
    bool walking = false;
};

// A named circle on the floor, or the gone mark of a removed one. Records
// travel and are kept whole; the newest stamp wins everywhere.
struct OpenSpaceGroup {
    static const QStringList &hues();
    // The hue of a group made here: its id's first 4 hex digits, mod 8.
    static QString hueOf(const QString &id);

    QString id;
    QString name;
    Offset2 at;
    QString hue;
    qint64 stamp = 0;
    bool gone = false;

    // {"i","n","x","y","h","at"} and "gone": 1 on a gone mark.
    nlohmann::ordered_json toJson() const;
    static std::optional<OpenSpaceGroup> fromJson(const nlohmann::ordered_json &value);
    OpenSpaceGroup copyWith(qint64 newStamp, std::optional<Offset2> newAt = std::nullopt,
                            std::optional<bool> newGone = std::nullopt,
                            std::optional<QString> newName = std::nullopt) const;
};

// Where a floor keeps its groups: a thin layer over the settings store.
class AppOpenStore {
public:
    explicit AppOpenStore(AppState *state);
    virtual ~AppOpenStore() = default;
    virtual std::optional<QString> read(const QString &key) const;
    virtual void write(const QString &key, const QString &text);

private:
    QPointer<AppState> _state;
};

// The floor of one live call. Notifies after every change to what its
// getters return.
class OpenSpace : public QObject {
    Q_OBJECT
public:
    static constexpr double baseRadius = 130;
    static constexpr int mostGroups = 24;
    static constexpr int mostGroupName = 32;
    // Gone marks held at most; the oldest go first.
    static constexpr int mostGoneMarks = 200;

    // The call is held, not owned; media and store may be none.
    OpenSpace(VoiceSession *call, stelvane::voice::FloorMedia *media, std::shared_ptr<AppOpenStore> store,
              QObject *parent = nullptr);
    ~OpenSpace() override;

    VoiceSession *call() const;
    // "me", then the call's members in its order.
    QStringList people() const;
    // The live groups, sorted by id.
    std::vector<OpenSpaceGroup> groups() const;
    // Every record held, gone marks included, in the order ids first came.
    const std::vector<std::pair<QString, OpenSpaceGroup>> &records() const { return _groupsById; }
    Place placeOf(const QString &person) const;
    std::optional<QString> groupOf(const QString &person) const;
    double radiusOf(const QString &groupId) const;
    int countIn(const QString &groupId) const;
    double gainOf(const QString &person) const;
    // The gains last handed on, by person.
    const std::map<QString, double> &gains() const { return _gains; }
    bool disposed() const { return _disposed; }

    // Walking: by direction (arrow keys; (0, 0) stops) or to a point.
    void head(double dx, double dy);
    void walkTo(Offset2 point);
    void step();
    void dispose();

    // Groups.
    std::optional<OpenSpaceGroup> addGroup(const QString &name);
    void renameGroup(const QString &id, const QString &name);
    void moveGroupHere(const QString &id);
    void removeGroup(const QString &id);
    static QString _clean(const QString &name);
    qint64 _stamp(std::optional<qint64> previous) const;
    // Merges one record heard from another member; true when it was taken.
    bool _take(const OpenSpaceGroup &incoming);

    // The user's place; set directly only by tests, which then settle.
    Place _me;
    void _settle();
    void _heard(const QString &from, const nlohmann::ordered_json &message);
    QString storeKey() const;

Q_SIGNALS:
    void changed();

private:
    void _applyGains();
    void _walking();
    void _sayPlace();
    void _sayGroups();
    void _change(const OpenSpaceGroup &group);
    void _keep();
    void _readKept();
    void _sessionChanged();
    bool _connected() const;
    const OpenSpaceGroup *_record(const QString &id) const;
    void _put(const OpenSpaceGroup &group);
    int _liveCount() const;
    void _trimGone();

    QPointer<VoiceSession> _call;
    QString _room;
    std::shared_ptr<AppOpenStore> _store;
    stelvane::voice::FloorMedia *_media = nullptr;
    std::map<QString, Place> _places;
    std::vector<std::pair<QString, OpenSpaceGroup>> _groupsById;
    QStringList _members;
    stelvane::Timer *_sayTimer = nullptr;
    stelvane::Timer *_walkTimer = nullptr;
    bool _disposed = false;
    std::map<QString, QString> _memberships;
    std::map<QString, double> _radii;
    std::map<QString, double> _gains;
    double _headingX = 0, _headingY = 0;
    std::optional<Offset2> _target;
    std::optional<qint64> _lastStepAt;  // monotonic ms
    std::optional<qint64> _lastSaidAt;  // monotonic ms
    QMetaObject::Connection _callWatch;
};

// The floor of the current call, for the whole process.
class OpenSpaces : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OpenSpaces() override;

    // The settings store the spaces service hands over when it starts.
    void setState(AppState *state);
    AppState *state() const;
    OpenSpace *current() const { return _current; }
    // Makes, keeps or drops the floor to match a call (or none).
    void followSession(VoiceSession *call);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppState> _state;
    QPointer<OpenSpace> _current;
};

} // namespace quorvel
