/*
 * Draws the wallet settings: a screen showing one of four views (the connected wallet, a pairing
 * code, the account's own wallet, or a way to connect) and a settings row that opens it. The
 * wallet object holds the state; presses call it or start a balance read, and its change notices
 * lead back to a rebuild that makes the widgets anew. The screen puts its rebuilds off through
 * soon(), while the row rebuilds at once. Balances read for the own wallet stay on the screen
 * between rebuilds, along with the address they belong to.
 */
#include "quorvel_screens/wallet/wallet_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/quintar/quintar_links.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"
#include "quorvel_screens/wallet/balance_read.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::wallet_screens {

namespace lucide = stelvane::icons::lucide;
using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;

namespace {

// Builds the rows the views share and names each by its key. An empty press, subtitle or value is
// passed on as it is. There is no parameter for a title colour, which is why connected() fills in
// the fields of its disconnect row by hand.
kit::SettingRow *screenRow(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &key,
                           std::function<void()> press = {}, const QString &subtitle = {}, const QString &value = {},
                           QWidget *lead = nullptr, bool gold = false, bool address = false,
                           QWidget *valueWidget = nullptr) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.lead = lead;
    f.subtitleAddress = address;
    f.valueWidget = valueWidget;
    // The colour is handed over as a function of the tokens, so it comes from the theme it is
    // called with and isn't fixed when the row is built.
    if (gold)
        f.iconInk = [](const brisomar::Tokens &tk) { return quintarGold(tk); };
    f.title = title;
    f.subtitle = subtitle;
    f.value = value;
    f.onPress = std::move(press);
    auto *r = new kit::SettingRow(f);
    r->setObjectName(key);
    return r;
}

// A QR code centred in a box, a small gap above and below.
QWidget *codeBox(const QString &label, const QString &text, double side, const QString &key, QWidget *at) {
    auto *box = new QWidget;
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 8, 0, 8);
    // The new box has no parent yet, so the theme is looked up from the widget passed in. A
    // bevelled theme gives the code square corners; another theme, or none, gives corners of 14.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(at);
    const bool bevel = tk && kit::settings_kit::bevel(*tk);
    auto *qr = new pairing::QrView(label, text, side, bevel ? 0 : 14);
    qr->setObjectName(key);
    lay->addWidget(qr, 0, Qt::AlignHCenter);
    return box;
}

// One wallet's name on a pill of "app-paper-3", its corners 1rem.
class WorksWithPill : public kit::ThemeText {
public:
    explicit WorksWithPill(const QString &name) : kit::ThemeText(name, QStringLiteral("xs"), QStringLiteral("app-ink-2"), 500) {
        setObjectName(QStringLiteral("wallet-works-with-pill"));
        setContentsMargins(8, 3, 8, 3);
        setWordWrap(false);
    }

protected:
    void paintEvent(QPaintEvent *e) override {
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-3")));
            // The rem follows the text scale, and half the height is the upper limit for the
            // radius. At scale 1 a pill 22 high gets a radius of 11, as 16 would be more than half
            // its height.
            const double rem = 16 * stelvane::view::textScaleAt(this);
            const double r = std::min(rem, height() / 2.0);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        // The words are drawn last, over the pill; painted the other way round, the fill would
        // cover them.
        kit::ThemeText::paintEvent(e);
    }
};

// Pills in reading order, wrapped onto as many lines as they need.
class WrappedPills : public QWidget {
public:
    WrappedPills(const QStringList &names, int gap) : _gap(gap) {
        for (const QString &n : names)
            _pills << new WorksWithPill(n);
        // Parenting ties the pills' lifetime and visibility to this widget. No layout holds them,
        // so place() alone decides where they go.
        for (QWidget *w : _pills)
            w->setParent(this);
        // Without this flag a layout wouldn't ask heightForWidth(), and a narrow column would give
        // the wrapped lines too little height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        // Prefers one line. Pills 50 and 40 wide with a gap of 6 add up to 102; taking off the
        // last gap leaves 96, a width at which place() doesn't wrap. With no pills the width is 0,
        // and place() is asked with 1 in its stead.
        int w = 0;
        for (QWidget *p : _pills)
            w += p->sizeHint().width() + _gap;
        return {std::max(0, w - _gap), place(std::max(1, w - _gap), false)};
    }
    QSize minimumSizeHint() const override {
        // No narrower than the widest pill, so that a pill alone on its line still fits. The
        // height is left at 0 because it depends on the width.
        int w = 0;
        for (QWidget *p : _pills)
            w = std::max(w, p->sizeHint().width());
        return {w, 0};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override {
        // A style change can alter the pills' own sizes, so the layout is told to ask for this
        // widget's size again.
        if (kit::isStyleEvent(e))
            updateGeometry();
        return QWidget::event(e);
    }

private:
    // Lays the pills out at a width (when asked) and answers the height.
    int place(int width, bool apply) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *p : _pills) {
            const QSize s = p->sizeHint();
            // A pill moves to the next line when it would pass the right edge, but the first on a
            // line stays there even if it is too wide, which avoids empty lines. With a width of
            // 100, a gap of 6 and pills 50, 40 and 60 wide, all 20 high, the second ends at 96 and
            // stays; the third would start at 102, so it goes to y = 26, and the height is 46.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + _gap;
                line = 0;
            }
            // The measuring calls pass false and move nothing. Wrapping is counted from the left
            // in both directions and mirrored here: in a width of 100 a pill 40 wide at x = 56
            // lands at 4 when reading right to left.
            if (apply)
                p->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + _gap;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget *> _pills;
    int _gap;
};

