/*
 * Lets the user pick a coin, type or paste an address and an amount, and send the coin from their
 * wallet. The free functions judge the raw text and return the sentence for the first problem they
 * find; the card takes its hint, its button label and the button's readiness from that verdict.
 * refresh() rebuilds the card's body around two input fields that are kept, then calls parts(),
 * which refills just the pieces that follow the typed text. Edits go through edited() to parts(),
 * while a new coin, new tokens or a change of busy state goes through refresh(). ask() leads to
 * send(), a coroutine that keeps the card busy while the wallet works and must check that the card
 * still exists when it resumes.
 */
#include "quorvel_screens/wallet/send_out.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::send_out {

using wallet::BigInt;
using wallet::WalletAsset;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

// Judges the address alone, so the card can show a verdict before an amount is typed. No coin or
// blank text gives no problem here, because why() has its own sentences for those two cases.
std::optional<QString> addressWhy(const std::optional<WalletAsset> &asset, const QString &typed,
                                  const std::optional<QString> &own) {
    const QString text = typed.trimmed();
    if (!asset || text.isEmpty())
        return std::nullopt;
    // The later comparisons use the tidied form, not what was typed. Text that can't be tidied
    // ends here, and spendable() is asked only once there is a value to ask about.
    const std::optional<QString> to = wallet::EthAddress::tidy(text);
    if (!to || !wallet::WalletChain::spendable(*to))
        return tf("That isn't an address on {network}.", {{"network", asset->chain.name}});
    // An unknown own address skips this check rather than failing it.
    if (own && wallet::EthAddress::same(*own, *to))
        return t("That is your own address.");
    // Applies to coins that have a contract; a network's own coin has none. Tokens sent to their
    // own contract usually can't be got back.
    if (asset->contract && wallet::EthAddress::same(*asset->contract, *to))
        return tf("That is the {coin} contract itself, not an address to send to.", {{"coin", asset->label()}});
    return std::nullopt;
}

// Checks coin, address, amount and balance in that order, from the top of the card down, and
// reports only the first problem. No result means ready to send, and buttonLabel() relies on that
// to read the coin and the value without further tests.
std::optional<QString> why(const std::optional<WalletAsset> &asset, const QString &to, const QString &amount,
                           const std::optional<BigInt> &held, const std::optional<QString> &own) {
    if (!asset)
        return t("Choose what to send.");
    if (to.trimmed().isEmpty())
        return t("Paste the address to send to.");
    if (const std::optional<QString> bad = addressWhy(asset, to, own))
        return bad;
    if (amount.trimmed().isEmpty())
        return t("Say how much to send.");
    const std::optional<BigInt> v = wallet::chains::parseCoins(amount, asset->decimals);
    // A parsed zero gets the same words as a blank field. Text that fails to parse has no value to
    // compare, so it falls through to the next check.
    if (v && *v == 0)
        return t("Say how much to send.");
    if (!v)
        return t("That isn't an amount.");
    // An unknown balance blocks nothing. The comparison is strict, so with 500 units held an
    // amount of 500 passes and 501 is refused; the network's fee is not counted in.
    if (held && *v > *held)
        return tf("Your wallet holds {amount}.", {{"amount", asset->amount(*held)}});
    return std::nullopt;
}

// Drops everything but ASCII digits, dots and commas, so "1 250,5 MON" becomes "1250,5" and "-5"
// becomes "5". It doesn't judge the shape: "1..2" passes through and is left to parseCoins(). The
// cut to 40 comes after the filtering, so dropped characters don't use up the limit.
QString amountChars(const QString &typed) {
    QString kept;
    for (QChar ch : typed)
        if ((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u',')
            kept += ch;
    return kept.left(40);
}

namespace {

// The card's accent, shared by the chosen chip, the heading's disc, the send button and the mark
// beside a bad address.
const QColor kOrange(0xE5, 0x67, 0x3A);

// Size and ink are names of theme tokens, not pixels or colours.
kit::ThemeText *outText(const QString &text, const char *size, const char *ink = "app-ink", int weight = 400) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    return l;
}

// Lays a row's pieces one under another while the row is narrower than
// they are side by side.
class StackWhenNarrow : public QObject {
public:
    // The row is the parent, so this object is deleted along with it. That lets it keep plain
    // pointers to the row and its layout, and lets callers drop the result of new.
    StackWhenNarrow(QWidget *row, QBoxLayout *lay) : QObject(row), _row(row), _lay(lay) { row->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            // Adds up the width needed side by side, whatever the direction is now, so stacking
            // the row doesn't change the answer. Chips of 90, 110 and 100 with a spacing of 8 want
            // 300 + 2 * 8 = 316: a row 316 wide stays side by side and one 315 wide is stacked.
            // Stretches hold no widget and are skipped. Margins aren't counted, which suits rows
            // from outRow(), where they are zero.
            int wanted = 0, n = 0;
            for (int i = 0; i < _lay->count(); ++i)
                if (QWidget *w = _lay->itemAt(i)->widget()) {
                    wanted += w->sizeHint().width();
                    ++n;
                }
            wanted += std::max(0, n - 1) * _lay->spacing();
            const auto dir = _row->width() >= wanted ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
            // Turning the layout invalidates it and can bring another Resize, so it is done only
            // when the answer differs.
            if (_lay->direction() != dir)
                _lay->setDirection(dir);
        }
        // The event is only watched; the row must still get it to lay itself out.
        return false;
    }

private:
    QWidget *_row;
    QBoxLayout *_lay;
};

