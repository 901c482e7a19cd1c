#include "quorvel_screens/calls/call_page.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/nav_pill.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/call_panel.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The call area: the people fill it, the dock floats over its bottom.
class CallArea : public QWidget {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
    // A child that changed its size (the connecting banner) is placed again.
    bool event(QEvent *e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::LayoutRequest && onResize)
            onResize();
        return handled;
    }
};

// Covers the window under an open menu: a tap anywhere closes it and
// reaches nothing below; so does Escape.
class MenuAway : public QWidget {
public:
    std::function<void()> onAway;

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (onAway)
            onAway();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && onAway) {
            onAway();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

} // namespace

CallPage::CallPage(QPointer<Voice> voice, QPointer<VoiceSession> session, QWidget *parent)
    : CallPage(std::move(voice), std::move(session), hangout_screen::PictureSources{}, parent)
{
}

CallPage::CallPage(QPointer<Voice> voice, QPointer<VoiceSession> session, hangout_screen::PictureSources pictures,
                   QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _session(std::move(session)), _pictures(std::move(pictures))
{
    setObjectName(QStringLiteral("call-page"));
    auto *area = new CallArea;
    _area = area;
    area->onResize = [this] { place(); };
    QPointer<Voice> v = _voice;
    QPointer<VoiceSession> s = _session;
    AppState *store = settings();
    // Placed by hand above the people: in a spaced layout even no height costs a gap.
    if (_voice) {
        _banner = new CallWaitBuilder(*_voice, {}, area);
        _banner->setObjectName(QStringLiteral("call-join-banner"));
    }
    _headset = new HeadsetLine(_voice, area);
    connect(_headset, &HeadsetLine::heightChanged, this, &CallPage::place);
    const auto everyone = [this, v, s] {
        // Everyone's rows, without the videos, on a page of its own.
        if (!v || !s)
            return;
        brisomar::QuorvelPageOptions o;
        o.heading = brisomar::words::t(QStringLiteral("People"));
        auto *panel = new CallPanel(v, s, false, CallFaceSources{v, _pictures});
        o.body = scrollingPanel(panel, 24, QStringLiteral("call-people-scroll"));
        kit::common::push(this, new brisomar::QuorvelPage(std::move(o)));
    };
    // The running call's people, as other screens show them; a tap opens
    // the person's sheet.
    _people = new LiveCallPeople(v, store ? CallLayout::of(*store) : CallLayout::automatic, false, everyone, _pictures, area);
    if (store)
        connect(store, &AppState::changed, _people, [this] { follow(); });

    // The page outlives the dock's buttons, which are made again as the share starts.
    _dock = new CallDock(_voice, _session, [this, s](QWidget *) {
        auto t = toggleScreenShare(this, s);
        Q_UNUSED(t);
    }, area);
    connect(_dock, &CallDock::rebuilt, this, &CallPage::place);
    follow();

    auto *layoutButton = new brisomar::IconTap(lucide::layoutGrid, brisomar::words::t(QStringLiteral("Call layout")));
    layoutButton->setObjectName(QStringLiteral("call-view"));
    layoutButton->setIconSize(20);
    _layoutButton = layoutButton;
    connect(layoutButton, &QAbstractButton::clicked, this, &CallPage::chooseLayout);

    brisomar::QuorvelPageOptions o;
    o.heading = _session ? _session->channel.name : QString();
    o.body = area;
    o.showBack = false;
    o.trailing = QList<QWidget *>{layoutButton};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
}

CallPage::~CallPage() = default;

CallPeople *CallPage::people() const { return _people->people(); }

AppState *CallPage::settings() const { return _voice ? _voice->store() : nullptr; }

void CallPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The menu hangs from where the button was.
    if (_menu)
        closeLayoutMenu();
    place();
}

