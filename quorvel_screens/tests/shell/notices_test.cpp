// Update lines and the notice's card, tab and watch; the feedback report,
// its checks and its signed sending against a local service; the nudge;
// note icons; usage layers and the performance log; the QR view.
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/account/handover.h"
#include "quorvel_messaging/net/net.h" // the handover room guards a pointer to it
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/feedback/feedback_nudge.h"
#include "quorvel_screens/feedback/feedback_report.h"
#include "quorvel_screens/feedback/feedback_screen.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/pairing/pair_computer.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/updates/whats_new.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/p256_check.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QVBoxLayout>
#include <cstdlib>
#include <optional>
#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using stelvane::Json;
using updates::UpdateNotice;
using updates::updateWords;

// Drives the update notice, feedback, note icons, usage log and pairing through fakes that answer
// in memory or on loopback. Update tests push states made by stateOf into cards and tabs through a
// shared UpdateNotice; feedback tests send signed reports to a small local service and read back
// what arrived. Tests of long waits and of motion set up a FakeClock before the widgets and then
// advance it, so they take little real time. Results that come through a task or the event loop
// are pumped for before they are checked.
UpdateState stateOf(const char *phase, std::optional<double> progress = std::nullopt, bool quiet = false) {
    UpdateState s;
    s.phase = QString::fromLatin1(phase);
    s.available = QStringLiteral("0.13.63");
    s.progress = progress;
    s.autoUpdate = quiet;
    s.canInstall = true;
    return s;
}

// updateWords gives the long line by default and the short one when its second argument is true;
// an absent value means no line at all. The percentage follows progress: 0.42 gives 42%, 0.125 is
// 12.5 and rounds up to 13%, 0.0 still shows 0%, and absent progress leaves the percentage out.
TEST(NoticeUpdateWords, TheLinesForEachPhase) {
    struct Case {
        UpdateState state;
        std::optional<QString> longLine, shortLine;
    };
    // Two ways of having no version: available is absent, or present but an empty string. Both
    // must give no line even in the ready phase, where quiet updates do speak.
    UpdateState none = stateOf("ready");
    none.available.reset();
    UpdateState empty = stateOf("ready");
    empty.available = QString();
    const Case cases[] = {
        {stateOf("available"), QStringLiteral("Stelvane 0.13.63 is out"), QStringLiteral("0.13.63 is out")},
        {stateOf("downloading", 0.42), QStringLiteral("Getting Stelvane 0.13.63 · 42%"),
         QStringLiteral("Getting 0.13.63 · 42%")},
        {stateOf("downloading"), QStringLiteral("Getting Stelvane 0.13.63"), QStringLiteral("Getting 0.13.63")},
        {stateOf("downloading", 0.125), QStringLiteral("Getting Stelvane 0.13.63 · 13%"),
         QStringLiteral("Getting 0.13.63 · 13%")},
        {stateOf("downloading", 0.0), QStringLiteral("Getting Stelvane 0.13.63 · 0%"), QStringLiteral("Getting 0.13.63 · 0%")},
        {stateOf("ready"), QStringLiteral("Stelvane 0.13.63 is ready"), QStringLiteral("0.13.63 is ready")},
        {stateOf("installing"), QStringLiteral("Installing Stelvane 0.13.63…"), QStringLiteral("Installing 0.13.63…")},
        // Quiet updates say nothing until the version is ready.
        {stateOf("available", std::nullopt, true), std::nullopt, std::nullopt},
        {stateOf("downloading", 0.5, true), std::nullopt, std::nullopt},
        {stateOf("ready", std::nullopt, true), QStringLiteral("Stelvane 0.13.63 is ready"), QStringLiteral("0.13.63 is ready")},
        {stateOf("checking"), std::nullopt, std::nullopt},
        {stateOf("failed"), std::nullopt, std::nullopt},
        {none, std::nullopt, std::nullopt},
        {empty, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(updateWords(c.state), c.longLine) << c.state.phase.toStdString();
        EXPECT_EQ(updateWords(c.state, true), c.shortLine) << c.state.phase.toStdString();
    }
    EXPECT_EQ(updates::updateActLabel(stateOf("ready")), QStringLiteral("Relaunch now"));
    EXPECT_EQ(updates::updateActLabel(stateOf("available")), QStringLiteral("Update now"));
    EXPECT_TRUE(updates::updateBusy(stateOf("downloading")));
    EXPECT_FALSE(updates::updateBusy(stateOf("ready")));
    // The bar's share has a floor of 0.04: absent progress and 0.01 both give 0.04, while 0.5
    // passes through unchanged.
    EXPECT_DOUBLE_EQ(updates::updateBarShare(stateOf("downloading")), 0.04);
    EXPECT_DOUBLE_EQ(updates::updateBarShare(stateOf("downloading", 0.01)), 0.04);
    EXPECT_DOUBLE_EQ(updates::updateBarShare(stateOf("downloading", 0.5)), 0.5);
}

// A platform side that answers with what the test sets.
class FakeUpdates : public updates::UpdateSource {
public:
    // Read afresh at each update() call, so a test sets it before the notice asks. States can also
    // be pushed by emitting updates, which leaves this member as it is.
    UpdateState now;
    bool fails = false;
    int asked = 0, checks = 0, installs = 0, pages = 0;
    QCoro::Task<UpdateState> update() override {
        ++asked;
        // Thrown inside a coroutine, so the error is kept in the task and reaches whoever awaits
        // it, not the code that merely makes the call.
        if (fails)
            throw std::runtime_error("no update method");
        UpdateState copy = now; // a member handed to co_return would be moved from
        co_return copy;
    }
    QCoro::Task<void> updateCheck(bool install) override {
        EXPECT_TRUE(install);
        ++checks;
        // Needed although it returns nothing: it makes the body a coroutine, so that the call
        // gives a finished task.
        co_return;
    }
    QCoro::Task<void> updateInstall() override {
        ++installs;
        co_return;
    }
    QCoro::Task<void> updateOnPage() override {
        ++pages;
        co_return;
    }
};

// One card goes through its whole life: shown from the first answer, pressed, displaced by a tab,
// moved on by pushed states, dismissed and brought back. Card and tab share one notice and one
// store, so each step starts from what the step before it left behind.
TEST(NoticeUpdates, CardShowsHidesForATabAndStaysDismissed) {
    brisomar::testing::Themed themed;
    AppState app;
    FakeUpdates source;
    source.now = stateOf("available");
    UpdateNotice notice(&source);
    auto *card = themed.add(new updates::UpdateCard(&notice, &app));
    themed.window.resize(600, 400);
    themed.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->showing(); }));
    EXPECT_EQ(source.asked, 1);
    EXPECT_EQ(card->line(), QStringLiteral("Stelvane 0.13.63 is out"));
    EXPECT_TRUE(card->actButton()->isVisible());
    // The static_cast gives access to click() but checks nothing, so the button must really be a
    // QAbstractButton. In the available phase the press asks for a check; the same button in the
    // ready phase, further down, asks for the install.
    static_cast<QAbstractButton *>(card->actButton())->click();
    QApplication::processEvents();
    EXPECT_EQ(source.checks, 1);
    // A tab on screen takes the card's place on the next frame, and gives it back.
    auto *tab = new updates::UpdateTab(new QWidget, &notice, &app);
    themed.add(tab);
    EXPECT_EQ(notice.tabs(), 1);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !card->showing(); }));
    EXPECT_TRUE(tab->showing());
    EXPECT_EQ(tab->line(), QStringLiteral("Stelvane 0.13.63 is out"));
    delete tab;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->showing(); }));
    // Pushed states replace the old; a ready one relaunches.
    Q_EMIT source.updates(stateOf("downloading", 0.42));
    // prepend puts the first word in front, so the expected text is the long downloading line at
    // 0.42. There is nothing to press during a download, hence the hidden button.
    EXPECT_EQ(card->line(), QStringLiteral("Stelvane 0.13.63 · 42%").prepend(QStringLiteral("Getting ")));
    EXPECT_FALSE(card->actButton()->isVisible());
    Q_EMIT source.updates(stateOf("ready"));
    static_cast<QAbstractButton *>(card->actButton())->click();
    QApplication::processEvents();
    EXPECT_EQ(source.installs, 1);
    // Dismissed: hidden for this version, back for a newer one.
    card->closeButton()->click();
    // The dismissal is stored as the version itself, not as a flag. So 0.13.63 stays hidden, while
    // 0.13.64 differs from the stored text and shows again.
    EXPECT_EQ(app.choice(QStringLiteral("update_dismissed"), {}), QStringLiteral("0.13.63"));
    EXPECT_FALSE(card->showing());
    UpdateState newer = stateOf("ready");
    newer.available = QStringLiteral("0.13.64");
    Q_EMIT source.updates(newer);
    EXPECT_TRUE(card->showing());
    EXPECT_EQ(card->sizeHint().height() > 0, true);
}

