/*
 * Checks the text-message route at growing depth: the carrier alone over an in-memory phone, two
 * switchboards joined by it, a network that starts with a text already waiting, and a fallback
 * from relay to radio to text. The in-memory phones record what they are asked to send, and two
 * can be joined by raising one's sent bytes as the other's incoming signal. Joined deliveries go
 * through a zero timer, so a send can return before the far side hears it, and tests pump the
 * event loop before they look. Where a switchboard runs, a fake clock is declared first and so
 * outlives it.
 */
#include "fake_carrier.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/sms_carrier.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/packet.h"
#include "stelvane_routes/lora/mesh_link.h"
#include "stelvane_routes/tests/common/fake_board.h"

#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::MapPeers;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::Packet;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// A phone in memory: what it is asked to send is kept, and may be handed
// to another phone's port.
class MemoryTexts : public PhoneTexts {
public:
    QCoro::Task<bool> available() override
    {
        // A set failure wins over can, so a test can tell a phone that says no from one that gives
        // no answer. Thrown inside a coroutine, it surfaces when the task is awaited.
        if (!failLook.isEmpty())
            throw stelvane::UserError(failLook);
        co_return can;
    }
    QCoro::Task<void> send(QString address, QByteArray bytes) override
    {
        // The throw comes before the record, so a text that failed leaves no entry in sent.
        if (!failSend.isEmpty())
            throw stelvane::UserError(failSend);
        sent.push_back({address, bytes});
        if (deliver)
            deliver(address, bytes);
        co_return;
    }

    bool can = true;
    QString failLook;
    QString failSend;
    QList<std::pair<QString, QByteArray>> sent;
    // When empty, a text is recorded and goes no further.
    std::function<void(const QString &, const QByteArray &)> deliver;
};

// The phone link answered in memory: data texts go to a far phone's port.
class TextingCalls : public SmsCalls {
public:
    // Answers by method name. Calls other than the two named here get an empty QVariant, so a
    // command this link does not know passes quietly instead of failing.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        if (method == u"netSmsAvailable")
            co_return true;
        if (method == u"netSmsSend") {
            const QVariantMap a = arguments.toMap();
            sent << a.value(QStringLiteral("address")).toString();
            if (far) {
                // The timer fires after this call has ended, so the far phone is held by a guarded
                // pointer and the bytes and number are copied. The phone is also the timer's
                // context, which drops the shot if the phone is destroyed first.
                QPointer<MemoryTexts> to = far;
                const QByteArray bytes = a.value(QStringLiteral("bytes")).toByteArray();
                // The address in the arguments is the receiver's. The far phone has to see who
                // sent the text, so this phone's own number goes along instead.
                const QString from = ownNumber;
                QTimer::singleShot(0, to, [to, from, bytes] { Q_EMIT to->incoming(from, bytes); });
            }
        }
        co_return QVariant();
    }
    QPointer<MemoryTexts> far;
    QString ownNumber;
    QStringList sent;
};

// Id and key are random and valid for every peer made here, which leaves the number as the one
// thing that differs between cases.
Peer smsPeer(std::optional<QString> number)
{
    return Peer{NetCrypto::hex(NetCrypto::randomBytes(16)), NetCrypto::randomBytes(32), std::move(number), {}};
}

} // namespace

