/*
 * Drives real InboxComposer widgets with everything around them faked: MediaFake plays the
 * network, RecordingAnswerer the phone link, and a loopback HTTP server the voice changer. All
 * tests but the one on the sticker folder start from a MediaRig, whose flags are set before the
 * composer is built, while scripted answers and the refusal may change between sends. A test then
 * clicks buttons or types, or awaits the composer's own coroutines with waitFor, and uses
 * pumpUntil where there is no task to await. Results are read from the far side: sends kept by the
 * fake network, methods the answerer heard, the toast on show and files on disk.
 */
#include "stelvane_base/words.h"
// The inbox composer's emoji, sticker and voice-message buttons as the
// network answers, voice messages and stickers sent through the network's
// files, a recording stopped when the composer goes, and the stickers' folder.

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/conversation_composer/composer_fakes.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_screens/recordings/voice_message.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::inbox_screens {
namespace {

using composer_testing::RecordingAnswerer;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A network that says what it offers and keeps what its files send carried.
class MediaFake : public inbox_screens_testing::ChatFake {
public:
    // One sendFiles call as it arrived. It is kept before the refusal is looked at, so a refused
    // send is in the list as well.
    struct Sent {
        QStringList paths;
        QString caption;
        bool sticker = false, voice = false;
    };
    bool offersComposerExtras() const override { return extras; }
    // Stickers and voice messages travel as files, so `files` gates both flags: with files off,
    // stickersToo and voiceToo may be true and both answers are still false.
    bool canSendStickers() const override { return files && stickersToo; }
    bool canSendVoice() const override { return files && voiceToo; }
    // Records first and throws second, which lets a test tell a send the network refused from one
    // that did not reach it. The throw happens inside the coroutine, so the UserError comes out
    // where the task is awaited, not at the call.
    QCoro::Task<void> sendFiles(QString, QStringList paths, QString caption, bool sticker, bool voice) override {
        sent.append({paths, caption, sticker, voice});
        if (!refusal.isEmpty())
            throw stelvane::UserError(refusal);
        co_return;
    }
    // Obeys the same refusal as sendFiles but keeps nothing, so a thread reply shows up only in
    // what the analytics hear.
    QCoro::Task<void> replyInThread(QString, QString, QString) override {
        if (!refusal.isEmpty())
            throw stelvane::UserError(refusal);
        co_return;
    }
    // `running` speaks for the chat itself: asked about a thread the answer is false, even while
    // the chat's task runs.
    bool canStopIn(const QString &, const std::optional<QString> &thread) const override {
        return running && !thread;
    }
    // Notes the chat and leaves `running` as it was, so a test that wants the task over must turn
    // it off itself.
    void stopIn(const QString &chatId, const std::optional<QString> &) override { stopped << chatId; }
    bool extras = true, stickersToo = true, voiceToo = true, running = false;
    QStringList stopped;
    // Empty means accept. Once set it stays in force for later files and thread replies on the
    // same fake, until a test changes it.
    QString refusal;
    QList<Sent> sent;
};

// Compared whole with the toast, so a change to the composer's wording has to be made here too.
const QString kMicWords = QStringLiteral("Turn on microphone access for desktop apps in Windows Settings › Privacy & "
                                         "security › Microphone to record a voice message.");

// Declaration order matters: members are built from the top down, and phone needs answerer while
// state needs phone. The answerer is shared with the phone, which is how a test scripts replies
// and reads back what was asked.
struct MediaRig {
    brisomar::testing::Themed ui;
    MediaFake network;
    std::shared_ptr<RecordingAnswerer> answerer = std::make_shared<RecordingAnswerer>();
    Sms phone{answerer};
    AppState state{phone};
    // What the sticker picker answers; nullopt is a picker that was dismissed.
    std::optional<QString> sticker;
    QString stickerFolder;
    // Set by open() alone. A test that builds its composer by hand leaves it null, and toast()
    // then gives an empty string.
    brisomar::BrisomarToastProvider *toasts = nullptr;

    // Builds a fresh set on each call. The sticker picker holds `this` and reads `sticker` when it
    // is asked, so a test may change the sticker after opening the composer; stickerFolder is
    // copied here and has to be set first.
    InboxScreenServices services(bool withPhone = true) {
        InboxScreenServices s;
        if (withPhone)
            s.phone = &phone;
        s.state = &state;
        s.emoji = EmojiTableLoader([](QString) -> QCoro::Task<QByteArray> {
            // A table of one emoji, answered from memory. Its first four bytes are the UTF-8 form
            // of U+1F334, the character the suggestions test expects to find in the field.
            co_return QByteArray("\xf0\x9f\x8c\xb4\t0\t0.6\tpalm tree\tpalm\t\tpalm_tree\n");
        });
        s.pickSticker = [this](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return sticker; };
        s.stickerFolder = stickerFolder;
        return s;
    }
    // Null unless a test lends a changer, and read in open(), so it must be set before that. The
    // tests declare their ChangerRig after the MediaRig, so the changer is destroyed first and
    // this pointer turns null by itself.
    QPointer<VoiceChanger> changer;
    bool sheets = false;
    // Opens a composer on chat c1 inside a toast provider and a shown window; without the window
    // shown, the tests' isVisible() checks could not pass. No thread means the chat itself. The
    // composer belongs to the widgets around it, so callers keep a plain pointer, and deleting it
    // early takes it out of its parent.
    InboxComposer *open(std::optional<QString> thread = std::nullopt, bool withPhone = true) {
        InboxScreenServices s = services(withPhone);
        s.voiceChanger = changer;
        auto *composer = new InboxComposer({&network, QStringLiteral("c1"), QStringLiteral("Ann"), thread, false}, s);
        QWidget *page = composer;
        if (sheets) // a navigator above, for the sheets the composer opens
            page = new stelvane::view::Navigator(composer);
        toasts = ui.add(new brisomar::BrisomarToastProvider(page));
        ui.window.resize(480, 200);
        ui.show();
        return composer;
    }
    QString toast() const { return toasts && toasts->current() ? toasts->current()->message : QString(); }
};

// The composer's button of that name, once the boxes it replaced are gone.
QAbstractButton *button(QWidget *composer, const char *name) {
    // A widget dropped with deleteLater() remains a child, and findable, until its DeferredDelete
    // event is delivered. Without this line a test that expects no button could be handed the one
    // just replaced. The null receiver means the events of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return composer->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

TEST(InboxComposerMedia, ButtonsFollowWhatTheNetworkOffers) {
    enum Phone { none, link, native };
    struct Case {
        const char *what;
        bool files, extras, stickersToo, voiceToo, thread;
        Phone phone;
        bool attached;
        // Each button: 0 absent, 1 shown disabled, 2 shown enabled.
        int emoji, stickers, mic;
    };
    // Two different rules show here. With "no files" extras stays on while canSendStickers() and
    // canSendVoice() turn false, so both buttons are shown disabled: 2, 1, 1. With "the assistant"
    // extras itself is off and all three are absent: 0, 0, 0.
    const Case cases[] = {
        {"any network", true, true, true, true, false, link, false, 2, 2, 2},
        {"no files", false, true, true, true, false, link, false, 2, 1, 1},
        {"under a thread", true, true, true, true, true, link, false, 2, 1, 1},
        {"the assistant", true, false, false, false, false, link, false, 0, 0, 0},
        {"no phone link", true, true, true, true, false, none, false, 2, 2, 1},
        // A phone's own keyboard has the emoji.
        {"on the phone's own channel", true, true, true, true, false, native, false, 0, 2, 2},
        // With a file attached the box is filled: no stickers, the microphone waits.
        {"a file attached", true, true, true, true, false, link, true, 2, 0, 1},
    };
    // Puts presence and enabledness into one number, so a missing button compares as 0 instead of
    // being dereferenced.
    const auto state = [](QAbstractButton *b) { return b ? (b->isEnabled() ? 2 : 1) : 0; };
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/notes.txt");
    stelvane::testing::writeFile(file, "x");
    for (const Case &c : cases) {
        MediaRig rig;
        rig.network.files = c.files;
        rig.network.extras = c.extras;
        rig.network.stickersToo = c.stickersToo;
        rig.network.voiceToo = c.voiceToo;
        Sms own; // the native channel
        InboxScreenServices s = rig.services(c.phone != none);
        if (c.phone == native)
            s.phone = &own;
        s.files.pickFiles = [file](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{file}; };
        // Built by hand, since the case needs its own phone and file picker and open() takes
        // neither.
        auto *composer = new InboxComposer(
            {&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"),
             c.thread ? std::optional<QString>(QStringLiteral("t1")) : std::nullopt, false},
            s);
        rig.ui.add(composer);
        rig.ui.show();
        // Awaited, so the file is in the box before the buttons are read.
        if (c.attached)
            waitFor(composer->attach());
        EXPECT_EQ(state(button(composer, "composer-emoji")), c.emoji) << c.what;
        EXPECT_EQ(state(button(composer, "composer-stickers")), c.stickers) << c.what;
        EXPECT_EQ(state(button(composer, "composer-mic")), c.mic) << c.what;
    }
}

// While the chat's task runs and nothing is typed, Stop stands where send
// was and stops it; typing brings send back, and a thread without a task
// keeps its send.
TEST(InboxComposerMedia, StopStandsWhereSendWasWhileATaskRuns) {
    MediaRig rig;
    // The same flags as the assistant's case above, which leaves no emoji, sticker or microphone
    // button in the composer.
    rig.network.extras = false;
    rig.network.stickersToo = false;
    rig.network.voiceToo = false;
    rig.network.running = true;
    InboxComposer *composer = rig.open();
    QAbstractButton *stop = button(composer, "composer-stop");
    // An assertion that ends the test, because the pointer is used on the next line.
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop"));
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(button(composer, "composer-send"), nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(rig.network.stopped, QStringList{QStringLiteral("c1")});

    // Nothing is pumped between the typing and the checks apart from deferred deletes, so the
    // composer has to swap Stop for send as the text changes.
    composer->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("and then"));
    EXPECT_EQ(button(composer, "composer-stop"), nullptr);
    EXPECT_NE(button(composer, "composer-send"), nullptr);

    rig.network.running = false;
    // An empty field would bring Stop back if the task still ran. It stays away, which shows that
    // the composer asks canStopIn again and does not reuse its first answer.
    composer->findChild<QPlainTextEdit *>()->clear();
    EXPECT_EQ(button(composer, "composer-stop"), nullptr);
}

// Ctrl+V with a picture on the clipboard attaches it while files may be
// attached, and does nothing more once 10 are; a network that takes no
// files gets the field's text paste.
TEST(InboxComposerMedia, APastedPictureIsAttachedWhileFilesMayBe) {
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (const bool files : {true, false}) {
        MediaRig rig;
        rig.network.files = files;
        InboxScreenServices s = rig.services();
        s.pictureFolder = dir.path() + QStringLiteral("/pasted");
        QStringList picked;
        // Nine picked files leave room for one more: the first paste makes 10 and the second meets
        // the limit.
        for (int i = 0; i < 9; ++i) {
            picked << dir.path() + QStringLiteral("/f%1.txt").arg(i);
            stelvane::testing::writeFile(picked.last(), "x");
        }
        s.files.pickFiles = [picked](int) -> QCoro::Task<std::optional<QStringList>> { co_return picked; };
        auto *composer = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt, false}, s);
        rig.ui.add(composer);
        rig.ui.show();
        if (files)
            waitFor(composer->attach());
        QGuiApplication::clipboard()->setImage(image);
        composer->field()->setFocus();
        QTest::keyClick(composer->field(), Qt::Key_V, Qt::ControlModifier);
        if (!files) {
            // A paste that wrongly attached the picture gets a turn of the event loop to show
            // itself before the list is found empty.
            QCoreApplication::processEvents();
            EXPECT_TRUE(composer->files().isEmpty());
            continue;
        }
        // A key press gives no task to await, so the count is pumped for: 9 picked and 1 pasted.
        ASSERT_TRUE(pumpUntil([&] { return composer->files().size() == 10; }));
        EXPECT_TRUE(composer->files().last().endsWith(QStringLiteral(".png")));
        // Read back from disk, which shows the picture was really written and is the one from the
        // clipboard. PNG loses nothing, so the colour can be compared exactly.
        EXPECT_EQ(QImage(composer->files().last()).pixelColor(1, 1), QColor(Qt::blue));
        QTest::keyClick(composer->field(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(composer->files().size(), 10);
    }
}

// Every send is counted with its kind of chat, the network and what went;
// a thread reply that fails is counted as failed, with the error's kind.
TEST(InboxComposerMedia, SendsAreCountedByKindOfChat) {
    class Events : public Analytics {
    public:
        // Flattens an event to its name, a space and compact JSON. ordered_json keeps properties
        // in the order they were added, so the comparison below fixes their order as well as their
        // values.
        void capture(const QString &event, const nlohmann::ordered_json &properties) override {
            heard << event + u' ' + QString::fromStdString(properties.dump());
        }
        void flush() override {}
        QStringList heard;
    } events;
    MediaRig rig;
    rig.network.voiceToo = false;
    InboxScreenServices s = rig.services();
    s.analytics = &events;
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/notes.txt");
    stelvane::testing::writeFile(file, "x");
    s.files.pickFiles = [file](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{file}; };
    auto *chat = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt, false}, s);
    // A second composer on the same network and the same analytics, this one in thread t1, so both
    // kinds of chat land in one list in the order they were sent.
    auto *thread = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("t1"), false}, s);
    rig.ui.add(chat);
    rig.ui.add(thread);
    rig.ui.show();
    chat->field()->setPlainText(QStringLiteral("hi"));
    waitFor(chat->send());
    waitFor(chat->attach());
    waitFor(chat->send());
    thread->field()->setPlainText(QStringLiteral("in the thread"));
    waitFor(thread->send());
    rig.network.refusal = QStringLiteral("That thread is gone.");
    thread->field()->setPlainText(QStringLiteral("again"));
    waitFor(thread->send());
    // Four sends give five events. A send is counted as message_sent whether or not the network
    // takes it, so the refused reply adds a message_sent and then a message_failed.
    EXPECT_EQ(events.heard.join(u'\n'),
              (QStringList{
                  QStringLiteral(R"(message_sent {"chat":"network","network":"bluesky","reply":false})"),
                  QStringLiteral(R"(message_sent {"chat":"network","network":"bluesky","files":1})"),
                  QStringLiteral(R"(message_sent {"chat":"network_thread","network":"bluesky"})"),
                  QStringLiteral(R"(message_sent {"chat":"network_thread","network":"bluesky"})"),
                  QStringLiteral(R"(message_failed {"chat":"network_thread","network":"bluesky","error":"UserError"})"),
              }.join(u'\n')));
}

