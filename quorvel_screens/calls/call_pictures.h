#pragma once

// Which one of a call's live videos a picture outside the call page shows
// (the floating picture, the picture-in-picture frame), and whether a call
// has any picture at all. One per client, in the call scope.

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/rtc/levels.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::voice {
class LevelsValue;
class RtcMedia;
}

namespace quorvel {

class Voice;
class VoiceSession;

// Runs a notification on the next turn of the event loop, after the build.
void afterBuild(QObject *context, std::function<void()> fn);

class CallPictures : public QObject {
    Q_OBJECT
public:
    // One video that can be shown.
    struct Picture {
        QString id; // "me" for the user's own
        QString name;
        stelvane::voice::gst::StreamRef stream;
        bool isScreen = false;
        bool isMe = false;
        bool muted = false;
        QString icon; // "mic-off", "lock" or "volume-x"

        QString key() const { return (isScreen ? QStringLiteral("screen:") : QStringLiteral("camera:")) + id; }
        bool sameAs(const std::optional<Picture> &other) const;
        QString text() const { return QStringLiteral("CallPicture(") + key() + u')'; }
    };
    using Order = QHash<QString, int>;

    explicit CallPictures(QPointer<Voice> voice, QObject *parent = nullptr);
    ~CallPictures() override;

    // The call's pictures now; the media may be none.
    static std::vector<Picture> of(const Voice *voice, const VoiceSession &call, const stelvane::voice::RtcMedia *media);
    // The same from the media's own screen and camera and the remote pictures.
    static std::vector<Picture> of(const Voice *voice, const VoiceSession &call, const stelvane::voice::gst::StreamRef &ownScreen,
                                   const stelvane::voice::gst::StreamRef &ownCamera,
                                   const QMap<QString, stelvane::voice::gst::StreamRef> *remote);
    // Whether the call has a picture to show.
    bool anyIn(const VoiceSession &call) const;
    // While followed, the picture picked last; else a fresh pick.
    std::optional<Picture> current() const;

    // Listeners wire the instance to the call; the last one leaving unwires
    // it. A listener that is destroyed leaves by itself.
    void addListener(QObject *listener);
    void removeListener(QObject *listener);
    bool wired() const { return _wired; }

    // For tests and the tally of what was handed out.
    const Order &order() const { return _order; }
    int counter() const { return _counter; }
    const std::optional<QString> &talker() const { return _talker; }

    // Drops the keys that are gone and numbers the new ones after counter;
    // gives the new counter.
    static int number(Order &order, int counter, const std::vector<Picture> &pictures);
    // The loudest picture above 0.04 that is not the user's, a screen or
    // muted; the earlier of two equal.
    static std::optional<QString> loudest(const std::vector<Picture> &pictures, const stelvane::voice::LevelMap &levels);

    // Runs whenever the call, its members or media change; public so that
    // an owner that knows of a change may ask.
    void read();

Q_SIGNALS:
    void changed();

private:
    void heard();
    void set(std::optional<Picture> picture);
    void rewire();
    void unwire();
    std::optional<Picture> pick() const;
    bool openFloor() const;

    QPointer<Voice> _voice;
    std::optional<Picture> _current;
    std::vector<Picture> _pictures;
    Order _order;
    int _counter = 0;
    std::optional<QString> _talker;
    bool _wired = false;
    QSet<QObject *> _listeners;
    QPointer<VoiceSession> _call;
    QPointer<stelvane::voice::RtcMedia> _media;
    QPointer<stelvane::voice::LevelsValue> _levels;
    QList<QMetaObject::Connection> _follows;
    QMetaObject::Connection _voiceWatch, _callWatch;
};

// The newest screen of someone else, else the talker's camera, else the
// newest of someone else's pictures, else the user's own; screensOnly on the
// open floor.
std::optional<CallPictures::Picture> pickPicture(const std::vector<CallPictures::Picture> &pictures, bool screensOnly,
                                                 const CallPictures::Order &order = {},
                                                 const std::optional<QString> &talker = std::nullopt);

} // namespace quorvel
