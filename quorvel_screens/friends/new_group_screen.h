#pragma once

// Making a small group of friends: a name, the friends chosen in the order
// they were picked, and "Create", which makes the group and opens its
// conversation.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/friends/people_services.h"

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

struct E2eState;

namespace kit {
class ThemeText;
}
namespace people_parts {
using PeopleText = kit::ThemeText;
class PillButton;
} // namespace people_parts

class NewGroupScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    QString usagePage() const override { return QStringLiteral("new/group"); }
    explicit NewGroupScreen(PeopleServices services, QWidget *parent = nullptr);

    const QStringList &chosen() const { return _chosen; }
    bool busy() const { return _busy; }
    people_parts::PillButton *create() const { return _create; }
    brisomar::BrisomarInput *nameField() const { return _name; }
    // Adds the address to the chosen ones, or takes it out again.
    void toggle(const QString &address);
    QCoro::Task<void> make();
    // "Choose who is in it. …", or "2 chosen. You will be its admin."
    static QString hint(int chosen);

private Q_SLOTS:
    void rebuild();

private:
    void markChosen();
    void makeRows(const QList<E2eState> &friends);
    PeopleServices _s;
    QStringList _chosen;
    bool _busy = false;
    brisomar::BrisomarInput *_name = nullptr;
    people_parts::PeopleText *_hint = nullptr;
    people_parts::PillButton *_create = nullptr;
    QVBoxLayout *_rows = nullptr;
    QWidget *_list = nullptr;
    QString _shownFriends; // what the rows were made of
};

} // namespace quorvel