// ":palm" offers the palm tree; Enter takes it into the field rather than
// sending, and the assistant's composer offers no suggestions at all.
TEST(InboxComposerMedia, ShortcodeSuggestionsTakeEnterBeforeSending) {
    MediaRig rig;
    // With this setting Enter sends. That makes the first Enter below a real contest between the
    // suggestions and sending.
    rig.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    InboxComposer *composer = rig.open();
    auto *panel = composer->findChild<QWidget *>(QStringLiteral("emoji-suggestions"));
    ASSERT_TRUE(panel);
    composer->field()->setFocus();
    QTest::keyClicks(composer->field(), QStringLiteral("go :palm"));
    // The emoji table is loaded by a coroutine, so the panel may open some time after the last
    // key.
    ASSERT_TRUE(pumpUntil([&] { return !panel->isHidden(); }, 5000));
    QTest::keyClick(composer->field(), Qt::Key_Return);
    EXPECT_TRUE(composer->field()->toPlainText().startsWith(QStringLiteral("go \U0001F334")))
        << composer->field()->toPlainText().toStdString();
    // The fake logs a send as "send", the chat and the text. contains() compares whole entries, so
    // this looks for exactly the message the first Enter would have sent had the panel not taken
    // it.
    EXPECT_FALSE(rig.network.asked.contains(QStringLiteral("send c1 go :palm")));
    QTest::keyClick(composer->field(), Qt::Key_Return);
    // With the suggestion taken, the second Enter sends. filter() matches part of an entry, so the
    // emoji and whatever follows it need not be spelled out.
    EXPECT_TRUE(pumpUntil([&] { return rig.network.asked.filter(QStringLiteral("send c1 go ")).size() == 1; }));

    MediaRig assistant;
    assistant.network.extras = false;
    EXPECT_FALSE(assistant.open()->findChild<QWidget *>(QStringLiteral("emoji-suggestions")));
}

