#pragma once

// The call page of a group or friend call: the headset line over the people
// in the chosen arrangement, the dock over them, and the layout button.

#include "quorvel_screens/space_kit/space_faces.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class AppState;
class CallDock;
class CallPanel;
class CallPeople;
class CallWaitBuilder;
class LiveCallPeople;
class HeadsetLine;
class Voice;
class VoiceSession;

class CallPage : public QWidget {
    Q_OBJECT
public:
    CallPage(QPointer<Voice> voice, QPointer<VoiceSession> session, QWidget *parent = nullptr);
    // pictures: where the people's faces find their pictures.
    CallPage(QPointer<Voice> voice, QPointer<VoiceSession> session, hangout_screen::PictureSources pictures,
             QWidget *parent = nullptr);
    ~CallPage() override;

    CallPeople *people() const;
    LiveCallPeople *livePeople() const { return _people; }
    CallDock *dock() const { return _dock; }
    // The scrolling call panel, videos first, shown for the "list" layout; none otherwise.
    QWidget *list() const { return _list; }
    CallPanel *panel() const { return _panel; }
    HeadsetLine *headsetLine() const { return _headset; }
    // The connecting banner over the people; none without the spaces service.
    CallWaitBuilder *joinBanner() const { return _banner; }
    // The layout button's menu under it, over a see-through cover of the
    // page that closes it; again, or Escape, closes it too.
    void chooseLayout();
    QWidget *layoutMenu() const { return _menu; }

Q_SIGNALS:
    // The user chose another layout.
    void layoutChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void follow();
    AppState *settings() const;

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _session;
    hangout_screen::PictureSources _pictures;
    QWidget *_area = nullptr;
    CallWaitBuilder *_banner = nullptr;
    HeadsetLine *_headset = nullptr;
    LiveCallPeople *_people = nullptr;
    CallDock *_dock = nullptr;
    QWidget *_list = nullptr;
    CallPanel *_panel = nullptr;
    QPointer<QWidget> _layoutButton;
    QPointer<QWidget> _menu;
    QPointer<QWidget> _away;
    void closeLayoutMenu();
};

} // namespace quorvel
