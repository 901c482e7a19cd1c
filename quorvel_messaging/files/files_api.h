#pragma once

// The client of a relay's files service for one files room: every request
// it makes, the signed-request scheme, and the records the service reports.

#include "quorvel_messaging/files/files_error.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::web {
class WireStream;
}

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

using stelvane::crypto::NetSigner;

// One unfinished upload the service holds.
struct FilesPart {
    QString id;
    QString by;
    qint64 size = 0; // sealed size announced
    qint64 have = 0;
    qint64 at = 0;

    QDateTime when() const { return QDateTime::fromMSecsSinceEpoch(at); }
    static std::optional<FilesPart> from(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool operator==(const FilesPart &) const = default;
};

// What the service says about a space.
struct FilesInfo {
    qint64 seq = 0;
    qint64 used = 0;
    qint64 quota = 0;   // 0: no limit
    qint64 maxFile = 0; // 0: no limit
    qint64 files = 0;
    QString owner;
    qint64 rv = 0;
    bool cas = false;
    std::vector<FilesPart> parts;

    static FilesInfo from(const stelvane::Json &value);
    stelvane::Json toJson() const;
    bool operator==(const FilesInfo &) const = default;
};

struct FilesAnswer {
    int status = 0;
    stelvane::web::HttpHeaders headers;
    QByteArray body;
};

// The HTTP under the files client. Failures of the transport come out as a
// FilesError with status 0.
class FilesHttp {
public:
    // The answer's status and the body bytes come so far; false stops
    // reading, and the answer so far is given.
    using BodyTold = std::function<bool(int status, qint64 bodyBytes)>;

    virtual ~FilesHttp() = default;
    virtual QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                          std::optional<QByteArray> body) = 0;
    // As send, telling the body as it comes. Unless overridden, the body is
    // told once, whole.
    virtual QCoro::Task<FilesAnswer> sendTold(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                              std::optional<QByteArray> body, BodyTold told);
    // Running requests finish; no new one is taken.
    virtual void close() = 0;
};

// Each request on a connection of its own: connecting may take 15 s, an
// answer may hold the largest run of sealed pieces.
class IoFilesHttp : public FilesHttp {
public:
    static constexpr qint64 connectMs = 15000;
    // Opens the connection of one request; straight to the address when
    // none is given.
    using Dial = std::function<QCoro::Task<stelvane::web::WireStream *>(QUrl address)>;
    explicit IoFilesHttp(Dial dial = {}) : _dial(std::move(dial)) {}
    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override;
    QCoro::Task<FilesAnswer> sendTold(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                      std::optional<QByteArray> body, BodyTold told) override;
    void close() override { _closed = true; }

private:
    Dial _dial;
    bool _closed = false;
};

namespace files_http_io {
std::shared_ptr<FilesHttp> defaultFilesHttp();
// The transport failure's sentence for the user.
FilesError offline(const QString &reason, bool timedOut = false);
} // namespace files_http_io

class FilesApi {
public:
    FilesApi(QUrl base, QString room, QString token, std::shared_ptr<NetSigner> signer,
             std::shared_ptr<FilesHttp> client);

    // The files service of a relay address: ws(s)://host/x/hub -> http(s)://host/x/files.
    static QUrl baseFor(const QString &relayAddress);
    // Lower-case hex SHA-256; 262,144 bytes and more on a worker thread.
    static QCoro::Task<QString> bodySha(QByteArray bytes);
    static constexpr qint64 asideFrom = 262144;

    const QUrl &base() const { return _base; }
    const QString &room() const { return _room; }
    const std::shared_ptr<NetSigner> &signer() const { return _signer; }

    QCoro::Task<FilesInfo> info();
    QCoro::Task<FilesInfo> ensure(std::optional<QString> circle, QString ownerKey,
                                 std::optional<stelvane::Json> rv = std::nullopt);
    struct LogPage {
        bool more = false;
        std::vector<stelvane::Json> ops;
        qint64 seq = 0;
    };
    QCoro::Task<LogPage> log(qint64 after);
    QCoro::Task<qint64> append(QByteArray sealedOp, qint64 after);
    QCoro::Task<QString> newBlob(qint64 size);
    // The body's digest may come with it, worked out while an earlier piece went.
    QCoro::Task<qint64> put(QString id, qint64 offset, QByteArray bytes, std::optional<QString> bodyHash = {});
    struct BlobState {
        bool done = false;
        qint64 have = 0;
        qint64 size = 0;
    };
    QCoro::Task<BlobState> state(QString id);
    QCoro::Task<stelvane::Json> done(QString id);
    // Bytes from..to (inclusive), the whole answer.
    QCoro::Task<QByteArray> read(QString id, qint64 from, qint64 to);
    // Told how many bytes of the range came so far as they come; false
    // stops reading, and what came is the answer.
    using RangeTold = std::function<bool(qint64 gathered)>;
    QCoro::Task<QByteArray> read(QString id, qint64 from, qint64 to, RangeTold told);
    QCoro::Task<stelvane::Json> deleteBlob(QString id, std::optional<stelvane::Json> roster = std::nullopt);
    void closeIdle();

    // The request's path with its query: <base path>/<room><own>.
    QByteArray pathOf(const QString &own) const;
    // An answer as a map, or the FilesError it stands for.
    static stelvane::Json answerJson(const FilesAnswer &answer);

private:
    struct Signed {
        bool sign = false;
        bool bodyTold = false;
        std::optional<QString> bodyHash = {}; // worked out already, or none
    };
    QCoro::Task<FilesAnswer> request(QByteArray method, QString own, std::optional<QByteArray> body, Signed how,
                                     stelvane::web::HttpHeaders extra = {}, FilesHttp::BodyTold told = {});
    QCoro::Task<stelvane::Json> call(QByteArray method, QString own, std::optional<QByteArray> body, bool sign);

    QUrl _base;
    QString _room;
    QString _token;
    std::shared_ptr<NetSigner> _signer;
    std::shared_ptr<FilesHttp> _client;
};

} // namespace quorvel
