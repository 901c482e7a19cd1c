/*
 * Builds the page that sends coins to a friend, with the coin and amount picked freely or fixed by
 * a payment request, and runs the send itself. SendCoinsScreen::rebuild picks a body from the
 * state of the wallet and the address book, and parts() then refills just the slots that follow
 * what is typed or read. A press on the send row goes through ask() to send(), which waits for the
 * wallet's hash, puts a payment card in the chat and closes the page. Wallet, address book and
 * theme changes arrive through soon(), which gathers them into one rebuild. send() and
 * askForAddress() hold the screen by QPointer, as it can be deleted while they wait.
 */
#include "quorvel_screens/wallet/wallet_send.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::wallet_send {

using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

// Compares the symbol with the coins on Monad alone, so the warning is added for a token elsewhere
// that shares a symbol with one there. A coin that is itself on Monad matches its own chain, is
// skipped, and gets the plain "name on chain." line.
QString tokenHint(const WalletAsset &asset) {
    QString out = asset.name + QStringLiteral(" on ") + asset.chain.name + QLatin1Char('.');
    QStringList others;
    for (const WalletAsset &a : WalletAsset::on(WalletChain::monad()))
        if (a.symbol == asset.symbol && !(a.chain == asset.chain))
            others << a.symbol + QStringLiteral(" on ") + a.chain.name;
    if (!others.isEmpty())
        out += QStringLiteral(" Not the same as ") + others.join(QStringLiteral(", ")) + QLatin1Char('.');
    return out;
}

// Gives the first reason the send can't go ahead, in the order a person fills the form in, or
// nullopt when it can. The send row uses the result both as its hint and to turn itself off, and
// ask() checks it again.
std::optional<QString> sendWhy(const std::optional<WalletAsset> &asset, const QString &amount,
                               const std::optional<BigInt> &held) {
    if (!asset)
        return t("Choose what to send.");
    if (amount.trimmed().isEmpty())
        return t("Say how much to send.");
    const std::optional<BigInt> v = wallet::chains::parseCoins(amount, asset->decimals);
    if (!v) {
        // With 18 or more decimals the limit is not worth telling. A token with 6 decimals gets
        // the other sentence, "with at most 6 decimals", since a seventh digit may be what was
        // wrong.
        if (asset->decimals >= 18)
            return t("That isn't an amount. Write it like 0.05.");
        return tf("That isn't an amount. Write it like 25 or 2.50, with at most {d} decimals.",
                  {{"d", QString::number(asset->decimals)}});
    }
    // Catches an amount such as "0.00", which is not empty and parses, but sends nothing.
    if (*v == 0)
        return t("Say how much to send.");
    // An unknown balance (nullopt) doesn't hold the send back, so a slow or failed read leaves the
    // form usable. Sending exactly what is held passes too; the network's fee is not counted here.
    if (held && *v > *held)
        return tf("Your wallet holds about {about} {label}.",
                  {{"about", wallet::chains::coinsAbout(*held, std::min(asset->decimals, 4), asset->decimals)},
                   {"label", asset->label()}});
    return std::nullopt;
}

// Drops every character but the ASCII digits, the dot and the comma, then cuts to 40, the field's
// own maximum length. "1 250,5 MON" becomes "1250,5". Whether the rest is an amount is left to
// parseCoins, so "1..2" passes here.
QString amountChars(const QString &typed) {
    QString kept;
    for (QChar ch : typed)
        if ((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u',')
            kept += ch;
    return kept.left(40);
}

namespace {

// Keeps the list's column at most 640 wide and centred: the sides are the
// larger of spacing step 4 and half of what is left over.
class CoinsColumn : public QObject {
public:
    // Parented to the scroll area, so it is deleted with it and coinsPage needn't keep a pointer.
    CoinsColumn(QScrollArea *scroll, QVBoxLayout *column, int topStep)
        : QObject(scroll), _scroll(scroll), _column(column), _topStep(topStep) {
        scroll->installEventFilter(this);
        // The viewport narrows and widens without the area as its bar
        // comes and goes.
        scroll->viewport()->installEventFilter(this);
    }
    // Only watches: returning false lets each event go on to the widget. Style events count from
    // the scroll area alone, so one change of theme doesn't place the column twice.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Resize || (watched == _scroll && kit::isStyleEvent(e)))
            place();
        return false;
    }

private:
    // Reads the tokens afresh each time, so a new theme's spacing is picked up. With no theme
    // around the area, a step counts as 4 pixels: 16 at the sides and 32 at the bottom.
    void place() {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(_scroll);
        const double step4 = tk ? tk->space(4) : 16;
        const double step8 = tk ? tk->space(8) : 32;
        const double top = tk ? tk->space(_topStep) : 4.0 * _topStep;
        const int w = _scroll->viewport()->width();
        // With a step of 16, a viewport 1000 wide gives (1000 - 640) / 2 = 180 on each side. At
        // 600 the half is -20, so the 16 wins and the column narrows instead; the two meet at 672.
        const int side = int(std::max(step4, (w - 640) / 2.0));
        _column->setContentsMargins(side, int(top), side, int(step8));
    }
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    int _topStep;
};

// The key becomes the object name. The widget in below stands under the title, and off disables
// the row, as while a send or a question to the friend is under way.
kit::SettingRow *coinsRow(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &key,
                          std::function<void()> press = {}, QWidget *below = nullptr, bool off = false,
                          QWidget *extra = nullptr) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.below = below;
    f.onPress = std::move(press);
    f.disabled = off;
    f.extra = extra;
    auto *r = new kit::SettingRow(f);
    r->setObjectName(key);
    return r;
}

