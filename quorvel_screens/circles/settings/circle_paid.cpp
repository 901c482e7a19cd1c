/*
 * Sets, shows and collects the prices of paid circles through the user's own wallet. Free
 * functions turn a manifest's terms into words, form values and offers, and check a filled form
 * back into terms. The widgets built on them are the owner's price settings, the list of balances
 * put aside for posts, and the card that sells access or posts. Each redraws its whole body from
 * the newest circle data and sends contract calls through callOwn, with a flag that holds off a
 * second call. The ownWallet and callOwn hooks must be filled first, as useWallet does, or the
 * widgets show a notice in place of their actions.
 */
#include "quorvel_screens/circles/settings/circle_paid.h"

#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/circles/settings/circle_settings_parts.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "stelvane_base/clock.h"
#include <QDateTime>
#include <QLabel>
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QCoroSignal>
#include <QTimer>

namespace quorvel::circle_paid {

namespace lucide = stelvane::icons::lucide;

namespace {

// The card's words through the app's word table, "{key}" put to its value.
QString paidWords(const char *text, std::initializer_list<std::pair<const char *, QString>> values = {}) {
    // The table is asked for the text with its braces still in it, and the values go in
    // afterwards. Filled the other way round, each price would make a new text that the table
    // doesn't hold.
    QString out = brisomar::words::t(QString::fromUtf8(text));
    for (const auto &[key, value] : values)
        out.replace(QLatin1Char('{') + QString::fromUtf8(key) + QLatin1Char('}'), value);
    return out;
}

} // namespace

// Access and posts are priced apart, and either may be missing. A d of 0 means access for life, 1
// reads as "a day", and 30 as "every 30 days". With both prices set the two parts are joined by a
// dot; with neither the result is empty.
QString payWords(const CirclePay &terms) {
    QStringList parts;
    if (terms.p > 0) {
        const QString n = quintar::QuintarUnits::words(terms.p);
        if (terms.d == 0)
            parts << paidWords("{n} Quintar, for life", {{"n", n}});
        else if (terms.d == 1)
            parts << paidWords("{n} Quintar a day", {{"n", n}});
        else
            parts << paidWords("{n} Quintar every {days} days", {{"n", n}, {"days", QString::number(terms.d)}});
    }
    if (terms.pp > 0)
        parts << paidWords("{n} Quintar a post", {{"n", quintar::QuintarUnits::words(terms.pp)}});
    return parts.join(QStringLiteral(" · "));
}

// These words end up in the object names of the choice rows, such as "circle-paid-period", so
// changing one changes the name a row is found by.
QString accessName(Access a) {
    switch (a) {
    case Access::none: return QStringLiteral("none");
    case Access::once: return QStringLiteral("once");
    case Access::period: return QStringLiteral("period");
    }
    return {};
}

// The way back from termsFrom, for the fields a person can edit. The number of days alone tells
// the two paid kinds apart: 0 becomes a payment for life, anything else a period. Prices of zero
// and missing terms leave the form's defaults in place.
PaidForm PaidForm::of(const std::optional<CirclePay> &terms) {
    PaidForm f;
    if (!terms)
        return f;
    if (terms->p > 0) {
        f.access = terms->d != 0 ? Access::period : Access::once;
        f.price = quintar::QuintarUnits::words(terms->p);
        if (terms->d != 0)
            f.days = QString::number(terms->d);
    }
    if (terms->pp > 0)
        f.post = quintar::QuintarUnits::words(terms->pp);
    return f;
}

// Answers either complete terms or one sentence for the user, and the first check that fails
// decides which. Fields that the chosen access doesn't use are not read, so a price left over from
// an earlier choice does no harm under free reading.
std::variant<CirclePay, QString> termsFrom(const PaidForm &form, const QString &wallet,
                                           const std::optional<CirclePay> &inForce) {
    BigInt price = 0;
    if (form.access != Access::none) {
        const auto parsed = wallet::chains::parseCoins(form.price.trimmed(), 18);
        if (!parsed || *parsed <= 0)
            return paidWords("Say a price in Quintar.");
        price = *parsed;
    }
    qint64 days = 0;
    if (form.access == Access::period) {
        bool ok = false;
        const QString text = form.days.trimmed();
        const qint64 n = text.toLongLong(&ok);
        // Text that is no whole number fails through ok, and the range refuses 0 and 3651 alike.
        // Ten years of 365 days is the longest period.
        if (!ok || text.isEmpty() || n < 1 || n > 3650)
            return paidWords("Say how many days a payment buys, 1 to 3650.");
        days = n;
    }
    BigInt post = 0;
    // An empty field means posts cost nothing, which is not an error here. A typed 0 comes to the
    // same.
    if (!form.post.trimmed().isEmpty()) {
        const auto parsed = wallet::chains::parseCoins(form.post.trimmed(), 18);
        if (!parsed)
            return paidWords("Say what a post costs, or leave it empty.");
        post = *parsed;
    }
    // Terms that charge for nothing are refused, since going back to free has its own path through
    // save(true).
    if (price == 0 && post == 0)
        return paidWords("Choose a price for access or for posts, or make it free.");
    CirclePay out;
    // Stored as the manifest reads them back, so the owner's signature holds.
    out.o = stelvane::crypto::AccountCrypto::checksummed(wallet);
    // The tag survives a change of price as long as the same wallet is paid. The comparison
    // ignores case because the two spellings of one address may differ only in their checksum
    // capitals. Another wallet, or a circle that had no terms, starts a new tag.
    out.t = inForce && inForce->o.compare(wallet, Qt::CaseInsensitive) == 0 ? inForce->t : CirclePay::newTag();
    out.c = kPassChain;
    out.a = stelvane::crypto::AccountCrypto::checksummed(passContract().value_or(QString()));
    out.p = price;
    out.d = days;
    out.pp = post;
    return out;
}

// Covers three states: still open for posting, waiting for the week to pass, and ready to take. An
// open balance prefers what is left after the posts made so far, and falls back to the whole
// amount when that isn't known. In the waiting state, 1 day or less reads as tomorrow.
QString balanceLine(const TakeBack &back, const std::optional<BigInt> &left) {
    const QString n = wallet::chains::coinsWords(back.amount, 18);
    if (back.open)
        return QStringLiteral("%1 Quintar left for posts").arg(wallet::chains::coinsWords(left.value_or(back.amount), 18));
    if (back.waiting)
        return back.days <= 1
                   ? QStringLiteral("Up to %1 Quintar comes back tomorrow. Putting more aside there calls it off.").arg(n)
                   : QStringLiteral("Up to %1 Quintar comes back in %2 days. Putting more aside there calls it off.")
                         .arg(n)
                         .arg(back.days);
    return QStringLiteral("%1 Quintar is ready to come back").arg(n);
}

// Access without a price falls through to the post offers even when forPosts is false.
// PaidCircleCard::rebuild repeats this test to choose the matching contract call, so the two must
// change together.
std::vector<Offer> offersOf(const CirclePay &terms, bool forPosts) {
    std::vector<Offer> out;
    const bool reading = !forPosts && terms.p > 0;
    if (reading) {
        // With 30 days at a price of 5, the offers are 30 days for 5, 90 for 15 and 360 for 60.
        // Access for life has a single offer, with a count of 1.
        const std::vector<int> counts = terms.d != 0 ? std::vector<int>{1, 3, 12} : std::vector<int>{1};
        for (int c : counts) {
            const BigInt amount = terms.p * c;
            const QString n = wallet::chains::coinsWords(amount, 18);
            out.push_back({c, terms.d != 0 ? paidWords("{days} days for {n} Quintar",
                                                       {{"days", QString::number(terms.d * c)}, {"n", n}})
                                           : paidWords("Pay {n} Quintar", {{"n", n}}),
                           amount});
        }
    } else {
        // With a post price of 2, the offers are 10 posts for 20, 50 for 100 and 200 for 400.
        for (int c : {10, 50, 200}) {
            const BigInt amount = terms.pp * c;
            out.push_back({c,
                           paidWords("{posts} posts for {n} Quintar",
                                     {{"posts", QString::number(c)}, {"n", wallet::chains::coinsWords(amount, 18)}}),
                           amount});
        }
    }
    return out;
}

// Fills the two wallet hooks that the widgets here rely on. Both hold the wallet by a guarded
// pointer, since the services are copied into widgets and coroutines that may outlive it. Once the
// wallet is gone, ownWallet answers none and callOwn throws a sentence that can be shown to the
// user.
void useWallet(circle_settings::CircleSettingsServices &s, QPointer<wallet::Wallet> w) {
    s.ownWallet = [w]() -> std::optional<QString> {
        if (!w || !w->own())
            return std::nullopt;
        return w->addressOn(wallet::WalletChain::monadTestnet());
    };
    // This is a coroutine made from a lambda, so it reads its captured wallet from the
    // std::function it was called on. Whoever calls it must keep that function alive until the
    // task ends. The widgets do so by copying the services into their own coroutine.
    s.callOwn = [w](QWidget *context, QString kind, QString to, QString data, QString circleName, QString receiver,
                    QString amount) -> QCoro::Task<QString> {
        if (!w)
            throw stelvane::UserError(QStringLiteral("Your Stelvane wallet isn't open."));
        QPointer<QWidget> guard(context);
        wallet::Wallet::Approve approve = [guard, circleName](wallet::OwnSendQuote quote) -> QCoro::Task<bool> {
            // The quote may arrive after the asking widget has closed. With nowhere to show the
            // sheet the answer is no, so nothing is sent without being asked.
            if (!guard)
                co_return false;
            // The one own-wallet sheet; its question follows the call's kind.
            auto t = own_approve::approveOwnSend(guard, std::move(quote), circleName);
            co_return co_await std::move(t);
        };
        // The sheet names the receiver and the amount the call is about; the
        // call itself carries no coin.
        const std::string units = amount.trimmed().toStdString();
        // The amount is a whole number in the coin's smallest unit, written out as digits. Calls
        // that concern no amount, such as setting terms, pass an empty text, which becomes 0 and
        // is not parsed.
        const BigInt shown = units.empty() ? BigInt(0) : BigInt(units);
        // The receiver shown can differ from the contract called: the "allow" step calls the token
        // but names the pass contract. Without a receiver, the called address is shown. The
        // approve function stays in this coroutine's frame until the wallet is done with it.
        auto t = w->callOwn(approve, kind, to, data, receiver.isEmpty() ? to : receiver, shown);
        co_return co_await std::move(t);
    };
}

std::function<QWidget *(const VoiceChannel &, bool)> spaceCard(circle_settings::CircleSettingsServices base,
                                                               QPointer<wallet::Wallet> w) {
    return [base = std::move(base), w](const VoiceChannel &space, bool forPosts) -> QWidget * {
        const Circle *circle = base.circles ? base.circles->circleOf(space) : nullptr;
        // A space that belongs to no known circle gets no card, so the caller must be ready for
        // null.
        if (!circle)
            return nullptr;
        // The captured services are const inside the lambda, and useWallet needs to write to them,
        // so each card gets its own copy.
        circle_settings::CircleSettingsServices s = base;
        useWallet(s, w);
        return new PaidCircleCard(std::move(s), *circle, forPosts);
    };
}

} // namespace quorvel::circle_paid