// Giving the layout its widget as parent also installs it there, so the widget must not have a
// layout yet. Zero margins let nested rows line up with the column around them.
QHBoxLayout *outRow(QWidget *w, int spacing = 8) {
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// An address shortened, in the monospaced face, extra small and quiet, laid
// out left to right whatever the app's direction.
class OutShort : public kit::Restyled<QLabel> {
public:
    explicit OutShort(const QString &address) {
        setText(wallet::EthAddress::shortForm(address));
        setTextFormat(Qt::PlainText);
        setLayoutDirection(Qt::LeftToRight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("wallet-home-out-short"));
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        QFont f = font();
        // Tokens that name no monospaced family fall back to the generic name, and the style hint
        // steers Qt to a fixed-width face when none of the named ones is installed.
        const QStringList families = tk.families(QStringLiteral("brisomar-font-mono"));
        f.setFamilies(families.isEmpty() ? QStringList{QStringLiteral("monospace")} : families);
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(int(std::lround(tk.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this))));
        setFont(f);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, tk.color(QStringLiteral("app-ink-3")));
        setPalette(pal);
    }
};

// One coin that can be sent: its mark and label on a pill, the chosen one
// tinted and rimmed in the card's orange.
class OutChip : public kit::Restyled<QWidget> {
public:
    // An empty tap is how the card turns a chip off while a send is running. The choice is fixed
    // at construction, so another choice means new chips, which refresh() makes.
    OutChip(const WalletAsset &asset, bool chosen, std::function<void()> tap) : _label(asset.label()), _chosen(chosen) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _press = new brisomar::BrisomarPressable(this);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setSemanticLabel(_label);
        _press->setSelected(chosen);
        _press->setOnTap(std::move(tap));
        auto *row = outRow(this, 8);
        row->setContentsMargins(8, 0, 14, 0);
        auto *coin = new wallet_screens::CoinIcon(asset, 22, false);
        coin->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(coin, 0, Qt::AlignVCenter);
        _words = new kit::ThemeText(_label, QStringLiteral("sm"), QStringLiteral("app-ink"), chosen ? 600 : 500);
        _words->setAttribute(Qt::WA_TransparentForMouseEvents);
        _words->setWordWrap(false);
        row->addWidget(_words, 0, Qt::AlignVCenter);
        QPointer<OutChip> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
            if (self)
                self->paintPill(p, r, st);
        });
        // The pressable fills the chip behind the coin and the label. Both of those let mouse
        // events through, so a tap on them reaches it too.
        _press->lower();
    }

    // The pill has a least height but grows with its content: an inner height of 22 gives max(36,
    // 30) = 36, and 32 gives max(36, 40) = 40. The 36 stands in for 2.25rem while no theme is
    // found.
    QSize sizeHint() const override {
        const QSize inner = layout()->sizeHint();
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<OutChip *>(this));
        const int h = tk ? int(std::lround(tk->lenOf(QStringLiteral("2.25rem")))) : 36;
        return {inner.width(), std::max(h, inner.height() + 8)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // One line: the label's own wrapping must not set the chip's height.
    bool hasHeightForWidth() const override { return false; }

protected:
    // The height comes from a token, so the parent layout has to ask for the size again.
    void applyTokens(const brisomar::Tokens &) override { updateGeometry(); }
    // The pressable isn't in the layout, so nothing else would resize it with the chip.
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _press->setGeometry(rect());
    }

private:
    void paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        if (!_press->enabledForTaps())
            p.setOpacity(0.5);
        // The inset is half of the thicker 1.5 rim, so that the chosen chip's outline stays inside
        // the widget.
        const QRectF box = r.adjusted(0.75, 0.75, -0.75, -0.75);
        const double radius = kit::settings_kit::bevel(*tk) ? 0 : box.height() / 2;
        QColor fill = tk->color(st.hovered || st.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper"));
        QPen rim(tk->color(QStringLiteral("app-rule")), 1);
        // The chosen look replaces the hover colour set above, so hovering changes nothing on a
        // chosen chip and pressing shows as a stronger tint.
        if (_chosen) {
            fill = kOrange;
            fill.setAlphaF(st.pressed ? 0.22f : 0.14f);
            rim = QPen(kOrange, 1.5);
        }
        p.setPen(rim);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        // Full opacity comes back before the focus ring, which would otherwise fade along with a
        // disabled chip.
        p.setOpacity(1);
        if (st.focused)
            brisomar::paintFocusRing(p, r, std::nullopt, 2, 2, brisomar::focusRingColorAt(this));
    }

    QString _label;
    bool _chosen;
    brisomar::BrisomarPressable *_press = nullptr;
    kit::ThemeText *_words = nullptr;
};

} // namespace

