/*
 * Puts the choice of way out on the settings page and carries it to the Tunnel. A press goes
 * through _press and choose to _choose, which awaits chooseTunnel and then stores the problem, if
 * there is one; rebuild draws the rows again from the tunnel's state and from _busy, _editing and
 * _shownProblem. The address field is made once and moved in and out of each new body, so it has
 * to leave the old body before that is deleted. The IP mask row is separate and writes straight to
 * Net.
 */
#include "quorvel_screens/settings/hide_from_relay.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tor_core.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel::network {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

const char *const kExampleHop = "relay.example.com";

QString hopWords() {
    return tr("Your connection to your relay goes through a second relay first. That one sees your address but "
              "nothing you say or who you talk to; yours sees only the second relay's. Worth it when someone else "
              "runs it.");
}

QString torWords(bool available) {
    return available ? tr("Everything Stelvane connects to goes through the Tor network, so no server learns where "
                          "you are, and it gets past networks that block messengers. Slower to connect, and it uses "
                          "more battery.")
                     : tr("Not in Stelvane on this device yet.");
}

// The sentences the way out gives; anything else is shown as it came.
const QStringList &knownProblems() {
    // The English sentence is the key: tunnelSays compares the whole text, so a sentence reworded
    // where it is produced, but not here, is shown untranslated. The list is built once and handed
    // out by reference.
    static const QStringList known{
        QStringLiteral("That's the relay you already use. A hop has to be another one."),
        QStringLiteral("That relay doesn't carry hops."),
        QStringLiteral("That relay doesn't carry hops to yours."),
        QStringLiteral("That relay didn't take the hop."),
        QStringLiteral("That relay didn't answer in time."),
        QStringLiteral("That relay couldn't be reached."),
        QStringLiteral("Tor isn't in this build of Stelvane."),
        QStringLiteral("Tor couldn't find its way into the network."),
        QStringLiteral("no folder to keep Tor's state in"),
        QStringLiteral("Tor was given a folder it can't use"),
        QStringLiteral("Tor's proxy couldn't open on this device"),
        QStringLiteral("Tor couldn't be set up"),
    };
    return known;
}

void styleLine(QLabel *label, bool bad) {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(label);
        if (!tk)
            return;
        const QColor ink = bad ? kit::app_colors::danger(*tk) : tk->color(QStringLiteral("app-ink-2"));
        kit::inkLabel(label, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink), ink);
    });
}

} // namespace

QCoro::Task<std::optional<QString>> chooseTunnel(QPointer<QWidget> context, QPointer<Tunnel> tunnel, TunnelWay way,
                                                 std::optional<QString> hop) {
    // A missing tunnel is reported in the same form as a failed choice, so the caller needs no
    // case of its own for it.
    if (!tunnel)
        co_return QStringLiteral("Tor couldn't be set up");
    auto choosing = tunnel->choose(way, std::move(hop));
    std::optional<QString> problem = co_await std::move(choosing);
    // The widget can go while the choice is awaited, so the pointer is looked at again here. No
    // problem means the way was taken, and only then is there a toast.
    if (!problem && context) {
        const char *said = way == TunnelWay::tor   ? "Going through Tor"
                           : way == TunnelWay::hop ? "Going through another relay"
                                                   : "Your relay sees your address again";
        kit::common::toast(context, tr(said));
    }
    co_return problem;
}

// The order of the cases matters: trouble replaces the usual line for either way, a hop is named
// next, and what is left is Tor. At a progress of 45 the last case gives "Finding a way into Tor…
// 45%".
std::optional<QString> tunnelStatusWords(const Tunnel &tunnel) {
    if (tunnel.way() == TunnelWay::off)
        return std::nullopt;
    if (const std::optional<QString> trouble = tunnel.trouble())
        return tunnelSays(*trouble);
    if (tunnel.way() == TunnelWay::hop)
        return t(QStringLiteral("Going through {hop}")).replace(QStringLiteral("{hop}"), tunnel.hop());
    switch (tunnel.torState()) {
    case TorState::ready:
        return tr("Connected through Tor");
    case TorState::failed:
        return tr("Tor couldn't find its way into the network.");
    default:
        return t(QStringLiteral("Finding a way into Tor\u2026 {n}%"))
            .replace(QStringLiteral("{n}"), QString::number(tunnel.torProgress()));
    }
}

bool tunnelStatusBad(const Tunnel &tunnel) {
    return tunnel.trouble().has_value() || (tunnel.way() == TunnelWay::tor && tunnel.torState() == TorState::failed);
}

QString tunnelSays(const QString &english) {
    // The sentence about typing an address is known by its opening alone, so the example after it
    // is free to differ; the others have to match in full.
    if (english.startsWith(QLatin1String("Type a relay's address, like ")) || knownProblems().contains(english))
        return t(english);
    return english;
}

