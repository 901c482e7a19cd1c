/*
 * Turns chat messages that carry a wallet record into cards. walletCardFor recognises the kind and
 * returns a ChatCard: a key and signature, a function giving the card's words as one line, and a
 * function making the widget, each holding copies of what it needs because it runs later. The
 * widgets built here are WalletCardBoxes, which rebuild their contents from a CardFields value
 * whenever it is set. WalletPaymentCard works its fields out anew when the payments or the wallet
 * change, and repeats its check on a timer until the payment is settled.
 */
#include "quorvel_screens/wallet/chat_cards.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::wallet_cards {

namespace lucide = stelvane::icons::lucide;
using wallet::PaymentState;

wallet_send::CoinsServices ChatWallet::coins() const {
    wallet_send::CoinsServices c;
    c.wallet = wallet;
    c.book = book;
    c.store = store;
    c.settingsPage = settingsPage;
    return c;
}

ShareServices ChatWallet::share() const {
    ShareServices s;
    s.wallet = wallet;
    s.book = book;
    s.store = store;
    s.settings = settingsPage;
    return s;
}

// The tests run from the strongest fact down: paid settles it for both sides, then the user's own
// request, then whether the reader has a wallet. So a friend's paid request reads as paid even
// with the wallet off, and the plugin hint appears only for an unpaid one. The name is used only
// when the friend paid.
QString requestStatus(const wallet::WalletRequest &r, bool mine, bool paid, bool walletOn, const QString &name) {
    if (paid)
        return mine ? QStringLiteral("Paid. %1's payment is in the chat below.").arg(name)
                    : QStringLiteral("Paid. Your payment is in the chat below.");
    if (mine)
        return QStringLiteral("To your address on %1. Not paid yet.").arg(r.asset.chain.name);
    // Both values go into a single arg call, so a percent sign in the first is not taken for a
    // placeholder of the second.
    if (walletOn)
        return QStringLiteral("To %1 on %2. Press to pay: your wallet asks you first.")
            .arg(wallet::EthAddress::shortForm(r.to), r.asset.chain.name);
    return QStringLiteral("Add the Wallet plugin in Settings › Plugins to pay it.");
}

// ---- the box

namespace {

// The most a card is wide: 22rem.
constexpr double kCardRem = 22;

kit::ThemeText *cardText(const QString &text, const char *size, const char *ink, int weight, double line, bool mono,
                         QWidget *at) {
    // The widget passed as at is read only for its layout direction; the text gets its parent when
    // it joins a layout. Mouse events pass through it to the press surface.
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight, line);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (mono) {
        // An address reads left to right, but stands at the start of the line.
        l->setAlignment(at->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                                                 : Qt::AlignLeft | Qt::AlignAbsolute);
        l->setMono(true);
    }
    return l;
}

// A non-joiner after the "0" of an address, so the face does not draw
// "0x" as a times sign.
QString shownWords(QString text) { return text.replace(QStringLiteral("0x"), QStringLiteral("0\u200Cx")); }

} // namespace

WalletCardBox::WalletCardBox(CardFields fields, QWidget *parent) : kit::Restyled<QWidget>(parent), _f(std::move(fields)) {
    setObjectName(QStringLiteral("wallet-card"));
    _press = new brisomar::BrisomarPressable(this);
    _press->setObjectName(QStringLiteral("wallet-card-press"));
    _press->setButton(true);
    _press->setFocusable(true);
    // The painter is stored inside the press itself, so it holds a guarded pointer and looks the
    // theme up at each paint.
    QPointer<brisomar::BrisomarPressable> press(_press);
    _press->setPainter([press](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = press ? brisomar::BrisomarTheme::maybeOf(press) : nullptr;
        if (!t)
            return;
        if (s.focused)
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("lg")), -3, 2, brisomar::focusRingColorAt(press));
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Comes last because build() uses both the press and the outer layout made above.
    build();
}

// Rebuilds without comparing old and new fields. The press is kept across builds, so its focus and
// a tap handler that is still running outlive the change; only its label and callbacks are
// replaced.
void WalletCardBox::setFields(CardFields fields) {
    _f = std::move(fields);
    build();
}

