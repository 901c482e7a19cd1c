#pragma once

// The compact call page's people list: the join banner and the headset
// note, the video grid while someone shows video, and one card that invites
// people and lists everybody in the call with a live status line and a
// microphone mark; placeholder rows for those still being reached.

#include "quorvel_screens/calls/space_call/space_call.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quorvel::space_design {

class CallVideoGrid;

// What a person's row and tile say of them, by the first rule that applies.
struct PersonStatus {
    enum class Ink { green, red, quiet };
    Ink ink = Ink::quiet;
    QString icon; // "music", "lock", "volume-x", "mic", "mic-off"
    QString text;
    bool operator==(const PersonStatus &) const = default;
};
PersonStatus personStatus(const SpaceCall &call, const SpacePerson &person, const CallLevelMap &levels);
QColor statusColor(const PersonStatus &status, const QWidget *context);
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

class SpaceFace;

// A person's face in the call: their picture or initials, rippling with
// their level, with a badge while the link to them is not fine.
SpaceFace *callFaceOf(const SpaceCall &call, const SpacePerson &person, double size, QWidget *parent = nullptr,
                      OutsideRoom outside = OutsideRoom::initials);

// The colour of a person's name: their role's, the owner's role for the
// owner, else none (the plain ink).
std::optional<QColor> personNameInk(const SpacePerson &person, const Roster *roster, const QWidget *context);

// One person of the call: the face, the name in its role's colour with a
// guest or tag note, the status line, a video mark and the microphone mark.
class CallPersonRow : public QWidget {
    Q_OBJECT
public:
    CallPersonRow(SpaceCall call, SpacePerson person, double pad, bool last, QWidget *parent = nullptr);
    const SpacePerson &person() const { return _person; }
    const PersonStatus &status() const { return _status; }
    std::optional<QColor> nameInk() const;
    double markScale() const { return micMarkScale(_level); }
    // Only this row repaints, and only when what it shows changes.
    void setLevels(const CallLevelMap &levels);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _placeFace();
    void _open();
    SpaceCall _call;
    SpacePerson _person;
    double _pad;
    bool _last;
    PersonStatus _status;
    double _level = 0;
    bool _over = false;
    SpaceFace *_face = nullptr;
};

class CallPeopleList : public QWidget {
    Q_OBJECT
public:
    static constexpr double sideWidth = 300;
    // cap: the width the content keeps to in the middle (none: all of it).
    CallPeopleList(SpaceCall call, bool wide, std::optional<double> cap = std::nullopt, QWidget *parent = nullptr);
    // videos false: the rows alone, without the video grid.
    CallPeopleList(SpaceCall call, bool wide, std::optional<double> cap, bool videos, QWidget *parent = nullptr);
    // The join banner and the headset note above the list; the owner keeps
    // them across snapshots and takes them back before the list goes.
    void setTop(QWidget *banner, QWidget *headset);
    // Rows and tiles follow the levels between snapshots.
    void setLevels(const CallLevelMap &levels);
    // The height the list is shown in; beside the chat the waiting block
    // fits itself to what is left. Follows the list's own height by default.
    void setShownHeight(double height);
    const WaitingFit &waitingFit() const { return _fit; }
    // The video grid beside a column of the people card.
    bool sideBySide() const { return _side; }
    bool split() const;
    QList<CallPersonRow *> rows() const;
    CallVideoGrid *grid() const { return _grid; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _rebuild();
    void _clear();
    void _waiting(QVBoxLayout *into);
    QWidget *_card();
    QWidget *_coming(double pad);
    QWidget *_inset(QWidget *child, int margin);
    WaitingFit _fitNow() const;
    double _pad() const { return _wide ? 14 : 16; }

    SpaceCall _call;
    bool _wide;
    std::optional<double> _cap;
    bool _videos = true;
    double _shown = 0;
    bool _side = false;
    int _builtWidth = -1;
    WaitingFit _fit;
    QPointer<QWidget> _banner;
    QPointer<QWidget> _headset;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    CallVideoGrid *_grid = nullptr;
};

// The People page's list: everyone in the running call, made again on every
// change of the call, with the given call's actions; once the call has
// ended, the given call as it was.
class CallEveryone : public QWidget {
    Q_OBJECT
public:
    CallEveryone(SpaceCall call, QPointer<VoiceSession> session, QWidget *parent = nullptr);
    // videos false: everyone's rows without the video grid.
    CallEveryone(SpaceCall call, QPointer<VoiceSession> session, bool videos, QWidget *parent = nullptr);
    CallPeopleList *list() const { return _list; }

private:
    void _rebuildSoon();
    void _rebuild();
    SpaceCall _given;
    QPointer<VoiceSession> _session;
    bool _videos = true;
    CallPeopleList *_list = nullptr;
    QVBoxLayout *_column = nullptr;
    bool _posted = false;
};

} // namespace quorvel::space_design
