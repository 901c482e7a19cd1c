/*
 * Turns recovery words into keys, and packs an account record and seals it to text under a key
 * from the seed or from a password. The words become a seed in seedOf(), from which identityOf()
 * and seedSealKey() derive separate keys. Sealing runs pack(), gcmSeal() and a JSON wrapper in
 * that order, and openSealedText() undoes them backwards. On opening, malformed text, a wrong key
 * or another account's address gives an empty optional, while bad arguments to the derivations
 * throw. pack(), unpack() and seedOf() wipe their working copies of secrets, and a step added
 * there has to do the same.
 */
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/bip39_english.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/gzip_bytes.h"
#include "stelvane_crypto/secret_bytes.h"
#include "stelvane_crypto/secret_json.h"

#include <QHash>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <argon2.h>

namespace stelvane::crypto {

namespace {

// These labels feed key derivation, sealing and signing. Changing one yields different keys or
// makes records sealed earlier fail to open, so they are part of the stored format.
const QByteArray kSalt = QByteArrayLiteral("quorvel-account v1");
const QString kAadStart = QStringLiteral("quorvel-account v1|");
const QString kSeedSealInfo = QStringLiteral("quorvel backup seal v1");
const QString kIdentityInfo = QStringLiteral("quorvel identity p256 v1|");
const QString kBindStart = QStringLiteral("quorvel-account bind v1|");

// P-256 group order, big-endian.
const QByteArray kP256Order = QByteArray::fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

// Maps a word to its place in the list, which is also its 11-bit value in a phrase. Built once on
// first use; look-ups are exact, so callers pass lower-case words, as tidyWords() returns them.
const QHash<QString, int> &wordIndex() {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto &words = bip39English();
        h.reserve(int(words.size()));
        for (int i = 0; i < int(words.size()); ++i)
            h.insert(QString::fromLatin1(words[size_t(i)]), i);
        return h;
    }();
    return index;
}

QByteArray sha256(const QByteArray &bytes) { return NetCrypto::sha256(bytes); }

// Big-endian comparison of two equally long byte strings.
int compareBe(const QByteArray &a, const QByteArray &b) {
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Compared as unsigned bytes: where char is signed, 0xff would otherwise sort below 0x01
        // and the range test in identityOf() would go wrong.
        const auto x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<Json> textJson(const QString &text) { return parseJson(text.toUtf8()); }

// UTF-8 bytes as a JSON string, escaped as the library's dump escapes them
// (control characters, the quote and the backslash; nothing else).
void appendJsonText(QByteArray &out, const QByteArray &utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        // The unsigned value keeps bytes of multi-byte characters out of the control range: 0xC3
        // as a signed char is negative and would pass the test below 0x20.
        const auto c = uint8_t(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace

// ---- AccountBackup ----

AccountBackup::AccountBackup(QString identity, QStringList words, QString mode, QString username,
                             QString displayName, QString bio, QString keptKey, std::vector<Json> friends,
                             std::vector<Json> circles, std::optional<QDateTime> at)
    : _words(std::move(words)), _identity(std::move(identity)), _mode(std::move(mode)),
      _username(std::move(username)), _displayName(std::move(displayName)), _bio(std::move(bio)),
      _keptKey(std::move(keptKey)), _friends(std::move(friends)), _circles(std::move(circles)),
      _at(at ? *at : Clock::instance().now()) {}

AccountBackup::~AccountBackup() {
    wipeOwned(_words);
    // Copies made by copyWith() share these buffers, so a text is overwritten only by the holder
    // that finds it unshared; the others just drop their reference.
    for (QString *text : {&_identity, &_keptKey})
        if (!text->data_ptr().isShared())
            wipe(*text);
}

AccountBackup AccountBackup::copyWith(std::vector<Json> circles, std::vector<Json> friends,
                                      std::optional<QString> username, std::optional<QString> displayName,
                                      std::optional<QString> bio, std::optional<QString> keptKey) const {
    // The identity, the words and the mode carry over. A text left out keeps its present value,
    // while an empty one replaces it; both lists are replaced whole. Passing no time makes the
    // constructor stamp the copy with the clock's present time.
    return AccountBackup(_identity, _words, _mode, username.value_or(_username),
                         displayName.value_or(_displayName), bio.value_or(_bio), keptKey.value_or(_keptKey),
                         std::move(friends), std::move(circles), std::nullopt);
}

Json AccountBackup::toJson() const {
    // pack() writes the same keys by hand in this order: v, w, i, then m, u, n, b, then k, and
    // last f, c, at. A key added, moved or renamed here has to change there as well.
    Json j = Json::object();
    j["v"] = 1;
    j["w"] = toStd(_words.join(QLatin1Char(' ')));
    j["i"] = toStd(_identity);
    j["m"] = toStd(_mode);
    j["u"] = toStd(_username);
    j["n"] = toStd(_displayName);
    j["b"] = toStd(_bio);
    j["k"] = toStd(_keptKey);
    j["f"] = Json::array();
    for (const auto &f : _friends)
        j["f"].push_back(f);
    j["c"] = Json::array();
    for (const auto &c : _circles)
        j["c"].push_back(c);
    j["at"] = _at.toMSecsSinceEpoch();
    return j;
}

std::optional<AccountBackup> AccountBackup::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    // Only the integer 1 is accepted as version; a missing version, 1.0 or "1" refuses the record.
    const auto v = value.find("v");
    if (v == value.end() || !v->is_number_integer() || v->get<int64_t>() != 1)
        return std::nullopt;
    // The words and the identity have no usable default, so a record without either is refused,
    // unlike the optional texts and lists below.
    const auto w = value.find("w");
    const auto i = value.find("i");
    if (w == value.end() || !w->is_string() || i == value.end() || !i->is_string())
        return std::nullopt;

    // Optional texts: missing takes the default, any other type refuses.
    auto text = [&](const char *key, const QString &fallback) -> std::optional<QString> {
        const auto it = value.find(key);
        if (it == value.end())
            return fallback;
        if (!it->is_string())
            return std::nullopt;
        return toQString(it->get_ref<const std::string &>());
    };
    // Follows the same rule as the texts: a missing list is empty, and a value that is not an
    // array refuses the record. The entries themselves are not checked here.
    auto list = [&](const char *key) -> std::optional<std::vector<Json>> {
        const auto it = value.find(key);
        if (it == value.end())
            return std::vector<Json>{};
        if (!it->is_array())
            return std::nullopt;
        return std::vector<Json>(it->begin(), it->end());
    };
    const auto mode = text("m", QStringLiteral("seed"));
    const auto username = text("u", {});
    const auto displayName = text("n", {});
    const auto bio = text("b", {});
    const auto keptKey = text("k", {});
    auto friends = list("f");
    auto circles = list("c");
    // An empty optional here means a wrong type, not a missing key, since missing keys have
    // already taken their defaults.
    if (!mode || !username || !displayName || !bio || !keptKey || !friends || !circles)
        return std::nullopt;

    std::optional<QDateTime> at;
    const auto a = value.find("at");
    // A time that is missing or not a number does not refuse the record; the constructor then uses
    // the present time. A fractional number loses its fraction, so 1500.9 is read as 1500 ms.
    if (a != value.end() && a->is_number())
        at = QDateTime::fromMSecsSinceEpoch(a->is_number_float() ? qint64(a->get<double>()) : a->get<int64_t>());

    // Read in place: each secret is converted once, and the joined words let go wiped.
    QString joined = toQString(w->get_ref<const std::string &>());
    // Undoes the join in toJson(). The words are not compared with the word list at this point;
    // validWords() is a separate step.
    QStringList words = joined.split(QLatin1Char(' '));
    wipe(joined);
    return AccountBackup(toQString(i->get_ref<const std::string &>()), std::move(words), *mode, *username,
                         *displayName, *bio, *keptKey, std::move(*friends), std::move(*circles), at);
}

// The record's text is the library's compact dump of toJson(), byte for byte,
// but the words, the identity and the kept key never pass through the library:
// its dump grows strings as it goes and leaves their old buffers behind. They
// are written into one buffer reserved up front and wiped once compressed.
QByteArray AccountBackup::pack() const {
    QByteArray words;
    qsizetype wordBytes = _words.size();
    // A UTF-16 unit takes at most three bytes in UTF-8, and starting from the number of words
    // leaves room for the spaces. The buffer therefore never grows, which would leave an unwiped
    // copy of the phrase in freed memory.
    for (const QString &word : _words)
        wordBytes += word.size() * 3;
    words.reserve(wordBytes);
    for (qsizetype n = 0; n < _words.size(); ++n) {
        QByteArray one = _words[n].toUtf8();
        if (n > 0)
            words += ' ';
        words += one;
        wipe(one);
    }
    QByteArray identity = _identity.toUtf8();
    QByteArray keptKey = _keptKey.toUtf8();

    // The parts that are not secret go through the library in two objects, because the kept key
    // stands between them in the record.
    Json middle = Json::object();
    middle["m"] = toStd(_mode);
    middle["u"] = toStd(_username);
    middle["n"] = toStd(_displayName);
    middle["b"] = toStd(_bio);
    Json tail = Json::object();
    tail["f"] = Json(_friends);
    tail["c"] = Json(_circles);
    tail["at"] = _at.toMSecsSinceEpoch();
    const QByteArray middleText = dumpJson(middle);
    const QByteArray tailText = dumpJson(tail);

    // The parts written by hand come to 29 bytes: 11, 5, 1, 5 and 1 for keys and commas, and 6 for
    // the quotes of three texts. The spare 32 covers them, so this buffer does not grow either.
    QByteArray text;
    // An escaped byte takes at most six.
    text.reserve(middleText.size() + tailText.size() + 6 * (words.size() + identity.size() + keptKey.size()) + 32);
    text += R"({"v":1,"w":)";
    appendJsonText(text, words);
    text += R"(,"i":)";
    appendJsonText(text, identity);
    text += ',';
    // Drops the braces around the middle object so that its keys join the outer one: {"m":"seed"}
    // would give "m":"seed".
    text += QByteArrayView(middleText).sliced(1, middleText.size() - 2);
    text += R"(,"k":)";
    appendJsonText(text, keptKey);
    text += ',';
    // Only the opening brace is dropped here; the tail's closing brace ends the whole record.
    text += QByteArrayView(tailText).sliced(1);
    wipe(words);
    wipe(identity);
    wipe(keptKey);
    // The compressed bytes still hold the secrets. Both sealing methods wipe them once they are
    // encrypted, and another caller has to do so too.
    QByteArray packed = gzipBytes(text, 6);
    wipe(text);
    return packed;
}

std::optional<AccountBackup> AccountBackup::unpack(const QByteArray &bytes) {
    // Bytes that are not valid gzip, text that is not JSON and a record refused by fromJson() all
    // end in the same empty result.
    auto raw = gunzipBytes(bytes);
    if (!raw)
        return std::nullopt;
    auto json = parseJson(*raw);
    // The parsed value has its own copies of the texts, so the raw text can go before the result
    // is even tested. That way it is wiped on a parse failure too.
    wipe(*raw);
    if (!json)
        return std::nullopt;
    auto backup = fromJson(*json);
    // fromJson() has converted the secrets into the backup's own strings by now, so the parsed
    // ones are wiped whether or not it accepted the record.
    wipeTexts(*json);
    return backup;
}

// ---- Words and seed ----

QStringList AccountCrypto::tidyWords(const QString &text) {
    // Unicode white space, as trimmed() below counts it (no-break and
    // ideographic spaces included), not only the ASCII blanks.
    static const QRegularExpression gaps(QStringLiteral("[\\s,]+"), QRegularExpression::UseUnicodePropertiesOption);
    // The steps' own copies of the phrase are wiped; one that still shares
    // the caller's text is only let go.
    const auto letGo = [](QString &step) {
        // trimmed() and toLower() may return a string sharing its buffer with their input when
        // nothing changes. Wiping through a shared handle would detach first and overwrite only
        // the new copy, so the reference is dropped instead and a later step wipes the buffer if
        // it is then the sole owner.
        if (step.data_ptr().isShared())
            step = QString();
        else
            wipe(step);
    };
    QString trimmed = text.trimmed();
    QString lower = trimmed.toLower();
    letGo(trimmed);
    // Commas count as gaps and empty parts are skipped, so " Abandon,  ABILITY " becomes the two
    // words abandon and ability.
    QStringList words = lower.split(gaps, Qt::SkipEmptyParts);
    letGo(lower);
    return words;
}

bool AccountCrypto::isWord(const QString &word) { return wordIndex().contains(word); }

bool AccountCrypto::validWords(const QStringList &words) { return entropyOf(words).has_value(); }

std::optional<QByteArray> AccountCrypto::entropyOf(const QStringList &words) {
    // The accepted counts are 12, 15, 18, 21 and 24, the lengths for which the bits divide into
    // whole entropy bytes and a checksum.
    const int count = int(words.size());
    if (count < 12 || count > 24 || count % 3 != 0)
        return std::nullopt;
    const auto &index = wordIndex();
    std::vector<bool> bits;
    bits.reserve(size_t(count) * 11);
    for (const auto &w : words) {
        const auto it = index.constFind(w);
        if (it == index.constEnd())
            return std::nullopt;
        // Each word adds its 11 bits with the highest first, so the order of the words is part of
        // the value.
        for (int b = 10; b >= 0; --b)
            bits.push_back((it.value() >> b) & 1);
    }
    const int total = count * 11;
    // One bit in 33 is checksum: 12 words give 132 bits, 4 of them checksum and 128 entropy, or 16
    // bytes; 24 words give 264 bits, split into 8 and 256.
    const int checkBits = total / 33;
    const int entropyBits = total - checkBits;
    QByteArray entropy(entropyBits / 8, '\0');
    for (int b = 0; b < entropyBits; ++b)
        if (bits[size_t(b)])
            entropy[b / 8] = char(uint8_t(entropy[b / 8]) | (0x80 >> (b % 8)));
    // The checksum is the leading bits of the entropy's SHA-256. There are at most 8 of them, so
    // the first digest byte is enough.
    const auto digest = uint8_t(sha256(entropy)[0]);
    for (int b = 0; b < checkBits; ++b)
        if (bits[size_t(entropyBits + b)] != bool((digest >> (7 - b)) & 1))
            return std::nullopt;
    return entropy;
}

QStringList AccountCrypto::wordsOf(const QByteArray &entropy) {
    const int n = int(entropy.size());
    // Takes 16, 20, 24, 28 or 32 bytes, the sizes entropyOf() can return; anything else is a
    // caller's mistake and throws.
    if (n < 16 || n > 32 || n % 4 != 0)
        throw CryptoArgumentError(QStringLiteral("entropy"));
    const int checkBits = n * 8 / 32;
    // The digest byte is appended whole, but the loop below stops after the checksum bits: 16
    // bytes use 4 of its bits, for 132 bits and 12 words.
    const QByteArray all = entropy + sha256(entropy).left(1);
    // Reads bits highest first, as entropyOf() stores them: bit 9 is byte 1 shifted right by 6.
    auto bit = [&](int b) { return (uint8_t(all[b / 8]) >> (7 - b % 8)) & 1; };
    const auto &list = bip39English();
    QStringList words;
    const int total = n * 8 + checkBits;
    for (int start = 0; start < total; start += 11) {
        int v = 0;
        // Gathers 11 bits into an index from 0 to 2047, so the list must hold 2048 words in their
        // fixed order.
        for (int b = 0; b < 11; ++b)
            v = (v << 1) | bit(start + b);
        words << QString::fromLatin1(list[size_t(v)]);
    }
    return words;
}

// 16 random bytes make a phrase of 12 words.
QStringList AccountCrypto::newWords() { return wordsOf(NetCrypto::randomBytes(16)); }

QByteArray AccountCrypto::seedOf(const QStringList &words) { return seedOf(words, {}); }

// Does not check the words: a mistyped or reordered phrase yields a different seed instead of an
// error, so callers that need to know use validWords() first.
QByteArray AccountCrypto::seedOf(const QStringList &words, const QString &passphrase) {
    // The phrase and the salt (which holds the passphrase) are wiped however this ends.
    QString phrase = words.join(QLatin1Char(' '));
    QByteArray password = phrase.toUtf8();
    wipe(phrase);
    WipeOnExit wipePassword(password);
    QByteArray pass = passphrase.toUtf8();
    WipeOnExit wipePass(pass);
    QByteArray salt;
    // The 8 is the length of "mnemonic". Reserving the full size keeps the append from moving the
    // buffer and leaving part of the passphrase behind.
    salt.reserve(8 + pass.size());
    salt.append("mnemonic").append(pass);
    WipeOnExit wipeSalt(salt);
    QByteArray out(64, '\0');
    // The salt prefix, 2048 rounds, SHA-512 and 64 bytes of output are those of BIP-39. Changing
    // any of them turns the same words into another seed, and with it another identity.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 2048,
                          EVP_sha512(), 64, reinterpret_cast<unsigned char *>(out.data())) != 1) {
        wipe(out);
        throw CryptoError(QStringLiteral("The recovery words could not be turned into a seed."));
    }
    return out;
}

// ---- Keys from the seed ----

QByteArray AccountCrypto::hkdf(const QByteArray &input, const QString &info) {
    // The salt is the same for each key, so the info text alone keeps keys drawn from one seed
    // apart.
    return NetCrypto::hkdf(input, info.toUtf8(), kSalt);
}

NetKeys AccountCrypto::identityOf(const QByteArray &seed) {
    const QByteArray zero(32, '\0');
    // A P-256 private scalar must lie from 1 to the group order minus 1. A candidate outside that
    // is replaced by the one for the next number, which keeps the result repeatable: the same seed
    // passes over the same candidates. The order begins with ffffffff, so a retry is expected
    // about once in 2^32 seeds.
    for (int i = 0;; ++i) {
        const QByteArray candidate = hkdf(seed, kIdentityInfo + QString::number(i));
        if (compareBe(candidate, zero) > 0 && compareBe(candidate, kP256Order) < 0)
            return NetKeys::fromScalar(candidate);
    }
}

QByteArray AccountCrypto::bindProof(const NetKeys &identity, const QString &accountAddress) {
    // The address is lower-cased so that spellings differing only in case sign the same text;
    // whoever verifies the proof has to build it the same way.
    return NetCrypto::sign(identity, (kBindStart + accountAddress.toLower()).toUtf8());
}

// ---- Password key ----

QByteArray AccountCrypto::argon2id(const QByteArray &password, const QByteArray &salt, const QByteArray &secret,
                                   const QByteArray &associated, int lanes, int memoryKiB, int passes,
                                   int length) {
    QByteArray out(length, '\0');
    // argon2 wants mutable buffers: copies of their own, the secret ones wiped after.
    QByteArray pwd = ownCopy(password), slt = ownCopy(salt), sec = ownCopy(secret), ad = ownCopy(associated);
    WipeOnExit wipePwd(pwd);
    WipeOnExit wipeSec(sec);
    argon2_context ctx{};
    ctx.out = reinterpret_cast<uint8_t *>(out.data());
    ctx.outlen = uint32_t(length);
    ctx.pwd = reinterpret_cast<uint8_t *>(pwd.data());
    ctx.pwdlen = uint32_t(pwd.size());
    ctx.salt = reinterpret_cast<uint8_t *>(slt.data());
    ctx.saltlen = uint32_t(slt.size());
    // An empty secret or associated text is passed as a null pointer with length 0, which argon2
    // takes as absent.
    ctx.secret = sec.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(sec.data());
    ctx.secretlen = uint32_t(sec.size());
    ctx.ad = ad.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(ad.data());
    ctx.adlen = uint32_t(ad.size());
    ctx.t_cost = uint32_t(passes);
    ctx.m_cost = uint32_t(memoryKiB);
    // The lane count is part of the result, while the thread count only sets how many lanes are
    // worked on at once.
    ctx.lanes = uint32_t(lanes);
    ctx.threads = uint32_t(lanes);
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    // argon2 checks the limits itself, such as a salt of at least 8 bytes, and reports failed
    // allocations through the same code. The wiping guards also run when this throws.
    const int rc = argon2_ctx(&ctx, Argon2_id);
    if (rc != ARGON2_OK)
        throw CryptoArgumentError(QStringLiteral("The password could not be stretched (%1).")
                                      .arg(QString::fromLatin1(argon2_error_message(rc))));
    return out;
}

QByteArray AccountCrypto::passwordKey(const QString &password, const QByteArray &salt, int lanes, int memoryKiB,
                                      int passes) {
    QByteArray bytes = password.toUtf8();
    WipeOnExit wipeBytes(bytes);
    // Uses neither a secret nor associated data. The 32 bytes are the length of an AES-256 key.
    return argon2id(bytes, salt, {}, {}, lanes, memoryKiB, passes, 32);
}

QCoro::Task<QByteArray> AccountCrypto::passwordKeyAway(QString password, QByteArray salt, int memoryKiB,
                                                       int passes, int lanes) {
    // Copies the bytes, so the worker's salt shares no buffer with the caller's array.
    const QByteArray saltCopy(salt.constData(), salt.size());
    // The job is a named local: g++ 12 destroys lambda temporaries inside a
    // co_await expression twice.
    auto job = [password, saltCopy, memoryKiB, passes, lanes] {
        // The numbers arrive here as memory, passes, lanes but passwordKey() takes lanes, memory,
        // passes. All are plain ints, so the compiler would not notice a swap, which would give a
        // different key.
        return passwordKey(password, saltCopy, lanes, memoryKiB, passes);
    };
    auto task = runAside(std::move(job));
    // An exception from the stretching comes back through runAside() and is thrown to whoever
    // awaits this task.
    co_return co_await std::move(task);
}

// ---- Sealed backups ----

QByteArray AccountCrypto::aad(const QString &accountAddress, const QString &kind) {
    // Address and kind are authenticated along with the ciphertext, so a sealed record moved to
    // another account, or presented as the other kind, does not open. Case in the address makes no
    // difference.
    return (kAadStart + accountAddress.toLower() + QLatin1Char('|') + kind).toUtf8();
}

QByteArray AccountCrypto::gcmSeal(const QByteArray &key, const QByteArray &plaintext,
                                  const QString &accountAddress, const QString &kind) {
    // A fresh nonce for each call, since repeating one under the same key breaks GCM. It is not
    // secret and travels as the first 12 bytes of the result, where gcmOpen() looks for it.
    const QByteArray nonce = NetCrypto::randomBytes(12);
    FastGcm gcm(key);
    return nonce + gcm.seal(nonce, aad(accountAddress, kind), plaintext);
}

std::optional<QByteArray> AccountCrypto::gcmOpen(const QByteArray &key, const QByteArray &sealed,
                                                 const QString &accountAddress, const QString &kind) {
    // 12 bytes of nonce and 16 of tag make 28, the size of a sealed empty text; anything shorter
    // cannot be valid.
    if (sealed.size() <= 27)
        return std::nullopt;
    try {
        FastGcm gcm(key);
        return gcm.open(sealed.left(12), aad(accountAddress, kind), sealed.mid(12));
    } catch (const std::exception &) {
        // Exceptions from the cipher become an empty result, so callers have one failure to
        // handle.
        return std::nullopt;
    }
}

QByteArray AccountCrypto::seedSealKey(const QByteArray &seed) { return hkdf(seed, kSeedSealInfo); }

QString AccountCrypto::sealWithSeed(const AccountBackup &backup, const QByteArray &seed,
                                    const QString &accountAddress) {
    QByteArray packed = backup.pack();
    const QByteArray sealed = gcmSeal(seedSealKey(seed), packed, accountAddress, QStringLiteral("seed"));
    wipe(packed);
    Json j = Json::object();
    j["v"] = 1;
    j["k"] = "seed";
    j["c"] = sealed.toBase64().toStdString();
    return QString::fromUtf8(dumpJson(j));
}

QString AccountCrypto::sealWithPasswordKey(const AccountBackup &backup, const PasswordKey &key,
                                           const QString &accountAddress) {
    QByteArray packed = backup.pack();
    // The seal is bound to "password" although the record below calls itself "argon2id".
    // openWithPasswordKey() passes both names, and they have to stay matched there.
    const QByteArray sealed = gcmSeal(key.k, packed, accountAddress, QStringLiteral("password"));
    wipe(packed);
    Json j = Json::object();
    j["v"] = 1;
    j["k"] = "argon2id";
    // These fields stay outside the sealed bytes, so they can be read before any key is at hand.
    // openSealedText() itself looks only at v, k and c.
    j["m"] = key.m;
    j["t"] = key.t;
    j["p"] = key.p;
    j["s"] = key.s.toBase64().toStdString();
    j["c"] = sealed.toBase64().toStdString();
    return QString::fromUtf8(dumpJson(j));
}

namespace {

std::optional<AccountBackup> openSealedText(const QString &sealed, const QByteArray &key, const char *recordKind,
                                            const QString &sealKind, const QString &accountAddress) {
    const auto j = textJson(sealed);
    if (!j || !j->is_object())
        return std::nullopt;
    const auto v = j->find("v");
    const auto k = j->find("k");
    const auto c = j->find("c");
    if (v == j->end() || !v->is_number_integer() || v->get<int64_t>() != 1)
        return std::nullopt;
    // Refuses a record of the other kind before any decryption. recordKind is compared with the
    // text's own k, while sealKind goes into the authenticated data.
    if (k == j->end() || !k->is_string() || k->get<std::string>() != recordKind)
        return std::nullopt;
    if (c == j->end() || !c->is_string())
        return std::nullopt;
    const auto bytes = stelvane::base64Strict(c->get<std::string>());
    if (!bytes)
        return std::nullopt;
    auto packed = AccountCrypto::gcmOpen(key, *bytes, accountAddress, sealKind);
    if (!packed)
        return std::nullopt;
    auto backup = AccountBackup::unpack(*packed);
    // Wiped whether or not unpacking worked; the backup has its own copies.
    wipe(*packed);
    return backup;
}

} // namespace

std::optional<AccountBackup> AccountCrypto::openWithSeed(const QString &sealed, const QByteArray &seed,
                                                         const QString &accountAddress) {
    return openSealedText(sealed, seedSealKey(seed), "seed", QStringLiteral("seed"), accountAddress);
}

std::optional<AccountBackup> AccountCrypto::openWithPasswordKey(const QString &sealed, const PasswordKey &key,
                                                                const QString &accountAddress) {
    return openSealedText(sealed, key.k, "argon2id", QStringLiteral("password"), accountAddress);
}

QCoro::Task<std::optional<AccountBackup>> AccountCrypto::openWithPassword(QString sealed, QString password,
                                                                          QString accountAddress,
                                                                          PasswordKeySource source) {
    if (!source)
        co_return std::nullopt;
    std::optional<PasswordKey> key;
    try {
        // The call to the source is inside the try as well, so it makes no difference whether it
        // throws at once or while it is awaited: either way the reason is logged and the result is
        // empty.
        auto stretching = source(sealed, password); // a named task: see the g++ 12 notes
        key = co_await std::move(stretching);
    } catch (const std::exception &e) {
        stelvane::devLog(u"crypto", QStringLiteral("the password key could not be made: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    // The source may also return no key without throwing, which counts as a failure to open.
    if (!key)
        co_return std::nullopt;
    co_return openWithPasswordKey(sealed, *key, accountAddress);
}

} // namespace stelvane::crypto
