/*
 * Builds the wallet panel of a chat with one friend: ways to send, request and share an address,
 * balances by network, what moved between the two, and open requests. showWalletPanel puts a
 * WalletPanel in a scroll area inside a choices route and gives it a close callback. Wallet and
 * payment signals, finished balance reads and refresh() all lead to soon(), which runs one
 * deferred rebuild() that throws the body away and makes a new one. Balance results live in the
 * panel, not in the widgets, so they outlast each rebuild. Buttons that lead elsewhere go through
 * thenOn(), which closes the panel before opening the next screen.
 */
#include "quorvel_screens/wallet/wallet_panel.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/wallet_attending.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/balance_read.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::wallet_panel {

namespace lucide = stelvane::icons::lucide;
using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;
using wallet_screens::t;

namespace {

// A box on the paper with a hairline border, corners "lg" (square under
// the bevelled chrome).
class PanelBox : public QWidget {
public:
    explicit PanelBox(const QString &key = {}) { setObjectName(key); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme above it the box paints nothing. The theme is looked up on each paint,
        // so a change of theme needs only a repaint.
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = kit::settings_kit::bevel(*tk) ? 0 : tk->radius(QStringLiteral("lg"));
        p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
        p.setBrush(tk->color(QStringLiteral("app-paper")));
        // A pen one unit wide is centred on its path, so the path is moved in by half a unit. For
        // a box 100 wide it runs from 0.5 to 99.5 and the line fills the first and last unit
        // whole; on the bare rect half of it would fall outside and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// A filled pill in a hue with white words.
QWidget *huePill(const QString &key, const QString &words, const QString &label, QColor hue, std::function<void()> act) {
    // The drawn words and the row's label are separate, since they may differ: the Pay pill draws
    // "Pay" while its label also names the request.
    auto *pill = new kit::PressRow(label, std::move(act));
    pill->setObjectName(key);
    pill->pressable()->setObjectName(key + QStringLiteral("-press"));
    // The painter is stored in the pressable and called later, so it holds the pill weakly and
    // paints nothing once the pill or its theme is gone.
    QPointer<QWidget> held(pill);
    pill->pressable()->setPainter([held, hue](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = held ? brisomar::BrisomarTheme::maybeOf(held) : nullptr;
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // Half the height gives full round ends: a pill 30 high gets a radius of 15. Under the
        // bevelled chrome the corners are square.
        const double rad = kit::settings_kit::bevel(*tk) ? 0 : r.height() / 2;
        QColor fill = hue;
        if (st.pressed)
            fill.setAlphaF(0.8);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, rad, rad);
        if (st.focused)
            brisomar::paintFocusRing(p, r, rad, 2, 2, brisomar::focusRingColorAt(held));
    });
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 6, 14, 6);
    auto *text = new QLabel(words);
    // The label lies on top of the pressable row; without this it would be the widget under the
    // mouse instead of the row.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = text->font();
    f.setWeight(QFont::DemiBold);
    text->setFont(f);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(pal);
    row->addWidget(text, 0, Qt::AlignCenter);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// Keeps a scroll area as tall as what it holds, up to the room there is:
// measured again whenever the content's layout changes.
class FitHeight : public QObject {
public:
    // Being a child of the scroll area, this object ends with it, so the caller need not keep it
    // and _scroll stays valid for its whole life. Both widgets are watched: the content for new
    // rows or words, the scroll area for a new width, which changes how text wraps.
    FitHeight(QScrollArea *scroll, QWidget *content, int room) : QObject(scroll), _scroll(scroll), _room(room) {
        content->installEventFilter(this);
        scroll->installEventFilter(this);
        fit(content);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            QPointer<QScrollArea> s(_scroll);
            // An event filter runs before the widget has handled the event, so sizes read here
            // would still be the old ones. The measuring waits for the next turn of the event
            // loop, and the event itself is passed on by returning false.
            QTimer::singleShot(0, this, [this, s] {
                if (s && s->widget())
                    fit(s->widget());
            });
        }
        Q_UNUSED(o);
        return false;
    }

private:
    void fit(QWidget *content) {
        const int w = _scroll->viewport()->width();
        // Wrapped text grows taller as it gets narrower, so the height is asked for the viewport's
        // real width. Before the viewport has a width, or for content whose height does not depend
        // on it, the size hint stands in.
        const int wanted = content->hasHeightForWidth() && w > 0 ? content->heightForWidth(w) : content->sizeHint().height();
        // The height stays within 120 and the room: with a room of 680, content wanting 90 gets
        // 120, 400 gets 400 and 900 gets 680 and scrolls. std::clamp needs a room of at least 120,
        // which showWalletPanel ensures.
        const int h = std::clamp(wanted, 120, _room);
        // Setting the height causes another resize event, which measures again; leaving an
        // unchanged height alone is what ends that circle.
        if (_scroll->minimumHeight() != h)
            _scroll->setMinimumHeight(h);
    }
    QScrollArea *_scroll;
    int _room;
};

kit::ThemeText *panelText(const QString &text, const char *size, const char *ink = "app-ink", int weight = 400,
                          const QString &key = {}) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    // Panel texts often lie inside pressable tiles and rows, so they let the mouse through to what
    // is beneath them.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QHBoxLayout *panelRow(QWidget *owner, int spacing) {
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A pressable tile: an icon in its hue over a label.
// A round mark of the panel, keyed for its tests.
QWidget *panelDisc(const stelvane::icons::LucideIcon &icon, QColor hue, int side, int iconSize, double share) {
    auto *disc = new wallet_screens::IconDisc(icon, hue, side, iconSize, share);
    disc->setObjectName(QStringLiteral("wallet-panel-disc"));
    return disc;
}

QWidget *actionTile(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label, QColor hue,
                    std::function<void()> act) {
    // The outer box only draws the border and paper; the press row inside fills it edge to edge,
    // carries the key and takes the press.
    auto *box = new PanelBox;
    auto *boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(0, 0, 0, 0);
    auto *tile = new kit::PressRow(label, std::move(act));
    tile->setObjectName(key);
    tile->pressable()->setObjectName(key + QStringLiteral("-press"));
    boxLay->addWidget(tile);
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(8, 10, 8, 10);
    col->setSpacing(6);
    col->addWidget(panelDisc(icon, hue, 40, 19, 0.15), 0, Qt::AlignHCenter);
    auto *words = panelText(label, "sm", "app-ink", 500);
    words->setAlignment(Qt::AlignHCenter);
    col->addWidget(words);
    return box;
}

// An empty value here means a read that ended without an amount, not one under way; held() shows
// "…" for that. At most four decimals are asked for, and never more than the coin has: 18 decimals
// give 4, 6 give 4, 2 give 2. The totals in connectedBody() use the exact amount instead.
QString heldWords(const std::optional<BigInt> &v, const WalletAsset &a) {
    if (!v)
        return t("Couldn't read");
    return wallet::chains::coinsAbout(*v, std::min(4, a.decimals), a.decimals);
}

} // namespace

