#pragma once

// The web sign-in cookies the account keeps, sealed on the relay, per outside
// network. This device only reads them: it neither keeps nor shares cookies
// taken here.

#include <QMap>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

class Me;

struct CurlEntry {
    qint64 at = 0; // ms since the epoch; 0 when the record has none
    QMap<QString, QString> cookies;
};

class CurlSync {
public:
    using Record = nlohmann::ordered_json;
    // Reads the account's kept record (Me::curlKept); none when there is no
    // account or the record can't be opened.
    using Reader = std::function<QCoro::Task<std::optional<Record>>()>;

    explicit CurlSync(Reader reader);
    // Reads through the profile service.
    static CurlSync of(Me *me);

    // The kept entry of one network ("gmessages", ...), or none. Never fails.
    QCoro::Task<std::optional<CurlEntry>> entryOf(QString network) const;
    static std::optional<CurlEntry> entryIn(const Record &record, const QString &network);
    // What an account helper calls when it signs out (its service id). This
    // device keeps no cookies of its own, so there is nothing to drop.
    static std::function<void(const QString &service)> signOutHook() {
        return [](const QString &) {};
    }

private:
    Reader _reader;
};

} // namespace quorvel
