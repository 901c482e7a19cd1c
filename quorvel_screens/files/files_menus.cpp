// The files page's file menu and folder menu, and the actions behind them:
// rename, move, new folder, delete, watching together.
#include "quorvel_screens/files/files_screen.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/files/file_words.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/files/files_page.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QCoro/QCoroTask>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using files_icons::folderInput;
using files_icons::folderPlus;

namespace {

kit::ChoicesOptions titled(QString title) {
    kit::ChoicesOptions o;
    o.title = std::move(title);
    return o;
}
} // namespace

namespace {

// Waits for a change of the store, then tells then (while the page stands).
QCoro::Task<void> whenWritten(QPointer<FilesSpaceScreen> self, QCoro::Task<bool> task,
                              std::function<void(FilesSpaceScreen *, bool)> then) {
    // Stays false when the task throws, so then hears an exception and a plain refusal the same
    // way.
    bool ok = false;
    try {
        ok = co_await std::move(task);
    } catch (const std::exception &) {
        stelvane::logCaught(u"files", QStringLiteral("a files change failed"));
    }
    // The page may have been destroyed while the write was awaited; the write itself is not undone
    // by that, only its follow-up is dropped.
    if (self && then)
        then(self.data(), ok);
}

// Starts a store write without making the caller wait. The coroutine keeps running after its task
// object is dropped here, and it takes its arguments by value, so nothing in it depends on the
// caller's stack. Leave out then when a finished write needs no further step.
void afterWrite(QPointer<FilesSpaceScreen> self, QCoro::Task<bool> task,
                std::function<void(FilesSpaceScreen *, bool)> then = {}) {
    auto t = whenWritten(std::move(self), std::move(task), std::move(then));
    Q_UNUSED(t);
}

// Needs a live store and watch, as both are used without a check; the file menu's action tests
// them just before calling.
void watchTogetherIn(QWidget *context, QPointer<FilesStore> store, QPointer<WatchTogether> watch, FilesChannel ch,
                     SpaceFile file, FilePlatformHost platform) {
    // The shared state names the files space by its seed.
    VoiceChannel space = VoiceChannel::make(ch.name, SpaceKind(SpaceKind::Files), {});
    space.seed = ch.seed;
    watch->start(file, space);
    // Played from the file's local stream, which fetches only what playback
    // needs, as the call's band does.
    recordings::VideoSource source;
    source.name = file.name;
    source.together = watch;
    if (file.thumb)
        source.poster = *file.thumb;
    source.stream = store->stream(ch, file);
    if (auto *nav = stelvane::view::Navigator::rootOf(context))
        nav->push(new recordings::VideoScreen(std::move(source), std::move(platform)), recordings::VideoScreen::route());
}

// The parameters are taken by value because the coroutine outlives the menu action that starts it.
// The store is used before the first suspension, so the caller has to check it, while self is
// tested again at each use after the wait.
QCoro::Task<void> download(QPointer<FilesSpaceScreen> self, QPointer<FilesStore> store, FilesChannel ch,
                           SpaceFile file) {
    try {
        // Announced only when the file still has to be fetched; one the store already holds goes
        // straight on to being saved.
        if (!store->cached(file) && self)
            kit::common::toast(self, stelvane::words::t(QStringLiteral("Getting {name}…"), {{QStringLiteral("name"), file.name}}));
        auto t = store->fetch(ch, file);
        const QString path = co_await std::move(t);
        const QString said = FilePlatform::save(path, file.name);
        // The copy is saved by now whatever the page does; the success toast appears only if the
        // page is still there and on show.
        if (self && self->isVisible())
            kit::common::toast(self, stelvane::words::t(said), std::nullopt, brisomar::BrisomarToastTone::success);
    } catch (const FilesError &e) {
        // A download the user stopped says nothing.
        if (self && e.status() != -1)
            self->sayAloud(e.sentence());
    } catch (const stelvane::UserError &e) {
        if (self)
            self->sayAloud(e.sentence());
    } catch (const std::exception &e) {
        // The last handler: an exception caught here has no sentence of its own to show, so its
        // what() text follows a translated opening.
        if (self)
            self->sayAloud(stelvane::words::t(QStringLiteral("Couldn't: ")) + QString::fromUtf8(e.what()));
    }
}

} // namespace

void FilesSpaceScreen::sayAloud(const QString &sentence) { say(sentence); }