TEST(SmsCarrier, KnowsAPhoneNumberWhenItSeesOne)
{
    struct Case {
        std::optional<QString> number;
        bool usable;
    };
    // Six digits are too few and seven are enough. Spaces, brackets, dots and hyphens do not count
    // against a number: "+44 77-00 900" is nine digits. A plus is refused after a digit or when
    // doubled, and the letters in 9OO spoil the number. A null string and a missing value are
    // separate rows because the optional can hold either.
    const std::vector<Case> cases{
        {QStringLiteral("123456"), false},
        {QStringLiteral("1234567"), true},
        {QStringLiteral(" (020) 7946.0018 "), true},
        {QStringLiteral("+44 77-00 900"), true},
        {QStringLiteral("44+7700900123"), false},
        {QStringLiteral("+44 7700 9OO123"), false},
        {QStringLiteral("++447700900123"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SmsCarrier::isNumber(c.number), c.usable) << c.number.value_or(QStringLiteral("(none)")).toStdString();
}

// Pins the size limit from both sides, 133 bytes passed and 134 refused, and the sentence given
// for each way a send can fail.
TEST(SmsCarrier, SendsOneTextOf133BytesAtMost)
{
    MemoryTexts phone;
    SmsCarrier sms(&phone);
    waitFor(sms.start());
    ASSERT_EQ(sms.state(), CarrierState::up);
    EXPECT_EQ(sms.problem(), std::nullopt);

    const Peer bo = smsPeer(QStringLiteral(" +44 7700 900123"));
    EXPECT_TRUE(sms.reaches(bo));
    EXPECT_EQ(waitFor(sms.send(bo, QByteArray(133, 'x'))), Handed::passed);
    ASSERT_EQ(phone.sent.size(), 1);
    EXPECT_EQ(phone.sent[0].first, QStringLiteral(" +44 7700 900123")); // as the peer holds it

    struct Case {
        Peer peer;
        int size;
        QString failSend;
        QString why;
    };
    // The second row breaks two rules at once, 134 bytes and no number, and expects the sentence
    // about the number, so that is checked before the length. The last row is a valid send that
    // the phone itself fails, and the phone's sentence is added after the carrier's own.
    const std::vector<Case> cases{
        {bo, 134, {}, QStringLiteral("too long for a text")},
        {smsPeer(std::nullopt), 134, {}, QStringLiteral("no number is known for them")},
        {smsPeer(QStringLiteral("12345")), 10, {}, QStringLiteral("no number is known for them")},
        {bo, 10, QStringLiteral("No signal."), QStringLiteral("the text could not be sent: No signal.")},
    };
    for (const Case &c : cases) {
        phone.failSend = c.failSend;
        try {
            waitFor(sms.send(c.peer, QByteArray(c.size, 'x')));
            // Reached when the send returned without throwing, which is a failure in all four
            // rows.
            ADD_FAILURE() << c.why.toStdString() << ": sent";
        } catch (const CarrierError &e) {
            EXPECT_EQ(e.sentence(), c.why);
        }
    }
    // With failSend empty the phone would have recorded the first three rows, so a count still at
    // one shows that the carrier stopped them before the phone was asked. The fourth threw before
    // its record.
    EXPECT_EQ(phone.sent.size(), 1);
}

TEST(SmsCarrier, LooksAtThePhoneAndListensOnce)
{
    MemoryTexts phone;
    SmsCarrier sms(&phone);
    QList<Arrived> in;
    QObject::connect(&sms, &Carrier::arrived, &sms, [&](const Arrived &a) { in << a; });
    waitFor(sms.start());
    // A second start must not connect to the phone again: with two connections the single text
    // below would arrive twice.
    waitFor(sms.start());
    Q_EMIT phone.incoming(QStringLiteral("+447700900123"), "bytes");
    ASSERT_EQ(in.size(), 1);
    EXPECT_EQ(in[0].via, QStringLiteral("sms"));
    EXPECT_EQ(in[0].address, QStringLiteral("+447700900123"));
    EXPECT_EQ(in[0].bytes, QByteArray("bytes"));
    // A text brings a number but no vouched account id, so from stays unset and the number is
    // given as the address.
    EXPECT_EQ(in[0].from, std::nullopt);

    const QString cannot = QStringLiteral("This phone cannot send data texts now: no SIM, or SMS is not allowed for this app");
    phone.can = false;
    // The fake phone gives no notice when can changes, so look() is what makes the carrier ask
    // again.
    waitFor(sms.look());
    EXPECT_EQ(sms.state(), CarrierState::down);
    EXPECT_EQ(sms.problem(), cannot);
    EXPECT_FALSE(sms.reaches(smsPeer(QStringLiteral("+447700900123"))));
    phone.can = true;
    // The phone could send again by now, so a state that stays down comes from the failed look
    // alone. The error ends inside look(); otherwise waitFor would throw it here, as it does for a
    // failed send.
    phone.failLook = QStringLiteral("The phone link is not answering.");
    waitFor(sms.look());
    EXPECT_EQ(sms.state(), CarrierState::down);

    waitFor(sms.stop());
    EXPECT_EQ(sms.state(), CarrierState::off);
    Q_EMIT phone.incoming(QStringLiteral("+447700900123"), "later");
    // The count is unchanged because a stopped carrier no longer passes on what the phone hears.
    EXPECT_EQ(in.size(), 1);
}

// Follows one envelope through the real phone objects on A's side: A's switchboard splits it, the
// link hands each text to B's in-memory phone, B joins them and hands the envelope up once, and
// B's acknowledgement returns by text.
TEST(SmsCarrier, ALongEnvelopeIsSplitIntoTextsJoinedAndAcknowledged)
{
    stelvane::FakeClock clock;
    quorvel::Sms phone;
    auto link = std::make_shared<TextingCalls>();
    phone.setCalls(link);

    // A texts through the phone link; B's phone is in memory.
    const QString aNumber = QStringLiteral("+44 7700 900111");
    const QString bNumber = QStringLiteral("+44 7700 900222");
    const QString aId = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString bId = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QByteArray key = NetCrypto::randomBytes(32);
    MapPeers aBook, bBook;
    // Both books hold the same key, since what one side seals the other must open, and each entry
    // carries the number that texts to that peer go to.
    aBook.peers.insert(bId, Peer{bId, key, bNumber, QStringLiteral("Bo")});
    bBook.peers.insert(aId, Peer{aId, key, aNumber, QStringLiteral("Al")});

    PhoneSms aPhone(phone);
    MemoryTexts bPhone;
    link->far = &bPhone;
    link->ownNumber = aNumber;
    bPhone.deliver = [aNumber, &phone](const QString &, const QByteArray &bytes) {
        QTimer::singleShot(0, &phone, [aNumber, bytes, &phone] {
            phone.dispatchEvent(
                QVariantMap{{"type", "netSms"}, {"address", aNumber}, {"bytes", bytes}});
        });
    };
    auto *aSms = new SmsCarrier(&aPhone);
    auto *bSms = new SmsCarrier(&bPhone);
    Switchboard a({aSms}, nullptr, aId, &aBook, nullptr);
    Switchboard b({bSms}, nullptr, bId, &bBook, nullptr);
    // The switchboards were given plain pointers. As children the carriers are deleted with them,
    // and since the switchboards were declared after the phones and books, that happens while
    // those still exist.
    aSms->setParent(&a);
    bSms->setParent(&b);
    QList<Received> got;
    QObject::connect(&b, &Switchboard::received, &b, [&](const Received &r) { got << r; });
    QStringList acks;
    QObject::connect(&a, &Switchboard::acked, &a, [&](const QString &id) { acks << id; });
    waitFor(aSms->start());
    waitFor(bSms->start());
    ASSERT_EQ(aSms->state(), CarrierState::up);

    // Not metered: the text route is not used.
    const auto text = QString(300, u'w');
    auto e = Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", text.toStdString()}}});
    // The same envelope is offered twice. This first try must neither reach the phone nor spoil
    // the second, which differs only in its leave to use a metered route.
    const Delivery refused = waitFor(a.send(*aBook.byId(bId), e));
    EXPECT_FALSE(refused.sent());
    EXPECT_TRUE(link->sent.isEmpty());

    SendOptions metered;
    metered.metered = true;
    const Delivery d = waitFor(a.send(*aBook.byId(bId), e, metered));
    EXPECT_EQ(d.via, QStringLiteral("sms"));
    // The 300-character body is more than twice the 133 bytes one text may hold, so the envelope
    // has to leave in several texts, each addressed to B.
    EXPECT_GT(link->sent.size(), 1);
    for (const QString &to : link->sent)
        EXPECT_EQ(to, bNumber);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].envelope.bodyText("t"), text);
    EXPECT_EQ(got[0].via, QStringLiteral("sms"));
    EXPECT_EQ(got[0].arrived.address, aNumber);
    ASSERT_TRUE(pumpUntil([&] { return acks.contains(e.id()); }));
    ASSERT_FALSE(bPhone.sent.isEmpty());
    EXPECT_EQ(bPhone.sent[0].first, aNumber);
    // The limit holds for the answering side as well.
    for (const auto &[to, bytes] : bPhone.sent)
        EXPECT_LE(bytes.size(), 133);
    EXPECT_FALSE(a.isUnacked(e.id()));

}

