/*
 * Checks how Homes finds out who holds a name on another relay. The question goes first through
 * the relay the app is signed in to, if that one federates, and may then go straight to the other
 * relay. The dialling function is a global hook that a scripted far relay takes over, so no
 * network is used and the addresses dialled can be counted. Tests start the question, look at what
 * was put on the link, feed an answer or move the clock, and only then wait for the result.
 */
#include "fake_relay_link.h"

#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/whois_at.h"

#include <QTimer>

namespace quorvel::testing {
namespace {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// The other relay, asked directly: signs in and answers as scripted.
class HomesWhoisFarRelay {
public:
    HomesWhoisFarRelay()
    {
        // The hook keeps this, so the object must be alive for as long as anything may dial.
        whois_at::dial() = [this](QString address) -> QCoro::Task<HubLink *> {
            dialled << address;
            auto *l = new ScriptedLink;
            // Copied when dialled: a later change to answer does not reach a link already handed
            // out.
            l->answer = answer;
            // The hello waits for the event loop, so the caller has the link and can listen before
            // it comes. With l as the context, the timer is dropped if the link is deleted first.
            QTimer::singleShot(0, l, [l] { l->relay(Json{{"hello", stelvane::toStd(kChallenge)}}); });
            co_return l;
        };
    }
    // Clears the global hook, which would otherwise point at a dead object in the next test.
    ~HomesWhoisFarRelay() { whois_at::dial() = nullptr; }