// A copy of the deal services with this page's store put in, so sharing works on the same store as
// the page; _s.deals itself is left as it is.
DealScreenServices FilesSpaceScreen::dealServices() const {
    DealScreenServices d = _s.deals;
    d.store = _s.store;
    return d;
}

// Keeps the page on a folder that was moved or renamed. It acts only when the page shows that
// folder or one beneath it; a page elsewhere, or at the top of the space where _current is empty,
// stays where it is.
void FilesSpaceScreen::follow(const QString &from, const std::optional<QString> &to) {
    if (!_current || (*_current != from && !SpaceFile::inFolder(*_current, from)))
        return;
    go(files_page::carried(*_current, from, to));
}

QString FilesSpaceScreen::fileMenuTitle(const SpaceFile &file) const {
    // The row's texts: size, who added it and when.
    const QStringList parts{file_kinds::fileSize(file.size),
                            files_page::fileWho(file, _s.meId ? _s.meId() : std::nullopt, _s.nameOf),
                            kit::common::listWhen(file.when(), QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()))};
    return file.name + QLatin1Char('\n') + parts.join(QStringLiteral(" · "));
}

// Builds the menu from what holds at this moment: the file's kind, the call's state and the rights
// on the file. The actions run later, when the page may be gone or the caller's reference stale,
// so they capture a guarded page pointer and a copy of the file and test the pointer before using
// it.
void FilesSpaceScreen::fileMenu(const SpaceFile &file, bool withOpen) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    QPointer<FilesStore> store = _s.store;
    const FilesChannel ch = _channel;
    QList<kit::Choice> choices;
    // A file that runs code gets no Open here, even when the caller asks for one; Download stays
    // on offer.
    if (withOpen && !FilePlatform::runsCode(file.name))
        choices << kit::Choice{QStringLiteral("Open"), lucide::eye, [self, file] {
                                   if (self)
                                       self->openFile(file);
                               }};
    if (_mine)
        choices << kit::Choice{QStringLiteral("Send to a chat"), lucide::send, [self, ch, file] {
            if (self)
                sendFileToChat(self, ch, file, self->_s.send);
        }};
    const FileKind kind = FileKind::of(file.name, file.mime);
    QPointer<WatchTogether> watch = _s.watch;
    // Offered only for video or audio, while a watch session exists and the plugin callback is set
    // and answers yes. The tests run left to right, so a null watch or an unset callback is never
    // called.
    if ((kind == FileKind::video || kind == FileKind::audio) && watch && watch->session() && _s.watchPluginOn &&
        _s.watchPluginOn())
        choices << kit::Choice{QStringLiteral("Watch together in the call"), lucide::film, [self, store, watch, ch, file] {
                                   if (self && store && watch)
                                       watchTogetherIn(self, store, watch, ch, file, self->_s.platform);
                               }};
    choices << kit::Choice{QStringLiteral("Share as a link"), lucide::link, [self, ch, file] {
        if (self)
            shareAsLink(self, ch, {file}, self->dealServices(), file.name);
    }};
    choices << kit::Choice{QStringLiteral("Download"), lucide::download, [self, store, ch, file] {
        if (!store)
            return;
        auto t = download(self, store, ch, file);
        Q_UNUSED(t);
    }};
    // Changing the file is offered only where the store allows it for this file in this space; the
    // choices above don't depend on that right.
    if (_s.store->canChange(_channel, file)) {
        choices << kit::Choice{QStringLiteral("Rename"), lucide::pencil, [self, file] {
            if (self)
                self->renameFile(file);
        }};
        choices << kit::Choice{QStringLiteral("Move to folder"), folderInput, [self, file] {
            if (self)
                self->moveFileTo(file);
        }};
        choices << kit::Choice{QStringLiteral("Delete"), lucide::trash, [self, file] {
            if (self)
                self->deleteFile(file);
        }, true};
    }
    kit::common::showChoices(this, choices, titled(fileMenuTitle(file)));
}

// The words page gives trimmed, non-empty text, so the only name to turn away here is the
// unchanged one, which would be a write for nothing.
void FilesSpaceScreen::renameFile(const SpaceFile &file) {
    QPointer<FilesSpaceScreen> self(this);
    askFileWords(
        this,
        [self, file](QString words) {
            if (!self || !self->_s.store || words == file.name)
                return;
            afterWrite(self, self->_s.store->renameFile(self->_channel, file, words));
        },
        QStringLiteral("Rename"), std::nullopt, file.name);
}

