// The recordings and player screens through the client's real root: the
// video player loading, playing with its dock and track panel, and failed,
// in light and dark at 2x, at 150 % text and right to left, with long and
// empty content (STELVANE_TEST_OUT, else ./test-output).
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_messaging/ui/recordings/level_meter.h"
#include "quorvel_messaging/ui/recordings/video_bubble.h"
#include "quorvel_messaging/ui/recordings/recording_banner.h"
#include "quorvel_messaging/ui/recordings/voice_message.h"
#include "quorvel_messaging/ui/recordings/video_controls.h"
#include "quorvel_messaging/voice/call_recorder.h"
#include "quorvel_messaging/voice/voice_session.h"
#include "quorvel_messaging/ui/recordings/video_screen.h"
#include "quorvel_messaging/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::voice::video::MediaTrack;
using stelvane::voice::video::Micros;
using stelvane::voice::video::TrackKind;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

// One look that every gallery test repeats its screens in. The name ends the picture's file name,
// the theme goes to AppState::setTheme and also picks the bubble colours in the voice test, and
// the ratio sets both the view data and the pixel size of the saved image.
struct RecShotLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Names must stay distinct, because the look's name is all that separates the same screen's
// pictures; two rows sharing a name would write over each other's files.
const RecShotLook kRecLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// Gives the output folder, creating it and any parents first. An existing folder is fine, and one
// that can't be created shows up later as a failed expectation in RecShotRoot::save.
QString recShotFolder()
{
    QString dir = qEnvironmentVariable("STELVANE_TEST_OUT");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}

// A still picture in place of a decoded frame.
class StillPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const double aspect = 16.0 / 9.0;
        // Fits a 16:9 picture inside the widget, full width first and full height if that is too
        // tall. At 900 by 600 the width gives 506.25, which fits, leaving black bands of 46.875
        // above and below; at 900 by 400 the height decides and the picture is about 711 wide with
        // bands at the sides.
        QSizeF fit(width(), width() / aspect);
        if (fit.height() > height())
            fit = QSizeF(height() * aspect, height());
        const QRectF r(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(0x4a, 0x7b, 0xb7));
        sky.setColorAt(1, QColor(0xe8, 0xb0, 0x7a));
        p.fillRect(r, sky);
        p.setBrush(QColor(0x2f, 0x4f, 0x3a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(r.left() - r.width() * 0.1, r.top() + r.height() * 0.65, r.width() * 0.7, r.height() * 0.7));
        p.drawEllipse(QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.7, r.width() * 0.8, r.height() * 0.6));
    }
};

// A video engine that never decodes anything. It publishes at most one prepared state when opened
// and ignores every control, so position and playing state stay exactly as the picture needs them.
class ShotEngine : public VideoEngine {
public:
    explicit ShotEngine(std::optional<VideoNow> opened) : _opened(std::move(opened)) {}
    QCoro::Task<void> open(QString) override
    {
        // Without a prepared state nothing is published, so the screen keeps waiting; that is how
        // the player-loading case is made.
        if (_opened)
            publish(*_opened);
        co_return;
    }
    void play() override {}
    void pause() override {}
    void seek(Micros) override {}
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }
    // The parent owns the returned widget, as usual in Qt, so the engine keeps no pointer to it.
    QWidget *view(QWidget *parent) override { return new StillPicture(parent); }

private:
    std::optional<VideoNow> _opened;
};

// Builds the state of a film playing at 12:34 of 75:05 with 20:00 buffered. The flag only changes
// the title of the second audio track, from one word to a sentence that has to be shortened or
// wrapped.
VideoNow playingNow(bool longTracks)
{
    VideoNow n;
    n.ready = true;
    n.playing = true;
    // The cast comes before the multiplication because 4505 seconds is 4,505,000,000 microseconds,
    // more than a 32-bit int can hold.
    n.duration = Micros(qint64(75 * 60 + 5) * 1'000'000);
    n.position = Micros(qint64(12 * 60 + 34) * 1'000'000);
    n.buffered = Micros(qint64(20 * 60) * 1'000'000);
    // Two tracks share the language "eng", so only the second one's title tells them apart.
    n.tracks.audio = {MediaTrack{"1", TrackKind::audio, QStringLiteral("eng"), std::nullopt},
                      MediaTrack{"2", TrackKind::audio, QStringLiteral("eng"),
                                 longTracks ? std::optional<QString>(QStringLiteral("Director's commentary with the whole cast and crew, recorded in 2019"))
                                            : std::optional<QString>(QStringLiteral("Commentary"))},
                      MediaTrack{"3", TrackKind::audio, QStringLiteral("ger"), std::nullopt}};
    // The second subtitle has neither optional text, which makes the panel fall back on something
    // else for its label.
    n.tracks.subtitles = {MediaTrack{"4", TrackKind::subtitle, QStringLiteral("fre"), std::nullopt},
                          MediaTrack{"5", TrackKind::subtitle, std::nullopt, std::nullopt}};
    // These ids must match entries in the lists above: "1" is the first audio track and "4" the
    // first subtitle. Ids are not repeated between the two lists.
    n.tracks.audioOn = "1";
    n.tracks.subtitleOn = "4";
    return n;
}

