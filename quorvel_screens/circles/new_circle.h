#pragma once

// The new-circle form: name, colour, icon, the first spaces and the friends
// it is sent to. The making and the sharing run apart from the screen: a
// screen closed meanwhile only misses the toast.

#include "quorvel_messaging/circles/app_join.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/circles/circle_picture.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

class Buddies;

namespace new_circle {

struct SpaceDraft {
    QString name;
    SpaceKind kind;
};

// How a circle is made and shared; by default the circles service.
struct CircleMaking {
    std::function<QCoro::Task<std::optional<Circle>>(Circles::Make what)> make;
    std::function<QCoro::Task<QList<CircleFriend>>(Circle circle, QList<CircleFriend> friends)> share;
    static CircleMaking of(QPointer<Circles> circles);
};

struct MadeCircle {
    std::optional<Circle> circle;
    int chosen = 0;
    QStringList unreachable; // shown names
};

// The spaces of the drafts in order: fresh ids, the trimmed name or the
// kind's label, order by position, no grouping.
std::vector<CircleSpace> spacesOf(const std::vector<SpaceDraft> &drafts);
// Makes the circle, then shares it with friends: none of it waits on a screen.
// made runs once the circle exists, before the sharing.
QCoro::Task<MadeCircle> makeAndShare(CircleMaking making, Circles::Make what, QList<CircleFriend> friends,
                                     std::function<void(const Circle &)> made = {});
// "{name} made", or "{name} made and shared with {n}" and "; couldn't reach …".
QString madeToast(const QString &name, int chosen, const QStringList &unreachable);

} // namespace new_circle

struct NewCircleServices {
    QPointer<Circles> circles;
    QPointer<Buddies> buddies;
    // none: the circles service
    std::optional<new_circle::CircleMaking> making;
    // After the toast: opens the new circle (in the shell); none pops the page.
    std::function<void(QWidget *context, const Circle &circle)> opened;
    // Picking and uploading the circle's picture; none leaves the section out.
    std::optional<circle_picture::PictureOps> pictures;
    // The app's join entry, for a circle's link or invite word typed at the
    // form's foot (it brings the window into a joined circle); none leaves
    // "Join a circle" out.
    std::function<QCoro::Task<JoinFound>(QWidget *context, QString text)> join;
};

// "Join a circle" at the foot of the new circle form: a circle's link, or
// the word its admins chose, pasted or typed, joins through the app's join
// entry.
class JoinCircleSection : public QWidget {
    Q_OBJECT
public:
    explicit JoinCircleSection(std::function<QCoro::Task<JoinFound>(QWidget *context, QString text)> entry,
                               QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    bool busy() const { return _busy; }
    // What the last try said ("" none).
    QString said() const;
    void join();

private:
    void _say(const QString &words);
    void _rebuildRow();
    std::function<QCoro::Task<JoinFound>(QWidget *context, QString text)> _join;
    brisomar::BrisomarInput *_field;
    QWidget *_rowBox;
    QLabel *_line;
    bool _busy = false;
};

class NewCircleScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "new/circle";
    explicit NewCircleScreen(NewCircleServices services, QWidget *parent = nullptr);
    brisomar::BrisomarInput *nameField() const { return _name; }
    const std::vector<new_circle::SpaceDraft> &drafts() const { return _drafts; }
    QString hue() const { return _hue; }
    QString icon() const { return _icon; }
    const std::optional<CirclePick> &pick() const { return _pick; }
    bool busy() const { return _busy; }
    void setHue(const QString &hue);
    void setIcon(const QString &icon);
    void choose(const QString &friendId, bool on);
    void addDraft(SpaceKind kind);
    // The "Picture" section's rows: the pick, or none for the icon.
    void setPick(std::optional<CirclePick> pick);
    // The menu of one draft, its choices in order.
    QList<kit::Choice> draftChoices(int index);
    // "Make the circle".
    void make();

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *pictureSection();
    QWidget *spacesSection();
    QWidget *friendsSection();
    void soon();
    NewCircleServices _s;
    QString _hue = QStringLiteral("indigo");
    QString _icon = QStringLiteral("users");
    std::vector<new_circle::SpaceDraft> _drafts;
    std::optional<CirclePick> _pick;
    QSet<QString> _chosen;
    bool _busy = false;
    bool _scheduled = false;
    bool _focused = false;
    brisomar::BrisomarInput *_name;
    QLabel *_nameFull = nullptr; // says the name is at its limit
    QWidget *_top;
    QWidget *_rest;
    JoinCircleSection *_joinSection = nullptr;
};

} // namespace quorvel
