#pragma once

// Which marketplace sections this device offers, who is offered the review
// console, the usage pages of the marketplace screens, and the small rules
// the developer screens share.

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::market {

// What the rules read, gathered by the caller from the settings, the
// installed packs, the profile and the marketplace state.
struct MarketFacts {
    bool devMode = false;
    bool storeAllowed = true; // unset counts as allowed
    bool devAllowed = true;
    std::optional<QString> username;
    QStringList reviewers; // the usernames offered the review console
    int updates = 0;
    bool canSign = false; // the live client has a network signer
};

struct MarketEntry {
    // "discover", "added", "updates", "submit", "mine", "dev", "review".
    static const QStringList &sectionIds();
    static bool offered(const QString &id, const MarketFacts &facts, const std::optional<QString> &current = {});
    static bool adminOfferedFor(const MarketFacts &facts);
    // "marketplace/<id>", or "marketplace/plugin" for a section opened on a plug-in.
    static QString usagePage(const QString &id, bool forPlugin);
    static constexpr const char *kScreenPage = "settings/plugins";

    // The relay in use is not one of the network's own hosts: no check or send.
    static bool hubIsOther(const QString &hubUrl);
    // "computer" or "phone".
    static QString whoWords(const QString &place);
};

} // namespace quorvel::market
