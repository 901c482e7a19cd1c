#pragma once

// A space's roles page: who holds which role, the roles, the role new
// people get and who is banned; in its settings form also the space's own
// rows and "Delete space". And the page of one role.

#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/roster.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

// What the settings form's rows open; a row whose hook is missing is not
// pressable ("Invite people" is not shown without one).
struct RolesHooks {
    std::function<void(QWidget *context, HangoutRoom *room)> invite;
    std::function<void(QWidget *context, HangoutRoom *room)> exportChat;
    std::function<void(QWidget *context, HangoutRoom *room)> editAbout;
    std::function<void(QWidget *context, HangoutRoom *room)> deleteSpace;
    // Whether the circle lets people invite to this space; true when unset.
    std::function<bool(HangoutRoom *room)> circleInvites;
};

// The labels of a permission on the role page.
QString permLabel(Perm p);
QString permHint(Perm p);
// The line under a role: "Everything", "Nothing" or its labels joined.
QString permsLine(const Role &role);
// "You're the owner. …" / "You're a member. …" for non-managers.
QString youAreWords(const Roster &roster, const QString &me);
// "r" and the time in ms in base 36.
QString newRoleId(qint64 nowMs);
// "New role" with the member's rights at rank 15.
Role newRole(const QString &id);

// The rank band a role shows and the rank each band sets.
struct RankBand {
    QString label;
    qint64 sets;
};
const std::vector<RankBand> &rankBands();
const RankBand &bandOf(qint64 rank);

class RolesScreen : public QWidget {
    Q_OBJECT
public:
    RolesScreen(SpaceServices services, HangoutRoom *room, bool settingsForm, RolesHooks hooks = {},
                QWidget *parent = nullptr);

    // Adds "New role" and opens it once the room saved it.
    void addRole();

private:
    std::function<void()> _hook(std::function<void(QWidget *, HangoutRoom *)> f);
    void _spaceSection();
    void _peopleSection();
    void _chooseNewcomer();
    void _rebuild();

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    bool _settings;
    RolesHooks _hooks;
    QVBoxLayout *_column = nullptr;
};

// The page of one role; everything saves at once through the room.
class RoleScreen : public QWidget {
    Q_OBJECT
public:
    RoleScreen(HangoutRoom *room, QString roleId, QWidget *parent = nullptr);

    QString roleId() const { return _roleId; }

private:
    void _rebuild();
    void _save(Role role);

    void _frame(const QString &title);
    void _nameAndPlace(const Role &role);
    void _permsSection(const Role &role, bool admin, bool editable);
    void _deleteSection(const Role &role);

    QPointer<HangoutRoom> _room;
    QString _roleId;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    QWidget *_page = nullptr;
    QString _title;
    QString _typed; // the name field's text while the page lives
    bool _typedSet = false;
};

// The colour swatches of a role: the default one, then the set colours.
class RoleColours : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(const std::optional<QString> &colour)>;
    RoleColours(const Role &role, bool enabled, Pick pick, QWidget *parent = nullptr);
    static const QStringList &colours();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _enabled;
};

} // namespace hangout_screen
} // namespace quorvel