// Unlike OutChip, the pill has no layout or child label: paintPill() draws the icon and the words
// itself, so sizeHint() has to work out the same measures by hand.
OutPill::OutPill(const QString &key, std::optional<stelvane::icons::LucideIcon> icon, const QString &label,
                 std::function<void()> onTap, bool filled, std::optional<QColor> hue)
    : _label(label), _icon(std::move(icon)), _filled(filled), _hue(std::move(hue)) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _press = new brisomar::BrisomarPressable(this);
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(label);
    _press->setOnTap(std::move(onTap));
    // The painter is stored in the pressable, so it holds a guarded pointer and draws nothing once
    // the pill is gone.
    QPointer<OutPill> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        if (self)
            self->paintPill(p, r, st);
    });
}

// Read from the pressable rather than kept as a second flag, so the faded look can't disagree with
// it.
bool OutPill::enabled() const { return _press->enabledForTaps(); }

// Used for both measuring and painting. If the two used different fonts, the size hint would no
// longer fit the words and they could be cut short.
QFont OutPill::labelFont(const brisomar::Tokens &t) const {
    QFont f = font();
    f.setPixelSize(int(std::lround(TextScaler::of(this).scale(t.fontSize(QStringLiteral("sm"))))));
    f.setWeight(QFont::DemiBold);
    return f;
}

// Words, then 16 for the icon and 6 for its gap, then padding on both sides. With words 80.4 wide,
// an icon and a padding of 12, that is 80.4 + 22 + 24 = 126.4, rounded up to 127 so that the lost
// fraction doesn't shorten the label. The icon's numbers must match those in paintPill().
QSize OutPill::sizeHint() const {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<OutPill *>(this));
    if (!tk)
        return {120, 40};
    const double text = QFontMetricsF(labelFont(*tk)).horizontalAdvance(_label);
    const double w = text + (_icon ? 16 + 6 : 0) + 2 * tk->space(3);
    return {int(std::ceil(w)), int(std::lround(tk->lenOf(QStringLiteral("2.5rem"))))};
}

// Font size, padding and height all come from tokens, so new ones make the old size hint stale.
void OutPill::applyTokens(const brisomar::Tokens &) { updateGeometry(); }

void OutPill::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _press->setGeometry(rect());
}

