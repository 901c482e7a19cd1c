// The client's update card and tab, feedback tab, what's-new drawer, QR
// view and connection choice through the client's real root, in light and
// dark at 2x, at 150 % text and right to left, with long and empty
// content (STELVANE_TEST_OUT, else ./test-output).
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/feedback/feedback_nudge.h"
#include "quorvel_messaging/pairing/qr_view.h"
#include "quorvel_messaging/updates/notice_drawer.h"
#include "quorvel_messaging/updates/update_notice.h"
#include "quorvel_messaging/updates/whats_new.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::updates::UpdateNotice;

// Pictures the client's root in four looks with several contents, checking when the update card
// shows and that Escape closes the what's-new drawer. A fresh GalleryRoot is built for each pair
// of look and content: it sets the view, theme and text size, fills the fake update source, then
// builds the root around a home page. Time stands on a fake clock that settleGallery moves, so a
// change must be settled before it is read; save() settles for itself. The view data source is set
// on the theme class, not on one root, so two GalleryRoots must not live at once.
class GalleryUpdates : public quorvel::updates::UpdateSource {
public:
    quorvel::UpdateState now;
    // The answer is whatever `now` holds when asked, so GalleryRoot fills it before the notice
    // listens.
    QCoro::Task<quorvel::UpdateState> update() override {
        quorvel::UpdateState copy = now;
        co_return copy;
    }
    // Checking, installing and opening the page leave `now` untouched, so a phase such as
    // "downloading" stays put while it is pictured.
    QCoro::Task<void> updateCheck(bool) override { co_return; }
    QCoro::Task<void> updateInstall() override { co_return; }
    QCoro::Task<void> updateOnPage() override { co_return; }
};

void settleGallery(stelvane::FakeClock &clock) {
    // Thirty steps of 16 ms move the clock on by 480 ms. Time advances first, then frames run,
    // then the event loop, so what a frame posts is handled before the next frame.
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

QString noticesFolder() {
    QString dir = qEnvironmentVariable("STELVANE_TEST_OUT");
    // An unset variable and one set to nothing both read as empty, so either falls back to the
    // current folder.
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    // mkpath makes missing parents and accepts a folder that already exists, so this can run for
    // each picture.
    QDir().mkpath(dir);
    return dir;
}

// A page in the look's background.
class GalleryPage : public QWidget {
protected:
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
    // A child label does not fill its background by itself; without this the Window colour set
    // below would not show.
    box->setAutoFillBackground(true);
    box->setContentsMargins(16, 0, 16, 0);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128, 40));
    box->setPalette(pal);
    return box;
}

struct GalleryLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Larger text and right to left each differ from a plain look in one setting, so their pictures
// compare directly with "light-2x" and "dark-2x". The names end up in file names and must stay
// distinct.
const GalleryLook kLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// The root around home at a look; render() gives the picture.
struct GalleryRoot {
    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    GalleryUpdates source;
    // Holds a pointer to `source`, which must therefore be declared above it: members are built in
    // order and destroyed in reverse.
    UpdateNotice notice{&source};
    quorvel::QuietAnalytics counted;
    quorvel::feedback::FeedbackNudge nudge;
    // Owned here and deleted by hand, before the state, notice and nudge that its widgets were
    // given pointers to.
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    double ratio;

