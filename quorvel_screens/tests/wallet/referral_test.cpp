// The referral page on a real profile whose relay answers are scripted:
// what a claim sends, the words it shows, and the record's lines.
#include "quorvel_screens/wallet/referral_page.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::referral_page {
namespace {

using stelvane::Json;

// Each row pairs an error key from the relay with the sentence the user reads. The empty key and
// the unknown "boom" land on the same fallback, so a new relay error still gives readable words.
TEST(ReferralWords, ErrorsRulesAndFriendLines) {
    const std::pair<const char *, const char *> errors[] = {
        {"code", "No one has that code. Check it and try again."},
        {"self", "That's your own code."},
        {"already", "You already entered a friend's code."},
        {"late", "A friend's code can only be entered in your account's first week."},
        {"no_name", "Choose a username first."},
        {"", "That code couldn't be used."},
        {"boom", "That code couldn't be used."},
    };
    for (const auto &[err, words] : errors)
        EXPECT_EQ(referralErrorWords(QString::fromUtf8(err)).toStdString(), words) << err;
    // With no "amounts" from the relay the sentence uses its built-in numbers: 50, 200, 500 and 15
    // days.
    EXPECT_EQ(rulesWords(Json::object()).toStdString(),
              "When a friend joins with your code you get 50 Quintar, 200 more once they've been active for 15 days, "
              "and 500 more when they verify their phone number. It stays locked until they verify their number, and "
              "it spends in the app.");
    // The amounts arrive as strings here. "60" and "ten" go into the rules sentence as they are,
    // with no parsing.
    const Json texts{{"amounts", {{"join", "60"}, {"days", "ten"}}}};
    EXPECT_TRUE(rulesWords(texts).contains(QStringLiteral("you get 60 Quintar"))) << "as the relay sent it";
    EXPECT_TRUE(rulesWords(texts).contains(QStringLiteral("for ten days")));
    // friendWords is stricter than rulesWords. It gets the same texts, but "ten" is no number, so
    // the goal falls back to 15 days. The entry's own "days" must be a number too: the string "4"
    // in the last row counts as 0.
    const struct {
        Json entry;
        const char *line;
    } friends[] = {
        {{{"state", "confirmed"}, {"active", true}}, "Joined, active for 15 days, number verified"},
        {{{"state", "confirmed"}, {"days", 3}}, "Joined, number verified, active 3 of 15 days"},
        {{{"state", "dropped"}}, "Not counted: no new phone number was verified in time"},
        {{{"state", "waiting"}, {"days", "4"}}, "Joined, active 0 of 15 days, number not verified yet"},
    };
    for (const auto &f : friends)
        EXPECT_EQ(friendWords(f.entry, texts).toStdString(), f.line);
    // A numeric 20 does replace the 15, and an entry without a "state" reads like a waiting one.
    EXPECT_EQ(friendWords({{"days", 2}}, Json{{"amounts", {{"days", 20}}}}),
              QStringLiteral("Joined, active 2 of 20 days, number not verified yet"));
}

TEST(ReferralWords, TheLinkCarriesTheCodeBeforeItsFragment) {
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QUrl with(referralLink(QStringLiteral("ana"), QStringLiteral("ABCD2345"), id, std::nullopt));
    EXPECT_EQ(with.path(), QStringLiteral("/add/ana"));
    EXPECT_EQ(with.query(), QStringLiteral("ref=ABCD2345"));
    EXPECT_EQ(with.fragment(), id);
    // An id that lacks the form of the one above is left out together with its '#', while the code
    // in the query stays.
    const QString without = referralLink(QStringLiteral("ana"), QStringLiteral("ABCD2345"), QStringLiteral("not-an-id"),
                                         std::nullopt);
    EXPECT_FALSE(without.contains(QLatin1Char('#')));
    EXPECT_TRUE(without.endsWith(QStringLiteral("/add/ana?ref=ABCD2345"))) << without.toStdString();
}

TEST(InviteCard, HiddenWithoutAUsernameAndTheTopRewardAddsUp) {
    brisomar::testing::Themed ui;
    // The card reads the name through a lambda that captures this variable, so a later assignment
    // is seen at the next rebuild().
    std::optional<QString> name;
    InviteCardServices s;
    s.read = []() -> QCoro::Task<Json> { co_return Json{{"code", "ABCD2345"}}; };
    s.username = [&] { return name; };
    s.ownId = [] { return std::optional<QString>(QStringLiteral("0123456789abcdef0123456789abcdef")); };
    auto *card = new InviteCodeCard(s);
    ui.column->addWidget(card);
    ui.show();
    // read is a coroutine, so the record comes later. Waiting for it makes sure that the missing
    // card below is owed to the missing username and not to a record that hasn't loaded.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card->record().has_value(); }));
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("invite-card"))) << "no username: nothing";
    name = QStringLiteral("ana");
    card->rebuild();
    auto *section = card->findChild<kit::PaneSection *>(QStringLiteral("invite-card"));
    ASSERT_TRUE(section);
    EXPECT_EQ(InviteCodeCard::total(Json::object()), 750);
    // A bad amount falls back on its own: 10 from the relay for joining, 200 because "x" is no
    // number, and the built-in 500 give 710.
    EXPECT_EQ(InviteCodeCard::total(Json{{"amounts", {{"join", 10}, {"active", "x"}}}}), 710);
    auto *link = card->findChild<kit::SettingRow *>(QStringLiteral("invite-card-link"));
    ASSERT_TRUE(link);
    link->pressable()->activate();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("/add/ana?ref=ABCD2345#0123456789abcdef")))
        << QGuiApplication::clipboard()->text().toStdString();
}

