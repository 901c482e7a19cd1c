/*
 * Builds the voice settings pane: device, volume, sound, video and friends sections, with a
 * microphone test among them. The pane reads the current settings, makes its rows from them and
 * throws them away again when shownKey() says that something they show has changed. A press writes
 * through set() or flag() and tells the voice; the signals of the state and the voice lead back to
 * rebuildSoon(). The test is one widget kept across rebuilds, so a running test goes on, and
 * device changes are passed to it as well as to the voice. Work that suspends holds a guarded
 * pointer, since the pane may close meanwhile.
 */
#include "quorvel_screens/calls/voice_pane.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/ducking.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/level_reader.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/voice_fx.h"

#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using stelvane::voice::DeviceList;
using stelvane::voice::RtcMedia;
using stelvane::voice::VoiceSettings;

// ---- The level bar ----

LevelMeter::LevelMeter(double level, QWidget *parent) : QWidget(parent), _ease(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("audio-test-level"));
    setAccessibleName(QStringLiteral("Microphone level"));
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _ease->setDuration(120);
    connect(_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toDouble();
        update();
    });
    // setLevel() starts an ease from _shown, so it is stopped and _shown set by hand: a new meter
    // stands at its level at once instead of growing to it.
    setLevel(level);
    _ease->stop();
    _shown = _level;
}

// Gives either a colour token's name or a literal colour beginning with #; paintEvent() tells them
// apart by that sign. Both limits are exclusive: 0.85 is still green and 0.04 still the quiet ink.
QString LevelMeter::inkOf(double level)
{
    if (level > 0.85)
        return QStringLiteral("danger");
    if (level > 0.04)
        return QStringLiteral("#2fb35a");
    return QStringLiteral("app-ink-4");
}

// Anything that is not a finite number counts as 0, and the rest is held between 0 and 1. The ease
// starts from what is on screen, not from the last target, so levels that arrive faster than 120
// ms don't make the bar jump. The description gives the target itself: 0.426 reads as 43%.
void LevelMeter::setLevel(double level)
{
    _level = std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0);
    setAccessibleDescription(QString::number(std::lround(_level * 100)) + u'%');
    _ease->stop();
    _ease->setStartValue(_shown);
    _ease->setEndValue(_level);
    _ease->start();
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), 10);
    p.setBrush(tokens->color(QStringLiteral("app-paper-3")));
    p.drawRoundedRect(track, 5, 5);
    // The colour follows the target level while the length follows the eased one, so the bar can
    // turn red before it has grown to its full length.
    const QString ink = inkOf(_level);
    const QColor fill = ink == u"danger" ? kit::app_colors::danger(*tokens)
                        : ink.startsWith(u'#') ? QColor(ink)
                                               : tokens->color(ink);
    const double length = _shown * width();
    if (length <= 0)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setBrush(fill);
    // The whole rounded track is drawn again through a clip, which keeps the round outer end even
    // when the bar is very short. At 0.25 of a width of 200 the clip is 50 wide, starting at 0, or
    // at 150 when the layout runs right to left.
    p.setClipRect(rtl ? QRectF(width() - length, 0, length, 10) : QRectF(0, 0, length, 10));
    p.drawRoundedRect(track, 5, 5);
}

// ---- A volume row ----

LevelRow::LevelRow(const stelvane::icons::LucideIcon &icon, const QString &label, int percent, int max,
                   std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _chip = new QWidget;
    _chip->setObjectName(QStringLiteral("level-chip"));
    _chip->setFixedSize(30, 30); // 1.85rem, grown with the text size (showPercent)
    const stelvane::icons::LucideIcon chipIcon = icon;
    struct ChipPainter : QObject {
        stelvane::icons::LucideIcon icon;
        QWidget *chip;
        ChipPainter(stelvane::icons::LucideIcon i, QWidget *c) : QObject(c), icon(i), chip(c) { c->installEventFilter(this); }
        // Returning true for a paint event keeps the chip's own painting from running after this
        // one. Other events pass through untouched.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() != QEvent::Paint)
                return false;
            const auto tokens = brisomar::tokensOf(chip);
            QPainter p(chip);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::settings_kit::settingsHueWash(*tokens));
            // 1.85rem across, its corners 0.55rem and its icon 1.05rem.
            const double rem = chip->width() / 1.85;
            // All measures come from the chip's present width, so they follow when showPercent()
            // resizes it: at 30 wide a rem is about 16.2, the corners about 8.9 and the icon about
            // 17.
            p.drawRoundedRect(QRectF(chip->rect()), 0.55 * rem, 0.55 * rem);
            const double side = 1.05 * rem;
            const auto plan = brisomar::planAppIcon(icon, kit::settings_kit::settingsHue(*tokens), 2, false,
                                                    brisomar::pixelLookAt(chip), false);
            p.translate(QRectF(chip->rect()).center() - QPointF(side / 2, side / 2));
            plan.painter.paint(p, QSizeF(side, side));
            return true;
        }
    };
    new ChipPainter(chipIcon, _chip);
    row->addWidget(_chip);
    // One line in the medium size and weight, cut with an ellipsis (showPercent).
    _label = t(label);
    auto *title = new QLabel(_label);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(false);
    title->setFixedWidth(104); // 6.5rem
    title->setObjectName(QStringLiteral("level-label"));
    row->addWidget(title);
    // The slider works in gain, where 1.0 is 100%. With a max of 200 it runs to 2.0, and a stored
    // value outside the range is brought to the nearest end for the slider.
    const int shown = std::clamp(percent, 0, max);
    _slider = new VolumeSlider(
        shown / 100.0,
        [this, onChanged = std::move(onChanged)](double gain) {
            // Back from gain to whole percent, rounded so that 1.149999 gives 115 and not 114. The
            // row updates its own number first; the pane leaves volumes out of its rebuild key and
            // relies on this.
            const int whole = int(std::lround(gain * 100));
            showPercent(whole);
            if (onChanged)
                onChanged(whole);
        },
        label, max / 100.0);
    row->addWidget(_slider, 1);
    _percent = new QLabel;
    _percent->setTextFormat(Qt::PlainText);
    _percent->setFixedWidth(56); // 3.5rem
    _percent->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    _percent->setObjectName(QStringLiteral("level-percent"));
    row->addWidget(_percent);
    auto *box = new brisomar::SettingRowBox(line, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(box);
    showPercent(percent);
}