// The one place where a file's move is written, whichever menu choice led to it. An empty folder
// means the top of the space.
void FilesSpaceScreen::moveFileInto(const SpaceFile &opened, std::optional<QString> folder) {
    if (!_s.store)
        return;
    // The record as the space has it now, else the one the menu showed.
    SpaceFile file = opened;
    if (const SpaceFile *now = _s.store->of(_channel).list.files.find(opened.id))
        file = *now;
    // Compared with the fresh record, so a file that another member has already moved to this
    // folder isn't written again.
    if (file.folder == folder)
        return;
    afterWrite(this, _s.store->moveFile(_channel, file, std::move(folder)));
}

void FilesSpaceScreen::moveFileTo(const SpaceFile &file) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    QList<kit::Choice> choices;
    // A file without a folder already lies at the top, so that choice is left out for it.
    if (file.folder)
        choices << kit::Choice{QStringLiteral("The top of the space"), lucide::layoutGrid, [self, file] {
            if (self)
                self->moveFileInto(file, std::nullopt);
        }};
    for (const QString &path : files_page::fileMoveTargets(_s.store->of(_channel).list, file)) {
        // The parent is shown as the choice's detail, which tells folders of the same name apart;
        // a folder at the top has none and gets an empty detail.
        const std::optional<QString> parent = SpaceFile::folderParent(path);
        choices << kit::Choice{SpaceFile::folderName(path), lucide::folder,
                               [self, file, path] {
                                   if (self)
                                       self->moveFileInto(file, path);
                               },
                               false, {}, parent ? files_page::folderWhere(*parent) : QString()};
    }
    // Worked out once, from the folder the page shows and not from the file's own. The captured
    // value keeps the new folder in the place its hint named, even if the page goes elsewhere
    // meanwhile.
    const std::optional<QString> parent = files_page::newFolderParent(_current);
    choices << kit::Choice{QStringLiteral("New folder"), folderPlus, [self, file, parent] {
        if (!self)
            return;
        askFileWords(
            self,
            [self, file, parent](QString words) {
                // No target comes back when the words can't be joined to the parent, and then
                // nothing is made or moved.
                const std::optional<QString> target = SpaceFile::joinFolder(parent, words);
                if (!self || !self->_s.store || !target)
                    return;
                // An existing folder of that name is used as it is.
                if (self->_s.store->of(self->_channel).list.hasFolder(*target)) {
                    self->moveFileInto(file, target);
                    return;
                }
                // The move waits for the folder to exist: it starts only after the store reports
                // success, so a failed creation leaves the file where it was.
                afterWrite(self, self->_s.store->newFolder(self->_channel, words, parent),
                           [file, target](FilesSpaceScreen *page, bool ok) {
                               if (ok)
                                   page->moveFileInto(file, target);
                           });
            },
            QStringLiteral("New folder"), files_page::newFolderHint(parent));
    }};
    kit::common::showChoices(this, choices, titled(stelvane::words::t(QStringLiteral("Move {name} to"), {{QStringLiteral("name"), file.name}})));
}

// Only opens a question; the store is called from the choice in it, after the page and store are
// tested again. Success needs no words here, while a failure is told to the user.
void FilesSpaceScreen::deleteFile(const SpaceFile &file) {
    QPointer<FilesSpaceScreen> self(this);
    // Asked once more: it goes for everyone.
    auto remove = [self, file] {
        if (!self || !self->_s.store)
            return;
        afterWrite(self, self->_s.store->deleteFile(self->_channel, file), [](FilesSpaceScreen *page, bool ok) {
            if (!ok)
                page->say(stelvane::words::t(QStringLiteral("Couldn't delete it.")));
        });
    };
    const QString title = stelvane::words::t(_mine ? QStringLiteral("Delete {name}? It goes from every device of your account.")
                                                   : QStringLiteral("Delete {name}? It goes for everyone in the space."),
                                             {{QStringLiteral("name"), file.name}});
    kit::common::showChoices(this, {kit::Choice{QStringLiteral("Delete"), lucide::trash, remove, true}},
                             titled(title));
}