// Looks at the middle and the end of the motion on a clock that moves only by advance. 110 ms is
// half of 220, where the height must be past half but not yet full; 110 + 120 = 230 ms is past the
// end. Frames are pumped after each step so that the motion takes in the new time before the
// height is read.
TEST(NoticeUpdates, TheCardEasesInAndOutIn220Ms) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed themed;
    AppState app;
    FakeUpdates source;
    UpdateNotice notice(&source);
    auto *card = themed.add(new updates::UpdateCard(&notice, &app));
    themed.window.resize(600, 400);
    themed.show();
    EXPECT_EQ(card->sizeHint().height(), 0);
    Q_EMIT source.updates(stateOf("available"));
    // showing is the goal and appearing is the motion. Both are true on the way in; on the way out
    // showing turns false at once, while appearing stays true and the height stays above 0 until
    // the motion ends.
    ASSERT_TRUE(card->showing());
    ASSERT_TRUE(card->appearing());
    clock.advance(110);
    stelvane::view::pumpFrames();
    const int half = card->sizeHint().height();
    clock.advance(120);
    stelvane::view::pumpFrames();
    EXPECT_FALSE(card->appearing());
    const int full = card->sizeHint().height();
    EXPECT_GT(full, 44);
    // Eased out: more than half way at half time.
    EXPECT_GT(half, full / 2);
    EXPECT_LT(half, full);
    card->closeButton()->click();
    EXPECT_FALSE(card->showing());
    EXPECT_TRUE(card->appearing());
    EXPECT_GT(card->sizeHint().height(), 0);
    clock.advance(230);
    stelvane::view::pumpFrames();
    EXPECT_EQ(card->sizeHint().height(), 0);
}

// The tab wraps a box, so its height hint is the box plus the open part of the strip. bare is
// measured before there is an update and is subtracted to leave the strip's part alone. After
// closing, the hint must come back to exactly bare.
TEST(NoticeUpdates, TheTabEasesIn220MsAnchoredAtItsBottom) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed themed;
    AppState app;
    FakeUpdates source;
    UpdateNotice notice(&source);
    auto *box = new QWidget;
    box->setMinimumHeight(60);
    auto *tab = themed.add(new updates::UpdateTab(box, &notice, &app));
    themed.window.resize(700, 400);
    themed.show();
    const int bare = tab->sizeHint().height();
    Q_EMIT source.updates(stateOf("available"));
    ASSERT_TRUE(tab->showing());
    ASSERT_TRUE(tab->appearing());
    clock.advance(110);
    stelvane::view::pumpFrames();
    const int half = tab->sizeHint().height() - bare;
    auto *strip = tab->findChild<QWidget *>(QStringLiteral("update-tab"));
    ASSERT_TRUE(strip);
    // The strip's bottom meets the box while its top is still cut off.
    tab->resize(tab->width(), tab->sizeHint().height());
    QApplication::processEvents();
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
    // the strip, where the box must begin.
    EXPECT_EQ(strip->geometry().bottom() + 1, box->geometry().top());
    EXPECT_LT(strip->geometry().top(), 0);
    clock.advance(120);
    stelvane::view::pumpFrames();
    EXPECT_FALSE(tab->appearing());
    const int full = tab->sizeHint().height() - bare;
    EXPECT_GT(half, full / 2);
    EXPECT_LT(half, full);
    tab->resize(tab->width(), tab->sizeHint().height());
    QApplication::processEvents();
    EXPECT_EQ(strip->geometry().top(), 0);
    tab->closeButton()->click();
    EXPECT_FALSE(tab->showing());
    EXPECT_TRUE(tab->appearing());
    clock.advance(230);
    stelvane::view::pumpFrames();
    EXPECT_EQ(tab->sizeHint().height(), bare);
}

// Two ways of getting no update: a notice with no source at all, and one whose source throws.
// Neither may show a card or take up height, and the error must leave the second notice in its
// idle phase.
TEST(NoticeUpdates, NoSourceOrAFailingOneShowsNothing) {
    brisomar::testing::Themed themed;
    AppState app;
    UpdateNotice bare;
    auto *card = themed.add(new updates::UpdateCard(&bare, &app));
    FakeUpdates failing;
    failing.fails = true;
    UpdateNotice console(&failing);
    auto *second = themed.add(new updates::UpdateCard(&console, &app));
    themed.show();
    QApplication::processEvents();
    // Shows that the failing path was really taken; a notice that had never asked would pass the
    // checks below just as well.
    EXPECT_GE(failing.asked, 1);
    for (auto *c : {card, second}) {
        EXPECT_FALSE(c->showing());
        EXPECT_EQ(c->sizeHint().height(), 0);
    }
    EXPECT_EQ(console.state().phase, QStringLiteral("idle"));
}

// looks counts the times a page came into view: the pushed page makes it 1, the sheet over it adds
// nothing, and closing the sheet brings the page back for 2. The source must have been told the
// same number of times. Depth includes the base page, so 2 means that the sheet is gone.
TEST(NoticeUpdates, PagesAskTheHostSheetsDoNot) {
    brisomar::testing::Themed themed;
    FakeUpdates source;
    UpdateNotice notice(&source);
    auto *nav = themed.add(new stelvane::view::Navigator(new QWidget));
    updates::UpdateWatch watch(nav, &notice);
    themed.show();
    nav->push(new QWidget, stelvane::view::Transition::instant());
    QApplication::processEvents();
    EXPECT_EQ(watch.looks(), 1);
    nav->push(new QWidget, stelvane::view::Transition::sheet(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(watch.looks(), 1);
    nav->pop();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 2; }));
    stelvane::view::pumpFrames();
    EXPECT_EQ(watch.looks(), 2);
    EXPECT_EQ(source.pages, 2);
}

// ---- Feedback ----

TEST(NoticeFeedback, UrlsOfTheService) {
    // The relay's socket address becomes a web address: wss turns into https and ws into http, and
    // a last path part that is exactly hub gives way to feedback. So /base/hub/ gives
    // /base/feedback, but /hubs is another name and gives /hubs/feedback. Spaces around the
    // address are dropped, while query and fragment are kept.
    const std::pair<const char *, const char *> cases[] = {
        {"wss://relay.example.org/hub", "https://relay.example.org/feedback"},
        {"ws://127.0.0.1:7787/hub", "http://127.0.0.1:7787/feedback"},
        {"wss://relay.example.org/base/hub/", "https://relay.example.org/base/feedback"},
        {"  wss://relay.example.org  ", "https://relay.example.org/feedback"},
        {"wss://relay.example.org/hub?x=1#f", "https://relay.example.org/feedback?x=1#f"},
        {"https://relay.example.org/hubs", "https://relay.example.org/hubs/feedback"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(feedback::feedbackUrlFor(QString::fromLatin1(in)).toString(), QString::fromLatin1(out)) << in;
}

// Limits are tried on both sides: 3145728 bytes, which is 3 * 1024 * 1024, pass and one more is
// refused; 5000 characters pass and 5001 do not. Text made of spaces alone counts as none.
TEST(NoticeFeedback, ChecksBeforeSendingInOrder) {
    auto report = [](int shots, qsizetype shotBytes, QString text) {
        feedback::FeedbackReport r;
        r.text = std::move(text);
        for (int i = 0; i < shots; ++i)
            r.shots << feedback::FeedbackShot{QStringLiteral("s.png"), QStringLiteral("image/png"),
                                              QByteArray(shotBytes, 'x')};
        return r;
    };
    struct Case {
        feedback::FeedbackReport r;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {report(0, 0, QStringLiteral("it broke")), std::nullopt},
        {report(4, 1, QStringLiteral("it broke")), QStringLiteral("Up to 3 screenshots go with feedback.")},
        {report(1, 3145729, QStringLiteral("it broke")), QStringLiteral("A screenshot is larger than 3 MB.")},
        {report(1, 3145728, QStringLiteral("it broke")), std::nullopt},
        {report(0, 0, QStringLiteral("   ")), QStringLiteral("Say what happened first.")},
        {report(0, 0, QString(5000, u'a')), std::nullopt},
        {report(0, 0, QString(5001, u'a')), QStringLiteral("That's more than 5000 characters.")},
        // Three shots at the limit pass their own checks, not the body's.
        {report(3, 3145728, QStringLiteral("it broke")), QStringLiteral("The screenshots are too large together.")},
    };
    for (const Case &c : cases) {
        // The encoded body is passed next to the report because one limit belongs to the whole:
        // three shots of 3145728 bytes, 9437184 in all, each pass alone and still make a body that
        // is too large.
        const QByteArray body = stelvane::dumpJson(c.r.toJson());
        EXPECT_EQ(feedback::feedbackProblem(c.r, body), c.problem) << c.r.text.left(20).toStdString();
    }
    // Usernames lose one leading at sign; blank ones are not sent.
    const std::pair<const char *, std::optional<const char *>> names[] = {
        {" @ana ", "ana"}, {"@@ana", "@ana"}, {"@", std::nullopt}, {"  ", std::nullopt}, {"bo", "bo"}};
    // Spaces go first and then one at sign: " @ana " gives ana, while "@@ana" keeps its second
    // sign. A lone "@" leaves nothing, and then the key is absent rather than empty.
    for (const auto &[in, out] : names) {
        feedback::FeedbackReport r;
        r.username = QString::fromLatin1(in);
        const Json j = r.toJson();
        if (out)
            EXPECT_EQ(j.value("username", ""), std::string(*out)) << in;
        else
            EXPECT_FALSE(j.contains("username")) << in;
    }
}
// A feedback service on loopback that answers each POST as told.
struct FakeFeedback {
    stelvane::web::HttpServer server;
    QList<stelvane::web::HttpRequest> got;
    // status and answer are read when a request comes in, so a test can change them between two
    // sends to get a different second answer.
    int status = 200;
    QByteArray answer = R"({"ok":true,"id":"fb-1"})";
    // server is both the sender and the context of the connection, so the handler, which captures
    // this, is cut off when the server member is destroyed.
    FakeFeedback() {
        EXPECT_TRUE(server.listen());
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            // Kept before the answer goes out, so that once a sender has its reply the request can
            // already be found in got.
            got << x->request();
            x->respond(stelvane::web::HttpResponse::json(status, answer));
        });
    }
    QString relay(const char *path = "/hub") const {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(server.port()).arg(QString::fromLatin1(path));
    }
};

