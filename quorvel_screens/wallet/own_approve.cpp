/*
 * Asks the user to approve a send from their own wallet and gives the answer as a bool; the
 * sending itself is left to the caller. A quote is first turned into ApproveWords, which
 * OwnSendSummary lays out as rows above the one choice of a sheet. approveOwnSend does both steps,
 * while approveWith takes words made elsewhere. The tap reaches the waiting coroutine through the
 * AnswerOnce object.
 */
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/answer_once.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::own_approve {

using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

// Chooses the words by the quote's call. A quote without a call matches none of the names and
// reads as a plain send, with or without a name.
ApproveWords ApproveWords::of(const wallet::OwnSendQuote &quote, const QString &name) {
    ApproveWords w;
    const QString amount = quote.asset.amount(quote.amount);
    const QString call = quote.call.value_or(QString());
    const std::pair<const char *, QString> a{"amount", amount}, n{"name", name};
    if (call == u"withdraw")
        w.title = tf("Claim {amount} into your Stelvane wallet?", {a});
    else if (call == u"deposit")
        w.title = tf("Deposit {amount} into Stelvane?", {a});
    else if (call == u"allow")
        w.title = tf("Allow paying {amount} for {name}?", {a, n});
    else if (call == u"pay")
        w.title = tf("Pay {amount} for {name}?", {a, n});
    else if (call == u"terms")
        w.title = tf("Set {name}'s price on the network?", {n});
    else if (call == u"collect")
        w.title = tf("Collect for posts in {name}?", {n});
    else if (call == u"leave")
        w.title = tf("Ask for your balance in {name} back?", {n});
    else if (call == u"takeback")
        w.title = tf("Take your balance in {name} back?", {n});
    else if (name.isEmpty())
        w.title = tf("Send {amount}?", {a});
    else
        w.title = tf("Send {amount} to {name}?", {a, n});

    w.choice = quote.call ? t("Approve") : t("Approve and send");
    if (call == u"withdraw" || call == u"terms" || call == u"collect" || call == u"takeback")
        w.hint = t("Your Stelvane wallet pays the network's fee.");
    else if (call == u"leave")
        w.hint = t("Posting there stops now. In a week the rest comes back to this wallet, less what the owner "
                   "collects for posts you already made.");
    else if (call == u"allow")
        w.hint = t("Nothing moves yet: this lets the circle's pass take it when you pay.");
    else
        w.hint = t("From your Stelvane wallet. A transfer can't be taken back.");

    if (call == u"deposit")
        w.to << t("Your Quintar in Stelvane");
    else if (call == u"withdraw")
        w.to << t("Your Stelvane wallet");
    if (!name.isEmpty())
        w.to << name;
    // The address must be the last entry: OwnSendSummary takes the last one for it when toAddress
    // is set. A deposit shows no address.
    if (call != u"deposit") {
        w.to << quote.to;
        w.toAddress = true;
    }
    w.amount = amount;
    // The fee is worded in the chain's own coin, even when the amount is in a token.
    const wallet::WalletAsset native = wallet::WalletAsset::nativeOf(quote.asset.chain);
    const auto fee = [&](const wallet::BigInt &v) {
        return wallet::chains::coinsAbout(v, 6, native.decimals) + QLatin1Char(' ') + native.symbol;
    };
    w.fee = tf("About {fee}, at most {most}", {{"fee", fee(quote.fee)}, {"most", fee(quote.mostFee())}});
    w.on = tf("{network}, from your Stelvane wallet", {{"network", quote.asset.chain.name}});
    if (quote.earlierOut)
        w.earlier = tf("Your earlier transfer went out after all ({hash}). This is another one, on top of it.",
                       {{"hash", *quote.earlierOut}});
    return w;
}

OwnSendSummary::OwnSendSummary(const ApproveWords &w, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("own-send-summary"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(0);
    const auto row = [&](const char *label, QList<QWidget *> values) {
        // A row without values leaves out its label and spacing as well.
        if (values.isEmpty())
            return;
        auto *head = new kit::ThemeText(t(label), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 500);
        column->addWidget(head);
        column->addSpacing(2);
        for (QWidget *v : values)
            column->addWidget(v);
        column->addSpacing(10);
    };
    if (!w.earlier.isEmpty()) {
        // The hash may break anywhere on a narrow sheet.
        QString shown = w.earlier;
        // The first break comes after "0x" and seven digits, the next ones after eight more each.
        // Without a "0x" the start is -1 + 9 = 8, and the loop doesn't run. The closing bracket is
        // looked up anew each round because every insert moves it.
        for (qsizetype at = shown.indexOf(QStringLiteral("0x")) + 9; at > 8 && at < shown.indexOf(u')'); at += 8)
            shown.insert(at++, QChar(0x200B));
        // The accessible name below keeps the text without the zero-width breaks.
        auto *line = new kit::ThemeText(shown, QStringLiteral("sm"), QStringLiteral("app-warn"));
        line->setAccessibleName(w.earlier);
        line->setObjectName(QStringLiteral("own-send-earlier"));
        line->setWordWrap(true);
        row("Sent before", {line});
    }
    QList<QWidget *> to;
    for (qsizetype i = 0; i < w.to.size(); ++i) {
        const bool address = w.toAddress && i == w.to.size() - 1;
        // The address may break anywhere on a narrow sheet; it is shown, not copied.
        QString shown = w.to[i];
        if (address)
            for (qsizetype at = shown.size() - 7; at > 0; at -= 7)
                shown.insert(at, QChar(0x200B));
        auto *line = address ? new kit::ThemeText(shown, QStringLiteral("xs"), QStringLiteral("app-ink-2"))
                             : new kit::ThemeText(shown, QStringLiteral("sm"));
        line->setAccessibleName(w.to[i]);
        if (address) {
            line->setMono(true);
            // Keeps the address reading left to right in any language. The label then no longer
            // follows the sheet's direction, so placeAddress sets its side.
            line->setLayoutDirection(Qt::LeftToRight);
            line->setObjectName(QStringLiteral("own-send-to"));
            line->setWordWrap(true);
            _address = line;
        } else if (i == 0 && !w.toAddress) {
            line->setObjectName(QStringLiteral("own-send-to-app"));
        }
        to << line;
    }
    row("To", to);
    const auto value = [](const QString &text, const char *key) -> QList<QWidget *> {
        if (text.isEmpty())
            return {};
        auto *l = new kit::ThemeText(text, QStringLiteral("sm"));
        l->setObjectName(QString::fromUtf8(key));
        return {l};
    };
    row("Amount", value(w.amount, "own-send-amount"));
    row("Network fee", value(w.fee, "own-send-fee"));
    row("On", value(w.on, "own-send-on"));
    placeAddress();
}

void OwnSendSummary::changeEvent(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        placeAddress();
    QWidget::changeEvent(e);
}

// Puts the address on the sheet's start side, at the end of the constructor and again at each
// change of direction. Without an address, as for a deposit, there is nothing to place.
void OwnSendSummary::placeAddress() {
    if (!_address)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute makes left and right mean the screen's sides, so Qt doesn't swap them by
    // direction.
    _address->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (rtl ? Qt::AlignRight : Qt::AlignLeft));
}

QCoro::Task<bool> approveOwnSend(QWidget *context, wallet::OwnSendQuote quote, QString name) {
    auto t = approveWith(context, ApproveWords::of(quote, name));
    co_return co_await std::move(t);
}

// Without a context, or when no sheet opens, the answer is false, so a caller goes on only after a
// real yes.
QCoro::Task<bool> approveWith(QWidget *context, ApproveWords words) {
    if (!context)
        co_return false;
    // Held weakly, also in the choice's callback, which may run when the answer object is already
    // gone.
    QPointer<wallet_screens::AnswerOnce> answer = wallet_screens::answerFor(context);
    kit::Choice yes{words.choice, lucide::send, [answer] {
                        if (answer)
                            answer->give(true);
                    }};
    yes.detail = words.hint;
    yes.asIs = true; // looked up when the words were made
    kit::ChoicesOptions o;
    o.title = words.title;
    o.titleAsIs = true;
    o.header = new OwnSendSummary(words);
    stelvane::view::Route *route = kit::common::showChoices(context, {yes}, o);
    if (!route) {
        // No sheet opened to take over the header, which has no parent, or to give the answer, so
        // both are released here.
        delete o.header;
        answer->deleteLater();
        co_return false;
    }
    co_return co_await wallet_screens::answerOf(answer, route);
}

} // namespace quorvel::own_approve

