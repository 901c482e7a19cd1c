/*
 * Decides from the caller's gathered facts which marketplace sections to offer, and supplies page
 * names and wording for the screens. The rules hold no state of their own, so a changed fact takes
 * effect at the next call.
 */
#include "quorvel_messaging/market/market_entry.h"

#include "quorvel_messaging/net/relay_choice.h"

namespace quorvel::market {

const QStringList &MarketEntry::sectionIds()
{
    static const QStringList ids{QStringLiteral("discover"), QStringLiteral("added"), QStringLiteral("updates"),
                                 QStringLiteral("submit"),   QStringLiteral("mine"),  QStringLiteral("dev"),
                                 QStringLiteral("review")};
    return ids;
}

// The username must be set, non-empty and match a listed reviewer exactly, including case.
bool MarketEntry::adminOfferedFor(const MarketFacts &facts)
{
    return facts.devMode && facts.username && !facts.username->isEmpty() && facts.reviewers.contains(*facts.username);
}

bool MarketEntry::offered(const QString &id, const MarketFacts &facts, const std::optional<QString> &current)
{
    if (id == u"discover" || id == u"added")
        return true;
    // With no updates left the section stays offered while it is the current one, so it doesn't
    // vanish under the user.
    if (id == u"updates")
        return facts.updates > 0 || current == id;
    if (id == u"submit" || id == u"mine")
        return facts.storeAllowed;
    if (id == u"dev")
        return facts.devMode && facts.devAllowed && facts.storeAllowed;
    if (id == u"review")
        return adminOfferedFor(facts) && facts.canSign;
    // An unknown id is not offered.
    return false;
}

// For a plug-in the section id is ignored.
QString MarketEntry::usagePage(const QString &id, bool forPlugin)
{
    return QStringLiteral("marketplace/") + (forPlugin ? QStringLiteral("plugin") : id);
}

bool MarketEntry::hubIsOther(const QString &hubUrl) { return !market_api::marketIsOwn(hubUrl); }

QString MarketEntry::whoWords(const QString &place)
{
    return QStringLiteral("Submitting needs your Stelvane identity on this ") + place +
           QStringLiteral(". Become the same you as your phone in Settings › Me, or submit from your phone.");
}

} // namespace quorvel::market
