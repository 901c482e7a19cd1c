/*
 * Checks which banner lines a call's recording state produces, and in what order. Each row of the
 * table pairs a set of facts with its expected lines; bannerTexts flattens the result of
 * bannerLines into strings, so wording, keys and buttons are compared together. No widget or call
 * is involved.
 */
#include "quorvel_screens/recordings/recording_banner.h"

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

// Turns a line into "key | text | buttons", with a star before a solid button, as in "Mixer,
// *Stop". A line without buttons leaves out the last part, separator included.
QStringList bannerTexts(const BannerFacts &f)
{
    QStringList out;
    for (const BannerLine &l : bannerLines(f)) {
        QStringList buttons;
        for (const BannerButton &b : l.buttons)
            buttons << (b.solid ? "*" : "") + b.label;
        out << l.key + " | " + l.text + (buttons.isEmpty() ? QString() : " | " + buttons.join(", "));
    }
    return out;
}

BannerFacts::Other otherTake(QString name, bool in, bool out, bool videoIn, bool takesVideo)
{
    // The id is built before the name is moved from, because braced initializers are evaluated
    // from left to right; keep the fields in this order.
    return BannerFacts::Other{"r-" + name, std::move(name), in, out, videoIn, takesVideo};
}

TEST(RecordingBannerLines, Table)
{
    // Facts left out of a row keep their defaults, which is why the last row's own recording shows
    // no time. 3723 seconds are 1 × 3600 + 2 × 60 + 3, hence 1:02:03. "Me" is left out of the
    // listed names, and on its own gives "only your voice so far". Someone neither in nor out is
    // asked; after that the single button offers the opposite choice. A name holding markup must
    // pass through unchanged.
    const struct {
        const char *what;
        BannerFacts facts;
        QStringList lines;
    } cases[] = {
        {"alone, five seconds in", {.inCall = true, .ownRecording = true, .takeSeconds = 5, .recordedNames = {"Me"}},
         {"recording-mine | Recording · 0:05 · only your voice so far | Mixer, *Stop"}},
        {"video past an hour", {.inCall = true, .ownRecording = true, .takeVideo = true, .takeSeconds = 3723, .recordedNames = {"Me", "Ana", "Ben"}},
         {"recording-mine | Recording with video · 1:02:03 · Ana, Ben | Mixer, *Stop"}},
        {"saving", {.inCall = true, .saving = true}, {"recording-saving | Saving the recording…"}},
        {"no call, even while saving", {.inCall = false, .saving = true}, {}},
        {"asked, with video", {.inCall = true, .others = {otherTake("Ana", false, false, false, true)}},
         {"recording-ask | Ana is recording this call. Include your voice and video? | Leave me out, *Include me"}},
        {"in with video", {.inCall = true, .others = {otherTake("Ana", true, false, true, true)}},
         {"recording-other | Ana is recording · your voice and video are in it | Leave me out"}},
        {"out of a video take", {.inCall = true, .others = {otherTake("Ana", false, true, false, true)}},
         {"recording-other | Ana is recording · your voice and video aren't in it | Include me"}},
        {"in without video", {.inCall = true, .others = {otherTake("Ana", true, false, false, false)}},
         {"recording-other | Ana is recording · your voice is in it | Leave me out"}},
        {"out, voice only", {.inCall = true, .others = {otherTake("<b>Ben</b>", false, true, false, false)}},
         {"recording-other | <b>Ben</b> is recording · your voice isn't in it | Include me"}},
        {"mine first, then two others",
         {.inCall = true, .ownRecording = true, .recordedNames = {"Me"}, .others = {otherTake("Ana", false, false, false, false), otherTake("Ben", true, false, false, false)}},
         {"recording-mine | Recording · only your voice so far | Mixer, *Stop",
          "recording-ask | Ana is recording this call. Include your voice? | Leave me out, *Include me",
          "recording-other | Ben is recording · your voice is in it | Leave me out"}},
    };
    // Joining the lines makes one failure show the whole banner; a row with no lines compares as
    // empty text.
    for (const auto &c : cases)
        EXPECT_EQ(bannerTexts(c.facts).join("\n").toStdString(), c.lines.join("\n").toStdString()) << c.what;
}

} // namespace
} // namespace quorvel::recordings
