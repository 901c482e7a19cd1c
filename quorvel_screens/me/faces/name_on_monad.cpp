/*
 * Looks up the on-chain proof of a username and shows it in two widgets: a pill, visible only when
 * the proof fits the expected holder, and a settings row for the user's own name. Each owns a
 * MonadProof, which works through the callbacks in MonadLinks: it takes what is already known at
 * once, then awaits the full answer and emits changed. On that signal the pill restyles itself and
 * the row is built anew. Pressing either opens the proof's transaction page, or the contract's
 * page when there is no transaction. The functions at the end word the notices about names that
 * changed hands.
 */
#include "quorvel_screens/me/faces/name_on_monad.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/wallet/name_chain_nodes.h"
#include "stelvane_base/platform.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::faces {

namespace {
const QColor kMonad = QColor::fromRgba(0xFF836EF9);
constexpr double kIcon = 16;
constexpr double kLinkIcon = 12;
// Room round the pill for its focus ring: 2 wide, 2 outside.
constexpr double kRingOffset = 2;
constexpr double kRingWidth = 2;
// The sum of the ring's offset and width, 2 + 2. sizeHint adds it on every side and paintEvent
// takes it off again, so the pill is drawn smaller than its widget.
constexpr int kRingRoom = 4;

// Fills each {key} in the text: "See it on {explorer}" with the key "explorer" and the value
// "Monadscan" gives "See it on Monadscan". A text without the key comes back as it was.
QString replaced(QString text, const QString &key, const QString &value) {
    return text.replace(u'{' + key + u'}', value);
}

// The Monad test network's mark, as its network icon draws it.
void paintMonadMark(QPainter &p, const QRectF &box) {
    // The coin painter is given only a width and draws from the origin, so the painter is moved to
    // the box first and put back afterwards.
    p.save();
    p.translate(box.topLeft());
    wallet_screens::CoinPainter{wallet_screens::CoinPainter::Mark::monad, wallet_screens::CoinColors::monad()}.paint(
        p, box.width());
    p.restore();
}
} // namespace

// The callbacks that need the nodes share one NameChainNodes, which lives as long as any copy of
// them does.
MonadLinks MonadLinks::chain() {
    MonadLinks l;
    const auto nodes = std::make_shared<wallet::NameChainNodes>();
    l.proof = [nodes](QString key) { return NameChain::proof(std::move(key), nodes); };
    l.provenNow = [](const QString &key) { return NameChain::provenNow(key); };
    l.contractKnown = [] { return !NameChain::contract().isEmpty(); };
    // The opening runs on its own; its outcome is neither awaited nor reported.
    l.open = [](const QString &url) {
        auto opening = stelvane::platform::openInBrowser(url);
        Q_UNUSED(opening);
    };
    l.txPage = [nodes](const QString &hash) { return nodes->txPage(hash); };
    l.contractPage = [nodes] { return NameChain::explorerPage(*nodes); };
    return l;
}

MonadProof::MonadProof(MonadLinks links, QObject *parent) : QObject(parent), _links(std::move(links)) {}

// A key is looked up once in a row: asking again for the same one does nothing, nor does an empty
// key or an unknown contract. What provenNow returns is stored without a signal, so both widgets
// refresh themselves after calling this.
void MonadProof::ask(const QString &key) {
    if (key.isEmpty() || key == _askedKey || !contractKnown())
        return;
    // Set before follow starts, because follow compares against it when the answer comes.
    _askedKey = key;
    _proof = _links.provenNow ? _links.provenNow(key) : std::nullopt;
    if (_links.proof)
        follow(QPointer<MonadProof>(this), key);
}

// Holds the object through a QPointer, since it may be destroyed while the lookup is awaited.
QCoro::Task<void> MonadProof::follow(QPointer<MonadProof> self, QString key) {
    std::optional<NameProof> found;
    try {
        // Copied into the coroutine, so the callable outlives the object that held it during the
        // wait.
        auto proof = self->_links.proof;
        found = co_await proof(key);
    } catch (const std::exception &) {
        co_return; // a failed lookup changes nothing
    }
    // If one key is asked for and then another, a late answer to the first no longer matches
    // _askedKey and is dropped.
    if (!self || self->_askedKey != key)
        co_return;
    // An empty answer also replaces what provenNow gave, so a pill already on show can disappear
    // here.
    self->_proof = found;
    Q_EMIT self->changed();
}

