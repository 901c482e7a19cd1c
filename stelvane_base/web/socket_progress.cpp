#include "stelvane_base/web/socket_progress.h"

// The system's own layout of the connection's figures (the C library's
// lacks the later ones); on its own, apart from <netinet/tcp.h>.
#ifdef Q_OS_LINUX
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#endif

namespace stelvane::web {

qint64 socketBytesAcked(int fd)
{
#ifdef Q_OS_LINUX
    if (fd < 0)
        return -1;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return -1;
    // An older system gives fewer figures than this one knows.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return -1;
    return qint64(info.tcpi_bytes_acked);
#else
    Q_UNUSED(fd);
    return -1;
#endif
}

} // namespace stelvane::web
