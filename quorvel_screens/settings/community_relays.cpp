/*
 * Shows how community relays are paid, lets the user claim a relay by its address and lists the
 * relays earning now. The screen's state sits in a few members, and _rebuild() makes the whole
 * content anew from them after each change. read() fetches the rules and the list, and claim()
 * sends the typed address with the network's signer, then reads again. Both are coroutines that
 * can outlast the screen, so they share a flag with it that the destructor clears. The address
 * field is the one content widget kept from one rebuild to the next.
 */
#include "quorvel_screens/settings/community_relays.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/leave_on_escape.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/app_http.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::network {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

// Used as the field's placeholder, in the settings lines and in the hint for an empty address, so
// the three agree.
const char *const kExampleHub = "wss://relay.example.org/hub";

// The relay carrier signs with the network's identity; none without either.
std::shared_ptr<stelvane::crypto::NetSigner> hubSigner(const Net *net) {
    if (!net || !net->hub())
        return nullptr;
    return net->signer();
}

// Margins and spacing are whole pixels, so the look's step is rounded to the nearest one.
int step(const brisomar::Tokens &tk, int n) { return int(std::lround(tk.space(n))); }

// The settings lines in small monospace, restyled with the look.
class RewardLines : public kit::Restyled<QLabel> {
public:
    explicit RewardLines(const QString &text) : Restyled<QLabel>(text) {
        setObjectName(QStringLiteral("reward-lines"));
        // Plain text keeps the angle brackets of the signed-out placeholder from rewardLines() as
        // characters instead of markup.
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setWordWrap(true);
        restyle();
    }

private:
    void applyTokens(const brisomar::Tokens &tk) override {
        // The page's text style, so the lines grow with the text size.
        const QColor ink = tk.color(QStringLiteral("app-ink-2"));
        kit::inkLabel(this, kit::pageText(tk, tk.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink,
                                           std::nullopt, true), ink);
        setContentsMargins(step(tk, 4), step(tk, 3), step(tk, 4), step(tk, 3));
    }
};

// How relays are paid, in the page's text style.
class RulesText : public kit::Restyled<QLabel> {
public:
    explicit RulesText(const QString &text) : Restyled<QLabel>(text) {
        setObjectName(QStringLiteral("reward-rules"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        restyle();
    }

private:
    void applyTokens(const brisomar::Tokens &tk) override {
        const QColor ink = tk.color(QStringLiteral("app-ink"));
        kit::inkLabel(this, kit::pageText(tk, tk.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this), ink), ink);
        setContentsMargins(step(tk, 4), step(tk, 3), step(tk, 4), step(tk, 3));
    }
};

// A box whose layout's margins (and spacing) are steps of the look:
// start/end, top, bottom and between.
class SteppedBox : public kit::Restyled<QWidget> {
public:
    SteppedBox(int sides, int top, int bottom, int between = 0)
        : _sides(sides), _top(top), _bottom(bottom), _between(between) {
        // The layout has to be in place before restyling, since applyTokens() sets its margins.
        new QVBoxLayout(this);
        restyle();
    }

private:
    void applyTokens(const brisomar::Tokens &tk) override {
        layout()->setContentsMargins(step(tk, _sides), step(tk, _top), step(tk, _sides), step(tk, _bottom));
        // Zero leaves the layout's own default spacing; it does not mean no gap.
        if (_between)
            layout()->setSpacing(step(tk, _between));
    }
    int _sides, _top, _bottom, _between;
};

} // namespace

