/*
 * Lays out the app's main window as a rail of places, a list side, a pane and an aside, and
 * decides which page stands in each. AppShell owns the widgets and their geometry, while
 * AppShellState holds what is open and turns keys, rail presses and palette commands into pages.
 * The shell's constructor attaches the state to its two navigators and its destructor detaches it.
 * Pane pages go through show(), list pages are pushed directly, and changed() then relights the
 * rail. Navigator changes also schedule a look that records settled places, which back() and
 * forward() replay through apply().
 */
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_view/focus.h"

#include "quorvel_screens/shell/swipe_back.h"
#include "quorvel_screens/shell/swipe_back_gesture.h"
#include "quorvel_screens/shell/command_sheet.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/key_ring.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/text_style.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::shell {

using stelvane::view::FrameScheduler;
using stelvane::view::Navigator;
using stelvane::view::Route;
using stelvane::view::Transition;
namespace lucide = stelvane::icons::lucide;

// Two fifths of the width, held between 300 and 420: 1000 gives 400, 600 would give 240 and
// becomes 300, and 1200 would give 480 and becomes 420.
int ShellAside::widthIn(int available) { return std::clamp(int(std::lround(0.4 * available)), 300, 420); }

QString missingSentence(const QString &what) { return what + QStringLiteral(" is not in this build."); }

namespace {

// A sentence in the page's second ink, following the tokens above it.
class StandInText : public brisomar::Tr {
public:
    explicit StandInText(const QString &text) : Tr(text) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("stand-in-sentence"));
    }

protected:
    bool event(QEvent *e) override {
        // The font and ink depend on the theme and the text scale around the widget, which are
        // known once it stands in a window. They are therefore set when it is polished or shown,
        // and again when the tokens change.
        if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
            e->type() == QEvent::Polish)
            brisomar::tokenGuard([&] {
                if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                    const brisomar::TextStyle style =
                        kit::pageText(*t, t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this),
                                      t->color(QStringLiteral("app-ink-2")));
                    setFont(style.font());
                    QPalette p = palette();
                    p.setColor(QPalette::WindowText, style.color.value_or(t->color(QStringLiteral("app-ink"))));
                    setPalette(p);
                }
            });
        return Tr::event(e);
    }
};

// The rail's ground: the app's second paper, with a hairline at its end.
class RailGround : public QWidget {
public:
    using QWidget::QWidget;
    bool pill = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                if (pill) {
                    // A floating pill over the page on a narrow window.
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), 1));
                    p.setBrush(t->color(QStringLiteral("app-paper-2")));
                    // Drawn half a pixel inside the edge so that the one-pixel outline falls on
                    // whole pixels. The radius is half the height, which makes the ends full half
                    // circles.
                    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                    return;
                }
                p.fillRect(rect(), t->color(QStringLiteral("app-paper-2")));
                // The hairline stands on the side that faces the list, which is the left edge
                // under a right-to-left layout.
                const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
                p.fillRect(QRect(x, 0, 1, height()), t->color(QStringLiteral("brisomar-border-subtle")));
            }
        });
    }
    bool event(QEvent *e) override {
        if (e->type() == brisomar::TokensChangedEvent::eventType())
            update();
        return QWidget::event(e);
    }
};

} // namespace

// Gives a real page with a heading and one sentence for a place that has no screen, so callers can
// put it wherever the wanted page would have gone.
QWidget *standIn(const QString &title, const QString &what, bool showBack) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new StandInText(missingSentence(what)));
    column->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = body;
    o.showBack = showBack;
    return new brisomar::QuorvelPage(std::move(o));
}

