#pragma once

// The desktop music app as its media player interface on the session bus
// shows it: whether it is there, what every player on the bus plays, and
// the app's play, pause and resume. Calls never block: every one goes out
// and is awaited. The bus's own types stay inside the .cpp.

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace stelvane::voice {

class AppBus {
public:
    // address: a bus address, "" for the user's session bus; app: the
    // player's name on the bus after "org.mpris.MediaPlayer2.".
    AppBus(QString address, QString app);
    ~AppBus();
    AppBus(const AppBus &) = delete;
    AppBus &operator=(const AppBus &) = delete;

    static inline const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");

    // Reaches the bus on first use; false when it can't be reached.
    bool connected();
    // The app's player is on the bus now; or could be started by the bus.
    QCoro::Task<bool> running();
    QCoro::Task<bool> installed();
    // One reading for every player on the bus.
    QCoro::Task<QVariantList> now();
    // Refusals throw PlatformFailure with a trouble code ("closed", "failed").
    QCoro::Task<void> open(QString uri);
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();

    // Called when the app's player leaves the bus.
    std::function<void()> onQuit;

    // A reading from one player's properties: "app" (the player's name
    // without its instance suffix), "state", "id", "name", "artist", "art",
    // "length" and "position" in milliseconds. metadata holds the player's
    // Metadata with the bus's containers already unpacked.
    static QVariantMap readingOf(const QString &busName, const QString &status, const QVariantMap &metadata,
                                 qint64 positionUs);
    // The app's media id from the player's track id or address: the app's
    // own "spotify:<kind>:<id>" where it can be read, else "".
    static QString mediaIdOf(const QVariantMap &metadata);

    struct Bus;

private:
    QCoro::Task<void> _player(QString method, QVariantList arguments);

    std::shared_ptr<Bus> _bus;
};

} // namespace stelvane::voice