// A proof with a transaction never falls back to the contract's page: without a txPage callback
// there is no link at all. The contract's page serves when there is no proof yet or it names no
// transaction.
std::optional<QString> MonadProof::page() const {
    if (_proof && _proof->tx)
        return _links.txPage ? std::optional<QString>(_links.txPage(*_proof->tx)) : std::nullopt;
    return _links.contractPage ? _links.contractPage() : std::nullopt;
}

NameOnMonadPill::NameOnMonadPill(QString handle, QString holder, MonadLinks links, QWidget *parent)
    : QWidget(parent), _handle(std::move(handle)), _holder(std::move(holder)),
      _proof(new MonadProof(std::move(links), this)) {
    setObjectName(QStringLiteral("profile-monad-pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_proof, &MonadProof::changed, this, &NameOnMonadPill::restyle);
    // A handle that is not a good username is never asked about, so its pill stays hidden.
    if (Me::goodUsername(me::tidyHandle(_handle)))
        _proof->ask(Me::nameKeyOf(_handle));
    restyle();
}

// With no expected holder any proof will do. Otherwise the two must be equal, so a name proven for
// another account shows no pill.
bool NameOnMonadPill::shown() const {
    const std::optional<NameProof> &p = _proof->proof();
    return p && (_holder.isEmpty() || p->holder == _holder);
}

std::optional<QString> NameOnMonadPill::link() const { return shown() ? _proof->page() : std::nullopt; }

// The sentence goes through words::t with its placeholders still in it, so the lookup text is the
// same for every name; the handle and the explorer are filled in afterwards.
QString NameOnMonadPill::sentence() const {
    const QString name = u'@' + me::tidyHandle(_handle);
    const QString words = _proof->proof() && _proof->proof()->tx
                              ? QStringLiteral("{name} is held by this account on Monad. Open the transaction on {explorer}.")
                              : QStringLiteral("{name} is held by this account on Monad. Open it on {explorer}.");
    return replaced(replaced(brisomar::words::t(words), QStringLiteral("name"), name), QStringLiteral("explorer"),
                    QStringLiteral("Monadscan"));
}

// Brings everything that depends on the proof up to date, at construction and after each change. A
// pill without a link is still shown, but takes no keyboard focus, hand cursor or tip.
void NameOnMonadPill::restyle() {
    const bool on = shown();
    const bool linked = link().has_value();
    setAccessibleName(on ? sentence() : QString());
    setFocusPolicy(on && linked ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(on && linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The tip is given its sentence when it is made, and that sentence changes once a transaction
    // is known, so the old tip is replaced rather than kept.
    delete _tip;
    _tip = nullptr;
    if (on && linked) {
        kit::HoverTipPlace below;
        below.below = true;
        _tip = new kit::HoverTip(this, sentence(), below);
    }
    setVisible(on);
    // sizeHint is empty while the pill is hidden, so the layout has to ask again whenever it comes
    // or goes.
    updateGeometry();
    update();
}

QSize NameOnMonadPill::sizeHint() const {
    if (!shown())
        return QSize(0, 0);
    double gap = 4, fontSize = 12;
    QFont f = font();
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<NameOnMonadPill *>(this))) {
            gap = t->space(1);
            // The words grow with the app's text size.
            fontSize = t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this);
        }
    });
    f.setPixelSize(int(std::round(fontSize)));
    f.setWeight(QFont::DemiBold);
    const double text = QFontMetricsF(f).horizontalAdvance(brisomar::words::t(QStringLiteral("Verified on Monad")));
    // These steps mirror how paintEvent advances x and must change with it. With a gap of 4 and
    // words 100 wide this is 142; a link adds 16, and the ring's room 8 more, 166 in all.
    double w = 10 + kIcon + gap + 2 + text + 10;
    if (link())
        w += gap + kLinkIcon;
    return QSize(int(std::ceil(w)) + 2 * kRingRoom, int(std::ceil(std::max(kIcon, QFontMetricsF(f).height()) + 8)) + 2 * kRingRoom);
}

