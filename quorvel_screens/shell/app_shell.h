#pragma once

// The client's main window: a list side and a pane side, each with its own
// navigator. On a wide window (640 logical pixels and more) the pane stands
// beside the list, with the rail of places at the start; on a narrow one
// pages slide in over the list. The shell records where the user is in its
// back-and-forward history and acts on the "Go to" shortcuts.

#include "quorvel_messaging/circles/app_join.h"
#include "quorvel_screens/kit/nav_history.h"
#include "quorvel_screens/shell/command_sheet.h"
#include "quorvel_screens/shell/keys.h"

#include "stelvane_view/navigator.h"
#include "stelvane_view/view.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QKeyEvent;

namespace quorvel {
class Circle;
}

namespace quorvel::shell {

class AppShell;

// A side pane beside the current view: its id and a builder given the
// action that closes it.
struct ShellAside {
    QString id;
    std::function<QWidget *(std::function<void()> close)> build;
    // 0.4 × the available width, within 300..420 logical pixels.
    static int widthIn(int available);
};

// The screens the shell places. Each left empty shows a stand-in that names
// what is missing ("The conversation list is not in this build.").
struct ShellScreens {
    std::function<QWidget *()> conversations; // the list side's first page
    std::function<QWidget *()> archive;
    std::function<QWidget *()> settingsList;
    std::function<QWidget *(QString id, QString seek)> settingsSection;
    // "contacts", "voice", "wallet", "new", "plugins", …
    std::function<QWidget *(QString place)> place;
    std::function<QWidget *(qint64 thread, QStringList addresses, QString draft)> thread;
    std::function<QWidget *(QString seed)> circle;
    // The member list shown beside a circle, closed by close; none: the
    // circle's Members shows nothing beside it.
    std::function<QWidget *(QString seed, std::function<void()> close)> circleMembers;
    // What the app's join entry joins circles with; none joins nothing.
    QPointer<Circles> circles;
    // Marks every unread archived chat read, on the phone link and the
    // outside networks; gives how many it marked, throws on a failure.
    std::function<QCoro::Task<int>()> readArchived;
    // The seed of the space open inside the circle view, or none.
    std::function<std::optional<QString>()> openSpaceSeed;
    // A marketplace section's screen ("discover", "added", "mine", ...),
    // opened at a plug-in or with an argument, and whether a section is
    // offered on this device now. Without the screen the plug-ins place
    // stands in; without the rule every section is offered.
    std::function<QWidget *(QString section, std::optional<QString> plugin, std::optional<QString> seek,
                            std::optional<QString> arg)>
        pluginsSection;
    std::function<bool(const QString &section)> marketOffered;
    // Whether "My files" may be opened; the wide rail offers it while true
    // (the conversation list offers it where no rail stands).
    std::function<bool()> myFilesHere;
    // A circle's face at a size, for the wide rail's circles; none: the
    // rail lists no circles.
    std::function<QWidget *(const Circle &circle, int size)> circleFace;
    // Lands a member just brought into a circle in its welcome space (its
    // first space when it names none), on the page circle made; none: the
    // circle opens on its list.
    std::function<void(QWidget *circlePage)> landIn;
};

// A page that says which screen is not here yet.
QWidget *standIn(const QString &title, const QString &what, bool showBack = true);
// "<what> is not in this build."
QString missingSentence(const QString &what);

struct ShowOptions {
    std::optional<QString> section;
    std::optional<QString> showing;
    std::optional<qint64> thread;
};

// The shell's state and actions; screens reach it through AppShell::maybeOf.
class AppShellState : public QObject {
    Q_OBJECT
public:
    AppShellState(Keys *keys, ShellScreens screens, QObject *parent = nullptr);
    ~AppShellState() override;

    // Shows page in the pane, over its first route, keyed as the caller
    // keyed it (the page's object name).
    void show(QWidget *page, ShowOptions options = {});
    // Pops the pane back to its first route.
    void close();
    // A place of the shell: "messages", "archive", "settings", "contacts",
    // "voice", "wallet", "new", "plugins".
    void go(const QString &place);
    void compose(std::optional<QString> body = std::nullopt);
    void settings(std::optional<QString> id = std::nullopt, std::optional<QString> seek = std::nullopt);
    void settingsGone();
    // A marketplace section in the settings pane; one not offered here opens
    // "discover"; neither a section nor a plug-in opens the "plugins" section.
    void plugins(std::optional<QString> section = std::nullopt, std::optional<QString> plugin = std::nullopt,
                 std::optional<QString> seek = std::nullopt, std::optional<QString> arg = std::nullopt);
    void openThread(qint64 thread, QStringList addresses = {}, std::optional<QString> draft = std::nullopt);
    void openCircle(const QString &seed);
    // A circle the user was just brought into: opened, and landed in.
    void bringInto(const QString &seed);
    // The app's join entry: a blend invite, a circle's join link, an invite
    // word's link or a bare word. A circle joined opens.
    QCoro::Task<JoinFound> joinByLink(QString text);
    bool openAside(ShellAside aside);
    void closeAside(std::optional<QString> id = std::nullopt);
    std::optional<QString> asideOpen() const;
    void toggleCircleMembers(const QString &seed);
    std::optional<QString> membersShownFor() const { return _membersFor; }
    // Back and forward along the history; false at either end.
    bool back();
    bool forward();

    // Where the user is now, and whether a page covers it.
    kit::NavPlace place() const;
    bool somethingOver() const;
    kit::NavHistory &history() { return _history; }
    Keys *keys() const { return _keys; }

