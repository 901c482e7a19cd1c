/*
 * Turns a relay's pass phrase and salt into a key with PBKDF2, and that key into an HMAC answer to
 * a challenge. The slow derivation runs on a worker, and a small cache of jobs lets equal asks
 * share it. A job enters the cache before its key is ready, so callers wait on its latch and then
 * read the key.
 */
#include "quorvel_messaging/net/pass_proof.h"

#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/net_crypto.h"

#include <openssl/evp.h>

#include <QRegularExpression>

#include <list>
#include <memory>
#include <utility>

namespace quorvel {

namespace {

// One derivation, shared by everyone who asks for the same phrase and salt.
struct KeyJob {
    stelvane::web::Latch done;
    QByteArray key;
};

struct KeyCache {
    std::list<std::pair<QString, std::shared_ptr<KeyJob>>> entries; // least recent first
    int started = 0;
};

KeyCache &cache()
{
    static KeyCache c;
    return c;
}

// Takes the job by shared pointer, so it lives until the key is set even if the cache drops it
// meanwhile. The key is stored before the latch wakes the waiters, who read it straight away.
QCoro::Task<> derive(std::shared_ptr<KeyJob> job, QString phrase, QString salt)
{
    auto work = stelvane::runAside([phrase, salt] { return HubPass::keyNow(phrase, salt); });
    job->key = co_await std::move(work);
    job->done.wake();
}

} // namespace

bool HubPass::saltOk(const stelvane::Json &value)
{
    // Checked first because reading a non-string value as a string would throw.
    if (!value.is_string())
        return false;
    // The whole text: "$" alone would let a final line feed through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-z]{1,64}")));
    return pattern.match(stelvane::toQString(value.get<std::string>())).hasMatch();
}

QByteArray HubPass::keyNow(const QString &phrase, const QString &salt)
{
    const QByteArray password = phrase.toUtf8();
    const QByteArray fullSalt = QByteArrayLiteral("quorvel-hub pass v2 ") + salt.toUtf8();
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char *>(fullSalt.constData()), int(fullSalt.size()), iterations,
                      EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QCoro::Task<QByteArray> HubPass::keyOf(QString phrase, QString salt)
{
    auto &c = cache();
    // A salt that passes saltOk holds no line feed, so different pairs cannot run together into
    // one name.
    const QString name = salt + u'\n' + phrase;
    std::shared_ptr<KeyJob> job;
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->first == name) {
            job = it->second;
            // Taken out here and appended again below, which makes it the most recent entry.
            c.entries.erase(it);
            break;
        }
    }
    if (!job) {
        job = std::make_shared<KeyJob>();
        ++c.started;
        auto running = derive(job, phrase, salt);
    }
    c.entries.emplace_back(name, job);
    // With A, B, C, D cached, asking for A gives B, C, D, A; asking for E then drops B.
    while (c.entries.size() > size_t(cached))
        c.entries.pop_front();
    auto waiting = job->done.wait();
    co_await std::move(waiting);
    // (a copy: co_return may move from what it is given)
    QByteArray key = job->key;
    co_return key;
}

QString HubPass::proof(const QByteArray &key, const QByteArray &challenge, const QString &networkId)
{
    // The network id goes in as raw bytes, so 64 hex digits add 32 bytes.
    const QByteArray data = QByteArrayLiteral("quorvel-hub pass v2 ") + challenge + QByteArray::fromHex(networkId.toLatin1());
    return QString::fromLatin1(stelvane::crypto::NetCrypto::hmac(key, data).toHex());
}

int HubPass::derivationsStarted()
{
    return cache().started;
}

void HubPass::forgetKeys()
{
    cache().entries.clear();
}

} // namespace quorvel
