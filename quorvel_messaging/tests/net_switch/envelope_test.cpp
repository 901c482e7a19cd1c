/*
 * Pins the wire form of an Envelope from both ends: what make and encode write, byte for byte, and
 * what decode takes or refuses. The encoding checks compare against fixed text or a JSON object
 * put together by hand, while the decoding check runs a table of raw inputs through one loop.
 * Smaller checks cover which kinds count as written by nobody, what size fits a carrier, and which
 * of a route's two times is the later.
 */
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/envelope.h"

#include <gtest/gtest.h>

using quorvel::CarrierTraits;
using quorvel::Envelope;
using quorvel::RouteUse;
using stelvane::Json;

TEST(Envelope, EncodesOnlyTheKeysThatApply)
{
    // No body, ack or fs is chosen, so b, n and f stay out; decode reads their absence as an empty
    // body, a wanted ack and no fs.
    auto plain = Envelope::make(QStringLiteral("text"), {.id = QStringLiteral("abc"), .at = 5});
    EXPECT_EQ(plain.encode(), QByteArray(R"({"i":"abc","k":"text","a":5})"));

    // The flag on the wire is the reverse of the field: ack = false is written as "n":1, and a
    // wanted ack writes nothing.
    auto full = Envelope::make(QStringLiteral("ack"), {.id = QStringLiteral("x"),
                                                       .body = Json{{"i", "abc"}},
                                                       .at = 7,
                                                       .ack = false,
                                                       .fs = Json{{"d", "dev"}}});
    EXPECT_EQ(full.encode(), QByteArray(R"({"i":"x","k":"ack","a":7,"b":{"i":"abc"},"n":1,"f":{"d":"dev"}})"));

    auto back = Envelope::decode(full.encode());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->ack());
    EXPECT_EQ(back->bodyText("i"), QStringLiteral("abc"));
    ASSERT_TRUE(back->fs());
    // Encoding the decoded copy again must give the same bytes, which catches a lost or reordered
    // key that the single checks above would miss.
    EXPECT_EQ(back->encode(), full.encode());
}

// The wire form is the compact dump of one object of i, k, a, b, n, f.
TEST(Envelope, EncodesAsTheWholeObjectDumped)
{
    struct Case {
        QString id, kind;
        Json body;
        qint64 at;
        bool ack;
        std::optional<Json> fs;
    };
    // The nul is joined on as a char because a C string literal would end at it. With the two
    // bytes that aren't UTF-8, it checks that encode treats awkward text just as dumpJson does,
    // whatever that treatment is.
    const std::string odd = std::string("quote \" slash \\ tab \t nul ") + '\0' + " bad \xff\xfe end";
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("text"), Json::object(), 0, true, std::nullopt},
        {QStringLiteral("é\"<>"), QStringLiteral("k\n"), Json{{"t", odd}, {"n", 1.5}, {"z", nullptr}}, -42, false,
         Json{{"d", "dev"}, {"list", {1, "two", Json::object()}}}},
        {QStringLiteral("x"), QStringLiteral("ack"), Json{{"t", std::string(300, 'x')}, {"u", "\u00e9\u2603"}},
         std::numeric_limits<qint64>::max(), true, Json::object()},
        {QStringLiteral("y"), QStringLiteral("text"), Json{{"b", {{"deep", {{"er", true}}}}}},
         std::numeric_limits<qint64>::min(), false, std::nullopt},
    };
    for (const auto &c : cases) {
        auto e = Envelope::make(c.kind, {.id = c.id, .body = c.body, .at = c.at, .ack = c.ack, .fs = c.fs});
        // Keys go in in wire order, because the comparison at the end is of bytes and not of
        // parsed objects.
        Json whole = Json::object();
        whole["i"] = stelvane::toStd(c.id);
        whole["k"] = stelvane::toStd(c.kind);
        whole["a"] = c.at;
        if (!c.body.empty())
            whole["b"] = c.body;
        if (!c.ack)
            whole["n"] = 1;
        // Presence decides here, not content: the third case has an empty fs object and still
        // writes "f":{}, whereas an empty body is left out.
        if (c.fs)
            whole["f"] = *c.fs;
        EXPECT_EQ(e.encode(), stelvane::dumpJson(whole)) << c.id.toStdString();
    }
}

TEST(Envelope, MadeWithoutChoicesHasRandomIdAndAsksForAck)
{
    auto a = Envelope::make(QStringLiteral("text"));
    auto b = Envelope::make(QStringLiteral("text"));
    EXPECT_EQ(a.id().size(), 16);
    EXPECT_NE(a.id(), b.id());
    EXPECT_TRUE(a.ack());
    EXPECT_GT(a.at(), 0);
    EXPECT_EQ(a.toString(), QStringLiteral("Envelope(text ") + a.id() + QLatin1Char(')'));
}