// A profile whose relay is the lambda in the constructor. Each request is stored in asked before
// it is answered, so failed claims are counted too. The tests set fail, other and claimed between
// submits to choose the next answer.
struct ReferralWorld {
    ReferralWorld() {
        me.setPhoneRoute([this](Json request) -> QCoro::Task<Json> {
            asked.push_back(request);
            // The page's own load is answered before the failure switches are looked at, so they
            // touch claims only. The bare 1 among the friends is there to be skipped.
            if (request.value("dir", "") == "referral?")
                co_return Json{{"canClaim", true}, {"code", "WXYZ9876"}, {"friends", Json::array({1, Json{{"state", "dropped"}}})}};
            if (fail)
                throw MeError(*fail);
            if (other)
                throw std::runtime_error("socket gone");
            co_return claimed;
        });
        page = new ReferralPage(ReferralServices::of(&me));
        ui.column->addWidget(page);
        ui.show();
        // A gtest ASSERT can't stand in a constructor, so the result is dropped here and the test
        // asserts record() first.
        stelvane::testing::pumpUntil([&] { return page->record().has_value(); });
    }
    // Runs before the members are destroyed, so widgets queued with deleteLater go while the
    // profile and the window still exist.
    ~ReferralWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Types through real key events and runs claim() to its end. The field is emptied first
    // because a failed claim leaves its text there. It returns void because ASSERT needs that, so
    // a failed ASSERT ends only this helper and not the calling test.
    void submit(const QString &typed) {
        brisomar::BrisomarInput *field = page->codeField();
        ASSERT_TRUE(field);
        auto *line = field->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, typed);
        stelvane::testing::waitFor(page->claim());
    }
    brisomar::testing::Themed ui;
    Me me;
    std::vector<Json> asked;
    std::optional<QString> fail;
    bool other = false;
    Json claimed = Json{{"claimed", false}};
    ReferralPage *page = nullptr;
};

TEST(ReferralPageClaim, SendsTheTrimmedCodeAndShowsTheAnswersWords) {
    ReferralWorld world;
    ASSERT_TRUE(world.page->record());
    EXPECT_TRUE(world.page->findChild<QWidget *>(QStringLiteral("referral-friend-0")))
        << "entries that are not maps are skipped and not counted";
    EXPECT_FALSE(world.page->findChild<QWidget *>(QStringLiteral("referral-friend-1")));
    // A friend who was not counted is marked with a crossed circle; the code
    // and what friends brought are marked in the Quintar gold.
    auto *dropped = world.page->findChild<kit::SettingRow *>(QStringLiteral("referral-friend-0"));
    ASSERT_TRUE(dropped && dropped->row().icon);
    EXPECT_EQ(dropped->row().icon->nameText().toStdString(), "circle-x");
    for (const char *key : {"referral-code", "referral-earned"}) {
        auto *row = world.page->findChild<kit::SettingRow *>(QString::fromUtf8(key));
        ASSERT_TRUE(row) << key;
        ASSERT_TRUE(row->row().iconInk) << key;
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(row);
        ASSERT_TRUE(tk);
        EXPECT_EQ(row->row().iconInk(*tk), wallet_screens::quintarGold(*tk)) << key;
    }

    world.submit(QStringLiteral("   "));
    // The one request is the page's load from the constructor.
    EXPECT_EQ(world.asked.size(), 1u) << "only spaces: nothing is sent";

    world.submit(QStringLiteral("  ABCD2345 "));
    ASSERT_EQ(world.asked.size(), 2u);
    // The text is compared whole, so the order of the keys counts as well as their values.
    EXPECT_EQ(world.asked.back().dump(), R"({"dir":"referral-claim","code":"ABCD2345"})");
    EXPECT_EQ(world.page->problem(), QStringLiteral("That code couldn't be used.")) << "no \"claimed\": refused";
    EXPECT_EQ(world.page->codeField()->text(), QStringLiteral("  ABCD2345 ")) << "the code stays for another try";

    world.fail = QStringLiteral("Choose a username before you enter a code.");
    world.submit(QStringLiteral("ABCD2345"));
    EXPECT_EQ(world.page->problem(), QStringLiteral("The relay server did not answer."))
        << "a profile error shows the same words as any other failure";
    // Must be cleared first: the route tests fail before other, so otherwise the plain exception
    // would not be reached.
    world.fail.reset();
    world.other = true;
    world.submit(QStringLiteral("ABCD2345"));
    EXPECT_EQ(world.page->problem(), QStringLiteral("The relay server did not answer."));
    world.other = false;

    // The claim's answer also updates the page: "canClaim" false takes the entry button away, and
    // "by" fills the invited-by row.
    world.claimed = Json{{"claimed", true}, {"canClaim", false}, {"by", "noor"}};
    world.submit(QStringLiteral("ABCD2345"));
    EXPECT_FALSE(world.page->problem());
    EXPECT_FALSE(world.page->findChild<QWidget *>(QStringLiteral("referral-enter-go")));
    auto *by = world.page->findChild<kit::SettingRow *>(QStringLiteral("referral-by"));
    ASSERT_TRUE(by);
    EXPECT_EQ(by->row().title, QStringLiteral("Invited by @noor"));
}

} // namespace
} // namespace quorvel::referral_page
