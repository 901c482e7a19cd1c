#pragma once

#include <QtGlobal>

namespace stelvane {

// Whether this process runs under the test programs' main, which sets
// STELVANE_TEST_HARNESS=1: what would reach the real network's servers by
// itself then answers at once instead.
inline bool underTestHarness() {
    return qEnvironmentVariableIntValue("STELVANE_TEST_HARNESS") == 1;
}

} // namespace stelvane