WalletPanel::WalletPanel(PanelServices services, wallet_cards::WalletFriend buddy,
                         std::vector<wallet_cards::ChatPayment> payments, std::vector<PanelRequest> requests,
                         QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _friend(std::move(buddy)), _payments(std::move(payments)),
      _requests(std::move(requests)) {
    setObjectName(QStringLiteral("wallet-panel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 12, 16, 16);
    _column->setSpacing(0);
    if (QPointer<wallet::Wallet> w = _s.wallet) {
        // Paired with the release() in the destructor; a change that leaves out one of them upsets
        // the wallet's count of holders.
        w->hold();
        // Connected before wake() is called, so that a change signalled during that call already
        // leads to a rebuild.
        connect(w, &wallet::Wallet::changed, this, &WalletPanel::soon);
        auto waking = w->wake();
        Q_UNUSED(waking);
        wallet::wakeOnResume(this, w);
    }
    if (_s.payments) {
        connect(_s.payments, &wallet::Payments::changed, this, &WalletPanel::soon);
        // Each payment of the chat is checked once, when the panel opens. Later rebuilds only ask
        // for the states, and refresh() does not start these checks again.
        for (const wallet_cards::ChatPayment &p : _payments) {
            auto checking = _s.payments->check(p.card);
            Q_UNUSED(checking);
        }
    }
    // The first build runs at once rather than through soon(), because showWalletPanel measures
    // the panel right after making it.
    rebuild();
}

WalletPanel::~WalletPanel() {
    if (_s.wallet)
        _s.wallet->release();
}

// Many signals in one turn of the event loop end in a single rebuild. The delay also matters for
// buttons in the body: rebuild() deletes them, which must not happen while one of them is still
// handling its own press, as the refresh button would be.
void WalletPanel::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<WalletPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before rebuild(), since building can call held(), and a read that ends at once
        // calls soon() again. Cleared afterwards, that request would be lost.
        self->_scheduled = false;
        self->rebuild();
    });
}

