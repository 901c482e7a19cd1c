// The Telegram and Signal sign-in screens over their connections: the
// callout of a build without Telegram, each step's form and what it sends,
// refusals, closing when ready, Escape, and Signal's code.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/telegram/telegram.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using stelvane::Json;

// Puts a navigator inside a toast provider in a shown window, with a blank widget as the first
// page. Depth 1 therefore means that a pushed sign-in screen has closed. The toasts sit around the
// navigator, so a message can still be read after the screen that raised it has gone.
struct SignInRig {
    brisomar::testing::Themed ui;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    QWidget *first = new QWidget;

    SignInRig() {
        nav = new stelvane::view::Navigator(first);
        toasts = new brisomar::BrisomarToastProvider(nav);
        ui.add(toasts);
        ui.window.resize(480, 800);
        ui.show();
    }
    // Settles before it returns, so a test can look for the screen's widgets at once. The screen
    // comes back as its own type, which saves the caller a cast.
    template <typename W> W *push(W *screen) {
        nav->push(screen);
        settle();
        return screen;
    }
    // Runs the event loop for thirty short waits, about 150 ms in all, so that chains of queued
    // work get several turns. Deferred deletes are sent by hand in each round, because widgets
    // given to deleteLater() would otherwise still turn up in findChild().
    void settle() {
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // With no toast up this gives an empty string, so a test that expects a message fails on the
    // comparison instead of reading through null.
    QString toast() const { return toasts->current() ? toasts->current()->message : QString(); }
};

// A missing text, a hidden one and an empty one all give an empty string, so an empty result can't
// tell them apart. Line breaks become blanks so that the expected sentences can be written on one
// line.
QString wordsOf(QWidget *screen, const QString &key) {
    auto *w = screen->findChild<InboxText *>(key);
    return w && w->isVisible() ? w->label()->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString();
}

// Wraps a state in the update that announces it. With "authorizationStateWaitPassword" and
// {"password_hint": "pet"}, the authorization_state holds both the hint and that "@type". The type
// is written last, so it wins over an "@type" in the extra fields.
Json authState(const char *type, Json more = Json::object()) {
    Json state = std::move(more);
    state["@type"] = type;
    return Json{{"@type", "updateAuthorizationState"}, {"authorization_state", state}};
}

// Nothing is attached to this Telegram, and that alone leaves it unavailable.
TEST(TelegramSignIn, WithoutTelegramOnlyTheCalloutAndTheFootnoteShow) {
    SignInRig rig;
    Telegram telegram;
    auto *screen = rig.push(new TelegramSignInScreen(telegram, nullptr));
    EXPECT_EQ(telegram.state(), InboxState::unavailable);
    auto *callout = screen->findChild<QWidget *>(QStringLiteral("telegram-callout"));
    ASSERT_TRUE(callout && callout->isVisible());
    bool said = false;
    for (auto *l : callout->findChildren<QLabel *>())
        said = said || l->text() == QStringLiteral("Telegram isn't in this build of the app.");
    EXPECT_TRUE(said);
    EXPECT_TRUE(wordsOf(screen, QStringLiteral("telegram-footnote")).startsWith(QStringLiteral("Stelvane signs in as")));
    // The field exists but is hidden, while the action row isn't made at all, so the two are
    // checked in different ways.
    EXPECT_FALSE(screen->field()->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("telegram-go")));
    // Escape is the way back.
    QTest::keyClick(screen, Qt::Key_Escape);
    rig.settle();
    EXPECT_EQ(rig.nav->depth(), 1);
}

