#pragma once

// Share links on screen: the page that makes a link for some files of a
// space, the list of the links this install made, and the page of one link
// (copy it, what it shares, who opened it, off, on, another week, remove).
// Every change goes through the share link service; the pages follow it.

#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/space_file.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

class FilesStore;
struct DealAccess;

// What the share link pages are given by the client's start-up.
struct DealScreenServices {
    QPointer<DealRooms> rooms;
    QPointer<FilesStore> store;
    // The user's shown name, put in a new link's manifest (empty: none).
    std::function<QString()> myName = {};
    // Puts the text on the clipboard; false when it did not take (none: the
    // system's clipboard).
    std::function<bool(const QString &)> copy = {};
};

namespace deal_screens {
// "2026-03-07 09:05", in local time.
QString when(const QDateTime &at);
// "Off", "Ran out", "Open" or "Open until …".
QString state(const DealLink &link);
// "1 view", else "<n> views".
QString viewCount(qint64 views);
QString lifeWords(DealLife life);
const char *lifeName(DealLife life);
// The line beside "What it shares": the one file's name or "<n> files",
// then " · " and the total size in words.
QString sharesLine(const std::vector<SpaceFile> &files);
// A view's second line: what was opened, when, and in what browser.
QString viewLine(const DealView &view, const std::vector<DealFileLine> &files);
// At most this many views are listed on a link's page.
inline constexpr int viewsShown = 200;
inline const char *notConnected() { return "Not connected to the relay yet. Try again in a moment."; }
} // namespace deal_screens

// A page of sections in a scroll, closed by Escape or its back control.
class DealPage : public QWidget {
    Q_OBJECT
public:
    DealPage(const QString &objectName, const QString &heading, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // Drops every section from index first on.
    void dropFrom(int first);
    void addSection(QWidget *section);
    void leave();
    // A toast while the page is shown.
    void say(const QString &text, bool danger);
    // Scrolls the section by this key into view once it is laid out.
    void reveal(const QString &key);
    QVBoxLayout *_list = nullptr;
    QScrollArea *_scroll = nullptr;
};

class DealShareScreen : public DealPage {
    Q_OBJECT
public:
    DealShareScreen(FilesChannel space, std::vector<SpaceFile> files, DealScreenServices services,
                    QString defaultTitle, QWidget *parent = nullptr);
    brisomar::BrisomarInput *titleField() const { return _title; }
    const std::optional<DealLink> &made() const { return _made; }
    bool busy() const { return _busy; }
    DealLife life() const { return _life; }
    void rebuild();

private:
    QWidget *whatItShares();
    QWidget *openFor();
    QWidget *viewers();
    QWidget *last();
    QCoro::Task<void> make();

    FilesChannel _space;
    std::vector<SpaceFile> _files;
    DealScreenServices _s;
    QString _defaultTitle;
    brisomar::BrisomarInput *_title = nullptr;
    DealLife _life = DealLife::week;
    bool _watermark = true;
    bool _downloads = false;
    bool _busy = false;
    std::optional<DealLink> _made;
};

class DealLinksScreen : public DealPage {
    Q_OBJECT
public:
    DealLinksScreen(FilesChannel space, DealScreenServices services, QWidget *parent = nullptr);
    bool loading() const { return _loading; }
    std::optional<QString> error() const { return _error; }
    void rebuild();

private:
    QCoro::Task<void> read();

    FilesChannel _space;
    DealScreenServices _s;
    bool _loading = true;
    std::optional<QString> _error;
};

class DealLinkScreen : public DealPage {
    Q_OBJECT
public:
    DealLinkScreen(FilesChannel space, DealLink link, DealScreenServices services, QWidget *parent = nullptr);
    // The link as the service's list has it now, else the one opened.
    DealLink link() const;
    bool busy() const { return _busy; }
    void rebuild();

private:
    QCoro::Task<void> read();
    QWidget *theLink(const DealLink &link);
    QWidget *whoOpened(const DealLink &link);
    QWidget *actions(const DealLink &link);
    void askRemove();
    // Runs one change with the service's access.
    void run(std::function<QCoro::Task<void>(DealRooms &, const DealAccess &)> action, bool closeAfter = false);
    QCoro::Task<void> runNow(std::function<QCoro::Task<void>(DealRooms &, const DealAccess &)> action,
                             bool closeAfter);

    FilesChannel _space;
    DealLink _opened;
    DealScreenServices _s;
    std::optional<std::vector<DealView>> _views;
    std::optional<QString> _error;
    bool _busy = false;
};

// With no files, the toast "There are no files here to share yet."; else
// the share page for them.
void shareAsLink(QWidget *context, FilesChannel space, std::vector<SpaceFile> files, DealScreenServices services,
                 QString defaultTitle);
void openDealLinks(QWidget *context, FilesChannel space, DealScreenServices services);

} // namespace quorvel
