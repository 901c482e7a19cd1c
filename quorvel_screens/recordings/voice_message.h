#pragma once

// Voice messages of a phone-text conversation: the recorder bar that takes
// the composer's place while one records, and the bubble that plays one.
// Both speak to the phone link (Sms).

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace quorvel {
class Sms;
struct VoicePlayback;
} // namespace quorvel

namespace stelvane {
class Timer;
}

namespace quorvel::recordings {

// "0:07", "1:15", "12:00".
QString voiceClock(std::chrono::milliseconds length);
// The words of a voice-message failure (the exception being handled).
QString voiceProblem(const std::exception &error);
// A recording whose changed voice could not be made is kept: a sheet under
// the failure's words offers to try again (retry gets its path, while
// context stands; once it is gone the recording is discarded) or to
// discard it; leaving the sheet any other way discards it too. False, and
// the recording left as it is, with nowhere to show a sheet.
bool offerKeptVoice(QWidget *context, const QString &path, const QString &words, std::function<void(QString)> retry);

// The live bar graph: bars 3 wide at a pitch of 5, ending at the right
// edge, height h × √level (at least 3), the newest that fit.
std::vector<QRectF> levelBars(const std::vector<double> &levels, double width, double height);

struct VoiceRecorderSettings {
    int maxSeconds = 60;
    std::function<void()> onDiscard = {};
    std::function<void()> onSend = {};
    std::optional<QString> note = {};
    bool byCarrier = false;
};

class VoiceRecorder : public QWidget {
    Q_OBJECT
public:
    VoiceRecorder(QPointer<Sms> phone, VoiceRecorderSettings settings, QWidget *parent = nullptr);
    ~VoiceRecorder() override;

    std::chrono::milliseconds elapsed() const;
    bool full() const { return _full; }
    const std::vector<double> &levels() const { return _levels; }
    QString statusLabel() const;
    std::optional<QString> line() const;
    // One tick of the 100 ms timer (tests drive it through the clock).
    void tick();
    // The recording stopped: the limit, or the phone said it is full.
    void fill();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    QSize sizeHint() const override;

private:
    // The status group's words for assistive technology, kept with the clock.
    void sayStatus();
    QPointer<Sms> _phone;
    VoiceRecorderSettings _settings;
    qint64 _startMs = 0;   // the stopwatch, on the process clock
    qint64 _stoppedAt = -1;
    std::vector<double> _levels;
    stelvane::Timer *_timer;
    int _ticks = 0;
    bool _full = false;
    QAbstractButton *_discard, *_send;
};

struct VoiceBubbleLook {
    QColor background;
    QColor ink;
    double radius = 16;
    QColor border = Qt::transparent;
};

class VoiceBubble : public QWidget {
    Q_OBJECT
public:
    VoiceBubble(QPointer<Sms> phone, qint64 part, VoiceBubbleLook look, QWidget *parent = nullptr);

    void setPart(qint64 part);
    qint64 part() const { return _part; }
    bool active() const { return _playing || _position.count() > 0; }
    bool playing() const { return _playing; }
    QString words() const;
    double progress() const;
    // A playback event of the phone link.
    void heard(const VoicePlayback &playback);
    void toggle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void askLength();
    QPointer<Sms> _phone;
    qint64 _part;
    VoiceBubbleLook _look;
    std::chrono::milliseconds _length{0};
    std::chrono::milliseconds _position{0};
    bool _playing = false;
    bool _pressed = false; // held down on the play button
    quint64 _asked = 0; // which ask an answer belongs to
};

} // namespace quorvel::recordings