kit::ThemeText *quietLine(const QString &text, const QString &key = {}) {
    auto *l = new kit::ThemeText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

// An address reads left to right, but stands at the start of the line.
class AddressLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // AlignAbsolute keeps Qt from mirroring the flag: without it, AlignRight in a right-to-left
    // layout would be drawn at the left. Setting it on the change of direction covers a label that
    // gets its direction from the parent it is put in later.
    void changeEvent(QEvent *e) override {
        if (e->type() == QEvent::LayoutDirectionChange)
            setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                                              : Qt::AlignLeft | Qt::AlignAbsolute);
        QLabel::changeEvent(e);
    }
};

// An address in extra-small monospace, breakable every few characters.
QLabel *addressLine(const QString &address, QWidget *at) {
    auto *l = new AddressLabel(wallet_screens::shownAddress(address));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // Lets a press on the address fall through to the row it stands in.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The theme is looked up from the widget passed in, as the new label has no parent yet. Font
    // and colour are set once, here; a change of theme reaches the address because applyTokens
    // schedules a rebuild, which makes a new label.
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(at)) {
        QFont f = l->font();
        const QStringList families = tk->families(QStringLiteral("brisomar-font-mono"));
        f.setFamilies(families.isEmpty() ? QStringList{QStringLiteral("monospace")} : families);
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(int(std::lround(tk->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(at))));
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, tk->color(QStringLiteral("app-ink-3")));
        l->setPalette(pal);
    }
    return l;
}

// A field and the words under it, inside a section's card.
QWidget *fieldBox(QWidget *field, QWidget *under = nullptr) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    col->addWidget(field);
    if (under)
        col->addWidget(under);
    return box;
}

QWidget *gap(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

// Answers false for a missing sender, an empty text, a refused message or an exception, so callers
// have one failure to handle and no throw from the sender's ordinary errors. The arguments are
// taken by value, which keeps them in the coroutine's frame even when the screen that called is
// gone. The last one only starts the log line.
QCoro::Task<bool> putInChat(std::function<QCoro::Task<bool>(QString)> send, QString text, QString what) {
    if (!send || text.isEmpty())
        co_return false;
    try {
        auto sending = send(text);
        const bool sent = co_await std::move(sending);
        co_return sent;
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", what + stelvane::errorText(e));
    }
    co_return false;
}

} // namespace

QWidget *coinsPage(const QString &title, QWidget *content, int topStep) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("coins-page-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inside = new QWidget;
    inside->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(inside);
    // Stands until the first resize or style event, when CoinsColumn puts in margins that follow
    // the width and the theme.
    col->setContentsMargins(16, 16, 16, 32);
    col->addWidget(content);
    // Takes up the spare height, so short content stays at the top instead of being spread over
    // the page.
    col->addStretch(1);
    scroll->setWidget(inside);
    new CoinsColumn(scroll, col, topStep);
    // A settings pane of its own, over an empty finder: its rows and
    // sections draw as the settings' do.
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>()));
    pane->setObjectName(QStringLiteral("coins-page-pane"));
    pane->setContent(scroll);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = pane;
    return new brisomar::QuorvelPage(std::move(o));
}

// ---- the screen

