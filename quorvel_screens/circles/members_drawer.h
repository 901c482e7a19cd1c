#pragma once

// The members drawer: a card that slides up from the bottom over a dimmed
// backdrop, with a head (title, subtitle, face, close), an optional
// "Add people" button, a rule and a body the caller gives. The circle's
// body lists its members in groups (owner, admins, top roles, online,
// offline); a press on a member opens the person menu.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/circles/person_menu.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::view {
class Route;
}
namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

namespace plates {
class NameTag;
}

class Circle;
class Circles;

// The head of a drawer: the face at the start, the title over the
// subtitle, and a close control under closeKey that closes the drawer.
class DrawerHead : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    DrawerHead(QString title, QString subtitle, QWidget *face, QString closeKey, QWidget *parent = nullptr);
    brisomar::BrisomarPressable *closeControl() const { return _close; }

protected:
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    // Long titles end in an ellipsis, on the side the text ends.
    void cut();
    QLabel *_title;
    QLabel *_subtitle;
    QString _titleText;
    QString _subtitleText;
    brisomar::BrisomarPressable *_close;
};

// A small-capitals heading line inside a drawer; the text shows unchanged.
class DrawerHeading : public kit::Restyled<QLabel> {
    Q_OBJECT
public:
    explicit DrawerHeading(const QString &text, QWidget *parent = nullptr);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
};

struct MembersDrawerOptions {
    QString title;
    QString subtitle;
    std::function<QWidget *()> face = {};
    // Given the drawer, returns the body.
    std::function<QWidget *(QWidget *drawer)> body = {};
    // The "Add people" button: closes the drawer, then runs; none: no button.
    std::function<void()> onAddPeople = {};
    bool mayAdd = true;
};

class MembersDrawer : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit MembersDrawer(MembersDrawerOptions options, QWidget *parent = nullptr);
    // "drawer/" and the title's slug when usage names may carry it, else "drawer".
    QString usagePage() const;
    QWidget *card() const { return _card; }
    QWidget *body() const { return _body; }
    brisomar::BrisomarPressable *addPeople() const { return _add; }
    void close();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // Escape closes the drawer.
    void keyPressEvent(QKeyEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void place();
    MembersDrawerOptions _o;
    QWidget *_card = nullptr;
    QWidget *_body = nullptr;
    QWidget *_rule = nullptr;
    brisomar::BrisomarPressable *_add = nullptr;
    QWidget *_addBox = nullptr;
};

namespace members_drawer {

struct MemberGroup {
    bool away = false;
    std::vector<CirclePerson> people;
    bool role = false; // the title is a role's name
    QString title;
};

// What the circle's drawer stands on, handed in by the client's root.
struct CircleMembersServices {
    CirclePeopleSources people;
    new_circle::PersonMenuServices menu;
    QPointer<VerifiedNumbers> numbers;
    // The circle's invite sheet; none: the button is left out.
    std::function<void(QWidget *context, const Circle &circle)> invitePeople;
    // A person's picture (own, a friend's, told in a space, the store);
    // none or an empty image: the initials.
    std::function<QImage(const CirclePerson &person)> pictureOf;
    // Calls changed, for the life of context, whenever what pictureOf reads
    // changes (the profile, the picture store, the friend list).
    std::function<void(QObject *context, std::function<void()> changed)> onFacesChanged;
    // The circle's relay offers and relay rows; none: nothing.
    std::function<QList<QWidget *>(const Circle &circle)> relayOffers;
    std::function<QList<QWidget *>(const Circle &circle)> relayRows;
};

// Pushes the drawer on the root navigator (220 ms up, 180 down); the
// route's popped() tells when it closed. Null without a navigator.
stelvane::view::Route *showMembersDrawer(QWidget *context, MembersDrawerOptions options);
stelvane::view::Route *showCircleMembers(QWidget *context, const CircleMembersServices &s, const Circle &circle);

std::vector<MemberGroup> circleMemberGroups(const std::vector<CirclePerson> &people);
QString memberGroupTitle(const MemberGroup &group);

} // namespace members_drawer

// One member: the face with its presence dot, the name, the verified badge
// and the activity line; a press or its menu runs the action.
class CircleMemberRow : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // faceName: the name whose initials the face shows without a picture;
    // the person's name when empty.
    CircleMemberRow(CirclePerson person, QImage picture, VerifiedNumbers *numbers, std::function<void()> action,
                    QString faceName = {}, QWidget *parent = nullptr);
    const CirclePerson &person() const { return _person; }
    QString spokenLabel() const;
    brisomar::BrisomarPressable *pressable() const { return _press; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    CirclePerson _person;
    brisomar::BrisomarPressable *_press;
    QWidget *_face;
    // The name on the plate the person wears, when it names a plate style;
    // made at the font the tokens give, smaller when the row is too narrow.
    void placePlate();
    QLabel *_name;
    QHBoxLayout *_nameLine = nullptr;
    QWidget *_plateHolder = nullptr;
    QPointer<plates::NameTag> _plate;
    QString _plateKey;
    QFont _plateFont;
    QColor _plateInk;
    double _small = 14;
    QLabel *_status = nullptr;
    QColor _dot;
    QColor _ring;
};

// The circle's members, looked up afresh by seed on every change of the
// circles or the spaces service.
class CircleMembersList : public QWidget {
    Q_OBJECT
public:
    CircleMembersList(QString seed, members_drawer::CircleMembersServices services, QWidget *parent = nullptr);
    int builds() const { return _builds; }
    void rebuild();
    QList<CircleMemberRow *> rows() const;
    // As high as the rows, so the drawer shrinks to them.
    QSize sizeHint() const override;

    // Rows made with the first frame, and per later turn.
    static constexpr int kFirstRows = 40;
    static constexpr int kBatchRows = 120;
    bool complete() const { return _pending.empty(); }

private:
    void soon();
    void more(int generation);
    QString _seed;
    members_drawer::CircleMembersServices _s;
    QWidget *_content = nullptr;
    bool _scheduled = false;
    int _builds = 0;
    int _generation = 0;
    int _tail = 0; // relay rows after the people
    std::vector<std::function<QWidget *()>> _pending;
};

} // namespace quorvel
