/*
 * Runs the hosted relay from the app's side, while the relay itself lives in a RelayCore on a
 * separate thread. Work for the core is sent across with post(), run() or runTask(), and what
 * comes back is kept as copies in _made and _reading, from which the getters answer. A start takes
 * the run lock, applies handed-over choices, reads limits and pass phrase, and only then builds
 * the core; a teardown deletes the core before it gives the lock up. Most changed choices are
 * stored first and take effect through a stop and a start. Coroutines hold a QPointer to the host
 * and check it after a wait before touching members, because the host may be gone by then.
 */
#include "quorvel_messaging/relay_host/relay_host.h"

#include "quorvel_messaging/circles/circle_relay_records.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/relay_host/hosting_error.h"
#include "quorvel_messaging/relay_host/lan_door.h"
#include "quorvel_messaging/relay_host/manage_desk.h"
#include "quorvel_messaging/relay_host/memory_pair.h"
#include "quorvel_messaging/relay_host/relay_thread.h"
#include "quorvel_messaging/relay_host/zone_place.h"
#include "quorvel_relay/accounts/drive_space.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/words.h"

#include "stelvane_base/worker.h"

#include <QDir>
#include <QSet>
#include <QStorageInfo>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace quorvel::relay_host {

using stelvane::Json;

namespace {

const QString kTopic = QStringLiteral("relay-host");
const QString kOn = QStringLiteral("relay_host_on");
const QString kLimits = QStringLiteral("relay_host_limits");
const QString kHelpers = QStringLiteral("relay_host_helpers");
const QString kId = QStringLiteral("relay_host_id");
const QString kVia = QStringLiteral("relay_host_via");
const QString kGiven = QStringLiteral("relay_host_given");
const QString kBefore = QStringLiteral("relay_host_before");
const QString kPass = QStringLiteral("relay_host_pass");
const QString kPlace = QStringLiteral("relay_host_place");
const QString kCircles = QStringLiteral("relay_host_circles");
// What the public-share switch starts from before hosting has limits.
const char kDefaultLimits[] =
    R"({"v":1,"disk":1073741824,"up":0,"down":0,"month":0,"resetDay":1,"wifiOnly":false,"drive":""})";

// Turns the map into the list form that CorePlan and RelayCore::setCircles() take, in key order.
std::vector<std::pair<QString, QSet<QString>>> circleMapOf(const QMap<QString, QSet<QString>> &map)
{
    std::vector<std::pair<QString, QSet<QString>>> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.emplace_back(it.key(), it.value());
    return out;
}


QString firstLine(const QString &text)
{
    return text.section(u'\n', 0, 0);
}

QString textOfError(const std::exception &e)
{
    return firstLine(stelvane::errorText(e));
}

// Text that isn't a JSON array gives an empty list, and items that aren't strings are skipped:
// ["a",3,"b"] gives a and b.
QStringList helpersOf(const QString &text)
{
    QStringList out;
    const auto json = stelvane::parseJson(text.toUtf8());
    if (!json || !json->is_array())
        return out;
    for (const auto &item : *json)
        if (item.is_string())
            out << stelvane::toQString(item.get<std::string>());
    return out;
}

// The error of a start that found the run lock held.
class StillThere : public HostingError {
public:
    explicit StillThere(RelaySide side)
        : HostingError(sideProgram(side) +
                       QStringLiteral(" still runs it. Quit the relay there, or try again in a moment."))
    {
    }
};

} // namespace

// These keys are both what _movedChoices() sends and what _takeHanded() accepts, so a key left out
// here doesn't travel in either direction. The pass phrase travels apart from them.
const QStringList &RelayHost::movedSettings()
{
    static const QStringList keys{QStringLiteral("relay_host_lan"), QStringLiteral("relay_host_port"), kVia, kHelpers,
                                  kId};
    return keys;
}

RelayHost::RelayHost(std::unique_ptr<RelayHandover> handover, RelayHostDeps deps, QObject *parent)
    : ManagedRelay(parent), _handover(std::move(handover)), _deps(std::move(deps))
{
}

RelayHost::~RelayHost()
{
    // The loop runs over a copy, which keeps the pairs alive and leaves _pairs free to change
    // while links are cut.
    for (auto &pair : std::vector(_pairs))
        pair->cut();
    // A destructor can't wait on a coroutine, so the cores' deletion is posted rather than awaited
    // as in _teardown().
    _dropCores();
    // Joins the relay's thread once what was posted to it has run.
    _thread.reset();
}

// Forgets the core and the snapshots taken from it before the deletion is queued, so the getters
// answer as stopped straight away. When _teardown() has already taken both pointers, this only
// clears the snapshots.
void RelayHost::_dropCores()
{
    RelayCore *core = std::exchange(_core, nullptr);
    RelayCore *making = std::exchange(_making, nullptr);
    _made = CoreMade{};
    _reading = CoreReading{};
    _doorSeen = nullptr;
    _doorPort = 0;
    // The cores are QObjects living on the relay's thread and have to be deleted there.
    if (_thread && (core || making))
        _thread->post([core, making] {
            delete core;
            delete making;
        });
}

std::optional<QString> RelayHost::defaultFolder(const std::optional<QString> &adminFolder)
{
    if (!adminFolder || adminFolder->isEmpty())
        return std::nullopt;
    return QDir(*adminFolder).filePath(QStringLiteral("relay"));
}

// Without a recall function a setting reads as empty. The readers here give empty text a meaning:
// off for kOn, shown for kPlace, the home hub for kVia.
QString RelayHost::_setting(const QString &key) const
{
    return _deps.recall ? _deps.recall(key) : QString();
}

