#include "quorvel_messaging/relay_host/remote_relay.h"

#include "quorvel_messaging/relay_host/hosting_error.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

namespace quorvel::relay_host {

using stelvane::Json;

namespace {

const QString kTopic = QStringLiteral("remote-relay");

const Json &fieldOf(const Json &o, const char *key)
{
    static const Json none;
    auto it = o.find(key);
    return it == o.end() ? none : *it;
}

qint64 wholeOf(const Json &v)
{
    if (v.is_number_integer())
        return stelvane::jsonInteger(v).value_or(0);
    return qint64(v.get<double>());
}

} // namespace

RemoteRelay::RemoteRelay(PairedRelay paired, std::shared_ptr<HubManageLink> link, Recall recall, Remember remember,
                         QObject *parent)
    : ManagedRelay(parent), _paired(std::move(paired)), _link(std::move(link)), _recall(std::move(recall)),
      _remember(std::move(remember))
{
    auto first = refresh();
    Q_UNUSED(first);
    _poll = stelvane::Clock::instance().createTimer(this);
    connect(_poll, &stelvane::Timer::timeout, this, [this] {
        auto again = refresh();
        Q_UNUSED(again);
    });
    _poll->start(kPollMs);
}

RemoteRelay::~RemoteRelay()
{
    if (_poll)
        _poll->stop();
}

void RemoteRelay::readAnswer(const Json &body)
{
    if (!body.is_object())
        return;
    const Json &on = fieldOf(body, "on");
    _on = on.is_boolean() && on.get<bool>();
    const auto state = hostStateNamed(stelvane::jsonText(body, "state").value_or(QString()));
    _state = state ? *state : (_on ? HostState::up : HostState::off);
    _problem = stelvane::jsonText(body, "problem");
    const Json &since = fieldOf(body, "since");
    if (since.is_number_integer()) {
        const qint64 ms = stelvane::jsonInteger(since).value_or(0);
        if (ms > 8640000000000000LL || ms < -8640000000000000LL)
            throw HostingError(QString::fromLatin1(manage::kUnreachable));
        _since = QDateTime::fromMSecsSinceEpoch(ms);
    } else {
        _since.reset();
    }
    _viaKind = viaKindNamed(stelvane::jsonText(body, "via").value_or(QString())).value_or(ViaKind::off);
    if (body.contains("stats")) {
        _stats = RelayStats::fromJson(body["stats"]);
        _connections = _stats.connections;
        emit statsChanged();
    }
    _activity = RelayActivity::readAll(fieldOf(body, "activity"));

    _drivesListed.clear();
    const Json &drives = fieldOf(body, "drives");
    if (drives.is_array())
        for (const Json &d : drives) {
            if (!d.is_object())
                continue;
            const auto mount = stelvane::jsonText(d, "mount");
            const auto path = stelvane::jsonText(d, "path");
            const Json &total = fieldOf(d, "total");
            const Json &free = fieldOf(d, "free");
            if (!mount || !path || !total.is_number() || !free.is_number())
                continue;
            const bool own = fieldOf(d, "own") == true;
            const Json &kept = fieldOf(d, "kept");
            _drivesListed.push_back(DriveChoice{*mount, own ? QString() : *path, wholeOf(total), wholeOf(free),
                                                kept.is_number() ? wholeOf(kept) : 0, own});
        }
    _driveInUse.reset();
    const Json &drive = fieldOf(body, "drive");
    if (drive.is_object() && fieldOf(drive, "total").is_number() && fieldOf(drive, "free").is_number())
        _driveInUse = DriveChoice{stelvane::jsonText(drive, "mount").value_or(QString()),
                                  _limits ? _limits->drive() : QString(),
                                  wholeOf(drive["total"]),
                                  wholeOf(drive["free"]),
                                  _stats.historyBytes + _stats.filesBytes + _stats.heldBytes,
                                  true};
}

QCoro::Task<void> RemoteRelay::refresh()
{
    QPointer<RemoteRelay> self(this);
    auto link = _link;
    const PairedRelay paired = _paired;
    std::optional<QString> failed;
    try {
        auto asking = link->manage(paired.relay, QStringLiteral("stats"), Json::object(), paired.via);
        const Json body = co_await std::move(asking);
        if (!self)
            co_return;
        readAnswer(body);
        _loaded = true;
    } catch (const RelayManageError &e) {
        failed = e.sentence();
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("reading a relay's state"));
        failed = QString::fromLatin1(manage::kUnreachable);
    }
    if (!self)
        co_return;
    if (failed) {
        _state = HostState::failed;
        _problem = failed;
    }
    emit changed();
}