// Follows one report all the way: trimmed text, exact body, signature headers, the id from the
// answer and one counted event. The default relay has a .invalid name, which is reserved and does
// not resolve, so a report sent there by mistake could not succeed.
TEST(NoticeFeedback, OneSignedPostWithTheReport) {
    FakeFeedback service;
    stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
    feedback::FeedbackReport report;
    report.text = QStringLiteral("  the list froze  ");
    QuietAnalytics counted;
    const QString id = stelvane::testing::waitFor(
        feedback::sendFeedbackLive(report, {&signer, service.relay(), QStringLiteral("wss://relay.invalid/hub")},
                                   &counted));
    EXPECT_EQ(id, QStringLiteral("fb-1"));
    ASSERT_EQ(service.got.size(), 1);
    const auto &req = service.got.first();
    EXPECT_EQ(req.method, QByteArray("POST"));
    EXPECT_EQ(req.path(), QStringLiteral("/feedback"));
    // Compared as bytes and not as parsed JSON, because the signature covers a hash of just these
    // bytes: key order and spacing matter. The report has no username, so there is no such key.
    EXPECT_EQ(req.body, QByteArray(R"({"type":"bug","title":"","text":"the list froze","platform":"windows","version":"0.13.62","shots":[]})"));
    EXPECT_EQ(req.header("content-type"), QByteArray("application/json; charset=utf-8"));
    const QByteArray key = QByteArray::fromBase64(req.header("x-quorvel-key"));
    EXPECT_EQ(key, signer.publicKey());
    const QByteArray time = req.header("x-quorvel-time");
    // The signed text is a fixed first line, the method, the path, the time and the hex SHA-256 of
    // the body, joined by line feeds. The time is taken from the request's own header, so the
    // check does not depend on the sender's clock.
    const QByteArray canonical = "quorvel-feedback v1\nPOST\n/feedback\n" + time + "\n" +
                                 stelvane::crypto::NetCrypto::sha256(req.body).toHex();
    EXPECT_TRUE(
        stelvane::testing::opensslP256Verifies(key, canonical, QByteArray::fromBase64(req.header("x-quorvel-sig"))));
    // The host is not signed: the same bytes with another path fail.
    EXPECT_FALSE(stelvane::testing::opensslP256Verifies(key, QByteArray(canonical).replace("/feedback", "/other"),
                                QByteArray::fromBase64(req.header("x-quorvel-sig"))));
    ASSERT_EQ(counted.queue().size(), 1);
    EXPECT_TRUE(counted.queue().first().contains(R"("event":"feedback_sent")"));
    EXPECT_TRUE(counted.queue().first().contains(R"("type":"bug")"));
}

// Two services keep the roles apart: the chosen relay answers 404, so the report goes once more to
// the default one, whose id is returned. In the second half both addresses are the same, so there
// is nowhere else to go and the 404 comes out as an error.
TEST(NoticeFeedback, A404FallsBackOnceToTheDefaultRelay) {
    FakeFeedback community, ours;
    community.status = 404;
    community.answer = "not here";
    stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
    feedback::FeedbackReport report;
    report.text = QStringLiteral("hello");
    const QString id = stelvane::testing::waitFor(
        feedback::sendFeedbackLive(report, {&signer, community.relay(), ours.relay()}, nullptr));
    EXPECT_EQ(id, QStringLiteral("fb-1"));
    EXPECT_EQ(community.got.size(), 1);
    EXPECT_EQ(ours.got.size(), 1);
    // From the default relay itself a 404 fails at once.
    ours.status = 404;
    ours.answer = R"({"ok":false,"error":"<b>No</b> feedback here"})";
    try {
        stelvane::testing::waitFor(feedback::sendFeedbackLive(report, {&signer, ours.relay(), ours.relay()}, nullptr));
        // Reached only if nothing was thrown. The checks sit in the handler, so without this line
        // a send that wrongly succeeds would pass unseen.
        ADD_FAILURE() << "no failure";
    } catch (const feedback::FeedbackError &e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.sentence(), QStringLiteral("<b>No</b> feedback here"));
    }
    // One post from the fallback and one from the failed send make 2. A third would mean that the
    // 404 was tried again at the same address.
    EXPECT_EQ(ours.got.size(), 2);
}

// Status 200 is not enough: ok must be the JSON value true, so false and the text "true" are
// failures. A missing or null id gives an empty string, and a number becomes text. On failure the
// service's own sentence is used as it came, spaces included; if it is blank, missing or not JSON,
// a set sentence with the status takes its place.
TEST(NoticeFeedback, AnswersAndFailures) {
    FakeFeedback service;
    stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
    feedback::FeedbackReport report;
    report.text = QStringLiteral("hello");
    struct Case {
        int status;
        QByteArray answer;
        // Holds a value, if only an empty one, when the send must succeed, and nothing when it
        // must fail. If a send succeeds against the plan, the comparison with nothing fails the
        // test, so no separate failure is needed.
        std::optional<QString> id;
        QString error;
    };
    const Case cases[] = {
        {200, R"({"ok":true})", QString(), {}},
        {200, R"({"ok":true,"id":null})", QString(), {}},
        {201, R"({"ok":true,"id":42})", QStringLiteral("42"), {}},
        {200, R"({"ok":false})", std::nullopt, QStringLiteral("The server said 200.")},
        {200, R"({"ok":"true"})", std::nullopt, QStringLiteral("The server said 200.")},
        {500, R"({"ok":false,"error":"   "})", std::nullopt, QStringLiteral("The server said 500.")},
        {400, R"({"error":" Too fast "})", std::nullopt, QStringLiteral(" Too fast ")},
        {502, "<html>", std::nullopt, QStringLiteral("The server said 502.")},
    };
    for (const Case &c : cases) {
        service.status = c.status;
        service.answer = c.answer;
        try {
            const QString id = stelvane::testing::waitFor(feedback::sendFeedback(report, service.relay(), &signer));
            EXPECT_EQ(std::optional<QString>(id), c.id) << c.answer.toStdString();
        } catch (const feedback::FeedbackError &e) {
            EXPECT_FALSE(c.id) << c.answer.toStdString();
            EXPECT_EQ(e.sentence(), c.error);
            EXPECT_EQ(e.status(), c.status);
        }
    }
    // Nothing listening: a network failure before any answer.
    quint16 deadPort = 0;
    {
        // Takes a port and gives it up at the end of the block, which leaves a number that was
        // valid a moment ago and where this server no longer listens.
        stelvane::web::HttpServer gone;
        ASSERT_TRUE(gone.listen());
        deadPort = gone.port();
    }
    const QString dead = QStringLiteral("ws://127.0.0.1:%1/hub").arg(deadPort);
    try {
        stelvane::testing::waitFor(feedback::sendFeedback(report, dead, &signer));
        ADD_FAILURE() << "no failure";
    } catch (const feedback::FeedbackError &e) {
        // Status 0 means that no HTTP answer came at all, which tells this failure from a refusal
        // by the service.
        EXPECT_EQ(e.status(), 0);
        EXPECT_EQ(e.sentence(), QStringLiteral("Couldn't reach the server. Check your connection and try again."));
    }
    // Without a signer nothing goes out.
    const int before = int(service.got.size());
    EXPECT_THROW(stelvane::testing::waitFor(feedback::sendFeedbackLive(report, {nullptr, service.relay(), {}}, nullptr)),
                 feedback::FeedbackError);
    EXPECT_EQ(service.got.size(), before);
}