QWidget *gapBox(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

// Names a section's footnote, found by its words.
void nameFooter(QWidget *section, const QString &words, const QString &key) {
    // An empty footnote has nothing to be found by, and an empty search text could match some
    // other blank label in the section.
    if (words.isEmpty())
        return;
    // The match is on the exact text, so callers must pass the very string they gave the section.
    // The search ends at the first label that has it.
    for (QLabel *l : section->findChildren<QLabel *>())
        if (l->text() == words) {
            l->setObjectName(key);
            return;
        }
}

QString shortOf(const QString &address) { return wallet::EthAddress::shortForm(address); }

const QString kKeysWords = QStringLiteral(
    "Stelvane never holds your keys or your coins. Every transfer is shown and approved in your wallet.");

} // namespace

// Sums up the wallet in one line from its state at this moment. Loading is started if need be but
// not waited for, so a first call can answer before a stored connection is known; a caller that
// wants the later state has to ask again.
QString wallet_screen::walletSummary(wallet::Wallet &w) {
    if (!w.loaded()) {
        auto loading = w.load();
        Q_UNUSED(loading);
    }
    // Tested ahead of the session, because a connected wallet may stay connected while the
    // account's own one is in use.
    if (w.usingOwn())
        return t("Your Stelvane wallet");
    if (!w.session())
        return t("None connected yet.");
    return w.session()->peer().name;
}

// The wallet pointer is read for the base class before the services are moved into the member,
// since C++ initialises bases ahead of members.
WalletScreen::WalletScreen(WalletScreenServices services, bool embedded, QWidget *parent)
    : QWidget(parent), wallet::WalletAttending(services.wallet.data()), _s(std::move(services)), _embedded(embedded) {
    setObjectName(QStringLiteral("wallet-screen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_s.wallet)
        attendWallet();
    // record() may take the account's Quintar record from here, so a change of the account has to
    // redraw the screen as well.
    if (_s.me)
        connect(_s.me, &Me::changed, this, &WalletScreen::soon);
    rebuild();
}

WalletScreen::~WalletScreen() {
    if (_s.wallet) {
        // Attendance ends before the pairing is cancelled, so that a change brought about by the
        // cancelling isn't reported to a screen already being destroyed.
        leaveWallet();
        // Leaving the screen ends a pairing under way.
        _s.wallet->cancelConnecting();
    }
    // While it sits in the body, this widget is destroyed as a child of the screen. Without a
    // parent it belongs to nobody else, so it is deleted by hand.
    if (_aside && !_aside->parent())
        delete _aside;
}

void WalletScreen::walletChanged() { soon(); }

// Asks for a rebuild on the next turn of the event loop. Several changes in one turn cost one
// rebuild, because the flag turns further calls away until the timer fires. The delay also matters
// to presses: a row whose handler changes the wallet isn't deleted while that handler is still
// running.
void WalletScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<WalletScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before rebuilding, so that a change raised during the rebuild can schedule
        // another one.
        self->_scheduled = false;
        self->rebuild();
    });
}

// The account's Quintar record. A function given in the services takes precedence over the account
// object, and an empty result means that no record is known.
std::optional<ChainQuintar> WalletScreen::record() const {
    if (_s.chain)
        return _s.chain();
    return _s.me ? _s.me->chain() : std::nullopt;
}

// Opens a link through the services; without an opener the press does nothing.
void WalletScreen::go(const QString &url) {
    if (_s.openLink)
        _s.openLink(url);
}