SendCoinsScreen::SendCoinsScreen(CoinsServices services, QString friendId, QString name, QString chat,
                                 std::function<QCoro::Task<bool>(QString)> send,
                                 std::optional<wallet::WalletRequest> request, QWidget *parent)
    : kit::Restyled<QWidget>(parent), wallet::WalletAttending(services.wallet.data()), _s(std::move(services)),
      _friendId(std::move(friendId)), _name(std::move(name)), _chat(std::move(chat)), _send(std::move(send)),
      _request(std::move(request)) {
    setObjectName(QStringLiteral("send-coins"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Must come before makeFields, which puts _amount into the field as its first text. From here
    // on the amount is the request's: both setAmount and the field's own callback leave it alone.
    if (_request) {
        _chosen = _request->asset;
        _amount = wallet::chains::coinsWords(_request->value, _request->asset.decimals);
    }
    makeFields();
    // A changed entry in the book is handled like a changed wallet, so an address that arrives
    // while the page is open turns the "ask" body into the form.
    if (_s.book) {
        if (_s.store)
            _s.book->attach(_s.store);
        _bookChanges = connect(_s.book, &wallet::WalletBook::changed, this, [this] { walletChanged(); });
    }
    if (_s.wallet) {
        attendWallet();
        // Dropping the QCoro task doesn't stop it: the load runs on by itself. Until loaded() is
        // true, rebuild leaves the body empty.
        if (!_s.wallet->loaded()) {
            auto loading = _s.wallet->load();
            Q_UNUSED(loading);
        }
    }
    rebuild();
}

SendCoinsScreen::~SendCoinsScreen() {
    disconnect(_bookChanges);
    if (_s.wallet)
        leaveWallet();
    // The fields have a parent only while the form shows them. In the other bodies they are
    // parentless and Qt would not delete them, so that is done here; a field with a parent goes
    // with it.
    for (QWidget *f : {static_cast<QWidget *>(_amountField.data()), static_cast<QWidget *>(_noteField.data())})
        if (f && !f->parent())
            delete f;
}

QString SendCoinsScreen::title() const { return _request ? tf("Pay {name}", {{"name", _name}}) : t("Send coins"); }

// A request brings its own address and chain, and the book is not asked. Otherwise the address is
// the one the book keeps for this friend, and nullopt sends rebuild to noAddress.
std::optional<wallet::WalletAddress> SendCoinsScreen::theirs() const {
    if (_request)
        return wallet::WalletAddress::on(_request->asset.chain, _request->to);
    if (!_s.book)
        return std::nullopt;
    const std::optional<wallet::WalletBook::Entry> entry = _s.book->of(_friendId);
    if (!entry)
        return std::nullopt;
    return entry->card;
}

// The chains both sides have, in the wallet's order: a wallet on A, B and C and a card for C and A
// give A, C. Empty when there is no address or no wallet.
std::vector<WalletChain> SendCoinsScreen::chains() const {
    std::vector<WalletChain> out;
    const std::optional<wallet::WalletAddress> card = theirs();
    if (!card || !_s.wallet)
        return out;
    for (const WalletChain &c : _s.wallet->chains())
        if (std::find(card->chains.begin(), card->chains.end(), c.id) != card->chains.end())
            out.push_back(c);
    return out;
}

// What can be picked now. For a request that is at most one coin, the requested one, and nothing
// if its chain isn't shared or the wallet doesn't offer it, so a request can't be paid in another
// coin.
std::vector<WalletAsset> SendCoinsScreen::assets() const {
    std::vector<WalletAsset> out;
    if (!_s.wallet)
        return out;
    const std::vector<WalletChain> common = chains();
    if (_request) {
        const WalletChain &on = _request->asset.chain;
        if (std::find(common.begin(), common.end(), on) == common.end())
            return out;
        for (const WalletAsset &a : _s.wallet->assetsOn(on))
            if (a == _request->asset)
                out.push_back(a);
        return out;
    }
    for (const WalletChain &c : common)
        for (const WalletAsset &a : _s.wallet->assetsOn(c))
            out.push_back(a);
    return out;
}

// The coin in effect, worked out on each call because the wallet's offer can change under the
// page. A choice no longer offered gives way to the first coin in the list, but _chosen is kept
// and counts again if that coin returns.
std::optional<WalletAsset> SendCoinsScreen::asset() const {
    const std::vector<WalletAsset> all = assets();
    if (_chosen && std::find(all.begin(), all.end(), *_chosen) != all.end())
        return _chosen;
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// The typed text read in the smallest units of the coin in effect, so it changes with the coin:
// "2.5" is 2500000 with 6 decimals and 25 followed by 17 zeros with 18. Nullopt when there is no
// coin or the text doesn't parse.
std::optional<BigInt> SendCoinsScreen::value() const {
    const std::optional<WalletAsset> a = asset();
    if (!a)
        return std::nullopt;
    return wallet::chains::parseCoins(_amount, a->decimals);
}

// A balance not asked for and one still being read, or whose read failed, both come back as
// nullopt, meaning unknown rather than zero.
std::optional<BigInt> SendCoinsScreen::held(const WalletAsset &a) const {
    const auto it = _balances.find(a.id());
    return it == _balances.end() ? std::nullopt : it->second;
}

std::optional<QString> SendCoinsScreen::why() const {
    const std::optional<WalletAsset> a = asset();
    return sendWhy(a, _amount, a ? held(*a) : std::nullopt);
}

// Refused while sending, so the page keeps showing the coin that is on its way. Otherwise a full
// rebuild is needed, as the picks, the amount's label and placeholder and the balance to read all
// follow the coin.
void SendCoinsScreen::choose(const WalletAsset &a) {
    if (_sending)
        return;
    _chosen = a;
    rebuild();
}

// Sets the amount from code by the same filter as typing, and keeps field and _amount in step. A
// request's amount can't be changed.
void SendCoinsScreen::setAmount(const QString &text) {
    if (_request)
        return;
    const QString kept = amountChars(text);
    if (_amountField && _amountField->text() != kept)
        _amountField->setValue(kept);
    _amount = kept;
    typed();
}

// Cut to 80, the length the note field itself allows.
void SendCoinsScreen::setNote(const QString &text) {
    const QString kept = text.left(80);
    if (_noteField && _noteField->text() != kept)
        _noteField->setValue(kept);
    _note = kept;
    typed();
}

// Editing clears the last failure, as it was about the earlier attempt. During a send the state is
// left as it is, and only the parts are drawn again.
void SendCoinsScreen::typed() {
    if (!_sending) {
        _error.reset();
        _loud = false;
    }
    parts();
}

void SendCoinsScreen::walletChanged() {
    // A connected wallet's request that is new: bring the wallet forward.
    if (_sending && _s.wallet) {
        const std::optional<qint64> waiting = _s.wallet->waiting();
        // The wallet can report many changes during one request. Remembering the request's id
        // opens the wallet app once for each, so somebody who comes back to this page isn't sent
        // away again by the next change.
        if (waiting && waiting != _seenWaiting) {
            _seenWaiting = waiting;
            auto opening = _s.wallet->openWallet();
            Q_UNUSED(opening);
        }
    }
    soon();
}

// Puts the rebuild off to the next turn of the event loop and runs it once: three changes in a row
// cost one rebuild. It also means that the body isn't deleted underneath the code that reported
// the change.
void SendCoinsScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<SendCoinsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_scheduled = false;
        self->rebuild();
    });
}

