#pragma once

// The relay server hosted in this app: one per process, owned by the network
// facade. It keeps the hosting choices in the app's settings and the pass
// phrase as a secret, keeps the relay's files in the relay folder, builds
// the relay server anew on every start and drops it on every stop.
//
// The running relay (its core, the local-network door, its timers and files)
// lives on a thread of its own with its own event loop, so relay load never
// stalls the window; this object stays on the caller's thread and meets it
// only through queued calls, keeping what the screens read as copies.

#include "quorvel_messaging/net/hosted_relay.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/public_share.h"
#include "quorvel_messaging/relay_host/relay_core.h"
#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/relay_host/zone_place.h"

#include <QDateTime>
#include <QHostAddress>
#include <QStringList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace stelvane {
class Timer;
template <typename T>
struct Pending;
}

namespace quorvel {
class HubLink;
}

namespace quorvel::relay {
class CircleStore;
class Hub;
namespace fed {
class PublicStore;
}
} // namespace quorvel::relay

namespace quorvel::relay_host {

class LanDoor;
class ManageDesk;
class MemoryPair;
class RelayThread;

// The app's services the hosted relay calls; all replaceable in tests.
struct RelayHostDeps {
    std::function<QString(const QString &key)> recall;
    std::function<void(const QString &key, const QString &value)> remember;
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead;
    std::function<QCoro::Task<void>(QString name, QString value)> secretKeep;
    std::function<std::optional<QString>()> folder;
    // The relay the app uses now, and using another ("" the default one).
    std::function<QString()> hubUrl;
    std::function<QCoro::Task<void>(QString address)> setHub;
    // Makes the app's relay connection sign in again (a new pass phrase).
    std::function<void()> passAgain;
    // Where the local-network door listens (any IPv4 address unless a test
    // says otherwise), and this device's local-network addresses.
    std::function<QHostAddress()> lanBind;
    std::function<QStringList()> lanAddresses;
    // The TURN server program run beside the relay; unset: turnserver on the PATH.
    std::function<QString()> turnProgram;
};

// A file system as the system lists it, for the drive choice.
struct MountedVolume {
    QString root;
    QByteArray device;
    QByteArray type;
    qint64 total = 0;
    qint64 free = 0;
    bool readOnly = false;
};
// The drives offered for the relay's files: the own drive first (root,
// holding home), then each other volume that can hold the smallest relay
// (1 GB), is writable and no system pseudo file system, once per device
// and once per mount point.
std::vector<DriveChoice> offeredDrives(const std::optional<MountedVolume> &own, const QString &home,
                                       const std::vector<MountedVolume> &volumes);

namespace direct_link {
// A relay hosted from someone's app over Direct: this system has no Direct
// route, so it always refuses.
QCoro::Task<HubLink *> dialOverDirect(std::optional<QString> deviceName);
} // namespace direct_link

class RelayHost : public ManagedRelay, public HostedRelay {
    Q_OBJECT
public:
    static constexpr qint64 kTakeLockMs = 15000;
    static constexpr qint64 kLookAgainMs = 2000;
    // The settings that move with the relay between programs, in order.
    static const QStringList &movedSettings();

    RelayHost(std::unique_ptr<RelayHandover> handover, RelayHostDeps deps, QObject *parent = nullptr);
    ~RelayHost() override;

    // "relay" in the admin data folder; none without one.
    static std::optional<QString> defaultFolder(const std::optional<QString> &adminFolder);

    // ManagedRelay
    bool on() const override;
    QCoro::Task<void> setOn(bool on) override;
    HostState state() const override { return _state; }
    void onChanged(std::function<void()> heard) override { connect(this, &ManagedRelay::changed, this, std::move(heard)); }
    int stateCode() const override { return int(_state); }
    std::optional<QString> problem() const override;
    bool setUp() const override { return _limits.has_value() || on(); }
    bool phone() const override { return false; }
    const std::optional<HostLimits> &limits() const override { return _limits; }
    QCoro::Task<std::optional<HostLimits>> loadLimits() override;
    QCoro::Task<std::optional<QString>> setLimits(HostLimits limits) override;
    std::optional<QDateTime> runningSince() const override { return _runningSince; }
    int connections() const override;
    const RelayStats &stats() const override { return _stats; }
    std::vector<RelayActivity> activity() const override;

