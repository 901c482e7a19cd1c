#pragma once

// Share links: some files of a space opened in any web browser. The relay
// keeps each link's blobs and sealed manifest; the key travels only in the
// link and in this install's vault.

#include "quorvel_messaging/files/files_api.h"
#include "quorvel_messaging/files/space_file.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

enum class DealLife { day, week, month, never };

namespace deal_link {
QUrl dealBase(const QUrl &filesBase);
QString dealHost(const QUrl &shareBase);
QString dealUrl(const QString &id, const QByteArray &key, const QString &hint);
QString dealSeal(const QByteArray &key, const QByteArray &bytes);
std::optional<QByteArray> dealOpen(const QByteArray &key, const QString &text, bool view = false);
// Milliseconds a life lasts; 0 for never.
qint64 lifeMs(DealLife life);
} // namespace deal_link

struct DealFileLine {
    QString name;
    qint64 size = 0;
    bool operator==(const DealFileLine &) const = default;
};

struct DealManifest {
    QString title;
    QString from;
    bool watermark = false;
    bool downloads = true;
    std::vector<SpaceFile> files;

    stelvane::Json toJson() const;
    struct Read {
        QString title;
        std::vector<DealFileLine> files;
        bool watermark = false;
        bool downloads = false;
    };
    static std::optional<Read> read(const stelvane::Json &value);
};

struct DealLink {
    QString id;
    QByteArray key;
    QString hint;
    QDateTime created;
    std::optional<QDateTime> expires;
    bool watermark = false;
    bool downloads = false;
    qint64 views = 0;
    QString title;
    std::vector<DealFileLine> files;
    std::optional<QString> gone;

    QString url() const { return deal_link::dealUrl(id, key, hint); }
};

struct DealView {
    QDateTime at;
    QString name;
    QString email;
    std::optional<qint64> file;
    QString browser;

    QString who() const;
    static std::optional<DealView> open(const QByteArray &key, const stelvane::Json &item);
    static QString _browser(const QString &userAgent);
};

// Where this install keeps its secrets. A read gives none when nothing is
// kept and throws when the store can't be read.
class DealVault {
public:
    virtual ~DealVault() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString text) = 0;
};

class DealRooms : public QObject {
    Q_OBJECT
public:
    explicit DealRooms(DealVault *vault, std::shared_ptr<FilesHttp> http = nullptr, QObject *parent = nullptr);

    QCoro::Task<DealLink> make(QUrl filesBase, DealLife life, DealManifest manifest, std::shared_ptr<NetSigner> signer,
                               QString room, QString token);
    QCoro::Task<std::vector<DealLink>> refresh(QUrl filesBase, std::shared_ptr<NetSigner> signer);
    QCoro::Task<std::vector<DealView>> views(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer);
    QCoro::Task<void> change(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer,
                             std::optional<DealLife> life = std::nullopt, std::optional<bool> on = std::nullopt);
    QCoro::Task<void> remove(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer);

    const std::optional<std::vector<DealLink>> &links() const { return _links; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<stelvane::Json> _call(QUrl shareBase, std::shared_ptr<NetSigner> signer, QByteArray method, QString own,
                                      std::optional<stelvane::Json> json, std::optional<QString> token);
    // False when the vault could not be read; nothing is kept then, so a
    // later write cannot replace keys it never saw.
    QCoro::Task<bool> _loadKeys();
    QCoro::Task<void> _keep();
    FilesHttp &_client();

    DealVault *_vault;
    std::shared_ptr<FilesHttp> _http;
    std::optional<std::map<QString, QString>> _keys;
    std::optional<std::vector<DealLink>> _links;
};

} // namespace quorvel