namespace {

// The phone link of a console that holds data texts from before start-up.
class EarlyTextsCalls : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override
    {
        if (method == u"netSmsAvailable")
            co_return true;
        // The list is not emptied, so a second drain would return the same texts again.
        if (method == u"netSmsDrain")
            co_return early;
        co_return QVariant();
    }
    QVariantList early;
};

} // namespace

TEST(SmsCarrierNet, TheNetworkStartsTheTextRouteAndTakesTextsThatCameBefore)
{
    stelvane::FakeClock clock;
    quorvel::Sms phone;
    auto calls = std::make_shared<EarlyTextsCalls>();
    phone.setCalls(calls);
    phone.setStandalone(true);

    const QByteArray key = NetCrypto::randomBytes(32);
    const Peer al{NetCrypto::hex(NetCrypto::randomBytes(16)), key, QStringLiteral("+44 7700 900111"), {}};
    auto e = Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", "while away"}}, .ack = false});
    // A waiting text is a sender's number with a whole packet, sealed with the key that the peer
    // list below gives for Al. It asks for no acknowledgement, so the network has nothing to text
    // back.
    calls->early << QVariantMap{{"address", *al.address},
                                {"bytes", Packet::wrap(al.id, NetCrypto::seal(key, e.encode()), true)}};

    NetSetup s;
    s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    s.peers = [al]() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{al}; };
    s.phoneTexts = [&phone]() -> PhoneTexts * { return new PhoneSms(phone); };
    // The relay is a fake that bears the signer's id, so the network can start without a server.
    s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
        return new quorvel::testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
    };
    AppState state{phone};
    Net net;
    QList<Received> got;
    QObject::connect(&net, &Net::received, &net, [&](const Received &r) { got << r; });
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(net.switchboard());
    Carrier *sms = net.switchboard()->carrier(QStringLiteral("sms"));
    ASSERT_TRUE(sms);
    // The text route may come up after start() has returned, so its state is waited for and not
    // read at once.
    ASSERT_TRUE(pumpUntil([&] { return sms->state() == CarrierState::up; }));
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].via, QStringLiteral("sms"));
    EXPECT_EQ(got[0].envelope.bodyText("t"), QStringLiteral("while away"));

    // Shut down while the state, phone and clock still exist, as the running network uses them.
    waitFor(net.shutdown());
}

