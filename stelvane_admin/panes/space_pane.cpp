/*
 * Shows one of the user's own spaces as a tabbed view of its room, and provides that view,
 * RoomAdmin, to other panes. SpacePane owns a RoomHold, which asks for the room at once and emits
 * settled() when the answer is in; the pane then rebuilds and swaps its waiting text for a
 * RoomAdmin. RoomAdmin builds its four pages in the constructor and afterwards only switches
 * between them, rebuilding just the head when the room changes. The hold is given back when the
 * RoomHold goes, or by take() itself if the room arrives later than that.
 */
#include "stelvane_admin/panes/space_pane.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_texts.h"
#include "stelvane_admin/panes/room_cards.h"
#include "stelvane_admin/panes/space_room.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>

namespace stelvane::admin {
namespace {

namespace lucide = icons::lucide;
using brisomar::Tokens;

int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

// A surface fed by a function, used for RoomAdmin's head, which has to be rebuilt apart from the
// tabs and pages.
class HeadBody : public PaneSurface {
public:
    explicit HeadBody(std::function<QWidget *(const Tokens &)> make) : _make(std::move(make)) {}

protected:
    QWidget *make(const Tokens &t) override { return _make(t); }

private:
    std::function<QWidget *(const Tokens &)> _make;
};

// ink is the name of a theme colour, not a QColor: size and colour are looked up in the tokens at
// styling time, so the title follows a change of look. Without ink no colour is passed on.
QWidget *pageTitle(const QString &text, const QString &size, bool bold, std::optional<QString> ink = std::nullopt) {
    return parts::label(text, [size, bold, ink](const Tokens &t) {
        return quorvel::kit::pageText(t, parts::fontSize(t, size), ink ? std::optional<QColor>(t.color(*ink)) : std::nullopt,
                                      std::nullopt, false, 0, bold ? "bold" : "regular");
    });
}

// The pane body of a tabbed pane: the client's big titles take the console's sizes.
QWidget *paneBody(QWidget *child) {
    auto *scope = new brisomar::BrisomarScope({QStringLiteral("admin-stelvane")}, {});
    scope->setContent(child);
    return scope;
}

} // namespace

// RoomAdmin

RoomAdmin::RoomAdmin(Shape shape, const HostedScreens &screens, QWidget *parent)
    : QWidget(parent), _shape(std::move(shape)) {
    // This plain pointer serves the constructor alone. The head's function runs again later and
    // asks _shape.room, a QPointer that turns null if the room is deleted.
    SpaceRoom *room = _shape.room;
    _head = new HeadBody([this](const Tokens &t) -> QWidget * {
        if (!_shape.room)
            return new QWidget;
        QWidget *texts = parts::vbox(
            {pageTitle(_shape.room->name(), "lg", true),
             pageTitle(space_texts::headLine(_shape.subtitle, _shape.room->bannedCount()), "xs", false, "app-ink-3")});
        return parts::hbox({new AdminDisc(_shape.icon, _shape.color, 36), parts::space(sp(t, 3)), texts}, 0, {0, 0, 1});
    });
    // The name and the banned count in the head come from the room, so the head is rebuilt on each
    // change; the tabs and pages are left alone.
    if (room)
        connect(room, &SpaceRoom::changed, this, [this] { _head->rebuild(); });

    _tabs = new PaneTabs(_head,
                              {{"roles", "People & roles"}, {"posting", "Posting"}, {"automod", "Automod"}, {"chat", "Chat"}},
                              _tab, [this](const QString &v) { setTab(v); });

    // A tab whose screen this build lacks says so on its tab too.
    if (!(screens.roles && room))
        _tabs->setTip(QStringLiteral("roles"), notInBuild(QStringLiteral("The roles screen")));
    if (!(screens.automod && room))
        _tabs->setTip(QStringLiteral("automod"), notInBuild(QStringLiteral("The automod screen")));
    if (!(screens.chat && room))
        _tabs->setTip(QStringLiteral("chat"), notInBuild(QStringLiteral("The chat screen")));

    // The roles page pushes a role's own page inside the tab.
    QWidget *roles = screens.roles && room ? screens.roles(room, _shape.spaceSettings) : nullptr;
    QWidget *rolesPart = roles ? new PaneNavigator(roles) : hostedOr(nullptr, QStringLiteral("The roles screen"));
    rolesPart->setObjectName("admin-room-roles");

    auto *posting = new QWidget;
    auto *pl = new QVBoxLayout(posting);
    pl->setSpacing(0);
    // The makers run here, once, in the order the cards stand on the page.
    for (const auto &makeCard : _shape.posting)
        pl->addWidget(makeCard());
    pl->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName("admin-room-posting");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its cards, which it scrolls to
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(posting);
    scroll->viewport()->setAutoFillBackground(false);
    posting->setAutoFillBackground(false);
    // Kept for event(), which sets the margins and spacing from the theme.
    _postingLayout = pl;

    auto *automod = hostedOr(screens.automod && room ? screens.automod(room) : nullptr, QStringLiteral("The automod screen"));
    automod->setObjectName("admin-room-automod");
    auto *chat = hostedOr(screens.chat && room ? screens.chat(room) : nullptr, QStringLiteral("The chat screen"));
    chat->setObjectName("admin-room-chat");

    auto *stackHost = new QWidget;
    _stack = new QStackedLayout(stackHost);
    // The order fixes the indices that setTab() uses: roles 0, posting 1, automod 2, chat 3.
    // Change both together.
    for (QWidget *w : {rolesPart, static_cast<QWidget *>(scroll), automod, chat})
        _stack->addWidget(w);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(_tabs);
    l->addWidget(paneBody(stackHost), 1);
}

bool RoomAdmin::event(QEvent *e) {
    if (isRestyleEvent(e))
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            // Each card is followed by a gap of space-3, inside an inset of
            // space-3: below the last card stand its gap and the inset.
            const int p = sp(*t, 3);
            _postingLayout->setContentsMargins(p, p, p, 2 * p);
            _postingLayout->setSpacing(p);
        }
    return QWidget::event(e);
}

