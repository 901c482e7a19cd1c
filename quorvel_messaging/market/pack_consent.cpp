/*
 * Words what a pack reaches and adds, and finds what is new against an earlier pack by comparing
 * those words.
 */
#include "quorvel_messaging/market/pack_consent.h"

#include <QSet>

namespace quorvel::market {

namespace {
// lines() and grew() must use the same side, or the comparison would set differently worded lines
// against each other.
const QString kPhone = QStringLiteral("phone");
}

QString PackConsent::reachLine(const PluginReach &reach)
{
    return reach.text.isEmpty() ? reach.title : reach.title + QStringLiteral(": ") + reach.text;
}

QStringList PackConsent::lines(const PluginPack &pack)
{
    QStringList out;
    for (const PluginReach &r : PackRules::packReaches(pack, kPhone))
        out << reachLine(r);
    out << PackRules::packAdds(pack, kPhone);
    return out;
}

// Without an earlier pack everything is new. A reach whose hint changed counts as new too, because
// its whole line is compared.
PackGrowth PackConsent::grew(const PluginPack &pack, const PluginPack *earlier)
{
    QSet<QString> before;
    if (earlier) {
        for (const QString &l : lines(*earlier))
            before.insert(l);
    }
    PackGrowth out;
    for (const QString &a : PackRules::packAdds(pack, kPhone)) {
        if (!before.contains(a))
            out.adds << a;
    }
    for (const PluginReach &r : PackRules::packReaches(pack, kPhone)) {
        if (!before.contains(reachLine(r)))
            out.reaches << r;
    }
    return out;
}

} // namespace quorvel::market
