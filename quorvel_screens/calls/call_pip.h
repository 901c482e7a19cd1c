#pragma once

// The call's pictures outside the call page: one person's video in a call
// design (SpaceVideo), the picture filling the window while
// picture-in-picture is on (PipPicture), the window frame that switches to
// it (CallPipFrame), and the small floating picture shown while no call
// page is on screen.

#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_screens/calls/space_call/space_person.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class CallFloat;
class CallPip;
class StreamView;
class Voice;

// One person's video: the face in a dark box while there is no stream; a
// screen, or the whole picture, drawn contained on black.
class SpaceVideo : public QWidget {
    Q_OBJECT
public:
    SpaceVideo(SpacePerson person, bool whole, QWidget *parent = nullptr);
    void setPerson(SpacePerson person);
    StreamView *view() const { return _view; }
    const SpacePerson &person() const { return _person; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    SpacePerson _person;
    bool _whole = false;
    StreamView *_view = nullptr;
};

// Black, with the current call picture when a call runs: mirrored for the
// user's own camera, a screen contained, a camera filling the area. Its
// view claims the stream.
class PipPicture : public QWidget {
    Q_OBJECT
public:
    PipPicture(QPointer<Voice> voice, QPointer<CallPictures> pictures, QWidget *parent = nullptr);
    // Shows a picture (none: black); what following the call does.
    void present(std::optional<CallPictures::Picture> picture);
    StreamView *view() const { return _view; }
    const std::optional<CallPictures::Picture> &picture() const { return _shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    QPointer<Voice> _voice;
    QPointer<CallPictures> _pictures;
    std::optional<CallPictures::Picture> _shown;
    StreamView *_view = nullptr;
};

// The floating picture of the call, while CallFloat says it is due: a small
// card at the bottom end corner with the person's name; a tap goes back to
// the call.
class FloatingCallPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 240;
    static constexpr int cardHeight = 160;

    FloatingCallPicture(QPointer<CallFloat> floating, std::function<void(QWidget *)> openCall, QWidget *parent = nullptr);
    // Shows the card with a picture, or hides it; what following CallFloat does.
    void present(std::optional<CallPictures::Picture> picture);
    StreamView *view() const { return _view; }
    QString name() const { return _name; }
    QSize sizeHint() const override { return {cardWidth, cardHeight}; }

Q_SIGNALS:
    void shownChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    QPointer<CallFloat> _float;
    std::function<void(QWidget *)> _openCall;
    brisomar::BrisomarPressable *_press;
    StreamView *_view = nullptr;
    QString _key;
    QString _name;
    bool _muted = false;
};

// The window frame: while picture-in-picture is on, the pages stay but are
// hidden and the picture fills the window; off, the pages show, with the
// floating picture over them while it is due.
class CallPipFrame : public QWidget {
    Q_OBJECT
public:
    CallPipFrame(QPointer<Voice> voice, QPointer<CallPictures> pictures, QPointer<CallFloat> floating, QPointer<CallPip> pip,
                 std::function<void(QWidget *)> openCall, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    PipPicture *picture() const { return _picture; }
    FloatingCallPicture *floating() const { return _floating; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void place();
    QPointer<CallPip> _pip;
    QWidget *_child;
    PipPicture *_picture = nullptr;
    FloatingCallPicture *_floating = nullptr;
    QPointer<Voice> _voice;
    QPointer<CallPictures> _pictures;
};

} // namespace quorvel
