/*
 * Runs the recordings list, its action sheet and the words page against real files in a temporary
 * folder, with a scripted channel in place of the native scribe. The label tests need no window
 * and check the text and the offered acts directly. The fixture's tests first seed files and an
 * index, then open a screen, press rows by label and read back widgets, files, toasts or the
 * clipboard. The recorder, the scribe and the services are shared by the screens of one test, so a
 * change made through one screen can be checked on another.
 */
#include "quorvel_screens/recordings/recordings_screen.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/sheet_world.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/record/recording_index.h"
#include "stelvane_voice/scribe/transcript.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

using stelvane::voice::record::writeRecordingIndex;
using stelvane::voice::scribe::SaidLine;
using stelvane::voice::scribe::TranscriptPaths;

// Keeps the order of the choices, so comparing the result checks the order of the sheet as well as
// its content.
QStringList choiceLabels(const QList<kit::Choice> &choices)
{
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// The marker is 65.9 s so that cutting down (1:05) can be told from rounding (1:06). The path
// stays empty until seed() fills it in.
Recording lounge(const QString &id = "rec1")
{
    Recording r;
    r.id = id;
    r.space = "Lounge";
    r.at = "2025-03-05T15:07:00+01:00";
    r.seconds = 65;
    r.people = {"Ana"};
    r.markers = {65.9};
    return r;
}

TEST(RecordingLabels, DatesOnATwelveHourClock)
{
    // Hours 0 and 12 both show as 12: 00:05 is 12:05 am and 12:30 is 12:30 pm.
    const std::pair<QDateTime, const char *> cases[] = {
        {QDateTime(QDate(2025, 3, 5), QTime(15, 7)), "5 Mar, 3:07 pm"},
        {QDateTime(QDate(2025, 3, 5), QTime(0, 5)), "5 Mar, 12:05 am"},
        {QDateTime(QDate(2025, 3, 5), QTime(12, 30)), "5 Mar, 12:30 pm"},
        {QDateTime(QDate(2025, 1, 31), QTime(11, 59)), "31 Jan, 11:59 am"},
        {QDateTime(QDate(2025, 12, 1), QTime(23, 0)), "1 Dec, 11:00 pm"},
    };
    for (const auto &[at, text] : cases)
        EXPECT_EQ(recordingDate(at).toStdString(), text);
    // The time of the place it was made in, whatever the zone here.
    EXPECT_EQ(recordingDate(recordingTime(lounge())), "5 Mar, 3:07 pm");
}

TEST(RecordingLabels, TitlesAndSubtitles)
{
    Recording r = lounge();
    EXPECT_EQ(recordingTitle(r), "Lounge · 5 Mar, 3:07 pm");
    EXPECT_EQ(recordingSubtitle(r, std::nullopt, true), "1:05 · Ana · marked at 1:05 · words");
    r.space.clear();
    // A filled "from" adds "mixed again", and an empty space name falls back to "A call".
    r.from = "rec0";
    r.video = true;
    EXPECT_EQ(recordingTitle(r), "A call · 5 Mar, 3:07 pm · mixed again · with video");
    r.people = {"Ana", "Ben"};
    r.markers = {65.9, 130.2};
    r.seconds = 3723;
    // No job and a job at 0.0 differ: the first shows no progress, the second shows 0%. While a
    // job runs, its share takes the place of "words", even when words exist. 3723 s is 1:02:03,
    // and 0.666 is rounded to 67%.
    const std::tuple<std::optional<double>, bool, const char *> cases[] = {
        {std::nullopt, false, "1:02:03 · Ana, Ben · marked at 1:05, 2:10"},
        {0.0, true, "1:02:03 · Ana, Ben · marked at 1:05, 2:10 · writing out the words, 0%"},
        {0.666, false, "1:02:03 · Ana, Ben · marked at 1:05, 2:10 · writing out the words, 67%"},
    };
    for (const auto &[job, words, text] : cases)
        EXPECT_EQ(recordingSubtitle(r, job, words).toStdString(), text);
    // Empty lists drop out together with their separators, leaving the length alone.
    r.people.clear();
    r.markers.clear();
    EXPECT_EQ(recordingSubtitle(r, std::nullopt, false), "1:02:03");
}

TEST(RecordingLabels, WhatTheSheetOffers)
{
    using A = RecordingAct;
    Recording audio = lounge();
    Recording video = lounge();
    video.video = true;
    Recording nobody = lounge();
    nobody.people.clear();
    // The mixer needs both the fact and at least one person, so "nobody" doesn't get it. A video
    // puts playing before the mixer, a sound recording after it. "Write out" goes away while the
    // writing is under way.
    const std::tuple<Recording, RecordingActFacts, QList<A>> cases[] = {
        {audio, {.mixer = true}, {A::mixer, A::play, A::saveCopy, A::remove}},
        {video, {.mixer = true}, {A::playVideo, A::mixer, A::saveCopy, A::remove}},
        {nobody, {.mixer = true}, {A::play, A::saveCopy, A::remove}},
        {audio, {.scribeOn = true}, {A::play, A::writeOut, A::saveCopy, A::remove}},
        {audio, {.scribeOn = true, .writing = true}, {A::play, A::saveCopy, A::remove}},
        {audio, {.words = true, .send = true}, {A::play, A::readWords, A::send, A::saveCopy, A::remove}},
    };
    for (const auto &[r, facts, acts] : cases)
        EXPECT_EQ(recordingActs(r, facts), acts);
}

// The native scribe, answering one line per track after a while.
class LibraryScribe : public stelvane::voice::PlatformChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariantMap) override
    {
        if (method == "available")
            co_return QVariant(true);
        // The wait leaves time for a row to show its 0% before the words arrive. The times in the
        // answer are milliseconds, so the line starts at 1:05.
        co_await stelvane::sleepFor(30);
        co_return QVariantList{QVariantMap{{"start", 65'000}, {"end", 66'000}, {"text", "Hello"}}};
    }
};

