// The client's update card and tab, feedback tab, what's-new drawer, QR
// view and connection choice through the client's real root, in light and
// dark at 2x, at 150 % text and right to left, with long and empty
// content (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/feedback/feedback_nudge.h"
#include "quorvel_screens/feedback/feedback_screen.h"
#include "quorvel_screens/pairing/pair_computer.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "quorvel_screens/settings/api_page.h"
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/updates/notice_drawer.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/updates/whats_new.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

using quorvel::updates::UpdateNotice;

// An update source that answers with whatever state the test put in it. Checking and installing
// finish at once without touching that state, so a phase such as "downloading" stands still while
// it is drawn.
class GalleryUpdates : public quorvel::updates::UpdateSource {
public:
    quorvel::UpdateState now;
    QCoro::Task<quorvel::UpdateState> update() override {
        quorvel::UpdateState copy = now;
        co_return copy;
    }
    QCoro::Task<void> updateCheck(bool) override { co_return; }
    QCoro::Task<void> updateInstall() override { co_return; }
    QCoro::Task<void> updateOnPage() override { co_return; }
};

// Runs 30 steps of 16 ms, 480 ms of the fake clock, without waiting for real time. In each step
// the clock moves first, so the frames pumped after it see the new time, and the events those
// frames post are handled before the next step. An animation longer than 480 ms needs another
// call.
void settleGallery(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A page in the look's background.
class GalleryPage : public QWidget {
protected:
    // Without a theme in reach nothing is painted, so the pointer is tested before the colour is
    // read.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};

// A stand-in composer box for the tabs to wrap.
QWidget *composerBox() {
    auto *box = new QLabel(QStringLiteral("Message"));
    box->setObjectName(QStringLiteral("gallery-composer"));
    box->setMinimumHeight(48);
    // A label does not paint its palette's window colour by itself; without this the tint below
    // would not show.
    box->setAutoFillBackground(true);
    box->setContentsMargins(16, 0, 16, 0);
    QPalette pal = box->palette();
    // Alpha 40 of 255 is about 16 %, so the page shows through and one grey serves both the light
    // and the dark look.
    pal.setColor(QPalette::Window, QColor(128, 128, 128, 40));
    box->setPalette(pal);
    return box;
}

struct GalleryLook {
    const char *name;
    const char *theme;
    // Device pixels for each logical one. At 2, a root of 640 by 760 becomes a picture of 1280 by
    // 1520.
    double ratio;
    int textPercent;
    bool rtl;
};

const GalleryLook kLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// The root around home at a look; render() gives the picture.
struct GalleryRoot {
    // The order of the members matters: the notice keeps a pointer to the source, and the window
    // is handed pointers to the state, the notice and the counter, so each stands after what it
    // points to and goes before it.
    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    GalleryUpdates source;
    UpdateNotice notice{&source};
    quorvel::QuietAnalytics counted;
    quorvel::feedback::FeedbackNudge nudge;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    // Comes from the hosted window and is not deleted here; it is not to be used once that window
    // is reset.
    RovorirAdezizariApp *root = nullptr;
    int screenDepth = 0; // the window's pages with the screen shown
    QSize size;
    double ratio;

    // Builds the whole window for one look. Theme, text size, view data and update state are all
    // in place before any widget exists, so the widgets are made in the right look from the start.
    GalleryRoot(const GalleryLook &look, QSize s, quorvel::UpdateState update, QWidget *(*home)(GalleryRoot &))
        : size(s), ratio(look.ratio) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(s);
        // The data source is shared by the whole program and captures this object, so only one
        // root may live at a time. Each widget that asks gets the same view.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        // Filled before the notice starts to listen, so the first state it can read is the one
        // under test.
        source.now = std::move(update);
        notice.listen();
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, ClientServices{&notice, &counted});
        // The home function runs while this constructor is still at work. It may use the state,
        // the notice and the nudge, but the root pointer is still null and the depth still 0.
        root = hosted->put(home(*this));
        // Taken with only the home page in place. The tests compare against it after Escape to see
        // that the drawer or sheet is gone and the home is not.
        screenDepth = root->navigator()->depth();
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(s);
        root->ensurePolished();
        // Sets the children's geometry now, for the size just given, instead of waiting for a
        // layout event.
        root->layout()->activate();
        root->show();
        settleGallery(clock);
    }
    // The window goes first, while the state and notice it points to are still alive. Widgets left
    // to a deferred delete are then really deleted, and only after that is the data source taken
    // away, since its lambda reads this object.
    ~GalleryRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Brings the root to rest, saves its picture, then hands over a callback that rests and draws
    // again for the turned picture. The callback is needed because a picture already drawn cannot
    // show a later change of the state.
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        // Settles on every draw, so the second picture of a save also takes in what changed since
        // the first.
        settleGallery(clock);
        // The image is sized in device pixels and then told its ratio, so the root still paints in
        // logical coordinates and fills it. With only one of the two, the picture would be blurred
        // or cover just a part.
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// The version is always set, so a state made here always counts as having an update, whatever its
// phase. Progress may be left out: of the contents below only the downloading one has it, at 0.42.
quorvel::UpdateState updateAt(const char *phase, std::optional<double> progress, QString version) {
    quorvel::UpdateState s;
    s.phase = QString::fromLatin1(phase);
    s.available = std::move(version);
    s.progress = progress;
    s.autoUpdate = false;
    return s;
}

// The card on top of a list, the update tab over one composer and the
// feedback tab over another, a connection choice and a code. The pairing
// pieces scroll between the card and the tabs, as on their own screen.
QWidget *noticesHome(GalleryRoot &g) {
    auto *page = new GalleryPage;
    page->setObjectName(QStringLiteral("gallery-page"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(12);
    outer->addWidget(new quorvel::updates::UpdateCard(&g.notice, &g.state));
    auto *pieces = new QWidget;
    auto *column = new QVBoxLayout(pieces);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *scroll = new QScrollArea;
    // The pieces take the width of the viewport, so long words wrap. This goes with the sideways
    // bar being off, as text cut at the edge could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the viewport unfilled so that the page's themed background shows behind the pieces.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(pieces);
    // The only item with a stretch, so it takes up the spare height, while the card above and the
    // tabs below keep what they ask for.
    outer->addWidget(scroll, 1);
    column->addWidget(new quorvel::pairing::PairingLead(
        QStringLiteral("laptop"), QStringLiteral("Open Stelvane on the computer"),
        QStringLiteral("On the computer, open the app and choose to pair it with a phone. A code shows there."), false));
    column->addWidget(new quorvel::pairing::PairingLead(QStringLiteral("link"), QStringLiteral("Waiting for the computer"),
                                                        QString(), true));
    auto *choice = new quorvel::pairing::ConnectionChoice(QStringLiteral("both"), {}, QString());
    choice->setContentsMargins(12, 0, 12, 0);
    column->addWidget(choice);
    auto *qr = new quorvel::pairing::QrView(QStringLiteral("Pairing code"), QStringLiteral("stelvane-pair:7Q2M-KD4F"), 120, 12);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    column->addStretch();
    // Stored before the feedback tab is built on the same state, so the tab finds the value from
    // its start.
    g.state.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
    // Each tab gets a composer box of its own, because a widget can have only one parent.
    outer->addWidget(new quorvel::feedback::FeedbackTab(composerBox(), false, &g.nudge, &g.state, &g.notice, {}));
    outer->addWidget(new quorvel::updates::UpdateTab(composerBox(), &g.notice, &g.state));
    return page;
}

QWidget *plainHome(GalleryRoot &) {
    return new GalleryPage;
}

// Each of the 16 pairs of look and content gets a fresh root and two saves: first with the tabs
// over the composers, then with the update tab gone and the card in view.
TEST(NoticesGallery, CardTabsChoiceAndCode) {
    const QString longVersion = QStringLiteral("0.13.63-preview.2026-12-27.build-4411-with-a-long-channel-name");
    struct Content {
        const char *name;
        quorvel::UpdateState update;
        QSize size;
    };
    const Content contents[] = {
        {"available", updateAt("available", std::nullopt, QStringLiteral("0.13.63")), {640, 760}},
        {"downloading-long", updateAt("downloading", 0.42, longVersion), {640, 760}},
        // Narrow and tall: at 150 % the words wrap to many lines.
        {"ready-narrow", updateAt("ready", std::nullopt, QStringLiteral("0.13.63")), {360, 1240}},
        {"none", quorvel::UpdateState{}, {640, 760}},
    };
    for (const GalleryLook &look : kLooks)
        for (const Content &c : contents) {
            GalleryRoot g(look, c.size, c.update, &noticesHome);
            auto *card = g.root->findChild<quorvel::updates::UpdateCard *>();
            ASSERT_NE(card, nullptr);
            // A tab is on screen, so the card yields to it.
            EXPECT_FALSE(card->showing());
            g.save(QStringLiteral("notices-%1-%2").arg(QString::fromUtf8(c.name), QString::fromUtf8(look.name)));
            // Without tabs, the card itself.
            delete g.root->findChild<quorvel::updates::UpdateTab *>();
            // The tab was deleted directly, not later, so one settling is enough for the card to
            // notice and for the layout to close the gap.
            settleGallery(g.clock);
            // The three contents made by updateAt carry a version, so their card must show. For
            // "none" the expectation follows the default state.
            EXPECT_EQ(card->showing(), c.update.available.has_value());
            g.save(QStringLiteral("notices-card-%1-%2").arg(QString::fromUtf8(c.name), QString::fromUtf8(look.name)));
        }
}

TEST(NoticesGallery, WhatsNewDrawerClosesOnEscape) {
    // A copy of the list, so the extra release joins the real ones here without changing the
    // changelog itself.
    QList<quorvel::updates::ReleaseNotes> longer = quorvel::updates::changelog();
    longer.append({QStringLiteral("0.13.59"), QStringLiteral("2026-10-30"),
                   {QStringLiteral("A very long note without any title at all, that goes on and on about calls, "
                                   "circles, spaces, messages and everything else the app does, to see it wrap."),
                    QString()}});
    // Taking the first release needs a changelog with at least one entry. The empty list covers a
    // drawer with nothing to tell.
    const std::pair<const char *, QList<quorvel::updates::ReleaseNotes>> contents[] = {
        {"newest", {quorvel::updates::changelog().first()}},
        {"long", longer},
        {"empty", {}},
    };
    for (const GalleryLook &look : kLooks)
        for (const auto &[name, releases] : contents) {
            GalleryRoot g(look, {560, 760}, {}, &plainHome);
            auto *drawer = quorvel::updates::whatsNewDrawer(releases);
            // Pushed without a transition, so the drawer is in its final place and no slide can be
            // caught in the picture.
            g.root->navigator()->push(drawer, stelvane::view::Transition::instant());
            settleGallery(g.clock);
            g.save(QStringLiteral("whats-new-%1-%2").arg(QString::fromUtf8(name), QString::fromUtf8(look.name)));
            // Escape takes it away; the close button has the focus.
            QPointer<QWidget> alive(drawer);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent to the drawer itself, so the result does not hang on which widget the platform
            // gave the focus.
            QApplication::sendEvent(drawer, &esc);
            settleGallery(g.clock);
            // A greater depth would mean that the drawer stayed, a smaller one that Escape also
            // took the page below it.
            EXPECT_EQ(g.root->navigator()->depth(), g.screenDepth) << name;
        }
}

QWidget *feedbackHome(GalleryRoot &) {
    return new GalleryPage;
}

TEST(NoticesGallery, FeedbackDrawerClosesOnEscape) {
    QImage shot(400, 300, QImage::Format_RGB32);
    shot.fill(QColor("#4f5bd5"));
    // One small picture is encoded in memory and later offered twice under two names, so the form
    // can be filled without a file or a file dialog.
    QByteArray png;
    {
        // The buffer writes into the array above and lives only in this block, so it is closed and
        // gone before the bytes are copied.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        shot.save(&b, "PNG");
    }
    for (const GalleryLook &look : kLooks)
        for (const bool filled : {false, true}) {
            GalleryRoot g(look, {560, 820}, {}, &feedbackHome);
            quorvel::feedback::FeedbackWays ways;
            if (filled)
                ways.username = QStringLiteral("@a-rather-long-username-that-goes-on");
            QList<std::pair<QByteArray, QString>> picks{{png, QStringLiteral("a.png")}, {png, QStringLiteral("b.png")}};
            // The list is captured by value because the task may run after this scope's local is
            // gone. A coroutine lambda keeps its captures in the closure, not in its frame, so the
            // function itself must live until the task is done.
            ways.pick = [picks]() -> QCoro::Task<QList<std::pair<QByteArray, QString>>> { co_return picks; };
            QWidget *drawer = quorvel::feedback::feedback_screen::feedbackDrawer(ways);
            g.root->navigator()->push(drawer, stelvane::view::Transition::instant());
            settleGallery(g.clock);
            auto *form = drawer->findChild<quorvel::feedback::FeedbackScreen *>();
            ASSERT_NE(form, nullptr);
            if (filled) {
                form->titleField()->lineEdit()->setText(
                    QStringLiteral("The conversation list jumps to the top whenever a new message arrives in another chat"));
                form->textField()->setPlainText(QStringLiteral("I scroll down to read older messages, and when a new one "
                                                               "comes in elsewhere the list goes back up. It happens "
                                                               "every time, on both of my computers."));
                // Waits for the whole pick, so the attached pictures are in the form before it is
                // drawn.
                stelvane::testing::waitFor(form->addShot());
                // Focus goes to the text last, so the filled picture shows the form as it looks
                // while someone types.
                form->textField()->setFocus();
            }
            settleGallery(g.clock);
            g.save(QStringLiteral("feedback-%1-%2").arg(filled ? "filled" : "empty", QString::fromUtf8(look.name)));
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(drawer, &esc);
            settleGallery(g.clock);
            // Holds for the filled form too: a single Escape has to close the drawer, even with
            // words and pictures in it.
            EXPECT_EQ(g.root->navigator()->depth(), g.screenDepth);
        }
}

// A phone link standing still at one phase.
class GalleryPairing : public quorvel::pairing::PairingLink {
public:
    // The test fills this in before the window is built. Beginning to pair or changing the mode
    // gives the same state back and ignores the argument, and confirming or cancelling does
    // nothing, so the screen cannot leave its phase.
    quorvel::PairingState state;
    QCoro::Task<quorvel::PairingState> pairing() override {
        quorvel::PairingState now = state;
        co_return now;
    }
    QCoro::Task<quorvel::PairingState> beginPairing(QString) override { return pairing(); }
    QCoro::Task<quorvel::PairingState> setPairingMode(QString) override { return pairing(); }
    QCoro::Task<void> confirmPairing() override { co_return; }
    QCoro::Task<void> cancelPairing() override { co_return; }
    QCoro::Task<void> pairingShown() override { co_return; }
};

// The root takes its home as a plain function pointer, which cannot capture anything, so the link
// reaches the home function through this variable. It must be set before a root is built with that
// function.
GalleryPairing *galleryPairing = nullptr;
QWidget *pairingHome(GalleryRoot &) {
    auto *page = new GalleryPage;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new quorvel::pairing::PairComputerScreen(galleryPairing));
    return page;
}

TEST(NoticesGallery, PairingAComputerByPhase) {
    struct Phase {
        const char *name;
        const char *phase;
        const char *relay;
        const char *who;
    };
    // The cases vary the phase, an empty or a given relay, and a short, long or missing name. With
    // four looks they make 20 pictures.
    const Phase phases[] = {
        {"start", "none", "", ""},
        {"code-no-relay", "code", "", "Desk"},
        {"code-long", "code", "wss://relay.example.org:7787/hub", "The computer in the upstairs study, by the window"},
        {"done", "done", "", "Desk"},
        {"failed", "failed", "", ""},
    };
    for (const GalleryLook &look : kLooks)
        for (const Phase &p : phases) {
            // Declared before the root, so it is destroyed after it: the pairing screen holds a
            // bare pointer to this link until its window is gone.
            GalleryPairing link;
            link.state.phase = QString::fromLatin1(p.phase);
            link.state.relay = QString::fromLatin1(p.relay);
            link.state.name = QString::fromUtf8(p.who);
            // The same code is set for every phase, so whether it shows is up to the screen and
            // not to the data.
            link.state.code = QStringLiteral("4417 2208");
            galleryPairing = &link;
            GalleryRoot g(look, {420, 820}, {}, &pairingHome);
            settleGallery(g.clock);
            g.save(QStringLiteral("pairing-%1-%2").arg(QString::fromUtf8(p.name), QString::fromUtf8(look.name)));
            // The root still lives here, but only the home function reads this variable, and it
            // has already run.
            galleryPairing = nullptr;
        }
}

QWidget *apiHome(GalleryRoot &) {
    auto *page = new GalleryPage;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    // Answers both pages without a server. The method name is ignored and the parameters decide:
    // "fail" leads to the error, anything else to the same two chats. As this is a coroutine, the
    // error is kept in the task and reaches the page when it awaits the result.
    quorvel::settings_screens::ApiCall call = [](QString, stelvane::Json params) -> QCoro::Task<stelvane::Json> {
        if (params.contains("fail"))
            throw quorvel::settings_screens::ApiError{QStringLiteral("no_such_chat"),
                                                      QStringLiteral("There is no chat with that id.")};
        co_return stelvane::Json{{"chats", {{{"id", 4}, {"name", "Lantern Club"}}, {{"id", 9}, {"name", "Ada"}}}}};
    };
    auto *ok = new quorvel::settings_screens::ApiMethodPage({QStringLiteral("chats.list"), {}, stelvane::Json{{"limit", 2}}}, call);
    ok->setObjectName(QStringLiteral("api-ok"));
    // The example parameters carry the key that the call above looks for, so this page ends in its
    // error while the one above it gets its chats.
    auto *bad = new quorvel::settings_screens::ApiMethodPage({QStringLiteral("chats.read"), {}, stelvane::Json{{"fail", 1}}}, call);
    col->addWidget(ok);
    col->addWidget(bad);
    return page;
}

TEST(NoticesGallery, ApiMethodPages) {
    for (const GalleryLook &look : kLooks) {
        GalleryRoot g(look, {520, 700}, {}, &apiHome);
        // The pages are run only once the window stands. The settling after the loop lets both
        // outcomes arrive, so one picture shows a result and an error together.
        for (auto *page : g.root->findChildren<quorvel::settings_screens::ApiMethodPage *>())
            page->run();
        settleGallery(g.clock);
        g.save(QStringLiteral("api-method-%1").arg(QString::fromUtf8(look.name)));
    }
}

// The hosted relay's reach sections with its door open on one address.
class ReachGallery : public quorvel::relay_host::door_testing::DoorHost {};

// Passed through a variable for the same reason as the pairing link. The fixture owns the host,
// which outlives each root built in the loop.
quorvel::relay_host::RelayHost *galleryHost = nullptr;
QWidget *reachHome(GalleryRoot &) {
    auto *page = new GalleryPage;
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new GalleryPage;
    auto *col = new QVBoxLayout(inner);
    col->setSpacing(16);
    // The sections come without a place of their own; adding them to the layout puts them under
    // the inner page, which then deletes them with the window.
    for (QWidget *w : quorvel::relay_host::relayHostMoreSections(galleryHost))
        col->addWidget(w);
    // Takes the height left over, so the sections stay together at the top instead of being spread
    // down the page.
    col->addStretch(1);
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return page;
}

// The host is turned on once and serves all four looks; only the window is built anew for each.
TEST_F(ReachGallery, SectionsAndTheCodeSheet) {
    stelvane::testing::waitFor(host->setOn(true));
    // The code sheet below takes the first address of the list, so the test stops here if none
    // turns up in time.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !host->lanUrls().isEmpty(); }, 20000));
    galleryHost = host.get();
    for (const GalleryLook &look : kLooks) {
        GalleryRoot g(look, {560, 2200}, {}, &reachHome);
        g.save(QStringLiteral("host-reach-%1").arg(QString::fromUtf8(look.name)));
        // The sheet goes onto the window's own navigator, so the next save shows it over the reach
        // sections.
        quorvel::settings_screens::showRelayCode(g.root->navigator(), host->lanUrls().first());
        settleGallery(g.clock);
        g.save(QStringLiteral("host-code-%1").arg(QString::fromUtf8(look.name)));
        // The sheet is not returned by the call that shows it, so it is looked up as the
        // navigator's current page. That is the sheet only because it was pushed last.
        QWidget *sheet = g.root->navigator()->current() ? g.root->navigator()->current()->page() : nullptr;
        ASSERT_NE(sheet, nullptr);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(sheet, &esc);
        settleGallery(g.clock);
        EXPECT_EQ(g.root->navigator()->depth(), g.screenDepth);
    }
    galleryHost = nullptr;
}

} // namespace
} // namespace stelvane::admin
