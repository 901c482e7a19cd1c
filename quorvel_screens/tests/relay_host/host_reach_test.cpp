// The port of the hosted relay's door on the local network, as its box sets
// it, and what reaches it afterwards.
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::relay_host {
namespace {

// The empty subclass gives these tests a suite name of their own. The host, port, settings, dir
// and lanListed they use, and remake(), come from DoorHost.
class HostReachPort : public door_testing::DoorHost {};

// Drives the port box twice over: entries that must be refused with the old port left as it is,
// then a good one that must be stored, announced by a toast and answered by the door itself.
TEST_F(HostReachPort, ProblemsUnderTheFieldAndANewPortThatIsReached) {
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    brisomar::testing::Themed ui;
    auto *box = new RelayHostPortBox(host.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(box));
    ui.show();
    // Gives an empty string both when the label is missing and when it is hidden, so one
    // comparison covers "no problem shown". isVisibleTo(box) asks about the label within the box,
    // whatever the state of the window around it.
    auto problemShown = [&] {
        auto *l = box->findChild<QLabel *>("host-port-problem");
        return l && l->isVisibleTo(box) ? l->text() : QString();
    };
    // One below the range, one that is no number, an empty field, and 65536, the first value past
    // the top of 65535.
    for (const char *typed : {"80", "abc", "", "65536"}) {
        box->field()->lineEdit()->setText(QString::fromUtf8(typed));
        // The count is read before use(), so the wait also ends when the box settles before use()
        // returns.
        const int before = box->settled();
        box->use();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() > before; }, 5000)) << typed;
        EXPECT_EQ(problemShown(), "A port is a number from 1024 to 65535.") << typed;
        // A refused entry leaves the relay on the port the fixture gave it.
        EXPECT_EQ(host->port(), port);
    }
    // Listening for a moment shows whether 7788 is free here. A port held by another program would
    // make the box report a problem, so the test is skipped then instead of failing.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 7788))
        GTEST_SKIP() << "port 7788 is taken on this machine";
    // Has to be closed before use(), or the probe itself would hold the port the relay is asked to
    // take.
    probe.close();
    // The spaces are part of the case: the stored value checked below is "7788" without them.
    box->field()->lineEdit()->setText(" 7788 ");
    box->use();
    // Success is awaited through the toast, not through settled(), because the toast's words are
    // checked next. If none comes, the failure prints the box's problem and the stored port.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); }, 20000))
        << box->problem().value_or("no problem").toStdString() << " " << settings.value("relay_host_port").toStdString();
    EXPECT_EQ(toasts->current()->message, "Devices on this network use port 7788 now");
    EXPECT_FALSE(box->problem());
    EXPECT_EQ(problemShown(), "");
    EXPECT_EQ(settings.value("relay_host_port"), "7788");
    // The door answers on the new port.
    QProcess curl;
    // curl writes the HTTP status to its output and the body to /dev/null. Without -f an error
    // status still ends with exit code 0, so any HTTP answer will do; "000" is what curl prints
    // when it got no response.
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", "http://127.0.0.1:7788/"});
    // Pumping keeps the event loop turning while curl runs, which QProcess needs to notice that it
    // has ended.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return curl.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    const QByteArray code = curl.readAllStandardOutput();
    EXPECT_NE(code, "000") << "nothing answered on port 7788";
}

// A port taken on this device is said in the table's words, the port put
// in after the look-up: under the field and in what the relay reports.
TEST_F(HostReachPort, ATakenPortIsSaidInTheTablesWords) {
    // The text still holds {port}. The translator below compares whole sentences, so if the number
    // were put in before the look-up, nothing would match and the English words would come back.
    const QString english = QStringLiteral("Devices on this network can't reach it: port {port} is taken on this device. "
                                           "Choose another port.");
    stelvane::words::setTranslator([english](const QString &text) {
        return text == english ? QStringLiteral("Port {port} ist hier belegt.") : text;
    });
    // The translator is set for the whole process. The guard takes it out again even when an
    // ASSERT leaves the test early, so later tests read English.
    const auto restore = qScopeGuard([] { stelvane::words::setTranslator({}); });
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    // Port 0 lets the system pick a free port. The server stays open to the end of the test, which
    // keeps that port taken while the box tries it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const QString taken = QString::number(holder.serverPort());
    brisomar::testing::Themed ui;
    auto *box = ui.add(new RelayHostPortBox(host.get()));
    ui.show();
    box->field()->lineEdit()->setText(taken);
    box->use();
    // This box has settled nothing before, so any count above zero belongs to the use() just made.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() > 0; }, 20000));
    auto *label = box->findChild<QLabel *>("host-port-problem");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().toStdString(), ("Port " + taken + " ist hier belegt.").toStdString());
    // The relay's own report has to carry the same translated sentence as the label under the
    // field.
    EXPECT_EQ(host->problem().value_or("none").toStdString(), ("Port " + taken + " ist hier belegt.").toStdString());
}