// Joins the words for the spoken label: a title "A" with detail "B" and no extra gives "A. B".
QString WalletCardBox::said() const {
    QStringList parts{_f.title};
    if (_f.detail)
        parts << *_f.detail;
    if (_f.extra)
        parts << *_f.extra;
    return parts.join(QStringLiteral(". "));
}

void WalletCardBox::build() {
    delete _inner;
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const double scale = stelvane::view::textScaleAt(this);
    const double rem = 16 * scale;
    // The width is the smaller of the room given and 22 rem at the user's text size. With 400 of
    // room, scale 1 gives 22 × 16 = 352; scale 1.25 would give 440, so the 400 holds.
    setMaximumWidth(int(std::min(_f.maxWidth, kCardRem * rem)));
    const int s1 = int(tk ? tk->space(1) : 4), s2 = int(tk ? tk->space(2) : 8), s3 = int(tk ? tk->space(3) : 12);
    _inner = new QWidget(this);
    _inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(_inner);
    row->setContentsMargins(s3, s3, s3, s3);
    // One mark at most, chosen in this order: a coin wins over a symbol, and the flame replaces
    // the symbol only on a lit card. An unlit coin is faded, while an unlit symbol takes a paler
    // ink.
    if (_f.coin) {
        auto *coin = new wallet_screens::CoinIcon(*_f.coin, 26, true);
        coin->setObjectName(QStringLiteral("wallet-card-coin"));
        if (!_f.lit) {
            auto *fade = new QGraphicsOpacityEffect(coin);
            fade->setOpacity(0.55);
            coin->setGraphicsEffect(fade);
        }
        row->addWidget(coin, 0, Qt::AlignTop);
        row->setSpacing(s3);
    } else if (_f.symbol && _f.flameWhenLit && _f.lit) {
        auto *flame = new wallet_screens::SoulFlame(20);
        flame->setObjectName(QStringLiteral("wallet-card-flame"));
        row->addWidget(flame, 0, Qt::AlignTop);
        row->setSpacing(s2);
    } else if (_f.symbol) {
        auto *mark = new brisomar::AppIcon(*_f.symbol, 20);
        mark->setObjectName(QStringLiteral("wallet-card-symbol"));
        if (tk)
            mark->setColor(tk->color(_f.lit ? QStringLiteral("app-ink") : QStringLiteral("app-ink-3")));
        row->addWidget(mark, 0, Qt::AlignTop);
        row->setSpacing(s2);
    }
    auto *col = new QVBoxLayout;
    col->setSpacing(s1);
    auto *title = cardText(_f.title, "md", _f.lit ? "app-ink" : "app-ink-2", 600, 1.3, false, this);
    title->setObjectName(QStringLiteral("wallet-card-title"));
    col->addWidget(title);
    if (_f.detail) {
        // A mono detail is an address and gets the address spacing of shownAddress; other words
        // only have their "0x" broken up.
        auto *detail = cardText(_f.monoDetail ? wallet_screens::shownAddress(*_f.detail) : shownWords(*_f.detail), "sm",
                                _f.lit ? "app-ink-2" : "app-ink-3", 400, 1.4, _f.monoDetail, this);
        detail->setObjectName(QStringLiteral("wallet-card-detail"));
        col->addWidget(detail);
    }
    if (_f.extra) {
        auto *extra = cardText(shownWords(*_f.extra), "sm", _f.lit ? "app-ink-2" : "app-ink-3", 400, 1.4, false, this);
        extra->setObjectName(QStringLiteral("wallet-card-extra"));
        col->addWidget(extra);
    }
    row->addLayout(col, 1);
    layout()->addWidget(_inner);
    _inner->show();
    _press->setSemanticLabel(said());
    // A card without a tap is not announced as a button, though its menu may still be set.
    _press->setButton(bool(_f.tap));
    _press->setOnTap(_f.tap);
    _press->setOnMenu(_f.menu);
    // The new contents were created after the press and would stack above it, covering the focus
    // ring it paints.
    _press->raise();
    setAccessibleName(said());
    // The height is worked out for the present width, or for the hint's when there is none yet;
    // resizeEvent corrects it later. The floor of 0 catches the negative answer a layout gives
    // when its height does not depend on its width.
    setMinimumHeight(std::max(0, heightForWidth(width() > 0 ? width() : sizeHint().width())));
    updateGeometry();
}

