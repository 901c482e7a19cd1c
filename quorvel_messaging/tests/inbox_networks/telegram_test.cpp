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
    // Stays empty until the task returns, so a test must see done before it reads the value. A
    // task that threw leaves it empty for good.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// QCoro tasks run eagerly, so by the time this returns the wrapped task has already run to its
// first suspension, and a test can look at what was sent on the very next line. The record is a
// shared pointer held by value, so it lives as long as either the test or the unfinished coroutine
// needs it.
template <typename T>
QCoro::Task<void> settle(std::shared_ptr<Started<T>> out, QCoro::Task<T> task) {
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        // The exception is stored instead of leaving the coroutine, so a test can wait for done
        // first and rethrow it later to read its sentence.
        out->error = std::current_exception();
    }
    // Set last and on both paths, so once done is true either value or error is already in place.
    out->done = true;
}

// No attach() comes before start(), which is what leaves the state at unavailable. The rest checks
// that each ask still ends by itself and leaves that state alone.
TEST(TelegramTest, WithoutAClientItIsNotHereAndEveryAskAnswersAtOnce) {
    NetworkDesk d;
    Telegram tg;
    waitFor(tg.start(&d.app));
    EXPECT_EQ(tg.state(), InboxState::unavailable);
    EXPECT_EQ(tg.helperName(), QStringLiteral("tdjson"));
    int told = 0;
    // Connected after start(), so the count covers sendPhone alone and not the changes made while
    // starting.
    QObject::connect(&tg, &stelvane::Notifier::changed, &tg, [&] { ++told; });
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
    // The failed link request reports twice with different words: the thrown sentence goes to the
    // caller, while error() keeps the longer one about the build.
    EXPECT_EQ(tg.error(), QStringLiteral("Telegram isn't in this build of the app."));
    EXPECT_EQ(waitFor(tg.chatWith(InboxContact{QStringLiteral("telegram"), QStringLiteral("42")})), std::nullopt);
    // Switched on first, so that reading "off" afterwards proves signOut wrote the setting even
    // though there was no client to sign out of.
    d.app.set(QStringLiteral("tg_used"), QStringLiteral("on"));
    waitFor(tg.signOut());
    EXPECT_EQ(d.app.choice(QStringLiteral("tg_used"), QString()), QStringLiteral("off"));
    EXPECT_EQ(tg.state(), InboxState::unavailable);
    EXPECT_EQ(tg.step(), InboxStep::none);
    EXPECT_TRUE(tg.chats().isEmpty());
}

TEST(TelegramTest, RequestsArePairedByTheirOwnIdsAndALateAnswerIsDropped) {
    // Declared before the client, so the clock is already in place when the client is built and
    // outlives it. The timeouts below depend on this clock and not on real time.
    stelvane::FakeClock clock;
    Telegram tg;
    QList<Json> sent;
    tg.attach([&](const Json &r) { sent.append(r); });

    // The first request times out; the second still gets the next id.
    auto first = std::make_shared<Started<Json>>();
    // The caller's own "@extra" of "mine" is replaced by the client's "q1". Pairing relies on ids
    // the client hands out itself, so a caller can't choose one that clashes.
    auto running = settle(first, tg.ask(Json{{"@type", "getMe"}, {"@extra", "mine"}}));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["@extra"], "q1");
    clock.advance(30000);
    ASSERT_TRUE(first->done);
    // A timeout comes back as an ordinary error object and not as an exception. Callers can then
    // treat silence and a refusal from Telegram through the same path.
    EXPECT_EQ(*first->value, Json({{"@type", "error"}, {"message", "Telegram took too long to answer"}}));
    tg.heard(Json{{"@type", "user"}, {"@extra", "q1"}}); // too late: nobody waits

    auto second = std::make_shared<Started<Json>>();
    auto again = settle(second, tg.ask(Json{{"@type", "getMe"}}));
    ASSERT_EQ(sent.size(), 2);
    // The id moved on although q1 had ended by timeout. Were q1 used again, the late answer above
    // could be taken for the reply to a new request.
    EXPECT_EQ(sent[1]["@extra"], "q2");
    // The clock step after this gives the waiter a chance to wake. Without it, finding second
    // still unfinished would prove nothing about the foreign id being ignored.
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
    // Answers go through the event loop, so heard() runs after the send callback has returned and
    // not in the middle of ask(). Copying "@extra" from the request is what lets the client match
    // the answer to its waiter.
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
    // A phone number is trimmed before it is sent, but the password below goes out with its
    // blanks, since they may be part of it. Trimming both alike would make such a password fail.
    waitFor(tg.sendPhone(QStringLiteral("  +15550100  ")));
    EXPECT_EQ(sent.back()["phone_number"], "+15550100");
    EXPECT_EQ(tg.error(), std::nullopt);
    waitFor(tg.sendPassword(QStringLiteral(" pass word ")));
    EXPECT_EQ(sent.back()["password"], " pass word ");
    // The successful phone step left no error. The refusal of the password step is stored here as
    // a sentence, and waitFor returned normally, so sign-in steps report through error() and don't
    // throw.
    EXPECT_EQ(tg.error(), QStringLiteral("Telegram asks to wait before trying again."));
}

// Each row pairs the raw message of a TDLib error with the sentence shown to the user.
// API_ID_PUBLISHED_FLOOD contains the word FLOOD yet has a sentence of its own, so a loose match
// on that word for the waiting sentence would catch it wrongly. A message nobody mapped, such as
// "Something else", is passed through unchanged.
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
    // An error object may lack the "message" key altogether, so plain() has to cope with that and
    // still give a sentence.
    EXPECT_EQ(Telegram::plain(Json{{"@type", "error"}}), QStringLiteral("Telegram said no."));
}

