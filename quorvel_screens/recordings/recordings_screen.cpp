/*
 * Shows the library of saved recordings and the written-out words of one of them, and decides what
 * can be done with a recording. openRecordings() takes the services from the view scope and pushes
 * RecordingsScreen, whose list is rebuilt on the changed signals of the recorder and the scribe.
 * Pressing a recording's row gathers facts in choicesFor(), lets recordingActs() pick and order
 * the acts, and binds them to methods or pages. The callbacks of rows and menus hold a QPointer to
 * the screen and their own copy of the recording, since the list may be rebuilt or the screen gone
 * by then.
 */
#include "quorvel_screens/recordings/recordings_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/user_error.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/recordings/recording_copy.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"

#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::recordings {

namespace lucide = stelvane::icons::lucide;
using stelvane::voice::scribe::spokenClock;
using stelvane::voice::scribe::TranscriptPaths;

namespace {

// One spacing step is 4 pixels: gap(4) is 16.
int gap(int step) { return 4 * step; }

kit::ThemeText *words(const QString &text, const char *size, const char *ink, int weight = 400) {
    auto *l = new kit::ThemeText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    // Speakers' names and spoken lines end up here, so the text is shown as typed and not read as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QScrollArea *scrolled(QWidget *box) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The box takes the viewport's width, so long texts wrap and no sideways bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    box->setAutoFillBackground(false);
    scroll->setWidget(box);
    return scroll;
}

// Cuts to whole seconds and lifts negative values to zero: 75.9 becomes 75000 ms.
QString clockOf(double seconds) { return spokenClock(std::chrono::milliseconds(qint64(std::max(0.0, seconds)) * 1000)); }

// The page's own words for the people who speak in it.
QString peopleOf(const Recording &r) { return r.people.join(QStringLiteral(", ")); }

// Sends one file, not owned by the room; whether anything went.
bool sendOne(const RecordingServices &s, HangoutRoom *room, const QString &path, const QString &text) {
    // The store is asked for at the moment of sending. No store, no room, a room that can't be
    // written to or an unreadable file give false before anything is posted. True means that
    // sendFiles() gave something back, not that the upload is done.
    const std::shared_ptr<FilesStore> store = s.files ? s.files() : nullptr;
    if (!room || !store || !room->mayWrite() || !QFileInfo(path).isReadable())
        return false;
    HangoutRoom::FilesPost post;
    post.text = text;
    return room->sendFiles({HangoutRoom::FileToSend{false, path}}, store, post) != nullptr;
}

// The page frame around a body; the body is replaced in place later.
brisomar::QuorvelPage *frameOf(const QString &heading, QWidget *body, QList<QWidget *> trailing = {}) {
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = body;
    o.showBack = true;
    o.trailing = std::move(trailing);
    return new brisomar::QuorvelPage(std::move(o));
}

} // namespace

// In here words is the flag and hides the helper function of that name. The parts come in a fixed
// order: length, people, marks, then the state of the words.
QString recordingSubtitle(const Recording &recording, std::optional<double> job, bool words) {
    // No people (a call nobody else said yes to): no empty part.
    QString out = clockOf(double(recording.seconds));
    if (!recording.people.isEmpty())
        out += QStringLiteral(" · ") + peopleOf(recording);
    if (!recording.markers.empty()) {
        QStringList marks;
        for (double m : recording.markers)
            marks << clockOf(std::floor(m));
        out += QStringLiteral(" · marked at ") + marks.join(QStringLiteral(", "));
    }
    // A job, even at 0%, wins over finished words; 0.4 shows as 40%.
    if (job)
        out += QStringLiteral(" · writing out the words, %1%").arg(qRound(*job * 100));
    else if (words)
        out += QStringLiteral(" · words");
    return out;
}