TEST(InboxComposerMedia, AVoiceMessageRecordsAndGoesAsOneVoiceFile) {
    MediaRig rig;
    QTemporaryDir dir;
    const QString recorded = dir.path() + QStringLiteral("/voice-1.m4a");
    stelvane::testing::writeFile(recorded, QByteArray(12, 'x'));
    // Scripted before the click, because the composer asks the phone as soon as recording starts.
    // The "seconds" it answers become the composer's voiceLimit, here 30.
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 30}});
    rig.answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", recorded}});
    InboxComposer *composer = rig.open();
    QAbstractButton *mic = button(composer, "composer-mic");
    ASSERT_TRUE(mic && mic->isEnabled());
    QTest::mouseClick(mic, Qt::LeftButton);
    // voiceLimit() is an optional that is empty while nothing is recorded, so comparing it with 30
    // waits for the phone's answer and checks the value in one go.
    ASSERT_TRUE(pumpUntil([&] { return composer->voiceLimit() == 30; }));
    EXPECT_EQ(rig.answerer->last(QStringLiteral("voiceStart")).value("file"), true);
    auto *recorder = qobject_cast<recordings::VoiceRecorder *>(composer->recorder());
    ASSERT_TRUE(recorder);
    // The recorder takes the field's place while a recording runs; the field comes back at the end
    // of the test, once the message has gone.
    EXPECT_TRUE(pumpUntil([&] { return recorder->isVisible(); }));
    EXPECT_FALSE(composer->field()->isVisible());

    waitFor(composer->sendVoice());
    EXPECT_FALSE(composer->voiceLimit());
    ASSERT_EQ(rig.network.sent.size(), 1);
    EXPECT_EQ(rig.network.sent[0].paths, QStringList{recorded});
    EXPECT_TRUE(rig.network.sent[0].voice);
    EXPECT_FALSE(rig.network.sent[0].sticker);
    EXPECT_TRUE(rig.network.sent[0].caption.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return composer->field()->isVisible(); }));
}