namespace quorvel {

using namespace circle_paid;
using namespace circle_settings::parts;
namespace lucide = stelvane::icons::lucide;

CirclePaidSection::CirclePaidSection(circle_settings::CircleSettingsServices s, Circle circle, QWidget *parent)
    : QWidget(parent), _s(std::move(s)), _circle(std::move(circle)) {
    setObjectName(QStringLiteral("circle-paid"));
    // The form is read from the manifest once, before the first rebuild. Later rebuilds draw from
    // _form and leave it alone, so choices and typed prices that aren't saved yet survive a
    // redraw.
    _form = PaidForm::of(payOf(circle_settings::newest(_s, _circle).manifest));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// One of the price fields: digits only (and a point where a price may have one), twelve at most.
QWidget *CirclePaidSection::priceField(QString *text, const QString &key, const QString &label, bool whole, bool live) {
    // The text pointer leads into this section's _form, so the change handler may write through it
    // only while the section is alive.
    QPointer<CirclePaidSection> self(this);
    auto *input = new brisomar::BrisomarInput;
    input->setObjectName(key);
    input->setPlaceholder(label);
    input->setAccessibleName(label);
    input->setInitialText(*text);
    input->setDisabled(!live);
    input->setInputHints(Qt::ImhFormattedNumbersOnly);
    // Keeps digits, and a point where one is allowed: "1a2,5" becomes "125" in either kind of
    // field. A second point passes here and is left to termsFrom. Typing updates the form without
    // a rebuild, which would replace the very field being typed in.
    input->setOnChanged([self, text, whole, input](const QString &typed) {
        QString kept;
        for (QChar ch : typed)
            if ((ch >= u'0' && ch <= u'9') || (!whole && ch == u'.'))
                kept += ch;
        kept = kept.left(12);
        if (kept != typed)
            input->setValue(kept);
        if (self)
            *text = kept;
    });
    return new brisomar::SettingRowBox(input);
}

// "Let in free": members who read without paying, chosen by the owner.
QWidget *CirclePaidSection::freeSection(const Circle &circle, bool owner) {
    const CircleManifest &m = circle.manifest;
    QList<QWidget *> comp;
    const QSet<QString> comped = compedOf(m);
    for (const CirclePerson &p : peopleOf(_s, circle)) {
        // The owner and admins get messages without paying, so letting them in free would change
        // nothing.
        if (p.owner || p.admin)
            continue;
        kit::SettingRowFields f = rowOf(comped.contains(p.id) ? lucide::circleCheck : lucide::circle, p.name);
        f.disabled = !owner;
        if (owner)
            f.onPress = [s = _s, circle, id = p.id, in = comped.contains(p.id)] {
                writeQuietly(QStringLiteral("not let in free"), [c = s.circles, circle, id, in]() -> QCoro::Task<bool> {
                    if (!c)
                        co_return false;
                    auto t = c->setComped(circle, id, in);
                    co_return co_await std::move(t);
                });
            };
        comp << keyedRow(QStringLiteral("circle-paid-comp-") + p.id, std::move(f));
    }
    // The placeholder row also appears when the circle has people but all of them are the owner or
    // admins.
    if (comp.isEmpty())
        comp << keyedRow(QStringLiteral("circle-paid-comp-none"), rowOf(std::nullopt, QStringLiteral("No members yet.")));
    return new kit::PaneSection(QStringLiteral("Let in free"), comp, paidWords("These members read without paying."));
}

// A member's name in the collect rows; an account outside the people list
// by the start of its id.
QString nameOf(const std::vector<CirclePerson> &people, const QString &accountId) {
    for (const CirclePerson &p : people)
        if (p.id == accountId)
            return p.name;
    // An id such as "abcdefghijkl" shows as "abcdefgh…". This covers people who are no longer, or
    // not yet, in the list that was passed in.
    return accountId.left(8) + QStringLiteral("…");
}

// "Collect for posts": each member's newest receipt, for the owner to collect.
QWidget *CirclePaidSection::collectSection(const Circle &circle, const CirclePay &terms) {
    // The people list is fetched once for all the rows, as nameOf searches through it for each
    // receipt.
    QList<QWidget *> rows;
    QPointer<CirclePaidSection> self(this);
    const std::vector<CirclePerson> people = peopleOf(_s, circle);
    if (PaidPosts *posts = _s.circles ? _s.circles->posts() : nullptr) {
        for (const PaidPosts::Kept &k : posts->toCollect(terms)) {
            kit::SettingRowFields f =
                rowOf(lucide::download, nameOf(people, k.id),
                      paidWords("Up to {n} Quintar in all", {{"n", quintar::QuintarUnits::words(k.r.n)}}));
            // While a call runs the rows stay visible but lose their action, so a second receipt
            // can't be sent before the first one is settled.
            f.disabled = _busy;
            if (!_busy)
                f.onPress = [self, terms, k] {
                    if (self)
                        self->collect(terms, k.id, k.r);
                };
            rows << keyedRow(QStringLiteral("circle-paid-collect-") + k.id + u'-' + k.r.w, std::move(f));
        }
    }
    if (rows.isEmpty())
        rows << keyedRow(QStringLiteral("circle-paid-collect-none"), rowOf(std::nullopt, QStringLiteral("Nothing to collect yet.")));
    return new kit::PaneSection(QStringLiteral("Collect for posts"), rows,
                                paidWords("Each member's newest receipt, as their posts came here. Collect before "
                                          "they leave: a week after they ask for the rest back, it is theirs again."));
}

// Redraws everything from the newest manifest and the form. The checks run in order: without a
// contract only that notice shows, then a missing wallet is named, and only after both does the
// form appear. People who aren't the owner see the same form with nothing to press.
void CirclePaidSection::rebuild() {
    const Circle circle = circle_settings::newest(_s, _circle);
    const CircleManifest &m = circle.manifest;
    const bool owner = circle_settings::isOwner(_s, circle);
    const std::optional<CirclePay> inForce = payOf(m);
    QList<QWidget *> out;
    QPointer<CirclePaidSection> self(this);
    if (!passContract()) {
        out << callout(brisomar::words::t(QStringLiteral("Paid circles open once their contract is on {network}."))
                           .replace(QStringLiteral("{network}"), wallet::WalletChain::monadTestnet().name));
    } else if (!_s.ownWallet || !_s.ownWallet()) {
        out << callout(paidWords("Payments go to your Stelvane wallet. Make one in Settings › Wallet first."));
    } else {
        if (inForce)
            out << callout(paidWords("Now: {terms}", {{"terms", payWords(*inForce)}})) << gap();
        // One flag decides for the choices, fields and save rows, so they go dead together for a
        // viewer who isn't the owner and while a call is running.
        const bool live = owner && !_busy;
        QList<QWidget *> reading;
        const std::tuple<Access, const char *, const char *> choices[] = {
            {Access::none, "Free to read", ""},
            {Access::once, "Pay once, for life", ""},
            {Access::period, "Pay for a number of days", "Paying again adds on from when it would run out"}};
        for (const auto &[a, title, sub] : choices) {
            kit::SettingRowFields f = rowOf(_form.access == a ? lucide::circleCheck : lucide::circle,
                                            QString::fromUtf8(title), *sub ? paidWords(sub) : QString());
            if (live)
                f.onPress = [self, a = a] {
                    // Another access kind changes which fields are needed, so the section is
                    // redrawn. The section may close before a press arrives, hence the guard.
                    if (self) {
                        self->_form.access = a;
                        self->rebuild();
                    }
                };
            reading << keyedRow(QStringLiteral("circle-paid-") + accessName(a), std::move(f));
        }
        auto field = [&](QString *text, const QString &key, const QString &label, bool whole) {
            return priceField(text, key, label, whole, live);
        };
        // Free reading shows no field, a payment for life shows the price, and a period shows the
        // price and the days. termsFrom reads the same fields for each kind.
        if (_form.access != Access::none)
            reading << field(&_form.price, QStringLiteral("circle-paid-price"), paidWords("Price in Quintar"), false);
        if (_form.access == Access::period)
            reading << field(&_form.days, QStringLiteral("circle-paid-days"), paidWords("Days a payment buys"), true);
        out << new kit::PaneSection(QStringLiteral("Reading"), reading,
                                    paidWords("Only members who paid, and those you let in free, get new messages. "
                                              "The owner and admins always do. Members whose time runs out keep "
                                              "what they already read."))
            << gap();
        QList<QWidget *> posting{field(&_form.post, QStringLiteral("circle-paid-post"), paidWords("Quintar a post"), false)};
        out << new kit::PaneSection(QStringLiteral("Posting"), posting,
                                    paidWords("Members put Quintar aside and each post they make takes this much of "
                                              "it. Announcement spaces, where only admins post, are never billed. "
                                              "Leave it empty for posts to cost nothing."))
            << gap();
        QList<QWidget *> saving;
        // The row's second line carries the outcome of the last call or the form's first mistake,
        // as _message holds either.
        kit::SettingRowFields saveRow = rowOf(lucide::ticket, _busy ? QStringLiteral("Working…") : QStringLiteral("Save prices"), _message);
        saveRow.disabled = !live;
        if (live)
            saveRow.onPress = [self] {
                // The task isn't awaited here. QCoro starts it at once and it runs on by itself,
                // so save has to catch its own errors and guard against a second start.
                if (self)
                    self->save(false);
            };
        kit::SettingRow *saveAt = keyedRow(QStringLiteral("circle-paid-save"), std::move(saveRow));
        if (saveAt->subtitleLabel())
            saveAt->subtitleLabel()->setObjectName(QStringLiteral("circle-paid-said"));
        saving << saveAt;
        // Offered only with terms in force, because save(true) sends those very terms and does
        // nothing without them.
        if (inForce) {
            kit::SettingRowFields free = rowOf(lucide::x, QStringLiteral("Make it free again"));
            free.disabled = !live;
            if (live)
                free.onPress = [self] {
                    if (self)
                        self->save(true);
                };
            saving << keyedRow(QStringLiteral("circle-paid-free"), std::move(free));
        }
        out << new kit::PaneSection({}, saving, paidWords("Payments go to your Stelvane wallet. Stelvane keeps 5% of each one."));
        if (!owner)
            out << gap() << callout(paidWords("Only the circle's owner sets its prices."));
        // Receipts exist only where posts are priced, and collecting them is for the owner alone.
        // The list of people let in free depends on the access price instead, and others may see
        // it but not change it.
        if (inForce && inForce->pp > 0 && owner)
            out << gap() << collectSection(circle, *inForce);
        if (inForce && inForce->p > 0)
            out << gap() << freeSection(circle, owner);
    }
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (QWidget *w : out)
        col->addWidget(w);
    // The old body is hidden now and deleted later, because a rebuild often starts from a press on
    // a row inside that body. Deleting it at once would destroy the row while its handler is still
    // running.
    if (_body) {
        layout()->replaceWidget(_body, body);
        _body->hide();
        _body->deleteLater();
    } else {
        layout()->addWidget(body);
    }
    _body = body;
}

// Changes the contract first and the manifest second. With free set it reuses the terms in force;
// otherwise it builds new ones from the form. A mistake in the form ends it before the busy flag
// is set, so the user can correct it straight away.
QCoro::Task<void> CirclePaidSection::save(bool free) {
    if (!_s.ownWallet || !_s.callOwn || _busy)
        co_return;
    const std::optional<QString> wallet = _s.ownWallet();
    if (!wallet)
        co_return;
    // The section may be closed during any of the waits below. After the first one, its members
    // are touched only once this guard has been checked.
    QPointer<CirclePaidSection> self(this);
    // A copy held by this coroutine keeps the callOwn function alive through the waits, even when
    // the section and its own services are gone.
    const circle_settings::CircleSettingsServices s = _s;
    const Circle circle = circle_settings::newest(_s, _circle);
    // The terms in force now, not when the section opened: a second save in
    // one visit keeps the tag the first one set.
    const std::optional<CirclePay> inForce = payOf(circle.manifest);
    std::optional<CirclePay> terms;
    if (free) {
        terms = inForce;
    } else {
        auto made = termsFrom(_form, *wallet, inForce);
        if (auto *sentence = std::get_if<QString>(&made)) {
            _message = *sentence;
            rebuild();
            co_return;
        }
        terms = std::get<CirclePay>(made);
    }
    if (!terms)
        co_return;
    // Set before the rebuild, so that the rows are drawn without their actions while the wallet is
    // at work.
    _busy = true;
    _message.clear();
    rebuild();
    QString outcome;
    try {
        // Going back to free is sent as the same terms with the all-zero address to pay to, while
        // the manifest loses its terms altogether.
        const QString payTo = free ? QStringLiteral("0x") + QString(40, u'0') : *wallet;
        // A wallet call that is refused or fails throws, which skips the manifest. So the circle
        // never announces prices that this call didn't get onto the contract.
        auto call = s.callOwn(this, QStringLiteral("terms"), terms->a, PassCalls::setTermsCall(*terms, payTo),
                              circle.manifest.name, terms->a, QString());
        co_await std::move(call);
        // The network has the terms now: the manifest says the same, also
        // when the section was closed while the wallet sent.
        bool ok = false;
        if (s.circles) {
            auto t = s.circles->setPay(circle, free ? std::nullopt : terms);
            ok = co_await std::move(t);
        }
        // Starts from the manifest's answer: when that write fails, the user hears of a failure
        // although the contract call has already gone through.
        outcome = !ok ? paidWords("Couldn't change the circle")
                  : free ? paidWords("It is free again.")
                         : paidWords("Saved. Members who haven't paid stop getting new messages.");
    } catch (const stelvane::UserError &e) {
        // A UserError brings a sentence meant for the user and is shown as it is. Other errors go
        // to the log, with a general sentence in their place.
        outcome = e.sentence();
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("prices not saved: %1").arg(QString::fromUtf8(e.what())));
        outcome = paidWords("Couldn't change the circle");
    }
    if (!self)
        co_return;
    _busy = false;
    _message = outcome;
    rebuild();
}


// The terms, the id and the receipt come by value, because the row whose press started this is
// replaced by the rebuild below, before the wallet has answered.
QCoro::Task<void> CirclePaidSection::collect(CirclePay terms, QString accountId, SpendReceipt receipt) {
    if (!_s.ownWallet || !_s.callOwn || _busy || !_s.ownWallet())
        co_return;
    QPointer<CirclePaidSection> self(this);
    const circle_settings::CircleSettingsServices s = _s;
    const Circle circle = circle_settings::newest(s, _circle);
    _busy = true;
    _message.clear();
    rebuild();
    QString outcome;
    try {
        auto call = s.callOwn(this, QStringLiteral("collect"), terms.a,
                              PassCalls::collectCall(terms, accountId, receipt.w, receipt.n, receipt.p, receipt.s),
                              circle.manifest.name, terms.a, QString());
        co_await std::move(call);
        // The receipt is marked only after the call has come back without an error. A refusal or
        // failure jumps past this line and leaves it to be collected later.
        if (PaidPosts *posts = s.circles ? s.circles->posts() : nullptr)
            posts->collected(terms, accountId, receipt.w);
        outcome = paidWords("Collected. It reaches your wallet in a few seconds.");
    } catch (const stelvane::UserError &e) {
        outcome = e.sentence();
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("not collected: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    _busy = false;
    _message = outcome;
    rebuild();
}

PostBalancesSection::PostBalancesSection(circle_settings::CircleSettingsServices s, QWidget *parent)
    : QWidget(parent), _s(std::move(s)) {
    setObjectName(QStringLiteral("wallet-post-balances-block"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (_s.circles) {
        // The rows depend on the circles' terms and on the accounts read from the chain, so a
        // change in either asks for a redraw. Naming this block as the receiver ends both
        // connections along with it.
        connect(_s.circles, &Circles::changed, this, &PostBalancesSection::soon);
        if (PaidAccess *reader = _s.circles->paid())
            connect(reader, &PaidAccess::changed, this, &PostBalancesSection::soon);
    }
    rebuild();
}

// Gathers a burst of signals into one rebuild. The first sets the flag and a zero timer, and the
// others return until that timer has fired. The redraw thereby also runs after the sender has
// finished its own work.
void PostBalancesSection::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Draws one row for each circle with a post price where this member has a balance. Without a
// contract, a wallet, an account or a reader there are no rows, and then the block has neither a
// heading nor a message.
void PostBalancesSection::rebuild() {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    const std::optional<QString> wallet = _s.ownWallet ? _s.ownWallet() : std::nullopt;
    const QString member = _s.circles ? _s.circles->me() : QString();
    PaidAccess *reader = _s.circles ? _s.circles->paid() : nullptr;
    QList<QWidget *> rows;
    if (passContract() && wallet && !member.isEmpty() && reader) {
        // The clock counts milliseconds and takeBackOf is given seconds: 5999 becomes 5. A clock
        // set on the reader takes the place of the system's, which keeps this block on the same
        // time as the reader.
        const qint64 nowSecs = (reader->clock ? reader->clock() : QDateTime::currentMSecsSinceEpoch()) / 1000;
        QPointer<PostBalancesSection> self(this);
        for (const Circle &circle : _s.circles->circles()) {
            const std::optional<CirclePay> terms = payOf(circle.manifest);
            if (!terms || terms->pp <= 0)
                continue;
            // This function can't wait, so it uses what the reader already holds. A circle whose
            // account isn't held gets no row in this pass.
            const std::optional<PassAccount> account = reader->heldAccount(*terms, member, *wallet);
            if (!account)
                continue;
            const std::optional<TakeBack> back = takeBackOf(*account, nowSecs);
            if (!back)
                continue;
            // Asked only for an open balance, the one state whose line mentions it. Left empty,
            // balanceLine falls back to the whole amount.
            std::optional<BigInt> left;
            if (back->open && _s.circles->posts())
                left = _s.circles->posts()->left(*terms, member, *wallet);
            kit::SettingRowFields f = rowOf(back->open ? lucide::ticket : back->waiting ? lucide::clock : lucide::download,
                                            circle.manifest.name, balanceLine(*back, left));
            // A waiting balance gets no button, as there is nothing to do before the time is up.
            // An open one asks to leave, and a ready one is withdrawn.
            if (!back->waiting) {
                f.value = back->open ? QStringLiteral("Take back") : QStringLiteral("Take it");
                f.disabled = _busy;
                if (!_busy) {
                    // The call is prepared now and captured by value, so a press sends exactly
                    // what its row showed, even if the account has changed since.
                    const QString data = back->open ? PassCalls::leaveCall(*terms, member) : PassCalls::withdrawCall(*terms, member);
                    const QString kind = back->open ? QStringLiteral("leave") : QStringLiteral("takeback");
                    const QString done = back->open ? QStringLiteral("Asked. The rest is yours to take back in a week.")
                                                    : QStringLiteral("Taken back. It reaches your wallet in a few seconds.");
                    f.onPress = [self, circle, t = *terms, data, kind, done] {
                        if (self)
                            self->run(circle, t, data, kind, done);
                    };
                }
            }
            rows << keyedRow(QStringLiteral("wallet-post-balance-") + circle.seed.left(8), std::move(f));
        }
    }
    if (!rows.isEmpty()) {
        if (!_message.isEmpty()) {
            auto *said = new QLabel(_message);
            said->setTextFormat(Qt::PlainText);
            said->setWordWrap(true);
            said->setObjectName(QStringLiteral("wallet-post-balances-said"));
            rows.prepend(new brisomar::SettingRowBox(said));
        }
        auto *section = new kit::PaneSection(QStringLiteral("Put aside for posts"), rows,
                                             QStringLiteral("Quintar you put aside in paid circles, for the posts you make "
                                                            "there. Taking it back stops your posting there; the owner has "
                                                            "a week to collect for posts already made."));
        section->setObjectName(QStringLiteral("wallet-post-balances"));
        col->addWidget(section);
    }
    if (_body) {
        layout()->replaceWidget(_body, body);
        _body->hide();
        _body->deleteLater();
    } else {
        layout()->addWidget(body);
    }
    _body = body;
}

// Sends one balance call, then watches the chain until the account shows it. The outcome is
// displayed as soon as the wallet is done, but the buttons stay dead until the watch ends, so the
// same call can't be sent twice on old data.
QCoro::Task<void> PostBalancesSection::run(Circle circle, CirclePay terms, QString data, QString kind, QString done) {
    const std::optional<QString> wallet = _s.ownWallet ? _s.ownWallet() : std::nullopt;
    const QString member = _s.circles ? _s.circles->me() : QString();
    if (!wallet || member.isEmpty() || !_s.callOwn || _busy)
        co_return;
    QPointer<PostBalancesSection> self(this);
    const circle_settings::CircleSettingsServices s = _s;
    _busy = true;
    _message.clear();
    rebuild();
    try {
        auto call = s.callOwn(this, kind, terms.a, data, circle.manifest.name, terms.a, QString());
        co_await std::move(call);
        if (!self)
            co_return;
        _message = done;
        rebuild();
        PaidAccess *reader = s.circles ? s.circles->paid() : nullptr;
        // At most ten rounds with a pause of 2 seconds each, so about 20 seconds plus the time the
        // reads take. Without a reader the loop is skipped and the block is free at once.
        for (int i = 0; reader && i < 10; ++i) {
            auto nap = stelvane::sleepFor(2000);
            co_await std::move(nap);
            if (!self || !s.circles)
                co_return;
            // Taken before the fresh read so that there is an older state to compare with. When
            // the reader no longer holds an account, there is nothing left to watch.
            const std::optional<PassAccount> held = reader->heldAccount(terms, member, *wallet);
            if (!held)
                break;
            PassAccount fresh;
            try {
                auto t = reader->account(terms, member, *wallet, true);
                fresh = co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("account not read: %1").arg(QString::fromUtf8(e.what())));
            }
            if (!self)
                co_return;
            if (fresh.closing != held->closing || fresh.epoch != held->epoch)
                break;
        }
    } catch (const stelvane::UserError &e) {
        // The error can arrive after the block has closed, so the message is written only while it
        // still exists.
        if (self)
            _message = e.sentence();
    } catch (const std::exception &e) {
        // Not the wallet's: nothing of it is the user's to read; it is logged
        // and the block is free again.
        stelvane::devLog(u"circles", QStringLiteral("balance call failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    // Reached after success, refusal and failure alike, so the block can't stay locked once the
    // work has ended.
    _busy = false;
    rebuild();
}

// One card serves both cases: a reader who hasn't paid, and a member whose balance for posts has
// run out. The last argument says which, and rebuild picks the wording and the calls by it.
PaidCircleCard::PaidCircleCard(circle_settings::CircleSettingsServices s, Circle circle, bool forPosts, QWidget *parent)
    : QWidget(parent), _s(std::move(s)), _circle(std::move(circle)), _forPosts(forPosts) {
    setObjectName(QStringLiteral("paid-circle-card"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PaidCircleCard::rebuild() {
    const Circle circle = circle_settings::newest(_s, _circle);
    const std::optional<CirclePay> terms = payOf(circle.manifest);
    const QString member = _s.circles ? _s.circles->me() : QString();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    // A circle without terms, or a viewer without an account, leaves the body empty. The card then
    // takes up no margins, as those are set only inside this branch.
    if (terms && !member.isEmpty()) {
        // The same test as in offersOf, and it has to stay the same. The offers' counts are
        // periods when it holds and posts when it doesn't, and it chooses here between buying
        // access and making a deposit.
        const bool reading = !_forPosts && terms->p > 0;
        // Small, medium weight, in the ink.
        auto *head = new kit::ThemeText(reading ? paidWords("{name} is paid: {terms}",
                                                            {{"name", circle.manifest.name}, {"terms", payWords(*terms)}})
                                                : paidWords("Posting here costs {n} Quintar a post, and your balance "
                                                            "for posts has run out.",
                                                            {{"n", wallet::chains::coinsWords(terms->pp, 18)}}),
                                        QStringLiteral("sm"), QStringLiteral("app-ink"), 500);
        head->setTextFormat(Qt::PlainText);
        head->setWordWrap(true);
        head->setObjectName(QStringLiteral("paid-circle-head"));
        QList<QWidget *> rows;
        rows << head;
        if (!passContract()) {
            auto *l = new QLabel(brisomar::words::t(QStringLiteral("Paying isn't open on this network yet.")));
            l->setTextFormat(Qt::PlainText);
            rows << l;
        } else if (!_s.ownWallet || !_s.ownWallet()) {
            auto *l = new QLabel(paidWords("Make a Stelvane wallet in Settings › Wallet to pay."));
            l->setTextFormat(Qt::PlainText);
            rows << l;
        } else {
            QPointer<PaidCircleCard> self(this);
            QList<QWidget *> offers;
            for (const Offer &o : offersOf(*terms, _forPosts)) {
                // Buying access names both the number of periods and the amount, for example 3 and
                // 15 at a price of 5. A deposit names the amount only, since each post is taken
                // from it later.
                const QString data = reading ? PassCalls::buyCall(*terms, member, BigInt(o.count), o.amount)
                                             : PassCalls::depositCall(*terms, member, o.amount);
                std::function<void()> action;
                // While paying, the action stays empty and the button is disabled as well, so no
                // press can start a second payment.
                if (!_paying)
                    action = [self, t = *terms, amount = o.amount, data] {
                        if (self)
                            self->pay(t, amount, data);
                    };
                // The pairing screens' button; none is pressable while paying.
                auto *button = new PairButton(o.label, lucide::ticket, std::move(action));
                button->setEnabled(!_paying);
                button->setObjectName((reading ? QStringLiteral("paid-buy-") : QStringLiteral("paid-deposit-")) +
                                      QString::number(o.count));
                offers << button;
            }
            rows << new WrapRow(offers, false, 8);
        }
        if (!_message.isEmpty()) {
            // Carries the note that the payment went out, or the wallet's sentence when it didn't.
            auto *said = new kit::ThemeText(_message, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
            said->setTextFormat(Qt::PlainText);
            said->setWordWrap(true);
            said->setObjectName(QStringLiteral("paid-circle-said"));
            rows << said;
        }
        auto *inner = new QWidget;
        auto *innerCol = new QVBoxLayout(inner);
        innerCol->setContentsMargins(0, 0, 0, 0);
        for (QWidget *w : rows)
            innerCol->addWidget(w);
        // Set in from the space's edges: steps 4 at the sides, 3 above, 2 below.
        col->setContentsMargins(16, 12, 16, 8);
        // The callout gets the inner column as its content, so the heading, the buttons and the
        // message share one frame.
        auto *callout = new kit::SettingsCallout(lucide::ticket, inner);
        // The card's key stays on the callout where a space renames the card.
        callout->setObjectName(QStringLiteral("paid-circle-card"));
        col->addWidget(callout);
    }
    if (_body) {
        layout()->replaceWidget(_body, body);
        _body->hide();
        _body->deleteLater();
    } else {
        layout()->addWidget(body);
    }
    _body = body;
}

namespace {

// Reads the chain afresh every 2 s, at most 10 times, until it shows the
// member's access or deposit, then asks the circle's room for its key. It
// needs no card: a member who paid gets the key though the space closed.
QCoro::Task<void> waitForPassThenAskKey(QPointer<Circles> circles, Circle circle, CirclePay terms, QString member,
                                        QString wallet) {
    // The guarded pointer and the reader are checked again after each wait, because either can go
    // away while this runs without a card.
    for (int i = 0; circles && circles->paid() && i < 10; ++i) {
        // Sleeps before the first read, as a payment that was only just sent can hardly show on
        // the chain yet.
        auto nap = stelvane::sleepFor(2000);
        co_await std::move(nap);
        if (!circles || !circles->paid())
            co_return;
        // A read that fails leaves this at 0, which counts as no access yet, so the loop simply
        // tries again in the next round.
        qint64 until = 0;
        try {
            auto t = circles->paid()->until(terms, member, true);
            until = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("access not read: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!circles || !circles->paid())
            co_return;
        bool deposited = false;
        // Deposits are looked up only where posts have a price. They belong to a member and a
        // wallet together, while access is asked for the member alone.
        if (terms.pp > 0) {
            try {
                auto t = circles->paid()->account(terms, member, wallet, true);
                deposited = (co_await std::move(t)).deposit > 0;
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("account not read: %1").arg(QString::fromUtf8(e.what())));
            }
            if (!circles)
                co_return;
        }
        // A value of -1 counts as access without any time to compare. Other values are seconds
        // since 1970 and must lie in the future. A positive deposit is enough by itself.
        if (until == -1 || until > QDateTime::currentSecsSinceEpoch() || deposited)
            break;
    }
    // Also reached when ten rounds went by without a sign of the payment, so a slow chain still
    // leads to one request for the key.
    if (circles)
        circles->askKeyAgain(circle);
}

} // namespace

// Pays in two wallet calls, each with its own approval: the first lets the pass contract take the
// amount from the token, and the second makes it do so. The order can't be turned round, since the
// second draws on what the first allowed.
QCoro::Task<void> PaidCircleCard::pay(CirclePay terms, BigInt amount, QString callData) {
    if (!_s.ownWallet || !_s.callOwn || _paying)
        co_return;
    const std::optional<QString> wallet = _s.ownWallet();
    if (!wallet || !passContract())
        co_return;
    QPointer<PaidCircleCard> self(this);
    // Held by the coroutine so that callOwn and the circles stay reachable after the card has
    // closed.
    const circle_settings::CircleSettingsServices s = _s;
    const Circle circle = circle_settings::newest(_s, _circle);
    const QString name = circle.manifest.name;
    _paying = true;
    _message.clear();
    rebuild();
    QString outcome;
    try {
        const QString token = quintar::QuintarChain::testnet().token.value_or(QString());
        // Both sheets show the pass as the receiver and what is paid.
        const QString units = QString::fromStdString(amount.str());
        // Allows exactly the amount of the chosen offer. For three periods at 5 that is 15, the
        // same figure the next call pays and both sheets show.
        auto allow = s.callOwn(this, QStringLiteral("allow"), token, PassCalls::approveCall(terms.a, amount), name,
                               terms.a, units);
        co_await std::move(allow);
        if (!self)
            co_return; // closed between the two steps: no pay goes out
        auto paying = s.callOwn(this, QStringLiteral("pay"), terms.a, callData, name, terms.a, units);
        co_await std::move(paying);
        // The note appears while _paying is still set, so the buttons stay disabled through the
        // whole wait for the chain. From here on the card may be gone, and the payment still
        // counts.
        if (self) {
            _message = paidWords("Paid. The circle opens once the network has it, in a few seconds.");
            rebuild();
        }
        // Paid: the wait and the key ask run on once the card has gone.
        const QString member = s.circles ? s.circles->me() : QString();
        if (!member.isEmpty()) {
            // Uses the copied services and values only, because the card and its members may no
            // longer exist.
            auto landing = waitForPassThenAskKey(s.circles, circle, terms, member, *wallet);
            co_await std::move(landing);
        }
    } catch (const stelvane::UserError &e) {
        outcome = e.sentence();
    } catch (const std::exception &e) {
        // Not the wallet's: logged, and the card is free again; no raw text shown.
        stelvane::devLog(u"circles", QStringLiteral("payment failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    _paying = false;
    // After a success the outcome is empty, and the note set above stays on the card. A sentence
    // from the wallet replaces it, and an unexpected error leaves whatever was there.
    if (!outcome.isEmpty())
        _message = outcome;
    rebuild();
}

} // namespace quorvel

