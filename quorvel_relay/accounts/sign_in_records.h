#pragma once

#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/store/linked_map.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace stelvane { class Timer; }

namespace quorvel::relay {

// The host names the relay answers to, and the record of accounts that have
// signed in the newer way here (hub-v2.json). An old-way sign-in of a
// recorded account is refused; a repeat within the hour is held back.
class SignInRecords : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostRecords = 2000;
    static constexpr int kPerPlaceHour = 30;
    static constexpr int kPerHour = 200;
    static constexpr int kMostPlaces = 100000;
    static constexpr int kMostRefusals = 50000;
    static constexpr int kMostHeld = 1000;
    static constexpr qint64 kHourMs = 3600000;
    static constexpr qint64 kHoldMs = 120000;
    static constexpr qint64 kSaveDelayMs = 2000;

    enum class OldWay {
        allowed,      // not recorded (or the relay has no names): verify the old way as usual
        badSignature, // recorded, but the signature does not verify: a plain bad hello
        refuseNow,    // refuse at once with refusalText()
        holdBack,     // refuse after kHoldMs (holdBack)
    };

    SignInRecords(const QStringList &names, std::optional<QString> folder, QObject *parent = nullptr);
    ~SignInRecords() override;

    static QString refusalText();

    const QSet<QString> &names() const { return _names; }
    bool answersTo(const QString &host) const { return _names.contains(host.toLower()); }
    // Names found while the relay runs (already in hub-name form).
    void addNames(const QSet<QString> &names) { _names.unite(names); }

    bool signsV2(const QString &account) const { return _accounts.contains(account); }
    // After a newer-way sign-in verified.
    void sawV2(const QString &account, const QString &place);
    bool mayPinFrom(const QString &place);

    // What to do with an old-way sign-in; signatureOk: its signature verified.
    // A refusal is only held back for a sign-in that verified, so a bare
    // public key cannot hold a slot.
    OldWay oldWay(const QString &account, bool signatureOk);
    bool holdRefusal(const QString &account);
    // Runs send after kHoldMs (unless stopped first); false when kMostHeld are waiting.
    bool holdBack(std::function<void()> send);
    int heldBack() const { return int(_held.size()); }

    void load();
    void save();
    // At stop: pending refusals are dropped unsent, records flushed at once.
    void stop();
    int count() const { return int(_accounts.size()); }
    QStringList accounts() const;
    KeptLog *log() const { return _log.get(); }

private:
    struct Window { qint64 from = 0; int n = 0; };
    void evict();
    KeptMap all() const;
    void dropTimer(stelvane::Timer *timer);

    QSet<QString> _names;
    store::LinkedMap<bool> _accounts;
    store::LinkedMap<Window> _pinsByPlace;
    Window _pinWindow;
    std::unique_ptr<KeptLog> _log;
    stelvane::Timer *_saveTimer = nullptr;
    store::LinkedMap<qint64> _lastRefusal;
    std::set<stelvane::Timer *> _held;
};

} // namespace quorvel::relay
