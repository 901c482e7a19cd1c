// Reading a Google sign-in out of a paste, the kept sign-ins, and the flow
// that gathers them.
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/account/google_signin.h"
#include "quorvel_messaging/inbox/curl_sync.h"
#include "quorvel_screens/account/google_signin_flow.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>
#include <QPainter>

namespace quorvel {
namespace {

using google_signin::CookieMap;
using google_signin::googleCookiesIn;
using google_signin::googleCookiesMissing;
using stelvane::Json;

const CookieMap kGoogleSix{{"SID", "s1"},    {"HSID", "h2"},   {"SSID", "ss3"},
                           {"OSID", "o4"},   {"APISID", "a5"}, {"SAPISID", "sa6"}};

QString googleBash()
{
    return QStringLiteral("curl 'https://messages.google.com/web/config' \\\n"
                          "  -H 'accept: */*' \\\n"
                          "  -H 'cookie: SID=s1; HSID=h2; NID=zz' \\\n"
                          "  -b 'SSID=ss3; OSID=o4; APISID=a5; SAPISID=sa6'");
}

TEST(GoogleCookies, EveryWayOfCopyingGivesTheSameMap)
{
    const QString windows = QStringLiteral(
        "curl ^\"https://messages.google.com/web/config^\" ^\n"
        "  -H ^\"accept: */*^\" ^\n"
        "  -H ^\"cookie: SID=s1; HSID=h2; NID=zz^\" ^\n"
        "  -b ^\"SSID=ss3; OSID=o4; APISID=a5; SAPISID=sa6^\"");
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"bash, header and cookie option", googleBash()},
        {"Windows caret quoting", windows},
        {"bare header line", QStringLiteral("accept: */*\nCookie: SID=s1; HSID=h2; SSID=ss3; OSID=o4; APISID=a5; "
                                            "SAPISID=sa6\nx: y")},
        {"bare pairs", QStringLiteral("  SID=s1; HSID=h2; SSID=ss3; OSID=o4; APISID=a5; SAPISID=sa6  ")},
        {"JSON object", QStringLiteral(R"({"SID":"s1","HSID":"h2","SSID":"ss3","OSID":"o4","APISID":"a5",)"
                                       R"("SAPISID":"sa6","NID":"zz"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(googleCookiesIn(c.text), kGoogleSix);
        EXPECT_TRUE(googleCookiesMissing(googleCookiesIn(c.text)).isEmpty());
    }
}

TEST(GoogleCookies, OddPiecesAndWhatIsMissing)
{
    // A JSON object of other names is the answer: the cURL reading is not tried.
    EXPECT_TRUE(googleCookiesIn(QStringLiteral(R"({"NID":"SID=x","foo":"bar"})")).isEmpty());
    // Non-text JSON values are taken by their text form; empty ones are not.
    EXPECT_EQ(googleCookiesIn(QStringLiteral(R"({"SID":12,"HSID":""})")), (CookieMap{{"SID", "12"}}));
    // A piece without a name, or without a value, is skipped; a later one wins.
    EXPECT_EQ(googleCookiesIn(QStringLiteral("=x; SID=; HSID=1")), (CookieMap{{"HSID", "1"}}));
    EXPECT_EQ(googleCookiesIn(QStringLiteral("SID=a; SID=b")), (CookieMap{{"SID", "b"}}));
    // The seventh is taken but never required.
    const CookieMap ts = googleCookiesIn(QStringLiteral("__Secure-1PSIDTS=t"));
    EXPECT_EQ(ts, (CookieMap{{"__Secure-1PSIDTS", "t"}}));
    EXPECT_EQ(googleCookiesMissing(ts),
              (QStringList{"SID", "HSID", "SSID", "OSID", "APISID", "SAPISID"}));
    EXPECT_EQ(googleCookiesMissing(CookieMap{{"SID", "1"}, {"OSID", "2"}}),
              (QStringList{"HSID", "SSID", "APISID", "SAPISID"}));
    EXPECT_TRUE(googleCookiesIn(QString()).isEmpty());
}

TEST(KeptSignIns, EntriesAreReadOnlyFromTheFirstFormat)
{
    const auto entry = [](const char *json, const char *network = "gmessages") {
        return CurlSync::entryIn(*stelvane::parseJson(QByteArray(json)), QString::fromLatin1(network));
    };
    EXPECT_FALSE(entry(R"({"v":2,"entries":{"gmessages":{"at":5,"cookies":{"a":"b"}}}})"));
    const auto one = entry(R"({"v":1,"entries":{"gmessages":{"cookies":{"a":1}}}})");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->at, 0);
    EXPECT_EQ(one->cookies, (QMap<QString, QString>{{"a", "1"}}));
    const auto timed = entry(R"({"v":1,"entries":{"gmessages":{"at":1700000000123.9,"cookies":{"SID":"x"}}}})");
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->at, 1700000000123);
    EXPECT_FALSE(entry(R"({"v":1,"entries":{"gmessages":{"cookies":{}}}})"));
    EXPECT_FALSE(entry(R"({"v":1,"entries":{"gmessages":{"cookies":{"a":"b"}}}})", "slack"));
    EXPECT_FALSE(entry(R"({"v":1,"entries":[]})"));
    EXPECT_FALSE(entry(R"({"v":1,"entries":{"gmessages":{"at":"soon","cookies":{"a":"b"}}}})"));
    EXPECT_FALSE(entry(R"([1,2])"));
}