TEST(Envelope, DecodeTable)
{
    const QString id64(64, QLatin1Char('a'));
    const QString id65(65, QLatin1Char('a'));
    // The defaults for at and ack fill the refused rows, which leave the loop before either is
    // read.
    struct Case {
        QByteArray bytes;
        bool ok;
        qint64 at = 0;
        bool ack = true;
    };
    // The envelope and the object under b or f are two levels themselves, so arrays(62) makes 64
    // in all and arrays(63) makes 65.
    const auto arrays = [](int levels) { return QByteArray("[").repeated(levels) + QByteArray("]").repeated(levels); };
    // A null a or b counts as absent, and a fraction in a is cut off, not rounded. Just the number
    // 1, also as 1.0, turns ack off; 2 and "1" leave it on. An f that isn't an object is ignored,
    // but such a b refuses the whole envelope, as does a time too large for qint64 or bytes in i
    // or k that aren't UTF-8.
    const Case cases[] = {
        {R"({"i":"a","k":"t"})", true, 0, true},
        // 64 levels in all are taken, 65 are not: nothing deeper is built.
        {R"({"i":"a","k":"t","b":{"d":)" + arrays(62) + "}}", true, 0, true},
        {R"({"i":"a","k":"t","b":{"d":)" + arrays(63) + "}}", false},
        {R"({"i":"a","k":"t","f":{"d":)" + arrays(100000) + "}}", false},
        {R"({"i":"a","k":"t","a":null,"b":null})", true, 0, true},
        {R"({"i":"a","k":"t","a":1700000000000.9})", true, 1700000000000, true},
        {R"({"i":"a","k":"t","n":1})", true, 0, false},
        {R"({"i":"a","k":"t","n":1.0})", true, 0, false},
        {R"({"i":"a","k":"t","n":2})", true, 0, true},
        {R"({"i":"a","k":"t","n":"1"})", true, 0, true},
        {R"({"i":"a","k":"t","f":[1]})", true, 0, true},
        {R"({"i":")" + id64.toUtf8() + R"(","k":"t"})", true, 0, true},
        {R"({"i":")" + id65.toUtf8() + R"(","k":"t"})", false},
        {R"({"i":"","k":"t"})", false},
        {R"({"i":"a","k":5})", false},
        {R"({"i":5,"k":"t"})", false},
        {R"({"k":"t"})", false},
        {R"({"i":"a","k":"t","b":[1]})", false},
        {R"({"i":"a","k":"t","a":"now"})", false},
        {R"({"i":"a","k":"t","a":1e300})", false},
        {R"([1,2])", false},
        {"not json", false},
        {"{\"i\":\"a\xff\",\"k\":\"t\"}", false},
        {"{\"i\":\"a\",\"k\":\"t\xc3\"}", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        auto e = Envelope::decode(c.bytes);
        // An assert, since e is read below: the first row with the wrong outcome ends the test,
        // and the trace names its bytes.
        ASSERT_EQ(e.has_value(), c.ok);
        if (!e)
            continue;
        EXPECT_EQ(e->at(), c.at);
        EXPECT_EQ(e->ack(), c.ack);
        EXPECT_FALSE(e->fs());
    }
}

TEST(Envelope, NobodyWroteKinds)
{
    // For buddy the kind alone doesn't decide: s in the body does, and a buddy without s counts as
    // written by someone.
    auto kindQuiet = [](const char *kind, Json body = Json::object()) {
        return Envelope::make(QString::fromLatin1(kind), {.body = std::move(body)}).nobodyWrote();
    };
    EXPECT_TRUE(kindQuiet("ack"));
    EXPECT_TRUE(kindQuiet("ping"));
    EXPECT_TRUE(kindQuiet("typing"));
    EXPECT_TRUE(kindQuiet("buddy", Json{{"s", "me"}}));
    EXPECT_TRUE(kindQuiet("buddy", Json{{"s", "ga"}}));
    EXPECT_FALSE(kindQuiet("buddy", Json{{"s", "req"}}));
    EXPECT_FALSE(kindQuiet("buddy"));
    EXPECT_FALSE(kindQuiet("text"));
}

TEST(CarrierTraits, FitRule)
{
    auto lora = CarrierTraits::lora();
    EXPECT_TRUE(lora.fits(200));
    EXPECT_TRUE(lora.fits(300));   // (200-23)*6 = 1062 >= 283
    // The sums beside these lines take 17 off the size, so 1079 needs 1062, exactly what six parts
    // of 177 hold. It is the largest size that fits.
    EXPECT_TRUE(lora.fits(1079));
    EXPECT_FALSE(lora.fits(1100)); // 1062 < 1083
    auto hub = CarrierTraits::hub();
    EXPECT_TRUE(hub.fits(61440));
    EXPECT_FALSE(hub.fits(61441));
    EXPECT_TRUE(hub.large());
    EXPECT_FALSE(CarrierTraits::sms().large());
}

TEST(RouteUse, LastIsTheLaterTime)
{
    RouteUse none;
    EXPECT_FALSE(none.last());
    RouteUse came{.cameBy = QStringLiteral("lan"), .cameAt = 10};
    EXPECT_EQ(came.last(), 10);
    // Filled by position, so the second pair is cameBy and cameAt. The later of 30 and 10 wins,
    // whichever direction it belongs to.
    RouteUse both{QStringLiteral("hub"), 30, QStringLiteral("lan"), 10};
    EXPECT_EQ(both.last(), 30);
}
