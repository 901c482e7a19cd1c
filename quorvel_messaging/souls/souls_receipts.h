#pragma once

#include "quorvel_messaging/souls/souls.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

class AppState;

enum class SoulsCardState { unknown, confirmed, refused };

// The confirmed souls receipts (kept in "souls_receipts", at most 400) and
// the look-ups that confirm or refuse a card.
class SoulsReceipts : public QObject {
    Q_OBJECT
public:
    using LookUp = std::function<QCoro::Task<std::optional<SoulsReceipt>>(QString id)>;

    // Without a look-up nothing can be confirmed: each try fails.
    explicit SoulsReceipts(LookUp lookUp = {}, QObject *parent = nullptr);
    // The look-up on the relay the network is on.
    static LookUp on(Net &net);

    void attach(AppState *store);
    SoulsCardState stateOf(const SoulsCard &card, const QString &from, const QString &to);
    QCoro::Task<bool> check(SoulsCard card, QString from, QString to);
    void keep(const SoulsReceipt &receipt);
    // Receipt id → line, oldest first.
    QList<std::pair<QString, QString>> stored();

Q_SIGNALS:
    void changed();

private:
    void _read();

    QPointer<AppState> _store;
    bool _read_ = false;
    QStringList _order;
    QHash<QString, QString> _lines;
    QSet<QString> _refused;
    QHash<QString, qint64> _failedAt;
    QSet<QString> _running;
    LookUp _lookUp;
};

} // namespace quorvel
