#pragma once

// The lossless music stream's parts: the chunk of the "music" data
// channel, why a listener gets no lossless music and its words, one
// listener's paced way on the DJ, the DJ's desk that decides who gets a
// way, and where this device would play music.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

enum class LosslessWhy { off, old, device, speakers, unknown, callHeadset, relay, slow, full, sink, version };

// The reason's word in "ll" messages, the reason of a word, and its sentence.
QString losslessWord(LosslessWhy why);
std::optional<LosslessWhy> losslessSaid(const QString &word);
QString losslessWords(LosslessWhy why);

struct MusicChunk {
    qint64 position = 0; // 48-bit frame counter at the first frame
    int frames = 0;
    bool flac = false;
    QByteArray payload;

    bool operator==(const MusicChunk &) const = default;
    // None for a message that is no chunk.
    static std::optional<MusicChunk> read(const QByteArray &message);
    QByteArray write() const;

    static constexpr int headerBytes = 12;
    static constexpr int fewestFrames = 16, mostFrames = 4096;
    static constexpr int mostBytes = 16460;
};

// One listener's lossless way on the DJ: chunks wait here, at most five,
// and go out while the channel's buffer holds under 48 KiB.
class LosslessWay {
public:
    std::function<void(const QByteArray &bytes)> send;
    std::function<QCoro::Task<qint64>()> buffered;

    bool open = false;
    bool direct = false;
    qint64 sent = 0, bytes = 0, dropped = 0;
    std::deque<QByteArray> queue;
    qint64 inBuffer = 0;
    bool asking = false;

    void push(const QByteArray &chunk);
    void drain();
    QCoro::Task<void> ask();

    static constexpr int mostWaiting = 5;
    static constexpr qint64 mostInBuffer = 49152;

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Whether a connection's statistics show it going through the relay; none
// when they don't tell.
std::optional<bool> musicRelayed(const std::vector<QVariantMap> &reports);

// What one listener's way looked like to the DJ's desk.
struct LosslessSeen {
    qint64 bytes = 0, dropped = 0;
    bool open = false;
    std::optional<bool> relay;
};

struct LosslessBegin {
    QString who;
    bool operator==(const LosslessBegin &) const = default;
};
struct LosslessEnd {
    QString who;
    LosslessWhy why;
    bool operator==(const LosslessEnd &) const = default;
};
struct LosslessTell {
    QString who;
    std::optional<LosslessWhy> why;
    bool operator==(const LosslessTell &) const = default;
};
using LosslessDo = std::variant<LosslessBegin, LosslessEnd, LosslessTell>;

// The DJ's desk: who of the listeners that want lossless, direct and not
// resting, gets a way, within the slots it has.
class LosslessDesk {
public:
    explicit LosslessDesk(std::function<qint64()> clock) : _clock(std::move(clock)) {}

    void offered(const QString &id, bool capable);
    void asked(const QString &id, bool wants);
    void said(const QString &id, bool slow, bool wants);
    void remove(const QString &id) { _desks.erase(id); }
    std::vector<LosslessDo> look(const std::map<QString, LosslessSeen> &state);
    int having() const;
    void clear();
    bool empty() const { return _desks.empty(); }
    bool has(const QString &id) const { return _desks.count(id) > 0; }
    int slotCount() const { return _slots; }
    double bits = 0;

    static constexpr int mostSlots = 6;
    static constexpr qint64 dropWindowMs = 10000;
    static constexpr int crowdedDrops = 10;
    static constexpr qint64 growMs = 300000;
    static constexpr qint64 relayToldMs = 10000;
    static constexpr qint64 restResetMs = 600000;

    struct Desked {
        bool wants = false, capable = false, active = false, open = false, full = false, relayTold = false;
        qint64 bytes = 0, dropped = 0;
        int rests = 0;
        std::vector<std::pair<qint64, qint64>> drops;
        std::optional<qint64> since, restUntil, relayedSince;
    };
    const Desked *entry(const QString &id) const;

private:
    void _rest(Desked &d);
    // Takes the ways' counters; the crowded listeners.
    std::vector<QString> _see(const std::map<QString, LosslessSeen> &state, qint64 now, qint64 &byteSum);
    // Ends the newest past the slots and begins those waiting within them.
    void _fit(qint64 now, std::vector<LosslessDo> &decisions);
    std::function<qint64()> _clock;
    std::map<QString, Desked> _desks;
    int _slots = mostSlots;
    std::optional<qint64> _grownAt, _lookedAt;
};

// Where music would play on this device.
enum class MusicTo { none, headphones, callHeadset, speakers, unknown };
struct MusicWay {
    MusicTo to = MusicTo::none;
    QString id;
    int rate = 0;
    bool operator==(const MusicWay &) const = default;
    // From the sink's answer {"to", "rate", "id"}.
    static MusicWay of(const QVariantMap &answer);
};

// Why lossless can't play on that way, given the setting and whether the
// user said this output is headphones.
std::optional<LosslessWhy> losslessBar(const MusicWay &way, bool losslessOn, bool saidHeadphones);

// A level as the call shows it: nothing below 0.01, else half, at most 1.
double musicLevelShown(double level);

} // namespace quorvel
