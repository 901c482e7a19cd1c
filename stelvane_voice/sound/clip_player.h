#pragma once

// Plays short WAV clips on a speaker: each play is its own pipeline, so plays
// mix; one clip may loop at a time, and a new loop ends the old one.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTimer;

namespace stelvane::voice {

class ClipPlayer {
public:
    virtual ~ClipPlayer() = default;
    // output: the speaker's device id; "" for the system's default.
    virtual void play(const QByteArray &wav, bool loop, const QString &output) = 0;
    // Ends the looping clip.
    virtual void stop() = 0;
};

class GstClipPlayer : public QObject, public ClipPlayer {
    Q_OBJECT
public:
    // sink: a sink description to play into in place of the speaker (tests);
    // empty: the device of the output, or the system's default.
    explicit GstClipPlayer(QString sink = {}, QObject *parent = nullptr);
    ~GstClipPlayer() override;

    void play(const QByteArray &wav, bool loop, const QString &output) override;
    void stop() override;
    // Clips under way, the loop among them.
    int playing() const { return int(_runs.size()); }
    bool looping() const;

    // The sink for a speaker: pulsesink on that device when there is one,
    // else the system's default.
    static QString sinkFor(const QString &output);

private:
    struct Run;
    void start(const QByteArray &wav, bool loop, const QString &output);
    void poll();

    QString _sink;
    std::vector<std::unique_ptr<Run>> _runs;
    QTimer *_watch;
};

} // namespace stelvane::voice
