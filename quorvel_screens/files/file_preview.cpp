/*
 * Shows one file of a space or a chat on its own page and routes a file to that page, the video
 * player or the recording mixer. openSpaceFile picks the route. The page then finds the bytes in
 * bring: a cached copy, a stream for sound, or a fetch that ends in here. Each change of state
 * goes through rebuild, which compares keyNow with the key of the content on show and asks body
 * for a new widget only when they differ. Work that waits runs in coroutines holding guarded
 * pointers, so a closed page is noticed after each wait.
 */
#include "quorvel_screens/files/file_preview.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/files/files_page.h"
#include "quorvel_screens/files/picture_zoom.h"
#include "quorvel_screens/files/sound_player.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_messaging/calls/recording_in.h"
#include "stelvane_base/words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/worker.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using PeopleText = FilesText;
using RoundButton = FilesRoundButton;

namespace file_preview {

int decodeWidth(double pageWidth, double ratio) {
    // Twice the device pixels of the page, so zooming in still finds detail. A page 800 wide at
    // ratio 1.5 gives 2400; one 100 wide at ratio 1 gives 200, raised to 256.
    return int(std::clamp(std::round(pageWidth * ratio * 2), 256.0, 8192.0));
}

// Decides whether the page header gets a Download button. An image that cannot be drawn counts as
// not shown, because body gives it a card, and the card brings its own Download.
bool shownHere(const SpaceFile &file) {
    switch (FileKind::of(file.name, file.mime)) {
    case FileKind::image:
        return FileKind::drawsAsPicture(file.name, file.mime);
    case FileKind::audio:
    case FileKind::text:
    case FileKind::code:
        return true;
    default:
        return false;
    }
}

// Nothing means the file could not be opened; an empty file gives an empty text instead. The
// caller relies on the difference, since only the first turns the viewer into a card.
std::optional<Start> readStart(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 length = f.size();
    const QByteArray bytes = f.read(textMost);
    f.close();
    Start s;
    s.text = QString::fromUtf8(bytes);
    // A file of exactly textMost bytes is whole; one byte more marks it as cut. The size is that
    // of the whole file, so reading no more than textMost does not hide the rest.
    s.truncated = length > textMost;
    return s;
}

QString runsWarning(const QString &name, const QString &who) {
    // "Setup.EXE" gives "exe". With no dot, lastIndexOf returns -1 and the whole name is taken, in
    // lower case.
    const QString ending = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    // fileWho gives the user's own files as "You".
    const bool mine = who == stelvane::words::t(QStringLiteral("You"));
    // For the user's own file the sentence names its origin instead, since being asked to trust
    // "You" would say nothing.
    return stelvane::words::t(QStringLiteral("This is a .{ending} file: it runs a program when opened, so it isn't opened "
                                             "from here. Open it yourself only if you trust {who}."),
                              {{QStringLiteral("ending"), ending},
                               {QStringLiteral("who"), mine ? stelvane::words::t(QStringLiteral("where it came from")) : who}});
}

} // namespace file_preview

namespace {

// size and ink are token names, not values. Lines in the page title keep the default and are
// elided; the centred lines in the body pass false to show their whole text.
PeopleText *previewLine(const QString &text, const char *size, const char *ink, int weight = 400, bool elided = true) {
    auto *l = new PeopleText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    l->setElided(elided);
    return l;
}

// A note's icon in the look's third ink, taken again when the look changes.
class NoteMark : public kit::Restyled<brisomar::AppIcon> {
public:
    NoteMark(const stelvane::icons::LucideIcon &icon, double size) : kit::Restyled<brisomar::AppIcon>(icon, size) {}

protected:
    void applyTokens(const brisomar::Tokens &t) override { setColor(t.color(QStringLiteral("app-ink-3"))); }
};

// A null image stands for each way this can fail, such as an unreadable file, too many pixels or
// bytes that are no picture; picture() then falls back to the card. The size in the record, not
// the one on disk, chooses between the two ways of decoding.
QImage decodedPicture(const SpaceFile &file, const QString &path, int width) {
    if (file_preview::decodesFromMemory(file.size)) {
        const auto bytes = kit::picture_decode::fileBytes(path);
        return bytes ? kit::picture_decode::decodeCapped(*bytes, width) : QImage();
    }
    // Larger pictures are decoded from their file.
    QImageReader reader(path);
    // In megabytes: Qt refuses an image that would need more than this. It also covers formats
    // whose size is not known before decoding, which pass the pixel check below.
    reader.setAllocationLimit(512);
    const QSize full = reader.size();
    // Multiplied as 64 bits, because 50000 by 50000 is 2.5 billion and would overflow an int.
    if (full.isValid() && qint64(full.width()) * full.height() > kit::picture_decode::kMaxPictureFrom)
        return {};
    // Scaling happens while reading, so the full picture need not be kept as well. It only
    // shrinks: 6000 by 4000 at width 2400 becomes 2400 by 1600, while a picture 1000 wide keeps
    // its size.
    if (full.isValid() && full.width() > width)
        reader.setScaledSize(QSize(width, int(std::round(double(full.height()) * width / full.width()))));
    return reader.read();
}

} // namespace