// Gives the picture as a file of the named format, held in memory. The buffer writes through a
// pointer to bytes and is declared after it, so the array outlives the buffer.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

// A picture that already fits is kept byte for byte, and an upper-case .JPG still gives
// image/jpeg. One over 2457600 bytes shrinks with its shape kept, within 0.01 of 1600 / 1300
// because the sides are whole pixels. Bytes that are no picture give no shot.
TEST(NoticeFeedback, ShotsAreMadeToFit) {
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray jpeg = encoded(small, "JPEG");
    auto kept = feedback::shotOf(QStringLiteral("Photo.JPG"), jpeg);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, jpeg);
    EXPECT_EQ(kept->mime, QStringLiteral("image/jpeg"));
    // A BMP is always made a PNG; a name without a dot gets ".png".
    for (const char *name : {"screen.bmp", "screen"}) {
        auto shot = feedback::shotOf(QString::fromLatin1(name), encoded(small, "BMP"));
        ASSERT_TRUE(shot) << name;
        EXPECT_EQ(shot->name, QStringLiteral("screen.png"));
        EXPECT_EQ(shot->mime, QStringLiteral("image/png"));
        EXPECT_EQ(QImage::fromData(shot->data).size(), QSize(40, 30));
    }
    // A large noisy PNG is scaled down until it fits.
    QImage noisy(1600, 1300, QImage::Format_RGB32);
    // A fixed start and step give the same noise on each run, and unsigned overflow wraps by the
    // rules of the language. Noise hardly compresses: 1600 * 1300 pixels at three bytes are
    // 6240000 bytes raw, so the PNG stays well over the limit, as the assertion below makes sure.
    quint32 seed = 7;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noisy.setPixel(x, y, seed);
        }
    const QByteArray big = encoded(noisy, "PNG");
    ASSERT_GT(big.size(), 2457600);
    auto fit = feedback::shotOf(QStringLiteral("big.png"), big);
    ASSERT_TRUE(fit);
    EXPECT_LE(fit->data.size(), 2457600);
    const QSize got = QImage::fromData(fit->data).size();
    EXPECT_LT(got.width(), 1600);
    EXPECT_NEAR(double(got.width()) / got.height(), 1600.0 / 1300.0, 0.01);
    EXPECT_FALSE(feedback::shotOf(QStringLiteral("junk.bmp"), QByteArray("not a picture")));
}

// The form's ways over a fake service and a signer of the test's.
feedback::FeedbackWays formWays(FakeFeedback &service, stelvane::crypto::NetSigner *signer) {
    feedback::FeedbackWays ways;
    ways.username = QStringLiteral(" @ada ");
    // The closure holds a reference to the service and a plain pointer to the signer, so both must
    // outlive the form that is given these ways.
    ways.send = [&service, signer](feedback::FeedbackReport report) {
        return feedback::sendFeedbackLive(std::move(report), {signer, service.relay(), QStringLiteral("wss://relay.invalid/hub")},
                                          nullptr);
    };
    return ways;
}

// Sends twice through one form: a success that shows the id, then a refusal that must leave the
// input as typed. settled counts finished sends, so waiting for 1 and then for 2 tells them apart.
// The name is turned off for the first send, so its body has no username.
TEST(NoticeFeedback, TheFormSendsOneSignedReportAndKeepsItsInputOnFailure) {
    FakeFeedback service;
    service.answer = R"({"ok":true,"id":"<b>fb-2</b>"})";
    stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
    brisomar::testing::Themed ui;
    auto *form = new feedback::FeedbackScreen(formWays(service, &signer));
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(form));
    ui.show();
    EXPECT_EQ(form->type(), feedback::FeedbackType::bug);
    ASSERT_TRUE(form->withName());
    form->setWithName(false);
    form->textField()->setPlainText(QStringLiteral("  <t>  "));
    form->send();
    form->send(); // a second press while sending goes nowhere
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return form->settled() == 1; }, 20000));
    ASSERT_EQ(service.got.size(), 1);
    const auto &req = service.got.first();
    EXPECT_EQ(req.path(), QStringLiteral("/feedback"));
    EXPECT_EQ(req.body, QByteArray(R"({"type":"bug","title":"","text":"<t>","platform":"windows","version":"0.13.62","shots":[]})"));
    const QByteArray canonical = "quorvel-feedback v1\nPOST\n/feedback\n" + req.header("x-quorvel-time") + "\n" +
                                 stelvane::crypto::NetCrypto::sha256(req.body).toHex();
    EXPECT_TRUE(stelvane::testing::opensslP256Verifies(QByteArray::fromBase64(req.header("x-quorvel-key")), canonical,
                               QByteArray::fromBase64(req.header("x-quorvel-sig"))));
    ASSERT_TRUE(toasts->current());
    // The service's id is shown as it came, never as markup.
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Thanks! Sent as <b>fb-2</b>"));
    for (QLabel *l : toasts->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();

    // With the username, a chosen kind and a title; a refusal keeps the input.
    service.status = 500;
    service.answer = R"({"ok":false,"error":"<i>full</i>"})";
    form->setWithName(true);
    form->setType(feedback::FeedbackType::praise);
    form->titleField()->lineEdit()->setText(QStringLiteral(" Nice "));
    form->send();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return form->settled() == 2; }, 20000));
    ASSERT_EQ(service.got.size(), 2);
    const auto j = stelvane::Json::parse(service.got[1].body.toStdString());
    EXPECT_EQ(j["type"], "praise");
    EXPECT_EQ(j["title"], "Nice");
    EXPECT_EQ(j["username"], "ada");
    EXPECT_EQ(toasts->current()->message, QStringLiteral("<i>full</i>"));
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // The fields keep their outer spaces although the text and title were sent without them:
    // trimming is done for the report, not in the form.
    EXPECT_EQ(form->textField()->toPlainText(), QStringLiteral("  <t>  "));
    EXPECT_EQ(form->titleField()->lineEdit()->text(), QStringLiteral(" Nice "));
}

// A service that takes the connection and then keeps still: before it says
// anything, after the head of its answer, or before a secure handshake.
struct StillFeedback {
    QTcpServer server;
    QList<QTcpSocket *> taken;
    QByteArray heard;
    bool head = false;
    bool headSent = false;
    StillFeedback() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            taken << s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                heard += s->readAll();
                // The blank line ends the request's head. heard gathers the pieces, since that
                // line may be split over two reads, and headSent lets the answer go out only once
                // however many reads follow.
                if (head && !headSent && heard.contains("\r\n\r\n")) {
                    headSent = true;
                    // Promises 100 bytes and sends only the first 6, so the reader gets a complete
                    // head and is left waiting for the rest of the body.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"ok\":");
                }
            });
        });
    }
    QString relay(const char *scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2/hub").arg(QString::fromLatin1(scheme)).arg(server.serverPort());
    }
};

// Each wait runs out at its own time, with its own words: a dial or secure
// handshake not done within 15 s is a network failure; the answer's head is
// waited for 60 s, then its body 30 s.
TEST(NoticeFeedback, TheFormSaysWhichWaitRanOutAndWhen) {
    struct Case {
        const char *scheme;
        bool head;
        qint64 waitMs;
        const char *words;
    };
    // wss to a server that never speaks TLS stops in the handshake; ws without a head stops after
    // the request; ws with a head stops in the middle of the body. The first counts as not
    // reached, the other two as not answered.
    const Case cases[] = {
        {"wss", false, 15000, "Couldn't reach the server. Check your connection and try again."},
        {"ws", false, 60000, "The server didn't answer. Try again in a moment."},
        {"ws", true, 30000, "The server didn't answer. Try again in a moment."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + (c.head ? " after the head" : ""));
        stelvane::FakeClock clock;
        StillFeedback service;
        service.head = c.head;
        stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
        feedback::FeedbackWays ways;
        const QString relay = service.relay(c.scheme);
        ways.send = [relay, &signer](feedback::FeedbackReport report) {
            return feedback::sendFeedbackLive(std::move(report), {&signer, relay, relay}, nullptr);
        };
        brisomar::testing::Themed ui;
        auto *form = new feedback::FeedbackScreen(ways);
        auto *toasts = ui.add(new brisomar::BrisomarToastProvider(form));
        ui.show();
        form->textField()->setPlainText(QStringLiteral("it froze"));
        form->send();
        // The request (or the secure hello) has reached the service, and
        // the head it sends has reached the form's side.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !service.heard.isEmpty() && service.head == service.headSent; }));
        // Lets events run for 200 ms of real time, so that what has arrived is taken in and the
        // wait for the next stage has begun before the clock is moved.
        ASSERT_TRUE(stelvane::testing::staysFalse([&] { return form->settled() > 0; }, 200));
        // Split at the last millisecond: after waitMs - 1, which is 14999 for the handshake, the
        // form must still be waiting, and 1 more must end it. This pins each limit exactly.
        clock.advance(c.waitMs - 1);
        EXPECT_TRUE(stelvane::testing::staysFalse([&] { return form->settled() > 0; }, 200)) << "gave up early";
        clock.advance(1);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return form->settled() == 1; })) << "still waiting";
        ASSERT_TRUE(toasts->current());
        EXPECT_EQ(toasts->current()->message, QString::fromUtf8(c.words)) << toasts->current()->message.toStdString();
        EXPECT_EQ(form->textField()->toPlainText(), QStringLiteral("it froze"));
    }
}