void RoomAdmin::setTab(const QString &tab) {
    _tab = tab;
    _tabs->setChosen(tab);
    // Any id not named here shows the roles page, index 0; "automod" gives 2.
    const int index = tab == "posting" ? 1 : tab == "automod" ? 2 : tab == "chat" ? 3 : 0;
    _stack->setCurrentIndex(index);
}

// RoomHold

RoomHold::RoomHold(quorvel::VoiceChannel space, SharedScreens screens, QObject *parent)
    : QObject(parent), _space(std::move(space)), _screens(std::move(screens)) {
    auto t = take();
    Q_UNUSED(t);
}

// Clearing the shared flag tells a take() still waiting that this object is gone. _holding is true
// only after a hold gave a room, so a failed or unfinished one isn't released here.
RoomHold::~RoomHold() {
    *_alive = false;
    if (_holding)
        if (const auto holds = _screens->holds)
            holds->release(_space);
}

// The object may be deleted during the wait, so the holds, the flag and the space are copied into
// the coroutine first. Without a holds service the room stays null and the attempt still counts as
// tried.
QCoro::Task<void> RoomHold::take() {
    const std::shared_ptr<SpaceHolds> holds = _screens->holds;
    const std::shared_ptr<bool> alive = _alive;
    const quorvel::VoiceChannel space = _space;
    QPointer<SpaceRoom> room;
    if (holds) {
        auto held = holds->hold(space);
        room = co_await std::move(held);
    }
    // The destructor saw _holding false and released nothing, so the count is given back here. No
    // member may be touched on this path.
    if (!*alive) {
        // Gone while the hold was under way: let go of it at once.
        if (room && holds)
            holds->release(space);
        co_return;
    }
    _room = room;
    // Kept apart from _room, which turns null if the room is deleted while the count still has to
    // be released.
    _holding = bool(room);
    _tried = true;
    // Comes after the fields are set, because listeners read room() and tried() in response.
    Q_EMIT settled();
}

// SpacePane

SpacePane::SpacePane(quorvel::VoiceChannel space, SharedScreens screens, QWidget *parent)
    : PaneSurface(parent), _space(std::move(space)), _screens(std::move(screens)),
      _hold(new RoomHold(_space, _screens, this)) {
    // settled() may already have fired inside RoomHold's constructor if there was nothing to wait
    // for. That is no loss: make() reads room() and tried() itself.
    connect(_hold, &RoomHold::settled, this, [this] { rebuild(); });
}

QWidget *SpacePane::make(const Tokens &) {
    if (_admin)
        return _admin;
    SpaceRoom *room = _hold->room();
    if (!room)
        return new AdminEmpty(space_texts::waiting(_space.name, _hold->tried()), lucide::wifi);
    // The true is spaceSettings, which RoomAdmin passes to the roles screen.
    RoomAdmin::Shape shape{room, spaceKindIcon(_space.kind), QColor(0x8FC1E3), space_texts::ownSubtitle(_space.kind), true, {}};
    const QString link = _space.link();
    shape.posting = {[room] { return static_cast<QWidget *>(new WhoPostsCard(room)); },
                    [link] { return static_cast<QWidget *>(new EmbedCard(link)); }};
    _admin = new RoomAdmin(std::move(shape), *_screens);
    return _admin;
}

} // namespace stelvane::admin
