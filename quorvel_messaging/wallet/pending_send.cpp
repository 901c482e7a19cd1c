/*
 * Writes a pending send to JSON and restores it. fromJson() gives nothing back when a required key
 * is absent or its content does not hold up, while a missing note or an ill-formed request id does
 * not cost the send. The two methods share their short keys, so a key must change in both at once.
 */
#include "quorvel_messaging/wallet/pending_send.h"

#include "quorvel_messaging/wallet/pay_card.h"

#include <QRegularExpression>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

Json PendingSend::toJson() const {
    Json out = Json::object();
    out["i"] = id;
    out["c"] = chain.id;
    // No "k" marks the chain's own coin, which fromJson() then looks up by chain.
    if (asset.contract)
        out["k"] = toStd(asset.id());
    if (request)
        out["r"] = toStd(*request);
    out["to"] = toStd(to);
    // Kept as decimal text, since amounts can be too large for a JSON integer.
    out["v"] = value.str();
    out["a"] = toStd(chat);
    out["n"] = toStd(note);
    out["at"] = at;
    return out;
}

std::optional<PendingSend> PendingSend::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.contains("i") ? stelvane::jsonInteger(value["i"]) : std::nullopt;
    const auto chainId = value.contains("c") ? stelvane::jsonInteger(value["c"]) : std::nullopt;
    const auto at = value.contains("at") ? stelvane::jsonInteger(value["at"]) : std::nullopt;
    const auto to = stelvane::jsonText(value, "to");
    const auto amount = stelvane::jsonText(value, "v");
    const auto chat = stelvane::jsonText(value, "a");
    if (!id || !chainId || !at || !to || !amount || !chat)
        return std::nullopt;
    const auto chain = WalletChain::of(*chainId);
    const auto receiver = EthAddress::tidy(*to);
    if (!chain || !receiver)
        return std::nullopt;
    // Only digits reach BigInt. Unlike in cards, "0" matches here, so the value is tested again
    // below.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+\\z"));
    if (!digits.match(*amount).hasMatch())
        return std::nullopt;
    const BigInt v(toStd(*amount));
    if (v <= 0)
        return std::nullopt;
    std::optional<WalletAsset> asset;
    if (const auto k = stelvane::jsonText(value, "k"))
        asset = WalletAsset::ofId(*k);
    else
        asset = WalletAsset::nativeOfAll(*chain);
    // The asset id is read apart from "c", so both must name the same chain.
    if (!asset || !(asset->chain == *chain))
        return std::nullopt;
    PendingSend out{std::nullopt, *id, *chain, *asset, *receiver, v, *chat, {}, *at};
    if (const auto r = stelvane::jsonText(value, "r"); r && WalletRequest::goodId(*r))
        out.request = *r;
    if (const auto n = stelvane::jsonText(value, "n"))
        out.note = *n;
    return out;
}

} // namespace quorvel::wallet
