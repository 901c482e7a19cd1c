/*
 * Shows the signed-in console as a sidebar of places beside the pane of the chosen one. Signals
 * from the data sources, account, network, relay, words and settings all end in one deferred
 * refresh, while a tap on a place refreshes at once. A refresh reads the circles and spaces,
 * settles which place can be shown, builds the whole sidebar anew and replaces the pane only when
 * its key changes. The client's door and network are found through the widget tree, so listening
 * starts at the first show and not in the constructor.
 */
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/client_window.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_panes.h"
#include "stelvane_admin/sdk_spaces.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/settings/words.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace stelvane::admin {

using brisomar::BrisomarTheme;
using brisomar::Tokens;
using brisomar::TokensPtr;
using quorvel::Circle;
using quorvel::VoiceChannel;
namespace lucide = stelvane::icons::lucide;

namespace {

// The same value as AdminApp::colour(), written out a second time; a change to one does not reach
// the other.
const QColor kSideBlue(0x8F, 0xC1, 0xE3);
const QColor kSideGold(0xF2, 0xC1, 0x4E);
const QColor kSideGreen(0x5B, 0xD9, 0x7A);

int px(double v) { return int(std::lround(v)); }

// A fixed text of the sidebar in the interface's language.
QString said(const QString &english) { return stelvane::words::t(english); }

template <typename F>
void withTokens(const QWidget *w, F &&fn) {
    // The callback is skipped while no theme is above the widget, so code that must run regardless
    // stays outside it.
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
            fn(*t);
    });
}

AdminText *sideText(const QString &text, std::function<brisomar::TextStyle(const Tokens &)> style, int lines = 1) {
    return new AdminText(text, std::move(style), lines, true);
}

// The content of one sidebar row: background and start border from the
// press state and the selection, then the line of pieces.
class SideRowContent : public QWidget {
public:
    SideRowContent(QWidget *leading, const QString &label, bool selected, const QString &tag,
                   std::optional<int> count)
        : _selected(selected) {
        _lay = new QHBoxLayout(this);
        _lay->setSpacing(0);
        _lay->setContentsMargins(0, 0, 0, 0);
        _lay->addWidget(leading, 0, Qt::AlignVCenter);
        _gap = new QWidget;
        _lay->addWidget(_gap);
        // The selection is captured by value and never changes for a row; a new choice gets new
        // rows from the next refresh.
        _label = sideText(label, [selected](const Tokens &t) {
            return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("sm")),
                                          t.color(selected ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2")),
                                          std::nullopt, false, 0,
                                          selected ? QStringLiteral("semibold") : QStringLiteral("medium"));
        });
        _label->setObjectName(QStringLiteral("admin-place-label"));
        // An ignored width keeps a long name from pushing the row wider than the sidebar; the
        // label takes what the other pieces leave through its stretch of 1.
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _lay->addWidget(_label, 1, Qt::AlignVCenter);
        if (!tag.isEmpty())
            _lay->addWidget(new AdminChip(tag, kSideGold), 0, Qt::AlignVCenter);
        // An unknown count and a count of zero both leave the row without a figure.
        if (count && *count > 0) {
            // Figures read left to right in every language.
            auto *present = new QWidget;
            present->setObjectName(QStringLiteral("admin-place-count"));
            present->setLayoutDirection(Qt::LeftToRight);
            auto *h = new QHBoxLayout(present);
            h->setContentsMargins(4, 0, 0, 0);
            h->setSpacing(4);
            auto *dot = new QWidget;
            dot->setFixedSize(6, 6);
            dot->setAutoFillBackground(true);
            QPalette pal = dot->palette();
            pal.setColor(QPalette::Window, kSideGreen);
            dot->setPalette(pal);
            h->addWidget(dot, 0, Qt::AlignVCenter);
            auto *n = sideText(QString::number(*count), [](const Tokens &t) {
                return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("xs")), t.color(QStringLiteral("app-ink-3")),
                                              std::nullopt, false, 0, QStringLiteral("semibold"));
            });
            n->setOwnDirection(Qt::LeftToRight);
            h->addWidget(n, 0, Qt::AlignVCenter);
            _lay->addWidget(present, 0, Qt::AlignVCenter);
        }
    }
    bool selected() const { return _selected; }
    void restyle() {
        withTokens(this, [&](const Tokens &t) {
            const int side = px(t.space(2)), v = px(t.space(1) + 1);
            // The start side gets 2 more to clear the selection bar painted there. With space(2)
            // at 8 and space(1) at 4 the margins are 10, 5, 8, 5 from left to right, and the 10
            // moves to the right in a right-to-left layout.
            const QMargins m = Insets{side + 2, v, side, v}.resolved(layoutDirection());
            _gap->setFixedWidth(px(t.space(2)));
            // Unchanged margins end the work here, so repeated restyle events do not set off new
            // layout passes up the tree.
            if (_lay->contentsMargins() == m)
                return;
            _lay->setContentsMargins(m);
            // The pressable and its ring take their size from this box.
            for (QWidget *w = this; w && w->parentWidget(); w = w->parentWidget()) {
                w->updateGeometry();
                // The focus ring is the outermost box sized by this content, so the walk stops
                // once the ring has been told.
                if (qobject_cast<brisomar::BrisomarFocusRing *>(w))
                    break;
            }
        });
    }
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(minimumSize()); }

