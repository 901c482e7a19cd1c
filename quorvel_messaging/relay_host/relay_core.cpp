/*
 * Builds, runs and takes down one hosted relay. start() makes the parts in a local RelayBuild, in
 * the order they depend on each other, and puts them in _build and _made only once they are up;
 * stop() undoes it all. Connections come in over the local-network door, which openDoor() opens on
 * a running relay and _serveDoor() routes, or through attach() for an in-memory pair. glance() and
 * read() copy the current numbers out. Without a running relay, readings come back empty and the
 * door stays shut.
 */
#include "quorvel_messaging/relay_host/relay_core.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/relay_host/lan_door.h"
#include "quorvel_messaging/relay_host/memory_pair.h"
#include "quorvel_messaging/relay_host/relay_build.h"
#include "quorvel_relay/federation/public_store.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

#include <QDir>
#include <QPointer>
#include <QTcpServer>

#include <algorithm>

namespace quorvel::relay_host {

using stelvane::Json;
using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

const QString kCoreTopic = QStringLiteral("relay-host");
constexpr qint64 kDoorIdleMs = 5000;

HttpResponse plainAnswer(int status)
{
    return HttpResponse::text(status, QStringLiteral("Quorvel Messaging relay, hosted from an app\n"));
}

// Reduces the federation's link state to one ViaKind. No state at all gives the default, off.
ViaLink viaLinkOf(const relay::fed::Federation &federation)
{
    const auto state = federation.viaLink();
    if (!state)
        return {};
    ViaLink link;
    if (state->linked) {
        link.kind = state->stays ? ViaKind::stays : ViaKind::linkedOnly;
        return link;
    }
    const QString reason = state->problem.value_or(QString());
    // "busy" counts as still linking, not as a refusal: with a next try set, the result is linking
    // with that time in "until". Only reasons other than "busy" and "down" are passed on as text.
    if (reason.isEmpty() || reason == QLatin1String("busy"))
        link.kind = ViaKind::linking;
    else if (reason == QLatin1String("down"))
        link.kind = ViaKind::down;
    else {
        link.kind = ViaKind::refused;
        link.reason = reason;
    }
    if (state->nextTry)
        link.until = QDateTime::fromMSecsSinceEpoch(*state->nextTry);
    return link;
}

PublicShareView shareOf(const relay::fed::Federation &federation)
{
    const auto share = federation.publicShare();
    PublicShareView view;
    view.state = share.state;
    view.waitMs = share.wait;
    // There may be no public store, and then the counts stay 0 while state and wait are still
    // told.
    if (const relay::fed::PublicStore *store = federation.publicStore()) {
        const auto counts = store->counts();
        view.chunks = counts.chunks;
        view.copies = counts.copies;
        view.bytes = counts.bytes;
    }
    return view;
}

// The data folder, traffic and budgets the limits give.
void useLimits(RelayBuild &build, const CorePlan &plan)
{
    // Without limits the build keeps its bare budgets, has no Traffic and holds nothing on disk.
    // Later code takes a null traffic to mean an unmetered relay.
    if (plan.limits) {
        // A chosen drive moves only the data folder. The usage file below stays in the relay's own
        // folder, as do the grants and home records.
        build.dataFolder = plan.limits->drive().isEmpty() ? plan.folder : std::optional<QString>(plan.limits->drive());
        // Held messages and files: only the user may enter, like the rest of the data folder.
        if (build.dataFolder)
            stelvane::durable::ensureOwnerOnlyDir(*build.dataFolder);
        build.traffic = std::make_unique<relay::Traffic>(
            build.dataFolder, plan.limits->forRelay(),
            plan.folder ? std::optional<QString>(relayUsageFile(*plan.folder)) : std::nullopt);
        build.heldBudget = plan.limits->heldBudget();
        build.keptBudget = plan.limits->keptBudget();
        build.heldOnDisk = build.dataFolder.has_value();
        build.traffic->circles(plan.circles);
    }
}

// The federation, its home book and, on a data folder, the circles' store.
void makeFederation(RelayBuild &build, const CorePlan &plan)
{
    relay::fed::FedConfig config;
    config.mode = relay::fed::FedMode::list;
    config.via = plan.via;
    config.framesPerMinute = 1200;
    config.bytesPerDay = 536870912;
    config.whoisPerHour = 600;
    config.grantsFile = plan.folder ? QDir(*plan.folder).filePath(QStringLiteral("grants.json")) : QString();
    // The public share and its disk come from the limits; the federation
    // makes the public store in the relay folder's "public" when it is on.
    config.sharePublic = plan.sharePublic;
    config.publicBytes = plan.limits ? public_share::publicDiskOf(plan.limits->toJson()) : 0;
    build.book = std::make_shared<relay::HomeBook>(
        plan.folder ? std::optional<QString>(QDir(*plan.folder).filePath(QStringLiteral("homes.json"))) : std::nullopt);
    build.federation =
        std::make_unique<relay::fed::Federation>(std::move(config), plan.folder, relay::fed::Federation::Dial{}, build.book);
    // The circles' chunks, on the data folder, for the rooms the federation's
    // own grants name, within the file service's budget and the limits' shares.
    build.limits = plan.limits;
    if (plan.limits && build.dataFolder) {
        // The callbacks keep this raw pointer. It stays good because the build lives on the heap:
        // moving its unique_ptr into _build at the end of start() does not change its address.
        RelayBuild *b = &build;
        build.circles = std::make_unique<relay::CircleStore>(
            [b] {
                const QSet<QString> rooms = b->federation ? b->federation->ownGrantRooms() : QSet<QString>{};
                // A QSet has no fixed order, so the rooms are sorted to give the same list for the
                // same set each time.
                QStringList sorted(rooms.begin(), rooms.end());
                sorted.sort();
                return sorted;
            },
            QDir(*build.dataFolder).filePath(QStringLiteral("circles")),
            [b] { return b->limits ? b->limits->filesBytes() : qint64(0); },
            [b] { return b->federation && b->federation->_sharesPublic(); },
            [b] { return b->limits ? b->limits->shares() : QMap<QString, qint64>{}; });
        // The federation is handed a plain pointer to a store the build owns, so
        // RelayBuild::close() sets it back to null before it drops the store.
        build.federation->setCircleStore(build.circles.get());
    }
}

// Gathers what the hub is made with. The federation, wire budget and traffic are passed as plain
// pointers into the build, so all three must outlive the hub; RelayBuild::close() drops the hub
// before them.
relay::HubOptions hubOptions(RelayBuild &build, const CorePlan &plan, const QString &id)
{
    relay::HubOptions options;
    options.folder = plan.folder;
    options.federation = build.federation.get();
    options.heldBudget = build.heldBudget;
    // heldOnDisk is true only when useLimits() found a data folder, so dataFolder can be
    // dereferenced here.
    if (build.heldOnDisk) {
        options.heldFolder = QDir(*build.dataFolder).filePath(QStringLiteral("held"));
        stelvane::durable::ensureOwnerOnlyDir(*options.heldFolder);
    }
    options.helpers = plan.helpers;
    options.mayKeep = build.heldOnDisk;
    // The local-network door adds the names it is reached under there.
    options.names = QStringList{id};
    options.passPhrase = plan.pass;
    options.relayId = id;
    if (plan.placeCity)
        options.place = relay::RelayPlace{*plan.placeCity, plan.placeLat, plan.placeLon};
    options.keptBudget = build.keptBudget;
    // Manage requests addressed to this relay are answered by the app's side,
    // which the relay's thread waits for: no other request of an account goes
    // there, so accounts cannot hold the relay up on the window's thread.
    if (plan.directory)
        options.directory = [directory = plan.directory](const QString &, const Json &message) -> std::optional<Json> {
            if (stelvane::jsonString(message, "dir") != QLatin1String("relay-manage"))
                return std::nullopt;
            return directory(message);
        };
    options.wireBudget = build.budget.get();
    options.traffic = build.traffic.get();
    return options;
}

} // namespace

