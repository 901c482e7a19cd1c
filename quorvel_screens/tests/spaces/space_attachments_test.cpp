/*
 * Covers what a space's composer sends besides words: picked files, voice messages and stickers,
 * along with the plus button and the send menu that lead there. Names, the pick limit and the
 * strip of tiles are tested alone first. The later tests run a member's composer against faked
 * services and a scripted phone link, and read what arrives from the owner's room. The fakes read
 * the fixture's fields when they are called, so a test sets up the next answer just before the
 * action that asks for it.
 */
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/tests/conversation_composer/composer_fakes.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "stelvane_base/testing/file_tools.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using namespace space_chat_files;
using composer_testing::RecordingAnswerer;
using spaces_testing::FakeChatFiles;
using spaces_testing::roomUntil;

TEST(SpacePickedFiles, NamesAndWhatAPickTakes) {
    // Both separators count whatever the platform, and the last one of either kind wins, as the
    // mixed path shows.
    EXPECT_EQ(pickedName(QStringLiteral("C:\\Users\\ann\\Pictures\\tea.png")), "tea.png");
    EXPECT_EQ(pickedName(QStringLiteral("/home/ann/notes/agenda.pdf")), "agenda.pdf");
    EXPECT_EQ(pickedName(QStringLiteral("C:\\mixed/dir\\last/one.txt")), "one.txt");
    EXPECT_EQ(pickedName(QStringLiteral("bare.zip")), "bare.zip");
    struct Case {
        int picked, already;
        // First how many of the new files are taken, then whether some had to be left out.
        PickTake want;
    };
    // Ten is the most in all. 4 onto 7 would make 11, so 3 are taken and the flag is set; 3 onto 7
    // makes exactly 10 and leaves it unset. With 10 already there, nothing is taken.
    const Case cases[] = {
        {12, 0, {10, true}}, {6, 0, {6, false}}, {4, 7, {3, true}}, {3, 7, {3, false}}, {1, 10, {0, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickTake(c.picked, c.already), c.want) << c.picked << " onto " << c.already;
}

class SpacePickedStripTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.path() + "/" + name;
        stelvane::testing::writeFile(path, bytes);
        return path;
    }
    // Removes the folder and the files written into it when the test ends.
    QTemporaryDir dir;
};

TEST_F(SpacePickedStripTest, TilesShowPicturesOrNamesAndComeOffInOrder) {
    QImage red(32, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = dir.path() + "/red.png";
    ASSERT_TRUE(red.save(picture));
    // A picture's name over bytes that are no picture, to separate what a file is called from what
    // can be decoded.
    const QString broken = write(QStringLiteral("broken.png"), "not a picture");
    const QString longName = write(QStringLiteral("a-very-long-file-name-for-the-minutes-of-march.pdf"), "%PDF");
    std::vector<PickedFile> picked{{false, picture}, {false, broken}, {false, longName}};
    brisomar::testing::Themed ui;
    std::vector<PickedFile> removed;
    // The strip only reports which file was taken off; here the callback notes it and leaves the
    // list as it was.
    auto *strip = ui.add(new SpacePickedStrip(picked, [&](const PickedFile &f) { removed.push_back(f); }));
    ui.show();
    const auto tiles = strip->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles[0]->pictured());
    // A picture that does not decode shows its name with the image badge.
    EXPECT_FALSE(tiles[1]->pictured());
    // The kind follows from the name, since these bytes could not pass for an image.
    EXPECT_EQ(pickedKind(broken), FileKind::image);
    // The remove button keeps the whole name, however the tile cuts it.
    EXPECT_EQ(tiles[2]->removeButton()->accessibleName(),
              "Take off a-very-long-file-name-for-the-minutes-of-march.pdf");
    // The middle tile is pressed, so that a mix-up of tile and file would hand back a different
    // path.
    QTest::mouseClick(tiles[1]->removeButton(), Qt::LeftButton);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].path, broken);
}