namespace {

QString draftHash(const QString &draft) {
    // No draft gives an empty string, so a conversation opened without one has a name ending in a
    // bare dash. Otherwise the first twelve hex digits of the hash tell drafts apart without
    // putting their text into an object name.
    if (draft.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(draft.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

struct PlaceWords {
    const char *title;
    const char *what;
};

PlaceWords wordsOf(const QString &place) {
    if (place == QLatin1String("contacts"))
        return {"Contacts", "The contacts list"};
    if (place == QLatin1String("voice"))
        return {"Spaces", "The spaces page"};
    if (place == QLatin1String("wallet"))
        return {"Wallet", "The wallet"};
    if (place == QLatin1String("new"))
        return {"New", "Starting something new"};
    if (place == QLatin1String("plugins"))
        return {"Plugins", "The plug-ins page"};
    if (place == QLatin1String("new-group"))
        return {"New group", "Making a group"};
    if (place == QLatin1String("new-circle"))
        return {"New circle", "Making a circle"};
    if (place == QLatin1String("files:mine"))
        return {"My files", "My files"};
    // A place not listed above still gets a title and a sentence, so go() has something to show
    // for it.
    return {"Stelvane", "This page"};
}

} // namespace

// AppShellState

AppShellState::AppShellState(Keys *keys, ShellScreens screens, QObject *parent)
    : QObject(parent), _keys(keys), _screens(std::move(screens)) {}

AppShellState::~AppShellState() = default;

// Called at the end of the shell's building, when both navigators exist. The look it schedules
// records the starting place, without which the first step back would have nowhere to go.
void AppShellState::attach(AppShell *shell, Navigator *list, Navigator *pane) {
    _shell = shell;
    _list = list;
    _pane = pane;
    connect(list, &Navigator::changed, this, &AppShellState::placeSoon);
    connect(pane, &Navigator::changed, this, &AppShellState::placeSoon);
    placeSoon();
}

// Runs from the shell's destructor while the navigators still exist. Cutting their signals and
// clearing the routes first means that pages going down with the shell no longer change the state:
// a late popped() finds that its route isn't _paneRoute.
void AppShellState::detach() {
    if (_list)
        disconnect(_list, nullptr, this, nullptr);
    if (_pane)
        disconnect(_pane, nullptr, this, nullptr);
    _shell = nullptr;
    _list = nullptr;
    _pane = nullptr;
    _paneRoute = nullptr;
    _archiveRoute = nullptr;
    _settingsRoute = nullptr;
    _circleRoute = nullptr;
}

bool AppShellState::wide() const { return _shell && _shell->wide(); }

// An unset callback and one that returns null are treated alike, so the result can be used without
// a null check.
QWidget *AppShellState::make(const std::function<QWidget *()> &made, const QString &title, const QString &what) {
    if (made)
        if (QWidget *w = made())
            return w;
    return standIn(title, what);
}

// A route that was popped may still be pointed to for a while, so being open takes both a pointer
// and a route that isn't popped. The settings and circle tests follow the same rule.
bool AppShellState::archiveOpen() const { return _archiveRoute && !_archiveRoute->isPopped(); }
QWidget *AppShellState::archivePage() const { return archiveOpen() ? _archiveRoute->page() : nullptr; }
bool AppShellState::settingsOpen() const { return _settingsRoute && !_settingsRoute->isPopped(); }
bool AppShellState::circleOpen() const { return _circleRoute && !_circleRoute->isPopped(); }

// Describes both sides at once: id names the list side and the other fields name the pane. The
// archive with conversation 7 beside it gives id "archive" and thread 7. For the list side
// settings come before a circle, a circle before the archive, and the chats are what remains.
kit::NavPlace AppShellState::place() const {
    kit::NavPlace p;
    if (settingsOpen())
        p.id = QStringLiteral("settings");
    else if (circleOpen() && _openCircle)
        p.id = QStringLiteral("circle:") + *_openCircle;
    else if (archiveOpen())
        p.id = QStringLiteral("archive");
    else
        p.id = QStringLiteral("messages");
    // The pane's fields are filled just while its route stands, so a pane on its way out isn't
    // recorded as a place with a page.
    if (_paneRoute && !_paneRoute->isPopped()) {
        p.page = _page;
        p.thread = _thread;
        p.showing = _showing;
        p.section = _section;
        if (_showing == QStringLiteral("circle") && _screens.openSpaceSeed)
            p.space = _screens.openSpaceSeed();
    }
    return p;
}

bool AppShellState::somethingOver() const {
    // The pane counts as covered when its top route isn't the one show() put there, which means
    // that another page was pushed over it.
    if (_pane && _paneRoute && !_paneRoute->isPopped() && _pane->current() != _paneRoute)
        return true;
    if (!_list)
        return false;
    // On the list side one route is the chats themselves. With more, the top one counts as lying
    // over unless it is the archive, the settings or a circle, which are places of their own.
    const auto routes = _list->routes();
    if (routes.size() < 2)
        return false;
    Route *top = routes.back();
    return top != _archiveRoute && top != _settingsRoute && top != _circleRoute;
}

void AppShellState::placeSoon() {
    // Several navigator changes in one frame lead to one look. The flag is lowered before
    // placeLook() runs, because that may schedule the next one.
    if (_lookScheduled)
        return;
    _lookScheduled = true;
    QPointer<AppShellState> self = this;
    FrameScheduler::instance().afterFrame(this, [self] {
        if (!self)
            return;
        self->_lookScheduled = false;
        if (self->_shell)
            self->placeLook();
    });
}

void AppShellState::placeLook() {
    _history.setOver(somethingOver());
    kit::NavPlace now = place();
    // A place enters the history after two looks in a row agree on it. The first sighting is only
    // remembered and a second look is scheduled, so the states passed through while one page is
    // popped and another pushed are not recorded as places to go back to.
    if (_lastSeen && _lastSeen->same(now)) {
        _lastSeen = now;
        _history.visit(now);
        return;
    }
    _lastSeen = now;
    placeSoon();
}

void AppShellState::listHome() {
    if (!_list)
        return;
    // The root page, the conversation list, stays: popping ends at depth 1.
    while (_list->depth() > 1)
        _list->pop();
}

void AppShellState::show(QWidget *page, ShowOptions options) {
    if (!_pane) {
        // The pane is not built yet: once it is.
        QPointer<QWidget> held = page;
        // The wait repeats each frame until the pane exists. A page deleted in the meantime is
        // dropped, because it is held by a QPointer.
        QPointer<AppShellState> self = this;
        FrameScheduler::instance().afterFrame(this, [self, held, options] {
            if (self && held)
                self->show(held, options);
        });
        return;
    }
    // Read before _paneRoute is cleared. The replaced route's popped() is ignored from then on, so
    // paneCleared() won't count that change and it has to be counted further down.
    const bool replacing = _paneRoute && !_paneRoute->isPopped();
    _paneRoute = nullptr; // the route replaced below clears nothing when it goes
    // Settings use both sides, their list and a section. Showing anything else in the pane
    // therefore takes the list side back to the chats.
    if (options.showing != QStringLiteral("settings") && settingsOpen())
        listHome();
    const bool isWide = wide();
    Transition t = isWide ? Transition::fade(260, 220, 0.55) : Transition::page(260, 220);
    // What stood beside the old page belongs to it and goes with it.
    _aside.reset();
    if (_shell)
        _shell->hideAside();
    _thread = options.thread;
    _showing = options.showing;
    _section = options.section;
    _page = page;
    _shownSection = options.showing == QStringLiteral("settings") ? options.section : std::nullopt;
    // The pane's root page stands beside the list on a wide window: no Back.
    auto *root = new brisomar::PaneRoot(brisomar::PaneBeside{isWide});
    root->setObjectName(QStringLiteral("pane-root"));
    root->setContent(page);
    // The pages it replaces go at once (the navigator hides them).
    Route *route = _pane->pushOverFirst(root, t);
    _paneRoute = route;
    // Over the list (a narrow window) a finger swipes the page back.
    auto swipe = std::make_shared<SwipeBack>(route);
    QPointer<Route> held = route;
    QPointer<AppShellState> me = this;
    new SwipeBackGesture(
        root, SwipeBackCalls{
                  .popGestureEnabled = [me, held] { return me && held && me->overList() && me->_pane && me->_pane->current() == held; },
                  .start = [swipe] { swipe->start(); },
                  .move = [swipe](double step, double width) { swipe->move(step, width); },
                  .end = [swipe](double velocity) { swipe->end(velocity); }});
    if (replacing)
        ++_paneChanges;
    QPointer<AppShellState> self = this;
    connect(route, &Route::popped, this, [self, route] {
        // A route may report its pop after another has taken its place; only the pop of the
        // current one empties the pane.
        if (!self || self->_paneRoute != route)
            return;
        self->paneCleared();
    });
    if (_shell)
        _shell->update();
    Q_EMIT changed();
}

// Brings the state back to an empty pane after the current route was popped, whether by close(), a
// Back button or a swipe. Since they all pass through the route's popped(), the fields are cleared
// in this one spot.
void AppShellState::paneCleared() {
    _paneRoute = nullptr;
    _page = nullptr;
    _thread.reset();
    _showing.reset();
    _section.reset();
    _shownSection.reset();
    _aside.reset();
    if (_shell)
        _shell->hideAside();
    ++_paneChanges;
    Q_EMIT changed();
}

// Pops down to the blank root page. The fields are not touched here because the pops themselves
// lead to paneCleared().
void AppShellState::close() {
    if (!_pane)
        return;
    while (_pane->depth() > 1)
        _pane->pop();
}

void AppShellState::go(const QString &place) {
    if (place == QLatin1String("messages")) {
        // A place of the rail's own in the pane gives way to the chats.
        const kit::NavPlace now = this->place();
        // The place is read first and the list side changed after, so the test below judges what
        // stood when "messages" was asked for.
        listHome();
        // A place counts as the rail's own when a button named after it exists. A wallet page
        // matches "rail-wallet" and is closed; an open conversation has its thread set and stays
        // beside the chats.
        if (now.showing && !now.thread && _shell && _shell->rail() &&
            _shell->rail()->findChild<QWidget *>(QStringLiteral("rail-") + *now.showing) &&
            *now.showing != QLatin1String("messages"))
            close();
        return;
    }
    if (place == QLatin1String("archive")) {
        if (archiveOpen())
            return;
        QWidget *page = make(_screens.archive, QStringLiteral("Archive"), QStringLiteral("The archive"));
        page->setObjectName(QStringLiteral("archive"));
        _list->pushOverFirst(page, Transition::page());
        // The route just pushed is the navigator's current one. It is kept so that archiveOpen()
        // and place() can recognise the archive later.
        _archiveRoute = _list->current();
        return;
    }
    if (place == QLatin1String("settings")) {
        settings();
        return;
    }
    if (place == QLatin1String("new")) {
        compose();
        return;
    }
    const PlaceWords words = wordsOf(place);
    QWidget *page = _screens.place ? _screens.place(place) : nullptr;
    if (!page)
        page = standIn(QString::fromUtf8(words.title), QString::fromUtf8(words.what));
    page->setObjectName(place);
    // A place of its own leaves the archive: the list side goes back to the chats.
    if (archiveOpen())
        listHome();
    // The new-circle form is one of the things started under "new".
    const QString showing = place == QLatin1String("new-circle") ? QStringLiteral("new") : place;
    show(page, {.section = {}, .showing = showing, .thread = {}});
}

void AppShellState::compose(std::optional<QString> body) {
    static quint64 fresh = 0; // a fresh key for every new-message screen
    QWidget *page = _screens.place ? _screens.place(QStringLiteral("new")) : nullptr;
    if (!page)
        page = standIn(QStringLiteral("New"), QStringLiteral("Starting something new"));
    page->setObjectName(QStringLiteral("new-%1").arg(++fresh));
    // An empty body still sets the property, while no body leaves it unset, so the page can tell
    // the two apart.
    if (body)
        page->setProperty("draft", *body);
    show(page, {.section = {}, .showing = QStringLiteral("new"), .thread = {}});
}

// Makes sure that the settings list stands on the list side and tells the caller whether to go on.
// Before the list navigator exists it returns false and runs thenAgain on a later turn of the
// event loop, so the caller must return at once and let that call do the work. An open settings
// list is used as it is.
bool AppShellState::openSettingsList(std::function<void()> thenAgain) {
    if (!_list) {
        QTimer::singleShot(0, this, std::move(thenAgain));
        return false;
    }
    if (!settingsOpen()) {
        QWidget *list = make(_screens.settingsList, QStringLiteral("Settings"), QStringLiteral("The settings list"));
        list->setObjectName(QStringLiteral("settings"));
        _list->pushOverFirst(list, Transition::page());
        _settingsRoute = _list->current();
        Q_EMIT changed(); // the rail marks the settings place
    }
    return true;
}

void AppShellState::showSection(const QString &id, const QString &seek) {
    QWidget *page = _screens.settingsSection ? _screens.settingsSection(id, seek) : nullptr;
    if (!page)
        page = standIn(QStringLiteral("Settings"), QStringLiteral("This settings section"));
    page->setObjectName(QStringLiteral("settings-") + id + QLatin1Char('-') + seek);
    show(page, {.section = id, .showing = QStringLiteral("settings"), .thread = {}});
}

void AppShellState::settings(std::optional<QString> id, std::optional<QString> seek) {
    // An id such as "plugin-notes" names one plug-in: the seven characters of the prefix are cut
    // off and "notes" goes to plugins(). The plain id "plugins" doesn't match, as it has no dash
    // there.
    if (id && id->startsWith(QLatin1String("plugin-"))) {
        plugins(std::nullopt, id->mid(7), seek);
        return;
    }
    if (id && *id == QLatin1String("plugins") && seek) {
        plugins(std::nullopt, std::nullopt, seek);
        return;
    }
    QPointer<AppShellState> self = this;
    if (!openSettingsList([self, id, seek] {
            if (self)
                self->settings(id, seek);
        }))
        return;
    if (!id) {
        // On a narrow window the pane covers the list, so asking for settings without a section
        // means closing the open section to uncover their list. On a wide window both are in sight
        // and the section stays.
        if (!wide() && _showing == QStringLiteral("settings"))
            close();
        return;
    }
    showSection(*id, seek.value_or(QString()));
}

void AppShellState::plugins(std::optional<QString> section, std::optional<QString> plugin, std::optional<QString> seek,
                            std::optional<QString> arg) {
    QPointer<AppShellState> self = this;
    if (!openSettingsList([self, section, plugin, seek, arg] {
            if (self)
                self->plugins(section, plugin, seek, arg);
        }))
        return;
    // With neither a section nor a plug-in this is the ordinary settings section about plug-ins,
    // with seek passed on to it.
    if (!section && !plugin) {
        showSection(QStringLiteral("plugins"), seek.value_or(QString()));
        return;
    }
    QString at = section.value_or(QStringLiteral("discover"));
    // A section that isn't offered falls back to "discover". When no marketOffered callback is
    // set, the section asked for is taken as it is.
    if (_screens.marketOffered && !_screens.marketOffered(at))
        at = QStringLiteral("discover");
    QWidget *page = _screens.pluginsSection ? _screens.pluginsSection(at, plugin, seek, arg) : nullptr;
    if (!page)
        page = standIn(QStringLiteral("Plugins"), QStringLiteral("The plug-ins page"));
    page->setObjectName(QStringLiteral("plugins-%1-%2-%3-%4")
                            .arg(at, plugin.value_or(QString()), seek.value_or(QString()), arg.value_or(QString())));
    show(page, {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = {}});
}

void AppShellState::settingsGone() {
    if (_showing == QStringLiteral("settings"))
        close();
}

void AppShellState::openThread(qint64 thread, QStringList addresses, std::optional<QString> draft) {
    // Asking again for the conversation already on top changes nothing, which keeps its scroll
    // position and typed text. A draft forces a new page, and so does a page pushed over the
    // conversation, since it then isn't the current route.
    if (!draft && _thread == thread && _paneRoute && _pane && _pane->current() == _paneRoute)
        return;
    QWidget *page = _screens.thread ? _screens.thread(thread, addresses, draft.value_or(QString())) : nullptr;
    if (!page)
        page = standIn(QStringLiteral("Conversation"), QStringLiteral("The conversation screen"));
    page->setObjectName(QStringLiteral("thread-%1-%2").arg(thread).arg(draftHash(draft.value_or(QString()))));
    show(page, {.section = {}, .showing = {}, .thread = thread});
}

void AppShellState::openCircle(const QString &seed) { openCircleFor(seed, false); }

void AppShellState::bringInto(const QString &seed) { openCircleFor(seed, true); }

void AppShellState::openCircleFor(const QString &seed, bool land) {
    if (!_list) {
        QPointer<AppShellState> self = this;
        FrameScheduler::instance().afterFrame(this, [self, seed, land] {
            if (self)
                self->openCircleFor(seed, land);
        });
        return;
    }
    // Nothing in this class's code here clears the seed when the circle closes, so place() and the
    // rail read it together with circleOpen().
    _openCircle = seed;
    QWidget *page = _screens.circle ? _screens.circle(seed) : nullptr;
    if (!page)
        page = standIn(QStringLiteral("Circle"), QStringLiteral("The circle screen"));
    page->setObjectName(QStringLiteral("circle-") + seed);
    _list->pushOverFirst(page, Transition::page());
    _circleRoute = _list->current();
    // Just bringInto() asks for this step. It comes after the push, so the page already stands in
    // the navigator when landIn gets it.
    if (land && _screens.landIn)
        _screens.landIn(page);
    Q_EMIT changed();
}

QCoro::Task<JoinFound> AppShellState::joinByLink(QString text) {
    QPointer<AppShellState> self = this;
    if (!_screens.circles)
        co_return JoinFound{};
    const JoinFound found = co_await joinByText(_screens.circles.data(), std::move(text));
    // The shell may have gone during the wait, so it is checked before the circle is opened. The
    // caller gets the result in either case.
    if (self && found.kind == JoinFound::Kind::circle && found.circle)
        self->bringInto(found.circle->seed);
    co_return found;
}

bool AppShellState::openAside(ShellAside aside) {
    if (!_shell || !_pane || !aside.build)
        return false;
    // An aside and a circle's members share one box, so opening the first forgets the second;
    // toggleCircleMembers() does the reverse.
    _membersFor.reset();
    QPointer<AppShellState> self = this;
    // The id is copied because the aside is moved into the state below, while the callback given
    // to its content lives on and needs it.
    const QString id = aside.id;
    QWidget *content = aside.build([self, id] {
        if (self)
            self->closeAside(id);
    });
    if (!content)
        return false;
    _aside = std::move(aside);
    _shell->showAside(content, ShellAside::widthIn(_shell->width()));
    Q_EMIT changed();
    return true;
}

void AppShellState::closeAside(std::optional<QString> id) {
    // A close that names another aside is ignored, so a late callback from replaced content can't
    // close its successor. Without an id, or with an empty one, whatever aside is open gets
    // closed.
    if (!_aside || (id && !id->isEmpty() && _aside->id != *id))
        return;
    _aside.reset();
    if (_shell)
        _shell->hideAside();
    Q_EMIT changed();
}

std::optional<QString> AppShellState::asideOpen() const {
    if (!_aside)
        return std::nullopt;
    return _aside->id;
}

void AppShellState::toggleCircleMembers(const QString &seed) {
    _aside.reset();
    // The same seed a second time closes the list, and another seed replaces it.
    if (_membersFor == seed) {
        _membersFor.reset();
        if (_shell)
            _shell->hideAside();
    } else {
        _membersFor = seed;
        QPointer<AppShellState> self = this;
        QWidget *list = _shell && _screens.circleMembers ? _screens.circleMembers(seed, [self, seed] {
            // The callback closes by toggling, so it must act only while these members are still
            // shown; otherwise the toggle would open them.
            if (self && self->_membersFor == seed)
                self->toggleCircleMembers(seed);
        })
                                                         : nullptr;
        if (list)
            _shell->showAside(list, ShellAside::widthIn(_shell->width()));
        else if (_shell)
            _shell->hideAside();
    }
    Q_EMIT changed();
}

void AppShellState::setUnread(int n) {
    if (n == _unread)
        return;
    _unread = n;
    Q_EMIT changed();
}

void AppShellState::setArchivedUnread(int phone, int inbox) {
    if (phone == _archivedUnreadPhone && inbox == _archivedUnreadInbox)
        return;
    _archivedUnreadPhone = phone;
    _archivedUnreadInbox = inbox;
    Q_EMIT changed();
}

QCoro::Task<void> AppShellState::archiveRead() {
    QPointer<AppShellState> self = this;
    auto say = [self](const QString &text, brisomar::BrisomarToastTone tone) {
        if (!self)
            return;
        Q_EMIT self->toast(text);
        if (self->_shell)
            kit::common::toast(self->_shell, text, std::nullopt, tone);
    };
    // Without a callback there is nothing to mark, and the user hears the same words as for an
    // archive with nothing unread.
    if (!_screens.readArchived) {
        say(QStringLiteral("Nothing is unread in Archived"), brisomar::BrisomarToastTone::neutral);
        co_return;
    }
    int marked = 0;
    QString failure;
    try {
        auto reading = _screens.readArchived();
        marked = co_await std::move(reading);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The shell state may be destroyed while the reading is awaited, and nothing below may touch
    // it then. The error text sits in a local, so the answer can be given after the catch block.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        say(QStringLiteral("Couldn't mark the archived chats as read: ") + failure, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // Both counts drop to zero at once, so the badge doesn't wait for a recount. If they were zero
    // already, setArchivedUnread() emits nothing.
    self->setArchivedUnread(0, 0);
    if (marked <= 0)
        say(QStringLiteral("Nothing is unread in Archived"), brisomar::BrisomarToastTone::neutral);
    else
        say(QString::number(marked) + QStringLiteral(" marked as read"), brisomar::BrisomarToastTone::neutral);
}

void AppShellState::apply(const kit::NavPlace &p) {
    // The list side first, then what the pane showed; the archive last, as a
    // place chosen in the pane leaves it.
    bool archive = false;
    if (p.id == QLatin1String("settings")) {
        settings(p.showing == QStringLiteral("settings") ? p.section : std::nullopt);
        if (p.showing == QStringLiteral("settings"))
            return;
    } else if (p.id.startsWith(QLatin1String("circle:"))) {
        // The seed starts after the seven characters of "circle:", the prefix that place() writes.
        openCircle(p.id.mid(7));
    } else if (p.id == QLatin1String("archive")) {
        listHome();
        archive = true;
    } else {
        listHome();
    }
    if (p.thread) {
        openThread(*p.thread);
    } else if (p.showing == QStringLiteral("settings")) {
        settings(p.section);
    } else if (p.showing && p.showing != QStringLiteral("circle")) {
        if (p.page && *p.showing != QLatin1String("new"))
            go(*p.showing);
        else if (!p.page)
            go(*p.showing);
        else
            compose();
    } else {
        // Reached when the pane was empty in the recorded place, and also for a circle's page in
        // it, which isn't opened again from here.
        close();
    }
    if (archive)
        go(QStringLiteral("archive"));
}

bool AppShellState::back() {
    if (_history.index() <= 0)
        return false;
    // The place is copied before the step, since applying it changes the navigators. The history
    // moves first and the pages follow; at index 0 there is nothing earlier and false is returned.
    const kit::NavPlace to = _history.places()[_history.index() - 1];
    _history.step(-1);
    apply(to);
    return true;
}

bool AppShellState::forward() {
    // The last place has no successor: with three places, index 2 gives 2 + 1 >= 3 and nothing
    // happens.
    if (_history.index() + 1 >= _history.places().size())
        return false;
    const kit::NavPlace to = _history.places()[_history.index() + 1];
    _history.step(1);
    apply(to);
    return true;
}

void AppShellState::togglePaneList() {
    // Needs a wide window and a page in the pane, because hiding the list beside an empty pane
    // would leave nothing to read.
    if (_shell && _shell->wide() && _paneRoute)
        _shell->setListHidden(!_shell->listHidden());
}

bool AppShellState::focusSearch() {
    QPointer<QWidget> field = _keys ? _keys->searchFocus() : nullptr;
    // False lets takeKey() leave the key press to others when no search field is registered.
    if (!field)
        return false;
    if (settingsOpen() || archiveOpen() || circleOpen())
        listHome();
    // On a narrow window the pane lies over the list and its search field, so the pane has to be
    // closed before the field can be seen.
    if (!wide())
        close();
    // After the list has come back into view.
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::ShortcutFocusReason);
    });
    // A field already in sight gets the focus at once, so the next typed letter reaches it. The
    // queued attempt above serves the field that comes into view after the pages have gone.
    if (field->isVisible())
        field->setFocus(Qt::ShortcutFocusReason);
    return true;
}

// The shortcuts and the palette both end here, so a command does the same whichever way it was
// given.
void AppShellState::run(KeyCommand c) {
    using K = KeyCommand;
    switch (c) {
    case K::search: focusSearch(); break;
    case K::newChat: compose(); break;
    case K::messages: go(QStringLiteral("messages")); break;
    case K::contacts: go(QStringLiteral("contacts")); break;
    case K::archive: go(QStringLiteral("archive")); break;
    case K::voice: go(QStringLiteral("voice")); break;
    case K::settings: settings(); break;
    case K::plugins: settings(QStringLiteral("plugins")); break;
    case K::closePage: close(); break;
    case K::toggleSidebar: togglePaneList(); break;
    case K::shortcuts: settings(QStringLiteral("shortcuts")); break;
    case K::back: back(); break;
    case K::forward: forward(); break;
    case K::quickSwitch: openPalette(); break;
    default: break;
    }
}

std::vector<ShellCommand> AppShellState::paletteCommands() {
    using K = KeyCommand;
    std::vector<ShellCommand> out;
    QPointer<AppShellState> self(this);
    const auto keyOf = [this](K c) {
        std::optional<KeyBinding> b;
        // A command without a binding is still listed, with an empty key label.
        if (_keys)
            b = _keys->of(c);
        return b ? b->label() : QString();
    };
    const auto command = [&](K c, bool disabled = false) {
        // The disabled flag is worked out while the list is built and does not follow later
        // changes; each opening of the palette builds the list anew.
        out.push_back({QString::fromLatin1(infoOf(c).name), QString::fromUtf8(infoOf(c).label), keyOf(c), disabled,
                       [self, c] {
                           if (self)
                               self->run(c);
                       }});
    };
    const auto place = [&](const QString &id, const QString &title) {
        out.push_back({QStringLiteral("place:") + id, title, QString(), false, [self, id] {
                           if (self)
                               self->go(id);
                       }});
    };
    // The places first, then the user's circles, then what acts on where
    // the user is.
    command(K::messages);
    command(K::contacts);
    command(K::archive);
    command(K::voice);
    command(K::settings);
    command(K::plugins);
    command(K::shortcuts);
    if (_screens.myFilesHere && _screens.myFilesHere())
        place(QStringLiteral("files:mine"), QStringLiteral("My files"));
    if (Circles *circles = _screens.circles.data())
        for (const Circle &c : circles->circles()) {
            const QString seed = c.seed;
            out.push_back({QStringLiteral("circle:") + seed, c.manifest.name, QStringLiteral("Circle"), false, [self, seed] {
                               if (self)
                                   self->openCircle(seed);
                           }});
        }
    command(K::newChat);
    if (_screens.circles)
        place(QStringLiteral("new-circle"), QStringLiteral("New circle"));
    if (_keys && _keys->searchFocus())
        command(K::search);
    command(K::closePage, !somethingOver());
    // The same condition that togglePaneList() checks, so the command looks available just when it
    // would do something. The two lines after it mirror the limits in back() and forward().
    command(K::toggleSidebar, !(wide() && _paneRoute));
    command(K::back, _history.index() <= 0);
    command(K::forward, _history.index() + 1 >= int(_history.places().size()));
    return out;
}

void AppShellState::openPalette() {
    // One palette at a time: a second request moves the focus to the standing one's field and
    // doesn't stack another sheet over it.
    if (_palette && !_palette->isPopped()) {
        // Asked again while it stands: back to its field.
        if (QWidget *page = _palette->page())
            if (auto *field = page->findChild<QLineEdit *>(QStringLiteral("brisomar-command-field")))
                field->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    if (_shell)
        _palette = showCommandSheet(_shell, paletteCommands());
}

bool AppShellState::takeKey(const QKeyEvent &e) {
    if (!_keys || e.type() != QEvent::KeyPress)
        return false;
    const auto pressed = KeyBinding::pressed(e);
    if (!pressed || (!pressed->primary && !pressed->alt))
        return false; // keys alone still type
    using K = KeyCommand;
    // Search is tried apart from the others because it may decline: focusSearch() returns false
    // without a field and the key press then goes on. Each command in the loop below counts as
    // taken once its binding matches.
    if (const auto b = _keys->of(K::search); b && b->matches(e))
        return focusSearch();
    // If two commands share a binding, the one earlier in this list wins.
    for (K c : {K::newChat, K::messages, K::contacts, K::archive, K::voice, K::settings, K::plugins, K::closePage,
                K::toggleSidebar, K::shortcuts, K::back, K::forward, K::quickSwitch}) {
        const auto b = _keys->of(c);
        if (!b || !b->matches(e))
            continue;
        run(c);
        return true;
    }
    return false;
}

// AppShell

namespace {

class RailButton : public brisomar::IconTap {
public:
    RailButton(const stelvane::icons::LucideIcon &icon, const QString &label, QString place, QWidget *parent)
        : IconTap(icon, label, parent), _place(std::move(place)) {
        // refreshRail() gets the place back by cutting the five characters of "rail-", and go()
        // finds the button under this name, so the prefix must stay the same in all three.
        setObjectName(QStringLiteral("rail-") + _place);
        setFocusPolicy(Qt::StrongFocus);
        setIconSize(22);
    }
    const QString &place() const { return _place; }

    // Larger text makes the places larger too, up to most pixels a side. A
    // window too narrow for the 44 of a place at 100 % narrows the places
    // (their icons keep their size), never under a 32 px target.
    void followTextScale(double most = 1e9) {
        // The middle value is the room for one place, the lower bound a 32-pixel box and the upper
        // one the text scale, never under 1. At text scale 1.5 with ample room the box is 66 and
        // the icon 33; with 38.5 pixels of room the scale is 0.875, which gives a box of 38 and an
        // icon still at 22.
        const double scale = std::clamp(most / 44, 32.0 / 44, std::max(1.0, stelvane::view::textScaleAt(this)));
        if (scale == _scale)
            return;
        _scale = scale;
        setIconSize(22 * std::max(1.0, scale));
        setBox(scale != 1 ? std::optional<double>(std::floor(44 * scale)) : std::nullopt);
    }

private:
    QString _place;
    double _scale = 1;
};

// One of the user's circles on the wide rail: its face; a press opens it.
class RailCircle : public kit::KeyRinged<QAbstractButton> {
public:
    RailCircle(const QString &seed, const QString &name, QWidget *face, QWidget *parent) : KeyRinged(parent) {
        setObjectName(QStringLiteral("rail-circle-") + seed);
        setAccessibleName(name);
        setToolTip(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
        face->setParent(this);
        // Presses pass through the face to the button below it; otherwise a click on the picture
        // would not open the circle.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The 32-pixel face sits in the middle of the 44-pixel button, with 6 pixels on each side
        // for the two rings.
        face->setGeometry(6, 6, 32, 32);
        _seed = seed;
    }
    const QString &seed() const { return _seed; }
    // Ringed while the shell shows this circle.
    void setOpen(bool open) {
        if (open == _open)
            return;
        _open = open;
        setProperty("open", open); // for the tools that read the rail
        update();
    }

protected:
    // Reached by the keys among more circles than the rail shows: in sight.
    void focusInEvent(QFocusEvent *e) override {
        KeyRinged::focusInEvent(e);
        // Walks up to the nearest scroll area and stops there, so an outer area, if there is one,
        // isn't moved.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(this, 0, 0);
                break;
            }
    }
    void paintEvent(QPaintEvent *) override {
        // The keyboard's ring, and not once the pointer was pressed since.
        const bool ring = ringShown() && stelvane::view::focusReasonNow() != Qt::MouseFocusReason;
        if (!ring && !_open)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                p.setBrush(Qt::NoBrush);
                if (_open) {
                    p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
                    p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
                }
                if (ring) {
                    p.setPen(QPen(t->color(QStringLiteral("brisomar-focus-ring")), 2));
                    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
                }
            }
        });
    }

private:
    QString _seed;
    bool _open = false;
};

