#pragma once

// The page of one files space, or of the user's own drive: one folder at a
// time (or what a search finds in it and under it) as a list or a grid, the
// uploads on their way and the unfinished ones the service holds, the folder
// bar, adding files by picking or dropping, and each file's menu. The page
// never writes the space itself: every change goes through the files store,
// and the page rebuilds when the store tells of one.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_screens/files/deal_screens.h"
#include "quorvel_screens/files/folder_sync_entry.h"
#include "quorvel_screens/files/send_to_chat.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AppState;
class HangoutRoom;
class ThumbPictures;
class Voice;
class WatchTogether;

// A files space's own room, from the space screens: the page holds it while
// it is shown, switches to its chat, and offers its invite and settings.
// Empty for My files and where the space screens are not at hand.
struct FilesSpaceRoom {
    QPointer<Voice> voice;
    std::function<QWidget *(HangoutRoom *room)> chat = {};
    std::function<void(QWidget *context, const VoiceChannel &space)> invite = {};
    std::function<void(QWidget *context, HangoutRoom *room)> settings = {};
    // The blend strip above the page's body when the space is blended (the
    // body itself otherwise); none: no strip.
    std::function<QWidget *(QWidget *body)> blendStrip = {};
};

// What the files screens are given by the client's start-up.
struct FilesScreenServices {
    QPointer<FilesStore> store;
    QPointer<LocalThumbs> thumbs;
    QPointer<AppState> state;
    FilePlatformHost platform = {};
    // The user's own id in spaces, and the spaces' name of a member's key id.
    std::function<std::optional<QString>()> meId = {};
    std::function<QString(QString)> nameOf = {};
    // Opens a file's preview; without it a file opens with the system's
    // program once it is on this device.
    std::function<void(QWidget *context, FilesChannel channel, SpaceFile file)> openFile = {};
    // The folder sync of My files, which makes each space's on first use;
    // the folder picker its entry uses (none: the system's).
    QPointer<FolderSync> folderSync;
    SyncFolderPicker pickFolder = {};
    // Watching a video or audio file together in the live call; offered
    // while the watch-together plug-in is on in it (off when not told).
    QPointer<WatchTogether> watch = {};
    std::function<bool()> watchPluginOn = {};
    // Sending a file of My files on into a space's chat or to a friend.
    SendToChatServices send = {};
    // Share links (the store is taken from above).
    DealScreenServices deals = {};
    // The file menu of the page a preview was opened from; none: the
    // preview has no "More".
    std::function<void(const SpaceFile &file)> fileMenu = {};
    // The calls' recorder: an .mp4 that holds one of its recordings opens
    // in the mixer; none: every video plays.
    QPointer<CallRecorder> recorder = {};
    // The room of a space's page (not My files').
    FilesSpaceRoom room = {};
};

class FilesSpaceScreen : public QWidget {
    Q_OBJECT
public:
    // syncEntry: shown under the toolbar (My files passes its own).
    FilesSpaceScreen(FilesChannel channel, FilesScreenServices services, QWidget *syncEntry = nullptr,
                     QWidget *parent = nullptr);
    // A space's page: it holds the space's room while it lives.
    FilesSpaceScreen(const VoiceChannel &space, FilesScreenServices services, QWidget *parent = nullptr);
    ~FilesSpaceScreen() override;