// Sets the number and, with it, every size that depends on the text scale, so that one call serves
// both a moved slider and a changed font. The percent is remembered for event(), which calls this
// again with the same value.
void LevelRow::showPercent(int percent)
{
    _shownPercent = percent;
    _percent->setText(QString::number(percent) + u'%');
    const double scale = stelvane::view::textScaleAt(this);
    QFont f = font();
    f.setPixelSize(std::max(8, int(std::lround(13 * scale)))); // "sm"
    // Both columns grow with the text size.
    const auto look = brisomar::BrisomarTheme::maybeOf(this);
    if (auto *title = findChild<QLabel *>(QStringLiteral("level-label"))) {
        // Columns grow with larger text but don't shrink with smaller: at a scale of 1.5 the title
        // is 156 wide, at 0.8 it stays 104. The fonts themselves do follow the scale down.
        const int width = int(std::lround(104 * std::max(1.0, scale))); // 6.5rem
        title->setFixedWidth(width);
        QFont medium = font();
        if (look)
            medium.setPixelSize(std::max(1, int(std::lround(look->fontSize(QStringLiteral("md")) * scale))));
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        // Cut from the full label each time, never from the text already cut, so a wider column
        // brings the rest back. The tooltip is there only while something is missing.
        title->setText(QFontMetrics(medium).elidedText(_label, Qt::ElideRight, width));
        title->setToolTip(title->text() == _label ? QString() : _label);
    }
    _percent->setFixedWidth(int(std::lround(56 * std::max(1.0, scale)))); // 3.5rem
    const int chip = int(std::lround(29.6 * std::max(1.0, scale)));    // 1.85rem
    _chip->setFixedSize(chip, chip);
    // Exactly 100 is not a boost: bold and orange begin at 101.
    f.setWeight(percent > 100 ? QFont::Bold : QFont::Normal);
    _percent->setFont(f);
    // Boosted in orange; up to 100 % in the muted ink, once a theme is above.
    const auto tokens = brisomar::BrisomarTheme::maybeOf(this);
    QPalette pal = _percent->palette();
    if (percent > 100)
        pal.setColor(QPalette::WindowText, QColor(QStringLiteral("#e08a1e")));
    else if (tokens)
        pal.setColor(QPalette::WindowText, tokens->color(QStringLiteral("app-ink-3")));
    _percent->setPalette(pal);
}

// The constructor measures before the row is in its final place, where neither the theme nor the
// text scale need be known yet, so the sizes are worked out again on polish, show and font
// changes. showPercent() sets fonts on the children only, so it doesn't bring a font change back
// to this row.
bool LevelRow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        showPercent(_shownPercent);
    return handled;
}

// ---- The microphone test ----