bool RelayHost::on() const
{
    return _setting(kOn) == QLatin1String("on");
}

std::optional<QString> RelayHost::problem() const
{
    // A failed start outranks a local-network problem, which is reported in the other states.
    if (_state == HostState::failed) {
        auto p = _startProblem;
        return p;
    }
    return lanProblemShown();
}

std::optional<QString> RelayHost::lanProblemShown() const
{
    if (!_lanProblem)
        return std::nullopt;
    // What is stored is the English wording with its places; the translation is made at each call.
    return stelvane::words::t(*_lanProblem, _lanProblemValues);
}

int RelayHost::connections() const
{
    return running() ? _reading.connections : 0;
}

// The hub goes with the core, so the pointer isn't to be kept across a stop or a restart. The two
// store getters below follow the same rule.
relay::Hub *RelayHost::hubNow() const
{
    return running() ? _made.hub : nullptr;
}

relay::fed::PublicStore *RelayHost::publicStoreNow() const
{
    return running() ? _made.publicStore : nullptr;
}

relay::CircleStore *RelayHost::circleStoreNow() const
{
    return running() ? _made.circleStore : nullptr;
}

QThread *RelayHost::relayThread() const
{
    return _thread ? _thread->thread() : nullptr;
}

// fn gets null when no relay runs, so it has to check. If no thread was made yet it runs at once
// on the caller's thread, otherwise on the relay's thread, and the task ends after fn has run.
QCoro::Task<void> RelayHost::onRelayThread(std::function<void(relay::Hub *)> fn)
{
    if (!_thread) {
        fn(nullptr);
        co_return;
    }
    RelayCore *core = _core;
    auto running = _thread->run([core, fn = std::move(fn)] { fn(core ? core->made().hub : nullptr); });
    co_await std::move(running);
}

// True only once _startNow() has published the core. A core still being started sits in _making
// and doesn't count.
bool RelayHost::running() const
{
    return _core != nullptr;
}

qint64 RelayHost::heldBudgetNow() const
{
    return running() ? _made.heldBudget : 0;
}

qint64 RelayHost::keptBudgetNow() const
{
    return running() ? _made.keptBudget : 0;
}

bool RelayHost::hasTraffic() const
{
    return running() && _made.hasTraffic;
}

bool RelayHost::heldOnDisk() const
{
    return running() && _made.heldOnDisk;
}

int RelayHost::memoryLinks() const
{
    // Cut pairs stay in the list until the next dialHere() or teardown, so the open ones are
    // counted rather than the list's size.
    return int(std::count_if(_pairs.begin(), _pairs.end(), [](const auto &p) { return p->isOpen(); }));
}

// ---- limits

void RelayHost::_loadLimits()
{
    if (_limitsLoaded)
        return;
    // Set before reading, so absent limits are not looked for again on later calls.
    _limitsLoaded = true;
    const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
    // With a folder its file alone counts; the setting is read only when there is no folder.
    _limits = folder ? readRelayLimits(*folder) : HostLimits::decode(_setting(kLimits));
    _notify();
}

QCoro::Task<std::optional<HostLimits>> RelayHost::loadLimits()
{
    _loadLimits();
    auto limits = _limits;
    co_return limits;
}

QCoro::Task<std::optional<QString>> RelayHost::setLimits(HostLimits fresh)
{
    auto keeping = _keepLimits(std::move(fresh), false);
    co_return co_await std::move(keeping);
}

// Stores the limits, then either passes them to the running core or restarts it. The result is the
// text of a storage problem, or nullopt when they were kept or hadn't changed. restart rules out
// the live path.
QCoro::Task<std::optional<QString>> RelayHost::_keepLimits(HostLimits fresh, bool restart)
{
    QPointer<RelayHost> self(this);
    _loadLimits();
    const auto old = _limits;
    if (old && *old == fresh)
        co_return std::nullopt;
    const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
    // _limits is changed only after this succeeds, so a failed write leaves the earlier limits in
    // force both here and in the relay.
    try {
        if (folder)
            writeRelayLimits(*folder, fresh);
        else if (_deps.remember)
            _deps.remember(kLimits, fresh.encode());
    } catch (const std::exception &e) {
        const QString problem = QStringLiteral("Its limits couldn't be kept: ") + textOfError(e);
        stelvane::devLog(kTopic, problem);
        co_return problem;
    }
    _limits = fresh;
    // The first limits ever set are not logged as a change.
    if (old)
        _log(RelayEvent::limitsChanged);
    // A live change needs a core with a traffic counter, earlier limits, and the same disk and
    // drive. Changing only "up" can be passed on at once, while changing "disk" or "drive" needs a
    // restart.
    const bool live = !restart && hasTraffic() && old && old->disk() == fresh.disk() && old->drive() == fresh.drive();
    if (!running() || live) {
        if (live) {
            RelayCore *core = _core;
            // The limits are captured by value, so the relay's thread works on its own copy.
            _thread->post([core, fresh] { core->setLimits(fresh); });
        }
        lookAtStats();
    } else {
        auto again = _restartIfRunning();
        co_await std::move(again);
        if (!self)
            co_return std::nullopt;
    }
    _notify();
    co_return std::nullopt;
}

// Does nothing when the relay isn't running; a choice stored before this call is then picked up by
// the next start.
QCoro::Task<void> RelayHost::_restartIfRunning()
{
    if (!running())
        co_return;
    QPointer<RelayHost> self(this);
    auto stopping = _stop();
    co_await std::move(stopping);
    if (!self)
        co_return;
    auto starting = _start();
    co_await std::move(starting);
}