// Holds everything one picture needs: clock, view data, app state, services and the root widget.
// The root is given pointers to the state, notice and analytics here, so it has to be destroyed
// before these members are.
struct RecShotRoot {
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    quorvel::AppState state;
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    // Null until open() runs. A test that deletes the root early must set this back to null, since
    // the destructor deletes it too.
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    double ratio = 2;
    bool rtl = false;

    RecShotRoot(const RecShotLook &look, QSize shown) : size(shown), ratio(look.ratio), rtl(look.rtl)
    {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // The source captures this object and hands out its view data for whichever widget asks.
        // It is installed for the whole theme, so only one RecShotRoot should be alive at a time,
        // and the object must not be copied or moved.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
    }
    ~RecShotRoot()
    {
        // The root goes first, while the state and services it points to still exist. Deleting
        // null is harmless, which covers tests that already removed it.
        delete root;
        // Widgets that were passed to deleteLater are destroyed now; left in the queue, they could
        // outlive the members they use and be destroyed during the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Drops the lambda that captured this object before the object itself is gone.
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Runs 30 rounds of 16 ms, 480 ms of fake time, so that short animations and queued layout
    // work can progress. The clock moves first so each pumped frame sees the new time, and the
    // event loop then handles what the frame asked for.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Puts the screen in a real client root and shows it at the chosen size. Services are filled
    // in before the root is built because they are passed to its constructor.
    void open(QWidget *screen, std::optional<VideoNow> opened)
    {
        ClientServices services;
        services.updates = &notice;
        services.analytics = &counted;
        // The prepared state is captured by value, so the factory keeps working after open()
        // returns, and each engine it makes gets its own copy.
        services.videos = VideoEngines{[opened] { return std::unique_ptr<VideoEngine>(std::make_unique<ShotEngine>(opened)); }};
        root = new RovorirAdezizariApp(&state, brisomar::shippedSheet(), screen, nullptr, services);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        // Lays the root out at once, so the screen has its size before it is first shown.
        root->layout()->activate();
        root->show();
        settle();
    }
    void save(const QString &name)
    {
        // Tests change widgets after open(), so time has to run again before painting.
        settle();
        // The image is sized in device pixels and then told its ratio, so render() still draws in
        // logical units. A 900 by 600 case at ratio 2 gives 1800 by 1200 pixels.
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, so it has to be cleared before anything is
        // painted over it.
        shot.fill(Qt::transparent);
        root->render(&shot);
        const QString path = recShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        // An expectation, not an assertion, so one failed write doesn't stop the remaining
        // pictures.
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
};

// Joins the three parts into a file name without extension, such as recordings-voice-long-dark-2x.
QString recShot(const QString &what, const char *content, const RecShotLook &look)
{
    return QStringLiteral("recordings-%1-%2-%3").arg(what, QString::fromUtf8(content), QString::fromUtf8(look.name));
}

TEST(RecordingsGallery, VideoPlayer)
{
    const QString longName = QStringLiteral("The Thursday Evening Hill Walkers — our long walk along the northern ridge, all of it.mkv");
    // One player screen to picture. An unset opened state means the engine stays silent, panel
    // opens the track list, and named gives the source the long title instead of leaving its name
    // unset.
    struct Case {
        const char *what;
        const char *content;
        QSize size;
        std::optional<VideoNow> opened;
        bool panel;
        bool named;
    };
    VideoNow broken;
    broken.error = QStringLiteral("unrecognized file format");
    // The pair of what and content must be unique here, since it forms the file name within a
    // look. Five cases in four looks give 20 pictures.
    const Case cases[] = {
        {"player-tracks", "long", {900, 600}, playingNow(true), true, true},
        {"player-playing", "empty", {900, 600}, playingNow(false), false, false},
        {"player-narrow", "long", {420, 760}, playingNow(true), false, true},
        {"player-loading", "long", {900, 600}, std::nullopt, false, true},
        {"player-problem", "long", {900, 600}, broken, false, true},
    };
    for (const RecShotLook &look : kRecLooks)
        for (const Case &c : cases) {
            // Created inside the loop, so the previous case's root and view source are gone before
            // this one installs its own.
            RecShotRoot g(look, c.size);
            quorvel::recordings::VideoSource source;
            // ShotEngine ignores the path it is asked to open, so it never reads a file here.
            source.path = QStringLiteral("/tmp/walk.mkv");
            if (c.named)
                source.name = longName;
            auto *screen = new quorvel::recordings::VideoScreen(source, {});
            g.open(screen, c.opened);
            // The panel is toggled only after open() has shown and settled the player; save() then
            // gives it time to appear.
            if (c.panel)
                screen->toggleTracks();
            g.save(recShot(QString::fromUtf8(c.what), c.content, look));
        }
}

TEST(RecordingsGallery, RecordingBanner)
{
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            RecShotRoot g(look, {420, 360});
            // The session and recorder are declared after the root's holder, so they are destroyed
            // before it. The banner points to both, which is why this test deletes the root itself
            // at the end of each round.
            quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ana"), 64,
                                          false, std::nullopt, {});
            quorvel::CallRecorder recorder;
            session.recordingId = QStringLiteral("mine");
            if (full) {
                const char *names[] = {"Maximiliana Oyelaran-Kristoffersen of the Northern Allotments", "Ben", "Chidi"};
                for (int i = 0; i < 3; ++i) {
                    quorvel::VoiceMember m;
                    m.name = QString::fromUtf8(names[i]);
                    m.recording = QStringLiteral("r%1").arg(i);
                    // The first and third members record video, and the second does not.
                    m.recordingVideo = i != 1;
                    session.addMember(QStringLiteral("p%1").arg(i), m);
                }
                // Together the three members cover each answer: r0 is still unanswered, r1 is
                // consented and r2 is refused.
                session.consented << "r1";
                session.refused << "r2";
            }
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            quorvel::recordings::BannerServices s;
            s.session = &session;
            s.recorder = &recorder;
            // Looks the person up in the session's members and falls back to the id when no one
            // matches. It holds the session by reference, so the banner must not outlive it.
            s.nameOf = [&session](const QString &person) {
                for (const auto &[id, m] : session.members)
                    if (id == person)
                        return m.name;
                return person;
            };
            column->addWidget(new quorvel::recordings::RecordingBanner(s));
            column->addStretch(1);
            g.open(page, std::nullopt);
            g.save(recShot(QStringLiteral("banner"), full ? "long" : "empty", look));
            // Must happen here, while the session and recorder the banner uses are still alive;
            // the holder's destructor would run too late.
            delete g.root;
            g.root = nullptr;
        }
}

