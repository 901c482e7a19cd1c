/*
 * Draws the page that deposits Quintar into the app or withdraws it to the own wallet, and runs
 * its steps. readAll() loads the wallet, the bridge's standing and the balance; moveWhy() turns
 * these and the typed amount into a reason not to go on, or none. go(), link() and claimWaiting()
 * all lead to run(), which does one step at a time under _busy, keeps a result or an error, and
 * reads everything again. rebuild() replaces the whole body but carries the amount field over,
 * while parts() replaces just the action row as the user types. Redraws that may be asked for
 * during a press go through soon().
 */
#include "quorvel_screens/wallet/quintar_move.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/quintar/quintar_links.h"
#include "quorvel_screens/kit/day_words.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::quintar_move {

using wallet::BigInt;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

// Only the digits 0 to 9 stay, at most nine of them, so the largest amount is 999999999. Grouping
// signs and letters drop out: "1,250 Q" becomes "1250".
QString moveChars(const QString &typed) {
    QString kept;
    for (QChar ch : typed)
        if (ch >= u'0' && ch <= u'9')
            kept += ch;
    return kept.left(9);
}

std::optional<qint64> moveCount(const QString &text) {
    const QString s = text.trimmed();
    // Eighteen digits reach at most 999999999999999999, which fits in a qint64, so the conversion
    // below can't overflow.
    if (s.isEmpty() || s.size() > 18)
        return std::nullopt;
    for (QChar ch : s)
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    const qint64 n = s.toLongLong();
    // Zero counts as no amount. Leading zeros do no harm: "007" gives 7.
    return n >= 1 ? std::optional<qint64>(n) : std::nullopt;
}

// Gives the sentence that says why the move can't start, or nothing when it can. The amount is
// tested first, then what belongs to the direction. A balance or standing that isn't known raises
// no objection here, though linked() is false as long as there is no standing.
std::optional<QString> moveWhy(bool deposit, std::optional<qint64> n, const std::optional<BigInt> &balance,
                               const std::optional<QuintarStanding> &standing, bool linked) {
    if (!n)
        return t("Say how many, in whole Quintar.");
    if (deposit) {
        if (balance) {
            // The division drops the fraction, as amounts are whole. With 2.5 Quintar in the
            // wallet, whole is 2: an amount of 2 passes and 3 is refused with "holds 2".
            const BigInt whole = *balance / quintar::QuintarUnits::one();
            if (BigInt(*n) > whole)
                return tf("Your wallet holds {n} Quintar.", {{"n", QString::fromStdString(whole.str())}});
        }
        return std::nullopt;
    }
    // The link is asked for before the free amount is compared, so the user hears of the first
    // thing to do first.
    if (!linked)
        return t("Link your Stelvane wallet first.");
    if (standing && standing->free < *n)
        return tf("{n} of your Quintar can be withdrawn now.", {{"n", QString::number(standing->free)}});
    return std::nullopt;
}

QString linkedWords(qint64 readyMs, qint64 nowMs) {
    // A moment equal to now counts as ready, so the date is given just for one still ahead.
    if (readyMs > nowMs)
        return tf("Linked. Quintar can be withdrawn to it from {date}.", {{"date", network::dayWords(readyMs)}});
    return t("Linked.");
}