int WalletCardBox::heightForWidth(int width) const {
    return _inner && _inner->layout() ? _inner->layout()->totalHeightForWidth(width) : 0;
}

QSize WalletCardBox::sizeHint() const {
    // build() sets a maximum width, and the hint uses it; 320 serves only while no limit is set.
    const int w = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : 320;
    return {w, heightForWidth(w)};
}

void WalletCardBox::applyTokens(const brisomar::Tokens &) {
    if (_soon)
        return;
    // Built again once, after the theme or the text size changed.
    _soon = true;
    // Tied to the card as context, so the call is dropped if the card goes first. The flag falls
    // before build(), letting a change that arrives during it ask for another.
    QTimer::singleShot(0, this, [this] {
        _soon = false;
        build();
    });
}

void WalletCardBox::resizeEvent(QResizeEvent *) {
    // The press lies outside the layout, so it has to be fitted to the card by hand at each
    // resize.
    _press->setGeometry(rect());
    // Wrapped words need the height of the width given, not of the hint's.
    const int needed = heightForWidth(width());
    // Set only when it differs: a new minimum height can cause another resize, and the comparison
    // ends that round.
    if (needed > 0 && minimumHeight() != needed)
        setMinimumHeight(needed);
}

void WalletCardBox::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = kit::settings_kit::bevel(*tk) ? 0 : tk->radius(QStringLiteral("lg"));
    p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
    p.setBrush(tk->color(QStringLiteral("app-paper-2")));
    // The half-pixel inset keeps the one-pixel line inside the card and on whole pixels: on a card
    // 200 wide it covers 0 to 1 on the left and 199 to 200 on the right.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// ---- the payment card

WalletPaymentCard::WalletPaymentCard(ChatWallet w, WalletFriend buddy, wallet::WalletPayment payment, bool mine,
                                     bool repeated, double maxWidth, std::function<void()> menu, QWidget *parent)
    : WalletCardBox(CardFields{}, parent), _w(std::move(w)), _friend(std::move(buddy)), _payment(std::move(payment)),
      _mine(mine), _repeated(repeated), _maxWidth(maxWidth), _menu(std::move(menu)) {
    setObjectName(QStringLiteral("wallet-paid-card"));
    // The base was built with empty fields because fieldsNow() needs this class's members, which
    // are set only after the base.
    setFields(fieldsNow());
    if (_w.payments)
        connect(_w.payments, &wallet::Payments::changed, this, [this] { setFields(fieldsNow()); });
    // Whose address is the user's may change with the wallet.
    if (_w.wallet)
        connect(_w.wallet, &wallet::Wallet::changed, this, [this] { setFields(fieldsNow()); });
    // The first look after the first frame.
    QPointer<WalletPaymentCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        auto checking = self->check();
        Q_UNUSED(checking);
    });
}

WalletPaymentCard::~WalletPaymentCard() {
    if (_timer)
        _timer->deleteLater();
}

// A timer exists only between a check that left the payment unsettled and the start of the next
// one.
bool WalletPaymentCard::waiting() const { return !_timer.isNull(); }

namespace {
OwnOn ownOnOf(const ChatWallet &w) {
    // The wallet is asked when the function is called, not when it is made, so a later change of
    // address counts. Without a wallet no address is the user's own.
    return [wallet = w.wallet](const wallet::WalletChain &chain) -> std::optional<QString> {
        return wallet ? wallet->addressOn(chain) : std::nullopt;
    };
}
} // namespace

// Used by both the card and its one-line form, so the two agree. Without a payments service the
// state is unknown and there is no payer.
CardWords paymentWordsNow(const ChatWallet &w, const wallet::WalletPayment &payment, bool mine, const QString &name,
                          bool repeated) {
    const PaymentState state = w.payments ? w.payments->stateOf(payment) : PaymentState::unknown;
    const std::optional<QString> payer = w.payments ? w.payments->paidFrom(payment) : std::nullopt;
    return paymentCardWords(payment, state, w.checks(), mine, name, repeated, ownOnOf(w), payer);
}