// Forgets results and the marks of what was asked, so the next rebuild shows "…" and starts every
// read anew. Raising the round makes reads still under way come to nothing: one begun in round 3
// finds round 4 and stores no value over the newer ones.
void WalletPanel::refresh() {
    _balances.clear();
    _asked.clear();
    ++_round;
    soon();
}

std::optional<QString> WalletPanel::ownOn(const WalletChain &chain) const {
    return _s.wallet ? _s.wallet->addressOn(chain) : std::nullopt;
}

// Gives the words for a balance and starts its read the first time it is asked for. There are
// three outcomes: "…" while no result is stored, "Couldn't read" for a stored empty result, else
// the amount.
QString WalletPanel::held(const WalletAsset &asset) {
    const QString id = asset.id();
    // Each finished read causes a rebuild, which calls held() again; without this mark every
    // rebuild would start another read and the two would chase each other without end. A failed
    // read is also marked, so it is tried again only after refresh().
    if (!_asked.contains(id)) {
        _asked.insert(id);
        auto reading = read(asset, _round);
        Q_UNUSED(reading);
    }
    // Looked up after the read was started, so a result that is there at once is shown in this
    // same build.
    const auto it = _balances.find(id);
    if (it == _balances.end())
        return QStringLiteral("…");
    return heldWords(it->second, asset);
}

// The asset and round are taken by value because the coroutine goes on after its caller has
// returned; a reference could then point at an asset that no longer exists.
QCoro::Task<void> WalletPanel::read(WalletAsset asset, int round) {
    QPointer<WalletPanel> self(this);
    auto reading =
        wallet_screens::readBalance(_s.balance, _s.wallet, asset, QStringLiteral("a balance of the chat's panel: "));
    // The panel may be closed while this waits, so nothing of it may be touched afterwards until
    // self has been tested; the round is compared second because it is read through self.
    const std::optional<BigInt> got = co_await std::move(reading);
    // A read begun before "Read the balances again" stores nothing.
    if (!self || self->_round != round)
        co_return;
    self->_balances[asset.id()] = got;
    self->soon();
}

// Closes the panel, then runs the act over the widget the panel was opened from, or over its
// parent if there is none. With neither, the panel still closes but the act is not run.
void WalletPanel::thenOn(std::function<void(QWidget *context)> act) {
    // Kept in a local because closing may destroy the panel; after close() no member may be used.
    // The weak pointer also notices if the widget beneath goes away in the meantime.
    QPointer<QWidget> over = _over;
    if (!over)
        over = parentWidget();
    // The close callback pops the navigator's top route, so it has to run before the act. If the
    // act pushed its page first, the pop would take that page away and leave the panel standing.
    if (close)
        close();
    if (over && act)
        act(over);
}

void WalletPanel::rebuild() {
    // Deletes every widget of the last build at once, so no pointer to a widget in the body may be
    // kept from one build to the next. What must last, such as balances, belongs in the panel's
    // fields.
    delete _body;
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    wallet::Wallet *w = _s.wallet;
    auto *head = new QWidget;
    auto *hrow = panelRow(head, 10);
    hrow->addWidget(panelDisc(lucide::wallet, wallet_screens::Hues::amber(), 40, 20, 0.16));
    auto *names = new QWidget;
    auto *ncol = new QVBoxLayout(names);
    ncol->setContentsMargins(0, 0, 0, 0);
    ncol->setSpacing(0);
    ncol->addWidget(panelText(t("Wallet"), "md", "app-ink", 600));
    // Three cases follow: a wallet not loaded yet shows the head alone, a loaded one that is not
    // ready gets the way to connect, and a ready one gets the full body.
    const bool ready = w && w->loaded() && w->ready();
    // Which wallet, and its address on its first chain.
    QString which = t("Not connected");
    if (ready) {
        which = w->usingOwn() ? t("Stelvane wallet") : w->walletName();
        const std::vector<WalletChain> chains = w->chains();
        // The list is tested before front() is called, since a ready wallet with no chains would
        // otherwise read from an empty vector. Then only the wallet's name is shown.
        if (const std::optional<QString> a = chains.empty() ? std::nullopt : w->addressOn(chains.front())) {
            // A non-joiner after the "0", so the face does not draw "0x" as a times sign.
            QString shown = wallet::EthAddress::shortForm(*a);
            if (shown.startsWith(QLatin1String("0x")))
                shown.insert(1, QChar(0x200C));
            which += QStringLiteral(" · ") + shown;
        }
    }
    ncol->addWidget(panelText(which, "xs", "app-ink-3", 400, QStringLiteral("wallet-panel-which")));
    hrow->addWidget(names, 1);
    QPointer<WalletPanel> self(this);
    auto *closing = new kit::RoundButton(lucide::x, t("Close"), [self] {
        if (self && self->close)
            self->close();
    });
    closing->setObjectName(QStringLiteral("wallet-panel-close"));
    hrow->addWidget(closing);
    col->addWidget(head);
    col->addSpacing(12);
    if (w && w->loaded())
        col->addWidget(ready ? connectedBody() : notConnectedBody());
    _column->addWidget(_body);
}

