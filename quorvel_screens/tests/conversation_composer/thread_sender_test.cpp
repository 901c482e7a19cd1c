/*
 * Drives a ThreadSender through sends, replies, retries, edits, attachments, voice notes and
 * stickers, and checks which road carried each one and what the composer holds afterwards. The
 * first test runs on a real store; the others use a SenderRig, which records calls and toasts and
 * can be told to refuse a method by name. A test shapes a thread, fills the composer, starts a
 * coroutine and waits for it, then reads the recorded calls. Where the state during a send
 * matters, the task is kept in a variable and checked before the wait. A refused send should hand
 * back what did not go.
 */
#include "composer_fakes.h"

#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_messaging/friends/friend_files.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using composer_testing::ownMessage;
using composer_testing::personAt;
using composer_testing::SenderRig;
using composer_testing::shapeOf;
using stelvane::testing::waitFor;

// The two kinds of address used below: a username with a leading @ and a number with a leading +.
// The road a send takes depends on which one the thread holds.
const QString kBob = QStringLiteral("@bob");
const QString kNumber = QStringLiteral("+15550100");

// A text to a friend by username on the console's own store: the pending
// bubble shows at once, the field and draft are cleared, the stored row
// settles the bubble.
TEST(ThreadSender, FriendTextOnTheStandaloneStoreSettlesItsPendingBubble) {
    testing::StoreFolder folder;
    auto calls = StandaloneCalls::on(folder.files());
    waitFor(calls->loadAgain());
    Sms phone(calls);
    phone.setStandalone(true);
    const qint64 thread = waitFor(phone.threadFor({kBob}));
    // A draft is stored first, so the empty draft read after the send shows that it was cleared,
    // not that there never was one.
    waitFor(phone.setDraft(thread, QStringLiteral("hel")));

    SendRoads roads;
    // The roads hold a plain pointer to phone, and the lambda below refers to phone and heard. All
    // of them are declared before the sender, so they are destroyed after it.
    roads.phone = &phone;
    QStringList heard;
    // As the friend port does: the row is stored, then handed on.
    roads.friendText = [&phone, &heard](QString address, QString text) -> QCoro::Task<bool> {
        // The address and text are taken by value because this coroutine suspends at the co_await:
        // parameters held by value live in its frame, while references to temporaries could
        // dangle.
        heard << text;
        co_await phone.netTextOut(address, text, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("m1"),
                                  QStringLiteral("sent"));
        co_return true;
    };
    ThreadSender sender(roads, shapeOf(thread, {personAt(kBob)}), QStringLiteral("friend"));
    QSignalSpy reloads(&sender, &ThreadSender::reload);
    sender.setText(QStringLiteral("  hello "));
    // A QCoro task runs at once up to its first suspension, so the bubble and the cleared field
    // can be checked before anything is waited for.
    auto sending = sender.send();
    // This has to be an ASSERT, since first() on an empty list is undefined.
    ASSERT_EQ(sender.pending().size(), 1);
    // The spaces around the words are trimmed: "  hello " goes out as "hello".
    EXPECT_EQ(sender.pending().first().body, QStringLiteral("hello"));
    EXPECT_EQ(sender.text(), QString());
    waitFor(std::move(sending));

    EXPECT_EQ(heard, QStringList{"hello"});
    EXPECT_FALSE(sender.sending());
    EXPECT_EQ(reloads.size(), 1);
    // value_or lets both a missing draft and an empty one count as cleared.
    EXPECT_EQ(waitFor(phone.draft(thread)).value_or(QString()), QString());
    const QList<Message> stored = waitFor(phone.messages(thread));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().outgoing);
    // Settling is a separate step: the caller hands over the stored rows, and the bubble matching
    // one of them goes.
    sender.settle(stored);
    EXPECT_TRUE(sender.pending().isEmpty());
}