// Ends a lone title with a full stop, "Paid" becoming "Paid."; a detail follows after ". " and
// keeps its own ending.
QString lineOf(const QString &title, const std::optional<QString> &detail) {
    return detail ? title + QStringLiteral(". ") + *detail : title + QLatin1Char('.');
}

CardFields WalletPaymentCard::fieldsNow() {
    const bool checks = _w.checks();
    const PaymentState state = _w.payments ? _w.payments->stateOf(_payment) : PaymentState::unknown;
    const OwnOn ownOn = ownOnOf(_w);
    const CardWords words = paymentWordsNow(_w, _payment, _mine, _friend.name, _repeated);
    CardFields f;
    f.title = words.title;
    f.detail = words.detail;
    // The cross needs a failure that was really checked, on the first card for the transfer; a
    // repeat or a wallet that does no checks shows the coin instead.
    if (state == PaymentState::failed && checks && !_repeated)
        f.symbol = lucide::circleX;
    else
        f.coin = _payment.asset;
    // Lit only for a confirmed payment that concerns the user. A friend's confirmed transfer to an
    // address that is not the user's stays dim, as does a repeated card.
    f.lit = state == PaymentState::confirmed && checks && !_repeated &&
            (_mine || paysMe(_payment, ownOn));
    f.maxWidth = _maxWidth;
    QPointer<WalletPaymentCard> self(this);
    f.tap = [self] {
        if (self)
            self->openMenu();
    };
    f.menu = _menu;
    return f;
}

void WalletPaymentCard::openMenu() {
    QPointer<WalletPaymentCard> self(this);
    // The page, the opener and the hash are copied into the choices, because the card may be
    // rebuilt away while the menu is open. Opening the link works without the card; copying needs
    // it as the context and does nothing once it is gone.
    const QString page = _payment.chain.txPage(_payment.tx);
    const auto open = _w.openLink;
    kit::Choice look{QStringLiteral("Look at it on %1").arg(_payment.chain.explorerName), lucide::externalLink,
                     [open, page] {
                         if (open)
                             open(page);
                     }};
    look.detail = QStringLiteral("In your browser");
    const QString hash = _payment.tx;
    kit::Choice copy{QStringLiteral("Copy the transfer's hash"), lucide::copy, [self, hash] {
                         if (self)
                             wallet_screens::walletCopy(self, hash, QStringLiteral("Hash copied"));
                     }};
    kit::ChoicesOptions o;
    o.title = _payment.label() + QStringLiteral(", to ") + _payment.to;
    kit::common::showChoices(this, {look, copy}, o);
}

// Looks at the payment once and, if it is still open, arms a one-shot timer that calls this again.
// The chain of checks ends when the payment is settled, the card goes, or the first test below
// fails.
QCoro::Task<void> WalletPaymentCard::check() {
    QPointer<WalletPaymentCard> self(this);
    if (_timer) {
        // This can run from the timer's own timeout signal, so the timer must not be deleted on
        // the spot.
        _timer->deleteLater();
        _timer.clear();
    }
    if (!_w.checks() || _repeated || !_w.payments)
        co_return;
    QPointer<wallet::Payments> payments = _w.payments;
    if (_w.store)
        payments->attach(_w.store);
    if (payments->settled(_payment))
        co_return;
    // The wallet the sender shared: the user's own, or the friend's card.
    std::optional<QString> payer;
    // Stays empty when there is no wallet address on that chain, or no book entry for the friend;
    // the check then goes ahead without a known payer.
    if (_mine && _w.wallet)
        payer = _w.wallet->addressOn(_payment.chain);
    else if (!_mine && _w.book)
        if (const std::optional<wallet::WalletBook::Entry> e = _w.book->of(_friend.id))
            payer = e->card.address;
    ++_checks;
    auto checking = payments->check(_payment, payer);
    co_await std::move(checking);
    // The wait may have outlived the card or the service, so both are tested before a member is
    // touched.
    if (!self || !payments || payments->settled(_payment))
        co_return;
    // Sets a floor of 4000 under the delay the service asks for: 1500 becomes 4000, and 15000
    // stays.
    const qint64 wait = std::max<qint64>(4000, payments->againAfter(_payment));
    _timer = stelvane::Clock::instance().createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &stelvane::Timer::timeout, this, [self] {
        if (!self)
            return;
        auto again = self->check();
        Q_UNUSED(again);
    });
    _timer->start(wait);
}