    Json answer = Json{{"dir", "whois"}, {"none", true}};
    QStringList dialled;
};

class HomesWhoisTest : public HubFixture {
protected:
    // Signs in on a relay that federates or not.
    void onRelay(bool federates)
    {
        make(QStringLiteral("wss://relay.example/hub"));
        homes.attach(hub.get());
        Json card = {{"id", stelvane::toStd(NetCrypto::idOf(relayKeys.publicKey()))},
                     {"key", relayKeys.publicKey().toBase64().toStdString()},
                     {"fed", federates}};
        signIn(Json{{"relay", card}});
    }
    // Takes new texts off the link, so each question is counted once and a later call sees only
    // later ones.
    std::vector<Json> whoisAsks()
    {
        std::vector<Json> out;
        for (const auto &t : link()->fresh())
            if (stelvane::jsonText(t, "dir") == QStringLiteral("whois"))
                out.push_back(t);
        return out;
    }
    // The own relay's answer to the question just asked.
    std::optional<FoundOnRelay> ownAnswers(QCoro::Task<std::optional<FoundOnRelay>> asking, const Json &answer)
    {
        // The question is already on the link, because the task ran up to its first wait when the
        // caller made it. A count other than one is noted with EXPECT, as ASSERT can't be used in
        // a function that returns a value.
        const auto asks = whoisAsks();
        EXPECT_EQ(asks.size(), 1u);
        link()->relay(answer);
        return waitFor(std::move(asking));
    }
    // Extras replace fields of the same name. Passing only an id of 32 letters, for instance,
    // leaves ann's key beside an id that doesn't belong to it.
    Json holderAnswer(const Json &extra = Json::object()) const
    {
        Json a = {{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"},
                  {"id", stelvane::toStd(ann->id())}, {"key", ann->publicKey().toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            a[it.key()] = it.value();
        return a;
    }
    // Only HomeError becomes a sentence; any other exception goes on to the test. A result, found
    // or not, gives "no failure", which matches none of the expected texts.
    static QString failure(QCoro::Task<std::optional<FoundOnRelay>> task)
    {
        try {
            waitFor(std::move(task));
        } catch (const HomeError &e) {
            return e.sentence();
        }
        return QStringLiteral("no failure");
    }

    NetKeys relayKeys = NetKeys::generate();
    std::shared_ptr<KeysSigner> ann = std::make_shared<KeysSigner>(NetKeys::generate());
    Homes homes;
};

// Two refusals are told apart: text that isn't a relay's address at all, such as one with capitals
// or without a dot, and a proper address with an unusual port or on the local machine.
TEST_F(HomesWhoisTest, HostsThatCannotBeAsked)
{
    onRelay(true);
    const struct {
        const char *host;
        const char *says;
    } cases[] = {
        {"Far.example", "\"Far.example\" isn't a relay's address."},
        {"far", "\"far\" isn't a relay's address."},
        {"far.example:8443",
         "\"far.example:8443\" isn't a relay this app can ask: a relay's address is a name on the internet, on the "
         "usual port."},
        {"127.0.0.1", "\"127.0.0.1\" isn't a relay this app can ask: a relay's address is a name on the internet, "
                      "on the usual port."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(homes.whois(QStringLiteral("ann"), QString::fromUtf8(c.host))), QString::fromUtf8(c.says))
            << c.host;
    // The host is judged before anything is sent, so a refused one never reaches the relay.
    EXPECT_TRUE(whoisAsks().empty());
}

TEST_F(HomesWhoisTest, TheOwnRelayAnswersThroughTheFederation)
{
    onRelay(true);
    const QString far = QStringLiteral("far.example");
    // A holder with its own home record, and one whose record another key signed.
    const Json own = waitFor(HomeRecord::make(ann, {QStringLiteral("wss://far.example/hub")}, 1, clock.nowMs())).toJson();
    auto other = std::make_shared<KeysSigner>(NetKeys::generate());
    const Json foreign =
        waitFor(HomeRecord::make(other, {QStringLiteral("wss://far.example/hub")}, 1, clock.nowMs())).toJson();
    // "@Ann" is asked for as "ann", the name the answer carries.
    auto found = ownAnswers(homes.whois(QStringLiteral("@Ann"), far), holderAnswer({{"home", own}, {"here", true}}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, ann->id());
    EXPECT_TRUE(found->here);
    EXPECT_TRUE(found->talks);
    EXPECT_EQ(found->home, own);
    // A home record signed by another key is dropped, but the holder is still found: the id and
    // key are checked on their own.
    found = ownAnswers(homes.whois(QStringLiteral("ann"), far), holderAnswer({{"home", foreign}}));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->home);
    EXPECT_FALSE(found->here);
    // A key that isn't the id's is no answer.
    EXPECT_FALSE(ownAnswers(homes.whois(QStringLiteral("ann"), far),
                            holderAnswer({{"id", std::string(32, 'a')}})));
    EXPECT_FALSE(ownAnswers(homes.whois(QStringLiteral("ann"), far),
                            Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}}));

    // Refusals, in the user's words.
    const struct {
        Json answer;
        const char *says;
    } refusals[] = {
        {Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}, {"why", "off"}},
         "Your relay doesn't pass messages to far.example."},
        {Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}, {"why", "refused"}},
         "far.example doesn't take messages from your relay."},
        {Json{{"dir", "err"}, {"about", "whois"}, {"at", "far.example"}, {"err", "Too many lookups. Try again in a while."}},
         "Too many lookups. Try again in a while."},
        {Json{{"dir", "err"}, {"about", "whois"}, {"at", "far.example"}}, "That did not work."},
    };
    // The "at" field ties an answer to its question. The last row has no "err" text and falls back
    // to a general sentence.
    for (const auto &r : refusals) {
        auto asking = homes.whois(QStringLiteral("ann"), far);
        ASSERT_EQ(whoisAsks().size(), 1u);
        // An answer about another relay doesn't end the wait.
        link()->relay(Json{{"dir", "err"}, {"about", "whois"}, {"at", "near.example"}, {"err", "no"}});
        link()->relay(r.answer);
        EXPECT_EQ(failure(std::move(asking)), QString::fromUtf8(r.says)) << r.answer.dump();
    }
}