// The member's composer in "Tea club" with files, a phone link and stickers.
class SpaceAttachments : public space_testing::SpacePair {
protected:
    QString write(const QString &name) {
        const QString path = dir.path() + "/" + name;
        stelvane::testing::writeFile(path, QByteArray(12, 'x'));
        return path;
    }
    // The lambdas and the phone pointer refer to the fixture, so the widgets must go before it
    // does. They do: each test's ui is a local that ends with the test body.
    SpaceServices services() {
        SpaceServices s;
        s.pickFiles = [this]() -> QCoro::Task<std::vector<PickedFile>> {
            // Thrown inside the coroutine, the error travels in the task and comes out where the
            // composer awaits it.
            if (!pickFails.isEmpty())
                throw stelvane::UserError(pickFails);
            co_return std::vector<PickedFile>(toPick); // a copy: the list is read again
        };
        // The capture shares ownership, so the store lives as long as any copy of these services.
        s.files = [store = files]() -> std::shared_ptr<FilesStore> { return store; };
        s.phone = &phone;
        s.pickSticker = [this](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return sticker; };
        s.newPoll = [this](QWidget *, HangoutRoom *) { ++pollsAsked; };
        return s;
    }
    std::vector<PickedFile> files12() {
        std::vector<PickedFile> out;
        // Names count from 1 and indexes from 0: toPick[9] is f10.txt.
        for (int i = 1; i <= 12; ++i)
            out.push_back({false, write(QStringLiteral("f%1.txt").arg(i))});
        return out;
    }
    QTemporaryDir dir;
    std::shared_ptr<FakeChatFiles> files = std::make_shared<FakeChatFiles>();
    // Must stay above phone, which is built from it; members are initialised in the order they are
    // declared.
    std::shared_ptr<RecordingAnswerer> answerer = std::make_shared<RecordingAnswerer>();
    Sms phone{answerer};
    std::vector<PickedFile> toPick;
    // While this is empty the picker succeeds; any text makes it fail with that text.
    QString pickFails;
    // Without a value the picker reports that no sticker was chosen.
    std::optional<QString> sticker;
    int pollsAsked = 0;
};

TEST_F(SpaceAttachments, TwelvePickedGiveTenThatGoWithTheWordsToTheOthers) {
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), member.room.get());
    // The provider wraps the chat so that the toasts the composer raises can be read back through
    // current().
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    SpaceComposer *composer = chat->composer();
    // Twelve are offered to an empty composer, two more than one message takes.
    toPick = files12();
    ASSERT_TRUE(composer->plusAction());
    stelvane::testing::waitFor(composer->attach());
    ASSERT_EQ(composer->picked().size(), 10u);
    // The first ten stay in the order picked, so the last one kept is f10.txt.
    EXPECT_EQ(composer->picked().back().path, toPick[9].path);
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "Up to 10 files go with one message.");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::neutral);
    auto *strip = composer->findChild<SpacePickedStrip *>("picked-strip");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->tiles().size(), 10);
    // Full, and no poll while files are picked: the plus button does nothing.
    EXPECT_FALSE(composer->plusAction());

    // A reply set before the send goes with the files and is dropped after.
    ASSERT_TRUE(owner.room->send(QStringLiteral("who has the minutes?")));
    // The reply needs the member's own copy of the message, so its arrival is awaited before
    // find() is used for it.
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("who has the minutes?")); }));
    composer->startReply(*find(member, QStringLiteral("who has the minutes?")));
    QPlainTextEdit *field = composer->field();
    QTest::keyClicks(field, QStringLiteral("the minutes"));
    QTest::keyClick(field, Qt::Key_Return);
    // Checked with no wait: the composer empties itself on Return and does not hold on until the
    // others have the files.
    EXPECT_TRUE(composer->picked().empty());
    EXPECT_FALSE(composer->reply());
    EXPECT_TRUE(field->toPlainText().isEmpty());
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("the minutes")); }));
    const HangoutMessage *got = find(owner, QStringLiteral("the minutes"));
    // All ten travel in the one message with the words, not in a message each.
    ASSERT_EQ(got->files.size(), 10u);
    EXPECT_EQ(got->files[0].name, "f1.txt");
    EXPECT_EQ(got->files[9].name, "f10.txt");
    ASSERT_TRUE(got->reply);
    EXPECT_FALSE(got->voice);
}