namespace {

// One account with every route but the local network: a relay, a LoRa
// board and a phone.
struct FallbackSide {
    FallbackSide(quint32 node, stelvane::routes::testing::FakeMesh &mesh, QString number)
        : number(std::move(number)), board(node)
    {
        mesh.join(board);
        hub = new quorvel::testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), id);
        hub->quietKind = true;
        lora = new LoraCarrier(stelvane::routes::meshLinkFor(board.place()));
        sms = new SmsCarrier(&phone);
        sb = std::make_unique<Switchboard>(std::vector<Carrier *>{hub, lora, sms}, nullptr, id, &book, nullptr);
        // The carriers become children of the switchboard, so this struct holds them by plain
        // pointers and never deletes them itself.
        for (QObject *c : std::initializer_list<QObject *>{hub, lora, sms})
            c->setParent(sb.get());
        QObject::connect(sb.get(), &Switchboard::received, &context, [this](const Received &r) {
            got << r.envelope.id();
            // The LoRa carrier is told of each envelope handed up, whichever route brought it.
            lora->accepted(r);
        });
        QObject::connect(sb.get(), &Switchboard::acked, &context, [this](const QString &e) { acks << e; });
    }
    // Joins one direction only, so a test calls it once on each side. Delivery runs later from a
    // timer, hence the copied number and the guarded pointer.
    void textsTo(FallbackSide &far)
    {
        QPointer<MemoryTexts> to = &far.phone;
        const QString from = number;
        phone.deliver = [to, from](const QString &, const QByteArray &bytes) {
            QTimer::singleShot(0, to, [to, from, bytes] { Q_EMIT to->incoming(from, bytes); });
        };
    }

    QString id = NetCrypto::hex(NetCrypto::randomBytes(16));
    QString number;
    stelvane::routes::testing::FakeBoard board;
    MemoryTexts phone;
    MapPeers book;
    quorvel::testing::FakeCarrier *hub = nullptr;
    LoraCarrier *lora = nullptr;
    SmsCarrier *sms = nullptr;
    // Declared after the board, phone and book it works with, so it and its carriers are destroyed
    // before them. context stands last and goes first, which cuts the connections that write to
    // got and acks.
    std::unique_ptr<Switchboard> sb;
    QStringList got;
    QStringList acks;
    QObject context;
};

} // namespace

