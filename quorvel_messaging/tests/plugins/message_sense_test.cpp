/*
 * Checks what is read out of plain message text: sign-in codes, action chips, a guess about
 * strangers, spam, quick replies, promises and catch-ups. Most tests are tables of a text and its
 * expected answer. Wherever a time matters, the same fixed moment is passed in, so words such as
 * "tomorrow" or "Friday" give the same result on any day the tests run.
 */
#include "quorvel_messaging/plugins/message_sense.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Wednesday 4 March 2026, 15:00 local.
QDateTime senseNow()
{
    return QDateTime(QDate(2026, 3, 4), QTime(15, 0));
}

// Joins kinds and labels into one string, so a single comparison checks what was found, its
// wording and its order. No actions gives an empty string.
QString kindsOf(const QList<MessageAction> &actions)
{
    QStringList out;
    for (const MessageAction &a : actions)
        out << a.kind + "=" + a.label;
    return out.join(" | ");
}

} // namespace

TEST(MessageSenseCodes, SignInCodesNeedAWordForThem) {
    // The dash in 123-456 and the prefix in G-7731 are dropped, while the leading zeros of 0042
    // stay, which is why a code is text and not a number.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {"Your verification code is 482913", QString("482913")},
        {"Use 123-456 to sign in to Quorvel", QString("123456")},
        {"G-7731 is your Google code", QString("7731")},
        {"Your PIN: 0042", QString("0042")},
        {"Come to 1600 Main Street; your code is 482913", QString("482913")}, // the run nearest the word
        {"Meet at 1530 by the gate", std::nullopt},           // no word for a code
        {"Your code is 12", std::nullopt},                     // too short
        {"Order 123456789012 shipped, code inside", std::nullopt}, // too long
    };
    for (const auto &[text, code] : cases)
        EXPECT_EQ(codes::signInCode(text), code) << text.toStdString();
}