// Builds the frame once: title, header buttons and an empty holder. The holder's content comes
// from bring, which therefore runs last, when the labels and the layout it fills exist.
FilePreviewScreen::FilePreviewScreen(FilesChannel space, SpaceFile file, FilesScreenServices services, bool chat,
                                     bool look, QWidget *parent)
    : QWidget(parent), _space(std::move(space)), _opened(std::move(file)), _s(std::move(services)), _chat(chat),
      _look(look) {
    setObjectName(QStringLiteral("file-preview"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _holder = new QWidget;
    auto *col = new QVBoxLayout(_holder);
    col->setContentsMargins(0, 0, 0, 0);

    // The parameter named file hides the method and has already been moved into _opened, so the
    // record must be asked for through this.
    const SpaceFile f = this->file();
    const FileKind kind = FileKind::of(f.name, f.mime);
    auto *title = new QWidget;
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new FileBadge(kind, 32), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    _name = previewLine(f.name, "lg", "app-ink", 700);
    _name->setObjectName(QStringLiteral("preview-name"));
    names->addWidget(_name);
    _detail = previewLine(QString(), "xs", "app-ink-3");
    _detail->setObjectName(QStringLiteral("preview-detail"));
    names->addWidget(_detail);
    // Fills both labels, so it has to come after they are made; the detail line was created empty.
    retitle();
    names->addStretch(1);
    row->addLayout(names, 1);

    brisomar::QuorvelPageOptions o;
    o.heading = f.name;
    o.titleWidget = title;
    o.body = _holder;
    o.showBack = true;
    // The bevelled title bar: the kind's icon, else its badge.
    o.mark = brisomar::TitleBarMark{file_face::iconOf(kind),
                                    [kind] { return static_cast<QWidget *>(new FileBadge(kind, 18)); }, 18};
    // The button callbacks can outlive the page or run while it is going, so they hold a pointer
    // that turns null with it.
    QPointer<FilePreviewScreen> self(this);
    if (file_preview::shownHere(f)) {
        auto *down = new RoundButton(lucide::download, stelvane::words::t(QStringLiteral("Download")), [self] {
            if (self)
                self->download();
        });
        down->setObjectName(QStringLiteral("preview-download"));
        o.trailing << down;
        _headerDownload = down;
    }
    // The menu works on a record of the space, so a chat's file gets none, nor does a page whose
    // services bring no menu.
    if (!_chat && _s.fileMenu) {
        auto *more = new RoundButton(lucide::ellipsisVertical, stelvane::words::t(QStringLiteral("More")), [self] {
            if (self && self->_s.fileMenu)
                self->_s.fileMenu(self->file());
        });
        more->setObjectName(QStringLiteral("preview-more"));
        o.trailing << more;
    }
    outer->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // A change in the store can mean a rename, a removal or download progress. rebuild sorts these
    // out and leaves content alone when its key is the same.
    if (_s.store)
        connect(_s.store, &FilesStore::changed, this, &FilePreviewScreen::rebuild);
    bring();
}

void FilePreviewScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // A narrow page keeps Download on its card; a chat's always has it.
    if (_headerDownload)
        _headerDownload->setVisible(_chat || width() >= 640);
}

// The title follows the record: a rename made meanwhile shows at once.
void FilePreviewScreen::retitle() {
    // meId and nameOf are functions the services may leave empty, and calling an empty
    // std::function throws, so meId is tested before it is called.
    const SpaceFile f = file();
    const QString who = files_page::fileWho(f, _s.meId ? _s.meId() : std::nullopt, _s.nameOf);
    if (_name)
        _name->setText(f.name);
    if (_detail)
        _detail->setText(QStringLiteral("%1 · %2 · %3").arg(
            file_kinds::fileSize(f.size), who,
            kit::common::listWhen(f.when(), QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()))));
}