QWidget *WalletPanel::notConnectedBody() {
    auto *box = new PanelBox(QStringLiteral("wallet-panel-connect-box"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto *coins = new QWidget;
    auto *crow = panelRow(coins, 8);
    crow->addStretch(1);
    for (const WalletAsset &a : WalletAsset::on(WalletChain::monad()))
        crow->addWidget(new wallet_screens::CoinIcon(a, 30));
    crow->addStretch(1);
    col->addWidget(coins);
    auto *words = panelText(QStringLiteral("Send MON and USDC on Monad to %1, ask for it, and see what you hold. Connect "
                                           "a wallet you already have, like MetaMask.")
                                .arg(_friend.name),
                            "sm", "app-ink-2");
    words->setAlignment(Qt::AlignHCenter);
    col->addWidget(words);
    QPointer<WalletPanel> self(this);
    auto *go = huePill(QStringLiteral("wallet-panel-connect"), t("Connect a wallet"), t("Connect a wallet"),
                          wallet_screens::Hues::amber(), [self] {
                              if (!self)
                                  return;
                              // Taken out of the panel while it still lives, since the inner
                              // function runs after thenOn() has closed it. The other buttons do
                              // the same with their services and must not reach through self in
                              // there.
                              auto page = self->_s.settingsPage;
                              self->thenOn([page](QWidget *over) {
                                  if (QWidget *p = page ? page() : nullptr)
                                      kit::common::push(over, p);
                              });
                          });
    col->addWidget(go, 0, Qt::AlignHCenter);
    return box;
}

// The three ways on: send, request, and the user's own address.
QWidget *WalletPanel::waysOn() {
    QPointer<WalletPanel> self(this);
    // A copy of the friend for the buttons, whose acts run when this panel may already be gone.
    const wallet_cards::WalletFriend f = _friend;
    auto *ways = new QWidget;
    auto *wrow = panelRow(ways, 8);
    wrow->addWidget(actionTile(QStringLiteral("wallet-panel-send"), lucide::send, t("Send"), wallet_screens::Hues::blue(),
                               [self, f] {
                                   if (!self)
                                       return;
                                   auto send = self->_s.sendCoins;
                                   self->thenOn([send, f](QWidget *over) {
                                       if (send)
                                           send(over, f);
                                   });
                               }),
                    1);
    wrow->addWidget(actionTile(QStringLiteral("wallet-panel-request"), lucide::arrowDown, t("Request"),
                               wallet_screens::Hues::green(),
                               [self, f] {
                                   if (!self)
                                       return;
                                   auto ask = self->_s.requestCoins;
                                   self->thenOn([ask, f](QWidget *over) {
                                       if (ask)
                                           ask(over, f);
                                   });
                               }),
                    1);
    wrow->addWidget(actionTile(QStringLiteral("wallet-panel-share"), lucide::keyRound, t("My address"),
                               wallet_screens::Hues::amber(),
                               [self, f] {
                                   if (!self)
                                       return;
                                   auto share = self->_s.share;
                                   self->thenOn([share, f](QWidget *over) {
                                       auto sharing = wallet_cards::shareWalletAddress(over, share, f);
                                       Q_UNUSED(sharing);
                                   });
                               }),
                    1);
    return ways;
}

// The balances, per chain.
void WalletPanel::addBalances(QVBoxLayout *col) {
    // Needs a wallet: this is reached only through connectedBody(), which rebuild() uses for a
    // wallet that is loaded and ready.
    wallet::Wallet &w = *_s.wallet;
    for (const WalletChain &chain : w.chains()) {
        auto *headRow = new QWidget;
        auto *hr = panelRow(headRow, 6);
        hr->addWidget(new wallet_screens::NetworkIcon(chain, 16));
        hr->addWidget(panelText(chain.name, "xs", "app-ink-2", 600), 1);
        col->addSpacing(4);
        col->addWidget(headRow);
        for (const WalletAsset &a : w.assetsOn(chain)) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("wallet-panel-balance-") + a.id());
            auto *r = panelRow(row, 10);
            r->addWidget(new wallet_screens::CoinIcon(a, 36));
            auto *names = new QWidget;
            auto *nc = new QVBoxLayout(names);
            nc->setContentsMargins(0, 0, 0, 0);
            nc->setSpacing(0);
            // An asset with a contract is a token and is told apart by its network; one without is
            // the network's own coin. On a chain named "Monad" the second line ends in "on Monad"
            // for a token and reads "Monad's own coin" for the other.
            nc->addWidget(panelText(a.contract ? a.label() : a.symbol, "sm", "app-ink", 600));
            nc->addWidget(panelText(a.contract ? a.name + QStringLiteral(" on ") + chain.name
                                               : chain.name + QStringLiteral("'s own coin"),
                                    "xs", "app-ink-3"));
            r->addWidget(names, 1);
            // The balance over its symbol.
            auto *figure = new QWidget;
            auto *fc = new QVBoxLayout(figure);
            fc->setContentsMargins(0, 0, 0, 0);
            fc->setSpacing(0);
            // Building the row is what starts the read of its balance; the row is made anew with
            // the amount once the read has ended.
            auto *amount = panelText(held(a), "sm", "app-ink", 600, QStringLiteral("wallet-panel-held-") + a.id());
            amount->setWordWrap(false);
            // Keeps the figure in left-to-right order even when the app's layout runs from right
            // to left.
            amount->setLayoutDirection(Qt::LeftToRight);
            fc->addWidget(amount, 0, Qt::AlignTrailing);
            auto *unit = panelText(a.symbol, "xs", "app-ink-3", 400, QStringLiteral("wallet-panel-unit-") + a.id());
            unit->setWordWrap(false);
            fc->addWidget(unit, 0, Qt::AlignTrailing);
            r->addWidget(figure);
            col->addWidget(row);
        }
    }
}

