/*
 * Lets the user pick a coin, type an amount and an optional note, and send the friend a payment
 * request as chat text through a supplied callback. The choice, the typed text, the sending flag
 * and the last error live in the screen. The page is drawn from them: rebuild() replaces the whole
 * body, while parts() replaces just the closing ask section. Typing goes through parts(); choosing
 * a coin, a wallet change, new tokens and the stages of sending go through rebuild(). The two
 * input fields are made once, before the first rebuild(), and move from one body to the next.
 * ask() checks everything again before it sends, then waits for the callback and either closes the
 * page or shows an error.
 */
#include "quorvel_screens/wallet/wallet_request.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::wallet_request {

using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

// Returns the first reason the request can't be sent yet, or nothing when it can. The order
// matters: the asset must be known before the amount is parsed, because parsing needs its
// decimals.
std::optional<QString> requestWhy(const std::optional<WalletAsset> &asset, const QString &amount) {
    if (!asset)
        return t("Choose what to ask for.");
    // Blank text is caught before parsing, so an untouched field is told to say how much and not
    // that its content is no amount.
    if (amount.trimmed().isEmpty())
        return t("Say how much to ask for.");
    const std::optional<BigInt> v = wallet::chains::parseCoins(amount, asset->decimals);
    if (!v)
        return t("That isn't an amount.");
    // An amount that parses to zero gets the same words as an empty field.
    if (*v == 0)
        return t("Say how much to ask for.");
    return std::nullopt;
}