TEST(ThreadSender, AReplyCarriesTheQuoteCutTo79AndAnEllipsis) {
    SenderRig rig;
    auto sender = rig.make(shapeOf(4, {personAt(kBob)}));
    // The first line has 81 characters, so it is cut to 79 plus the ellipsis, 80 in all. The
    // second line of the quoted message is left out, and the reply's own words follow on a new
    // line.
    const QString longLine = QString(81, QLatin1Char('q'));
    sender->startReply(ownMessage(9, longLine + QStringLiteral("\nsecond line"), 1000));
    sender->setText(QStringLiteral("yes"));
    waitFor(sender->send());
    ASSERT_EQ(rig.friendTexts.size(), 1);
    EXPECT_EQ(rig.friendTexts.first(),
              kBob + QStringLiteral("|> ") + QString(79, QLatin1Char('q')) + QStringLiteral("…\nyes"));
    EXPECT_FALSE(sender->replyTo());
}

TEST(ThreadSender, PicturesAloneWhileReplyingGoWithoutAQuoteAndTheReplyComesBackOnFailure) {
    SenderRig rig;
    rig.answerer->refuse << QStringLiteral("send");
    // The answer comes a turn later, which leaves a gap between starting the send and its refusal
    // in which the emptied composer can be checked.
    rig.answerer->later = true;
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}));
    sender->startReply(ownMessage(9, QStringLiteral("look"), 1000));
    sender->attach({QStringLiteral("content://p/1")});
    auto sending = sender->send();
    EXPECT_FALSE(sender->replyTo()) << "the strip goes at once";
    EXPECT_TRUE(sender->attached().isEmpty());
    waitFor(std::move(sending));
    // With no words typed the body stays empty: the quote is not sent as a text of its own.
    EXPECT_EQ(rig.answerer->last(QStringLiteral("send")).value(QStringLiteral("body")).toString(), QString());
    // The refusal restores the reply and the picture together, and the pending bubble is
    // withdrawn, so the same send can be tried again.
    ASSERT_TRUE(sender->replyTo());
    EXPECT_EQ(sender->replyTo()->id, 9);
    EXPECT_EQ(sender->attached(), QStringList{"content://p/1"});
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send: the phone said no"});
    EXPECT_TRUE(sender->pending().isEmpty());
    ASSERT_EQ(rig.events.size(), 2);
    // Index 1 is the later of the two events. It carries the number of files that were in the
    // failed send, here 1.
    EXPECT_EQ(rig.events[1].first, QStringLiteral("message_failed"));
    EXPECT_EQ(rig.events[1].second.value(QStringLiteral("files")).toInt(), 1);
}

// When the files reached the friend and the words did not, only the words
// come back: attaching the files again would send them twice.
TEST(ThreadSender, FilesThatWentAreNotAttachedAgainWhenTheWordsFail) {
    SenderRig rig;
    // The friend road for words now answers no, while the one for files still works.
    rig.friendTakes = false;
    auto sender = rig.make(shapeOf(4, {personAt(kBob)}));
    sender->setText(QStringLiteral("here they are"));
    sender->attach({QStringLiteral("/home/a/one.pdf"), QStringLiteral("/home/a/two.png")});
    waitFor(sender->send());
    // Both files go in a single call, and before the words do. That order is what makes a
    // half-finished send possible here.
    EXPECT_EQ(rig.friendFileSends, QStringList{"@bob|/home/a/one.pdf,/home/a/two.png"});
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send: the files went, the words did not: no connection"});
    EXPECT_EQ(sender->text(), QStringLiteral("here they are"));
    EXPECT_TRUE(sender->attached().isEmpty());

    // With a refusal set, the toast ends in its words; in the first send, without one, it ended in
    // "no connection".
    rig.refusal = QStringLiteral("they blocked you");
    sender->setText(QStringLiteral("again"));
    sender->attach({QStringLiteral("/home/a/three.pdf")});
    waitFor(sender->send());
    EXPECT_EQ(rig.toasts.last(), QStringLiteral("Couldn't send: the files went, the words did not: they blocked you"));
}

