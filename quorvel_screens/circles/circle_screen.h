#pragma once

// The screen of one circle: its spaces under their groupings, who talks in
// each call, the newest line of each space, and the circle menu. It keeps
// no copy of the circle: every change of the circles or the spaces service
// builds its CircleView again from the circle found by its seed.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/space_kit/space_kit.h"
#include "quorvel_messaging/spaces/spaces.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace quorvel {

class CircleBlends;
class Circles;
class FilesStore;
class SpotifyMusic;

namespace circle_screen {

// The seed of the space last opened from a circle; the list marks it in
// the wide layout. One for the client, made by its root.
class OpenSpaceSeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<QString> value() const { return _value; }
    void set(std::optional<QString> seed);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _value;
};

// The music shown under a call: the cover's address when known, the title.
struct CircleMusic {
    std::optional<QString> cover;
    QString title;
    bool operator==(const CircleMusic &) const = default;
};

// The user's own playing song as the circle screens show it; changed only
// when that record changes, not on every tick of the music.
class MusicShown : public QObject {
    Q_OBJECT
public:
    explicit MusicShown(SpotifyMusic *music, QObject *parent = nullptr);
    const std::optional<CircleMusic> &value() const { return _value; }

Q_SIGNALS:
    void changed();

private:
    void look();
    QPointer<SpotifyMusic> _music;
    std::optional<CircleMusic> _value;
};

// What the circle screens stand on, handed in by the client's root.
struct CircleScreenServices {
    QPointer<Circles> circles;
    QPointer<Voice> voice;
    QPointer<FilesStore> files;
    QPointer<OpenSpaceSeed> openSeed;
    // The user's own song, shown under the user's call; and how covers load.
    QPointer<MusicShown> music;
    CoverImages covers;
    space_kit::SpaceKit spaces;
    // The page of a files space (the files screens); none: the space kit's.
    std::function<QWidget *(const VoiceChannel &space)> filesSpacePage;
    // Shows page in the shell's content pane under key, with the place
    // shown; false when no shell stands above context (the page is pushed).
    std::function<bool(QWidget *context, QWidget *page, QString key, QString place)> showInShell;
    // Whether the shell above context lays out side by side, and shows the
    // circle now.
    std::function<bool(const QWidget *context)> wide;
    std::function<bool(const QWidget *context)> showsCircle;
    // The circle the shell above context shows now, none without one.
    std::function<std::optional<QString>(const QWidget *context)> shellCircle;
    // The room the shell above context keeps at the bottom for its places pill.
    std::function<int(const QWidget *context)> pillRoom;
    // Toggles the member list beside the circle; false without a shell.
    std::function<bool(QWidget *context, const QString &seed)> toggleMembers;
    // Asks the space page of seed to open the thread of root once shown.
    std::function<void(const QString &root, const QString &seed)> askThread;
    // Joins a space's call when it is pressed; throws with the sentence.
    std::function<QCoro::Task<void>(VoiceChannel space)> join;
    // The members drawer, where no shell shows the member list; its
    // invitePeople is also the menu's "Invite people".
    members_drawer::CircleMembersServices members;
    // Circle settings on its overview; none: not offered.
    std::function<void(QWidget *context, const Circle &circle)> openSettings;
    // A space's settings page; none: not offered.
    std::function<void(QWidget *context, const Circle &circle, const QString &spaceId)> spaceSettings;
    // The sheet that invites a circle into a space's blend; none: not offered.
    std::function<void(QWidget *context, const Circle &circle, const QString &spaceId)> inviteCircle;
    // The new-space page for a grouping or none, and the arranging page;
    // none: not offered.
    std::function<QWidget *(const Circle &circle, std::optional<QString> grouping)> newSpacePage;
    std::function<QWidget *(const QString &seed)> arrangePage;
};

struct CircleVoicePerson {
    QString id; // "me" for the user
    QString name;
    bool video = false;
    bool screen = false;
    bool me() const { return id == u"me"; }
    bool operator==(const CircleVoicePerson &) const = default;
};

struct CircleSpaceView {
    CircleSpace space;
    VoiceChannel channel;
    int unread = 0;
    int mentions = 0;
    std::optional<QString> lastLine;
    QStringList talking;
    std::vector<CircleVoicePerson> people;
    // How many in the call only listen, when the space is a stage.
    std::optional<int> listeners;
    // The song playing into the call, when one is.
    std::optional<CircleMusic> music;
    bool here = false;
    std::optional<int> files;
    bool outOfBlend = false;
    bool blended = false;
    std::vector<SpaceThreadEntry> threads;
    // The root message's summary of each listed thread.
    QHash<QString, QString> threadSummaries;

    QString icon() const;
    bool blend() const { return blended; }
    // The threads with the newest replies, newest first, at most 3.
    std::vector<SpaceThreadEntry> listedThreads() const;
};

struct CircleSection {
    std::optional<QString> grouping;
    std::vector<CircleSpaceView> spaces;
};

struct CircleView {
    Circle circle;
    std::vector<CircleSpaceView> spaces;
    std::optional<QString> openSeed;
    bool canManage = false;
    int online = 0;

    std::vector<CircleSection> sections() const;
    std::vector<CircleSpaceView> live() const;
};

// Whether two views show the same: the screen builds its widgets again
// only when they differ.
bool sameShown(const CircleView &a, const CircleView &b);