TEST_F(SpaceAttachments, ThePlusButtonOffersFilesAndAPollOrSaysWhatFailed) {
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), member.room.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    SpaceComposer *composer = chat->composer();
    // Six of none: all six, no toast.
    toPick = files12();
    // Six fit under the limit of ten, so nothing is left out and there is nothing to tell.
    toPick.resize(6);
    stelvane::testing::waitFor(composer->attach());
    EXPECT_EQ(composer->picked().size(), 6u);
    EXPECT_FALSE(toasts->current());
    // Taking one off leaves the others in their order.
    composer->unpick(composer->picked()[2]);
    ASSERT_EQ(composer->picked().size(), 5u);
    // With f3.txt gone from index 2, f4.txt moves up into its place, and that is toPick[3].
    EXPECT_EQ(composer->picked()[2].path, toPick[3].path);
    // A failing picker keeps what is there.
    pickFails = QStringLiteral("the disk is gone");
    // The failure ends inside attach(), which shows it as a toast; the awaited task itself
    // finishes normally.
    stelvane::testing::waitFor(composer->attach());
    EXPECT_EQ(composer->picked().size(), 5u);
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "Couldn't add that: the disk is gone");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // Scheduling is refused while files are picked.
    composer->sendMenu();
    EXPECT_EQ(toasts->current()->message,
              "Files can't be scheduled yet. Send them now, or schedule the words alone.");
    // Without a files store, the plus button is left with the poll alone:
    // a sheet; without either, nothing.
    SpaceServices bare;
    // The last argument names the thread; nullopt puts the composer in the space itself.
    auto *plain = new SpaceComposer(bare, member.room.get(), std::nullopt);
    ui.add(plain);
    EXPECT_FALSE(plain->plusAction());
    SpaceServices pollOnly;
    // An empty body is enough, since the plus button asks whether a poll function is set and does
    // not call it at this point.
    pollOnly.newPoll = [](QWidget *, HangoutRoom *) {};
    auto *polls = new SpaceComposer(pollOnly, member.room.get(), std::nullopt);
    ui.add(polls);
    EXPECT_TRUE(polls->plusAction());
    // In a thread there is no poll.
    auto *threaded = new SpaceComposer(pollOnly, member.room.get(), QStringLiteral("t1"));
    ui.add(threaded);
    EXPECT_FALSE(threaded->plusAction());
    // Without files, the send menu schedules the words for this space; its
    // clear empties the field.
    SpaceServices later;
    std::optional<SpaceServices::SendLater> asked;
    QString words;
    std::function<void()> clear;
    // Stands in for the menu: it keeps what the composer passes, and clear is called by hand
    // further down, as a finished schedule would do.
    later.sendMenu = [&](QWidget *, const QString &text, std::optional<SpaceServices::SendLater> target,
                         std::function<void()> done) {
        words = text;
        asked = target;
        clear = std::move(done);
    };
    auto *scheduling = new SpaceComposer(later, member.room.get(), std::nullopt);
    ui.add(scheduling);
    scheduling->field()->setPlainText(QStringLiteral("tea at four"));
    scheduling->sendMenu();
    EXPECT_EQ(words, "tea at four");
    // A target must be given; its seed and name tell the scheduler which space the words are for.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->seed, space.seed);
    EXPECT_EQ(asked->name, "Tea club");
    ASSERT_TRUE(clear);
    clear();
    EXPECT_TRUE(scheduling->field()->toPlainText().isEmpty());
}

TEST_F(SpaceAttachments, AVoiceMessageRecordsGoesAsOneVoiceFileAndKeepsTheReply) {
    // The file must really exist, because its bytes are sent once the phone link names it as the
    // finished recording.
    const QString recorded = write(QStringLiteral("voice-1.m4a"));
    // Answers are looked up by method name. The "seconds" given here become the composer's
    // recording limit, 30 in place of the default.
    answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 30}});
    answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", recorded}});
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), member.room.get());
    ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    SpaceComposer *composer = chat->composer();
    ASSERT_TRUE(owner.room->send(QStringLiteral("say it")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("say it")); }));
    composer->startReply(*find(member, QStringLiteral("say it")));

    auto *mic = composer->findChild<QAbstractButton *>("composer-mic");
    ASSERT_TRUE(mic && mic->isEnabled());
    QTest::mouseClick(mic, Qt::LeftButton);
    // The click only starts the recording and gives the test nothing to await, so the limit's
    // appearance marks that the phone has answered.
    ASSERT_TRUE(roomUntil([&] { return composer->recordingLimit().has_value(); }));
    EXPECT_EQ(*composer->recordingLimit(), 30);
    // The composer asks the phone for a recording kept as a file, which is what it later sends.
    EXPECT_EQ(answerer->last(QStringLiteral("voiceStart")).value("file"), true);
    auto *recorder = qobject_cast<recordings::VoiceRecorder *>(composer->recorder());
    ASSERT_TRUE(recorder);
    // The recorder takes the field's place while recording, and the field returns once the message
    // is sent.
    EXPECT_TRUE(roomUntil([&] { return recorder->isVisible(); }));
    EXPECT_FALSE(composer->field()->isVisible());

    stelvane::testing::waitFor(composer->sendVoice());
    EXPECT_FALSE(composer->recordingLimit());
    EXPECT_TRUE(roomUntil([&] { return composer->field()->isVisible(); }));
    // Words and voice share the owner's message list, so the voice flag is what picks out the
    // right one.
    ASSERT_TRUE(roomUntil([&] {
        for (const HangoutMessage &m : owner.room->messages())
            if (m.voice)
                return true;
        return false;
    }));
    for (const HangoutMessage &m : owner.room->messages())
        if (m.voice) {
            // One file, no text and no reply: a voice message carries nothing else from the
            // composer.
            ASSERT_EQ(m.files.size(), 1u);
            EXPECT_EQ(m.files[0].name, "voice-1.m4a");
            EXPECT_TRUE(m.text.isEmpty());
            EXPECT_FALSE(m.reply);
        }
    // The reply waits for the next words.
    EXPECT_TRUE(composer->reply());
}

