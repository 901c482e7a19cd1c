#pragma once

// A circle's settings: one frame around its sections (overview, roles,
// plugins, members, invites, welcome, paid, automod, spaces). Wide, a
// sidebar of sections stands beside the chosen one; narrow, the sidebar is
// the page and each section opens on its own page. The page keeps no copy
// of the circle: it looks it up by its seed on every build.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_screens/circles/person_menu.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {
class PluginRegistry;

class Circles;
class Voice;

namespace circle_settings {

enum class Section : quint8 { overview, roles, plugins, members, invite, welcome, paid, automod, spaces };

// One section as the sidebar and the page show it.
struct SectionInfo {
    Section id;
    QString name;  // "overview", "roles", … (keys and usage pages)
    QString label; // the page's title and the sidebar row's text
    stelvane::icons::LucideIcon icon;
    QString hue;
    QString group; // the heading over a run of rows
    CirclePerm perm;
};
// The nine, in page order.
const std::vector<SectionInfo> &sections();
const SectionInfo &infoOf(Section s);

// What the words page asks: title, initial text, hint; the text it gives
// back (never empty without a hint).
struct WordsAsk {
    QString title;
    QString initial;
    QString hint;
    std::function<void(QString)> done;
    // The most characters the field takes, when the words have a limit.
    std::optional<int> most = {};
};

// What the settings screens stand on, handed in by the client's root or
// the console's start-up.
struct CircleSettingsServices {
    QPointer<Circles> circles;
    QPointer<Voice> voice;
    // The people of a circle; circlePeople on circles when empty.
    std::function<std::vector<CirclePerson>(const Circle &)> people;
    // The person menu of a member (the card that heads it); the least card
    // when it has no card of its own.
    new_circle::PersonMenuServices personMenu;
    // The words page over context; a built-in one when empty.
    std::function<void(QWidget *context, WordsAsk ask)> askWords;
    // The picture and banner pickers, the invite-people sheet; the rows
    // are left out when empty.
    std::function<void(QWidget *context, const Circle &)> choosePicture;
    std::function<void(QWidget *context, const Circle &)> chooseBanner;
    std::function<void(QWidget *context, const Circle &)> invitePeople;
    // The new-space and arrange screens of a circle's seed; rows left out
    // when empty.
    std::function<QWidget *(const QString &seed)> newSpace;
    std::function<QWidget *(const QString &seed)> arrangeSpaces;
    // Whether the shell above context shows the circle, and sending it to
    // its messages place; both empty outside a shell.
    std::function<bool(const QWidget *context, const QString &seed)> shellShows;
    std::function<void(const QWidget *context)> shellToMessages;
    // The network's public site host, without a scheme.
    QString siteHost;
    // Puts text on the clipboard; the system clipboard when empty.
    std::function<void(const QString &)> copy;
    // The own wallet's address, none without one; a contract call from it
    // after its approval (kind, contract, call data, the circle's name the
    // approval names, and what it shows: the receiver and the amount in
    // Quintar's base units as decimal digits), giving the hash and throwing
    // the wallet's sentence. The paid section shows its callouts without them.
    std::function<std::optional<QString>()> ownWallet;
    std::function<QCoro::Task<QString>(QWidget *context, QString kind, QString to, QString data, QString circleName,
                                       QString receiver, QString amount)>
        callOwn;
    // Renewing a circle's key; the circles' own renewal when empty.
    std::function<QCoro::Task<bool>(Circle)> renewKeyNow;
    // The circle section of the plug-in of that id ("notion", "claude"),
    // shown in the plugins section after a gap; none when empty or null.
    // mayChange: the account may change the circle.
    std::function<QWidget *(const Circle &circle, bool mayChange, const QString &pluginId)> pluginSection;
    // Opens the circle's soundboard over context; the row does nothing when empty.
    std::function<void(QWidget *context, const Circle &circle)> openSoundboard;
    // The plug-ins a circle switches on for everyone; none: no circle plug-in.
    // It outlives the screens (start-up's).
    PluginRegistry *plugins = nullptr;
    // What a space's blend section invites with (friends, share, marks);
    // its circles are these settings' own.
    blend_invite::BlendServices blend;
};

// The circle as the list has it now, else the given copy.
Circle newest(const CircleSettingsServices &s, const Circle &circle);

// The person menu's services: those given, on these settings' circles.
new_circle::PersonMenuServices personMenuOf(const CircleSettingsServices &s);

// "1 space", "3 spaces", "2 people": the word as it is for one, else the
// plural given, else the word and "s".
QString count(qsizetype n, const QString &word, const QString &plural = {});

// Whether the signing identity owns the circle (a circle made without an
// owner's key has none).
bool isOwner(const CircleSettingsServices &s, const Circle &circle);
// The sections the user may see, in page order.
std::vector<Section> shown(const CircleSettingsServices &s, const Circle &circle);

// A role ("@" for everyone), space or member opened from a section.
struct OpenTarget {
    QString id;
    QString kind; // "role", "space", anything else: "person"
    bool operator==(const OpenTarget &) const = default;
};
// Its title, none once it is gone.
std::optional<QString> openTitle(const CircleSettingsServices &s, const Circle &circle, const OpenTarget &target);

// The head of the overview: "You own this circle. 5 people · 3 spaces · 2 roles".
QString summaryLine(const Circle &circle, const std::vector<CirclePerson> &people);

// The kind of a space as the settings show it.
struct SpaceKindInfo {
    QString label;
    stelvane::icons::LucideIcon icon;
    QString description;
};
SpaceKindInfo kindInfo(SpaceKind kind);
// The second line of a space row in the spaces section.
QString spaceSubtitle(const CircleManifest &manifest, const CircleSpace &space);
// Which of a space's six rows it has.
bool hasReadOnlyRow(const CircleSpace &space);
bool hasAdminsOnlyRow(const CircleSpace &space);

// The short link as shown ("<site>/c/word") and its description.
QString shortLink(const CircleSettingsServices &s, const QString &word);
// The invite section's words in the language in use.
QString inviteWords(const char *text);

// The actions of the sidebar's last rows and of the invite word; each
// catches its failures, logs them under "circles: " and shows the failure
// words, and shows nothing once context is gone.
QCoro::Task<void> chooseInviteWord(QPointer<QWidget> context, CircleSettingsServices s, Circle circle,
                                   std::optional<QString> word);
void leave(QWidget *context, const CircleSettingsServices &s, const Circle &circle);
void remove(QWidget *context, const CircleSettingsServices &s, const Circle &circle);

// Deleting, step by step: each space in space order removed while the
// circle is still listed; refusals counted, not stopping the loop.
struct DeleteSteps {
    std::function<std::optional<Circle>(const QString &seed)> find;
    std::function<QCoro::Task<bool>(Circle circle, QString space)> removeSpace;
    std::function<QCoro::Task<void>(Circle circle)> leave;
    static DeleteSteps on(QPointer<Circles> circles);
};
struct DeleteOutcome {
    int refused = 0;
    bool gone = false; // the circle left the list meanwhile
};
QCoro::Task<DeleteOutcome> removeSpaces(DeleteSteps steps, Circle circle);
// The whole deletion after the sheet: with any refusal, "Couldn't delete
// {n} of {circle}'s spaces" and the circle is kept; else it is left and
// "{circle} deleted" shows.
QCoro::Task<void> deleteWith(QPointer<QWidget> context, CircleSettingsServices s, Circle circle, DeleteSteps steps);

// Renews the circle's key now: "{circle} has a new key", else, refused or
// failed, "Couldn't make a new key" (a failure is logged, never passed on).
QCoro::Task<void> renewKey(QPointer<QWidget> context, CircleSettingsServices s, Circle circle);

// Opens the full-window page on the root navigator ("circle-settings").
void openFull(QWidget *context, const CircleSettingsServices &s, const QString &seed);

} // namespace circle_settings

