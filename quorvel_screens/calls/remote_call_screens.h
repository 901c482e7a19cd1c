#pragma once

// The remote control of a call running on another of the user's devices: a
// pill at the top of the window naming the device and the call, with a
// quick mute, and a panel with mute, deafen, leave, the call's volume there
// and "Switch to this device".

#include "quorvel_messaging/spaces/remote_call.h"

#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class AppIcon;
class BrisomarPressable;
class ColorTween;
}

namespace stelvane::view {
class AnimationController;
}

namespace quorvel {

class MovedAway;
class VolumeSlider;

// "your Mac", "your Linux PC", ..., else "another of your devices".
QString remoteDeviceWords(const RemoteCallState &state);

// A wide button of the panel.
class RemoteChoice : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool on = false;
        bool danger = false;
        bool accent = false;
    };
    RemoteChoice(const QString &key, QWidget *parent = nullptr);
    void set(const stelvane::icons::LucideIcon &icon, const QString &label, Look look, std::function<void()> onTap);
    QString label() const { return _label; }
    QString iconName() const { return _icon ? _icon->nameText() : QString(); }
    Look look() const { return _look; }
    brisomar::BrisomarPressable *press() const { return _press; }
    void tap();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    brisomar::BrisomarPressable *_press;
    const stelvane::icons::LucideIcon *_icon = nullptr;
    QString _label;
    Look _look;
    std::function<void()> _onTap;
};

class RemoteCallPill : public QWidget {
    Q_OBJECT
public:
    RemoteCallPill(QPointer<RemoteCall> remote, QWidget *parent = nullptr);
    // Takes a state to show; the note places it before showing it.
    void setState(const RemoteCallState &state);
    // The app's main navigator, which opens the remote control.
    void setNavigator(QWidget *navigator) { _navigator = navigator; }
    const RemoteCallState &state() const { return _state; }
    QString words() const { return _words; }
    brisomar::BrisomarPressable *open() const { return _open; }
    brisomar::BrisomarPressable *mute() const { return _mute; }
    brisomar::BrisomarPressable *hideButton() const { return _hide; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont wordsFont() const;
    QRect wordsRect() const;
    QPointer<RemoteCall> _remote;
    QPointer<QWidget> _navigator;
    RemoteCallState _state;
    QString _words;
    brisomar::BrisomarPressable *_open;
    brisomar::BrisomarPressable *_mute;
    brisomar::BrisomarPressable *_hide;
};

// The pill over every page while another device reports a call; lower by
// 3.75rem while the moved-call note shows.
class RemoteCallNote : public QWidget {
    Q_OBJECT
public:
    RemoteCallNote(QPointer<RemoteCall> remote, QPointer<MovedAway> moved, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    // The pill on show; none while nothing is reported.
    RemoteCallPill *pill() const { return _pill->isVisible() ? _pill : nullptr; }
    // The app's main navigator: the pill stands outside it.
    void setNavigator(QWidget *navigator) { _pill->setNavigator(navigator); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void place(bool coming = false);

    QPointer<RemoteCall> _remote;
    QPointer<MovedAway> _moved;
    QWidget *_child;
    RemoteCallPill *_pill;
};

// The controls of one device's call; empty, then closed, once that device
// no longer reports it.
class RemoteCallPanel : public QWidget {
    Q_OBJECT
public:
    RemoteCallPanel(QPointer<RemoteCall> remote, QString device, std::function<void()> close, QWidget *parent = nullptr);
    const QString &device() const { return _device; }
    std::optional<RemoteCallState> state() const;

    QLabel *name() const { return _name; }
    QLabel *micWords() const { return _words; }
    QLabel *hint() const { return _hint; }
    brisomar::BrisomarPressable *mute() const { return _mute; }
    RemoteChoice *deafen() const { return _deafen; }
    RemoteChoice *leave() const { return _leave; }
    RemoteChoice *switchHere() const { return _switch; }
    VolumeSlider *volume() const { return _volume; }
    QLabel *volumeWords() const { return _volumeWords; }
    // The big mute button's circle as drawn now: its ground and its side.
    QColor muteGround() const;
    double muteSide() const;
    static constexpr qint64 kMuteEaseMs = 160;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    void refresh();
    void inks();
    QCoro::Task<void> moveHere(RemoteCallState state);

    QPointer<RemoteCall> _remote;
    QString _device;
    std::function<void()> _close;
    QWidget *_controls = nullptr;
    QLabel *_name = nullptr;
    brisomar::BrisomarPressable *_mute = nullptr;
    QLabel *_words = nullptr;
    QLabel *_hint = nullptr;
    RemoteChoice *_deafen = nullptr;
    RemoteChoice *_leave = nullptr;
    VolumeSlider *_volume = nullptr;
    QLabel *_volumeWords = nullptr;
    RemoteChoice *_switch = nullptr;
    bool _muted = false;
    bool _closing = false;
    bool _switching = false;
    bool _inking = false;
    brisomar::AppIcon *_speaker = nullptr;
    brisomar::ColorTween *_muteInk = nullptr;
    stelvane::view::AnimationController *_mutePress = nullptr;
};

// Opens the panel for the call shown now in a drawer; nothing without one.
void showRemoteCallPanel(QWidget *context, QPointer<RemoteCall> remote);

} // namespace quorvel
