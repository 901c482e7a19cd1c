/*
 * Draws the VPN settings page: a card with the switch, the exit relays, the month's usage, the
 * packs on sale and the wallet that signs. The Vpn object holds the state these parts share.
 * Presses start its tasks, and its changed signal makes the parts read it again, so results come
 * back as changes and not as return values. The card updates its widgets in place, while the parts
 * below it are rebuilt whole. Building the page for the first time in a place also loads the VPN's
 * data, and a property on that place keeps rebuilds from loading it again.
 */
#include "quorvel_screens/settings/vpn_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/tabular_text.h"
#include "quorvel_screens/kit/usage_meter.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/settings/relay_check_page.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_messaging/vpn/vpn_service.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::vpn_page {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using kit::usage_meter::meterBytes;
using wallet::Wallet;
using wallet::WalletChain;
namespace EthAddress = wallet::EthAddress;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

// Empty when no relay is in effect; statusOf takes that as the sign to use words without a city.
QString cityInEffect(const Vpn &vpn) {
    const std::optional<VpnNodeInfo> node = vpn.node();
    return node ? node->city : QString();
}

// Words from the service and the nodes are plain text.
QLabel *plainLine(const QString &key, const QString &text = {}) {
    // Made without a parent; the layout it is added to provides one.
    auto *l = new QLabel(text);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

void inkAs(QLabel *label, const QString &size, const QColor &ink, const QString &weight = QStringLiteral("regular")) {
    // Without a theme the label is left as it is. The theme and the text scale are read at the
    // moment of the call, so it has to be called again when either changes.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(label);
    if (!tk)
        return;
    // At the text size set where the label stands, like the rows around it.
    const double px = tk->fontSize(size) * stelvane::view::textScaleAt(label);
    kit::inkLabel(label, kit::pageText(*tk, px, ink, std::nullopt, false, 0, weight), ink);
}

// A label that takes its ink from the theme each time the theme is read.
class InkedLine : public kit::Restyled<QLabel> {
public:
    InkedLine(const QString &key, const QString &text, std::function<QColor(const brisomar::Tokens &)> ink,
              QString size = QStringLiteral("sm"), QString weight = QStringLiteral("regular"))
        : Restyled(text), _ink(std::move(ink)), _size(std::move(size)), _weight(std::move(weight)) {
        setObjectName(key);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        inkAs(this, _size, _ink(tk), _weight);
    }

private:
    std::function<QColor(const brisomar::Tokens &)> _ink;
    QString _size, _weight;
};

QColor ink3(const brisomar::Tokens &tk) { return tk.color(QStringLiteral("app-ink-3")); }
QColor ink1(const brisomar::Tokens &tk) { return tk.color(QStringLiteral("app-ink")); }
QColor danger(const brisomar::Tokens &tk) { return kit::app_colors::danger(tk); }

kit::SettingRow *row(const QString &key, kit::SettingRowFields f) {
    auto *r = new kit::SettingRow(std::move(f));
    r->setObjectName(key);
    return r;
}

// "Full", on a small pill.
class FullBadge : public kit::Restyled<QLabel> {
public:
    FullBadge() : Restyled(tr("Full")) {
        setObjectName(QStringLiteral("vpn-full"));
        setTextFormat(Qt::PlainText);
        setContentsMargins(6, 1, 6, 1);
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        inkAs(this, QStringLiteral("xs"), kit::app_colors::warn(tk), QStringLiteral("medium"));
    }
    // The pill is painted first and the label's own text after it; the other way round the pill
    // would cover the word.
    void paintEvent(QPaintEvent *e) override {
        if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-3")));
            const QRectF box = QRectF(rect());
            // Half the height as radius makes the ends full half circles: a badge 18 px high gets
            // a radius of 9.
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(e);
    }
};

// The round badge of the card: the shield when on, the globe otherwise.
class HeroBadge : public QWidget {
public:
    HeroBadge(QPointer<Vpn> vpn) : _vpn(std::move(vpn)) { setObjectName(QStringLiteral("vpn-badge")); }
    // Set by the card, which must also call update, since assigning it repaints nothing.
    bool busy = false;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        // The state is read while painting, so a repaint is enough to show a new phase. "On"
        // counts only for a VPN that is offered; otherwise the badge takes the faint ink.
        const bool offered = _vpn && _vpn->offered();
        const bool on = offered && _vpn->phase() == VpnPhase::on;
        const QColor hue = offered ? kit::settings_kit::settingsHue(*tk) : ink3(*tk);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 px ring reaches 1 px outside its path, so an inset of 1.5 keeps it off the
        // widget's edge with half a pixel to spare.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor wash = hue;
        wash.setAlphaF(0.12);
        QColor ring = hue;
        ring.setAlphaF(on ? 0.9 : 0.35);
        p.setBrush(wash);
        p.setPen(QPen(ring, 2));
        p.drawEllipse(box);
        // The card's spinner sits in the middle while busy, so the icon is left out there.
        if (busy)
            return;
        // The icon takes half the width and is centred: in the card's 72 px badge it is 36 px wide
        // and starts at 18, 18.
        const double side = width() / 2.0;
        const brisomar::AppIconPlan plan =
            brisomar::planAppIcon(on ? lucide::shieldCheck : lucide::globe, hue, 2, false, false, isRightToLeft());
        p.translate((width() - side) / 2, (height() - side) / 2);
        plan.painter.paint(p, QSize(int(side), int(side)));
    }

private:
    QPointer<Vpn> _vpn;
};