    bool archiveOpen() const;
    // The archive view's page while it is open.
    QWidget *archivePage() const;
    bool settingsOpen() const;
    bool circleOpen() const;
    std::optional<QString> openCircleSeed() const { return _openCircle; }
    std::optional<QString> showing() const { return _showing; }
    std::optional<QString> shownSection() const { return _shownSection; }
    int paneChanges() const { return _paneChanges; }
    stelvane::view::Navigator *listNavigator() const { return _list; }
    stelvane::view::Navigator *paneNavigator() const { return _pane; }

    // The badges the list sets and the shell shows.
    void setUnread(int n);
    int unread() const { return _unread; }
    // Unread archived chats: the phone link's and the outside networks'.
    void setArchivedUnread(int phone, int inbox);
    int archiveBadge() const { return _archivedUnreadPhone + _archivedUnreadInbox; }
    // Marks every unread archived chat read and toasts how it went.
    QCoro::Task<void> archiveRead();
    // Pages lie over the list (the narrow layout): only then is a page
    // swiped back.
    bool overList() const { return !wide(); }

    // Acts on a "Go to" shortcut; true when the key was one.
    bool takeKey(const QKeyEvent &event);
    // The command palette over the window: the places, the user's circles
    // and the shell's commands, found by name. Asked again while it stands,
    // its field takes the keys again.
    void openPalette();
    stelvane::view::Route *palette() const { return _palette && !_palette->isPopped() ? _palette.data() : nullptr; }
    // What the palette offers now, in its order.
    std::vector<ShellCommand> paletteCommands();

    // Called by the shell when its navigators exist.
    void attach(AppShell *shell, stelvane::view::Navigator *list, stelvane::view::Navigator *pane);
    // The shell is going: its pages leave without touching it.
    void detach();
    bool wide() const;

Q_SIGNALS:
    void changed();
    void toast(QString text);

private:
    friend class AppShell;
    void openCircleFor(const QString &seed, bool land);
    void placeSoon();
    void placeLook();
    void listHome();
    bool openSettingsList(std::function<void()> thenAgain);
    void showSection(const QString &id, const QString &seek);
    QWidget *make(const std::function<QWidget *()> &made, const QString &title, const QString &what);
    void apply(const kit::NavPlace &place);
    void paneCleared();
    void togglePaneList();
    bool focusSearch();
    void run(KeyCommand command);

    QPointer<Keys> _keys;
    ShellScreens _screens;
    QPointer<AppShell> _shell;
    QPointer<stelvane::view::Navigator> _list;
    QPointer<stelvane::view::Navigator> _pane;
    kit::NavHistory _history;
    std::optional<kit::NavPlace> _lastSeen;
    bool _lookScheduled = false;
    bool _stepping = false;

    QPointer<stelvane::view::Route> _paneRoute;
    QPointer<stelvane::view::Route> _palette;
    QPointer<QWidget> _page;
    std::optional<qint64> _thread;
    std::optional<QString> _showing;
    std::optional<QString> _section;
    std::optional<QString> _shownSection;
    int _paneChanges = 0;

    QPointer<stelvane::view::Route> _archiveRoute;
    QPointer<stelvane::view::Route> _settingsRoute;
    QPointer<stelvane::view::Route> _circleRoute;
    std::optional<QString> _openCircle;
    std::optional<QString> _membersFor;
    std::optional<ShellAside> _aside;
    int _unread = 0;
    int _archivedUnreadPhone = 0;
    int _archivedUnreadInbox = 0;
};

// The shell's window content.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(AppShellState *state, QWidget *parent = nullptr);
    ~AppShell() override;

    AppShellState *state() const { return _state; }
    bool wide() const { return _wide; }
    bool listHidden() const { return _listHidden; }
    void setListHidden(bool hidden);
    QWidget *rail() const { return _rail; }
    QWidget *asidePane() const { return _asideBox; }

    // The shell above a place in the page tree (no dependency); none when
    // there is none.
    static AppShellState *maybeOf(const QWidget *from);
    static bool wideOf(const QWidget *from);
    static bool railOf(const QWidget *from);
    static std::optional<QString> asideOf(const QWidget *from);
    // A circle's members beside it in the wide shell around context; false
    // outside one (the caller then opens its drawer).
    static bool toggleMembersBeside(const QWidget *context, const QString &seed);
    // What the pane shows ("voice", "settings", "circle", "inbox:<net>:<chat>",
    // ...), or none; none without a shell.
    static std::optional<QString> showingOf(const QWidget *from);
    // The height a list keeps free at its foot for the places' pill: the
    // pill and its gap on a narrow window, nothing on a wide one or
    // without a shell.
    static int pillRoom(const QWidget *from);
    // Pushes page over the current place with the shell's slide; completes
    // nothing: the page pops itself.
    static bool pushOver(const QWidget *from, QWidget *page);

    static constexpr int kWideFrom = 640;
    static constexpr int kListWidth = 340;
    static constexpr int kPillGap = 16; // under the pill

    void showAside(QWidget *content, int width);
    void hideAside();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void arrange();
    void buildRail();
    void refreshRail();
    void showNewMenu();
    // The user's circles on the wide rail, above its "New".
    void fillRailCircles();

    QPointer<AppShellState> _state;
    stelvane::view::Navigator *_list;
    stelvane::view::Navigator *_pane;
    QWidget *_rail = nullptr;
    QWidget *_railCircles = nullptr;
    QStringList _railCirclesShown;
    QWidget *_listBox = nullptr;
    QWidget *_asideBox = nullptr;
    QPointer<QWidget> _asideContent;
    int _asideWidth = 0;
    bool _wide = false;
    bool _arranged = false;
    bool _listHidden = false;
    int _hairline = -1; // the x of the line between the list and the pane
    int _pillHeight = 0;
};

} // namespace quorvel::shell