AudioTest::AudioTest(QPointer<Voice> voice, TestMediaMaker make, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _make(std::move(make))
{
    setObjectName(QStringLiteral("audio-test"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // Without a maker given, the test opens its own RtcMedia on the voice's sound devices. They
    // are taken here once and kept by the function, so later tests need no voice to find them.
    if (!_make)
        _make = [devices = _voice ? _voice->devices() : nullptr](VoiceSettings settings) {
            return std::make_shared<RtcMedia>(devices, settings, RtcMedia::RelayHook{}, nullptr, true);
        };
    // Joining or leaving a call changes whether the test row can be pressed and which words stand
    // under it.
    if (_voice)
        connect(_voice, &Voice::callChanged, this, &AudioTest::refresh);
    refresh();
}

AudioTest::~AudioTest()
{
    // Leaving the pane stops the test without waiting.
    if (std::shared_ptr<RtcMedia> media = std::move(_media)) {
        // The media is a parameter, not a capture: the coroutine keeps its own copy until stop()
        // has ended, long after this lambda and the widget are gone.
        auto stopping = [](std::shared_ptr<RtcMedia> m) -> QCoro::Task<void> { co_await m->stop(); }(media);
        Q_UNUSED(stopping);
    }
}

// Opens the microphone with the settings of this moment. _starting closes the gap between the
// press and the opened device, when _media is still empty, so a second press can't open it twice.
// _media is set only after a start that succeeded.
QCoro::Task<void> AudioTest::start()
{
    if (_media || _starting)
        co_return;
    _starting = true;
    _error.reset();
    refresh();
    const VoiceSettings settings = _voice ? _voice->settings() : VoiceSettings{};
    std::shared_ptr<RtcMedia> media = _make(settings);
    QPointer<AudioTest> self = this;
    // Noted here and handled after the try block, because a catch handler can't contain a co_await
    // and the half-started media still has to be stopped.
    std::optional<QString> failed;
    try {
        co_await media->start();
        media->levelReader().setHearSelf(self ? self->_hear : false);
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (failed) {
        co_await media->stop();
        if (self)
            self->_error = QStringLiteral("The microphone couldn't be opened: ") + *failed;
    } else if (!self) {
        // The widget went while the microphone was opening. Nobody else knows of this media, so it
        // is stopped here.
        co_await media->stop();
        co_return;
    } else {
        _media = media;
        connect(&_media->levels(), &stelvane::voice::LevelsValue::changed, this, &AudioTest::showLevel);
    }
    if (self) {
        self->_starting = false;
        self->refresh();
    }
}

// The media is taken out of the member first, so the refresh below already shows the test as ended
// while the device is still closing.
QCoro::Task<void> AudioTest::stop()
{
    std::shared_ptr<RtcMedia> taken = std::move(_media);
    _media.reset();
    refresh();
    if (taken) {
        // Cut before the wait, so no late level reaches the meter. Nothing after the wait touches
        // this object, which may be gone by then.
        disconnect(&taken->levels(), nullptr, this, nullptr);
        co_await taken->stop();
    }
}

// Does nothing without a running test; the next start() reads the settings anew. The local copy of
// the pointer keeps the media alive if the test is stopped during the switch. A failure is logged
// and not passed on to the caller.
QCoro::Task<void> AudioTest::useInput(QString id, QString name)
{
    // The test goes on; only its microphone changes.
    std::shared_ptr<RtcMedia> media = _media;
    if (!media)
        co_return;
    try {
        auto switching = media->setInput(id, name);
        co_await std::move(switching);
    } catch (const std::exception &e) {
        // The microphone before it goes on.
        stelvane::devLog(u"voice", QStringLiteral("the test's microphone was not changed: ") + stelvane::errorText(e));
    }
}

// An empty id means the system's own speaker, and the name given with it is then dropped, so a
// row's title isn't taken for a device.
void AudioTest::useOutput(const QString &id, const QString &name)
{
    if (_media)
        _media->setSpeaker(id, id.isEmpty() ? QString() : name);
}

// The level of the person testing is kept under "me". Before the first reading there is none, and
// the bar shows 0.
void AudioTest::showLevel()
{
    if (!_meter || !_media)
        return;
    const std::optional<double> me = _media->levels().value().get(QStringLiteral("me"));
    _meter->setLevel(std::clamp(me.value_or(0.0), 0.0, 1.0));
}

// Builds the whole section anew from _error, _media, _starting and _hear. It can run inside a
// press on one of its own rows, through start() or stop(), so the old section is only taken out
// and deleted later. Deleting it at once would destroy the row whose handler is still running.
void AudioTest::refresh()
{
    if (_section) {
        _section->hide();
        _section->setParent(nullptr);
        _section->deleteLater();
    }
    const bool inCall = _voice && _voice->liveCall();
    QList<QWidget *> rows;
    if (_error) {
        // Why the last start failed: the section's first line, under its words.
        auto *error = new kit::ThemeText(*_error, QStringLiteral("sm"), QStringLiteral("danger"));
        error->setObjectName(QStringLiteral("audio-test-error"));
        error->setContentsMargins(12, 12, 12, 12);
        rows << error;
    }
    const bool running = bool(_media);
    QPointer<AudioTest> self = this;
    auto *test = new kit::SettingRow(
        kit::SettingRowFields::titled(running ? QStringLiteral("Stop the test") : QStringLiteral("Test your microphone")).with([&](auto &r) {
            r.icon = lucide::mic;
            // Can't be pressed during a call, nor between a press and the microphone's opening;
            // the handler is then left out altogether.
            r.disabled = inCall || _starting;
            if (!r.disabled)
                r.onPress = [self, running] {
                    if (!self)
                        return;
                    // Which of the two it does was fixed when the row was built. That holds
                    // because each change of _media is followed by a refresh, which makes a new
                    // row. The task runs on by itself.
                    auto t = running ? self->stop() : self->start();
                    Q_UNUSED(t);
                };
        }));
    test->setObjectName(QStringLiteral("audio-test-row"));
    rows << test;
    if (running) {
        auto *meter = new LevelMeter(0);
        _meter = meter;
        auto *box = new brisomar::SettingRowBox(meter);
        box->setObjectName(QStringLiteral("audio-test-meter"));
        rows << box;
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setObjectName(QStringLiteral("audio-test-hear"));
        // _hear belongs to the test and not to the switch, so the choice outlasts this row, and
        // start() gives it to the next media.
        sw->setValue(_hear);
        sw->setSemanticLabel(t(QStringLiteral("Hear yourself")));
        QPointer<brisomar::BrisomarSwitch> shown = sw;
        sw->setOnChanged([self, shown](bool on) {
            if (!self)
                return;
            self->_hear = on;
            if (self->_media)
                self->_media->levelReader().setHearSelf(on);
            if (shown)
                shown->setValue(on);
        });
        rows << new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Hear yourself")).with([&](auto &r) {
            r.icon = lucide::headphones;
            r.subtitle = t(QStringLiteral("Your microphone through the speaker chosen. Use headphones, or the speaker feeds back into the microphone."));
            r.valueWidget = sw;
        }));
    }
    QString about = inCall ? QStringLiteral("Leave the call to test your microphone and speaker here.")
                           : QStringLiteral("Talk, and the bar moves with your voice as a call hears it. With headphones on, hear yourself through the speaker chosen.");
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new kit::PaneSection(QStringLiteral("Test"), rows, about));
    _section = holder;
    _column->addWidget(holder);
    // The new meter was made at 0; this gives it the present level without waiting for the next
    // change.
    showLevel();
}