    QCoro::Task<void> startIfOn() override;
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> signedOut() override;

    // One running instance.
    QCoro::Task<void> lookAtHandover();
    QCoro::Task<void> runIn(bool window);
    bool away() const { return _away; }
    bool windowRuns() const { return _windowRuns; }
    RelayHandover &handover() { return *_handover; }

    // Links into the hosted relay.
    QCoro::Task<HubLink *> dialHere();
    std::optional<QString> relayId() const override;
    bool isMine(const QString &address) const override;
    bool inUse() const;
    bool directBuilt() const { return false; }
    std::optional<QString> directUrl() const { return std::nullopt; }
    void directChanged() {}
    int memoryLinks() const;
    // Makes the process's dials of "quorvel-relay://" addresses come here.
    void installDialler() override;

    // The local-network door.
    static constexpr int kDefaultPort = 7787;
    int port() const;
    // The local-network problem after the change; none when fine.
    QCoro::Task<std::optional<QString>> setPort(int port);
    bool lan() const;
    QCoro::Task<void> setLan(bool on);
    const QStringList &lanUrls() const { return _lanUrls; }
    // This device's local-network IPv4 addresses, at most 4.
    static QStringList lanAddresses();
    static bool lanAddressOk(const QString &interfaceName, const QHostAddress &address);
    // The open door, on the relay's thread (tests read its port).
    LanDoor *lanDoor() const { return _doorSeen; }

    // The watch: every 2 seconds while the relay runs.
    static constexpr qint64 kWatchMs = 2000;
    static constexpr qint64 kNetworkWatchMs = 30000;
    // Looks at the relay once, as the watch does (tests call it directly).
    void lookAtStats();
    void lookAtNetwork();
    bool offNetwork() const { return _offNetwork; }

    // Management of this relay from the user's other devices: none without
    // a relay folder (its key lives there).
    ManageDesk *manageDesk();

    // Choices.
    QString via() const;
    QString canonicalVia() const;
    // None when kept, else why the address was refused.
    QCoro::Task<std::optional<QString>> setVia(QString address);
    ViaLink viaLink() const override;
    bool hasPass() const { return _pass && !_pass->isEmpty(); }
    std::optional<QString> ownPass() const override { return hasPass() ? _pass : std::nullopt; }
    // Throws when the secret store fails, before anything changes.
    QCoro::Task<void> setPass(std::optional<QString> pass) override;
    bool takesPass() const override { return true; }
    bool placeShown() const;
    std::optional<QString> placeCity() const;
    static const std::optional<ZonePlace> &zonePlace();
    PublicShareView publicShare() const;
    QCoro::Task<void> setPlaceShown(bool shown);
    bool sharePublic() const { return _limits && _limits->isPublic(); }
    // Kept in the limits; none when kept, else the problem.
    QCoro::Task<std::optional<QString>> setSharePublic(bool on);
    QCoro::Task<void> setGrants(std::vector<nlohmann::ordered_json> grants) override;
    QSet<QString> circlesChosen() const override;
    void chooseCircle(const QString &room, bool on, const QString &name) override;
    void circleRooms(const QMap<QString, QSet<QString>> &map) override;
    // Tells the separate relay app the chosen circles ("circles.json").
    void noteCircles(const std::vector<HostCircle> &circles);
    // The drive of the relay folder first, then every other drive.
    QCoro::Task<std::vector<DriveChoice>> drives() override;