// ---- which card

namespace {

// Older messages follow in the list, so for index 2 of 5 the bodies at 3 and 4 are searched.
bool olderAt(const QList<Message> &messages, int index, const QString &line) {
    for (int j = index + 1; j < messages.size(); ++j)
        if (messages[j].body.contains(line))
            return true;
    return false;
}

// Whether an older message of the list is a gift card with this receipt;
// a text that only quotes the receipt line is none.
bool olderGift(const QList<Message> &messages, int index, const QString &receipt) {
    for (int j = index + 1; j < messages.size(); ++j) {
        const Message &older = messages[j];
        // The same messages that walletCardFor refuses to show as cards, so they cannot make a
        // later gift a repeat.
        if (older.notice || !older.parts.isEmpty())
            continue;
        if (const std::optional<SoulsCard> card = SoulsCard::of(older.body); card && card->receiptId == receipt)
            return true;
    }
    return false;
}

ChatCard addressCard(const ChatWallet &w, const Message &m, const WalletFriend &buddy,
                     const wallet::WalletAddress &card, double maxWidth, std::function<void()> menu) {
    const bool mine = m.outgoing;
    const qint64 at = m.date.toMSecsSinceEpoch();
    const bool on = w.on();
    ChatCard found;
    found.key = QStringLiteral("wallet-address-") + m.key();
    // The key stays with the message, while the signature also takes in what the widget is built
    // from. Switching the wallet on changes it, since the send choice depends on that.
    found.signature = found.key + card.address + QString::number(at) + QString::number(on);
    const QString title =
        mine ? QStringLiteral("You shared your wallet address") : QStringLiteral("%1's wallet address").arg(buddy.name);
    found.line = [title, card] {
        return title + QStringLiteral(": ") + card.address + QStringLiteral(". Receives ") + card.receiveWords() +
               QLatin1Char('.');
    };
    found.make = [w, buddy, card, mine, at, on, maxWidth, menu, title]() -> QWidget * {
        CardFields f;
        f.symbol = lucide::keyRound;
        f.title = title;
        f.detail = card.address;
        f.monoDetail = true;
        f.extra = QStringLiteral("Receives ") + card.receiveWords();
        f.maxWidth = maxWidth;
        f.menu = menu;
        // The box is made before its tap exists, because the tap has to hold a pointer to the box;
        // the fields are then set a second time with the tap in place.
        auto *box = new WalletCardBox(f);
        box->setObjectName(QStringLiteral("wallet-address-card"));
        QPointer<WalletCardBox> self(box);
        f.tap = [self, w, buddy, card, mine, on] {
            if (!self)
                return;
            QList<kit::Choice> choices;
            // Sending is offered only on a friend's card with the wallet on. Copying the address
            // is offered in each case.
            if (!mine && on) {
                kit::Choice send{QStringLiteral("Send coins to %1").arg(buddy.name), lucide::circleDollarSign,
                                 [self, w, buddy] {
                                     if (self)
                                         wallet_send::openSendCoins(self, w.coins(), buddy);
                                 }};
                send.detail = card.receiveWords();
                choices << send;
            }
            choices << kit::Choice{QStringLiteral("Copy the address"), lucide::copy, [self, card] {
                                       if (self)
                                           wallet_screens::walletCopy(self, card.address,
                                                                      QStringLiteral("Address copied"));
                                   }};
            kit::ChoicesOptions o;
            o.title = card.address;
            kit::common::showChoices(self, choices, o);
        };
        box->setFields(f);
        // Recorded once shown: the friend's in the book, the user's as shared.
        QTimer::singleShot(0, box, [w, buddy, card, mine, at] {
            if (!w.book)
                return;
            if (w.store)
                w.book->attach(w.store);
            // For the user's own card each address it carries is noted as shared. A friend's card
            // is learned under the friend's id with the message's time, not the time of viewing.
            if (mine)
                for (const QString &a : card.addresses())
                    w.book->shared(a);
            else
                w.book->learn(buddy.id, card, at);
        });
        return box;
    };
    return found;
}

ChatCard requestCard(const ChatWallet &w, const Message &m, const WalletFriend &buddy,
                     const wallet::WalletRequest &request, bool paid, double maxWidth, std::function<void()> menu) {
    const bool mine = m.outgoing;
    const bool on = w.on();
    ChatCard found;
    found.key = QStringLiteral("wallet-request-") + m.key();
    // Paid and on are fixed into the widget when it is made, so both belong to the signature.
    found.signature = found.key + QString::number(paid) + QString::number(on);
    const QString title = mine ? QStringLiteral("You asked %1 for %2").arg(buddy.name, request.asset.amount(request.value))
                               : QStringLiteral("%1 asks for %2").arg(buddy.name, request.label());
    const QString status = requestStatus(request, mine, paid, on, buddy.name);
    found.line = [title, status, note = request.note] {
        return title + QStringLiteral(". ") + (note.isEmpty() ? QString() : note + QStringLiteral(". ")) + status;
    };
    found.make = [w, buddy, request, mine, paid, on, maxWidth, menu, title, status]() -> QWidget * {
        CardFields f;
        f.coin = request.asset;
        f.title = title;
        // A note takes the detail line and pushes the status down to the extra one; without a note
        // the status is the detail and there is no extra.
        f.detail = request.note.isEmpty() ? status : request.note;
        if (!request.note.isEmpty())
            f.extra = status;
        // Only the user's own unpaid request is dim; a friend's is lit whether paid or not.
        f.lit = paid || !mine;
        f.maxWidth = maxWidth;
        f.menu = menu;
        auto *box = new WalletCardBox(f);
        box->setObjectName(QStringLiteral("wallet-request-card"));
        // Paying is offered only for a friend's unpaid request with the wallet on. In the other
        // cases the box keeps its first fields, without a tap.
        if (!mine && !paid && on) {
            QPointer<WalletCardBox> self(box);
            f.tap = [self, w, buddy, request] {
                if (self)
                    wallet_send::openPayRequest(self, w.coins(), buddy, request);
            };
            box->setFields(f);
        }
        return box;
    };
    return found;
}

ChatCard askCard(const ChatWallet &w, const Message &m, const WalletFriend &buddy, double maxWidth,
                 std::function<void()> menu) {
    const bool mine = m.outgoing;
    const bool on = w.on();
    ChatCard found;
    found.key = QStringLiteral("wallet-ask-") + m.key();
    found.signature = found.key + QString::number(on);
    const QString title = mine ? QStringLiteral("You asked %1 for a wallet address").arg(buddy.name)
                               : QStringLiteral("%1 asked for your wallet address").arg(buddy.name);
    const QString detail = mine ? QStringLiteral("When %1 shares one, you can send.").arg(buddy.name)
                           : on ? QStringLiteral("So %1 can send you coins. Press to share yours.").arg(buddy.name)
                                : QStringLiteral("So %1 can send you coins. Add the Wallet plugin in Settings › Plugins "
                                                 "to answer.")
                                      .arg(buddy.name);
    found.line = [title, detail] { return lineOf(title, detail); };
    found.make = [w, buddy, mine, on, maxWidth, menu, title, detail]() -> QWidget * {
        CardFields f;
        f.symbol = lucide::messageCircleQuestionMark;
        f.title = title;
        f.detail = detail;
        f.maxWidth = maxWidth;
        f.menu = menu;
        auto *box = new WalletCardBox(f);
        box->setObjectName(QStringLiteral("wallet-ask-card"));
        // Only the friend's question can be answered by a press, and only with the wallet on; the
        // detail text above makes the same distinction.
        if (!mine && on) {
            QPointer<WalletCardBox> self(box);
            f.tap = [self, w, buddy] {
                if (!self)
                    return;
                auto sharing = shareWalletAddress(self, w.share(), buddy);
                Q_UNUSED(sharing);
            };
            box->setFields(f);
        }
        return box;
    };
    return found;
}

} // namespace

