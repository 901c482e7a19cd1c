#pragma once

// The recording console's arithmetic, kept apart from its widgets: the
// fader law and its words, the clocks of the control bar and the ruler, the
// zoom steps, the lanes' window, the mixed track's levels and the meters'
// readings, and the console's fixed palette.

#include "stelvane_voice/record/recording_desk.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <vector>

namespace brisomar {
class Tokens;
}

namespace quorvel::recordings::console {

// The mixed track's key and short label.
inline const QString &mixKey() {
    static const QString key = QStringLiteral("*mix");
    return key;
}

// The fixed colours of the console, the same in light and dark.
struct Palette {
    static QColor ground() { return QColor(0x17, 0x17, 0x1a); }
    static QColor lanes() { return QColor(0x1b, 0x1b, 0x1e); }
    static QColor bar() { return QColor(0x1f, 0x1f, 0x23); }
    static QColor header() { return QColor(0x24, 0x24, 0x28); }
    static QColor rule() { return QColor(0x2e, 0x2e, 0x33); }
    static QColor tick() { return QColor(0x6b, 0x6b, 0x73); }
    static QColor dim() { return QColor(0x6e, 0x6e, 0x78); }
    static QColor secondary() { return QColor(0xa9, 0xa9, 0xb2); }
    static QColor primary() { return QColor(0xf2, 0xf2, 0xf5); }
    static QColor red() { return QColor(0xff, 0x3b, 0x30); }
    static QColor green() { return QColor(0x7e, 0xe0, 0xa1); }
    static QColor yellow() { return QColor(0xff, 0xd6, 0x0a); }
    static QColor orange() { return QColor(0xff, 0x9f, 0x0a); }
    static QColor violet() { return QColor(0xb7, 0x9c, 0xff); }
};

// The fader: position 0 (bottom) to 1 (top); the top quarter spans 0 to
// +6.02 dB, the rest -42 to 0 dB, the bottom 1 % is off.
double topDb();
double gainAt(double place);
double placeOf(double gain);
// "off", "0.0", "+3.0", "-14", "-8.4".
QString gainWords(double gain);

// "00:01:05.3" (tenths cut, not rounded).
QString timecode(qint64 micros);
// "04:09" under an hour, "1:02:03" from one on.
QString shortTime(qint64 micros);
// "0:05", "75:00": whole minutes, never wrapped at the hour.
QString minuteSeconds(qint64 seconds);

// Zoom of the lanes, in pixels per second: 4..160, by 1.5.
constexpr double kStartPxPerSec = 24;
double zoomIn(double pxPerSec);
double zoomOut(double pxPerSec);

// Ruler: seconds between labels, and between ticks.
int labelEvery(double pxPerSec);
int tickEvery(double pxPerSec);

// The longest list of level steps (tenths of a second).
int stepsOf(const QMap<QString, std::vector<double>> &levels);

// The mixed track's levels, extended as the take grows and made again when
// the mix changes. live: each step at the gains of that moment; else all at
// the present gains.
struct MixedLevels {
    std::vector<double> levels;
    int changes = -1;
    const std::vector<double> &update(const stelvane::voice::record::RecordingMeter &meter,
                                      const stelvane::voice::record::RecordingMix &mix, bool live);
};

// The left edge of the lanes, in seconds. length: of the recording or take;
// seen: the seconds that fit.
double liveLeft(double length, double seen, double back);
// A reopened recording's start after a build: follows the playhead while
// playing, always within what can be shown.
double followedStart(double start, double position, double seen, double length, bool playing);

// A meter's reading of one track, at its effective gain.
struct Reading {
    double peak = 0;
    double rms = 0;
    bool operator==(const Reading &) const = default;
};
Reading trackNow(stelvane::voice::record::RecordingDesk &desk, const QString &key, bool live);
Reading mixNow(stelvane::voice::record::RecordingDesk &desk);

// A track's colour: green for the mix, violet for the user, else the dark
// theme's colour of the hue picked for the key.
QColor colourOf(const brisomar::Tokens *tokens, const QString &key);

} // namespace quorvel::recordings::console