// The rail's circles between the places and "New": as many whole circles
// as the room holds, never one cut in half. The rest scroll, a circle at a
// time, by the wheel or as the keys reach them.
class RailCircles : public QScrollArea {
public:
    // One step is a circle and the gap after it, 50 pixels. Resizing, wheel steps and snapping all
    // count in it, so the circle layout's spacing and the button size must agree with these
    // numbers.
    static constexpr int kSide = 44, kGap = 6, kStep = kSide + kGap;

    explicit RailCircles(QWidget *parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        verticalScrollBar()->setSingleStep(kStep);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { snap(v); });
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        // The viewport as tall as the whole circles that fit; the room below
        // them stays empty.
        const int whole = std::max(0, (height() + kGap) / kStep);
        const int shown = whole > 0 ? whole * kStep - kGap : 0;
        setViewportMargins(0, 0, 0, height() - shown);
        QScrollArea::resizeEvent(e);
        // A new viewport height changes how far the bar can go, so the old position may no longer
        // lie on a circle's edge.
        snap(verticalScrollBar()->value());
    }
    // A circle the keys reach brings itself into sight (RailCircle); the
    // area's own wide margins would then move on to half of the next.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    // Scrolled to a circle's edge: on to the next whole circle in the
    // direction it moved.
    void snap(int v) {
        QScrollBar *bar = verticalScrollBar();
        // Rounds up when moving down and down when moving up. From 50 a scroll to 60 goes on to
        // 100; from 100 a scroll to 60 goes back to 50. Always rounding one way would make one of
        // the directions stick.
        const int down = v >= _last ? (v + kStep - 1) / kStep * kStep : v / kStep * kStep;
        const int to = std::clamp(down, bar->minimum(), bar->maximum());
        // Stored before setValue(), because that emits valueChanged and enters this function
        // again. The second pass finds the value already in place and ends.
        _last = to;
        if (to != v)
            bar->setValue(to);
    }
    int _last = 0;
};

} // namespace