// The record as the store has it now, else the one the page was opened with. The fallback serves
// chats, pages without a store and files gone from the list. It is returned by value, so no caller
// keeps a pointer into the store's list across a change.
SpaceFile FilePreviewScreen::file() const {
    if (_chat || !_s.store)
        return _opened;
    const SpaceFile *now = _s.store->of(_space).list.files.find(_opened.id);
    return now ? *now : _opened;
}

// Downloads end at any time, so a message for a page no longer on screen is dropped.
void FilePreviewScreen::say(const QString &text) {
    if (isVisible())
        kit::common::toast(this, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// Also run by Try again. The old error has to go first, as body and keyNow test it before anything
// about the path and would keep showing it.
void FilePreviewScreen::bring() {
    _error.reset();
    if (!_s.store) {
        rebuild();
        return;
    }
    // A cached copy comes before streaming, so a sound that is already here plays from its file.
    if (auto copy = _s.store->cached(_opened)) {
        here(*copy);
        return;
    }
    if (FileKind::of(_opened.name, _opened.mime) == FileKind::audio) {
        // Sound plays from its stream: nothing is downloaded.
        _streaming = true;
        rebuild();
        return;
    }
    // Puts the waiting card up before the fetch starts. On a retry the key goes from "error" to
    // "waiting", which is what replaces the error note.
    rebuild();
    QPointer<FilePreviewScreen> self(this);
    // Everything is passed as a parameter and nothing captured. Parameters are copied into the
    // coroutine's frame, while captures would live in this lambda, which is gone once bring
    // returns and the fetch is still waiting.
    auto run = [](QPointer<FilePreviewScreen> self, QPointer<FilesStore> store, FilesChannel space,
                  SpaceFile file) -> QCoro::Task<void> {
        try {
            auto t = store->fetch(space, file);
            const QString path = co_await std::move(t);
            // The page may have been closed during the wait, so the pointer is tested again before
            // use, here and in both handlers.
            if (self)
                self->here(path);
            // here has already rebuilt the page, so the success path skips the rebuild at the end,
            // which is for errors.
            co_return;
        } catch (const FilesError &e) {
            if (!self)
                co_return;
            self->_error = e;
        } catch (const stelvane::UserError &e) {
            if (!self)
                co_return;
            // Status 0 makes body choose the icon for a lost connection; other statuses get the
            // plain alert.
            self->_error = FilesError(e.sentence(), 0);
        }
        self->rebuild();
    };
    // QCoro starts the task at once and lets it run on after this handle is destroyed, so dropping
    // t does not stop the fetch.
    auto t = run(self, _s.store, _space, _opened);
    Q_UNUSED(t);
}

// The path is set before rebuilding, because keyNow and body both read it. The video's card is
// therefore up already while look searches the file for a recording.
void FilePreviewScreen::here(const QString &path) {
    _path = path;
    rebuild();
    if (_look)
        look(path);
}

// Reached only when the page was opened with the look flag, which openSpaceFile sets for a video
// named as a recording with no copy here yet.
void FilePreviewScreen::look(const QString &path) {
    if (FileKind::of(_opened.name, _opened.mime) != FileKind::video || !_s.recorder)
        return;
    auto run = [](QPointer<FilePreviewScreen> self, QPointer<CallRecorder> recorder, QString path, QString id,
                  QString space) -> QCoro::Task<void> {
        auto reading = recording_playback::recordingIn(recorder, path, id, space);
        const std::optional<Recording> found = co_await std::move(reading);
        if (self && found)
            self->found(path, *found);
    };
    auto t = run(QPointer<FilePreviewScreen>(this), _s.recorder, path, QStringLiteral("file-") + _opened.id, _space.name);
    Q_UNUSED(t);
}

// Takes the result only while the page still shows the file that was searched. Storing the
// recording adds " recording" to the key, so the rebuild makes a new card with the mixer pill
// before the mixer opens on top.
void FilePreviewScreen::found(const QString &path, const Recording &recording) {
    if (_path != path)
        return;
    _recording = recording;
    rebuild();
    openRecordingFile(this, recording, path, file(), _s);
}

// Into Downloads: the copy here, else the file fetched first (a sound played
// from its stream has none here).
void FilePreviewScreen::download() {
    auto run = [](QPointer<FilePreviewScreen> self, QPointer<FilesStore> store, FilesChannel space, SpaceFile file,
                  std::optional<QString> path) -> QCoro::Task<void> {
        try {
            // A page without a store and without a copy leaves path empty and ends quietly below.
            // The store is tested through its guarded pointer, as it may go before the page does.
            if (!path && store) {
                if (!store->cached(file) && self)
                    kit::common::toast(self, stelvane::words::t(QStringLiteral("Getting {name}…"), {{QStringLiteral("name"), file.name}}));
                auto fetching = store->fetch(space, file);
                path = co_await std::move(fetching);
            }
            if (!path)
                co_return;
            // Saving does not need the page: closing it during the fetch still puts the file into
            // Downloads, only without the message.
            const QString said = FilePlatform::save(*path, file.name);
            if (self && self->isVisible())
                kit::common::toast(self, said, std::nullopt, brisomar::BrisomarToastTone::success);
        } catch (const FilesError &e) {
            if (self && e.status() != -1) // stopped by the user: nothing to say
                self->say(e.sentence());
        } catch (const stelvane::UserError &e) {
            // The handlers go from the particular to the general. std::exception comes last, since
            // an earlier place would catch the types derived from it and lose their own sentences.
            if (self)
                self->say(e.sentence());
        } catch (const std::exception &e) {
            if (self)
                self->say(stelvane::words::t(QStringLiteral("Couldn't: ")) + QString::fromUtf8(e.what()));
        }
    };
    // Passes file() rather than _opened, so a renamed file is saved under its present name. _path
    // may be empty, which is what makes the coroutine fetch.
    auto t = run(QPointer<FilePreviewScreen>(this), _s.store, _space, file(), _path);
    Q_UNUSED(t);
}

// action may be null. Otherwise the layout hands it to the returned box, which then owns it.
QWidget *FilePreviewScreen::note(const stelvane::icons::LucideIcon &icon, const QString &text, QWidget *action) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(24, 24, 24, 24);
    col->addStretch(1);
    auto *mark = new NoteMark(icon, 32);
    mark->setObjectName(QStringLiteral("preview-note-mark"));
    col->addWidget(mark, 0, Qt::AlignHCenter);
    auto *said = new PeopleText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
    said->setObjectName(QStringLiteral("preview-note"));
    said->setAlignment(Qt::AlignCenter);
    col->addWidget(said);
    if (action)
        col->addWidget(action, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return box;
}

// The body for whatever has no viewer here, and the fallback when a picture or a text cannot be
// read. runs adds the warning and makes pills leave out Open; play makes it offer Play.
QWidget *FilePreviewScreen::card(const SpaceFile &f, bool runs, bool play) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("preview-card"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *box = new QWidget;
    box->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);
    col->addStretch(1);
    col->addWidget(new FileFace(f, 96, _s.thumbs), 0, Qt::AlignHCenter);
    auto *name = new PeopleText(f.name, QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    auto *kind = previewLine(stelvane::words::t(FileKind::of(f.name, f.mime).label()) + QStringLiteral(" · ") + file_kinds::fileSize(f.size),
                             "sm", "app-ink-3", 400, false);
    kind->setAlignment(Qt::AlignCenter);
    col->addWidget(kind);
    if (runs) {
        const QString who = files_page::fileWho(f, _s.meId ? _s.meId() : std::nullopt, _s.nameOf);
        auto *warn = new kit::SettingsCallout(
            lucide::triangleAlert, new FilesText(file_preview::runsWarning(f.name, who), QStringLiteral("sm"), QStringLiteral("app-ink")));
        warn->setObjectName(QStringLiteral("preview-runs"));
        col->addWidget(warn);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    pills(row, runs, play);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    scroll->setWidget(box);
    return scroll;
}

// The card's actions: a video plays (and opens in the mixer when it holds a
// recording), another file opens with the system unless it runs code.
void FilePreviewScreen::pills(QHBoxLayout *pills, bool runs, bool play) {
    QPointer<FilePreviewScreen> self(this);
    // Both are needed: the recording is known only after look has found it, and the mixer reads it
    // from the local path.
    if (play && _recording && _path) {
        auto *mixer = new FilesPill(stelvane::words::t(QStringLiteral("Open in the mixer")), lucide::slidersHorizontal, true, [self] {
            if (self && self->_recording && self->_path)
                openRecordingFile(self, *self->_recording, *self->_path, self->file(), self->_s);
        });
        mixer->setObjectName(QStringLiteral("preview-mixer"));
        mixer->setPageLook(true);
        pills->addWidget(mixer);
    }
    if (play) {
        // The third argument is true for the mixer and Open, but for Play only while no recording
        // is known. When the mixer and Play stand together, just the mixer has it.
        auto *go = new FilesPill(stelvane::words::t(QStringLiteral("Play")), lucide::play, !_recording, [self] {
            // The path is read at the click, not when the pill was made. Without one,
            // playSpaceFile plays from the stream.
            if (self)
                playSpaceFile(self, self->_space, self->file(), self->_s, self->_path);
        });
        go->setObjectName(QStringLiteral("preview-play"));
        go->setPageLook(true);
        pills->addWidget(go);
    }
    // Opening with the system needs a file on disk, so the pill is missing until there is a path.
    // A file that runs code has the warning instead and can only be downloaded.
    if (!play && !runs && _path) {
        auto *open = new FilesPill(stelvane::words::t(QStringLiteral("Open")), lucide::externalLink, true, [self] {
            if (!self || !self->_path)
                return;
            auto t = FilePlatform::open(self->_s.platform, *self->_path, self->file().name);
            Q_UNUSED(t);
        });
        open->setObjectName(QStringLiteral("preview-open"));
        open->setPageLook(true);
        pills->addWidget(open);
    }
    auto *down = new FilesPill(stelvane::words::t(QStringLiteral("Download")), lucide::download, false, [self] {
        if (self)
            self->download();
    });
    down->setObjectName(QStringLiteral("preview-card-download"));
    down->setPageLook(true);
    pills->addWidget(down);
}

// Needs _path to be set; body calls it only after checking that.
QWidget *FilePreviewScreen::picture(const SpaceFile &f) {
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    const QImage img = decodedPicture(f, *_path, file_preview::decodeWidth(width() > 0 ? width() : 800, ratio));
    if (img.isNull())
        return card(f, false);
    QImage shown = img;
    // Makes a picture decoded wider than the page fit its width in logical pixels and keeps the
    // surplus for zooming: 2400 pixels on a page 800 wide give 3. The floor of 1 keeps a picture
    // 400 wide at its own size instead of stretching it.
    shown.setDevicePixelRatio(std::max(1.0, double(img.width()) / std::max(1, width() > 0 ? width() : 800)));
    auto *view = new ZoomPicture(shown);
    view->setObjectName(QStringLiteral("preview-picture"));
    return view;
}

QWidget *FilePreviewScreen::sound(const std::optional<QString> &path) {
    SoundPlayerSetup setup;
    setup.path = path;
    setup.file = file();
    // With no local path the player gets a way to open a stream instead. The callback holds its
    // own copies of the channel and the record, so it does not depend on this page.
    if (!path && _s.store)
        setup.openStream = [store = _s.store, space = _space, f = _opened]() -> FileStream * {
            return store ? store->stream(space, f) : nullptr;
        };
    return new SoundPlayer(std::move(setup));
}

namespace {

// Code in the viewer: the page's words in the look's monospace face, set
// again after each restyle (which sets the sans face).
class PreviewCodeWords : public PeopleText {
public:
    using PeopleText::PeopleText;

protected:
    bool event(QEvent *e) override {
        const bool done = PeopleText::event(e);
        // Without a theme the font stays as the base class left it. Only the families and the hint
        // are changed, so the size and weight set by the restyle remain.
        if (kit::isStyleEvent(e))
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                QFont mono = font();
                mono.setFamilies(kit::pageText(*t, t->fontSize(QStringLiteral("sm")), std::nullopt, std::nullopt, true)
                                     .font()
                                     .families());
                mono.setStyleHint(QFont::Monospace);
                setFont(mono);
            }
        return done;
    }
};

// Reads the start of the file on a worker and hands it to the viewer, when
// the page and that viewer are still there.
QCoro::Task<void> readPreviewWords(QPointer<FilePreviewScreen> page, QPointer<QWidget> viewer, QString path, bool code) {
    auto read = stelvane::runAside([path] { return file_preview::readStart(path); });
    std::optional<file_preview::Start> start = co_await std::move(read);
    // Queued, so a read done at once still finds the viewer on show.
    if (page)
        QMetaObject::invokeMethod(
            page.data(),
            [page, viewer, start = std::move(start), code] {
                // Tested again because this runs in a later turn of the event loop, when a rebuild
                // may have deleted the viewer.
                if (page && viewer)
                    page->wordsRead(viewer, start, code);
            },
            Qt::QueuedConnection);
}

} // namespace

// Returns at once with the placeholder; the text arrives later in wordsRead. Needs _path to be
// set, which body has checked.
QWidget *FilePreviewScreen::words(bool code) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("preview-words"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 12, 16, 24);
    const SpaceFile f = file();
    // A script is shown as text and is not run by that, but it still gets the warning, as it can
    // be downloaded from this page.
    if (FilePlatform::runsCode(f.name)) {
        const QString who = files_page::fileWho(f, _s.meId ? _s.meId() : std::nullopt, _s.nameOf);
        auto *warn = new kit::SettingsCallout(
            lucide::triangleAlert, new FilesText(file_preview::runsWarning(f.name, who), QStringLiteral("sm"), QStringLiteral("app-ink")));
        warn->setObjectName(QStringLiteral("preview-runs"));
        col->addWidget(warn);
    }
    // Grey lines until the start of the file has been read aside.
    auto *opening = kit::skeletonLines(this, stelvane::words::t(QStringLiteral("Opening the file")), 14, 0.0, true);
    opening->setObjectName(QStringLiteral("preview-opening"));
    col->addWidget(opening);
    col->addStretch(1);
    scroll->setWidget(box);
    auto t = readPreviewWords(QPointer<FilePreviewScreen>(this), QPointer<QWidget>(scroll), *_path, code);
    Q_UNUSED(t);
    return scroll;
}

void FilePreviewScreen::wordsRead(QWidget *viewer, const std::optional<file_preview::Start> &start, bool code) {
    auto *scroll = qobject_cast<QScrollArea *>(viewer);
    // rebuild sets _shown only after body has returned the viewer. A result for a viewer that has
    // been replaced since fails this test and is dropped.
    if (!scroll || viewer != _shown || !_path)
        return;
    if (!start) {
        // Remembering the path changes the key to "unreadable" and makes body pass over the text
        // viewer. Without it the rebuild would start the same read again.
        _unreadable = *_path;
        rebuild();
        return;
    }
    QWidget *box = scroll->widget();
    auto *col = box ? qobject_cast<QVBoxLayout *>(box->layout()) : nullptr;
    auto *opening = box ? box->findChild<QWidget *>(QStringLiteral("preview-opening")) : nullptr;
    if (!col || !opening)
        return;
    // The place is found before the placeholder goes: 0, or 1 below a warning. The placeholder is
    // deleted later and is pushed down meanwhile. From 0, the text goes to 0, the gap to 1 and the
    // closing line to 2.
    int at = col->indexOf(opening);
    opening->hide();
    opening->deleteLater();
    PeopleText *text = code ? new PreviewCodeWords(start->text, QStringLiteral("sm"), QStringLiteral("app-ink"), 400, 1.5)
                            : new PeopleText(start->text, QStringLiteral("sm"), QStringLiteral("app-ink"), 400, 1.5);
    text->setObjectName(QStringLiteral("preview-text"));
    // Code keeps its lines and scrolls sideways; plain text wraps to the page.
    text->setWordWrap(!code);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->insertWidget(at++, text);
    if (start->truncated) {
        col->insertSpacing(at++, 16);
        auto *more = previewLine(stelvane::words::t(QStringLiteral("Only the start is shown. Open it to read the rest.")), "xs", "app-ink-3",
                                 400, false);
        more->setObjectName(QStringLiteral("preview-truncated"));
        col->insertWidget(at++, more);
    }
}

// The order of the tests decides: removed, error, stream, waiting, then the viewer for the kind.
// keyNow tests the same states in the same order, so a state added here needs a key there, or
// rebuild will not notice it.
QWidget *FilePreviewScreen::body() {
    const SpaceFile f = file();
    const FileKind kind = FileKind::of(f.name, f.mime);
    if (!_chat && _s.store) {
        const FilesSpace &space = _s.store->of(_space);
        // An unloaded space may have an empty list, which says nothing about this file, so a
        // removal counts only once the list is loaded.
        if (space.loaded && !space.list.files.contains(_opened.id)) {
            return note(lucide::trash, stelvane::words::t(QStringLiteral("This file was removed from the space.")));
        }
    }
    if (_error) {
        QPointer<FilePreviewScreen> self(this);
        auto *again = new FilesPill(stelvane::words::t(QStringLiteral("Try again")), lucide::refreshCw, false, [self] {
            if (self)
                self->bring();
        });
        again->setPageLook(true);
        return note(_error->status() != 0 ? lucide::circleAlert : lucide::wifiOff, _error->text(), again);
    }
    // Comes before the path test, because a streamed sound has no path and would otherwise stay on
    // the waiting card.
    if (_streaming && kind == FileKind::audio)
        return sound(std::nullopt);
    if (!_path) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("preview-waiting"));
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(24, 24, 24, 24);
        col->addStretch(1);
        col->addWidget(new FileFace(f, 72, _s.thumbs), 0, Qt::AlignHCenter);
        auto *bar = new brisomar::BrisomarProgressBar;
        bar->setFixedWidth(220);
        bar->setBarSize(brisomar::BrisomarProgressBarSize::md);
        bar->setLabel(stelvane::words::t(QStringLiteral("Getting it")));
        const std::shared_ptr<Transfer> down = _s.store ? _s.store->downloading(_opened) : nullptr;
        // The bar counts to 100 while progress is a fraction, so 0.5 shows as 50. With no transfer
        // known the bar gets no value and the line below names no amounts.
        if (down)
            bar->setValue(down->progress() * 100);
        else
            bar->setValue(std::nullopt);
        col->addWidget(bar, 0, Qt::AlignHCenter);
        auto *said = previewLine(down ? stelvane::words::t(QStringLiteral("{done} of {size}"), {{QStringLiteral("done"), file_kinds::fileSize(down->bytesDone)},
                                                                                  {QStringLiteral("size"), file_kinds::fileSize(f.size)}})
                                      : stelvane::words::t(QStringLiteral("Getting it…")),
                                 "sm", "app-ink-3", 400, false);
        said->setAlignment(Qt::AlignCenter);
        col->addWidget(said);
        col->addStretch(1);
        return box;
    }
    // An image that cannot be drawn matches none of the viewers and ends at the plain card on the
    // last line.
    if (kind == FileKind::image && FileKind::drawsAsPicture(f.name, f.mime))
        return picture(f);
    if (kind == FileKind::audio)
        return sound(_path);
    if ((kind == FileKind::text || kind == FileKind::code) && _unreadable != _path)
        return words(kind == FileKind::code);
    if (kind == FileKind::video)
        return card(f, false, true);
    return card(f, FilePlatform::runsCode(f.name));
}