// Parts such as the address label read the tokens only when made, so new tokens need a new body.
// Before the first body, or in the middle of a rebuild, there is nothing finished to replace.
void SendCoinsScreen::applyTokens(const brisomar::Tokens &) {
    if (_building || !_body)
        return;
    soon();
}

bool SendCoinsScreen::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The amount takes the focus when the page opens, after the navigator
    // gave it to the page, unless it can't be typed in.
    if (e->type() == QEvent::Show && !_focused) {
        // Marked at the first show, whether or not the focus can be given, so coming back to the
        // page later doesn't pull the focus to the amount. If the form isn't up by then, the field
        // isn't visible and is left alone.
        _focused = true;
        QPointer<SendCoinsScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_amountField && self->_amountField->isVisible() && !self->_request && !self->_sending)
                if (QWidget *edit = self->_amountField->lineEdit())
                    edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return handled;
}

// Called once, from the constructor. The fields start without a parent and are handed from body to
// body by rebuild, which is how the text survives when all around it is made anew.
void SendCoinsScreen::makeFields() {
    QPointer<SendCoinsScreen> self(this);
    _amountField = new brisomar::BrisomarInput;
    _amountField->setObjectName(QStringLiteral("send-coins-amount"));
    _amountField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _amountField->setMaxLength(40);
    _amountField->setInputHints(Qt::ImhFormattedNumbersOnly);
    _amountField->setFilters({[](const QString &, const QString &now) -> std::optional<QString> {
        return amountChars(now);
    }});
    _amountField->setInitialText(_amount);
    // Goes through amountChars again, so _amount holds only allowed characters whatever the field
    // reports. For a request the text is ignored and the request's value stands.
    _amountField->setOnChanged([self](const QString &text) {
        if (self && !self->_request) {
            self->_amount = amountChars(text);
            self->typed();
        }
    });
    _noteField = new brisomar::BrisomarInput;
    _noteField->setObjectName(QStringLiteral("send-coins-note"));
    _noteField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _noteField->setMaxLength(80);
    _noteField->setPlaceholder(t("For the pizza"));
    _noteField->setSemanticLabel(t("A note"));
    _noteField->setOnChanged([self](const QString &text) {
        if (self) {
            self->_note = text;
            self->typed();
        }
    });
}