AppShell::AppShell(AppShellState *state, QWidget *parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("app-shell"));
    _listBox = new QWidget(this);
    auto *listColumn = new QVBoxLayout(_listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    // The list's root page is shown without Back, as there is nothing behind it.
    const PlaceWords none{"Messages", "The conversation list"};
    QWidget *first = state->_screens.conversations ? state->_screens.conversations() : nullptr;
    if (!first)
        first = standIn(QString::fromUtf8(none.title), QString::fromUtf8(none.what), false);
    first->setObjectName(QStringLiteral("messages"));
    _list = new Navigator(first, _listBox);
    _list->setObjectName(QStringLiteral("shell-list"));
    listColumn->addWidget(_list);
    // The pane's root is an empty page that lets presses through. A depth of 1 therefore means
    // that nothing is open, a test that arrange(), pushOver() and close() rely on.
    auto *blank = new QWidget;
    blank->setObjectName(QStringLiteral("pane-empty"));
    blank->setAttribute(Qt::WA_TransparentForMouseEvents);
    _pane = new Navigator(blank, this);
    _pane->setObjectName(QStringLiteral("shell-pane"));
    _asideBox = new QWidget(this);
    _asideBox->setObjectName(QStringLiteral("shell-aside"));
    auto *asideColumn = new QVBoxLayout(_asideBox);
    asideColumn->setContentsMargins(0, 0, 0, 0);
    _asideBox->hide();
    // The rail must exist before the connections below are made, because arrange() uses it and its
    // circles without checking them.
    buildRail();
    state->attach(this, _list, _pane);
    connect(_pane, &Navigator::changed, this, [this] { arrange(); });
    // A circle opened or left on the list side moves the rail's ring.
    connect(_list, &Navigator::changed, this, [this] { refreshRail(); });
    connect(state, &AppShellState::changed, this, [this] { refreshRail(); });
    QPointer<AppShell> self = this;
    stelvane::view::addKeyHandler(this, [self](const QKeyEvent &e) {
        // Keys meant for another window, such as a dialog, are left alone: the shell has to be
        // visible and its window the active one.
        if (!self || !self->isVisible() || !self->window()->isActiveWindow())
            return false;
        return self->_state && self->_state->takeKey(e);
    });
}