TEST(RecordingsGallery, VoiceRecorderAndBubbles)
{
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            RecShotRoot g(look, {420, 360});
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(12, 12, 12, 12);
            column->setSpacing(12);
            quorvel::recordings::VoiceRecorderSettings live;
            live.maxSeconds = 300;
            if (full)
                live.note = QStringLiteral("Voice messages aren't encrypted. This goes as an ordinary message over your carrier.");
            auto *recording = new quorvel::recordings::VoiceRecorder(nullptr, live);
            column->addWidget(recording);
            quorvel::recordings::VoiceRecorderSettings stopped;
            stopped.byCarrier = full;
            auto *done = new quorvel::recordings::VoiceRecorder(nullptr, stopped);
            column->addWidget(done);
            // Wrapping one side in std::string compares the text; two plain char pointers would
            // compare addresses. The bubble takes its colours from the caller, so the test has to
            // follow the theme itself.
            const QColor paper = look.theme == std::string("dark") ? QColor(0x2a, 0x2d, 0x33) : QColor(0xee, 0xf0, 0xf3);
            const QColor ink = look.theme == std::string("dark") ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x15, 0x18, 0x1d);
            auto *idle = new quorvel::recordings::VoiceBubble(nullptr, 1, {paper, ink});
            auto *playing = new quorvel::recordings::VoiceBubble(nullptr, 2, {QColor(0x2f, 0x6f, 0xeb), Qt::white});
            column->addWidget(idle, 0, Qt::AlignLeft);
            column->addWidget(playing, 0, Qt::AlignRight);
            column->addStretch(1);
            g.open(page, std::nullopt);
            // 40 steps of 100 ms rather than one jump, so timers on the clock can fire along the
            // way.
            for (int i = 0; i < 40; ++i)
                g.clock.advance(100); // four seconds of levels
            // The first number matches the one the bubble was built with. Without this call, in
            // the empty variant, the bubble has heard nothing and shows its initial state.
            if (full)
                idle->heard(quorvel::VoicePlayback{1, std::chrono::milliseconds(0), std::chrono::milliseconds(75'000), false});
            // 21 of 60 seconds puts the playing bubble at 35 percent.
            playing->heard(quorvel::VoicePlayback{2, std::chrono::milliseconds(21'000), std::chrono::milliseconds(60'000), true});
            // Another 60 seconds of fake time, again in 100 ms steps, pass before the picture is
            // taken.
            for (int i = 0; i < 600; ++i)
                g.clock.advance(100);
            Q_UNUSED(recording);
            g.save(recShot(QStringLiteral("voice"), full ? "long" : "empty", look));
            delete g.root;
            g.root = nullptr;
        }
}

TEST(RecordingsGallery, LevelMetersAndDot)
{
    for (const RecShotLook &look : kRecLooks) {
        RecShotRoot g(look, {240, 200});
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setSpacing(14);
        // The pairs run from 1.0 down to 0.0, so the row shows a meter at the top of its range,
        // two between, and one at rest.
        const std::pair<double, double> levels[] = {{1.0, 0.7}, {0.5, 0.2}, {0.05, 0.01}, {0.0, 0.0}};
        int i = 0;
        for (const auto &level : levels) {
            // Only the first meter, the one at 1.0, reports clipping.
            const bool clip = i == 0;
            // The callbacks capture copies, because the meters go on reading them after this loop
            // iteration ends. Even positions are 10 wide with a scale, odd ones 7 wide without, so
            // both forms appear twice.
            auto *meter = new quorvel::recordings::LevelMeter(quorvel::recordings::LevelMeterSettings{
                .read = [level] { return level; }, .listenable = nullptr, .clipped = [clip] { return clip; }, .onClear = {},
                .width = i % 2 ? 7.0 : 10.0, .showScale = i % 2 == 0});
            meter->setFixedHeight(160);
            row->addWidget(meter);
            ++i;
        }
        row->addWidget(new quorvel::recordings::RecDot, 0, Qt::AlignTop);
        row->addStretch(1);
        g.open(page, std::nullopt);
        // There is no empty variant, so the content part is fixed.
        g.save(recShot(QStringLiteral("meters"), "long", look));
        delete g.root;
        g.root = nullptr;
    }
}

TEST(RecordingsGallery, VideoBubbles)
{
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            RecShotRoot g(look, {420, 620});
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(12, 12, 12, 12);
            column->setSpacing(12);
            quorvel::recordings::VideoBubbleSettings still;
            still.attachment.id = 1;
            still.received = true;
            auto *withStill = new quorvel::recordings::VideoBubble(nullptr, still);
            quorvel::recordings::VideoBubbleSettings plain;
            plain.attachment.id = 2;
            if (full)
                plain.attachment.name = QStringLiteral("The whole walk along the northern ridge, uncut and unedited.mp4");
            auto *withoutStill = new quorvel::recordings::VideoBubble(nullptr, plain);
            column->addWidget(withStill, 0, Qt::AlignLeft);
            column->addWidget(withoutStill, 0, Qt::AlignRight);
            column->addStretch(1);
            g.open(page, std::nullopt);
            QImage frame(640, 360, QImage::Format_RGB32);
            {
                // The inner block ends the painter before the image is encoded. The 640 by 360
                // frame is already 16:9, so StillPicture fills it without bands and overwrites all
                // of its uninitialised pixels.
                QPainter p(&frame);
                StillPicture picture;
                picture.resize(640, 360);
                picture.render(&p);
            }
            QByteArray png;
            // The buffer writes straight into the byte array, which therefore has to outlive it.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            frame.save(&buffer, "PNG");
            quorvel::VideoPreview a;
            a.picture = png;
            a.width = 640;
            a.height = 360;
            a.length = std::chrono::milliseconds(75'000);
            // The video's own size differs from the still's 640 by 360 but has the same 16:9
            // shape. In the empty variant the size and byte count are zero while the still
            // remains.
            a.videoWidth = full ? 352 : 0;
            a.videoHeight = full ? 198 : 0;
            a.bytes = full ? 2'345'678 : 0;
            // Previews are set once the bubbles are already on screen, so the pictures also cover
            // a bubble that changes after it was laid out.
            withStill->setPreview(a);
            quorvel::VideoPreview b;
            // 3,725,000 ms is 1:02:05, long enough to need hours; the empty variant uses zero.
            // This preview never gets a picture.
            b.length = std::chrono::milliseconds(full ? 3'725'000 : 0);
            withoutStill->setPreview(b);
            g.save(recShot(QStringLiteral("video-bubble"), full ? "long" : "empty", look));
            delete g.root;
            g.root = nullptr;
        }
}

} // namespace
} // namespace stelvane::admin
