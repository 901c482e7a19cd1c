// The network's kept files and what signing out forgets of them.

#include "quorvel_messaging/net/net.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/ledger.h"
#include "quorvel_messaging/net/name_watch.h"
#include "stelvane_base/dev_log.h"

namespace quorvel {

std::shared_ptr<stelvane::crypto::FsStore> Net::defaultRoutesStore() const
{
    return FilesFsStore::ofKind(_places, QStringLiteral("routes"));
}

std::shared_ptr<stelvane::crypto::FsStore> Net::defaultLedgerStore() const
{
    return FilesFsStore::ofKind(_places, QStringLiteral("ledger"));
}

// The network, the watch and the state store are held by QPointer because any of them may be
// destroyed while a removal is suspended. Each removal catches its own failure, so a ledger file
// that stays behind does not keep the route use, the watch or the kept choices from being cleared.
QCoro::Task<void> Net::forgetOnSignOut(NameWatch *watch, ChoiceStore *state)
{
    QPointer<Net> self(this);
    QPointer<NameWatch> watching = watch;
    QPointer<ChoiceStore> prefs = state;
    try {
        auto forgetting = Ledger::forget(ledgerStore() ? ledgerStore()() : nullptr);
        co_await std::move(forgetting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the ledger's files were not all removed: %1").arg(stelvane::errorText(e)));
    }
    if (!self)
        co_return;
    try {
        auto forgetting = forgetRoutesUsed();
        co_await std::move(forgetting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"net", QStringLiteral("the route use was not forgotten: %1").arg(stelvane::errorText(e)));
    }
    if (watching)
        watching->wipe();
    if (!prefs)
        co_return;
    // The list of keys is worked out from the text under "ldg", so that text is read before the
    // loop empties anything.
    QStringList keys = Ledger::keptIn(prefs->choice(QStringLiteral("ldg"), QString()));
    keys << QStringLiteral("name_watch");
    for (const QString &key : keys) {
        // Keys that already hold nothing are skipped, which spares the store a needless write.
        if (!prefs->choice(key, QString()).isEmpty())
            prefs->keep(key, QString());
    }
}

} // namespace quorvel