// One composer goes through three takes in a row: one that does not start, one the network refuses
// and one that is discarded. Each later take therefore also shows that the failure before it left
// the composer able to record again.
TEST(InboxComposerMedia, VoiceFailuresSayWhyAndDiscardingCancels) {
    MediaRig rig;
    InboxComposer *composer = rig.open();
    // No microphone: the phone link answers without "ok".
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", false}});
    waitFor(composer->record());
    EXPECT_FALSE(composer->voiceLimit());
    EXPECT_EQ(rig.toast(), kMicWords);
    EXPECT_EQ(rig.toasts->current()->tone, brisomar::BrisomarToastTone::danger);

    // Started (no limit named: 60), then the network refuses the file.
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}});
    // The test writes no file at this path. The fake network keeps paths without opening them, so
    // the name is enough.
    rig.answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", QStringLiteral("/tmp/v.m4a")}});
    waitFor(composer->record());
    EXPECT_EQ(composer->voiceLimit().value_or(0), 60);
    rig.network.refusal = QStringLiteral("The file is too big.");
    waitFor(composer->sendVoice());
    EXPECT_TRUE(rig.toast().startsWith(QStringLiteral("Couldn't send the voice message: "))) << rig.toast().toStdString();

    waitFor(composer->record());
    // The limit is cleared before discardVoice() returns, while the cancel sent to the phone is
    // allowed to arrive later and is pumped for.
    composer->discardVoice();
    EXPECT_FALSE(composer->voiceLimit());
    EXPECT_TRUE(pumpUntil([&] { return rig.answerer->methods().contains(QStringLiteral("voiceCancel")); }));
}