// A colon in the address marks it as IPv6, which needs brackets so that its own colons are not
// mixed up with the one before the port.
QString lanUrl(const QString &address, quint16 port)
{
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    return QStringLiteral("ws://%1:%2/hub").arg(host).arg(port);
}

RelayCore::RelayCore() = default;

RelayCore::~RelayCore()
{
    stop();
}

// Brings up the parts in order: limits and traffic, federation, wire budget, TURN, hub, files, and
// last the traffic's own start. The build stays local until the end, so nothing half made is seen
// through _build or _made. Since it can suspend twice, it checks after each wait that this object
// still exists.
QCoro::Task<void> RelayCore::start(CorePlan plan)
{
    QPointer<RelayCore> self(this);
    const std::optional<HostLimits> &limits = plan.limits;
    auto build = std::make_unique<RelayBuild>();
    useLimits(*build, plan);
    makeFederation(*build, plan);
    const QString id = build->federation->id();
    // The traffic pointer is null when there are no limits.
    build->budget = std::make_unique<relay::WireBudget>(build->traffic.get(), 16777216, 4194304);
    relay::HubOptions options = hubOptions(*build, plan, id);
    // Members of its rooms are given credentials for the TURN server beside
    // it; without one (missing, or it did not come up) the relay gives none.
    if (plan.turn) {
        build->turn = std::make_unique<RelayTurn>();
        auto turning = build->turn->start(*plan.turn);
        const bool turnUp = co_await std::move(turning);
        // This object was destroyed during the wait. The build belongs to the coroutine, so it is
        // closed here and no member is touched.
        if (!self) {
            build->close();
            co_return;
        }
        if (turnUp)
            options.turn = build->turn->config();
        else
            build->turn.reset();
    }
    // Made only after the TURN server has settled, because the options are moved into the hub and
    // later changes to them would not reach it.
    build->hub = std::make_unique<relay::Hub>(std::move(options));
    build->hub->start();
    build->hubStarted = true;
    try {
        if (limits && build->dataFolder) {
            const qint64 f = limits->filesBytes();
            relay::FilesConfig files;
            // One file may fill the whole quota, up to a fixed ceiling: a quota of 10000000000 is
            // also the largest file, while with 100000000000 the largest file is 50004194304.
            files.maxFile = std::min<qint64>(f, 50004194304LL);
            files.quota = f;
            files.poolBytes = 256000000000LL;
            files.totalBytes = f;
            build->files = std::make_unique<relay::Files>(
                files, QDir(*build->dataFolder).filePath(QStringLiteral("files")), build->traffic.get());
            auto filesStarting = build->files->start();
            co_await std::move(filesStarting);
            if (!self) {
                build->close();
                co_return;
            }
            build->filesStarted = true;
        }
    } catch (...) {
        // The hub is already running, and RelayBuild has no destructor that stops its parts, so it
        // is closed before the exception goes on to the caller.
        build->close();
        throw;
    }
    if (build->traffic) {
        build->traffic->start();
        build->trafficStarted = true;
    }
    // _made holds plain pointers into the build. They are good until stop(), which clears them
    // along with it.
    _made.id = id;
    _made.heldBudget = build->heldBudget;
    _made.keptBudget = build->keptBudget;
    _made.heldOnDisk = build->heldOnDisk;
    _made.hasTraffic = build->traffic != nullptr;
    _made.hub = build->hub.get();
    _made.publicStore = build->federation->publicStore();
    _made.circleStore = build->circles.get();
    _made.turn = build->turn ? build->turn->seen() : std::nullopt;
    _build = std::move(build);
}

