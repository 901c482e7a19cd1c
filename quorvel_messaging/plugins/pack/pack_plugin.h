#pragma once

// A parsed pack as a plug-in: its settings rows, one tuned tag function,
// list sections with row looks, buttons in three slots and one incoming
// rule, all acting only on texts a pack may see or act on. Buttons run
// through a GatedHost. A slowness guard times every tagging run and pauses
// a pack that keeps slowing the app down; paused, it acts on nothing.

#include "quorvel_messaging/plugins/pack/pack_index.h"
#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <deque>

namespace quorvel {

class PackPlugin;

// What a pack plug-in needs from outside.
struct PackPluginDeps {
    std::function<void(const PackPlugin &, const QString &error)> onError;
    std::function<bool()> contactsReadable;
    std::function<bool(const QString &)> signInCode; // a sign-in code in a text
    std::function<qint64()> nowMicros;                 // steady; the system's when not given
    QString here = QStringLiteral("computer");
    // Shared by the packs of one registry, so a text is made ready and
    // looked up once for all of them; a pack makes its own when not given.
    std::shared_ptr<PackTagIndex> index;
};

class PackPlugin : public QuorvelPlugin, public std::enable_shared_from_this<PackPlugin> {
public:
    PackPlugin(std::shared_ptr<const PluginPack> pack, PackPluginDeps deps);
    ~PackPlugin() override;
    PackPlugin(const PackPlugin &) = delete;
    PackPlugin &operator=(const PackPlugin &) = delete;

    QString id() const override { return _registryId; }
    QString name() const override { return _pack->name; }
    QString tagline() const override { return _pack->tagline; }
    QString description() const override { return _pack->description; }
    QString icon() const override { return _pack->symbol; }
    std::optional<QByteArray> iconPng() const override { return _pack->iconPng; }
    QString hue() const override { return _pack->hue; }
    PluginShelf shelf() const override { return _pack->shelf; }
    QStringList labels() const override { return _pack->labels; }
    QList<PluginReach> reaches() const override { return _reaches; }
    QStringList adds() const override { return _adds; }
    PluginSource source() const override { return PluginSource::dev; }
    std::optional<QString> developer() const override { return _pack->developer; }
    std::optional<QString> version() const override { return _pack->version; }

    QList<TunedTagFunction> tuned() const override { return _tuned; }
    QList<ListSection> sections() const override { return _sections; }
    QList<SlotFill> slotFills() const override { return _slots; }
    QList<IncomingFunction> incoming() const override { return _incoming; }
    QList<PluginSetting> settings() const override { return _settings; }
    bool paused() const override { return _paused; }
    bool mayActOn(const MessageFacts &f) const override { return mayAct(f); }

    const PluginPack &pack() const { return *_pack; }
    const std::shared_ptr<const PluginPack> &sharedPack() const { return _pack; }
    const QSet<QString> &ownTabs() const { return _ownTabs; }
    QString toText() const;
    void reportError(const QString &error) const;
    qint64 nowMicros() const;

    bool sees(const MessageFacts &f) const;
    bool mayAct(const MessageFacts &f) const;
    // A section of the pack as the list asks it.
    ListSection listSection(const PackSection &s);
    // Whether the tags hold the pack's own tag of that name.
    bool hasTag(const TagSet &tags, const QString &tag) const;

    // Tagging (the tuned tag function) and one pass of it.
    QList<Tag> classify(const MessageFacts &facts, const PluginPrefs &prefs);
    // The same in two steps, for a text already known seen by packs but
    // for the contacts switch: whether a pass is needed (not when it surely
    // gives nothing; then it counts as an empty pass), and the pass.
    bool passNeeded(const MessageFacts &facts);
    QList<Tag> pass(const MessageFacts &facts, const PluginPrefs &prefs);
    // With an index, phrases it rules out for the ready text are not
    // searched; without one every phrase is (the plain pass).
    QList<std::pair<QString, std::optional<QString>>> tagPass(const stelvane::plugin_kit::PreparedText &text,
                                                              const MessageFacts &facts, const PluginPrefs &prefs,
                                                              const PackTagIndex *index = nullptr);
    QList<stelvane::plugin_kit::Phrase> wordsOf(const QString &key, const PluginPrefs &prefs);
    const QList<stelvane::plugin_kit::Phrase> &wordsOfCached(const QString &key, const PluginPrefs &prefs);
    // The slowness guard (times in microseconds).
    void count(qint64 start, qint64 time);
    void strike(qint64 at);
    int strikes() const { return int(_strikes.size()); }