TEST(InboxComposerMedia, ARecordingStopsWhenTheComposerGoes) {
    MediaRig rig;
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 30}});
    {
        InboxComposer *composer = rig.open();
        waitFor(composer->record());
        ASSERT_TRUE(composer->voiceLimit());
        delete composer;
    }
    EXPECT_TRUE(pumpUntil([&] { return rig.answerer->methods().contains(QStringLiteral("voiceCancel")); }));

    // Gone while the start is still on its way: it is stopped once it starts.
    rig.answerer->calls.clear();
    // Holds the phone's answers back, so record() is still waiting for voiceStart when the
    // composer is deleted. The calls were cleared just above; otherwise the voiceCancel from the
    // first half would satisfy the check below.
    rig.answerer->later = true;
    auto *gone = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt, false},
                                   rig.services());
    // A QCoro task runs up to its first wait as soon as it is called, so the phone has been asked
    // to start before the delete.
    auto starting = gone->record();
    delete gone;
    EXPECT_TRUE(pumpUntil([&] { return rig.answerer->methods().contains(QStringLiteral("voiceCancel")); }));
    // The cancel must follow the start. Sent ahead of it, it would have nothing to stop and the
    // microphone would stay on.
    EXPECT_EQ(rig.answerer->methods().first(), QStringLiteral("voiceStart"));
    EXPECT_TRUE(rig.network.sent.isEmpty());
}

// A changer switched on, against a stand-in of its service on loopback that
// answers each change with the next of `answers`.
struct ChangerRig {
    // The changer is declared last and so destroyed first, while the folder and the server it was
    // given still exist.
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    QList<stelvane::web::HttpResponse> answers;
    std::unique_ptr<VoiceChanger> changer;
    ChangerRig() {
        // The port is known once the server listens, and the changer's base address is made from
        // it further down, so this has to come first.
        EXPECT_TRUE(server.listen());
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            // One scripted answer is used up per request. A request nobody scripted gets a 500 and
            // fails at once instead of leaving the test waiting.
            x->respond(answers.isEmpty() ? stelvane::web::HttpResponse::text(500, "none left") : answers.takeFirst(), true);
        });
        VoiceChangerSetup s;
        s.folder = dir.path();
        s.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        // The key is answered from memory and keeping one does nothing, so these tests leave the
        // system's own key store alone.
        s.secretRead = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk_12345678"); };
        s.secretKeep = [](QString, QString) -> QCoro::Task<void> { co_return; };
        s.pluginOn = [] { return true; };
        changer = std::make_unique<VoiceChanger>(s);
        changer->choose(ChangerVoice{"voice0000x", "Ann", "", std::nullopt});
    }
};

