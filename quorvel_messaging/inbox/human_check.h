#pragma once

// The human check: on a guarded network a first message from someone new
// waits out of sight while a small question goes back to the sender. A right
// answer lets the chat in; a wrong one gets one more try, then the chat stays
// held. Each network's record lives in the settings under "humancheck_<id>".

#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

class AppState;
class Inbox;
class InboxNetwork;

enum class HoldState { checking, asked, unsent, failed, passed, released, blocked };

struct HumanChallenge {
    QString kind = QStringLiteral("sum");
    QString q;
    QStringList a;

    // The text sent in the chat.
    QString message(bool again = false) const;
    // Whether a reply is one of the accepted answers (case, spaces and a
    // closing full stop aside).
    bool accepts(const QString &reply) const;
    // A small sum with its answer in digits and in words.
    static HumanChallenge sum(int left, int right);
    nlohmann::ordered_json toJson() const;
    static HumanChallenge fromJson(const nlohmann::ordered_json &o);
    bool operator==(const HumanChallenge &) const = default;
};

struct HoldRecord {
    HoldState state = HoldState::checking;
    QString name;
    std::optional<HumanChallenge> challenge;
    int tries = 0;
    qint64 heldAt = 0;
    qint64 judged = 0; // the newest reply already judged, ms
    qint64 tried = 0;  // when the question last went out, ms

    bool held() const;
    HoldRecord copyWith(HoldState s) const;
    nlohmann::ordered_json toJson() const;
    // None for a value that is not a record; throws for a field of the wrong kind.
    static std::optional<HoldRecord> fromJson(const nlohmann::ordered_json &o);
};

struct HeldItem {
    std::optional<InboxChat> chat;
    QString chatId;
    QPointer<InboxNetwork> network;
    HoldRecord record;
};

class HumanCheck : public stelvane::Notifier {
    Q_OBJECT
public:
    struct Deps {
        // The ids of the guarded networks, or none.
        std::function<std::optional<QSet<QString>>()> guarded;
        QPointer<AppState> settings;
        // Marks a chat's unread count as seen, so its held messages raise no alert.
        std::function<void(InboxNetwork *, const QString &chatId)> seen;
        // Whether a new group someone adds the user to is held as well.
        std::function<bool()> groupsToo;
    };

    explicit HumanCheck(Deps deps, QObject *parent = nullptr);
    ~HumanCheck() override;

    static QString keyOf(const QString &networkId) { return QStringLiteral("humancheck_") + networkId; }
    bool guards(const QString &networkId) const;
    // The chat ids held back on a network; empty when it is not guarded.
    QSet<QString> held(const QString &networkId) const;
    QList<HeldItem> heldChats(const Inbox &inbox) const;
    std::optional<HoldRecord> recordOf(const QString &networkId, const QString &chatId) const;
    void release(InboxNetwork *network, const QString &chatId);
    QCoro::Task<void> block(InboxNetwork *network, QString chatId);
    // Watches the inbox's networks: new chats are held and asked, replies judged.
    void watch(Inbox *inbox);

    static QString heldWords(const HoldRecord &record);

private:
    struct NetState {
        std::optional<qint64> since;
        QStringList known;
        QSet<QString> knownSet;
        QList<QString> order;
        QHash<QString, HoldRecord> chats;
    };
    struct HeldCache {
        int signature = -1;
        QSet<QString> ids;
    };
    NetState &state(const QString &networkId) const;
    void save(const QString &networkId);
    void changed(InboxNetwork *network);
    void put(const QString &networkId, const QString &chatId, const HoldRecord &record);
    void look(InboxNetwork *network);
    void lookAtDirty();
    bool shouldHold(InboxNetwork *network, const InboxChat &chat) const;
    void judge(InboxNetwork *network, const QString &chatId, const HoldRecord &record);
    QCoro::Task<void> ask(QPointer<InboxNetwork> network, QString chatId, bool again);

    Deps _deps;
    mutable QHash<QString, NetState> _states;
    mutable QHash<QString, HeldCache> _held;
    QSet<QString> _asking; // "<network>:<chat>" while a question goes out
    QSet<QString> _dirty;
    QPointer<Inbox> _inbox;
};

// How many chats the check holds across the inbox; 0 without a check.
int heldCount(const HumanCheck *check, const Inbox &inbox);

} // namespace quorvel
