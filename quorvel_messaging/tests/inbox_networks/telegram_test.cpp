// Telegram's request layer and sign-in steps: with no TDLib client, as this
// build runs, and with one attached in the test that records what is sent
// and answers as the test says.

#include "quorvel_messaging/inbox/telegram/telegram.h"

#include "helper_rig.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::NetworkDesk;

// Starts a task and lets it run up to its first wait.
template <typename T>
struct Started {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> settle(std::shared_ptr<Started<T>> out, QCoro::Task<T> task) {
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

TEST(TelegramTest, WithoutAClientItIsNotHereAndEveryAskAnswersAtOnce) {
    NetworkDesk d;
    Telegram tg;
    waitFor(tg.start(&d.app));
    EXPECT_EQ(tg.state(), InboxState::unavailable);
    EXPECT_EQ(tg.helperName(), QStringLiteral("tdjson"));
    int told = 0;
    QObject::connect(&tg, &stelvane::view::Notifier::changed, &tg, [&] { ++told; });
    waitFor(tg.sendPhone(QStringLiteral(" +1 555 ")));
    EXPECT_EQ(tg.error(), QStringLiteral("Telegram isn't running"));
    EXPECT_EQ(told, 2); // cleared, then set
    EXPECT_EQ(tg.state(), InboxState::unavailable);
    try {
        waitFor(tg.askLoginLink());
        ADD_FAILURE() << "a link without a client";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Telegram isn't running"));
    }
    EXPECT_EQ(tg.error(), QStringLiteral("Telegram isn't in this build of the app."));
    EXPECT_EQ(waitFor(tg.chatWith(InboxContact{QStringLiteral("telegram"), QStringLiteral("42")})), std::nullopt);
    d.app.set(QStringLiteral("tg_used"), QStringLiteral("on"));
    waitFor(tg.signOut());
    EXPECT_EQ(d.app.choice(QStringLiteral("tg_used"), QString()), QStringLiteral("off"));
    EXPECT_EQ(tg.state(), InboxState::unavailable);
    EXPECT_EQ(tg.step(), InboxStep::none);
    EXPECT_TRUE(tg.chats().isEmpty());
}

TEST(TelegramTest, RequestsArePairedByTheirOwnIdsAndALateAnswerIsDropped) {
    stelvane::FakeClock clock;
    Telegram tg;
    QList<Json> sent;
    tg.attach([&](const Json &r) { sent.append(r); });

    // The first request times out; the second still gets the next id.
    auto first = std::make_shared<Started<Json>>();
    auto running = settle(first, tg.ask(Json{{"@type", "getMe"}, {"@extra", "mine"}}));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["@extra"], "q1");
    clock.advance(30000);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(*first->value, Json({{"@type", "error"}, {"message", "Telegram took too long to answer"}}));
    tg.heard(Json{{"@type", "user"}, {"@extra", "q1"}}); // too late: nobody waits

    auto second = std::make_shared<Started<Json>>();
    auto again = settle(second, tg.ask(Json{{"@type", "getMe"}}));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1]["@extra"], "q2");
    tg.heard(Json{{"@type", "user"}, {"@extra", "q7"}}); // not asked
    clock.advance(1);
    EXPECT_FALSE(second->done);
    tg.heard(Json{{"@type", "user"}, {"id", 5}, {"@extra", "q2"}});
    clock.advance(1); // the waiter wakes on the clock
    ASSERT_TRUE(second->done);
    EXPECT_EQ((*second->value)["id"], 5);
}

TEST(TelegramTest, SignInStepsSendWhatWasTypedAndShowTheRefusal) {
    Telegram tg;
    QList<Json> sent;
    tg.attach([&](const Json &r) {
        sent.append(r);
        const std::string type = r["@type"].get<std::string>();
        if (type == "setAuthenticationPhoneNumber")
            QMetaObject::invokeMethod(
                &tg, [&tg, extra = r["@extra"]] { tg.heard(Json{{"@type", "ok"}, {"@extra", extra}}); },
                Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                &tg,
                [&tg, extra = r["@extra"]] {
                    tg.heard(Json{{"@type", "error"}, {"message", "FLOOD_WAIT_30"}, {"@extra", extra}});
                },
                Qt::QueuedConnection);
    });
    waitFor(tg.sendPhone(QStringLiteral("  +15550100  ")));
    EXPECT_EQ(sent.back()["phone_number"], "+15550100");
    EXPECT_EQ(tg.error(), std::nullopt);
    waitFor(tg.sendPassword(QStringLiteral(" pass word ")));
    EXPECT_EQ(sent.back()["password"], " pass word ");
    EXPECT_EQ(tg.error(), QStringLiteral("Telegram asks to wait before trying again."));
}

TEST(TelegramTest, TheSentencesOfRefusals) {
    const QList<std::pair<const char *, QString>> rows{
        {"PHONE_NUMBER_INVALID", QStringLiteral("That phone number isn't one Telegram knows. Include the country code, like +1.")},
        {"PHONE_CODE_INVALID", QStringLiteral("That code isn't right.")},
        {"PHONE_CODE_EXPIRED", QStringLiteral("That code has run out. Ask for a new one.")},
        {"PASSWORD_HASH_INVALID", QStringLiteral("That password isn't right.")},
        {"PHONE_NUMBER_BANNED", QStringLiteral("Telegram has banned this number.")},
        {"API_ID_PUBLISHED_FLOOD", QStringLiteral("This build's Telegram app id was refused.")},
        {"USER_IS_BLOCKED", QStringLiteral("You can't write in this chat.")},
        {"Too Many Requests: retry after 5", QStringLiteral("Telegram asks to wait before trying again.")},
        {"Something else", QStringLiteral("Something else")},
        {"", QStringLiteral("Telegram said no.")},
    };
    for (const auto &[message, sentence] : rows)
        EXPECT_EQ(Telegram::plain(Json{{"@type", "error"}, {"message", message}}), sentence) << message;
    EXPECT_EQ(Telegram::plain(Json{{"@type", "error"}}), QStringLiteral("Telegram said no."));
}

TEST(TelegramTest, TheLoginLinkComesFromTheClientOrTheWaitEnds) {
    stelvane::FakeClock clock;
    Telegram tg;
    QList<Json> sent;
    tg.attach([&](const Json &r) { sent.append(r); });
    auto link = std::make_shared<Started<QString>>();
    auto running = settle(link, tg.askLoginLink());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], Json({{"@type", "requestQrCodeAuthentication"}, {"other_user_ids", Json::array()}, {"@extra", "q1"}}));
    tg.heard(Json{{"@type", "ok"}, {"@extra", "q1"}});
    tg.offerLink(QStringLiteral("tg://login?token=abc"));
    ASSERT_TRUE(testing::soonTrue([&] { return link->done; }, 5000));
    EXPECT_EQ(link->value, QStringLiteral("tg://login?token=abc"));

    auto none = std::make_shared<Started<QString>>();
    auto waiting = settle(none, tg.askLoginLink());
    tg.heard(Json{{"@type", "ok"}, {"@extra", "q2"}});
    QCoreApplication::processEvents();
    clock.advance(20000);
    ASSERT_TRUE(testing::soonTrue([&] { return none->done; }, 5000));
    try {
        std::rethrow_exception(none->error);
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Telegram didn't give a login link"));
    }
}

} // namespace
} // namespace quorvel