// The picker hands over what picks holds at that moment, so one set of ways serves all the cases.
// Five good pictures give 3 shots and the toast about the limit. With a bad one in second place,
// three of the four good ones still fill the form, and the toast is about the bad picture instead.
TEST(NoticeFeedback, PickedPicturesFillUpToThreeShots) {
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QByteArray png = encoded(small, "PNG");
    QList<std::pair<QByteArray, QString>> picks;
    feedback::FeedbackWays ways;
    ways.pick = [&picks]() -> QCoro::Task<QList<std::pair<QByteArray, QString>>> { co_return picks; };
    struct Case {
        QList<std::pair<QByteArray, QString>> picked;
        int shots;
        const char *toast;
    };
    const std::pair<QByteArray, QString> good{png, QStringLiteral("a.png")}, bad{QByteArray("no"), QStringLiteral("b.bmp")};
    const QList<Case> cases{
        {{good, good, good, good, good}, 3, "Up to 3 screenshots go with feedback."},
        {{good, bad, good, good, good}, 3, "Couldn't use that picture."},
        {{good}, 1, nullptr},
    };
    for (const Case &c : cases) {
        brisomar::testing::Themed ui;
        auto *form = new feedback::FeedbackScreen(ways);
        auto *toasts = ui.add(new brisomar::BrisomarToastProvider(form));
        ui.show();
        picks = c.picked;
        stelvane::testing::waitFor(form->addShot());
        EXPECT_EQ(form->shots().size(), c.shots);
        EXPECT_FALSE(form->adding());
        if (c.toast) {
            ASSERT_TRUE(toasts->current()) << c.toast;
            EXPECT_EQ(toasts->current()->message, QString::fromUtf8(c.toast));
        } else {
            EXPECT_FALSE(toasts->current());
        }
    }
}

// Opens the drawer twice over one service: first by the tab's link, closed with Escape, then by a
// direct call, closed by a successful send. Only the second round posts a report, hence the single
// request at the end.
TEST(NoticeFeedback, TheDrawerClosesOnEscapeAndAfterSending) {
    FakeFeedback service;
    stelvane::crypto::KeysSigner signer(stelvane::crypto::NetKeys::generate());
    brisomar::testing::Themed ui;
    auto *nav = ui.add(new stelvane::view::Navigator(new QWidget));
    ui.add(new brisomar::BrisomarToastProvider(new QWidget));
    ui.show();
    // The first time from the feedback tab's link, as a user opens it.
    AppState app;
    app.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
    feedback::FeedbackNudge nudge;
    auto *tab = new feedback::FeedbackTab(new QWidget, false, &nudge, &app, nullptr,
                                          feedback::FeedbackButton::opener(formWays(service, &signer)));
    auto *column = new QVBoxLayout(nav->current()->page());
    column->addWidget(tab);
    QApplication::processEvents();
    for (bool bySending : {false, true}) {
        bool closed = false;
        // closed is set only after the awaited drawer call has ended, so it shows that the whole
        // task is complete, not just that the page has left the navigator. The round with Escape
        // never runs this and waits for the depth instead.
        auto open = [&]() -> QCoro::Task<void> {
            co_await feedback::feedback_screen::showFeedbackDrawer(nav, formWays(service, &signer));
            closed = true;
        };
        std::optional<QCoro::Task<void>> opening;
        if (bySending) {
            opening.emplace(open());
        } else {
            ASSERT_TRUE(tab->showing());
            static_cast<QAbstractButton *>(tab->openLink())->click();
            EXPECT_FALSE(nudge.due());
        }
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 2; }));
        // The drawer on top now; an earlier one may still wait to be deleted.
        QWidget *top = nav->current()->page();
        auto *form = top->findChild<feedback::FeedbackScreen *>();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->inDrawer());
        if (bySending) {
            form->textField()->setPlainText(QStringLiteral("hello"));
            form->send();
        } else {
            // The drawer may be the route's page itself or lie somewhere within it, so both are
            // tried. The key is sent straight to it, which needs no keyboard focus.
            QWidget *drawer = top->objectName() == u"feedback-drawer" ? top : top->findChild<QWidget *>(QStringLiteral("feedback-drawer"));
            ASSERT_TRUE(drawer);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(drawer, &esc);
        }
        if (bySending)
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return closed; }, 20000));
        else
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 1; }, 20000));
        EXPECT_EQ(nav->depth(), 1);
    }
    EXPECT_EQ(service.got.size(), 1);
}

// The count is read from the store as text, so a test can set it: "5" is due and "many", which is
// no number, is not. The first four messages are silent, and changed is heard once, at the fifth.
// After done() the nudge stays quiet although the stored count is still 5.
TEST(NoticeFeedback, NudgeIsDueFromTheFifthMessageUntilDone) {
    AppState app;
    feedback::FeedbackNudge nudge;
    EXPECT_FALSE(nudge.due()); // no store yet
    nudge.setStore(&app);
    int heard = 0;
    QObject::connect(&nudge, &feedback::FeedbackNudge::changed, [&] { ++heard; });
    for (int i = 0; i < 4; ++i)
        nudge.sent();
    EXPECT_FALSE(nudge.due());
    EXPECT_EQ(heard, 0);
    nudge.sent();
    EXPECT_TRUE(nudge.due());
    EXPECT_EQ(heard, 1);
    app.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("many"));
    EXPECT_FALSE(nudge.due());
    app.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
    EXPECT_TRUE(nudge.due());
    nudge.done();
    EXPECT_FALSE(nudge.due());
    EXPECT_EQ(app.choice(QStringLiteral("feedback_nudge_done"), {}), QStringLiteral("on"));
}

// Both tabs share one nudge, one store and one notice. A ready update hides only the wide tab, and
// a default UpdateState gives it back. Following the link from the wide tab finishes the nudge for
// both, so both go.
TEST(NoticeFeedback, TabYieldsToTheUpdateTabWhenWide) {
    brisomar::testing::Themed themed;
    AppState app;
    app.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
    FakeUpdates source;
    UpdateNotice notice(&source);
    notice.listen();
    feedback::FeedbackNudge nudge;
    int opened = 0;
    auto *wide = themed.add(new feedback::FeedbackTab(new QWidget, true, &nudge, &app, &notice, [&](QWidget *) { ++opened; }));
    auto *narrow = themed.add(new feedback::FeedbackTab(new QWidget, false, &nudge, &app, &notice, {}));
    themed.show();
    EXPECT_TRUE(wide->showing());
    Q_EMIT source.updates(stateOf("ready"));
    EXPECT_FALSE(wide->showing());
    EXPECT_TRUE(narrow->showing());
    Q_EMIT source.updates(UpdateState{});
    EXPECT_TRUE(wide->showing());
    static_cast<QAbstractButton *>(wide->openLink())->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(wide->showing());
    EXPECT_FALSE(narrow->showing());
}

