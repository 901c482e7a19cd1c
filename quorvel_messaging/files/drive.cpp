/*
 * Derives the private "My files" channel from the account key and finds the signer for such a
 * channel. The account key gives a seed, the seed gives a key pair, and the public half becomes
 * the channel's ownerKey, which signerOf() later checks against the seed. Signers are remembered
 * for the whole process.
 */
#include "quorvel_messaging/files/drive.h"

#include "stelvane_base/p256_order.h"

#include <QFile>
#include <QHash>

#include <unistd.h>

#include <memory>

namespace quorvel {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::crypto::NetSigner;

namespace {

struct DriveMemo {
    QHash<QString, std::shared_ptr<NetSigner>> signers; // none: no drive
    int judged = 0;
};

DriveMemo &driveMemo() {
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static auto *memo = new DriveMemo; // left for the process on purpose
    return *memo;
}

} // namespace

QString Drive::seedOf(const QByteArray &accountKey) {
    return NetCrypto::hex(NetCrypto::derive(accountKey, QStringLiteral("my files seed")));
}

NetKeys Drive::keysOf(const QString &seed) {
    // The signer's secret is the seed's digest mod (n-1), plus one, worked in
    // constant time: it never becomes a number that branches on its value.
    const QByteArray d = NetCrypto::derive(NetCrypto::unhex(seed), QStringLiteral("my files signer"));
    const stelvane::p256::OrderNumber key = stelvane::p256::keyNumberOf(reinterpret_cast<const uint8_t *>(d.constData()));
    // P-256 scalars take 32 bytes.
    QByteArray bytes(32, '\0');
    stelvane::p256::orderNumberBytes(key, reinterpret_cast<uint8_t *>(bytes.data()));
    return NetKeys::fromScalar(bytes);
}

FilesChannel Drive::channelOf(const QByteArray &accountKey) {
    FilesChannel c;
    c.seed = seedOf(accountKey);
    c.name = QStringLiteral("My files");
    c.ownerKey = NetCrypto::hex(keysOf(c.seed).publicKey());
    c.filesKind = true;
    return c;
}

// Gives a signer only when the seed's own public key equals ownerKey, so other channels get null.
std::shared_ptr<NetSigner> Drive::signerOf(const FilesChannel &channel) {
    if (!channel.filesKind || channel.ownerKey.isEmpty() || channel.circle || channel.grouped)
        return nullptr;
    DriveMemo &memo = driveMemo();
    const QString key = channel.seed + QLatin1Char(':') + channel.ownerKey;
    const auto known = memo.signers.constFind(key);
    // A remembered null counts as an answer too, so a channel that isn't a drive is judged only
    // once.
    if (known != memo.signers.constEnd())
        return *known;
    ++memo.judged;
    std::shared_ptr<NetSigner> signer;
    try {
        NetKeys keys = keysOf(channel.seed);
        if (NetCrypto::hex(keys.publicKey()) == channel.ownerKey)
            signer = std::make_shared<KeysSigner>(std::move(keys));
    } catch (const std::exception &) {
        signer = nullptr; // a seed that is not hex is no drive
    }
    memo.signers.insert(key, signer);
    return signer;
}

int Drive::judged() { return driveMemo().judged; }

// Without a key source, or with no key or an empty one, there is no channel.
QCoro::Task<std::optional<FilesChannel>> Drive::mine(MineKey mineKey) {
    if (!mineKey)
        co_return std::nullopt;
    auto asking = mineKey();
    const std::optional<QByteArray> key = co_await std::move(asking);
    if (!key || key->isEmpty())
        co_return std::nullopt;
    co_return channelOf(*key);
}

bool PrivateFiles::writeSync(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.flush())
        return false;
    // flush() only hands Qt's buffer to the system; fsync() waits until it is written out, so true
    // means more than a finished write.
    return ::fsync(f.handle()) == 0;
}

} // namespace quorvel