// ---- The pane ----

QString deviceChoiceName(const DeviceList &devices, const QString &id, const QString &name)
{
    // Names the choice as a row shows it. An empty id is no missing device but the choice to
    // follow the system.
    if (id.isEmpty())
        return QStringLiteral("The system's own");
    // The saved name is used when the device is gone: a saved "Headset" that isn't found reads
    // "Headset is not connected: using the system's own". Without a saved name the general
    // sentence stands instead.
    const stelvane::voice::DeviceChoice found = stelvane::voice::DeviceChoice::resolve(id, name, devices);
    if (found.missing)
        return name.isEmpty() ? QStringLiteral("Not connected: using the system's own")
                              : name + QStringLiteral(" is not connected: using the system's own");
    // Looks for the id that resolve() gave, not the saved one, and shows the label the device has
    // now. A device without a label still gets words, so the row is never blank.
    for (const stelvane::voice::DeviceInfo &d : devices)
        if (d.deviceId == found.id)
            return d.label.isEmpty() ? QStringLiteral("A device") : d.label;
    return QStringLiteral("A device");
}

// Adds "(Standard here)" when the mode that would really run differs from the one chosen. Until
// the available modes have been loaded, offered is false and the plain label is shown, so no mode
// is called unavailable too early.
QString noiseModeName(const VoiceSettings &settings, bool offered, const std::function<bool(const QString &)> &available)
{
    const QString chosen = settings.noiseMode;
    const QString label = stelvane::voice::noiseModeNamed(chosen).label;
    // Compared with music mode switched off in a copy, so that only this device's abilities decide
    // the note and not the music switch.
    VoiceSettings outsideMusic = settings;
    outsideMusic.music = false;
    if (!offered || stelvane::voice::noiseOn(outsideMusic, available) == chosen)
        return label;
    return label + QStringLiteral(" (Standard here)");
}

namespace {

bool paneOffers(const QString &mode) { return stelvane::voice::VoiceFx::offers(mode); }

QString marked(bool chosen, const QString &text) { return chosen ? QStringLiteral("✓  ") + text : text; }

// Both lists are walked twice, once for the texts and once for the actions behind them. The two
// are matched by position, so every walk has to keep this order.
constexpr int kRates[] = {510, 256, 128, 64, 32};
constexpr int kHeights[] = {2160, 1080, 720, 480};

QString rateText(int n) { return n == 510 ? QStringLiteral("510 kb/s · the most Opus carries") : QString::number(n) + QStringLiteral(" kb/s"); }

QString videoText(int h)
{
    // Each step takes in everything from its height up to the next: 1080 gives 12, 720 gives 4,
    // and whatever is below 720 gives 1.5.
    const QString rate = h >= 2160 ? QStringLiteral("25") : h >= 1080 ? QStringLiteral("12") : h >= 720 ? QStringLiteral("4") : QStringLiteral("1.5");
    return stelvane::voice::videoLabel(h) + QStringLiteral(" · up to ") + rate + QStringLiteral(" Mb/s");
}

} // namespace

VoicePane::VoicePane(VoicePaneServices services, QWidget *parent) : QWidget(parent), _s(std::move(services))
{
    setObjectName(QStringLiteral("voice-pane"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    // Made once and without a parent; rebuild() puts it into the column, which gives it one.
    _test = new AudioTest(_s.voice, _s.testMedia);
    // Both signals go through rebuildSoon(), so one press that sets off several of them costs a
    // single rebuild, which runs after the handlers have returned.
    if (_s.state)
        connect(_s.state, &AppState::changed, this, &VoicePane::rebuildSoon);
    if (_s.voice)
        connect(_s.voice, &Voice::callChanged, this, &VoicePane::rebuildSoon);
    // The rows are built at once with empty device lists, so the pane isn't blank while load()
    // asks for them.
    rebuild();
    auto loading = load();
    Q_UNUSED(loading);
}

// Loads the noise modes and then the three device lists, and rebuilds once at the end. The pane
// may close during each wait, so between the device queries only locals are used, and the members
// are touched after self has been tested.
QCoro::Task<void> VoicePane::load()
{
    QPointer<VoicePane> self = this;
    std::shared_ptr<stelvane::voice::SoundDevices> from;
    // A shared copy keeps the sound devices alive for the queries, even if the pane or the voice
    // goes first.
    if (_s.voice)
        from = _s.voice->devices();
    co_await stelvane::voice::VoiceFx::modes();
    if (!self)
        co_return;
    self->_offered = true;
    const DeviceList inputs = co_await RtcMedia::devices(from, QStringLiteral("audioinput"));
    const DeviceList outputs = co_await RtcMedia::devices(from, QStringLiteral("audiooutput"));
    const DeviceList cameras = co_await RtcMedia::devices(from, QStringLiteral("videoinput"));
    if (!self)
        co_return;
    self->_inputs = inputs;
    self->_outputs = outputs;
    self->_cameras = cameras;
    self->_loaded = true;
    // Neither the device lists nor _offered are part of shownKey(). Without clearing it, rebuild()
    // would find the same key and keep the old rows.
    self->_shown.clear();
    self->rebuild();
}

// Stores first and tells the voice second, so that a voice reading its settings on the news finds
// the new value. Without a state nothing is stored, and the voice is told all the same.
void VoicePane::set(const QString &key, const QString &value)
{
    if (_s.state)
        _s.state->set(key, value);
    if (_s.voice)
        _s.voice->settingsChanged();
}

void VoicePane::flag(const QString &key, bool on)
{
    if (_s.state)
        _s.state->setFlag(key, on);
    if (_s.voice)
        _s.voice->settingsChanged();
}

// Rows are rebuilt only when this text changes. A setting newly shown in a row has to be added
// here, or the row keeps its old value. Adding the volumes would replace the slider while it is
// being dragged.
QString VoicePane::shownKey() const
{
    // Everything the rows show but the two volumes, which their rows show themselves.
    VoiceSettings s = _s.voice ? _s.voice->settings() : VoiceSettings{};
    const bool duck = _s.state && _s.state->flag(QStringLiteral("voice_duck_others"), false);
    const bool direct = _s.net && _s.net->directChosen();
    // Joined with a control character that device names don't normally contain, so "ab" and "c"
    // don't give the same key as "a" and "bc".
    return QStringList{s.input,      s.inputName,      s.output,  s.outputName, s.camera, s.cameraName,
                       s.noiseMode,  QString::number(s.kbps), QString::number(s.video), QString::number(s.music),
                       QString::number(s.stereo), QString::number(s.echo), QString::number(s.gain),
                       QString::number(duck), QString::number(direct),
                       QString::number(_s.voice && _s.voice->liveCall())}
        .join(u'\x1f');
}

void VoicePane::rebuildSoon()
{
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change that arrives during it posts another one instead
        // of being lost.
        _posted = false;
        rebuild();
    });
}

