#pragma once

// The "Voice and video" settings: devices, a microphone test, volumes, the
// sound processing and bit rate, the sent video quality and direct calls
// with friends. Every value is a "voice_" key of the settings store.

#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_voice/rtc/sound_devices.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace stelvane::voice {
class RtcMedia;
}

namespace quorvel {

class AppState;
class Net;
class Voice;
class VolumeSlider;

// The live bar of the microphone's level.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(double level = 0, QWidget *parent = nullptr);
    void setLevel(double level);
    double level() const { return _level; }
    // The fill's length now, as a share of the width (it eases toward level).
    double shown() const { return _shown; }
    // The fill's colour: "danger", "#2fb35a" or "app-ink-4".
    static QString inkOf(double level);
    QSize sizeHint() const override { return QSize(160, 10); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _level = 0;
    double _shown = 0;
    QVariantAnimation *_ease;
};

// One volume row: icon, label, a slider up to max percent and the percentage.
class LevelRow : public QWidget {
    Q_OBJECT
public:
    LevelRow(const stelvane::icons::LucideIcon &icon, const QString &label, int percent, int max,
             std::function<void(int)> onChanged, QWidget *parent = nullptr);
    VolumeSlider *slider() const { return _slider; }
    QLabel *percentLabel() const { return _percent; }
    bool boosted() const { return _shownPercent > 100; }

protected:
    bool event(QEvent *event) override;

private:
    void showPercent(int percent);
    VolumeSlider *_slider;
    QLabel *_percent;
    QWidget *_chip;
    QString _label; // the title in full; shown cut to its box
    int _shownPercent = 0;
};

// Makes the media of a microphone test from the voice settings.
using TestMediaMaker = std::function<std::shared_ptr<stelvane::voice::RtcMedia>(stelvane::voice::VoiceSettings)>;

// The microphone test outside a call: the level as a call hears it, and
// the microphone played back through the chosen speaker.
class AudioTest : public QWidget {
    Q_OBJECT
public:
    AudioTest(QPointer<Voice> voice, TestMediaMaker make = {}, QWidget *parent = nullptr);
    ~AudioTest() override;

    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    // The running test's media; none when no test runs.
    stelvane::voice::RtcMedia *media() const { return _media.get(); }
    bool starting() const { return _starting; }
    bool hear() const { return _hear; }
    const std::optional<QString> &error() const { return _error; }
    LevelMeter *meter() const { return _meter; }
    // A new microphone or speaker reaches the running test in place.
    QCoro::Task<void> useInput(QString id, QString name);
    void useOutput(const QString &id, const QString &name);

private:
    void refresh();
    void showLevel();

    QPointer<Voice> _voice;
    TestMediaMaker _make;
    std::shared_ptr<stelvane::voice::RtcMedia> _media;
    bool _starting = false;
    bool _hear = false;
    std::optional<QString> _error;
    QVBoxLayout *_column;
    QWidget *_section = nullptr;
    QPointer<LevelMeter> _meter;
};

struct VoicePaneServices {
    QPointer<Voice> voice;
    QPointer<AppState> state;
    QPointer<Net> net;
    TestMediaMaker testMedia; // none: the light call media
};

// The text shown for a stored device choice against the devices listed.
QString deviceChoiceName(const stelvane::voice::DeviceList &devices, const QString &id, const QString &name);
// The text of the chosen noise mode; " (Standard here)" once the native side
// has answered and the call would use another mode.
QString noiseModeName(const stelvane::voice::VoiceSettings &settings, bool offered,
                      const std::function<bool(const QString &)> &available);

class VoicePane : public QWidget {
    Q_OBJECT
public:
    explicit VoicePane(VoicePaneServices services, QWidget *parent = nullptr);

    AudioTest *audioTest() const { return _test; }
    bool loaded() const { return _loaded; }
    int builds() const { return _builds; }
    // The chooser sheets' entries, as shown ("✓  " marks the chosen one).
    QStringList noiseChoices() const;
    QStringList rateChoices() const;
    QStringList videoChoices() const;
    QCoro::Task<void> useInput(QString id, QString name);
    QCoro::Task<void> useOutput(QString id, QString name);

Q_SIGNALS:
    void built();

private:
    QCoro::Task<void> load();
    void rebuildSoon();
    void rebuild();
    // The pane's sections, as the settings now stand.
    QWidget *devicesSection(const stelvane::voice::VoiceSettings &s);
    QWidget *volumeSection(const stelvane::voice::VoiceSettings &s);
    QWidget *soundSection(const stelvane::voice::VoiceSettings &s);
    QWidget *videoSection(const stelvane::voice::VoiceSettings &s);
    QWidget *friendsSection();
    void showChoices(const QString &title, QStringList texts, std::vector<std::function<void()>> actions,
                     const stelvane::icons::LucideIcon &icon);
    QString shownKey() const;
    void set(const QString &key, const QString &value);
    void flag(const QString &key, bool on);
    void pick(const QString &title, const stelvane::voice::DeviceList &devices, const QString &chosen,
              std::function<QCoro::Task<void>(QString, QString)> use, const stelvane::icons::LucideIcon &icon);

    VoicePaneServices _s;
    stelvane::voice::DeviceList _inputs, _outputs, _cameras;
    bool _offered = false;
    bool _loaded = false;
    bool _posted = false;
    int _builds = 0;
    QString _shown;
    QVBoxLayout *_column;
    AudioTest *_test;
    QList<QPointer<QWidget>> _parts;
};

} // namespace quorvel
