#pragma once

// The phone link's conversations for one conversation list: loaded page by
// page (40 first, then 250 each) so the first screenful shows fast, kept up
// to date by cheap catch-ups when single threads change, patched locally by
// the screen. A newer load supersedes an older one at every wait.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Sms;

class ConversationFeed : public QObject {
    Q_OBJECT
public:
    struct Sizes {
        static constexpr int firstPage = 40;
        static constexpr int page = 250;
        static constexpr qint64 slowMs = 350;
        static constexpr qint64 threadDelayMs = 60;
        static constexpr qint64 changeDelayMs = 250;
        static constexpr qint64 latestMs = 1000;
        static constexpr int mostWaiting = 12; // above it a catch-up is a full load
    };
    using OnPage = std::function<void(const QList<QVariantMap> &)>;
    using Patch = std::function<QVariantMap(const QVariantMap &)>;

    ConversationFeed(Sms &phone, bool archived, OnPage onPage, QObject *parent = nullptr);
    ~ConversationFeed() override;

    // A full load; may be called again at any time (the newer wins).
    QCoro::Task<void> load();
    // -1: everything (as changed()); else a catch-up of the thread after 60 ms.
    void refresh(qint64 thread);
    void changed(qint64 thread = -1);
    void patchAll(const QSet<qint64> &threads, const Patch &patch);
    void patch(qint64 thread, const Patch &patch) { patchAll({thread}, patch); }
    void remove(const QSet<qint64> &threads);
    std::optional<QDateTime> floor() const { return _more ? _floor : std::nullopt; }
    void dispose();

    bool archived() const { return _archived; }
    // Newest first; none until the first page arrives.
    const std::optional<QList<QVariantMap>> &conversations() const { return _conversations; }
    const std::optional<QString> &error() const { return _error; }
    bool slow() const { return _slow; }
    bool more() const { return _more; }
    int generation() const { return _generation; }
    bool loading() const { return _loading; }
    bool disposed() const { return _disposed; }

    static qint64 threadOf(const QVariantMap &c);

Q_SIGNALS:
    void updated();

private:
    void say();
    void later(qint64 delayMs);
    void unwait();
    QCoro::Task<void> catchUp();
    void slowTimer();
    stelvane::Timer *timer(QPointer<stelvane::Timer> &slot, qint64 ms, void (ConversationFeed::*fire)());
    void stopTimer(QPointer<stelvane::Timer> &slot);
    void runCatchUp();

    Sms *_phone;
    const bool _archived;
    OnPage _onPage;
    std::optional<QList<QVariantMap>> _conversations;
    std::optional<QString> _error;
    bool _slow = false;
    bool _more = false;
    std::optional<QDateTime> _floor;
    int _generation = 0;
    bool _disposed = false;
    int _loadNumber = 0;
    bool _loading = false;
    bool _changedAll = false;
    QSet<qint64> _waiting;
    QPointer<stelvane::Timer> _slowTimer;
    QPointer<stelvane::Timer> _catchUpTimer;
    QPointer<stelvane::Timer> _deadline;
};

} // namespace quorvel