class CircleSettingsSidebar;
namespace circle_settings {
struct ViewMemory;
}

// The page itself; embedded in the console's circle pane it has no close
// control and no back control on its sidebar.
class CircleSettingsPage : public QWidget {
    Q_OBJECT
public:
    CircleSettingsPage(QString seed, circle_settings::CircleSettingsServices services,
                       circle_settings::Section initial = circle_settings::Section::overview, bool embedded = false,
                       QWidget *parent = nullptr);

    const QString &seed() const { return _seed; }
    bool embedded() const { return _embedded; }
    bool wide() const { return _wide; }
    circle_settings::Section section() const { return _section; }
    const std::optional<circle_settings::OpenTarget> &target() const { return _target; }
    bool qrShown() const { return _qr; }
    QString usagePage() const { return QStringLiteral("circle/settings/overview"); }
    // Builds again now (the page also does so after each change).
    void rebuild();
    // What a pick on the sidebar does.
    void pick(circle_settings::Section section);
    void open(circle_settings::OpenTarget target);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void soon();
    QWidget *goneBody(const QString &sentence);
    QWidget *wideLayout(const Circle &circle);
    QWidget *narrowLayout(const Circle &circle);
    QWidget *closeControl();

    QString _seed;
    circle_settings::CircleSettingsServices _s;
    circle_settings::Section _section;
    bool _embedded;
    bool _wide = false;
    bool _qr = false;
    bool _scheduled = false;
    std::optional<circle_settings::OpenTarget> _target;
    std::shared_ptr<circle_settings::ViewMemory> _memory;
    QPointer<QWidget> _page;
    int _scrolled = 0;
};

