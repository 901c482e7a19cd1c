#pragma once

// The recordings library (every recording kept on this device, with what
// can be done to each) and the page of one recording's written-out words.
// Neither keeps state: both are made again from the recorder and the scribe.

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/recordings/recording_services.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {
class HangoutRoom;
}

namespace quorvel::recordings {

// The day's words and the title of a recording, as its file is titled too.
using stelvane::voice::record::recordingDate;
using stelvane::voice::record::recordingTime;
using stelvane::voice::record::recordingTitle;
// "1:05 · Ana, Ben · marked at 1:05, 2:10 · words"; job is the share done
// of a write-out running now.
QString recordingSubtitle(const Recording &recording, std::optional<double> job, bool words);

// What the actions sheet may offer, in its order.
enum class RecordingAct { playVideo, mixer, play, writeOut, readWords, send, saveCopy, remove };
struct RecordingActFacts {
    bool words = false;    // a transcript can be read
    bool scribeOn = false; // the scribe plug-in is on for the recording
    bool writing = false;  // a write-out runs for it now
    bool mixer = false;    // a mixer can be opened
    bool send = false;     // its space is found and the user may write there
};
QList<RecordingAct> recordingActs(const Recording &recording, const RecordingActFacts &facts);

// The room of the recording's space when it is known here.
HangoutRoom *recordingRoom(const RecordingServices &services, const Recording &recording);
// The space's name as the sheets show it ("the space" when empty).
QString recordingSpaceName(const Recording &recording);

class RecordingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecordingsScreen(RecordingServices services, QWidget *parent = nullptr);
    QString usagePage() const { return QStringLiteral("recordings"); }
    // The actions sheet of one recording.
    void actions(const Recording &recording);
    // The choices the sheet offers now.
    QList<kit::Choice> choicesFor(const Recording &recording);

private:
    void rebuild();
    QWidget *emptyBody();
    QWidget *listBody(const std::vector<Recording> &kept, int waiting);
    bool shownNow() const;
    void writeOut(const Recording &recording);
    void send(const Recording &recording);
    void saveCopy(const Recording &recording);
    void confirmDelete(const Recording &recording);
    void play(const Recording &recording);

    RecordingServices _s;
    QWidget *_holder;
    QPointer<QWidget> _body;
    bool _pending = false;
};

class TranscriptScreen : public QWidget {
    Q_OBJECT
public:
    TranscriptScreen(RecordingServices services, Recording recording, QWidget *parent = nullptr);
    QString usagePage() const { return QStringLiteral("recordings/transcript"); }
    void copyWords();
    void sendWords();

private:
    QWidget *body() const;
    RecordingServices _s;
    Recording _recording;
    std::optional<Transcript> _words;
    QPointer<HangoutRoom> _room;
};

// Pushes the library over context, with the services in the scope there;
// nothing without them.
void openRecordings(QWidget *context);

} // namespace quorvel::recordings