AppShell::~AppShell() {
    if (_state)
        _state->detach();
}

// Walks up from the widget itself to the nearest shell. A page that isn't inside one, or a null
// widget, gives null, and callers treat that as having no shell.
AppShellState *AppShell::maybeOf(const QWidget *from) {
    for (const QWidget *w = from; w; w = w->parentWidget())
        if (auto *s = qobject_cast<const AppShell *>(w))
            return s->_state;
    return nullptr;
}

bool AppShell::wideOf(const QWidget *from) {
    for (const QWidget *w = from; w; w = w->parentWidget())
        if (auto *s = qobject_cast<const AppShell *>(w))
            return s->_wide;
    return false;
}

bool AppShell::railOf(const QWidget *from) {
    for (const QWidget *w = from; w; w = w->parentWidget())
        if (auto *s = qobject_cast<const AppShell *>(w))
            return s->_wide && s->_rail && s->_rail->isVisible();
    return false;
}

// Returns false without changing anything when the window is narrow or there is no shell around
// the context, so the caller knows that the members were not shown beside.
bool AppShell::toggleMembersBeside(const QWidget *context, const QString &seed) {
    AppShellState *shell = maybeOf(context);
    if (!shell || !wideOf(context))
        return false;
    shell->toggleCircleMembers(seed);
    return true;
}

