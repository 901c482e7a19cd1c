#include "quorvel_messaging/files/drive.h"

#include <QFile>
#include <QHash>

#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

namespace quorvel {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::crypto::NetSigner;

namespace {

struct BnFree {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// The order n of the P-256 group.
const BIGNUM *curveOrder() {
    static BIGNUM *order = [] {
        EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        BIGNUM *n = BN_dup(EC_GROUP_get0_order(group));
        EC_GROUP_free(group);
        return n; // kept for the process
    }();
    return order;
}

struct DriveMemo {
    QHash<QString, std::shared_ptr<NetSigner>> signers; // none: no drive
    int judged = 0;
};

DriveMemo &driveMemo() {
    static auto *memo = new DriveMemo; // left for the process on purpose
    return *memo;
}

} // namespace

QString Drive::seedOf(const QByteArray &accountKey) {
    return NetCrypto::hex(NetCrypto::derive(accountKey, QStringLiteral("my files seed")));
}

NetKeys Drive::keysOf(const QString &seed) {
    const QByteArray d = NetCrypto::derive(NetCrypto::unhex(seed), QStringLiteral("my files signer"));
    BnPtr value(BN_bin2bn(reinterpret_cast<const unsigned char *>(d.constData()), int(d.size()), nullptr));
    BnPtr nLess(BN_dup(curveOrder()));
    BN_sub_word(nLess.get(), 1);
    BnPtr scalar(BN_new());
    BN_CTX *ctx = BN_CTX_new();
    BN_mod(scalar.get(), value.get(), nLess.get(), ctx);
    BN_CTX_free(ctx);
    BN_add_word(scalar.get(), 1);
    QByteArray bytes(32, '\0');
    BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char *>(bytes.data()), 32);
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

std::shared_ptr<NetSigner> Drive::signerOf(const FilesChannel &channel) {
    if (!channel.filesKind || channel.ownerKey.isEmpty() || channel.circle || channel.grouped)
        return nullptr;
    DriveMemo &memo = driveMemo();
    const QString key = channel.seed + QLatin1Char(':') + channel.ownerKey;
    const auto known = memo.signers.constFind(key);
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
    return ::fsync(f.handle()) == 0;
}

} // namespace quorvel