namespace {

// A mark in a colour of its own where the row's icon stands.
QWidget *moveMark(const stelvane::icons::LucideIcon &icon, const QColor &ink) {
    auto *box = new QWidget;
    box->setFixedSize(30, 30);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *mark = new brisomar::AppIcon(icon, 17);
    mark->setColor(ink);
    lay->addWidget(mark, 0, Qt::AlignCenter);
    return box;
}

kit::SettingRow *moveRow(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &key,
                         std::function<void()> press = {}, QWidget *below = nullptr, bool off = false,
                         const QString &value = {}, std::optional<QColor> ink = std::nullopt) {
    // A colour decides how the icon is drawn: with one, a mark of its own goes in lead; without
    // one, the row gets the plain icon. The two are not set together.
    kit::SettingRowFields f;
    if (ink)
        f.lead = moveMark(icon, *ink);
    else
        f.icon = icon;
    f.title = title;
    f.below = below;
    f.onPress = std::move(press);
    f.disabled = off;
    f.value = value;
    auto *r = new kit::SettingRow(f);
    r->setObjectName(key);
    return r;
}

kit::ThemeText *moveLine(const QString &text, const QString &key = {}) {
    auto *l = new kit::ThemeText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
    // The line also shows error sentences that come from elsewhere. As plain text, a "<" in them
    // stays a character and isn't read as markup.
    l->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QWidget *moveGap(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

QWidget *moveFieldBox(QWidget *field) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->addWidget(field);
    return box;
}

std::optional<wallet::WalletAsset> quintarAsset() { return wallet::WalletAsset::token(10143, wallet::quintarToken()); }

// Makes the question the wallet asks before it signs. A page that has gone counts as a no, since
// there is nothing left to show the sheet on.
wallet::Wallet::Approve approveOn(QPointer<QWidget> context) {
    return [context](wallet::OwnSendQuote quote) -> QCoro::Task<bool> {
        if (!context)
            co_return false;
        // The captured pointer is read only before the wait, so the coroutine doesn't need the
        // lambda object once the sheet is open.
        auto asking = own_approve::approveOwnSend(context, std::move(quote));
        const bool yes = co_await std::move(asking);
        co_return yes;
    };
}

// Claims a voucher from the own wallet; the hash.
QCoro::Task<QString> claimVoucher(QPointer<wallet::Wallet> w, QPointer<QWidget> context,
                                  quintar::QuintarVoucher voucher, QString own) {
    // The parameters are taken by value, so the coroutine has its own copies through the wait. The
    // wallet can have gone since the step began, and the error thrown here becomes the sentence
    // that run() shows.
    if (!w)
        throw wallet::WalletError(QStringLiteral("There is no Stelvane wallet on this device."));
    auto calling = w->callOwn(approveOn(context), QStringLiteral("withdraw"), quintar::QuintarChain::currentBridge(),
                              voucher.claimCall(), own, voucher.amount());
    const QString hash = co_await std::move(calling);
    co_return hash;
}

QString claimedWords(const QString &hash) {
    // Ten characters of the hash, "0x" and eight more, are enough to know it by.
    return tf("Claimed. It reaches your wallet in a few seconds ({hash}).", {{"hash", hash.left(10) + QChar(0x2026)}});
}

} // namespace

QuintarMoveScreen::QuintarMoveScreen(MoveServices services, bool deposit, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _s(std::move(services)), _deposit(deposit) {
    setObjectName(QStringLiteral("quintar-move"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    QPointer<QuintarMoveScreen> self(this);
    // The field is made once and lives as long as the screen; rebuild() moves it from body to
    // body. It has to exist before the first rebuild(), which places it.
    _amountField = new brisomar::BrisomarInput;
    _amountField->setObjectName(QStringLiteral("quintar-move-amount"));
    _amountField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _amountField->setMaxLength(9);
    _amountField->setPlaceholder(QStringLiteral("1000"));
    _amountField->setSemanticLabel(t("How much Quintar"));
    _amountField->setInputHints(Qt::ImhDigitsOnly);
    // Typed and pasted text passes through moveChars(), the same rule setAmount() applies, so the
    // field and _amount agree on what an amount is.
    _amountField->setFilters({[](const QString &, const QString &now) -> std::optional<QString> {
        return moveChars(now);
    }});
    _amountField->setOnChanged([self](const QString &text) {
        if (self)
            self->setAmount(text);
    });
    // A move of the caret or the selection in the field clears the sentence too.
    if (brisomar::BrisomarTextController *value = _amountField->controller())
        connect(value, &brisomar::BrisomarTextController::changed, this, [this] {
            // While rebuild() moves the field, its own changes must not wipe the sentence that is
            // about to be drawn. With no sentence showing there is nothing to clear, and the
            // action row is left as it is.
            if (_placing || (!_error && !_done))
                return;
            _error.reset();
            _done.reset();
            parts();
        });

    if (_s.wallet && !_s.wallet->loaded()) {
        auto loading = _s.wallet->load();
        Q_UNUSED(loading);
    }
    // The wallet may report several changes in a row; soon() folds them into one rebuild.
    if (_s.wallet)
        connect(_s.wallet, &wallet::Wallet::changed, this, [this] { soon(); });
    // The first body shows "…" for values not read yet. readAll() draws it again when they are in.
    rebuild();
    auto reading = readAll();
    Q_UNUSED(reading);
}

QuintarMoveScreen::~QuintarMoveScreen() {
    // The field has no parent when the last body had no place for it, as without an own wallet.
    // Then no parent deletes it, so it is done here; otherwise Qt deletes it with its parent.
    if (_amountField && !_amountField->parent())
        delete _amountField;
}

QString QuintarMoveScreen::title() const { return _deposit ? t("Deposit Quintar") : t("Withdraw Quintar"); }

std::shared_ptr<QuintarBridgeApi> QuintarMoveScreen::api() {
    // The bridge is made at its first use and then shared by the reads and the steps. It stays
    // null when the services bring none, and the callers test for that.
    if (!_api && _s.api)
        _api = std::make_shared<QuintarBridgeApi>(_s.api());
    return _api;
}

std::optional<QString> QuintarMoveScreen::address() const {
    if (!_s.wallet || !_s.wallet->own())
        return std::nullopt;
    return _s.wallet->own()->address();
}

bool QuintarMoveScreen::linked() const {
    const std::optional<QString> own = address();
    // The own address is lowered for the match, so the standing's wallet is taken to be in lower
    // case. Without a standing the answer is false, which can also mean that it hasn't been read
    // yet.
    return _standing && _standing->wallet && own && *_standing->wallet == own->toLower();
}

std::optional<QString> QuintarMoveScreen::why() const { return moveWhy(_deposit, n(), _balance, _standing, linked()); }

void QuintarMoveScreen::setAmount(const QString &text) {
    const QString kept = moveChars(text);
    // The field is written only when its text differs from the cleaned one. If that write calls
    // back into setAmount(), the inner call finds nothing more to clean, and the outer one returns
    // at the next test.
    if (_amountField && _amountField->text() != kept)
        _amountField->setValue(kept);
    // The same amount again keeps the error or the outcome on show.
    if (kept == _amount)
        return;
    _amount = kept;
    _error.reset();
    _done.reset();
    parts();
}

// Reads in a fixed order: the wallet's loading, the bridge's standing, then the balance. The
// values are held in locals and stored together at the end, so a body drawn during the waits still
// shows one consistent set.
QCoro::Task<void> QuintarMoveScreen::readAll() {
    QPointer<QuintarMoveScreen> self(this);
    // The own wallet is known once the wallet has loaded.
    if (QPointer<wallet::Wallet> w = _s.wallet) {
        auto loading = w->load();
        co_await std::move(loading);
        if (!self)
            co_return;
    }
    std::shared_ptr<QuintarBridgeApi> bridge = api();
    std::optional<QuintarStanding> standing;
    std::optional<QString> failed;
    if (bridge) {
        try {
            auto asking = bridge->standing();
            standing = co_await std::move(asking);
        } catch (const QuintarMoveError &e) {
            // A failed standing doesn't end the read: the sentence is kept and the balance is
            // still asked for.
            failed = e.sentence();
        } catch (const std::exception &e) {
            stelvane::devLog(u"quintar", QStringLiteral("reading the bridge's standing: ") + stelvane::errorText(e));
            failed = t("That didn't work. Look in your wallet before sending again.");
        }
    }
    if (!self)
        co_return;
    std::optional<BigInt> balance;
    const std::optional<wallet::WalletAsset> token = quintarAsset();
    if (token && _s.wallet && _s.wallet->own()) {
        auto reading = wallet_screens::readBalance(_s.balance, _s.wallet, *token, QStringLiteral("Quintar to move: "));
        balance = co_await std::move(reading);
    }
    if (!self)
        co_return;
    // A failed read leaves its value empty, which replaces an older one; the row then shows "—"
    // once _read is set.
    _standing = std::move(standing);
    _balance = balance;
    _read = true;
    // The error is written only when this read failed. run() reads again after each step, and a
    // good read must not wipe the sentence that the step left.
    if (failed)
        _error = failed;
    rebuild();
}

void QuintarMoveScreen::go() {
    // The row is switched off for the same reasons, but the state can have changed since it was
    // drawn, so they are tested again at the press.
    if (why() || _busy)
        return;
    auto running = run(_deposit ? Step::deposit : Step::withdraw, std::nullopt);
    Q_UNUSED(running);
}

void QuintarMoveScreen::link() {
    if (_busy || _deposit)
        return;
    auto running = run(Step::link, std::nullopt);
    Q_UNUSED(running);
}

void QuintarMoveScreen::claimWaiting(const quintar::QuintarVoucher &voucher) {
    if (_busy)
        return;
    // run() takes the voucher by value. The row that holds this one is deleted by the rebuild that
    // shows the busy state.
    auto running = run(Step::waiting, voucher);
    Q_UNUSED(running);
}

// One step at a time; each ends with a read of the standing and balance.
QCoro::Task<void> QuintarMoveScreen::run(Step step, std::optional<quintar::QuintarVoucher> voucher) {
    if (_busy)
        co_return;
    const std::optional<QString> own = address();
    std::shared_ptr<QuintarBridgeApi> bridge = api();
    // This return stands before _busy is set. After it, the page would stay at "Working…" with
    // nothing running.
    if (!own || !bridge)
        co_return;
    QPointer<QuintarMoveScreen> self(this);
    QPointer<wallet::Wallet> w = _s.wallet;
    // The count is fixed before the first wait, so the step goes on with the amount that was asked
    // for.
    const std::optional<qint64> count = n();
    _busy = true;
    _error.reset();
    _done.reset();
    // Drawn busy after the press that started it has returned.
    soon();
    // A step that succeeds fills result, one that throws fills said. Both become members at the
    // end, and the action row shows an error before an outcome.
    std::optional<QString> result, said;
    try {
        if (step == Step::link) {
            // The shared pointer keeps the own wallet alive until the link is done, even if the
            // wallet object lets go of it during the waits.
            std::shared_ptr<wallet::OwnWallet> signer = w ? w->own() : nullptr;
            if (!signer)
                throw wallet::WalletError(QStringLiteral("There is no Stelvane wallet on this device."));
            QuintarBridgeApi::WalletSign sign = [signer](QString text) -> QCoro::Task<QString> {
                co_return signer->signText(text);
            };
            auto linking = bridge->linkWith(*own, sign);
            const std::pair<qint64, qint64> got = co_await std::move(linking);
            result = linkedWords(got.second, stelvane::Clock::instance().nowMs());
        } else if (step == Step::deposit && count) {
            // Turns whole Quintar into the token's smallest units, the scale that the balance is
            // in before moveWhy() divides it.
            const BigInt amount = quintar::QuintarUnits::of(*count);
            auto coding = bridge->code();
            const std::pair<QByteArray, qint64> code = co_await std::move(coding);
            // The code is fetched before the user is asked. If the page closed during that wait,
            // the deposit ends here with nothing sent.
            if (self) {
                if (!w)
                    throw wallet::WalletError(QStringLiteral("There is no Stelvane wallet on this device."));
                auto calling = w->callOwn(approveOn(self.data()), QStringLiteral("deposit"), wallet::quintarToken(),
                                          quintar::QuintarCalls::sendToAppCall(code.first, amount),
                                          QStringLiteral("Stelvane"), amount);
                const QString hash = co_await std::move(calling);
                if (self)
                    self->_lastTx = hash;
                result = t("Sent. Your Quintar in Stelvane goes up once Monad has made it final, in a minute or so.");
            }
        } else if (step == Step::withdraw || step == Step::waiting) {
            std::optional<quintar::QuintarVoucher> v;
            // A withdrawal first has the bridge make a voucher for the count. One that was waiting
            // goes through checked() instead, and what comes back is claimed, not the listed copy.
            // From there both take the same way through claimVoucher().
            if (step == Step::withdraw && count) {
                auto asking = bridge->withdraw(*count, *own);
                v = co_await std::move(asking);
            } else if (voucher) {
                auto checking = bridge->checked(*voucher, *own);
                v = co_await std::move(checking);
            }
            // Gone by now: the voucher stays open and is listed next time.
            if (self && v) {
                auto claiming = claimVoucher(w, self.data(), *v, *own);
                const QString hash = co_await std::move(claiming);
                if (self)
                    self->_lastTx = hash;
                result = claimedWords(hash);
            }
        }
    } catch (const QuintarMoveError &e) {
        said = e.sentence();
    } catch (const wallet::WalletError &e) {
        said = e.message();
    } catch (const std::exception &e) {
        // At this point it isn't known how far the step got, so the sentence sends the user to the
        // wallet before a second try.
        stelvane::devLog(u"quintar", QStringLiteral("moving Quintar: ") + stelvane::errorText(e));
        said = t("That didn't work. Look in your wallet before sending again.");
    }
    if (!self)
        co_return;
    // The busy state ends and the outcome is drawn before the numbers are read again, so the user
    // needn't wait for the bridge to see it.
    _busy = false;
    _done = result;
    _error = said;
    rebuild();
    auto reading = readAll();
    co_await std::move(reading);
}

void QuintarMoveScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<QuintarMoveScreen> self(this);
    // A timer of zero runs after the current event has been handled. rebuild() deletes the old
    // rows at once, and a row must not be deleted inside its own press.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so that a request made while it runs is scheduled and not
        // lost.
        self->_scheduled = false;
        self->rebuild();
    });
}

void QuintarMoveScreen::applyTokens(const brisomar::Tokens &) {
    // New tokens that arrive while the body is being built would ask for another rebuild each
    // time. Before the first body there is nothing to draw again.
    if (_building || !_body)
        return;
    soon();
}

bool QuintarMoveScreen::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // Only the first show moves the focus into the amount; coming back to the page later leaves it
    // where it is. The move waits for the event to end, and is skipped if the field isn't on the
    // page or a step is running.
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        QPointer<QuintarMoveScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_amountField && self->_amountField->isVisible() && !self->_busy)
                if (QWidget *edit = self->_amountField->lineEdit())
                    edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return handled;
}

