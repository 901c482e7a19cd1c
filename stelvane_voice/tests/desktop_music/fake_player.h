#pragma once

// A small media player that tests put on a bus under any name.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

namespace desktop_music_testing {

// What a player on the bus shows, and the presses it was given.
class FakePlayer : public QObject {
    Q_OBJECT
public:
    QVariantMap metadata;
    QString status = QStringLiteral("Stopped");
    qlonglong positionUs = 0;
    QStringList pressed;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(qlonglong Position READ position)
public:
    explicit PlayerAdaptor(FakePlayer *player) : QDBusAbstractAdaptor(player), _player(player) {}
    QVariantMap metadata() const { return _player->metadata; }
    QString playbackStatus() const { return _player->status; }
    qlonglong position() const { return _player->positionUs; }

public Q_SLOTS:
    // Presses are logged in order and change nothing else: status stays as the test set it.
    void OpenUri(const QString &uri) { _player->pressed << QStringLiteral("OpenUri ") + uri; }
    void Pause() { _player->pressed << QStringLiteral("Pause"); }
    void Play() { _player->pressed << QStringLiteral("Play"); }

private:
    FakePlayer *_player;
};

// A player on its own connection to the bus, under one name.
class PlayerOnBus {
public:
    PlayerOnBus(const QString &address, const QString &name)
        : _connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-player-") + name)), _name(name)
    {
        // The adaptor belongs to the player as its QObject child. The name is claimed last, so
        // whoever sees it finds the object in place.
        new PlayerAdaptor(&player);
        _connection.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player);
        registered = _connection.registerService(name);
    }
    ~PlayerOnBus() { leave(); }
    // May be called twice: the first call leaves an unconnected handle, so the destructor's call
    // returns early.
    void leave()
    {
        if (!_connection.isConnected())
            return;
        _connection.unregisterService(_name);
        _connection.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-player-") + _name);
        _connection = QDBusConnection(QString());
    }

    FakePlayer player;
    bool registered = false;

private:
    QDBusConnection _connection;
    QString _name;
};

} // namespace desktop_music_testing
