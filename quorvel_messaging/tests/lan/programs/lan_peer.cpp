// One device on a real local network, for the two-namespace test: it
// serves one friend, and either sends that friend an envelope and waits for
// the acknowledgement ("send") or waits for one and answers it ("answer").
// Prints what happened; the exit code is 0 only when it all came to pass.

#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

// The switchboard's whole address book: any id but the friend's gives nullopt. Only a pointer to
// it is handed over, so it is declared before the switchboard and outlives it.
class OnePeer : public PeerBook {
public:
    explicit OnePeer(Peer peer) : _peer(std::move(peer)) {}
    std::optional<Peer> byId(const QString &id) const override
    {
        return id == _peer.id ? std::optional<Peer>(_peer) : std::nullopt;
    }

private:
    Peer _peer;
};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Under the test stdout is a pipe and would be buffered; flushing makes each line readable
    // even if the process is killed later.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        say(QStringLiteral("usage: lan_peer <own id> <friend id> <key hex> send|answer"));
        return 2;
    }
    const QString me = args[1];
    const Peer friendPeer{args[2], QByteArray::fromHex(args[3].toLatin1()), {}, QStringLiteral("friend")};
    // Any other word than send means answering.
    const bool sending = args[4] == QLatin1String("send");
    OnePeer book(friendPeer);
    auto *carrier = new lan::LanCarrier(lan::makeLanGround(), me, [friendPeer] { return std::vector<Peer>{friendPeer}; },
                                        lan::LanPolicy{});
    Switchboard sb(std::vector<Carrier *>{carrier}, nullptr, me, &book, nullptr);
    // From here the switchboard owns the carrier and deletes it, so nothing else may.
    carrier->setParent(&sb);
    // Failure until proven otherwise: only the handlers for a received envelope and for the
    // acknowledgement set it to 0. The lambdas hold it by reference, which works because main's
    // locals last until exec returns.
    int code = 1;
    QTimer::singleShot(40000, &app, [&] {
        say(QStringLiteral("gave up"));
        app.exit(code);
    });
    QObject::connect(&sb, &Switchboard::received, &app, [&](const Received &r) {
        say(QStringLiteral("got %1 via %2").arg(r.envelope.bodyText("t"), r.via));
        if (!sending) {
            code = 0;
            // Leaving at once could end the process before the acknowledgement is on the wire, and
            // the sender would then wait in vain.
            QTimer::singleShot(3000, &app, [&] { app.exit(code); }); // the acknowledgement goes meanwhile
        }
    });
    QString sentId;
    QObject::connect(&sb, &Switchboard::acked, &app, [&](const QString &id) {
        // Only the acknowledgement for the envelope sent below counts.
        if (sending && id == sentId) {
            say(QStringLiteral("acknowledged"));
            code = 0;
            app.exit(code);
        }
    });
    QObject::connect(carrier, &lan::LanCarrier::changesChanged, &app, [&] {
        // The signal can come many times; a filled sentId stops a second envelope.
        if (!sending || !sentId.isEmpty() || !carrier->linked(friendPeer))
            return;
        say(QStringLiteral("linked"));
        auto e = Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", "across the bridge"}}});
        // Set before sending, so an acknowledgement or a further change that arrives during send
        // already finds the id.
        sentId = e.id();
        SendOptions only;
        only.only = QSet<QString>{QStringLiteral("lan")};
        // The result is not waited for; success is judged by the acked signal alone.
        auto t = sb.send(friendPeer, e, only);
        Q_UNUSED(t);
    });
    // Started only after all handlers are connected, so no early signal is missed.
    auto starting = carrier->start();
    Q_UNUSED(starting);
    // Printed for information only: a carrier that is not open yet does not end the program.
    say(QStringLiteral("open %1").arg(carrier->isOpen() ? QStringLiteral("yes") : QStringLiteral("no")));
    return app.exec();
}
