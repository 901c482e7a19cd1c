#pragma once

#include "stelvane_voice/record/recording_index.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {
class CallRecorder;
}

namespace quorvel::recording_playback {

// "rec", one or more hex digits and ".mp4", in any case.
bool namedAsRecording(const QString &fileName);

// The recording a local MP4 holds: none unless it has more than one track,
// the first "Everyone", and sound tracks only. A saved recording of the same
// id, number of voices and file length is given as it is; else a new,
// unsaved one named by the file's tracks. Failures give none (logged).
QCoro::Task<std::optional<stelvane::voice::record::Recording>> recordingIn(QPointer<CallRecorder> recorder, QString path,
                                                                           QString id, QString space);

} // namespace quorvel::recording_playback