// The services hold plain pointers to the recorder and the scribe. The world is declared after all
// three, so it is destroyed before them.
struct LibraryCase : ::testing::Test {
    QTemporaryDir dir;
    CallRecorder recorder;
    CallScribe scribe;
    RecordingServices services;
    SheetWorld w;
    std::vector<Recording> seeded;

    void SetUp() override
    {
        recorder.setFolder(dir.path());
        // Links deleting a recording to deleting its words: the recorder calls this hook, and the
        // scribe forgets the recording. The delete test relies on it when it looks for the
        // transcript files.
        recorder.forgetting = [this](const Recording &r) { scribe.forget(r); };
        services.recorder = &recorder;
        services.scribe = &scribe;
        // The channel is registered by name for the whole process, so TearDown has to take it out
        // again before another test runs.
        stelvane::voice::PlatformChannels::install("quorvel/scribe", std::make_shared<LibraryScribe>());
    }
    void TearDown() override { stelvane::voice::PlatformChannels::uninstall("quorvel/scribe"); }
    // Writes a small file for the recording and rewrites the index with everything seeded so far.
    // Use the returned copy, as it carries the path, and seed before opening the screen that
    // should list it. The content names the id, so a copy can be traced to its source.
    Recording seed(Recording r)
    {
        r.path = dir.filePath(r.id + ".mp4");
        QFile f(r.path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes of " + r.id.toUtf8());
        f.close();
        seeded.push_back(r);
        EXPECT_TRUE(writeRecordingIndex(dir.filePath("recordings.json"), seeded));
        return r;
    }
    RecordingsScreen *open()
    {
        auto *screen = new RecordingsScreen(services);
        kit::common::pushOn(w.nav, w.first, screen);
        w.settle();
        return screen;
    }
    static QString textOf(QWidget *page, const QString &name)
    {
        auto *l = page->findChild<QLabel *>(name);
        return l ? l->text() : QString("<none>");
    }
    // Frames and turns until the condition holds, within a bound.
    bool until(const std::function<bool()> &holds)
    {
        QElapsedTimer waited;
        waited.start();
        // Each turn runs the event loop for 10 ms and then the frames, since either may bring the
        // change. The limit is five seconds.
        while (!holds() && waited.elapsed() < 5000) {
            QTest::qWait(10);
            stelvane::view::pumpFrames();
        }
        // Asked once more, so a condition met in the very last turn still counts.
        return holds();
    }
    // Null when something other than a choice sheet is on top.
    kit::ChoiceSheet *sheet() const { return qobject_cast<kit::ChoiceSheet *>(w.top()); }
    // Presses a sheet's row by its label, as the pointer does.
    void press(const QString &label)
    {
        kit::ChoiceSheet *s = sheet();
        ASSERT_TRUE(s);
        for (brisomar::BrisomarPressable *row : s->rows())
            if (row->semanticLabel() == label) {
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, 8));
                w.settle();
                // Leaves at once, because the press may have closed the sheet whose rows are being
                // walked.
                return;
            }
        FAIL() << "no row " << label.toStdString();
    }
};

TEST_F(LibraryCase, EmptyLibrarySaysSoAndNothingElse)
{
    RecordingsScreen *screen = open();
    EXPECT_EQ(textOf(screen, "recordings-empty-title"), "No recordings yet");
    EXPECT_TRUE(textOf(screen, "recordings-empty-text").startsWith("Record a call from its menu."));
    EXPECT_FALSE(screen->findChild<kit::SettingRow *>());
}

