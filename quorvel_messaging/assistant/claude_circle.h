#pragma once

// What a circle's "claude" plug-in settings say, which space messages ask
// Claude and which are Claude's answers, and the circle's Anthropic key as
// the answering device keeps it.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/message_text/mentions.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

struct ClaudeModel {
    QString blurb;
    QString id;
    QString name;
};

class ClaudeCircle {
public:
    // The first is the default.
    static const QList<ClaudeModel> &models();

    static bool on(const Circle &circle);
    static std::optional<QString> idOf(const Circle &circle);
    static std::optional<QString> hostOf(const Circle &circle);
    static std::optional<QString> deviceOf(const Circle &circle);
    static QString hostNameOf(const Circle &circle);
    static ClaudeModel modelOf(const Circle &circle);
    static std::optional<QString> boardOf(const Circle &circle);

    // Whether a space message asks Claude; id is the circle's Claude id when known.
    static bool asks(const HangoutMessage &message, const std::optional<QString> &id = std::nullopt);
    // The text with Claude's mentions and typed "@Claude" taken out.
    static QString question(const HangoutMessage &message, const std::optional<QString> &id);
    // Whether the message is an answer of the circle's Claude (circle: the
    // space's circle, none outside circles).
    static bool isAnswer(const HangoutMessage &message, const Circle *circle);

    // The space's circle (circle) when it has Claude set up, else none.
    static std::optional<Circle> answeringIn(const Circle *circle);
    // The "Claude" entry of a space composer's mention list: where the
    // circle answers and the user may ask (mayAsk), else none.
    static std::optional<MentionPerson> mentionIn(const Circle *circle, bool mayAsk);

private:
    static stelvane::Json _of(const Circle &circle);
};

// The circle keys kept on this device, read once per circle.
class ClaudeKeys {
public:
    using Read = std::function<QCoro::Task<std::optional<QString>>(QString name)>;
    explicit ClaudeKeys(Read read) : _read(std::move(read)) {}

    static QString nameOf(const QString &circleSeed) { return QStringLiteral("claude_key_") + circleSeed; }
    QCoro::Task<std::optional<QString>> keyFor(QString circleSeed);
    // A key given or forgotten on this device.
    void remember(const QString &circleSeed, std::optional<QString> key) { _cache[circleSeed] = std::move(key); }

private:
    Read _read;
    std::map<QString, std::optional<QString>> _cache;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