void FilesSpaceScreen::folderMenu(const QString &path) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    // Read once for the whole menu, so the new folder, rename, move and delete choices are judged
    // by the same answer.
    const bool mayFolder = _s.store->canFolder(_channel);
    QList<kit::Choice> choices;
    // Left out when the page already shows this folder.
    if (_current != path)
        choices << kit::Choice{QStringLiteral("Open"), lucide::folderOpen, [self, path] {
                                   if (self)
                                       self->go(path);
                               }};
    choices << kit::Choice{QStringLiteral("Share as a link"), lucide::link, [self, path] {
        if (!self || !self->_s.store)
            return;
        // Every file of the folder and of the folders under it.
        std::vector<SpaceFile> files;
        // Gathered when the choice is pressed, not when the menu opens, so files that came or went
        // in between are counted rightly.
        self->_s.store->of(self->_channel).list.files.forEach([&](const SpaceFile &f) {
            if (SpaceFile::inFolder(f.folder, path))
                files.push_back(f);
        });
        shareAsLink(self, self->_channel, std::move(files), self->dealServices(), SpaceFile::folderName(path));
    }};
    // Needs both the right to change folders and room below this one, since nesting is limited.
    if (mayFolder && files_page::offersNewFolder(path))
        choices << kit::Choice{QStringLiteral("New folder in it"), lucide::folderPlus, [self, path] {
            if (self)
                self->newFolderIn(path);
        }};
    if (mayFolder) {
        choices << kit::Choice{QStringLiteral("Rename"), lucide::pencil, [self, path] {
            if (self)
                self->renameFolder(path);
        }};
        choices << kit::Choice{QStringLiteral("Move to folder"), lucide::folderInput, [self, path] {
            if (self)
                self->moveFolder(path);
        }};
        choices << kit::Choice{QStringLiteral("Delete"), lucide::trash, [self, path] {
            if (self)
                self->deleteFolder(path);
        }, true};
    }
    const QString title =
        SpaceFile::folderName(path) + QLatin1Char('\n') + files_page::holds(_s.store->of(_channel).list, path);
    kit::common::showChoices(this, choices, titled(title));
}

void FilesSpaceScreen::newFolder() { newFolderIn(_current); }

void FilesSpaceScreen::newFolderIn(std::optional<QString> parent) {
    // Checked before the name is asked for, so nobody types a name for a folder that is too deep
    // to be made. An empty parent means the top of the space.
    if (!files_page::offersNewFolder(parent)) {
        kit::common::toast(this, QStringLiteral("Folders go at most 8 deep."));
        return;
    }
    QPointer<FilesSpaceScreen> self(this);
    askFileWords(
        this,
        [self, parent](QString words) {
            if (!self || !self->_s.store)
                return;
            afterWrite(self, self->_s.store->newFolder(self->_channel, words, parent),
                       [parent, words](FilesSpaceScreen *page, bool ok) {
                           // The page opens the new folder only once the store has it; on failure
                           // it stays where it is and says so.
                           if (ok)
                               page->go(SpaceFile::joinFolder(parent, words));
                           else
                               page->say(QStringLiteral("Couldn't make that folder."));
                       });
        },
        QStringLiteral("New folder"), files_page::newFolderHint(parent));
}

// Moves or renames a folder to target once the store has no objection.
void FilesSpaceScreen::carryFolder(const QString &folder, const std::optional<QString> &target, bool rename) {
    if (!_s.store)
        return;
    // The store's reason, if it gives one, is shown and nothing is written, so the page never
    // follows a folder that did not move.
    if (const auto why = _s.store->whyNotMoveFolder(_channel, folder, target)) {
        say(*why);
        return;
    }
    // target is the folder's full new path in both cases. A rename hands the store only its last
    // part: "a/b" becoming "a/c" passes "c", while a move passes the whole path.
    auto task = rename ? _s.store->renameFolder(_channel, folder, SpaceFile::folderName(target.value_or(QString())))
                       : _s.store->moveFolder(_channel, folder, target);
    afterWrite(this, std::move(task), [folder, target](FilesSpaceScreen *page, bool ok) {
        // On success, a page showing the folder or something beneath it goes along to the new
        // path; otherwise the old path still holds.
        if (ok)
            page->follow(folder, target);
    });
}

void FilesSpaceScreen::renameFolder(const QString &folder) {
    QPointer<FilesSpaceScreen> self(this);
    askFileWords(
        this,
        [self, folder](QString words) {
            if (!self)
                return;
            // Words holding "/" reach the store, which refuses them.
            if (words.contains(QLatin1Char('/'))) {
                if (self->_s.store)
                    afterWrite(self, self->_s.store->renameFolder(self->_channel, folder, words));
                return;
            }
            // Keeps the folder under its present parent: "a/b" renamed to "c" aims at "a/c", and a
            // folder at the top stays at the top.
            const std::optional<QString> target = SpaceFile::joinFolder(SpaceFile::folderParent(folder), words);
            if (!target || *target == folder)
                return;
            self->carryFolder(folder, target, true);
        },
        QStringLiteral("Rename folder"), std::nullopt, SpaceFile::folderName(folder));
}