void OutPill::paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &st) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabled() ? 1.0 : 0.5); // half seen while it does nothing
    const double radius = kit::settings_kit::bevel(*tk) ? 0 : r.height() / 2;
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    if (_filled) {
        QColor fill = _hue.value_or(wallet_screens::Hues::amber());
        if (st.pressed)
            fill.setAlphaF(0.8f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
    } else {
        p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
        p.setBrush(tk->color(st.pressed   ? QStringLiteral("app-paper-3")
                             : st.hovered ? QStringLiteral("app-paper-2")
                                          : QStringLiteral("app-paper")));
    }
    p.drawRoundedRect(box, radius, radius);
    // A hue fills a filled pill, whose words are then white; on an outlined pill it colours the
    // words and the icon instead.
    const QColor ink = _filled ? QColor(Qt::white) : _hue ? *_hue : tk->color(QStringLiteral("app-ink"));
    const QFont f = labelFont(*tk);
    const QFontMetricsF fm(f);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double iconW = _icon ? 16 + 6 : 0;
    // Held at zero, since a pill narrower than its own padding would otherwise give a negative
    // room for the words.
    const double room = std::max(0.0, r.width() - 2 * tk->space(3) - iconW);
    const QString shown = fm.elidedText(_label, Qt::ElideRight, room);
    const double textW = fm.horizontalAdvance(shown);
    // Centres the icon and words as one group. In a pill 127 wide with words of 80 and an icon,
    // start is 63.5 - 102 / 2 = 12.5. Left to right, the icon sits at 12.5 and the words at 34.5;
    // right to left, the words sit at 12.5 and the icon at 12.5 + 80 + 6 = 98.5.
    const double start = r.center().x() - (textW + iconW) / 2;
    const double iconX = rtl ? start + textW + 6 : start;
    const double textX = rtl ? start : start + iconW;
    if (_icon) {
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(*_icon, ink, 2, false, false, rtl);
        // The saved state keeps this shift from moving the words drawn afterwards.
        p.save();
        p.translate(iconX, r.center().y() - 8);
        plan.painter.paint(p, QSizeF(16, 16));
        p.restore();
    }
    p.setFont(f);
    p.setPen(ink);
    // The extra pixel keeps rounding of the measured width from clipping the last letter.
    p.drawText(QRectF(textX, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    p.setOpacity(1);
    if (st.focused)
        brisomar::paintFocusRing(p, r, radius, 2, 2, brisomar::focusRingColorAt(this));
}

SendOutCard::SendOutCard(SendOutServices services, QWidget *parent) : kit::Restyled<QWidget>(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("wallet-home-out"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(0);
    // Must come last, because refresh() adds the body to the layout made above.
    refresh();
}

// The order matters: chains in the wallet's order, then each chain's coins, and the first entry is
// what asset() falls back to. Without a wallet the list is empty.
std::vector<WalletAsset> SendOutCard::assets() const {
    std::vector<WalletAsset> out;
    if (!_s.wallet)
        return out;
    for (const wallet::WalletChain &chain : _s.wallet->chains())
        for (const WalletAsset &a : _s.wallet->assetsOn(chain))
            out.push_back(a);
    return out;
}

// The choice is checked against the present list on every call. If the chosen coin is no longer
// offered, the first one takes its place, so other methods should ask here and not read _chosen.
std::optional<WalletAsset> SendOutCard::asset() const {
    const std::vector<WalletAsset> all = assets();
    if (_chosen && std::find(all.begin(), all.end(), *_chosen) != all.end())
        return _chosen;
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// Asked for the current coin's chain, so the answer can change with the coin.
std::optional<QString> SendOutCard::own() const {
    const std::optional<WalletAsset> a = asset();
    return a && _s.wallet ? _s.wallet->addressOn(a->chain) : std::nullopt;
}

// Checks the form only. That the address isn't the user's own or the coin's contract is left to
// addressWhy().
std::optional<QString> SendOutCard::target() const {
    if (!asset())
        return std::nullopt;
    return wallet::EthAddress::tidy(_to.trimmed());
}

// Parsed anew on each call because the result depends on the coin: with 6 decimals "1.5" is
// 1500000 units, and with another count it is a different number. Zero is let through here and
// refused by why().
std::optional<BigInt> SendOutCard::value() const {
    const std::optional<WalletAsset> a = asset();
    if (!a)
        return std::nullopt;
    return wallet::chains::parseCoins(_amount, a->decimals);
}

// Ignored while a send is running. The typed address and amount stay and are judged again for the
// new coin.
void SendOutCard::choose(const WalletAsset &a) {
    if (_busy)
        return;
    _chosen = a;
    _said.reset();
    refresh();
}

// The text is stored before the field is written, and the field is left alone when it already
// shows it.
void SendOutCard::setTo(const QString &text) {
    _to = text;
    if (_toField && _toField->text() != text)
        _toField->setValue(text);
    edited();
}

// The filtered text is stored and then compared with the field, so that field and card end up
// holding the same amount.
void SendOutCard::setAmount(const QString &text) {
    _amount = amountChars(text);
    if (_amountField && _amountField->text() != _amount)
        _amountField->setValue(_amount);
    edited();
}

// Does nothing while the balance is still being read or couldn't be read. The balance goes in as
// text through setAmount(), so it is parsed and checked like a typed amount.
void SendOutCard::all() {
    const std::optional<WalletAsset> a = asset();
    if (!a || !_s.held)
        return;
    const auto [amount, settled] = _s.held(*a);
    if (!settled || !amount)
        return;
    setAmount(wallet::chains::coinsWords(*amount, a->decimals));
}

// Nothing is awaited, so the work is done by the time the caller holds the task. A blank clipboard
// leaves the present address as it is.
QCoro::Task<void> SendOutCard::paste() {
    QPointer<SendOutCard> self(this);
    const QClipboard *board = QGuiApplication::clipboard();
    const QString text = board ? board->text().trimmed() : QString();
    if (text.isEmpty() || !self)
        co_return;
    setTo(text);
}

// Typing takes back the last send's message, so the hint returns to judging the fields. Calling
// parts() and not refresh() leaves the fields in place under the user's cursor.
void SendOutCard::edited() {
    if (!_busy) {
        _said.reset();
        _loud = false;
    }
    parts();
}

// A running send comes first, then the message of the last failed one, then the first problem with
// the fields. A balance not yet settled is passed on as unknown, so the user isn't told of a
// shortage while it loads. Empty means there is nothing to say.
QString SendOutCard::hint() const {
    const std::optional<WalletAsset> a = asset();
    if (_busy) {
        if (_s.wallet && _s.wallet->usingOwn())
            return t("Working out the fee, then asking you to approve it.");
        return tf("Approve it in {wallet} on your phone.", {{"wallet", _s.wallet ? _s.wallet->walletName() : QString()}});
    }
    if (_said)
        return *_said;
    std::optional<BigInt> held;
    if (a && _s.held) {
        const auto [amount, settled] = _s.held(*a);
        if (settled)
            held = amount;
    }
    return why(a, _to, _amount, held, own()).value_or(QString());
}

// The label doubles as the readiness signal: sendButtons() and ask() compare it with the plain
// "Review and send". Those words must stay the same in all three places, and must be returned
// whenever why() finds a problem.
QString SendOutCard::buttonLabel() const {
    if (_busy)
        return _s.wallet && !_s.wallet->usingOwn()
                   ? tf("Waiting for {wallet}…", {{"wallet", _s.wallet->walletName()}})
                   : t("Sending…");
    const std::optional<WalletAsset> a = asset();
    std::optional<BigInt> held;
    if (a && _s.held) {
        const auto [amount, settled] = _s.held(*a);
        if (settled)
            held = amount;
    }
    if (why(a, _to, _amount, held, own()))
        return t("Review and send");
    // Both reads are sure to find a value: why() found no problem, so there is a coin and the
    // amount parsed with its decimals.
    return tf("Review and send {amount}", {{"amount", a->amount(*value())}});
}

void SendOutCard::ask() {
    const std::optional<WalletAsset> a = asset();
    const std::optional<BigInt> v = value();
    const std::optional<QString> to = target();
    // target() and value() prove only that the text can be read. The label comparison adds the
    // rest of why(): own address, contract address, zero amount and balance.
    if (_busy || !a || !v || !to || buttonLabel() == t("Review and send") || !_s.wallet)
        return;
    // With the app's own wallet, send() shows the quote for approval itself, so no question is
    // asked here first.
    if (_s.wallet->usingOwn()) {
        // Letting go of a QCoro task doesn't stop the coroutine; send() goes on by itself. Inside
        // this block the local t hides the function t().
        auto t = send(*a, *v, *to);
        Q_UNUSED(t);
        return;
    }
    QPointer<SendOutCard> self(this);
    const WalletAsset asset = *a;
    const BigInt amount = *v;
    const QString receiver = *to;
    // Coin, amount and receiver are copied into the choice, so what is sent is what the question
    // named, even if the fields change while it is open.
    kit::Choice go{tf("Send {amount}", {{"amount", asset.amount(amount)}}), lucide::send, [self, asset, amount, receiver] {
                       if (!self)
                           return;
                       auto t = self->send(asset, amount, receiver);
                       Q_UNUSED(t);
                   }};
    go.detail = t("Your wallet shows the transfer and asks you to approve it.");
    kit::ChoicesOptions o;
    // Names the address in full, unlike the shortened form elsewhere on the card, so it can be
    // compared with the one the user was given.
    o.title = tf("Send {amount} to {address} on {network}? It can't be taken back.",
                 {{"amount", asset.amount(amount)}, {"address", receiver}, {"network", asset.chain.name}});
    kit::common::showChoices(this, {go}, o);
}

// The arguments are taken by value because the coroutine outlives the call that started it. Each
// way in ends at the busy test, so a second confirmation during a send does nothing.
QCoro::Task<void> SendOutCard::send(WalletAsset asset, BigInt amount, QString to) {
    if (_busy || !_s.wallet)
        co_return;
    QPointer<SendOutCard> self(this);
    QPointer<wallet::Wallet> w = _s.wallet;
    // Set before the first await, so no second send can slip in, and before refresh(), so the
    // rebuilt card shows its fields and chips turned off.
    _busy = true;
    _said.reset();
    _loud = false;
    refresh();
    QPointer<QWidget> context(this);
    // The wallet calls this when it has a quote to show. If the card is gone by then, nobody can
    // be asked and the answer is no. The captured pointer is read only before the await, since a
    // coroutine lambda's captures live in the closure and not in its frame.
    wallet::Wallet::Approve approve = [context](wallet::OwnSendQuote quote) -> QCoro::Task<bool> {
        if (!context)
            co_return false;
        auto t = own_approve::approveOwnSend(context, std::move(quote));
        co_return co_await std::move(t);
    };
    std::optional<QString> hash;
    std::optional<QString> said;
    bool loud = false;
    try {
        auto sending = w->send(QString(), approve, asset, to, amount);
        hash = co_await std::move(sending);
        brisomar::haptics::fireMotor(brisomar::HapticKind::light);
    } catch (const wallet::WalletError &e) {
        // The wallet's own message is shown as it is, and made to stand out when the transfer may
        // have gone out despite the error.
        said = e.message();
        loud = e.maybeSent();
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("a send from the home: ") + stelvane::errorText(e));
        // It isn't known here whether the transfer went out, so the words ask for a look first, to
        // avoid paying twice.
        said = t("That didn't work. Look in your wallet before sending again.");
        loud = true;
    }
    // The card may have been deleted during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    _busy = false;
    if (hash) {
        // Keeps its own copy of the transfer, since the fields are cleared next and the coin may
        // change. A later failed send leaves it, and so the banner, in place.
        _sent = Sent{asset, to, *hash, amount};
        _to.clear();
        _amount.clear();
        if (_toField)
            _toField->setValue(QString());
        if (_amountField)
            _amountField->setValue(QString());
        if (_s.sent)
            _s.sent();
        kit::common::toast(this, tf("Sent {amount}", {{"amount", asset.amount(amount)}}));
    } else {
        _said = said;
        _loud = loud;
    }
    if (self)
        refresh();
}

void SendOutCard::applyTokens(const brisomar::Tokens &) {
    // Tokens can arrive while refresh() is still putting the body together; starting over then
    // would delete the half-built body.
    if (_building)
        return;
    refresh();
}

// Paints the card's background here and reports the event as handled, so the base class doesn't
// paint as well. Without a theme nothing is drawn.
bool SendOutCard::event(QEvent *e) {
    if (e->type() == QEvent::Paint) {
        QPainter p(this);
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            p.setRenderHint(QPainter::Antialiasing);
            const double r = kit::settings_kit::bevel(*tk) ? 0 : tk->radius(QStringLiteral("lg"));
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
            p.setBrush(tk->color(QStringLiteral("app-paper")));
            // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp
            // and inside the card.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        }
        return true;
    }
    return Restyled::event(e);
}

// The address and amount fields, made once: they stay across refreshes, so typing keeps its focus.
void SendOutCard::makeFields() {
    QPointer<SendOutCard> self(this);
    _toField = new brisomar::BrisomarInput;
    _toField->setObjectName(QStringLiteral("wallet-home-out-to"));
    _toField->setPlaceholder(QStringLiteral("0x…"));
    _toField->setSemanticLabel(t("The address to send to"));
    _toField->setMaxLength(120);
    _toField->setAutocorrect(false);
    _toField->setSpellCheck(false);
    // Stores the text directly and not through setTo(), which exists to push text into the field.
    _toField->setOnChanged([self](const QString &typed) {
        if (self) {
            self->_to = typed;
            self->edited();
        }
    });
    _amountField = new brisomar::BrisomarInput;
    _amountField->setObjectName(QStringLiteral("wallet-home-out-amount"));
    _amountField->setMaxLength(40);
    _amountField->setInputHints(Qt::ImhFormattedNumbersOnly);
    // Cleans the text inside the field as it is typed; the handler below applies the same
    // function, so the stored amount follows the same rule whichever way it arrives.
    _amountField->setFilters({[](const QString &, const QString &now) -> std::optional<QString> {
        return amountChars(now);
    }});
    _amountField->setOnChanged([self](const QString &typed) {
        if (self) {
            self->_amount = amountChars(typed);
            self->edited();
        }
    });
}

// One chip a coin that can be sent, the chosen one marked.
QWidget *SendOutCard::assetChips(const WalletAsset &chosenAsset) {
    QPointer<SendOutCard> self(this);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("wallet-home-out-assets"));
    auto *crow = outRow(chips, 8);
    for (const WalletAsset &each : assets()) {
        const bool chosen = each == chosenAsset;
        // While busy the chip gets an empty function and so can't be tapped. Otherwise the lambda
        // copies the coin, because each refers into a list that ends with the loop.
        auto *chip = new OutChip(each, chosen, _busy ? std::function<void()>() : [self, each] {
            if (self)
                self->choose(each);
        });
        chip->setObjectName(QStringLiteral("wallet-home-out-asset-") + each.id());
        crow->addWidget(chip, 0, Qt::AlignLeading);
    }
    crow->addStretch(1);
    // The row may be given less than the chips need side by side.
    crow->setSizeConstraint(QLayout::SetNoConstraint);
    // The chips' wanted width is ignored, so many coins don't widen the card. With the freed
    // constraint above, the row can become narrower than its chips, which is when StackWhenNarrow
    // turns it.
    chips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new StackWhenNarrow(chips, crow);
    return chips;
}

// Builds everything but the two fields anew. The flag stops a second build from starting inside
// this one, so each way out must clear it.
void SendOutCard::refresh() {
    if (_building)
        return;
    _building = true;
    // The fields stay across refreshes, so typing keeps its focus.
    const std::optional<WalletAsset> a = asset();
    QPointer<SendOutCard> self(this);
    if (!_toField)
        makeFields();
    if (a) {
        _amountField->setPlaceholder(a->contract ? QStringLiteral("25") : QStringLiteral("0.05"));
        _amountField->setSemanticLabel(tf("How much {coin}", {{"coin", a->label()}}));
    }
    _toField->setDisabled(_busy);
    _amountField->setDisabled(_busy);
    // The fields sit inside the old body, and deleting a widget deletes its children, so they are
    // taken out first and placed in the new rows below.
    _toField->setParent(nullptr);
    _amountField->setParent(nullptr);
    delete _body;
    _body = new QWidget(this);
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    layout()->addWidget(_body);
    if (!a) {
        // Without this the card would stay empty for good, as later calls would turn back at the
        // flag.
        _building = false;
        return;
    }
    auto *head = new QWidget;
    auto *hrow = outRow(head, 12);
    auto *disc = new wallet_screens::IconDisc(lucide::arrowUpToLine, kOrange, 32, 16, 0.15);
    disc->setObjectName(QStringLiteral("wallet-home-out-head-disc"));
    hrow->addWidget(disc);
    hrow->addWidget(outText(t("Send to an address"), "md", "app-ink", 600), 1);
    col->addWidget(head);
    col->addWidget(outText(tf("An exchange, another wallet of yours, anyone's: paste the address they give you for "
                              "{network}.",
                              {{"network", a->chain.name}}),
                           "sm", "app-ink-2"));
    col->addSpacing(6);
    col->addWidget(outText(t("What to send"), "xs", "app-ink-2", 600));
    QWidget *chips = assetChips(*a);
    col->addWidget(chips);
    auto *on = new QWidget;
    auto *orow = outRow(on, 6);
    orow->addWidget(new wallet_screens::NetworkIcon(a->chain, 16));
    orow->addWidget(outText(a->contract ? tf("{coin} on {network}", {{"coin", a->name}, {"network", a->chain.name}})
                                        : tf("{network}'s own coin", {{"network", a->chain.name}}),
                            "xs", "app-ink-3"),
                    1);
    col->addWidget(on);
    col->addSpacing(6);
    col->addWidget(outText(t("To"), "xs", "app-ink-2", 600));
    auto *toRow = new QWidget;
    auto *trow = outRow(toRow, 8);
    trow->addWidget(_toField, 1);
    auto *pasteIt = new OutPill(QStringLiteral("wallet-home-out-paste"), lucide::clipboard, t("Paste"), [self] {
        if (!self)
            return;
        auto t = self->paste();
        Q_UNUSED(t);
    }, false);
    trow->addWidget(pasteIt);
    col->addWidget(toRow);
    // An empty holder, as are _allSlot and _dyn below. parts() fills them, so they can change with
    // each keystroke while the rows around them stay.
    _addrSlot = new QWidget;
    new QVBoxLayout(_addrSlot);
    _addrSlot->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_addrSlot);
    col->addSpacing(6);
    col->addWidget(outText(t("How much"), "xs", "app-ink-2", 600));
    auto *amountRow = new QWidget;
    auto *arow = outRow(amountRow, 8);
    arow->addWidget(_amountField, 1);
    arow->addWidget(outText(a->symbol, "sm", "app-ink-2", 600));
    _allSlot = new QWidget;
    new QHBoxLayout(_allSlot);
    _allSlot->layout()->setContentsMargins(0, 0, 0, 0);
    arow->addWidget(_allSlot);
    col->addWidget(amountRow);
    _dyn = new QWidget;
    auto *dcol = new QVBoxLayout(_dyn);
    dcol->setContentsMargins(0, 0, 0, 0);
    dcol->setSpacing(6);
    col->addWidget(_dyn);
    _building = false;
    parts();
    // Qt doesn't show a child by itself when it is added to a parent already on screen.
    _body->show();
}

// Review and send, and while an outside wallet is asked, the way to stop waiting.
QWidget *SendOutCard::sendButtons(bool ownWallet) {
    QPointer<SendOutCard> self(this);
    auto *buttons = new QWidget;
    auto *brow = outRow(buttons, 8);
    const QString label = buttonLabel();
    // Readiness is read from the label, so the button can be pressed exactly when it names an
    // amount.
    const bool ready = !_busy && label != t("Review and send");
    auto *go = new OutPill(QStringLiteral("wallet-home-out-send"), lucide::send, label,
                           ready ? std::function<void()>([self] {
                               if (self)
                                   self->ask();
                           })
                                 : std::function<void()>(),
                           true, kOrange);
    brow->addWidget(go);
    // The app's own wallet asks for approval inside the app, so there is no outside answer to stop
    // waiting for.
    if (_busy && !ownWallet) {
        // Holds the wallet and not the card, as stopping needs nothing else.
        QPointer<wallet::Wallet> w = _s.wallet;
        auto *stop = new OutPill(QStringLiteral("wallet-home-out-stop"), lucide::x, t("Stop waiting"), [w] {
            if (w)
                w->stopWaiting();
        }, false);
        brow->addWidget(stop);
    }
    brow->addStretch(1);
    return buttons;
}

// What was sent, to whom, and the way to it on the explorer.
QWidget *SendOutCard::sentBanner() {
    // Reads _sent without a test, so it must be set; parts() checks that before calling.
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("wallet-home-out-sent"));
    auto *srow = outRow(banner, 8);
    auto *check = new brisomar::AppIcon(lucide::circleCheck, 20);
    check->setColor(wallet_screens::Hues::green());
    srow->addWidget(check);
    auto *words = new QWidget;
    auto *wcol = new QVBoxLayout(words);
    wcol->setContentsMargins(0, 0, 0, 0);
    wcol->setSpacing(2);
    wcol->addWidget(outText(tf("Sent {amount}", {{"amount", _sent->asset.amount(_sent->amount)}}), "sm", "app-ink", 600));
    wcol->addWidget(new OutShort(_sent->to), 0, Qt::AlignLeading);
    srow->addWidget(words, 1);
    // Page and opener are copied into the button, so it keeps pointing at this transfer without
    // reaching back into the card.
    const QString page = _sent->asset.chain.txPage(_sent->hash);
    auto openLink = _s.openLink;
    auto *view = new OutPill(QStringLiteral("wallet-home-out-tx"), lucide::externalLink,
                             tf("View on {explorer}", {{"explorer", _sent->asset.chain.explorerName}}),
                             [openLink, page] {
                                 if (openLink)
                                     openLink(page);
                             },
                             false);
    srow->addWidget(view);
    return banner;
}