// The friend's requests not paid yet, and the user's own.
void WalletPanel::addOpenRequests(QVBoxLayout *col) {
    QPointer<WalletPanel> self(this);
    const wallet_cards::WalletFriend f = _friend;
    // Paid requests are left out; the rest are parted by who asked, each list keeping the order
    // given. The friend's get a row and a Pay pill each, the user's own are summed up in one line.
    std::vector<PanelRequest> theirs, mine;
    for (const PanelRequest &r : _requests)
        if (!r.paid)
            (r.mine ? mine : theirs).push_back(r);
    if (!theirs.empty()) {
        col->addSpacing(8);
        col->addWidget(panelText(theirs.size() == 1 ? QStringLiteral("%1 asks you for").arg(_friend.name)
                                                    : QStringLiteral("%1 asks you for %2 payments")
                                                          .arg(_friend.name)
                                                          .arg(theirs.size()),
                                 "sm", "app-ink", 600));
        for (const PanelRequest &r : theirs) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("wallet-panel-request-") + r.card.id);
            auto *rr = panelRow(row, 10);
            rr->addWidget(new wallet_screens::CoinIcon(r.card.asset, 36));
            auto *words = new QWidget;
            auto *wc = new QVBoxLayout(words);
            wc->setContentsMargins(0, 0, 0, 0);
            wc->addWidget(panelText(QStringLiteral("%1 asks for %2").arg(_friend.name, r.card.label()), "sm"));
            if (!r.card.note.isEmpty())
                wc->addWidget(panelText(r.card.note, "xs", "app-ink-3"));
            rr->addWidget(words, 1);
            // The loop's reference points into a list that ends with this function, while the
            // pill's act runs much later, so the act carries its own copy of the request.
            const wallet::WalletRequest card = r.card;
            auto *pay = huePill(QStringLiteral("wallet-panel-pay-") + card.id, t("Pay"), QStringLiteral("Pay ") + card.label(),
                                wallet_screens::Hues::blue(), [self, f, card] {
                                    if (!self)
                                        return;
                                    auto payRequest = self->_s.payRequest;
                                    self->thenOn([payRequest, f, card](QWidget *over) {
                                        if (payRequest)
                                            payRequest(over, f, card);
                                    });
                                });
            rr->addWidget(pay);
            col->addWidget(row);
        }
    }
    if (!mine.empty()) {
        col->addSpacing(4);
        auto *line = new QWidget;
        auto *lr = panelRow(line, 6);
        auto *clock = new brisomar::AppIcon(lucide::clock, 14);
        clock->setObjectName(QStringLiteral("wallet-panel-mine-open-mark"));
        lr->addWidget(clock, 0, Qt::AlignTop);
        // A single request is named by its label, as in "You asked for … Not paid yet."; for three
        // it reads "You have 3 requests not yet paid." The list is known not to be empty here, so
        // front() is valid.
        lr->addWidget(panelText(mine.size() == 1
                                    ? QStringLiteral("You asked for %1. Not paid yet.").arg(mine.front().card.label())
                                    : QStringLiteral("You have %1 requests not yet paid.").arg(mine.size()),
                                "xs", "app-ink-3", 400, QStringLiteral("wallet-panel-mine-open")),
                      1);
        col->addWidget(line);
    }
}