TEST_F(HomesWhoisTest, TheOtherRelayIsDialledWhenTheOwnCannotSay)
{
    // Must exist before the question is asked, since its constructor takes over the dialling.
    HomesWhoisFarRelay farRelay;
    onRelay(true);
    const QString far = QStringLiteral("far.example");
    // The far relay is down for the own relay: the app asks it directly.
    auto asking = homes.whois(QStringLiteral("ann"), far);
    ASSERT_EQ(whoisAsks().size(), 1u);
    // Set before the own relay says "down", because that answer sets off the dialling, which
    // copies the script.
    farRelay.answer = (Json{{"dir", "whois"}, {"id", stelvane::toStd(ann->id())},
                             {"key", ann->publicKey().toBase64().toStdString()}});
    link()->relay(Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}, {"why", "down"}});
    const auto found = waitFor(std::move(asking));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, ann->id());
    // The far relay's answer has no "here", which counts as false.
    EXPECT_FALSE(found->here);
    EXPECT_EQ(farRelay.dialled, QStringList{QStringLiteral("wss://far.example/hub")});

    // Silence from the own relay for 12 s also leads to the direct ask.
    asking = homes.whois(QStringLiteral("ann"), far);
    farRelay.answer = (Json{{"dir", "whois"}, {"none", true}});
    // The wait runs on the fixture's clock, so twelve seconds pass at once. The far relay then
    // knows no such name, and the result is empty, not an error.
    clock.advance(12000);
    EXPECT_FALSE(waitFor(std::move(asking)));
    EXPECT_EQ(farRelay.dialled.size(), 2);

    // Without dialling, silence is the error.
    asking = homes.whois(QStringLiteral("ann"), far, false);
    clock.advance(12000);
    EXPECT_EQ(failure(std::move(asking)), QStringLiteral("far.example can't be asked through your relay just now."));
    EXPECT_EQ(farRelay.dialled.size(), 2);
}

TEST_F(HomesWhoisTest, NothingIsDialledForHomesThatWentDuringTheOwnRelaysWait)
{
    HomesWhoisFarRelay farRelay;
    make(QStringLiteral("wss://relay.example/hub"));
    // Held by a plain pointer because it must go in the middle of the question; the fixture's
    // homes stays unattached here.
    auto *going = new Homes;
    going->attach(hub.get());
    Json card = {{"id", stelvane::toStd(NetCrypto::idOf(relayKeys.publicKey()))},
                 {"key", relayKeys.publicKey().toBase64().toStdString()},
                 {"fed", true}};
    signIn(Json{{"relay", card}});
    auto asking = going->whois(QStringLiteral("ann"), QStringLiteral("far.example"));
    ASSERT_EQ(whoisAsks().size(), 1u);
    delete going; // as the network's shutdown does
    // With Homes still there, "down" would lead to a direct ask. Here the coroutine must notice
    // that its owner went, and end with an empty result without touching it or dialling.
    link()->relay(Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}, {"why", "down"}});
    EXPECT_FALSE(waitFor(std::move(asking)));
    EXPECT_TRUE(farRelay.dialled.isEmpty());
}

TEST_F(HomesWhoisTest, ARelayThatDoesNotFederateIsNotAsked)
{
    HomesWhoisFarRelay farRelay;
    onRelay(false);
    // Fails at once, without the clock being moved, and with the same sentence as a relay that
    // stays silent.
    EXPECT_EQ(failure(homes.whois(QStringLiteral("ann"), QStringLiteral("far.example"), false)),
              QStringLiteral("far.example can't be asked through your relay just now."));
    EXPECT_TRUE(whoisAsks().empty());
    EXPECT_TRUE(farRelay.dialled.isEmpty());
    // "off" from a federating relay is final: no direct ask.
    onRelay(true);
    // Dialling is allowed in this call, so the empty list below comes from the answer and not from
    // the argument.
    auto asking = homes.whois(QStringLiteral("ann"), QStringLiteral("far.example"));
    ASSERT_EQ(whoisAsks().size(), 1u);
    link()->relay(Json{{"dir", "whois"}, {"name", "ann"}, {"at", "far.example"}, {"none", true}, {"why", "off"}});
    EXPECT_EQ(failure(std::move(asking)), QStringLiteral("Your relay doesn't pass messages to far.example."));
    EXPECT_TRUE(farRelay.dialled.isEmpty());
}

} // namespace
} // namespace quorvel::testing
