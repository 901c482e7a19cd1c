#pragma once

// The project's relay on a free loopback port, for calls between clients of
// one test.

#include "quorvel_messaging/tests/common/loopback_relay.h"

namespace quorvel::call_testing {

using CallRelay = relay_testing::LoopbackRelay;

} // namespace quorvel::call_testing
