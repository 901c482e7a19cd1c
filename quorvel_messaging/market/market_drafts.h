#pragma once

// The drafts of the submit screen: one per pack, held for the life of the
// process, and written on request to the pack's folder under
// market/drafts/ (draft.json beside its new pictures). Writes of one pack run
// in the order asked; a draft dropped while its write waits is not written.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {
struct PluginPack;
}

namespace quorvel::market {

// The pack last loaded into the submit screen, with its own JSON object.
struct SubmittingPack {
    std::shared_ptr<const PluginPack> pack;
    stelvane::Json manifest;
};

struct DraftShot {
    std::optional<QString> keep; // SHA-256 hex of a shot an earlier submission holds
    QByteArray bytes;            // a new picture, in memory only
    std::optional<QString> path; // where the picture was saved

    stelvane::Json toJson() const;
};

struct SubmitDraft {
    QString packId;
    QString name;
    QString tagline;
    QString description;
    std::optional<QString> icon;
    QString hue;
    QString shelf;
    QStringList labels;
    QString version;
    QString whatsNew;
    QString support;
    QList<DraftShot> shots;
    QString notes;
    bool list = true;
    bool agree = false;
    QSet<QString> changed;
    qint64 at = 0;

    stelvane::Json toJson() const;
};

class MarketDrafts {
public:
    // marketFolder: the market folder; now: milliseconds since the epoch.
    explicit MarketDrafts(QString marketFolder, std::function<qint64()> now = {});
    ~MarketDrafts();
    MarketDrafts(const MarketDrafts &) = delete;
    MarketDrafts &operator=(const MarketDrafts &) = delete;

    // The pack's folder inside "drafts"; none for a text that is no pack id.
    std::optional<QString> draftDir(const QString &packId) const;
    // Stamps the time and keeps the draft; with toDisk, completes once its
    // write has ended. A draft whose id is no pack id is not kept.
    QCoro::Task<void> saveDraft(SubmitDraft draft, bool toDisk);
    std::optional<SubmitDraft> draftOf(const QString &packId) const;
    // Forgets the draft and deletes its folder.
    void dropDraft(const QString &packId);
    // The pack being submitted, set and cleared by the submit screen.
    void setSubmitting(std::optional<SubmittingPack> pack) { _submitting = std::move(pack); }
    const std::optional<SubmittingPack> &submitting() const { return _submitting; }

private:
    void _writeDraft(const SubmitDraft &draft) const;

    QString _folder;
    std::function<qint64()> _now;
    QHash<QString, SubmitDraft> _drafts;
    QHash<QString, std::shared_ptr<stelvane::Pending<bool>>> _pending;
    std::optional<SubmittingPack> _submitting;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel::market
