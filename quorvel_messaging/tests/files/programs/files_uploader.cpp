// One member's client that uploads a file into a space and says "put <held>"
// after each run the service took; a test kills it halfway.
//
//   files_uploader <relay port> <seed> <owner key hex> <signer key hex> <data folder> <cache folder> <file>

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvel;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

class UploaderStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

// Says each PUT the service answered.
class TellingHttp : public FilesHttp {
public:
    std::shared_ptr<FilesHttp> inner = files_http_io::defaultFilesHttp();
    QCoro::Task<FilesAnswer> send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                  std::optional<QByteArray> body) override {
        auto sending = inner->send(method, address, headers, body);
        FilesAnswer answer = co_await std::move(sending);
        if (method == "PUT" && address.path().contains(QStringLiteral("/blobs/"))) {
            std::printf("put %s\n", answer.body.constData());
            std::fflush(stdout);
        }
        co_return answer;
    }
    void close() override { inner->close(); }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 8)
        return 2;
    FilesStoreOps o;
    const QString port = a[1];
    o.baseNow = [port]() -> std::optional<QUrl> {
        return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
    };
    auto signer = std::make_shared<KeysSigner>(NetKeys::fromScalar(NetCrypto::unhex(a[4])));
    o.signerNow = [signer]() -> std::shared_ptr<NetSigner> { return signer; };
    o.dataFolder = a[5];
    o.cacheFolder = a[6];
    auto http = std::make_shared<TellingHttp>();
    o.http = [http]() -> std::shared_ptr<FilesHttp> { return http; };
    UploaderStore store(o);
    FilesChannel channel;
    channel.seed = a[2];
    channel.ownerKey = a[3];
    store.upload(channel, {a[7]});
    return app.exec();
}