TEST(MessageSenseActions, OrderAndExclusions) {
    const QDateTime now = senseNow();
    struct Case {
        QString text;
        QString kinds;
    };
    // Labels are relative to Wednesday 15:00. "Tomorrow at 3pm" keeps its time, "tomorrow" alone
    // is a whole day, and a time already past today gives no event.
    const QList<Case> cases{
        {"Your code is 482913. Questions? Call 415-555-0134",
         "code=Copy 482913"}, // a code keeps the number from a call chip, and the event
        {"UPS: 1Z999AA10123456784 arrives tomorrow at 3pm, call (415) 555-0134",
         "track=Track UPS | event=Tomorrow 3:00 PM"},
        {"Dinner Friday at 7:30 pm at 221 Baker Street?", "event=Friday 7:30 PM | map=Open in Maps"},
        {"See you today", ""},                                 // all day today
        {"Lunch tomorrow?", "event=Tomorrow"},                 // all day
        {"It was at 9am", ""},                                 // past today
        {"Call me on 415.555.0134", "call=Call 415.555.0134"},
        {"USPS 9400111899223100000000 is out for delivery", "track=Track USPS"},
        {"Your FedEx parcel 123456789012 is on its way", "track=Track FedEx"},
        {"Ref 123456789012 on file", ""},                      // twelve digits without FedEx
    };
    for (const Case &c : cases)
        EXPECT_EQ(kindsOf(actions::actionsIn(c.text, now)).toStdString(), c.kinds.toStdString()) << c.text.toStdString();
    // A UPS number is recognised by its form, without the carrier's name in the text.
    const auto track = actions::actionsIn("1Z999AA10123456784", now);
    ASSERT_EQ(track.size(), 1);
    EXPECT_EQ(track[0].value.toStdString(), "https://www.ups.com/track?tracknum=1Z999AA10123456784");
    const auto event = actions::actionsIn("Dentist Monday at 10am", now);
    ASSERT_EQ(event.size(), 1);
    // From Wednesday 4 March the next Monday is the 9th, five days ahead.
    EXPECT_EQ(event[0].time, QDateTime(QDate(2026, 3, 9), QTime(10, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(event[0].label.toStdString(), "Monday 10:00 AM");
    // 1 April is four weeks away, so the label uses the date instead of a weekday, and the minutes
    // keep two digits.
    EXPECT_EQ(actions::eventLabel(QDateTime(QDate(2026, 4, 1), QTime(9, 5)), false, now).toStdString(), "Apr 1 9:05 AM");
}

TEST(MessageSenseStrangers, GuessesAndTheSpamJudge) {
    struct Case {
        QString address;
        QString text;
        QString guess;
    };
    // The sender counts as well as the words: a short number or a mail address gives "business"
    // for a harmless text, while an ordinary number needs a sign in the text, such as the STOP
    // line.
    const QList<Case> cases{
        {"+14155550134", "Congratulations! You won a $500 gift card, claim now: bit.ly/x", "spam"},
        {"+14155550134", "Your account is suspended, verify your account here", "spam"},
        {"72975", "Your table is ready", "business"},
        {"news@shop.example", "Hello", "business"},
        {"+14155550134", "Your order has shipped. Reply STOP to end", "business"},
        {"+14155550134", "hey it's Sam from the climbing gym", "person"},
        {"+14155550134", "free coffee at my place?", "person"}, // one weak sign is not spam
    };
    for (const Case &c : cases)
        EXPECT_EQ(strangers::strangerGuess(c.address, c.text).toStdString(), c.guess.toStdString())
            << c.text.toStdString();
    // The same words are judged at neighbouring levels to fix where each starts to count: "Claim
    // your prize" from balanced on, the weaker "Click here" not before strictest.
    EXPECT_FALSE(spam::looksLikeSpam("Claim your prize", "relaxed"));
    EXPECT_TRUE(spam::looksLikeSpam("Claim your prize", "balanced"));
    EXPECT_TRUE(spam::looksLikeSpam("Click here", "strictest"));
    EXPECT_FALSE(spam::looksLikeSpam("Click here", "strict"));
}

TEST(MessageSenseReplies, KindsAndTheirThreeReplies) {
    // Several texts could fit more than one kind. "hey how are you?" is a question too, but the
    // specific kind must win; "ok" fits none and falls back to "other", which still offers three
    // replies.
    const QList<std::pair<QString, QString>> cases{
        {"Thanks so much!", "thanks"},       {"hey how are you?", "howareyou"}, {"where are you", "where"},
        {"call me when you can", "callme"},  {"love you", "love"},              {"Congrats on the job!", "congrats"},
        {"sorry I'm late", "sorry"},         {"Are you coming?", "yesno"},      {"Drinks at 7 tonight", "plan"},
        {"What did she say?", "question"},   {"ok", "other"},
    };
    for (const auto &[text, kind] : cases) {
        EXPECT_EQ(replies::kindOf(text).toStdString(), kind.toStdString()) << text.toStdString();
        EXPECT_EQ(replies::repliesFor(text).size(), 3) << text.toStdString();
    }
}

TEST(MessageSenseReplies, PromisesAndCatchUps) {
    const QDateTime now = senseNow();
    const auto at5 = replies::promiseIn("I'll call you at 5pm", now);
    ASSERT_TRUE(at5);
    EXPECT_EQ(at5->at, QDateTime(QDate(2026, 3, 4), QTime(16, 45)).toMSecsSinceEpoch()); // 15 minutes before
    // A day without a time becomes 9:00 on that day, with no quarter of an hour taken off.
    const auto friday = replies::promiseIn("let me check on Friday", now);
    ASSERT_TRUE(friday);
    EXPECT_EQ(friday->at, QDateTime(QDate(2026, 3, 6), QTime(9, 0)).toMSecsSinceEpoch());
    const auto later = replies::promiseIn("I'll send it later", now);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->label.toStdString(), "Later");
    // "Later" means three hours from now, here 18:00.
    EXPECT_EQ(later->at, now.addSecs(3 * 3600).toMSecsSinceEpoch());
    // 9:00 is before the fixed 15:00, and the promise is dropped instead of moved to the next day.
    EXPECT_FALSE(replies::promiseIn("I'll call you at 9am", now)); // already past
    EXPECT_FALSE(replies::promiseIn("see you later", now));        // no promise

    auto line = [](bool mine, QString text, QString who = "Ann") { return RecentLine{0, mine, std::move(text), who}; };
    EXPECT_FALSE(replies::catchUpOf({}));
    // Lines count from after my last one. Here mine is the newest, so nothing is waiting.
    EXPECT_FALSE(replies::catchUpOf({line(false, "short"), line(true, "mine")}));
    const QString longText(400, u'a');
    // A single long message is enough for a catch-up, and its text comes back without the short
    // line before it.
    const auto one = replies::catchUpOf({line(false, "x"), line(false, longText)});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->one);
    EXPECT_EQ(one->text, longText);
    // One character under the length that qualified above.
    EXPECT_FALSE(replies::catchUpOf({line(false, QString(399, u'a'))}));
    QList<RecentLine> many{line(false, "before mine"), line(true, "mine")};
    // Each text holds a line break and the last message has no sender name, to test how both are
    // written out.
    for (int i = 1; i <= 25; ++i)
        many << line(false, QString("m%1\nnext").arg(i), i == 25 ? QString() : QString("Ann"));
    const auto lots = replies::catchUpOf(many);
    ASSERT_TRUE(lots);
    // Of the 25 messages after mine the newest 20 are kept, so the text starts at 25 - 20 + 1 =
    // m6. Line breaks inside a message become spaces, which keeps one message to a line, and an
    // empty name is written as "Them".
    EXPECT_EQ(lots->count, 20);
    EXPECT_EQ(lots->text.section('\n', 0, 0).toStdString(), "Ann: m6 next");
    EXPECT_EQ(lots->text.section('\n', -1).toStdString(), "Them: m25 next");
}