    // `home` runs inside the constructor body: the members are built and the notice is listening,
    // but `root` is still null, so a home page must not use it.
    GalleryRoot(const GalleryLook &look, QSize s, quorvel::UpdateState update, QWidget *(*home)(GalleryRoot &))
        : size(s), ratio(look.ratio) {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(s);
        // The lambda reads `view` through `this`, so it must be taken out again before this object
        // is gone.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        source.now = std::move(update);
        notice.listen();
        root = new RovorirAdezizariApp(&state, brisomar::shippedSheet(), home(*this), nullptr,
                                       ClientServices{&notice, &counted});
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(s);
        root->ensurePolished();
        // Lays the page out now instead of waiting for a posted layout request, so the children
        // have their geometry before the first show.
        root->layout()->activate();
        root->show();
        settleGallery(clock);
    }
    ~GalleryRoot() {
        delete root;
        // Widgets given to deleteLater() go when this event is delivered. Sending it here removes
        // them while the members they may point to are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    void save(const QString &name) {
        settleGallery(clock);
        // The picture is the logical size times the ratio: 640 by 760 at 2 gives 1280 by 1520
        // pixels. With the ratio also set on the image, render() keeps working in logical units.
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        // A new QImage starts with undefined pixels; anything the root leaves unpainted would
        // otherwise be noise.
        shot.fill(Qt::transparent);
        root->render(&shot);
        const QString path = noticesFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        // A failed write fails the test but does not stop it, so the remaining pictures are still
        // made.
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
};

quorvel::UpdateState updateAt(const char *phase, std::optional<double> progress, QString version) {
    quorvel::UpdateState s;
    s.phase = QString::fromLatin1(phase);
    // Assigning a string, even an empty one, gives `available` a value. The "none" content is
    // therefore a default UpdateState and not made here.
    s.available = std::move(version);
    s.progress = progress;
    s.autoUpdate = false;
    return s;
}

// The card on top of a list, the update tab over one composer and the
// feedback tab over another, a connection choice and a code.
QWidget *noticesHome(GalleryRoot &g) {
    auto *page = new GalleryPage;
    page->setObjectName(QStringLiteral("gallery-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);
    column->addWidget(new quorvel::updates::UpdateCard(&g.notice, &g.state));
    column->addWidget(new quorvel::pairing::PairingLead(
        QStringLiteral("laptop"), QStringLiteral("Open Stelvane on the computer"),
        QStringLiteral("On the computer, open the app and choose to pair it with a phone. A code shows there."), false));
    // An empty second text covers a lead that has a title alone.
    column->addWidget(new quorvel::pairing::PairingLead(QStringLiteral("link"), QStringLiteral("Waiting for the computer"),
                                                        QString(), true));
    auto *choice = new quorvel::pairing::ConnectionChoice(QStringLiteral("both"), {}, QString());
    choice->setContentsMargins(12, 0, 12, 0);
    column->addWidget(choice);
    auto *qr = new quorvel::pairing::QrView(QStringLiteral("Pairing code"), QStringLiteral("stelvane-pair:7Q2M-KD4F"), 120, 12);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    // Takes the spare height, which keeps the two tabs at the foot of the page.
    column->addStretch();
    // Set before the feedback tab is made, so the tab is built on a state that already holds it.
    g.state.set(QStringLiteral("feedback_nudge_sent"), QStringLiteral("5"));
    column->addWidget(new quorvel::feedback::FeedbackTab(composerBox(), false, &g.nudge, &g.state, &g.notice, {}));
    column->addWidget(new quorvel::updates::UpdateTab(composerBox(), &g.notice, &g.state));
    return page;
}

// Takes the root it does not need, so that its signature fits GalleryRoot's `home`.
QWidget *plainHome(GalleryRoot &) {
    return new GalleryPage;
}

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
        {"ready-narrow", updateAt("ready", std::nullopt, QStringLiteral("0.13.63")), {360, 760}},
        {"none", quorvel::UpdateState{}, {640, 760}},
    };
    for (const GalleryLook &look : kLooks)
        for (const Content &c : contents) {
            // Built anew for each content because the update tab is deleted further down. Four
            // looks by four contents make 16 roots and 32 pictures.
            GalleryRoot g(look, c.size, c.update, &noticesHome);
            auto *card = g.root->findChild<quorvel::updates::UpdateCard *>();
            ASSERT_NE(card, nullptr);
            // A tab is on screen, so the card yields to it.
            EXPECT_FALSE(card->showing());
            // Giving both names to one arg() call fills the places in a single pass, so a percent
            // sign in a name would not be taken for a place.
            g.save(QStringLiteral("notices-%1-%2").arg(QString::fromUtf8(c.name), QString::fromUtf8(look.name)));
            // Without tabs, the card itself.
            delete g.root->findChild<quorvel::updates::UpdateTab *>();
            settleGallery(g.clock);
            // "none" has no version, so its card stays hidden even without the tab; the other
            // three have one and must show.
            EXPECT_EQ(card->showing(), c.update.available.has_value());
            g.save(QStringLiteral("notices-card-%1-%2").arg(QString::fromUtf8(c.name), QString::fromUtf8(look.name)));
        }
}

TEST(NoticesGallery, WhatsNewDrawerClosesOnEscape) {
    QList<quorvel::updates::ReleaseNotes> longer = quorvel::updates::changelog();
    longer.append({QStringLiteral("0.13.59"), QStringLiteral("2026-10-30"),
                   {QStringLiteral("A very long note without any title at all, that goes on and on about calls, "
                                   "circles, spaces, messages and everything else the app does, to see it wrap."),
                    QString()}});
    // first() needs a changelog with at least one release.
    const std::pair<const char *, QList<quorvel::updates::ReleaseNotes>> contents[] = {
        {"newest", {quorvel::updates::changelog().first()}},
        {"long", longer},
        {"empty", {}},
    };
    for (const GalleryLook &look : kLooks)
        for (const auto &[name, releases] : contents) {
            GalleryRoot g(look, {560, 760}, {}, &plainHome);
            auto *drawer = quorvel::updates::whatsNewDrawer(releases);
            // An instant transition leaves no slide half done in the picture.
            g.root->navigator()->push(drawer, stelvane::view::Transition::instant());
            settleGallery(g.clock);
            g.save(QStringLiteral("whats-new-%1-%2").arg(QString::fromUtf8(name), QString::fromUtf8(look.name)));
            // Escape takes it away; the close button has the focus.
            QPointer<QWidget> alive(drawer);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent straight to the drawer, whichever widget has the focus. sendEvent does not take
            // ownership, so the event can live on the stack.
            QApplication::sendEvent(drawer, &esc);
            settleGallery(g.clock);
            // A depth of 1 means the home page alone is left.
            EXPECT_EQ(g.root->navigator()->depth(), 1) << name;
        }
}

} // namespace
} // namespace stelvane::admin