void NameOnMonadPill::paintEvent(QPaintEvent *) {
    if (!shown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        double hairline = 1, gap = 4, fontSize = 12;
        bool bevel = false;
        QColor ink = palette().color(QPalette::WindowText), ink3 = ink;
        if (t) {
            hairline = t->len(QStringLiteral("brisomar-hairline"));
            gap = t->space(1);
            fontSize = t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this);
            bevel = t->raw(QStringLiteral("app-chrome-style")).value_or(QString()).trimmed() == u"bevel";
            ink = t->color(QStringLiteral("app-ink"));
            ink3 = t->color(QStringLiteral("app-ink-3"));
        }
        const QRectF pill = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
        // Drawn half a hairline further in, so the stroke, centred on its path, stays within the
        // pill. A pill 24 high with a hairline of 1 gives a box of 23 and a radius of 11.5.
        const QRectF box = pill.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2);
        const double radius = bevel ? 0 : box.height() / 2;
        QColor fill = kMonad;
        fill.setAlphaF(_hovered ? 0.24f : 0.14f);
        QColor border = kMonad;
        border.setAlphaF(0.55f);
        p.setPen(QPen(border, hairline));
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        if (ringShown())
            brisomar::paintFocusRing(p, pill, bevel ? std::optional<double>(0) : std::nullopt, kRingOffset, kRingWidth,
                                     brisomar::focusRingColorAt(this));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = kRingRoom + 10;
        // Takes the next stretch of the line and returns its left edge, so it must be called once
        // per item, in reading order. In a widget 166 wide with x at 14, an icon 16 wide goes to
        // 14, or to 136 right to left; x is then 30 either way.
        auto place = [&](double w) {
            const double at = rtl ? width() - x - w : x;
            x += w;
            return at;
        };
        paintMonadMark(p, QRectF(place(kIcon), (height() - kIcon) / 2, kIcon, kIcon));
        x += gap + 2;
        QFont f = font();
        f.setPixelSize(int(std::round(fontSize)));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(ink);
        const QString words = brisomar::words::t(QStringLiteral("Verified on Monad"));
        const double tw = QFontMetricsF(f).horizontalAdvance(words);
        p.drawText(QRectF(place(tw), 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, words);
        if (link()) {
            x += gap;
            const brisomar::AppIconPlan plan =
                brisomar::planAppIcon(stelvane::icons::lucide::externalLink, ink3, 2, true, false, rtl);
            p.save();
            p.translate(place(kLinkIcon), (height() - kLinkIcon) / 2);
            plan.painter.paint(p, QSizeF(kLinkIcon, kLinkIcon));
            p.restore();
        }
    });
}

// The link is worked out at the moment of the press, so it follows the latest proof. A hidden pill
// has none and does nothing.
void NameOnMonadPill::press() {
    if (const auto l = link(); l && _proof->links().open)
        _proof->links().open(*l);
}

void NameOnMonadPill::enterEvent(QEnterEvent *e) {
    _hovered = true;
    update();
    QWidget::enterEvent(e);
}

void NameOnMonadPill::leaveEvent(QEvent *e) {
    _hovered = false;
    update();
    QWidget::leaveEvent(e);
}

// Letting go outside the widget cancels the click. The ring's room round the pill counts as
// inside.
void NameOnMonadPill::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
    QWidget::mouseReleaseEvent(e);
}

void NameOnMonadPill::keyPressEvent(QKeyEvent *e) {
    // These keys end here; the base class would ignore them and let them travel on to the parent.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        press();
        return;
    }
    QWidget::keyPressEvent(e);
}

void NameOnMonadPill::focusInEvent(QFocusEvent *e) {
    // The ring is for the keyboard: a click focuses without one.
    _keyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                     e->reason() == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(e);
}

// The keyboard flag is left as it is, since the next focusInEvent sets it anew.
void NameOnMonadPill::focusOutEvent(QFocusEvent *e) {
    update();
    QWidget::focusOutEvent(e);
}

