/*
 * Turns a relay's state into a colour and words, and carries out a move to another relay. Both
 * kinds of move stop early without a Net or when the relay is already in use, then await useRelay,
 * and last report the outcome as a toast. The widget may be destroyed during that wait, so it is
 * held through a QPointer and tested before use.
 */
#include "quorvel_screens/relay_choice/relay_words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/relay_choice/decide_relay.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace quorvel {

namespace {
QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

// The address in use and the hosted flag are copied when the callback is made, so decideRelay gets
// the values from before the move began.
Net::Decide sheetFor(QPointer<QWidget> context, const Net &net) {
    return [context, hubUrl = net.hubUrl(), here = net.hostedHere()](QString address,
                                                                       RelayCheck check) -> QCoro::Task<Net::RelayDecision> {
        if (!context)
            co_return Net::RelayDecision{};
        co_return co_await relay_host_section::decideRelay(context, address, check, hubUrl, here);
    };
}

Net::AskFirst goOn() {
    return [](QString) -> QCoro::Task<bool> { co_return true; };
}

void toastOutcome(const QPointer<QWidget> &context, const UseRelayResult &result, const QString &name) {
    // A declined move ends without a toast.
    if (!context || result.declined)
        return;
    if (result.problem) // the network's own sentences, said in the interface's language where known
        kit::common::toast(context, brisomar::words::t(*result.problem), std::nullopt, brisomar::BrisomarToastTone::danger);
    else
        kit::common::toast(context, words("Using {relay}").replace(QStringLiteral("{relay}"), name));
}
} // namespace

namespace relay_pill {

QColor relayHue(const brisomar::Tokens &t, const std::optional<RelayStatus> &status) {
    if (!status)
        return t.color(QStringLiteral("app-ink-3"));
    if (!status->up)
        return kit::app_colors::danger(t);
    // Up to 400 ms counts as online, 401 as a warning; a relay that is up but has no measured time
    // is taken as 0 and so shows as online.
    return status->ms.value_or(0) <= 400 ? kit::app_colors::online(t) : kit::app_colors::warn(t);
}

QString pingWords(const std::optional<RelayStatus> &status) {
    if (!status)
        return QStringLiteral("…");
    if (!status->up)
        return words("Down");
    // Up but not yet measured gives an empty string, unlike the "…" of an unknown status.
    if (!status->ms)
        return QString();
    return words("{ms} ms").replace(QStringLiteral("{ms}"), QString::number(*status->ms));
}

QString officialRelayWords(const OfficialRelay &relay) {
    if (relay.shared())
        return relay_choice::relayInUseWords(Net::homeHub());
    return words("Stelvane's relay in {city}").replace(QStringLiteral("{city}"), relay.city);
}

QCoro::Task<void> pickRelay(QWidget *context, OfficialRelay relay, Net *net) {
    if (!net || relay.isAt(net->hubUrl()))
        co_return;
    QPointer<QWidget> guard(context);
    // A shared relay is passed to useRelay as an empty address, not by its hub.
    const QString address = relay.shared() ? QString() : relay.hub();
    const UseRelayResult result = co_await net->useRelay(address, goOn(), sheetFor(guard, *net));
    toastOutcome(guard, result, officialRelayWords(relay));
}

} // namespace relay_pill

namespace added_relays_section {

QCoro::Task<void> useAddedRelay(QWidget *context, QString url, Net *net) {
    if (!net)
        co_return;
    // Only the address in use is tidied here, so url must arrive already tidied or a match is
    // missed. If tidying yields nothing, the move goes ahead.
    const auto inUse = relay_choice::tidyRelayAddress(net->hubUrl());
    if (inUse && *inUse == url)
        co_return;
    QPointer<QWidget> guard(context);
    const UseRelayResult result = co_await net->useRelay(url, goOn(), sheetFor(guard, *net));
    toastOutcome(guard, result, AddedRelays::hostOf(url));
}

} // namespace added_relays_section

namespace network {

QString movingWords(const QString &relayAddress) {
    const QUrl url(relayAddress.trimmed(), QUrl::StrictMode);
    // An address without a scheme, such as "relay.example", parses as a path with no host, so the
    // general wording stands in.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : words("the relay you use now");
    return words("Friends who stay on {host} reach you there only where it and the new relay pass messages to each "
                 "other. Circles, spaces, calls and your account stay on the relay they were made on.")
        .replace(QStringLiteral("{host}"), host);
}

} // namespace network
} // namespace quorvel