// Throws the old body away and builds the view that fits the wallet's present state. With no
// wallet, or one not loaded yet, the body stays empty until a later rebuild. Pointers to rows must
// not be kept across this call.
void WalletScreen::rebuild() {
    // This widget is made once and used again, so it is taken out of the body first; deleting the
    // body would destroy it along with the other children.
    if (_aside)
        _aside->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("wallet-screen-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QWidget *> parts;
    wallet::Wallet *w = _s.wallet;
    if (w && w->loaded()) {
        const std::shared_ptr<wallet::WcConnecting> pairing = w->connecting();
        // The order settles the overlaps. A session in use comes first. A pairing under way comes
        // before the own wallet, so its code is shown even while the own wallet is the one in use.
        // The own wallet needs an address before it can be drawn, and what remains gets the view
        // for connecting.
        if (w->session() && !w->usingOwn())
            parts = connected();
        else if (pairing)
            parts = connecting(pairing->uri());
        else if (w->usingOwn() && w->own() && w->own()->address().size() > 0)
            parts = own(w->own()->address());
        else
            parts = idle();
    }
    for (QWidget *p : parts)
        col->addWidget(p);
    _column->addWidget(_body);
}

// Makes a section whose footnote is the last connection error, or the fallback when there is none.
// It reads the wallet without a test, so it must be called while there is one, as it is from
// rebuild() by way of the views.
QWidget *WalletScreen::problemOrNot(QList<QWidget *> rows, const QString &title, const QString &about,
                                    const QString &fallback) {
    const std::optional<QString> &problem = _s.wallet->connectError();
    const QString foot = problem.value_or(fallback);
    auto *section = new kit::PaneSection(title, std::move(rows), about, foot);
    // The footnote gets this name whether it holds an error or the fallback; with neither,
    // nameFooter() leaves at once.
    nameFooter(section, foot, QStringLiteral("wallet-problem"));
    return section;
}

// The view with no wallet in use: a row that starts pairing and the names of wallets that work, or
// an explanation when the wallet isn't set up for connecting. An error from the last attempt takes
// the place of the footnote about keys.
QList<QWidget *> WalletScreen::idle() {
    QPointer<WalletScreen> self(this);
    QList<QWidget *> rows;
    if (_s.wallet->setUp()) {
        rows << screenRow(lucide::wallet, t("Connect a wallet"), QStringLiteral("wallet-connect"),
                          [self] {
                              // The handler outlives this call, so it holds a guarded pointer and
                              // checks both the screen and the wallet when pressed.
                              if (!self || !self->_s.wallet)
                                  return;
                              auto t = self->_s.wallet->startConnecting();
                              Q_UNUSED(t);
                          },
                          t("Over WalletConnect. Your wallet asks you before it shares anything."));
        // The wallets known to work, as plain words.
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("wallet-works-with"));
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(16, 8, 16, 12);
        // Product names, as written.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        // The gap is one theme space plus 2, rounded to whole pixels; without a theme that is 4 +
        // 2 = 6.
        bl->addWidget(new WrappedPills({QStringLiteral("Coinbase Wallet"), QStringLiteral("MetaMask"),
                                        QStringLiteral("Phantom"), QStringLiteral("Trust Wallet"),
                                        QStringLiteral("Binance Wallet"), QStringLiteral("Kraken Wallet"),
                                        QStringLiteral("OKX Wallet"), QStringLiteral("Rainbow"),
                                        QStringLiteral("Ledger Live")},
                                       int(std::lround((tk ? tk->space(1) : 4) + 2))));
        bl->addSpacing(6);
        bl->addWidget(new kit::ThemeText(t("Works with these and any other wallet that has WalletConnect. An exchange "
                                           "account, like Binance or Kraken, can't connect: send from it to your "
                                           "wallet instead."),
                                         QStringLiteral("xs"), QStringLiteral("app-ink-3")));
        rows << box;
    } else {
        rows << screenRow(lucide::circleAlert, t("Not available here"), QStringLiteral("wallet-not-set-up"), {},
                          t("This build of Stelvane wasn't given what it needs to connect a wallet. On a phone or a "
                            "computer, update Stelvane; a page in a browser can't connect one yet."));
    }
    // The byte array made from the words is a temporary that lives to the end of the full
    // expression, so the pointer into it stays valid while t() runs. Keeping that pointer in a
    // variable for later would leave it dangling.
    return {problemOrNot(rows, t("Your wallet"),
                         t("Connect a wallet you already have, like MetaMask, Phantom or Rainbow, to send MON and "
                           "USDC on Monad to friends from a chat."),
                         t(kKeysWords.toUtf8().constData()))};
}