    const FilesChannel &channel() const { return _channel; }
    bool mine() const { return _mine; }
    std::optional<QString> current() const { return _current; }
    QString search() const { return _search; }
    // Whether the space's chat stands in place of its files.
    bool chatShown() const { return _chat; }
    // The space's room: the one held, else the one the spaces service has.
    HangoutRoom *room() const;
    // Goes to a folder (none: the top) and ends the search.
    void go(std::optional<QString> folder);
    void setSearch(const QString &text);
    // Uploads picked or dropped files into the folder on show.
    void add(const std::vector<PickedFile> &picked);
    void pick();
    // Back steps out of the folder first; false when the page may go.
    bool stepBack();
    // The page's text for the usage log.
    QString usagePage() const;
    // Rebuilds now (tests and galleries; the store's changes do it soon).
    void rebuild();
    // Keeps the page inside a folder that moved from from to to.
    void follow(const QString &from, const std::optional<QString> &to);
    // A danger toast while the page is shown.
    void sayAloud(const QString &sentence);

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuildSoon();
    void buildToolbar();
    QWidget *folderBar(bool empty, bool mayFolder, int fileCount);
    QWidget *content(bool empty, bool mayAdd);
    QWidget *errorCallout(const FilesSpace &space); // the list could not be read
    QWidget *quotaLine(const FilesSpace &space);
    void showSortChoices();
    QWidget *viewControl(); // list or grid
    QWidget *emptyContent(bool mayAdd);
    QWidget *uploadRow(const std::shared_ptr<Transfer> &transfer);
    QWidget *partRow(const FilesPart &part); // an upload stopped halfway
    void removePart(const FilesPart &part);
    QWidget *listColumns(bool searching);    // the wide list's column titles
    QWidget *fileRow(const SpaceFile &file, bool searching, bool wide);
    QWidget *folderRow(const QString &path, bool searching);
    QWidget *fileTile(const SpaceFile &file);
    QWidget *folderTile(const QString &path);
    // A row or tile pressed to open, held or right-clicked for its menu.
    QWidget *filePress(const QString &label, const SpaceFile &file);
    QWidget *folderPress(const QString &label, const QString &path);
    void say(const QString &sentence);
    DealScreenServices dealServices() const;
    void openFile(const SpaceFile &file);
    // withOpen: the menu of a file on show elsewhere has no "Open".
    void fileMenu(const SpaceFile &file, bool withOpen = true);
    void folderMenu(const QString &path);
    void newFolder(); // in the folder on show
    void newFolderIn(std::optional<QString> parent);
    QString fileMenuTitle(const SpaceFile &file) const;
    void renameFile(const SpaceFile &file);
    void moveFileTo(const SpaceFile &file);
    void moveFileInto(const SpaceFile &file, std::optional<QString> folder);
    void deleteFile(const SpaceFile &file);
    void renameFolder(const QString &folder);
    void moveFolder(const QString &folder);
    void carryFolder(const QString &folder, const std::optional<QString> &target, bool rename);
    void deleteFolder(const QString &folder);
    void removeFolderNow(const QString &folder, bool withFiles);
    void setOver(bool over);
    bool onTop() const;
    void spaceSync(bool mayAdd);
    void markTile(QWidget *tile, const SpaceFile &file);
    void makeRoomActions(QList<QWidget *> &trailing);
    // The line under the name, also the bevelled title bar's second line.
    void setLine(const QString &text);
    void holdRoom();
    void flipChat();
    // The actions the room allows; removed: none at all.
    void showActions(HangoutRoom *room, bool removed);
    // The removal sentence alone, or the chat, in place of the files.
    bool showRemoved(HangoutRoom *room);
    bool showChat(HangoutRoom *room);

    FilesChannel _channel;
    std::optional<VoiceChannel> _space;
    QPointer<HangoutRoom> _held;
    bool _holding = false;
    bool _chat = false;
    QPointer<QWidget> _chatView;
    QPointer<HangoutRoom> _chatRoom;
    QWidget *_linksAction = nullptr;
    QWidget *_chatAction = nullptr;
    QWidget *_filesAction = nullptr;
    QWidget *_inviteAction = nullptr;
    QWidget *_settingsAction = nullptr;
    FilesScreenServices _s;
    bool _mine = false;
    std::optional<QString> _current;
    QString _search;
    bool _searchOpen = false;
    bool _soon = false;
    bool _opened = false;
    bool _over = false;
    bool _guarded = false;
    std::optional<bool> _narrowBuilt;
    bool _bevelBuilt = false; // the toolbar's search field stands in a well
    std::optional<bool> _wideBuilt;
    QPointer<QWidget> _syncEntry;
    QPointer<QWidget> _window;
    QWidget *_page = nullptr;
    QWidget *_lineLabel = nullptr;
    QWidget *_toolbar = nullptr;
    QWidget *_searchField = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_parts = nullptr;
    QWidget *_dropHint = nullptr;
    QWidget *_body = nullptr;
    // The thumbnails the tiles and rows drew last, kept across rebuilds.
    std::shared_ptr<ThumbPictures> _pictures;
};

} // namespace quorvel