TEST(InboxComposerMedia, AChangedVoiceSaysSoAndGoesAsTheChangedFileOrNotAtAll) {
    MediaRig rig;
    ChangerRig service;
    ASSERT_TRUE(service.changer->active());
    // Lent before open(), which hands the changer on to the composer.
    rig.changer = service.changer.get();
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 30}});
    InboxComposer *composer = rig.open();
    // Writes a recording, makes it the phone's next voiceFinish answer and starts recording, which
    // leaves the composer ready for sendVoice(). The file has to exist, since the changer works
    // from its bytes and the test checks whether it is still there.
    auto take = [&](const char *name) {
        const QString path = service.dir.filePath(QString::fromLatin1(name));
        stelvane::testing::writeFile(path, QByteArray(5000, 'r'));
        rig.answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", path}});
        waitFor(composer->record());
        return path;
    };

    // The service refuses: nothing goes, the recording stays for another try.
    const QString first = take("first.m4a");
    service.answers = {stelvane::web::HttpResponse::json(500, R"({"detail":{"status":"x","message":"Busy"}})")};
    waitFor(composer->sendVoice());
    EXPECT_TRUE(rig.network.sent.isEmpty());
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't send the voice message: ElevenLabs: Busy"));
    EXPECT_TRUE(QFile::exists(first));

    // It changes the voice: the user is told while it works, the changed file goes as a voice file.
    take("second.m4a");
    stelvane::web::HttpResponse changed;
    changed.status = 200;
    changed.body = QByteArray(400, 'm');
    service.answers = {changed};
    // Held instead of awaited, because the toast has to be up while the service is still working.
    // sendVoice() shows it before its first wait, so it can be read straight after the call.
    auto sending = composer->sendVoice();
    EXPECT_EQ(rig.toast(), QStringLiteral("Changing your voice…"));
    waitFor(std::move(sending));
    ASSERT_EQ(rig.network.sent.size(), 1);
    // The changed file lies beside the recording and takes its name: second.m4a becomes
    // second-changed.mp3.
    EXPECT_EQ(rig.network.sent[0].paths, QStringList{service.dir.filePath(QStringLiteral("second-changed.mp3"))});
    EXPECT_TRUE(rig.network.sent[0].voice);
    EXPECT_EQ(rig.toast(), QStringLiteral("Changing your voice…")) << "no failure said";
}

// A refused change keeps the recording and asks: "Try again" sends it
// changed, "Discard" and leaving the sheet let it go; nothing goes in the
// user's own voice.
TEST(InboxComposerMedia, ARefusedChangeAsksToTryAgainOrDiscard) {
    MediaRig rig;
    // Must be set before open(), which then puts a navigator above the composer; the question is
    // asked in a sheet and needs one.
    rig.sheets = true;
    ChangerRig service;
    rig.changer = service.changer.get();
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 30}});
    InboxComposer *composer = rig.open();
    const auto busy = stelvane::web::HttpResponse::json(500, R"({"detail":{"status":"x","message":"Busy"}})");
    stelvane::web::HttpResponse changed;
    changed.status = 200;
    changed.body = QByteArray(400, 'm');
    // Takes a recording through a failed change and returns its path. sendVoice() finishes without
    // waiting for the user's choice, so the sheet is still to be answered when this returns.
    auto refused = [&](const char *name) {
        const QString path = service.dir.filePath(QString::fromLatin1(name));
        stelvane::testing::writeFile(path, QByteArray(5000, 'r'));
        rig.answerer->answers.insert(QStringLiteral("voiceFinish"), QVariantMap{{"path", path}});
        waitFor(composer->record());
        // Replaces the list and does not add to it: a round that ended in discard leaves its
        // unused `changed` answer behind, and that would otherwise be served first.
        service.answers = {busy};
        waitFor(composer->sendVoice());
        return path;
    };
    // Pumps frames as well as events, since the sheet comes in through the navigator, and waits
    // until both of its rows are there. Gives null if no sheet turned up, which the caller asserts
    // on.
    auto sheet = [&]() -> kit::ChoiceSheet * {
        kit::ChoiceSheet *open = nullptr;
        pumpUntil([&] {
            stelvane::view::pumpFrames();
            open = rig.ui.window.findChild<kit::ChoiceSheet *>();
            return open && open->rows().size() == 2;
        });
        return open;
    };
    struct Case {
        const char *what;
        int row; // -1: Escape
        bool sent;
    };
    for (const Case &c : {Case{"try again", 0, true}, Case{"discard", 1, false}, Case{"escape", -1, false}}) {
        const QString path = refused("voice.m4a");
        EXPECT_TRUE(QFile::exists(path)) << c.what;
        kit::ChoiceSheet *open = sheet();
        ASSERT_TRUE(open) << c.what;
        QStringList words;
        for (auto *l : open->findChildren<QLabel *>())
            words << l->text();
        EXPECT_TRUE(words.contains(QStringLiteral("Couldn't send the voice message: ElevenLabs: Busy"))) << c.what;
        // The list grows across the cases, so each compares with its own start: "try again" goes
        // from 0 to 1, and the other two stay at 1.
        const qsizetype before = rig.network.sent.size();
        // A good answer is ready in all three cases. If "Discard" or Escape sent the recording
        // after all, the change would succeed and the extra send would be counted.
        service.answers = {changed};
        if (c.row < 0)
            QTest::keyClick(open, Qt::Key_Escape);
        else
            QTest::mouseClick(open->rows()[c.row], Qt::LeftButton, {}, open->rows()[c.row]->rect().center());
        // Waits for both the recording and the sheet to be gone. This holds after "Try again" too:
        // once the changed file is sent, the original is removed.
        EXPECT_TRUE(pumpUntil([&] {
            stelvane::view::pumpFrames();
            return !QFile::exists(path) && !rig.ui.window.findChild<kit::ChoiceSheet *>();
        })) << c.what;
        EXPECT_EQ(rig.network.sent.size(), before + (c.sent ? 1 : 0)) << c.what;
        if (c.sent) {
            EXPECT_EQ(rig.network.sent.back().paths, QStringList{service.dir.filePath(QStringLiteral("voice-changed.mp3"))});
        }
    }
}

