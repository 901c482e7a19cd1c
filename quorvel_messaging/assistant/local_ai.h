#pragma once

// On-device language features: summaries and suggested replies through the
// platform's local AI channel, the small local model the word filter's
// reviewer asks (not supported on this desktop), and the resumable download
// of one large file.

#include "quorvel_messaging/files/fetch_file.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

// The channel's report that no implementation answers it on this platform.
class LocalAiMissing : public std::runtime_error {
public:
    LocalAiMissing() : std::runtime_error("no implementation") {}
};

enum class QwenState { unsupported };

class Qwen : public QObject {
    Q_OBJECT
public:
    explicit Qwen(QObject *parent = nullptr);
    ~Qwen() override;

    QwenState state() const { return QwenState::unsupported; }
    bool looked() const { return _looked; }
    QCoro::Task<void> look();
    // Settings' "Download": on this desktop it only looks.
    QCoro::Task<void> download();
    // The review of one flagged message; none on this desktop. One at a time, in order.
    QCoro::Task<std::optional<QString>> answer(QString text);
    static QString reviewInstructions();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<QString>> ask(QString system, QString text, bool json = false);

    bool _looked = false;
    std::shared_ptr<stelvane::Pending<bool>> _queue;
};

struct LocalAiMessage {
    qint64 at = 0;
    bool mine = false;
    QString text;
    QString who;
};

struct LocalAiDeps {
    // Invokes a method of "quorvel/local_ai"; throws LocalAiMissing when
    // nothing implements it, anything else for other failures.
    std::function<QCoro::Task<QVariant>(QString method, QVariantMap arguments)> channel = {};
    Qwen *qwen = nullptr;
    // On a phone, the phone's own model answers through the phone link.
    std::function<bool()> onPhone = {};
    std::function<QCoro::Task<QString>()> phoneStatus = {};
    std::function<QCoro::Task<std::optional<QString>>(QString text)> phoneSummarize = {};
    std::function<QCoro::Task<QStringList>(QVariantList messages)> phoneReplies = {};
};

class LocalAi {
public:
    explicit LocalAi(LocalAiDeps deps);
    ~LocalAi();

    QCoro::Task<QString> status();
    QCoro::Task<std::optional<QString>> summarize(QString text, bool message = false);
    QCoro::Task<std::optional<QStringList>> replies(QList<LocalAiMessage> messages);

    // Whether the channel answered (true), reported no implementation (false), or neither yet.
    std::optional<bool> available() const { return _available; }
    static constexpr int mostKept = 200;

private:
    QCoro::Task<std::optional<QVariant>> call(QString method, QVariantMap arguments);

    template <typename T>
    struct Kept {
        std::map<QString, std::shared_ptr<stelvane::Pending<T>>> byKey;
        std::deque<QString> order;
    };

    LocalAiDeps _d;
    std::optional<bool> _available;
    Kept<std::optional<QString>> _summaries;
    Kept<std::optional<QStringList>> _replies;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