namespace {
// The row's leading tile: the Monad test network's mark on a purple wash.
class MonadTile : public QWidget {
public:
    MonadTile() {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new wallet_screens::NetworkIcon(wallet::WalletChain::monadTestnet(), 20), 0, Qt::AlignCenter);
    }
    QSize sizeHint() const override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<MonadTile *>(this));
        // Rounded up to whole pixels: with a rem of 16 the side is 29.6 and becomes 30, the same
        // as without a theme.
        const int side = int(std::ceil(t ? t->lenOf(QStringLiteral("1.85rem")) : 30));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double r = 8;
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                r = backgrounds::lookCorner(*t, QStringLiteral("0.55rem"));
        });
        QColor tile = kMonad;
        tile.setAlphaF(0.16f);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(rect(), r, r);
    }
};
} // namespace

// Only the state "on" asks for a proof; in any other state the row shows its title with no
// subtitle or link.
OwnNameOnMonadRow::OwnNameOnMonadRow(QString state, QString handle, QString title, MonadLinks links, QWidget *parent)
    : QWidget(parent), _state(std::move(state)), _title(std::move(title)),
      _proof(new MonadProof(std::move(links), this)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    connect(_proof, &MonadProof::changed, this, &OwnNameOnMonadRow::rebuild);
    if (_state == u"on")
        _proof->ask(Me::nameKeyOf(handle));
    rebuild();
}

// The contract has to be known because page() can answer without any proof. The row may therefore
// link to the contract's page first and to the transaction once the proof arrives.
std::optional<QString> OwnNameOnMonadRow::link() const {
    return _state == u"on" && _proof->contractKnown() ? _proof->page() : std::nullopt;
}

// Empty when there is nothing to open, so the row does not promise a page it cannot reach.
QString OwnNameOnMonadRow::subtitle() const {
    if (!link())
        return {};
    const QString words = _proof->proof() && _proof->proof()->tx ? QStringLiteral("See the transaction on {explorer}")
                                               : QStringLiteral("See it on {explorer}");
    return replaced(brisomar::words::t(words), QStringLiteral("explorer"), QStringLiteral("Monadscan"));
}

// Makes a complete new row each time, since the subtitle and the press handler are handed over
// when it is built.
void OwnNameOnMonadRow::rebuild() {
    const std::optional<QString> to = link();
    kit::SettingRowFields fields = kit::SettingRowFields::titled(_title);
    fields.lead = new MonadTile;
    fields.subtitle = subtitle();
    fields.layout = kit::SettingRowLayout::trailing;
    if (to)
        fields.onPress = [open = _proof->links().open, url = *to] {
            if (open)
                open(url);
        };
    auto *next = new kit::SettingRow(std::move(fields));
    next->setObjectName(QStringLiteral("profile-name-chain"));
    // Taking the old row out of the layout neither hides nor deletes it. It is hidden at once so
    // the two never overlap, and deleteLater frees it only when control is back in the event loop,
    // after any of its handlers has returned.
    if (_row) {
        layout()->replaceWidget(_row, next);
        _row->hide();
        _row->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    _row = next;
}

// Any kind other than "old" and "contradicts" gets the last sentence, that the name now belongs to
// another account.
QString ownNameWords(const QString &name, const QString &kind) {
    if (kind == u"old")
        return u'@' + name + QStringLiteral(" is still held by this device's old key");
    if (kind == u"contradicts")
        return QStringLiteral("The relay says @") + name + QStringLiteral(" is yours, yet gives it to another account when others ask");
    return u'@' + name + QStringLiteral(" now belongs to another account on this relay");
}

QString friendNameChangedLabel(const QString &name) {
    return u'@' + name + QStringLiteral(" now belongs to another account on the relay");
}

// A handle starting with @ is repeated whole, while a display name is cut to its first word for
// the opening: "First Last" gives "If First changed or gave up their username". The closing words
// use the full name in both cases.
QString friendNameChangedHint(const QString &who) {
    const QString w = who.startsWith(u'@') ? who : who.section(u' ', 0, 0);
    return QStringLiteral("If ") + w + QStringLiteral(" changed or gave up their username, that's why. You're still talking to the ") +
           who + QStringLiteral(" you added.");
}

// Joins the label and the hint into one text, for places that show both together.
QString friendNameChangedWords(const QString &name, const QString &who) {
    return friendNameChangedLabel(name) + QStringLiteral(". ") + friendNameChangedHint(who);
}

} // namespace quorvel::faces
