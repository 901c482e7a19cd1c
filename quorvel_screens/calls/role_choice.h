#pragma once

// Giving a person of a space another role, and the rows about one person
// that the call's person sheet shows under its own: role, mute for
// everyone, remove and ban. Both offer only what the roster allows the
// user; the room checks the same rules again.

#include "stelvane_icons/src/lucide_icon.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorvel {

class HangoutRoom;
class Roster;

namespace kit {
class SettingRow;
}

namespace hangout_screen {

// The user's rank for giving roles: 1000 for the owner, else their role's.
qint64 rankToGive(const Roster &roster, const QString &me);

// One role the user may give, as the choice sheet shows it.
struct RoleChoice {
    QString roleId;
    QString label; // "✓  " before the person's current role
    stelvane::icons::LucideIcon icon;
};
// The roles ranked below the user's, highest first.
std::vector<RoleChoice> roleChoices(const Roster &roster, const QString &me, const QString &person);

// Shows the sheet "<name>'s role" and returns at once; a refused change
// toasts "Couldn't change their role" while the context stays.
void pickRole(QWidget *context, HangoutRoom *room, const QString &person, const QString &name);

// What the panel asks of the room; the room's own by default.
struct ModerationActs {
    std::function<bool(const QString &person)> remove;
    std::function<QCoro::Task<bool>(QString person, bool on)> ban;
    std::function<QCoro::Task<bool>(QString person, bool on)> muteForAll;
};

// The moderation rows about one person of a space; rebuilt whenever the
// room tells of a change. Removing or banning closes the sheet holding the
// panel once the room agreed; a refusal keeps it and says so.
class HangoutModeration : public QWidget {
    Q_OBJECT
public:
    HangoutModeration(HangoutRoom *room, QString person, QString name, ModerationActs acts = {},
                      QWidget *parent = nullptr);

    // What the rows would run; the tests press them through these.
    void removeNow();
    void banNow();

private:
    void _rebuild();
    void _closeSheet();
    // What the rows show, to rebuild them only when it changes.
    QString _shape() const;
    kit::SettingRow *_roleRow(bool outranks);

    QPointer<HangoutRoom> _room;
    QString _person;
    QString _name;
    ModerationActs _acts;
    QVBoxLayout *_rows = nullptr;
    std::optional<QString> _shown; // none until the rows are first made
};

} // namespace hangout_screen
} // namespace quorvel
