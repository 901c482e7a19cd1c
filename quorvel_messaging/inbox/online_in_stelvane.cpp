#include "quorvel_messaging/inbox/online_in_stelvane.h"

namespace quorvel::inbox {

stelvane::view::ValueNotifier<bool> &onlineInStelvane()
{
    static auto *flag = new stelvane::view::ValueNotifier<bool>(false); // lives for the whole process
    return *flag;
}

} // namespace quorvel::inbox