std::optional<QString> AppShell::asideOf(const QWidget *from) {
    if (AppShellState *s = maybeOf(from))
        return s->asideOpen();
    return std::nullopt;
}

std::optional<QString> AppShell::showingOf(const QWidget *from) {
    if (AppShellState *s = maybeOf(from))
        return s->showing();
    return std::nullopt;
}

int AppShell::pillRoom(const QWidget *from) {
    // The height that a list must leave free at its foot for the floating pill and the gap below
    // it. On a wide window the rail stands at the side and takes none.
    for (const QWidget *w = from; w; w = w->parentWidget())
        if (auto *s = qobject_cast<const AppShell *>(w))
            return s->_wide || !s->_rail ? 0 : s->_rail->sizeHint().height() + kPillGap;
    return 0;
}

bool AppShell::pushOver(const QWidget *from, QWidget *page) {
    AppShellState *s = maybeOf(from);
    // On false the page has not been taken over and still belongs to the caller.
    if (!s || !s->paneNavigator())
        return false;
    // The page goes over what the user is looking at: the pane if something is open there,
    // otherwise the list side.
    Navigator *nav = s->paneNavigator()->depth() > 1 ? s->paneNavigator() : s->listNavigator();
    bool bevel = false;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(from)))
            bevel = brisomar::bevel::isBevelChrome(*t);
    });
    nav->push(page, bevel ? Transition::instant() : Transition::page(220, 260));
    return true;
}

