#pragma once

// This desktop's side of "quorvel/scribe": "available" is true only where a
// recogniser was found; "transcribe" takes one person's track of a recording
// at 16 kHz, cuts it into phrases at pauses and gives each phrase's words
// with its start and end in milliseconds.

#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/platform_channel.h"

#include <memory>

namespace stelvane::voice::scribe {

class ScribeHost : public PlatformChannel {
public:
    static inline const QString channel = QStringLiteral("quorvel/scribe");

    explicit ScribeHost(std::shared_ptr<SpeechRecogniser> recogniser);
    // Installs a host with the pocketsphinx recogniser where its model is
    // found, the model loaded at the first words asked; none otherwise (the
    // channel then has no native side).
    static std::shared_ptr<ScribeHost> installFound();

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;
    const std::shared_ptr<SpeechRecogniser> &recogniser() const { return _recogniser; }

    struct Phrase {
        qint64 startMs, endMs;
        QByteArray pcm; // 16 kHz mono
    };
    // Phrases of 48 kHz mono sound, timed from its start.
    static std::vector<Phrase> phrasesOf(const QByteArray &pcm48k);

private:
    std::shared_ptr<SpeechRecogniser> _recogniser;
};

} // namespace stelvane::voice::scribe