TEST(ThreadSender, RefusedFriendFilesComeBackWithTheWords) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    // The rig's roads are copied and one is replaced, so this test alone sees files refused.
    roads.friendFiles = [](QString, QStringList) -> QCoro::Task<void> {
        throw FriendFilesRefused(QStringLiteral("Bob has no room for files."));
        // Never reached, but needed: the co_return makes the lambda a coroutine, so the exception
        // is kept in the task and comes out where it is awaited, not at the call.
        co_return;
    };
    auto sender = rig.make(shapeOf(4, {personAt(kBob)}), roads);
    sender->setText(QStringLiteral("hi"));
    sender->attach({QStringLiteral("/a.pdf")});
    waitFor(sender->send());
    // The text of the exception is used as the reason in the toast. Nothing had gone yet, so files
    // and words both come back, unlike when the files were already delivered.
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send: Bob has no room for files."});
    EXPECT_EQ(sender->attached(), QStringList{"/a.pdf"});
    EXPECT_EQ(sender->text(), QStringLiteral("hi"));
}

// Each row gives a kind of thread and the road its send must take. A single number tries the
// friend road first and falls back to the phone when that says no; two numbers go by the phone
// although the friend road would take them. A username does not fall back to the phone: its send
// fails with a reason.
TEST(ThreadSender, RoadsByThreadKind) {
    struct Row {
        const char *name;
        QList<Person> people;
        bool ownNetwork;
        bool friendTakes;
        QStringList files;
        // Empty means the send was taken, and then the field must be empty too. With a toast the
        // words must still be there.
        QString toast;
        bool phoneSend;
    } rows[] = {
        {"number that is a friend", {personAt(kNumber)}, true, true, {}, {}, false},
        {"number, friend road says no", {personAt(kNumber)}, true, false, {}, {}, true},
        {"username, paired", {personAt(kBob)}, false, true, {},
         "Couldn't send: a friend by username is written to from the phone itself, or from a computer with an "
         "account of its own",
         false},
        {"two usernames", {personAt(kBob), personAt(QStringLiteral("@ann"))}, true, true, {},
         "Couldn't send: no connection. A friend by username is reached over the internet, through the relay", false},
        {"username and files, paired", {personAt(kBob)}, false, true, {QStringLiteral("/a.png")},
         "Couldn't send: pictures and files go to a friend by username from the phone itself, or from a computer "
         "with an account of its own",
         false},
        {"two numbers", {personAt(kNumber), personAt(QStringLiteral("+15550101"))}, true, true, {}, {}, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh rig for each row keeps the toasts and calls of one row out of the next.
        SenderRig rig;
        rig.friendTakes = r.friendTakes;
        SendRoads roads = rig.roads();
        roads.ownNetwork = r.ownNetwork;
        auto sender = rig.make(shapeOf(4, r.people), roads);
        QSignalSpy follows(sender.get(), &ThreadSender::follow);
        sender->setText(QStringLiteral("hi"));
        sender->attach(r.files);
        waitFor(sender->send());
        // value(0) gives an empty string when there was no toast, which matches the rows that
        // expect none.
        EXPECT_EQ(rig.toasts.value(0), r.toast);
        EXPECT_EQ(rig.answerer->methods().contains(QStringLiteral("send")), r.phoneSend);
        // The follow signal goes with the phone road: once when the phone sent, not at all when a
        // friend road took it or the send failed.
        EXPECT_EQ(follows.size(), r.phoneSend ? 1 : 0);
        EXPECT_EQ(sender->text(), r.toast.isEmpty() ? QString() : QStringLiteral("hi"));
    }
}

TEST(ThreadSender, NetworkGroupWordsAndTheirRefusals) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    QStringList group;
    // The road reads this by reference, so setting it to true later makes the same sender's next
    // send succeed.
    bool takes = false;
    roads.groupText = [&](QString id, QString text) -> QCoro::Task<bool> {
        group << id + QLatin1Char('|') + text;
        co_return takes;
    };
    ThreadShape shape = shapeOf(5, {personAt(kBob), personAt(QStringLiteral("@ann"))});
    // The group id is what leads the words to groupText, which gets the id and not the members'
    // addresses.
    shape.groupId = QStringLiteral("g1");
    auto sender = rig.make(shape, roads);
    sender->setText(QStringLiteral("all of you"));
    waitFor(sender->send());
    EXPECT_EQ(group, QStringList{"g1|all of you"});
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send: no connection. A group of friends needs the internet"});
    takes = true;
    // No setText before this send: it has something to send because the refused words came back to
    // the field.
    waitFor(sender->send());
    EXPECT_EQ(group.size(), 2);
    EXPECT_EQ(rig.toasts.size(), 1);

    // A closed thread carries the sentence that explains why. The shape is replaced on the living
    // sender, and from then on sendWords throws NotSent.
    shape.closed = QStringLiteral("Write in this group from your phone for now.");
    sender->setShape(shape);
    EXPECT_THROW(waitFor(sender->sendWords(QStringLiteral("x"))), NotSent);
}