// What the page around the list shows (title, face, banner, chrome): while
// it stays the same a new view makes only the list again.
struct PageChrome {
    QString name;
    QString summary;
    QString hue;
    QString icon;
    std::optional<QString> picture;
    std::optional<QString> banner;
    std::optional<QString> by;
    std::optional<stelvane::Json> pictureFile;
    std::optional<stelvane::Json> bannerFile;
    // None: built with no theme above.
    std::optional<bool> bevel;
    bool operator==(const PageChrome &) const = default;
};
PageChrome pageChromeOf(const CircleView &view, std::optional<bool> bevel);

// The kind word of a space kind: "Chat & voice", "Text", "Files", "Open space".
QString kindWord(SpaceKind kind);

// The view of a circle now; wide and showsCircle as the shell above says.
CircleView circleView(const CircleScreenServices &s, const Circle &circle, bool wide, bool showsCircle);

// Opens a circle's space: in the shell's content pane, else pushed.
void openCircleSpace(QWidget *context, const CircleScreenServices &s, const VoiceChannel &channel);
QWidget *circleSpacePage(const CircleScreenServices &s, const VoiceChannel &channel, const QString &key);
// What a press on a space row does; whether a join was started.
bool pressCircleSpace(QWidget *context, const CircleScreenServices &s, const CircleSpaceView &view, bool wide);

// The space menu: its title ("{name} · {kind word}", "· Blend" for a
// blend) and its entries in order; each action acts on the newest copy of
// the circle and shows nothing once context is gone.
QString circleSpaceMenuTitle(const CircleSpaceView &view);
QList<kit::Choice> circleSpaceMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                                          const CircleSpaceView &view);
void showCircleSpaceMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                         const CircleSpaceView &view);

// The circle menu, titled with its name, and its choices in order.
void showCircleMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle);
QList<kit::Choice> circleMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle);
void confirmLeaveCircle(QWidget *context, const CircleScreenServices &s, const Circle &circle);
void openCircleSettings(QWidget *context, const CircleScreenServices &s, const Circle &circle);
// The new-space page: in the shell's pane (keyed "circle-new-{seed}-{grouping}"), else pushed.
void openCircleNewSpace(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                        std::optional<QString> section = std::nullopt);
void openArrangeSpaces(QWidget *context, const CircleScreenServices &s, const Circle &circle);
// The list menu (right click on the list) and the grouping menu, for managers.
QList<kit::Choice> circleListMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle);
void showCircleListMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle);
QList<kit::Choice> circleGroupingMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                                             const QString &grouping);
void showCircleGroupingMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                            const QString &grouping);
// Asks for a new grouping's name; a name the circle has already toasts.
void askNewCircleGrouping(QWidget *context, const CircleScreenServices &s, const Circle &circle);
// Places a space (Circles::placeSpace) or moves a grouping, on the newest
// copy of the circle; a refusal shows nothing.
void placeCircleSpace(const CircleScreenServices &s, const Circle &circle, const QString &space,
                      std::optional<QString> grouping, std::optional<QString> before);
void moveCircleGrouping(const CircleScreenServices &s, const Circle &circle, const QString &grouping, int index);
// What a new grouping's name does: none when it may be added, else the toast
// (empty for nothing at all).
std::optional<QString> newGroupingRefusal(const Circle &circle, const QString &text);

} // namespace circle_screen

namespace circle_list {
// The second line of a space row, or none.
std::optional<QString> circleSpaceLine(const circle_screen::CircleSpaceView &view);
// "You're talking", else "{name} is talking".
QString talkingAlone(const QString &name);
} // namespace circle_list

class CircleSpaceList;
struct CircleSpaceListHandlers;

// The screen for a circle's seed ("circle" usage page).
class CircleScreen : public QWidget {
    Q_OBJECT
public:
    CircleScreen(QString seed, circle_screen::CircleScreenServices services, QWidget *parent = nullptr);
    ~CircleScreen() override;

    const QString &seed() const { return _seed; }
    const circle_screen::CircleScreenServices &services() const { return _s; }
    // The view last shown; none after the circle went.
    const std::optional<circle_screen::CircleView> &view() const { return _view; }
    int builds() const { return _builds; }
    // How many changes found nothing new to show.
    int keptBuilds() const { return _kept; }
    // Builds again now (the screen also does so after each change).
    void rebuild();
    // Opens the circle's welcome space, else its first space, once the
    // circle holds one: where a member just brought in lands.
    void land();

protected:
    bool event(QEvent *e) override;
    void followChrome();

private:
    void soon();
    void build(bool always);
    QWidget *pageFor(const circle_screen::CircleView &view);
    CircleSpaceList *listFor(const circle_screen::CircleView &view);
    // Shows a new view in the kept page: its list updated in place.
    void swapList(const circle_screen::CircleView &view);
    std::optional<bool> bevelNow();
    CircleSpaceListHandlers listHandlers(const circle_screen::CircleView &view);
    QWidget *leftPage();

    QString _seed;
    circle_screen::CircleScreenServices _s;
    std::optional<circle_screen::CircleView> _view;
    QPointer<QWidget> _page;
    QPointer<QScrollArea> _scroll;
    QPointer<CircleSpaceList> _list;
    void landNow();
    bool _scheduled = false;
    bool _landing = false;
    bool _heldBack = false;
    bool _left = false;
    // The chrome the page was built under (none: built before a theme was
    // above); a change builds it anew.
    std::optional<bool> _bevel;
    std::optional<circle_screen::PageChrome> _chrome;
    int _builds = 0;
    int _kept = 0;
    double _bannerShown = 0;
};

} // namespace quorvel
