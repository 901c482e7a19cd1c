#pragma once

// The voice changer: voice messages sent in another voice by ElevenLabs
// speech-to-speech with the user's own key, straight from this device, and
// the choices of the live changer in calls. The choices live in
// "voicechanger/elevenlabs.json" under the desktop data folder; the key
// only in the secret store ("elevenlabs_key"), never in that file.

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::web {
struct HttpClientOptions;
}

namespace quorvel {

enum class CallVoiceWay { device, elevenlabs };

struct VoiceEffect {
    QString name, label, about;
    static const std::vector<VoiceEffect> &all();
    static std::optional<VoiceEffect> named(const QString &name);
    bool operator==(const VoiceEffect &o) const { return name == o.name; }
};

struct ChangerVoice {
    QString id, name, about;
    std::optional<QString> sample;

    bool operator==(const ChangerVoice &o) const { return id == o.id && name == o.name; }
    stelvane::Json toJson() const;
    static std::optional<ChangerVoice> fromJson(const stelvane::Json &value);
    // One voice of ElevenLabs' voices answer.
    static std::optional<ChangerVoice> fromApi(const stelvane::Json &value);
};

// One sentence for the user.
class VoiceChangerProblem : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

struct VoiceChangerSetup {
    // The desktop data folder; the settings go to its "voicechanger".
    QString folder;
    // The API's base address (a setting).
    QUrl base = QUrl(QStringLiteral("https://api.elevenlabs.io"));
    // The secret store: read (none when nothing is kept) and keep ("" removes).
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead;
    std::function<QCoro::Task<void>(QString name, QString value)> secretKeep;
    // Whether the voice changer plug-in is on; off until told.
    std::function<bool()> pluginOn;
};

class VoiceChanger : public QObject {
    Q_OBJECT
public:
    explicit VoiceChanger(VoiceChangerSetup setup, QObject *parent = nullptr);

    bool hasKey();
    QString keyEnd();
    std::optional<ChangerVoice> voice();
    std::vector<ChangerVoice> voices();
    bool clean();
    bool paused();
    bool live();
    CallVoiceWay way();
    VoiceEffect effect();
    bool ready();
    bool callReady();
    bool liveActive();
    bool active();
    std::optional<QString> note();
    bool busy() const { return _busy; }

    void setPaused(bool on);
    void setLive(bool on);
    void setWay(CallVoiceWay way);
    void setEffect(const VoiceEffect &effect);
    void setClean(bool on);
    void choose(const ChangerVoice &voice);

    QCoro::Task<std::optional<QString>> setKey(QString key);
    QCoro::Task<std::optional<QString>> refresh();
    QCoro::Task<void> forget();
    QCoro::Task<QString> convert(QString path);
    // The file to send: the recording itself when not active, else the
    // changed file. A failed change keeps the recording and throws.
    QCoro::Task<QString> forSending(QString path);
    QCoro::Task<QByteArray> convertPhrase(QByteArray wav);

    QString settingsFile() const;
    static QString why(int status, const QString &body);
    static QString sentFileName(const QString &path);
    static QString changedPath(const QString &path);
    static QByteArray multipart(const QByteArray &boundary, bool clean, const QString &fileName, const QString &type,
                                const QByteArray &audio);

    // How a page of voices is asked for: 15 s to connect, 30 s for the answer.
    static stelvane::web::HttpClientOptions voicesOptions();

    static constexpr qint64 mostBytes = 20971520;

Q_SIGNALS:
    void changed();

private:
    void _load();
    void _save();
    QCoro::Task<void> _keyIn();
    QCoro::Task<std::vector<ChangerVoice>> _list(QString key);
    QCoro::Task<QByteArray> _post(QString voiceId, QString format, QByteArray body, QByteArray boundary,
                                  qint64 waitMs, qint64 most, QString tooMuch);
    void _setBusy(bool on);

    VoiceChangerSetup _setup;
    QString _key;
    std::optional<ChangerVoice> _voice;
    std::vector<ChangerVoice> _voices;
    bool _clean = true, _paused = false, _live = false;
    CallVoiceWay _way = CallVoiceWay::device;
    QString _effect = QStringLiteral("deeper");
    bool _loaded = false;
    bool _busy = false;
    bool _keyAsked = false;
    // Settled once the secret store's answer is in; later askers wait on it.
    std::shared_ptr<stelvane::Pending<bool>> _keyKnown = std::make_shared<stelvane::Pending<bool>>();
    std::optional<QString> _fileKey;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace quorvel
