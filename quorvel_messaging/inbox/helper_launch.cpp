/*
 * Finds a network's helper program and starts it as a linked process. The path locateHelper()
 * finds is what launchHelper() takes; a missing path and a failed start both end in a null link,
 * so a caller has one case to test.
 */
#include "quorvel_messaging/inbox/helper_launch.h"

#include "quorvel_messaging/inbox/helper_store.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {

QCoro::Task<std::optional<QString>> locateHelper(QPointer<HelperStore> store, QString service) {
    QStringList candidates;
    if (const auto beside = HelperStore::helperPlace(service + QStringLiteral("-sidecar")))
        candidates.append(*beside);
    std::optional<QString> path;
    if (store) {
        auto locating = store->locate(service, candidates);
        path = co_await std::move(locating);
    } else if (!candidates.isEmpty()) {
        path = candidates.first();
    }
    // Checked last, whichever source named the path, so a name with no file behind it counts as
    // not found.
    if (path && !QFileInfo(*path).isFile())
        path.reset();
    co_return path;
}

QCoro::Task<std::unique_ptr<HelperLink>> launchHelper(HelperLaunch launch, std::optional<QString> path) {
    if (!path)
        co_return std::unique_ptr<HelperLink>();
    // A std::exception from any step in here, making the folder included, is logged and ends in
    // the null link below.
    try {
        if (!QDir().mkpath(launch.folder))
            throw stelvane::UserError(QStringLiteral("%1 can't be made").arg(launch.folder));
        auto starting = HelperSeal::start(*path, launch.folder, launch.key);
        auto process = co_await std::move(starting);
        co_return std::make_unique<HelperLink>(std::move(process), launch.tag, launch.filter, launch.log);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", launch.service + QStringLiteral(": the helper did not start: ") +
                                       stelvane::errorText(e));
    }
    co_return std::unique_ptr<HelperLink>();
}

} // namespace quorvel