// The pairing view: the same link as a code to scan and as text to copy. The link is copied into
// the handler, as the reference may be gone by the time of the press.
QList<QWidget *> WalletScreen::connecting(const QString &link) {
    QPointer<WalletScreen> self(this);
    QList<QWidget *> rows;
    rows << codeBox(t("The wallet connection, as a QR code"), link, 232, QStringLiteral("wallet-qr"), this);
    rows << screenRow(lucide::copy, t("Copy the link"), QStringLiteral("wallet-copy-link"),
                      [self, link] {
                          if (self)
                              walletCopy(self, link, QStringLiteral("Link copied"));
                      },
                      t("For a wallet's WalletConnect field. Anyone with it could answer in your place, so paste it "
                        "only into your wallet."));
    auto *scan = new kit::PaneSection(t("Scan it with your wallet"), rows,
                                      t("In your wallet's app, choose WalletConnect or its scanner and point it at "
                                        "this code. Then approve the connection there."),
                                      t("Waiting for your wallet. This code is good for five minutes."));
    // Cancelling goes straight to the wallet and changes nothing here; the view is replaced when
    // the wallet's change leads to a rebuild.
    auto *cancel = new kit::PaneSection({}, {screenRow(lucide::x, t("Cancel"), QStringLiteral("wallet-cancel"), [self] {
                                            if (self && self->_s.wallet)
                                                self->_s.wallet->cancelConnecting();
                                        })});
    return {scan, gapBox(20), cancel};
}

// How to receive: the address on each chain, and which coins arrive.
QWidget *WalletScreen::receiving(const std::vector<WalletChain> &chains) {
    QPointer<WalletScreen> self(this);
    wallet::Wallet &w = *_s.wallet;
    QList<QWidget *> receive;
    for (const WalletChain &chain : chains) {
        // The title joins the symbols of the assets on the chain: for a chain named Monad with MON
        // and USDC it reads "On Monad: MON and USDC".
        QStringList symbols;
        for (const WalletAsset &asset : WalletAsset::on(chain))
            symbols << asset.symbol;
        // The address is optional here, so the handler tests it as well as the screen, and a press
        // without one copies nothing.
        const std::optional<QString> a = w.addressOn(chain);
        receive << screenRow(lucide::arrowDownToLine,
                             QStringLiteral("On ") + chain.name + QStringLiteral(": ") +
                                 symbols.join(QStringLiteral(" and ")),
                             QStringLiteral("wallet-receive-%1").arg(chain.id),
                             [self, a] {
                                 if (self && a)
                                     walletCopy(self, *a, QStringLiteral("Address copied"));
                             },
                             wallet_home::walletReceiveWords(), t("Copy"), new NetworkIcon(chain, 22));
    }
    const QString note =
        t("Only coins sent on the network called Monad arrive here. USDC sent on any other network stays there "
          "and never shows up as USDC on Monad. Tell whoever sends to you to choose Monad when they send.");
    auto *section = new kit::PaneSection(t("How to receive"), receive, {}, note);
    nameFooter(section, note, QStringLiteral("wallet-receive-note"));
    return section;
}

// The view of a connected wallet: who it is, its address on the connectable chains, how to
// receive, the Quintar links, and the ways to switch or disconnect. It uses the session without a
// test, which holds because rebuild() calls it only when there is one.
QList<QWidget *> WalletScreen::connected() {
    QPointer<WalletScreen> self(this);
    wallet::Wallet &w = *_s.wallet;
    const wallet::WcPeer &peer = w.session()->peer();
    QList<QWidget *> rows;
    const QString host = QUrl(peer.url).host();
    auto *who = screenRow(lucide::circleCheck, peer.name, QStringLiteral("wallet-connected"), {}, host);
    rows << who;
    for (const WalletChain &chain : WalletChain::connectable()) {
        const QString key = QStringLiteral("wallet-address-%1").arg(chain.id);
        const std::optional<QString> a = w.addressOn(chain);
        // A chain the wallet shared no account on still gets its row, saying how to add it, and
        // nothing to press. Past this point the address is known to be present, so the handler
        // below uses it without a test.
        if (!a) {
            rows << screenRow(lucide::circleDashed, chain.name, key, {},
                              peer.name + QStringLiteral(" shared no account on ") + chain.name +
                                  QStringLiteral(". Connect it again with ") + chain.name +
                                  QStringLiteral(" switched on to send there."));
            continue;
        }
        rows << screenRow(lucide::globe, chain.name, key,
                          [self, a] {
                              if (self)
                                  walletCopy(self, *a, QStringLiteral("Address copied"));
                          },
                          shownAddress(*a), t("Copy"), new NetworkIcon(chain, 22), false, true);
    }
    QList<QWidget *> out{new kit::PaneSection(t("Connected wallet"), rows, {}, t(kKeysWords.toUtf8().constData())),
                         gapBox(20)};
    // These chains can be fewer than the connectable ones above, or none, and with none the
    // section on receiving is left out.
    const std::vector<WalletChain> chains = w.chains();
    if (!chains.empty())
        out << receiving(chains) << gapBox(20);
    // Quintar on chain: the wallet the account's record links, else this one.
    const std::optional<ChainQuintar> r = record();
    std::optional<QString> linked;
    // The address is put into its tidy form where it can be read as one; otherwise the record's
    // own text is kept, so a linked wallet isn't lost from view.
    if (r && r->wallet)
        linked = wallet::EthAddress::tidy(*r->wallet).value_or(*r->wallet);
    // The emptiness test has to come first, as front() on an empty vector is undefined.
    const std::optional<QString> first = chains.empty() ? std::nullopt : w.addressOn(chains.front());
    // A linked wallet is shown before the connected one, and the balance is passed only with it,
    // because the amount comes from the record and says nothing about the connected address. A
    // record with a balance of 120 gives "120 QNTAR".
    out << quintarLinks(linked ? linked : first,
                        linked ? std::optional<QString>(QString::number(r->balance) + QStringLiteral(" QNTAR"))
                               : std::nullopt)
        << gapBox(20);
    QList<QWidget *> last;
    // Switching is offered only if the account has its own wallet. It changes which wallet is used
    // and leaves the session as it is.
    if (w.own())
        last << screenRow(lucide::wallet, t("Use your Stelvane wallet instead"), QStringLiteral("wallet-use-own"),
                          [self] {
                              if (!self || !self->_s.wallet)
                                  return;
                              auto t = self->_s.wallet->useOwn(true);
                              Q_UNUSED(t);
                          },
                          tf("The one made from your account, on {network}. This wallet stays connected.",
                             {{"network", WalletChain::monadTestnet().name}}));
    kit::SettingRowFields off;
    off.icon = lucide::unlink;
    off.title = t("Disconnect");
    off.subtitle = t("Ends the connection here and in your wallet.");
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this))
        off.titleInk = kit::app_colors::danger(*tk);
    // Copied out because the handler runs later, when the session and the peer it refers to may be
    // gone.
    const QString name = peer.name;
    off.onPress = [self, name] {
        if (!self)
            return;
        kit::Choice leave{t("Disconnect"), lucide::unlink};
        leave.danger = true;
        // Runs if the user confirms, some time after the row was pressed, so the screen and the
        // wallet are checked afresh.
        leave.action = [self] {
            if (!self || !self->_s.wallet)
                return;
            auto t = self->_s.wallet->disconnect();
            Q_UNUSED(t);
        };
        kit::ChoicesOptions o;
        o.title = QStringLiteral("Disconnect ") + name + QStringLiteral("? You can connect it again whenever you like.");
        kit::common::showChoices(self, {leave}, o);
    };
    auto *disconnect = new kit::SettingRow(off);
    disconnect->setObjectName(QStringLiteral("wallet-disconnect"));
    last << disconnect;
    out << new kit::PaneSection({}, last);
    return out;
}

