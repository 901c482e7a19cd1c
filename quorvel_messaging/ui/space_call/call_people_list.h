#pragma once

// The compact call page's people list: the invite row and one row per
// person of the call with a live status line and a microphone mark.

#include "quorvel_messaging/ui/space_call/space_call.h"

#include <QWidget>

#include <functional>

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

// What fits under the people card of a call beside the chat while the user
// is alone, for the height left there: the face with both texts, both texts,
// the waiting text alone, or nothing.
struct WaitingFit {
    double face = 0; // 0: no face
    double gap = 0;  // above the block, and between face and texts
    bool invite = false;
    bool waiting = false;
};
WaitingFit fitWaiting(double height, double md, double sm, const std::function<double(int)> &space);
// The height left under the card: the list's height less the join note, the
// invite row and every row, real and coming, and the list's padding.
double freeUnderCard(double height, bool wait, int people, int coming, double rowPad, const std::function<double(int)> &space);

class CallPeopleList : public QWidget {
    Q_OBJECT
public:
    CallPeopleList(SpaceCall call, bool wide, QWidget *parent = nullptr);
    // Rows follow the levels between snapshots.
    void setLevels(const CallLevelMap &levels);
    // The height the list is shown in; beside the chat the waiting block
    // fits itself to what is left.
    void setShownHeight(double height);
    const WaitingFit &waitingFit() const { return _fit; }

private:
    void _rebuild();
    void _waiting();
    WaitingFit _fitNow() const;

    SpaceCall _call;
    bool _wide;
    double _shown = 0;
    WaitingFit _fit;
    QVBoxLayout *_column = nullptr;
};

} // namespace quorvel::space_design