TEST(KeptSignIns, NoAccountOrAFailedReadGivesNone)
{
    CurlSync none([]() -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; });
    EXPECT_FALSE(stelvane::testing::waitFor(none.entryOf(QStringLiteral("gmessages")), 2000));
    CurlSync failing([]() -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("could not be opened");
        co_return std::nullopt;
    });
    EXPECT_FALSE(stelvane::testing::waitFor(failing.entryOf(QStringLiteral("gmessages")), 2000));
    EXPECT_FALSE(stelvane::testing::waitFor(CurlSync::of(nullptr).entryOf(QStringLiteral("gmessages")), 2000));
}

// ---- the flow ----

struct GooglePairs {
    QList<CookieMap> asked;
    std::optional<QString> answer;
    std::function<QCoro::Task<std::optional<QString>>(CookieMap)> fn()
    {
        return [this](CookieMap cookies) -> QCoro::Task<std::optional<QString>> {
            asked << cookies;
            co_return answer;
        };
    }
};

// The flow's setup: the pairing, with whatever else the case changes.
ui::GoogleSignInSetup googleSetup(GooglePairs &pairs, const std::function<void(ui::GoogleSignInSetup &)> &more = {})
{
    ui::GoogleSignInSetup setup;
    setup.onPair = pairs.fn();
    if (more)
        more(setup);
    return setup;
}

std::shared_ptr<CurlSync> googleKept(const char *json)
{
    const QByteArray bytes(json);
    return std::make_shared<CurlSync>([bytes]() -> QCoro::Task<std::optional<Json>> {
        co_return stelvane::parseJson(bytes);
    });
}

TEST(GoogleSignInFlow, APasteWithMissingCookiesNeverReachesThePairing)
{
    brisomar::testing::Themed ui;
    GooglePairs pairs;
    auto *flow = ui.add(new ui::GoogleSignInFlow(googleSetup(pairs)));
    ui.show();
    EXPECT_EQ(flow->currentStep(), 1);
    flow->copyLink();
    EXPECT_EQ(flow->currentStep(), 2);

    flow->setPasted(QStringLiteral("hello"));
    EXPECT_EQ(flow->currentStep(), 3);
    stelvane::testing::waitFor(flow->pair(), 2000);
    EXPECT_EQ(flow->shownProblem(), QStringLiteral("That doesn't look like the copied request. Copy it again with "
                                                   "Copy as cURL, and paste all of it."));
    flow->setPasted(QStringLiteral("SID=1; HSID=2"));
    EXPECT_FALSE(flow->shownProblem()) << "editing clears the problem";
    stelvane::testing::waitFor(flow->pair(), 2000);
    EXPECT_EQ(flow->shownProblem(),
              QStringLiteral("It's missing SSID, OSID, APISID, SAPISID. Make sure you copied the \"config\" request, "
                             "signed in, and pasted all of it."));
    EXPECT_TRUE(pairs.asked.isEmpty());

    flow->setPasted(googleBash());
    pairs.answer = QStringLiteral("Google said no.");
    stelvane::testing::waitFor(flow->pair(), 2000);
    ASSERT_EQ(pairs.asked.size(), 1);
    EXPECT_EQ(pairs.asked[0], kGoogleSix);
    EXPECT_EQ(flow->shownProblem(), QStringLiteral("Google said no."));
    EXPECT_FALSE(flow->isPairing());
    pairs.answer.reset();
    stelvane::testing::waitFor(flow->pair(), 2000);
    EXPECT_FALSE(flow->shownProblem());
}