// Tells three states apart: no entry means the read is still under way and gives an ellipsis, an
// entry without a value means the read failed, and an entry with a value gives the amount and its
// symbol. A failed read therefore doesn't look like a balance of zero.
QString WalletScreen::held(const WalletAsset &asset) const {
    const auto it = _balances.find(asset.id());
    if (it == _balances.end())
        return QStringLiteral("…");
    if (!it->second)
        return t("Couldn't read");
    return wallet::chains::coinsAbout(*it->second, 4, asset.decimals) + QLatin1Char(' ') + asset.symbol;
}

// Starts reading the built-in assets for an address, once per address. The early return is what
// ends the cycle: own() calls this on each rebuild, and an answer causes a rebuild, so without it
// the reads would start over endlessly.
void WalletScreen::readOwn(const QString &address) {
    if (_readFor && *_readFor == address)
        return;
    // The address is recorded and the old amounts dropped before the reads start. An answer is
    // accepted only if it matches this address, and amounts of an earlier address mustn't show
    // under the new one.
    _readFor = address;
    _balances.clear();
    ++_reads;
    for (const WalletAsset &asset : WalletAsset::builtIn()) {
        auto t = readOne(address, asset);
        Q_UNUSED(t);
    }
}

// Reads one balance and stores the outcome, also when it failed. The arguments are taken by value
// because the coroutine outlives the loop that called it, and references would dangle after the
// first wait.
QCoro::Task<void> WalletScreen::readOne(QString address, WalletAsset asset) {
    // The screen can be destroyed during the wait, so after it the members may be reached only
    // through this pointer and only once it has been tested.
    QPointer<WalletScreen> self(this);
    auto reading = readBalance(_s.balance, _s.wallet, asset, QStringLiteral("a balance of the settings: "));
    const std::optional<BigInt> got = co_await std::move(reading);
    // An answer for an address no longer shown is dropped.
    if (!self || !self->_readFor || *self->_readFor != address)
        co_return;
    self->_balances[asset.id()] = got;
    // The row isn't updated in place; the amount appears with the next rebuild, and answers that
    // arrive together share one.
    self->soon();
}

// Reads the balances anew for the address shown; before a first read there is none, and nothing
// happens.
void WalletScreen::readAgain() {
    if (!_readFor)
        return;
    // Copied before the reset, which destroys the stored string. The reset is needed because
    // readOwn() would otherwise see the same address and return.
    const QString address = *_readFor;
    _readFor.reset();
    readOwn(address);
    // Redraws without waiting for the answers, so the rows show the ellipsis in the meantime.
    soon();
}

