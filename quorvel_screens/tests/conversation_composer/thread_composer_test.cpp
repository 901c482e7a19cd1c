/*
 * Runs the real ThreadComposer over a real ThreadSender, with recording fakes for the phone and
 * the friend road, and checks what the user sees against what is sent. Words travel both ways:
 * typing updates the sender, and a change in the sender redraws the field, strips, bars and
 * recorder. Replaced widgets may live on until their deferred deletion, so tests flush those
 * events before they look again and pick out widgets that are not hidden. Sends, recording and
 * layout may need the event loop, which the tests pump with a condition or a fixed number of
 * rounds.
 */
#include "composer_fakes.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/tokens/app_icon.h"
#include <QLabel>
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/choices.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_screens/recordings/voice_message.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTest>

#include "brisomar/src/tokens/exact_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

using namespace conversation;
using composer_testing::ownMessage;
using composer_testing::personAt;
using composer_testing::SenderRig;
using composer_testing::shapeOf;

// Looks at all widgets of the name, since a hidden or outgoing one can exist beside the current
// one. isHidden() reads the widget's own flag, not its ancestors', so this also works in a
// composer that was never shown.
bool shownNamed(const QWidget &root, const QString &name) {
    for (QWidget *w : root.findChildren<QWidget *>(name))
        if (!w->isHidden())
            return true;
    return false;
}

// Destruction order matters here: the composer holds a raw pointer to the sender, and the sender
// was made from the rig, so the members are declared with the one depended on first.
struct ComposerRig {
    SenderRig rig;
    std::unique_ptr<ThreadSender> sender;
    std::unique_ptr<ThreadComposer> composer;

    // phoneBuild goes to the sender's roads and to the composer alike, and standalone is its
    // opposite, so the two sides can't disagree about the build.
    explicit ComposerRig(QList<Person> people, bool phoneBuild = false) {
        SendRoads roads = rig.roads();
        roads.phoneBuild = phoneBuild;
        sender = rig.make(shapeOf(3, std::move(people)), roads);
        ComposerServices s;
        s.sender = sender.get();
        s.phoneBuild = phoneBuild;
        s.standalone = !phoneBuild;
        composer = std::make_unique<ThreadComposer>(s);
        composer->resize(400, 200);
        composer->show();
    }
    // The composer goes first and its deferred deletions are run at once, while the sender and the
    // rig still exist. Left to the members' own destructors, those deletions would stay queued
    // beyond this test.
    ~ComposerRig() {
        composer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(ThreadComposer, FieldFollowsTheSenderAndCountsTexts) {
    ComposerRig c({personAt(QStringLiteral("+15550100"))});
    EXPECT_EQ(c.composer->field()->placeholderText(), QStringLiteral("Message"));
    // One character over the limit of a single text makes the count appear; going back to 160 must
    // clear it again.
    c.composer->field()->setPlainText(QString(161, QLatin1Char('a')));
    EXPECT_EQ(c.sender->text().size(), 161);
    EXPECT_EQ(c.composer->countShown(), QStringLiteral("161 · 2 texts"));
    c.composer->field()->setPlainText(QString(160, QLatin1Char('a')));
    EXPECT_EQ(c.composer->countShown(), QString());
    // The other direction: words set in the sender must show up in the field without any typing.
    c.sender->writeIn(QStringLiteral("from the sender"));
    EXPECT_EQ(c.composer->field()->toPlainText(), QStringLiteral("from the sender"));
}

// Text that fitted one line wraps when the composer narrows: the field
// grows to show every line, and shrinks back when it widens.
TEST(ThreadComposer, TheFieldGrowsWhenANarrowerWidthWrapsItsText) {
    ComposerRig c({personAt(QStringLiteral("@bob"))});
    c.composer->resize(700, 200);
    c.composer->field()->setPlainText(QStringLiteral("See you at nine, by the ticket office"));
    QCoreApplication::processEvents();
    // The height of one line at the wide size is the yardstick for both the growth and the return
    // to exactly the same height.
    const int one = c.composer->field()->height();
    c.composer->resize(230, 200);
    // The new height may arrive only after further layout events, so the test waits for it and
    // does not read it straight after the resize.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return c.composer->field()->height() > one; }));
    c.composer->resize(700, 200);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return c.composer->field()->height() == one; }));
}