// Offers the devices in a list and calls use with the id and name of the one picked. The rows and
// the chosen mark are those of the moment it opens.
void VoicePane::pick(const QString &title, const DeviceList &devices, const QString &chosen,
                     std::function<QCoro::Task<void>(QString, QString)> use, const stelvane::icons::LucideIcon &icon)
{
    QList<kit::Choice> choices;
    const std::vector<DeviceRow> rows = deviceRows(devices, chosen);
    QPointer<VoicePane> self = this;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DeviceRow row = rows[i];
        // The first row carries the app's own words and is translated; the others are device names
        // and stay as they are. It also has its own icon.
        const QString text = i == 0 ? t(row.title) : row.title;
        choices.push_back({marked(row.chosen, text), i == 0 ? lucide::laptop : icon, [self, use, row] {
                               // Pane, function and row are passed as parameters, so they live in
                               // the coroutine until it ends, even when the list and its closures
                               // are gone. That also keeps alive what use has captured while its
                               // own task is suspended.
                               [](QPointer<VoicePane> self, std::function<QCoro::Task<void>(QString, QString)> use,
                                  DeviceRow row) -> QCoro::Task<void> {
                                   co_await use(row.id, row.id.isEmpty() ? QString() : row.title);
                                   if (self) {
                                       // Forces a rebuild even if the pick left the settings as
                                       // they were, so the row shows what is really in use.
                                       self->_shown.clear();
                                       self->rebuild();
                                   }
                               }(self, use, row);
                           }});
    }
    kit::ChoicesOptions options;
    options.title = title;
    kit::common::showChoices(this, choices, options);
}

// The voice comes first, then the test, so a running test moves to the same microphone as the
// calls. The wait on the voice may outlast the pane, so self is tested before the test is reached.
QCoro::Task<void> VoicePane::useInput(QString id, QString name)
{
    QPointer<VoicePane> self = this;
    if (_s.voice)
        co_await _s.voice->useInput(id, name);
    if (self && self->_test)
        co_await self->_test->useInput(id, id.isEmpty() ? QString() : name);
}

// As for the microphone, but the test's part doesn't suspend, and it drops the name of an empty id
// by itself.
QCoro::Task<void> VoicePane::useOutput(QString id, QString name)
{
    QPointer<VoicePane> self = this;
    if (_s.voice)
        co_await _s.voice->useOutput(id, name);
    if (self && self->_test)
        self->_test->useOutput(id, name);
}

// The texts of the noise list, with the mode in the settings marked. Its order and its filter have
// to be the same as those of noiseActions in soundSection(), since the two are matched by
// position.
QStringList VoicePane::noiseChoices() const
{
    const VoiceSettings s = _s.voice ? _s.voice->settings() : VoiceSettings{};
    QStringList out;
    for (const stelvane::voice::NoiseMode &m : stelvane::voice::noiseModes()) {
        // This one mode is left out where it isn't offered; the others are listed on every device.
        if (m.name == u"deepfilter" && !paneOffers(m.name))
            continue;
        out << marked(m.name == s.noiseMode, t(m.label) + QStringLiteral(" · ") + t(m.description));
    }
    return out;
}

// Worked out when the list opens, so the mark follows the present setting. A stored rate that
// isn't among the five marks none of them.
QStringList VoicePane::rateChoices() const
{
    const VoiceSettings s = _s.voice ? _s.voice->settings() : VoiceSettings{};
    QStringList out;
    for (int n : kRates)
        out << marked(n == s.kbps, rateText(n));
    return out;
}

