// A small outside client for the hosting checks (tools/hosting_checks/run.sh):
//
//   hosting_probe signin <ws-url> [--pass PHRASE]
//       signs a fresh account in at the relay's /hub; prints "signed in <id>"
//       and exits 0, or prints the relay's refusal and exits 1.
//   hosting_probe window <relay-folder> [--hold MS]
//       plays the separate relay app: collects "handover.json" addressed to
//       it (the pass phrase unsealed with this user's seal), takes run.lock,
//       holds it MS milliseconds (default 3000) and lets it go.

#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <optional>

namespace {

using quorvel::relay::Hub;
using quorvel::relay::P256;
using quorvel::relay::PassPhrase;
using stelvane::Json;

// Makes a 32-byte P-256 private key from the system's random source.
QByteArray randomSecret()
{
    QByteArray b(32, '\0');
    for (auto &c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    // Clearing the top bit (0xff becomes 0x7f) keeps the number, read with its first byte highest,
    // below 2^255 and so below the order of the curve.
    b[0] = char(uint8_t(b[0]) & 0x7f);
    return b;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Piped stdout is block-buffered, so without the flush a reading script would see the lines
    // late, for example "taken" only after the lock was released.
    std::fflush(stdout);
}

// Runs the event loop until an answer, a disconnect or the timeout quits it. Each run makes a new
// key, so the account is new too.
int signIn(const QString &url, const std::optional<QString> &pass)
{
    const QByteArray secret = randomSecret();
    const QByteArray key = P256::publicOf(secret);
    const QString id = Hub::nameOf(key);
    QWebSocket ws;
    // Stays 1 unless the relay answers ok, so a refusal, an early close and a timeout all fail.
    int code = 1;
    bool answered = false;
    // A message with "hello" is the challenge and gets a signed reply; any other JSON object
    // counts as the final answer. Text that isn't a JSON object is skipped.
    QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws, [&](const QString &text) {
        const auto j = stelvane::parseJson(text.toUtf8());
        if (!j || !j->is_object())
            return;
        if (j->contains("hello")) {
            const QByteArray challenge = QByteArray::fromHex(QByteArray::fromStdString((*j)["hello"].get<std::string>()));
            Json reply{{"id", stelvane::toStd(id)},
                       {"key", key.toBase64().toStdString()},
                       {"sig", P256::sign(secret, Hub::signedV1(challenge)).toBase64().toStdString()}};
            // The proof goes out only if the relay asks for one and a phrase was given. It is
            // computed from the salted phrase key, the challenge and the id, so the phrase itself
            // is not sent.
            if (pass && j->value("pass", false)) {
                const QString salt = stelvane::toQString(j->value("salt", std::string()));
                reply["pass"] = PassPhrase::passProof(PassPhrase::passKeyOf(*pass, salt), challenge, id).toHex().toStdString();
            }
            ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(reply)));
            return;
        }
        // Set before close(), or the disconnected handler would also report a missing answer.
        answered = true;
        if (j->value("ok", false)) {
            say(QStringLiteral("signed in %1").arg(id));
            code = 0;
        } else {
            say(QStringLiteral("refused: %1").arg(QString::fromUtf8(stelvane::dumpJson(*j))));
        }
        ws.close();
        QCoreApplication::quit();
    });
    QObject::connect(&ws, &QWebSocket::disconnected, &ws, [&] {
        if (!answered)
            say(QStringLiteral("closed before an answer: %1 %2").arg(int(ws.closeCode())).arg(ws.closeReason()));
        QCoreApplication::quit();
    });
    QTimer::singleShot(15000, &ws, [&] {
        say(QStringLiteral("no answer within 15 s"));
        QCoreApplication::quit();
    });
    ws.open(QUrl(url));
    QCoreApplication::exec();
    return code;
}

// Returns 0 only if a handover was received and the lock was taken. Without a handover it still
// goes through the lock steps, then returns 1. The folder is taken by value so that it lives in
// the coroutine across suspensions.
QCoro::Task<int> playWindow(QString folder, int holdMs)
{
    using namespace quorvel::relay_host;
    const QString relay = QFileInfo(folder).absoluteFilePath();
    // The captured path lives in the closure, not in the coroutine's frame, so the closure must
    // outlive the tasks it starts.
    auto seal = [relay]() -> QCoro::Task<std::shared_ptr<quorvel::SecretSeal>> {
        auto made = quorvel::SecretSeal::forCurrentUser(quorvel::SecretSeal::keyFileFor(relay));
        co_return co_await std::move(made);
    };
    RelayHandover guard([relay] { return std::optional<QString>(relay); }, seal, RelaySide::window);
    auto receiving = guard.receive();
    const std::optional<Handed> handed = co_await std::move(receiving);
    if (!handed) {
        say(QStringLiteral("handover: none for the relay app"));
    } else {
        QStringList keys = handed->settings.keys();
        say(QStringLiteral("handover: settings %1").arg(keys.join(u',')));
        say(handed->pass ? QStringLiteral("handover: pass %1").arg(*handed->pass)
                         : QStringLiteral("handover: no pass phrase"));
    }
    // Checked after receive() has finished, to show whether collecting the handover removed the
    // file.
    say(QFileInfo::exists(QDir(relay).filePath(QStringLiteral("handover.json"))) ? QStringLiteral("handover.json: still there")
                                                                                  : QStringLiteral("handover.json: removed"));
    if (!guard.take()) {
        say(QStringLiteral("run.lock: not taken"));
        co_return 1;
    }
    say(QStringLiteral("run.lock: taken"));
    // Awaiting leaves the event loop running while the lock is held.
    co_await stelvane::sleepFor(holdMs);
    guard.release();
    say(QStringLiteral("run.lock: released"));
    co_return handed ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Gives the argument after the name, or nothing if the name is absent or comes last: "window
    // dir --hold" falls back to 3000.
    auto option = [&](const QString &name) -> std::optional<QString> {
        const int i = int(args.indexOf(name));
        if (i < 0 || i + 1 >= args.size())
            return std::nullopt;
        return args.at(i + 1);
    };
    if (args.size() >= 2 && args[0] == QLatin1String("signin"))
        return signIn(args[1], option(QStringLiteral("--pass")));
    if (args.size() >= 2 && args[0] == QLatin1String("window")) {
        int code = 1;
        auto body = [&]() -> QCoro::Task<void> {
            // toInt() gives 0 for text that is not a number, so "--hold abc" asks for a hold of 0
            // ms.
            auto playing = playWindow(args[1], option(QStringLiteral("--hold")).value_or(QStringLiteral("3000")).toInt());
            code = co_await std::move(playing);
            QCoreApplication::quit();
        };
        // The coroutine uses the closure and the locals by reference, so they all have to stay in
        // scope until exec() returns.
        auto task = body();
        QCoreApplication::exec();
        return code;
    }
    std::fprintf(stderr, "usage: hosting_probe signin <ws-url> [--pass PHRASE] | window <relay-folder> [--hold MS]\n");
    // 2 marks wrong usage, apart from the 1 of a failed check.
    return 2;
}