// The tab reads a dark look from the paper's luminance: a mid grey is
// light by its lightness but dark by its luminance.
TEST(NoticeFeedback, TheTabTakesItsAccentFromThePapersLuminance) {
    struct Case {
        const char *paper;
        QColor accent;
    };
    const QColor darkLook(0xC4, 0xB5, 0xFD), lightLook(0x6D, 0x4A, 0xE0);
    // For #808080 each channel is 128 / 255, about 0.50, but with the sRGB curve undone the
    // luminance is only about 0.22, which counts as dark. #a0a0a0 comes to about 0.35 and counts
    // as light, so the turning point lies between these two.
    for (const Case &c : {Case{"#808080", darkLook}, Case{"#1e1e1e", darkLook}, Case{"#ffffff", lightLook},
                          Case{"#a0a0a0", lightLook}}) {
        SCOPED_TRACE(c.paper);
        brisomar::testing::Themed themed;
        const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
        // The paper rule stands last, after the shipped sheets, so that it overrides their value.
        // The assertion on app-paper further down makes sure that it did.
        themed.theme_->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
            {shipped.tokens, shipped.ink, shipped.app,
             QStringLiteral(":root { --app-paper: %1; }").arg(QLatin1String(c.paper))})));
        AppState app;
        app.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        feedback::FeedbackNudge nudge;
        auto *tab = themed.add(new feedback::FeedbackTab(new QWidget, false, &nudge, &app, nullptr, {}));
        themed.show();
        ASSERT_EQ(themed.tokens()->color(QStringLiteral("app-paper")).name(), QLatin1String(c.paper));
        auto *mark = tab->findChild<QWidget *>(QStringLiteral("feedback-tab-mark"));
        ASSERT_TRUE(mark);
        // The icon's strokes are drawn in the accent: count the pixels near each.
        const QImage drawn = mark->grab().toImage();
        // Adds up the differences of the three channels. The two accents are 87 + 107 + 29 = 223
        // apart, so a pixel less than 48 from one cannot be less than 48 from the other.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 48;
        };
        int asked = 0, other = 0;
        const QColor otherAccent = c.accent == darkLook ? lightLook : darkLook;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor px = drawn.pixelColor(x, y);
                if (px.alpha() < 200)
                    continue;
                asked += near(px, c.accent);
                other += near(px, otherAccent);
            }
        EXPECT_GT(asked, 0);
        EXPECT_EQ(other, 0);
    }
}

// ---- Note icons ----

TEST(NoticeWhatsNew, NoteIconsAndTitles) {
    struct Case {
        QString note;
        const char *icon;
        int title;
    };
    // The two sides of the longest title: 39 letters and the colon make a title of 40, while with
    // 40 letters before the colon there is no title and the length is 0. The icon is the same for
    // both.
    const QString at39 = QString(39, u'q') + QStringLiteral(": voice");
    const QString at40 = QString(40, u'q') + QStringLiteral(": voice");
    // The title's length includes its colon, so "Custom CSS:" is 11. A colon at the very start
    // makes no title. sparkles is what a note gets when no row fits it, as with the empty note.
    const Case cases[] = {
        {QStringLiteral("Custom CSS: style the app your way."), "palette", 11},
        {QStringLiteral("Something odd: the voice is clearer."), "headphones", 14},
        {QStringLiteral("Calls sound better now, without a title"), "headphones", 0},
        {QStringLiteral(": leading colon with a wallet"), "wallet", 0},
        {at39, "headphones", 40},
        {at40, "headphones", 0},
        {QStringLiteral("TL;DR: shorter."), "sparkles", 6},
        {QStringLiteral("Nothing to see."), "sparkles", 0},
        {QStringLiteral("Friend requests: they land now."), "contact-round", 16},
        {QString(), "sparkles", 0},
        // The icon's head needs only a colon; the bold title a colon and a space.
        {QStringLiteral("Poll:results in a chat"), "chart-column", 0},
        {QStringLiteral("Host a relay: from the console."), "hard-drive", 13},
        {QStringLiteral("Thread cards: cards in threads."), "message-square-dashed", 13},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(updates::noteIconName(c.note), QString::fromLatin1(c.icon)) << c.note.toStdString();
        EXPECT_EQ(updates::noteTitleLength(c.note), c.title) << c.note.toStdString();
    }
    // Every note of the built-in history finds a row, and its badge draws
    // that row's icon, not the fallback.
    for (const auto &release : updates::changelog())
        for (const QString &note : release.notes) {
            EXPECT_NE(updates::noteIconName(note), QStringLiteral("sparkles")) << note.toStdString();
            EXPECT_EQ(updates::noteIcon(note).nameText(), updates::noteIconName(note)) << note.toStdString();
        }
    // Rows whose icons the drawn set once lacked; the product's own mark among them.
    for (const char *note : {"Keyboard shortcuts: x", "Poll:results", "Relay map you can move: x",
                             "Home scrolls with the rail: x", "Mention: x", "Developer mode: x", "Blend: x"}) {
        const QString text = QString::fromLatin1(note);
        EXPECT_NE(updates::noteIconName(text), QStringLiteral("sparkles")) << note;
        EXPECT_EQ(updates::noteIcon(text).nameText(), updates::noteIconName(text)) << note;
    }
    EXPECT_EQ(updates::noteIcon(QStringLiteral("Custom CSS: x")).nameText(), QStringLiteral("palette"));
    EXPECT_EQ(updates::noteIcon(QStringLiteral("Reactions: x")).nameText(), QStringLiteral("smile"));
}

// The drawer's face is the product's mark at 40, drawn like any icon of the set.
TEST(NoticeWhatsNew, TheDrawersFaceIsTheMark) {
    brisomar::testing::Themed themed;
    auto *drawer = themed.add(updates::whatsNewDrawer({updates::changelog().first()}));
    auto *mark = themed.add(new brisomar::AppIcon(stelvane::icons::lucide::stelvaneMark, 40));
    themed.show();
    // The face is told from the drawer's other icons by its size hint of 40 by 40; if several had
    // that size, the last one found would be taken.
    brisomar::AppIcon *face = nullptr;
    for (auto *icon : drawer->findChildren<brisomar::AppIcon *>())
        if (icon->sizeHint() == QSize(40, 40))
            face = icon;
    ASSERT_TRUE(face);
    // The same shape, whatever ink the drawer gives it: the pixels that
    // differ from the ground.
    const auto shape = [](const QImage &image) {
        QList<bool> out;
        // The top left pixel is taken as the ground, which works only while the mark leaves that
        // corner free.
        const QRgb ground = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out << (qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != ground);
        return out;
    };
    const QList<bool> drawn = shape(face->grab().toImage());
    // Without this, two blank pictures would be equal and the comparison below would prove
    // nothing.
    EXPECT_TRUE(drawn.contains(true));
    EXPECT_EQ(drawn, shape(mark->grab().toImage()));
}

// ---- Usage ----

TEST(NoticeUsage, SheetsByLayerAndScreens) {
    // Each layer reports for itself, and the counter works out what is on top: the pane's sheet
    // covers the list's, and when it closes the list's is the current one again.
    QuietAnalytics a;
    // Copies the queue's records and then flushes it, so each call gives only what was added since
    // the one before.
    auto events = [&] {
        QStringList out;
        for (const QByteArray &r : a.queue())
            out << QString::fromUtf8(r);
        a.flush();
        return out;
    };
    a.sheetShows(UsageLayer::list, QStringLiteral("list-sheet"));
    a.sheetShows(UsageLayer::pane, QStringLiteral("pane-sheet"));
    EXPECT_EQ(a.sheet(), QStringLiteral("pane-sheet"));
    QStringList got = events();
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[1].contains(R"("sheet":"pane-sheet")"));
    // Closing the pane's sheet brings the list's back, counted again.
    a.sheetShows(UsageLayer::pane, std::nullopt);
    got = events();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains(R"("event":"sheet_opened")") && got[0].contains("list-sheet"));
    a.sheetShows(UsageLayer::list, QString());
    EXPECT_TRUE(events().isEmpty()); // closing records nothing
    // Screens: a layer's page before its floor, app before pane.
    a.floorShows(UsageLayer::pane, QStringLiteral("chat"));
    a.layerShows(UsageLayer::pane, QStringLiteral("chat/info"));
    EXPECT_EQ(a.screen(), QStringLiteral("chat/info"));
    a.layerShows(UsageLayer::pane, std::nullopt);
    EXPECT_EQ(a.screen(), QStringLiteral("chat"));
    // A floor is left by name. other is not the floor on show, so nothing changes, and only
    // leaving chat clears the screen. A late word from a floor already replaced thus cannot clear
    // its successor.
    a.floorLeft(UsageLayer::pane, QStringLiteral("other"));
    EXPECT_EQ(a.screen(), QStringLiteral("chat"));
    a.floorLeft(UsageLayer::pane, QStringLiteral("chat"));
    EXPECT_EQ(a.screen(), std::nullopt);
    a.capture(QStringLiteral("x"), Json::object());
    EXPECT_EQ(a.queue().size(), 4); // three screens and x
    a.flush();
    EXPECT_TRUE(a.queue().isEmpty());
}

// Names its route through usagePage(), which goes before any class name. Q_OBJECT matters in these
// two panels: without it metaObject() would report the base class's name, and it is also why the
// file includes its own moc output at the end.
class NamedPanel : public QWidget, public UsagePage {
    Q_OBJECT
public:
    QString usagePage() const override { return QStringLiteral("circle/settings/overview"); }
};
class PlainPanel : public QWidget {
    Q_OBJECT
};

