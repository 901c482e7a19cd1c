#pragma once

#include "stelvane_voice/gst/level_sources.h"
#include "stelvane_voice/rtc/levels.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace stelvane::voice {

struct VoiceSettings;

// The native voice-effects side over the method channel "quorvel/voicefx":
// noise suppression, on-device effects, the live conversion path (the
// microphone tapped out, converted speech fed back), level meters and a
// side stream per connection. Every call is written so that the
// application runs unchanged without a native side, which reads as
// switched off, nothing taken, no level and no meters. The desktop's side
// (gst::VoiceFxNative) offers only the effects and the live path: the call
// media's own pipeline does the echo cancelling and its levels come from its
// own level elements.
class VoiceFx {
public:
    static inline const QString channel = QStringLiteral("quorvel/voicefx");

    // What the native side offers: its noise modes and the capability words
    // "live", "effects", "level", "levels", "aside". Asked once ("modes")
    // and remembered; empty without a native side.
    static QCoro::Task<QStringList> modes();
    static bool offers(const QString &capability); // from the remembered answer
    static void forget();                          // asks again next time (tests)

    // "configure" with mode "rnnoise", "deepfilter" or "off" and the gain.
    static QCoro::Task<void> configure(QString mode, double gain);
    // The noise mode in force and the microphone gain from the preferences.
    static QCoro::Task<void> apply(VoiceSettings settings);

    static QCoro::Task<bool> live(bool on);
    static QCoro::Task<bool> effect(QString name);
    static QCoro::Task<int> feed(QByteArray pcm, int rate);
    static QCoro::Task<QByteArray> take(int most = 32000);
    static QCoro::Task<bool> closeAside(QString id);
    static QCoro::Task<bool> hear(QString key, QString track);
    static QCoro::Task<void> unhear(QString key);
    static QCoro::Task<double> level();
    static QCoro::Task<std::optional<LevelMap>> levels();
};

// The level reading's view of the native side.
class VoiceFxLevels : public NativeVoiceLevels {
public:
    bool offersLevels() const override { return VoiceFx::offers(QStringLiteral("levels")); }
    QCoro::Task<std::optional<LevelMap>> levels() override;
    QCoro::Task<double> ownLevel() override;
    QCoro::Task<bool> hear(QString person, QString trackId) override;
    QCoro::Task<void> unhear(QString person) override;
};

} // namespace stelvane::voice