// The answer to the request is a bare "ok" that carries no link. The link arrives separately
// through offerLink(), so askLoginLink has two things to wait for: the answer paired by id, then
// the offer.
TEST(TelegramTest, TheLoginLinkComesFromTheClientOrTheWaitEnds) {
    stelvane::FakeClock clock;
    Telegram tg;
    QList<Json> sent;
    tg.attach([&](const Json &r) { sent.append(r); });
    auto link = std::make_shared<Started<QString>>();
    auto running = settle(link, tg.askLoginLink());
    ASSERT_EQ(sent.size(), 1);
    // The whole request is compared, so an extra or missing field fails the test too. TDLib
    // expects other_user_ids as an array, even when there is nobody to list.
    EXPECT_EQ(sent[0], Json({{"@type", "requestQrCodeAuthentication"}, {"other_user_ids", Json::array()}, {"@extra", "q1"}}));
    tg.heard(Json{{"@type", "ok"}, {"@extra", "q1"}});
    tg.offerLink(QStringLiteral("tg://login?token=abc"));
    ASSERT_TRUE(testing::soonTrue([&] { return link->done; }, 5000));
    EXPECT_EQ(link->value, QStringLiteral("tg://login?token=abc"));

    // The second ask gets its "ok" but no offer. The link offered for the first ask must not
    // satisfy it: a login token that was handed out before may no longer work.
    auto none = std::make_shared<Started<QString>>();
    auto waiting = settle(none, tg.askLoginLink());
    tg.heard(Json{{"@type", "ok"}, {"@extra", "q2"}});
    // Lets the task take in its answer and move on to waiting for the link before the clock jumps.
    // If the jump came first, the 20 seconds could pass before that wait had begun.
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

namespace quorvel {
namespace {

// A ready client, fed TDLib's updates as the reader hands them on.
struct ReadyTelegram {
    Telegram tg;
    QList<Json> sent;
    ReadyTelegram() {
        // The callback holds this, so a ReadyTelegram must stay where it was built: a copy or move
        // would leave the client writing to the old object's list. Requests are recorded but never
        // answered, so a test that awaits a reply has to attach its own callback.
        tg.attach([this](const Json &r) { sent.append(r); });
        // This update is what takes the client to InboxState::ready. It sends no request in turn,
        // which is why tests can count sent from zero.
        tg.heard(Json{{"@type", "updateAuthorizationState"},
                      {"authorization_state", {{"@type", "authorizationStateReady"}}}});
    }
    void chat(Json c, const char *list = "chatListMain") {
        // Read before the chat is moved into the update below, since the position update still
        // needs the id afterwards.
        const qint64 id = c["id"].get<qint64>();
        // The chat is announced first and placed second, so the position refers to a chat the
        // client already knows. The list is named by the position update, so calling this twice
        // with different lists puts one chat in both. In TDLib an order of 0 means the chat isn't
        // in the list, hence a nonzero one.
        tg.heard(Json{{"@type", "updateNewChat"}, {"chat", std::move(c)}});
        tg.heard(Json{{"@type", "updateChatPosition"},
                      {"chat_id", id},
                      {"position", {{"list", {{"@type", list}}}, {"order", 10}, {"is_pinned", false}}}});
    }
    // Always writes is_contact, so a record where the field is missing has to be built by hand, as
    // the chat list test does.
    void user(qint64 id, const char *first, bool contact, const char *phone = "") {
        tg.heard(Json{{"@type", "updateUser"},
                      {"user", {{"id", id}, {"first_name", first}, {"is_contact", contact}, {"phone_number", phone}}}});
    }
};

Json privateChat(qint64 id, qint64 user, const char *title) {
    return Json{{"id", id}, {"title", title}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", user}}}};
}

// The date is in Unix seconds. The sender defaults to user 5, and the tests lean on that: the
// service messages name user 5 as the one who acted, and the reading test needs messages that came
// from somebody else.
Json textMessage(qint64 chat, qint64 id, qint64 date, const char *text, qint64 from = 5) {
    return Json{{"@type", "message"},
                {"id", id},
                {"chat_id", chat},
                {"date", date},
                {"sender_id", {{"@type", "messageSenderUser"}, {"user_id", from}}},
                {"content", {{"@type", "messageText"}, {"text", {{"text", text}}}}}};
}

TEST(TelegramChats, TheListsLeaveOutChannelsAndMarkOfficialStrangersAndMuted) {
    ReadyTelegram r;
    ASSERT_EQ(r.tg.state(), InboxState::ready);
    r.user(8, "Known", true);
    r.user(9, "Unknown", false);
    r.chat(privateChat(1, 777000, "Telegram notices"));
    // Two cases in one chat: a title of blanks falls back to "Telegram", and user 9, known but not
    // a contact, makes the chat a stranger's.
    r.chat(privateChat(2, 9, "  "));
    r.chat(privateChat(3, 8, "Friend"));
    r.chat(privateChat(4, 123, "Nobody known"));
    // A user record without "is_contact" is not a contact.
    r.tg.heard(Json{{"@type", "updateUser"}, {"user", {{"id", 10}, {"first_name", "Unsaid"}}}});
    r.chat(privateChat(11, 10, "Unsaid"));
    r.chat(Json{{"id", -5}, {"title", "News"}, {"type", {{"@type", "chatTypeSupergroup"}, {"is_channel", true}}}});
    // The group sets its own mute of 3600 seconds and turns the default off, so muted comes from
    // the chat itself. Its last message is the only one in this test, which gives it the newest
    // date and so the first place.
    Json group{{"id", -6},
               {"title", "Crew"},
               {"type", {{"@type", "chatTypeBasicGroup"}}},
               {"notification_settings", {{"use_default_mute_for", false}, {"mute_for", 3600}}},
               {"last_message", textMessage(-6, 100, 1700000000, "latest")}};
    r.chat(group);
    r.chat(group, "chatListArchive"); // in both lists: only the main one
    r.chat(privateChat(7, 8, "Old"), "chatListArchive");

    const auto chats = r.tg.chats();
    QStringList ids;
    for (const auto &c : chats)
        ids.append(c.id);
    EXPECT_EQ(ids.first(), QStringLiteral("-6")); // newest first
    EXPECT_FALSE(ids.contains(QStringLiteral("-5")));
    // Six remain: 1, 2, 3, 4, 11 and -6. The channel -5 is left out, 7 lies only in the archive,
    // and -6 is counted once although it was placed in both lists.
    EXPECT_EQ(ids.size(), 6);
    // Returns a copy of the chat with this id. The id has to be in the list, because the result of
    // find_if is dereferenced without a check against end().
    auto find = [&](const char *id) {
        return *std::find_if(chats.begin(), chats.end(), [&](const InboxChat &c) { return c.id == QLatin1String(id); });
    };
    EXPECT_TRUE(find("1").official);
    EXPECT_EQ(find("2").title, QStringLiteral("Telegram"));
    EXPECT_TRUE(find("2").stranger);
    EXPECT_FALSE(find("3").stranger);
    EXPECT_FALSE(find("4").stranger); // an unknown user is no stranger
    EXPECT_TRUE(find("11").stranger);
    EXPECT_EQ(find("4").last, QString());
    // A chat without a last message still gets a valid time, the epoch. It therefore sorts behind
    // any chat that has a dated message.
    EXPECT_EQ(find("4").at, QDateTime::fromSecsSinceEpoch(0));
    EXPECT_TRUE(find("-6").group);
    EXPECT_TRUE(find("-6").muted);
    EXPECT_EQ(find("-6").last, QStringLiteral("latest"));
    const auto archived = r.tg.archivedChats();
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(archived[0].id, QStringLiteral("7"));
}

TEST(TelegramChats, MessagesReadAsTheirKindSays) {
    ReadyTelegram r;
    // Swaps the content into an otherwise fixed message, so the kind and its fields are the only
    // thing that differs between the cases below.
    auto content = [](Json c) {
        Json m = textMessage(1, 10, 1700000000, "");
        m["content"] = std::move(c);
        return m;
    };
    // One entry of a photo's size list. The file id differs per entry, so the id found in the
    // result tells which size was picked.
    auto size = [](int width, qint64 file) {
        return Json{{"width", width}, {"height", width / 2}, {"photo", {{"id", file}, {"size", 100}}}};
    };
    Json photo = content(Json{{"@type", "messagePhoto"},
                              {"photo", {{"sizes", Json::array({size(90, 1), size(320, 2), size(800, 3), size(1280, 4)})}}},
                              {"caption", {{"text", "  hello @ann  "},
                                           {"entities", Json::array({Json{{"type", {{"@type", "textEntityTypeMention"}}},
                                                                          {"offset", 8},
                                                                          {"length", 4}}})}}}});
    const InboxMessage p = r.tg.message(photo);
    ASSERT_EQ(p.media.size(), 1);
    // Of the widths 90, 320, 800 and 1280 the widest wins, which is file 4. The later photo with
    // 1600 and 2560 gives file 8, so 1280 is not an upper limit.
    EXPECT_EQ(p.media[0].id, 4);
    EXPECT_EQ(p.media[0].width, 1280);
    EXPECT_EQ(p.text, QStringLiteral("hello @ann"));
    ASSERT_EQ(p.mentions.size(), 1);
    // In "  hello @ann  " the mention starts at 8. Trimming removes two leading blanks, so its
    // place becomes 8 - 2 = 6. TDLib counts offsets in UTF-16 units, as QString does, so the
    // number can index the trimmed text directly.
    EXPECT_EQ(p.mentions[0].offset, 6); // kept in place past the leading blanks
    EXPECT_EQ(p.mentions[0].username, QStringLiteral("ann"));
    // text() puts the kind before the caption, while message() gives the caption alone, because
    // there the photo itself comes along as media.
    EXPECT_EQ(r.tg.text(photo), QStringLiteral("Photo: hello @ann"));
    const InboxMessage wide = r.tg.message(
        content(Json{{"@type", "messagePhoto"}, {"photo", {{"sizes", Json::array({size(1600, 7), size(2560, 8)})}}}}));
    EXPECT_EQ(wide.media[0].id, 8);

    const Json sticker = content(Json{{"@type", "messageSticker"},
                                      {"sticker", {{"emoji", "😀"}, {"format", {{"@type", "stickerFormatTgs"}}},
                                                   {"sticker", {{"id", 9}}}}}});
    // A sticker in the TGS format yields no media entry even though its file id is known. The text
    // with its emoji stands in for it.
    EXPECT_TRUE(r.tg.message(sticker).media.isEmpty());
    EXPECT_EQ(r.tg.message(sticker).text, QStringLiteral("😀 Sticker"));
    const InboxMessage audio = r.tg.message(content(
        Json{{"@type", "messageAudio"}, {"audio", {{"title", " "}, {"file_name", "song.mp3"}, {"audio", {{"id", 11}}}}}}));
    // A title of blanks counts as no title, so the name falls back to the file's own.
    EXPECT_EQ(audio.media[0].name, QStringLiteral("song.mp3"));
    const InboxMessage voice =
        r.tg.message(content(Json{{"@type", "messageVoiceNote"}, {"voice_note", {{"voice", {{"id", 12}}}, {"duration", 3}}}}));
    EXPECT_EQ(voice.media[0].name, QStringLiteral("Voice message"));
    EXPECT_EQ(voice.media[0].kind, QStringLiteral("audio"));
    // A content type the code doesn't know must still give a readable line, since TDLib can add
    // kinds at any time.
    EXPECT_EQ(r.tg.text(content(Json{{"@type", "messageSomethingNew"}})),
              QStringLiteral("A kind of message Stelvane can't show yet: open Telegram to see it"));
    // The dice message carries no emoji of its own here, so the game die is used.
    EXPECT_EQ(r.tg.text(content(Json{{"@type", "messageDice"}})), QString::fromUcs4(U"\U0001F3B2"));
}

TEST(TelegramChats, ServiceMessagesNameWhoDidWhat) {
    ReadyTelegram r;
    r.user(5, "Ann", true);
    r.user(6, "Bo", true);
    r.user(7, "Cy", true);
    // Each service message comes from user 5, so "Ann" in the results is the sender. Setting
    // outgoing turns the same sender into "You".
    auto service = [](Json c, bool outgoing = false) {
        Json m = textMessage(1, 10, 1700000000, "");
        m["content"] = std::move(c);
        m["is_outgoing"] = outgoing;
        return m;
    };
    // Who was added is compared with who sent it. Sender 5 adding 5 reads as joining, while 5
    // adding 6 and 7 reads as adding them, with the names in the order of the ids. Removal works
    // the same way: 5 removing 5 is leaving.
    EXPECT_EQ(r.tg.event(service(Json{{"@type", "messageChatAddMembers"}, {"member_user_ids", {5}}})),
              QStringLiteral("Ann joined the group"));
    EXPECT_EQ(r.tg.event(service(Json{{"@type", "messageChatAddMembers"}, {"member_user_ids", {6, 7}}})),
              QStringLiteral("Ann added Bo, Cy"));
    EXPECT_EQ(r.tg.event(service(Json{{"@type", "messageChatDeleteMember"}, {"user_id", 5}}, true)),
              QStringLiteral("You left the group"));
    EXPECT_EQ(r.tg.event(service(Json{{"@type", "messageChatChangeTitle"}, {"title", "Crew"}})),
              QStringLiteral("Ann renamed the group \"Crew\""));
    // An empty result is how event() says that a message is ordinary content and not a service
    // line.
    EXPECT_EQ(r.tg.event(service(Json{{"@type", "messageText"}})), std::nullopt);
    const InboxMessage shown = r.tg.message(service(Json{{"@type", "messagePinMessage"}}));
    EXPECT_TRUE(shown.event);
    EXPECT_EQ(shown.text, QStringLiteral("Ann pinned a message"));
    EXPECT_TRUE(shown.mentions.isEmpty());
}

TEST(TelegramChats, HistoryPagesMergeByIdAndAnEmptyPageMarksTheStart) {
    ReadyTelegram r;
    // The first page is newest first, as TDLib sends history, and has a null between its messages,
    // which the client must skip. The second page is empty and marks the beginning of the chat.
    QList<Json> pages{Json{{"@type", "messages"},
                           {"messages", Json::array({textMessage(1, 30, 300, "c"), nullptr, textMessage(1, 20, 200, "b")})}},
                      Json{{"@type", "messages"}, {"messages", Json::array()}}};
    // Replaces the callback that the constructor attached, so this one has to fill sent itself.
    // Pages are handed out in order, and once they run out a history request would get no answer.
    r.tg.attach([&](const Json &req) {
        r.sent.append(req);
        if (req["@type"] == "getChatHistory" && !pages.isEmpty()) {
            Json answer = pages.takeFirst();
            answer["@extra"] = req["@extra"];
            QMetaObject::invokeMethod(&r.tg, [&r, answer] { r.tg.heard(answer); }, Qt::QueuedConnection);
        }
    });
    // Puts message 20 into the store before any page arrives, so the first page meets an id that
    // is already kept. The two must merge into one message and not appear twice.
    r.tg.heard(Json{{"@type", "updateNewMessage"}, {"message", textMessage(1, 20, 200, "b, edited")}});
    waitFor(r.tg.load(QStringLiteral("1"), false));
    const auto kept = r.tg.messagesOf(QStringLiteral("1"));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].text, QStringLiteral("b")); // the page's form replaced the kept one
    // Kept messages run oldest first, the reverse of the page's order: 20, then 30.
    EXPECT_EQ(kept[1].id, QStringLiteral("30"));
    EXPECT_FALSE(r.tg.hasOlder(QStringLiteral("1")));
    QList<Json> asked;
    for (const Json &j : r.sent)
        if (j["@type"] == "getChatHistory")
            asked.append(j);
    ASSERT_EQ(asked.size(), 2);
    // One load() asked twice. The second request starts from 20, the oldest id of the first page,
    // and its empty answer is what turns hasOlder() to false.
    EXPECT_EQ(asked[1]["from_message_id"], 20);
    // Counts requests of every kind, so the check below also fails if something other than a
    // history request goes out.
    const auto before = r.sent.size();
    waitFor(r.tg.load(QStringLiteral("1"), true)); // at its start: nothing asked
    EXPECT_EQ(r.sent.size(), before);
}

TEST(TelegramChats, TheOpenChatAndPresence) {
    ReadyTelegram r;
    // Watching the same chat again sends nothing, and moving to chat 2 closes chat 1 before
    // opening the new one. Three calls therefore make three requests: open 1, close 1, open 2.
    // None carries "@extra", so no answer is waited for.
    r.tg.watching(QStringLiteral("1"));
    r.tg.watching(QStringLiteral("1"));
    r.tg.watching(QStringLiteral("2"));
    ASSERT_EQ(r.sent.size(), 3);
    EXPECT_EQ(r.sent[0], Json({{"@type", "openChat"}, {"chat_id", 1}}));
    EXPECT_EQ(r.sent[1], Json({{"@type", "closeChat"}, {"chat_id", 1}}));
    EXPECT_EQ(r.sent[2], Json({{"@type", "openChat"}, {"chat_id", 2}}));

    // One number is stored with a plus and the other without, and each is looked up in the form it
    // was given.
    r.user(5, "Ann", true, "+441234567890");
    r.user(6, "Bo", true, "5550123");
    r.tg.heard(Json{{"@type", "updateUserStatus"}, {"user_id", 5}, {"status", {{"@type", "userStatusRecently"}}}});
    r.tg.heard(Json{{"@type", "updateUserStatus"}, {"user_id", 6}, {"status", {{"@type", "userStatusOnline"}}}});
    const auto ann = r.tg.presenceOfNumber(QStringLiteral("+441234567890"));
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->words(QDateTime::currentDateTime()), QStringLiteral("last seen recently"));
    EXPECT_TRUE(r.tg.presenceOfNumber(QStringLiteral("5550123"))->online);
    EXPECT_EQ(r.tg.presenceOf(QStringLiteral("-3")), std::nullopt);
    EXPECT_EQ(telegramPresence(Json{{"@type", "userStatusEmpty"}}), std::nullopt);
    // An online status holds only until its expiry. Second 1000 after the epoch is long past, so
    // the person counts as offline and the expiry becomes the time last seen. Bo's status above
    // has no expiry and stays online.
    const auto gone = telegramPresence(Json{{"@type", "userStatusOnline"}, {"expires", 1000}});
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->online);
    EXPECT_EQ(gone->lastSeen, QDateTime::fromSecsSinceEpoch(1000));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A ready client whose answers the test gives by request kind.
struct AnsweringTelegram {
    Telegram tg;
    QList<Json> sent;
    // Called at the moment of sending, so a test that replaces it can count requests in the order
    // they went out. The id given to a sent message is 100 to 149, taken from the request's
    // length; requests of like length may share one, so a test that cares about ids supplies its
    // own answer.
    std::function<Json(const Json &request)> answer = [](const Json &r) {
        if (r["@type"] == "sendMessage")
            return Json{{"@type", "message"}, {"id", 100 + int(r.dump().size() % 50)}, {"chat_id", r["chat_id"]},
                        {"date", 1700000000}, {"is_outgoing", true},
                        {"content", {{"@type", "messageText"}, {"text", {{"text", "x"}}}}}};
        return Json{{"@type", "ok"}};
    };
    // The callback captures this, so the object must not be copied or moved after construction.
    // The ready update comes after attach(), so a client is in place before the state changes.
    AnsweringTelegram() {
        tg.attach([this](const Json &r) {
            sent.append(r);
            // A request without "@extra" has nobody waiting for it, so it is recorded and left
            // unanswered.
            if (!r.contains("@extra"))
                return;
            Json a = answer(r);
            a["@extra"] = r["@extra"];
            // The client is also the context object of the queued call, so Qt drops an answer that
            // is still pending when the client is destroyed.
            QMetaObject::invokeMethod(&tg, [this, a] { tg.heard(a); }, Qt::QueuedConnection);
        });
        tg.heard(Json{{"@type", "updateAuthorizationState"},
                      {"authorization_state", {{"@type", "authorizationStateReady"}}}});
    }
    // Gives copies in sending order, so index 0 is the earliest request of that kind since sent
    // was last cleared.
    QList<Json> of(const char *type) const {
        QList<Json> out;
        for (const Json &j : sent)
            if (j["@type"] == type)
                out.append(j);
        return out;
    }
};

TEST(TelegramActions, FilesGoOneByOneAsTheirKindWithTheCaptionOnTheLast) {
    AnsweringTelegram r;
    // The kind comes from the file's ending, without regard to case: .GIF becomes an animation,
    // .mkv a video that can stream, and a name with no ending a plain document. The caption goes
    // trimmed on the third message alone, so it is not repeated under each file.
    waitFor(r.tg.sendFiles(QStringLiteral("1"),
                           {QStringLiteral("/a/one.GIF"), QStringLiteral("/a/two.mkv"), QStringLiteral("/a/three")},
                           QStringLiteral("  word  "), false, false));
    auto sends = r.of("sendMessage");
    ASSERT_EQ(sends.size(), 3);
    EXPECT_EQ(sends[0]["input_message_content"]["@type"], "inputMessageAnimation");
    EXPECT_EQ(sends[1]["input_message_content"]["supports_streaming"], true);
    EXPECT_EQ(sends[2]["input_message_content"]["@type"], "inputMessageDocument");
    EXPECT_FALSE(sends[0]["input_message_content"].contains("caption"));
    EXPECT_EQ(sends[2]["input_message_content"]["caption"]["text"], "word");

    struct Row {
        const char *path;
        bool sticker, voice;
        const char *type;
    };
    // The sticker flag is a wish and not an order: .WEBP becomes a sticker, but .png with the same
    // flag is sent as a photo. An .ogg file sent as voice goes out as audio, and its title is what
    // marks it as a voice message.
    for (const Row &row : {Row{"/s/a.WEBP", true, false, "inputMessageSticker"}, Row{"/s/a.png", true, false, "inputMessagePhoto"},
                           Row{"/v/n.ogg", false, true, "inputMessageAudio"}, Row{"/d/x.pdf", false, false, "inputMessageDocument"}}) {
        r.sent.clear();
        waitFor(r.tg.sendFiles(QStringLiteral("1"), {QString::fromLatin1(row.path)}, QStringLiteral(" "), row.sticker, row.voice));
        const Json content = r.of("sendMessage").value(0)["input_message_content"];
        EXPECT_EQ(content["@type"], row.type) << row.path;
        EXPECT_FALSE(content.contains("caption")) << row.path; // a caption of blanks goes nowhere
        if (std::string(row.type) == "inputMessageSticker") {
            EXPECT_EQ(content["width"], 512);
        }
        if (row.voice) {
            EXPECT_EQ(content["title"], "Voice message");
        }
    }

    // The second of three refused: the first stays sent, the third never goes.
    r.sent.clear();
    int asked = 0;
    // The counter rises with each request, so the second send is refused whatever it contains.
    r.answer = [&](const Json &) {
        return ++asked == 2 ? Json{{"@type", "error"}, {"message", "CHAT_WRITE_FORBIDDEN"}}
                            : Json{{"@type", "message"}, {"id", 7}, {"chat_id", 1}, {"date", 1}};
    };
    waitFor(r.tg.sendFiles(QStringLiteral("1"), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")},
                           QString(), false, false));
    // Two requests went out for three files, since the refusal ends the loop. It shows up in
    // error() and isn't thrown, and message 7 from the first answer is kept without any separate
    // update for it.
    EXPECT_EQ(r.of("sendMessage").size(), 2);
    EXPECT_EQ(r.tg.error(), QStringLiteral("You can't write in this chat."));
    const auto kept = r.tg.messagesOf(QStringLiteral("1"));
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const InboxMessage &m) { return m.id == QLatin1String("7"); }));
}

