#pragma once

// The compact call page's people list: the invite row and one row per
// person of the call with a live status line and a microphone mark.

#include "quorvel_messaging/ui/space_call/space_call.h"

#include <QWidget>

class QVBoxLayout;

namespace quorvel::space_design {

// What a person's row and tile say of them, by the first rule that applies.
struct PersonStatus {
    enum class Ink { green, red, quiet };
    Ink ink = Ink::quiet;
    QString icon; // "music", "lock", "volume-x", "mic", "mic-off"
    QString text;
};
PersonStatus personStatus(const SpaceCall &call, const SpacePerson &person, const CallLevelMap &levels);
// How much the microphone mark grows with the level: 1 at 0.04 or less.
double micMarkScale(double level);
// "1 person in the call", "<n> people in the call".
QString comingLabel(int coming);

class CallPeopleList : public QWidget {
    Q_OBJECT
public:
    CallPeopleList(SpaceCall call, bool wide, QWidget *parent = nullptr);
    // Rows follow the levels between snapshots.
    void setLevels(const CallLevelMap &levels);

private:
    void _rebuild();

    SpaceCall _call;
    bool _wide;
    QVBoxLayout *_column = nullptr;
};

} // namespace quorvel::space_design