// Opens the page for moving Quintar into the app or out of it. If the services supply no page, the
// press has no effect.
void WalletScreen::moveQuintar(bool deposit) {
    QWidget *page = _s.moveQuintar ? _s.moveQuintar(deposit) : nullptr;
    if (!page)
        return;
    QPointer<WalletScreen> self(this);
    // A move may change the balances, so they are read again once the page is destroyed. With the
    // screen as context, the connection goes away if the screen is destroyed first.
    connect(page, &QObject::destroyed, this, [self] {
        if (self)
            self->readAgain();
    });
    kit::common::push(this, page);
}

// Quintar on the test network: the amount held, and the ways in and out of
// the app; once linked, the linked balance.
void WalletScreen::addQuintarRows(QList<QWidget *> &rows, const QString &address) {
    QPointer<WalletScreen> self(this);
    // The vector is kept in a local because the reference below points into it. Place 1 is taken
    // to be Quintar and place 0 to be MON, as in own(), so the order of the built-in list matters
    // here; at() throws if the place doesn't exist.
    const std::vector<WalletAsset> builtIn = WalletAsset::builtIn();
    const WalletAsset &quintar = builtIn.at(1);
    const std::optional<ChainQuintar> r = record();
    const bool linkedHere = r && r->linkedTo(address);
    const std::optional<QString> holdings = quintarChain().holdingsPage(address);
    // A value whose row opens the block explorer ends in the external-link mark.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const int gap = int(tk ? tk->space(2) : 8);
    const auto external = [gap](const QString &text, const QString &key) {
        return quorvel::quintar::quintar_links::linkEnd(text, key, gap);
    };
    // Without a record the amount is the one read from the chain, and tokens can be moved both
    // ways. With a record that names this wallet, or no wallet, the record decides what is shown.
    // A record naming another wallet adds no Quintar row here.
    if (!r) {
        auto *q = screenRow(lucide::sparkles, t("Quintar"), QStringLiteral("wallet-own-quintar"),
                            [self, holdings] {
                                if (!self)
                                    return;
                                // With a holdings page the press opens it; without one it reads
                                // the balances again, so the row is useful either way.
                                if (holdings)
                                    self->go(*holdings);
                                else
                                    self->readAgain();
                            },
                            {}, holdings ? QString() : held(quintar), nullptr, true, false,
                            holdings ? external(held(quintar), QStringLiteral("wallet-own-held-") + quintar.id()) : nullptr);
        // The amount is either a link widget, which was given this key above, or the row's own
        // value label, which is named here, so one name serves for both forms.
        if (QLabel *v = q->valueLabel())
            v->setObjectName(QStringLiteral("wallet-own-held-") + quintar.id());
        rows << q;
        rows << screenRow(lucide::arrowDownToLine, t("Withdraw Quintar from Stelvane"), QStringLiteral("wallet-own-withdraw"),
                          [self] {
                              if (self)
                                  self->moveQuintar(false);
                          },
                          t("Your Quintar in the app, as tokens in this wallet."));
        rows << screenRow(lucide::arrowUpToLine, t("Deposit Quintar into Stelvane"), QStringLiteral("wallet-own-deposit"),
                          [self] {
                              if (self)
                                  self->moveQuintar(true);
                          },
                          t("Tokens in this wallet, back as Quintar to spend in the app."));
    } else if (linkedHere || !r->wallet) {
        // The record's balance is shown only when the record is linked to this address; with no
        // wallet linked a dash stands in its place, since a number would suggest an amount held
        // here.
        const QString count = linkedHere ? QString::number(r->balance) + QStringLiteral(" QNTAR") : QStringLiteral("—");
        std::function<void()> press;
        // The handler stays empty unless the record is linked here and there is a page to open.
        if (linkedHere && holdings)
            press = [self, holdings] {
                if (self)
                    self->go(*holdings);
            };
        auto *q = screenRow(lucide::sparkles, t("Quintar"), QStringLiteral("wallet-own-quintar"), press,
                            linkedHere ? QString() : t("Not linked to a wallet yet."),
                            linkedHere && holdings ? QString() : count, nullptr, true, false,
                            linkedHere && holdings ? external(count, QStringLiteral("wallet-own-held-quintar-v2")) : nullptr);
        if (QLabel *v = q->valueLabel())
            v->setObjectName(QStringLiteral("wallet-own-held-quintar-v2"));
        rows << q;
    }
}

// The chain the services name, or the test network if they name none.
quintar::QuintarChain WalletScreen::quintarChain() const {
    return _s.quintarChain ? _s.quintarChain() : quintar::QuintarChain::testnet();
}