// Takes routes away one by one and checks that each envelope moves to the next one left, with
// nothing lost or handed up twice.
TEST(CarrierFallback, WithTheRelayStoppedEnvelopesGoByRadioThenByTextEachOnce)
{
    stelvane::FakeClock clock;
    stelvane::routes::testing::FakeMesh mesh;
    FallbackSide a(0x0000A001, mesh, QStringLiteral("+44 7700 900111"));
    FallbackSide b(0x0000B002, mesh, QStringLiteral("+44 7700 900222"));
    const QByteArray key = NetCrypto::randomBytes(32);
    a.book.peers.insert(b.id, Peer{b.id, key, b.number, QStringLiteral("Bo")});
    b.book.peers.insert(a.id, Peer{a.id, key, a.number, QStringLiteral("Al")});
    a.hub->far = b.hub;
    b.hub->far = a.hub;
    a.textsTo(b);
    b.textsTo(a);
    for (FallbackSide *side : {&a, &b}) {
        side->sb->start();
        ASSERT_TRUE(pumpUntil([&] {
            return side->hub->state() == CarrierState::up && side->lora->state() == CarrierState::up &&
                   side->sms->state() == CarrierState::up;
        }));
    }
    const Peer bo = *a.book.byId(b.id);
    SendOptions metered;
    metered.metered = true;

    auto e1 = Envelope::make(QStringLiteral("text"));
    EXPECT_EQ(waitFor(a.sb->send(bo, e1)).via, QStringLiteral("hub"));

    // The relay stops: the radio carries it, and its acknowledgement.
    a.hub->down();
    // Both ends go down, so B's acknowledgement has to find another route as well.
    b.hub->down();
    auto e2 = Envelope::make(QStringLiteral("text"));
    EXPECT_EQ(waitFor(a.sb->send(bo, e2)).via, QStringLiteral("lora"));
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e2.id()); }));

    // The board goes too: only a send that may cost a text still goes.
    waitFor(a.lora->stop());
    auto e3 = Envelope::make(QStringLiteral("text"));
    // The phone is up and B's number is known, yet this send goes nowhere because it has no leave
    // for a metered route. The next line sends the same envelope with that leave.
    EXPECT_FALSE(waitFor(a.sb->send(bo, e3)).sent());
    EXPECT_EQ(waitFor(a.sb->send(bo, e3, metered)).via, QStringLiteral("sms"));
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e3.id()); }));

    ASSERT_TRUE(pumpUntil([&] { return b.got.size() == 3; }));
    // A copy that came by a second route could arrive late, so after the third arrival the test
    // goes on watching for a fourth.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return b.got.size() > 3; }));
    EXPECT_EQ(b.got, (QStringList{e1.id(), e2.id(), e3.id()}));
}