// The order of the list is the order in the menu. An audio recording with people, a mixer, the
// scribe on, no words yet and a room to send to gives mixer, play, writeOut, send, saveCopy,
// remove.
QList<RecordingAct> recordingActs(const Recording &recording, const RecordingActFacts &facts) {
    QList<RecordingAct> out;
    if (recording.video)
        out << RecordingAct::playVideo;
    if (!recording.people.isEmpty() && facts.mixer)
        out << RecordingAct::mixer;
    if (!recording.video)
        out << RecordingAct::play;
    // Words that exist can be read even while a job runs; without them a running job hides
    // writeOut, so a second one isn't started from the menu.
    if (facts.words)
        out << RecordingAct::readWords;
    else if (facts.scribeOn && !facts.writing)
        out << RecordingAct::writeOut;
    if (facts.send)
        out << RecordingAct::send;
    out << RecordingAct::saveCopy << RecordingAct::remove;
    return out;
}

HangoutRoom *recordingRoom(const RecordingServices &services, const Recording &recording) {
    // An empty seed is turned away before the search, so it can't match a space whose seed is
    // empty too. The result can be null, and the callers here test it before use.
    if (!services.voice || recording.seed.isEmpty())
        return nullptr;
    for (const VoiceChannel &space : services.voice->channels())
        if (space.seed == recording.seed)
            return services.voice->hangoutFor(space);
    return nullptr;
}

QString recordingSpaceName(const Recording &recording) {
    // Fits inside a sentence, as in "Send to the space"; the titles in actions() and play() fall
    // back to "Recording" instead.
    return recording.space.isEmpty() ? QStringLiteral("the space") : recording.space;
}

// The library

RecordingsScreen::RecordingsScreen(RecordingServices services, QWidget *parent)
    : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("recordings"));
    setProperty("usagePage", usagePage());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _holder = new QWidget;
    auto *holding = new QVBoxLayout(_holder);
    holding->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frameOf(QStringLiteral("Recordings"), _holder));
    // Many changes in one turn (a job's steps) make one rebuild.
    auto soon = [this] {
        if (_pending)
            return;
        _pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before rebuild(), so a change reported during it plans another one. The
            // timer has this screen as its context, so it is dropped if the screen goes first.
            _pending = false;
            rebuild();
        });
    };
    if (_s.recorder)
        connect(_s.recorder, &CallRecorder::changed, this, soon);
    if (_s.scribe)
        connect(_s.scribe, &CallScribe::changed, this, soon);
    rebuild();
}

void RecordingsScreen::rebuild() {
    const std::vector<Recording> kept = _s.recorder ? _s.recorder->kept() : std::vector<Recording>{};
    const int waiting = _s.recorder ? _s.recorder->waitingTakes() : 0;
    // Takes still waiting to be saved are enough for a list, so the empty text needs both counts
    // to be zero.
    QWidget *next = kept.empty() && waiting == 0 ? emptyBody() : listBody(kept, waiting);
    if (_body) {
        _holder->layout()->replaceWidget(_body, next);
        // Out of the tree at once; a press on it may still be running.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    } else {
        _holder->layout()->addWidget(next);
    }
    _body = next;
}

