#pragma once

// How the automatic relay choice and the circle fallback see and move the
// relay in use: the network facade's, or a test's own.

#include "quorvel_messaging/net/carrier.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class ChoiceStore;
class Net;

struct RelaySeat {
    // The settings store; none before the network started.
    std::function<ChoiceStore *()> state;
    // Whether a relay carrier is set up, and its state.
    std::function<std::optional<CarrierState>()> hubState;
    std::function<QString()> hubUrl;
    std::function<QCoro::Task<void>(QString address)> setHub;
    std::function<void(const QString &text)> note;

    static RelaySeat of(Net &net);
};

} // namespace quorvel