// ---- choices

QString RelayHost::via() const
{
    // A kept address is used only if it has a canonical form ending in "/hub". Otherwise, as when
    // nothing is kept, the home hub is used.
    const auto canonical = home_record::canonicalHub(_setting(kVia));
    if (canonical && canonical->endsWith(QLatin1String("/hub")))
        return *canonical;
    return Net::homeHub();
}

QString RelayHost::canonicalVia() const
{
    const QString v = via();
    return home_record::canonicalHub(v).value_or(v);
}

QCoro::Task<std::optional<QString>> RelayHost::setVia(QString address)
{
    const auto tidy = relay_choice::tidyRelayAddress(address);
    if (!tidy || tidy->toLower().startsWith(u"quorvel-relay://") ||
        (!tidy->isEmpty() && !tidy->startsWith(u"wss://")))
        co_return QStringLiteral("The relay it stays linked to is a public relay's address, like relay.example.org.");
    QString kept = *tidy;
    // The home hub is stored as empty text, so via() goes on following Net::homeHub() instead of a
    // fixed copy of it. Comparing canonical forms also catches other spellings of the same
    // address.
    if (kept == Net::homeHub() || home_record::canonicalHub(kept) == home_record::canonicalHub(Net::homeHub()))
        kept.clear();
    if (kept != _setting(kVia)) {
        QPointer<RelayHost> self(this);
        if (_deps.remember)
            _deps.remember(kVia, kept);
        auto again = _restartIfRunning();
        co_await std::move(again);
        if (!self)
            co_return std::nullopt;
        _notify();
    }
    co_return std::nullopt;
}

// Both checks are needed: during a teardown _core is already null while the state can still be up.
ViaLink RelayHost::viaLink() const
{
    if (_state != HostState::up || !running())
        return {};
    return _reading.via;
}

// Blank text means no pass phrase and is passed to secretKeep as empty. If keeping it throws, the
// call ends there, before _pass changes or the relay restarts.
QCoro::Task<void> RelayHost::setPass(std::optional<QString> pass)
{
    QPointer<RelayHost> self(this);
    const QString trimmed = pass.value_or(QString()).trimmed();
    if (_deps.secretKeep) {
        auto keep = _deps.secretKeep(kPass, trimmed);
        co_await std::move(keep);
        if (!self)
            co_return;
    }
    if (trimmed.isEmpty())
        _pass.reset();
    else
        _pass = trimmed;
    // Set before the restart, so that _readPass() leaves the new value alone instead of loading
    // the stored one over it.
    _passRead = true;
    auto again = _restartIfRunning();
    co_await std::move(again);
    if (!self)
        co_return;
    // The app's own connection goes through this relay, so once the relay is back the app is told
    // to present the pass phrase again.
    if (inUse() && _deps.passAgain)
        _deps.passAgain();
    _notify();
}

ManageDesk *RelayHost::manageDesk()
{
    // Made at the first request that finds a folder. Without a folder the answer is null, and the
    // next call tries again.
    if (!_desk) {
        const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
        if (!folder)
            return nullptr;
        _desk = std::make_unique<ManageDesk>(this, *folder);
    }
    return _desk.get();
}

const std::optional<ZonePlace> &RelayHost::zonePlace()
{
    // Found once per process.
    static const std::optional<ZonePlace> place = zone_place::thisDeviceZonePlace();
    return place;
}

std::optional<QString> RelayHost::placeCity() const
{
    const auto &place = zonePlace();
    return place ? std::optional<QString>(place->name) : std::nullopt;
}

PublicShareView RelayHost::publicShare() const
{
    if (_state != HostState::up || !running())
        return PublicShareView{};
    return _reading.share;
}

bool RelayHost::placeShown() const
{
    // Only "off" hides the place; an unset choice shows it. setPlaceShown(true) therefore stores
    // empty text.
    return _setting(kPlace) != QLatin1String("off");
}

QCoro::Task<void> RelayHost::setPlaceShown(bool shown)
{
    if (shown == placeShown())
        co_return;
    QPointer<RelayHost> self(this);
    if (_deps.remember)
        _deps.remember(kPlace, shown ? QString() : QStringLiteral("off"));
    auto again = _restartIfRunning();
    co_await std::move(again);
    if (self)
        _notify();
}

QCoro::Task<std::optional<QString>> RelayHost::setSharePublic(bool on)
{
    // Through the limits, so that the file is replaced whole and the loaded
    // limits carry the new choice into the next change.
    _loadLimits();
    // kDefaultLimits has to stay text that decode() accepts, since the result is dereferenced
    // directly.
    const HostLimits base = _limits ? *_limits : *HostLimits::decode(QString::fromLatin1(kDefaultLimits));
    // Without limits there is nothing to compare with, so even switching sharing off writes the
    // default limits once.
    if (base.isPublic() == on && _limits)
        co_return std::nullopt;
    // The restart is asked for because a change of sharing alone would otherwise pass for a live
    // one, with disk and drive unchanged.
    auto keeping = _keepLimits(base.withPublic(on), true);
    co_return co_await std::move(keeping);
}

QCoro::Task<void> RelayHost::setGrants(std::vector<Json> grants)
{
    const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
    // The folder isn't created for grants: until something else has made it, they are not written.
    if (!folder || !QFileInfo(*folder).isDir())
        co_return;
    Json list = Json::array();
    for (const auto &g : grants)
        list.push_back(g);
    const QByteArray text = stelvane::dumpJson(Json{{"grants", list}});
    const QString path = QDir(*folder).filePath(QStringLiteral("grants.json"));
    // Identical content isn't written again, so the file stays untouched when nothing changed.
    if (stelvane::durable::readAll(path) == text)
        co_return;
    QString error;
    if (!stelvane::durable::writeAtomic(path, text, stelvane::durable::Access::Normal, &error))
        stelvane::devLog(kTopic, QStringLiteral("grants not written: ") + error);
}

