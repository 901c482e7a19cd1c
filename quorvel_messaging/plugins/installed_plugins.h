#pragma once

// The installed plug-in packs. On this console store and developer installs
// are not allowed and no pack is read from disk: every pack operation answers
// "not_loaded", after all earlier pack work has finished (one serial queue).
// Revocations and key retirements that verify are kept signed, in the
// folder, and applied before anything lists or loads.

#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "stelvane_plugin_kit/review.h"

#include <QObject>

#include <memory>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

struct PackOutcome {
    bool ok = false;
    QString code;
    QString message;
    QList<PackIssue> issues;

    static PackOutcome notLoaded()
    {
        return {false, QStringLiteral("not_loaded"),
                QStringLiteral("Plugins haven't been read on this device yet. Try again in a moment."), {}};
    }
};

struct InstalledFlags {
    std::optional<bool> storeAllowed; // unset counts as allowed
    std::optional<bool> devAllowed;
};

struct InstalledPack {
    QString packId;
    QString sha256;
    std::shared_ptr<const PluginPack> pack;
    QString state; // "" or "paused"
};

class InstalledPlugins : public QObject {
    Q_OBJECT
public:
    InstalledPlugins(QString root, InstalledFlags flags, QStringList trustedKeys = stelvane::plugin_kit::Review::builtInKeys(),
                     QObject *parent = nullptr);
    ~InstalledPlugins() override;

    const QString &root() const { return _root; }
    bool storeAllowed() const { return _flags.storeAllowed.value_or(true); }
    bool devAllowed() const { return _flags.devAllowed.value_or(true); }

    QList<InstalledPack> store() const { return {}; }
    std::optional<InstalledPack> storeOf(const QString &) const { return std::nullopt; }
    QList<InstalledPack> dev() const { return {}; }
    std::optional<InstalledPack> devOf(const QString &) const { return std::nullopt; }

    // The package bytes with their approval; checked again before anything is kept.
    QCoro::Task<PackOutcome> installReviewed(QByteArray bytes, stelvane::plugin_kit::PackApproval approval);
    QCoro::Task<PackOutcome> removeStore(QString pluginId);
    QCoro::Task<PackOutcome> agreeDev();
    QCoro::Task<PackOutcome> loadDev(QByteArray bytes);
    QCoro::Task<PackOutcome> loadDevFrom(QString address);
    bool mayTurnOnDev(const QString &pluginId) const { return devOf(pluginId).has_value(); }
    void unpause(const QString &pluginId);

    // Takes the "revoked" (first 25,000) and "retired" (first 100) lists of a
    // marketplace answer (JSON text), keeps those that verify, and gives how
    // many were new. Anything but an object gives 0.
    int takeRevocations(const QByteArray &answer);
    // Keyed pack id + " " + sha256.
    bool revoked(const QString &packId, const QString &sha256) const;
    QSet<QString> revocationKeys() const;
    // The retired keys that are among the trusted reviewer keys.
    QSet<QString> retiredKeys() const;
    // Whether a store pack's bytes may be loaded: hash as approved, approval
    // by a trusted key not retired, not revoked, id and version as approved.
    bool storePackPasses(const QByteArray &installedBytes, const stelvane::plugin_kit::PackApproval &approval) const;

    // Runs work after all pack work handed in before it, whatever its end.
    QCoro::Task<PackOutcome> serial(std::function<QCoro::Task<PackOutcome>()> work);

Q_SIGNALS:
    void changed();

private:
    void readKept();
    bool writeKept() const;
    QString keptPath() const;

    QString _root;
    InstalledFlags _flags;
    QStringList _trusted;
    QMap<QString, stelvane::plugin_kit::PackRevocation> _revocations;
    QMap<QString, stelvane::plugin_kit::PackRetirement> _retirements;
    std::shared_ptr<stelvane::Pending<bool>> _tail;
};

} // namespace quorvel