TEST(NoticeUsage, RoutesAreNamedFromWhatTheyHold) {
    // A declared name deep inside wins over an earlier class name.
    QWidget page;
    auto *plain = new PlainPanel;
    plain->setParent(&page);
    // Five plain widgets, one inside the other, put the named panel far below PlainPanel. The
    // search must neither settle for the first class name it meets nor give up at a small depth.
    QWidget *deep = plain;
    for (int i = 0; i < 5; ++i) {
        auto *w = new QWidget(deep);
        deep = w;
    }
    (new NamedPanel)->setParent(deep);
    EXPECT_EQ(usage::screenOfPage(&page), QStringLiteral("circle/settings/overview"));
    // Only plumbing: the page's own name, else nothing.
    QWidget bare;
    new QWidget(&bare);
    bare.setObjectName(QStringLiteral("settings-route"));
    EXPECT_EQ(usage::screenOfPage(&bare), QStringLiteral("settings-route"));
    QWidget onlyPlain;
    new PlainPanel;
    (new PlainPanel)->setParent(&onlyPlain);
    EXPECT_EQ(usage::screenOfPage(&onlyPlain), QStringLiteral("PlainPanel"));
    EXPECT_TRUE(usage::isPlumbing(QStringLiteral("BrisomarButton")));
    EXPECT_TRUE(usage::isPlumbing(QStringLiteral("QScrollArea")));
    EXPECT_TRUE(usage::isPlumbing(QStringLiteral("IconTap")));
    EXPECT_FALSE(usage::isPlumbing(QStringLiteral("ThreadScreen")));
}

// Both routes are named by their usagePage property, and the transition decides what they are: the
// instant push is a screen, the sheet push a sheet, which leaves the screen at contacts. Closing
// the sheet records nothing, so the queue keeps its length.
TEST(NoticeUsage, AWatchReportsDialogsAsSheetsOverThePage) {
    brisomar::testing::Themed themed;
    QuietAnalytics a;
    auto *nav = themed.add(new stelvane::view::Navigator(new QWidget));
    AnalyticsWatch watch(nav, UsageLayer::app, &a);
    themed.show();
    auto *page = new QWidget;
    page->setProperty("usagePage", QStringLiteral("contacts"));
    nav->push(page, stelvane::view::Transition::instant());
    auto *dialog = new QWidget;
    dialog->setProperty("usagePage", QStringLiteral("add-contact"));
    nav->push(dialog, stelvane::view::Transition::sheet(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(a.sheet(), QStringLiteral("add-contact"));
    EXPECT_EQ(a.screen(), QStringLiteral("contacts"));
    const qsizetype before = a.queue().size();
    nav->pop();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(a.sheet(), std::nullopt);
    EXPECT_EQ(a.queue().size(), before);
}

// The time is fixed at 09:05:01, so the log can be compared as a whole text. A spike is both a
// line and a count, and only a count of 1 takes the singular. clear() drops the lines, the sample
// and the count but keeps the title.
TEST(NoticeUsage, PerformanceLogText) {
    AppUsage u;
    u.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)); };
    EXPECT_EQ(u.text(), QStringLiteral("Stelvane: performance log\n"));
    u.setTitle(QStringLiteral("Stelvane 0.13.62 on windows"));
    u.start();
    u.spike(QStringLiteral("A frame took 120 ms (building 20, painting 100)."));
    EXPECT_EQ(u.text(), QStringLiteral("Stelvane 0.13.62 on windows: performance log\nBegan 2026-03-07 09:05:01; 1 spike.\n\n"
                                       "09:05:01  Started. This device does not say how much of the processor the app "
                                       "uses: frames, memory and stalls only.\n"
                                       "09:05:01  Spike: A frame took 120 ms (building 20, painting 100)."));
    u.spike(QStringLiteral("again"));
    EXPECT_TRUE(u.text().contains(QStringLiteral("; 2 spikes.")));
    for (int i = 0; i < 600; ++i)
        u.log(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(u.lines().size(), 500);
    EXPECT_TRUE(u.lines().last().endsWith(QStringLiteral("line 599")));
    u.addSample({});
    EXPECT_TRUE(u.last());
    u.clear();
    EXPECT_FALSE(u.last());
    EXPECT_EQ(u.spikes(), 0);
    EXPECT_EQ(u.text(), QStringLiteral("Stelvane 0.13.62 on windows: performance log\nBegan 2026-03-07 09:05:01; 0 spikes.\n"));
}

// Two clocks are at work: now stamps the lines and stands still, while steadyMs measures spans and
// is moved by hand. sampleAt takes the time a sample ran and the time it was due, and the
// difference is how late it was.
TEST(NoticeUsage, SamplesFramesStallsAndTheMinuteSummary) {
    AppUsage u;
    u.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1)); };
    qint64 clock = 0;
    u.steadyMs = [&] { return clock; };
    u.memory = [] { return std::optional<qint64>(120 * 1048576LL); };
    u.start();
    // Cuts off the stamp: 09:05:01 has 8 characters and two spaces follow, so the text starts at
    // index 10.
    auto lastLine = [&] { return u.lines().last().mid(10); };
    // A frame of 100 ms or more is a spike, at most one a second.
    u.frame(20, 100);
    EXPECT_EQ(lastLine(), QStringLiteral("Spike: A frame took 120 ms (building 20, painting 100)."));
    // 99 + 50 = 149 ms is long enough for a spike, but it comes only 500 ms after the first one,
    // within the same second, so the count stays at 1.
    clock = 500;
    u.frame(99, 50);
    EXPECT_EQ(u.spikes(), 1);
    u.frame(10, 23.4); // 33 ms: not slow
    clock = 2000;
    u.sampleAt(2000, 2000);
    ASSERT_TRUE(u.last());
    EXPECT_EQ(u.last()->frames, 3);
    EXPECT_EQ(u.last()->memory, 120 * 1048576LL);
    EXPECT_FALSE(u.last()->cpu);
    // Late samples: held up in view, asleep after 30 s.
    const struct {
        qint64 late;
        bool inView;
        const char *line;
    } cases[] = {
        {299, true, nullptr},
        {300, true, "Spike: The app was held up for 300 ms: nothing else on its thread ran in that time."},
        {5000, false, nullptr},
        {30000, true, "Nothing was read for 30 s: the device slept, or the app was set aside."},
    };
    for (const auto &c : cases) {
        u.setInView(c.inView);
        const QStringList before = u.lines();
        u.sampleAt(2000 + c.late, 2000);
        if (c.line)
            EXPECT_EQ(lastLine(), QString::fromUtf8(c.line)) << c.late;
        else
            EXPECT_TRUE(u.lines() == before) << c.late;
    }
    EXPECT_EQ(u.spikes(), 2);
    // A minute after the start: the span's summary, partly away.
    u.setInView(true);
    u.frame(30, 10);
    u.sampleAt(65000, 65000);
    // The frames since the start took 120, 149, 33.4 and 40 ms: four in all, three of them slow,
    // the second included although it added no spike. 65000 ms is 1 min 5 s, and the one case out
    // of view makes the span partly put away.
    EXPECT_EQ(lastLine(), QStringLiteral("Partly put away, 1 min 5 s: memory 120 MB; 4 frames (3 slow)."));
    u.stop();
    EXPECT_EQ(lastLine(), QStringLiteral("Stopped."));
}

// ---- Pairing ----

TEST(NoticePairing, QrViewDecodesWithZbar) {
    // The codes are read back by an outside program, so drawing and reading share no code. Where
    // it is not installed the test fails and is not skipped.
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    ASSERT_FALSE(zbar.isEmpty()) << "zbar-tools is missing";
    QTemporaryDir dir;
    const QStringList texts = {QStringLiteral("stelvane-pair:7Q2M-KD4F-90XZ"),
                               QStringLiteral("wss://relay.example.org/hub?pair=") + QString(180, u'k')};
    for (const QString &text : texts) {
        pairing::QrView view(QStringLiteral("Pairing code"), text, 240, 16);
        // 480 by 480 pixels at a device ratio of 2 are still 240 by 240 to the view, so the code
        // is drawn in finer detail at its normal size, on a white ground.
        QImage shot(QSize(240, 240) * 2, QImage::Format_ARGB32);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::white);
        view.render(&shot);
        const QString path = dir.filePath(QStringLiteral("qr.png"));
        ASSERT_TRUE(shot.save(path));
        QProcess p;
        // --raw leaves out the code type that zbarimg puts before the data, and trimmed() drops
        // the line end, so the output can be compared with the text itself.
        p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), text);
    }
    auto m = pairing::qrModules(QStringLiteral("hi"));
    ASSERT_TRUE(m);
    // QR version 1 has 21 modules a side and each further version adds 4, so a larger symbol would
    // show up here as 25 or more.
    EXPECT_EQ(m->side, 21); // the smallest version holds it
}