QSet<QString> RelayHost::circlesChosen() const
{
    QSet<QString> out;
    const auto json = stelvane::parseJson(_setting(kCircles).toUtf8());
    if (!json || !json->is_array())
        return out;
    for (const auto &item : *json)
        if (item.is_string()) {
            const QString room = stelvane::toQString(item.get<std::string>());
            // Only entries of exactly 64 characters count as a room; others are dropped without a
            // word, and a list that can't be read counts as empty.
            if (room.size() == 64)
                out.insert(room);
        }
    return out;
}

// Changes the stored choice only. The circles file is brought up to date by noteCircles(), and the
// running relay's rooms by circleRooms().
void RelayHost::chooseCircle(const QString &room, bool on, const QString &name)
{
    QSet<QString> chosen = circlesChosen();
    const bool had = chosen.contains(room);
    if (had == on)
        return;
    if (on)
        chosen.insert(room);
    else
        chosen.remove(room);
    // A QSet has no fixed order, so sorting makes the same choice give the same stored text.
    QStringList sorted(chosen.begin(), chosen.end());
    sorted.sort();
    Json list = Json::array();
    for (const QString &r : sorted)
        list.push_back(stelvane::toStd(r));
    if (_deps.remember)
        _deps.remember(kCircles, QString::fromUtf8(stelvane::dumpJson(list)));
    _log(on ? RelayEvent::circleOn : RelayEvent::circleOff, name);
    _notify();
}

void RelayHost::circleRooms(const QMap<QString, QSet<QString>> &map)
{
    // Kept even while nothing runs, since _corePlan() builds the next start from it.
    _circleRooms = map;
    // hasTraffic() implies running(), so _core and _thread are set here.
    if (hasTraffic()) {
        RelayCore *core = _core;
        _thread->post([core, circles = circleMapOf(_circleRooms)] { core->setCircles(circles); });
    }
}

// ---- on and off

QCoro::Task<void> RelayHost::setOn(bool turnOn)
{
    QPointer<RelayHost> self(this);
    if (turnOn) {
        // Stored before starting, so a start that fails still leaves the relay switched on and
        // startIfOn() tries again.
        if (_deps.remember)
            _deps.remember(kOn, QStringLiteral("on"));
        _notify();
        auto starting = _start();
        co_await std::move(starting);
        co_return;
    }
    if (_deps.remember)
        _deps.remember(kOn, QString());
    // The app goes back to its earlier relay while this one still runs. If that fails it is
    // logged, and the relay is stopped all the same.
    if (inUse() && _deps.setHub) {
        try {
            auto back = _deps.setHub(_setting(kBefore));
            co_await std::move(back);
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("going back to the earlier relay"));
        }
        if (!self)
            co_return;
    }
    auto stopping = _stop();
    co_await std::move(stopping);
}

QCoro::Task<void> RelayHost::startIfOn()
{
    QPointer<RelayHost> self(this);
    // The handover is looked at first because it may start or stop the relay itself, or find that
    // it belongs to the other program. If it has started it, the _start() below returns without
    // doing more.
    auto look = lookAtHandover();
    co_await std::move(look);
    if (!self)
        co_return;
    if (on()) {
        auto starting = _start();
        co_await std::move(starting);
    } else {
        _loadLimits();
    }
}

QCoro::Task<void> RelayHost::shutdown()
{
    // Set first, so no later look at the handover arms the timer again. The "on" setting is left
    // alone, which lets the next run start the relay.
    _shut = true;
    if (_networkTimer) {
        _networkTimer->stop();
        _networkTimer->deleteLater();
        _networkTimer.clear();
    }
    if (_lookAgain) {
        _lookAgain->stop();
        _lookAgain->deleteLater();
    }
    auto stopping = _stop();
    co_await std::move(stopping);
}

QCoro::Task<void> RelayHost::signedOut()
{
    QPointer<RelayHost> self(this);
    if (_deps.remember)
        _deps.remember(kOn, QString());
    // Cleared and marked as read before the first wait, so a start in between can't load the old
    // pass phrase. A failure to erase the stored one is only logged.
    _pass.reset();
    _passRead = true;
    if (_deps.secretKeep) {
        try {
            auto keep = _deps.secretKeep(kPass, QString());
            co_await std::move(keep);
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("forgetting the pass phrase"));
        }
        if (!self)
            co_return;
    }
    // Only the stored address is put back here; unlike setOn(), this doesn't call setHub to move
    // the connection.
    if (inUse() && _deps.remember)
        _deps.remember(QStringLiteral("net_hub"), _setting(kBefore));
    auto stopping = _stop();
    co_await std::move(stopping);
}