namespace {

kit::ThemeText *askLine(const QString &text, const QString &key = {}) {
    auto *l = new kit::ThemeText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QWidget *askFieldBox(QWidget *field, QWidget *under = nullptr) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    col->addWidget(field);
    if (under)
        col->addWidget(under);
    return box;
}

QWidget *askGap(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

} // namespace

// The WalletAttending base takes the wallet pointer from services before the member initialiser
// moves services away; bases are initialised before members, so this order holds. The fields must
// exist before the first rebuild(), since form() uses them without a check.
RequestCoinsScreen::RequestCoinsScreen(wallet_send::CoinsServices services, QString name,
                                       std::function<QCoro::Task<bool>(QString)> send, QWidget *parent)
    : kit::Restyled<QWidget>(parent), wallet::WalletAttending(services.wallet.data()), _s(std::move(services)),
      _name(std::move(name)), _send(std::move(send)) {
    setObjectName(QStringLiteral("request-coins"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    makeFields();
    if (_s.book && _s.store)
        _s.book->attach(_s.store);
    // The page attends the wallet before it starts the load, so it is already listening while
    // load() runs. Until the wallet reports itself loaded, rebuild() leaves the body empty.
    if (_s.wallet) {
        attendWallet();
        if (!_s.wallet->loaded()) {
            auto loading = _s.wallet->load();
            Q_UNUSED(loading);
        }
    }
    rebuild();
}

RequestCoinsScreen::~RequestCoinsScreen() {
    if (_s.wallet)
        leaveWallet();
    // A field that stands in the body has a parent and is deleted with it. While the page shows no
    // form, the fields are held without a parent, so nothing else would free them.
    for (QWidget *f : {static_cast<QWidget *>(_amountField.data()), static_cast<QWidget *>(_noteField.data())})
        if (f && !f->parent())
            delete f;
}

std::vector<WalletAsset> RequestCoinsScreen::assets() const {
    std::vector<WalletAsset> out;
    if (!_s.wallet)
        return out;
    for (const WalletChain &c : _s.wallet->chains())
        for (const WalletAsset &a : _s.wallet->assetsOn(c))
            out.push_back(a);
    return out;
}

// Looks the choice up in the wallet's present list every time. If the chosen asset is no longer
// offered, the first one stands in, but _chosen is kept and counts again once the asset returns.
// Empty when there is no wallet or it offers no assets.
std::optional<WalletAsset> RequestCoinsScreen::asset() const {
    const std::vector<WalletAsset> all = assets();
    if (_chosen && std::find(all.begin(), all.end(), *_chosen) != all.end())
        return _chosen;
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// Parsed afresh from the text on each call, with the current asset's decimals, so changing the
// coin rereads the same typed amount in the new coin's units.
std::optional<BigInt> RequestCoinsScreen::value() const {
    const std::optional<WalletAsset> a = asset();
    if (!a)
        return std::nullopt;
    return wallet::chains::parseCoins(_amount, a->decimals);
}

std::optional<QString> RequestCoinsScreen::why() const { return requestWhy(asset(), _amount); }

// Refused while a request is on its way, so the page keeps showing the coin that was asked for.
void RequestCoinsScreen::choose(const WalletAsset &a) {
    if (_sending)
        return;
    _chosen = a;
    rebuild();
}

// Passes the text through the same amountChars filter as typing does, and writes to the field only
// when its text differs.
void RequestCoinsScreen::setAmount(const QString &text) {
    const QString kept = wallet_send::amountChars(text);
    if (_amountField && _amountField->text() != kept)
        _amountField->setValue(kept);
    _amount = kept;
    parts();
}

void RequestCoinsScreen::setNote(const QString &text) {
    // The same limit of 80 as the field's own maximum length. The ask section doesn't depend on
    // the note, so parts() isn't called here.
    const QString kept = text.left(80);
    if (_noteField && _noteField->text() != kept)
        _noteField->setValue(kept);
    _note = kept;
}

void RequestCoinsScreen::walletChanged() { soon(); }

// Gathers several changes into one rebuild on the next turn of the event loop: three calls in a
// row set one timer, and the second and third return at once.
void RequestCoinsScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<RequestCoinsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so a change that arrives during it can schedule another.
        self->_scheduled = false;
        self->rebuild();
    });
}

// Tokens that arrive before the first body exists, or while one is being built, need no further
// rebuild.
void RequestCoinsScreen::applyTokens(const brisomar::Tokens &) {
    if (_building || !_body)
        return;
    soon();
}

bool RequestCoinsScreen::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The amount takes the focus when the page opens.
    if (e->type() == QEvent::Show && !_focused) {
        // Set at the first show, so showing the page again later doesn't pull the focus back to
        // the amount.
        _focused = true;
        QPointer<RequestCoinsScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            // Without a form the amount field stands outside the page and isn't visible, so it is
            // left alone.
            if (self && self->_amountField && self->_amountField->isVisible())
                if (QWidget *edit = self->_amountField->lineEdit())
                    edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return handled;
}

void RequestCoinsScreen::makeFields() {
    QPointer<RequestCoinsScreen> self(this);
    _amountField = new brisomar::BrisomarInput;
    _amountField->setObjectName(QStringLiteral("request-coins-amount"));
    _amountField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _amountField->setMaxLength(40);
    _amountField->setInputHints(Qt::ImhFormattedNumbersOnly);
    _amountField->setFilters({[](const QString &, const QString &now) -> std::optional<QString> {
        return wallet_send::amountChars(now);
    }});
    _amountField->setOnChanged([self](const QString &text) {
        if (self) {
            self->_amount = wallet_send::amountChars(text);
            // Only the ask section is replaced here. A full rebuild would take the field out of
            // its parent on every keystroke, while the user is typing in it.
            self->parts();
        }
    });
    _noteField = new brisomar::BrisomarInput;
    _noteField->setObjectName(QStringLiteral("request-coins-note"));
    _noteField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _noteField->setMaxLength(80);
    _noteField->setPlaceholder(t("Concert tickets"));
    _noteField->setSemanticLabel(t("What it's for"));
    _noteField->setOnChanged([self](const QString &text) {
        if (self)
            self->_note = text;
    });
}

// Builds the body for the wallet's state: empty until loaded, the form when it is ready, otherwise
// the row that leads to the wallet settings. The _building flag stops a nested call from deleting
// the body halfway through.
void RequestCoinsScreen::rebuild() {
    if (_building)
        return;
    _building = true;
    // Both fields are taken out of the old body first; deleting it would otherwise delete them
    // too, along with the typed text.
    if (_amountField)
        _amountField->setParent(nullptr);
    if (_noteField)
        _noteField->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("request-coins-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QWidget *> parts;
    wallet::Wallet *w = _s.wallet;
    if (w && w->loaded())
        parts = w->ready() ? form() : noWallet();
    for (QWidget *p : parts)
        col->addWidget(p);
    _column->addWidget(_body);
    _building = false;
    // Fills the slot that form() left empty. The explicit this is needed because the local list of
    // the same name hides the method.
    this->parts();
    _body->show();
}

QList<QWidget *> RequestCoinsScreen::noWallet() {
    QPointer<RequestCoinsScreen> self(this);
    kit::SettingRowFields f;
    f.icon = lucide::wallet;
    f.title = t("Connect a wallet");
    f.onPress = [self] {
        if (!self || !self->_s.settingsPage)
            return;
        if (QWidget *page = self->_s.settingsPage())
            kit::common::push(self, page);
    };
    auto *row = new kit::SettingRow(f);
    row->setObjectName(QStringLiteral("request-coins-connect"));
    return {new kit::PaneSection(t("First, a wallet"), {row},
                                 QStringLiteral("A request names your address, from your own wallet, for ") + _name +
                                     QStringLiteral(" to send to."))};
}

// Makes one section per chain with a row per asset, then the amount, the note and an empty slot
// for the ask section. It gives both fields new parents, so rebuild() must have freed them from
// the old body first.
QList<QWidget *> RequestCoinsScreen::form() {
    QPointer<RequestCoinsScreen> self(this);
    QList<QWidget *> out;
    const std::optional<WalletAsset> chosen = asset();
    for (const WalletChain &chain : _s.wallet->chains()) {
        QList<QWidget *> rows;
        for (const WalletAsset &a : _s.wallet->assetsOn(chain)) {
            // An asset with a contract names its chain and says that the friend sends it there,
            // since the coin's name alone doesn't tell which chain to use. A chain's own coin
            // needs just the short line.
            const QString line =
                a.contract ? a.name + QStringLiteral(" on ") + a.chain.name + QStringLiteral(". ") + _name +
                                 QStringLiteral(" sends it on ") + a.chain.name + QStringLiteral(", to your address there.")
                           : tf("{network}'s own coin", {{"network", a.chain.name}});
            auto *pick = new kit::Pick(chosen && *chosen == a, QStringLiteral("Ask for ") + a.label(), [self, a] {
                if (self)
                    self->choose(a);
            }, _sending);
            pick->setObjectName(QStringLiteral("request-coins-pick-") + a.id());
            kit::SettingRowFields f;
            f.title = a.contract ? a.label() : a.symbol;
            f.below = askLine(line);
            f.extra = pick;
            auto *row = new kit::SettingRow(f);
            row->setObjectName(QStringLiteral("request-coins-asset-") + a.id());
            if (auto *lay = row->findChild<QHBoxLayout *>())
                lay->insertWidget(0, new wallet_screens::CoinIcon(a, 22, true), 0, Qt::AlignVCenter);
            rows << row;
        }
        out << new kit::PaneSection(QStringLiteral("On ") + chain.name, rows) << askGap(20);
    }
    const QString how = QStringLiteral("How much ") + (chosen ? chosen->label() : QString());
    // The example amount follows the kind of asset: 25 for one with a contract, 0.05 for a chain's
    // own coin.
    _amountField->setPlaceholder(chosen && chosen->contract ? QStringLiteral("25") : QStringLiteral("0.05"));
    _amountField->setSemanticLabel(how);
    _amountField->setDisabled(_sending);
    _noteField->setDisabled(_sending);
    QString paidTo;
    // The line stays empty and hidden when the wallet has no address on the chosen chain; ask()
    // then sends nothing either.
    if (chosen)
        if (const std::optional<QString> mine = _s.wallet->addressOn(chosen->chain))
            paidTo = QStringLiteral("Paid to your address on ") + chosen->chain.name + QStringLiteral(": ") +
                     wallet_screens::shownAddress(*mine);
    auto *to = new kit::ThemeText(paidTo, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    to->setObjectName(QStringLiteral("request-coins-to"));
    to->setVisible(!paidTo.isEmpty());
    out << new kit::PaneSection(how, {askFieldBox(_amountField, to)}) << askGap(20);
    out << new kit::PaneSection(t("What it's for, if you like"), {askFieldBox(_noteField)}) << askGap(20);
    _askSlot = new QWidget;
    auto *sl = new QVBoxLayout(_askSlot);
    sl->setContentsMargins(0, 0, 0, 0);
    out << _askSlot;
    return out;
}

void RequestCoinsScreen::parts() {
    if (!_askSlot)
        return;
    // Taking an item out of a layout doesn't delete its widget, so the widget and the item are
    // each deleted here.
    while (QLayoutItem *item = _askSlot->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _askSlot->layout()->addWidget(askSection());
}

QWidget *RequestCoinsScreen::askSection() {
    QPointer<RequestCoinsScreen> self(this);
    const std::optional<QString> notYet = why();
    const std::optional<WalletAsset> a = asset();
    const std::optional<BigInt> v = value();
    QString title;
    if (_sending)
        title = t("Sending…");
    else if (!notYet && a && v)
        title = QStringLiteral("Ask ") + _name + QStringLiteral(" for ") + a->amount(*v);
    else
        title = t("Ask");
    // An error from the last try comes before any other hint and stays until ask() clears it.
    const QString hint = _error    ? *_error
                         : notYet ? *notYet
                                  : QStringLiteral("A card in the chat. ") + _name +
                                        QStringLiteral(" pays it with a press, and their wallet asks them first.");
    kit::SettingRowFields f;
    f.icon = lucide::send;
    f.title = title;
    f.below = askLine(hint, QStringLiteral("request-coins-hint"));
    f.onPress = [self] {
        if (!self)
            return;
        auto asking = self->ask();
        // The task object is dropped here; a QCoro coroutine runs on without it.
        Q_UNUSED(asking);
    };
    f.disabled = notYet.has_value() || _sending;
    auto *row = new kit::SettingRow(f);
    row->setObjectName(QStringLiteral("request-coins-send"));
    return new kit::PaneSection({}, {row});
}

// Takes the asset, value and address into locals before the first wait, so the request stays the
// same whatever happens to the page meanwhile. It gives up quietly if anything is missing or
// another send is running, which also stops a second press.
QCoro::Task<void> RequestCoinsScreen::ask() {
    const std::optional<WalletAsset> a = asset();
    const std::optional<BigInt> v = value();
    const std::optional<QString> to = a && _s.wallet ? _s.wallet->addressOn(a->chain) : std::nullopt;
    if (why() || !a || !v || !to || _sending)
        co_return;
    QPointer<RequestCoinsScreen> self(this);
    _sending = true;
    _error.reset();
    // Redraws with _sending set, which disables the picks, both fields and the ask row before the
    // wait begins.
    rebuild();
    // Each try gets a new id, also when the user asks again after a failure.
    const wallet::WalletRequest request{*a, *v, *to, wallet::WalletRequest::newId(), wallet::pay_card::tidyNote(_note)};
    // Stays false when there is no callback or when it throws a standard exception, so both end in
    // the same error message as a refused send.
    bool sent = false;
    try {
        const QString text = request.words();
        if (_send) {
            auto sending = _send(text);
            sent = co_await std::move(sending);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("putting a request in the chat: ") + stelvane::errorText(e));
    }
    // The page may have been destroyed or popped during the wait, so no member may be touched
    // before this check.
    if (!self || !self->stillShown())
        co_return;
    if (sent) {
        // The address is noted in the book only after the send succeeded, since only then has the
        // friend been given it.
        if (_s.book)
            _s.book->shared(*to);
        kit::common::toast(this, QStringLiteral("Asked ") + _name + QStringLiteral(" for ") + request.label());
        close();
        co_return;
    }
    // Cleared before the rebuild, so the fields and the ask row come back enabled with the amount
    // and note still in them for another try.
    _sending = false;
    _error = t("Couldn't send the request. Check your connection and try again.");
    rebuild();
}

bool RequestCoinsScreen::stillShown() const {
    // A popped page may live on through its exit; it is no longer shown.
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(this);
    // A page that stands on no route counts as shown.
    return !route || !route->isPopped();
}

void RequestCoinsScreen::close() {
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *mine = stelvane::view::Navigator::routeOf(this);
    // Pops only when this page is on top; otherwise the pop would take away whatever page lies
    // over it.
    if (nav && mine && nav->current() == mine)
        nav->pop();
}

QWidget *requestCoinsPage(wallet_send::CoinsServices services, wallet_cards::WalletFriend buddy) {
    // Only the friend's name and send callback are handed on; the screen keeps nothing else of the
    // friend.
    auto *screen = new RequestCoinsScreen(std::move(services), buddy.name, buddy.send);
    return wallet_send::coinsPage(t("Request coins"), screen);
}

void openRequestCoins(QWidget *context, wallet_send::CoinsServices services, wallet_cards::WalletFriend buddy) {
    kit::common::push(context, requestCoinsPage(std::move(services), std::move(buddy)));
}

} // namespace quorvel::wallet_request