TEST(GoogleSignInFlow, TheCallersProblemShowsUnlessTheFlowHasItsOwn)
{
    brisomar::testing::Themed ui;
    GooglePairs pairs;
    auto *flow = ui.add(new ui::GoogleSignInFlow(
        googleSetup(pairs, [](ui::GoogleSignInSetup &s) { s.problemText = QStringLiteral("Offline."); })));
    EXPECT_EQ(flow->shownProblem(), QStringLiteral("Offline."));
    flow->setPasted(QStringLiteral("x"));
    stelvane::testing::waitFor(flow->pair(), 2000);
    EXPECT_TRUE(flow->shownProblem()->startsWith(QStringLiteral("That doesn't look")));
    EXPECT_EQ(QUrl(flow->signInLink()).path(), QStringLiteral("/AccountChooser"));
    EXPECT_EQ(QUrlQuery(QUrl(flow->signInLink())).queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded),
              QStringLiteral("https://messages.google.com/web/config"));
}

TEST(GoogleSignInFlow, ASyncedSignInIsOfferedOnlyWhenWhole)
{
    brisomar::testing::Themed ui;
    GooglePairs pairs;
    auto *partial = ui.add(new ui::GoogleSignInFlow(googleSetup(pairs, [](ui::GoogleSignInSetup &s) {
        s.curlSync = googleKept(R"({"v":1,"entries":{"gmessages":{"cookies":{"SID":"1"}}}})");
    })));
    auto *whole = ui.add(new ui::GoogleSignInFlow(googleSetup(pairs, [](ui::GoogleSignInSetup &s) {
        s.curlSync = googleKept(R"({"v":1,"entries":{"gmessages":{"at":9,"cookies":{"SID":"s1","HSID":"h2",)"
                                R"("SSID":"ss3","OSID":"o4","APISID":"a5","SAPISID":"sa6"}}}})");
    })));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return whole->hasSyncedSignIn(); }, 2000));
    EXPECT_FALSE(partial->hasSyncedSignIn());

    pairs.answer = QStringLiteral("Google refused.");
    stelvane::testing::waitFor(whole->pairSynced(), 2000);
    ASSERT_EQ(pairs.asked.size(), 1);
    EXPECT_EQ(pairs.asked[0], kGoogleSix);
    EXPECT_EQ(whole->shownProblem(), QStringLiteral("Google refused. The sign-in may have ended: set up Google "
                                                    "Messages again in the extension, or do the steps below."));
    stelvane::testing::waitFor(partial->pairSynced(), 2000);
    EXPECT_EQ(pairs.asked.size(), 1) << "no synced sign-in, nothing to pair with";
}

// Pictures for people to look at (STELVANE_GALLERY_OUT).
TEST(GoogleSignInFlow, Gallery)
{
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/kit-gallery"));
    QDir().mkpath(dir);
    const auto shot = [&](const QString &name, const QString &theme, double ratio, QSize size,
                          const std::function<void(ui::GoogleSignInFlow *)> &before, ui::GoogleSignInSetup setup) {
        brisomar::testing::Themed ui(theme, ratio);
        auto *flow = ui.add(new ui::GoogleSignInFlow(std::move(setup)));
        ui.window.resize(size);
        ui.show();
        before(flow);
        for (int settle = 0; settle < 3; ++settle) { // restyled fonts relayout the wrapped texts
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QImage img(size * ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        img.fill(ui.tokens()->color("brisomar-bg"));
        {
            QPainter p(&img);
            ui.window.render(&p);
        }
        const QString file = QStringLiteral("%1/google-signin-%2-%3-%4x.png").arg(dir, name, theme).arg(ratio);
        stelvane::testing::saveShot(img, file, &ui.window);
    };
    GooglePairs pairs;
    for (const QString theme : {"light", "dark"})
        for (double ratio : {1.0, 2.0}) {
            shot(QStringLiteral("steps"), theme, ratio, QSize(560, 1180),
                 [](ui::GoogleSignInFlow *f) {
                     f->setPasted(QStringLiteral("SID=1"));
                     auto t = f->pair();
                     stelvane::testing::waitFor(std::move(t), 2000);
                 },
                 googleSetup(pairs));
            shot(QStringLiteral("emoji"), theme, ratio, QSize(560, 320), [](ui::GoogleSignInFlow *) {},
                 googleSetup(pairs, [](ui::GoogleSignInSetup &s) { s.askedEmoji = QStringLiteral("🦊"); }));
        }
}

} // namespace
} // namespace quorvel