void SendCoinsScreen::rebuild() {
    // Stops a rebuild started from within a rebuild, which would delete the body still being
    // filled.
    if (_building)
        return;
    _building = true;
    // A field kept across the rebuild keeps the focus it had.
    QPointer<QWidget> focused = kit::focusInside(_amountField);
    if (!focused)
        focused = kit::focusInside(_noteField);
    // Both fields must be taken out before the body is deleted, as Qt deletes a widget's children
    // with it and the typed text would be lost.
    if (_amountField)
        _amountField->setParent(nullptr);
    if (_noteField)
        _noteField->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("send-coins-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QWidget *> parts;
    wallet::Wallet *w = _s.wallet;
    if (w && w->loaded()) {
        // The order matters: without a wallet that is ready there is no use in asking for an
        // address, and form() relies on both being there.
        if (!w->ready())
            parts = noWallet();
        else if (!theirs())
            parts = noAddress();
        else
            parts = form();
    }
    for (QWidget *p : parts)
        col->addWidget(p);
    _column->addWidget(_body);
    _building = false;
    // The slots are filled only now that form() has made them. In the other bodies the old slots
    // went with the old body, so parts() finds none and returns. The local list of the same name
    // hides the method, hence this->.
    this->parts();
    // Shown before the focus is given back, since a hidden widget can't take it at once.
    _body->show();
    kit::focusBack(focused);
}

// Uses the wallet without a check: rebuild calls it only when there is one.
QList<QWidget *> SendCoinsScreen::noWallet() {
    QPointer<SendCoinsScreen> self(this);
    const QString line = _s.wallet->setUp()
                             ? t("MetaMask, Phantom, Rainbow, Trust Wallet and others, over WalletConnect.")
                             : t("Not available in this build of Stelvane.");
    auto *row = coinsRow(lucide::circleDollarSign, t("Connect a wallet"), QStringLiteral("send-coins-connect"),
                         [self] {
                             if (!self || !self->_s.settingsPage)
                                 return;
                             if (QWidget *page = self->_s.settingsPage())
                                 kit::common::push(self, page);
                         },
                         quietLine(line));
    return {new kit::PaneSection(t("First, a wallet"), {row},
                                 t("Coins are sent from a wallet of your own. Stelvane holds none."))};
}

// While a question is on its way, _asking turns the row off and changes its title, so a second
// press doesn't send a second message.
QList<QWidget *> SendCoinsScreen::noAddress() {
    QPointer<SendCoinsScreen> self(this);
    const QString about = tf("{name} hasn't shared a wallet address with you here. An address is only ever taken "
                             "from {name}, in this chat, never typed or looked up.",
                             {{"name", _name}});
    auto *row = coinsRow(lucide::messageCircle, _asking ? t("Asking…") : tf("Ask {name} for it", {{"name", _name}}),
                         QStringLiteral("send-coins-ask"),
                         [self] {
                             if (!self)
                                 return;
                             auto asking = self->askForAddress();
                             Q_UNUSED(asking);
                         },
                         quietLine(tf("A message in the chat. {name} answers it with a press, and then you can send.",
                                      {{"name", _name}})),
                         _asking);
    return {new kit::PaneSection(t("Where to send"), {row}, about)};
}

// The own wallet is checked first, as it pays the fee in MON for tokens too. With another wallet,
// a coin without a contract is the chain's own and the fee comes out of the same coin; a token
// needs some of the chain's coin besides.
QString SendCoinsScreen::holdsWords(const WalletAsset &a) const {
    QString out;
    if (const std::optional<BigInt> h = held(a))
        out = tf("Your wallet holds about {about} {label}.",
                 {{"about", wallet::chains::coinsAbout(*h, std::min(a.decimals, 4), a.decimals)}, {"label", a.label()}}) +
              QLatin1Char(' ');
    const bool own = _s.wallet && _s.wallet->usingOwn();
    if (own)
        out += t("The network's fee is paid in MON, and shown before anything is sent.");
    else if (!a.contract)
        out += t("Your wallet adds the network's fee.");
    else
        out += tf("Your wallet pays the network's fee in {coin}, so it needs a little {coin} too.",
                  {{"coin", WalletAsset::nativeOf(a.chain).symbol}});
    return out;
}

// Needs a wallet and an address, which rebuild has checked. It can end early, with no chain in
// common or no coin to pick; the send slot is then not made and nothing can be sent.
QList<QWidget *> SendCoinsScreen::form() {
    QPointer<SendCoinsScreen> self(this);
    const wallet::WalletAddress card = *theirs();
    QList<QWidget *> out;
    QLabel *address = addressLine(card.address, this);
    address->setObjectName(QStringLiteral("send-coins-to-address"));
    auto *to = coinsRow(lucide::circleUser, _name, QStringLiteral("send-coins-to"), {}, address);
    out << new kit::PaneSection(t("To"), {to}) << gap(20);
    const std::vector<WalletChain> common = chains();
    if (common.empty()) {
        QString line;
        if (_s.wallet->usingOwn())
            line = tf("{name}'s address is for {chains}. Your Stelvane wallet is on Monad testnet alone, with MON and "
                      "Quintar: connect another wallet to send there.",
                      {{"name", _name}, {"chains", card.chainWords()}});
        else
            line = tf("{name}'s address is for {chains}, and {wallet} shared no account there. Connect your wallet "
                      "again with that network switched on.",
                      {{"name", _name}, {"chains", card.chainWords()}, {"wallet", _s.wallet->walletName()}});
        out << new kit::PaneSection(t("On"), {coinsRow(lucide::circleAlert, t("No chain in common"),
                                                       QStringLiteral("send-coins-no-chain"), {}, quietLine(line))});
        return out;
    }
    const std::vector<WalletAsset> offered = assets();
    const std::optional<WalletAsset> chosen = asset();
    for (const WalletChain &chain : common) {
        QList<QWidget *> rows;
        for (const WalletAsset &a : _s.wallet->assetsOn(chain)) {
            // For a request, drops all coins but the requested one. Without a request nothing is
            // dropped, since assets() is built from these same lists.
            if (std::find(offered.begin(), offered.end(), a) == offered.end())
                continue;
            const QString label = a.contract ? a.label() : a.symbol;
            const QString line = a.contract ? tokenHint(a)
                                            : tf("{network}'s own coin", {{"network", a.chain.name}});
            auto *pick = new kit::Pick(chosen && *chosen == a, tf("Send {label}", {{"label", a.label()}}), [self, a] {
                if (self)
                    self->choose(a);
            }, _sending);
            pick->setObjectName(QStringLiteral("send-coins-pick-") + a.id());
            kit::SettingRowFields f;
            f.title = label;
            f.below = quietLine(line);
            f.extra = pick;
            auto *row = new kit::SettingRow(f);
            row->setObjectName(QStringLiteral("send-coins-asset-") + a.id());
            // The coin's own mark stands where the row's icon would.
            if (auto *lay = row->findChild<QHBoxLayout *>())
                lay->insertWidget(0, new wallet_screens::CoinIcon(a, 22, true), 0, Qt::AlignVCenter);
            rows << row;
        }
        // A chain with no coin left gets no section, so a request shows just the chain it is to be
        // paid on.
        if (!rows.isEmpty())
            out << new kit::PaneSection(tf("On {network}", {{"network", chain.name}}), rows) << gap(20);
    }
    if (!chosen)
        return out;
    const QString how = tf("How much {label}", {{"label", chosen->label()}});
    _amountField->setPlaceholder(chosen->contract ? QStringLiteral("25") : QStringLiteral("0.05"));
    _amountField->setSemanticLabel(how);
    _amountField->setDisabled(_sending || _request.has_value());
    _noteField->setDisabled(_sending);
    // Made empty here and filled by parts(), which can then follow each keystroke without touching
    // the fields between them.
    _holdsSlot = new QWidget;
    _holdsSlot->setObjectName(QStringLiteral("send-coins-holds-slot"));
    auto *hl = new QVBoxLayout(_holdsSlot);
    hl->setContentsMargins(0, 0, 0, 0);
    out << new kit::PaneSection(how, {fieldBox(_amountField, _holdsSlot)}) << gap(20);
    out << new kit::PaneSection(t("A note, if you like"), {fieldBox(_noteField)}) << gap(20);
    _sendSlot = new QWidget;
    _sendSlot->setObjectName(QStringLiteral("send-coins-send-slot"));
    auto *sl = new QVBoxLayout(_sendSlot);
    sl->setContentsMargins(0, 0, 0, 0);
    out << _sendSlot;
    // Reads the chosen coin only; another is read when it is picked. It comes after both slots are
    // made, because the answer is shown through parts().
    readBalance(*chosen);
    return out;
}

// The parts that follow what is typed and read: the holdings note and the
// send section. The fields stay, so typing keeps its focus.
void SendCoinsScreen::parts() {
    const std::optional<WalletAsset> a = asset();
    if (!a || !_holdsSlot || !_sendSlot)
        return;
    // A layout doesn't own its widgets: deleting the item alone would leave the old line standing
    // in the slot, so the widget is deleted as well.
    for (QWidget *slot : {_holdsSlot.data(), _sendSlot.data()})
        while (QLayoutItem *item = slot->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    _holdsSlot->layout()->addWidget(
        new kit::ThemeText(holdsWords(*a), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    _holdsSlot->layout()->itemAt(0)->widget()->setObjectName(QStringLiteral("send-coins-holds"));
    _sendSlot->layout()->addWidget(sendSection());
}

// Made anew by parts() from the present state, so title, hint and whether the row can be pressed
// agree with each other. In a send, the words depend on who approves it: this page for the own
// wallet, the phone for a connected one.
QWidget *SendCoinsScreen::sendSection() {
    QPointer<SendCoinsScreen> self(this);
    const bool own = _s.wallet && _s.wallet->usingOwn();
    const QString walletName = _s.wallet ? _s.wallet->walletName() : QString();
    const std::optional<QString> notYet = why();
    const std::optional<BigInt> v = value();
    const std::optional<WalletAsset> a = asset();
    QString title;
    if (_sending)
        title = own ? t("Sending…") : tf("Waiting for {wallet}…", {{"wallet", walletName}});
    else if (notYet || !v || !a)
        title = t("Send");
    else
        title = tf("Send {amount} to {name}", {{"amount", a->amount(*v)}, {"name", _name}});
    QString hint;
    if (_sending)
        hint = own ? t("Working out the fee, then asking you to approve it.")
                   : tf("Approve it in {wallet} on your phone.", {{"wallet", walletName}});
    else if (_error)
        hint = *_error;
    else if (notYet)
        hint = *notYet;
    else if (own)
        hint = tf("You see whom it goes to, how much and the fee, and approve it here. A card in the chat tells {name}.",
                  {{"name", _name}});
    else
        hint = tf("Your wallet shows the transfer and asks you to approve it. A card in the chat tells {name}.",
                  {{"name", _name}});
    const bool emphasised = _loud && !_sending;
    auto *hintLine = emphasised ? new kit::ThemeText(hint, QStringLiteral("sm"), QStringLiteral("app-ink"), 600, 1.4)
                                : quietLine(hint);
    hintLine->setObjectName(QStringLiteral("send-coins-hint"));
    // A failure alone doesn't turn the row off, so the same amount can be tried again.
    const bool off = notYet.has_value() || _sending;
    QList<QWidget *> rows;
    rows << coinsRow(lucide::send, title, QStringLiteral("send-coins-send"),
                     [self] {
                         if (self)
                             self->ask();
                     },
                     hintLine, off);
    // Only a connected wallet can leave the page waiting for an answer given elsewhere. The press
    // holds the wallet, not the screen, as stopping is the wallet's affair.
    if (_sending && !own) {
        QPointer<wallet::Wallet> w = _s.wallet;
        rows << coinsRow(lucide::x, t("Stop waiting"), QStringLiteral("send-coins-stop"),
                         [w] {
                             if (w)
                                 w->stopWaiting();
                         },
                         quietLine(t("The request stays in your wallet for five minutes. Approved there, it still "
                                     "sends, and its card is still put in the chat.")));
    }
    return new kit::PaneSection({}, rows);
}

void SendCoinsScreen::readBalance(const WalletAsset &a) {
    // An entry, even an empty one, means the balance was asked for. It is put in before the read
    // starts, so the many rebuilds during a send don't start more reads. A read that brings
    // nothing leaves the balance unknown for the life of this screen.
    if (_balances.count(a.id()))
        return;
    _balances[a.id()] = std::nullopt;
    QPointer<SendCoinsScreen> self(this);
    // Captures nothing on purpose: the lambda object is gone when this method returns, and its
    // captures with it, while the coroutine runs on. Parameters are copied into the coroutine's
    // own frame.
    auto body = [](QPointer<SendCoinsScreen> self, wallet_screens::BalanceRead read, QPointer<wallet::Wallet> w,
                   WalletAsset asset) -> QCoro::Task<void> {
        auto reading = wallet_screens::readBalance(read, w, asset, QStringLiteral("a balance for a send: "));
        const std::optional<BigInt> got = co_await std::move(reading);
        if (!self || !got)
            co_return;
        self->_balances[asset.id()] = got;
        self->parts();
    };
    auto reading = body(self, _s.balance, _s.wallet, a);
    Q_UNUSED(reading);
}

void SendCoinsScreen::ask() {
    const std::optional<WalletAsset> a = asset();
    const std::optional<BigInt> v = value();
    const std::optional<wallet::WalletAddress> card = theirs();
    // The row is off in these cases, but the wallet or the address may have changed since it was
    // drawn, so all is checked again at the press.
    if (why() || !a || !v || !card || _sending || !_s.wallet)
        return;
    const std::optional<QString> receiver = card->addressOn(a->chain);
    if (!receiver)
        return;
    // The own wallet goes straight to send(), which shows the fee and asks for approval there. A
    // connected wallet gets a question first, since approving happens in another app.
    if (_s.wallet->usingOwn()) {
        auto sending = send(*a, *v, *receiver);
        Q_UNUSED(sending);
        return;
    }
    // A token that shares its symbol with a coin elsewhere is named apart.
    std::optional<WalletAsset> alike;
    if (a->contract)
        for (const WalletAsset &other : WalletAsset::on(WalletChain::monad()))
            if (other.symbol == a->symbol && !(other.chain == a->chain)) {
                alike = other;
                break;
            }
    QPointer<SendCoinsScreen> self(this);
    // Fixed now, so what is sent is the coin, amount and receiver named in the question, even if
    // the form changes while it is open.
    const WalletAsset asset = *a;
    const BigInt amount = *v;
    const QString to = *receiver;
    kit::Choice go{tf("Send {amount}", {{"amount", asset.amount(amount)}}), lucide::send, [self, asset, amount, to] {
                       if (!self)
                           return;
                       auto sending = self->send(asset, amount, to);
                       Q_UNUSED(sending);
                   }};
    kit::ChoicesOptions o;
    // The "other" value is empty when no coin shares the symbol; the sentence chosen in that case
    // has no place for it.
    const QList<std::pair<QString, QString>> named{{QStringLiteral("amount"), asset.amount(amount)},
                                                   {QStringLiteral("name"), _name},
                                                   {QStringLiteral("address"), to},
                                                   {QStringLiteral("network"), asset.chain.name},
                                                   {QStringLiteral("label"), asset.label()},
                                                   {QStringLiteral("other"), alike ? alike->label() : QString()}};
    o.title = stelvane::words::t(
        alike ? QStringLiteral("Send {amount} to {name}? It goes to {address} on {network}, as {label}, not {other}, "
                               "and can't be taken back.")
              : QStringLiteral("Send {amount} to {name}? It goes to {address} on {network}, and can't be taken back."),
        named);
    kit::common::showChoices(this, {go}, o);
}

QCoro::Task<void> SendCoinsScreen::send(WalletAsset asset, BigInt amount, QString receiver) {
    // Checked here as well as in ask(), as the question's answer comes later and another send may
    // have begun.
    if (_sending || !_s.wallet)
        co_return;
    QPointer<SendCoinsScreen> self(this);
    QPointer<wallet::Wallet> w = _s.wallet;
    _sending = true;
    _error.reset();
    _loud = false;
    rebuild();
    // All that is needed after the wait is copied into locals. The screen can be deleted in the
    // meantime, and the payment must still get its card in the chat.
    const QString note = wallet::pay_card::tidyNote(_note);
    const std::optional<QString> request = _request ? std::optional<QString>(_request->id) : std::nullopt;
    const QString name = _name;
    const QString chat = _chat;
    const auto put = _send;
    QPointer<QWidget> context(this);
    wallet::Wallet::Approve approve = [context, name](wallet::OwnSendQuote quote) -> QCoro::Task<bool> {
        // With the screen gone there is nowhere to show the quote, so the answer is no and the
        // transfer isn't approved.
        if (!context)
            co_return false;
        auto asking = own_approve::approveOwnSend(context, std::move(quote), name);
        const bool yes = co_await std::move(asking);
        co_return yes;
    };
    std::optional<QString> hash;
    std::optional<QString> said;
    bool loud = false;
    try {
        auto sending = w->send(chat, approve, asset, receiver, amount, note, request);
        hash = co_await std::move(sending);
    } catch (const wallet::WalletError &e) {
        said = e.message();
        // When the transfer may have gone out despite the error, the hint is drawn in bold, to
        // keep a person from paying twice.
        loud = e.maybeSent();
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("a send to a friend: ") + stelvane::errorText(e));
        // An error of an unknown kind is treated as one where the coins may have left, so it is
        // loud as well and points to the wallet before a new try.
        said = t("That didn't work. Look in your wallet before sending again.");
        loud = true;
    }
    // No hash means no payment to tell of. If the page is still up it becomes usable again, with
    // what was typed still there; members are touched only after the check that the screen lives.
    if (!hash) {
        if (!self || !self->stillShown())
            co_return;
        _sending = false;
        _error = said;
        _loud = loud;
        rebuild();
        co_return;
    }
    wallet::WalletPayment payment{asset.chain, asset, request, amount, receiver, *hash, note};
    QString text;
    // If the card can't be written the text stays empty, putInChat answers false, and the person
    // is told that the coins went but the card didn't.
    try {
        text = payment.words();
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("making a payment card: ") + stelvane::errorText(e));
    }
    // Done before looking at the screen: the coins have gone, so the friend is told even when the
    // page was closed during the wait.
    auto putting = putInChat(put, text, QStringLiteral("putting a payment card in the chat: "));
    const bool put_ = co_await std::move(putting);
    brisomar::haptics::fireMotor(brisomar::HapticKind::light);
    if (!self || !self->stillShown())
        co_return;
    const QString words = asset.amount(amount);
    kit::common::toast(self, put_ ? tf("Sent {amount} to {name}", {{"amount", words}, {"name", name}})
                                  : tf("{amount} went to {name}, but the card couldn't be put in the chat. Tell them "
                                       "yourself.",
                                       {{"amount", words}, {"name", name}}));
    // _sending is left set after a success, so choose() and send() go on refusing while the page
    // makes its exit.
    close();
}

// Works much like send(): a flag and a rebuild, the wait, then a check that the page is still
// there. A failed message turns the row on again; a sent one closes the page.
QCoro::Task<void> SendCoinsScreen::askForAddress() {
    if (_asking)
        co_return;
    QPointer<SendCoinsScreen> self(this);
    _asking = true;
    rebuild();
    auto asking = putInChat(_send, wallet::pay_card::kAddressAsk, QStringLiteral("asking for an address: "));
    const bool sent = co_await std::move(asking);
    if (!self || !self->stillShown())
        co_return;
    _asking = false;
    rebuild();
    kit::common::toast(this, sent ? tf("Asked {name} for a wallet address", {{"name", _name}})
                                  : tf("Couldn't ask {name}. Check your connection and try again.", {{"name", _name}}));
    if (sent)
        close();
}

bool SendCoinsScreen::stillShown() const {
    // A popped page may live on through its exit; it is no longer shown.
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(this);
    // A screen that stands outside any route counts as shown.
    return !route || !route->isPopped();
}

void SendCoinsScreen::close() {
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *mine = stelvane::view::Navigator::routeOf(this);
    // Pops only when this page is on top. If another page was opened over it during the wait, a
    // pop would close that one instead.
    if (nav && mine && nav->current() == mine)
        nav->pop();
}

// The friend's address field is handed in as the screen's chat, which goes on to Wallet::send; the
// wallet address to pay comes from theirs(). With a request the page is titled "Pay" and its coin
// and amount are fixed.
QWidget *sendCoinsPage(CoinsServices services, wallet_cards::WalletFriend buddy,
                       std::optional<wallet::WalletRequest> request) {
    auto *screen = new SendCoinsScreen(std::move(services), buddy.id, buddy.name, buddy.address, buddy.send,
                                       std::move(request));
    return coinsPage(screen->title(), screen);
}

void openSendCoins(QWidget *context, CoinsServices services, wallet_cards::WalletFriend buddy) {
    kit::common::push(context, sendCoinsPage(std::move(services), std::move(buddy)));
}

void openPayRequest(QWidget *context, CoinsServices services, wallet_cards::WalletFriend buddy,
                    wallet::WalletRequest request) {
    kit::common::push(context, sendCoinsPage(std::move(services), std::move(buddy), std::move(request)));
}

} // namespace quorvel::wallet_send
