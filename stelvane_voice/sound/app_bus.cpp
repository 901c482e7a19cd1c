/*
 * Talks to music players over D-Bus through their MPRIS interface. It tells whether one named app
 * is running or can be started, reads what the players on the bus are playing, and sends that app
 * its open, pause and play calls. These paths go through connected(), which makes the connection
 * on first use, and through sent(), which awaits a reply. now() turns a player's properties into a
 * reading with readingOf(), then lets that player's SongClock supply a position. The connection,
 * the watcher and the clocks live in one shared Bus.
 */
#include "stelvane_voice/sound/app_bus.h"

#include "stelvane_voice/platform_channel.h"

#include "stelvane_base/signal_wait.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace stelvane::voice {

namespace {

// The longest wait for a reply, in milliseconds; after that the call ends with an error reply.
constexpr int kWaitMs = 3000;
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A value the bus left packed (a map or a list inside a variant), unpacked.
QVariant unpacked(const QVariant &value)
{
    // Plain values pass through unchanged, so callers need not know whether a value came packed.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto arg = value.value<QDBusArgument>();
    switch (arg.currentType()) {
    case QDBusArgument::MapType:
        return qdbus_cast<QVariantMap>(arg);
    // Arrays are read as lists of strings, which suits both bus names and artists.
    case QDBusArgument::ArrayType:
        return qdbus_cast<QStringList>(arg);
    default:
        // Other packed kinds, such as a structure, give an invalid variant, which callers then
        // read as empty.
        return {};
    }
}

// Takes an object path, a string or a list of strings, so a track id may come as either of the
// first two. Two artists become "A, B", and any other type gives empty text.
QString textOf(const QVariant &value)
{
    const QVariant v = unpacked(value);
    if (v.userType() == qMetaTypeId<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

qint64 millisecondsOf(const QVariant &us)
{
    bool ok = false;
    // Read as a double so that different number types are accepted. 215,500,900 µs becomes 215,500
    // ms; zero, negative or unreadable lengths become 0.
    const double v = us.toDouble(&ok);
    return ok && v > 0 ? qint64(v / 1000) : 0;
}

QCoro::Task<QDBusMessage> sent(QDBusConnection connection, QDBusMessage message)
{
    // The watcher lives in the coroutine's frame and so lasts through the wait. A call that has
    // already finished is answered without waiting for the signal.
    QDBusPendingCallWatcher watcher(connection.asyncCall(message, kWaitMs));
    if (!watcher.isFinished())
        co_await stelvane::untilSignal(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

QStringList namesIn(const QDBusMessage &reply)
{
    // An error reply gives no names, so callers see a failed call as an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unpacked(reply.arguments().constFirst()).toStringList();
}

} // namespace

namespace {

// Some players (the app among them) always say position 0. For a song
// whose player never told a position, the position runs on this clock
// while it plays and holds while it doesn't.
struct SongClock {
    QString key;
    bool told = false;   // the player gave a position for this song
    qint64 heldMs = 0;   // played before the last start
    qint64 since = -1;   // when it last started playing, on the bus's clock

    // Called with each new reading; nowMs must come from the same clock each time. A song first
    // seen playing at 1000 reads 3000 at 4000. Seen paused at 6000 it holds at 5000, and seen
    // playing again at 9000 it reads 6000 at 10000.
    void keep(QVariantMap &reading, qint64 nowMs)
    {
        // The zero characters keep the parts apart, so "ab" with "c" is not taken for "a" with
        // "bc".
        const QString k = reading.value(QStringLiteral("id")).toString() + QChar(0) +
            reading.value(QStringLiteral("name")).toString() + QChar(0) + reading.value(QStringLiteral("artist")).toString();
        // Another song clears everything, told included, so its player has to give a position
        // anew.
        if (k != key) {
            *this = SongClock();
            key = k;
        }
        const qint64 position = reading.value(QStringLiteral("position")).toLongLong();
        // Stays true for the rest of the song, so a later 0, as after a jump back to the start, is
        // believed.
        told = told || position > 0;
        const QString state = reading.value(QStringLiteral("state")).toString();
        const bool playing = state == u"playing";
        // since is -1 while the clock stands still, so a stretch of playing is added to heldMs
        // only once.
        if (!playing && since >= 0) {
            heldMs += nowMs - since;
            since = -1;
        } else if (playing && since < 0) {
            since = nowMs;
        }
        if (told || state == u"stopped")
            return;
        const qint64 length = reading.value(QStringLiteral("length")).toLongLong();
        qint64 ran = heldMs + (since >= 0 ? nowMs - since : 0);
        // A length of 0 means unknown and sets no limit; otherwise the position stops at the
        // song's end.
        if (length > 0)
            ran = std::min(ran, length);
        reading[QStringLiteral("position")] = ran;
    }
};

} // namespace

// Held by shared pointer, so a now() still waiting for replies can keep it after the AppBus is
// gone.
struct AppBus::Bus {
    QElapsedTimer clock;
    std::map<QString, SongClock> clocks; // by the player's name
    QString address;
    QDBusConnection connection{QString()};
    QString name; // the app's player on the bus
    QString connectionName;
    std::unique_ptr<QDBusServiceWatcher> watcher;

    ~Bus()
    {
        // The watcher uses the connection, so it goes first. The name is empty if no connection
        // was ever tried.
        watcher.reset();
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
    }
};

AppBus::AppBus(QString address, QString app) : _bus(std::make_shared<Bus>())
{
    _bus->clock.start();
    _bus->address = std::move(address);
    _bus->name = prefix + app;
}

// The watcher's callback captures this AppBus, so it must not outlive it, even where the Bus does.
AppBus::~AppBus()
{
    // A call under way may hold the bus a little longer; the app is gone now.
    _bus->watcher.reset();
}

// The bus is reached on first use, once.
bool AppBus::connected()
{
    Bus &b = *_bus;
    // The name also marks that connecting was tried. It is set before the address is checked, so a
    // failed try is not repeated, and later calls only report whether the connection stands.
    if (!b.connectionName.isEmpty())
        return b.connection.isConnected();
    // Qt keeps connections by name, so the counter gives each AppBus its own.
    static QAtomicInt serial;
    b.connectionName = QStringLiteral("stelvane-music-app-%1").arg(serial.fetchAndAddRelaxed(1));
    const QString address = b.address.isEmpty() ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") : b.address;
    if (address.isEmpty())
        return false;
    b.connection = QDBusConnection::connectToBus(address, b.connectionName);
    if (!b.connection.isConnected())
        return false;
    b.watcher = std::make_unique<QDBusServiceWatcher>(b.name, b.connection, QDBusServiceWatcher::WatchForUnregistration);
    // The watcher is its own context object, so deleting it also ends the callback.
    QObject::connect(b.watcher.get(), &QDBusServiceWatcher::serviceUnregistered, b.watcher.get(), [this] {
        if (onQuit)
            onQuit();
    });
    return true;
}

QCoro::Task<bool> AppBus::running()
{
    if (!connected())
        co_return false;
    QDBusMessage asking = busCall(QStringLiteral("NameHasOwner"));
    asking << _bus->name;
    auto sending = sent(_bus->connection, asking);
    const QDBusMessage reply = co_await std::move(sending);
    // An error reply or a timeout counts as not running.
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toBool();
}

QCoro::Task<bool> AppBus::installed()
{
    // A running app counts as installed even if the bus could not start it; otherwise its name
    // must be among those the bus can start.
    auto checking = running();
    if (co_await std::move(checking))
        co_return true;
    if (!connected())
        co_return false;
    auto sending = sent(_bus->connection, busCall(QStringLiteral("ListActivatableNames")));
    const QDBusMessage reply = co_await std::move(sending);
    co_return namesIn(reply).contains(_bus->name);
}

QCoro::Task<QVariantList> AppBus::now()
{
    QVariantList readings;
    if (!connected())
        co_return readings;
    // Keeps the bus alive through the waits below, which use this copy and not the member.
    const std::shared_ptr<Bus> bus = _bus;
    auto listing = sent(bus->connection, busCall(QStringLiteral("ListNames")));
    const QStringList names = namesIn(co_await std::move(listing));
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        QDBusMessage asking = QDBusMessage::createMethodCall(name, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("GetAll"));
        asking << kPlayer;
        auto reading = sent(bus->connection, asking);
        const QDBusMessage reply = co_await std::move(reading);
        // A player skipped here is still in names, so its clock survives the clean-up below and
        // goes on at its next answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue; // a player that went or doesn't answer
        const QVariantMap properties = unpacked(reply.arguments().constFirst()).toMap();
        QVariantMap metadata = unpacked(properties.value(QStringLiteral("Metadata"))).toMap();
        // The values inside the map can be packed themselves, as a list of artists is.
        for (auto it = metadata.begin(); it != metadata.end(); ++it)
            it.value() = unpacked(it.value());
        QVariantMap seen = readingOf(name, properties.value(QStringLiteral("PlaybackStatus")).toString(), metadata,
                                        properties.value(QStringLiteral("Position")).toLongLong());
        // The first reading of a player creates its clock. keep() may change the position, so it
        // runs before the reading is appended.
        bus->clocks[name].keep(seen, bus->clock.elapsed());
        readings.append(seen);
    }
    // Players that left take their clocks with them.
    std::erase_if(bus->clocks, [&](const auto &entry) { return !names.contains(entry.first); });
    co_return readings;
}

// The shared path of open(), pause() and resume(). It returns on a plain reply and otherwise
// throws "closed" when there is no connection or nobody owns the app's name, and "failed" for any
// other error, a timeout included.
QCoro::Task<void> AppBus::_player(QString method, QVariantList arguments)
{
    if (!connected())
        throw PlatformFailure(QStringLiteral("closed"));
    QDBusMessage asking = QDBusMessage::createMethodCall(_bus->name, kPath, kPlayer, method);
    asking.setArguments(arguments);
    // Never started by the bus: a closed app stays closed.
    asking.setAutoStartService(false);
    auto sending = sent(_bus->connection, asking);
    const QDBusMessage reply = co_await std::move(sending);
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return;
    const QString error = reply.errorName();
    if (error == u"org.freedesktop.DBus.Error.ServiceUnknown" || error == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        throw PlatformFailure(QStringLiteral("closed"));
    throw PlatformFailure(QStringLiteral("failed"));
}

QCoro::Task<void> AppBus::open(QString uri)
{
    auto asking = _player(QStringLiteral("OpenUri"), {uri});
    co_await std::move(asking);
}

QCoro::Task<void> AppBus::pause()
{
    auto asking = _player(QStringLiteral("Pause"), {});
    co_await std::move(asking);
}

QCoro::Task<void> AppBus::resume()
{
    auto asking = _player(QStringLiteral("Play"), {});
    co_await std::move(asking);
}

QString AppBus::mediaIdOf(const QVariantMap &metadata)
{
    // \z matches only at the very end, where $ would also accept a trailing newline.
    static const QRegularExpression path(QStringLiteral("^/com/spotify/(track|ad|episode)/([A-Za-z0-9]+)\\z"));
    static const QRegularExpression link(
        QStringLiteral("^https://open\\.spotify\\.com/(track|episode)/([A-Za-z0-9]+)(?:[?#].*)?\\z"));
    // The track id is tried first, then the web link, whose query is dropped, and last a URL
    // already in "spotify:" form, kept as it is. "/com/spotify/track/4abc" becomes
    // "spotify:track:4abc"; with no match the id is empty.
    const QString trackId = textOf(metadata.value(QStringLiteral("mpris:trackid")));
    if (const auto m = path.match(trackId); m.hasMatch())
        return QStringLiteral("spotify:%1:%2").arg(m.captured(1), m.captured(2));
    const QString url = textOf(metadata.value(QStringLiteral("xesam:url")));
    if (const auto m = link.match(url); m.hasMatch())
        return QStringLiteral("spotify:%1:%2").arg(m.captured(1), m.captured(2));
    if (url.startsWith(QStringLiteral("spotify:")))
        return url;
    return {};
}

QVariantMap AppBus::readingOf(const QString &busName, const QString &status, const QVariantMap &metadata,
                              qint64 positionUs)
{
    // Takes off the suffix that tells several instances apart, so "player.instance42" reads as
    // "player".
    static const QRegularExpression instance(QStringLiteral("\\.instance[0-9]+\\z"));
    QString app = busName.startsWith(prefix) ? busName.mid(prefix.size()) : busName;
    app.remove(instance);
    // Lower-cased, so "Playing" matches below; a status other than playing or paused, an empty one
    // included, reads as stopped.
    const QString state = status.toLower();
    return {
        {QStringLiteral("app"), app},
        {QStringLiteral("state"), state == u"playing" || state == u"paused" ? state : QStringLiteral("stopped")},
        {QStringLiteral("id"), mediaIdOf(metadata)},
        {QStringLiteral("name"), textOf(metadata.value(QStringLiteral("xesam:title")))},
        {QStringLiteral("artist"), textOf(metadata.value(QStringLiteral("xesam:artist")))},
        {QStringLiteral("art"), textOf(metadata.value(QStringLiteral("mpris:artUrl")))},
        {QStringLiteral("length"), millisecondsOf(metadata.value(QStringLiteral("mpris:length")))},
        {QStringLiteral("position"), positionUs > 0 ? positionUs / 1000 : 0},
    };
}

} // namespace stelvane::voice