// Past six lines the field stops growing and scrolls; what it shows is six
// whole lines, with no part of the seventh in the room under the sixth.
TEST(ThreadComposer, PastSixLinesTheFieldShowsSixWholeLines) {
    ComposerRig c({personAt(QStringLiteral("@bob"))});
    c.composer->resize(400, 300);
    const QFontMetrics fm(c.composer->field()->font());
    for (const int lines : {6, 9}) {
        QStringList text;
        for (int n = 1; n <= lines; ++n)
            text << QStringLiteral("line %1").arg(n);
        c.composer->field()->setPlainText(text.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
        // The viewport is measured and not the field, whose height may include a frame and
        // margins. Six and nine lines must give the same result, which is exactly six line
        // spacings.
        EXPECT_EQ(c.composer->field()->viewport()->height(), 6 * fm.lineSpacing()) << lines;
    }
}

TEST(ThreadComposer, EnterSendsAndShiftEnterBreaksTheLine) {
    ComposerRig c({personAt(QStringLiteral("@bob"))});
    c.composer->field()->setFocus();
    QTest::keyClicks(c.composer->field(), QStringLiteral("one"));
    // Shift+Enter must put a newline into the sender's text and send nothing; the plain Enter
    // below then sends both lines as one message.
    QTest::keyClick(c.composer->field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(c.composer->field(), QStringLiteral("two"));
    EXPECT_EQ(c.sender->text(), QStringLiteral("one\ntwo"));
    QTest::keyClick(c.composer->field(), Qt::Key_Return);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !c.rig.friendTexts.isEmpty(); }, 5000));
    // The fake records address and words with a bar between them, so this checks the receiver, the
    // line break and that it was sent once.
    EXPECT_EQ(c.rig.friendTexts, QStringList{"@bob|one\ntwo"});
    EXPECT_EQ(c.composer->field()->toPlainText(), QString());
}

// The composer drops the send's task: a failure past the send's own catch
// must reach the log, and a failing usage event must not stop the words.
TEST(ThreadComposer, ADroppedSendNeitherStopsNorHidesAFailure) {
    // One capture serves both halves and is cleared between them, so the second half can't pass on
    // a line logged by the first.
    stelvane::LogCapture log;
    {
        SenderRig rig;
        SendRoads roads = rig.roads();
        // The usage event fails on purpose. The words must still go out, sending() must return to
        // false, and the failure must still be logged.
        roads.analytics = [](QString, QVariantMap) { throw std::runtime_error("no usage log"); };
        auto sender = rig.make(shapeOf(3, {personAt(QStringLiteral("@bob"))}), roads);
        ComposerServices s;
        s.sender = sender.get();
        ThreadComposer composer(s);
        composer.field()->setPlainText(QStringLiteral("hello"));
        composer.submit();
        // Checked right after submit() without pumping: with these fakes the send has run to its
        // end by the time submit() returns.
        EXPECT_EQ(rig.friendTexts, QStringList{QStringLiteral("@bob|hello")});
        EXPECT_FALSE(sender->sending());
        EXPECT_TRUE(log.contains(u"conversation: ")) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    log.clear();
    {
        SenderRig rig;
        auto sender = rig.make(shapeOf(3, {personAt(QStringLiteral("@bob"))}));
        ComposerServices s;
        s.sender = sender.get();
        ThreadComposer composer(s);
        // A listener that fails while the pending bubble is shown.
        bool failed = false;
        // Sender and listener share a thread, so the lambda runs inside the emit and its exception
        // travels back into the code that emitted. The flag makes it throw only once, so later
        // signals get through.
        QObject::connect(sender.get(), &ThreadSender::changed, sender.get(), [&failed] {
            if (!failed) {
                failed = true;
                throw std::runtime_error("a view broke");
            }
        });
        composer.field()->setPlainText(QStringLiteral("hello"));
        composer.submit();
        EXPECT_TRUE(failed);
        EXPECT_TRUE(log.contains(u"conversation: ")) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(u"a view broke"));
    }
}