TEST_F(SpaceAttachments, VoiceFailuresSayWhyAndAGoneComposerCancelsTheRecording) {
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), member.room.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    SpaceComposer *composer = chat->composer();
    // No microphone: the phone link answers without "ok".
    answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", false}});
    // A refusal is no exception here: record() finishes, sets no limit and leaves the reason in a
    // toast.
    stelvane::testing::waitFor(composer->record());
    EXPECT_FALSE(composer->recordingLimit());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message,
              "Turn on microphone access for desktop apps in Windows Settings › Privacy & security › Microphone to "
              "record a voice message.");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);

    // Started, then the finished file is gone: not taken.
    answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}});
    // Nothing was written at this path, so the recording seems to finish but there is no file to
    // send.
    answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", dir.path() + "/none.m4a"}});
    stelvane::testing::waitFor(composer->record());
    // Falling back to 0 makes a missing limit fail the comparison instead of reading an empty
    // optional.
    EXPECT_EQ(composer->recordingLimit().value_or(0), 60); // none named: 60
    stelvane::testing::waitFor(composer->sendVoice());
    EXPECT_EQ(toasts->current()->message, "Couldn't send the voice message.");

    // Discarding cancels on the phone and brings the field back.
    stelvane::testing::waitFor(composer->record());
    // This returns at once and the cancel reaches the phone afterwards, so the call is polled for
    // below.
    composer->discardVoice();
    EXPECT_FALSE(composer->recordingLimit());
    ASSERT_TRUE(roomUntil([&] { return answerer->methods().contains(QStringLiteral("voiceCancel")); }));

    // The composer goes while it records: the recording is cancelled.
    answerer->calls.clear();
    {
        // A separate composer is used, so that deleting it leaves the chat and its own composer
        // alone.
        auto *recording = new SpaceComposer(services(), member.room.get(), std::nullopt);
        ui.add(recording);
        stelvane::testing::waitFor(recording->record());
        ASSERT_TRUE(recording->recordingLimit());
        // Nothing else tells the phone to stop here; the cancel comes from the composer's going.
        delete recording;
    }
    ASSERT_TRUE(roomUntil([&] { return answerer->methods().contains(QStringLiteral("voiceCancel")); }));

    // The composer goes while the start is pending: the recording is cancelled.
    answerer->calls.clear();
    // Holds back the phone's reply, so that record() is still waiting for it when the composer is
    // deleted.
    answerer->later = true;
    auto *gone = new SpaceComposer(services(), member.room.get(), std::nullopt);
    ui.add(gone);
    // The task is kept but not awaited; awaiting it would let the start finish first.
    auto starting = gone->record();
    delete gone;
    ASSERT_TRUE(roomUntil([&] { return answerer->methods().contains(QStringLiteral("voiceCancel")); }));
    // The calls were cleared before, so this shows that the start did go out and the cancel came
    // after it, not in its place.
    EXPECT_EQ(answerer->methods().first(), "voiceStart");
}

TEST_F(SpaceAttachments, AStickerGoesByItsNameWithoutTheReply) {
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), member.room.get());
    ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    SpaceComposer *composer = chat->composer();
    ASSERT_TRUE(owner.room->send(QStringLiteral("hi")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("hi")); }));
    composer->startReply(*find(member, QStringLiteral("hi")));
    // The sent name is made from the last folder and the file name without its ending:
    // love/heart.webp goes as "love-heart".
    sticker = QStringLiteral("assets/stickers/love/heart.webp");
    auto *button = composer->findChild<QAbstractButton *>("composer-stickers");
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Returning !m.reply makes a sticker that carries the reply fail as well, by letting the wait
    // run out.
    ASSERT_TRUE(roomUntil([&] {
        for (const HangoutMessage &m : owner.room->messages())
            if (m.sticker == QStringLiteral("love-heart"))
                return !m.reply;
        return false;
    }));
    // The reply is still set on the composer, kept for the next words as with a voice message.
    EXPECT_TRUE(composer->reply());
}

} // namespace
} // namespace quorvel::hangout_screen