QString ipMaskHint() {
    return tr("Calls and direct links with friends go through the relay too, so nobody you talk to learns your "
              "device's network address. Calls may take a moment longer to connect.");
}

QString ipMaskFooter() {
    return tr("Anyone who isn't your friend never learns it either way, and link previews are always fetched by the "
              "relay. The relay itself still sees your address, as any server does: a VPN hides it from that too.");
}

void setIpMask(QWidget *context, Net &net, bool on) {
    net.setHelpersOnly(on);
    if (context)
        kit::common::toast(context, on ? tr("Your IP address is masked") : tr("Your IP address is no longer masked"));
}

QWidget *ipMaskSection(Net &net) {
    auto *toggle = new brisomar::BrisomarSwitch;
    toggle->setObjectName(QStringLiteral("ip-mask-switch"));
    toggle->setAccessibleName(tr("Mask my IP address"));
    toggle->setValue(net.helpersOnly());
    QPointer<Net> n = &net;
    QPointer<QWidget> at = toggle;
    toggle->setOnChanged([n, at](bool on) {
        if (n)
            setIpMask(at, *n, on);
    });
    kit::SettingRowFields f;
    f.icon = lucide::shieldCheck;
    f.title = QStringLiteral("Mask my IP address");
    f.subtitle = ipMaskHint();
    f.extra = toggle;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("ip-mask"));
    return new kit::PaneSection(QString(), {row}, QString(), ipMaskFooter());
}

// ---- The section

HideFromRelaySection::HideFromRelaySection(Tunnel *tunnel, std::function<bool()> torAvailable, QWidget *parent)
    : QWidget(parent), _tunnel(tunnel), _torAvailable(std::move(torAvailable)) {
    setObjectName(QStringLiteral("hide-from-relay"));
    // rebuild asks this each time it draws, so the default tries to open a Tor engine on each
    // redraw; a caller can pass its own answer instead.
    if (!_torAvailable)
        _torAvailable = [] { return TorCore::open() != nullptr; };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Made a single time with the section as parent. rebuild lends it to the hop box, so the typed
    // text lives on while the rows are replaced.
    _hop = new brisomar::BrisomarInput(this);
    _hop->setObjectName(QStringLiteral("tunnel-hop-address"));
    _hop->setFieldSize(brisomar::BrisomarFieldSize::md);
    _hop->setType(brisomar::BrisomarInputType::url);
    _hop->setAutocorrect(false);
    _hop->setSemanticLabel(tr("The other relay's address"));
    _hop->setAccessibleName(tr("The other relay's address"));
    _hop->setPlaceholder(tr(kExampleHop));
    _hop->setInitialText(tunnel ? tunnel->hop() : QString());
    _hop->hide();
    QPointer<HideFromRelaySection> self = this;
    _hop->setOnSubmitted([self](const QString &text) {
        if (self)
            self->choose(TunnelWay::hop, text);
    });
    if (tunnel)
        connect(tunnel, &Tunnel::changed, this, &HideFromRelaySection::rebuild);
    rebuild();
}

HideFromRelaySection *HideFromRelaySection::keptIn(QWidget *place, Tunnel *tunnel) {
    // Found by object name anywhere below place, so the name set in the constructor must stay the
    // same. A section made for another tunnel isn't reused, as its signal and field belong to that
    // one. A new section has no parent until the caller places it.
    if (place)
        if (auto *kept = place->findChild<HideFromRelaySection *>(QStringLiteral("hide-from-relay")))
            if (kept->_tunnel == tunnel)
                return kept;
    return new HideFromRelaySection(tunnel);
}

// These titles repeat the ones rebuild gives its rows and have to be kept in step with them. Tor's
// words are asked for as if it were available, so the search text doesn't depend on the build.
QList<std::pair<QString, QString>> HideFromRelaySection::findable() {
    return {
        {tr("Hide it from your relay too"), QString()},
        {tr("Don't hide it"), tr("Quickest. Your relay sees your address.")},
        {tr("Through another relay"), hopWords()},
        {tr("Through Tor"), torWords(true)},
    };
}

void HideFromRelaySection::choose(TunnelWay way, std::optional<QString> hop) {
    if (_busy)
        return;
    // The task starts at once and runs on after its handle is dropped, so the caller doesn't wait;
    // the result comes back through _shownProblem and a redraw.
    auto choosing = _choose(way, std::move(hop));
    Q_UNUSED(choosing);
}