    // Seen by tests: the running relay's budgets and whether parts exist.
    bool running() const;
    qint64 heldBudgetNow() const;
    qint64 keptBudgetNow() const;
    bool hasTraffic() const;
    bool heldOnDisk() const;
    const std::optional<QString> &passPhrase() const { return _pass; }
    // The running relay core, for benchmarks that load it; none when stopped.
    // It lives on the relay's thread: call into it only from there.
    relay::Hub *hubNow() const;
    relay::fed::PublicStore *publicStoreNow() const;
    relay::CircleStore *circleStoreNow() const;
    // The TURN server running beside the relay; none when it runs without.
    const std::optional<TurnSeen> &turnNow() const { return _made.turn; }
    // The thread the running relay lives on; none before the first start.
    QThread *relayThread() const;
    // Runs fn on the relay's thread with the running core (none when
    // stopped), and resumes here when it has run.
    QCoro::Task<void> onRelayThread(std::function<void(relay::Hub *)> fn);

private:
    QCoro::Task<void> _start();
    QCoro::Task<void> _startNow();
    CorePlan _corePlan(const std::optional<QString> &folder); // what the relay starts with
    QCoro::Task<void> _stop();
    QCoro::Task<void> _teardown();
    void _dropCores();
    QCoro::Task<void> _look();
    void _apply(const CoreReading &reading);
    void _loadLimits();
    QCoro::Task<void> _readPass();
    QCoro::Task<std::optional<QString>> _keepLimits(HostLimits fresh, bool restart);
    QCoro::Task<void> _restartIfRunning();
    QCoro::Task<bool> _takeHanded();
    QMap<QString, QString> _movedChoices() const;
    void _armLookAgain();
    QStringList _listLan() const;
    QStringList _turnHosts() const;
    QCoro::Task<void> _openLan();
    void _closeLan();
    void _lookAtAddresses();
    void _watch();
    void _watchNetwork();
    void _stopWatch();
    QString _summary() const;
    void _notifyIfChanged();
    void _log(RelayEvent event, std::optional<QString> circle = std::nullopt);
    void _setStats(RelayStats stats);
    void _notify() { emit changed(); }
    QString _setting(const QString &key) const;

    std::unique_ptr<RelayHandover> _handover;
    RelayHostDeps _deps;

    HostState _state = HostState::off;
    std::optional<QString> _startProblem;
    std::optional<QString> _lanProblem; // the door's, in the table's English with {places}
    QList<std::pair<QString, QString>> _lanProblemValues;
    std::optional<QString> lanProblemShown() const; // looked up, then filled
    std::unique_ptr<RelayThread> _thread;
    // The running core and one being started, both on the relay's thread.
    RelayCore *_core = nullptr;
    RelayCore *_making = nullptr;
    CoreMade _made;
    CoreReading _reading;
    std::optional<QDateTime> _runningSince;
    std::optional<QString> _pass;
    bool _passRead = false;
    std::optional<HostLimits> _limits;
    bool _limitsLoaded = false;

    bool _away = false;
    bool _windowRuns = false;
    bool _looking = false;
    bool _shut = false;
    QPointer<stelvane::Timer> _lookAgain;

    std::vector<std::shared_ptr<MemoryPair>> _pairs;
    LanDoor *_doorSeen = nullptr;
    quint16 _doorPort = 0;
    QStringList _lanUrls;

    std::unique_ptr<ManageDesk> _desk;
    RelayStats _stats;
    QPointer<stelvane::Timer> _watchTimer;
    qint64 _ticks = 0;
    QPointer<stelvane::Timer> _networkTimer;
    bool _offNetwork = false;
    bool _lastCapped = false;
    bool _lastDiskLow = false;
    QString _lastMonth;
    std::optional<QString> _lastSummary;
    mutable std::optional<std::vector<RelayActivity>> _activity;
    QMap<QString, QSet<QString>> _circleRooms;
    QByteArray _lastCircles;
    std::shared_ptr<stelvane::Pending<bool>> _pending;
};

} // namespace quorvel::relay_host