QStringList VoicePane::videoChoices() const
{
    const VoiceSettings s = _s.voice ? _s.voice->settings() : VoiceSettings{};
    QStringList out;
    for (int h : kHeights)
        out << marked(h == s.video, videoText(h));
    return out;
}

namespace {

// A row that opens a choice, its value at the end or, when long, under the title.
kit::SettingRow *paneChooser(const QString &title, const stelvane::icons::LucideIcon &icon, const QString &value,
                         std::function<void()> press, const QString &objectName, bool disabled = false) {
    // The value comes already in the user's language, as it may be a device name that must not be
    // translated.
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(title).with([&](auto &r) {
        r.icon = icon;
        // A long value (a device's full name, a missing device) goes under
        // the title, where it wraps, instead of being cut at the row's end.
        if (value.size() > 28)
            r.subtitle = value;
        else
            r.value = value;
        r.disabled = disabled;
        // A disabled row gets no handler at all, so nothing can open its list.
        if (!disabled)
            r.onPress = std::move(press);
    }));
    row->setObjectName(objectName);
    return row;
}

// A row with a switch at its end.
kit::SettingRow *paneSwitch(const QString &title, const stelvane::icons::LucideIcon &icon, const QString &subtitle,
                           bool on, std::function<void(bool)> change, const QString &objectName, bool disabled = false) {
    // Unlike the chooser, this translates the subtitle itself, so callers that use it pass the
    // plain English text. The switch gets the row's name with "-switch" added, as in
    // "voice-echo-switch".
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(objectName + QStringLiteral("-switch"));
    sw->setValue(on);
    sw->setSemanticLabel(t(title));
    sw->setDisabled(disabled);
    QPointer<brisomar::BrisomarSwitch> shown = sw;
    // The switch is moved to its new place before change runs, so it answers the press at once and
    // doesn't wait for a rebuild. It is held by a guarded pointer because a rebuild may have
    // removed it.
    sw->setOnChanged([change = std::move(change), shown](bool next) {
        if (shown)
            shown->setValue(next);
        change(next);
    });
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(title).with([&](auto &r) {
        r.icon = icon;
        r.subtitle = subtitle.isEmpty() ? QString() : t(subtitle);
        r.valueWidget = sw;
        r.disabled = disabled;
    }));
    row->setObjectName(objectName);
    return row;
}

} // namespace

// Text and action belong together by position: the third text runs the third action. There must be
// at least as many actions as texts, as the index isn't checked here.
void VoicePane::showChoices(const QString &title, QStringList texts, std::vector<std::function<void()>> actions,
                            const stelvane::icons::LucideIcon &icon)
{
    QList<kit::Choice> choices;
    for (int i = 0; i < texts.size(); ++i)
        choices.push_back({texts[i], icon, actions[size_t(i)]});
    kit::ChoicesOptions options;
    options.title = title;
    kit::common::showChoices(this, choices, options);
}

// Three choosers of the same make. Each handler reads the device lists and the chosen id at the
// moment of the press, not those from when the row was built.
QWidget *VoicePane::devicesSection(const VoiceSettings &s)
{
    QPointer<VoicePane> self = this;
    auto *devices = new kit::PaneSection(
        QStringLiteral("Devices"),
        {paneChooser(QStringLiteral("Microphone"), lucide::mic, deviceChoiceName(_inputs, s.input, s.inputName),
                 [self] {
                     // The pane may be gone by the time a row or an entry in its list is pressed,
                     // so each step tests self again.
                     if (self)
                         self->pick(QStringLiteral("Microphone"), self->_inputs, self->_s.voice ? self->_s.voice->settings().input : QString(),
                                    [self](QString id, QString name) -> QCoro::Task<void> {
                                        if (self)
                                            co_await self->useInput(id, name);
                                    },
                                    lucide::mic);
                 },
                 QStringLiteral("voice-microphone")),
         paneChooser(QStringLiteral("Speaker or headset"), lucide::headphones, deviceChoiceName(_outputs, s.output, s.outputName),
                 [self] {
                     if (self)
                         self->pick(QStringLiteral("Speaker or headset"), self->_outputs,
                                    self->_s.voice ? self->_s.voice->settings().output : QString(),
                                    [self](QString id, QString name) -> QCoro::Task<void> {
                                        if (self)
                                            co_await self->useOutput(id, name);
                                    },
                                    lucide::headphones);
                 },
                 QStringLiteral("voice-speaker")),
         paneChooser(QStringLiteral("Camera"), lucide::video, deviceChoiceName(_cameras, s.camera, s.cameraName),
                 [self] {
                     if (self)
                         self->pick(QStringLiteral("Camera"), self->_cameras, self->_s.voice ? self->_s.voice->settings().camera : QString(),
                                    [self](QString id, QString name) -> QCoro::Task<void> {
                                        // The camera goes to the voice alone, as the test has no
                                        // picture.
                                        if (self && self->_s.voice)
                                            co_await self->_s.voice->useCamera(id, name);
                                    },
                                    lucide::video);
                 },
                 QStringLiteral("voice-camera"))},
        t(QStringLiteral("Used in a call at once. The system's own follows whatever the device uses.")));

    return devices;
}

