#pragma once

// A speaker for the interface sounds that keeps each clip it is given, and
// the clips the app ships, to compare what was heard with.

#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_voice/sound/clip_player.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

namespace quorvel::call_testing {

struct HeardClips : stelvane::voice::ClipPlayer {
    std::vector<std::pair<QByteArray, bool>> plays; // the clip and whether it loops
    int stops = 0;
    void play(const QByteArray &wav, bool loop, const QString &) override { plays.push_back({wav, loop}); }
    void stop() override { ++stops; }
};

inline QByteArray packaged(UiSound sound) {
    QFile f(QStringLiteral(":/assets/sounds/") + Sounds::fileOf(sound) + QStringLiteral(".wav"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace quorvel::call_testing