TEST_F(LibraryCase, ATakeCutOffByTheAppsEndSaysItWaitsUntilItIsSaved)
{
    // What a take leaves when the app is killed: its notes and its parts.
    const QString id = "rec00000000000000a1";
    // The folder's name is the recording's id, the same one the notes carry. No index is written,
    // so the take can be found by its folder alone.
    ASSERT_TRUE(QDir(dir.path()).mkpath("takes/" + id));
    QFile part(dir.filePath("takes/" + id + "/me.pcm"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(QByteArray(48000 * 2, '\x10'));
    part.close();
    QFile notes(dir.filePath("takes/" + id + "/take.json"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // The voice's file entry has to match the part written above.
    notes.write(R"({"id":"rec00000000000000a1","at":"2026-03-05T15:07:00+01:00","space":"Lounge","by":"","seed":"",)"
                R"("video":false,"markers":[],"voices":[{"key":"me","name":"You","file":"me.pcm"}]})");
    notes.close();

    // Looked at before it is pushed and before the event loop runs, while the take is still
    // unsaved. Settling first could miss the waiting row.
    auto *screen = new RecordingsScreen(services);
    auto *waiting = screen->findChild<kit::SettingRow *>("recordings-waiting");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->row().title, "A recording is being saved");
    EXPECT_EQ(waiting->row().subtitle, "It was cut off when the app closed. It can't be played until it's saved.");
    // An unsaved take is enough to keep the "No recordings yet" text away.
    EXPECT_FALSE(screen->findChild<QLabel *>("recordings-empty-title"));
    kit::common::pushOn(w.nav, w.first, screen);
    // Once saved, the notice goes and the recording is listed.
    EXPECT_TRUE(until([&] {
        return screen->findChild<kit::SettingRow *>("recording-" + id) && !screen->findChild<kit::SettingRow *>("recordings-waiting");
    }));
    EXPECT_TRUE(QFile::exists(dir.filePath(id + ".mp4")));
}

TEST_F(LibraryCase, RowsFollowTheRecorderAndTheScribe)
{
    const Recording r = seed(lounge());
    RecordingsScreen *screen = open();
    auto *row = screen->findChild<kit::SettingRow *>("recording-rec1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().title, "Lounge · 5 Mar, 3:07 pm");
    EXPECT_EQ(row->row().subtitle, "1:05 · Ana · marked at 1:05");

    // Writing out from the sheet: the share on the row, then the words' page.
    services.scribeOn = [](const Recording &) { return true; };
    // Built after scribeOn was set, so this page offers the writing; the first page stays
    // underneath and is checked at the end.
    RecordingsScreen *again = new RecordingsScreen(services);
    kit::common::pushOn(w.nav, w.first, again);
    w.settle();
    QTest::mouseClick(again->findChild<kit::SettingRow *>("recording-rec1")->pressable(), Qt::LeftButton, {}, QPoint(8, 8));
    w.settle();
    EXPECT_EQ(choiceLabels(again->choicesFor(r)), (QStringList{"Play", "Write out the words", "Save a copy", "Delete"}));
    QStringList seen;
    QObject::connect(&scribe, &CallScribe::changed, again, [&] {
        // Read one turn later, after the other slots of this signal have run. The row is looked up
        // by name each time, as an update may have replaced the widget.
        QTimer::singleShot(0, again, [&] {
            if (auto *now = again->findChild<kit::SettingRow *>("recording-rec1"))
                seen << now->row().subtitle;
        });
    });
    press("Write out the words");
    // The words' page comes up by itself when the writing is done; nothing here opens it.
    EXPECT_TRUE(until([&] { return qobject_cast<TranscriptScreen *>(w.top()) != nullptr; }));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.contains("1:05 · Ana · marked at 1:05 · writing out the words, 0%")) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.last(), "1:05 · Ana · marked at 1:05 · words");
    // The page under follows too.
    EXPECT_EQ(screen->findChild<kit::SettingRow *>("recording-rec1")->row().subtitle, "1:05 · Ana · marked at 1:05 · words");
}

TEST_F(LibraryCase, SheetOrderCopiesAndDeletesOnlyWhenConfirmed)
{
    Recording video = lounge("rec2");
    video.video = true;
    // Without people this one gets no mixer row, although openMixer is set below.
    video.people.clear();
    seed(video);
    const Recording r = seed(lounge());
    stelvane::voice::scribe::Transcript t;
    t.lines = {SaidLine{"Ana", std::chrono::milliseconds(65'000), std::chrono::milliseconds(66'000), "Hello"}};
    // The words are found from the recording's path, so writing them there before the screen opens
    // is what brings "Read the words".
    stelvane::voice::scribe::writeTranscript(TranscriptPaths::of(r.path), t);
    // An empty function will do: that it is set is what offers the mixer.
    services.openMixer = [](QWidget *, const Recording &) {};
    RecordingsScreen *screen = open();
    EXPECT_EQ(choiceLabels(screen->choicesFor(r)), (QStringList{"Open in the mixer", "Play", "Read the words", "Save a copy", "Delete"}));
    EXPECT_EQ(choiceLabels(screen->choicesFor(video)), (QStringList{"Play", "Save a copy", "Delete"}));

    // Two copies side by side in Downloads, neither over the other.
    for (int i = 0; i < 2; ++i) {
        screen->actions(r);
        w.settle();
        press("Save a copy");
    }
    const QDir downloads(QDir::home().filePath("Downloads"));
    for (const char *name : {"Recording Lounge 2025-03-05T15.07.mp4", "Recording Lounge 2025-03-05T15.07 (2).mp4"}) {
        QFile copy(downloads.filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(copy.readAll(), "bytes of rec1");
    }
    EXPECT_EQ(w.lastToast(), "Saved to Downloads");

    // Delete asks; Escape keeps it, "Delete recording" takes it and its words.
    screen->actions(r);
    w.settle();
    press("Delete");
    ASSERT_TRUE(sheet());
    // Escape in the question goes back to the list itself, not to the first sheet, and the file is
    // still there.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.top(), screen);
    EXPECT_TRUE(QFile::exists(r.path));
    screen->actions(r);
    w.settle();
    press("Delete");
    // The question is a sheet of its own on top, so press() now finds its rows.
    press("Delete recording");
    w.settle();
    EXPECT_FALSE(QFile::exists(r.path));
    EXPECT_FALSE(QFile::exists(TranscriptPaths::of(r.path).json));
    EXPECT_FALSE(QFile::exists(TranscriptPaths::of(r.path).text));
    EXPECT_FALSE(screen->findChild<kit::SettingRow *>("recording-rec1"));
    // The other recording stays in the index; only the deleted one's entry is gone.
    EXPECT_EQ(stelvane::voice::record::readRecordingIndex(dir.filePath("recordings.json")).size(), 1u);
}

TEST_F(LibraryCase, WordsPageReadsCopiesAndSaysWhenThereAreNone)
{
    const Recording r = seed(lounge());
    auto *none = new TranscriptScreen(services, r);
    kit::common::pushOn(w.nav, w.first, none);
    w.settle();
    EXPECT_EQ(textOf(none, "transcript-none"), "No words written out yet.");
    EXPECT_FALSE(none->findChild<QAbstractButton *>("transcript-copy"));

    stelvane::voice::scribe::Transcript t;
    t.summary = "They said hello.";
    // The second line has markup in both the name and the words, to show that they appear and are
    // copied as typed and are not rendered.
    t.lines = {SaidLine{"Ana", std::chrono::milliseconds(65'000), std::chrono::milliseconds(66'000), "Hello"},
               SaidLine{"<b>Ben</b>", std::chrono::milliseconds(70'000), std::chrono::milliseconds(71'000), "<i>Hi</i>"}};
    stelvane::voice::scribe::writeTranscript(TranscriptPaths::of(r.path), t);
    auto *page = new TranscriptScreen(services, r);
    kit::common::pushOn(w.nav, w.first, page);
    w.settle();
    EXPECT_EQ(textOf(page, "transcript-who-0"), "Ana · 1:05");
    EXPECT_EQ(textOf(page, "transcript-said-1"), "<i>Hi</i>");
    EXPECT_EQ(page->findChild<QLabel *>("transcript-said-1")->textFormat(), Qt::PlainText);
    // The space isn't known here: only copying.
    EXPECT_FALSE(page->findChild<QAbstractButton *>("transcript-send"));
    auto *copy = page->findChild<QAbstractButton *>("transcript-copy");
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    w.settle();
    // The summary comes first, then an empty line, then one line for each thing said with its
    // start time: 70,000 ms becomes [1:10].
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "They said hello.\n\n[1:05] Ana: Hello\n[1:10] <b>Ben</b>: <i>Hi</i>");
    EXPECT_EQ(w.lastToast(), "Words copied");

    // An unreadable words file counts as none.
    QFile broken(TranscriptPaths::of(r.path).json);
    // Truncating leaves a file that exists but doesn't parse, which is a different case from the
    // missing file at the top.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not json");
    broken.close();
    auto *after = new TranscriptScreen(services, r);
    kit::common::pushOn(w.nav, w.first, after);
    w.settle();
    EXPECT_EQ(textOf(after, "transcript-none"), "No words written out yet.");
}

} // namespace
} // namespace quorvel::recordings
