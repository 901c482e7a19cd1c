// The conversation's composer and the new-message screen through the
// client's real root: empty, with a long text and its count, replying,
// editing, with attachments and a friend's bar; the new-message screen with
// chips and results. Light and dark at 2x, at 150 % text and right to left
// (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/feedback/composer_tabs.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/conversation/thread.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "quorvel_screens/recordings/voice_message.h"
#include "stelvane_base/testing/wait.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

// One way of drawing every state. The name becomes the end of the picture's name through
// composerShot(), so two looks must not share one, or their pictures would share a name too.
struct ComposerLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Every ComposerGallery test loops over this whole table, so a row added here adds pictures to
// each of them. The right-to-left row is also the second dark one.
const ComposerLook kComposerLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// Answers each call at once with an empty QVariant, so a screen that asks the phone for something
// gets "nothing" back without a device and without suspending.
class QuietCalls : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// A phone link that lets a voice note start, for up to 30 s.
class VoiceCalls : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
        // The 30 seconds given here are the figure VoiceRecorderBar later moves the clock by.
        // Methods other than voiceStart get an empty answer, as in QuietCalls.
        if (method == QLatin1String("voiceStart"))
            co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("seconds"), 30}};
        co_return QVariant();
    }
};

// A sender of texts to Ann on thread 3 over the roads.
quorvel::conversation::ThreadSender *senderToAnn(const quorvel::conversation::SendRoads &roads) {
    quorvel::conversation::ThreadShape shape;
    shape.thread = 3;
    shape.people = {quorvel::Person{QStringLiteral("+15550100"), QStringLiteral("Ann Lindqvist"), std::nullopt,
                                    std::nullopt}};
    // Comes back without a parent. Each caller here makes the composer its parent, and from then
    // on the composer deletes it.
    return new quorvel::conversation::ThreadSender(roads, shape, QStringLiteral("text"));
}

// The world one picture is taken in: clock, phone, state and the window. The order of the members
// matters: state is built from phone, and hosted comes after the state, notice and analytics it is
// given pointers to, so it is also torn down before them.
struct ComposerRoot {
    // Noon local time on a fixed day, two minutes after the 11:58 that galleryMessage() stamps on
    // its messages. As the first member, the clock is made before the phone, state and window and
    // outlives them.
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    quorvel::Sms phone{std::make_shared<QuietCalls>()};
    quorvel::AppState state{phone};
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    // Borrowed from hosted and null until open() has run. A test that deletes it early also sets
    // it back to null, so that no stale pointer is left behind.
    RovorirAdezizariApp *root = nullptr;
    QSize size{420, 640};
    double ratio = 2;
    bool rtl = false;