TEST(ThreadComposer, StripsForReplyAndEdit) {
    ComposerRig c({personAt(QStringLiteral("+15550100"), QStringLiteral("Ann"))}, true);
    // The message quoted has two lines; the strip must appear as soon as the sender has a reply,
    // with no call to the composer.
    c.sender->startReply(ownMessage(4, QStringLiteral("first line\nsecond"), 1000));
    EXPECT_TRUE(shownNamed(*c.composer, QStringLiteral("thread-replying")));
    auto *stop = c.composer->findChild<QAbstractButton *>(QStringLiteral("thread-replying-stop"));
    ASSERT_TRUE(stop);
    stop->click();
    // Runs the deferred deletions now, so that the search below sees the composer as it is after
    // the redraw.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shownNamed(*c.composer, QStringLiteral("thread-replying")));
    // The stop button has to clear the reply in the sender too; hiding the strip alone would still
    // send the next words as a reply.
    EXPECT_FALSE(c.sender->replyTo());

    // A draft of 200 letters is long enough to show a count. That makes the empty count during the
    // edit meaningful, and its length shows below that the draft came back.
    c.composer->field()->setPlainText(QString(200, QLatin1Char('x')));
    c.sender->startEdit(ownMessage(5, QStringLiteral("sent words"), 1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shownNamed(*c.composer, QStringLiteral("thread-editing")));
    EXPECT_EQ(c.composer->field()->toPlainText(), QStringLiteral("sent words"));
    EXPECT_EQ(c.composer->countShown(), QString()) << "no count while editing";
    QAbstractButton *save = nullptr;
    // More than one button can carry this name, so the one not hidden is the one the user would
    // press.
    for (auto *b : c.composer->findChildren<QAbstractButton *>(QStringLiteral("composer-send")))
        if (!b->isHidden())
            save = b;
    ASSERT_TRUE(save);
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save edit"));
    // Cancelling must bring back the draft that the edit pushed aside, not leave the sent words or
    // an empty field.
    c.sender->cancelEdit();
    EXPECT_EQ(c.composer->field()->toPlainText().size(), 200);
}

TEST(ThreadComposer, FilesStopAtFiveAndADismissedOfferStaysAway) {
    ComposerRig c({personAt(QStringLiteral("+15550100"), QStringLiteral("Ann"))}, true);
    // Three files are in place before the picker runs, which leaves room for two.
    c.sender->attach({QStringLiteral("/a/1.pdf"), QStringLiteral("/a/2.pdf"), QStringLiteral("/a/3.pdf")});
    ComposerServices s;
    s.sender = c.sender.get();
    s.pickFiles = []() -> QCoro::Task<QStringList> {
        co_return QStringList{QStringLiteral("/b/4.pdf"), QStringLiteral("/b/5.pdf"), QStringLiteral("/b/6.pdf"),
                              QStringLiteral("/b/7.pdf")};
    };
    // A second composer over the same sender: attachments belong to the sender, so the three files
    // count here too.
    ThreadComposer picking(s);
    stelvane::testing::waitFor(picking.attachFiles());
    // Four more are picked: 3 + 2 reaches the limit of five, the picker's order is kept, and 6.pdf
    // and 7.pdf are dropped.
    EXPECT_EQ(c.sender->attached().size(), 5);
    EXPECT_EQ(c.sender->attached().last(), QStringLiteral("/b/5.pdf"));

    Sms phone(std::make_shared<composer_testing::RecordingAnswerer>());
    AppState state(phone);
    // State and friendState keep their defaults; together with hasQuorvel and phoneBuild this
    // brings up the encryption offer.
    E2eState e2e;
    e2e.hasQuorvel = true;
    ComposerServices withState;
    withState.sender = c.sender.get();
    withState.state = &state;
    withState.phoneBuild = true;
    ThreadComposer offering(withState);
    offering.setE2e(e2e);
    EXPECT_TRUE(shownNamed(offering, QStringLiteral("bar-e2e-offer")));
    // The false here dismisses the offer instead of accepting it.
    offering.barAction(QStringLiteral("e2e-offer"), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The choice is stored under the thread's id, the 3 that ComposerRig gives to shapeOf.
    // Removing the bar alone would let the next redraw bring it back.
    EXPECT_EQ(state.choice(QStringLiteral("e2e_banner_3"), QString()), QStringLiteral("off"));
    EXPECT_FALSE(shownNamed(offering, QStringLiteral("bar-e2e-offer")));
}

TEST(ThreadComposer, TheRecorderTakesTheFieldsPlaceInThePhoneBuild) {
    ComposerRig console({personAt(QStringLiteral("+15550100"))});
    auto *mic = console.composer->findChild<QAbstractButton *>(QStringLiteral("composer-mic"));
    ASSERT_TRUE(mic);
    // The button is there on the console but disabled, so looking for it by name is not enough to
    // tell whether recording is possible.
    EXPECT_FALSE(mic->isEnabled()) << "off on the console";

    ComposerRig c({personAt(QStringLiteral("+15550100"))}, true);
    // Recording begins only if the phone accepts voiceStart, so the fake needs this answer before
    // the click.
    c.rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{QStringLiteral("ok"), true}});
    QAbstractButton *record = nullptr;
    for (auto *b : c.composer->findChildren<QAbstractButton *>(QStringLiteral("composer-mic")))
        if (!b->isHidden())
            record = b;
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->isEnabled());
    record->click();
    // The click only starts the request; the recording exists once the phone's answer has come
    // back through the event loop.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return c.sender->recording().has_value(); }, 2000));
    EXPECT_TRUE(shownNamed(*c.composer, QStringLiteral("voice-recorder")));
    // The box and the recorder exclude each other: the box is hidden while recording and must
    // return after the discard.
    EXPECT_FALSE(shownNamed(*c.composer, QStringLiteral("composer-box")));
    for (auto *b : c.composer->findChildren<QAbstractButton *>(QStringLiteral("voice-discard")))
        if (!b->isHidden())
            b->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(c.sender->recording());
    EXPECT_TRUE(shownNamed(*c.composer, QStringLiteral("composer-box")));
}