// The order matters. The focus is noted before the field leaves its parent, which would lose it,
// and the field leaves before the body is deleted, which would delete the field too. The new body
// is shown before the focus goes back. _placing covers all of this, as each of these moves can
// make the field report a change.
void QuintarMoveScreen::rebuild() {
    if (_building)
        return;
    _building = true;
    _placing = true;
    // The amount, kept across the rebuild, keeps the focus it had.
    const QPointer<QWidget> focused = kit::focusInside(_amountField);
    if (_amountField)
        _amountField->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("quintar-move-body"));
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QWidget *> parts;
    // Quintar held on chain leaves nothing to move, so one row says so. Without an own address as
    // well, the body stays empty.
    if (_s.onChain && _s.onChain()) {
        parts << new kit::PaneSection({}, {moveRow(lucide::wallet, t("Your Quintar is in your wallet already."),
                                                   QStringLiteral("quintar-move-chain-only"))});
    } else if (address()) {
        parts = body();
    }
    for (QWidget *p : parts)
        col->addWidget(p);
    _column->addWidget(_body);
    _building = false;
    // The local list hides the method of the same name, hence this->. The call fills the action
    // row's slot that body() left empty.
    this->parts();
    _body->show();
    kit::focusBack(focused);
    _placing = false;
}

// Returns the sections in the order they are shown, still without a parent; rebuild() puts them
// into the new body.
QList<QWidget *> QuintarMoveScreen::body() {
    QPointer<QuintarMoveScreen> self(this);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const int gap5 = tk ? int(tk->space(5)) : 20;
    const QString network = t("Monad testnet");
    // The ellipsis means that the read isn't over, the dash that it ended without a value.
    const QString missing = _read ? QStringLiteral("—") : QStringLiteral("…");
    QList<QWidget *> out;

    const QString about =
        _deposit ? tf("Quintar in your Stelvane wallet goes back into the app, where it can be spent. The tokens are "
                      "burned on {network}, and your Quintar here goes up by as many.",
                      {{"network", network}})
                 : tf("Quintar leaves the app as tokens in your Stelvane wallet, on {network}. You approve a claim, "
                      "which costs a little MON.",
                      {{"network", network}});
    auto *free = moveRow(lucide::sparkles, t("Free to withdraw"), QStringLiteral("quintar-move-in-app"), {},
                         moveLine(t("Gifts stay in the app, and earnings wait 30 days.")), false,
                         _standing ? QString::number(_standing->free) : missing,
                         tk ? std::optional<QColor>(wallet_screens::quintarGold(*tk)) : std::nullopt);
    auto *held = moveRow(lucide::wallet, t("In your Stelvane wallet"), QStringLiteral("quintar-move-in-wallet"), {}, nullptr,
                         false, _balance ? quintar::QuintarUnits::words(*_balance) : missing);
    out << new kit::PaneSection(_deposit ? t("Deposit Quintar into Stelvane") : t("Withdraw Quintar to your wallet"),
                                {free, held}, about);

    // The standing has to be there, since linked() is also false before the first read, and the
    // row would then appear for a wallet that is linked.
    if (!_deposit && _standing && !linked()) {
        const QString line = _standing->wallet ? t("Another wallet is linked now. Linking this one starts the week again.")
                                               : t("Quintar is only withdrawn to the wallet linked to your account. A "
                                                   "wallet can be withdrawn to a week after it is linked.");
        out << moveGap(gap5)
            << new kit::PaneSection({}, {moveRow(lucide::link, t("Link your Stelvane wallet"), QStringLiteral("quintar-move-link"),
                                                 [self] {
                                                     if (self)
                                                         self->link();
                                                 },
                                                 moveLine(line), _busy)});
    }
    if (!_deposit && _standing) {
        QList<QWidget *> rows;
        for (const QuintarStanding::Entry &e : _standing->open(stelvane::Clock::instance().now())) {
            // The row's action gets its own copy, as the list of entries is gone after the loop.
            // The deadline is in seconds and dayWords() takes milliseconds, hence the factor:
            // 1700000000 becomes 1700000000000.
            const quintar::QuintarVoucher v = e.voucher;
            rows << moveRow(lucide::arrowDownToLine, tf("Claim {n} Quintar", {{"n", QString::number(e.n)}}),
                            QStringLiteral("quintar-move-claim-") + v.id(),
                            [self, v] {
                                if (self)
                                    self->claimWaiting(v);
                            },
                            moveLine(tf("Not claimed by {date}, it comes back to the app.",
                                        {{"date", network::dayWords(v.deadline() * 1000)}})),
                            _busy);
        }
        if (!rows.isEmpty())
            out << moveGap(gap5) << new kit::PaneSection(t("Waiting to be claimed"), rows);
    }

    // The kept field is the same object in each body, so its disabled state has to be set both
    // ways here.
    _amountField->setDisabled(_busy);
    out << moveGap(gap5) << new kit::PaneSection(t("How much Quintar"), {moveFieldBox(_amountField)});
    _goSlot = new QWidget;
    _goSlot->setObjectName(QStringLiteral("quintar-move-go-slot"));
    auto *sl = new QVBoxLayout(_goSlot);
    sl->setContentsMargins(0, 0, 0, 0);
    out << moveGap(gap5) << _goSlot;

    quintar::QuintarChainLinks links;
    links.chain = quintar::QuintarChain::testnet();
    links.address = address();
    links.tx = _lastTx;
    // The link opener is copied into the action, which therefore doesn't need the screen.
    links.open = [open = _s.openLink](const QString &url) {
        if (open)
            open(url);
    };
    if (QWidget *section = links.build())
        out << moveGap(gap5) << section;
    return out;
}

