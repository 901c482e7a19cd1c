#include "quorvel_screens/inbox/online_in_stelvane.h"

#include "quorvel_messaging/net/net.h"

namespace quorvel::inbox {

stelvane::view::ValueNotifier<bool> &onlineInStelvane()
{
    // Online until the network says otherwise; lives for the whole process.
    static auto *flag = new stelvane::view::ValueNotifier<bool>(true);
    return *flag;
}

void showOnlineOf(Net &net)
{
    onlineInStelvane().set(net.showsOnline());
    QObject::connect(&net, &Net::onlineShown, &net, [](bool online) { onlineInStelvane().set(online); });
}

} // namespace quorvel::inbox