// Both rows run to 200%. They write every step of the slider to the settings and show the number
// themselves, without waiting for the pane to rebuild.
QWidget *VoicePane::volumeSection(const VoiceSettings &s)
{
    QPointer<VoicePane> self = this;
    auto *volume = new kit::PaneSection(
        QStringLiteral("Volume"),
        {new LevelRow(lucide::mic, QStringLiteral("Microphone"), s.inVolume, 200,
                      [self](int percent) {
                          if (self)
                              self->set(QStringLiteral("voice_in_volume"), QString::number(percent));
                      }),
         new LevelRow(lucide::volume2, QStringLiteral("Output"), s.outVolume, 200,
                      [self](int percent) {
                          if (self)
                              self->set(QStringLiteral("voice_out_volume"), QString::number(percent));
                      })},
        QStringLiteral("Over 100% is boosted: your microphone louder than it picks up, or everyone louder than the device plays."));
    // The names rest on the order of the rows above: the microphone's is found first, the output's
    // second. Swapping them there would swap the names too.
    volume->findChildren<LevelRow *>().value(0)->setObjectName(QStringLiteral("voice-in-volume"));
    volume->findChildren<LevelRow *>().value(1)->setObjectName(QStringLiteral("voice-out-volume"));

    return volume;
}

// In music mode the rows show what that mode does and can't be pressed: stereo on, echo
// cancellation and gain off, whatever is stored. The stored values aren't changed, so a stored
// echo cancellation shows as on again when music mode ends.
QWidget *VoicePane::soundSection(const VoiceSettings &s)
{
    QPointer<VoicePane> self = this;
    const bool music = s.music;
    // Lets the handlers below open a list without holding the pane itself: a press that comes
    // after it has closed does nothing.
    const auto showChoices = [self](const QString &title, QStringList texts, std::vector<std::function<void()>> actions,
                                    const stelvane::icons::LucideIcon &icon) {
        if (self)
            self->showChoices(title, std::move(texts), std::move(actions), icon);
    };
    // One action for each text of noiseChoices(), in the same order and with the same mode left
    // out. The name is copied into the action, which runs long after this loop.
    std::vector<std::function<void()>> noiseActions;
    for (const stelvane::voice::NoiseMode &m : stelvane::voice::noiseModes())
        if (m.name != u"deepfilter" || paneOffers(m.name))
            noiseActions.push_back([self, name = m.name] {
                if (self)
                    self->set(QStringLiteral("voice_noise_mode"), name);
            });
    std::vector<std::function<void()>> rateActions;
    for (int n : kRates)
        rateActions.push_back([self, n] {
            if (self)
                self->set(QStringLiteral("voice_kbps"), QString::number(n));
        });
    auto *sound = new kit::PaneSection(
        QStringLiteral("Sound"),
        {paneSwitch(QStringLiteral("Music mode"), lucide::music,
                   QStringLiteral("The microphone as it is, for music: no echo cancellation, noise suppression or gain, 510 kb/s stereo at a constant rate. Use headphones."),
                   music, [self](bool on) { if (self) self->flag(QStringLiteral("voice_music"), on); }, QStringLiteral("voice-music")),
         paneChooser(QStringLiteral("Noise suppression"), lucide::wavesHorizontal,
                 music ? t(QStringLiteral("Off in Music mode")) : t(noiseModeName(s, _offered, paneOffers)),
                 [self, showChoices, noiseActions] {
                     if (self)
                         showChoices(QStringLiteral("Noise suppression"), self->noiseChoices(), noiseActions, lucide::wavesHorizontal);
                 },
                 QStringLiteral("voice-noise"), music),
         paneChooser(QStringLiteral("Bit rate"), lucide::audioLines,
                 music ? t(QStringLiteral("510 kb/s in Music mode")) : QString::number(s.kbps) + QStringLiteral(" kb/s"),
                 [self, showChoices, rateActions] {
                     if (self)
                         showChoices(QStringLiteral("Bit rate"), self->rateChoices(), rateActions, lucide::audioLines);
                 },
                 QStringLiteral("voice-rate"), music),
         paneSwitch(QStringLiteral("Stereo"), lucide::headphones, QStringLiteral("Two channels; off sends one."), music || s.stereo,
                   [self](bool on) { if (self) self->flag(QStringLiteral("voice_stereo"), on); }, QStringLiteral("voice-stereo"), music),
         paneSwitch(QStringLiteral("Echo cancellation"), lucide::volume2,
                   QStringLiteral("Keeps your speaker out of your microphone. Off for headphones only."), s.echo && !music,
                   [self](bool on) { if (self) self->flag(QStringLiteral("voice_echo"), on); }, QStringLiteral("voice-echo"), music),
         paneSwitch(QStringLiteral("Automatic gain"), lucide::slidersHorizontal,
                   QStringLiteral("Evens out how loud you are. Off keeps your own level."), s.gain && !music,
                   [self](bool on) { if (self) self->flag(QStringLiteral("voice_gain"), on); }, QStringLiteral("voice-gain"), music),
         paneSwitch(QStringLiteral("Lower other sounds in calls"), lucide::volumeX,
                   QStringLiteral("Windows turns other apps down in calls by its own setting. Off keeps Stelvane's own sounds as loud as they were."),
                   _s.state && _s.state->flag(QStringLiteral("voice_duck_others"), false),
                   [self](bool on) {
                       // Beyond storing the flag and telling the voice, this applies the choice to
                       // the system at once, without waiting for the next call. The task is left
                       // to finish by itself and needs nothing from the pane.
                       if (!self)
                           return;
                       if (self->_s.state)
                           self->_s.state->setFlag(QStringLiteral("voice_duck_others"), on);
                       if (self->_s.voice)
                           self->_s.voice->settingsChanged();
                       auto t = stelvane::voice::Ducking::apply(on);
                       Q_UNUSED(t);
                   },
                   QStringLiteral("duck-others")),
         [] {
             // Built in a function called on the spot, because the list takes one expression for
             // each row and this row still needs its object name.
             auto *row = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Open Windows' sound settings")).with([](auto &r) {
                 r.icon = lucide::externalLink;
                 r.subtitle = t(QStringLiteral("On the Communications tab, \"Do nothing\" keeps music, games and videos as loud as they were."));
                 r.onPress = [] { stelvane::voice::Ducking::openWindowsSettings(); };
             }));
             row->setObjectName(QStringLiteral("windows-sound-settings"));
             return row;
         }()},
        t(QStringLiteral("Opus, the codec calls use. 510 kb/s stereo is the most it carries: past what an ear can tell from the microphone itself. FLAC is not something a live call can carry.")));

    return sound;
}

