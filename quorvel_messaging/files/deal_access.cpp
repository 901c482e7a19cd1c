// The file service's access that share links reuse.
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/files_store.h"
#include "stelvane_crypto/file_seal.h"

namespace quorvel {

using stelvane::crypto::FileSeal;

// Gives nothing unless the service has a valid base address now and the channel has a signer. The
// room and token are both worked out from the channel's seed, so nothing is fetched.
std::optional<DealAccess> FilesStore::dealAccess(const FilesChannel &channel) {
    const std::optional<QUrl> base = _ops.baseNow ? _ops.baseNow() : std::nullopt;
    auto signer = _signerOf(channel);
    if (!base || !base->isValid() || !signer)
        return std::nullopt;
    return DealAccess{*base, std::move(signer), FileSeal::filesRoom(channel.seed), FileSeal::filesToken(channel.seed)};
}

} // namespace quorvel
