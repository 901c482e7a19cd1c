/*
 * Builds the pane of one circle: a head with two tabs over a stack of its settings page and its
 * chats. Each build makes a new frame, but the settings navigator, the chats and the held chat are
 * kept and moved into it, so they don't lose their state. A change in the sources rebuilds the
 * pane, which hands the fresh circle down to the chats; a tap on a space rebuilds the chats alone.
 * The held chat rebuilds itself when its room hold settles.
 */
#include "stelvane_admin/panes/circle_pane.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_model.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_texts.h"
#include "stelvane_admin/panes/space_pane.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/words.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>

namespace stelvane::admin {
namespace {

using brisomar::Tokens;
using quorvel::Circle;

const QColor kLilac(0xC9A6F5);

// Layouts take whole pixels, so a step of 7.5 becomes 8.
int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

const Circle *findCircle(const AdminSources &s, const QString &seed) {
    // Holds a copy because the list from circles() need not outlive the loop. The next match
    // overwrites it, so a caller must copy the result before another lookup.
    static Circle found;
    if (!s.circles)
        return nullptr;
    for (const Circle &c : s.circles())
        if (c.seed == seed) {
            found = c;
            return &found;
        }
    return nullptr;
}

QWidget *pageLine(const QString &text, const QString &size, bool bold, bool dim) {
    return parts::label(text, [size, bold, dim](const Tokens &t) {
        return quorvel::kit::pageText(t, parts::fontSize(t, size), dim ? std::optional<QColor>(t.color("app-ink-3")) : std::nullopt,
                                      std::nullopt, false, 0, bold ? "bold" : "regular");
    });
}

QWidget *spaceRow(const Tokens &t, const quorvel::VoiceChannel &v, bool shown, std::function<void()> onTap) {
    auto *press = new brisomar::BrisomarPressable;
    press->setObjectName("admin-circle-space-" + v.seed);
    press->setSemanticLabel(v.name);
    press->setHaptic(brisomar::HapticKind::light);
    press->setButton(true);
    press->setFocusable(true);
    press->setOnTap(std::move(onTap));
    const QColor hover = t.color("brisomar-hover");
    // Colours are taken out of the tokens here and captured by value, so the painter doesn't hold
    // on to the token reference after the build.
    const QColor lilac = adminInk(t, kLilac);
    press->setPainter([press, shown, hover, lilac](QPainter &g, const QRectF &r, const brisomar::PressState &s) {
        // The shown row keeps its tint under the mouse: hover is painted on the other rows only.
        // The edge asks for the layout direction at each paint, so it follows a switch to
        // right-to-left.
        if (shown) {
            g.fillRect(r, parts::alpha(lilac, 0.12));
            g.fillRect(parts::startEdge(r, 2, press->layoutDirection()), lilac);
        } else if (s.hovered) {
            g.fillRect(r, hover);
        }
    });
    auto *l = new QHBoxLayout(press);
    const int p = sp(t, 2);
    l->setContentsMargins(p, p, p, p);
    l->setSpacing(p);
    auto *icon = new brisomar::AppIcon(spaceKindIcon(v.kind), 16);
    icon->setColor(shown ? lilac : t.color("app-ink-3"));
    // Lets a tap on the icon reach the row beneath it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(icon, 0, Qt::AlignVCenter);
    l->addWidget(parts::label(v.name, "sm", shown ? "semibold" : "medium"), 1);
    // A ring from the keyboard only, drawn just inside the row so the shown
    // row keeps its edge.
    auto *ring = new brisomar::BrisomarFocusRing(press, -2, 2);
    ring->setRadius(0);
    QObject::connect(press, &brisomar::BrisomarPressable::pressStateChanged, ring,
                     [ring](const brisomar::PressState &s) { ring->setVisibleRing(s.focused); });
    // The caller lays out the ring, not the pressable it was built around.
    return ring;
}

} // namespace

// CirclePane

CirclePane::CirclePane(QString seed, AdminSources sources, SharedScreens screens, QWidget *parent)
    : PaneSurface(parent), _seed(std::move(seed)), _sources(std::move(sources)), _screens(std::move(screens)) {
    if (_sources.follow)
        _sources.follow(this, [this] { rebuild(); });
}

QWidget *CirclePane::make(const Tokens &t) {
    const Circle *found = findCircle(_sources, _seed);
    if (!found)
        return new QWidget; // left or deleted: nothing at all
    // Copied at once, since the pointer leads to storage shared by every lookup.
    const Circle circle = *found;
    const AdminSources &src = _sources;
    // Counts as 0 both when there is no counting source and when the source has no number for this
    // circle.
    const int here = src.presentCount ? src.presentCount(circle).value_or(0) : 0;
    QWidget *texts = parts::vbox({pageLine(circle.manifest.name, "lg", true, false),
                                  pageLine(circle_texts::headLine(int(circle.manifest.ordered().size()), here,
                                                                  int(circle.manifest.removed().size())),
                                           "xs", false, true)});
    QWidget *head = parts::hbox({quorvel::CircleFace::of(circle, 36, false), parts::space(sp(t, 3)), texts}, 0, {0, 0, 1});
    auto *tabs = new PaneTabs(head, {{"settings", "Settings"}, {"chats", "Chats"}}, _tab, [this](const QString &v) {
        // Remembered so that the next rebuild opens on the same tab. The switch itself needs no
        // rebuild, just another index in the stack, which is checked because the callback can't
        // count on it still being there.
        _tab = v;
        if (_stack)
            _stack->setCurrentIndex(v == "chats" ? 1 : 0);
    });

    // Both tabs stay built across rebuilds, each keeping its place.
    if (!_settings) {
        // The circle's settings page, embedded, in a navigator of the pane's
        // own: the pages it opens stay inside the pane.
        const HostedScreens &screens = *_screens;
        // Asked for when no settings navigator exists yet; later rebuilds reuse the navigator. A
        // missing factory or a null page gives a blank page.
        QWidget *page = screens.circleSettings ? screens.circleSettings(_seed) : nullptr;
        _settings = new PaneNavigator(page ? page : new QWidget);
        _settings->setObjectName("admin-circle-settings-" + _seed);
    }
    if (!_chats) {
        _chats = new CircleChats(circle, _screens);
        _chats->setObjectName("admin-circle-chats-" + _seed);
    } else {
        // Kept chats get the fresh circle and rebuild themselves, so the chosen space survives.
        _chats->setCircle(circle);
    }
    auto *stackHost = new QWidget;
    _stack = new QStackedLayout(stackHost);
    // Adding the kept pages to the new layout takes them out of the previous frame. The order
    // matters: settings must be 0 and chats 1, as the tab callback and the line below assume.
    _stack->addWidget(_settings);
    _stack->addWidget(_chats);
    // A new stack starts on its first page, so the remembered tab has to be set again.
    _stack->setCurrentIndex(_tab == "chats" ? 1 : 0);

    auto *scope = new brisomar::BrisomarScope({QStringLiteral("admin-stelvane")}, {});
    // Only the stack goes into the scope; the head card stays outside it.
    scope->setContent(stackHost);
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(tabs);
    l->addWidget(scope, 1);
    return page;
}

// CircleChats

CircleChats::CircleChats(Circle circle, SharedScreens screens, QWidget *parent)
    : PaneSurface(parent), _circle(std::move(circle)), _screens(std::move(screens)) {
    // The first space's room is held from the moment the pane opens.
    if (auto v = shown()) {
        // The first build keeps this chat if the shown space still has the same seed, so no second
        // hold is made for it.
        _held = new HeldChat(*v, _screens);
        _held->setObjectName("admin-held-" + v->seed);
    }
}

// The first held chat has no parent until the tab is first built: it goes
// with the pane, and its hold with it.
CircleChats::~CircleChats() { delete _held.data(); }

// Texts are looked up while building, so a new language needs a rebuild. The event still goes on
// to the base class.
bool CircleChats::event(QEvent *e) {
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    return PaneSurface::event(e);
}

void CircleChats::setCircle(Circle circle) {
    _circle = std::move(circle);
    rebuild();
}

// A choice whose space is gone is passed over, not cleared. With spaces A and B and B chosen,
// losing B shows A, and B is shown again if it comes back.
std::optional<quorvel::VoiceChannel> CircleChats::shown() const {
    const std::vector<quorvel::VoiceChannel> spaces = _circle.channels();
    if (spaces.empty())
        return std::nullopt;
    for (const quorvel::VoiceChannel &v : spaces)
        if (v.seed == _chosen)
            return v;
    return spaces.front();
}

QWidget *CircleChats::make(const Tokens &t) {
    const std::optional<quorvel::VoiceChannel> shownSpace = shown();
    if (!shownSpace) {
        if (_held) {
            _held->hide();
            _held->deleteLater();
        }
        return new AdminEmpty(stelvane::words::t(QStringLiteral("This circle has no spaces with a chat yet.")));
    }
    // Compared by seed, so a rebuild for the same space keeps the chat and its room hold, and only
    // a different space swaps them.
    if (!_held || _held->space().seed != shownSpace->seed) {
        if (_held) {
            // Hidden right away because deleteLater() waits for the event loop. The new chat below
            // is therefore made, with its hold, before the old one goes.
            _held->hide();
            _held->deleteLater(); // releases its hold
        }
        _held = new HeldChat(*shownSpace, _screens);
        _held->setObjectName("admin-held-" + shownSpace->seed);
    }
    auto *list = new QWidget;
    auto *ll = new QVBoxLayout(list);
    const int inset = sp(t, 2);
    ll->setContentsMargins(inset, inset, inset, inset);
    ll->setSpacing(sp(t, 1));
    for (const quorvel::VoiceChannel &v : _circle.channels()) {
        // The callback outlives this loop, so it captures its own copy of the seed and not the
        // loop's reference.
        const QString seed = v.seed;
        ll->addWidget(spaceRow(t, v, v.seed == shownSpace->seed, [this, seed] {
            // Compares with the choice, not with the space shown. Tapping the first row while
            // nothing is chosen thus pins that space: it stays shown even if another space later
            // comes first.
            if (_chosen == seed)
                return;
            _chosen = seed;
            rebuild();
        }));
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    ll->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    // Makes the list as wide as the viewport, so the rows fill the fixed column and names don't
    // need sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setFixedWidth(220);
    // The sunken colour is painted by the scroll area itself, so the viewport and the list above
    // it must leave their own backgrounds unfilled.
    scroll->setAutoFillBackground(true);
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, t.color("brisomar-surface-sunken"));
    scroll->setPalette(pal);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the list's background filling on.
    list->setAutoFillBackground(false);

    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    rl->addWidget(scroll);
    rl->addWidget(parts::rule(t, true));
    rl->addWidget(_held, 1); // the held chat moves into each new row
    return row;
}

// HeldChat

HeldChat::HeldChat(quorvel::VoiceChannel space, SharedScreens screens, QWidget *parent)
    : PaneSurface(parent), _space(std::move(space)), _screens(std::move(screens)),
      _hold(new RoomHold(_space, _screens, this)) {
    // The hold is built from the members, not from the parameters already moved away, so _space
    // and _screens must stay declared before _hold. Once it settles, the rebuild can replace the
    // opening note with the chat.
    connect(_hold, &RoomHold::settled, this, [this] { rebuild(); });
}

QWidget *HeldChat::make(const Tokens &) {
    SpaceRoom *room = _hold->room();
    if (!room)
        return new AdminEmpty(
            stelvane::words::t(QStringLiteral("Opening {name}…"), {{QStringLiteral("name"), _space.name}}));
    const HostedScreens &screens = *_screens;
    // A missing chat factory and one that returns null end in the same note.
    return hostedOr(screens.chat ? screens.chat(room) : nullptr, QStringLiteral("The chat screen"));
}

} // namespace stelvane::admin
