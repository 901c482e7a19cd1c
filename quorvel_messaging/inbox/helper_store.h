#pragma once

// The helper programs of the outside services: one lying beside the running
// program is used as it is; otherwise the one version this build pins for
// the platform is downloaded, checked by size and SHA-256, and kept under
// root/<service>/<sha256>/<file>. Downloads resume from their ".part" file.

#include "stelvane_base/notifier.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct HelperPin {
    QString file;
    QString revision; // 12 hex digits of the helper's source
    QString sha256;   // 64 lower-case hex digits; empty: no release pinned
    qint64 size = 0;
};

class HelperStore : public stelvane::Notifier {
    Q_OBJECT
public:
    struct Deps {
        QString root;                   // the store's folder
        QUrl base;                      // https://<host>/helpers
        QHash<QString, HelperPin> pins; // "<platform>/<service>"; none: the build's table
        QString platform;               // none: this machine's
    };

    explicit HelperStore(Deps deps, QObject *parent = nullptr);
    ~HelperStore() override;

    // The build's pin table. No helper release is pinned yet: every row is
    // empty, and an empty row offers nothing.
    static QHash<QString, HelperPin> builtPins();
    // "linux-x64", "windows-x64", "windows-arm64", ...
    static QString here();
    // The file named name beside the running program (".exe" on Windows).
    static std::optional<QString> helperPlace(const QString &name);

    QCoro::Task<std::optional<QString>> locate(QString service, QStringList candidates);
    bool offers(const QString &service) const { return pin(service).has_value(); }
    std::optional<HelperPin> pin(const QString &service) const;
    QCoro::Task<std::optional<QString>> ensure(QString service);
    std::optional<QString> kept(const QString &service) const;
    std::optional<QString> error(const QString &service) const;
    std::optional<double> progress(const QString &service) const;
    QCoro::Task<void> forget(QString service);
    QString root() const { return _deps.root; }
    QString pinnedPath(const QString &service, const HelperPin &pin) const;

    static QString sha256Of(const QString &path);

    struct Flight;

private:
    QCoro::Task<std::optional<QString>> run(QString service);
    QCoro::Task<void> download(QString service, HelperPin pin, QString path);
    void prune(const QString &service, const QString &digest) const;

    Deps _deps;
    QHash<QString, std::shared_ptr<Flight>> _flights;
    QHash<QString, double> _progress;
    QHash<QString, QString> _errors;
    QSet<QString> _checked;
    qint64 _lastNotice = 0;
};

} // namespace quorvel
