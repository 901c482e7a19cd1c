/*
 * Finds pocketsphinx's English model on disk, loads a decoder from it and turns phrases of PCM
 * into text. Both recognise() methods hand a blocking job to runAside, and that job holds a shared
 * pointer to its recogniser, so the decoder outlives a phrase still being worked on. The lazy
 * recogniser also loads the model inside its job, and each class guards its state with its own
 * mutex.
 */
#include "stelvane_voice/scribe/pocket_recogniser.h"

#include "stelvane_base/worker.h"
#include "stelvane_voice/platform_channel.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

namespace stelvane::voice::scribe {

std::optional<PocketRecogniser::Model> PocketRecogniser::findModel(const QStringList &roots)
{
    QStringList where = roots;
    if (where.isEmpty())
        where = {QStringLiteral("/usr/share/pocketsphinx/model/en-us"), QStringLiteral("/usr/local/share/pocketsphinx/model/en-us")};
    for (const QString &root : std::as_const(where)) {
        const QDir d(root);
        Model m{d.filePath(QStringLiteral("en-us")), d.filePath(QStringLiteral("en-us.lm.bin")), d.filePath(QStringLiteral("cmudict-en-us.dict"))};
        // A root with only part of the model is passed over; the first complete one wins.
        if (QFileInfo(m.acoustic).isDir() && QFileInfo::exists(m.language) && QFileInfo::exists(m.dictionary))
            return m;
    }
    return std::nullopt;
}

std::shared_ptr<PocketRecogniser> PocketRecogniser::make(const Model &model)
{
    // Named variables, because the config call below takes raw pointers into these bytes.
    const QByteArray hmm = model.acoustic.toUtf8(), lm = model.language.toUtf8(), dict = model.dictionary.toUtf8();
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict", dict.constData(),
                                   "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t *decoder = ps_init(config);
    // The decoder holds its own reference to the config, so this one is given back whether or not
    // ps_init succeeded.
    cmd_ln_free_r(config);
    if (!decoder)
        return nullptr;
    std::shared_ptr<PocketRecogniser> r(new PocketRecogniser);
    r->_decoder = decoder;
    return r;
}

PocketRecogniser::~PocketRecogniser()
{
    if (_decoder)
        ps_free(_decoder);
}

QString PocketRecogniser::recogniseNow(const QByteArray &pcm)
{
    std::lock_guard guard(_lock);
    // An utterance that cannot start gives empty text, just like one without words.
    if (ps_start_utt(_decoder) < 0)
        return {};
    // Samples are 16 bits, so the byte count is halved. The final TRUE tells the decoder that this
    // is the whole utterance.
    ps_process_raw(_decoder, reinterpret_cast<const int16 *>(pcm.constData()), size_t(pcm.size() / 2), FALSE, TRUE);
    ps_end_utt(_decoder);
    int32 score = 0;
    const char *hyp = ps_get_hyp(_decoder, &score);
    // The text belongs to the decoder, so it is copied while the lock is still held.
    return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
}

QCoro::Task<QString> PocketRecogniser::recognise(QByteArray pcm, QString language)
{
    Q_UNUSED(language); // the one model installed here is English
    std::shared_ptr<PocketRecogniser> self = shared_from_this();
    auto job = [self, pcm] { return self->recogniseNow(pcm); };
    auto running = runAside(std::move(job));
    QString heard = co_await std::move(running);
    co_return heard;
}

std::shared_ptr<PocketRecogniser> LazyPocketRecogniser::_load()
{
    std::lock_guard guard(_lock);
    if (!_tried) {
        // Marked before loading, so a failed load is not tried again and later phrases fail too.
        // Phrases that arrive during the load wait on the lock.
        _tried = true;
        _loaded = PocketRecogniser::make(_model);
    }
    return _loaded;
}

bool LazyPocketRecogniser::loaded() const
{
    // _load() keeps this lock while it loads, so a call made meanwhile blocks until the load is
    // over.
    std::lock_guard guard(_lock);
    return _loaded != nullptr;
}

QCoro::Task<QString> LazyPocketRecogniser::recognise(QByteArray pcm, QString language)
{
    Q_UNUSED(language); // the one model installed here is English
    std::shared_ptr<LazyPocketRecogniser> self = shared_from_this();
    auto job = [self, pcm] {
        const std::shared_ptr<PocketRecogniser> r = self->_load();
        if (!r)
            throw PlatformFailure(QStringLiteral("The speech model on this computer could not be loaded."));
        return r->recogniseNow(pcm);
    };
    auto running = runAside(std::move(job));
    QString heard = co_await std::move(running);
    co_return heard;
}

} // namespace stelvane::voice::scribe
