// The lossless stream's FLAC frame decoder against libFLAC on the same
// frames: two seconds of 48 kHz stereo music made of tones, encoded by
// libFLAC with fixed predictors in frames of 1,000 (the kind the stream
// carries), each decoder giving interleaved 16-bit samples. Both must give
// the same samples (checked once before timing). The goal: within 2 times
// libFLAC's time.

#include "stelvane_voice/flac.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Makes one encoded stream, then decodes it over and over through both decoders. encode() runs
// libFLAC's encoder with keep() as its write callback, which sorts the output into header and
// separate frames, and music() holds that result for the whole process. ownDecode() takes the
// frames one at a time, while libReader() joins header and frames again so that libFLAC can pull
// them as a byte stream. Each benchmark calls checkBoth() ahead of its loop; a decoder whose
// samples differ from the input ends the process there.
constexpr int kBlock = 1000, kFrames = 96000;

struct Encoded {
    QByteArray head;             // "fLaC" and the metadata
    // One entry for each audio write: 96,000 sample pairs in blocks of 1,000 make 96 frames.
    std::vector<QByteArray> frames;
    std::vector<int16_t> samples; // what went in, interleaved
};

FLAC__StreamEncoderWriteStatus keep(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                    uint32_t samples, uint32_t, void *into)
{
    auto *e = static_cast<Encoded *>(into);
    const QByteArray part(reinterpret_cast<const char *>(buffer), qsizetype(bytes));
    // libFLAC passes a sample count of 0 for the stream marker and metadata, and the block's own
    // count for an audio frame.
    if (samples == 0)
        e->head += part;
    else
        e->frames.push_back(part);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

Encoded encode()
{
    Encoded e;
    std::vector<FLAC__int32> in(size_t(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
        const double t = i / 48000.0;
        // The amplitudes add up to at most 0.6 here and 0.5 on the right, so no sample passes
        // about 19,660 and the cast to int16_t below loses nothing.
        const double l = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t);
        const double r = 0.4 * std::sin(2 * M_PI * 660 * t + 0.3) + 0.1 * std::sin(2 * M_PI * 90 * t);
        in[size_t(i) * 2] = FLAC__int32(std::lround(l * 32767));
        in[size_t(i) * 2 + 1] = FLAC__int32(std::lround(r * 32767));
    }
    for (FLAC__int32 v : in)
        e.samples.push_back(int16_t(v));
    FLAC__StreamEncoder *enc = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(enc, 2);
    FLAC__stream_encoder_set_bits_per_sample(enc, 16);
    FLAC__stream_encoder_set_sample_rate(enc, 48000);
    FLAC__stream_encoder_set_compression_level(enc, 1);
    // Has to follow the compression level, which sets the LPC order among other options. An order
    // of 0 keeps the encoder off LPC.
    FLAC__stream_encoder_set_max_lpc_order(enc, 0);
    FLAC__stream_encoder_set_blocksize(enc, kBlock);
    if (FLAC__stream_encoder_init_stream(enc, keep, nullptr, nullptr, nullptr, &e) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        std::fprintf(stderr, "libFLAC's encoder did not start\n");
        std::exit(1);
    }
    // The count is per channel: 96,000, though the buffer holds 192,000 values.
    FLAC__stream_encoder_process_interleaved(enc, in.data(), kFrames);
    // The encoder may still hold the last block; finishing hands it to keep(), so the frames are
    // complete only after this call.
    FLAC__stream_encoder_finish(enc);
    FLAC__stream_encoder_delete(enc);
    return e;
}

const Encoded &music()
{
    static const Encoded e = encode();
    return e;
}

// libFLAC reading the stream from memory, samples interleaved into one buffer.
struct LibReader {
    QByteArray stream;
    qsizetype at = 0;
    std::vector<int16_t> out;

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *self)
    {
        auto *r = static_cast<LibReader *>(self);
        // On entry *bytes is the room in libFLAC's buffer, on return the amount filled. The
        // position never passes the end, so the difference cannot go negative.
        const size_t n = std::min(*bytes, size_t(r->stream.size() - r->at));
        std::memcpy(buffer, r->stream.constData() + r->at, n);
        r->at += qsizetype(n);
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                const FLAC__int32 *const channels[], void *self)
    {
        auto *r = static_cast<LibReader *>(self);
        const uint32_t n = frame->header.blocksize;
        for (uint32_t i = 0; i < n; ++i) {
            r->out.push_back(int16_t(channels[0][i]));
            r->out.push_back(int16_t(channels[1][i]));
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // libFLAC refuses to start without an error callback. Nothing is recorded here; lost samples
    // show up in the comparison in checkBoth().
    static void error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

    std::vector<int16_t> decode()
    {
        // Starting from the front with an empty buffer lets one reader be decoded any number of
        // times.
        at = 0;
        out.clear();
        out.reserve(size_t(kFrames) * 2);
        FLAC__StreamDecoder *dec = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(dec, false);
        FLAC__stream_decoder_init_stream(dec, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, this);
        FLAC__stream_decoder_process_until_end_of_stream(dec);
        FLAC__stream_decoder_finish(dec);
        FLAC__stream_decoder_delete(dec);
        return out;
    }
};

std::vector<int16_t> ownDecode()
{
    std::vector<int16_t> out;
    out.reserve(size_t(kFrames) * 2);
    for (const QByteArray &f : music().frames) {
        const auto samples = stelvane::voice::Flac::read(f, kBlock);
        // An unreadable frame gives an empty result, which cannot equal the input, so checkBoth()
        // reports it as wrong.
        if (!samples)
            return {};
        out.insert(out.end(), samples->begin(), samples->end());
    }
    return out;
}

LibReader libReader()
{
    LibReader r;
    r.stream = music().head;
    for (const QByteArray &f : music().frames)
        r.stream += f;
    return r;
}

void checkBoth()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; the flag keeps the comparison to the first call.
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    LibReader r = libReader();
    const auto lib = r.decode(), own = ownDecode();
    // Each is held against the input and not against the other, so two decoders wrong in the same
    // way are still caught.
    if (lib != music().samples || own != music().samples) {
        std::fprintf(stderr, "decoders disagree: libFLAC %s, own %s (%zu frames)\n",
                     lib == music().samples ? "right" : "wrong", own == music().samples ? "right" : "wrong",
                     music().frames.size());
        std::exit(1);
    }
}

void BM_OwnFlacFrames(benchmark::State &state)
{
    checkBoth();
    for (auto _ : state) {
        auto out = ownDecode();
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one sample pair, so the rate divided by 48,000 tells how many times faster than
    // playback it runs.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OwnFlacFrames)->Unit(benchmark::kMicrosecond);

void BM_LibFlacFrames(benchmark::State &state)
{
    checkBoth();
    // Built outside the loop, so joining the frames is not timed.
    LibReader r = libReader();
    for (auto _ : state) {
        auto out = r.decode();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LibFlacFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