// A short name for what body would show now. It holds the id or path but not the file's name, so a
// rename does not restart a sound that is playing.
QString FilePreviewScreen::keyNow() const {
    if (!_chat && _s.store) {
        const FilesSpace &space = _s.store->of(_space);
        if (space.loaded && !space.list.files.contains(_opened.id))
            return QStringLiteral("removed");
    }
    if (_error)
        return QStringLiteral("error");
    if (_streaming && FileKind::of(_opened.name, _opened.mime) == FileKind::audio)
        return QStringLiteral("stream ") + _opened.id;
    if (!_path)
        return QStringLiteral("waiting");
    if (_unreadable == _path)
        return QStringLiteral("unreadable ") + *_path;
    return QStringLiteral("path ") + *_path + (_recording ? QStringLiteral(" recording") : QString());
}

void FilePreviewScreen::rebuild() {
    // Content on show stays while nothing that decides it changed; the
    // waiting card follows the download.
    retitle();
    const QString key = keyNow();
    // The waiting card has one key for the whole download, so it is the exception and is made anew
    // on each change; its amounts are set only when it is built.
    if (_shown && key == _shownKey && key != QLatin1String("waiting"))
        return;
    QWidget *fresh = body();
    _shownKey = key;
    if (_shown) {
        // Deleted later, not at once: rebuild can be called from a click on Try again, a button
        // inside the very widget being replaced, which must live until its handler returns.
        _shown->hide();
        _holder->layout()->removeWidget(_shown);
        _shown->deleteLater();
    }
    _shown = fresh;
    _holder->layout()->addWidget(fresh);
}