// Writes the chosen circles, and no others, to circles.json. Room lists are sorted so that a
// different order alone doesn't make the text differ, and text equal to the last one ends the call
// without touching the disk.
void RelayHost::noteCircles(const std::vector<HostCircle> &circles)
{
    const QSet<QString> chosen = circlesChosen();
    Json list = Json::array();
    for (const HostCircle &c : circles) {
        if (!chosen.contains(c.room))
            continue;
        QStringList rooms = c.rooms;
        rooms.sort();
        Json roomList = Json::array();
        for (const QString &r : rooms)
            roomList.push_back(stelvane::toStd(r));
        list.push_back(Json{{"room", stelvane::toStd(c.room)},
                            {"name", stelvane::toStd(c.name)},
                            {"members", c.members},
                            {"owner", stelvane::toStd(c.owner)},
                            {"mine", c.mine},
                            {"rooms", roomList}});
    }
    const QByteArray text = stelvane::dumpJson(Json{{"v", 1}, {"circles", list}});
    if (text == _lastCircles)
        return;
    _lastCircles = text;
    const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
    if (!folder)
        return;
    stelvane::durable::ensureOwnerOnlyDir(*folder);
    QString error;
    if (!stelvane::durable::writeAtomic(QDir(*folder).filePath(QStringLiteral("circles.json")), text,
                                        stelvane::durable::Access::Normal, &error, QStringLiteral(".new")))
        stelvane::devLog(kTopic, QStringLiteral("circles not written: ") + error);
}

// Puts the relay's own drive first, then the writable real volumes in the order listed. With own
// on device A, a second mount of A is left out; of two mounts of device B, the first listed is
// offered and the second is dropped.
std::vector<DriveChoice> offeredDrives(const std::optional<MountedVolume> &own, const QString &home,
                                       const std::vector<MountedVolume> &volumes)
{
    static const QSet<QByteArray> pseudo = {"tmpfs",  "devtmpfs", "ramfs",  "proc",       "sysfs",  "cgroup",
                                            "cgroup2", "devpts",  "mqueue", "debugfs",    "tracefs", "securityfs",
                                            "pstore", "bpf",      "autofs", "configfs",   "fusectl", "hugetlbfs",
                                            "squashfs", "efivarfs", "binfmt_misc", "nsfs", "rpc_pipefs"};
    // A volume of exactly 1000000000 bytes passes and one byte less does not. The own drive isn't
    // held to this.
    constexpr qint64 kSmallest = 1000000000LL; // the least disk a relay is given
    std::vector<DriveChoice> out;
    QSet<QString> roots;
    QSet<QByteArray> devices;
    if (own) {
        out.push_back(DriveChoice{own->root, home, own->total, own->free, 0, true});
        roots.insert(own->root);
        // An empty device name is not recorded; otherwise volumes without one would all count as
        // the same drive.
        if (!own->device.isEmpty())
            devices.insert(own->device);
    }
    for (const MountedVolume &v : volumes) {
        // The last test concerns macOS, where the startup disk's data volume is mounted a second
        // time under this path. It is left out only when the own drive is known.
        if (v.total < kSmallest || v.readOnly || pseudo.contains(v.type) || roots.contains(v.root) ||
            (!v.device.isEmpty() && devices.contains(v.device)) || (own && v.root == QLatin1String("/System/Volumes/Data")))
            continue;
        roots.insert(v.root);
        if (!v.device.isEmpty())
            devices.insert(v.device);
        // The folder at the drive's root, joined the platform's way.
        const QString path = QDir::toNativeSeparators(QDir(v.root).filePath(QStringLiteral("Stelvane Relay")));
        out.push_back(DriveChoice{v.root, path, v.total, v.free, 0, false});
    }
    return out;
}

QCoro::Task<std::vector<DriveChoice>> RelayHost::drives()
{
    const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
    // With no folder set, the drive of the temporary directory is measured as the own one.
    const QString home = folder.value_or(QDir::tempPath());
    auto finding = relay::DriveSpace::of(home);
    const auto ownSpace = co_await std::move(finding);
    std::optional<MountedVolume> own;
    if (ownSpace)
        own = MountedVolume{ownSpace->root, {}, {}, ownSpace->total, ownSpace->free, false};
    std::vector<MountedVolume> volumes;
#ifdef Q_OS_WIN
    // Device and type stay empty on this branch, so offeredDrives() tells duplicates apart by root
    // alone.
    auto listing = relay::DriveSpace::all();
    const auto all = co_await std::move(listing);
    for (const auto &d : all)
        volumes.push_back(MountedVolume{d.root, {}, {}, d.total, d.free, false});
#else
    // The device and the type tell pseudo file systems and second mounts apart.
    auto listing = stelvane::runAside([] {
        std::vector<MountedVolume> found;
        for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
            if (v.isValid() && v.isReady())
                found.push_back(MountedVolume{v.rootPath(), v.device(), v.fileSystemType(), v.bytesTotal(),
                                              v.bytesAvailable(), v.isReadOnly()});
        return found;
    });
    try {
        // A failed listing leaves volumes empty, and the own drive is still offered if it was
        // found.
        volumes = co_await std::move(listing);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("the drives were not listed: %1").arg(QString::fromUtf8(e.what())));
    }
    // The own drive's device, so a second mount of it is left out.
    if (own)
        for (const MountedVolume &v : volumes)
            if (v.root == own->root) {
                own->device = v.device;
                break;
            }
#endif
    co_return offeredDrives(own, home, volumes);
}

// ---- start and stop

QCoro::Task<void> RelayHost::_start()
{
    if (running())
        co_return;
    // A start is already under way, so this call waits for its outcome instead of beginning a
    // second one. The end of that wait doesn't mean success; callers look at running().
    if (_pending) {
        auto shared = stelvane::outcome(_pending);
        co_await std::move(shared);
        co_return;
    }
    auto pending = std::make_shared<stelvane::Pending<bool>>();
    // Published before the first wait, so calls arriving meanwhile find it.
    _pending = pending;
    QPointer<RelayHost> self(this);
    auto now = _startNow();
    co_await std::move(now);
    // Cleared before the waiters are woken, so they don't find a finished start and wait on it
    // again. The outcome is completed even when the host is gone, because the local pointer keeps
    // it alive and its waiters would otherwise hang.
    if (self && _pending == pending)
        _pending.reset();
    pending->complete(true);
}