protected:
    bool event(QEvent *e) override {
        if (isRestyleEvent(e))
            restyle();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        withTokens(this, [&](const Tokens &t) {
            // The press state is read from the direct parent at paint time, so this content has to
            // sit immediately inside the pressable. Under another parent it paints as neither
            // pressed nor hovered.
            auto *press = qobject_cast<brisomar::BrisomarPressable *>(parentWidget());
            const brisomar::PressState s = press ? press->pressState() : brisomar::PressState{};
            QColor fill;
            // The order sets the precedence: a selected row keeps its blue fill while pressed or
            // hovered, and a press outranks a hover. With none of them the colour stays invalid
            // and nothing is filled.
            if (_selected) {
                fill = kSideBlue;
                fill.setAlphaF(0.1f);
            } else if (s.pressed) {
                fill = t.color(QStringLiteral("brisomar-active"));
            } else if (s.hovered) {
                fill = t.color(QStringLiteral("brisomar-hover"));
            }
            if (fill.isValid())
                p.fillRect(rect(), fill);
            if (_selected) {
                const bool rtl = layoutDirection() == Qt::RightToLeft;
                // The bar is 2 wide at the start edge: x 0 left to right, and x 198 in a row 200
                // wide right to left.
                p.fillRect(QRect(rtl ? width() - 2 : 0, 0, 2, height()), adminInk(t, kSideBlue));
            }
        });
    }

private:
    bool _selected;
    QHBoxLayout *_lay;
    QWidget *_gap;
    AdminText *_label;
};

// One place of the sidebar.
class SideRow : public QWidget {
public:
    SideRow(const AdminPlace &place, QWidget *leading, const QString &label, bool selected,
            std::function<void(AdminPlace)> choose, const QString &tag = {}, std::optional<int> count = {}) {
        setObjectName(sidebar::rowKey(place));
        auto *press = new brisomar::BrisomarPressable;
        press->setObjectName(sidebar::rowKey(place) + QStringLiteral("-press"));
        press->setHaptic(brisomar::HapticKind::light);
        press->setSemanticLabel(label);
        press->setSelected(selected);
        press->setOnTap([choose, place] { choose(place); });
        // Made once and held weakly; the builder hands back this same widget instead of making
        // another, and gives null if it has been destroyed.
        QPointer<QWidget> content = new SideRowContent(leading, label, selected, tag, count);
        press->setBuilder([content](const brisomar::PressState &) {
            return stelvane::view::widgetFrom<QWidget>(QStringLiteral("admin-place-content"),
                                                       [content]() -> QWidget * { return content.data(); });
        });
        // Drawn just inside the row, so selected rows keep their edge.
        auto *ring = new brisomar::BrisomarFocusRing(press, -2, 2);
        ring->setRadius(0);
        // The ring shows for keyboard focus, and the content needs an explicit repaint because it
        // reads the press state only while painting.
        connect(press, &brisomar::BrisomarPressable::pressStateChanged, this, [ring, content](brisomar::PressState s) {
            ring->setVisibleRing(s.focused);
            if (content)
                content->update();
        });
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 1, 0, 0); // a gap of 1 above
        lay->addWidget(ring);
        // A fixed height keeps spare room in the sidebar from stretching the rows.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        _press = press;
    }
    brisomar::BrisomarPressable *press() const { return _press; }