// With the screen's factory the real recorder bar stands in the field's
// place; it lives on through redraws and hands Escape back as a discard.
TEST(ThreadComposer, TheFactorysRecorderBarTakesTheFieldsPlace) {
    SenderRig rig;
    SendRoads roads = rig.roads();
    roads.phoneBuild = true;
    auto sender = rig.make(shapeOf(3, {personAt(QStringLiteral("+15550100"))}), roads);
    rig.answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{QStringLiteral("ok"), true}});
    // Keeps a copy of what the composer asked for at each factory call, so both the contents and
    // the number of calls can be checked. It is declared before the composer, whose factory refers
    // to it.
    QList<VoiceBarAsk> asked;
    ComposerServices s;
    s.sender = sender.get();
    s.phoneBuild = true;
    s.standalone = false;
    // The phone is held through a QPointer, which turns null if the Sms is destroyed before the
    // factory is called.
    s.voiceBar = [&asked, phone = QPointer<Sms>(&rig.phone)](VoiceBarAsk ask) -> QWidget * {
        asked.append(ask);
        return new recordings::VoiceRecorder(phone, {.maxSeconds = int(ask.maxSeconds),
                                                     .onDiscard = ask.onDiscard,
                                                     .onSend = ask.onSend,
                                                     .note = ask.note,
                                                     .byCarrier = ask.byCarrier});
    };
    auto composer = std::make_unique<ThreadComposer>(s);
    composer->resize(400, 200);
    composer->show();
    E2eState on;
    // Encryption is on so that the bar has to say a voice message is not covered by it.
    on.state = QStringLiteral("on");
    composer->setE2e(on);

    auto t = sender->record();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return sender->recording().has_value(); }, 2000));
    // A QPointer, because the test must later see that the bar was really deleted; a plain pointer
    // would be left dangling.
    QPointer<recordings::VoiceRecorder> bar = composer->findChild<recordings::VoiceRecorder *>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(shownNamed(*composer, QStringLiteral("composer-box")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].maxSeconds, 60);
    // A phone number sends the recording by carrier even with encryption on, and this is why the
    // bar shows the note below.
    EXPECT_TRUE(asked[0].byCarrier);
    EXPECT_EQ(bar->line(), QStringLiteral("Voice messages aren't encrypted. This goes as an ordinary message."));

    // A redraw keeps the running bar.
    composer->setOffersFriend(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same object must survive: a new bar from the factory would lose the recording in
    // progress, and asked would grow to 2.
    EXPECT_EQ(composer->findChild<recordings::VoiceRecorder *>(), bar.data());
    EXPECT_EQ(asked.size(), 1);

    // The key goes to the bar itself. Its onDiscard has to reach the sender, which ends the
    // recording and gives the place back to the field.
    QTest::keyClick(bar, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sender->recording());
    // Null only because the flush above carried out the deferred deletion.
    EXPECT_FALSE(bar);
    EXPECT_TRUE(shownNamed(*composer, QStringLiteral("composer-box")));
    composer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ThreadComposer, EmoticonsAndShortcodesWorkInTheField) {
    SenderRig rig;
    auto sender = rig.make(shapeOf(3, {personAt(QStringLiteral("@bob"))}));
    Sms phone(std::make_shared<composer_testing::RecordingAnswerer>());
    AppState state(phone);
    // Faces turn into emoji here with the setting "emoticons" on, which the composer reads from
    // its AppState.
    state.set(QStringLiteral("emoticons"), QStringLiteral("on"));
    ComposerServices s;
    s.sender = sender.get();
    s.state = &state;
    // A small table in place of the real file, with the shortcode in the last column. Both rows
    // begin with "smi", so the typed ":smi" has more than one match to offer.
    s.emoji = EmojiTableLoader([](QString) -> QCoro::Task<QByteArray> {
        co_return QByteArray("\xf0\x9f\x98\x84\t0\t0.6\tgrinning face with smiling eyes\tsmile\t\tsmile\n"
                             "\xf0\x9f\x98\xba\t0\t0.6\tgrinning cat\tcat smile\t\tsmiley_cat\n");
    });
    ThreadComposer composer(s);
    composer.resize(400, 200);
    composer.show();
    composer.field()->setFocus();
    QTest::keyClicks(composer.field(), QStringLiteral("go :smi"));
    auto *panel = composer.findChild<QWidget *>(QStringLiteral("emoji-suggestions"));
    ASSERT_TRUE(panel);
    // The table is loaded through a coroutine, so the panel may open some time after the last key.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !panel->isHidden(); }, 5000));
    // Enter picks the highlighted match instead of sending.
    QTest::keyClick(composer.field(), Qt::Key_Return);
    // Enter belongs to the open panel first. The text keeps "go " and loses the colon, so the
    // shortcode was replaced and not merely completed.
    EXPECT_TRUE(rig.friendTexts.isEmpty());
    EXPECT_TRUE(composer.field()->toPlainText().startsWith(QStringLiteral("go ")));
    EXPECT_FALSE(composer.field()->toPlainText().contains(QLatin1Char(':')));
    // A face at the very end turns into its emoji on sending.
    composer.field()->setPlainText(QStringLiteral("bye :)"));
    composer.submit();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.friendTexts.isEmpty(); }, 2000));
    // The face has no character typed after it, so the change has to happen in the send itself.
    // Only the fact that the words changed is checked, not which emoji was chosen.
    EXPECT_NE(rig.friendTexts.first(), QStringLiteral("@bob|bye :)"));
}

