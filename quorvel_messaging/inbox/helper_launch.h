#pragma once

// Finding and starting a network's helper program: "<service>-sidecar"
// beside the running program, else the helper store's copy; started in the
// network's folder, and wrapped in a link with the network's log filter.

#include "quorvel_messaging/inbox/helper_start.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace quorvel {

class HelperStore;

struct HelperLaunch {
    QPointer<HelperStore> store;
    QString service; // "signal": finds "signal-sidecar"
    QString folder;  // made when missing; given with "--dir"
    std::optional<QByteArray> key;
    QString tag;
    HelperLink::Filter filter;
    HelperLink::Log log;
};

// The helper's path, or none when neither place has it.
QCoro::Task<std::optional<QString>> locateHelper(QPointer<HelperStore> store, QString service);
// The running helper's link, or none when it is not found or does not start
// (the reason goes to the log).
QCoro::Task<std::unique_ptr<HelperLink>> launchHelper(HelperLaunch launch, std::optional<QString> path);

} // namespace quorvel