void AppShell::buildRail() {
    _rail = new RailGround(this);
    _rail->setObjectName(QStringLiteral("shell-rail"));
    // A plain QBoxLayout and not a QVBoxLayout, because arrange() turns its direction when the
    // rail becomes a pill.
    auto *column = new QBoxLayout(QBoxLayout::TopToBottom, _rail);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(6);
    struct Item {
        const stelvane::icons::LucideIcon &icon;
        const char *label;
        const char *place;
    };
    const Item items[] = {
        {lucide::messageSquare, "Messages", "messages"},
        {lucide::users, "Contacts", "contacts"},
        {lucide::archive, "Archive", "archive"},
        {lucide::headphones, "Spaces", "voice"},
        {lucide::wallet, "Wallet", "wallet"},
    };
    auto add = [&](const Item &item) {
        auto *b = new RailButton(item.icon, brisomar::words::t(QString::fromUtf8(item.label)),
                                 QString::fromUtf8(item.place), _rail);
        if (b->place() == QLatin1String("new"))
            b->setWash(false); // the bare plus, not a plus on a square
        connect(b, &QAbstractButton::clicked, this, [this, place = b->place()] {
            // "New" opens a menu and isn't a place to go to. The place is captured by value, as
            // the button's own string may not be relied on from inside the closure.
            if (place == QLatin1String("new"))
                showNewMenu();
            else if (_state)
                _state->go(place);
        });
        column->addWidget(b, 0, Qt::AlignHCenter);
    };
    for (const Item &item : items)
        add(item);
    // Under the places the user's circles, then "New": a message or a circle.
    // Many circles scroll within the room the rail has, the places stay.
    auto *scroll = new RailCircles(_rail);
    _railCircles = scroll;
    _railCircles->setObjectName(QStringLiteral("rail-circles"));
    auto *inner = new QWidget;
    auto *circles = new QVBoxLayout(inner);
    circles->setContentsMargins(0, 0, 0, 0);
    circles->setSpacing(6);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // the rail's own ground shows through
    column->addWidget(_railCircles, 0, Qt::AlignHCenter);
    // Circles joined, left or renamed reach the rail through this signal. The direct call that
    // follows fills it for the first time.
    if (Circles *held = _state ? _state->_screens.circles.data() : nullptr)
        connect(held, &Circles::changed, this, [this] { fillRailCircles(); });
    fillRailCircles();
    add({lucide::plus, "New", "new"});
    add({lucide::folder, "My files", "files:mine"});
    column->addStretch(1);
    add({lucide::settings, "Settings", "settings"});
}

void AppShell::fillRailCircles() {
    Circles *held = _state ? _state->_screens.circles.data() : nullptr;
    QStringList shown;
    // Name, hue, icon and picture are joined with the unit separator into one string for each
    // circle, so any visible change makes the lists differ. Without a face callback no circles are
    // shown.
    if (held && _state->_screens.circleFace)
        for (const Circle &c : held->circles())
            shown << QStringList{c.seed, c.manifest.name, c.manifest.hue, c.manifest.icon,
                                 c.manifest.picture.value_or(QString())}
                         .join(QChar(0x1f));
    // An unchanged list leaves the buttons alone, which keeps the keyboard focus and the scroll
    // position.
    if (shown == _railCirclesShown)
        return;
    _railCirclesShown = shown;
    QWidget *inner = static_cast<QScrollArea *>(_railCircles)->widget();
    for (QWidget *old : inner->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden now and deleted later: the old buttons must not stay in sight beside the new
        // ones, and one of them may still be handling the press that led here.
        old->hide();
        old->deleteLater();
    }
    QPointer<AppShellState> state = _state;
    // A list with entries proves that both the circles and the face callback exist, as it was
    // filled under that condition.
    if (!shown.isEmpty())
        for (const Circle &c : held->circles()) {
            auto *b = new RailCircle(c.seed, c.manifest.name, _state->_screens.circleFace(c, 32), inner);
            connect(b, &QAbstractButton::clicked, this, [state, seed = c.seed] {
                if (state)
                    state->openCircle(seed);
            });
            inner->layout()->addWidget(b);
        }
    // As tall as its circles, less when the rail has no more room, and
    // never less than one.
    const int n = int(shown.size());
    _railCircles->setFixedWidth(44);
    _railCircles->setMinimumHeight(n > 0 ? 44 : 0);
    // Three circles need 3 * 44 + 2 * 6 = 144 pixels. The minimum of 44 lets a short rail squeeze
    // the area down to one circle before it is pushed any further, and with no circles both bounds
    // are 0.
    _railCircles->setMaximumHeight(n > 0 ? n * 44 + (n - 1) * 6 : 0);
    _railCircles->setVisible(_wide && !shown.isEmpty());
    // RailCircle has no Q_OBJECT macro, so Qt can't search for it by type; the buttons are found
    // through their base class and then cast.
    for (auto *b : _railCircles->findChildren<QAbstractButton *>())
        if (auto *c = dynamic_cast<RailCircle *>(b))
            c->setOpen(_state && _state->circleOpen() && _state->openCircleSeed() == c->seed());
}

// "New": a message, or a circle where the client holds circles (with no
// circle yet this is the way to the first).
void AppShell::showNewMenu() {
    if (!_state)
        return;
    QPointer<AppShellState> state = _state;
    // Without circles there would be a single choice, so the menu is skipped and a new message
    // starts directly.
    if (!_state->_screens.circles) {
        _state->compose();
        return;
    }
    kit::Choice message{QStringLiteral("New message"), lucide::messageSquare, [state] {
                            if (state)
                                state->compose();
                        }};
    message.key = QStringLiteral("new-menu-message");
    kit::Choice circle{QStringLiteral("New circle"), lucide::circleDot, [state] {
                           if (state)
                               state->go(QStringLiteral("new-circle"));
                       }};
    circle.key = QStringLiteral("new-menu-circle");
    circle.detail = QStringLiteral("A few people and their spaces");
    // The sheet is asked for from the rail, where the press was made, and from the shell itself if
    // there is no rail.
    QWidget *context = _rail ? _rail : static_cast<QWidget *>(this);
    kit::common::showChoices(context, {message, circle}, {.title = QStringLiteral("New")});
}

void AppShell::refreshRail() {
    // Signals can call this after the state has gone, and nothing here can be decided without it.
    if (!_rail || !_state)
        return;
    for (auto *b : _railCircles->findChildren<QAbstractButton *>())
        if (auto *c = dynamic_cast<RailCircle *>(b)) {
            const bool open = _state->circleOpen() && _state->openCircleSeed() == c->seed();
            c->setOpen(open);
            if (open) // the open circle stays in sight among many
                static_cast<QScrollArea *>(_railCircles)->ensureWidgetVisible(c, 0, 0);
        }
    const kit::NavPlace p = _state->place();
    const QList<brisomar::IconTap *> places = _rail->findChildren<brisomar::IconTap *>();
    // Messages stays lit beside what the pane shows unless a place of the
    // rail's own is shown there (a circle's space chat is not one).
    const bool paneOwnPlace = p.showing && std::any_of(places.begin(), places.end(), [&](brisomar::IconTap *b) {
                                  return b->objectName().mid(5) == *p.showing;
                              });
    for (auto *b : places) {
        const QString place = b->objectName().mid(5);
        bool on = false;
        if (place == QLatin1String("messages"))
            on = p.id == QLatin1String("messages") && !paneOwnPlace;
        else if (place == QLatin1String("archive") || place == QLatin1String("settings"))
            on = p.id == place;
        else
            on = p.showing == place;
        b->setPrimary(on);
        b->setChecked(on);
        if (place == QLatin1String("files:mine"))
            b->setVisible(_wide && _state->_screens.myFilesHere && _state->_screens.myFilesHere());
    }
}

void AppShell::setListHidden(bool hidden) {
    if (hidden == _listHidden)
        return;
    // Kept even while the pane is empty; arrange() hides the list just when a page is open as
    // well, so the wish takes effect with the next page.
    _listHidden = hidden;
    arrange();
}

void AppShell::showAside(QWidget *content, int width) {
    // Replaced content is deleted from the event loop and not here, because the request may come
    // from a button inside it. hideAside() does the same for the content it closes.
    if (_asideContent)
        _asideContent->deleteLater();
    _asideContent = content;
    _asideWidth = width;
    _asideBox->layout()->addWidget(content);
    _asideBox->show();
    arrange();
    // The keys go beside, so Escape there closes it.
    if (!_asideBox->isAncestorOf(QApplication::focusWidget()))
        content->setFocus(Qt::OtherFocusReason);
}