    // Rates of the gated host, per pack plug-in.
    std::deque<qint64> copiesAt; // ms
    std::optional<qint64> lastSayAt;

private:
    struct Known {
        bool sectionKnown = false;
        std::optional<QString> sectionId;
    };
    bool holds(const std::optional<PackWhen> &when, const MessageFacts &facts, const PluginPrefs &prefs,
               const std::function<bool(const QString &)> &tagged, const Known &known) const;
    bool settingHolds(const QString &key, const std::optional<QString> &value, const PluginPrefs &prefs) const;
    std::optional<RowLook> row(const PackSection &section, const MessageFacts &facts, const TagSet &tags,
                               const PluginPrefs &prefs) const;
    std::optional<QString> expand(const QString &tmpl, const TagSet &tags, int max, bool ellipsis) const;
    QList<PluginAction> offered(const QString &slot, const MessageFacts &facts, const TagSet &tags,
                                const PluginPrefs &prefs, const Known &known) const;
    std::optional<PluginAction> action(const PackAction &button, const MessageFacts &facts, const TagSet &tags,
                                       const PluginPrefs &prefs, const Known &known) const;
    QList<IncomingAction> incomingRule(const MessageFacts &facts, const TagSet &tags,
                                       const std::optional<QString> &sectionId, const PluginPrefs &prefs) const;

    static std::optional<QString>
    ruleDetail(const PackTagRule &rule, qsizetype phrases,
               const std::function<const std::optional<stelvane::plugin_kit::PhraseHit> &(qsizetype)> &hitAt,
               const std::function<bool(qsizetype)> &hasToken);

    std::shared_ptr<const PluginPack> _pack;
    PackPluginDeps _deps;
    std::shared_ptr<PackTagIndex> _index;
    int _firstPhrase = 0;
    int _phraseCount = 0;
    bool _needsHit = true; // every rule needs a hit of its own phrases
    QMap<QString, PackSetting> _settingsByKey;
    QMap<QString, PackAction> _actionsById;
    QHash<QString, QString> _fullTagNames;
    QString _registryId; // asked for every conversation the list sorts: made once
    QSet<QString> _ownTabs;
    QList<TunedTagFunction> _tuned;
    QList<ListSection> _sections;
    QList<SlotFill> _slots;
    QList<IncomingFunction> _incoming;
    QList<PluginSetting> _settings;
    QStringList _adds;
    QList<PluginReach> _reaches;

    bool _paused = false;
    bool _warm = false;
    QList<qint64> _strikes;
    std::optional<qint64> _windowStart;
    qint64 _windowTime = 0;
    int _windowCount = 0;
    bool _windowStruck = false;
    QMap<QString, std::pair<QString, QList<stelvane::plugin_kit::Phrase>>> _wordsCache;
};

// The only host a running pack acts through: it checks the pack's
// permissions, the thread a button was made for, its own tabs and rates.
class GatedHost : public PluginHost {
public:
    GatedHost(PluginHost *host, std::shared_ptr<PackPlugin> plugin, qint64 thread)
        : _host(host), _plugin(std::move(plugin)), _thread(thread)
    {
    }
    void say(const QString &text) override;
    void copy(const QString &text, const QString &toast) override;
    void write(const QString &text) override;
    QCoro::Task<void> markRead(qint64 thread) override;
    void move(qint64 thread, std::optional<QString> sectionId) override;
    QCoro::Task<void> deleteThread(qint64 thread) override;
    void present(std::function<void()> sheet) override;
    QCoro::Task<void> openLink(QString url) override;
    QCoro::Task<void> reload() override;
    PluginPrefs prefs() override { return _host->prefs(); }

private:
    bool may(PackPermission p) const { return _plugin->pack().may(p); }
    void refuse(const QString &what) const;

    PluginHost *_host;
    std::shared_ptr<PackPlugin> _plugin;
    qint64 _thread;
};

} // namespace quorvel