void SendOutCard::parts() {
    const std::optional<WalletAsset> a = asset();
    // When refresh() found no coin it left the body empty, and there is no holder to fill.
    if (!a || !_addrSlot || !_allSlot || !_dyn)
        return;
    QPointer<SendOutCard> self(this);
    // takeAt() hands the item over, and deleting a layout item doesn't delete its widget, so both
    // are deleted. Spacings have no widget, and deleting null does nothing.
    for (QWidget *slot : {_addrSlot.data(), _allSlot.data(), _dyn.data()})
        while (QLayoutItem *item = slot->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    {
        QVBoxLayout *col = static_cast<QVBoxLayout *>(_addrSlot->layout());
        // A blank address gets no line at all, neither good nor bad.
        if (!_to.trimmed().isEmpty()) {
            const std::optional<QString> bad = addressWhy(a, _to, own());
            auto *line = new QWidget;
            line->setObjectName(bad ? QStringLiteral("wallet-home-out-bad") : QStringLiteral("wallet-home-out-good"));
            auto *lrow = outRow(line, 6);
            auto *mark = new brisomar::AppIcon(bad ? lucide::circleAlert : lucide::badgeCheck, 15);
            mark->setColor(bad ? kOrange : wallet_screens::Hues::green());
            lrow->addWidget(mark);
            if (bad) {
                lrow->addWidget(outText(*bad, "xs", "app-ink-2"), 1);
            } else {
                auto *said = outText(tf("An address on {network}:", {{"network", a->chain.name}}), "xs", "app-ink-2");
                said->setWordWrap(false); // one line with the address after it
                lrow->addWidget(said);
                // target() has a value here, because addressWhy() found no problem and so tidied
                // the same trimmed text.
                lrow->addWidget(new OutShort(*target()));
                lrow->addStretch(1);
            }
            col->addWidget(line);
        }
    }
    {
        QHBoxLayout *arow = static_cast<QHBoxLayout *>(_allSlot->layout());
        std::optional<BigInt> held;
        bool settled = false;
        if (_s.held)
            std::tie(held, settled) = _s.held(*a);
        // Offered only for coins with a contract. A network's own coin also pays the fee, so its
        // whole balance can't be sent. It also needs a balance that was read and is above zero.
        if (a->contract && settled && held && *held > 0) {
            auto *allIt = new OutPill(QStringLiteral("wallet-home-out-all"), lucide::stack, t("All of it"), [self] {
                if (self)
                    self->all();
            }, false);
            arow->addWidget(allIt);
        }
    }
    std::optional<BigInt> held;
    bool settled = false;
    if (_s.held)
        std::tie(held, settled) = _s.held(*a);
    QVBoxLayout *col = static_cast<QVBoxLayout *>(_dyn->layout());
    // Three states: still being read, read without success, and known. With nothing to ask for
    // balances, settled stays false and the dots remain.
    const QString holds = !settled ? QStringLiteral("…")
                          : !held  ? t("Couldn't read")
                                   : wallet_screens::groupedCoins(*held, a->decimals) + QLatin1Char(' ') + a->symbol;
    auto *youHold = outText(t("You hold") + QLatin1Char(' ') + holds, "xs", "app-ink-3");
    youHold->setObjectName(QStringLiteral("wallet-home-out-held"));
    col->addWidget(youHold);
    const bool ownWallet = _s.wallet && _s.wallet->usingOwn();
    // The own wallet is decided first, whatever the coin. For an outside wallet, a coin with a
    // contract needs the extra warning, since its fee is paid in a different coin from the one
    // being sent.
    const QString fee = ownWallet ? t("The network's fee is paid in MON, and shown before anything is sent.")
                        : !a->contract
                            ? t("Your wallet adds the network's fee.")
                            : tf("Your wallet pays the network's fee in {coin}, so it needs a little {coin} too.",
                                 {{"coin", WalletAsset::nativeOf(a->chain).symbol}});
    auto *feeNote = new QWidget;
    feeNote->setObjectName(QStringLiteral("wallet-home-out-fee"));
    auto *frow = outRow(feeNote, 6);
    auto *pump = new brisomar::AppIcon(lucide::fuel, 15);
    pump->setColor(wallet_screens::Hues::amber());
    frow->addWidget(pump, 0, Qt::AlignTop);
    frow->addWidget(outText(fee, "xs", "app-ink-2"), 1);
    col->addWidget(feeNote);
    col->addSpacing(6);
    QWidget *buttons = sendButtons(ownWallet);
    col->addWidget(buttons);
    const QString h = hint();
    if (!h.isEmpty()) {
        // A warning that money may have left is set in bold, darker ink, but not while another
        // send is running, when the hint speaks of that send.
        const bool emphasised = _loud && !_busy;
        auto *line = outText(h, "xs", emphasised ? "app-ink" : "app-ink-3", emphasised ? 600 : 400);
        line->setObjectName(QStringLiteral("wallet-home-out-hint"));
        col->addWidget(line);
    }
    if (_sent) {
        col->addSpacing(6);
        col->addWidget(sentBanner());
    }
}

} // namespace quorvel::send_out
