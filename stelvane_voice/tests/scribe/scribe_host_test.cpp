/*
 * Checks that recorded speech comes out as text with times that fit the sound. One test pads a
 * known sentence with silence, writes it into a two-track recording and sends that through the
 * host's transcribe call; the other gives synthetic PCM straight to the phrase cutter. Both use
 * 16-bit mono at 48 kHz, so a millisecond is 48 samples or 96 bytes.
 */
#include "stelvane_voice/scribe/pocket_recogniser.h"
#include "stelvane_voice/scribe/scribe_host.h"
#include "stelvane_voice/record/recording_file.h"

#include "stelvane_base/testing/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::waitFor;

namespace {

const char *const kSentence = "/usr/share/pocketsphinx/test/data/goforward.raw"; // 16 kHz, "go forward ten meters"

// 16 kHz to 48 kHz by repeating each sample, with silence around it.
QByteArray at48k(const QByteArray &pcm16, int silenceMs)
{
    QByteArray out(silenceMs * 48 * 2, '\0');
    const auto *in = reinterpret_cast<const qint16 *>(pcm16.constData());
    // Writing each sample three times triples the rate and keeps the duration; an odd last byte is
    // dropped by the division.
    for (qsizetype i = 0; i < pcm16.size() / 2; ++i)
        for (int k = 0; k < 3; ++k)
            out.append(reinterpret_cast<const char *>(&in[i]), 2);
    out.append(QByteArray(silenceMs * 48 * 2, '\0'));
    return out;
}

} // namespace

TEST(ScribeHost, WritesOutAPersonsTrackWithinTheSpeech)
{
    const auto model = scribe::PocketRecogniser::findModel();
    ASSERT_TRUE(model) << "pocketsphinx-en-us is needed";
    QFile raw(kSentence);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << "pocketsphinx-testdata is needed";
    const int silenceMs = 1500;
    const QByteArray speech = at48k(raw.readAll(), silenceMs);
    // The size covers both silences, so only the trailing one comes off: with 2 s of speech, 5000
    // - 1500 = 3500 ms.
    const qint64 speechEndMs = speech.size() / 2 / 48 - silenceMs;

    QTemporaryDir dir;
    const QString person = dir.filePath("ana.pcm"), everyone = dir.filePath("everyone.pcm");
    for (const QString &p : {person, everyone}) {
        // The file closes at the end of each pass, so its bytes are flushed before the recording
        // is made from it.
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(speech);
    }
    const QString mp4 = dir.filePath("rec1.mp4");
    // Both tracks hold the same sound, so this test cannot tell which of them was transcribed.
    record::writeRecordingMp4(mp4, {{QString::fromUtf16(record::kEveryone), everyone}, {"Ana", person}}, "Ana");

    scribe::ScribeHost host(scribe::PocketRecogniser::make(*model));
    EXPECT_EQ(waitFor(host.invoke("available", {})).toBool(), true);
    const QVariantList lines = waitFor(host.invoke("transcribe", {{"path", mp4}, {"track", 1}, {"language", "en-US"}}), 60'000).toList();
    ASSERT_FALSE(lines.isEmpty());
    QStringList words;
    for (const QVariant &v : lines) {
        const QVariantMap m = v.toMap();
        const qint64 start = m.value("start").toLongLong(), end = m.value("end").toLongLong();
        EXPECT_GE(start, silenceMs - 300);
        EXPECT_LE(end, speechEndMs + 300);
        EXPECT_LE(start, end);
        words << m.value("text").toString();
    }
    // One word is enough, so a misheard word elsewhere does not fail the test.
    EXPECT_TRUE(words.join(' ').contains("forward")) << words.join(" | ").toStdString();
}

TEST(ScribeHost, PhrasesAreTimedFromTheStart)
{
    // A second of tone after two of silence: one phrase from about 2 s to 3 s.
    QByteArray pcm(2 * 48000 * 2, '\0');
    // The sign flips every 24 samples, which makes a 1 kHz square wave.
    for (int i = 0; i < 48000; ++i) {
        const qint16 s = qint16((i / 24) % 2 ? 6000 : -6000);
        pcm.append(reinterpret_cast<const char *>(&s), 2);
    }
    pcm.append(QByteArray(48000 * 2, '\0'));
    const auto phrases = scribe::ScribeHost::phrasesOf(pcm);
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_NEAR(double(phrases[0].startMs), 2000 - 250, 60); // with the cutter's lead-in
    EXPECT_NEAR(double(phrases[0].endMs), 3000, 60);
}
