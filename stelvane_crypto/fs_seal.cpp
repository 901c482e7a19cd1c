// The forward-secret sealed form: seal, lookup, unwrap and open, and the
// jobs the sealing worker runs.

#include "stelvane_crypto/forward_secrecy.h"

#include "stelvane_base/clock.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/fs_worker.h"

namespace stelvane::crypto {

namespace {

// Device id 16 + prekey id 4 + nonce 12 + wrapped body key 32 + tag 16 = 80 bytes.
constexpr qsizetype kClassicEntry = 80;
// The same 80 bytes plus a 1088-byte ML-KEM-768 ciphertext.
constexpr qsizetype kPqEntry = 1168;
constexpr qsizetype kPrekeyLimitMs = 3'283'200'000; // an opener uses prekeys younger than 38 days

// The labels keep a key or text of one form from being taken for another. They are part of the
// format: change one byte and messages sealed earlier no longer open. Both post-quantum variants
// share the body and key labels and differ in the wrap label.
const QByteArray kBodyV1 = QByteArrayLiteral("quorvel fs v1");
const QByteArray kBodyPq = QByteArrayLiteral("quorvel fs pq1");
const QByteArray kKeyV1 = QByteArrayLiteral("quorvel fs v1 key");
const QByteArray kKeyPq = QByteArrayLiteral("quorvel fs pq1 key");
const QByteArray kWrapV1 = QByteArrayLiteral("quorvel fs v1 wrap");
const QByteArray kWrapPq1 = QByteArrayLiteral("quorvel fs pq1 wrap");
const QByteArray kWrapPq2 = QByteArrayLiteral("quorvel fs pq2 wrap");

// Offsets into a sealed text, whose head is followed by a 12-byte nonce and the body. Two classic
// entries give a headLength of 34 + 2 * 80 = 194; one post-quantum entry gives 36 + 1168 = 1204.
struct Layout {
    bool pq = false;
    int variant = 0;
    qsizetype n = 0;
    qsizetype ephemeralAt = 0;
    qsizetype entriesAt = 0;
    qsizetype entrySize = 0;
    qsizetype headLength() const { return entriesAt + n * entrySize; }
};

// A classic text starts with its entry count, which cannot be 0, so a leading 0 marks the
// post-quantum form. 03 means classic with three entries; 00 02 01 means post-quantum, variant 2,
// one entry. Only these leading bytes are looked at, so callers must compare the size with the
// offsets before reading on.
std::optional<Layout> layoutOf(const QByteArray &sealed) {
    if (sealed.isEmpty())
        return std::nullopt;
    const auto first = uint8_t(sealed[0]);
    if (first != 0)
        return Layout{false, 0, first, 1, 34, kClassicEntry};
    if (sealed.size() < 3)
        return std::nullopt;
    const auto variant = uint8_t(sealed[1]);
    const auto n = uint8_t(sealed[2]);
    if ((variant != 1 && variant != 2) || n == 0)
        return std::nullopt;
    return Layout{true, variant, n, 3, 36, kPqEntry};
}

// seal and unwrap both build their HKDF info here, which keeps the field order identical on the
// two sides. An entry copied into a message with other parties or another ephemeral key therefore
// derives a different key and does not unwrap.
QByteArray entryInfo(const QByteArray &label, const QByteArray &from, const QByteArray &to, const QByteArray &device,
                     const QByteArray &prekey, const QByteArray &ephemeral) {
    return label + from + to + device + prekey + ephemeral;
}

QByteArray prekeyBytes(const QString &id) { return NetCrypto::unhex(id); }

} // namespace

// Encrypts the body once under a random key, then wraps that key separately for each bundle. The
// flag second has an effect only together with pq.
QByteArray ForwardSecrecy::seal(bool second, const QByteArray &plaintext, const QString &from,
                                const QByteArray &conversationKey, bool pq, const std::vector<FsBundle> &bundles,
                                const QString &to) {
    // The count has to fit one byte, and a classic count of 0 would read as the post-quantum
    // marker.
    if (bundles.empty() || bundles.size() > 255)
        throw CryptoArgumentError(QStringLiteral("sealed for 1 to 255 devices"));
    if (pq && std::any_of(bundles.begin(), bundles.end(), [](const FsBundle &b) { return !b.kem; }))
        throw CryptoArgumentError(QStringLiteral("sealed post-quantum for a device with no ML-KEM key"));
    const bool variant2 = pq && second;

    // One ephemeral pair serves all entries. Their keys still differ, since each agrees with its
    // own prekey and has its own device and prekey ids in the info.
    const NetKeys ephemeral = NetKeys::generate();
    const QByteArray bodyKey = NetCrypto::randomBytes(32);
    const QByteArray fromBytes = NetCrypto::unhex(from), toBytes = NetCrypto::unhex(to);

    QByteArray head;
    if (pq) {
        head.append(char(0));
        head.append(char(variant2 ? 2 : 1));
    }
    head.append(char(bundles.size()));
    head.append(ephemeral.publicKey());

    for (const auto &b : bundles) {
        const auto shared = NetCrypto::agree(ephemeral, b.key);
        if (!shared)
            throw CryptoArgumentError(QStringLiteral("a prekey that is no key"));
        const QByteArray device = NetCrypto::unhex(b.device), prekey = prekeyBytes(b.prekey);
        QByteArray ikm = *shared, info, ciphertext;
        if (!pq) {
            info = entryInfo(kWrapV1, fromBytes, toBytes, device, prekey, ephemeral.publicKey());
        } else {
            const MlKemEncapsulation enc = MlKem768::encapsulate(*b.kem);
            ciphertext = enc.ciphertext;
            // Both secrets go into one derivation, the P-256 one first; unwrap must join them in
            // the same order.
            ikm += enc.sharedSecret;
            info = entryInfo(variant2 ? kWrapPq2 : kWrapPq1, fromBytes, toBytes, device, prekey,
                             ephemeral.publicKey()) +
                   NetCrypto::sha256(ciphertext);
            // Variant 2 also binds the recipient's public keys. unwrap hashes the ones from its
            // own pair, so an entry made for a different published key fails there.
            if (variant2)
                info += NetCrypto::sha256(b.key) + NetCrypto::sha256(*b.kem);
        }
        const QByteArray entryKey = NetCrypto::hkdf(ikm, info, conversationKey);
        const QByteArray nonce = NetCrypto::randomBytes(12);
        FastGcm gcm(entryKey);
        // unwrap slices by offset in this order: device at 0, prekey at 16, ciphertext at 20 if
        // there is one, then nonce and wrapped key.
        head += device + prekey + ciphertext + nonce + gcm.seal(nonce, pq ? kKeyPq : kKeyV1, bodyKey);
    }

    const QByteArray bodyNonce = NetCrypto::randomBytes(12);
    FastGcm body(bodyKey);
    // The whole head is authenticated with the body, so it must be complete by now. Changing,
    // adding or removing an entry makes the body fail for every recipient.
    const QByteArray aad = (pq ? kBodyPq : kBodyV1) + fromBytes + toBytes + head;
    return head + bodyNonce + body.seal(bodyNonce, aad, plaintext);
}

// The parameters are taken by value because references could dangle once the coroutine suspends.
// They are copied into the job rather than moved, as the fallback at the end needs them again.
QCoro::Task<QByteArray> ForwardSecrecy::sealAway(bool second, QByteArray plaintext, QString from,
                                                 QByteArray conversationKey, bool pq, std::vector<FsBundle> bundles,
                                                 QString to) {
    FsJob job;
    job.kind = FsJob::Kind::seal;
    job.seal.from = from;
    job.seal.to = to;
    job.seal.conversationKey = conversationKey;
    job.seal.plaintext = plaintext;
    for (const auto &b : bundles)
        job.seal.bundles.push_back(b.toJson());
    job.seal.pq = pq;
    job.seal.second = second;
    auto run = FsWorker::instance().run(std::move(job));
    const FsAnswer answer = co_await std::move(run);
    if (answer.kind == FsAnswer::Kind::bytes)
        co_return answer.bytes;
    // The worker failed, fell silent or raised: seal here, so that a genuine
    // error reaches the caller.
    co_return seal(second, plaintext, from, conversationKey, pq, bundles, to);
}

// Locates this device's entry and the prekey it names without decrypting anything. An unset result
// means success; otherwise it holds the reason for refusal.
FsLookup ForwardSecrecy::find(const QByteArray &sealed) const {
    FsLookup out;
    const auto layout = layoutOf(sealed);
    // 28 is a 12-byte nonce plus a 16-byte tag, the size of an empty body. The shortest classic
    // text is thus 34 + 80 + 28 = 142 bytes.
    if (!layout || layout->n == 0 || sealed.size() < layout->headLength() + 28) {
        out.result = FsResult::bad;
        return out;
    }
    const QByteArray own = NetCrypto::unhex(_device);
    qsizetype at = -1;
    for (qsizetype i = 0; i < layout->n; ++i) {
        const qsizetype entry = layout->entriesAt + i * layout->entrySize;
        if (sealed.mid(entry, 16) == own) {
            at = entry;
            break;
        }
    }
    if (at < 0) {
        out.result = FsResult::notForThisDevice;
        return out;
    }
    const QString prekeyId = NetCrypto::hex(sealed.mid(at + 16, 4));
    const qint64 now = Clock::instance().nowMs();
    const FsPrekey *prekey = nullptr;
    // The age is tested along with the id, so a prekey still in the list stops opening messages
    // once it is exactly 38 days old.
    for (const auto &p : _prekeys)
        if (p.id() == prekeyId && now - p.made() < kPrekeyLimitMs) {
            prekey = &p;
            break;
        }
    if (!prekey) {
        out.result = FsResult::noPrekey;
        return out;
    }
    // The first kem() call expands the seed, so that cost falls here and not on the worker.
    if (layout->pq && !prekey->kem()) {
        out.result = FsResult::bad;
        return out;
    }
    out.at = at;
    out.headLength = layout->headLength();
    out.pq = layout->pq;
    out.prekey = *prekey;
    return out;
}

// Mirrors seal for a single entry. It reads nothing but the job, so it can run on the worker
// thread or on the caller's. Every failure, thrown or not, comes out as none.
std::optional<QByteArray> ForwardSecrecy::unwrap(const FsOpenJob &job) {
    try {
        const QByteArray &sealed = job.sealed;
        const auto layout = layoutOf(sealed);
        if (!layout || (layout->pq && !job.decapsulationKey))
            return std::nullopt;
        // mid() shortens an out-of-range slice without complaint, so the bounds are settled before
        // any slicing.
        if (job.at < layout->entriesAt || job.at + layout->entrySize > job.headLength ||
            sealed.size() < job.headLength + 28)
            return std::nullopt;
        const NetKeys prekeyKeys = job.prekeyPublic.isEmpty()
                                       ? NetKeys::fromScalar(job.prekeyScalar)
                                       : NetKeys::fromPair(job.prekeyScalar, job.prekeyPublic);
        const QByteArray ephemeral = sealed.mid(layout->ephemeralAt, 33);
        const auto shared = NetCrypto::agree(prekeyKeys, ephemeral);
        if (!shared)
            return std::nullopt;
        const QByteArray fromBytes = NetCrypto::unhex(job.from), toBytes = NetCrypto::unhex(job.to);
        const QByteArray device = NetCrypto::unhex(job.device);
        const QByteArray prekey = sealed.mid(job.at + 16, 4);

        QByteArray ikm = *shared, info;
        qsizetype wrapAt = job.at + 20;
        if (!layout->pq) {
            info = entryInfo(kWrapV1, fromBytes, toBytes, device, prekey, ephemeral);
        } else {
            const QByteArray ciphertext = sealed.mid(job.at + 20, MlKem768::kCiphertextBytes);
            // ML-KEM answers a ciphertext that does not match with a different secret and no
            // error. The mismatch only shows when the wrapped key fails to open below.
            ikm += MlKem768::decapsulate(*job.decapsulationKey, ciphertext);
            const bool variant2 = layout->variant == 2;
            info = entryInfo(variant2 ? kWrapPq2 : kWrapPq1, fromBytes, toBytes, device, prekey, ephemeral) +
                   NetCrypto::sha256(ciphertext);
            // A decapsulation key holds its encapsulation key at offset 1152, after the 1152-byte
            // secret part. This slice must equal the kem bytes that seal hashed.
            if (variant2)
                info += NetCrypto::sha256(prekeyKeys.publicKey()) +
                        NetCrypto::sha256(job.decapsulationKey->mid(1152, MlKem768::kEncapsulationKeyBytes));
            wrapAt += MlKem768::kCiphertextBytes;
        }
        const QByteArray entryKey = NetCrypto::hkdf(ikm, info, job.conversationKey);
        const QByteArray wrapNonce = sealed.mid(wrapAt, 12);
        // Leaves 48 bytes in both forms: 80 - 20 - 12 for classic and 1168 - 20 - 1088 - 12 for
        // post-quantum.
        const QByteArray wrapped = sealed.mid(wrapAt + 12, job.at + layout->entrySize - wrapAt - 12);
        FastGcm wrapGcm(entryKey);
        const auto bodyKey = wrapGcm.open(wrapNonce, layout->pq ? kKeyPq : kKeyV1, wrapped);
        if (!bodyKey || bodyKey->size() != 32)
            return std::nullopt;

        const QByteArray head = sealed.left(job.headLength);
        const QByteArray aad = (layout->pq ? kBodyPq : kBodyV1) + fromBytes + toBytes + head;
        FastGcm bodyGcm(*bodyKey);
        return bodyGcm.open(sealed.mid(job.headLength, 12), aad, sealed.mid(job.headLength + 12));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

namespace {

FsOpenJob openJobFor(const FsLookup &found, const QString &device, const QString &from, const QString &to,
                     const QByteArray &conversationKey, const QByteArray &sealed) {
    FsOpenJob job;
    job.prekeyScalar = found.prekey->keys().scalar();
    job.prekeyPublic = found.prekey->keys().publicKey();
    job.device = device;
    job.from = from;
    job.to = to;
    job.conversationKey = conversationKey;
    job.sealed = sealed;
    job.at = found.at;
    job.headLength = found.headLength;
    // The key bytes are copied into the job, so the worker has no need of the prekey's shared
    // cache.
    if (found.pq && found.prekey->kem())
        job.decapsulationKey = found.prekey->kem()->decapsulationKey;
    return job;
}

} // namespace

// Names a message by its ephemeral key, which seal makes anew for each one: the first 8 hash
// bytes, as 16 hex digits. Empty when the text is too short to hold that key.
QString ForwardSecrecy::replayKey(const QByteArray &sealed) {
    const auto layout = layoutOf(sealed);
    if (!layout || sealed.size() < layout->ephemeralAt + 33)
        return {};
    return NetCrypto::hex(NetCrypto::sha256(sealed.mid(layout->ephemeralAt, 33)).left(8));
}

QCoro::Task<FsOpened> ForwardSecrecy::openAway(QString from, QByteArray conversationKey, QByteArray sealed,
                                               QString to) {
    const FsLookup found = find(sealed);
    if (found.result)
        co_return FsOpened{*found.result, std::nullopt};

    FsJob job;
    job.kind = FsJob::Kind::open;
    job.open = openJobFor(found, _device, from, to, conversationKey, sealed);
    // The job is moved into the worker's queue, so a copy stays behind for a second try.
    const FsOpenJob fallback = job.open;
    QPointer<ForwardSecrecy> self(this);
    auto run = FsWorker::instance().run(std::move(job));
    const FsAnswer answer = co_await std::move(run);

    std::optional<QByteArray> plaintext;
    // Only a worker failure leads to a second try here. When the worker ran the job and got
    // nothing, the same job would give nothing again.
    if (answer.kind == FsAnswer::Kind::bytes)
        plaintext = answer.bytes;
    else if (answer.kind == FsAnswer::Kind::failed)
        plaintext = unwrap(fallback);
    if (!plaintext)
        co_return FsOpened{FsResult::bad, std::nullopt};
    // The object may have been destroyed during the wait. No member can be touched then, so the
    // plaintext is returned without a replay check.
    if (!self)
        co_return FsOpened{FsResult::opened, plaintext};

    const QString key = replayKey(sealed);
    // Nothing suspends between this check and the set below, so of two overlapping opens of one
    // message the second is reported as a replay. A message is recorded only after it has opened,
    // so broken ones take no room in the list. A replay still hands back its plaintext.
    if (_seen.contains(key))
        co_return FsOpened{FsResult::replay, plaintext};
    _seen.set(key, found.prekey->id());
    while (_seen.size() > size_t(kSeenMax))
        _seen.removeOldest();
    startSave();
    co_return FsOpened{FsResult::opened, plaintext};
}

// Decrypts on the calling thread and records nothing, so a message that was already opened still
// gives true, and a later openAway is not affected.
bool ForwardSecrecy::wouldOpen(const QString &from, const QByteArray &conversationKey, const QByteArray &sealed,
                               const QString &to) const {
    const FsLookup found = find(sealed);
    if (found.result)
        return false;
    return unwrap(openJobFor(found, _device, from, to, conversationKey, sealed)).has_value();
}

// Needs the complete head but no body, and decrypts nothing: the ids are listed as they stand in
// the head.
QStringList ForwardSecrecy::devicesIn(const QByteArray &sealed) {
    QStringList out;
    const auto layout = layoutOf(sealed);
    if (!layout || sealed.size() < layout->headLength())
        return out;
    for (qsizetype i = 0; i < layout->n; ++i)
        out << NetCrypto::hex(sealed.mid(layout->entriesAt + i * layout->entrySize, 16));
    return out;
}

// The worker thread's entry point, so it calls only static methods. What seal throws passes
// through to the worker's loop, which turns it into an empty result.
std::optional<QByteArray> ForwardSecrecy::work(const FsJob &job) {
    switch (job.kind) {
    case FsJob::Kind::seal: {
        std::vector<FsBundle> bundles;
        for (const auto &j : job.seal.bundles)
            if (auto b = FsBundle::fromJson(j))
                bundles.push_back(std::move(*b));
        return seal(job.seal.second, job.seal.plaintext, job.seal.from, job.seal.conversationKey, job.seal.pq,
                    bundles, job.seal.to);
    }
    case FsJob::Kind::open:
        return unwrap(job.open);
    case FsJob::Kind::other:
        break;
    }
    return std::nullopt;
}

} // namespace stelvane::crypto
