#include "quorvel_screens/inbox/online_in_stelvane.h"

#include "quorvel_messaging/net/net.h"

namespace quorvel::inbox {

stelvane::view::ValueNotifier<bool> &onlineInStelvane()
{
    static auto *flag = new stelvane::view::ValueNotifier<bool>(false); // lives for the whole process
    return *flag;
}

void showOnlineOf(Net &net)
{
    QObject::connect(&net, &Net::onlineShown, &net, [](bool online) { onlineInStelvane().set(online); });
}

} // namespace quorvel::inbox