// The row of a name among the sections, and whether it is there.
kit::SettingRow *reachRow(const QList<QWidget *> &sections, const QString &name) {
    // Each section is searched by itself, since the sections need not share a parent yet. The
    // first match wins, and a name found in none of them gives null, which the tests use to check
    // that a row is absent.
    for (QWidget *s : sections)
        if (auto *r = s->findChild<kit::SettingRow *>(name))
            return r;
    return nullptr;
}

// A problem under the port field takes the danger ink of a look chosen later.
TEST_F(HostReachPort, APortProblemFollowsALiveChangeOfLook) {
    brisomar::testing::Themed ui;
    auto *box = ui.add(new RelayHostPortBox(host.get()));
    ui.show();
    box->field()->lineEdit()->setText(QStringLiteral("abc"));
    // The relay is never switched on here, and nothing is awaited: the problem has to stand as
    // soon as use() returns.
    box->use();
    auto *label = box->findChild<QLabel *>(QStringLiteral("host-port-problem"));
    ASSERT_TRUE(label && box->problem());
    // The expected ink is read from the theme's tokens, so the test holds whatever colour the
    // theme gives to danger.
    const QColor light = ui.tokens()->color(QStringLiteral("app-danger"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), light);
    ui.theme_->setAttrs({{"theme", "dark"}, {"platform", "desktop"}});
    // Lets events queued by the change of theme arrive before the label's palette is read again.
    QApplication::processEvents();
    const QColor dark = ui.tokens()->color(QStringLiteral("app-danger"));
    // If both looks had the same ink, a label that kept its old colour would pass the last check,
    // so the test stops here.
    ASSERT_NE(dark, light);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), dark);
}

// Follows the pass phrase box from none set, through setting one, to clearing it. The title of its
// row and the presence of the clear row must agree with the host at each stage.
TEST_F(HostReachPort, PassPhraseRowsFollowWhetherOneIsSet) {
    stelvane::testing::waitFor(host->setOn(true));
    brisomar::testing::Themed ui;
    auto *box = new RelayHostPassBox(host.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(box));
    ui.show();
    // The row is looked up at each call, so the test keeps no pointer to a row that may have been
    // replaced after a change.
    auto title = [&] { return box->findChild<kit::SettingRow *>("host-pass-set")->row().title; };
    EXPECT_EQ(title(), "Ask for this pass phrase");
    EXPECT_FALSE(box->findChild<kit::SettingRow *>("host-pass-clear"));
    // Blank does nothing, by enter or by the row.
    for (const char *typed : {"", "   "}) {
        box->field()->lineEdit()->setText(QString::fromUtf8(typed));
        box->setTyped();
        EXPECT_FALSE(box->busy()) << typed;
    }
    // Blank entries do not count as attempts, so the counts awaited below start from zero.
    EXPECT_EQ(box->settled(), 0);
    EXPECT_FALSE(host->hasPass());

    // The outer spaces are dropped and the inner ones kept, as the phrase read back from the host
    // shows.
    box->field()->lineEdit()->setText("  a long shared phrase  ");
    box->setTyped();
    // No event loop has run since setTyped(), so busy() must be true from the call itself. That is
    // what holds off the second call below.
    EXPECT_TRUE(box->busy());
    box->setTyped(); // a second setting while busy is ignored
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() == 1; }, 20000));
    EXPECT_FALSE(box->busy());
    EXPECT_EQ(host->passPhrase(), "a long shared phrase");
    // Once the phrase is set, the field no longer shows it.
    EXPECT_EQ(box->field()->lineEdit()->text(), "");
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "It asks for the pass phrase now: everyone on it signs in again with it");
    EXPECT_EQ(title(), "Change the pass phrase");
    ASSERT_TRUE(box->findChild<kit::SettingRow *>("host-pass-clear"));

    box->clear();
    // The count goes from 1 to 2: the setting and the clearing add one each, and the ignored call
    // adds none.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() == 2; }, 20000));
    EXPECT_FALSE(host->hasPass());
    EXPECT_EQ(toasts->current()->message, "It asks for no pass phrase now");
    EXPECT_EQ(title(), "Ask for this pass phrase");
    EXPECT_FALSE(box->findChild<kit::SettingRow *>("host-pass-clear"));
}

