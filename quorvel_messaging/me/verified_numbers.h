#pragma once

// Who has verified a phone number with the relay: asked in batches for the
// people on screen and remembered for half an hour.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

class Me;

class VerifiedNumbers : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 1'800'000;
    static constexpr qint64 kPauseMs = 30'000;
    static constexpr int kBatch = 64;

    using Asker = std::function<QCoro::Task<std::pair<QSet<QString>, QSet<QString>>>(QStringList, QStringList)>;

    explicit VerifiedNumbers(Asker asker, Me *me = nullptr, QObject *parent = nullptr);

    std::optional<bool> of(const QString &id, const QString &username = {});
    bool mine() const;
    int asks() const { return _asks; }

Q_SIGNALS:
    void changed();

private:
    struct Seen {
        qint64 at = 0;
        bool yes = false;
    };
    std::optional<bool> _fresh(const QString &key) const;
    void _want(const QStringList &ids, const QStringList &names);
    QCoro::Task<void> _askNow();

    Asker _asker;
    Me *_me = nullptr;
    QHash<QString, Seen> _seen;
    QStringList _ids;
    QStringList _names;
    bool _asking = false;
    std::optional<qint64> _failedAt;
    int _asks = 0;
};

} // namespace quorvel
