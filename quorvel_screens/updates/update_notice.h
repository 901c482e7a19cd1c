#pragma once

// What the platform side says about a new version of the app, shown in two
// places: a card at the top of the conversation list, and a tab behind the
// composer on wide windows. One notice holds the last state heard.

#include "quorvel_screens/kit/strip_above.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace stelvane::view {
class AnimationController;
}

class QLabel;

namespace brisomar {
class IconTap;
class Tokens;
}
namespace stelvane::view {
class Navigator;
class Route;
}

namespace quorvel {
class AppState;
}

namespace quorvel::updates {

// The platform side that finds, downloads and installs versions (on the
// phone, its link). The console has none.
class UpdateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<UpdateState> update() = 0;
    virtual QCoro::Task<void> updateCheck(bool install) = 0;
    virtual QCoro::Task<void> updateInstall() = 0;
    virtual QCoro::Task<void> updateOnPage() = 0;

Q_SIGNALS:
    void updates(quorvel::UpdateState state);
};

// The one line for a state, or none; short drops the product's name.
std::optional<QString> updateWords(const UpdateState &state, bool shortForm = false);
// Downloading or installing: no action button.
bool updateBusy(const UpdateState &state);
// "Relaunch now" or "Update now".
QString updateActLabel(const UpdateState &state);
// The width share of the download bar, 0.04 to 1.
double updateBarShare(const UpdateState &state);

class UpdateNotice : public QObject {
    Q_OBJECT
public:
    // Without a source nothing is ever heard: the notice stays idle.
    explicit UpdateNotice(UpdateSource *source = nullptr, QObject *parent = nullptr);

    const UpdateState &state() const { return _state; }
    int tabs() const { return _tabs; }
    UpdateSource *source() const { return _source; }

    bool shownIn(const AppState &appState) const;
    void dismiss(AppState &appState);
    // Download, or relaunch into a ready version; its failure is not shown.
    QCoro::Task<void> act();

    // Follows the source's updates once and asks it for the state now.
    void listen();
    void _heard(const UpdateState &state);
    // A tab came or went; listeners hear of it after the frame.
    void _tab(int delta);


Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _ask();
    QPointer<UpdateSource> _source;
    QPointer<UpdateSource> _following;
    QMetaObject::Connection _watch;
    UpdateState _state;
    int _tabs = 0;
    bool _notifyQueued = false;
};

// The coloured strip at the top of the conversation list.
class UpdateCard : public QWidget {
    Q_OBJECT
public:
    UpdateCard(UpdateNotice *notice, AppState *appState, QWidget *parent = nullptr);
    bool showing() const { return _showing; }
    QString line() const;
    QWidget *actButton() const { return _act; }
    brisomar::IconTap *closeButton() const { return _close; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
    // Appearing and going, the height eases over this long.
    static constexpr qint64 kAppearMs = 220;
    bool appearing() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _changed();
    QPointer<UpdateNotice> _notice;
    QPointer<AppState> _appState;
    bool _showing = false;
    stelvane::view::AnimationController *_appear = nullptr;
    QWidget *_row = nullptr;
    QWidget *_badge = nullptr;
    QLabel *_words = nullptr;
    QWidget *_act = nullptr;
    brisomar::IconTap *_close = nullptr;
};

// The tab tucked behind the composer on wide windows.
class UpdateTab : public kit::StripAbove {
    Q_OBJECT
public:
    UpdateTab(QWidget *child, UpdateNotice *notice, AppState *appState, QWidget *parent = nullptr);
    ~UpdateTab() override;
    QString line() const;
    QWidget *actButton() const { return _act; }
    brisomar::IconTap *closeButton() const { return _close; }
    // The part of an update or feedback tab that the composer covers.
    static double overlap(const brisomar::Tokens &t);

protected:
    bool event(QEvent *e) override;
    void paintGround(QPainter &p, const brisomar::Tokens &t, const Ground &ground) override;

private:
    void _changed();
    QPointer<UpdateNotice> _notice;
    QPointer<AppState> _appState;
    bool _counted = false;
    QWidget *_strip = nullptr;
    QWidget *_badge = nullptr;
    QLabel *_words = nullptr;
    QWidget *_act = nullptr;
    brisomar::IconTap *_close = nullptr;
};

// Asks the source to look for an update whenever a page (not a sheet or a
// dialog) comes to the top of the navigator.
class UpdateWatch : public QObject {
    Q_OBJECT
public:
    UpdateWatch(stelvane::view::Navigator *navigator, UpdateNotice *notice, QObject *parent = nullptr);
    int looks() const { return _looks; }

private:
    void _changed();
    void _look();
    QPointer<stelvane::view::Navigator> _navigator;
    QPointer<UpdateNotice> _notice;
    QPointer<stelvane::view::Route> _top;
    int _looks = 0;
};

// High in the app: starts the notice listening, then shows its child as it
// is. No version is compared here.
class RequiredVersionGate : public QWidget {
    Q_OBJECT
public:
    RequiredVersionGate(QWidget *child, UpdateNotice *notice, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }

protected:
    bool event(QEvent *e) override;

private:
    QWidget *_child;
    QPointer<UpdateNotice> _notice;
    bool _started = false;
};

} // namespace quorvel::updates