// The send button's menu schedules the words for the chat; the strip over
// the field lists them and the field empties.
TEST(ThreadComposer, TheSendButtonsMenuSchedulesIntoTheStrip) {
    brisomar::testing::Themed ui;
    SenderRig rig;
    Scheduled store(rig.phone);
    auto sender = rig.make(shapeOf(3, {personAt(QStringLiteral("+15550100"), QStringLiteral("Ann"))}));
    ComposerServices s;
    s.sender = sender.get();
    s.scheduled = &store;
    // Made without a parent: the layout, the page, the navigator and the toast provider take it
    // over in turn, and ui holds the outermost one.
    auto *composer = new ThreadComposer(s);
    auto *first = new QWidget;
    auto *column = new QVBoxLayout(first);
    column->addStretch(1);
    column->addWidget(composer);
    // The menu opens as a page on this navigator, and the message after scheduling goes to the
    // toast provider around it, so the composer can't stand alone in this test.
    auto *nav = new stelvane::view::Navigator(first);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    nav->setMinimumSize(420, 640);
    ui.window.resize(452, 680);
    ui.show();
    // Pages and strips take several frames to move into place, and frames do not advance by
    // themselves here. Twelve rounds of frames and events let each step finish before the next
    // check.
    auto settle = [] {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    };
    auto *strip = composer->findChild<chat_chrome::ScheduledStrip *>();
    ASSERT_TRUE(strip);
    // An empty store shows no strip, so its appearance later is due to the scheduled message.
    EXPECT_FALSE(strip->isVisible());

    composer->field()->setPlainText(QStringLiteral("  call me  "));
    settle();
    auto *send = composer->findChild<QWidget *>(QStringLiteral("composer-send"));
    ASSERT_TRUE(send);
    // The context menu event is sent to the button directly, with a global position mapped from
    // the local one as a real right click would have.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), send->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(send, &menu);
    settle();
    // The cast gives null if another kind of page is on top, and the assertion then stops the test
    // before choose().
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    sheet->choose(0); // "In 1 hour"
    settle();
    ASSERT_EQ(store.items().size(), 1);
    // The outer spaces are gone from the stored words, and the thread is the bare phone number, as
    // scheduleTarget gives it for one person.
    EXPECT_EQ(store.items().first().text, QStringLiteral("call me"));
    EXPECT_EQ(store.items().first().thread, QStringLiteral("+15550100"));
    EXPECT_EQ(composer->field()->toPlainText(), QString());
    ASSERT_TRUE(toasts->current());
    EXPECT_TRUE(toasts->current()->message.startsWith(QStringLiteral("Scheduled for "))) << toasts->current()->message.toStdString();
    ASSERT_TRUE(strip->isVisible());
    ASSERT_EQ(strip->rows().size(), 1);
    // The strip and the store must agree on the id, not just on the number of rows.
    EXPECT_EQ(strip->rows()[0]->message().id, store.items().first().id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The plain-text warning over the composer: the triangle-alert icon in the
// warn colour and the words in the ink, medium, on the raised paper.
TEST(ThreadComposer, ThePlainTextWarningIsATriangleInTheWarnColour) {
    brisomar::testing::Themed ui;
    ComposerRig c({personAt(QStringLiteral("+15550100"), QStringLiteral("Ann"))});
    Sms phone(std::make_shared<composer_testing::RecordingAnswerer>());
    AppState state(phone);
    E2eState e2e;
    e2e.state = QStringLiteral("on");
    // State "on" with plain above zero calls up the warning; the 3 is the number its words quote.
    e2e.plain = 3;
    e2e.hasQuorvel = true;
    ComposerServices s;
    s.sender = c.sender.get();
    s.state = &state;
    // A second composer over the rig's sender, placed in the themed window so that colours and
    // fonts come from ui's tokens.
    auto *composer = ui.add(new ThreadComposer(s));
    composer->setE2e(e2e);
    ui.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *bar = nullptr;
    for (auto *w : composer->findChildren<QWidget *>(QStringLiteral("bar-plain-warning")))
        if (w->isVisibleTo(composer))
            bar = w;
    ASSERT_NE(bar, nullptr);
    auto *icon = bar->findChild<brisomar::AppIcon *>(QStringLiteral("bar-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon().nameText().toStdString(), "triangle-alert");
    // A new QImage has undefined contents. Filled as transparent, pixels the icon does not paint
    // fail the alpha test below and can't pass for the warn colour by chance.
    QImage drawn(icon->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    icon->render(&drawn);
    const QColor warn = kit::app_colors::warn(*ui.tokens());
    bool warned = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor px = drawn.pixelColor(x, y);
            // Alpha over 200 leaves out the faint edges of the strokes, and a difference under 24
            // in each channel allows for blending. One matching pixel is enough.
            warned = warned || (px.alpha() > 200 && std::abs(px.red() - warn.red()) < 24 &&
                                std::abs(px.green() - warn.green()) < 24 && std::abs(px.blue() - warn.blue()) < 24);
        }
    EXPECT_TRUE(warned) << "no stroke in the warn colour";
    auto *words = bar->findChild<QLabel *>(QStringLiteral("bar-words"));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->palette().color(QPalette::WindowText), ui.tokens()->color(QStringLiteral("app-ink")));
    EXPECT_EQ(words->font().weight(), QFont::Medium);
    // Its lines stand 1.3 of the small size apart.
    auto *lines = qobject_cast<brisomar::ExactLinesText *>(words);
    ASSERT_NE(lines, nullptr);
    // A width of 120 forces the words to wrap, since the distance between baselines needs at least
    // two lines. A small size of 14, for example, would give 1.3 × 14 = 18.2, with half a unit
    // allowed for rounding.
    lines->resize(120, lines->heightForWidth(120));
    ASSERT_GE(lines->box().lineCount(), 2);
    EXPECT_NEAR(lines->baselineOfLine(1) - lines->baselineOfLine(0), 1.3 * ui.tokens()->fontSize(QStringLiteral("sm")), 0.5);
}

} // namespace
} // namespace quorvel
