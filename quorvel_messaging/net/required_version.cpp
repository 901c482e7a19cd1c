/*
 * Hands out one shared object, built on first use and never deleted.
 */
#include "quorvel_messaging/net/required_version.h"

namespace quorvel {

RequiredVersion &RequiredVersion::instance()
{
    static RequiredVersion *floor = new RequiredVersion();
    return *floor;
}

} // namespace quorvel