// The row shows the height's label alone; the list it opens adds the highest rate to each. The
// actions are made in the order of kHeights, as videoChoices() makes the texts.
QWidget *VoicePane::videoSection(const VoiceSettings &s)
{
    QPointer<VoicePane> self = this;
    std::vector<std::function<void()>> videoActions;
    for (int h : kHeights)
        videoActions.push_back([self, h] {
            if (self)
                self->set(QStringLiteral("voice_video"), QString::number(h));
        });
    const auto showChoices = [self](const QString &title, QStringList texts, std::vector<std::function<void()>> actions,
                                    const stelvane::icons::LucideIcon &icon) {
        if (self)
            self->showChoices(title, std::move(texts), std::move(actions), icon);
    };
    auto *video = new kit::PaneSection(
        QStringLiteral("Video"),
        {paneChooser(QStringLiteral("Quality"), lucide::video, stelvane::voice::videoLabel(s.video),
                 [self, showChoices, videoActions] {
                     if (self)
                         showChoices(QStringLiteral("Video quality"), self->videoChoices(), videoActions, lucide::video);
                 },
                 QStringLiteral("voice-video"))},
        t(QStringLiteral("The most a picture is sent at. With more people in a call each copy is smaller, so it keeps moving. 4K needs a camera that films it, and a fast connection.")));

    return video;
}

// Without a network object the switch stands at off, and a press changes no setting.
QWidget *VoicePane::friendsSection()
{
    QPointer<VoicePane> self = this;
    auto *friends = new kit::PaneSection(
        QStringLiteral("Calls with friends"),
        {paneSwitch(QStringLiteral("Straight to friends"), lucide::link2, QString(), _s.net && _s.net->directChosen(),
                   [self](bool on) {
                       if (!self || !self->_s.net)
                           return;
                       // Pane and value are parameters, so they last through the wait although the
                       // switch and its handler may be gone by then.
                       [](QPointer<VoicePane> self, bool on) -> QCoro::Task<void> {
                           co_await self->_s.net->setDirect(on);
                           if (self) {
                               // The pane listens to the state and the voice but not to the
                               // network, so it rebuilds here by itself. The key is cleared
                               // because the switch has already moved: if the choice didn't take,
                               // the key would be unchanged and the switch would go on showing the
                               // wrong side.
                               self->_shown.clear();
                               self->rebuild();
                           }
                       }(self, on);
                   },
                   QStringLiteral("voice-direct-friends"))},
        t(QStringLiteral("On, a call can go straight to a friend's device where the relay can't connect it, and that friend learns your device's network address. Off, every call goes through the relay alone. Anyone who isn't your friend always reaches you through the relay, so they never learn it.")));

    return friends;
}

// Replaces all sections except the test. It returns early when the key is the same, so it can be
// called on any change; callers that changed something outside the key clear _shown first.
void VoicePane::rebuild()
{
    const QString key = shownKey();
    if (key == _shown && !_parts.isEmpty())
        return;
    _shown = key;
    ++_builds;
    for (const QPointer<QWidget> &part : std::as_const(_parts))
        if (part) {
            // Out of the pane now; gone once a press on it has been handled.
            part->hide();
            part->setParent(nullptr);
            part->deleteLater();
        }
    _parts.clear();
    // Taken out of the layout but not deleted, so that it can go back in second place with its
    // media and its level still running.
    _column->removeWidget(_test);
    const VoiceSettings s = _s.voice ? _s.voice->settings() : VoiceSettings{};
    QWidget *devices = devicesSection(s);
    QList<QWidget *> parts{devices, volumeSection(s), soundSection(s), videoSection(s), friendsSection()};
    // Shown during a call only. The live call is part of the key, so joining or leaving brings
    // this note or removes it.
    if (_s.voice && _s.voice->liveCall())
        parts << new kit::SettingsCallout(lucide::info,
                                          t(QStringLiteral("Volume, noise suppression and devices change now; the rest from the next call you join.")));
    _column->addWidget(devices);
    _column->addWidget(_test);
    // Starts at 1, since the devices section is already in the column, above the test.
    for (int i = 1; i < parts.size(); ++i)
        _column->addWidget(parts[i]);
    // Remembered for the next rebuild, which removes what is listed here. The test is left out of
    // the list, and that is what keeps it from being deleted.
    for (QWidget *part : parts)
        _parts << part;
    Q_EMIT built();
}

} // namespace quorvel