QString titleOf(const Vpn *vpn) {
    // A missing Vpn and one that is not offered read alike, here and in the other functions that
    // put the state into words.
    if (!vpn || !vpn->offered())
        return tr("Coming soon");
    // There is no default case, so a compiler that checks enum switches can point out a phase
    // added later; the empty string at the end is for values outside the four.
    switch (vpn->phase()) {
    case VpnPhase::off:
        return tr("VPN off");
    case VpnPhase::connecting:
        return tr("Connecting\u2026");
    case VpnPhase::signing:
        return tr("Sign in your wallet");
    case VpnPhase::on:
        return tr("VPN on");
    }
    return {};
}

QString statusOf(const Vpn *vpn) {
    if (!vpn || !vpn->offered())
        return tr("The VPN is coming soon on this device.");
    // The city is put in after translation, so a translated sentence can place {city} wherever its
    // grammar wants it.
    const QString city = cityInEffect(*vpn);
    switch (vpn->phase()) {
    case VpnPhase::off:
        return city.isEmpty() ? tr("Stelvane's connections go out as usual")
                              : tr("Turn on to leave through {city}").replace(QStringLiteral("{city}"), city);
    case VpnPhase::connecting:
        return city.isEmpty() ? tr("Connecting to the relay")
                              : tr("Connecting to {city}").replace(QStringLiteral("{city}"), city);
    case VpnPhase::signing:
        return tr("Your wallet asks you to sign once, to link it to your account. Nothing is spent.");
    case VpnPhase::on:
        return city.isEmpty() ? tr("Stelvane's connections leave through a Stelvane relay")
                              : tr("Stelvane's connections leave through {city}").replace(QStringLiteral("{city}"), city);
    }
    return {};
}

// ---- Exit relay

QWidget *exitRelays(Vpn *vpn, OfficialRelays *relays) {
    QList<QWidget *> rows;
    QPointer<Vpn> v = vpn;
    // An empty list has two meanings. Before the first try has ended the row says relays are being
    // found; after it, that none offer the VPN, with the reason if there is one.
    if (vpn->nodes().empty()) {
        kit::SettingRowFields f;
        f.icon = lucide::mapPin;
        f.title = vpn->nodesTried() ? tr("No relays offer the VPN yet") : tr("Finding relays\u2026");
        if (vpn->nodesTried() && vpn->problem())
            f.subtitle = vpnProblemWords(*vpn->problem());
        rows << row(QStringLiteral("vpn-no-nodes"), std::move(f));
    }
    // The mark follows the relay in effect as the Vpn reports it, and not the last press, so it
    // moves once the Vpn has changed. With none in effect no row is marked.
    const std::optional<VpnNodeInfo> inEffect = vpn->node();
    for (const VpnNodeInfo &node : vpn->nodes()) {
        const bool chosen = inEffect && inEffect->code == node.code;
        // A full relay cannot be newly picked, but the one in effect stays enabled and marked even
        // when it has filled up.
        const bool inert = node.full && !chosen;
        // Copied for the handler, because the node belongs to a list that may have been replaced
        // by the time of the press.
        const QString code = node.code;
        auto choose = [v, code] {
            if (!v)
                return;
            // A QCoro task starts at once and runs on without its handle, so the handle can be
            // dropped; the page learns the outcome from the Vpn's change.
            auto going = v->choose(code);
            Q_UNUSED(going);
        };
        kit::SettingRowFields f;
        f.icon = lucide::mapPin;
        f.title = node.city;
        f.subtitle = pingWords(node, relays);
        if (node.full)
            f.titleTrail = new FullBadge;
        // An inert mark is given an empty function as well as the inert flag, so it has nothing to
        // call.
        auto *mark = new kit::Pick(chosen, tr("Leave through {city}").replace(QStringLiteral("{city}"), node.city),
                                   inert ? std::function<void()>() : std::function<void()>(choose), inert);
        mark->setObjectName(QStringLiteral("vpn-pick-") + node.code);
        f.valueWidget = mark;
        f.disabled = inert;
        // The row of a full relay takes no press, even when it is the one in effect; in that case
        // its mark alone keeps the action.
        if (!node.full)
            f.onPress = choose;
        rows << row(QStringLiteral("vpn-node-") + node.code, std::move(f));
    }
    auto *section = new kit::PaneSection(tr("Exit relay"), rows);
    section->setObjectName(QStringLiteral("vpn-relays"));
    return section;
}