// The test plays Telegram's side: requests land in sent, and heard() feeds back answers and state
// updates. Each answer repeats the "@extra" of its request, which ties the two together. The steps
// share one screen and one field, so their order matters and the indexes into sent count on it.
TEST(TelegramSignIn, EachStepSendsItsAnswerAndReadyCloses) {
    SignInRig rig;
    Telegram telegram;
    QList<Json> sent;
    telegram.attach([&](const Json &r) { sent << r; });
    auto *screen = rig.push(new TelegramSignInScreen(telegram, nullptr));
    telegram.heard(authState("authorizationStateWaitPhoneNumber"));
    rig.settle();
    EXPECT_EQ(screen->field()->lineEdit()->placeholderText(), QStringLiteral("+1 555 010 0199"));
    EXPECT_TRUE(wordsOf(screen, QStringLiteral("telegram-step-text")).startsWith(QStringLiteral("The number of your Telegram")));
    auto *go = screen->findChild<kit::SettingRow *>(QStringLiteral("telegram-go"));
    ASSERT_TRUE(go);

    // Blanks only: nothing goes.
    QLineEdit *field = screen->field()->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    field->clear();
    QTest::keyClicks(field, QStringLiteral(" +15550100 "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["@type"], "setAuthenticationPhoneNumber");
    // The blanks typed on both sides are gone: " +15550100 " is sent as "+15550100".
    EXPECT_EQ(sent[0]["phone_number"], "+15550100");
    // While it goes, the action waits and a second press sends nothing.
    rig.settle();
    EXPECT_TRUE(screen->busy());
    bool oneMoment = false;
    // The row is looked up again instead of using go, since the screen may have replaced its rows
    // when it became busy.
    for (auto *l : screen->findChild<kit::SettingRow *>(QStringLiteral("telegram-go"))->findChildren<QLabel *>())
        oneMoment = oneMoment || l->text() == QStringLiteral("One moment…");
    EXPECT_TRUE(oneMoment);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1);
    // This answer ends the waiting, though the step itself has not changed yet. The next step
    // comes only with the state update further down.
    telegram.heard(Json{{"@type", "ok"}, {"@extra", sent[0]["@extra"]}});
    // The answer may be taken up in a later turn of the event loop, so the end of the wait is
    // pumped for instead of checked at once.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->busy(); }));

    // A new step clears the field; the code goes trimmed.
    telegram.heard(authState("authorizationStateWaitCode", Json{{"code_info", {{"phone_number", "+1 555 0100"}}}}));
    rig.settle();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(wordsOf(screen, QStringLiteral("telegram-step-text")), QStringLiteral("Telegram sent a code to +1 555 0100."));
    QTest::keyClicks(field, QStringLiteral(" 12345 "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]["code"], "12345");
    telegram.heard(Json{{"@type", "ok"}, {"@extra", sent[1]["@extra"]}});

    // The password goes as typed; a refusal shows in the connection's words.
    telegram.heard(authState("authorizationStateWaitPassword", Json{{"password_hint", "pet"}}));
    rig.settle();
    EXPECT_EQ(wordsOf(screen, QStringLiteral("telegram-step-text")),
              QStringLiteral("This account has a two-step password (hint: pet)."));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, QStringLiteral(" pw "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 3);
    // Blanks can be part of a password, so unlike the number and the code it must not be trimmed.
    EXPECT_EQ(sent[2]["password"], " pw ");
    // The error carries Telegram's own code word, and the screen has to show a readable sentence
    // for it instead.
    telegram.heard(Json{{"@type", "error"}, {"message", "PASSWORD_HASH_INVALID"}, {"@extra", sent[2]["@extra"]}});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->busy(); }));
    rig.settle();
    EXPECT_EQ(wordsOf(screen, QStringLiteral("telegram-error")), QStringLiteral("That password isn't right."));

    // Ready arrives after a refusal, with no new answer sent. The screen closes on the state
    // alone, whatever the last request came to.
    telegram.heard(authState("authorizationStateReady"));
    rig.settle();
    EXPECT_EQ(rig.toast(), QStringLiteral("Signed in to Telegram"));
    EXPECT_EQ(rig.nav->depth(), 1);
}

// A phone link whose phone is signed in to Telegram: it answers the status
// and approves the login links it is given, or refuses them.
class TelegramPhone : public SmsCalls {
public:
    // The links approved, in order. A refused link isn't added, because the refusal is thrown
    // before the append.
    QStringList approved;
    // When set, the words that approval fails with. The status is still answered.
    std::optional<QString> refuse;

    // Only the method "telegram" gets a real answer, and other calls get an empty QVariant. Inside
    // it, "what" decides: a "dir" of "status" reports Ann's account as ready, and anything else
    // counts as a request to approve the "link" it carries.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method != u"telegram")
            co_return QVariant();
        const QVariantMap what = arguments.toMap().value(QStringLiteral("what")).toMap();
        if (what.value(QStringLiteral("dir")).toString() == u"status")
            co_return QVariantMap{{QStringLiteral("ready"), true}, {QStringLiteral("account"), QStringLiteral("Ann")}};
        // This stands after the status branch so that a refusal leaves the section with Ann's name
        // on the screen. The UserError carries the words the screen is expected to show.
        if (refuse)
            throw stelvane::UserError(*refuse);
        approved << what.value(QStringLiteral("link")).toString();
        co_return QVariantMap{};
    }
};

