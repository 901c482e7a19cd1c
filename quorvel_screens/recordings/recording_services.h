#pragma once

// The recorder and the scribe of one client, with what the recordings
// screens need around them, handed down through the view kit's scope.

#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_messaging/calls/call_recorder.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace quorvel {
class FilesStore;
class Voice;
} // namespace quorvel

namespace quorvel::recordings {

struct RecordingServices {
    QPointer<CallRecorder> recorder = {};
    QPointer<CallScribe> scribe = {};
    // The spaces a recording is sent back to; none: no "Send to".
    QPointer<Voice> voice = {};
    // The store a sent recording goes up through; none: no "Send to".
    std::function<std::shared_ptr<FilesStore>()> files = {};
    // Whether the scribe plug-in is on for the recording's space; none: off.
    std::function<bool(const Recording &)> scribeOn = {};
    // Opens a saved recording in the mixer; none: not offered.
    std::function<void(QWidget *context, const Recording &)> openMixer = {};
};

} // namespace quorvel::recordings