// The "list" layout lists everyone, videos first, in place of the people
// view; any other arranges them there.
void CallPage::follow()
{
    AppState *store = settings();
    const CallLayout::Kind layout = store ? CallLayout::of(*store) : CallLayout::automatic;
    const bool listed = layout == CallLayout::list;
    const bool changed = !listed && people() && people()->layout() != layout;
    if (!listed)
        _people->setLayout(layout);
    if (changed)
        Q_EMIT layoutChanged();
    if (listed && !_list && _voice && _session) {
        // The last rows scroll clear of the dock.
        _panel = new CallPanel(_voice, _session, true, CallFaceSources{_voice, _pictures});
        _list = scrollingPanel(_panel, 120, QStringLiteral("call-list"));
        _list->setParent(_area);
    } else if (!listed && _list) {
        _list->hide();
        _list->deleteLater();
        _list = nullptr;
        _panel = nullptr;
    }
    _people->setVisible(!_list);
    if (_list)
        _list->show();
    place();
}

void CallPage::place()
{
    if (!_area)
        return;
    // The dock stands the lists' inset above the safe area.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    double safe = 0;
    if (t) {
        bool ok = false;
        const double v = QString(t->env().value(QStringLiteral("safe-area-inset-bottom"))).remove(QStringLiteral("px")).toDouble(&ok);
        safe = ok ? v : 0;
    }
    const int inset = t ? int(NavPill::inset(*t)) : 16;
    const int bottom = int(safe) + inset;
    // The bar keeps inside the page, however narrow.
    _dock->setMostWidth(std::max(0, _area->width() - 2 * inset));
    const QSize dock = _dock->sizeHint();
    // The people end the inset above the dock.
    const int clearance = bottom + dock.height() + inset;
    const int width = std::max(0, _area->width() - 16);
    // The connecting banner and the headset line, at most 620 wide in the middle.
    const int narrow = std::min(width, 620);
    const int from = 8 + (width - narrow) / 2;
    int top = 8;
    if (_banner) {
        const int said = _banner->sizeHint().height();
        _banner->setGeometry(from, top, narrow, said);
        top += said > 0 ? said + 8 : 0;
    }
    const int line = _headset->sizeHint().height();
    // The list's panel carries its own headset line under the banner.
    _headset->setVisible(!_list);
    _headset->setGeometry(from, top, narrow, _list ? 0 : line);
    if (!_list)
        top += line;
    _people->setGeometry(8, top, width, std::max(0, _area->height() - clearance - top));
    // The dock lies over the list, whose end pads its last rows clear.
    if (_list)
        _list->setGeometry(0, top - 8, _area->width(), std::max(0, _area->height() - top + 8));
    _dock->setGeometry((_area->width() - dock.width()) / 2, _area->height() - bottom - dock.height(), dock.width(), dock.height());
    _dock->raise();
    // An open menu stays above it all.
    for (QWidget *w : {_away.data(), _menu.data()})
        if (w)
            w->raise();
}

void CallPage::closeLayoutMenu()
{
    for (QWidget *w : {_menu.data(), _away.data()})
        if (w) {
            w->hide();
            w->deleteLater();
        }
    _menu = nullptr;
    _away = nullptr;
}

void CallPage::chooseLayout()
{
    if (_menu) {
        closeLayoutMenu();
        return;
    }
    // Over the page, under its theme: the page's own cover and menu.
    QWidget *top = this;
    if (!_layoutButton || !_layoutButton->isVisible())
        return;
    auto *away = new MenuAway;
    away->setObjectName(QStringLiteral("call-view-away"));
    away->setParent(top);
    away->setGeometry(top->rect());
    away->setFocusPolicy(Qt::StrongFocus);
    QPointer<CallPage> self(this);
    away->onAway = [self] {
        if (self)
            self->closeLayoutMenu();
    };
    _away = away;
    // A choice is kept, then the menu goes after the press that made it.
    brisomar::CallMenuCard *card = callViewMenu(settings(), [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->closeLayoutMenu(); });
    }, top);
    _menu = card;
    // Spacing step 1 under the button, its end edge on the button's.
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
    const int step = int(std::lround(tokens ? tokens->space(1) : 4.0));
    const int margin = card->shadowMargin();
    const QSize size = card->sizeHint();
    const QRect button(_layoutButton->mapTo(top, QPoint(0, 0)), _layoutButton->size());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? button.left() - margin : button.right() + 1 + margin - size.width();
    card->setGeometry(x, button.bottom() + 1 + step - margin, size.width(), size.height());
    away->show();
    away->raise();
    card->show();
    card->raise();
    away->setFocus(Qt::PopupFocusReason);
}

} // namespace quorvel