TEST_F(HostReachPort, TheDefaultRelayIsKeptAsEmptyAndABadOneIsRefused) {
    Net::setHomeHub(QStringLiteral("wss://home.example.org/hub")); // put back by the fixture
    brisomar::testing::Themed ui;
    auto *box = new RelayHostViaBox(host.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(box));
    ui.show();
    EXPECT_EQ(box->field()->lineEdit()->text(), "");
    // The first has a web scheme and not a socket one; the second has a scheme of the app's own
    // and names no host on the public net.
    for (const char *typed : {"http://plain.example.org/hub", "quorvel-relay://abc"}) {
        box->field()->lineEdit()->setText(QString::fromUtf8(typed));
        const int before = box->settled();
        box->use();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() > before; }, 5000)) << typed;
        ASSERT_TRUE(box->problem()) << typed;
        // Only the start of the sentence is compared; the example address that follows it is left
        // open.
        EXPECT_TRUE(box->problem()->startsWith("The relay it stays linked to is a public relay's address, like ")) << typed;
        EXPECT_TRUE(box->findChild<QLabel *>("host-via-problem")->isVisibleTo(box));
    }
    // Neither refusal has put anything in the settings.
    EXPECT_EQ(settings.value("relay_host_via"), "");

    box->field()->lineEdit()->setText("wss://other.example.org/hub");
    box->use();
    // Waits for the first toast of this test. Had a refusal raised one, the wait would end at once
    // and the message check would fail.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); }, 20000));
    EXPECT_EQ(toasts->current()->message, "It stays linked to other.example.org now");
    EXPECT_FALSE(box->problem());
    EXPECT_FALSE(box->findChild<QLabel *>("host-via-problem")->isVisibleTo(box));
    EXPECT_EQ(settings.value("relay_host_via"), "wss://other.example.org/hub");
    // A second box made on the spot shows what the next visit finds: its text comes from what was
    // kept, not from the field typed into above.
    EXPECT_EQ(RelayHostViaBox(host.get()).field()->lineEdit()->text(), "wss://other.example.org/hub");

    // The network's own relay is the default: kept as empty, shown empty on
    // the next visit and named by its host.
    box->field()->lineEdit()->setText(Net::homeHub());
    // The toast of the change before may still be up, so this wait goes by the count and not by
    // the toast.
    const int before = box->settled();
    box->use();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return box->settled() > before; }, 20000));
    EXPECT_EQ(settings.value("relay_host_via"), "");
    EXPECT_EQ(RelayHostViaBox(host.get()).field()->lineEdit()->text(), "");
    // Although the stored value is empty, via() has to give the home relay's address, or the
    // sentence could not name its host.
    EXPECT_EQ(viaWords(ViaLink{}, host->via()), "It stays linked to home.example.org while it runs, so friends on other "
                                                "relays can reach its people.");
}