// Shuts the ways in before the relay itself: first the door, then the in-memory pairs, then the
// build. Calling it again, as the destructor may, finds nothing left to do.
void RelayCore::stop()
{
    closeDoor();
    // Goes over a copy, because cut() runs listeners and the cut action, which could lead to a
    // change of _pairs during the loop.
    for (const auto &weak : std::vector(_pairs))
        if (auto pair = weak.lock())
            pair->cut();
    _pairs.clear();
    if (_build) {
        _build->close();
        _build.reset();
    }
    _made = CoreMade{};
}

// Applies new limits to a running relay: the circle store reads them from the build and the
// traffic is told directly. The data folder and the held and kept budgets stay as start() set
// them.
void RelayCore::setLimits(const HostLimits &limits)
{
    if (_build)
        _build->limits = limits;
    if (_build && _build->traffic)
        _build->traffic->setLimits(limits.forRelay());
}

void RelayCore::setCircles(std::vector<std::pair<QString, QSet<QString>>> circles)
{
    if (_build && _build->traffic)
        _build->traffic->circles(circles);
}

// The light reading: connections, link state and public share, with no traffic numbers. read()
// starts from it and adds the rest.
CoreReading RelayCore::glance() const
{
    CoreReading out;
    if (!_build || !_build->hub)
        return out;
    out.connections = _build->hub->connected();
    if (_build->federation) {
        out.via = viaLinkOf(*_build->federation);
        out.share = shareOf(*_build->federation);
    }
    return out;
}

