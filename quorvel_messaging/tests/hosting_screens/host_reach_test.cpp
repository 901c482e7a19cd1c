// The port of the hosted relay's door on the local network, as its box sets
// it, and what reaches it afterwards.
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/screens/host_reach.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>

namespace quorvel::relay_host {
namespace {

// The empty subclass gives these tests a suite name of their own, while host, port and settings
// come from DoorHost.
class HostReachPort : public door_testing::DoorHost {};

TEST_F(HostReachPort, ProblemsUnderTheFieldAndANewPortThatIsReached) {
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    brisomar::testing::Themed ui;
    auto *box = new RelayHostPortBox(host.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(box));
    ui.show();
    // isVisibleTo(box) tells whether the label itself is hidden inside the box, so old words left
    // in a hidden label count as no problem.
    auto problemShown = [&] {
        auto *l = box->findChild<QLabel *>("host-port-problem");
        return l && l->isVisibleTo(box) ? l->text() : QString();
    };
    // 80 lies below the range, 65536 is one above it, and the other two are not numbers.
    for (const char *typed : {"80", "abc", "", "65536"}) {
        box->field()->lineEdit()->setText(QString::fromUtf8(typed));
        // All four entries give the same words, so the text alone could be left over from the one
        // before. A settled() count that has grown shows that this attempt has finished.
        const int before = box->settled();
        box->use();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() > before; }, 5000)) << typed;
        EXPECT_EQ(problemShown(), "A port is a number from 1024 to 65535.") << typed;
        EXPECT_EQ(host->port(), port);
    }
    // Listens briefly to learn whether the port is free, and closes before the door needs it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 7788))
        GTEST_SKIP() << "port 7788 is taken on this machine";
    probe.close();
    // The spaces are there to be dropped: the setting below must read "7788".
    box->field()->lineEdit()->setText(" 7788 ");
    box->use();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); }, 20000))
        << box->problem().value_or("no problem").toStdString() << " " << settings.value("relay_host_port").toStdString();
    EXPECT_EQ(toasts->current()->message, "Devices on this network use port 7788 now");
    EXPECT_FALSE(box->problem());
    EXPECT_EQ(problemShown(), "");
    EXPECT_EQ(settings.value("relay_host_port"), "7788");
    // The door answers on the new port.
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", "http://127.0.0.1:7788/"});
    // Pumping keeps this thread's events running while curl waits for its answer;
    // waitForFinished() would block them.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return curl.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    const QByteArray code = curl.readAllStandardOutput();
    // curl prints 000 when no HTTP answer came. Any real status will do, since only being reached
    // matters here.
    EXPECT_NE(code, "000") << "nothing answered on port 7788";
}

TEST(HostReachWords, HowTheLinkStands) {
    const QString via = QStringLiteral("wss://relay.example.net/hub");
    ViaLink link;
    EXPECT_EQ(viaWords(link, via), "It stays linked to relay.example.net while it runs, so friends on other relays can "
                                   "reach its people.");
    link.kind = ViaKind::refused;
    // The relay's reason must come out letter for letter, tags included, as plain words.
    link.reason = QStringLiteral("<b>full</b>");
    EXPECT_EQ(viaWords(link, via), "relay.example.net doesn't take links from other relays yet (it says \"<b>full</b>\"). "
                                   "Until it does, the people on your relay reach only each other. It is asked again "
                                   "by itself.");
    link.kind = ViaKind::down;
    // An address with no host to pick out is shown whole, where the one above is cut to
    // relay.example.net.
    EXPECT_EQ(viaWords(link, "not a url"), "not a url can't be reached just now. It is tried again by itself.");
}

} // namespace
} // namespace quorvel::relay_host
