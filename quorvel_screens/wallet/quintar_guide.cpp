/*
 * Builds the "Earn Quintar" sheet and keeps its text in step with what the services answer. The
 * constructor draws an empty state and starts start(), which asks for the referral record and then
 * lets readWallet() fetch the own address and the standing. Each answer lands in a member, and
 * rebuild() makes a new body from the members for the tab that is picked. link() runs from a
 * button of the wallet tab, stores its outcome as a message and reads the wallet again. The
 * coroutines can outlive the widget, so they test a QPointer to it after a wait before they touch
 * a member.
 */
#include "quorvel_screens/wallet/quintar_guide.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::quintar_guide {

using stelvane::Json;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

namespace {

// A value of the amounts as the relay sent it, else the default.
QString amountOf(const Json &record, const char *key, const char *fallback) {
    // The fallback covers a record that is no object, one without amounts, and amounts of another
    // type. With {"amounts": {"join": 75}} the key join gives "75", while active, being absent,
    // gives its default.
    if (!record.is_object() || !record.contains("amounts") || !record["amounts"].is_object())
        return QString::fromUtf8(fallback);
    const Json &a = record["amounts"];
    if (!a.contains(key))
        return QString::fromUtf8(fallback);
    const Json &v = a[key];
    // Integers are tested first because is_number() holds for them too. Read as a double, 1000000
    // would be printed as "1e+06".
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // What is left, such as null, a boolean or a list, counts as not sent.
    return QString::fromUtf8(fallback);
}

// The label lets the mouse through, so a press on the words reaches the widget beneath them.
kit::ThemeText *guideText(const QString &text, const char *size, const char *ink, int weight, double lineHeight = 0) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight, lineHeight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// An icon in the Quintar gold.
class GuideGold : public kit::Restyled<brisomar::AppIcon> {
public:
    GuideGold(const stelvane::icons::LucideIcon &icon, double size) : Restyled<brisomar::AppIcon>(icon, size) {}

protected:
    // The gold is worked out from the tokens handed in, not fixed at construction, so an icon can
    // follow a change of theme.
    void applyTokens(const brisomar::Tokens &t) override { setColor(wallet_screens::quintarGold(t)); }
};

// The numbered circle of a step.
class StepNumber : public QWidget {
public:
    explicit StepNumber(int n) : _n(n) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent *) override {
        // Without a theme above the widget there are no colours or fonts to draw with, so nothing
        // is painted.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        // The disc goes down before the number, which would otherwise be covered by it.
        kit::paintDiscFill(this, QStringLiteral("app-paper-3"));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(tk->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("bold")).font());
        p.setPen(tk->color(QStringLiteral("app-ink")));
        p.drawText(rect(), Qt::AlignCenter, QString::number(_n));
    }

private:
    int _n;
};

// Makes one numbered row of a tab. A key names the row, and the key with "-text" names its body
// text, so "guide-step-link" also gives "guide-step-link-text"; without a key both stay unnamed.
// The bottom margin of 12 sets the steps apart, as the tabs' own columns have no spacing.
QWidget *step(int n, const QString &title, const QString &text, const QString &key = {}) {
    auto *row = new QWidget;
    if (!key.isEmpty())
        row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 12);
    line->setSpacing(12);
    // The number stays level with the title when the text beside it wraps over several lines.
    line->addWidget(new StepNumber(n), 0, Qt::AlignTop);
    auto *words = new QWidget;
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(guideText(title, "md", "app-ink", 700, 1.3));
    auto *body = guideText(text, "sm", "app-ink-2", 400, 1.4);
    body->setObjectName(key.isEmpty() ? QString() : key + QStringLiteral("-text"));
    col->addWidget(body);
    line->addWidget(words, 1);
    return row;
}