QWidget *RecordingsScreen::emptyBody() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("recordings-empty"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(gap(6), gap(6), gap(6), gap(6));
    l->setSpacing(0);
    l->addStretch(1);
    l->addWidget(new kit::TokenIcon(lucide::circleDot, 28, QStringLiteral("app-ink-3"), true), 0, Qt::AlignHCenter);
    l->addSpacing(gap(3));
    auto *title = words(QStringLiteral("No recordings yet"), "lg", "app-ink", 600);
    title->setObjectName(QStringLiteral("recordings-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    l->addSpacing(gap(1));
    auto *text = words(QStringLiteral("Record a call from its menu. Each voice is a track of its own, named, and only the "
                                      "voices of people who say yes are in it."),
                       "sm", "app-ink-3");
    text->setObjectName(QStringLiteral("recordings-empty-text"));
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    l->addStretch(1);
    return scrolled(box);
}

QWidget *RecordingsScreen::listBody(const std::vector<Recording> &kept, int waiting) {
    QList<QWidget *> rows;
    QPointer<RecordingsScreen> self(this);
    if (waiting > 0) {
        // Cut off by the app's end: only its parts are on disk until it is
        // saved, and no player opens those.
        kit::SettingRowFields f = kit::SettingRowFields::titled(
            waiting == 1 ? QStringLiteral("A recording is being saved")
                         : QStringLiteral("%1 recordings are being saved").arg(waiting));
        f.icon = lucide::hourglass;
        f.subtitle = waiting == 1
            ? QStringLiteral("It was cut off when the app closed. It can't be played until it's saved.")
            : QStringLiteral("They were cut off when the app closed. They can't be played until they're saved.");
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("recordings-waiting"));
        rows << row;
    }
    for (const Recording &r : kept) {
        const std::optional<double> job = _s.scribe ? _s.scribe->job(r.id) : std::nullopt;
        // While a job runs, finished words aren't looked up; the subtitle then shows the job
        // alone.
        const bool hasWords = !job && CallScribe::of(r).has_value();
        kit::SettingRowFields f = kit::SettingRowFields::titled(recordingTitle(r));
        f.icon = r.video ? lucide::video : lucide::audioLines;
        f.subtitle = recordingSubtitle(r, job, hasWords);
        // The recording is copied, because kept is a local of rebuild() and is gone by the time
        // the row is pressed.
        f.onPress = [self, r] {
            if (self)
                self->actions(r);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("recording-") + r.id);
        rows << row;
    }
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(gap(4), gap(4), gap(4), gap(4));
    auto *section = new kit::PaneSection(QString(), rows);
    section->setObjectName(QStringLiteral("recordings-list"));
    l->addWidget(section);
    l->addStretch(1);
    return scrolled(box);
}

// Answers that come late use this to stay quiet when the user has moved on. A screen outside a
// navigator or route counts as shown as long as it is visible.
bool RecordingsScreen::shownNow() const {
    if (!isVisible())
        return false;
    const stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    const stelvane::view::Route *route = stelvane::view::Route::of(this);
    return !nav || !route || nav->current() == route;
}

QList<kit::Choice> RecordingsScreen::choicesFor(const Recording &recording) {
    // The facts are those of the moment the menu opens. Sending tests the room, the store and the
    // file again when pressed, since they can change meanwhile.
    RecordingActFacts facts;
    facts.words = CallScribe::of(recording).has_value();
    facts.writing = _s.scribe && _s.scribe->job(recording.id).has_value();
    facts.scribeOn = _s.scribeOn && _s.scribeOn(recording);
    facts.mixer = bool(_s.openMixer);
    HangoutRoom *room = recordingRoom(_s, recording);
    facts.send = room && room->mayWrite() && _s.files;
    QPointer<RecordingsScreen> self(this);
    const Recording r = recording;
    // Binds a member function to this recording. The screen is tested at the press, as the menu
    // may outlive it; data() gives the plain pointer that ->* needs here.
    auto run = [self, r](void (RecordingsScreen::*act)(const Recording &)) {
        return [self, r, act] {
            if (self)
                (self.data()->*act)(r);
        };
    };
    QList<kit::Choice> out;
    for (RecordingAct act : recordingActs(recording, facts)) {
        switch (act) {
        // Both acts end in play(), which opens the path in a VideoScreen, whether there is a
        // picture or not.
        case RecordingAct::playVideo:
        case RecordingAct::play:
            out << kit::Choice{QStringLiteral("Play"), lucide::play, run(&RecordingsScreen::play)};
            break;
        case RecordingAct::mixer:
            out << kit::Choice{QStringLiteral("Open in the mixer"), lucide::slidersHorizontal, [self, r] {
                                   if (self && self->_s.openMixer)
                                       self->_s.openMixer(self, r);
                               }};
            break;
        case RecordingAct::writeOut:
            out << kit::Choice{QStringLiteral("Write out the words"), lucide::scrollText, run(&RecordingsScreen::writeOut)};
            break;
        case RecordingAct::readWords:
            out << kit::Choice{QStringLiteral("Read the words"), lucide::scrollText, [self, r] {
                                   if (self)
                                       kit::common::push(self, new TranscriptScreen(self->_s, r));
                               }};
            break;
        case RecordingAct::send:
            out << kit::Choice{QStringLiteral("Send to ") + recordingSpaceName(r), lucide::send, run(&RecordingsScreen::send)};
            break;
        case RecordingAct::saveCopy:
            out << kit::Choice{QStringLiteral("Save a copy"), lucide::download, run(&RecordingsScreen::saveCopy)};
            break;
        // Leads to a second question; this choice itself removes nothing.
        case RecordingAct::remove:
            out << kit::Choice{QStringLiteral("Delete"), lucide::trash, run(&RecordingsScreen::confirmDelete), true};
            break;
        }
    }
    return out;
}

void RecordingsScreen::actions(const Recording &recording) {
    kit::ChoicesOptions o;
    o.title = recording.space.isEmpty() ? QStringLiteral("Recording") : recording.space;
    kit::common::showChoices(this, choicesFor(recording), o);
}

void RecordingsScreen::play(const Recording &recording) {
    VideoSource source;
    source.path = recording.path;
    source.name = recording.space.isEmpty() ? QStringLiteral("Recording") : recording.space;
    source.temporary = false;
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->push(new VideoScreen(std::move(source), {}), VideoScreen::route());
}

void RecordingsScreen::writeOut(const Recording &recording) {
    if (!_s.scribe)
        return;
    // Everything the coroutine needs comes in as a parameter, copied into its frame. Captures
    // would live in body, which is gone when writeOut() returns while the task may still be
    // waiting.
    auto body = [](QPointer<RecordingsScreen> self, QPointer<CallScribe> scribe, Recording r) -> QCoro::Task<void> {
        auto t = scribe->transcribe(r);
        const CallScribe::Result result = co_await std::move(t);
        // After the wait the screen may be deleted or covered by another page; then neither a page
        // nor a toast appears.
        if (!self || !self->shownNow())
            co_return;
        // A result whose first part is set opens the words; otherwise the message in the second
        // part is shown, or the general sentence if there is none.
        if (result.first) {
            kit::common::push(self, new TranscriptScreen(self->_s, r));
            co_return;
        }
        kit::common::toast(self, result.second.value_or(QStringLiteral("The words couldn't be written out")));
    };
    // The task starts at once and runs on after its handle goes out of scope. The scribe tested
    // above is used before the first wait.
    auto running = body(QPointer<RecordingsScreen>(this), _s.scribe, recording);
    Q_UNUSED(running);
}

void RecordingsScreen::send(const Recording &recording) {
    // Both texts go in with one arg() call, so a "%1" in a person's name isn't taken for a place
    // to fill.
    const QString text = QStringLiteral("Recording of the call, %1: %2")
                             .arg(clockOf(double(recording.seconds)), peopleOf(recording));
    const bool sent = sendOne(_s, recordingRoom(_s, recording), recording.path, text);
    // The send has been tried by now, whether or not the screen is still on top; the toast alone
    // depends on that.
    if (!shownNow())
        return;
    kit::common::toast(this, sent ? QStringLiteral("Sending to ") + recordingSpaceName(recording)
                                  : QStringLiteral("It couldn't be sent there"));
}

void RecordingsScreen::saveCopy(const Recording &recording) {
    try {
        // A UserError thrown here becomes a toast; another kind of exception leaves this method.
        const QString said = saveRecordingCopy(recording.path, recording.space, recordingTime(recording));
        kit::common::toast(this, said);
    } catch (const stelvane::UserError &e) {
        stelvane::devLog(u"recordings", QStringLiteral("the copy failed: %1").arg(e.sentence()));
        kit::common::toast(this, e.sentence());
    }
}

void RecordingsScreen::confirmDelete(const Recording &recording) {
    QPointer<RecordingsScreen> self(this);
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Delete this recording? It can't be undone.");
    kit::common::showChoices(this,
                             {kit::Choice{QStringLiteral("Delete recording"), lucide::trash,
                                          [self, recording] {
                                              // The recorder is tested again, since it may go
                                              // while the question is open. The row isn't taken
                                              // off here: the list follows the recorder's changed
                                              // signal.
                                              if (self && self->_s.recorder)
                                                  self->_s.recorder->remove(recording);
                                          },
                                          true}},
                             o);
}

// The words

TranscriptScreen::TranscriptScreen(RecordingServices services, Recording recording, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _recording(std::move(recording)) {
    setObjectName(QStringLiteral("transcript-") + _recording.id);
    setProperty("usagePage", usagePage());
    // Read before the buttons and the body are made, as both depend on it; words written out later
    // don't appear on a page already open.
    _words = CallScribe::of(_recording);
    _room = recordingRoom(_s, _recording);
    QPointer<TranscriptScreen> self(this);
    QList<QWidget *> trailing;
    if (_words) {
        auto *copy = new brisomar::IconTap(lucide::copy, QStringLiteral("Copy the words"));
        copy->setIconSize(20);
        copy->setObjectName(QStringLiteral("transcript-copy"));
        connect(copy, &QAbstractButton::clicked, this, &TranscriptScreen::copyWords);
        trailing << copy;
        if (_room && _room->mayWrite() && _s.files) {
            auto *send = new brisomar::IconTap(lucide::send, QStringLiteral("Send the words to ") + recordingSpaceName(_recording));
            send->setIconSize(20);
            send->setObjectName(QStringLiteral("transcript-send"));
            connect(send, &QAbstractButton::clicked, this, &TranscriptScreen::sendWords);
            trailing << send;
        }
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frameOf(QStringLiteral("Words"), body(), trailing));
}

QWidget *TranscriptScreen::body() const {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(gap(4), gap(4), gap(4), gap(4));
    l->setSpacing(0);
    // No words is a different state from words without lines: here nothing was written out,
    // further down a transcript exists but holds no speech.
    if (!_words) {
        auto *none = words(QStringLiteral("No words written out yet."), "sm", "app-ink-3");
        none->setObjectName(QStringLiteral("transcript-none"));
        none->setAlignment(Qt::AlignCenter);
        l->addStretch(1);
        l->addWidget(none);
        l->addStretch(1);
        return box;
    }
    // A summary can stand above an empty transcript too.
    if (_words->summary) {
        auto *summary = new kit::SettingsCallout(std::nullopt, *_words->summary);
        summary->setObjectName(QStringLiteral("transcript-summary"));
        l->addWidget(summary);
        l->addSpacing(gap(4));
    }
    if (_words->lines.isEmpty()) {
        auto *nobody = words(QStringLiteral("Nobody's words could be made out."), "sm", "app-ink-3");
        nobody->setObjectName(QStringLiteral("transcript-nobody"));
        l->addWidget(nobody);
    }
    int i = 0;
    for (const auto &line : _words->lines) {
        auto *head = words(line.who + QStringLiteral(" · ") + spokenClock(line.start), "xs", "app-ink-3", 700);
        // The numbers count from 0 and go in pairs: transcript-who-0 and transcript-said-0 belong
        // to the same line.
        head->setObjectName(QStringLiteral("transcript-who-%1").arg(i));
        l->addWidget(head);
        l->addSpacing(gap(1));
        auto *said = words(line.text, "md", "app-ink");
        said->setObjectName(QStringLiteral("transcript-said-%1").arg(i));
        l->addWidget(said);
        l->addSpacing(gap(3));
        ++i;
    }
    l->addStretch(1);
    return scrolled(box);
}

void TranscriptScreen::copyWords() {
    if (!_words)
        return;
    QGuiApplication::clipboard()->setText(_words->text());
    kit::common::toast(this, QStringLiteral("Words copied"));
}

void TranscriptScreen::sendWords() {
    if (!_words)
        return;
    const QString text = _words->summary.value_or(QStringLiteral("The words of the call"));
    // Sends the text file that belongs to the recording's path, not the words held in memory; if
    // that file can't be read, the failure toast appears.
    const bool sent = sendOne(_s, _room, TranscriptPaths::of(_recording.path).text, text);
    kit::common::toast(this, sent ? QStringLiteral("Sending to ") + recordingSpaceName(_recording)
                                  : QStringLiteral("They couldn't be sent there"));
}

void openRecordings(QWidget *context) {
    const RecordingServices *s = stelvane::view::Scope<RecordingServices>::peek(context);
    if (!s || !s->recorder)
        return;
    // The services are copied into the screen, so it doesn't hold on to the scope's own object.
    kit::common::push(context, new RecordingsScreen(*s));
}

} // namespace quorvel::recordings