// A retry whose new send is refused keeps the failed message and gives the
// words back to the composer; one that was taken deletes the failed row after.
TEST(ThreadSender, RetryDeletesTheFailedRowOnlyOnceTheNewSendWasTaken) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    // Retrying is tested with the phone build switched on.
    roads.phoneBuild = true;
    rig.answerer->refuse << QStringLiteral("send");
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}), roads);
    EXPECT_TRUE(sender->canRetry());
    const Message failed = ownMessage(12, QStringLiteral("are you there"), 1000, QStringLiteral("failed"));
    waitFor(sender->retry(failed));
    EXPECT_FALSE(rig.answerer->methods().contains(QStringLiteral("deleteMessage")));
    EXPECT_EQ(sender->text(), QStringLiteral("are you there"));
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send: the phone said no"});

    rig.answerer->refuse.clear();
    // The recorded calls and the words given back are both cleared, so what follows shows the
    // second retry alone.
    rig.answerer->calls.clear();
    sender->setText(QString());
    waitFor(sender->retry(failed));
    // The order matters: deleting first would lose the message if the new send were then refused.
    EXPECT_EQ(rig.answerer->methods(), (QStringList{"send", "deleteMessage"}));
    EXPECT_EQ(rig.answerer->last(QStringLiteral("deleteMessage")).value(QStringLiteral("id")).toLongLong(), 12);

    rig.answerer->calls.clear();
    Message mms = failed;
    // An mms is sent again by a single resendMms call, with neither a new send nor a delete.
    mms.kind = QStringLiteral("mms");
    waitFor(sender->retry(mms));
    EXPECT_EQ(rig.answerer->methods(), QStringList{"resendMms"});
}