// A strong button is drawn in ink with paper-coloured words, any other in paper with ink-coloured
// words. With an empty action no tap handler is set, which is how walletTab() shows a link that is
// under way.
brisomar::BrisomarPressable *button(const QString &label, const stelvane::icons::LucideIcon &icon, std::function<void()> action,
                                    const QString &key, bool strong = true) {
    auto *b = new brisomar::BrisomarPressable;
    b->setObjectName(key);
    b->setSemanticLabel(label);
    b->setButton(true);
    if (action)
        b->setOnTap(std::move(action));
    // The tokens are looked up at each paint, so the colours are those of the theme at that
    // moment. The lambda holds b as a plain pointer because it is handed to b itself.
    b->setPainter([b, strong](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(b);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(strong ? (st.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink"))
                                    : (st.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper"))));
        // A radius of half the height makes the ends round: a button 44 high gets 22.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (st.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(b));
    });
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addStretch(1);
    const QString ink = strong ? QStringLiteral("app-paper") : QStringLiteral("app-ink");
    row->addWidget(new kit::TokenIcon(icon, 18, ink));
    auto *words = new kit::ThemeText(label, QStringLiteral("md"), ink, 700);
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->setElided(true);
    // Maximum keeps the label from growing past its text, so the stretches on both sides centre
    // the icon and the words as a pair. A label too long for the button can still shrink, and is
    // then elided.
    words->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(words, 1);
    row->addStretch(1);
    return b;
}

} // namespace

QString codeWords(const Json &record) {
    // A code is shown even if the record also asks for a phone number. An absent record arrives
    // here as an empty object and ends at the last sentence.
    if (record.is_object() && record.contains("code") && record["code"].is_string())
        return tf("Yours is {code}.", {{"code", QString::fromStdString(record["code"].get<std::string>())}});
    if (record.is_object() && record.value("needPhone", false) == true)
        return t("Verify your phone number in Settings › Me first: one number, one code.");
    return t("It's on the Invite friends page once your phone number is verified.");
}

// Each number falls back on its own, so a record that holds some of them mixes sent values with
// defaults. An empty object gives 50, 200, 15 and 500.
QString earnWords(const Json &record) {
    return tf("{join} Quintar when they join, {active} more once they've been active for {days} days, and {phone} more "
              "when they verify their phone number.",
              {{"join", amountOf(record, "join", "50")},
               {"active", amountOf(record, "active", "200")},
               {"days", amountOf(record, "days", "15")},
               {"phone", amountOf(record, "phone", "500")}});
}

QString linkStatus(bool read, const std::optional<QString> &address, bool linked) {
    // This test has to come first: before the read is over the address is empty too, and the next
    // test would tell a user with a wallet that there is none.
    if (!read)
        return t("Checking…");
    if (!address)
        return t("This device has no Stelvane wallet. It is made from your account's recovery words, on the device that has them.");
    // The first six and the last four characters stand for the address, so 42 characters become 11
    // with the ellipsis.
    const QString shortAddress = address->left(6) + QStringLiteral("…") + address->right(4);
    if (linked)
        return tf("Your Stelvane wallet {address} is linked.", {{"address", shortAddress}});
    return tf("Link your Stelvane wallet {address} to your account. Quintar is only ever withdrawn to the wallet linked to it.",
              {{"address", shortAddress}});
}

QString linkedWords(qint64 readyMs, const QDateTime &now) {
    // The moment becomes local time here, so the date is the day on this device. A moment equal to
    // now counts as ready. The C locale writes the month in English, as in "5 Mar".
    const QDateTime ready = QDateTime::fromMSecsSinceEpoch(readyMs);
    if (ready > now)
        return tf("Linked. Quintar can be withdrawn to it from {date}.", {{"date", QLocale::c().toString(ready.date(), QStringLiteral("d MMM"))}});
    return t("Linked.");
}

QuintarGuide::QuintarGuide(GuideServices services, std::function<void(QWidget *)> open, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _open(std::move(open)) {
    setObjectName(QStringLiteral("quintar-guide"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    // The layout has to be there already, since rebuild() adds the body to it. This first body is
    // drawn from the defaults, before a service has answered.
    rebuild();
    // A QCoro task runs from the call on and goes on after the task object is dropped, so the
    // constructor doesn't wait for the reads.
    auto starting = start();
    Q_UNUSED(starting);
}

bool QuintarGuide::linked() const {
    // When the chain gives an answer it decides alone, and the standing isn't looked at. Without
    // an own address the result is false on both ways.
    if (_s.chain) {
        if (const std::optional<ChainQuintar> chain = _s.chain())
            return _address && chain->linkedTo(_address);
    }
    // Just the own address is put in lower case, so this match relies on the standing holding its
    // wallet in lower case.
    return _standing && _standing->wallet && _address && *_standing->wallet == _address->toLower();
}

void QuintarGuide::showWallet(bool on) {
    _onWallet = on;
    rebuild();
}

// The two reads run one after the other: the wallet is read after the referral record has come or
// failed. A failure is logged and leaves _referral empty, so the invite tab keeps its defaults and
// the wallet tab still gets its turn.
QCoro::Task<void> QuintarGuide::start() {
    QPointer<QuintarGuide> self(this);
    if (_s.referral) {
        try {
            auto asking = _s.referral();
            Json record = co_await std::move(asking);
            if (!self)
                co_return;
            _referral = std::move(record);
            rebuild();
        } catch (const std::exception &e) {
            stelvane::devLog(u"quintar", QStringLiteral("the referral record: ") + QString::fromUtf8(e.what()));
        }
        // The test inside the try is passed over when the wait ends in an exception, so the widget
        // is tested again here before readWallet() is called on it.
        if (!self)
            co_return;
    }
    auto reading = readWallet();
    co_await std::move(reading);
}

// Collects both answers in locals and stores them together, so no body is built from a new address
// and an old standing. A read that fails, or a service that isn't set, leaves its value empty, and
// that also replaces a value from an earlier read.
QCoro::Task<void> QuintarGuide::readWallet() {
    QPointer<QuintarGuide> self(this);
    std::optional<QString> address;
    std::optional<QuintarStanding> standing;
    if (_s.ownAddress) {
        try {
            auto loading = _s.ownAddress();
            address = co_await std::move(loading);
        } catch (const std::exception &e) {
            stelvane::devLog(u"quintar", QStringLiteral("the wallet: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }
    if (_s.standing) {
        try {
            auto asking = _s.standing();
            standing = co_await std::move(asking);
        } catch (const std::exception &e) {
            stelvane::devLog(u"quintar", QStringLiteral("the standing: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    }
    _address = address;
    _standing = standing;
    // This says that the attempts are over, not that they succeeded. It moves step 2 on from
    // "Checking…" and lets the link button appear.
    _read = true;
    rebuild();
}

// Does nothing without an address or a link service, or while a link is running. The flag is set
// before the first wait, so a second tap during the wait returns at once.
QCoro::Task<void> QuintarGuide::link() {
    if (!_address || _linking || !_s.link)
        co_return;
    QPointer<QuintarGuide> self(this);
    _linking = true;
    _message.reset();
    rebuild();
    std::optional<QString> said;
    try {
        auto linking = _s.link(*_address);
        const qint64 ready = co_await std::move(linking);
        // The time comes from the services when they bring a clock, else from the shared one, so
        // the wording can be worked out for a chosen moment.
        said = linkedWords(ready, _s.now ? _s.now() : stelvane::Clock::instance().now());
    } catch (const QuintarMoveError &e) {
        // This error brings a sentence fit for the user. Others go to the log, and the user gets a
        // general sentence.
        said = e.sentence();
    } catch (const std::exception &e) {
        stelvane::devLog(u"quintar", QStringLiteral("a link: ") + QString::fromUtf8(e.what()));
        said = t("The relay server did not answer.");
    }
    if (!self)
        co_return;
    // Both ways out of the try arrive here, so _linking can't stay set after a failure. The
    // outcome is drawn before the second read starts. readWallet() leaves _message alone, and
    // walletTab() prefers it to the general status, so it stays until the next link() clears it.
    _message = said;
    _linking = false;
    rebuild();
    auto reading = readWallet();
    co_await std::move(reading);
}

void QuintarGuide::rebuild() {
    // A press may be running inside the old body: it goes after this turn.
    if (_body) {
        // Hidden at once, the old body takes no room in the layout while it waits to be deleted,
        // and the new one doesn't appear below it.
        _body->hide();
        _body->deleteLater();
    }
    auto *body = new QWidget;
    _body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QWidget;
    auto *hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(8);
    hrow->addStretch(1);
    hrow->addWidget(new GuideGold(lucide::sparkles, 22));
    auto *title = guideText(t("Earn Quintar"), "xl", "app-ink", 700);
    title->setWordWrap(false);
    hrow->addWidget(title);
    hrow->addStretch(1);
    column->addWidget(head);
    column->addSpacing(12);
    auto *tabs = new brisomar::BrisomarSegmentedControl;
    tabs->setObjectName(QStringLiteral("guide-tabs"));
    tabs->setSemanticLabel(t("Earn Quintar"));
    tabs->setSegmentedSize(brisomar::BrisomarSegmentedSize::md);
    tabs->setExpand(true);
    tabs->setOptions({{QStringLiteral("invite"), t("Invite friends")}, {QStringLiteral("wallet"), t("Your wallet")}});
    // The value is set before the handler is, so placing it can't call showWallet() from within a
    // rebuild.
    tabs->setValue(_onWallet ? QStringLiteral("wallet") : QStringLiteral("invite"));
    QPointer<QuintarGuide> self(this);
    // showWallet() replaces the body that holds this control, so the call is queued until the
    // control's own handler has returned. The guide is tested once now and once when the queued
    // call runs.
    tabs->setOnChanged([self](const QString &value) {
        if (self)
            QMetaObject::invokeMethod(self, [self, value] {
                if (self)
                    self->showWallet(value == QLatin1String("wallet"));
            }, Qt::QueuedConnection);
    });
    column->addWidget(tabs);
    column->addSpacing(16);
    column->addWidget(_onWallet ? walletTab() : inviteTab());
    layout()->addWidget(body);
}

QWidget *QuintarGuide::inviteTab() {
    // Until the record has come, or after it failed, an empty object makes the step texts use
    // their defaults.
    const Json record = _referral.value_or(Json::object());
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(step(1, t("Get your code"), codeWords(record), QStringLiteral("guide-step-code")));
    column->addWidget(step(2, t("Share it"),
                           t("Send the invite to friends who aren't on Stelvane yet. They enter your code in their first week.")));
    column->addWidget(step(3, t("Earn as they settle in"), earnWords(record), QStringLiteral("guide-step-earn")));
    column->addWidget(step(4, t("It unlocks with their number"),
                           t("What a friend brings stays locked until they verify a phone number of their own. Quintar from "
                             "friends spends in the app on name effects and VPN data.")));
    column->addSpacing(4);
    QPointer<QuintarGuide> self(this);
    // The page is made only when there is something to open it with, so no page is left without an
    // owner.
    column->addWidget(button(t("Open Invite friends"), lucide::userPlus, [self] {
        if (self && self->_open && self->_s.referralPage)
            self->_open(self->_s.referralPage());
    }, QStringLiteral("guide-open-invite")));
    return box;
}

QWidget *QuintarGuide::walletTab() {
    // A chain answer changes the guide's later steps: with one, a single step says that Quintar
    // arrives by itself; without one, two steps explain waiting and withdrawing.
    const bool onChain = _s.chain && _s.chain().has_value();
    const bool isLinked = linked();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(step(1, t("You already have a wallet"),
                           t("Stelvane made one from your account, on Monad's test network. Nothing to install, no extra words to keep.")));
    // A non-joiner keeps the face from drawing "0x" as a times sign.
    QString status = _message.value_or(linkStatus(_read, _address, isLinked));
    status.replace(QStringLiteral("0x"), QStringLiteral("0\u200Cx"));
    column->addWidget(step(2, t("Link it"), status, QStringLiteral("guide-step-link")));
    if (!onChain) {
        column->addWidget(step(3, t("Wait for it to unlock"),
                               t("Your welcome gift and Quintar you earn can be withdrawn once your account and phone number are 30 "
                                 "days old. Quintar from friends stays in the app.")));
        column->addWidget(step(4, t("Withdraw"),
                               t("On the wallet page, choose Withdraw Quintar and approve the claim. It costs a little MON, the test "
                                 "coin, which the wallet page shows how to get.")));
    } else {
        column->addWidget(step(3, t("It goes straight to your wallet"),
                               t("Quintar you earn is sent to your linked wallet once it unlocks. Stelvane pays the network's fee, "
                                 "and spending it costs no MON."),
                               QStringLiteral("guide-step-v2")));
    }
    column->addSpacing(4);
    QPointer<QuintarGuide> self(this);
    // The button waits for the read, so it isn't offered before it is known whether the wallet is
    // linked already. During a link it stays in place as "Working…" with an empty action.
    if (_address && _read && !isLinked) {
        column->addWidget(button(_linking ? t("Working…") : t("Link my Stelvane wallet"), lucide::link,
                                 _linking ? std::function<void()>{} : [self] {
                                     if (!self)
                                         return;
                                     auto linking = self->link();
                                     Q_UNUSED(linking);
                                 },
                                 QStringLiteral("guide-link")));
        column->addSpacing(8);
    }
    const bool withdraw = isLinked && !onChain;
    // This button is strong just when the link button above is missing. _address and _read are set
    // together, so the two conditions are opposites and the tab has one strong button at a time.
    column->addWidget(button(withdraw ? t("Withdraw Quintar") : t("Open my wallet"), lucide::wallet, [self, withdraw] {
        if (!self || !self->_open)
            return;
        // Whether it leads to the withdrawal or the wallet was settled when the button was built,
        // to match its label. The page is made at the press.
        const auto &make = withdraw ? self->_s.withdrawPage : self->_s.walletPage;
        if (make)
            self->_open(make());
    }, QStringLiteral("guide-open-wallet"), !_address || isLinked));
    if (const std::optional<QString> page = _s.tokenPage ? _s.tokenPage() : std::nullopt) {
        column->addSpacing(8);
        column->addWidget(button(tf("View Quintar on {explorer}", {{"explorer", _s.explorerName}}), lucide::externalLink,
                                 [self, url = *page] {
                                     if (self && self->_s.openLink)
                                         self->_s.openLink(url);
                                 },
                                 QStringLiteral("guide-view-token"), false));
    }
    // The && binds before the ?:, so the address is read only when there is one.
    if (const std::optional<QString> page = _address && _s.holdingsPage ? _s.holdingsPage(*_address) : std::nullopt) {
        column->addSpacing(8);
        column->addWidget(button(t("View my Quintar transactions"), lucide::externalLink,
                                 [self, url = *page] {
                                     if (self && self->_s.openLink)
                                         self->_s.openLink(url);
                                 },
                                 QStringLiteral("guide-view-mine"), false));
    }
    return box;
}

stelvane::view::Route *showQuintarGuide(QWidget *context, GuideServices services) {
    if (!context)
        return nullptr;
    stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        return nullptr;
    QPointer<stelvane::view::Navigator> root(nav);
    // The callback owns the page it is given: it either hands it to the navigator or deletes it.
    // The navigator is held by a QPointer, as a press can come after it has gone.
    auto *guide = new QuintarGuide(std::move(services), [root](QWidget *page) {
        if (!root || !page) {
            delete page;
            return;
        }
        // The guide's sheet is closed before the page is pushed; the other way round, pop() would
        // take the new page away.
        root->pop();
        kit::common::pushOn(root, root, page);
    });
    kit::ChoicesOptions o;
    o.header = guide;
    stelvane::view::Route *route = kit::common::showChoices(nav, {kit::Choice{QStringLiteral("Done"), lucide::check}}, o);
    // Without a route no sheet has taken the guide, which has no parent of its own, so it is
    // deleted here.
    if (!route)
        delete guide;
    return route;
}

} // namespace quorvel::quintar_guide