QCoro::Task<void> RelayHost::_readPass()
{
    if (_passRead)
        co_return;
    QPointer<RelayHost> self(this);
    QString pass;
    if (_deps.secretRead) {
        try {
            auto read = _deps.secretRead(kPass);
            // No stored value and a failed read both come out as no pass phrase. _passRead is set
            // in either case, so the keep is asked once.
            pass = (co_await std::move(read)).value_or(QString());
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("reading the pass phrase"));
        }
    }
    if (!self)
        co_return;
    pass = pass.trimmed();
    _passRead = true;
    if (pass.isEmpty())
        _pass.reset();
    else
        _pass = pass;
}

// Gathers the choices on the app's side into one value, so the core has no need to reach back for
// them. The thread is made here on first use and serves later restarts too.
CorePlan RelayHost::_corePlan(const std::optional<QString> &folder)
{
    CorePlan plan;
    plan.folder = folder;
    plan.limits = _limits;
    plan.circles = circleMapOf(_circleRooms);
    plan.via = canonicalVia();
    plan.helpers = helpersOf(_setting(kHelpers));
    plan.pass = _pass.value_or(QString());
    // Coordinates go in only when the place is shown and the time zone gave one; otherwise
    // placeCity stays unset.
    if (placeShown())
        if (const auto &place = zonePlace()) {
            plan.placeCity = place->name;
            plan.placeLat = place->lat;
            plan.placeLon = place->lon;
        }
    plan.sharePublic = sharePublic();
    TurnPlan turn;
    turn.program = _deps.turnProgram ? _deps.turnProgram() : QString();
    turn.folder = folder;
    turn.hosts = _turnHosts();
    turn.near = quint16(port());
    plan.turn = turn;
    // Manage requests addressed to this relay are answered here, on this
    // side's thread, while the relay's thread waits.
    if (!_thread)
        _thread = std::make_unique<RelayThread>(RelayThread::ownChosen());
    const RelayThread *thread = _thread.get();
    // The QPointer is only looked into inside askHome(), on the host's own side, because reading
    // it from the relay's thread could race with the host's deletion. No host or no manage desk
    // gives an empty answer.
    QPointer<RelayHost> self(this);
    plan.directory = [self, thread](const Json &message) -> std::optional<Json> {
        std::optional<Json> answer;
        thread->askHome([&] {
            if (ManageDesk *desk = self ? self->manageDesk() : nullptr)
                answer = desk->said(message);
        });
        return answer;
    };
    return plan;
}

QCoro::Task<void> RelayHost::_startNow()
{
    QPointer<RelayHost> self(this);
    _state = HostState::starting;
    _startProblem.reset();
    _notify();
    // co_await isn't allowed inside a catch handler, so the reason is carried out of the try block
    // and the teardown is awaited below.
    std::optional<QString> failure;
    try {
        const auto folder = _deps.folder ? _deps.folder() : std::nullopt;
        if (folder)
            stelvane::durable::ensureOwnerOnlyDir(*folder);
        // Not an error: the relay belongs to the other program, so the state goes back to off and
        // the timer keeps checking whether it has come home.
        if (_handover->home() != RelaySide::app) {
            _away = true;
            _armLookAgain();
            _state = HostState::off;
            _notify();
            co_return;
        }
        _away = false;
        // The other program may still be closing its relay, so it gets kTakeLockMs to let the lock
        // go before the start fails.
        auto taking = _handover->takeWithin(kTakeLockMs);
        const bool took = co_await std::move(taking);
        if (!self)
            co_return;
        if (!took)
            throw StillThere(RelaySide::window);
        // Comes after the lock and before the plan, so the relay is built from the choices and
        // pass phrase the other side last used.
        auto handed = _takeHanded();
        co_await std::move(handed);
        if (!self)
            co_return;
        _loadLimits();
        auto passing = _readPass();
        co_await std::move(passing);
        if (!self)
            co_return;

        CorePlan plan = _corePlan(folder);
        auto slot = std::make_shared<RelayCore *>(nullptr);
        // A QObject belongs to the thread that creates it, so the core is constructed over there
        // and its pointer handed back through the shared slot.
        auto making = _thread->run([slot] { *slot = new RelayCore; });
        co_await std::move(making);
        if (!self)
            co_return;
        RelayCore *core = *slot;
        // Recorded before start() runs, so that a teardown or the destructor can also delete a
        // core that failed or is half started.
        _making = core;
        auto starting = _thread->runTask([core, plan = std::move(plan)] { return core->start(plan); });
        co_await std::move(starting);
        if (!self)
            co_return;
        auto made = std::make_shared<std::pair<CoreMade, CoreReading>>();
        // Copied on the relay's thread in one job, so this side doesn't read the core's members
        // while that thread changes them.
        auto looking = _thread->run([core, made] { *made = {core->made(), core->glance()}; });
        co_await std::move(looking);
        if (!self)
            co_return;
        // If _making no longer names this core, it was dropped during the wait and must not be
        // published.
        if (_making != core)
            throw HostingError(QStringLiteral("It was stopped while starting."));
        _making = nullptr;
        _core = core;
        _made = made->first;
        _reading = made->second;
        const QString id = _made.id;
        _runningSince = QDateTime::currentDateTime();
        // The kept id lets relayId(), isMine() and inUse() recognise this relay's address while it
        // is stopped.
        if (_setting(kId) != id && _deps.remember)
            _deps.remember(kId, id);
        _log(RelayEvent::started);
        if (_limits && _limits->wifiOnly())
            _watchNetwork();
        _state = HostState::up;
        stelvane::devLog(kTopic, QStringLiteral("started"));
        if (lan()) {
            auto opening = _openLan();
            co_await std::move(opening);
            if (!self)
                co_return;
        }
        _watch();
    } catch (const std::exception &e) {
        failure = QStringLiteral("It couldn't start: ") + textOfError(e);
    }
    if (!self)
        co_return;
    if (failure) {
        // _teardown() is used rather than _stop(), which would wait for _pending and so for this
        // very start. It also gives back the run lock if that had been taken.
        auto dropping = _teardown();
        co_await std::move(dropping);
        if (!self)
            co_return;
        _state = HostState::failed;
        _startProblem = failure;
        stelvane::devLog(kTopic, *failure);
    }
    _notify();
}

