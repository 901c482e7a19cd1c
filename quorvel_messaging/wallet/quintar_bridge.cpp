/*
 * Sends one signed request to the bridge's "souls" path and turns the reply into a JSON object or
 * a QuintarMoveError. The request's address is worked out from the relay's hub address, and its
 * path goes into the signed text too. Times rise from request to request through _lastTime, which
 * lives only as long as this object.
 */
#include "quorvel_messaging/wallet/quintar_bridge.h"

#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QUrl>

using stelvane::Json;

namespace quorvel {

QString QuintarBridgeApi::baseFor(const QString &relayAddress) { return official_relays::sharedHubFor(relayAddress); }

QString QuintarBridgeApi::addressOf(const QString &segment) const {
    QUrl url(_base);
    if (url.scheme() == u"ws")
        url.setScheme(QStringLiteral("http"));
    else if (url.scheme() == u"wss")
        url.setScheme(QStringLiteral("https"));
    // A base path of "/a/hub/" first loses its slash, then "/hub", and ends as "/a/quintar/souls".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.endsWith(QLatin1String("/hub")))
        path.chop(4);
    url.setPath(path + QStringLiteral("/quintar/") + segment);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<Json> QuintarBridgeApi::souls() {
    if (!_signer)
        throw QuintarMoveError(QStringLiteral("no_identity"), QStringLiteral("There is no identity to sign with."));
    const QUrl url(addressOf(QStringLiteral("souls")));
    const QByteArray body = "{}";
    qint64 time = stelvane::Clock::instance().nowMs();
    // Two calls in one millisecond, or a clock set back, must not repeat or lower the time: with
    // _lastTime at 1000 and the clock at 990, the request carries 1001.
    if (time <= _lastTime)
        time = _lastTime + 1;
    _lastTime = time;
    const QString path = url.path();
    // The path, time and body hashed here must be the very ones sent below, or the signature
    // covers another request than the one that goes out.
    const QByteArray signedText = "quorvel-quintar v1\nPOST\n" + path.toUtf8() + '\n' + QByteArray::number(time) + '\n' +
                                  stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(body)).toLatin1();
    auto signing = _signer->sign(signedText);
    const QByteArray sig = co_await std::move(signing);
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.body = body;
    request.headers.set("content-type", "application/json; charset=utf-8");
    request.headers.set("x-quorvel-key", _signer->publicKey().toBase64());
    request.headers.set("x-quorvel-time", QByteArray::number(time));
    request.headers.set("x-quorvel-sig", sig.toBase64());
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = 20000;
    options.limits.bodyBytes = 65536;
    stelvane::web::HttpResponse response;
    try {
        auto fetching = stelvane::web::httpFetch(url, request, options);
        response = co_await std::move(fetching);
    } catch (const std::exception &e) {
        throw QuintarMoveError(QStringLiteral("unreachable"), QString::fromUtf8(e.what()));
    }
    const auto answer = stelvane::parseJson(response.body);
    const bool isMap = answer && answer->is_object();
    // The status matters here only because there is no JSON object to read: a 502 with an error
    // page means unreachable, a 404 with one means off.
    if (!isMap) {
        if (response.status >= 500)
            throw QuintarMoveError(QStringLiteral("unreachable"), QStringLiteral("The bridge did not answer."));
        throw QuintarMoveError(QStringLiteral("off"), QStringLiteral("The bridge is off."));
    }
    if (response.status == 200 && answer->value("ok", false) == true) {
        Json out = *answer;
        co_return out;
    }
    if (!answer->contains("ok") || !(*answer)["ok"].is_boolean())
        throw QuintarMoveError(QStringLiteral("off"), QStringLiteral("The bridge is off."));
    // The first of the two keys that holds a string wins, and its text serves as both the code and
    // the sentence.
    for (const char *key : {"error", "err"})
        if (answer->contains(key) && (*answer)[key].is_string()) {
            const QString code = stelvane::toQString((*answer)[key].get<std::string>());
            throw QuintarMoveError(code, code);
        }
    throw QuintarMoveError(QStringLiteral("refused"), QStringLiteral("The bridge refused it."));
}

} // namespace quorvel