// ---- This month

class MeterWords : public QWidget {
public:
    MeterWords(const QString &big, const QString &small) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // This stretch and the one at the end centre the two lines vertically inside the meter.
        col->addStretch();
        // The amount in tabular figures: it keeps its width as it counts up.
        _big = new kit::TabularText(big, QStringLiteral("xl"), QStringLiteral("app-ink"), 600);
        _big->setObjectName(QStringLiteral("vpn-meter-big"));
        _small = new InkedLine(QStringLiteral("vpn-meter-small"), small, ink3, QStringLiteral("sm"));
        for (QLabel *l : {_big, _small}) {
            l->setWordWrap(false);
            l->setAlignment(Qt::AlignHCenter);
            col->addWidget(l);
        }
        col->addStretch();
    }

private:
    QLabel *_big, *_small;
};

QWidget *thisMonth(Vpn *vpn) {
    const std::optional<VpnUsage> &usage = vpn->usage();
    // Until usage has arrived the counts are zero, the large figure is a dash and the meter's
    // label is empty, so that no made-up amount is shown.
    const qint64 used = usage ? usage->used : 0, free = usage ? usage->free : 0, bought = usage ? usage->extra : 0;
    // The limit is the one reported with the usage; it is not added up here from the free and
    // bought data.
    const QString limit = usage ? meterBytes(usage->limit) : QString();
    auto *words = new MeterWords(usage ? meterBytes(used) : QStringLiteral("\u2013"),
                                 usage ? tr("of {limit}").replace(QStringLiteral("{limit}"), limit) : QString());
    const QString label = usage ? tr("{used} of {limit} used")
                                      .replace(QStringLiteral("{used}"), meterBytes(used))
                                      .replace(QStringLiteral("{limit}"), limit)
                                : QString();
    auto *meter = new kit::UsageMeter(used, free, bought, 120, words, label);
    meter->setObjectName(QStringLiteral("vpn-meter"));

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("vpn-usage"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(16);
    line->addWidget(meter, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(4);
    col->addStretch();
    col->addWidget(new InkedLine(QStringLiteral("vpn-free"),
                                 usage ? tr("{n} free each month").replace(QStringLiteral("{n}"), meterBytes(free))
                                       : tr("Free each month"),
                                 ink1, QStringLiteral("sm"), QStringLiteral("medium")));
    // The same test by which buyMore leaves its section out, so the line about buying later never
    // stands above packs that are on sale. Data already bought takes the place of that line.
    const bool forSale = vpn->quintarPerGb() >= 1 && !vpn->packs().empty();
    if (bought >= 1)
        col->addWidget(new InkedLine(QStringLiteral("vpn-bought"), boughtWords(used, free, bought), ink3));
    else if (!forSale)
        col->addWidget(new InkedLine(QStringLiteral("vpn-later"), tr("Buying more is coming later."), ink3));
    if (usage) {
        // The reset is a UTC calendar day. Midnight of that same date in local time is handed on,
        // so the day does not shift with the zone: a reset at 00:00 UTC on 1 March is still 28
        // February, 19:00, at UTC-5, but the line should name 1 March.
        const QDateTime at = usage->resetsAt.toUTC();
        const QDateTime local(at.date(), QTime(0, 0), Qt::LocalTime);
        col->addWidget(new InkedLine(QStringLiteral("vpn-reset"),
                                     tr("Starts again {day}").replace(QStringLiteral("{day}"),
                                                                      network::dayWords(local.toMSecsSinceEpoch())),
                                     ink3));
        col->addWidget(new InkedLine(QStringLiteral("vpn-speed"),
                                     tr("Up to {n} Mbit/s").replace(QStringLiteral("{n}"), QString::number(usage->mbit)),
                                     ink3));
    }
    col->addStretch();
    line->addLayout(col, 1);
    auto *section = new kit::PaneSection(tr("This month"), {box});
    section->setObjectName(QStringLiteral("vpn-month"));
    return section;
}

// ---- Buy more

void askBuy(QWidget *context, QPointer<Vpn> vpn, int gb) {
    if (!vpn)
        return;
    // Used for the question alone: the purchase is given the number of GB and not this price.
    // Widening gb first keeps the product out of int arithmetic; 50 GB at 100 each asks for 5000.
    const qint64 price = qint64(gb) * vpn->quintarPerGb();
    QPointer<QWidget> page = context;
    kit::Choice buy;
    buy.label = QStringLiteral("Buy");
    buy.icon = lucide::check;
    buy.detail = QStringLiteral("Used after your free data, and kept from month to month.");
    buy.action = [vpn, gb, page] {
        // The sheet can stay open for any length of time, so the Vpn is tested again when Buy is
        // pressed.
        if (!vpn)
            return;
        // The lambda captures nothing and takes its values as parameters on purpose. Parameters
        // are copied into the coroutine's frame, whereas captures would die with the temporary
        // lambda at the first suspension.
        auto buying = [](QPointer<Vpn> v, int g, QPointer<QWidget> at) -> QCoro::Task<void> {
            auto asked = v->buy(g);
            const bool done = co_await std::move(asked);
            // The place may have gone during the wait, hence the test. A failed purchase shows no
            // toast; its reason appears under the packs, from buyProblem.
            if (done && at)
                kit::common::toast(at, tr("{n} GB added").replace(QStringLiteral("{n}"), QString::number(g)));
        }(vpn, gb, page);
        Q_UNUSED(buying);
    };
    kit::ChoicesOptions options;
    options.title = tr("Buy {n} GB of VPN data for {price}?")
                        .replace(QStringLiteral("{n}"), QString::number(gb))
                        .replace(QStringLiteral("{price}"), soulsWords(price));
    kit::common::showChoices(context, {buy}, options);
}

QWidget *buyMore(QWidget *place, Vpn *vpn, const std::function<qint64()> &balanceOf) {
    // Null stands for no section at all, when there is no price or there are no packs.
    if (vpn->quintarPerGb() < 1 || vpn->packs().empty())
        return nullptr;
    // Without a way to ask for the balance it counts as zero, which turns off any pack that costs
    // something.
    const qint64 balance = balanceOf ? balanceOf() : 0;
    QPointer<Vpn> v = vpn;
    QPointer<QWidget> at = place;
    QList<QWidget *> rows;
    for (int gb : vpn->packs()) {
        const qint64 price = qint64(gb) * vpn->quintarPerGb();
        // A balance equal to the price is enough. With 250 and a price of 100 per GB, the 2 GB
        // pack can be bought and the 3 GB pack, at 300, cannot. While a purchase runs the packs
        // are off together, so a second one cannot be started beside it.
        const bool off = vpn->buying() || balance < price;
        kit::SettingRowFields f;
        f.icon = lucide::gauge;
        f.title = tr("{n} GB").replace(QStringLiteral("{n}"), QString::number(gb));
        f.subtitle = QString::number(price) + tr(" quintar");
        f.value = tr("Buy");
        f.disabled = off;
        // The place is passed on as context, not the row: the rows are made again when the Vpn
        // changes, and the toast at the end of a purchase needs something that is still there.
        if (!off)
            f.onPress = [at, v, gb] { askBuy(at, v, gb); };
        rows << row(QStringLiteral("vpn-buy-") + QString::number(gb), std::move(f));
    }
    auto *under = new QWidget;
    under->setObjectName(QStringLiteral("vpn-buy-under"));
    auto *col = new QVBoxLayout(under);
    col->setContentsMargins(4, 6, 4, 0);
    col->setSpacing(4);
    if (vpn->buyProblem())
        col->addWidget(new InkedLine(QStringLiteral("vpn-buy-problem"), vpnProblemWords(*vpn->buyProblem()), danger));
    col->addWidget(new InkedLine(QStringLiteral("vpn-quintar"),
                                 tr("You have {n}. Bought data is used after the free data and carries over to next "
                                    "month.")
                                     .replace(QStringLiteral("{n}"), soulsWords(balance)),
                                 ink3, QStringLiteral("xs")));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("vpn-buy"));
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new kit::PaneSection(tr("Buy more"), rows));
    outer->addWidget(under);
    return box;
}