private:
    brisomar::BrisomarPressable *_press;
};

AdminDisc *sideDisc(const stelvane::icons::LucideIcon &icon, QColor color = kSideBlue) {
    return new AdminDisc(icon, color, 22, 13);
}

// A heading: its text upper-cased in the caption style.
AdminHolder *sideHeading(const QString &text) {
    // Upper-casing happens here, after translation, so callers pass the heading already in the
    // interface's language.
    auto *label = sideText(text.toUpper(), [](const Tokens &t) { return adminCaption(t); });
    return new AdminHolder(label, [](const Tokens &t) {
        return Insets{px(t.space(2)), px(t.space(4)), px(t.space(2)), px(t.space(1))};
    });
}

// The plus in a dashed box of the row that adds a space by its link.
QWidget *addLeading() {
    auto *inner = new QWidget;
    inner->setFixedSize(22, 22);
    auto *plus = new brisomar::AppIcon(lucide::plus, 12);
    plus->setObjectName(QStringLiteral("admin-add-plus"));
    auto *lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(plus, 0, Qt::AlignCenter);
    auto *dashed = new BlueprintDashed(inner);
    dashed->setFixedSize(22, 22);
    return dashed;
}

// The square that tells whether the relay is reached.
class RelayDot : public QWidget {
public:
    explicit RelayDot(bool up) : _up(up) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        withTokens(this, [&](const Tokens &t) {
            p.fillRect(rect(), _up ? kSideGreen : t.color(QStringLiteral("app-ink-3")));
        });
    }

private:
    bool _up;
};

bool relayUp(const quorvel::Net *net) {
    // No network, no hub and a hub in a state other than up all count as not reached.
    quorvel::Carrier *hub = net ? net->hub() : nullptr;
    return hub && hub->state() == quorvel::CarrierState::up;
}

// The console's network: the one its client window was handed.
quorvel::Net *consoleNet(const QWidget *w) {
    // Gives null when the widget has no door above it, the door has no host, or the host has no
    // settings. Because the door is found from the widget's place in the tree, the answer can
    // change once the home is placed, so callers ask again instead of keeping it.
    const ClientDoor *door = ClientDoorScope::peek(w);
    if (!door || !door->host || !door->host->settings())
        return nullptr;
    return door->host->settings()->services().net;
}

QWidget *accountCard(const quorvel::Me *me, quorvel::Account *account, const quorvel::Net *net) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(new AdminDisc(lucide::shieldCheck, kSideBlue, 30), 0, Qt::AlignVCenter);
    h->addSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Without a user or a username the card shows a bare "@".
    const QString name = me ? me->username().value_or(QString()) : QString();
    auto *user = sideText(QStringLiteral("@") + name, [](const Tokens &t) {
        return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("sm")), std::nullopt, std::nullopt, false, 0,
                                      QStringLiteral("bold"));
    });
    user->setObjectName(QStringLiteral("admin-account-name"));
    user->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(user);
    auto *caption = sideText(QStringLiteral("STELVANE ADMIN"), [](const Tokens &t) { return adminCaption(t); });
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(caption);
    h->addLayout(texts, 1);
    // The state is read once, when the card is made. It stays current because a relay change
    // schedules a refresh, which builds a new card.
    const bool up = relayUp(net);
    auto *dot = new Tooltipish(up ? said(QStringLiteral("Connected to the relay")) : said(QStringLiteral("Not connected")),
                               new RelayDot(up));
    dot->setObjectName(QStringLiteral("admin-relay-state"));
    h->addWidget(dot, 0, Qt::AlignVCenter);
    h->addSpacing(4);
    auto *out = new brisomar::IconTap(lucide::logOut, said(QStringLiteral("Sign out")));
    out->setObjectName(QStringLiteral("admin-sign-out"));
    out->setBox(20);
    out->setIconSize(14);
    // The account is held weakly, so a click after it is gone passes on a null pointer and not a
    // dangling one.
    QObject::connect(out, &QAbstractButton::clicked, out,
                     [out, who = QPointer<quorvel::Account>(account)] { quorvel::askSignOut(out, who); });
    h->addWidget(out, 0, Qt::AlignVCenter);
    auto *card = new AdminCard(row, [](const Tokens &t) { return Insets::all(px(t.space(2) + 2)); });
    card->setObjectName(QStringLiteral("admin-account-card"));
    return card;
}

} // namespace