// Not const, as it also reports the disk each room takes to the traffic before reading the usage.
CoreReading RelayCore::read()
{
    CoreReading out = glance();
    if (!_build || !_build->hub)
        return out;
    relay::Hub *hub = _build->hub.get();
    relay::Traffic *traffic = _build->traffic.get();
    // A relay without limits has no meter: only the connections are filled in and "metered" stays
    // false.
    if (!traffic) {
        out.stats.connections = out.connections;
        return out;
    }
    out.metered = true;
    // Disk by room: the relay core's kept history joined with the file
    // service's spaces.
    QMap<QString, qint64> byRoom;
    const QHash<QString, qint64> history = hub->keptByRoom();
    // Added up rather than assigned, since a room can have both: 300 bytes of history and 700 of
    // files count as 1000.
    for (auto it = history.begin(); it != history.end(); ++it)
        byRoom[it.key()] += it.value();
    if (_build->files)
        for (const auto &[space, bytes] : _build->files->usedBySpace())
            byRoom[space] += bytes;
    std::vector<std::pair<QString, qint64>> kept;
    kept.reserve(size_t(byRoom.size()));
    for (auto it = byRoom.begin(); it != byRoom.end(); ++it)
        kept.emplace_back(it.key(), it.value());
    // Handed over before the usage is read below, so the per-room numbers are taken after this
    // update.
    traffic->roomsKeep(kept);

    const relay::HostUsage &usage = traffic->usage();
    out.capped = traffic->capped();
    out.diskLow = traffic->driveLow();
    out.month = usage.month;

    RelayStats &s = out.stats;
    const auto rate = traffic->rate();
    s.up = rate.first;
    s.down = rate.second;
    s.minute = traffic->series(relay::TrafficSpan::minute);
    s.hour = traffic->series(relay::TrafficSpan::hour);
    s.day = traffic->series(relay::TrafficSpan::day);
    s.month = usage.month;
    s.monthUp = usage.up;
    s.monthDown = usage.down;
    const auto kinds = traffic->kinds();
    s.messages = kinds[size_t(relay::TrafficKind::messages)];
    s.files = kinds[size_t(relay::TrafficKind::files)];
    s.hops = kinds[size_t(relay::TrafficKind::hops)];
    s.history = kinds[size_t(relay::TrafficKind::history)];
    s.historyBytes = hub->keptBytes();
    s.filesBytes = _build->files ? _build->files->stored() : 0;
    s.heldBytes = hub->heldBytes();
    if (const auto oldest = hub->oldestKept())
        s.oldestKept = QDateTime::fromMSecsSinceEpoch(*oldest);
    // Rooms with nothing to show are left out, so a room missing from these maps means zero.
    for (const auto &[room, use] : usage.byRoom()) {
        if (use.disk >= 1)
            s.diskByRoom.insert(room, use.disk);
        if (use.up + use.down >= 1)
            s.trafficByRoom.insert(room, use.up + use.down);
    }
    if (const auto &drive = traffic->drive()) {
        s.driveFree = drive->free;
        s.driveTotal = drive->total;
    }
    s.diskLow = out.diskLow;
    s.capped = out.capped;
    s.connections = out.connections;
    return out;
}