std::optional<ChatCard> walletCardFor(const ChatWallet &w, const Message &m, const WalletFriend &buddy,
                                      const QList<Message> &messages, int index, double maxWidth,
                                      std::function<void()> menu) {
    // Notices, messages with parts and bodies that do not look like a wallet card leave here,
    // before any of the parsers below runs.
    if (m.notice || !m.parts.isEmpty() || !wallet::pay_card::walletCardLike(m.body))
        return std::nullopt;
    if (maxWidth <= 0)
        maxWidth = 320;
    // The kinds are tried in turn, gift, payment, address, request, question, and the first that
    // parses decides the card.
    if (const std::optional<SoulsCard> souls = SoulsCard::of(m.body)) {
        const bool repeated = olderGift(messages, index, souls->receiptId);
        const QString own = w.ownId ? w.ownId() : QString();
        // The direction follows the sender: an outgoing gift runs from the user to the friend, an
        // incoming one the other way. The user's side is empty when no ownId is given.
        const QString from = m.outgoing ? own : buddy.id, to = m.outgoing ? buddy.id : own;
        ChatCard found;
        found.key = QStringLiteral("souls-card-") + m.key();
        found.signature = found.key + souls->receiptId + from + to + QString::number(repeated);
        souls_send::SoulsCardServices s{w.receipts, w.store, w.askSouls};
        // The receipt's state is read at each call, so the line can change without a new
        // signature.
        found.line = [receipts = w.receipts, card = *souls, mine = m.outgoing, name = buddy.name, from, to, repeated] {
            const SoulsCardState state =
                receipts ? receipts->stateOf(card, from, to) : SoulsCardState::unknown;
            // The words come back with the detail first and the title second, while lineOf takes
            // the title first.
            const auto [detail, title] = souls_send::soulsCardWords(card, state, mine, name, repeated);
            return lineOf(title, detail);
        };
        found.make = [s, card = *souls, mine = m.outgoing, name = buddy.name, from, to, repeated, maxWidth,
                      menu]() -> QWidget * {
            return new souls_send::SoulsSentCard(s, card, mine, name, from, to, repeated, maxWidth, menu);
        };
        return found;
    }
    if (const std::optional<wallet::WalletPayment> payment = wallet::WalletPayment::of(m.body)) {
        // The closing quote is part of the search, so a hash 0xab is not found inside 0xabc. A
        // match in an older message makes this card the repeat and leaves the older one as the
        // first.
        const bool repeated =
            olderAt(messages, index, QStringLiteral("\"tx\":\"") + payment->tx + QLatin1Char('"'));
        ChatCard found;
        found.key = QStringLiteral("wallet-paid-") + m.key();
        found.signature = found.key + payment->claim() + QString::number(repeated) + QString::number(w.checks());
        found.make = [w, buddy, p = *payment, mine = m.outgoing, repeated, maxWidth, menu]() -> QWidget * {
            return new WalletPaymentCard(w, buddy, p, mine, repeated, maxWidth, menu);
        };
        found.line = [w, name = buddy.name, p = *payment, mine = m.outgoing, repeated] {
            const CardWords words = paymentWordsNow(w, p, mine, name, repeated);
            return lineOf(words.title, words.detail);
        };
        return found;
    }
    if (const std::optional<wallet::WalletAddress> card = wallet::WalletAddress::of(m.body))
        return addressCard(w, m, buddy, *card, maxWidth, std::move(menu));
    if (const std::optional<wallet::WalletRequest> request = wallet::WalletRequest::of(m.body)) {
        const StateOf stateOf = [p = w.payments](const wallet::WalletPayment &pay) {
            return p ? p->stateOf(pay) : wallet::PaymentState::unknown;
        };
        // Worked out from the message list now and passed on as a plain flag; a later payment
        // shows once this function runs again and yields a different signature.
        const bool paid = requestPaid(messages, index, *request, m.outgoing, stateOf);
        return requestCard(w, m, buddy, *request, paid, maxWidth, std::move(menu));
    }
    if (isWalletAsk(m.body))
        return askCard(w, m, buddy, maxWidth, std::move(menu));
    // The body looked like a card but parsed as none of the kinds, so the caller gets no card.
    return std::nullopt;
}

} // namespace quorvel::wallet_cards