namespace sidebar {

QString rowKey(const AdminPlace &place) {
    // An empty id ends the key at the kind's name, while an id of "a1" adds "-a1". Rows of one
    // kind therefore need different ids to be told apart.
    QString key = QStringLiteral("admin-place-") + adminKindName(place.kind);
    if (!place.id.isEmpty())
        key += QStringLiteral("-") + place.id;
    return key;
}

QString spaceIconName(const VoiceChannel &space) {
    switch (space.kind.id()) {
    case quorvel::SpaceKind::Text: return QStringLiteral("message-square");
    case quorvel::SpaceKind::Files: return QStringLiteral("folder");
    case quorvel::SpaceKind::Open: return QStringLiteral("compass");
    // Kinds without a case of their own share the headphones.
    default: return QStringLiteral("headphones");
    }
}

} // namespace sidebar

AdminHome::AdminHome(AdminHomeServices services, QWidget *parent, quorvel::Me *me)
    : QWidget(parent), _services(std::move(services)), _me(me) {
    // An explicitly given user wins over the one in the services. It is read from _services
    // because the parameter has already been moved from.
    if (!_me)
        _me = _services.me;
    setObjectName(QStringLiteral("admin-home"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("admin-side"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFixedWidth(236);
    _scroll->viewport()->setAutoFillBackground(false);
    // The sidebar's own scope: the class "app-side" and no attributes.
    auto *sideScope = new brisomar::BrisomarScope({QStringLiteral("app-side")}, {});
    sideScope->setContent(_scroll);
    sideScope->setFixedWidth(236);
    _sideScope = sideScope;
    _row->addWidget(_sideScope);
    _rule = new QWidget;
    _rule->setObjectName(QStringLiteral("admin-side-rule"));
    _rule->setAutoFillBackground(true);
    _row->addWidget(_rule);
    // The first build happens before listening starts, so no relay is followed yet. If the door
    // cannot be found at this point, the show event schedules another build.
    refresh();
}

bool AdminHome::event(QEvent *e) {
    if (e->type() == QEvent::Show) {
        listen();
        // The door to the client's window is found once the home is placed.
        const ClientDoor *door = ClientDoorScope::peek(this);
        // A missing "admin-open-client" row means the sidebar was built without the door; looking
        // for it avoids a rebuild at each later show.
        if (door && door->host && !findChild<QWidget *>(QStringLiteral("admin-open-client")))
            scheduleRefresh();
    }
    if (isRestyleEvent(e) || e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // 236 wide, widened with larger text so the names and captions fit.
        const double scale = std::max(1.0, quorvel::TextScaler::of(this).textScaleFactor());
        const int side = int(std::round(236 * scale));
        _scroll->setFixedWidth(side);
        _sideScope->setFixedWidth(side);
        withTokens(this, [&](const Tokens &t) {
            // Rounded up and held to at least 1, so the rule stays visible with a hairline below
            // one pixel.
            _rule->setFixedWidth(std::max(1, int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))))));
            QPalette pal = _rule->palette();
            pal.setColor(QPalette::Window, t.color(QStringLiteral("brisomar-border")));
            _rule->setPalette(pal);
            QPalette side = _scroll->palette();
            side.setColor(QPalette::Window, t.color(QStringLiteral("brisomar-surface-sunken")));
            _scroll->setPalette(side);
            _scroll->setAutoFillBackground(true);
        });
    }
    return QWidget::event(e);
}

