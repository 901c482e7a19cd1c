// The recordings and player screens through the client's real root: the
// video player loading, playing with its dock and track panel, and failed,
// in light and dark at 2x, at 150 % text and right to left, with long and
// empty content (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_timeline.h"
#include "quorvel_screens/recordings/recording_drawers.h"

#include <QTest>
#include "quorvel_messaging/calls/recording_playback.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/record/track_player.h"
#include "quorvel_screens/recordings/console_mixer.h"
#include "quorvel_screens/recordings/console_model.h"
#include "quorvel_screens/recordings/level_meter.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "stelvane_voice/record/recording_index.h"
#include "stelvane_voice/scribe/transcript.h"
#include "quorvel_screens/recordings/video_bubble.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <cmath>
#include <QBuffer>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace stelvane::admin {
namespace {

using stelvane::voice::video::MediaTrack;
using stelvane::voice::video::Micros;
using stelvane::voice::video::TrackKind;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

// One look for the recordings pictures. ratio sets both the pixel ratio the theme is told and the
// scale of the saved image, so the two agree. rtl is kept until the window exists and is applied
// in RecShotRoot::open.
struct RecShotLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Each test that walks this table multiplies its pictures by four. All rows use a ratio of 2, so a
// 420 by 360 window is saved as 840 by 720 pixels.
const RecShotLook kRecLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// A still picture in place of a decoded frame.
QImage stillPicture(QSize size)
{
    // The image is opaque and its memory starts undefined, so the black fill below must cover all
    // of it, including the bars beside the picture.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int width = size.width(), height = size.height();
    p.fillRect(image.rect(), Qt::black);
    // Fits a 16:9 picture into any size. At 900 by 600 the full width gives a height of 506.25,
    // leaving bars of about 47 above and below. At 900 by 400 that height would not fit, so the
    // height is kept, the width becomes about 711 and the bars move to the sides.
    const double aspect = 16.0 / 9.0;
    QSizeF fit(width, width / aspect);
    if (fit.height() > height)
        fit = QSizeF(height * aspect, height);
    const QRectF r(QPointF((width - fit.width()) / 2, (height - fit.height()) / 2), fit);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(0x4a, 0x7b, 0xb7));
    sky.setColorAt(1, QColor(0xe8, 0xb0, 0x7a));
    p.fillRect(r, sky);
    p.setBrush(QColor(0x2f, 0x4f, 0x3a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(r.left() - r.width() * 0.1, r.top() + r.height() * 0.65, r.width() * 0.7, r.height() * 0.7));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.7, r.width() * 0.8, r.height() * 0.6));
    return image;
}

// A video engine with a fixed outcome. With a state it publishes that once on opening; without one
// it publishes nothing, which leaves the player in its loading look. The controls are empty, so
// neither time nor tracks change between pictures.
class ShotEngine : public VideoEngine {
public:
    explicit ShotEngine(std::optional<VideoNow> opened) : _opened(std::move(opened)) {}
    QCoro::Task<void> open(QString) override
    {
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
    // The frame depends only on the size asked for, not on the position, so repeated paints come
    // out alike.
    QImage render(QSize size) override { return stillPicture(size); }

private:
    std::optional<VideoNow> _opened;
};

// A film in the middle of playing. longTracks changes just the title of the second audio track, to
// show how the track panel copes with a long one.
VideoNow playingNow(bool longTracks)
{
    VideoNow n;
    n.ready = true;
    n.playing = true;
    // 75 minutes and 5 seconds are 4,505 s, or 4,505,000,000 microseconds. That is more than a
    // 32-bit int can hold, so the multiplication starts from qint64.
    n.duration = Micros(qint64(75 * 60 + 5) * 1'000'000);
    n.position = Micros(qint64(12 * 60 + 34) * 1'000'000);
    // Buffered reaches 20:00, past the position at 12:34 and short of the end at 1:15:05, so the
    // three stretches of the bar can be told apart.
    n.buffered = Micros(qint64(20 * 60) * 1'000'000);
    // Two tracks share the language eng and differ in having a title or not, and the last subtitle
    // below has neither language nor title, so the panel must label tracks with little to go on.
    n.tracks.audio = {MediaTrack{"1", TrackKind::audio, QStringLiteral("eng"), std::nullopt},
                      MediaTrack{"2", TrackKind::audio, QStringLiteral("eng"),
                                 longTracks ? std::optional<QString>(QStringLiteral("Director's commentary with the whole cast and crew, recorded in 2019"))
                                            : std::optional<QString>(QStringLiteral("Commentary"))},
                      MediaTrack{"3", TrackKind::audio, QStringLiteral("ger"), std::nullopt}};
    n.tracks.subtitles = {MediaTrack{"4", TrackKind::subtitle, QStringLiteral("fre"), std::nullopt},
                          MediaTrack{"5", TrackKind::subtitle, std::nullopt, std::nullopt}};
    // The chosen tracks are named by id. The ids are distinct across audio and subtitles, and
    // these two have to match entries in the lists above.
    n.tracks.audioOn = "1";
    n.tracks.subtitleOn = "4";
    return n;
}

// Sets up one client window for a picture. The constructor prepares the look, open() puts a screen
// in the window, and only then may retro(), save() or draw() be called, since they use root, which
// is null until open() fills it.
struct RecShotRoot {
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    quorvel::AppState state;
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    double ratio = 2;
    bool rtl = false;