// Sizes from 1048576 bytes up are given in MB with one decimal, smaller ones in whole KB. So
// 1572864 reads "1.5 MB" and 1536 reads "2 KB", as 1.5 is rounded away from zero, while anything
// under 512 bytes reads "0 KB".
QString rewardSize(qint64 bytes) {
    if (bytes > 1048575)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

// Turns a share of one into whole percent: 0.125 gives 12.5, which rounds to 13.
qint64 rewardPercent(double share) { return std::llround(share * 100.0); }

// The lines a relay's owner pastes into its settings. Without an account the last one holds a
// placeholder to fill in by hand.
QString rewardLines(const QString &accountId) {
    return QStringLiteral("QUORVEL_FED=open\nQUORVEL_PUBLIC_HUB=") + QString::fromUtf8(kExampleHub) +
           QStringLiteral("\nQUORVEL_REWARD_TO=") +
           (accountId.isEmpty() ? QStringLiteral("<your Stelvane id>") : accountId);
}

// The sentence is translated with its marks still in it and the numbers are put in afterwards, so
// the lookup key stays the same whatever the rules are.
QString rewardRulesWords(const RewardRules &rules) {
    return t(QStringLiteral("{daily} Quintar a day for a relay that is up {up}% of the time, and {per} more for each "
                            "{step} it carries for people on Stelvane's relay, up to {most} a day. Paid each morning "
                            "for the day before."))
        .replace(QStringLiteral("{daily}"), QString::number(rules.daily))
        .replace(QStringLiteral("{up}"), QString::number(rewardPercent(rules.up)))
        .replace(QStringLiteral("{per}"), QString::number(rules.perStep))
        .replace(QStringLiteral("{step}"), rewardSize(rules.step))
        .replace(QStringLiteral("{most}"), QString::number(rules.most));
}

// With 9 of 12 probes up and 2097152 bytes carried this reads "Up 75% today · Carried 2.0 MB
// today". A relay not probed yet has no share to give, and leaving that part out also avoids
// dividing by zero.
QString rewardedRelayWords(const RewardedRelay &relay) {
    QStringList parts;
    if (relay.probes != 0)
        parts << t(QStringLiteral("Up {n}% today"))
                     .replace(QStringLiteral("{n}"),
                              QString::number(rewardPercent(double(relay.up) / double(relay.probes))));
    parts << t(QStringLiteral("Carried {n} today")).replace(QStringLiteral("{n}"), rewardSize(relay.bytes));
    return parts.join(QStringLiteral(" \u00b7 "));
}

CommunityRelaysScreen::CommunityRelaysScreen(Net *net, RelayRewards::Http http, QUrl base, QWidget *parent)
    : QWidget(parent), _net(net), _http(std::move(http)), _base(std::move(base)) {
    setObjectName(QStringLiteral("community-relays"));
    // A transport passed in wins over the network's own. If neither exists _http stays empty:
    // read() then reports a problem and claim() stops before sending.
    if (!_http && net && net->wayOut())
        _http = appHttpVia(*net->wayOut());
    _hub = new brisomar::BrisomarInput(this);
    _hub->setObjectName(QStringLiteral("reward-hub"));
    _hub->setFieldSize(brisomar::BrisomarFieldSize::md);
    _hub->setType(brisomar::BrisomarInputType::url);
    _hub->setAutocorrect(false);
    _hub->setSemanticLabel(tr("Your relay's address"));
    _hub->setAccessibleName(tr("Your relay's address"));
    _hub->setPlaceholder(QString::fromUtf8(kExampleHub));
    QPointer<CommunityRelaysScreen> self = this;
    _hub->setOnSubmitted([self](const QString &) {
        if (self) {
            // The task runs on after the returned object is dropped; claim() handles its own
            // errors and the closing of the screen.
            auto claiming = self->claim();
            Q_UNUSED(claiming);
        }
    });

    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    brisomar::QuorvelPageOptions o;
    o.heading = tr("Run a relay, earn Quintar");
    o.body = _scroll;
    o.showBack = true;
    // In the blue of the network's settings, as the relay page it comes from.
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", QStringLiteral("blue")}});
    hue->setContent(new brisomar::QuorvelPage(std::move(o)));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(hue);
    kit::leaveOnEscape(this);
    // The field and the scroll area must exist by now, as _rebuild() uses both. This first content
    // shows the looking row until read() replaces it.
    _rebuild();
    auto reading = read();
    Q_UNUSED(reading);
}

// Coroutines still waiting hold their own reference to this flag, so they can read it after the
// screen is gone.
CommunityRelaysScreen::~CommunityRelaysScreen() { *_alive = false; }

QString CommunityRelaysScreen::accountId() const {
    const auto signer = hubSigner(_net);
    return signer ? signer->id() : QString();
}

QCoro::Task<void> CommunityRelaysScreen::read() {
    // Copied before the first await. After one, *alive has to be checked before any member is
    // used, in the error path as well.
    std::shared_ptr<bool> alive = _alive;
    if (!_http) {
        _problem = tr("no way out");
        _rebuild();
        co_return;
    }
    // Made on first need and then shared by read() and claim().
    if (!_rewards)
        _rewards = std::make_unique<RelayRewards>(_base, _http);
    try {
        auto listing = _rewards->list();
        RewardsList list = co_await std::move(listing);
        if (!*alive)
            co_return;
        _rules = list.rules;
        _relays = std::move(list.relays);
        _problem.reset();
    } catch (const std::exception &e) {
        if (!*alive)
            co_return;
        // A list from an earlier read is kept, but _rebuild() shows the problem in its place until
        // a read succeeds and clears it.
        _problem = stelvane::errorText(e);
    }
    _rebuild();
}

QCoro::Task<void> CommunityRelaysScreen::claim() {
    std::shared_ptr<bool> alive = _alive;
    const auto signer = hubSigner(_net);
    if (!signer) {
        kit::common::toast(this, tr("Sign in first."));
        co_return;
    }
    const QString address = _hub->text().trimmed();
    if (address.isEmpty()) {
        kit::common::toast(this, tr("Your relay's address first, like ") + QString::fromUtf8(kExampleHub) + u'.');
        co_return;
    }
    // The row is disabled during a claim, but Enter in the field still gets here, so a second
    // claim is stopped by this check.
    if (_claiming || !_http)
        co_return;
    if (!_rewards)
        _rewards = std::make_unique<RelayRewards>(_base, _http);
    // Set before the rebuild, which reads it to disable the claim row.
    _claiming = true;
    _rebuild();
    try {
        auto claiming = _rewards->claim(address, signer);
        const RewardsClaim got = co_await std::move(claiming);
        if (!*alive)
            co_return;
        kit::common::toast(this, t(QStringLiteral("{host} is yours. It earns from today."))
                                     .replace(QStringLiteral("{host}"), got.host),
                           std::nullopt, brisomar::BrisomarToastTone::success);
        _hub->controller()->setValue(QString());
        // The claim is over before the list is read again, so the row is usable while that goes
        // on.
        _claiming = false;
        _rebuild();
        auto reading = read();
        // read() turns its own failures into _problem, so a failed listing is not reported below
        // as a failed claim. Nothing of the screen is used after this await, so the flag needs no
        // further check.
        co_await std::move(reading);
        co_return;
    } catch (const std::exception &e) {
        if (!*alive)
            co_return;
        // The typed address stays for another try.
        kit::common::toast(this, stelvane::errorText(e), std::nullopt, brisomar::BrisomarToastTone::danger);
    }
    _claiming = false;
    _rebuild();
}

// Replaces the whole content while keeping what the user would miss: the typed address, the focus
// and the scroll position. Each is noted or moved aside before the old content goes.
void CommunityRelaysScreen::_rebuild() {
    const bool typing = _hub->lineEdit() && _hub->lineEdit()->hasFocus();
    // The field is taken out of the old content, which would otherwise delete it along with the
    // typed text. Changing its parent hides it and costs it the focus, hence the show() and
    // setFocus() further down.
    _hub->setParent(this);
    _hub->hide();
    const QString id = accountId();
    QPointer<CommunityRelaysScreen> self = this;
    // Makes a row from its parts. Without onPress it only informs, as the rows for a problem, for
    // looking and for an empty list do.
    const auto row = [](const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                        const QString &subtitle = {}, std::function<void()> onPress = {}) {
        kit::SettingRowFields f;
        f.icon = icon;
        f.title = title;
        f.subtitle = subtitle;
        f.onPress = std::move(onPress);
        auto *r = new kit::SettingRow(std::move(f));
        if (!key.isEmpty())
            r->setObjectName(key);
        return r;
    };

    auto *inner = new SteppedBox(4, 2, 6, 4);
    auto *col = static_cast<QVBoxLayout *>(inner->layout());

    auto *pays = new RulesText(rewardRulesWords(_rules));
    col->addWidget(new kit::PaneSection(
        tr("How it pays"), {pays}, QString(),
        tr("What a relay carried is counted by Stelvane's relay itself, from the messages it passes to it and takes "
           "from it. A relay sees which installs talk and when, never what they say.")));

    const QString lines = rewardLines(id);
    // The lines are captured by value because the press comes long after this function has
    // returned.
    auto *copy = row(QStringLiteral("reward-copy"), lucide::copy, t(QStringLiteral("Copy these lines")), {}, [self, lines] {
        if (!self)
            return;
        QApplication::clipboard()->setText(lines);
        kit::common::toast(self, tr("Copied."), std::nullopt, brisomar::BrisomarToastTone::success);
    });
    auto *field = new SteppedBox(4, 2, 2);
    field->layout()->addWidget(_hub);
    _hub->show();
    kit::SettingRowFields claimRow;
    claimRow.icon = lucide::circleCheck;
    claimRow.title = t(QStringLiteral("Claim my relay"));
    // An empty id means there is no signer, so a claim could not be signed. The handler is
    // attached only to an enabled row.
    claimRow.disabled = _claiming || id.isEmpty();
    if (!claimRow.disabled)
        claimRow.onPress = [self] {
            if (self) {
                auto claiming = self->claim();
                Q_UNUSED(claiming);
            }
        };
    auto *claimIt = new kit::SettingRow(std::move(claimRow));
    claimIt->setObjectName(QStringLiteral("reward-claim"));
    col->addWidget(new kit::PaneSection(
        tr("Your relay"), {new RewardLines(lines), copy, field, claimIt}, QString(),
        tr("Run the relay on a server of yours (the guide is in Help, Running your own relay), add these lines to "
           "its settings and restart it. Then claim it here.")));

    // The order of the cases matters: a problem comes before a list, and a list not read yet is
    // told apart from one that was read and is empty.
    QList<QWidget *> earning;
    if (_problem)
        earning << row(QStringLiteral("reward-problem"), lucide::circleAlert, *_problem);
    else if (!_relays)
        earning << row(QStringLiteral("reward-looking"), lucide::globe, t(QStringLiteral("Looking\u2026")));
    else if (_relays->empty())
        earning << row(QStringLiteral("reward-none"), lucide::globe,
                       t(QStringLiteral("None yet. Yours could be the first.")));
    else
        for (const RewardedRelay &r : *_relays) {
            kit::SettingRowFields f;
            f.icon = r.linked ? lucide::network : lucide::globe;
            // The service's words, shown as plain text.
            f.title = r.host;
            f.subtitle = rewardedRelayWords(r);
            f.value = QString::number(r.paid) + QStringLiteral(" \u2728");
            auto *relayRow = new kit::SettingRow(std::move(f));
            relayRow->setObjectName(QStringLiteral("reward-relay-") + r.host);
            earning << relayRow;
        }
    auto *relays = new kit::PaneSection(tr("Relays earning now"), earning);
    relays->setObjectName(QStringLiteral("reward-relays"));
    col->addWidget(relays);
    col->addStretch(1);

    // Read before the old content is taken out, since the bar's range follows the content.
    const int at = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the previous content on the spot. Taking it out first allows a
    // deferred delete, which is needed because the rebuild can start inside a press on the claim
    // row, itself part of that content.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    inner->setAutoFillBackground(false);
    _scroll->setWidget(inner);
    _inner = inner;
    if (at > 0)
        _scroll->verticalScrollBar()->setValue(at);
    // Someone typing when a read finishes can go on without clicking the field again.
    if (typing)
        _hub->lineEdit()->setFocus(Qt::OtherFocusReason);
}

} // namespace quorvel::network