// Goes through two rounds on one screen, first refused and then approved, to show that a failure
// leaves the way open for another try.
TEST(TelegramSignIn, ThePhoneApprovesThisComputerWithTheLoginLinkAndAFailureShowsItsWords) {
    SignInRig rig;
    auto calls = std::make_shared<TelegramPhone>();
    Sms phone;
    phone.setCalls(calls);
    // can() is false although calls are set, so the approve section checked below has to appear
    // without it.
    ASSERT_FALSE(phone.can());
    Telegram telegram;
    QList<Json> sent;
    telegram.attach([&](const Json &r) { sent << r; });
    auto *screen = rig.push(new TelegramSignInScreen(telegram, &phone));
    telegram.heard(authState("authorizationStateWaitPhoneNumber"));
    rig.settle();
    EXPECT_EQ(wordsOf(screen, QStringLiteral("telegram-phone-text")),
              QStringLiteral("Your phone is signed in to Telegram as Ann. It approves this computer, and this computer "
                             "gets a session of its own: no number, no code."));
    // Looks the row up on each use. The screen rebuilds its rows as the approval moves on, and a
    // kept pointer would outlive the row it points to.
    const auto approveRow = [&] { return screen->findChild<kit::SettingRow *>(QStringLiteral("telegram-approve")); };
    ASSERT_TRUE(approveRow());
    // Plays Telegram's part in an approval. The "ok" only accepts the request and holds no link;
    // the link comes in the state update after it, and that is what the phone is given. An ASSERT
    // in here leaves the lambda, not the test.
    const auto answerTheLinkAsk = [&] {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return !sent.isEmpty() && sent.last()["@type"] == "requestQrCodeAuthentication";
        }));
        telegram.heard(Json{{"@type", "ok"}, {"@extra", sent.last()["@extra"]}});
        telegram.heard(authState("authorizationStateWaitOtherDeviceConfirmation",
                                 Json{{"link", "tg://login?token=abc"}}));
    };

    // Refused on the phone: its words stand under the section and the row can be pressed again.
    calls->refuse = QStringLiteral("The phone couldn't approve it.");
    // Calls the row's handler directly, so this doesn't depend on where the row lies in the
    // window.
    approveRow()->row().onPress();
    rig.settle();
    // Either sign of waiting will do: the row is off, or its title has changed.
    EXPECT_TRUE(approveRow()->row().off() || approveRow()->row().title == QStringLiteral("Waiting for your phone…"));
    answerTheLinkAsk();
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return !wordsOf(screen, QStringLiteral("telegram-approve-error")).isEmpty(); }));
    EXPECT_EQ(wordsOf(screen, QStringLiteral("telegram-approve-error")), QStringLiteral("The phone couldn't approve it."));
    rig.settle(); // the rows the rebuild replaced go
    EXPECT_EQ(approveRow()->row().title, QStringLiteral("Approve on my phone"));

    // Approved: the phone gets the link, and Telegram's ready closes the screen.
    calls->refuse.reset();
    // Telegram goes back to asking for a number, which brings the approve row back for the second
    // round.
    telegram.heard(authState("authorizationStateWaitPhoneNumber"));
    rig.settle();
    ASSERT_TRUE(approveRow());
    approveRow()->row().onPress();
    answerTheLinkAsk();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !calls->approved.isEmpty(); }));
    // The whole list is compared, so this also shows that the refused round left nothing behind
    // and that the link was approved once.
    EXPECT_EQ(calls->approved, QStringList{QStringLiteral("tg://login?token=abc")});
    telegram.heard(authState("authorizationStateReady"));
    rig.settle();
    EXPECT_EQ(rig.nav->depth(), 1);
}

// openSignIn is handed a widget inside the navigator, not the navigator itself, and the depth
// shows whether a page was pushed. A network it has no screen for gives false and leaves the depth
// at 1.
TEST(SignIn, OpensForTelegramAndSignalOnly) {
    SignInRig rig;
    Telegram telegram;
    QTemporaryDir desk;
    Signal signal(Signal::Deps{nullptr, desk.path(), {}});
    inbox_testing::FakeNetwork other(QStringLiteral("bluesky"), QStringLiteral("Bluesky"));
    EXPECT_FALSE(openSignIn(rig.first, &other, nullptr));
    EXPECT_EQ(rig.nav->depth(), 1);
    ASSERT_TRUE(openSignIn(rig.first, &telegram, nullptr));
    rig.settle();
    // openSignIn reports only whether it opened something, so the page is read back from the
    // navigator and its type checked.
    auto *screen = qobject_cast<TelegramSignInScreen *>(rig.nav->current()->page());
    ASSERT_TRUE(screen);
    EXPECT_EQ(usage::screenOfPage(screen), QStringLiteral("network/telegram-sign-in"));
    // Escape from the field is the way back too.
    telegram.heard(authState("authorizationStateWaitPhoneNumber"));
    rig.settle();
    ASSERT_TRUE(screen->field()->isVisible());
    // The key goes to the line edit, not the screen, so this covers Escape while the user is
    // typing.
    QTest::keyClick(screen->field()->lineEdit(), Qt::Key_Escape);
    rig.settle();
    EXPECT_EQ(rig.nav->depth(), 1);
    ASSERT_TRUE(openSignIn(rig.first, &signal, nullptr));
    rig.settle();
    EXPECT_TRUE(qobject_cast<SignalLinkScreen *>(rig.nav->current()->page()));
    EXPECT_EQ(usage::screenOfPage(rig.nav->current()->page()), QStringLiteral("network/signal-link"));
}