QCoro::Task<void> RelayHost::_teardown()
{
    QPointer<RelayHost> self(this);
    _stopWatch();
    _lanUrls.clear();
    _runningSince.reset();
    for (auto &pair : std::vector(_pairs))
        pair->cut();
    _pairs.clear();
    // Both pointers are taken before _dropCores(), which would only post the deletion. Here the
    // deletion is awaited, as the lock may not be released earlier.
    RelayCore *core = std::exchange(_core, nullptr);
    RelayCore *making = std::exchange(_making, nullptr);
    _dropCores();
    // The relay's files are closed before the run lock goes.
    if (core || making) {
        auto dropping = _thread->run([core, making] {
            delete core;
            delete making;
        });
        co_await std::move(dropping);
        if (!self)
            co_return;
    }
    _handover->release();
    // Skipped when the statistics are already empty, so a repeated teardown reports no change.
    if (_stats != RelayStats())
        _setStats(RelayStats());
}

QCoro::Task<void> RelayHost::_stop()
{
    QPointer<RelayHost> self(this);
    // A start in progress is allowed to finish and is then torn down, so the two don't work on the
    // same core at once.
    if (_pending) {
        auto waiting = stelvane::outcome(_pending);
        co_await std::move(waiting);
        if (!self)
            co_return;
    }
    // Stopping a relay that never came up leaves no paused entry in the log.
    if (running()) {
        stelvane::devLog(kTopic, QStringLiteral("paused"));
        _log(RelayEvent::paused);
    }
    auto dropping = _teardown();
    co_await std::move(dropping);
    if (!self)
        co_return;
    _state = HostState::off;
    _startProblem.reset();
    _lanProblem.reset();
    _notify();
}

// ---- one running instance

QMap<QString, QString> RelayHost::_movedChoices() const
{
    QMap<QString, QString> out;
    // Unset choices are sent as empty text, so the receiving side resets its own value instead of
    // keeping an old one.
    for (const QString &key : movedSettings())
        out.insert(key, _setting(key));
    return out;
}

// True only when a record for this side was there and has been applied; lookAtHandover() restarts
// a running relay on that answer.
QCoro::Task<bool> RelayHost::_takeHanded()
{
    QPointer<RelayHost> self(this);
    auto receiving = _handover->receive();
    const auto handed = co_await std::move(receiving);
    if (!self || !handed)
        co_return false;
    for (const QString &key : movedSettings())
        if (handed->settings.contains(key) && _deps.remember)
            _deps.remember(key, handed->settings.value(key));
    // A record without a pass phrase yields empty text, which replaces the one kept on this side.
    const QString pass = handed->pass.value_or(QString()).trimmed();
    if (_deps.secretKeep) {
        try {
            auto keep = _deps.secretKeep(kPass, pass);
            co_await std::move(keep);
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("keeping the handed pass phrase"));
        }
        if (!self)
            co_return false;
    }
    if (pass.isEmpty())
        _pass.reset();
    else
        _pass = pass;
    _passRead = true;
    co_return true;
}

void RelayHost::_armLookAgain()
{
    if (_shut)
        return;
    if (!_lookAgain) {
        _lookAgain = stelvane::Clock::instance().createTimer(this);
        _lookAgain->setSingleShot(true);
        connect(_lookAgain, &stelvane::Timer::timeout, this, [this] {
            // Checked again when the timer fires, since the relay may have come home or the host
            // shut down meanwhile. A QCoro task runs on after its object is dropped, so the look
            // needs no one waiting for it.
            if (_away && !_shut) {
                auto look = lookAtHandover();
                Q_UNUSED(look);
            }
        });
    }
    // A timer already running isn't restarted, so frequent calls can't keep pushing the next look
    // back.
    if (!_lookAgain->isActive())
        _lookAgain->start(kLookAgainMs);
}

