#pragma once

// The circle answerer: on the device a circle's Claude key was given on,
// questions to @Claude in the circle's spaces are checked (permission,
// rate), asked of the Messages API with the space's recent history and the
// circle's Notion tools, and answered in the question's thread.

#include "quorvel_messaging/assistant/claude_circle.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace stelvane::crypto {
class NetKeys;
}

namespace quorvel {

class ClaudeNotionTools;
class Notion;
struct ClaudeFixRequest;

// A set-up that did not go through: one sentence for the person.
class ClaudeError : public std::runtime_error {
public:
    explicit ClaudeError(const QString &words) : std::runtime_error(words.toStdString()), _words(words) {}
    const QString &words() const { return _words; }

private:
    QString _words;
};

struct ClaudeHostAnswer {
    QString body;
    int status = 0;
};

// What the answerer needs of a space's room: the user's own, or Claude's.
struct ClaudeRoom {
    VoiceChannel channel;
    std::function<std::vector<HangoutMessage>()> messages;
    std::function<bool(const HangoutRoom::Post &post)> send;

    static ClaudeRoom of(HangoutRoom *room);
};

// Claude's own identity on this device, kept in the secrets.
class ClaudeVoice {
public:
    using Read = std::function<QCoro::Task<std::optional<QString>>(QString name)>;
    using Keep = std::function<QCoro::Task<void>(QString name, QString value)>;
    using RoomFor = std::function<QCoro::Task<std::optional<ClaudeRoom>>(VoiceChannel space, std::shared_ptr<stelvane::crypto::NetKeys> keys)>;

    ClaudeVoice(Read read, Keep keep, RoomFor roomFor = {});

    QCoro::Task<std::shared_ptr<stelvane::crypto::NetKeys>> keys();
    QCoro::Task<QString> id();
    // Claude's room for a space, or none (then answers go through the user's room).
    QCoro::Task<std::optional<ClaudeRoom>> roomFor(VoiceChannel space);

private:
    Read _read;
    Keep _keep;
    RoomFor _roomFor;
    std::shared_ptr<stelvane::crypto::NetKeys> _keys;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

struct ClaudeHostDeps {
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead = {};
    std::function<QCoro::Task<void>(QString name, QString value)> secretKeep = {};
    // This account's id, or none before the account is made.
    std::function<std::optional<QString>()> ownId = {};
    std::function<std::optional<Circle>(const VoiceChannel &space)> circleOf = {};
    std::function<std::optional<Circle>(const QString &seed)> bySeed = {};
    std::function<QCoro::Task<bool>(Circle circle, QString plugin, bool on, stelvane::Json choices)> setPlugin = {};
    // The circle's Notion reader, or none.
    std::function<std::shared_ptr<Notion>(const Circle &circle)> notionFor = {};
    // The code fixer's take: true when it took the question.
    std::function<QCoro::Task<bool>(ClaudeFixRequest request, QString ownId, std::function<QCoro::Task<void>(QString)> reply)> fixerTake = {};
    // Claude's room for a space over its own relay carrier; none: the user's room.
    ClaudeVoice::RoomFor claudeRoom = {};
    // Closes Claude's rooms and its relay connection on this device.
    std::function<QCoro::Task<void>()> stopVoice = {};
    // Whether this account may change the circle (its plug-ins).
    std::function<bool(const Circle &circle)> mayChange = {};
    // The user's shown name, for the answering device's label.
    std::function<QString()> shownName = {};
    // The Messages API's address; plain http only to loopback.
    QString host = QStringLiteral("https://api.anthropic.com");
    QString consoleUrl = QStringLiteral("https://console.anthropic.com");
    std::function<QCoro::Task<ClaudeHostAnswer>(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers,
                                                std::optional<QString> body)>
        send = {};
};

class ClaudeHost : public QObject {
    Q_OBJECT
public:
    explicit ClaudeHost(ClaudeHostDeps deps, QObject *parent = nullptr);
    ~ClaudeHost() override;

    // A batch newly stored in the user's room of a space; returns at once.
    void heard(ClaudeRoom room, std::vector<HangoutMessage> messages);
    QCoro::Task<void> say(ClaudeRoom room, Circle circle, HangoutMessage question, QString text);
    QCoro::Task<QString> ask(ClaudeRoom room, Circle circle, HangoutMessage question, QString key);

    static QStringList pieces(const QString &text);
    static QStringList historyFor(const std::vector<HangoutMessage> &messages, const HangoutMessage &question, const Circle *circle);
    static QString systemFor(const QString &circleName, const QString &spaceName, const QString &guide);
    static QMap<QByteArray, QByteArray> headersFor(const QString &key, const QString &model);

    // Setting a circle up and changing it (only this account's devices answer).
    static bool looksLikeKey(const QString &text);
    // The last 4 characters of a key or token longer than 4, else the whole text.
    static QString endOf(const QString &text);
    static QString deviceLabel(const QString &shownName);
    QCoro::Task<void> check(QString key);
    QCoro::Task<void> setUp(Circle circle, QString key);
    QCoro::Task<bool> setModel(Circle circle, QString model);
    QCoro::Task<bool> setBoard(Circle circle, QString text);
    QCoro::Task<bool> stop(Circle circle);
    QCoro::Task<void> forget(QString circleSeed);

    QCoro::Task<bool> isAnswerer(Circle circle);
    QCoro::Task<QString> deviceId();
    QCoro::Task<std::optional<QString>> keyFor(QString circleSeed);
    ClaudeKeys &keys() { return _keys; }
    ClaudeVoice &speaker() { return _voice; }

    // Whether the asker may ask now; counts the question when so.
    bool mayAsk(const QString &asker);

    static QCoro::Task<ClaudeHostAnswer> http(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers,
                                              std::optional<QString> body);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _answer(ClaudeRoom room, Circle circle, HangoutMessage question);
    std::unique_ptr<ClaudeNotionTools> _notionTools(const Circle &circle, const HangoutMessage &question) const;

    ClaudeHostDeps _d;
    ClaudeKeys _keys;
    ClaudeVoice _voice;
    QSet<QString> _answered;
    std::map<QString, std::vector<qint64>> _asks;
    std::optional<QString> _device;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