    RecShotRoot(const RecShotLook &look, QSize shown) : size(shown), ratio(look.ratio), rtl(look.rtl)
    {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // This static source reads the view of the latest root and captures its address. The
        // destructor clears it, so only one root can be in use at a time.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
    }
    // Closes the window first, then runs the deletions it left behind, while the settings, clock
    // and view are still alive. The view source is cleared last because widgets may still ask for
    // it while they go.
    ~RecShotRoot()
    {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Moves fake time on by 30 frames of 16 ms, 480 ms in all. The clock does not run by itself,
    // so without this animations and delayed work would stand still.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Builds the services, hosts the screen and lets it settle. opened is what a video engine will
    // report; screens without a video pass nullopt. Direction and size are set before the window
    // is shown, so it is laid out once in its final shape.
    void open(QWidget *screen, std::optional<VideoNow> opened)
    {
        ClientServices services;
        services.updates = &notice;
        services.analytics = &counted;
        // opened is captured by value, so an engine made later does not depend on the caller's
        // variable.
        services.videos = VideoEngines{[opened] { return std::unique_ptr<VideoEngine>(std::make_unique<ShotEngine>(opened)); }};
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, services);
        root = hosted->put(screen);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        settle();
    }
    // The bevelled retro chrome's preset over the client's look.
    void retro()
    {
        // The preset goes through keepRootAttrs together with the settings, not just onto the
        // theme once, because save() afterwards turns the settings' look and the preset has to be
        // there still.
        client_gallery::keepRootAttrs(root->theme(), state, {{QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
        settle();
    }
    void save(const QString &name) {
        // Movement is brought to rest before the picture, and again in the callback after the look
        // has been turned, so both are taken from a still window.
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        settle();
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// Builds names such as recordings-player-tracks-long-dark-2x. Subject, content and look must
// differ between pictures as a whole, or two of them would be saved under one name.
QString recShot(const QString &what, const char *content, const RecShotLook &look)
{
    return QStringLiteral("recordings-%1-%2-%3").arg(what, QString::fromUtf8(content), QString::fromUtf8(look.name));
}

// Runs five states of the player through the four looks, which makes 20 named pictures, each with
// a window of its own.
TEST(RecordingsGallery, VideoPlayer)
{
    const QString longName = QStringLiteral("The Thursday Evening Hill Walkers — our long walk along the northern ridge, all of it.mkv");
    // A state of the player to picture. opened decides what the engine reports, panel opens the
    // list of tracks, and named gives the source a long name; without it the source has only its
    // path.
    struct Case {
        const char *what;
        const char *content;
        QSize size;
        std::optional<VideoNow> opened;
        bool panel;
        bool named;
    };
    // Only the error is set, so this state never claims to be ready or to have a length.
    VideoNow broken;
    broken.error = QStringLiteral("unrecognized file format");
    const Case cases[] = {
        {"player-tracks", "long", {900, 600}, playingNow(true), true, true},
        {"player-playing", "empty", {900, 600}, playingNow(false), false, false},
        {"player-narrow", "long", {420, 760}, playingNow(true), false, true},
        {"player-loading", "long", {900, 600}, std::nullopt, false, true},
        {"player-problem", "long", {900, 600}, broken, false, true},
    };
    for (const RecShotLook &look : kRecLooks)
        for (const Case &c : cases) {
            RecShotRoot g(look, c.size);
            quorvel::recordings::VideoSource source;
            source.path = QStringLiteral("/tmp/walk.mkv");
            if (c.named)
                source.name = longName;
            // The path is only a label here: the engine ignores what it is asked to open, so no
            // such file is needed.
            auto *screen = new quorvel::recordings::VideoScreen(source, {});
            g.open(screen, c.opened);
            // The tracks arrive when the engine opens, so the panel is toggled after open() has
            // settled and finds its list filled.
            if (c.panel)
                screen->toggleTracks();
            g.save(recShot(QString::fromUtf8(c.what), c.content, look));
        }
}

// Pictures the banner with three other people recording and with only one's own recording, then
// reaches a button in the full one by keyboard for its focus ring.
TEST(RecordingsGallery, RecordingBanner)
{
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            RecShotRoot g(look, {420, 360});
            quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ana"), 64,
                                          false, std::nullopt, {});
            quorvel::CallRecorder recorder;
            // Marks one's own recording in both cases, so the empty case is a banner without
            // others and not a session without any recording.
            session.recordingId = QStringLiteral("mine");
            if (full) {
                // The members get the recordings r0, r1 and r2. Below, r1 is consented to and r2
                // refused, so r0 is the one still waiting for an answer. Only r1 is without video.
                const char *names[] = {"Maximiliana Oyelaran-Kristoffersen of the Northern Allotments", "Ben", "Chidi"};
                for (int i = 0; i < 3; ++i) {
                    quorvel::VoiceMember m;
                    m.name = QString::fromUtf8(names[i]);
                    m.recording = QStringLiteral("r%1").arg(i);
                    m.recordingVideo = i != 1;
                    session.addMember(QStringLiteral("p%1").arg(i), m);
                }
                session.consented << "r1";
                session.refused << "r2";
            }
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            quorvel::recordings::BannerServices s;
            s.session = &session;
            s.recorder = &recorder;
            // Finds a person's name by id among the members, and falls back to the id for someone
            // who is not among them.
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
            if (full) {
                // Tab from the window onto the asking line's "Include me": its ring.
                g.root->activateWindow();
                QWidget *include = nullptr;
                // The name "Include me" may be on more than one button, so the right one is picked
                // by its parent, the asking line.
                for (auto *b : page->findChildren<QAbstractButton *>(QStringLiteral("Include me")))
                    if (b->parentWidget() && b->parentWidget()->objectName() == u"recording-ask")
                        include = b;
                ASSERT_NE(include, nullptr) << look.name;
                // Sends Tab to whatever has the focus, or to the root when nothing has, and stops
                // on reaching the button. Twelve presses are the limit, so a button that cannot be
                // reached fails the check below instead of looping for ever.
                for (int i = 0; i < 12 && QApplication::focusWidget() != include; ++i)
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g.root, Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), include) << look.name;
                g.save(recShot(QStringLiteral("banner"), "long-keys", look));
            }
            // g was declared before the session and the recorder and so outlives them. The window
            // is deleted here because the banner points to both, and they go at the end of this
            // round.
            delete g.root;
            g.root = nullptr;
        }
}

// Shows a recorder still running, one made from other settings, and two bubbles, one idle and one
// playing. The idle bubble has to follow the theme while the playing one keeps fixed colours.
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
            // The limit is 300 s. The clock steps below add up to 64 s, so this recorder is still
            // short of it when the picture is taken.
            live.maxSeconds = 300;
            if (full)
                live.note = QStringLiteral("Voice messages aren't encrypted. This goes as an ordinary message over your carrier.");
            auto *recording = new quorvel::recordings::VoiceRecorder(nullptr, live);
            column->addWidget(recording);
            quorvel::recordings::VoiceRecorderSettings stopped;
            stopped.byCarrier = full;
            auto *done = new quorvel::recordings::VoiceRecorder(nullptr, stopped);
            column->addWidget(done);
            // The received bubble's plate and ink are the look's, as a
            // conversation gives them: a new look makes the bubble again.
            auto *idleRow = new QWidget;
            auto *idleLay = new QVBoxLayout(idleRow);
            idleLay->setContentsMargins(0, 0, 0, 0);
            // The lambda is copied when it is connected, and the test uses the bubble too. Sharing
            // the pointer lets all of them see the newest bubble, and QPointer turns null if the
            // bubble is deleted elsewhere.
            auto idle = std::make_shared<QPointer<quorvel::recordings::VoiceBubble>>();
            // What the bubble last heard is kept outside it, because a change of look makes a new
            // bubble that would otherwise have lost its playback.
            auto heardIdle = std::make_shared<std::optional<quorvel::VoicePlayback>>();
            const auto makeIdle = [state = &g.state, idleLay, idle, heardIdle] {
                const bool dark = state->theme() == u"dark";
                const QColor paper = dark ? QColor(0x2a, 0x2d, 0x33) : QColor(0xee, 0xf0, 0xf3);
                const QColor ink = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x15, 0x18, 0x1d);
                // The first time there is no bubble and deleting null does nothing. Later the old
                // one is removed first, so the row never holds two.
                delete idle->data();
                *idle = new quorvel::recordings::VoiceBubble(nullptr, 1, {paper, ink});
                idleLay->addWidget(idle->data(), 0, Qt::AlignLeft);
                if (*heardIdle)
                    (*idle)->heard(**heardIdle);
            };
            // Called once by hand, since the settings have not changed yet and the connection
            // below would leave the row empty until they did.
            makeIdle();
            // idleRow is the context of the connection, so it ends with the row. The settings live
            // longer than the page, and a later change must not add a bubble to a layout that is
            // gone.
            QObject::connect(&g.state, &quorvel::AppState::changed, idleRow, makeIdle);
            auto *playing = new quorvel::recordings::VoiceBubble(nullptr, 2, {QColor(0x2f, 0x6f, 0xeb), Qt::white});
            column->addWidget(idleRow);
            column->addWidget(playing, 0, Qt::AlignRight);
            column->addStretch(1);
            g.open(page, std::nullopt);
            for (int i = 0; i < 40; ++i)
                g.clock.advance(100); // four seconds of levels
            if (full) {
                *heardIdle = quorvel::VoicePlayback{1, std::chrono::milliseconds(0), std::chrono::milliseconds(75'000), false};
                (*idle)->heard(**heardIdle);
            }
            // The leading 2 matches the number this bubble was made with. It stands at 21 s of 60
            // s, about a third of the way.
            playing->heard(quorvel::VoicePlayback{2, std::chrono::milliseconds(21'000), std::chrono::milliseconds(60'000), true});
            // 600 steps of 100 ms add a minute of fake time without pumping frames; the settling
            // inside save() then draws the outcome.
            for (int i = 0; i < 600; ++i)
                g.clock.advance(100);
            // The tip event is sent straight to the recorder at a point 4 above its lower edge, so
            // no real pointer or waiting is needed. sendEvent handles it before returning, which
            // lets the text be read on the next line.
            if (full) {
                // The note under the bar is cut at this width: its tip holds it whole.
                QHelpEvent tip(QEvent::ToolTip, QPoint(20, recording->height() - 4), recording->mapToGlobal(QPoint(20, recording->height() - 4)));
                QCoreApplication::sendEvent(recording, &tip);
                EXPECT_EQ(QToolTip::text(), *live.note) << look.name;
                // The tip's text is shared by the whole application, so it is cleared before the
                // picture and before the next look.
                QToolTip::hideText();
            }
            g.save(recShot(QStringLiteral("voice"), full ? "long" : "empty", look));
            delete g.root;
            g.root = nullptr;
        }
}

// Sets four meters side by side, from full level down to silence, with the recording dot at the
// end of the row.
TEST(RecordingsGallery, LevelMetersAndDot)
{
    for (const RecShotLook &look : kRecLooks) {
        RecShotRoot g(look, {240, 200});
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setSpacing(14);
        // Each pair is what one meter reads, running from {1.0, 0.7} down to {0.0, 0.0}, so one
        // picture covers both ends of the scale.
        const std::pair<double, double> levels[] = {{1.0, 0.7}, {0.5, 0.2}, {0.05, 0.01}, {0.0, 0.0}};
        int i = 0;
        for (const auto &level : levels) {
            // Only the first meter reports clipping. Even ones are 10 wide with a scale, odd ones
            // 7 wide without, so both forms are seen.
            const bool clip = i == 0;
            // The readers capture level and clip by value because the meter calls them long after
            // this round of the loop has ended.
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
        g.save(recShot(QStringLiteral("meters"), "long", look));
        delete g.root;
        g.root = nullptr;
    }
}

// Compares a received bubble that gets a still picture with a sent one that has only a length. The
// empty round leaves out the name and sets the sizes, the byte count and the second length to
// zero.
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
            // The still is encoded to PNG in memory, since the preview carries the bytes of a
            // picture file and not a QImage. The buffer writes straight into png.
            const QImage frame = stillPicture(QSize(640, 360));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            frame.save(&buffer, "PNG");
            quorvel::VideoPreview a;
            a.picture = png;
            a.width = 640;
            a.height = 360;
            // 75,000 ms is 1:15, a length under an hour; the other bubble's 3,725,000 ms is
            // 1:02:05, which needs an hours part.
            a.length = std::chrono::milliseconds(75'000);
            // The video's own size is separate from the still's. 352 by 198 has the same 16:9
            // shape as the 640 by 360 picture.
            a.videoWidth = full ? 352 : 0;
            a.videoHeight = full ? 198 : 0;
            a.bytes = full ? 2'345'678 : 0;
            // Previews are set on bubbles that are already on show, so the pictures also cover the
            // change from a bubble without a preview to one with it.
            withStill->setPreview(a);
            quorvel::VideoPreview b;
            b.length = std::chrono::milliseconds(full ? 3'725'000 : 0);
            withoutStill->setPreview(b);
            g.save(recShot(QStringLiteral("video-bubble"), full ? "long" : "empty", look));
            delete g.root;
            g.root = nullptr;
        }
}


// A kept recordings folder: a short one, a long one with video mixed again,
// and one being written out.
struct GalleryShelf {
    // Declared first and so destroyed last: the recorder and the scribe are gone before the folder
    // is removed from disk.
    QTemporaryDir dir;
    quorvel::CallRecorder recorder;
    quorvel::recordings::CallScribe scribe;
    std::vector<quorvel::Recording> kept;
    // With full false the folder stays empty and kept has no entries, so callers must not index
    // into kept in that case.
    explicit GalleryShelf(bool full)
    {
        recorder.setFolder(dir.path());
        if (!full)
            return;
        quorvel::Recording a;
        a.id = "rec1";
        a.space = "Lounge";
        a.at = "2025-03-05T15:07:00+01:00";
        a.seconds = 65;
        a.people = {"Ana"};
        a.markers = {65.9};
        // b and c start as copies of a, so a has to be complete first. What they do not change,
        // such as the one-person list in a, would carry over; c therefore clears its name, people
        // and markers.
        quorvel::Recording b = a;
        b.id = "rec2";
        b.space = "The Thursday Evening Hill Walkers and everyone who came along for the northern ridge";
        b.at = "2025-03-06T00:05:00+01:00";
        b.seconds = 3723;
        b.people = {"Maximiliana Oyelaran-Kristoffersen", "Ben", "Chidi", "Dagny", "Eun-ji"};
        b.markers = {65.9, 130.2, 1800, 3600.5};
        // Names the recording that this one was mixed from, so it has to equal the id of a.
        b.from = "rec1";
        b.video = true;
        quorvel::Recording c = a;
        c.id = "rec3";
        c.space.clear();
        c.people.clear();
        c.markers.clear();
        // The order matters to the tests: kept[1] is rec1, the one that gets a transcript, while
        // kept[0] is the long rec2.
        kept = {b, a, c};
        // Each recording gets its path here, by reference, and an empty file at that place. This
        // has to come before the index is written, which would otherwise record them without
        // paths.
        for (quorvel::Recording &r : kept) {
            r.path = dir.filePath(r.id + ".mp4");
            QFile f(r.path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        stelvane::voice::record::writeRecordingIndex(dir.filePath("recordings.json"), kept);
        stelvane::voice::scribe::Transcript words;
        words.summary = "They planned the walk along the northern ridge and who brings the tea.";
        // The last line has tags in both the speaker and the words, so the picture tells whether
        // the screen shows them as written or formats them.
        words.lines = {{"Ana", std::chrono::milliseconds(65'000), std::chrono::milliseconds(66'000), "Hello"},
                       {"Maximiliana Oyelaran-Kristoffersen", std::chrono::milliseconds(70'000),
                        std::chrono::milliseconds(90'000),
                        "If we start at the car park by the old mill we reach the ridge before noon, and the view "
                        "over the valley is worth every step of the climb."},
                       {"<b>Ben</b>", std::chrono::milliseconds(3'700'000), std::chrono::milliseconds(3'701'000), "<i>Yes</i>"}};
        // The transcript's place is worked out from the path of kept[1], which is why
        // TranscriptScreen is later opened on that same recording.
        stelvane::voice::scribe::writeTranscript(stelvane::voice::scribe::TranscriptPaths::of(kept[1].path), words);
    }
    // Hands out pointers into this shelf, so the shelf has to outlive any screen given these
    // services. The tests see to it by declaring the shelf before the window.
    quorvel::recordings::RecordingServices services()
    {
        quorvel::recordings::RecordingServices s;
        s.recorder = &recorder;
        s.scribe = &scribe;
        return s;
    }
};

// Pictures the list of recordings and the transcript page, then a list with an unfinished take,
// and last the actions sheet over the list.
TEST(RecordingsGallery, LibraryAndWords)
{
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            {
                // Each screen gets its own shelf and window in its own block. The window is
                // declared second and so closes before the shelf it reads from is removed.
                GalleryShelf shelf(full);
                RecShotRoot g(look, {420, 640});
                g.open(new quorvel::recordings::RecordingsScreen(shelf.services()), std::nullopt);
                g.save(recShot(QStringLiteral("library"), full ? "long" : "empty", look));
            }
            {
                GalleryShelf shelf(full);
                // An empty shelf has no kept[1] to read, so the page gets a blank recording in
                // that round.
                quorvel::Recording r = full ? shelf.kept[1] : quorvel::Recording{};
                RecShotRoot g(look, {420, 640});
                g.open(new quorvel::recordings::TranscriptScreen(shelf.services(), r), std::nullopt);
                g.save(recShot(QStringLiteral("words"), full ? "long" : "empty", look));
            }
        }
    // A take cut off by the app's end, still being saved over the list (three
    // minutes of parts, so the saving outlasts the picture).
    for (const RecShotLook &look : kRecLooks) {
        GalleryShelf shelf(true);
        // The same id names the take's folder and stands inside its notes; change one and the
        // other no longer matches.
        const QString id = QStringLiteral("rec00000000000000c7");
        QDir(shelf.dir.path()).mkpath(QStringLiteral("takes/") + id);
        QFile part(shelf.dir.filePath(QStringLiteral("takes/") + id + QStringLiteral("/me.pcm")));
        EXPECT_TRUE(part.open(QIODevice::WriteOnly));
        // 48,000 samples a second at 2 bytes each for 180 seconds come to 17,280,000 bytes of
        // silence.
        part.write(QByteArray(48000 * 2 * 180, '\0'));
        // Closing writes out what is still buffered, so the part has its full length on disk
        // before the screen is made.
        part.close();
        QFile notes(shelf.dir.filePath(QStringLiteral("takes/") + id + QStringLiteral("/take.json")));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        // The voice's file entry, me.pcm, has to name the part written above, relative to the
        // take's folder.
        notes.write(R"({"id":"rec00000000000000c7","at":"2025-03-07T10:00:00+01:00","space":"Lounge","by":"","seed":"",)"
                    R"("video":false,"markers":[],"voices":[{"key":"me","name":"You","file":"me.pcm"}]})");
        notes.close();
        RecShotRoot g(look, {420, 640});
        g.open(new quorvel::recordings::RecordingsScreen(shelf.services()), std::nullopt);
        g.save(recShot(QStringLiteral("library"), "waiting", look));
    }
    // The actions sheet over the library.
    for (const RecShotLook &look : kRecLooks) {
        GalleryShelf shelf(true);
        RecShotRoot g(look, {420, 640});
        auto services = shelf.services();
        // The function does nothing, but its presence means that the sheet is pictured with the
        // mixer service available.
        services.openMixer = [](QWidget *, const quorvel::Recording &) {};
        auto *screen = new quorvel::recordings::RecordingsScreen(services);
        g.open(screen, std::nullopt);
        // The sheet is opened once the screen is in a settled window, so it lies over the drawn
        // list.
        screen->actions(shelf.kept[1]);
        g.save(recShot(QStringLiteral("library-sheet"), "long", look));
    }
}


// A desk of four people with levels, one soloed and one gone.
class GalleryDesk : public stelvane::voice::record::RecordingDesk {
public:
    std::vector<stelvane::voice::record::DeskTrack> list;
    // The mix and the meter are plain fields here, so the test can fill them directly. Mind the
    // name me: as a field it is the meter, as a string it is the key of one's own track.
    stelvane::voice::record::RecordingMix m;
    stelvane::voice::record::RecordingMeter me;
    std::vector<stelvane::voice::record::DeskTrack> tracks() const override { return list; }
    std::vector<double> markers() const override { return {12.5}; }
    stelvane::voice::record::RecordingMix &mix() override { return m; }
    stelvane::voice::record::RecordingMeter &meter() override { return me; }
    // The three setters write straight into the mix with a fixed 0 and no running clock. Mute and
    // solo also pass the keys of all tracks, so list has to be filled before they are called.
    void setFader(const QString &key, double gain) override { m.setFader(key, 0, gain); }
    void setMuted(const QString &key, bool on) override { m.setMuted(key, on, 0, keys()); }
    void setSolo(const QString &key, bool on) override { m.setSolo(key, on, 0, keys()); }
    // Gives the keys in the order of list, and an empty list when there are no tracks.
    QStringList keys() const
    {
        QStringList k;
        for (const auto &t : list)
            k << t.key;
        return k;
    }
};

// Pictures the mixer with four strips and with none, in each look.
TEST(RecordingsGallery, MixerStrips)
{
    // Both exceptions are held for the whole test, so they cover each picture saved in the loops
    // below.
    const stelvane::testing::ShotException fixedDark(stelvane::testing::ShotRule::turnIgnored,
        "by design: the recording console keeps its fixed dark palette under every look, so turning the app dark and back leaves it as it was", 2);
    const stelvane::testing::ShotException clipMark(stelvane::testing::ShotRule::squeezedControl,
        "by design: a lit clip mark is the top of its meter, as narrow as the meter, on the computer's mixer where a pointer clears it; the keys reach it by Tab", 1, "level-clip");
    for (const RecShotLook &look : kRecLooks)
        for (const bool full : {true, false}) {
            // Declared before the window, which closes first, so the mixer never points to a desk
            // that is gone.
            GalleryDesk desk;
            if (full) {
                desk.list = {{"me", true, "Me"},
                             {"p1", true, "Maximiliana Oyelaran-Kristoffersen"},
                             {"p2", true, "Ben"},
                             {"p3", false, "Chidi"}};
                // Three of the four tracks get levels and Chidi, whose flag is false, gets none.
                // p1 peaks at 0.99, close to full, while p2 stays low, which spreads the meters
                // over their range.
                desk.me.add("me", std::vector<double>(10, 0.5), {0.6, 0.3});
                desk.me.add("p1", std::vector<double>(10, 0.5), {0.99, 0.5});
                desk.me.add("p2", std::vector<double>(10, 0.5), {0.2, 0.1});
                desk.setFader("p1", 0.1995);
                desk.setMuted("p2", true);
            }
            RecShotRoot g(look, {720, 420});
            g.open(new quorvel::recordings::console::MixerView(desk, nullptr), std::nullopt);
            g.save(recShot(QStringLiteral("mixer"), full ? "long" : "empty", look));
        }
}

// Paints the lanes at three zooms without a window, calling paintLanes directly on an image.
TEST(RecordingsGallery, TimelineLanes)
{
    namespace c = quorvel::recordings::console;
    for (const double px : {4.0, 24.0, 160.0}) {
        c::LanesPicture pic;
        pic.pxPerSec = px;
        pic.ruler = 26;
        pic.lane = 48;
        pic.labelFont.setPixelSize(10);
        pic.labelFont.setWeight(QFont::DemiBold);
        pic.nameFont = pic.labelFont;
        const char *names[] = {"Everyone", "Me", "Maximiliana Oyelaran-Kristoffersen", "Ben"};
        const QColor colours[] = {c::Palette::green(), c::Palette::violet(), QColor(0x6c, 0xb6, 0xff), QColor(0xff, 0x8a, 0x65)};
        for (int j = 0; j < 4; ++j) {
            auto levels = std::make_shared<std::vector<double>>();
            // The lanes hold 1200, 1050, 900 and 750 levels, so they end at different places. Each
            // wave has its own pace, and the fourth is lower, at 0.3 against 0.9. abs keeps all
            // values from zero up.
            for (int i = 0; i < 1200 - j * 150; ++i)
                levels->push_back(std::abs(std::sin(i * (0.05 + j * 0.02))) * (j == 3 ? 0.3 : 0.9));
            // The last flag is set for the fourth lane only, so one picture shows both states next
            // to each other.
            pic.lanes.push_back(c::LaneEntry{colours[j], levels, QString::fromUtf8(names[j]), j == 3});
        }
        pic.markers = {12.5, 65.9};
        pic.playhead = 90;
        // 800 is the picture's width, so this is how many seconds fit in it: 200 at 4 pixels a
        // second, about 33 at 24, and 5 at 160.
        const double seen = 800 / px;
        // The view is made to end at 120 s but not to start before zero. At 4 it starts at 0, at
        // 24 near 86.7 and at 160 at 115. The playhead at 90 s is thus in view in the first two,
        // and the markers only in the first.
        pic.start = std::max(0.0, 120 - seen);
        // The height is the ruler of 26 and four lanes of 48, 218 in all, so it has to change
        // along with pic.ruler, pic.lane or the number of lanes.
        QImage shot(QSize(800, 26 + 4 * 48) * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        QPainter p(&shot);
        c::paintLanes(p, QSizeF(800, 26 + 4 * 48), pic);
        p.end();
        // Painted straight into the picture: no widgets to check.
        const stelvane::testing::ShotException painted(stelvane::testing::ShotRule::subjectUnseen,
            "the lanes are painted straight into the picture, with no widget to show them", 1);
        // The zoom tells the three pictures apart, as recordings-lanes-4, -24 and -160. There is
        // no window to pass.
        stelvane::testing::saveShot(shot, QStringLiteral("recordings-lanes-%1").arg(int(px)), nullptr);
    }
}

// Shows the player under the bevelled chrome with its track panel open or failed, then takes two
// more pictures with the focus on a track and on the seek slider.
TEST(RecordingsGallery, RetroPlayer)
{
    const QString longName = QStringLiteral("The Thursday Evening Hill Walkers — our long walk along the northern ridge, all of it.mkv");
    VideoNow broken;
    broken.error = QStringLiteral("unrecognized file format");
    for (const RecShotLook &look : kRecLooks)
        for (const bool failed : {false, true})
            for (const bool named : {true, false}) {
                // A failure is pictured only with the long name, which leaves three combinations
                // for each look.
                if (failed && !named)
                    continue;
                RecShotRoot g(look, {900, 600});
                quorvel::recordings::VideoSource source;
                source.path = QStringLiteral("/tmp/walk.mkv");
                if (named)
                    source.name = longName;
                auto *screen = new quorvel::recordings::VideoScreen(source, {});
                g.open(screen, failed ? broken : playingNow(named));
                // The preset is put on the root's theme, which exists only after open(). The panel
                // is opened after that, so it appears under the preset.
                g.retro();
                if (!failed)
                    screen->toggleTracks();
                g.settle();
                g.save(recShot(failed ? QStringLiteral("retro-problem") : QStringLiteral("retro-tracks"), named ? "long" : "empty", look));
                if (!failed && named) {
                    // Tab stops on the bevelled controls, reached by the keys (a
                    // focus the program gives shows no ring): a track row, then
                    // the seek slider.
                    g.root->activateWindow();
                    // Presses Tab until the target has the focus and tells whether it got there.
                    // At most 20 presses are sent, each to the widget focused at that moment or to
                    // the root if there is none, so a target out of reach gives false.
                    const auto tabTo = [&](QWidget *target) {
                        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
                            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g.root, Qt::Key_Tab);
                        return QApplication::focusWidget() == target;
                    };
                    ASSERT_TRUE(tabTo(screen->trackPanel()->rows().value(1))) << look.name;
                    g.save(recShot(QStringLiteral("retro-focus-row"), "long", look));
                    // The search goes on from the track row, so the slider has to come within the
                    // next 20 stops.
                    ASSERT_TRUE(tabTo(screen->dock()->seekSlider())) << look.name;
                    g.save(recShot(QStringLiteral("retro-focus-seek"), "long", look));
                }
            }
}

// A conversation's lines in the retro frame, on the chrome and over a chat
// background.
TEST(RecordingsGallery, ConversationFrame)
{
    // Limited to pictures with frame-empty in their name, so the frames that do hold words are
    // still checked for growing text.
    const stelvane::testing::ShotException noWords(stelvane::testing::ShotRule::textSizeIgnored,
        "the empty frame holds no words to grow", 1, "frame-empty");
    for (const RecShotLook &look : kRecLooks)
        for (const bool backdrop : {false, true})
            for (const bool full : {true, false}) {
                // Over a background only the frame with lines is pictured, which leaves three
                // combinations for each look.
                if (backdrop && !full)
                    continue;
                RecShotRoot g(look, {420, 360});
                auto *page = new QWidget;
                // A plain widget does not paint its background by default, so this flag is needed
                // for the palette colour set below to show.
                page->setAutoFillBackground(backdrop);
                if (backdrop) {
                    QPalette pal = page->palette();
                    pal.setColor(QPalette::Window, QColor(0x3a, 0x6e, 0x8f));
                    page->setPalette(pal);
                }
                auto *lines = new QWidget;
                auto *column = new QVBoxLayout(lines);
                column->setContentsMargins(8, 8, 8, 8);
                if (full)
                    for (const char *words : {"Ana: Are we still on for the walk on Thursday?",
                                              "Ben: Yes, meeting by the gate at six. Bring a torch, the ridge path is long "
                                              "and it gets dark early this time of year.",
                                              "Ana: 👍"}) {
                        // Lines as a thread shows them: at the app's text size, grown when it changes.
                        auto *l = new quorvel::kit::ThemeText(QString::fromUtf8(words), QStringLiteral("md"));
                        l->setWordWrap(true);
                        column->addWidget(l);
                    }
                // Takes the height below the lines so they stay at the top; in the empty case it
                // is all that the column holds.
                column->addStretch(1);
                auto *outer = new QVBoxLayout(page);
                outer->setContentsMargins(0, 0, 0, 0);
                // The frame is told about the background as well, and this has to agree with
                // whether the page paints one.
                outer->addWidget(new quorvel::kit::ConversationFrame(lines, backdrop));
                g.open(page, std::nullopt);
                g.retro();
                g.save(recShot(backdrop ? QStringLiteral("frame-backdrop") : QStringLiteral("frame"), full ? "long" : "empty", look));
            }
}

// The console over a reopened recording, wide and compact.
TEST(RecordingsGallery, ReopenedConsole)
{
    const stelvane::testing::ShotException fixedDark(stelvane::testing::ShotRule::turnIgnored,
        "by design: the recording console keeps its fixed dark palette under every look, so turning the app dark and back leaves it as it was", 2);
    namespace record = stelvane::voice::record;
    // The sink discards the sound but still keeps time, so no audio device is needed. It is a
    // setting for all players, so it is made before the playback opens and put back at the end.
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    quorvel::CallRecorder recorder;
    recorder.setFolder(dir.path());
    record::Recording r = quorvel::testing::toneRecording(dir.path(), "rec0g", {"Everyone", "Maximiliana Oyelaran-Kristoffersen", "Ben"}, 480000);
    r.space = "Lounge";
    r.markers = {3.5};
    // One playback serves all eight windows, as opening takes real time. It uses the recorder,
    // which is declared before it and so outlives it.
    quorvel::RecordingPlayback playback(recorder, r, true);
    stelvane::testing::waitFor(playback.open(), 30000);
    ASSERT_TRUE(playback.isOpen());
    // Position and fader are set once, before the first window, so the wide and the compact
    // pictures start from the same state.
    playback.seek(2.2);
    playback.setFader("2", 0.5);
    for (const RecShotLook &look : kRecLooks)
        for (const int width : {900, 420}) {
            RecShotRoot g(look, {width, 360});
            quorvel::recordings::console::TimelineSetup s;
            s.playback = &playback;
            s.onPlain = [] {};
            g.open(new quorvel::recordings::console::RecordingTimeline(s), std::nullopt);
            g.save(recShot(QStringLiteral("console-reopened"), width == 900 ? "wide" : "compact", look));
            // A tool button reached by the keyboard rings its focus.
            auto *zoom = g.root->findChild<quorvel::recordings::console::ToolButton *>(QStringLiteral("recording-zoom-in"));
            ASSERT_NE(zoom, nullptr);
            // Focus given by the program shows no ring, so this is only a starting point. Backtab
            // then moves the focus by keyboard to the control before the zoom button, and that is
            // the one pictured.
            zoom->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(zoom, Qt::Key_Backtab);
            g.save(recShot(QStringLiteral("console-reopened-keys"), width == 900 ? "wide" : "compact", look));
        }
    // By now each window has closed at the end of its round, so nothing is left showing the
    // playback when it is disposed of. The sink is put back only after that.
    playback.dispose();
    record::TrackPlayer::setSink("autoaudiosink");
}

// The playback drawer's opening screen left on a recording that can't be
// opened: its status in small type, with and without "Open in the player".
TEST(RecordingsGallery, PlaybackDrawerProblem)
{
    const stelvane::testing::ShotException fixedDark(stelvane::testing::ShotRule::turnIgnored,
        "by design: the recording console keeps its fixed dark palette under every look, so turning the app dark and back leaves it as it was", 2);
    QTemporaryDir dir;
    quorvel::CallRecorder recorder;
    recorder.setFolder(dir.path());
    // The path points into the new folder at a file that is never created, which is what makes the
    // opening fail.
    quorvel::Recording gone;
    gone.id = QStringLiteral("rec0gone");
    gone.path = dir.filePath(QStringLiteral("missing.mp4"));
    gone.people = {QStringLiteral("Ann")};
    for (const RecShotLook &look : kRecLooks)
        for (const bool plain : {true, false}) {
            RecShotRoot g(look, {420, 360});
            // An empty function stands for a drawer without the plain player. The cast gives both
            // branches the type std::function, which the conditional needs.
            auto *drawer = new quorvel::recordings::RecordingPlaybackDrawer(recorder, gone, plain ? std::function<void()>([] {}) : nullptr);
            g.open(drawer, std::nullopt);
            // The error comes some time after the drawer is shown, so a picture taken straight
            // away could still show it opening.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->playback()->error().has_value(); }, 10000));
            // Here "long" means with the button for the player and "empty" means without it.
            g.save(recShot(QStringLiteral("drawer-problem"), plain ? "long" : "empty", look));
        }
}

// The console over a running take of two voices, as a timeline (wide and
// compact) and as the mixer.
TEST(RecordingsGallery, LiveConsole)
{
    namespace gst = stelvane::voice::gst;
    // Both are static settings for peer connections, so they are made before the room creates any.
    // The sound goes to appsink instead of a device, and the loopback address keeps the connection
    // on this machine.
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    const quorvel::VoiceChannel space =
        quorvel::VoiceChannel::make(QStringLiteral("Studio"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    quorvel::testing::RecorderRoom room{std::make_shared<quorvel::testing::RecorderTestDevices>()};
    quorvel::testing::RecorderSide &a = room.add(space, "aaaa");
    quorvel::testing::RecorderSide &b = room.add(space, "bbbb");
    // Each side starts its media, counts as joined and is told of the other one, all before the
    // offer is made.
    for (auto &side : room.sides) {
        stelvane::testing::waitFor(side->media.start(), 10000);
        side->session.markJoined();
        for (auto &other : room.sides)
            if (other != side)
                side->session.addMember(other->id);
    }
    // Only the first side makes the offer and the other answers, so a single negotiation runs.
    stelvane::testing::waitFor(a.session._offer("bbbb"), 20000);
    // A link that is not listed yet reads as connecting, so the wait goes on until the link is
    // there and connected.
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return a.media.links().value("bbbb", stelvane::voice::PeerLink::connecting) == stelvane::voice::PeerLink::connected; },
        30000));
    QTemporaryDir dir;
    quorvel::CallRecorder recorder;
    recorder.setFolder(dir.path());
    ASSERT_TRUE(recorder.start(&a.session));
    // The id is kept because the other side has to see this very recording and then answer for it.
    const QString id = recorder.take()->id;
    // The news of the recording has to reach the second side before it can answer. The member may
    // still be unknown there, hence the check before its field is read.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return b.session.member("aaaa") && b.session.member("aaaa")->recording == id; }, 10000));
    b.session.answerRecording(id, true);
    // Levels for the second voice have to come in before the pictures. Waiting for 30 of them
    // gives its lane something to draw.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return recorder.meter().levels().value("bbbb").size() >= 30; }, 20000));
    recorder.mark();
    recorder.setFader("bbbb", 0.5);
    const stelvane::testing::TurnedUnsteady live("the recording runs on between the pictures");
    for (const RecShotLook &look : kRecLooks)
        for (const char *view : {"wide", "compact", "mixer"}) {
            // The mixer uses the wide window of 900 as well; only the compact view gets 420.
            const bool compact = QByteArray(view) == "compact";
            RecShotRoot g(look, {compact ? 420 : 900, 360});
            quorvel::recordings::console::TimelineSetup s;
            // The setup is given a recorder here and no playback, which is how this console
            // differs from the reopened one.
            s.recorder = &recorder;
            auto *t = new quorvel::recordings::console::RecordingTimeline(s);
            g.open(t, std::nullopt);
            // The console opens as a timeline, so the mixer is reached by one toggle once it is on
            // show.
            if (QByteArray(view) == "mixer")
                t->toggleView();
            g.save(recShot(QStringLiteral("console-live"), view, look));
        }
    // Stopped only after the last window has closed, because each console points to the running
    // recorder. The sessions leave after that, so the recording is finished while the call is
    // still up.
    auto stopping = recorder.stop();
    stelvane::testing::waitFor(std::move(stopping), 60000);
    for (auto &side : room.sides)
        stelvane::testing::waitFor(side->session.leave(), 10000);
}

} // namespace
} // namespace stelvane::admin
