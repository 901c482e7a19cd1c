#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace stelvane::voice {
class LevelMap;
class LevelsValue;
class LevelerMedia;
} // namespace stelvane::voice

namespace quorvel {

// The arithmetic of automatic levelling, knowing nothing of calls: levels in
// (0..1 by person) every tick, gain factors out. Each person's loudness is
// followed in dB and their gain eases towards the correction that brings it
// to the target, within the most boost and the most cut. "me" is never levelled.
class LevelerCore {
public:
    LevelerCore(double targetDb = -22.0, double maxBoostDb = 9.5, double maxCutDb = 9.0);

    const QHash<QString, double> &feed(const stelvane::voice::LevelMap &levels);
    const QHash<QString, double> &gains() const { return _gains; }
    const QHash<QString, double> &estimates() const { return _estimates; }
    void reset();

private:
    double _targetDb;
    double _maxBoostDb;
    double _maxCutDb;
    QHash<QString, double> _estimates; // smoothed loudness in dB
    QHash<QString, double> _gains;
};

// A client's automatic leveller: follows the live call's levels and, while
// the plug-in check holds, hands each person's gain to the call's media.
class AutoLeveler : public QObject {
    Q_OBJECT
public:
    AutoLeveler();

    // Attaches to a call's levels (and its media, when it takes gains), or
    // detaches with nullptr; a new notifier clears what the old call was given.
    void follow(stelvane::voice::LevelsValue *levels, stelvane::voice::LevelerMedia *media);
    void setPluginCheck(std::function<bool()> check) { _check = std::move(check); }

    // The person's automatic gain in dB, 0 when there is none.
    double dbOf(const QString &person) const;
    bool active() const;
    const LevelerCore &core() const { return _core; }
    const QHash<QString, double> &applied() const { return _applied; }

Q_SIGNALS:
    void changed();

private:
    void heard();
    void clear();

    std::function<bool()> _check;
    LevelerCore _core;
    QPointer<stelvane::voice::LevelsValue> _levels;
    stelvane::voice::LevelerMedia *_media = nullptr;
    QMetaObject::Connection _listening;
    bool _attached = false;
    QHash<QString, double> _applied;
};

} // namespace quorvel