// The way to the settings, and reading again.
QWidget *WalletPanel::footRow() {
    QPointer<WalletPanel> self(this);
    auto *foot = new QWidget;
    auto *fr = panelRow(foot, 8);
    auto *manage = new kit::PressRow(t("Wallet settings"), [self] {
        if (!self)
            return;
        auto page = self->_s.settingsPage;
        self->thenOn([page](QWidget *over) {
            if (QWidget *p = page ? page() : nullptr)
                kit::common::push(over, p);
        });
    });
    manage->setObjectName(QStringLiteral("wallet-panel-manage"));
    auto *ml = panelRow(manage, 6);
    ml->setContentsMargins(8, 6, 8, 6);
    auto *gear = new brisomar::AppIcon(lucide::settings, 16);
    gear->setAttribute(Qt::WA_TransparentForMouseEvents);
    ml->addWidget(gear);
    ml->addWidget(panelText(t("Wallet settings"), "sm", "app-ink", 500));
    fr->addWidget(manage);
    fr->addStretch(1);
    auto *again = new kit::RoundButton(lucide::refreshCw, t("Read the balances again"), [self] {
        if (self)
            self->refresh();
    });
    again->setObjectName(QStringLiteral("wallet-panel-refresh"));
    fr->addWidget(again);
    return foot;
}

