/*
 * Answers a channel's questions about speech: whether a recogniser is there, and what was said on
 * one sound track of a recording. For a transcript, one job extracts the track to PCM, a second
 * cuts it into timed phrases with phrasesOf(), and the recogniser then hears the phrases one after
 * another. Extraction and cutting go through runAside, and each result is awaited before the next
 * step begins.
 */
#include "stelvane_voice/scribe/scribe_host.h"

#include "stelvane_voice/phrase_cutter.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/scribe/pocket_recogniser.h"

#include "stelvane_base/worker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

#include <cstring>

namespace stelvane::voice::scribe {

ScribeHost::ScribeHost(std::shared_ptr<SpeechRecogniser> recogniser) : _recogniser(std::move(recogniser)) {}

std::shared_ptr<ScribeHost> ScribeHost::installFound()
{
    // Without a model nothing is installed, and the caller gets null.
    const auto model = PocketRecogniser::findModel();
    if (!model)
        return nullptr;
    // The model loads when the first words are asked, off the way to the first frame.
    auto recogniser = std::make_shared<LazyPocketRecogniser>(*model);
    auto host = std::make_shared<ScribeHost>(recogniser);
    PlatformChannels::install(channel, host);
    return host;
}

std::vector<ScribeHost::Phrase> ScribeHost::phrasesOf(const QByteArray &pcm48k)
{
    // Down to 16 kHz: the mean of every three samples.
    const qsizetype n = pcm48k.size() / 2 / 3;
    // Three samples become one, so 48,000 samples in give 16,000 out, and a rest of one or two
    // samples is dropped.
    QByteArray pcm16(n * 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const qint16 *>(pcm48k.constData());
    auto *out = reinterpret_cast<qint16 *>(pcm16.data());
    // Summed as int, since three 16-bit samples can overflow 16 bits; their mean fits again.
    for (qsizetype i = 0; i < n; ++i)
        out[i] = qint16((int(in[3 * i]) + in[3 * i + 1] + in[3 * i + 2]) / 3);

    // Fed a frame at a time, so that each phrase's end is known: it ends
    // where the cutter closed it, less the pause that closed it.
    constexpr qsizetype frame = 320 * 2; // 20 ms
    constexpr qint64 closingPauseMs = 550;
    PhraseCutter cutter;
    std::vector<Phrase> phrases;
    for (qsizetype at = 0; at < pcm16.size(); at += frame) {
        const QList<QByteArray> done = cutter.add(pcm16.mid(at, frame));
        // There are 16 samples to a millisecond, so the first frame of 640 bytes ends at 640 / 2 /
        // 16 = 20 ms. The min keeps a short last frame from counting past the end of the track.
        const qint64 nowMs = (std::min(at + frame, pcm16.size()) / 2) / 16;
        for (const QByteArray &p : done) {
            const qint64 lengthMs = (p.size() / 2) / 16;
            const qint64 startMs = std::max<qint64>(0, nowMs - lengthMs);
            // A phrase of 2550 ms closed at 5000 starts at 2450 and ends at 2450 + 2000 = 4450.
            // One shorter than the pause ends where it starts, never before.
            const qint64 endMs = std::max(startMs, std::min(nowMs, startMs + std::max<qint64>(0, lengthMs - closingPauseMs)));
            phrases.push_back({startMs, endMs, p});
        }
    }
    // A phrase still open at the end of the track.
    const QList<QByteArray> tail = cutter.add(QByteArray(16000 * 2, '\0'));
    // The second of silence fed in above makes the cutter close an open phrase. It is no part of
    // the track, so times are held to the track's own length.
    const qint64 endAll = (pcm16.size() / 2) / 16;
    for (const QByteArray &p : tail) {
        const qint64 lengthMs = std::min<qint64>((p.size() / 2) / 16, endAll);
        phrases.push_back({std::max<qint64>(0, endAll - lengthMs), endAll, p});
    }
    return phrases;
}

QCoro::Task<QVariant> ScribeHost::invoke(QString method, QVariantMap arguments)
{
    if (method == QLatin1String("available"))
        co_return QVariant(_recogniser != nullptr);
    if (method != QLatin1String("transcribe"))
        throw MissingPlugin(QStringLiteral("No such method: %1").arg(method));
    const QString path = arguments.value(QStringLiteral("path")).toString();
    const int track = arguments.value(QStringLiteral("track")).toInt();
    const QString language = arguments.value(QStringLiteral("language")).toString();
    auto extract = [path, track]() -> QByteArray {
        // The folder and the raw file in it are deleted when this job ends, so the sound is
        // returned as bytes.
        QTemporaryDir dir;
        if (!dir.isValid())
            throw PlatformFailure(QStringLiteral("No room for the sound of the track."));
        const QString raw = dir.filePath(QStringLiteral("track.pcm"));
        record::extractSoundTrack(path, track, raw);
        QFile f(raw);
        if (!f.open(QIODevice::ReadOnly))
            throw PlatformFailure(f.errorString());
        return f.readAll();
    };
    auto extracting = runAside(std::move(extract));
    const QByteArray pcm = co_await std::move(extracting);
    auto cut = [pcm] { return phrasesOf(pcm); };
    auto cutting = runAside(std::move(cut));
    const std::vector<Phrase> phrases = co_await std::move(cutting);
    QVariantList lines;
    std::shared_ptr<SpeechRecogniser> recogniser = _recogniser;
    for (const Phrase &p : phrases) {
        auto hearing = recogniser->recognise(p.pcm, language);
        const QString words = co_await std::move(hearing);
        // Phrases in which no words were heard leave no line.
        if (words.isEmpty())
            continue;
        lines << QVariantMap{{QStringLiteral("start"), p.startMs}, {QStringLiteral("end"), p.endMs}, {QStringLiteral("text"), words}};
    }
    co_return QVariant(lines);
}

} // namespace stelvane::voice::scribe
