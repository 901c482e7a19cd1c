#pragma once

// What the files test programs share: a store that never uploads for a chat,
// traffic over the real sockets that says the requests a test waits for, and
// the store's ways to the relay on a loopback port.

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/net_crypto.h"

#include <functional>
#include <memory>

namespace quorvel::files_programs {

class ChatlessStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

// Calls `tell` with each request and its answer once answered.
class TellingHttp : public FilesHttp {
public:
    using Tell = std::function<void(const QByteArray &method, const QUrl &address, const FilesAnswer &answer)>;
    explicit TellingHttp(Tell tell) : _tell(std::move(tell)) {}
    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override {
        auto sending = _inner->send(method, address, headers, body);
        FilesAnswer answer = co_await std::move(sending);
        _tell(method, address, answer);
        co_return answer;
    }
    void close() override { _inner->close(); }

private:
    std::shared_ptr<FilesHttp> _inner = files_http_io::defaultFilesHttp();
    Tell _tell;
};

// The store's ways for a member signing with `signerHex` on the relay at `port`.
inline FilesStoreOps storeOps(const QString &port, const QString &signerHex, const QString &dataFolder,
                              const QString &cacheFolder, TellingHttp::Tell tell) {
    using stelvane::crypto::KeysSigner;
    using stelvane::crypto::NetCrypto;
    using stelvane::crypto::NetKeys;
    FilesStoreOps o;
    o.baseNow = [port]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
    };
    auto signer = std::make_shared<KeysSigner>(NetKeys::fromScalar(NetCrypto::unhex(signerHex)));
    o.signerNow = [signer]() -> std::shared_ptr<NetSigner> { return signer; };
    o.meNow = [signer]() -> std::optional<QString> { return signer->id(); };
    o.dataFolder = dataFolder;
    o.cacheFolder = cacheFolder;
    auto http = std::make_shared<TellingHttp>(std::move(tell));
    o.http = [http]() -> std::shared_ptr<FilesHttp> { return http; };
    return o;
}

} // namespace quorvel::files_programs