TEST(ThreadSender, EditsKeepTheDraftAndEndAsTheTextSays) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    roads.phoneBuild = true;
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}), roads);
    const Message first = ownMessage(1, QStringLiteral("first"), 1000);
    const Message second = ownMessage(2, QStringLiteral("second"), 2000);
    sender->setText(QStringLiteral("my draft"));
    sender->startReply(second);
    // Starting an edit ends the reply and puts the draft aside while the field holds the message's
    // words.
    sender->startEdit(first);
    EXPECT_FALSE(sender->replyTo());
    EXPECT_EQ(sender->text(), QStringLiteral("first"));
    // A second edit begins while the first is open. The draft put aside must stay "my draft" and
    // not become "first", the text then in the field.
    sender->startEdit(second);
    sender->cancelEdit();
    EXPECT_EQ(sender->text(), QStringLiteral("my draft"));
    EXPECT_FALSE(sender->editing());

    sender->startEdit(first);
    // Blank text ends the edit without changing or deleting the message.
    sender->setText(QStringLiteral("   "));
    EXPECT_EQ(sender->saveEdit(), ThreadSender::Saved::ended);
    sender->startEdit(first);
    // The comparison is made after trimming, so " first  " equals "first" and there is nothing to
    // save.
    sender->setText(QStringLiteral(" first  "));
    EXPECT_EQ(sender->saveEdit(), ThreadSender::Saved::ended);
    sender->startEdit(first);
    sender->setText(QStringLiteral("firsts"));
    // A real change gives ask and leaves the edit open, because the change itself is made by
    // applyEdit. None of the three saves has called the phone.
    EXPECT_EQ(sender->saveEdit(), ThreadSender::Saved::ask);
    EXPECT_TRUE(sender->editing());
    EXPECT_TRUE(rig.answerer->calls.isEmpty());

    // "Send correction" where the send fails: the message was changed first.
    rig.answerer->refuse << QStringLiteral("send");
    waitFor(sender->applyEdit(first, QStringLiteral("firsts"), true));
    EXPECT_EQ(rig.answerer->methods(), (QStringList{"editMessage", "send"}));
    EXPECT_EQ(rig.answerer->last(QStringLiteral("send")).value(QStringLiteral("body")).toString(),
              QStringLiteral("Correction: firsts"));
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't edit: the phone said no"});
    // The field returns to the draft and not to the correction, although the correction failed to
    // send.
    EXPECT_EQ(sender->text(), QStringLiteral("my draft"));
}

TEST(ThreadSender, UpEditsTheNewestOwnMessageOnlyInThePhoneBuild) {
    // The newest message comes first, and that is the one the Up key must pick.
    const QList<Message> timeline{ownMessage(2, QStringLiteral("newest"), 2000), ownMessage(1, QStringLiteral("old"), 1000)};
    SenderRig rig;
    auto console = rig.make(shapeOf(4, {personAt(kNumber)}));
    EXPECT_FALSE(console->upEdits(Qt::Key_Up, Qt::NoModifier, timeline));
    SendRoads roads = rig.roads();
    roads.phoneBuild = true;
    auto phone = rig.make(shapeOf(4, {personAt(kNumber)}), roads);
    EXPECT_FALSE(phone->upEdits(Qt::Key_Down, Qt::NoModifier, timeline));
    // A single space already counts as text, so Up keeps its usual meaning in the field.
    phone->setText(QStringLiteral(" "));
    EXPECT_FALSE(phone->upEdits(Qt::Key_Up, Qt::NoModifier, timeline));
    phone->setText(QString());
    EXPECT_FALSE(phone->upEdits(Qt::Key_Up, Qt::ShiftModifier, timeline));
    EXPECT_TRUE(phone->upEdits(Qt::Key_Up, Qt::NoModifier, timeline));
    EXPECT_EQ(phone->editingMessage()->id, 2);
}

