#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <vector>

namespace stelvane::voice::record {

// The level meter of a desk: per track key, the peak of each tenth of a
// second (4,800 samples) as 0..1, the present peak and RMS over the last
// 50 ms, and the tracks that clipped (a peak of 0.985 or more). UI thread.
class RecordingMeter : public QObject {
    Q_OBJECT
public:
    struct Now {
        double peak = 0;
        double rms = 0;
    };
    using QObject::QObject;

    const QMap<QString, std::vector<double>> &levels() const { return _levels; }
    const QMap<QString, Now> &now() const { return _now; }
    const QSet<QString> &clipped() const { return _clipped; }

    // Adds a track's newly finished tenths and its present level; notifies
    // once for a tick of every track through publish().
    void add(const QString &key, const std::vector<double> &tenths, Now now);
    void publish() { Q_EMIT changed(); }
    void clear();
    // Puts out a track's clip mark; notifies only when it was lit.
    void clearClip(const QString &key);

    static constexpr double kClipsAt = 0.985;

Q_SIGNALS:
    void changed();

private:
    QMap<QString, std::vector<double>> _levels;
    QMap<QString, Now> _now;
    QSet<QString> _clipped;
};

} // namespace stelvane::voice::record
