#pragma once

// The submit screen's state and rules, apart from its widgets: a pack and
// its draft fill the form; every edit merges the form back into the pack's
// JSON and checks it again; the Marketplace is asked in the background
// whether it can take this version; the problems, the send hint and when
// sending is possible; and the send itself.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/market_drafts.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/submit_check.h"
#include "quorvel_messaging/plugins/pack/plugin_pack.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::market {

struct SubmitShot {
    bool kept = false; // held by the service from an earlier submission
    QString sha256;
    std::optional<QByteArray> bytes;
};

struct SubmitInputs {
    QPointer<MarketState> market;
    // The client to use; none: the marketplace state's.
    std::function<MarketApi()> api;
    std::function<std::optional<QString>()> username;
    // The relay in use is not one of the network's own.
    std::function<bool()> hubIsOther;
    // The submission this one follows on from.
    std::optional<SubmissionView> submission;
};

class SubmitForm : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostShots = 4;
    static constexpr int kMostLabels = 4;

    explicit SubmitForm(SubmitInputs inputs, QObject *parent = nullptr);
    ~SubmitForm() override;

    // The texts as typed.
    QString name, tagline, description, version, whatsNew, support, notes;
    std::optional<SubmittingPack> loaded;
    QList<PackIssue> loadIssues;
    std::optional<QString> icon; // base64 of PNG bytes
    QString hue = QStringLiteral("slate");
    QString shelf = QStringLiteral("tools");
    QStringList labels;
    QList<SubmitShot> shots;
    bool listOnApproval = true;
    bool agreed = false;
    QSet<QString> changedFields;
    std::optional<PackParse> parse;
    bool busy = false;
    bool sending = false;
    bool sent = false;
    std::optional<MarketError> sendError;

    MarketApi api() const;
    SubmitCheck &check() { return *_check; }
    const SubmitCheck &check() const { return *_check; }
    MarketState *market() const { return _in.market; }

    // Reads pack bytes; none, and the load problems set, when no pack comes out.
    std::optional<SubmittingPack> read(const QByteArray &bytes);
    // Fills the form from a pack and its draft.
    void apply(SubmittingPack pack, std::optional<QString> startVersion = std::nullopt);
    // Whether taking this pack needs the developer's word first (another pack is loaded).
    bool asksBefore(const SubmittingPack &pack) const;
    // The loaded pack's draft saved before another one takes its place.
    void keepBefore(const SubmittingPack &next);

    // A field's new text: "name", "tagline", "description", "version",
    // "whatsNew", "support" mark it edited; "notes" only keeps the draft.
    void setText(const QString &field, const QString &text);
    void edited(const QString &field);
    // Adds or removes a tag; the toast's words when refused.
    std::optional<QString> label(const QString &key);
    void setHue(const QString &name);
    void setShelf(const QString &name);
    void setIcon(QString base64);
    void setListOnApproval(bool on);
    void setAgreed(bool on);
    // A screenshot PNG (already shrunk): the toast's words when refused.
    std::optional<QString> addShot(const QByteArray &png);
    void removeShot(int index);

    SubmitDraft draft() const;
    void keep(bool toDisk = false);
    stelvane::Json merged() const;
    void reparse();

    std::optional<QString> current() const;
    std::optional<QString> tidyUsername() const;
    bool canSign() const;
    bool hubIsOther() const;
    bool blocked() const;
    // The developer took this plug-in off the Marketplace.
    bool takenOff() const;
    QList<PackIssue> errors() const;
    QStringList formProblems() const;
    QStringList problems() const;
    bool ready() const;
    QString sendHint() const;
    // The lines under one form section: 12 at most, then "And <n> more.".
    QStringList sectionLines(const QString &section) const;
    std::optional<QByteArray> iconBytes() const;

    QCoro::Task<void> maybeCheck(bool forced = false);
    // A higher version once the listed one is known.
    void changedLater();
    // Fetches the pictures of kept screenshots.
    QCoro::Task<void> fetchKept();
    // None unless the Marketplace took it; sendError tells why not.
    QCoro::Task<std::optional<SubmissionView>> send();

    static QString fieldName(const QString &path);
    // "plugin", "listed", "version", "shots" or "send".
    static QString sectionOf(const QString &path);
    static QString bare(const PackIssue &issue);
    static QString line(const PackIssue &issue);
    static QString packSummary(const PluginPack &pack);
    static const QList<std::pair<QString, QString>> &tagTable();
    static const QStringList &hues();
    static const QStringList &shelves();

Q_SIGNALS:
    void changed();

private:
    CheckFacts facts() const;
    QList<SubmissionView> ownSubmissions() const;

    SubmitInputs _in;
    std::unique_ptr<SubmitCheck> _check;
};

} // namespace quorvel::market