// ---- the local-network door

QStringList RelayCore::hostsOf(const QStringList &addresses, quint16 port)
{
    // The door also takes this device's own loopback connections.
    QStringList hosts{QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("localhost:%1").arg(port)};
    // Goes through the full link so that the brackets of an IPv6 address and the port come out the
    // way HubCarrier writes a host.
    for (const QString &address : addresses)
        hosts << HubCarrier::hostOf(lanUrl(address, port));
    return hosts;
}

// Opens the local-network door on a running relay. An empty answer, with neither port nor problem,
// means there is no relay or a door is already open; a port that can't be opened gives a problem
// sentence and the values for its places.
CoreDoor RelayCore::openDoor(int port, const QHostAddress &bind, const QStringList &addresses)
{
    CoreDoor out;
    if (!_build || !_build->hub || _server)
        return out;
    auto *tcp = new QTcpServer();
    if (!tcp->listen(bind, quint16(port))) {
        out.problemValues = {{QStringLiteral("port"), QString::number(port)}};
        if (tcp->serverError() == QAbstractSocket::AddressInUseError) {
            out.problem = QStringLiteral("Devices on this network can't reach it: port {port} is taken on this device. "
                                         "Choose another port.");
        } else {
            out.problem = QStringLiteral("Devices on this network can't reach it: port {port} couldn't be opened ({error}).");
            out.problemValues.append({QStringLiteral("error"), tcp->errorString()});
        }
        // The places are filled in for the log only. The caller gets the sentence with {port} and
        // {error} still in it, and the values beside it.
        QString logged = *out.problem;
        for (const auto &[place, value] : out.problemValues)
            logged.replace(u'{' + place + u'}', value);
        stelvane::devLog(kCoreTopic, logged);
        delete tcp;
        return out;
    }
    // Asked from the socket rather than taken from the argument: with port 0 the system picks one.
    const quint16 bound = tcp->serverPort();
    // Set before the door is made, since the door's check looks arrivals up in it.
    _lanSet = QSet<QString>(addresses.begin(), addresses.end());

    QPointer<RelayCore> self(this);
    // Loopback is this device itself; other arrivals must come on one of its
    // local-network addresses (not a tunnel's).
    _door = std::make_unique<LanDoor>(tcp, [self](const QHostAddress &local) {
        if (local.isLoopback())
            return true;
        QHostAddress plain = local;
        bool mapped = false;
        // An IPv4 arrival on a dual-stack socket shows as an IPv4-mapped IPv6 address. It is
        // turned back into plain IPv4 so that its text matches the entries of _lanSet.
        const quint32 v4 = local.toIPv4Address(&mapped);
        if (mapped)
            plain = QHostAddress(v4);
        return self && self->_lanSet.contains(plain.toString());
    });
    stelvane::web::HttpServerOptions options;
    options.idleTimeoutMs = kDoorIdleMs;
    options.maxPerAddress = 0; // the door counts
    // Clients behind one address (a proxy, this device) each get their
    // head's whole time, however many never finish theirs.
    options.waitingBeyond = options.maxConnections;
    _server = std::make_unique<stelvane::web::HttpServer>(options);
    _server->setHeadCheck([self](const stelvane::web::HttpRequest &head,
                                 qint64 &limit) -> std::optional<HttpResponse> {
        // Only file requests are checked by their head; nullopt lets the others go on.
        if (!self || !self->_build || !self->_build->files || !quorvel::relay::Files::isFilesPath(head.path()))
            return std::nullopt;
        return self->_build->files->checkHead(head, limit);
    });
    _server->setBodyStreamed(&quorvel::relay::Files::streamsBody);
    _server->setBodyRefusal([self](const stelvane::web::HttpRequest &head) -> std::optional<HttpResponse> {
        if (!self || !self->_build || !self->_build->files)
            return std::nullopt;
        return self->_build->files->tooBig(head);
    });
    // The server is also the connection's context object, so the plain pointer in the lambda is
    // not used once the server is gone.
    connect(_door.get(), &LanDoor::taken, _server.get(),
            [server = _server.get()](stelvane::web::WireStream *stream) { server->adopt(stream); });
    connect(_server.get(), &stelvane::web::HttpServer::request, this,
            [this](HttpExchange *exchange) { _serveDoor(exchange); });
    _build->hub->addNames(hostsOf(addresses, bound));
    stelvane::devLog(kCoreTopic, QStringLiteral("local-network door open on port %1").arg(bound));
    out.port = bound;
    out.door = _door.get();
    return out;
}