TEST_F(HostReachPort, TheDoorsRowsWithAndWithoutAnAddress) {
    // Has to be emptied before the relay is made anew: the subtitle expected below depends on
    // there being no address.
    lanListed.clear();
    // The running relay is shut down before remake() puts another in its place, and each one here
    // gets a directory of its own.
    stelvane::testing::waitFor(host->shutdown());
    remake(dir.filePath(QStringLiteral("relay2")));
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    // Local access may already be on in a new relay, so it is switched on only if it isn't.
    if (!host->lan())
        stelvane::testing::waitFor(host->setLan(true));
    ASSERT_TRUE(host->lan());
    {
        const QList<QWidget *> sections = relayHostMoreSections(host.get());
        ASSERT_TRUE(reachRow(sections, "host-lan"));
        EXPECT_EQ(reachRow(sections, "host-lan")->row().subtitle, "This device has no address on a network now.");
        // With no address there is nothing to encode or to send, so neither row is made.
        EXPECT_FALSE(reachRow(sections, "host-lan-qr"));
        EXPECT_FALSE(reachRow(sections, "host-lan-share"));
        // These sections were never put in a layout and have no other owner, so the test deletes
        // them. The second set below is owned by the page.
        qDeleteAll(sections);
    }
    stelvane::testing::waitFor(host->shutdown());
    lanListed = {"192.168.1.2"};
    remake(dir.filePath(QStringLiteral("relay3")));
    stelvane::testing::waitFor(host->setOn(true));
    // The addresses may arrive after the relay has reported that it is up, so they are awaited on
    // their own.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !host->lanUrls().isEmpty(); }, 20000));
    const QString first = host->lanUrls().first();

    // The rows hand their address to the ways of the page around them.
    QString codeOf, subject, shared;
    // The handlers only note what they are given, so no code window or share sheet opens in the
    // test.
    ReachWays ways;
    ways.showCode = [&](QWidget *, QString address) { codeOf = address; };
    ways.share = [&](QString s, QString text) {
        subject = s;
        shared = text;
    };
    brisomar::testing::Themed ui;
    // The rows find the ways through the scope around them, so the page has to be inside it before
    // a row is activated.
    auto *scope = new stelvane::view::Scope<ReachWays>(ways);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    const QList<QWidget *> sections = relayHostMoreSections(host.get());
    for (QWidget *s : sections)
        col->addWidget(s);
    scope->setContent(page);
    ui.add(scope);
    ui.show();
    EXPECT_EQ(reachRow(sections, "host-lan")->row().subtitle, "They use it at the address below.");
    auto *qr = reachRow(sections, "host-lan-qr");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->row().subtitle, "A phone's camera opens it in Stelvane, at \"Use this relay?\".");
    ASSERT_TRUE(qr->row().icon);
    EXPECT_EQ(qr->row().icon->nameText(), "qr-code");
    ASSERT_TRUE(reachRow(sections, "host-lan-share")->row().icon);
    EXPECT_EQ(reachRow(sections, "host-lan-share")->row().icon->nameText(), "share-2");
    qr->pressable()->activate();
    EXPECT_EQ(codeOf, first);
    reachRow(sections, "host-lan-share")->pressable()->activate();
    EXPECT_EQ(subject, "A relay on our network");
    // The address is percent-encoded so that it stays one value within the link: ":" becomes %3A
    // and "/" becomes %2F.
    EXPECT_EQ(shared, "quorvelmsg://relay?a=" + QUrl::toPercentEncoding(first));
    // The pass phrase section closes the list, and says there is none yet.
    ASSERT_TRUE(sections.last()->findChild<RelayHostPassBox *>());
}

// Checks the sentences alone, with no relay running: viaWords makes them from the link's state and
// the address it is given.
TEST(HostReachWords, HowTheLinkStands) {
    const QString via = QStringLiteral("wss://relay.example.net/hub");
    // A link left at its defaults reads as linked.
    ViaLink link;
    EXPECT_EQ(viaWords(link, via), "It stays linked to relay.example.net while it runs, so friends on other relays can "
                                   "reach its people.");
    link.kind = ViaKind::refused;
    // The tags come out as they went in: viaWords puts the reason between quotes and does not
    // escape it.
    link.reason = QStringLiteral("<b>full</b>");
    EXPECT_EQ(viaWords(link, via), "relay.example.net doesn't take links from other relays yet (it says \"<b>full</b>\"). "
                                   "Until it does, the people on your relay reach only each other. It is asked again "
                                   "by itself.");
    link.kind = ViaKind::down;
    // Text with no host to take out is named whole.
    EXPECT_EQ(viaWords(link, "not a url"), "not a url can't be reached just now. It is tried again by itself.");
}

} // namespace
} // namespace quorvel::relay_host