// Gathers the address, the amount and the way to open links into one widget. An empty amount means
// that none was passed, as when own() shows an address without a linked balance.
QWidget *WalletScreen::quintarLinks(const std::optional<QString> &address, const std::optional<QString> &held) {
    quintar::QuintarChainLinks links;
    links.chain = quintarChain();
    links.address = address;
    links.held = held;
    QPointer<WalletScreen> self(this);
    links.open = [self](const QString &url) {
        if (self)
            self->go(url);
    };
    return links.build();
}

// Another wallet: back to the connected one, the way to connect one, or why there is none.
QList<QWidget *> WalletScreen::otherWalletRows() {
    QPointer<WalletScreen> self(this);
    wallet::Wallet &w = *_s.wallet;
    QList<QWidget *> other;
    // A session that is still connected needs only a switch back, with no new pairing. Without
    // one, pairing is offered if the wallet is set up for it; otherwise the row explains why it
    // isn't.
    if (w.session()) {
        const QString name = w.session()->peer().name;
        other << screenRow(lucide::wallet, tf("Use {wallet} instead", {{"wallet", name}}), QStringLiteral("wallet-use-other"),
                           [self] {
                               if (!self || !self->_s.wallet)
                                   return;
                               auto t = self->_s.wallet->useOwn(false);
                               Q_UNUSED(t);
                           },
                           t("It stays connected. You can come back to your Stelvane wallet whenever you like."));
    } else if (w.setUp()) {
        other << screenRow(lucide::wallet, t("Connect another wallet"), QStringLiteral("wallet-connect"),
                           [self] {
                               if (!self || !self->_s.wallet)
                                   return;
                               auto t = self->_s.wallet->startConnecting();
                               Q_UNUSED(t);
                           },
                           t("MetaMask, Phantom, Rainbow and others, over WalletConnect. While it is connected, it is "
                             "used in place of your Stelvane wallet."));
    } else {
        other << screenRow(lucide::circleAlert, t("Not available here"), QStringLiteral("wallet-not-set-up"), {},
                           t("This build of Stelvane can't connect another wallet. Your Stelvane wallet works without "
                             "one."));
    }
    return other;
}

// The view of the account's own wallet: address and code, balances, the Quintar rows, links, a way
// to add MON, and the other wallet.
QList<QWidget *> WalletScreen::own(const QString &address) {
    // Comes before the rows are made, because for a new address it drops the old amounts that
    // held() would otherwise show.
    readOwn(address);
    QPointer<WalletScreen> self(this);
    const WalletChain test = WalletChain::monadTestnet();
    const std::vector<WalletAsset> builtIn = WalletAsset::builtIn();
    const WalletAsset &mon = builtIn.at(0);
    QList<QWidget *> rows;
    // Shared by the address row and the row for adding MON, so both copy the same address. It is
    // captured by value, as the presses come long after this call.
    const auto copy = [self, address] {
        if (self)
            walletCopy(self, address, t("Address copied"));
    };
    auto *addressRow = screenRow(lucide::globe, tf("Your address on {network}", {{"network", test.name}}),
                                 QStringLiteral("wallet-own-address"), copy, shownAddress(address), t("Copy"),
                                 new NetworkIcon(test, 22), false, true);
    rows << addressRow;
    rows << codeBox(t("Your wallet address, as a QR code"), address, 184, QStringLiteral("wallet-own-qr"), this);
    auto *monRow = screenRow(lucide::circleDollarSign, QStringLiteral("MON"), QStringLiteral("wallet-own-mon"),
                             [self] {
                                 if (self)
                                     self->readAgain();
                             },
                             t("Monad's test coin, worth nothing. Pays each transfer's fee."), held(mon),
                             new CoinIcon(mon, 22));
    if (QLabel *v = monRow->valueLabel())
        v->setObjectName(QStringLiteral("wallet-own-held-") + mon.id());
    rows << monRow;
    addQuintarRows(rows, address);
    const QString keys =
        t("Its key is made from your account's recovery words and never leaves this device. Anyone with your "
          "recovery words has this wallet too, so keep them safe. Nothing is sent until you approve it here.");
    auto *section = new kit::PaneSection(
        t("Your Stelvane wallet"), rows,
        tf("Made from your account, so there is nothing to install: the same wallet on every device signed in to it. "
           "It is on {network} alone, for MON, which pays each transfer's fee, and Quintar.",
           {{"network", test.name}}),
        keys);
    nameFooter(section, keys, QStringLiteral("wallet-own-keys"));
    QList<QWidget *> out{section};
    // Made on first need and kept for later rebuilds, so its own state survives them. rebuild()
    // takes it out of the body in time, and the destructor deletes it if it has no parent then.
    if (!_aside && _s.postBalances)
        _aside = _s.postBalances();
    if (_aside)
        out << _aside;
    const std::optional<ChainQuintar> r = record();
    // True only for a record that names a different wallet. The links for this address are then
    // left out, as are the Quintar rows above; with no record, or a record without a wallet, they
    // appear if the chain has a holdings page for the address.
    const bool linkedElsewhere = r && r->wallet && !r->linkedTo(address);
    if (quintarChain().holdingsPage(address) && !linkedElsewhere)
        out << gapBox(20) << quintarLinks(address, std::nullopt);
    out << gapBox(20)
        << new kit::PaneSection(t("Add MON"), {screenRow(lucide::arrowDownToLine, t("Send MON to your address"),
                                                         QStringLiteral("wallet-own-fund"), copy,
                                                         wallet_home::ownFundWords(true), t("Copy"))});
    // The fallback is empty, so this section has a footnote only after a failed connection.
    out << gapBox(20) << problemOrNot(otherWalletRows(), t("Another wallet"), {}, {});
    return out;
}