QWidget *WalletPanel::connectedBody() {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<WalletPanel> self(this);
    col->addWidget(waysOn());
    addBalances(col);
    // What moved with the friend.
    wallet_cards::StateOf stateOf = _s.stateOf;
    // A state reader given by the caller wins. Otherwise the payments service is asked, and
    // without that too every payment counts as unknown.
    if (!stateOf)
        stateOf = [p = _s.payments](const wallet::WalletPayment &card) {
            return p ? p->stateOf(card) : wallet::PaymentState::unknown;
        };
    const wallet_cards::ChatTotals totals =
        wallet_cards::chatTotals(_payments, stateOf, [self](const WalletChain &c) -> std::optional<QString> {
            return self ? self->ownOn(c) : std::nullopt;
        });
    auto *withRow = new QWidget;
    auto *wr = panelRow(withRow, 8);
    wr->addWidget(panelText(QStringLiteral("With ") + _friend.name, "sm", "app-ink", 600), 1);
    if (totals.waiting > 0)
        wr->addWidget(panelText(totals.waiting == 1 ? QStringLiteral("1 on its way")
                                                    : QStringLiteral("%1 on their way").arg(totals.waiting),
                                "xs", "app-ink-3", 400, QStringLiteral("wallet-panel-waiting")));
    col->addSpacing(8);
    col->addWidget(withRow);
    auto *tiles = new QWidget;
    auto *tr = panelRow(tiles, 8);
    // Captures nothing and takes the sums by reference, which is fine because it is called right
    // here while totals still exists. The key also forms the names of the mark and the lines, so
    // the two tiles need different keys.
    const auto tile = [](const QString &key, const QString &label, const stelvane::icons::LucideIcon &symbol,
                         QColor hue, const std::map<QString, BigInt> &sums) {
        auto *box = new PanelBox(key);
        auto *bc = new QVBoxLayout(box);
        bc->setContentsMargins(10, 8, 10, 8);
        bc->setSpacing(2);
        auto *head = new QWidget;
        auto *hr = panelRow(head, 4);
        auto *mark = new brisomar::AppIcon(symbol, 15);
        mark->setObjectName(key + QStringLiteral("-mark"));
        mark->setColor(hue);
        hr->addWidget(mark);
        hr->addWidget(panelText(label, "xs", "app-ink-2", 600), 1);
        bc->addWidget(head);
        // One line per coin that moved: its coin, the exact amount and symbol,
        // and for a token its network.
        bool any = false;
        // Going through the known assets rather than the map gives both tiles the same order of
        // coins. A sum that is absent, zero or below gets no line, and if none is left the tile
        // says "Nothing yet".
        for (const WalletAsset &a : WalletAsset::known()) {
            const auto it = sums.find(a.id());
            if (it == sums.end() || it->second <= 0)
                continue;
            any = true;
            auto *line = new QWidget;
            line->setObjectName(key + QStringLiteral("-") + a.id());
            auto *lr = panelRow(line, 6);
            lr->addWidget(new wallet_screens::CoinIcon(a, 18, false));
            QString words = wallet::chains::coinsWords(it->second, a.decimals) + QLatin1Char(' ') + a.symbol;
            if (a.contract)
                words += QStringLiteral(" · ") + a.chain.name;
            lr->addWidget(panelText(words, "sm", "app-ink", 500, key + QStringLiteral("-words-") + a.id()), 1);
            bc->addWidget(line);
        }
        if (!any)
            bc->addWidget(panelText(t("Nothing yet"), "sm", "app-ink", 500, key + QStringLiteral("-words")));
        box->setAccessibleName(label + QStringLiteral(": ") + wallet_cards::totalsWords(sums));
        return box;
    };
    tr->addWidget(tile(QStringLiteral("wallet-panel-sent"), t("You sent"), lucide::arrowUp,
                       wallet_screens::Hues::blue(), totals.sent),
                  1);
    tr->addWidget(tile(QStringLiteral("wallet-panel-received"), t("You received"), lucide::arrowDown,
                       wallet_screens::Hues::green(), totals.received),
                  1);
    col->addWidget(tiles);
    addOpenRequests(col);
    col->addSpacing(8);
    col->addWidget(footRow());
    return body;
}

void showWalletPanel(QWidget *context, PanelServices services, wallet_cards::WalletFriend buddy,
                     std::vector<wallet_cards::ChatPayment> payments, std::vector<PanelRequest> requests) {
    auto *panel = new WalletPanel(std::move(services), std::move(buddy), std::move(payments), std::move(requests));
    panel->overOn(context);
    // As tall as it needs, scrolling beyond the window.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wallet-panel-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The panel takes the viewport's width instead of its own, so long texts wrap and nothing
    // needs scrolling sideways; FitHeight relies on this when it asks for the height at that
    // width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(panel);
    // Leaves 120 of the window's height free but never goes below 120: a window 800 high gives
    // 680, one 200 high gives 120 rather than 80. Without a context or window the room is 600.
    const int room = std::max(120, context && context->window() ? context->window()->height() - 120 : 600);
    scroll->setMaximumHeight(room);
    new FitHeight(scroll, panel, room);
    kit::ChoicesOptions o;
    o.header = scroll;
    // The list of choices is empty; the whole panel travels as the header of the choices route.
    stelvane::view::Route *route = kit::common::showChoices(context, {}, o);
    if (!route) {
        delete panel;
        return;
    }
    QPointer<stelvane::view::Route> held(route);
    QPointer<QWidget> over(context);
    // Set only now because it needs the route; both users of close test it first, so the panel can
    // do without it. The route and context are held weakly, as either may go before the panel
    // does.
    panel->close = [held, over] {
        // A second call, or one after the route was dismissed another way, must do nothing: pop()
        // would then take away the page beneath.
        if (!held || held->isPopped())
            return;
        if (stelvane::view::Navigator *nav = over ? stelvane::view::Navigator::rootOf(over) : nullptr)
            nav->pop();
    };
}

} // namespace quorvel::wallet_panel