// The action row follows what is typed; the field keeps its focus.
void QuintarMoveScreen::parts() {
    // There is no slot before a body with the form has been built.
    if (!_goSlot)
        return;
    // takeAt() takes the item out of the layout but leaves its widget a child of the slot, so both
    // are deleted.
    while (QLayoutItem *item = _goSlot->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _goSlot->layout()->addWidget(goSection());
}

QWidget *QuintarMoveScreen::goSection() {
    QPointer<QuintarMoveScreen> self(this);
    const std::optional<qint64> count = n();
    const std::optional<QString> notYet = why();
    QString title;
    if (_busy)
        title = t("Working…");
    else if (_deposit)
        title = count ? tf("Deposit {n} Quintar", {{"n", QString::number(*count)}}) : t("Deposit");
    else
        title = count ? tf("Withdraw {n} Quintar", {{"n", QString::number(*count)}}) : t("Withdraw");
    QString hint = t("You see the network's fee and approve it before anything is sent.");
    // An error comes first, then the last outcome, then the reason not to go on, then the general
    // hint. With 400 free and 1000 typed, the title is "Withdraw 1000 Quintar", the hint says that
    // 400 can be withdrawn now, and the row is off. An error alone doesn't switch the row off, so
    // the step can be tried again.
    if (_error)
        hint = *_error;
    else if (_done)
        hint = *_done;
    else if (notYet)
        hint = *notYet;
    return new kit::PaneSection({}, {moveRow(_deposit ? lucide::arrowUpToLine : lucide::arrowDownToLine, title,
                                             QStringLiteral("quintar-move-go"),
                                             [self] {
                                                 if (self)
                                                     self->go();
                                             },
                                             moveLine(hint, QStringLiteral("quintar-move-hint")),
                                             notYet.has_value() || _busy)});
}

QWidget *quintarMovePage(MoveServices services, bool deposit) {
    auto *screen = new QuintarMoveScreen(std::move(services), deposit);
    return wallet_send::coinsPage(screen->title(), screen, 3);
}

} // namespace quorvel::quintar_move