// Wraps the screen in a scrolling page under a heading. The scroll area takes ownership of the
// content, and the content's layout makes the screen its child, so they are destroyed together.
QWidget *walletScreenPage(WalletScreenServices services) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wallet-screen-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 32);
    col->addWidget(new WalletScreen(std::move(services), false));
    col->addStretch(1);
    scroll->setWidget(content);
    // At most 640 wide, centred.
    class Centre : public QObject {
    public:
        // The viewport's own size: it is set after the area's resize is
        // seen here, and changes alone as the bar comes and goes.
        Centre(QScrollArea *s, QVBoxLayout *c) : QObject(s), _s(s), _c(c) { s->viewport()->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Resize) {
                const int w = _s->viewport()->width();
                // Above 672 the space beyond 640 is split between the sides; up to that width they
                // stay at 16. A viewport of 1000 gets 180 on each side, while one of 672 keeps 16
                // and leaves exactly 640, so there is no jump where the rule changes.
                const int side = w > 640 + 2 * 16 ? (w - 640) / 2 : 16;
                _c->setContentsMargins(side, 12, side, 32);
            }
            // The event is only watched; returning true would keep the viewport from handling its
            // own resize.
            return false;
        }

    private:
        QScrollArea *_s;
        QVBoxLayout *_c;
    };
    // The scroll area is its parent and deletes it, so the pointer isn't kept.
    new Centre(scroll, col);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Wallet");
    o.body = scroll;
    return new brisomar::QuorvelPage(std::move(o));
}

// Works out the row's line and the word at its end. The own wallet is tested first, so a session
// kept in the background doesn't show as the one in use. Without a session the line tells whether
// connecting is possible at all.
std::pair<QString, QString> WalletSettingsRow::texts(const wallet::Wallet &w) {
    std::optional<QString> shown;
    const std::vector<WalletChain> chains = w.chains();
    if (!chains.empty())
        shown = w.addressOn(chains.front());
    // Adds the short address on the first chain when there is one. A connected wallet named
    // Rainbow gives "Rainbow", a dot between spaces and the short address; without an address the
    // name stands alone.
    const auto withAddress = [&shown](QString line) {
        if (shown)
            line += QStringLiteral(" · ") + shortOf(*shown);
        return line;
    };
    if (w.usingOwn())
        return {withAddress(t("Your Stelvane wallet")), t("Built in")};
    if (!w.session())
        return {w.setUp() ? t("None connected yet.") : t("Not available in this build of Stelvane."), t("Connect")};
    return {withAddress(w.session()->peer().name), t("Connected")};
}

WalletSettingsRow::WalletSettingsRow(WalletScreenServices services, QWidget *parent)
    : QWidget(parent), _s(std::move(services)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (QPointer<wallet::Wallet> w = _s.wallet) {
        // Connected before loading starts, so a change raised while loading isn't missed. The
        // rebuild at the end draws the row from what is known by then, without waiting.
        connect(w, &wallet::Wallet::changed, this, &WalletSettingsRow::rebuild);
        auto loading = w->load();
        Q_UNUSED(loading);
    }
    rebuild();
}

void WalletSettingsRow::rebuild() {
    delete _row;
    // Reset at once because the return below can leave the widget without a row, and the deleted
    // one mustn't be taken for a present one.
    _row = nullptr;
    if (!_s.wallet)
        return;
    const auto [line, word] = texts(*_s.wallet);
    QPointer<WalletSettingsRow> self(this);
    // The services are copied into the page on each press, so this row keeps its own and can open
    // the page again.
    auto *row = screenRow(lucide::wallet, t("Your wallet"), QStringLiteral("wallet-row"),
                          [self] {
                              if (self)
                                  kit::common::push(self, walletScreenPage(self->_s));
                          },
                          line, word);
    _row = row;
    layout()->addWidget(row);
}

} // namespace quorvel::wallet_screens
