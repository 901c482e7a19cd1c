#pragma once

// Speech to text on this desktop with pocketsphinx, where its English model
// is installed.

#include "stelvane_voice/captions_host.h"

#include <QString>

#include <memory>
#include <mutex>

struct ps_decoder_s;

namespace stelvane::voice::scribe {

class PocketRecogniser : public SpeechRecogniser, public std::enable_shared_from_this<PocketRecogniser> {
public:
    // The model folder ("en-us" acoustic model, language model, dictionary);
    // none when it is not installed.
    struct Model {
        QString acoustic, language, dictionary;
    };
    static std::optional<Model> findModel(const QStringList &roots = {});
    // None when the model is missing or does not load.
    static std::shared_ptr<PocketRecogniser> make(const Model &model);
    ~PocketRecogniser() override;

    QCoro::Task<QString> recognise(QByteArray pcm, QString language) override;
    // The same, blocking (a worker's thread).
    QString recogniseNow(const QByteArray &pcm);

private:
    PocketRecogniser() = default;
    std::mutex _lock; // one utterance at a time
    ps_decoder_s *_decoder = nullptr;
};

// The same recogniser over a model found on disk, loaded on a worker at the
// first phrase rather than when the program starts (loading takes about half
// a second).
class LazyPocketRecogniser : public SpeechRecogniser, public std::enable_shared_from_this<LazyPocketRecogniser> {
public:
    explicit LazyPocketRecogniser(PocketRecogniser::Model model) : _model(std::move(model)) {}

    // Fails with a sentence when the model does not load.
    QCoro::Task<QString> recognise(QByteArray pcm, QString language) override;
    bool loaded() const;

private:
    std::shared_ptr<PocketRecogniser> _load();

    const PocketRecogniser::Model _model;
    mutable std::mutex _lock;
    std::shared_ptr<PocketRecogniser> _loaded;
    bool _tried = false;
};

} // namespace stelvane::voice::scribe
