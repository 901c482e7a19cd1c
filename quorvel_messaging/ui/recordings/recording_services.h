#pragma once

// The recorder and the scribe of one client, handed down through the view
// kit's scope to the recordings screens.

#include "quorvel_messaging/ui/recordings/call_scribe.h"
#include "quorvel_messaging/voice/call_recorder.h"

#include <QPointer>

namespace quorvel::recordings {

struct RecordingServices {
    QPointer<CallRecorder> recorder = {};
    QPointer<CallScribe> scribe = {};
    bool operator==(const RecordingServices &o) const { return recorder == o.recorder && scribe == o.scribe; }
};

} // namespace quorvel::recordings