QCoro::Task<void> HideFromRelaySection::_choose(TunnelWay way, std::optional<QString> hop) {
    if (_busy)
        co_return;
    // _busy is set before the first redraw, which reads it, and before the await, so a second
    // choice made meanwhile is turned away. The last problem is cleared so it doesn't stand beside
    // a new attempt.
    _busy = way;
    _shownProblem.reset();
    rebuild();
    QPointer<HideFromRelaySection> self = this;
    auto choosing = chooseTunnel(this, _tunnel, way, std::move(hop));
    const std::optional<QString> problem = co_await std::move(choosing);
    // The section can be deleted during the await; its members mustn't be touched then.
    if (!self)
        co_return;
    // Cleared before the last redraw, since rebuild keeps a problem line hidden while a choice
    // runs.
    _busy.reset();
    _shownProblem = problem ? std::optional<QString>(tunnelSays(*problem)) : std::nullopt;
    // After a failed hop _editing stays as it was, so an open field keeps the typed address with
    // the problem under it. After a success the field stays in view anyway while the tunnel's way
    // is hop.
    if (!problem && way == TunnelWay::hop)
        _editing = false;
    rebuild();
}

void HideFromRelaySection::_press(TunnelWay way) {
    if (_busy || !_tunnel || _tunnel->way() == way)
        return;
    if (way == TunnelWay::hop && _tunnel->hop().isEmpty()) {
        // Nothing stored to go through yet: ask for an address first.
        _editing = true;
        rebuild();
        return;
    }
    choose(way);
}

QLabel *HideFromRelaySection::_line(const QString &key, const QString &text, bool bad) {
    auto *label = new QLabel(text);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The property marks the label for styling: rebuild and event look for labels where it is
    // valid, whether true or false, and pass its value to styleLine. The colour can't be set here,
    // since the label has no parent to take a theme from.
    label->setProperty("bad", bad);
    return label;
}

QWidget *HideFromRelaySection::_hopBox(const std::optional<QString> &status, bool bad) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("tunnel-hop-box"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    // Adding the field to this layout moves it out of the section and into the box; rebuild takes
    // it back before deleting the box.
    column->addWidget(_hop);
    _hop->show();
    if (_tunnel && _tunnel->way() == TunnelWay::hop && status)
        column->addWidget(_line(QStringLiteral("tunnel-hop-status"), *status, bad));
    // While the field is open for editing the problem stands here, right under it; otherwise
    // rebuild puts it below the rows, so it is shown in one place.
    if (_shownProblem && !_busy && _editing)
        column->addWidget(_line(QStringLiteral("tunnel-problem"), *_shownProblem, true));
    return box;
}

QWidget *HideFromRelaySection::_twoHopsRow() {
    auto *twoHops = new brisomar::BrisomarSwitch;
    twoHops->setAccessibleName(tr("Two hops"));
    // Needs a tunnel: rebuild adds this row only when the way is hop, which it takes from a tunnel
    // that exists.
    twoHops->setValue(_tunnel->twoHops());
    QPointer<Tunnel> tunnel = _tunnel;
    twoHops->setOnChanged([tunnel](bool on) {
        if (tunnel)
            tunnel->setTwoHops(on);
    });
    kit::SettingRowFields f;
    f.icon = lucide::route;
    f.title = QStringLiteral("Two hops");
    f.subtitle = tr("The relay you go through passes your connection on through a relay someone shares with "
                    "everyone on Stelvane first. It never sees your address or what you say; the first relay "
                    "sees your address, but not where it ends up. Slower, and it stops working while no shared "
                    "relay is there.");
    f.extra = twoHops;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("tunnel-two-hops"));
    return row;
}

QWidget *HideFromRelaySection::_hopUseRow() {
    QPointer<HideFromRelaySection> self = this;
    const bool checking = _busy == TunnelWay::hop;
    kit::SettingRowFields f;
    if (!checking)
        f.icon = lucide::check;
    else
        f.extra = new kit::QuorvelSpinner(18);
    f.title = checking ? QStringLiteral("Checking it answers\u2026") : QStringLiteral("Check it and go through it");
    f.subtitle = tr("Nothing changes unless that relay answers and carries hops to yours.");
    f.onPress = [self] {
        // The text is read at the press, so what was typed after the row was drawn counts.
        if (self && !self->_busy)
            self->choose(TunnelWay::hop, self->_hop->text());
    };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("tunnel-hop-use"));
    return row;
}

QWidget *HideFromRelaySection::_noteBox(const QString &key, const QString &text, bool bad, const QString &name) {
    auto *box = new QWidget;
    if (!name.isEmpty())
        box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 8);
    column->addWidget(_line(key, text, bad));
    return box;
}