// ---- Signed by

// A QR code on its own boxed row.
QWidget *qrRow(const QString &key, const QString &label, const QString &text, double side,
               const QString &under = {}) {
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(8);
    auto *code = new pairing::QrView(label, text, side, 10);
    // Assistive tools are told what the code is for, and not the long text inside it.
    code->setAccessibleName(label);
    col->addWidget(code, 0, Qt::AlignHCenter);
    if (!under.isEmpty()) {
        auto *words = new InkedLine(key + QStringLiteral("-words"), under, ink3, QStringLiteral("xs"));
        words->setAlignment(Qt::AlignCenter);
        col->addWidget(words);
    }
    return box;
}

} // namespace

VpnWallet::VpnWallet(Vpn *vpn, Wallet *wallet, std::function<void(QWidget *)> openWallet, QWidget *parent)
    : QWidget(parent), _vpn(vpn), _wallet(wallet), _openWallet(std::move(openWallet)) {
    setObjectName(QStringLiteral("vpn-wallet-section"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // Both services feed the same rebuild, since the rows mix the wallet's connection with the
    // Vpn's problem. Either may be missing, so the first build below is called directly.
    if (_vpn)
        connect(_vpn, &Vpn::changed, this, &VpnWallet::rebuild);
    if (_wallet)
        connect(_wallet, &Wallet::changed, this, &VpnWallet::rebuild);
    rebuild();
}

VpnWallet::~VpnWallet() {
    // Acts only if this widget took a hold, so a connection started from another screen is not
    // cancelled from here. The attempt is ended before the hold is given up.
    if (_held && _wallet) {
        _wallet->cancelConnecting();
        _wallet->release();
    }
}

void VpnWallet::_connect() {
    if (!_wallet)
        return;
    // One hold is taken however often the row is pressed, and it is kept after a cancel too. That
    // matches the single release in the destructor.
    if (!_held) {
        _held = true;
        _wallet->hold();
    }
    auto starting = _wallet->startConnecting();
    Q_UNUSED(starting); // its outcome comes back as the wallet's change
}

void VpnWallet::_addPairingRows(QList<QWidget *> &rows, const QString &pairing) {
    QPointer<VpnWallet> self(this);
    rows << qrRow(QStringLiteral("vpn-connect-qr"), tr("The wallet connection, as a QR code"), pairing, 232,
                  tr("In your wallet's app, choose WalletConnect or its scanner and point it at this code. Then "
                     "approve the connection there."));
    kit::SettingRowFields copy;
    copy.icon = lucide::copy;
    copy.title = tr("Copy the link");
    copy.subtitle = tr("For a wallet's WalletConnect field. Anyone with it could answer in your place, so paste "
                       "it only into your wallet.");
    // Copied for the handler: the text passed in belongs to the rebuild that is running now and is
    // gone before a press can come.
    const QString link = pairing;
    copy.onPress = [self, link] {
        if (!self)
            return;
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(link);
        kit::common::toast(self, tr("Link copied."));
    };
    rows << row(QStringLiteral("vpn-connect-copy"), std::move(copy));
    kit::SettingRowFields cancel;
    cancel.icon = lucide::x;
    cancel.title = tr("Cancel");
    // Captures the wallet itself, so cancelling does not depend on this widget.
    QPointer<Wallet> wallet = _wallet;
    cancel.onPress = [wallet] {
        if (wallet)
            wallet->cancelConnecting();
    };
    rows << row(QStringLiteral("vpn-connect-cancel"), std::move(cancel));
}

void VpnWallet::rebuild() {
    // The old rows are deleted later because a rebuild can be set off by a press on one of them.
    // Until then they are still children, so their names are cleared to keep a lookup by name from
    // finding them in place of the new ones, and they are hidden and taken out of the layout.
    if (_shown) {
        for (QObject *o : _shown->findChildren<QObject *>())
            o->setObjectName(QString());
        _shown->hide();
        layout()->removeWidget(_shown);
        _shown->deleteLater();
        _shown = nullptr;
    }
    // Without a wallet the section stays empty.
    if (!_wallet)
        return;
    Wallet &w = *_wallet;
    const bool own = w.usingOwn();
    const std::vector<WalletChain> chains = w.chains();
    // The first chain's address stands for the wallet. The test comes first because front() must
    // not be called on an empty vector.
    const std::optional<QString> address = chains.empty() ? std::nullopt : w.addressOn(chains.front());
    const std::optional<QString> ownAddress = w.own() ? std::optional<QString>(w.own()->address()) : std::nullopt;
    const bool ready = w.ready();
    // A pairing is shown only while the wallet is not ready, so the code disappears once the
    // connection is made, even if the attempt has not been cleared yet.
    const std::optional<QString> pairing =
        !ready && w.connecting() ? std::optional<QString>(w.connecting()->uri()) : std::nullopt;
    const std::optional<QString> problem = ready ? std::nullopt : w.connectError();
    // Concerns an outside wallet alone: the session exists, but the Vpn reports a problem that
    // connecting again would solve.
    const bool reconnect = !own && _vpn && _vpn->problem() && _vpn->problem()->reconnect();

    QList<QWidget *> rows;
    kit::SettingRowFields f;
    f.icon = lucide::wallet;
    f.title = tr("Your wallet");
    // The order matters. The built-in wallet needs no session, so it comes first, and a session
    // that has to be renewed is caught before the last case would call it connected.
    if (own) {
        QString name = tr("Your Stelvane wallet");
        if (ownAddress && !ownAddress->isEmpty())
            name += QStringLiteral(" (") + EthAddress::shortForm(*ownAddress) + QLatin1Char(')');
        f.subtitle = tr("{wallet} signs by itself the first time you turn the VPN on. Nothing is spent.")
                         .replace(QStringLiteral("{wallet}"), name);
        f.value = tr("Built in");
    } else if (!w.hasSession()) {
        f.subtitle = tr("Connect a wallet to sign for the VPN once.");
        f.value = tr("Connect");
    } else if (reconnect) {
        f.subtitle = tr("Connect it again so it can sign.");
        f.value = tr("Connect");
    } else {
        f.subtitle = w.walletName();
        if (address)
            f.subtitle += QStringLiteral(" \u00b7 ") + EthAddress::shortForm(*address);
        f.value = tr("Connected");
    }
    QPointer<VpnWallet> self(this);
    // The wallet screen, or the shell's wallet place.
    f.onPress = [self] {
        if (!self)
            return;
        // The given opener goes first and the shell is the fallback; with neither, the press does
        // nothing.
        if (self->_openWallet)
            self->_openWallet(self);
        else if (shell::AppShellState *shellState = shell::AppShell::maybeOf(self))
            shellState->go(QStringLiteral("wallet"));
    };
    rows << row(QStringLiteral("vpn-wallet"), std::move(f));
    if (own && ownAddress && !ownAddress->isEmpty())
        rows << qrRow(QStringLiteral("vpn-wallet-qr"), tr("Your wallet address, as a QR code"), *ownAddress, 184);
    // Three outcomes: a running pairing shows its code with copy and cancel, a wallet that is set
    // up but not ready gets the row that starts one, and otherwise nothing is added.
    if (!pairing) {
        if (!ready && w.setUp()) {
            kit::SettingRowFields c;
            c.icon = lucide::qrCode;
            c.title = tr("Show a code to connect a wallet");
            c.subtitle = tr("Over WalletConnect. Your wallet asks you before it shares anything.");
            c.onPress = [self] {
                if (self)
                    self->_connect();
            };
            rows << row(QStringLiteral("vpn-connect"), std::move(c));
        }
    } else {
        _addPairingRows(rows, *pairing);
    }

    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new kit::PaneSection(
        tr("Signed by"), rows,
        tr("The VPN needs a wallet because it has no sign-up: your wallet signs once to link it to your account, and "
           "your month of data is counted against it instead of a name, email or phone number.")));
    auto *under = new QWidget;
    auto *ul = new QVBoxLayout(under);
    ul->setContentsMargins(4, 6, 4, 0);
    ul->setSpacing(4);
    if (problem)
        ul->addWidget(new InkedLine(QStringLiteral("vpn-wallet-problem"), *problem, danger));
    ul->addWidget(new InkedLine(QStringLiteral("vpn-testnet"),
                                tr("Test funds only, for now: Stelvane's wallet is on Monad's testnet, where MON and "
                                   "Quintar are test coins worth nothing. Signing a connection spends nothing, and no "
                                   "real money is used."),
                                ink3, QStringLiteral("xs")));
    col->addWidget(under);
    // Remembered so that the next rebuild can take exactly this box out again.
    _shown = box;
    layout()->addWidget(box);
}

QString vpnSummary(const Vpn *vpn) {
    if (!vpn || !vpn->offered())
        return tr("Coming soon");
    switch (vpn->phase()) {
    case VpnPhase::on:
        return tr("On \u00b7 {city}").replace(QStringLiteral("{city}"), cityInEffect(*vpn));
    // Waiting for the signature counts as connecting here, while the card tells the two apart.
    case VpnPhase::connecting:
    case VpnPhase::signing:
        return tr("Connecting\u2026");
    case VpnPhase::off:
        return tr("Off");
    }
    return {};
}

// Tries the most telling answer first: a relay that is down reads "Not answering", one with a
// measured time reads, say, "23 ms". Everything else falls back to the code in capitals, "fra" as
// "FRA": no relay service, a node that is not among the official relays, no status yet, or a
// status without a time.
QString pingWords(const VpnNodeInfo &node, const OfficialRelays *relays) {
    const auto &all = official_relays::all();
    const auto it = std::find_if(all.begin(), all.end(), [&](const OfficialRelay &r) { return r.code == node.code; });
    if (it != all.end() && relays) {
        if (const std::optional<RelayStatus> status = relays->statusOf(*it)) {
            if (!status->up)
                return tr("Not answering");
            if (status->ms)
                return tr("{ms} ms").replace(QStringLiteral("{ms}"), QString::number(*status->ms));
        }
    }
    return node.code.toUpper();
}

QString boughtWords(qint64 used, qint64 free, qint64 bought) {
    // Free data is used up first, so only use beyond it comes off the bought amount, held between
    // zero and what was bought. With 10 free and 5 bought, a use of 12 spends 2 and leaves 3; a
    // use of 8 gives -2, raised to 0, and leaves 5; a use of 20 is capped at 5 and leaves 0.
    const qint64 spent = std::max<qint64>(0, std::min(used - free, bought));
    return tr("{n} bought, {left} left")
        .replace(QStringLiteral("{n}"), meterBytes(bought))
        .replace(QStringLiteral("{left}"), meterBytes(bought - spent));
}

QString soulsWords(qint64 n) { return QString::number(n) + tr(" quintar"); }

// ---- The card

VpnHero::VpnHero(Vpn *vpn, OfficialRelays *relays, bool open, QWidget *parent)
    : Restyled(parent), _vpn(vpn), _relays(relays) {
    setObjectName(QStringLiteral("vpn-hero"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(20, 18, 20, 18);
    line->setSpacing(16);
    auto *badge = new HeroBadge(_vpn);
    badge->setFixedSize(72, 72);
    _badge = badge;
    auto *badgeLine = new QHBoxLayout(badge);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    // Laid out inside the badge, so it turns in the middle of the painted disc.
    _spinner = new kit::QuorvelSpinner(29);
    badgeLine->addWidget(_spinner, 0, Qt::AlignCenter);
    line->addWidget(badge, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(4);
    _title = plainLine(QStringLiteral("vpn-title"));
    _status = plainLine(QStringLiteral("vpn-status"));
    _problem = plainLine(QStringLiteral("vpn-problem"));
    col->addWidget(_title);
    col->addWidget(_status);
    col->addWidget(_problem);
    line->addLayout(col, 1);
    // Read once: a card built while the VPN is not offered has no switch and does not listen to
    // the relays, and a later offer adds them only when the card is made again.
    const bool offered = vpn && vpn->offered();
    if (offered) {
        _switch = new brisomar::BrisomarSwitch;
        _switch->setObjectName(QStringLiteral("vpn-switch"));
        _switch->setSwitchSize(brisomar::BrisomarSwitchSize::md);
        _switch->setSemanticLabel(tr("VPN"));
        QPointer<Vpn> v = _vpn;
        // The switch only passes the wish on. What it shows afterwards is set in _changed, from
        // the Vpn.
        _switch->setOnChanged([v](bool on) {
            if (!v)
                return;
            if (on) {
                auto going = v->turnOn();
                Q_UNUSED(going);
            } else {
                auto going = v->turnOff(std::nullopt);
                Q_UNUSED(going);
            }
        });
        line->addWidget(_switch, 0, Qt::AlignVCenter);
    }
    if (vpn)
        connect(vpn, &Vpn::changed, this, &VpnHero::_changed);
    if (offered && relays) {
        connect(relays, &OfficialRelays::changed, this, &VpnHero::_changed);
        // Listeners are counted by hand apart from the signal connection, so _listening records
        // that one was added and the destructor has one to remove.
        relays->addListener();
        _listening = true;
    }
    // Called once the labels, the spinner and the switch exist, as it fills them in.
    _changed();
    if (offered && open) {
        // Takes the weak pointer as a parameter, so that it lives in the coroutine's frame. The
        // steps run one after another: the stored state, then the relay list if it is still empty,
        // then the usage. The Vpn can go during any wait, so it is tested after a wait before it
        // is used again.
        auto opening = [](QPointer<Vpn> v) -> QCoro::Task<void> {
            co_await v->load();
            if (!v)
                co_return;
            if (v->nodes().empty()) {
                co_await v->loadNodes();
                if (!v)
                    co_return;
            }
            co_await v->refreshUsage();
        }(_vpn);
        Q_UNUSED(opening);
    }
}

VpnHero::~VpnHero() {
    if (_listening && _relays)
        _relays->removeListener();
}

void VpnHero::_changed() {
    Vpn *vpn = _vpn;
    const bool offered = vpn && vpn->offered();
    const bool busy = offered && (vpn->phase() == VpnPhase::connecting || vpn->phase() == VpnPhase::signing);
    // The badge is kept as a plain widget, so this cast holds only as long as the constructor
    // stores a HeroBadge there.
    static_cast<HeroBadge *>(_badge)->busy = busy;
    _spinner->setVisible(busy);
    _badge->update();
    _title->setText(titleOf(vpn));
    _status->setText(statusOf(vpn));
    const bool troubled = offered && vpn->problem();
    _problem->setText(troubled ? vpnProblemWords(*vpn->problem()) : QString());
    // Hidden and not just emptied, so that it leaves no gap under the status.
    _problem->setVisible(troubled);
    // Follows the wish as well as the phase, so the switch stays on while connecting or signing
    // and does not jump back until the connection stands.
    if (_switch)
        _switch->setValue(vpn->wantOn() || vpn->phase() == VpnPhase::on);
}

// The three lines are plain labels that do not follow the theme themselves, so the card inks them
// here. Its own colours are read while painting, and update is enough for those.
void VpnHero::applyTokens(const brisomar::Tokens &tk) {
    inkAs(_title, QStringLiteral("lg"), ink1(tk), QStringLiteral("semibold"));
    inkAs(_status, QStringLiteral("sm"), ink3(tk));
    inkAs(_problem, QStringLiteral("sm"), danger(tk));
    update();
}

void VpnHero::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
    p.setBrush(tk->color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- The page

QList<QWidget *> vpnPage(QWidget *place, Vpn *vpn, OfficialRelays *relays, std::function<qint64()> balance,
                         Wallet *wallet, std::function<void(QWidget *)> openWallet, Me *profile) {
    QList<QWidget *> parts;
    // The page's place is kept across its rebuilds: it remembers the opening.
    const char *opened = "vpnOpened";
    // The first build in a place opens the page; later ones find the property and skip the
    // loading. Without a place there is nothing to remember it on, so each build counts as an
    // opening.
    const bool open = !place || !place->property(opened).toBool();
    // Marked only once the VPN is offered. A page first built before that still loads when it is
    // built again with the offer.
    if (place && vpn && vpn->offered())
        place->setProperty(opened, true);
    parts << new VpnHero(vpn, relays, open);
    // Without an offer the page ends after the card and a footnote.
    if (!vpn || !vpn->offered()) {
        auto *note = new kit::SettingsFootnote(
            tr("Stelvane's VPN runs in the app on Android, Mac, Windows and Linux, not in a browser. iPhone is next."));
        note->setObjectName(QStringLiteral("vpn-footnote"));
        parts << note;
        return parts;
    }
    QPointer<Vpn> v = vpn;
    QPointer<OfficialRelays> r = relays;
    QPointer<QWidget> at = place;
    auto *relaysLive = new kit::PaneLive(vpn, &Vpn::changed, [v, r]() -> QWidget * {
        return v ? exitRelays(v, r) : nullptr;
    });
    // The ping times come from the relays and change without the Vpn changing, so this part
    // listens to both. With relaysLive as the receiver the connection ends when it does.
    if (relays)
        QObject::connect(relays, &OfficialRelays::changed, relaysLive, &kit::PaneLive::rebuild);
    parts << relaysLive;
    parts << new kit::PaneLive(vpn, &Vpn::changed, [v]() -> QWidget * { return v ? thisMonth(v) : nullptr; });
    auto *buyLive = new kit::PaneLive(vpn, &Vpn::changed, [v, at, balance]() -> QWidget * {
        return v ? buyMore(at, v, balance) : nullptr;
    });
    // The balance is the profile's: a new count changes what can be bought.
    if (profile)
        QObject::connect(profile, &Me::changed, buyLive, &kit::PaneLive::rebuild);
    parts << buyLive;
    // Not wrapped in a PaneLive: it rebuilds its own content and must itself survive the changes,
    // because destroying it cancels a pairing it has begun and gives up its hold.
    if (wallet)
        parts << new VpnWallet(vpn, wallet, std::move(openWallet));
    auto *note = new kit::SettingsFootnote(
        tr("Only Stelvane goes through the VPN: the relays, link previews and files it reaches see the relay's VPN "
           "address, not yours. Other apps on this device go out as usual. The relay passes Stelvane's traffic on and "
           "counts how much, never where it went, and keeps no logs of it. Your wallet signs once, the first time; "
           "nothing is spent."));
    note->setObjectName(QStringLiteral("vpn-footnote"));
    parts << note;
    return parts;
}

QList<QWidget *> vpnPage(QWidget *place, settings_screens::SettingsModel &model) {
    // Reads the services at the time of the call; a weak pointer whose object has gone arrives as
    // null, which the other overload takes as not there.
    const settings_screens::SettingsServices &s = model.services();
    return vpnPage(place, s.vpn, s.officials, s.quintarBalance, s.wallet, s.openWallet, s.profile);
}

} // namespace quorvel::vpn_page