void AppShell::hideAside() {
    if (_asideContent)
        _asideContent->deleteLater();
    _asideContent = nullptr;
    _asideBox->hide();
    arrange();
}

void AppShell::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    arrange();
}

bool AppShell::event(QEvent *e) {
    // Escape that nothing inside took closes what stands beside the pane
    // (a circle's members, an aside).
    if (e->type() == QEvent::KeyPress && _state && !_asideBox->isHidden()) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            // The members and an aside exclude each other, so a seed here tells which of the two
            // fills the box and which call closes it.
            if (const std::optional<QString> seed = _state->_membersFor)
                _state->toggleCircleMembers(*seed);
            else
                _state->closeAside();
            e->accept();
            return true;
        }
    }
    // A new text size makes the places larger: arranged again.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == QEvent::LayoutDirectionChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType())
        arrange();
    return QWidget::event(e);
}

void AppShell::paintEvent(QPaintEvent *) {
    // A value of -1 means that no list stands beside the pane, as on a narrow window or with the
    // list hidden.
    if (_hairline < 0)
        return;
    QPainter p(this);
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            // The position is stored as if the layout ran left to right and is mirrored here: 300
            // in a shell 1000 wide is painted at 699 under a right-to-left layout.
            const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 - _hairline : _hairline;
            p.fillRect(QRect(x, 0, 1, height()), t->color(QStringLiteral("brisomar-border-subtle")));
        }
    });
}

// Sets the geometry of the rail, list, pane and aside in one pass, from the width, the pane's
// depth and the text scale. It is called again after anything that changes one of these, and it
// works everything out anew, so repeated calls do no harm beyond the work.
void AppShell::arrange() {
    const QRect all = rect();
    const bool wasWide = _wide;
    _wide = all.width() >= kWideFrom;
    const bool paneOpen = _pane->depth() > 1;
    _hairline = -1;
    auto *railGround = static_cast<RailGround *>(_rail);
    auto *railLayout = static_cast<QBoxLayout *>(_rail->layout());
    railGround->pill = !_wide;
    railLayout->setDirection(_wide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    railLayout->setContentsMargins(_wide ? QMargins(8, 12, 8, 12) : QMargins(10, 6, 10, 6));
    // First each place gets the size its text scale asks for, which also undoes any narrowing from
    // an earlier pass. Just then can the pill's natural width be measured.
    for (auto *b : _rail->findChildren<RailButton *>())
        b->followTextScale();
    if (!_wide) {
        // The pill fits its window: larger text grows its places only as far
        // as the room lets them.
        const int room = all.width() - 2 * kPillGap;
        QList<RailButton *> shown;
        for (auto *b : _rail->findChildren<RailButton *>())
            if (!b->isHidden())
                shown << b;
        // The layout has to take in the new sizes and direction now; otherwise sizeHint() could
        // still give the old width.
        railLayout->activate();
        if (!shown.isEmpty() && _rail->sizeHint().width() > room) {
            const QMargins m = railLayout->contentsMargins();
            const int gaps = std::max(0, railLayout->spacing()) * int(shown.size() - 1);
            // Seven places at 44 with six gaps of 6 and side margins of 10 want 364 pixels. In a
            // room of 300 each gets (300 - 20 - 36) / 7, about 34.9, which followTextScale() turns
            // into a box of 34.
            const double each = double(room - m.left() - m.right() - gaps) / double(shown.size());
            for (auto *b : shown)
                b->followTextScale(each);
            railLayout->activate();
        }
    }
    // The circles stand on the wide rail only, never in the narrow pill.
    _railCircles->setVisible(_wide && !_railCirclesShown.isEmpty());
    if (_wide) {
        _rail->show();
        const int railWidth = _rail->sizeHint().width();
        _rail->setGeometry(QRect(all.topLeft(), QSize(railWidth, all.height())));
        int x = railWidth;
        // The wish to hide the list counts only while the pane has a page, so an empty pane never
        // stands alone beside the rail.
        const bool listShown = !(_listHidden && paneOpen);
        _listBox->setVisible(listShown);
        if (listShown) {
            // The list gives way before the pane does: 260 pixels are set aside for the pane and
            // its hairline. With a width of 700 and a rail of 60 the list gets at most 380, and
            // less if kListWidth is smaller.
            const int listWidth = std::min(kListWidth, std::max(0, all.width() - railWidth - 260));
            _listBox->setGeometry(QRect(x, 0, listWidth, all.height()));
            _hairline = x + listWidth;
            x += listWidth + 1; // a hairline between the list and the pane
        }
        int end = all.width();
        if (_asideBox->isVisible()) {
            // The aside leaves at least 200 pixels to the pane where there are that many. With the
            // pane starting at 401 in a width of 1000, a wanted 400 becomes 399; with no room at
            // all the width is 0, not negative.
            const int w = std::min(_asideWidth, std::max(0, end - x - 200));
            _asideBox->setGeometry(QRect(end - w, 0, w, all.height()));
            end -= w;
        }
        _pane->setGeometry(QRect(x, 0, std::max(0, end - x), all.height()));
        _pane->show();
        _pane->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    } else {
        _listBox->show();
        _listBox->setGeometry(all);
        // The places as a pill at the foot of the list, under any page.
        const QSize pill = _rail->sizeHint();
        _rail->setGeometry(QRect((all.width() - pill.width()) / 2, all.height() - pill.height() - kPillGap, pill.width(),
                                 pill.height()));
        _rail->setVisible(!paneOpen);
        // The order of the raises sets what covers what on a narrow window: the pill lies over the
        // list, the pane over the pill, and an aside over all of them.
        _rail->raise();
        // Pages lie over the list while one is open.
        _pane->setGeometry(all);
        _pane->setVisible(paneOpen);
        _pane->raise();
        if (_asideBox->isVisible()) {
            _asideBox->setGeometry(all);
            _asideBox->raise();
        }
    }
    if (layoutDirection() == Qt::RightToLeft) {
        // The geometry above is worked out left to right and mirrored once here. A rail of width
        // 60 at 0 in a shell of 1000 has its right edge at 59 and moves to 940; anything as wide
        // as the shell stays where it is.
        for (QWidget *w : {static_cast<QWidget *>(_rail), _listBox, static_cast<QWidget *>(_pane), _asideBox}) {
            QRect g = w->geometry();
            g.moveLeft(all.width() - g.right() - 1);
            w->setGeometry(g);
        }
    }
    _arranged = true;
    update();
    // The pill grows with the text: the lists keep room for its new height.
    const int pillHeight = _wide ? 0 : _rail->sizeHint().height();
    const bool pillChanged = pillHeight != _pillHeight;
    _pillHeight = pillHeight;
    // Lists that leave pillRoom() at their foot must ask again when the pill's height changes. If
    // the width class changed too, the block below emits the signal, so it isn't sent twice in one
    // pass.
    if (pillChanged && wasWide == _wide && _state)
        Q_EMIT _state->changed();
    if (wasWide != _wide) {
        // Pages already open learn whether they now stand beside the list, as the value given in
        // show() was right for the width at that time.
        for (Route *r : _pane->routes())
            if (auto *root = dynamic_cast<brisomar::PaneRoot *>(r->page()))
                root->setValue(brisomar::PaneBeside{_wide});
        if (_state)
            Q_EMIT _state->changed();
    }
    // Comes last, because the rail's lights and the "My files" button read the new _wide and the
    // state as it now stands.
    refreshRail();
}

} // namespace quorvel::shell