// This Signal is never started, so no code can arrive and the screen stays at its first text. A
// press for a new code must leave that text in place and show no code.
TEST(SignalLink, WithoutItsHelperTheScreenKeepsAskingAndANewCodeDoesNothing) {
    SignInRig rig;
    QTemporaryDir desk;
    Signal signal(Signal::Deps{nullptr, desk.path(), {}});
    auto *screen = rig.push(new SignalLinkScreen(signal));
    EXPECT_EQ(wordsOf(screen, QStringLiteral("signal-asking")), QStringLiteral("Asking Signal for a code…"));
    auto *again = screen->findChild<kit::SettingRow *>(QStringLiteral("signal-new-code"));
    ASSERT_TRUE(again);
    // A real mouse click at the row's centre, so the press takes the way a user's would.
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
    rig.settle();
    EXPECT_EQ(wordsOf(screen, QStringLiteral("signal-asking")), QStringLiteral("Asking Signal for a code…"));
    EXPECT_FALSE(screen->findChild<pairing::QrView *>());
    EXPECT_TRUE(wordsOf(screen, QStringLiteral("signal-footnote")).startsWith(QStringLiteral("Signal has no API")));
    QTest::keyClick(screen, Qt::Key_Escape);
    rig.settle();
    EXPECT_EQ(rig.nav->depth(), 1);
}

// The code on the screen reads back as the helper's link (zbarimg on the
// screen's picture), and the helper's "linked" closes the screen.
TEST(SignalLink, TheCodeReadsBackAndLinkingClosesWithTheNumber) {
    QTemporaryDir desk;
    const QString url = QStringLiteral("sgnl://linkdevice?uuid=Zx8fQ2&pub_key=BQ1%2Bab");
    const QString dir = desk.filePath(QStringLiteral("signal"));
    QDir().mkpath(dir);
    {
        // The id is the literal text "$id", because request ids aren't known when the script is
        // written.
        const Json answer{{"id", "$id"}, {"ok", true}, {"result", nullptr}};
        // "status" says not linked, so a code is needed. "link" is answered with an ok, then the
        // code, then a pause, then "linked". The pause leaves time to take the picture; without it
        // the screen could close before the code is read.
        const Json script{{"on",
                           {{"status", Json::array({Json{{"id", "$id"}, {"ok", true}, {"result", {{"linked", false}}}}})},
                            {"link", Json::array({answer, Json{{"ev", "qr"}, {"url", url.toStdString()}}, "sleep:6000",
                                                  Json{{"ev", "linked"}, {"number", "+15550001"}, {"aci", "me"}}})}}}};
        // The file closes at the end of this block, which puts the script on disk before
        // signal.start() runs.
        QFile f(dir + QStringLiteral("/script.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stelvane::dumpJson(script));
    }
    Sms phone;
    AppState app{phone};
    // The desk folder is the one that holds signal/script.json, which is how the helper comes to
    // its script.
    Signal signal(Signal::Deps{nullptr, desk.path(), {}});
    stelvane::testing::waitFor(signal.start(&app), 20000);
    SignInRig rig;
    auto *screen = rig.push(new SignalLinkScreen(signal));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<pairing::QrView *>() != nullptr; }, 20000));
    rig.settle();
    const QString png = desk.filePath(QStringLiteral("signal-link.png"));
    ASSERT_TRUE(screen->grab().toImage().save(png));
    // zbarimg has to be installed where QProcess can find it; if it can't start, the wait below
    // returns false and the test fails. The wait doesn't run this program's event loop, so the
    // screen can't close during it.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    // With --raw zbarimg prints only the code's content, and trimming takes off the line end. The
    // "%2B" in the link must come back still escaped.
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.nav->depth() == 1; }, 20000));
    EXPECT_EQ(rig.toast(), QStringLiteral("Signal linked as +15550001"));
}

} // namespace
} // namespace quorvel::inbox_screens