TEST(TelegramActions, ReactionsReadingAndDeleting) {
    AnsweringTelegram r;
    // The last argument asks for removal, which is a different request from adding and doesn't
    // take the is_big field.
    waitFor(r.tg.react(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("👍"), true));
    EXPECT_FALSE(r.of("removeMessageReaction")[0].contains("is_big"));
    r.answer = [](const Json &) { return Json{{"@type", "error"}, {"message", "REACTION_INVALID"}}; };
    try {
        waitFor(r.tg.react(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("🦄"), false));
        ADD_FAILURE() << "an invalid reaction passed";
    } catch (const stelvane::UserError &e) {
        // Telegram's REACTION_INVALID is reworded with the emoji that was tried. Unlike a failed
        // send, a failed reaction is thrown to the caller.
        EXPECT_EQ(e.sentence(), QStringLiteral("This chat doesn't take 🦄 as a reaction"));
    }
    EXPECT_EQ(r.of("addMessageReaction")[0]["update_recent_reactions"], true);

    // Reading: the newest 100 of others' messages, the unread count cleared.
    r.answer = [](const Json &) { return Json{{"@type", "ok"}}; };
    r.tg.heard(Json{{"@type", "updateNewChat"},
                    {"chat", {{"id", 1}, {"unread_count", 3}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", 5}}}}}});
    // Ids and dates rise together, so the newest 100 of these 150 messages are 51 to 150. They go
    // out in one request, oldest first.
    for (int i = 1; i <= 150; ++i)
        r.tg.heard(Json{{"@type", "updateNewMessage"}, {"message", textMessage(1, i, 1000 + i, "m")}});
    waitFor(r.tg.markRead(QStringLiteral("1")));
    const auto views = r.of("viewMessages");
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]["message_ids"].size(), 100u);
    EXPECT_EQ(views[0]["message_ids"].front(), 51);
    EXPECT_EQ(views[0]["message_ids"].back(), 150);
    waitFor(r.tg.markRead(QStringLiteral("9"))); // nothing kept, no record: nothing sent
    EXPECT_EQ(r.of("viewMessages").size(), 1);

    // A refused delete keeps the message.
    r.answer = [](const Json &) { return Json{{"@type", "error"}, {"message", "MESSAGE_DELETE_FORBIDDEN"}}; };
    // Removal from the store has to wait for Telegram's consent. Dropping the message first would
    // leave the user with 149 messages here while the chat still had 150.
    waitFor(r.tg.deleteMessage(QStringLiteral("1"), QStringLiteral("150"), true));
    EXPECT_EQ(r.tg.messagesOf(QStringLiteral("1")).size(), 150);
    EXPECT_EQ(r.tg.error(), QStringLiteral("MESSAGE_DELETE_FORBIDDEN"));
    EXPECT_EQ(r.of("deleteMessages")[0]["revoke"], true);
}

TEST(TelegramActions, DeletingAGroupLeavesItFirstAndFilesAreAskedOnceIn20Seconds) {
    stelvane::FakeClock clock;
    AnsweringTelegram r;
    r.tg.heard(Json{{"@type", "updateNewChat"}, {"chat", {{"id", -6}, {"type", {{"@type", "chatTypeBasicGroup"}}}}}});
    r.tg.heard(Json{{"@type", "updateNewChat"}, {"chat", {{"id", 2}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", 5}}}}}});
    // Leaving fails on purpose, to show that the history is deleted all the same.
    r.answer = [](const Json &req) {
        return req["@type"] == "leaveChat" ? Json{{"@type", "error"}, {"message", "no"}} : Json{{"@type", "ok"}};
    };
    auto pump = [&](QCoro::Task<void> t) {
        bool done = false;
        // The task and the flag are passed as parameters and not captured. A coroutine's
        // parameters are moved into its frame, while the captures of this temporary lambda would
        // be gone as soon as the full expression ends and the coroutine resumes later.
        auto body = [](QCoro::Task<void> t, bool *done) -> QCoro::Task<void> {
            co_await std::move(t);
            *done = true;
        }(std::move(t), &done);
        // Answers wake their waiters on the fake clock, so each check moves it by one. Steps this
        // small let the task proceed without running into the timeouts of its requests.
        ASSERT_TRUE(testing::soonTrue([&] {
            clock.advance(1);
            return done;
        }));
    };
    pump(r.tg.deleteChat(QStringLiteral("-6")));
    ASSERT_EQ(r.of("leaveChat").size(), 1);
    EXPECT_EQ(r.of("deleteChatHistory").size(), 1); // also after leaving failed
    pump(r.tg.deleteChat(QStringLiteral("2")));
    // Still the one request from the group: a private chat has nothing to leave, so deleting it
    // skips that step.
    EXPECT_EQ(r.of("leaveChat").size(), 1);

    // Asking again within 20 seconds adds no second download, so a view that redraws may call this
    // freely. After that time a file that hasn't arrived is asked for once more.
    r.tg.wantFile(44);
    r.tg.wantFile(44);
    EXPECT_EQ(r.of("downloadFile").size(), 1);
    clock.advance(20000);
    r.tg.wantFile(44);
    EXPECT_EQ(r.of("downloadFile").size(), 2);
    EXPECT_EQ(r.of("downloadFile")[0]["priority"], 16);
    // This update ends the asking for good, because it reports the download as complete and gives
    // the path. fileOf() then answers from that path.
    r.tg.messageFile(Json{{"id", 44}, {"local", {{"is_downloading_completed", true}, {"path", "/tmp/f44"}}}});
    clock.advance(20000);
    r.tg.wantFile(44);
    EXPECT_EQ(r.of("downloadFile").size(), 2); // its path is known
    EXPECT_EQ(waitFor(r.tg.fileOf(44)), QStringLiteral("/tmp/f44"));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Fields in more replace the defaults at the top level and are not merged deeper, so a nested
// object has to be given whole. The phone number has no plus here, while the tests expect one in
// the results.
Json user(qint64 id, const char *first, Json more = Json::object()) {
    Json u{{"@type", "user"}, {"id", id}, {"first_name", first}, {"last_name", ""}, {"phone_number", "15550100"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        u[it.key()] = *it;
    return u;
}

TEST(TelegramPeople, GroupChangesGoInOrderAndStopAtARefusal) {
    AnsweringTelegram r;
    r.answer = [](const Json &req) {
        if (req["@type"] == "getChat")
            return Json{{"@type", "chat"}, {"id", -6}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", 1}}},
                        {"permissions", {{"can_send_basic_messages", true}, {"can_send_photos", true}, {"can_change_info", false}}}};
        if (req["@type"] == "setChatDescription")
            return Json{{"@type", "error"}, {"message", "CHAT_ADMIN_REQUIRED"}};
        return Json{{"@type", "ok"}};
    };
    // Leaving wins over the other changes: the title set beside it is never sent, as it would be
    // pointless once the user is out.
    GroupChange leaving;
    leaving.leave = true;
    leaving.title = QStringLiteral("New");
    EXPECT_EQ(waitFor(r.tg.changeGroup(QStringLiteral("-6"), leaving)), std::nullopt);
    EXPECT_EQ(r.of("leaveChat").size(), 1);
    EXPECT_TRUE(r.of("setChatTitle").isEmpty());

    // Title, description and photo go in that order. The description is refused, so the exception
    // leaves the new title in place and the photo unsent: a change that fails halfway is not
    // rolled back.
    GroupChange two;
    two.title = QStringLiteral(" Crew ");
    two.description = QStringLiteral("words");
    two.photo = QString();
    try {
        waitFor(r.tg.changeGroup(QStringLiteral("-6"), two));
        ADD_FAILURE() << "a refused step passed";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("CHAT_ADMIN_REQUIRED"));
    }
    EXPECT_EQ(r.of("setChatTitle")[0]["title"], "Crew");
    EXPECT_TRUE(r.of("setChatPhoto").isEmpty()); // after the refusal nothing more

    GroupChange picture;
    picture.photo = QString();
    // The switches say "admins only" while Telegram's permissions say what members may do, so each
    // is turned round. Announcements only makes both sending rights false although they were true,
    // open editing makes can_change_info true, and closed adding makes can_invite_users false even
    // though the chat's own answer didn't list it.
    picture.announcementsOnly = true;
    picture.editInfoAdminsOnly = false;
    picture.addPeopleAdminsOnly = true;
    waitFor(r.tg.changeGroup(QStringLiteral("-6"), picture));
    EXPECT_TRUE(r.of("setChatPhoto")[0]["photo"].is_null());
    const Json permissions = r.of("setChatPermissions")[0]["permissions"];
    EXPECT_EQ(permissions["@type"], "chatPermissions");
    EXPECT_EQ(permissions["can_send_basic_messages"], false);
    EXPECT_EQ(permissions["can_send_photos"], false);
    EXPECT_EQ(permissions["can_change_info"], true);
    EXPECT_EQ(permissions["can_invite_users"], false);
    // With no permissions to start from and no word on announcements, members may send. A missing
    // key must not silence a whole group.
    EXPECT_EQ(telegramPermissions(Json::object(), std::nullopt, false, std::nullopt)["can_send_basic_messages"], true);
}

TEST(TelegramPeople, AGroupReadsItsMembersAndTheUsersAbilities) {
    AnsweringTelegram r;
    r.answer = [](const Json &req) {
        const std::string t = req["@type"];
        if (t == "getChat" && req["chat_id"] == 3)
            return Json{{"@type", "chat"}, {"id", 3}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", 9}}}};
        if (t == "getChat")
            return Json{{"@type", "chat"},
                        {"id", -7},
                        {"title", " "},
                        {"type", {{"@type", "chatTypeSupergroup"}, {"supergroup_id", 70}, {"is_channel", false}}},
                        {"permissions", {{"can_change_info", false}, {"can_invite_users", true}}}};
        if (t == "getMe")
            return Json{{"@type", "user"}, {"id", 1}};
        if (t == "getChatMember")
            return Json{{"@type", "chatMember"},
                        {"status", {{"@type", "chatMemberStatusAdministrator"},
                                    {"rights", {{"can_change_info", true}, {"can_promote_members", false}}}}}};
        if (t == "getSupergroupFullInfo")
            return Json{{"@type", "supergroupFullInfo"}, {"description", "About"}, {"member_count", 9}};
        if (t == "getSupergroupMembers")
            return Json{{"@type", "chatMembers"},
                        {"total_count", 500},
                        {"members",
                         Json::array({Json{{"member_id", {{"user_id", 1}}}, {"status", {{"@type", "chatMemberStatusAdministrator"}}}},
                                      Json{{"member_id", {{"user_id", 2}}}, {"status", {{"@type", "chatMemberStatusLeft"}}}},
                                      Json{{"member_id", {{"user_id", 4}}}, {"status", {{"@type", "chatMemberStatusCreator"}}}}})}};
        if (t == "getUser" && req["user_id"] == 1)
            return user(1, "Me");
        return Json{{"@type", "error"}, {"message", "USER_ID_INVALID"}};
    };
    // Chat 3 is a private chat, so there are no group details to give, and this is an empty result
    // and not an error.
    EXPECT_EQ(waitFor(r.tg.groupDetails(QStringLiteral("3"))), std::nullopt);
    const auto d = waitFor(r.tg.groupDetails(QStringLiteral("-7")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, QStringLiteral("Telegram group"));
    EXPECT_EQ(d->description, QStringLiteral("About"));
    // The total comes from the member list's count of 500 and not from the 9 in the full info, and
    // it is also independent of how many members were listed.
    EXPECT_EQ(d->total, 500);
    // Three members are listed but user 2 has left, so two remain. User 4 can't be fetched and is
    // kept as "Someone", because dropping the person would hide the group's owner.
    ASSERT_EQ(d->people.size(), 2);
    EXPECT_TRUE(d->people[0].me);
    EXPECT_EQ(d->people[0].number, QStringLiteral("+15550100"));
    EXPECT_EQ(d->people[1].name, QStringLiteral("Someone"));
    EXPECT_TRUE(d->people[1].owner);
    // The group forbids members to edit its info, so this comes from the administrator's own
    // right. Inviting is the other way round: the administrator's rights don't mention it, but the
    // group allows it to all.
    EXPECT_TRUE(d->canEditInfo);
    EXPECT_FALSE(d->canMakeAdmins);
    EXPECT_TRUE(d->canAddPeople); // everyone may invite here
    EXPECT_TRUE(d->editInfoAdminsOnly);
    EXPECT_FALSE(d->addPeopleAdminsOnly);

    // A plain member edits only when the group lets everyone.
    const GroupDetails plain = telegramGroupDetails(Json{{"permissions", {{"can_change_info", true}}}}, QString(), std::nullopt,
                                                    std::nullopt, Json{{"@type", "chatMemberStatusMember"}}, {}, std::nullopt);
    EXPECT_TRUE(plain.canEditInfo);
    // The status is an ordinary member's, and the permission to edit the info gives no power over
    // other people.
    EXPECT_FALSE(plain.canRemovePeople);
}

TEST(TelegramPeople, ProfilesAreKeptFiveMinutesUnderEveryNameThatFindsThem) {
    stelvane::FakeClock clock;
    AnsweringTelegram r;
    int fetched = 0;
    r.answer = [&](const Json &req) {
        const std::string t = req["@type"];
        // Answers to the exact spelling "Ann", so the first ask passes only if the blanks and the
        // @ are removed and the case is kept. Any other name finds the channel instead.
        if (t == "searchPublicChat" && req["username"] == "Ann")
            return Json{{"@type", "chat"}, {"id", 5}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", 5}}}};
        if (t == "searchPublicChat")
            return Json{{"@type", "chat"}, {"id", -100}, {"title", "News"}, {"type", {{"@type", "chatTypeSupergroup"}}}};
        if (t == "getUser" && req["user_id"] == 5) {
            ++fetched;
            return user(5, "Ann", Json{{"usernames", {{"active_usernames", {"ann"}}}}});
        }
        if (t == "getUser")
            return user(6, "Helper", Json{{"type", {{"@type", "userTypeBot"}}}, {"status", {{"@type", "userStatusOnline"}}}});
        if (t == "getUserFullInfo" && req["user_id"] == 6)
            return Json{{"@type", "userFullInfo"}, {"bot_info", {{"short_description", " I help. "}}}};
        return Json{{"@type", "userFullInfo"}};
    };
    auto ask = [&](QCoro::Task<std::optional<InboxProfile>> t) {
        // The task's own result is optional, so the record holds an optional within an optional.
        // The value_or below folds both into one, and a task that threw also reads as no profile.
        auto out = std::make_shared<Started<std::optional<InboxProfile>>>();
        auto running = settle(out, std::move(t));
        EXPECT_TRUE(testing::soonTrue([&] {
            clock.advance(1);
            return out->done;
        }));
        return out->value.value_or(std::nullopt);
    };
    const auto ann = ask(r.tg.profileOf(QString(), QStringLiteral(" @Ann ")));
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->user, QStringLiteral("5"));
    EXPECT_EQ(ann->username, QStringLiteral("ann"));
    EXPECT_EQ(ann->phone, QStringLiteral("+15550100"));
    // The first ask stored the profile under the name typed, the username Telegram returned and
    // the user id. Asking by "ann" or by 5 therefore needs no request. Had "ann" gone out to a
    // search, it would have found the channel and raised the search count.
    ask(r.tg.profileOf(QString(), QStringLiteral("ann")));
    ask(r.tg.profileOf(QStringLiteral("5"), QString()));
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(r.of("searchPublicChat").size(), 1);
    EXPECT_EQ(r.of("getUserFullInfo").size(), 1);
    clock.advance(5 * 60 * 1000);
    ask(r.tg.profileOf(QStringLiteral("5"), QString()));
    EXPECT_EQ(r.of("getUserFullInfo").size(), 2); // built again; the user record stays kept
    EXPECT_EQ(fetched, 1);

    const auto bot = ask(r.tg.profileOf(QStringLiteral("6"), QString()));
    ASSERT_TRUE(bot);
    EXPECT_TRUE(bot->bot);
    // The bot's record says it is online, but a bot's presence tells nothing and is left out. Its
    // bio comes trimmed from the short description in bot_info, as a bot's full info here has no
    // other text.
    EXPECT_EQ(bot->presence, QString());
    EXPECT_EQ(bot->bio, QStringLiteral("I help."));
    // A public name can belong to a chat with no user behind it. The chat id -100 then stands in
    // the user field, and no user record is needed.
    const auto channel = ask(r.tg.profileOf(QString(), QStringLiteral("news")));
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->user, QStringLiteral("-100"));
    EXPECT_EQ(channel->name, QStringLiteral("News"));
}

TEST(TelegramPeople, ContactsAndBlocking) {
    NetworkDesk d;
    AnsweringTelegram r;
    waitFor(r.tg.start(&d.app));
    r.tg.heard(Json{{"@type", "updateUser"}, {"user", user(777000, "Telegram", Json{{"is_contact", true}})}});
    r.tg.heard(Json{{"@type", "updateUser"},
                    {"user", Json{{"id", 8}, {"is_contact", true}, {"usernames", {{"active_usernames", {"zed"}}}}}}});
    r.tg.heard(Json{{"@type", "updateUser"}, {"user", user(9, "amy", Json{{"is_contact", true}})}});
    const auto people = r.tg.contacts();
    // Three records are marked as contacts but two are listed: Telegram's own account 777000 is
    // left out. User 8 has no first name, so the username with an @ takes its place.
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0].name, QStringLiteral("@zed"));
    EXPECT_EQ(people[1].name, QStringLiteral("amy"));
    EXPECT_EQ(people[1].number, QStringLiteral("+15550100"));

    try {
        // The id isn't a number, so no person can be worked out from it and the call throws before
        // anything is marked as blocked.
        waitFor(r.tg.block(QStringLiteral("abc"), QString(), true));
        ADD_FAILURE() << "a chat without a person was blocked";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Only a person can be blocked"));
    }
    waitFor(r.tg.block(QStringLiteral("9"), QStringLiteral("amy"), true));
    waitFor(r.tg.block(QStringLiteral("10"), QStringLiteral("old"), true));
    EXPECT_TRUE(r.tg.isBlocked(QStringLiteral("9")));

    // A page short of the total blocks what it lists and unblocks nobody.
    r.answer = [](const Json &) {
        return Json{{"@type", "messageSenders"}, {"total_count", 150}, {"senders", Json::array({Json{{"user_id", 9}}})}};
    };
    // Telegram reports 150 blocked senders but lists one. The absence of user 10 may just mean
    // that the list is incomplete, so the earlier block stands.
    waitFor(r.tg.refreshBlocked());
    EXPECT_TRUE(r.tg.isBlocked(QStringLiteral("10")));
    r.answer = [](const Json &) {
        return Json{{"@type", "messageSenders"}, {"total_count", 1}, {"senders", Json::array({Json{{"user_id", 9}}})}};
    };
    // Now the total of 1 matches the single sender listed. The list is complete, so user 10, who
    // is missing from it, can be unblocked, while 9 stays blocked.
    waitFor(r.tg.refreshBlocked());
    EXPECT_FALSE(r.tg.isBlocked(QStringLiteral("10")));
    EXPECT_TRUE(r.tg.isBlocked(QStringLiteral("9")));
}

} // namespace
} // namespace quorvel