// The first sticker that ships, as the sheet names it.
QString shippedSticker() {
    // Walks the stickers built into the program's resources. mid(2) cuts the leading ":/", so
    // ":/assets/stickers/a/b.webp" becomes "assets/stickers/a/b.webp". Empty if there are none.
    QDirIterator it(QStringLiteral(":/assets/stickers"), QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().mid(2) : QString();
}

TEST(InboxComposerMedia, AStickerGoesAsOneOwnerOnlyCopyThroughTheNetworksFiles) {
    QTemporaryDir home;
    MediaRig rig;
    rig.stickerFolder = home.path() + QStringLiteral("/cache/stickers");
    prepareStickerFolder(rig.stickerFolder);
    const QString asset = shippedSticker();
    ASSERT_FALSE(asset.isEmpty());
    rig.sticker = asset;
    InboxComposer *composer = rig.open();
    QAbstractButton *stickers = button(composer, "composer-stickers");
    ASSERT_TRUE(stickers && stickers->isEnabled());
    QTest::mouseClick(stickers, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return rig.network.sent.size() == 1; }));
    // Taken as a copy, because later sends append to the list and could move its entries.
    const MediaFake::Sent sent = rig.network.sent[0];
    EXPECT_TRUE(sent.sticker);
    EXPECT_FALSE(sent.voice);
    ASSERT_EQ(sent.paths.size(), 1);
    const QFileInfo copy(sent.paths[0]);
    EXPECT_EQ(copy.fileName(), asset.section(QLatin1Char('/'), -1));
    // The copy keeps the sticker's file name and sits in a folder of its own directly under
    // stickerFolder, as in stickers/quorvel-sticker…/name. The prefix is what prepareStickerFolder
    // goes by when it clears old copies.
    EXPECT_TRUE(copy.dir().dirName().startsWith(QStringLiteral("quorvel-sticker")));
    EXPECT_EQ(QFileInfo(copy.dir().absolutePath()).dir().absolutePath(), QDir(rig.stickerFolder).absolutePath());
    QFile shipped(QStringLiteral(":/") + asset), copied(copy.absoluteFilePath());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), shipped.readAll());
    // Every right that group or others could hold. None may be set on the sticker folder, on the
    // copy's own folder or on the copy itself.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path : {rig.stickerFolder, copy.dir().absolutePath(), copy.absoluteFilePath()})
        EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions()) << path.toStdString();

    // Dismissed: nothing goes. Refused: the network's reason.
    rig.sticker.reset();
    waitFor(composer->sendSticker());
    EXPECT_EQ(rig.network.sent.size(), 1);
    rig.sticker = asset;
    rig.network.refusal = QStringLiteral("Stickers are off here.");
    waitFor(composer->sendSticker());
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't send the sticker: Stickers are off here."));
    // Names no shipped sticker, so it fails before anything is handed to the network.
    rig.sticker = QStringLiteral("assets/stickers/none/missing.webp");
    waitFor(composer->sendSticker());
    EXPECT_TRUE(rig.toast().startsWith(QStringLiteral("Couldn't send the sticker: ")));
    // The count runs 1 for the clicked sticker, 1 after the dismissed picker, 2 after the refused
    // send, which the fake still records, and 2 after the missing one.
    EXPECT_EQ(rig.network.sent.size(), 2);
}