void HideFromRelaySection::rebuild() {
    // The address field outlives the rows around it, and keeps its focus.
    const bool typing = _hop->lineEdit() && _hop->lineEdit()->hasFocus();
    // The field has to be out of the old body before the delete, or it would be deleted as its
    // child. Its focus was noted first, because hiding it takes the focus away.
    _hop->setParent(this);
    _hop->hide();
    delete _body;
    _body = nullptr;
    const TunnelWay way = _tunnel ? _tunnel->way() : TunnelWay::off;
    const std::optional<QString> status = _tunnel ? tunnelStatusWords(*_tunnel) : std::nullopt;
    const bool bad = _tunnel && tunnelStatusBad(*_tunnel);
    const bool hopShown = _editing || way == TunnelWay::hop;
    const bool tor = _torAvailable && _torAvailable();
    QPointer<HideFromRelaySection> self = this;

    // The spinner comes before the check. Going from no hiding to Tor, the Tor row spins while the
    // check stays on "Don't hide it" until the tunnel reports the new way.
    const auto mark = [&](TunnelWay of) -> QWidget * {
        if (_busy == of)
            return new kit::QuorvelSpinner(18);
        if (way == of)
            return new brisomar::AppIcon(lucide::check, 18);
        return nullptr;
    };
    const auto press = [self](TunnelWay of) {
        return [self, of] {
            if (self)
                self->_press(of);
        };
    };
    const auto make = [](const QString &key, kit::SettingRowFields f) {
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(key);
        return row;
    };

    QList<QWidget *> rows;
    kit::SettingRowFields off;
    off.icon = lucide::globe;
    off.title = QStringLiteral("Don't hide it");
    off.subtitle = tr("Quickest. Your relay sees your address.");
    off.extra = mark(TunnelWay::off);
    if (way != TunnelWay::off)
        off.onPress = press(TunnelWay::off);
    rows << make(QStringLiteral("tunnel-off"), std::move(off));

    kit::SettingRowFields hop;
    hop.icon = lucide::network;
    hop.title = QStringLiteral("Through another relay");
    hop.subtitle = hopWords();
    hop.extra = _busy == TunnelWay::hop ? nullptr : mark(TunnelWay::hop);
    if (way != TunnelWay::hop)
        hop.onPress = press(TunnelWay::hop);
    rows << make(QStringLiteral("tunnel-hop"), std::move(hop));

    if (hopShown)
        rows << _hopBox(status, bad);
    if (way == TunnelWay::hop)
        rows << _twoHopsRow();
    if (hopShown)
        rows << _hopUseRow();

    kit::SettingRowFields torRow;
    torRow.icon = lucide::eyeOff;
    torRow.title = QStringLiteral("Through Tor");
    torRow.subtitle = torWords(tor);
    torRow.extra = mark(TunnelWay::tor);
    torRow.disabled = !tor;
    if (tor && way != TunnelWay::tor)
        torRow.onPress = press(TunnelWay::tor);
    rows << make(QStringLiteral("tunnel-tor"), std::move(torRow));
    if (way == TunnelWay::tor && status)
        rows << _noteBox(QStringLiteral("tunnel-tor-status"), *status, bad, QStringLiteral("tunnel-tor-box"));
    // Left out when it says the same as the status line, so one sentence isn't shown twice.
    if (_shownProblem && _shownProblem != status && !_busy && !_editing)
        rows << _noteBox(QStringLiteral("tunnel-problem"), *_shownProblem, true);

    auto *section = new kit::PaneSection(
        QStringLiteral("Hide it from your relay too"), rows,
        tr("Your relay sees your network address, as any server you connect to does. Either of these keeps it from "
           "the relay as well."),
        tr("Calls still go through your relay's call server, which sees your address for a call it carries: Tor "
           "can't carry live sound well. Direct is off while either is on, so calls with friends go through the "
           "relay too."));
    _body = section;
    layout()->addWidget(section);
    // Styled only now: the theme is found through the parents, which the labels have since the
    // section joined the layout.
    for (QLabel *label : section->findChildren<QLabel *>())
        if (label->property("bad").isValid())
            styleLine(label, label->property("bad").toBool());
    if (typing && hopShown)
        _hop->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool HideFromRelaySection::event(QEvent *e) {
    if (kit::isStyleEvent(e) && _body)
        for (QLabel *label : _body->findChildren<QLabel *>())
            if (label->property("bad").isValid())
                styleLine(label, label->property("bad").toBool());
    // Child events arrive while the constructor is still making the field, when _hop is null. Past
    // that, this brings the focus back when the whole section is moved to a new page.
    kit::keepFocusAcross(this, _hop ? _hop->lineEdit() : nullptr, _hadFocus, e);
    return QWidget::event(e);
}

} // namespace quorvel::network
