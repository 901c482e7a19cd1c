#pragma once

// Adding a Stelvane friend by username: the drawer (a username step for
// users without one, then the search step with its result row) and the
// round button of the contacts screen that opens it.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/friends/people_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
class BrisomarSearchField;
} // namespace brisomar

namespace stelvane {
class Timer;
}
namespace stelvane::view {
class Route;
}

namespace quorvel {

namespace kit {
class ThemeText;
}
namespace people_parts {
using PeopleText = kit::ThemeText;
}

namespace add_friend_drawer {
// The search step's hint for a user with this username.
QString addFriendWords(const QString &username);
// A request stored but not yet taken by the other relay.
QString addUnreachedWords(const QString &username, const std::optional<QString> &why);
// After adding: a warning toast when the name's record on chain names
// another holder than the relay's.
void chainWarning(QWidget *context, const PeopleServices &services, const QString &username);
// The result row's status line and button for a look-up answer (none while
// asking) and the state of the handle's friend record (empty for none).
struct FoundRow {
    QString status;
    std::optional<QString> button; // "Add" or "Accept"
    bool icon = false;             // the "user-plus" icon on the button
};
FoundRow foundRow(const QString &handle, std::optional<BuddyLookup> result, const QString &state);
// Pushes the drawer on the root navigator above context.
stelvane::view::Route *showAddFriendDrawer(QWidget *context, PeopleServices services);
} // namespace add_friend_drawer

class AddFriendDrawer : public QWidget, public UsagePage {
    Q_OBJECT
public:
    QString usagePage() const override { return QStringLiteral("drawer/add-friend"); }
    static constexpr int kLookAfterMs = 350;
    explicit AddFriendDrawer(PeopleServices services, QWidget *parent = nullptr);
    ~AddFriendDrawer() override;

    // For tests and the gallery.
    const std::optional<QString> &problem() const { return _problem; }
    const std::optional<QString> &lookedUp() const { return _handle; }
    const std::optional<BuddyLookup> &result() const { return _result; }
    int lookups() const { return _lookups; }
    bool busy() const { return _busy; }
    brisomar::BrisomarSearchField *searchField() const { return _find; }
    brisomar::BrisomarInput *usernameField() const { return _name; }

    void typed(const QString &text);
    QCoro::Task<void> add(QString handle);
    QCoro::Task<void> claim();

private Q_SLOTS:
    void rebuild();

private:
    void look(const QString &handle);
    void setProblem(std::optional<QString> problem);
    QWidget *resultRow();

    PeopleServices _s;
    QString _text;
    std::optional<QString> _problem;
    bool _busy = false;
    std::optional<QString> _handle;
    std::optional<BuddyLookup> _result;
    int _lookups = 0;
    quint64 _counter = 0;
    std::optional<QString> _pending;
    stelvane::Timer *_debounce = nullptr;

    QWidget *_nameStep = nullptr;
    QWidget *_findStep = nullptr;
    brisomar::BrisomarInput *_name = nullptr;
    brisomar::BrisomarSearchField *_find = nullptr;
    people_parts::PeopleText *_hint = nullptr;
    QWidget *_claimButton = nullptr;
    QVBoxLayout *_rowHolder = nullptr;
    QWidget *_row = nullptr;
    people_parts::PeopleText *_nameProblem = nullptr;
    people_parts::PeopleText *_findProblem = nullptr;
};

// The round "user-plus" button that opens the drawer.
QWidget *addFriendButton(PeopleServices services);

} // namespace quorvel
