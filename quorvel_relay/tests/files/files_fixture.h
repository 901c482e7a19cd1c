/*
 * Runs the file service on a fake clock behind a loopback HTTP server and talks to it over real
 * HTTP. A test may first write records under the temporary root, then starts the service and sends
 * requests described by small values; these become HTTP requests, signed when a signer is given,
 * and are waited for. The helpers that make spaces and files build on that one send path. They
 * share the current space id, the token and a counter that shifts the signing time, so a test that
 * changes the space id redirects the helpers that build space paths.
 */
#pragma once

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/tests/common/test_keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::relay::testing {

inline QString hexSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What a test client sends: the signer (none: unsigned), and overrides of
// the signed body hash and of the signing time.
struct FilesSend {
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Lets tests write a request as a brace list, in the order method, target, body, signer,
    // signed hash, time shift, headers, token. A parameter put in the middle would change what the
    // existing lists mean.
    FilesSend(QByteArray method_, QByteArray target_, QByteArray body_ = {}, const TestKey *signer_ = nullptr,
              std::optional<QString> signedHash_ = {}, qint64 timeShift_ = 0, Headers headers_ = {},
              bool withToken_ = true)
        : method(std::move(method_)), target(std::move(target_)), body(std::move(body_)), signer(signer_),
          signedHash(std::move(signedHash_)), timeShift(timeShift_), headers(std::move(headers_)),
          withToken(withToken_)
    {
    }
    QByteArray method = "GET";
    QByteArray target;
    QByteArray body;
    // Not owned: the key must live until the request has been signed.
    const TestKey *signer = nullptr;
    std::optional<QString> signedHash;
    qint64 timeShift = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool withToken = true;
};

// The file service on a test clock behind a loopback HTTP server, with an
// independent (OpenSSL) client.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // The service is stopped while both objects still exist, and the server, which startFiles
        // handed to it, goes before the service object does. The null check covers a test that
        // never started it.
        if (files)
            files->stop();
        server.reset();
        files.reset();
    }

    QString root() const { return dir.filePath(QStringLiteral("files")); }

    void startFiles(FilesConfig config = {}, Traffic *traffic = nullptr)
    {
        files = std::make_unique<Files>(std::move(config), root(), traffic);
        stelvane::testing::waitFor(files->start());
        server = std::make_unique<stelvane::web::HttpServer>();
        files->serveOn(server.get());
        // Port 0 has the system pick a free port, which send reads back with port().
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    }

    // The request a test client makes of `s`, signed as it says.
    stelvane::web::HttpRequest requestOf(const FilesSend &s) const
    {
        stelvane::web::HttpRequest request;
        request.method = s.method;
        request.target = s.target;
        request.body = s.body;
        request.headers.add("host", "127.0.0.1");
        if (s.withToken)
            request.headers.add("authorization", "Quorvel " + token);
        // Set rather than add, so a test's header replaces one already there, such as
        // authorization. The signing headers are set later and win over those given here.
        for (const auto &h : s.headers)
            request.headers.set(h.first, h.second);
        if (s.signer) {
            const qint64 time = clock.nowMs() + s.timeShift;
            const QString bodyHash = s.signedHash.value_or(hexSha256(s.body));
            const QByteArray words = "quorvel-files v1\n" + s.method + '\n' + s.target + '\n'
                                   + QByteArray::number(time) + '\n' + bodyHash.toUtf8();
            request.headers.set("x-quorvel-key", s.signer->publicKey().toBase64());
            request.headers.set("x-quorvel-time", QByteArray::number(time));
            request.headers.set("x-quorvel-sig", s.signer->sign(words).toBase64());
        }
        return request;
    }

    stelvane::web::HttpResponse send(FilesSend s)
    {
        stelvane::web::HttpRequest request = requestOf(s);
        request.headers.remove("host");
        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(server->port()) + QString::fromLatin1(s.target));
        return stelvane::testing::waitFor(stelvane::web::httpFetch(url, request));
    }

    static stelvane::Json json(const stelvane::web::HttpResponse &r)
    {
        // An unparsable body yields a default Json instead of stopping the test.
        return stelvane::parseJson(r.body).value_or(stelvane::Json());
    }
    static std::string errOf(const stelvane::web::HttpResponse &r)
    {
        return stelvane::jsonString(json(r), "err").toStdString();
    }

    QByteArray spacePath() const { return "/files/" + spaceId.toLatin1(); }

    // Makes the test space, signed by `by`; the status.
    int makeSpace(const TestKey &by, const QByteArray &body = "{}")
    {
        // The first helper request gets a shift of 1001 ms, clear of the small shifts that tests
        // pass by hand.
        return send({"PUT", spacePath(), body, &by, {}, ++shift}).status;
    }

    // Adds a file of `size`; its id.
    QString addFile(const TestKey &by, qint64 size, bool pre = false)
    {
        const QByteArray body = "{\"size\":" + QByteArray::number(size) + (pre ? ",\"pre\":true}" : "}");
        const auto r = send({"POST", spacePath() + "/blobs", body, &by, {}, ++shift});
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
        return stelvane::jsonString(json(r), "id");
    }

    stelvane::web::HttpResponse putPiece(const TestKey &by, const QString &file, qint64 offset, const QByteArray &bytes,
                                         bool withHash = true)
    {
        // The offset is in the target and so is signed; the hash header added below is outside the
        // signed text.
        FilesSend s{"PUT", spacePath() + "/blobs/" + file.toLatin1() + "?offset=" + QByteArray::number(offset), bytes,
                    &by, {}, ++shift};
        if (withHash)
            s.headers << qMakePair(QByteArray("x-quorvel-body-sha256"), hexSha256(bytes).toLatin1());
        return send(s);
    }

    // Adds, uploads and finishes a file holding `bytes` (16 bytes or more).
    QString storeFile(const TestKey &by, const QByteArray &bytes)
    {
        const QString id = addFile(by, bytes.size());
        EXPECT_EQ(putPiece(by, id, 0, bytes).status, 200);
        EXPECT_EQ(send({"POST", spacePath() + "/blobs/" + id.toLatin1() + "/done", {}, &by, {}, ++shift}).status, 200);
        return id;
    }

    // Writes a space record (and whatever else a test puts in its folder)
    // before start.
    void writeMeta(const QString &id, const QByteArray &meta)
    {
        // The blobs folder is made along with the space's own. The record is flushed and closed
        // when f leaves scope, so a later startFiles finds it whole.
        QDir().mkpath(root() + '/' + id + "/blobs");
        QFile f(root() + '/' + id + "/meta.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(meta);
    }
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = root() + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &relative) const
    {
        QFile f(root() + '/' + relative);
        // A file that cannot be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the clock and the folder outlive the server and
    // the service.
    stelvane::FakeClock clock{1'767'225'600'000LL}; // 2026-01-01T00:00:00Z
    QTemporaryDir dir;
    std::unique_ptr<Files> files;
    std::unique_ptr<stelvane::web::HttpServer> server;
    // Signing-time offsets of the helpers, so that no two of their
    // requests are alike.
    qint64 shift = 1000;
    QByteArray token = QByteArray(64, 'a');
    QString spaceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Must stay the hash of token: records written by hand carry the hash, while requests carry
    // the token itself.
    QString tokenHash = hexSha256(QByteArray(64, 'a'));
    TestKey alice;
    TestKey bob;
};

} // namespace quorvel::relay::testing
