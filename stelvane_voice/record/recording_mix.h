#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace stelvane::voice::record {

// From `sample` on (48,000 a second from the start of the recording) the
// track plays at `gain`.
struct CurvePoint {
    double gain = 1;
    qint64 sample = 0;
    bool operator==(const CurvePoint &) const = default;
};
using GainCurve = std::vector<CurvePoint>;

// The gain a curve gives at a sample: that of the last point at or before
// it, 1 before the first point (and for no curve). Without the ramp.
double gainAt(const GainCurve &curve, qint64 sample);

// The per-track mix of one recording: faders, mutes, solos, and for each
// track the curve of its effective gain over time. Track keys are "me" and
// person ids; the mixed track ("*mix") never enters a mix. UI thread only.
class RecordingMix : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double fader(const QString &key) const { return _faders.value(key, 1.0); }
    bool muted(const QString &key) const { return _mutes.contains(key); }
    bool soloed(const QString &key) const { return _solos.contains(key); }
    // 0 when muted, or when others are soloed and it is not; else its fader.
    double gain(const QString &key) const;

    // Each change that moves a track's effective gain adds a point at the
    // sample (negative: 0) to that track's curve, or replaces the last one
    // when it is not before it. Mute and solo also record the other keys
    // whose gain they move.
    void setFader(const QString &key, qint64 sample, double gain);
    void setMuted(const QString &key, bool on, qint64 sample, const QStringList &others);
    void setSolo(const QString &key, bool on, qint64 sample, const QStringList &others);
    void clear();

    const QMap<QString, double> &faders() const { return _faders; }
    const QSet<QString> &mutes() const { return _mutes; }
    const QSet<QString> &solos() const { return _solos; }
    const QMap<QString, GainCurve> &curves() const { return _curves; }
    // Counts changes and clears, for caches of anything derived from the mix.
    int changes() const { return _changes; }

Q_SIGNALS:
    void changed();

private:
    void change(qint64 sample, const QStringList &keys, const std::function<void()> &action);

    QMap<QString, double> _faders;
    QSet<QString> _mutes;
    QSet<QString> _solos;
    QMap<QString, GainCurve> _curves;
    int _changes = 0;
};

} // namespace stelvane::voice::record
