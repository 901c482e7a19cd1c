#pragma once

// The live call of a spaces service held by a guard: joined or left while
// the service is there, nothing once it is gone.

#include "quorvel_messaging/friends/voice_channel.h"

#include <QCoro/QCoroTask>

#include <QPointer>

namespace quorvel {

class Voice;

QCoro::Task<void> joinWhileThere(QPointer<Voice> voice, VoiceChannel space, bool video);
QCoro::Task<void> leaveWhileThere(QPointer<Voice> voice);

} // namespace quorvel