TEST(ThreadSender, AttachingStopsAtFiveAndSendLaterRefusesPictures) {
    SenderRig rig;
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}));
    EXPECT_EQ(sender->attach({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 3);
    // Four are offered but two places are left, so d and e are taken and the call returns 2, the
    // number added.
    EXPECT_EQ(sender->attach({QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")}), 2);
    EXPECT_EQ(sender->attached().size(), 5);
    EXPECT_EQ(sender->sendLaterRefusal(),
              QStringLiteral("Pictures can't be scheduled yet. Send them now, or schedule the words alone."));
    // Asking for the refusal changes nothing: the five pictures are still attached.
    EXPECT_EQ(sender->attached().size(), 5);
    while (!sender->attached().isEmpty())
        sender->removeAttached(0);
    EXPECT_EQ(sender->sendLaterRefusal(), QStringLiteral("Write something to schedule it."));
    sender->setText(QStringLiteral("later"));
    EXPECT_EQ(sender->sendLaterRefusal(), std::nullopt);
    // The words are still in the field, so the refusal that follows comes from the shape, which
    // now has no people.
    sender->setShape(shapeOf(4, {}));
    EXPECT_EQ(sender->sendLaterRefusal(), QStringLiteral("Messages here can't be scheduled."));
}

TEST(ThreadSender, VoiceNotesStartStopAndSend) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    roads.phoneBuild = true;
    roads.ownNetwork = false; // texts go through the phone link, which answers a turn later
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}), roads);
    // No answer has been set for voiceStart yet, so the recording does not start and the toast
    // tells about the microphone.
    waitFor(sender->record());
    EXPECT_FALSE(sender->recording());
    EXPECT_EQ(rig.toasts, QStringList{"Turn on microphone access for desktop apps in Windows Settings › Privacy & "
                                      "security › Microphone to record a voice message."});
    // A stop when nothing records shows nothing.
    Q_EMIT rig.phone.voiceStopped();
    EXPECT_EQ(rig.toasts.size(), 1);

    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{QStringLiteral("ok"), true}});
    waitFor(sender->record());
    // The answer named no seconds, so 60 is used; further down an answer with 30 replaces it.
    EXPECT_EQ(sender->recording(), 60);
    Q_EMIT rig.phone.voiceStopped();
    EXPECT_FALSE(sender->recording());
    EXPECT_EQ(rig.toasts.last(), QStringLiteral("The recording was thrown away when you left Stelvane."));

    rig.answerer->answers.insert(QStringLiteral("voiceStart"),
                                 QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("seconds"), 30}});
    waitFor(sender->record());
    EXPECT_EQ(sender->recording(), 30);
    rig.answerer->refuse << QStringLiteral("voiceSend");
    QSignalSpy reloads(sender.get(), &ThreadSender::reload);
    waitFor(sender->sendVoice());
    EXPECT_EQ(rig.toasts.last(), QStringLiteral("Couldn't send the voice message: the phone said no"));
    EXPECT_FALSE(sender->sending());
    // The reload comes after a refused voice note too, and sending() is false again, so the
    // composer is not left blocked.
    EXPECT_EQ(reloads.size(), 1);

    // Sending a voice note while a text is on its way throws the recording away.
    waitFor(sender->record());
    // Holding back the answer keeps the text's send unfinished while sendVoice is called.
    rig.answerer->later = true;
    sender->setText(QStringLiteral("first"));
    auto text = sender->send();
    waitFor(sender->sendVoice());
    EXPECT_EQ(rig.answerer->methods().last(), QStringLiteral("voiceCancel"));
    EXPECT_FALSE(sender->recording());
    // The text's send must finish before the test ends, since its coroutine still uses the sender
    // and the rig.
    waitFor(std::move(text));
}

TEST(ThreadSender, AStickerGoesByItsPackAndName) {
    SenderRig rig;
    rig.answerer->answers.insert(QStringLiteral("sendSticker"), qint64(4));
    auto sender = rig.make(shapeOf(4, {personAt(kNumber)}));
    bool askedEncrypted = false;
    // The picker stands in for the sticker panel. It notes the flag it is given, which must be the
    // one passed to sendSticker.
    auto pick = [&askedEncrypted](bool encrypted) -> QCoro::Task<std::optional<QString>> {
        askedEncrypted = encrypted;
        co_return QStringLiteral(":/assets/stickers/love/heart.webp");
    };
    waitFor(sender->sendSticker(pick, true));
    EXPECT_TRUE(askedEncrypted);
    const QVariantMap sent = rig.answerer->last(QStringLiteral("sendSticker"));
    // The name is built from the path: the folder "love" and the file "heart" without its ending
    // give "love-heart".
    EXPECT_EQ(sent.value(QStringLiteral("name")).toString(), QStringLiteral("love-heart"));
    EXPECT_FALSE(sent.value(QStringLiteral("picture")).toByteArray().isEmpty());
    EXPECT_FALSE(sender->sending());
    rig.answerer->refuse << QStringLiteral("sendSticker");
    waitFor(sender->sendSticker(pick, false));
    // The list holds this one toast, so the first sticker, which was taken, showed none.
    EXPECT_EQ(rig.toasts, QStringList{"Couldn't send the sticker: the phone said no"});
}

} // namespace
} // namespace quorvel