// Offers the places a folder can go to. Each choice builds the full new path from the destination
// and the folder's own name, so moving "a/b" into "c" aims at "c/b".
void FilesSpaceScreen::moveFolder(const QString &folder) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    const QString name = SpaceFile::folderName(folder);
    QList<kit::Choice> choices;
    // Only a folder that has a parent can move up to the top; one already there gets no such
    // choice.
    if (SpaceFile::folderParent(folder))
        choices << kit::Choice{QStringLiteral("The top of the space"), lucide::layoutGrid, [self, folder, name] {
            if (self)
                self->carryFolder(folder, SpaceFile::joinFolder(std::nullopt, name), false);
        }};
    for (const QString &path : files_page::folderMoveTargets(_s.store->of(_channel).list, folder))
        choices << kit::Choice{SpaceFile::folderName(path), lucide::folder,
                               [self, folder, path, name] {
                                   if (!self)
                                       return;
                                   // An impossible path is told to the user here, as carryFolder
                                   // would take an empty target for the top of the space.
                                   const std::optional<QString> target = SpaceFile::joinFolder(path, name);
                                   if (!target)
                                       self->say(QStringLiteral("Couldn't move it there."));
                                   else
                                       self->carryFolder(folder, target, false);
                               },
                               false, {}, files_page::folderWhere(path)};
    kit::common::showChoices(this, choices, titled(stelvane::words::t(QStringLiteral("Move {name} to"), {{QStringLiteral("name"), name}})));
}

// Removes the folder without asking; deleteFolder does the asking first. withFiles decides whether
// what is in it goes too.
void FilesSpaceScreen::removeFolderNow(const QString &folder, bool withFiles) {
    if (!_s.store)
        return;
    afterWrite(this, _s.store->removeFolder(_channel, folder, withFiles), [folder](FilesSpaceScreen *page, bool ok) {
        if (!ok) {
            page->say(stelvane::words::t(QStringLiteral("Couldn't delete {name}."), {{QStringLiteral("name"), SpaceFile::folderName(folder)}}));
            return;
        }
        // A page inside the removed folder would show a place that is gone, so it goes to that
        // folder's parent: with "a/b" removed, a page on "a/b/c" lands on "a".
        if (page->_current && (*page->_current == folder || SpaceFile::inFolder(*page->_current, folder)))
            page->go(SpaceFile::folderParent(folder));
    });
}

void FilesSpaceScreen::deleteFolder(const QString &folder) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    QPointer<FilesStore> store = _s.store;
    const FilesChannel ch = _channel;
    // Judged on the list as it is now, with the store asked file by file whether it may be
    // changed. The result picks the choices: one plain delete for an empty folder, two ways when
    // allMine holds, and otherwise no choice, only the title.
    const files_page::FolderDeleteAsk ask = files_page::folderDeleteAsk(
        _s.store->of(_channel).list, folder,
        [store, ch](const SpaceFile &f) { return store && store->canChange(ch, f); }, _mine);
    QList<kit::Choice> choices;
    // Passes false for withFiles, which serves both an empty folder, where there is nothing to
    // lose, and the choice to keep what is in it.
    auto keep = [self, folder] {
        if (self)
            self->removeFolderNow(folder, false);
    };
    if (ask.empty) {
        choices << kit::Choice{QStringLiteral("Delete folder"), lucide::trash, keep, true};
    } else if (ask.allMine) {
        choices << kit::Choice{QStringLiteral("Delete the folder, keep what's in it"), lucide::folderInput, keep, false,
                               {}, ask.keepDetail};
        // Copied out because ask is a local that is gone by the time the choice is pressed.
        const QString second = ask.everythingTitle;
        choices << kit::Choice{QStringLiteral("Delete it and everything in it"), lucide::trash, [self, folder, second] {
            if (!self)
                return;
            // Deleting the contents takes a second confirmation; this inner choice is the only one
            // that passes true for withFiles.
            kit::common::showChoices(self,
                                     {kit::Choice{QStringLiteral("Delete everything"), lucide::trash,
                                                  [self, folder] {
                                                      if (self)
                                                          self->removeFolderNow(folder, true);
                                                  },
                                                  true}},
                                     titled(second));
        }, true};
    }
    kit::common::showChoices(this, choices, titled(ask.title));
}

} // namespace quorvel