    explicit ComposerRoot(const ComposerLook &look) : ratio(look.ratio), rtl(look.rtl) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // The lambda holds this and stays installed after the constructor returns, so the
        // destructor must take it out again. The setter is static, so two ComposerRoots alive at
        // once would replace each other's source, and the first to go would clear it for both.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        phone.setStandalone(true);
    }
    ~ComposerRoot() {
        // The window goes first, while the state, clock and view source it may still use are
        // there. The posted deferred deletes are then run at once; left in the queue, those
        // objects would outlive the members they point to. The view source is cleared last, since
        // widgets being destroyed could still ask for it.
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    void settle() {
        // Thirty frames of 16 ms make 480 ms of fake time, so a transition has to be shorter than
        // that to be at rest afterwards. In each turn the clock moves first, then the frames see
        // the new time, and then the events they posted are handled.
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    void open(QWidget *home) {
        // The host gets plain pointers to state, notice and counted, all of them members of this
        // object, so the ComposerRoot must stay where it is while the window is open.
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, ClientServices{&notice, &counted});
        root = hosted->put(home);
        // Direction and size are set and the layout is activated before the window shows, so the
        // first frame already has its final geometry.
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        root->activateWindow();
        // Keyboard focus takes effect only inside the active window. The later setFocus() calls in
        // the tests rely on this to get a caret or a ring into the picture.
        QApplication::setActiveWindow(root);
        settle();
    }
    // Frames over ms of the fake clock, as a glide runs.
    void step(int ms) {
        // Runs whole frames, so the time is rounded up to a multiple of 16. step(150) loops for t
        // = 0, 16 and so on to 144, which is ten frames and 160 ms.
        for (int t = 0; t < ms; t += 16) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    void save(const QString &name, bool settled = true) {
        // With settled false both the rest here and the settle() in draw() are skipped, which is
        // how a picture is caught halfway through a glide.
        if (settled)
            rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(settled), name, root);
        // This has to follow the shot above: its callback brings the root to rest and draws it
        // settled, which would end a glide still to be pictured. After save() a test should
        // therefore not count on a glide still running.
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw(true);
        });
    }
    // Settled when asked, then the root as it stands.
    QImage draw(bool settled) {
        if (settled)
            settle();
        // The image is measured in device pixels: 420 by 640 at ratio 2 gives 840 by 1280. Setting
        // the same ratio on it lets render() paint in logical units and still fill it. A new
        // QImage holds undefined pixels, so it is cleared before painting.
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

QString composerShot(const char *what, const ComposerLook &look) {
    // For example, "empty" in the first look gives "composer-empty-light-2x". ComposerStates
    // relies on the "composer-" prefix when it names its second set of pictures.
    return QStringLiteral("composer-%1-%2").arg(QString::fromUtf8(what), QString::fromUtf8(look.name));
}

quorvel::Message galleryMessage(qint64 id, const QString &body, bool outgoing) {
    quorvel::Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.body = body;
    m.outgoing = outgoing;
    // Two minutes before the noon at which ComposerRoot starts its clock.
    m.date = QDateTime(QDate(2026, 3, 5), QTime(11, 58));
    return m;
}

// A pane with a stand-in timeline above the composer, as the thread lays it.
QWidget *paneWith(QWidget *composer) {
    auto *pane = new QWidget;
    auto *col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all the spare height and keeps the composer at the bottom. Adding the
    // composer to the layout makes the pane its parent, so pane, composer and sender are deleted
    // as one tree.
    col->addStretch(1);
    col->addWidget(composer);
    return pane;
}

TEST(ComposerGallery, ComposerStates) {
    for (const ComposerLook &look : kComposerLooks) {
        // Right-to-left pictures hold right-to-left words, so they show the
        // mirroring.
        const auto words = [&look](const char *english, const char *hebrew) {
            return QString::fromUtf8(look.rtl ? hebrew : english);
        };
        // One state of the composer. fill runs after the window is open, so it acts on a composer
        // already on screen. phoneBuild goes to both the sender's roads and the composer's
        // services, and standalone is its opposite.
        struct Case {
            const char *name;
            std::function<void(quorvel::conversation::ThreadSender &, quorvel::conversation::ThreadComposer &)> fill;
            bool phoneBuild;
        } cases[] = {
            {"empty", [](auto &, auto &) {}, false},
            {"long", [&](auto &s, auto &c) {
                 c.field()->setPlainText(words("Here is the plan for Saturday: we meet at the north gate "
                                               "at nine, walk the ridge to the old mill, have lunch by the "
                                               "water and take the 3:40 bus back. Bring boots.",
                                               "זו התוכנית לשבת: נפגשים בשער הצפוני בתשע, הולכים לאורך הרכס עד "
                                               "הטחנה הישנה, אוכלים צהריים ליד המים וחוזרים באוטובוס של 3:40. "
                                               "תביאו נעליים."));
                 Q_UNUSED(s);
             }, false},
            {"reply", [&](auto &s, auto &c) {
                 // The quoted message is incoming and long, while the answer typed below it is a
                 // single word, so the quote and not the field decides the look.
                 s.startReply(galleryMessage(5, words("Are we still on for the walk on Saturday morning, "
                                                      "or has the weather put everyone off for good?",
                                                      "אנחנו עדיין יוצאים להליכה בשבת בבוקר, או שמזג האוויר "
                                                      "הבריח את כולם?"),
                                             false));
                 c.field()->setPlainText(words("Yes!", "כן!"));
             }, false},
            {"edit", [&](auto &s, auto &) { s.startEdit(galleryMessage(6, words("See you at nine", "נתראה בתשע"), true)); },
             true},
            {"attached", [&](auto &s, auto &c) {
                 // One plain file path with a long name and one content address, so both forms of
                 // attachment stand side by side.
                 s.attach({words("/home/ann/Documents/Walk route with the long detour.pdf",
                                 "/home/ann/Documents/מסלול ההליכה עם העיקוף הארוך.pdf"),
                           QStringLiteral("content://media/external/images/12")});
                 c.field()->setPlainText(words("The route", "המסלול"));
             }, false},
        };
        for (const Case &k : cases) {
            // A fresh root for each case, so that a reply, an edit or a changed theme does not
            // carry over into the next picture.
            ComposerRoot g(look);
            quorvel::conversation::SendRoads roads;
            roads.phone = &g.phone;
            roads.phoneBuild = k.phoneBuild;
            auto *sender = senderToAnn(roads);
            quorvel::conversation::ComposerServices cs;
            cs.sender = sender;
            cs.state = &g.state;
            cs.phoneBuild = k.phoneBuild;
            cs.standalone = !k.phoneBuild;
            auto *composer = new quorvel::conversation::ThreadComposer(cs);
            sender->setParent(composer);
            // k.name is a plain char pointer, so it is wrapped to compare the text and not the
            // address. Only this case sets an encryption state, with the friend still at
            // "invited", and it does so before the window opens.
            if (QString::fromUtf8(k.name) == QLatin1String("attached")) {
                quorvel::E2eState e2e;
                e2e.state = QStringLiteral("on");
                e2e.friendState = QStringLiteral("invited");
                composer->setE2e(e2e);
            }
            // open() lets the empty composer settle first. fill then changes it, and save() waits
            // for that change to come to rest.
            g.open(paneWith(composer));
            k.fill(*sender, *composer);
            composer->field()->setFocus();
            g.save(composerShot(k.name, look));
            if (look.rtl && QByteArrayView(k.name) == "long") {
                // Right-to-left lines start at the field's right edge.
                const QTextLine first = composer->field()->document()->firstBlock().layout()->lineAt(0);
                ASSERT_TRUE(first.isValid());
                EXPECT_NEAR(first.cursorToX(0), first.x() + first.width(), 2);
            }
            // The same composer under the bevelled chrome: the field in its
            // sunken parchment well, the buttons beside it.
            if (QString::fromUtf8(k.name) == QLatin1String("empty") || QString::fromUtf8(k.name) == QLatin1String("long")) {
                // The current attributes are copied and only the preset is changed, so the look's
                // other attributes stay as they were. Nothing needs putting back, since this root
                // serves this one case.
                auto attrs = g.root->theme()->tokens()->attrs();
                attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
                g.root->theme()->setAttrs(attrs);
                // "composer-empty-light-2x" becomes "composer-dialup-empty-light-2x", which keeps
                // this picture from taking the place of the one saved above.
                g.save(composerShot(k.name, look).replace(QStringLiteral("composer-"), QStringLiteral("composer-dialup-")));
            }
        }
    }
}

// The first letter typed and then taken away: the rows cross-fade and the
// field's end inset glides, shot halfway (the filled row fading in over
// the idle one) and at rest.
TEST(ComposerGallery, RowsMidGlideAndAtRest) {
    for (const ComposerLook &look : kComposerLooks) {
        ComposerRoot g(look);
        quorvel::conversation::SendRoads roads;
        roads.phone = &g.phone;
        auto *sender = senderToAnn(roads);
        quorvel::conversation::ComposerServices cs;
        cs.sender = sender;
        cs.state = &g.state;
        auto *composer = new quorvel::conversation::ThreadComposer(cs);
        sender->setParent(composer);
        g.open(paneWith(composer));
        composer->field()->setFocus();
        auto *box = composer->findChild<quorvel::conversation::ComposerBox *>();
        ASSERT_TRUE(box);
        // A single letter is enough to make the field filled. The glide must have begun before any
        // frame has run, which is what the next check asks.
        composer->field()->setPlainText(QStringLiteral("H"));
        ASSERT_TRUE(box->gliding());
        // Ten frames, 160 ms in all. The check after it makes sure the old row is still fading, so
        // the picture cannot pass for a halfway one when the glide is already over.
        g.step(150);
        ASSERT_TRUE(box->fadingRow()) << "still gliding";
        g.save(composerShot("to-filled-mid", look), false);
        g.save(composerShot("filled-rest", look));
        EXPECT_FALSE(box->gliding());
        // The way back: emptying the field starts the opposite change, shot after the same 160 ms
        // and then at rest.
        composer->field()->setPlainText(QString());
        g.step(150);
        g.save(composerShot("to-idle-mid", look), false);
        g.save(composerShot("idle-rest", look));
        // Locals go in reverse order, so g, declared first, would keep the window until after cs
        // and roads are gone. Deleting the root here takes the window down while they still stand.
        delete g.root;
        g.root = nullptr;
    }
}

// The feedback tab behind the composer's top, due after five sent messages.
TEST(ComposerGallery, FeedbackTabOverTheComposer) {
    for (const ComposerLook &look : kComposerLooks) {
        ComposerRoot g(look);
        // Stored as text, and set before the nudge and the composer are made, so the count is
        // already there when the tabs are built.
        g.state.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
        quorvel::feedback::FeedbackNudge nudge;
        quorvel::conversation::SendRoads roads;
        roads.phone = &g.phone;
        auto *sender = senderToAnn(roads);
        quorvel::conversation::ComposerServices cs;
        cs.sender = sender;
        cs.state = &g.state;
        // The composer calls this with its box to get the tabs. It captures nudge and g by
        // reference, so the window must be gone before nudge is; the delete at the end of the loop
        // sees to that. The last argument answers whether the window is at least 640 wide, which
        // the 420 of this root does not reach.
        cs.tabs = [&](QWidget *box) -> QWidget * {
            return new quorvel::feedback::ComposerTabs(box, &nudge, &g.state, &g.notice, {},
                                                       [](const QWidget *w) { return w->window()->width() >= 640; });
        };
        auto *composer = new quorvel::conversation::ThreadComposer(cs);
        sender->setParent(composer);
        g.open(paneWith(composer));
        auto *tabs = composer->findChild<quorvel::feedback::ComposerTabs *>();
        ASSERT_TRUE(tabs && tabs->feedbackTab());
        EXPECT_TRUE(tabs->feedbackTab()->showing());
        g.save(composerShot("feedback-tab", look));
        delete g.root;
        g.root = nullptr;
    }
}

// The recorder bar in the field's place: recording (with the note of an
// encrypted chat) and stopped at the carrier's limit.
TEST(ComposerGallery, VoiceRecorderBar) {
    for (const ComposerLook &look : kComposerLooks)
        for (const bool full : {false, true}) {
            ComposerRoot g(look);
            // g.phone gives voiceStart an empty answer, so the recording needs a link of its own.
            // It is declared after g and thus destroyed before it, which is why the root is
            // deleted by hand at the end.
            quorvel::Sms voicePhone{std::make_shared<VoiceCalls>()};
            quorvel::conversation::SendRoads roads;
            roads.phone = &voicePhone;
            roads.phoneBuild = true;
            auto *sender = senderToAnn(roads);
            quorvel::conversation::ComposerServices cs;
            cs.sender = sender;
            cs.state = &g.state;
            cs.phoneBuild = true;
            cs.standalone = false;
            // The composer decides the limit, the note and what discard and send do; this only
            // hands them on to the recorder. The phone is held in a QPointer, which turns null if
            // the phone goes first.
            cs.voiceBar = [phone = QPointer<quorvel::Sms>(&voicePhone)](quorvel::conversation::VoiceBarAsk ask) -> QWidget * {
                return new quorvel::recordings::VoiceRecorder(phone, {.maxSeconds = int(ask.maxSeconds),
                                                                      .onDiscard = ask.onDiscard,
                                                                      .onSend = ask.onSend,
                                                                      .note = ask.note,
                                                                      .byCarrier = ask.byCarrier});
            };
            auto *composer = new quorvel::conversation::ThreadComposer(cs);
            sender->setParent(composer);
            if (!full) {
                quorvel::E2eState e2e;
                e2e.state = QStringLiteral("on");
                composer->setE2e(e2e);
            }
            g.open(paneWith(composer));
            // Runs the recording's start to its end. The bar is looked up only afterwards, since
            // it comes into being through this call.
            stelvane::testing::waitFor(sender->record());
            g.settle();
            auto *bar = composer->findChild<quorvel::recordings::VoiceRecorder *>();
            ASSERT_TRUE(bar);
            if (full) {
                // Thirty seconds in milliseconds, the whole limit VoiceCalls gave. With the 480 ms
                // of the settle() above, the recording is past its limit when tick() makes the bar
                // take in the new time.
                g.clock.advance(30'000);
                bar->tick();
            }
            g.settle();
            g.save(composerShot(full ? "voice-full" : "voice-recording", look));
            delete g.root;
            g.root = nullptr;
        }
}

// Messages scheduled in the chat over the composer (one long, one that
// failed), then the send button's "Send later" menu.
TEST(ComposerGallery, ScheduledStripAndSendLaterMenu) {
    for (const ComposerLook &look : kComposerLooks) {
        ComposerRoot g(look);
        // This first store only makes the messages, with their ids. They are written out, one of
        // them altered, and read into the second store, which is the one the composer shows.
        quorvel::Scheduled store(g.phone);
        // The sender reports failure for every message, so nothing here counts as sent.
        store.setSender([](quorvel::ScheduledMessage) -> QCoro::Task<bool> { co_return false; });
        const quorvel::ScheduleTarget ann{QStringLiteral("text"), QStringLiteral("+15550100"),
                                          QStringLiteral("Ann Lindqvist")};
        const QDateTime now = QDateTime::currentDateTime();
        store.add(ann, QStringLiteral("Happy birthday!"), QDateTime(now.date().addDays(1), QTime(9, 0)));
        store.add(ann,
                  QString::fromUtf8("Don't forget the tickets for Saturday, they are in the blue folder on the desk "
                                    "by the window, under the map of the ridge walk"),
                  QDateTime(now.date().addDays(3), QTime(18, 30)));
        // The id is kept so that this message can be picked out when the list is written. It is
        // added last but due first: an hour from now always falls before nine tomorrow.
        const QString failedId = store.add(ann, QStringLiteral("Running late"), now.addSecs(3600)).id;
        // Kept and read back with the third try made on the last one.
        stelvane::Json saved = stelvane::Json::array();
        // Only the failed message is replaced, by a copy with three tries and a reason; the other
        // two are written out unchanged.
        for (const quorvel::ScheduledMessage &m : store.items())
            saved.push_back((m.id == failedId ? m.copyWith(3, QStringLiteral("Couldn't reach them just now.")) : m).toJson());
        quorvel::Scheduled shown(g.phone);
        shown.setSender([](quorvel::ScheduledMessage) -> QCoro::Task<bool> { co_return false; });
        const QString text = QString::fromUtf8(stelvane::dumpJson(saved));
        // The reader gives the same text for any key, from its own copy, and the writer drops what
        // it is given, so changes made in the store are not kept.
        shown.link([text](QString) -> std::optional<QString> { return text; }, [](QString, QString) {});

        quorvel::conversation::SendRoads roads;
        roads.phone = &g.phone;
        auto *sender = senderToAnn(roads);
        quorvel::conversation::ComposerServices cs;
        cs.sender = sender;
        cs.state = &g.state;
        cs.scheduled = &shown;
        auto *composer = new quorvel::conversation::ThreadComposer(cs);
        sender->setParent(composer);
        g.open(paneWith(composer));
        composer->field()->setPlainText(QStringLiteral("Call the vet about Pip"));
        // The middle row holds the focus, to show its ring.
        QList<QAbstractButton *> rows;
        // The strip's rows are told from the composer's other buttons by the start of their object
        // names. Exactly three must turn up, one for each message added, before rows[1] is used.
        for (QAbstractButton *b : composer->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("scheduled-")))
                rows << b;
        ASSERT_EQ(rows.size(), 3);
        rows[1]->setFocus(Qt::TabFocusReason);
        g.save(composerShot("scheduled", look));

        auto *send = composer->findChild<QWidget *>(QStringLiteral("composer-send"));
        ASSERT_TRUE(send);
        // The event carries the same point twice, within the button and on the screen. sendEvent()
        // delivers it before returning and does not take it over, so it can live on the stack.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), send->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(send, &menu);
        g.settle();
        // The menu is a page on the navigator. Checking that the current one is a ChoiceSheet
        // keeps a picture without the menu from being saved under this name.
        auto *nav = stelvane::view::Navigator::rootOf(composer);
        ASSERT_TRUE(nav);
        ASSERT_TRUE(qobject_cast<quorvel::kit::ChoiceSheet *>(nav->current()->page()));
        g.save(composerShot("send-later", look));
        delete g.root;
        g.root = nullptr;
    }
}

TEST(ComposerGallery, NewMessageScreen) {
    for (const ComposerLook &look : kComposerLooks)
        for (const bool full : {false, true}) {
            ComposerRoot g(look);
            quorvel::conversation::ComposeServices s;
            // The query is ignored: two contacts when full, otherwise none. A coroutine lambda
            // reads its captures from the lambda object itself, so a suspension added here would
            // need that object to stay alive; as written it runs straight through.
            s.searchContacts = [full](QString) -> QCoro::Task<quorvel::ContactMaps> {
                quorvel::ContactMaps out;
                if (full) {
                    out.append({{QStringLiteral("address"), QStringLiteral("@bob")},
                                {QStringLiteral("name"), QStringLiteral("Bob")},
                                {QStringLiteral("label"), std::nullopt}});
                    // The second contact has a very long name and a label, against the short,
                    // unlabelled first one, so both extremes of a result row are in one picture.
                    out.append({{QStringLiteral("address"), QStringLiteral("+1 555 010 2000")},
                                {QStringLiteral("name"), QStringLiteral("Bartholomew Kristoffersen-Ngata of the "
                                                                        "Northern Allotments")},
                                {QStringLiteral("label"), QStringLiteral("mobile")}});
                }
                co_return out;
            };
            s.threadFor = [](QStringList) -> QCoro::Task<qint64> { co_return qint64(1); };
            auto *screen = new quorvel::conversation::ComposeScreen(s);
            g.open(screen);
            if (full) {
                screen->add(quorvel::Person{QStringLiteral("@ann"), QStringLiteral("Ann Lindqvist"), std::nullopt,
                                            std::nullopt});
                screen->add(quorvel::Person{QStringLiteral("+15550100"), QStringLiteral("Esperanza María de los "
                                                                                        "Ángeles Fernández"),
                                            std::nullopt, std::nullopt});
                // Leaves an unfinished number in the field after the two chips, so chips, typed
                // text and results are shown together.
                screen->setToText(QStringLiteral("555 0199"));
            }
            // Only moves the time, past anything due within 130 ms of the last change; the frames
            // that act on it run in save().
            g.clock.advance(130);
            g.save(composerShot(full ? "new-message-long" : "new-message-empty", look));
        }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A phone link that finds thread 42 for any addresses.
class ThreadFinding : public quorvel::SmsCalls {
public:
    // One entry for each threadFor call, its addresses joined by commas, so a test can check both
    // whom was asked for and how often.
    QStringList asked;
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == QLatin1String("threadFor")) {
            asked << arguments.toMap().value(QStringLiteral("addresses")).toStringList().join(QLatin1Char(','));
            // The cast fixes the type inside the QVariant as a 64-bit integer; a bare 42 would be
            // stored as an int.
            co_return qint64(42);
        }
        co_return QVariant();
    }
};

