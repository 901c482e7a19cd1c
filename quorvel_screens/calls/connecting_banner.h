#pragma once

// The line above a call's people that says what the call still waits for,
// kept current from the spaces service, the call and its media, with a short
// just-connected moment when the waiting ends.

#include "quorvel_messaging/calls/call_wait.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class Tokens;
}
namespace stelvane {
class Timer;
namespace view {
class AnimationController;
}
}
namespace stelvane::voice {
class RtcMedia;
}

namespace quorvel {

class Voice;
class VoiceSession;

class BannerSwitch;

class CallWaitBuilder : public QWidget {
    Q_OBJECT
public:
    // Gives the content for the wait shown (or none) and the just-connected flag.
    using Build = std::function<QWidget *(QWidget *parent, const std::optional<CallWait> &wait, bool justConnected)>;
    static constexpr qint64 recheckAfterJoinMs = 8050;
    static constexpr qint64 justConnectedMs = 1600;
    static constexpr int mostComing = 6;
    // Whether the media's microphone is ready; by default, once its first
    // level has been heard.
    static std::function<bool(const stelvane::voice::RtcMedia *media)> micReady;

    // Follows the service's live call; without a build function the
    // connecting banner is built.
    explicit CallWaitBuilder(Voice &voice, Build build = {}, QWidget *parent = nullptr);
    ~CallWaitBuilder() override;

    // The wait of the service's call, or none.
    static std::optional<CallWait> now(Voice &voice);
    // How many people already in the space's call are not reached yet, 0..6.
    static int coming(Voice &voice);
    // The app shell's connecting banner: a pill with the stage and detail, a
    // connected note for the moment, else nothing.
    static QWidget *banner(QWidget *parent, const std::optional<CallWait> &wait, bool justConnected);

    const std::optional<CallWait> &wait() const { return _wait; }
    bool justConnected() const { return _just && !_wait; }
    QWidget *content() const { return _content; }

protected:
    bool event(QEvent *e) override;

private:
    Voice &_service() const;
    void _start();
    void _stop();
    void _changed();
    void _follow();
    void _arm();
    void _rebuild();

    Build _build;
    QPointer<Voice> _voice;
    bool _on = false;
    std::optional<CallWait> _wait;
    bool _just = false;
    QPointer<VoiceSession> _call;
    QPointer<stelvane::voice::RtcMedia> _media;
    QMetaObject::Connection _saidWatch, _callWatch, _linksWatch, _micWatch;
    stelvane::Timer *_recheck = nullptr;
    stelvane::Timer *_justTimer = nullptr;
    QWidget *_content = nullptr;
    BannerSwitch *_switch = nullptr;
};

// Shows one content at a time. A content under another key (a pill's key,
// else its own name) cross-fades in over the old one, anchored at the top
// centre, and the height follows with an ease-out, over 180 ms; nothing
// moves under reduced motion.
class BannerSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSwitchMs = 180;
    explicit BannerSwitch(QWidget *parent = nullptr);
    // Takes content; the old one goes.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    // The old content's picture while it fades; none otherwise.
    QWidget *fading() const { return _ghost; }
    bool animating() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QString keyOf(const QWidget *content);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int contentHeight() const;
    void step(double t);
    void settle();
    QPointer<QWidget> _content;
    QPointer<QWidget> _ghost;
    stelvane::view::AnimationController *_run = nullptr;
    int _from = 0;
    std::optional<int> _shownHeight;
};

// The banner's padding and colours.
struct ConnectingBanner {
    static QMargins padding() { return QMargins(8, 6, 8, 6); }
    // The colour of a pill still connecting.
    static QColor amber(const brisomar::Tokens &t);
};

// The pill of the connecting banner: a spinner, the stage and the detail; or
// a check mark and "Connected". A banner fills the width; a floating pill
// is as wide as its words.
class ConnectingPill : public QWidget {
    Q_OBJECT
public:
    ConnectingPill(std::optional<CallWait> wait, QWidget *parent = nullptr, bool banner = false);
    const std::optional<CallWait> &wait() const { return _wait; }
    bool connected() const { return !_wait; }
    bool banner() const { return _banner; }
    // What a screen reader says: the stage, or the stage, a space and the
    // detail, in the language in use.
    static QString spoken(const std::optional<CallWait> &wait);
    // The stage as drawn, in the language in use ("Connected" for the moment).
    QString shownStage() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _place();
    std::optional<CallWait> _wait;
    bool _banner = false;
    QWidget *_spinner = nullptr;
};

// What a chat that goes through the relay says over its top while the relay
// link is not up: the connecting pill with "Not connected" and why, or
// "Reaching the relay server" while the link is made again after a loss.
class Carrier;
class Net;

namespace relay_wait {

// The pill's words for the relay link as it stands; none while it is up,
// not set up, switched off, or on its first try.
std::optional<CallWait> of(const Net &net);

} // namespace relay_wait

// A full-width strip over a chat holding the floating pill, centred, inset
// 16 at the sides and 12 from the top; it takes no room while there is
// nothing to say, and presses go through it to the chat.
class RelayWaitStrip : public QWidget {
    Q_OBJECT
public:
    explicit RelayWaitStrip(Net &net, QWidget *parent = nullptr);
    // The pill shown, or none.
    ConnectingPill *pill() const { return _pill; }

private:
    void _follow();
    void _refresh();

    QPointer<Net> _net;
    QPointer<Carrier> _hub;
    QPointer<ConnectingPill> _pill;
    std::optional<CallWait> _shown;
};

} // namespace quorvel