void AdminHome::listen() {
    // A home can be shown many times; without this guard each show would connect every signal
    // again.
    if (_listening)
        return;
    _listening = true;
    // All sources share this one slot, so it does not matter which of them changed: everything is
    // read afresh.
    auto later = [this] { scheduleRefresh(); };
    if (_services.sources.follow)
        _services.sources.follow(this, later);
    if (_services.sdk)
        connect(_services.sdk.data(), &SdkSpaces::changed, this, later);
    if (_me)
        connect(_me.data(), &quorvel::Me::changed, this, later);
    if (quorvel::Net *net = consoleNet(this))
        connect(net, &quorvel::Net::changed, this, later);
    followRelay();
    // The fixed texts follow the interface's language.
    if (_services.words)
        connect(_services.words.data(), &quorvel::settings_screens::Words::changed, this, later);
    // The stored spaces live in the settings.
    if (const auto *stamp = quorvel::AppScope::peek(this); stamp && stamp->state)
        connect(stamp->state.data(), &quorvel::AppState::changed, this, later);
}

void AdminHome::followRelay() {
    // The relay carrier may be made, or made again, after the home.
    const quorvel::Net *net = consoleNet(this);
    quorvel::Carrier *hub = net ? net->hub() : nullptr;
    // This runs at every refresh, so an unchanged relay must return here; otherwise the
    // connections would pile up.
    if (hub == _relay)
        return;
    // Drops what the former relay was connected to on this home, so its late state changes no
    // longer cause refreshes.
    if (_relay)
        disconnect(_relay, nullptr, this, nullptr);
    _relay = hub;
    if (hub)
        connect(hub, &quorvel::Carrier::stateChanged, this, [this] { scheduleRefresh(); });
}

void AdminHome::scheduleRefresh() {
    // Several changes before the event loop turns give one refresh: the first starts the timer and
    // the others return here.
    if (_pending)
        return;
    _pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change signalled while it runs can schedule the next
        // one.
        _pending = false;
        refresh();
    });
}

void AdminHome::choose(const AdminPlace &place) {
    // Compared with the choice and not with what is shown, so tapping the current choice rebuilds
    // nothing.
    if (place == _chosen)
        return;
    _chosen = place;
    refresh();
}

// Falls back to the overview when the chosen place no longer exists, but leaves _chosen alone. If
// circle "a1" drops out of the managed list the overview appears, and if it returns, the next
// refresh shows it again.
AdminPlace AdminHome::placeToShow(const std::vector<Circle> &managed, const std::vector<VoiceChannel> &own) const {
    const AdminPlace &c = _chosen;
    auto has = [](const auto &list, const QString &seed) {
        return std::any_of(list.begin(), list.end(), [&](const auto &x) { return x.seed == seed; });
    };
    switch (c.kind) {
    case AdminKind::circle:
        if (!has(managed, c.id))
            return AdminPlace::overview();
        break;
    case AdminKind::space:
        if (!has(own, c.id))
            return AdminPlace::overview();
        break;
    case AdminKind::sdk:
        // Without the SDK store no such place can be looked up, which counts the same as an
        // unknown id.
        if (!_services.sdk || !_services.sdk->byId(c.id))
            return AdminPlace::overview();
        break;
    case AdminKind::hosting: {
        if (!hostedRelayOf(_services.sources, consoleNet(this)))
            return AdminPlace::overview();
        break;
    }
    // The remaining kinds, such as the overview and the people, depend on no entry that could
    // disappear.
    default:
        break;
    }
    return c;
}

