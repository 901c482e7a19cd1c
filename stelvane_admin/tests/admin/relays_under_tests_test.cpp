// A console started by the test programs dials no relay but those on this
// machine: the network's own relays answer none at once, and a relay added
// by address is "Not asked under the tests." unless it is on loopback.

#include "started_console.h"

#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"

#include <QTemporaryDir>

namespace stelvane::admin {
namespace {

// This program puts the official relays on loopback; here they are the
// network's own, as in a console started anywhere else.
class NetworkOwnRelaysForOneTest {
public:
    NetworkOwnRelaysForOneTest() {
        for (const auto &relay : quorvel::official_relays::all())
            _kept << relay.host();
        quorvel::official_relays::setHosts({});
    }
    ~NetworkOwnRelaysForOneTest() { quorvel::official_relays::setHosts(_kept); }

private:
    QStringList _kept;
};

TEST(RelaysUnderTests, TheConsoleAsksOnlyThisMachineFromATest) {
    NetworkOwnRelaysForOneTest own;
    ASSERT_NE(quorvel::official_relays::all().front().host(), QStringLiteral("127.0.0.3:1"));
    QTemporaryDir dir;
    aConsoleOn(dir.filePath(QStringLiteral("admin")), [](ClientCore &core) {
        ASSERT_TRUE(core.officials);
        // Checked before anything is asked: without the answer a refresh
        // would dial the network's twenty relays.
        ASSERT_TRUE(bool(core.officials->ask));
        stelvane::testing::waitFor(core.officials->refresh());
        EXPECT_TRUE(core.officials->asked());
        for (const auto &relay : quorvel::official_relays::all()) {
            const auto status = core.officials->statusOf(relay);
            ASSERT_TRUE(status.has_value()) << relay.code.toStdString();
            EXPECT_FALSE(status->up) << relay.code.toStdString();
            EXPECT_FALSE(status->ms.has_value()) << relay.code.toStdString();
        }
        ASSERT_TRUE(core.added);
        const QString notAsked = QStringLiteral("Not asked under the tests.");
        struct Case {
            QString address;
            bool asked;
        };
        const Case cases[] = {
            {QStringLiteral("relay.example.org"), false},
            {QStringLiteral("wss://relay.example.org:8443/hub"), false},
            {QStringLiteral("quorvel-relay://0123456789abcdef0123456789abcdef?via=wss%3A%2F%2Frelay.example.org%2Fhub"),
             false},
            // A closed port on this machine is really asked, and can't be reached.
            {QStringLiteral("ws://127.0.0.1:9/hub"), true},
            {QStringLiteral("ws://localhost:9/hub"), true},
        };
        for (const Case &c : cases) {
            const std::optional<QString> problem = stelvane::testing::waitFor(core.added->add(c.address));
            ASSERT_TRUE(problem.has_value()) << c.address.toStdString();
            if (c.asked) {
                EXPECT_TRUE(problem->startsWith(QStringLiteral("Couldn't connect: ")) ||
                            *problem == QStringLiteral("Nothing answered there in time."))
                    << c.address.toStdString() << ": " << problem->toStdString();
            } else {
                EXPECT_EQ(*problem, notAsked) << c.address.toStdString();
            }
        }
        EXPECT_TRUE(core.added->urls().isEmpty());
    });
}

} // namespace
} // namespace stelvane::admin
