#pragma once

// Everyone the user has met in the circles they look after: a searchable,
// filterable list beside the chosen person's circles, where they can be
// kicked, banned or unbanned circle by circle, or banned from all at once.

#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/pane_parts.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace brisomar {
class BrisomarInput;
class BrisomarSegmentedControl;
}

namespace stelvane::admin {

class PeopleBody;

class PeoplePane : public PaneSurface {
    Q_OBJECT
public:
    PeoplePane(std::vector<quorvel::Circle> circles, AdminSources sources, QWidget *parent = nullptr);
    // New circles from the home; search, filter and choice stay.
    void setCircles(std::vector<quorvel::Circle> circles);

    const QString &search() const { return _search; }
    bool bannedOnly() const { return _bannedOnly; }
    const QString &chosen() const { return _chosen; }

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    friend class PeopleBody;
    QWidget *listPart(const brisomar::Tokens &t);
    QWidget *detailPart(const brisomar::Tokens &t);
    void choose(const QString &id);
    void refreshCount();
    void rebuildListInPlace();

    std::vector<quorvel::Circle> _circles;
    AdminSources _sources;
    std::vector<AdminPerson> _people;
    QString _search;
    QString _chosen;
    bool _bannedOnly = false;
    QPointer<PaneSurface> _list;
    QPointer<PaneSurface> _detail;
    QPointer<QWidget> _countHolder;
};

// The chosen person's circles and the steps that put them out. Busy while
// a step runs: every button is disabled and further steps are ignored.
class PersonDetail : public PaneSurface {
    Q_OBJECT
public:
    PersonDetail(AdminPerson person, AdminSources sources, QWidget *parent = nullptr);
    bool busy() const { return _busy; }
    const QString &personId() const { return _person.id; }
    // The same person as the circles now say (a step's new manifest came).
    void setPerson(AdminPerson person);

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    using Work = std::function<QCoro::Task<bool>()>;
    void sure(const QString &question, const QString &verb, std::function<void()> then);
    QCoro::Task<void> act(Work work, QString ok, QString failed);
    void run(Work work, QString ok, QString failed);
    QWidget *actionCell(const brisomar::Tokens &t, const quorvel::Circle &circle, const quorvel::CirclePerson *row,
                        bool banned);

    AdminPerson _person;
    AdminSources _sources;
    bool _busy = false;
};

} // namespace stelvane::admin
