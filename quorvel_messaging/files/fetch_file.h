#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Downloads url into path + ".part", resuming after what is there. got is
// told the count so far and the expected total; a true stop() ends early,
// leaving the ".part" for later. The ".part" is never moved into place here.
QCoro::Task<void> fetchFileInto(QString url, QString path, std::function<void(qint64 received, std::optional<qint64> total)> got,
                                std::function<bool()> stop);

} // namespace quorvel