// Follows one path through the real host: the shell opens the new-message screen with a draft, a
// person is added, next() looks up the thread, and the conversation opens with the draft in its
// composer.
TEST(NewMessagePlace, TheShellsNewMessageOpensTheConversationWithItsDraft) {
    stelvane::FakeClock clock;
    auto calls = std::make_shared<ThreadFinding>();
    quorvel::Sms phone(calls);
    phone.setStandalone(true);
    quorvel::AppState state(phone);
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    quorvel::PeopleServices people;
    people.phone = &phone;
    people.state = &state;
    people.searchContacts = [](QString) -> QCoro::Task<quorvel::ContactMaps> { co_return quorvel::ContactMaps{}; };
    // The people services are handed over before open(), so the window is built with them already
    // in place.
    host.usePeople(people);
    QWidget *window = host.open();
    ASSERT_TRUE(window);
    host.shell()->compose(QStringLiteral("about Saturday"));
    // The same 480 ms of frames as ComposerRoot::settle(), here to let the new screen come in
    // before it is looked up.
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    auto *screen = window->findChild<quorvel::conversation::ComposeScreen *>();
    ASSERT_TRUE(screen);
    screen->add(quorvel::Person{QStringLiteral("@bob"), QStringLiteral("Bob"), std::nullopt, std::nullopt});
    // Waits for the whole step, including the thread lookup; the frames after it let the
    // conversation's page come in.
    stelvane::testing::waitFor(screen->next());
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    // The lists must be equal, so this also fails if the thread was looked up twice or for anyone
    // besides Bob.
    EXPECT_EQ(calls->asked, QStringList{"@bob"});
    auto *thread = window->findChild<quorvel::ThreadScreen *>();
    ASSERT_TRUE(thread);
    // The 42 can only have come from ThreadFinding's answer. The object name checked next is
    // "thread-42-" and the first 12 hex digits, or 6 bytes, of the draft's SHA-1.
    EXPECT_EQ(thread->thread(), 42);
    // The draft went along: the shell keys the page by it.
    EXPECT_EQ(thread->objectName(),
              QStringLiteral("thread-42-") +
                  QString::fromLatin1(QCryptographicHash::hash("about Saturday", QCryptographicHash::Sha1).toHex().left(12)));
    // And the words stand in the composer, to be sent or changed.
    auto *field = thread->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("about Saturday"));
    // The window is deleted by hand, and its deferred deletes are run, while the host, state,
    // phone and clock it was built on still exist.
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
