#pragma once

// The built-in plug-ins: each class with its fixed id, the twelve with a
// settings page (hue, lead, summary), and the checks other features ask of
// them. A built-in joins the registry's list once its feature is in the build.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/plugins/auto_leveler_plugin.h"
#include "quorvel_screens/plugins/conversation_builtins.h"
#include "quorvel_messaging/plugins/device_text_host.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/plugins/translate_languages.h"

#include "stelvane_view/element.h"

#include <QPointer>

namespace quorvel {

class PluginRegistry;


#define QUORVEL_BUILT_IN(Class, idText, nameText)                                                   \
    class Class : public QuorvelPlugin {                                                            \
    public:                                                                                         \
        QString id() const override { return QStringLiteral(idText); }                              \
        QString name() const override { return QStringLiteral(nameText); }                          \
        std::optional<PluginSettingsPage> settingsPage() const override;                            \
    };

QUORVEL_BUILT_IN(CodesPlugin, "codes", "Codes")
QUORVEL_BUILT_IN(GameActivityPlugin, "gameactivity", "Game activity")
QUORVEL_BUILT_IN(KindsPlugin, "kinds", "Kinds")
QUORVEL_BUILT_IN(MusicActivityPlugin, "musicactivity", "Music activity")
QUORVEL_BUILT_IN(NotionPlugin, "notion", "Notion")
QUORVEL_BUILT_IN(QuietPlugin, "quiet", "Quiet")
QUORVEL_BUILT_IN(SpamPlugin, "spam", "Spam filter")
QUORVEL_BUILT_IN(WalletPlugin, "wallet", "Wallet")
#undef QUORVEL_BUILT_IN

// Its own rows choose the networks it guards ("net_<id>") and whether new
// groups wait too ("groups"); all off until chosen.
class HumanCheckPlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("humancheck"); }
    QString name() const override { return QStringLiteral("Human check"); }
    QString tagline() const override { return QStringLiteral("Someone new answers a small question first."); }
    PluginShelf shelf() const override { return PluginShelf::safety; }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<PluginSetting> settings() const override;
};

// Its strip above the app shows what the app uses; the strip's wrapper
// follows its switch.
class PerformancePlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("performance"); }
    QString name() const override { return QStringLiteral("Performance"); }
    QString tagline() const override { return QStringLiteral("See what the app is using, and copy a log of it."); }
    std::optional<PluginSettingsPage> settingsPage() const override;
};

// Deletes conversations by whole groups of the list, from a sheet that the
// list's header button "Clean up" opens.
class CleanerPlugin : public QuorvelPlugin {
public:
    // Shows the cleaner's sheet for the groups through the list's host.
    using Present = std::function<void(PluginHost *host, QList<ListGroup> groups)>;
    CleanerPlugin(std::function<bool()> realPhone = {}, Present present = {})
        : _realPhone(std::move(realPhone)), _present(std::move(present))
    {
    }
    QString id() const override { return QStringLiteral("cleaner"); }
    QString name() const override { return QStringLiteral("Cleaner"); }
    PluginShelf shelf() const override { return PluginShelf::organise; }
    std::optional<PluginSettingsPage> settingsPage() const override;
    // Offered on the main tab, when some group other than "Personal & other"
    // exists and the phone link acts on a real phone.
    QList<SlotFill> slotFills() const override;

private:
    std::function<bool()> _realPhone;
    Present _present;
};

// A call as the circle-scoped checks see it.
using PluginCall = AutoLevelerPlugin::Call;

// What the live captions need of the running call: whether the user asked
// for captions in it, the asking, and the captions' panel.
struct CaptionsViews {
    std::function<bool()> asked;
    std::function<void(bool)> ask;
    std::function<stelvane::view::Element(QWidget *)> panel;
};