// One section opened on its own page (the narrow layout), with its own QR
// flag ("circle/settings/{name}").
class CircleSettingsSectionPage : public QWidget {
    Q_OBJECT
public:
    CircleSettingsSectionPage(QString seed, circle_settings::CircleSettingsServices services,
                              circle_settings::Section section, QWidget *parent = nullptr);
    QString usagePage() const;
    void rebuild();

private:
    void soon();
    QString _seed;
    circle_settings::CircleSettingsServices _s;
    circle_settings::Section _section;
    bool _qr = false;
    bool _scheduled = false;
    std::shared_ptr<circle_settings::ViewMemory> _memory;
    QPointer<QWidget> _page;
};

// A role, space or member opened on its own page (the narrow layout).
class CircleSettingsOpenPage : public QWidget {
    Q_OBJECT
public:
    CircleSettingsOpenPage(QString seed, circle_settings::CircleSettingsServices services,
                           circle_settings::OpenTarget target, QWidget *parent = nullptr);
    void rebuild();

private:
    void soon();
    QString _seed;
    circle_settings::CircleSettingsServices _s;
    circle_settings::OpenTarget _target;
    bool _scheduled = false;
    std::shared_ptr<circle_settings::ViewMemory> _memory;
    QPointer<QWidget> _page;
};

namespace circle_settings {
// What a page remembers across its builds for the views inside it: the
// subject picked in a space's permissions, the role editor's tab, the
// members search; again builds the page.
struct ViewMemory {
    QString subject = QStringLiteral("@");
    QString roleTab = QStringLiteral("display");
    QString search;
    // What each space permission's toggle showed at the last build, by space,
    // subject and permission: the next one eases from it.
    QHash<QString, PermOverride> permShown;
    std::function<void()> again;
};
using Memory = std::shared_ptr<ViewMemory>;

// The body of a section: its views in one scrolling column (members
// unwrapped). qr and toggle are the page's QR flag; open opens a target.
QWidget *sectionBody(QWidget *context, const CircleSettingsServices &s, const Circle &circle, Section section,
                     bool qr, std::function<void()> toggle, std::function<void(OpenTarget)> open,
                     Memory memory = std::make_shared<ViewMemory>());
QWidget *openBody(const CircleSettingsServices &s, const Circle &circle, const OpenTarget &target,
                  std::function<void()> done, Memory memory = std::make_shared<ViewMemory>());

// "Highest role", else "Role {i+1} of {n}".
QString rankWords(const CircleManifest &manifest, const QString &roleId);
// "nothing", else the labels in lower case in permission order.
QString permsWords(CirclePerms perms);
// The hue a new role takes after n roles.
QString newRoleHue(int roles);
// The permissions a space of the kind offers per role, in their order.
std::vector<CirclePerm> spacePerms(SpaceKind kind);
// The line under a permission in a space: "… The circle allows it for Helpers."
QString spacePermLine(CirclePerm perm, bool allowed, const std::optional<QString> &role);
// The members a search shows: by name or by a role's name.
std::vector<CirclePerson> membersMatching(const CircleManifest &manifest, const std::vector<CirclePerson> &people,
                                          const QString &search);

// The sections built on the roles (circle_roles.cpp).
QList<QWidget *> rolesList(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                           std::function<void(OpenTarget)> open);
QWidget *roleEditor(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const QString &roleId,
                    std::function<void()> done, Memory memory);
QList<QWidget *> spacePermissions(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                                  const QString &spaceId, Memory memory);
// A space's setting rows: name, kind, grouping, slow mode, then read-only
// and admins only where the space has them.
QList<QWidget *> spaceSettingRows(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                                  const CircleSpace &space);
QWidget *membersTab(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                    std::function<void(OpenTarget)> open, Memory memory);
QList<QWidget *> personRoles(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const QString &id);
void confirmDeleteRole(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const CircleRole &role,
                       std::function<void()> then = {});
} // namespace circle_settings

} // namespace quorvel