// Does nothing when the context has no navigator above it. The space is used only for streaming,
// so a caller that passes a path may give an empty one.
void playSpaceFile(QWidget *context, const FilesChannel &space, const SpaceFile &file,
                   const FilesScreenServices &services, const std::optional<QString> &path) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        return;
    // From the local copy, else from the stream, which fetches only what
    // playback needs.
    recordings::VideoSource source;
    source.name = file.name;
    if (file.thumb)
        source.poster = *file.thumb;
    if (path)
        source.path = *path;
    else if (services.store)
        source.stream = services.store->stream(space, file);
    nav->push(new recordings::VideoScreen(std::move(source), services.platform), recordings::VideoScreen::route());
}

void openRecordingFile(QWidget *context, const Recording &recording, const QString &path, const SpaceFile &file,
                       const FilesScreenServices &services) {
    // A recording read from this very file is not one of the saved ones.
    const bool passing = recording.path == path;
    QPointer<QWidget> opener(context);
    // Plays the file as an ordinary video. It holds copies, as it may be called after this
    // function has returned, and its empty channel does no harm because the path is set.
    auto plain = [opener, path, file, services] {
        if (opener)
            playSpaceFile(opener, FilesChannel{}, file, services, path);
    };
    recordings::showRecordingPlayback(context, services.recorder, recording, passing, std::move(plain));
}