TEST(InboxComposerMedia, TheStickerFolderIsOwnerOnlyAndClearedOfEarlierCopies) {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/cache/stickers");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/quorvel-sticker-old1")));
    stelvane::testing::writeFile(folder + QStringLiteral("/quorvel-sticker-old1/heart.webp"), "RIFF");
    // A plain file with the prefix, beside the folder above: both must go, so clearing goes by the
    // name and not by the kind of entry. notes.txt lacks the prefix and stays.
    stelvane::testing::writeFile(folder + QStringLiteral("/quorvel-sticker-stray"), "x");
    stelvane::testing::writeFile(folder + QStringLiteral("/notes.txt"), "kept");
    // Opened to others on purpose, so the check below shows that a folder which already exists is
    // tightened too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    prepareStickerFolder(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // A folder that cannot be made says so.
    stelvane::testing::writeFile(home.path() + QStringLiteral("/file"), "x");
    // The parent, "file", is a regular file, so no folder can be made beneath it.
    EXPECT_THROW(prepareStickerFolder(home.path() + QStringLiteral("/file/stickers")), std::exception);
}

} // namespace
} // namespace quorvel::inbox_screens

namespace quorvel::inbox_screens {
namespace {

// An attached file's tile: a photo shows itself; a video a play mark, and a
// GIF or any other file a sheet, over its name.
TEST(InboxComposerMedia, AttachedTilesMarkWhatIsNotAPhoto) {
    MediaRig rig;
    QTemporaryDir dir;
    struct Case {
        const char *name;
        const char *mark; // none for a photo
    };
    // The files written below all hold the single byte "x", so the mark can come only from the
    // name. "ride.MP4" shows that the case of the ending does not matter.
    const Case cases[] = {{"beach.png", nullptr}, {"ride.MP4", "play"}, {"dance.gif", "file-text"}, {"plan.pdf", "file-text"}};
    QStringList picked;
    for (const Case &c : cases) {
        picked << dir.filePath(QString::fromLatin1(c.name));
        stelvane::testing::writeFile(picked.last(), "x");
    }
    InboxScreenServices s = rig.services();
    s.files.pickFiles = [picked](int) -> QCoro::Task<std::optional<QStringList>> { co_return picked; };
    auto *composer = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt, false}, s);
    rig.ui.add(composer);
    rig.ui.show();
    waitFor(composer->attach());
    QList<QWidget *> tiles;
    // Tiles are matched to the cases by position, so all four must be there before the loop
    // indexes them.
    ASSERT_TRUE(pumpUntil([&] {
        tiles = composer->findChildren<QWidget *>(QStringLiteral("composer-file"));
        return tiles.size() == 4;
    }));
    for (int i = 0; i < 4; ++i) {
        auto *mark = tiles[i]->findChild<brisomar::AppIcon *>(QStringLiteral("composer-file-mark"));
        if (!cases[i].mark) {
            EXPECT_EQ(mark, nullptr) << cases[i].name;
            continue;
        }
        ASSERT_NE(mark, nullptr) << cases[i].name;
        EXPECT_EQ(mark->icon().nameText(), QString::fromLatin1(cases[i].mark)) << cases[i].name;
    }
}

// A picked file's remove button is named through the word table, the
// file's name put in after the look-up.
TEST(InboxComposerMedia, AFilesRemoveButtonIsNamedThroughTheWordTable) {
    MediaRig rig;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.pdf"));
    stelvane::testing::writeFile(file, "x");
    // The translator is shared by the whole process and is set before the composer is built. It
    // knows only the template with {name} in it, so a name put in before the look-up would come
    // back in English.
    stelvane::words::setTranslator([](const QString &text) {
        return text == u"Take off {name}" ? QStringLiteral("Enlever {name}") : text;
    });
    InboxScreenServices s = rig.services();
    s.files.pickFiles = [file](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{file}; };
    auto *composer = new InboxComposer({&rig.network, QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt, false}, s);
    rig.ui.add(composer);
    rig.ui.show();
    waitFor(composer->attach());
    QWidget *remove = nullptr;
    // An expectation and not an assertion, so that a failure still reaches the next line and
    // resets the translator; leaving early would carry it into later tests.
    EXPECT_TRUE(pumpUntil([&] { return (remove = composer->findChild<QWidget *>(QStringLiteral("composer-file-remove"))); }));
    stelvane::words::setTranslator({});
    ASSERT_TRUE(remove);
    // "Take off {name}" is looked up as "Enlever {name}" and then filled in, which gives "Enlever
    // plan.pdf".
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Enlever plan.pdf"));
}

} // namespace
} // namespace quorvel::inbox_screens