// In a call: "Show captions" / "Hide captions" in its menu, and the panel in
// its banner while the user asked for captions.
class LiveCaptionsPlugin : public QuorvelPlugin {
public:
    explicit LiveCaptionsPlugin(CaptionsViews views = {}) : _views(std::move(views)) {}
    QString id() const override { return QStringLiteral("captions"); }
    QString name() const override { return QStringLiteral("Live captions"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    // The captions' translator: the trimmed translation into the translate
    // plug-in's target when that plug-in is registered and on, it is done, not
    // empty and differs from the text; none otherwise.
    static QCoro::Task<std::optional<QString>> translate(QString text, PluginRegistry *registry, PluginStore *store,
                                                         DeviceTextHost *host, bool phoneOff);
    QList<SlotFill> slotFills() const override;
    QList<ViewFill> viewFills() const override;

private:
    CaptionsViews _views;
};

class RecordCallPlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("recordcall"); }
    QString name() const override { return QStringLiteral("Record calls"); }
    QString hue() const override { return QStringLiteral("coral"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    // "started" (data "video": "1" with video) and "stopped" (data "where",
    // "seconds", "voices", "kind") notes; who is "You" on the user's own.
    std::optional<PluginChatCard> card(const PluginNoteAsk &note) const override;
    // Where a recording made in the circle is saved for it; none without
    // a files space.
    static std::optional<RecordingsPlace> saveToIn(const Circle &circle) { return recordingsPlaceOf(circle); }
};

class ScribePlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("scribe"); }
    QString name() const override { return QStringLiteral("Scribe"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    // On for a recording of a space: registered, switched on, and allowed in its circle.
    static bool onFor(const PluginRegistry *registry, const PluginStore *store, const PluginCall &space);
    static bool autoFor(const PluginRegistry *registry, PluginStore *store, const PluginCall &space);
};

// Opens a plug-in's page over the context a call's menu was tapped in (the
// host's context).
using OpenFrom = std::function<void(QObject *context)>;

class SoundboardPlugin : public QuorvelPlugin {
public:
    // line: who played which sound, over the call; none: no line. open: the
    // soundboard's page, the call menu's "Soundboard"; none: no entry.
    explicit SoundboardPlugin(std::function<stelvane::view::Element(QWidget *)> line = {}, OpenFrom open = {})
        : _line(std::move(line)), _open(std::move(open))
    {
    }
    QString id() const override { return QStringLiteral("soundboard"); }
    QList<ViewFill> viewFills() const override;
    QList<SlotFill> slotFills() const override;
    QString name() const override { return QStringLiteral("Soundboard"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    // In a circle's call the circle's switch decides (none counts as off); otherwise the user's.
    static bool onInCall(const PluginRegistry *registry, const PluginStore *store, const PluginCall &call);

private:
    std::function<stelvane::view::Element(QWidget *)> _line;
    OpenFrom _open;
};

class SpotifyPlugin : public QuorvelPlugin {
public:
    // line: the music's line over the call; none: no line. open: the music's
    // page, the call menu's "Spotify"; none: no entry.
    explicit SpotifyPlugin(std::function<stelvane::view::Element(QWidget *)> line = {}, OpenFrom open = {})
        : _line(std::move(line)), _open(std::move(open))
    {
    }
    QString id() const override { return QStringLiteral("spotify"); }
    QString name() const override { return QStringLiteral("Spotify"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    QList<ViewFill> viewFills() const override;
    QList<SlotFill> slotFills() const override;
    // Only in a circle's call whose circle has it on.
    static bool onInCall(const PluginRegistry *registry, const PluginCall &call);

private:
    std::function<stelvane::view::Element(QWidget *)> _line;
    OpenFrom _open;
};

class WatchTogetherPlugin : public QuorvelPlugin {
public:
    // The band it puts over a running call, made by the screens; none: no band.
    using Band = std::function<stelvane::view::Element()>;
    explicit WatchTogetherPlugin(Band band = {}) : _band(std::move(band)) {}
    QString id() const override { return QStringLiteral("watch"); }
    QString name() const override { return QStringLiteral("Watch together"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    QList<ViewFill> viewFills() const override;
    static bool onInCall(const PluginRegistry *registry, const PluginStore *store, const PluginCall &call);

private:
    Band _band;
};

class NetworkPlugin : public QuorvelPlugin {
public:
    NetworkPlugin(QString networkId, QString networkName, std::function<std::optional<bool>()> networkOn,
                  std::function<void(bool)> setNetworkOn)
        : _networkId(std::move(networkId)), _networkName(std::move(networkName)), _on(std::move(networkOn)),
          _set(std::move(setNetworkOn))
    {
    }
    QString id() const override { return QStringLiteral("net") + _networkId; }
    QString name() const override { return _networkName; }
    PluginShelf shelf() const override { return PluginShelf::networks; }
    std::optional<bool> networkOn() const override { return _on ? _on().value_or(false) : false; }
    void setNetworkOn(bool on) override
    {
        if (_set)
            _set(on);
    }
    const QString &networkId() const { return _networkId; }

private:
    QString _networkId;
    QString _networkName;
    std::function<std::optional<bool>()> _on;
    std::function<void(bool)> _set;
};

class TranslatePlugin : public QuorvelPlugin {
public:
    explicit TranslatePlugin(DeviceTextHost *host = nullptr) : _host(host) {}
    QString id() const override { return QStringLiteral("translate"); }
    QString name() const override { return QStringLiteral("Translate"); }
    bool onByDefault() const override { return true; }
    bool hasTextRules() const override { return true; }
    std::optional<PluginSettingsPage> settingsPage() const override;
    static QStringList knownOf(const PluginPrefs &settings);
    static QString targetOf(const PluginPrefs &settings, const DeviceTextHost *host);
    QList<TextFunction> textFunctions() const override;
    // "Translate" in an incoming message's menu: asks again, as asked.
    QList<SlotFill> slotFills() const override;
    // The shown texts the menu's "Translate" asks again; set once both exist.
    void setShown(ShownStore *shown) { *_shown = shown; }
    // A text worth translating by itself: at least three letters once its
    // links are taken out.
    static bool worth(const QString &text);
    // The rule: what a message shows translated, a note, a skip or none;
    // asked: the translation was asked from the message's menu.
    static QCoro::Task<std::optional<ShownText>> shown(MessageFacts facts, PluginPrefs settings, DeviceTextHost *host,
                                                       bool asked);
    // The keys of messages whose translation was asked from their menu.
    const std::shared_ptr<QSet<QString>> &asked() const { return _asked; }
    // The phone's text services; none where no phone translates (the console).
    DeviceTextHost *host() const { return _host; }

private:
    DeviceTextHost *_host;
    std::shared_ptr<QSet<QString>> _asked = std::make_shared<QSet<QString>>();
    std::shared_ptr<QPointer<ShownStore>> _shown = std::make_shared<QPointer<ShownStore>>();
};

struct VoiceChangerState {
    bool hasKey = false;
    std::optional<QString> voiceName;
    bool paused = false;
};

// The voice changer's rows on its settings page and its line over a running
// call, made by the screens; none: neither.
struct VoiceChangerViews {
    std::function<QList<QWidget *>()> rows;
    std::function<stelvane::view::Element(QWidget *)> line;
};

class VoiceChangerPlugin : public QuorvelPlugin {
public:
    explicit VoiceChangerPlugin(std::function<VoiceChangerState()> state = {}, VoiceChangerViews views = {})
        : _state(std::move(state)), _views(std::move(views))
    {
    }
    QString id() const override { return QStringLiteral("voicechanger"); }
    QString name() const override { return QStringLiteral("Voice changer"); }
    std::optional<PluginSettingsPage> settingsPage() const override;
    QList<ViewFill> viewFills() const override;
    // The rows its settings page shows under the switch.
    QList<QWidget *> rows() const { return _views.rows ? _views.rows() : QList<QWidget *>{}; }

private:
    std::function<VoiceChangerState()> _state;
    VoiceChangerViews _views;
};

// The names of the human check's networks, in order.
const QList<std::pair<QString, QString>> &humanCheckNetworks();
// The ids of the nine kinds.
const QStringList &kindIds();

// What the registry's fixed list is made with.
struct BuiltInDeps {
    DeviceTextHost *textHost = nullptr;
    std::function<VoiceChangerState()> voiceChanger;
    VoiceChangerViews voiceChangerViews = {};
    // The cleaner: whether the phone link acts on a real phone, and its sheet.
    std::function<bool()> realPhone = {};
    CleanerPlugin::Present cleanerSheet = {};
    // The watching band over a running call.
    WatchTogetherPlugin::Band watchBand = {};
    // The chips, cards and lines of the conversation built-ins and the soundboard.
    BuiltInViews views = {};
    // The call music's line over a running call.
    std::function<stelvane::view::Element(QWidget *)> musicLine = {};
    // The soundboard's and the music's pages, from the call's menu.
    OpenFrom openSoundboard = {};
    OpenFrom openMusic = {};
    // The live captions of the running call.
    CaptionsViews captions = {};
    // The inbox's networks, each as its network plug-in, after the others.
    QList<std::shared_ptr<NetworkPlugin>> networks = {};
};

// The built-ins whose features are in this build, in the registry's order.
QList<std::shared_ptr<QuorvelPlugin>> builtInPlugins(const BuiltInDeps &deps);
// The built-in of an id among all of them, whether its feature is in this
// build or not; none for another id.
std::shared_ptr<QuorvelPlugin> builtInById(const QString &id, const BuiltInDeps &deps = {});

} // namespace quorvel
