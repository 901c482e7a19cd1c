#pragma once

// Who is on a call's stage: a pinned person's picture, else the first
// sharer's screen unless the user sent it away; and the banner that says a
// screen is being shared.

#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/screen_stage.h"

#include "stelvane_voice/gst/media_track.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class ScreenSound;
class ScreenStage;
class Voice;
class VoiceSession;

struct StagedPerson {
    QString id;
    bool mirror = false;
    QString name;
    bool pinned = false;
    bool screen = false;
    stelvane::voice::gst::StreamRef stream;
};

struct Sharer {
    QString id;
    QString name;
    stelvane::voice::gst::StreamRef stream;
};

std::optional<Sharer> sharerIn(const Voice *voice, const VoiceSession &call);
std::optional<StagedPerson> stagedIn(const Voice *voice, const VoiceSession &call, const CallPin *pin,
                                     const std::optional<QString> &dismissed);
void leaveStage(CallPin *pin, const VoiceSession &call, const QString &id, bool pinned, const std::function<void(const QString &)> &onLeave);
bool bannerShows(const VoiceSession &call, bool stagedUnpinned);

// "You're sharing your screen" with "Stop", or a sharer with "View".
class ScreenShareBanner : public QWidget {
    Q_OBJECT
public:
    ScreenShareBanner(QPointer<Voice> voice, QPointer<VoiceSession> call, std::function<void()> onView, QWidget *parent = nullptr);
    QString text() const;
    QWidget *button() const { return _button; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QRect card() const;
    QPointer<Voice> _voice;
    QPointer<VoiceSession> _call;
    std::function<void()> _onView;
    QWidget *_button = nullptr;
    QString _text;
};

// The call view with its stage and banner.
class StagedCall : public QWidget {
    Q_OBJECT
public:
    // Places the stage inside the child's layout and gives the view holding
    // it, or gives none (handing back a stage it held) to have the stage laid
    // over the whole column; given no stage, lets go of the one it held.
    using StageBuilder = std::function<QWidget *(QWidget *context, ScreenStage *stage)>;
    StagedCall(QPointer<Voice> voice, QPointer<VoiceSession> call, QWidget *child, StageBuilder builder = {},
               QPointer<ScreenSound> sound = {}, QWidget *parent = nullptr);

    ScreenStage *stage() const { return _stage; }
    ScreenShareBanner *banner() const { return _banner; }
    const std::optional<QString> &dismissed() const { return _dismissed; }
    QWidget *child() const { return _child; }
    // Asks the builder again where the stage goes (the layout changed).
    void restage() { rebuildSoon(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildSoon();
    void rebuild();
    void place();

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _call;
    QWidget *_child;
    StageBuilder _builder;
    QPointer<ScreenSound> _sound;
    QPointer<CallPin> _pin;
    std::optional<QString> _dismissed;
    QPointer<ScreenStage> _stage;
    QPointer<ScreenShareBanner> _banner;
    QString _stagedKey;
    bool _posted = false;
    bool _placed = false;
    bool _inside = false; // the builder holds the stage in the child
};

} // namespace quorvel
