#pragma once

// The menu of a person of a circle: their profile card heading a choice
// sheet, then what the viewer may do to them there (roles, admin, kick and
// ban). Every choice acts at once through the circles service and reports
// its outcome in a toast; kick and ban ask first.

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/circles/circle_people.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace quorvel {

class Circle;
class Circles;

namespace new_circle {

// Whom a profile card shows: the account id, the name, the circle it is
// seen in and a line under the name.
struct ProfileSubject {
    QString address;
    QString name;
    QString circleSeed;
    QString line;
};

// Told the outcome of a confirmed action: whether it went, and the text for
// success.
using PersonReporter = std::function<void(bool ok, const QString &text)>;

struct PersonMenuServices {
    QPointer<Circles> circles;
    // Shows the profile card as the head of a choice sheet, its own choices
    // first and then more; none shows the least card (face, name, line).
    std::function<void(QWidget *context, const ProfileSubject &subject, QList<kit::Choice> more)> showProfile;
};

// "You", "Owner", "Admin" or "Member", then "On now" or "Away", joined by " · ".
QString circlePersonLine(const CirclePerson &person);

void circlePersonMenu(QWidget *context, const PersonMenuServices &s, const Circle &circle, const CirclePerson &person);
QList<kit::Choice> circlePersonChoices(QWidget *context, const PersonMenuServices &s, const Circle &circle,
                                       const CirclePerson &person);
// "Kick from {circle}" and "Ban from {circle}", each asking before it acts.
QList<kit::Choice> circleKickBanChoices(QWidget *context, const PersonMenuServices &s, const Circle &circle,
                                        const CirclePerson &person, PersonReporter reporter);
// The reporter of the person choices: a neutral toast with the text, else
// "Couldn't change that for {name}"; nothing once context is gone.
PersonReporter personReporter(QWidget *context, const QString &name);

// The least profile card: the face, the name as plain text and the line.
QWidget *personCardHead(const ProfileSubject &subject);

} // namespace new_circle
} // namespace quorvel
