#include "quorvel_messaging/plugins/auto_leveler_plugin.h"

namespace quorvel {

bool AutoLevelerPlugin::onInCall()
{
    return false;
}

} // namespace quorvel
