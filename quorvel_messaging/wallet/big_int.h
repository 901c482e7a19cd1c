#pragma once

#include <boost/multiprecision/cpp_int.hpp>

namespace quorvel::wallet {

// Unsigned amounts in an asset's base unit, nonces, fees; signed only where
// a difference is shown.
using BigInt = boost::multiprecision::cpp_int;

} // namespace quorvel::wallet
