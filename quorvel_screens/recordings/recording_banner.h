#pragma once

// The red strip over a running call that says who records it: the user's
// own take (its time, whose voices are in it, Mixer and Stop), the save in
// progress, and one line per recording someone else makes, where the user
// lets their voice in or leaves it out.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace stelvane {
class Timer;
}

namespace quorvel {
class CallRecorder;
class VoiceSession;
} // namespace quorvel

namespace quorvel::recordings {

// What the banner reads, gathered from the call and the recorder.
struct BannerFacts {
    bool inCall = false;
    bool ownRecording = false;
    bool takeVideo = false;
    std::optional<qint64> takeSeconds = {}; // since the running take began
    QStringList recordedNames = {};          // the user's own name first
    bool saving = false;
    struct Other {
        QString recording;
        QString name;
        bool in = false, out = false, videoIn = false, takesVideo = false;
    };
    std::vector<Other> others = {};
};

struct BannerButton {
    enum class Act { mixer, stop, leaveOut, include };
    Act act;
    QString label;
    bool solid = false;
    QString recording = {};
};

// A button's English words, which also name its widget whatever the table.
QString bannerButtonKey(BannerButton::Act act);

struct BannerLine {
    QString key; // "recording-mine", "recording-saving", "recording-other", "recording-ask"
    QString text;
    std::vector<BannerButton> buttons;
};

std::vector<BannerLine> bannerLines(const BannerFacts &facts);

// True while the call has the user's recording, someone else's, or a save.
bool bannerShows(const VoiceSession *session, const CallRecorder *recorder);

struct BannerServices {
    QPointer<VoiceSession> session;
    QPointer<CallRecorder> recorder;
    std::function<QString(const QString &person)> nameOf = {};
    std::function<void(QWidget *context)> openMixer = {};
    std::function<void(QWidget *context)> openLibrary = {};
};

class RecordingBanner : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBanner(BannerServices services, QWidget *parent = nullptr);
    const std::vector<BannerLine> &lines() const { return _lines; }
    BannerFacts facts() const;
    // Stops the user's take and says how the save went.
    void stop();
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    void restyleWords();
    void press(const BannerButton &b);

    BannerServices _services;
    std::vector<BannerLine> _lines;
    QVBoxLayout *_column;
    stelvane::Timer *_tick = nullptr;
};

} // namespace quorvel::recordings
