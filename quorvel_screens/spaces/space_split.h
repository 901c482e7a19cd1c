#pragma once

// The call above the space's chat, split by a line the user drags; the
// share the call takes is remembered across pages.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {
class OpenSpace;
class OpenSpaces;
class VoiceSession;
}

namespace quorvel::kit {
class SplitHandle;
}

namespace quorvel::hangout_screen {

class SpaceSplit : public QWidget {
    Q_OBJECT
public:
    // The remembered share as text ("" for none); either may be unset.
    struct Kept {
        std::function<QString()> read;
        std::function<void(const QString &)> write;
    };
    SpaceSplit(QWidget *call, QWidget *chat, Kept kept = {}, QWidget *parent = nullptr);

    // The call's height for an available height and a share: the chat
    // keeps 200 below, the call at least 240 when there is room.
    static double callHeight(double height, double fraction);
    // The remembered share: 0.66 when unset or unreadable, within [0.2, 0.9].
    static double keptFraction(const QString &text);
    static QString fractionText(double fraction);

    double shownCallHeight() const { return _callHeight; }
    std::optional<double> heldFraction() const { return _held; }
    // The line dragged by d (down is positive), its end, and a double tap.
    void drag(double d);
    void endDrag();
    void reset();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _place();

    QWidget *_call;
    QWidget *_chat;
    Kept _kept;
    kit::SplitHandle *_handle;
    std::optional<double> _held;
    double _callHeight = 0;
};

// The floor of an open space's call once the floors give it ("open-floor-
// <room>", made by makeFloor); until then a "Coming into <space>…" pill,
// kept clear of the bottom inset.
class OpenSpaceFloor : public QWidget {
    Q_OBJECT
public:
    using MakeFloor = std::function<QWidget *(OpenSpace *floor)>;
    OpenSpaceFloor(OpenSpaces *floors, VoiceSession *call, MakeFloor makeFloor, double bottomInset = 0,
                   QWidget *parent = nullptr);
    // Whether the pill stands for the floor still.
    bool coming() const { return !_floor; }

private:
    void _rebuild();

    QPointer<OpenSpaces> _floors;
    QPointer<VoiceSession> _call;
    MakeFloor _make;
    double _bottomInset = 0;
    QPointer<OpenSpace> _floor;
    QPointer<QWidget> _shown;
};

} // namespace quorvel::hangout_screen
