#pragma once

// The form that adds one space to a circle: what it's for, its name and
// its grouping (with the circle's groupings as chips).

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/space_kit/space_kit.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

class Circles;
class JoinBlendSection;
class SpaceKindCards;

class NewCircleSpaceScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "circle/new-space";
    NewCircleSpaceScreen(Circle circle, std::optional<QString> section, QPointer<Circles> circles,
                         QWidget *parent = nullptr, space_kit::SpaceKit kit = {});
    SpaceKind kind() const { return _kind; }
    void setKind(SpaceKind kind);
    brisomar::BrisomarInput *nameField() const { return _name; }
    brisomar::BrisomarInput *groupingField() const { return _section; }
    // "Join a blend" at the form's foot.
    JoinBlendSection *joinBlend() const { return _join; }
    bool busy() const { return _busy; }
    // "Add the space".
    void add();
    // The circle's groupings as its spaces use them, first appearance first.
    static QStringList groupingsOf(const Circle &circle);

private:
    void rebuild();
    Circle _circle;
    QPointer<Circles> _circles;
    SpaceKind _kind = SpaceKind(SpaceKind::Text);
    bool _busy = false;
    brisomar::BrisomarInput *_name;
    brisomar::BrisomarInput *_section;
    QWidget *_cardsBox;
    QPointer<SpaceKindCards> _cards;
    QWidget *_chipsBox;
    QWidget *_badgeBox;
    QWidget *_addBox;
    JoinBlendSection *_join;
};

} // namespace quorvel