QCoro::Task<void> RemoteRelay::setOn(bool on)
{
    QPointer<RemoteRelay> self(this);
    auto link = _link;
    const PairedRelay paired = _paired;
    try {
        auto asking = link->manage(paired.relay, on ? QStringLiteral("resume") : QStringLiteral("pause"),
                                   Json::object(), paired.via);
        co_await std::move(asking);
    } catch (const RelayManageError &e) {
        if (self)
            _problem = e.sentence();
    }
    if (!self)
        co_return;
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<std::optional<HostLimits>> RemoteRelay::loadLimits()
{
    QPointer<RemoteRelay> self(this);
    if (!_limitsLoaded) {
        auto link = _link;
        const PairedRelay paired = _paired;
        try {
            auto asking = link->manage(paired.relay, QStringLiteral("get-limits"), Json::object(), paired.via);
            const Json body = co_await std::move(asking);
            if (!self)
                co_return std::nullopt;
            _limits = HostLimits::fromJson(body.value("limits", Json()));
            _limitsLoaded = true;
        } catch (const RelayManageError &e) {
            if (self)
                _problem = e.sentence();
        }
        if (!self)
            co_return std::nullopt;
        emit changed();
    }
    auto limits = _limits;
    co_return limits;
}

QCoro::Task<std::optional<QString>> RemoteRelay::setLimits(HostLimits limits)
{
    QPointer<RemoteRelay> self(this);
    auto link = _link;
    const PairedRelay paired = _paired;
    Json body;
    try {
        auto asking = link->manage(paired.relay, QStringLiteral("set-limits"), Json{{"limits", limits.toJson()}},
                                   paired.via);
        body = co_await std::move(asking);
    } catch (const RelayManageError &e) {
        co_return e.sentence();
    }
    if (const auto problem = stelvane::jsonText(body, "problem"))
        co_return *problem;
    if (!self)
        co_return std::nullopt;
    _limits = limits;
    _limitsLoaded = true;
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<void> RemoteRelay::setPass(std::optional<QString>)
{
    throw HostingError(QStringLiteral("A relay on another device keeps the pass phrase it was given there."));
    co_return;
}

QString RemoteRelay::_circlesKey() const
{
    return QStringLiteral("relay_remote_circles_") + _paired.relay;
}

QSet<QString> RemoteRelay::circlesChosen() const
{
    QSet<QString> out;
    const auto parsed = stelvane::parseJson((_recall ? _recall(_circlesKey()) : QString()).toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &e : *parsed)
        if (e.is_string())
            out.insert(stelvane::toQString(e.get<std::string>()));
    return out;
}

void RemoteRelay::chooseCircle(const QString &room, bool on, const QString &)
{
    // Kept in the order chosen.
    QStringList order;
    const auto parsed = stelvane::parseJson((_recall ? _recall(_circlesKey()) : QString()).toUtf8());
    if (parsed && parsed->is_array())
        for (const Json &e : *parsed)
            if (e.is_string() && !order.contains(stelvane::toQString(e.get<std::string>())))
                order << stelvane::toQString(e.get<std::string>());
    if (on && !order.contains(room))
        order << room;
    if (!on)
        order.removeAll(room);
    Json list = Json::array();
    for (const QString &r : order)
        list.push_back(stelvane::toStd(r));
    if (_remember)
        _remember(_circlesKey(), QString::fromUtf8(stelvane::dumpJson(list)));
    emit changed();
}

QCoro::Task<void> RemoteRelay::setGrants(std::vector<Json> grants)
{
    Json list = Json::array();
    for (const Json &g : grants)
        list.push_back(g);
    const QString text = QString::fromUtf8(stelvane::dumpJson(list));
    if (_lastGrants == text)
        co_return;
    QPointer<RemoteRelay> self(this);
    auto link = _link;
    const PairedRelay paired = _paired;
    try {
        auto asking = link->manage(paired.relay, QStringLiteral("set-grants"), Json{{"grants", list}}, paired.via);
        co_await std::move(asking);
        if (self)
            _lastGrants = text;
    } catch (const std::exception &) {
        // Sent again at the next call.
        stelvane::logCaught(kTopic, QStringLiteral("sending grants"));
    }
}

QCoro::Task<std::vector<DriveChoice>> RemoteRelay::drives()
{
    QPointer<RemoteRelay> self(this);
    if (!_loaded) {
        auto first = refresh();
        co_await std::move(first);
        if (!self)
            co_return {};
    }
    if (!_drivesListed.empty()) {
        auto listed = _drivesListed;
        co_return listed;
    }
    if (_driveInUse)
        co_return std::vector<DriveChoice>{*_driveInUse};
    co_return {};
}

} // namespace quorvel::relay_host