void AdminHome::refresh() {
    if (_listening)
        followRelay();
    // Both lists are read once and handed to the sidebar and the pane step, so the two work from
    // the same state.
    const std::vector<Circle> managed = managedCircles(_services.sources);
    const std::vector<VoiceChannel> own = ownSpaces(_services.sources);
    // Must come before the next two calls: the sidebar marks _shown as selected, and the pane
    // takes its key from it.
    _shown = placeToShow(managed, own);
    rebuildSidebar(managed, own);
    showPane(managed, own);
}

void AdminHome::rebuildSidebar(const std::vector<Circle> &managed, const std::vector<VoiceChannel> &own) {
    // Rows wait for deferred deletion after a rebuild, so their callback holds the home weakly.
    auto chooseFn = [self = QPointer<AdminHome>(this)](AdminPlace p) {
        if (self)
            self->choose(p);
    };
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("admin-side-list"));
    auto *col = new QVBoxLayout(list);
    col->setSpacing(0);
    col->setContentsMargins(0, 0, 0, 0);
    auto row = [&](const AdminPlace &place, QWidget *leading, const QString &label, const QString &tag = {},
                   std::optional<int> count = {}) {
        // Selection follows _shown, not _chosen, so after a fallback the marked row still matches
        // the pane.
        col->addWidget(new SideRow(place, leading, label, place == _shown, chooseFn, tag, count));
    };
    col->addWidget(accountCard(_me, _services.account, consoleNet(this)));
    // An empty widget with only a bottom inset makes the gap under the card, so its size follows
    // the tokens.
    auto *afterCard = new AdminHolder(new QWidget, [](const Tokens &t) { return Insets{0, 0, 0, px(t.space(2))}; });
    col->addWidget(afterCard);
    row(AdminPlace::overview(), sideDisc(lucide::layoutGrid), said(QStringLiteral("Overview")));
    row({QString(), AdminKind::people}, sideDisc(lucide::users), said(QStringLiteral("People")));
    // The client's own window, when start-up handed the console its door.
    if (const ClientDoor *door = ClientDoorScope::peek(this); door && door->host) {
        QPointer<ClientHost> host = door->host;
        // This row opens a window and is not a place: its callback ignores the place it gets, and
        // it is never drawn as selected. The id "client" keeps its key apart from the overview's.
        auto *open = new SideRow({QStringLiteral("client"), AdminKind::overview}, sideDisc(lucide::messageSquare),
                                 said(QStringLiteral("Open Stelvane")), false, [host](AdminPlace) {
                                     if (host)
                                         host->open();
                                 });
        open->setObjectName(QStringLiteral("admin-open-client"));
        col->addWidget(open);
    }
    const AdminSources &sources = _services.sources;
    // The relay this console hosts, once the network holds one.
    if (hostedRelayOf(sources, consoleNet(this))) {
        // With a door the row leads to the client's settings and leaves the choice as it is;
        // without one it is an ordinary place with its own pane.
        const AdminPlace hosting{QString(), AdminKind::hosting};
        if (const ClientDoor *door = ClientDoorScope::peek(this); door && door->host) {
            // Its settings live in the client's window, under "host-relay".
            QPointer<ClientHost> host = door->host;
            auto *open = new SideRow(hosting, sideDisc(lucide::hardDrive), said(QStringLiteral("Host Relay")), hosting == _shown,
                                     [host](AdminPlace) {
                                         if (!host)
                                             return;
                                         host->open();
                                         // The host is tested again after open(), and the shell is
                                         // asked for only then; either may be null, and in that
                                         // case the window is left without moving to the settings
                                         // page.
                                         if (host && host->shell())
                                             host->shell()->settings(QStringLiteral("host-relay"));
                                     });
            col->addWidget(open);
        } else {
            row(hosting, sideDisc(lucide::hardDrive), said(QStringLiteral("Host Relay")));
        }
    }
    col->addWidget(sideHeading(said(QStringLiteral("Circles"))));
    if (managed.empty()) {
        auto *note = new AdminText(said(QStringLiteral("No circle you own or help run.")), [](const Tokens &t) {
            return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("sm")), t.color(QStringLiteral("app-ink-3")));
        });
        note->setObjectName(QStringLiteral("admin-side-no-circles"));
        col->addWidget(new AdminHolder(note, [](const Tokens &t) {
            return Insets::symmetric(px(t.space(2)), px(t.space(1)));
        }));
    }
    // The seed is the place's id, the same value placeToShow looks for. Sources without a
    // presentCount function give no figure.
    for (const Circle &c : managed)
        row({c.seed, AdminKind::circle}, quorvel::CircleFace::of(c, 22, false), c.manifest.name, {},
            sources.presentCount ? sources.presentCount(c) : std::nullopt);
    col->addWidget(sideHeading(said(QStringLiteral("Spaces"))));
    for (const VoiceChannel &v : own) {
        // An icon name the set does not know falls back to the headphones.
        const auto icon = stelvane::icons::iconNamed(sidebar::spaceIconName(v)).value_or(lucide::headphones);
        row({v.seed, AdminKind::space}, sideDisc(icon), v.name);
    }
    const QList<SdkSpace> sdk = _services.sdk ? _services.sdk->all() : QList<SdkSpace>{};
    for (const SdkSpace &s : sdk)
        row({s.id, AdminKind::sdk}, sideDisc(lucide::code, kSideGold), s.space.name, QStringLiteral("SDK"));
    row({QString(), AdminKind::addSdk}, addLeading(), said(QStringLiteral("Add a space by its link")));
    // Takes the spare height below the last row, so a short list stays at the top.
    col->addStretch();
    // The panel's insets: start space-2, top space-3, end space-2, bottom space-4.
    auto *panel = new AdminHolder(list, [](const Tokens &t) {
        return Insets{px(t.space(2)), px(t.space(3)), px(t.space(2)), px(t.space(4))};
    });
    // Read before the old panel is taken out, as the bar's range depends on the widget inside. If
    // the new list is shorter, the bar limits the restored value to its range.
    const int scrolled = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // QScrollArea deletes its old widget at once when given a new one, and a tap that leads here
    // is still running inside a row of that panel. Taking the panel out first lets it be deleted
    // later, after the tap has returned.
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(panel);
    if (old)
        old->deleteLater();
    _scroll->verticalScrollBar()->setValue(scrolled);
    _side = panel;
    // The plus of the add row takes its ink from the tokens.
    withTokens(this, [&](const Tokens &t) {
        if (auto *plus = panel->findChild<brisomar::AppIcon *>(QStringLiteral("admin-add-plus")))
            plus->setColor(t.color(QStringLiteral("app-ink-3")));
    });
}