// Moves both members out first, so the core already counts as having no door while the old one
// closes. The door is closed before the server, so no new stream is passed to a server that is
// shutting down.
void RelayCore::closeDoor()
{
    auto door = std::move(_door);
    auto server = std::move(_server);
    if (door)
        door->close();
    if (server) {
        server->stopListening();
        server->closeAll();
    }
}

void RelayCore::setAddresses(const QStringList &addresses)
{
    if (!_build || !_build->hub || !_door)
        return;
    // Replaces the whole set, so arrivals on an address this device no longer has are turned away,
    // although the hub still knows its name.
    _lanSet = QSet<QString>(addresses.begin(), addresses.end());
    // Names are only ever added while the relay runs.
    _build->hub->addNames(hostsOf(addresses, _door->port()));
}

// Routes one request: a WebSocket upgrade on a path ending in "/hub" goes to the hub, a plain
// request on a files path to the file service. Of the rest, an upgrade gets 404 and a plain
// request gets 200 with a short text.
void RelayCore::_serveDoor(HttpExchange *exchange)
{
    const bool may = !_door || _door->through(exchange->peerAddress(), exchange->peerPort());
    const bool upgrade = exchange->isWebSocketUpgrade();
    if (!may) {
        if (upgrade) {
            // The WebSocket is accepted even though it is refused, so that the client can read
            // why: one message, then close code 4429. A plain request gets status 429 instead.
            auto *ws = stelvane::web::acceptWebSocket(exchange);
            if (ws) {
                const Json said{
                    {"ok", false},
                    {"err", "This relay takes only a few connections from one device at a time, and this device has "
                            "them. Close Stelvane elsewhere on this device, or try again in a moment."},
                    {"door", "full"}};
                ws->sendTextUtf8(stelvane::dumpJson(said));
                ws->close(4429, QStringLiteral("full"));
                connect(ws, &stelvane::web::WebSocket::closed, ws, &QObject::deleteLater);
            }
            return;
        }
        HttpResponse refused;
        refused.status = 429;
        exchange->respond(refused, true);
        return;
    }
    // The query is cut off first, so "/hub?a=1" still counts as ending in "/hub".
    const QString path = exchange->request().path().section(u'?', 0, 0);
    if (_build && _build->hub && upgrade && path.endsWith(QLatin1String("/hub"))) {
        _build->hub->accept(exchange);
        return;
    }
    if (_build && _build->files && !upgrade && quorvel::relay::Files::isFilesPath(path)) {
        auto handling = _build->files->handle(exchange);
        Q_UNUSED(handling);
        return;
    }
    exchange->respond(plainAnswer(upgrade ? 404 : 200), true);
}

// ---- in-memory links

void RelayCore::attach(const std::shared_ptr<MemoryPair> &pair)
{
    if (!_build || !_build->hub) {
        // Stopped meanwhile: the app's end hears that the link is gone.
        pair->cut();
        return;
    }
    // The app's side may have cut the pair before this ran; there is nothing left to attach.
    if (!pair->isOpen())
        return;
    // The list holds weak pointers, so it keeps no pair alive; those already gone are cleared out
    // whenever a new one is added.
    _pairs.erase(std::remove_if(_pairs.begin(), _pairs.end(), [](const auto &w) { return w.expired(); }),
                 _pairs.end());
    _pairs.push_back(pair);
    // hubEnd() makes the hub's end on the calling thread, and its signals are emitted there, so
    // this must run on the relay's own thread.
    _build->hub->attach(pair->hubEnd(), QString(), true, _made.id);
}

} // namespace quorvel::relay_host
