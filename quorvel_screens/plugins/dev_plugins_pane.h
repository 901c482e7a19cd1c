#pragma once

// The developer page's section "Plugins in development": its rows, the
// link a developer types, and how every load reports its failure.

#include "quorvel_messaging/plugins/installed_plugins.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel::plugins_screens {

struct DevRow {
    QString key;
    QString icon;
    QString text;
    QString subtitle;
};

struct DevSection {
    QString key;
    QString title;
    QString subtitle;
    QList<DevRow> rows;
};

struct DevLink {
    enum class Step { nothing, load, refuse };
    Step step = Step::nothing;
    QUrl url;      // for load
    QString toast; // for refuse, in the danger tone
};

struct DevPluginsPane {
    // None when developer packs are not allowed here. canSubmit: store
    // installs are possible on this device and an app shell is reachable.
    static std::optional<DevSection> section(const InstalledPlugins &installed, bool canSubmit,
                                             const QString &here = QStringLiteral("computer"));
    // The words page's answer: blank does nothing; only https, or http to
    // this machine's loopback, is handed to the loader.
    static DevLink linkOf(const QString &typed);

    // Runs a load and toasts its failure while the context is there.
    static QCoro::Task<PackOutcome> loadDevPlugin(QPointer<QObject> context, std::function<QCoro::Task<PackOutcome>()> load,
                                                  std::function<void(QString)> dangerToast);
    // The paste flow over the clipboard's text.
    static QCoro::Task<void> pasted(QPointer<QObject> context, InstalledPlugins &installed,
                                    std::optional<QString> clipboard, std::function<void(QString)> toast,
                                    std::function<void(QString)> dangerToast);
    // The link flow after the words page answered.
    static QCoro::Task<void> linked(QPointer<QObject> context, InstalledPlugins &installed, QString typed,
                                    std::function<void(QString)> dangerToast);
};

} // namespace quorvel::plugins_screens