void AdminHome::showPane(const std::vector<Circle> &managed, const std::vector<VoiceChannel> &own) {
    const QString key = _shown.paneKey();
    // The same key keeps the present pane and whatever the user has open in it, so a refresh from
    // a changed source rebuilds the sidebar alone. A missing pane is built whatever the key.
    if (_pane && key == _paneKey)
        return;
    AdminPaneInputs inputs;
    inputs.place = _shown;
    inputs.managed = managed;
    inputs.own = own;
    // Lets a pane lead to another place through the same path as a sidebar tap; held weakly in
    // case the pane calls it after the home is gone.
    inputs.choose = [self = QPointer<AdminHome>(this)](AdminPlace p) {
        if (self)
            self->choose(p);
    };
    inputs.net = consoleNet(this);
    inputs.sources = _services.sources;
    inputs.screens = _services.screens;
    inputs.me = _me;
    inputs.sdk = _services.sdk;
    QWidget *pane = makeAdminPane(inputs);
    // Counts panes made, not refreshes; a refresh that keeps the pane leaves it unchanged.
    ++_paneBuilds;
    if (_pane) {
        _row->removeWidget(_pane);
        // The request to change place may come from this very pane, so it is deleted only after
        // control has returned to the event loop. It leaves the layout at once to make room for
        // the new one.
        _pane->deleteLater();
    }
    _pane = pane;
    _paneKey = key;
    // The stretch gives the pane all the width beside the fixed sidebar and rule.
    _row->addWidget(pane, 1);
}

} // namespace stelvane::admin