TEST(NoticePairing, LeavingTellsThePhoneByPhase) {
    using pairing::PairingLeave;
    // A pairing still under way is cancelled on leaving, and one that has ended, well or not, is
    // marked as shown. With no pairing, or an empty phase, the phone is told nothing.
    const std::pair<const char *, PairingLeave> cases[] = {
        {"waiting", PairingLeave::cancel}, {"code", PairingLeave::cancel}, {"done", PairingLeave::shown},
        {"failed", PairingLeave::shown},   {"none", PairingLeave::nothing}, {"", PairingLeave::nothing},
    };
    for (const auto &[phase, leave] : cases)
        EXPECT_EQ(pairing::pairingLeave(QString::fromLatin1(phase)), leave) << phase;
}

// Without a relay address only local can be picked. With one, both is open again, and the note
// names the relay by its host, with the port if the address has one and without it otherwise.
TEST(NoticePairing, ConnectionChoiceWithAndWithoutARelay) {
    brisomar::testing::Themed themed;
    QString picked;
    auto *none = themed.add(new pairing::ConnectionChoice(QStringLiteral("both"), [&](QString id) { picked = id; }, {}));
    auto *some = themed.add(new pairing::ConnectionChoice(QStringLiteral("relay"), {}, QStringLiteral("wss://relay.example.org:7787/hub")));
    themed.show();
    EXPECT_FALSE(none->enabled(QStringLiteral("both")));
    EXPECT_FALSE(none->enabled(QStringLiteral("relay")));
    EXPECT_TRUE(none->enabled(QStringLiteral("local")));
    EXPECT_TRUE(none->chosen(QStringLiteral("both"))); // kept from earlier, shown though disabled
    static_cast<QAbstractButton *>(none->row(QStringLiteral("local")))->click();
    EXPECT_EQ(picked, QStringLiteral("local"));
    EXPECT_EQ(none->row(QStringLiteral("local"))->accessibleName(), QStringLiteral("Use local network only"));
    EXPECT_TRUE(some->enabled(QStringLiteral("both")));
    EXPECT_EQ(pairing::connectionNote({}), QStringLiteral("No relay address is set, so only the local network can be used."));
    EXPECT_EQ(pairing::connectionNote(QStringLiteral("wss://relay.example.org:7787/hub")),
              QStringLiteral("The relay is relay.example.org:7787. It passes sealed data between the two while both "
                             "are connected, and keeps none of it."));
    EXPECT_EQ(pairing::relayHost(QStringLiteral("wss://relay.example.org/hub")), QStringLiteral("relay.example.org"));
}

// A phone link that plays the pairing as the test tells it.
class FakePairing : public pairing::PairingLink {
public:
    // Serves as the phone's memory: the calls below change it and hand out copies. A test can also
    // set it before the screen first asks, to start in the middle of a pairing.
    PairingState state;
    // Holds the calls that ask something of the phone, in order. A plain read through pairing() is
    // not noted, so an empty list means that nothing was asked.
    QStringList calls;
    // Copies: a member handed to co_return would be moved out.
    QCoro::Task<PairingState> pairing() override {
        PairingState now = state;
        co_return now;
    }
    QCoro::Task<PairingState> beginPairing(QString code) override {
        calls << QStringLiteral("begin ") + code;
        state.phase = QStringLiteral("code");
        state.code = QStringLiteral("4417");
        state.name = QStringLiteral("<b>Desk</b>");
        state.relay = QStringLiteral("wss://relay.example.org/hub");
        PairingState now = state;
        co_return now;
    }
    QCoro::Task<PairingState> setPairingMode(QString mode) override {
        calls << QStringLiteral("mode ") + mode;
        state.mode = mode;
        PairingState now = state;
        co_return now;
    }
    QCoro::Task<void> confirmPairing() override {
        calls << QStringLiteral("confirm");
        state.phase = QStringLiteral("done");
        co_return;
    }
    QCoro::Task<void> cancelPairing() override {
        calls << QStringLiteral("cancel");
        co_return;
    }
    QCoro::Task<void> pairingShown() override {
        calls << QStringLiteral("shown");
        co_return;
    }
};

// Each step moves the fake on: begin sets the code phase, the choice changes the mode and confirm
// sets done. The screen is waited for after each, since the answers come through tasks. The first
// wait, on heard(), makes sure that the starting state has come in.
TEST(NoticePairing, PairingAComputerFromTheCodeToTheResult) {
    brisomar::testing::Themed themed;
    FakePairing link;
    auto *screen = themed.add(new pairing::PairComputerScreen(&link));
    themed.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->heard() > 0; }));
    EXPECT_EQ(screen->state().phase, QStringLiteral("none"));
    screen->begin(); // no code typed: nothing goes
    EXPECT_TRUE(link.calls.isEmpty());
    screen->codeField()->lineEdit()->setText(QStringLiteral(" 123456 "));
    screen->begin();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->state().phase == QStringLiteral("code"); }));
    EXPECT_EQ(link.calls, QStringList{QStringLiteral("begin 123456")});
    auto *choice = screen->findChild<pairing::ConnectionChoice *>();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->chosen(QStringLiteral("both")));
    static_cast<QAbstractButton *>(choice->row(QStringLiteral("local")))->click();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->state().mode == QStringLiteral("local"); }));
    // Looked up again instead of using choice, because the screen may have rebuilt its rows for
    // the new mode and the old pointer would then dangle.
    EXPECT_TRUE(screen->findChild<pairing::ConnectionChoice *>()->chosen(QStringLiteral("local")));
    EXPECT_EQ(link.calls.last(), QStringLiteral("mode local"));
    screen->confirm();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->state().phase == QStringLiteral("done"); }));
    // The computer's name is its own text, not markup.
    bool named = false;
    for (QLabel *l : screen->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Paired with <b>Desk</b>")) {
            named = true;
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(named);
}

// A new device's sign-in code typed where a computer's pairing code goes
// is told apart: nothing is asked of the phone, and the user is told where
// it belongs.
TEST(NoticePairing, ASignInCodeForANewDeviceIsNoPairingCode) {
    brisomar::testing::Themed themed;
    FakePairing link;
    auto *screen = new pairing::PairComputerScreen(&link);
    auto *toasts = themed.add(new brisomar::BrisomarToastProvider(screen));
    themed.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->heard() > 0; }));
    link.calls.clear();
    // A well-formed code with a fresh public key, 32 random bytes and a relay address. It is typed
    // after a space, so it must be recognised with space around it.
    const HandoverCode code{stelvane::crypto::NetKeys::generate().publicKey(),
                            stelvane::crypto::NetCrypto::randomBytes(32), QStringLiteral("ws://127.0.0.1:1/hub")};
    QTest::keyClicks(screen->codeField()->lineEdit(), QStringLiteral(" ") + code.text());
    QTest::keyClick(screen->codeField()->lineEdit(), Qt::Key_Return);
    // Nothing is waited for: the toast must be up as soon as the key press returns, which leaves
    // no room for first asking the phone.
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message.toStdString(),
              "That code signs in a new device, not a computer. Paste it under Sign in a new device in your profile.");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    EXPECT_TRUE(link.calls.isEmpty()) << link.calls.join(u'|').toStdString();
    EXPECT_EQ(screen->state().phase, QStringLiteral("none"));
}

// Runs the rule for leaving through the screen itself. Deleting the screen is all it takes, and
// the phone must then have heard exactly one call, or none if there was no pairing.
TEST(NoticePairing, LeavingTheScreenTellsThePhone) {
    const std::pair<const char *, const char *> cases[] = {
        {"code", "cancel"}, {"waiting", "cancel"}, {"done", "shown"}, {"failed", "shown"}, {"none", nullptr}};
    for (const auto &[phase, told] : cases) {
        brisomar::testing::Themed themed;
        FakePairing link;
        link.state.phase = QString::fromLatin1(phase);
        auto *screen = new pairing::PairComputerScreen(&link);
        // The screen must have heard the phase before it is deleted, as what it tells the phone
        // depends on it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->heard() > 0; })) << phase;
        delete screen;
        // Checked straight after the delete, with no events run in between, so the call has to be
        // made during destruction. The fake's coroutines note the call as soon as they are
        // started.
        EXPECT_EQ(link.calls, told ? QStringList{QString::fromLatin1(told)} : QStringList{}) << phase;
    }
}

} // namespace
} // namespace quorvel

#include "notices_test.moc"