namespace {

// A local .mp4 is read for a call recording: the mixer when it holds one,
// else the player.
QCoro::Task<void> openLocalVideo(QPointer<QWidget> context, FilesChannel space, SpaceFile file,
                                 FilesScreenServices services, QString path) {
    auto reading = recording_playback::recordingIn(services.recorder, path, QStringLiteral("file-") + file.id, space.name);
    const std::optional<Recording> found = co_await std::move(reading);
    if (!context)
        co_return;
    if (found)
        openRecordingFile(context, *found, path, file, services);
    else
        playSpaceFile(context, space, file, services, path);
}

} // namespace

// Anything but a video gets the preview page, as does a video without a store. Other videos go to
// the player, except an .mp4 that may hold a call recording: one that is here is read first, and
// one that is not is fetched by the preview page only if its name marks it as a recording.
void openSpaceFile(QWidget *context, FilesChannel space, SpaceFile file, FilesScreenServices services, bool chat) {
    if (FileKind::of(file.name, file.mime) != FileKind::video || !services.store) {
        kit::common::push(context, new FilePreviewScreen(std::move(space), std::move(file), std::move(services), chat));
        return;
    }
    const std::optional<QString> copy = services.store->cached(file);
    // Only an .mp4 may be a call recording, and only with the recorder to
    // open it in.
    if (!file.name.toLower().endsWith(QLatin1String(".mp4")) || !services.recorder) {
        playSpaceFile(context, space, file, services, copy);
        return;
    }
    if (!copy) {
        // Finding a recording takes the whole file, so only a likely name is worth the download.
        // The last argument sets the look flag, which searches the file once it is here; other
        // videos start from the stream straight away.
        if (recording_playback::namedAsRecording(file.name))
            kit::common::push(context,
                              new FilePreviewScreen(std::move(space), std::move(file), std::move(services), chat, true));
        else
            playSpaceFile(context, space, file, services, std::nullopt);
        return;
    }
    auto t = openLocalVideo(QPointer<QWidget>(context), std::move(space), std::move(file), std::move(services), *copy);
    Q_UNUSED(t);
}

} // namespace quorvel