QCoro::Task<void> RelayHost::lookAtHandover()
{
    // One look at a time: a call made while another is waiting returns at once.
    if (_looking)
        co_return;
    _looking = true;
    QPointer<RelayHost> self(this);
    // Clears the flag on each way out, exceptions included. It goes through a QPointer because the
    // host may be deleted while the coroutine waits.
    struct Clear {
        QPointer<RelayHost> host;
        ~Clear()
        {
            if (host)
                host->_looking = false;
        }
    } clear{self};

    if (_handover->home() == RelaySide::app) {
        // The relay has come back to this side. It is started only if switched on and neither
        // running nor starting, and the look doesn't wait for that start.
        if (_away) {
            _away = false;
            _notify();
            if (on() && !running() && !_pending) {
                auto starting = _start();
                Q_UNUSED(starting);
            }
        } else if (running() && _handover->holds()) {
            // A record that arrives while the relay already runs here carries newer choices, and
            // only a stop and a start put them to use.
            auto handed = _takeHanded();
            const bool took = co_await std::move(handed);
            if (!self)
                co_return;
            if (took) {
                auto stopping = _stop();
                co_await std::move(stopping);
                if (!self)
                    co_return;
                auto starting = _start();
                co_await std::move(starting);
            }
        }
        co_return;
    }

    _away = true;
    _armLookAgain();
    const bool windowRuns = _handover->runner() == RelaySide::window;
    if (windowRuns != _windowRuns) {
        _windowRuns = windowRuns;
        _notify();
    }
    // The time of the home record identifies one particular move and is stored under kGiven once
    // that move's choices were handed over.
    const QString at = QString::number(_handover->homeAt());
    if (running()) {
        // Given before the stop, so the record is already there when the lock comes free and the
        // other program can start.
        auto giving = _handover->give(_movedChoices(), _pass);
        co_await std::move(giving);
        if (!self)
            co_return;
        if (_deps.remember)
            _deps.remember(kGiven, at);
        auto stopping = _stop();
        // A relay that isn't running hands over once per move, and only if it has run here before.
        // With a home time of 1700 and 1700 under kGiven nothing is sent; a new move at 1800 sends
        // again. "0" means there is no home record to go by.
        co_await std::move(stopping);
    } else if (!_pending && at != QLatin1String("0") && !_setting(kId).isEmpty() && _setting(kGiven) != at) {
        auto passing = _readPass();
        co_await std::move(passing);
        if (!self)
            co_return;
        auto giving = _handover->give(_movedChoices(), _pass);
        co_await std::move(giving);
        if (!self)
            co_return;
        if (_deps.remember)
            _deps.remember(kGiven, at);
        _notify();
    }
}

QCoro::Task<void> RelayHost::runIn(bool window)
{
    QPointer<RelayHost> self(this);
    // The wish is written to the shared folder first, and the look that follows acts on it as it
    // would on one made by the other program.
    _handover->setHome(window ? RelaySide::window : RelaySide::app);
    auto look = lookAtHandover();
    co_await std::move(look);
    if (self)
        _notify();
}

// ---- links into the hosted relay

QCoro::Task<HubLink *> RelayHost::dialHere()
{
    QPointer<RelayHost> self(this);
    // A start under way is waited for, so a connection made early isn't refused; if the start
    // fails, the check below refuses it.
    if (_pending) {
        auto waiting = stelvane::outcome(_pending);
        co_await std::move(waiting);
    }
    if (!self || !running())
        throw HubDialRefused(QStringLiteral("The relay on this device isn't running."));
    // Cut pairs are dropped here: a pair may be cut on the relay's thread.
    _pairs.erase(std::remove_if(_pairs.begin(), _pairs.end(), [](const auto &p) { return !p->isOpen(); }),
                 _pairs.end());
    auto pair = MemoryPair::make(nullptr);
    _pairs.push_back(pair);
    MemoryAppEnd *app = pair->appEnd();
    // The relay's end is made and attached on the relay's thread.
    RelayCore *core = _core;
    // Waiting for the attach means that the app's end is handed out only once the relay's end is
    // in place. The lambda shares the pair, so it stays alive until the job has run.
    auto attaching = _thread->run([core, pair] { core->attach(pair); });
    co_await std::move(attaching);
    co_return app;
}

std::optional<QString> RelayHost::relayId() const
{
    if (running())
        return _made.id;
    const QString kept = _setting(kId);
    // Only a kept text of exactly 32 characters is taken as an id.
    if (kept.size() == 32)
        return kept;
    return std::nullopt;
}

bool RelayHost::isMine(const QString &address) const
{
    const auto id = relayId();
    if (!id)
        return false;
    const auto parsed = QuorvelRelayAddress::parse(address);
    // Only the relay id is compared; the address's other parts don't matter.
    return parsed && parsed->relay == *id;
}

bool RelayHost::inUse() const
{
    // Can be true while the relay is stopped, because the kept id is enough for isMine().
    return _deps.hubUrl && isMine(_deps.hubUrl());
}

void RelayHost::installDialler()
{
    // The dialler is kept outside this object and may outlive it, so it holds a QPointer. Once the
    // host is gone, its address is handled like another relay's.
    QPointer<RelayHost> self(this);
    hub_link::hostedDialler() = [self](QString address) -> QCoro::Task<HubLink *> {
        const auto parsed = QuorvelRelayAddress::parse(address);
        if (!parsed)
            throw HubDialRefused(QStringLiteral("That isn't a relay's address."));
        // This relay's own address is joined in memory even when it is stopped, in which case
        // dialHere() refuses; it doesn't fall back to the Direct route.
        if (self && self->relayId() == parsed->relay) {
            auto here = self->dialHere();
            co_return co_await std::move(here);
        }
        auto direct = direct_link::dialOverDirect(parsed->n);
        co_return co_await std::move(direct);
    };
}

namespace direct_link {

QCoro::Task<HubLink *> dialOverDirect(std::optional<QString> deviceName)
{
    if (!deviceName || deviceName->isEmpty())
        throw HubDialRefused(QStringLiteral("This relay's address names no device to reach it at over Direct."));
    throw HubDialRefused(
        QStringLiteral("This device has no Direct route, which a relay hosted from someone's app is reached by."));
    // This statement makes the function a coroutine, so both refusals surface when the task is
    // awaited and not at the call itself.
    co_return nullptr;
}

} // namespace direct_link

} // namespace quorvel::relay_host
