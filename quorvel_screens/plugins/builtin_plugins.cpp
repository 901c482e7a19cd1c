/*
 * Holds the behaviour of the built-in plug-ins: their settings pages, the actions and views they
 * put into named slots, the tests for whether they are on in a call, and the lists that create
 * them. Settings pages carry a summary function that is run against the preferences of the moment,
 * so its words follow the user's choices. The closures handed out copy the fields they need
 * instead of holding the plug-in itself. Translation is the longest path: the menu action marks a
 * message as asked for, the text function reads that mark, and shown turns the host's answer into
 * text, a note and a retry time. Live captions reuse the translation plug-in's preferences for
 * their own calls to the host.
 */
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_messaging/plugins/claude_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/translate_languages.h"

#include "stelvane_plugin_kit/kit_ids.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

namespace {

PluginSettingsPage page(const char *hue, const char *lead, std::function<QString(const PluginPrefs &)> summary)
{
    // The struct takes the summary before the lead, the reverse of this function's parameters. The
    // lead is read as UTF-8 and the hue as Latin-1, so just the lead may hold other characters.
    return {QString::fromLatin1(hue), std::move(summary), QString::fromUtf8(lead)};
}

std::function<QString(const PluginPrefs &)> always(const char *text)
{
    // Converted once and captured by value, so the summary doesn't depend on the caller's pointer.
    const QString t = QString::fromUtf8(text);
    return [t](const PluginPrefs &) { return t; };
}

// One part stands without a dot, and no parts give an empty string; callers that want a word for
// that case must supply it themselves.
QString joined(const QStringList &parts) { return parts.join(QStringLiteral(" · ")); }

QString strictness(const PluginPrefs &p, const QList<std::pair<const char *, const char *>> &options)
{
    // An unset level counts as balanced, and so does one the plug-in doesn't offer: "strictest"
    // given to the three-level list of KindsPlugin reads "Balanced".
    const QString level = p.get(QStringLiteral("level")).value_or(QStringLiteral("balanced"));
    for (const auto &[value, label] : options) {
        if (level == QLatin1String(value))
            return QString::fromLatin1(label);
    }
    return QStringLiteral("Balanced");
}

// Registered, on for the user, and in a circle's space allowed by the circle.
bool onInCircle(const PluginRegistry *registry, const PluginStore *store, const QString &id, const PluginCall &call)
{
    if (!registry || !store)
        return false;
    const auto plugin = registry->byId(id);
    if (!plugin || !registry->isOn(*plugin, *store))
        return false;
    // Inside a circle both the user and the circle must agree, and a circle setting that is absent
    // counts as no. Outside a circle circleOn isn't looked at.
    return !call.inCircle || call.circleOn.value_or(false);
}

} // namespace

const QList<std::pair<QString, QString>> &humanCheckNetworks()
{
    // The ids become preference keys with "net_" in front, as in net_telegram, so changing one
    // loses the choice stored under it. The names are only shown, and the order here is the order
    // of the settings and of the summary.
    static const QList<std::pair<QString, QString>> networks = {
        {"telegram", "Telegram"}, {"signal", "Signal"},       {"whatsapp", "WhatsApp"},   {"matrix", "Matrix"},
        {"teams", "Microsoft Teams"}, {"googlechat", "Google Chat"}, {"messenger", "Messenger"},
        {"instagram", "Instagram"}, {"discord", "Discord"},   {"twitter", "X"},           {"slack", "Slack"}};
    return networks;
}

const QStringList &kindIds()
{
    // Each id has a flag named "kind_" plus the id. The summary of KindsPlugin has the total of
    // nine written into its text, so a change in the length of this list needs a change there too.
    static const QStringList ids = {"debt",      "political", "sales",        "scams",  "reminders",
                                    "food",      "deliveries", "appointments", "notices"};
    return ids;
}

std::optional<PluginSettingsPage> ActionsPlugin::settingsPage() const
{
    return page("cyan", "Buttons under a message for what it says.", always("Calendar, Maps, tracking, calls"));
}

std::optional<PluginSettingsPage> CleanerPlugin::settingsPage() const
{
    return page("mint", "Delete conversations in bulk, by kind.", always("From the list's header"));
}

QList<SlotFill> CleanerPlugin::slotFills() const
{
    // Copied out of the plug-in so the fill below stays usable without it.
    const auto realPhone = _realPhone;
    const auto present = _present;
    return {SlotFill::fillList(QStringLiteral("list.header"), [realPhone, present](const ListPlace &place,
                                                                                 const PluginPrefs &) {
        QList<PluginAction> out;
        // realPhone is tested as a function and then called, on each fill, so the entry follows
        // its current answer. An open tab also leaves the header without the entry.
        if (place.tab || !realPhone || !realPhone() || !present)
            return out;
        // The "*other" group alone gives nothing to clean up by kind. A list with just that group,
        // or with none, gets no action; one further group is enough.
        const bool some = std::any_of(place.groups.cbegin(), place.groups.cend(),
                                      [](const ListGroup &g) { return g.key != u"*other"; });
        if (!some)
            return out;
        PluginAction a;
        a.label = QStringLiteral("Clean up");
        a.icon = QStringLiteral("brush-cleaning");
        a.quiet = true;
        // The place is only a reference during the fill, while the action runs later when pressed,
        // so it takes its own copy of the groups.
        const QList<ListGroup> groups = place.groups;
        a.run = [present, groups](PluginHost *host) -> QCoro::Task<void> {
            present(host, groups);
            co_return;
        };
        out << a;
        return out;
    })};
}

std::optional<PluginSettingsPage> CodesPlugin::settingsPage() const
{
    // With both flags on this reads "Read when copied · Named by company"; with both off the
    // summary is empty.
    return page("amber", "Sign-in codes in a tab of their own, a tap to copy one.", [](const PluginPrefs &p) {
        QStringList parts;
        if (p.flag(QStringLiteral("read")))
            parts << QStringLiteral("Read when copied");
        if (p.flag(QStringLiteral("company")))
            parts << QStringLiteral("Named by company");
        return joined(parts);
    });
}

std::optional<PluginSettingsPage> EmbedsPlugin::settingsPage() const
{
    return page("magenta", "Links in messages shown as cards, with their picture and title.", [](const PluginPrefs &p) {
        return p.flag(QStringLiteral("others")) ? QStringLiteral("Every link") : QStringLiteral("Known services only");
    });
}

// An empty optional means the plug-in offers no settings page, so callers must test for it before
// using one.
std::optional<PluginSettingsPage> GameActivityPlugin::settingsPage() const { return std::nullopt; }
std::optional<PluginSettingsPage> MusicActivityPlugin::settingsPage() const { return std::nullopt; }
std::optional<PluginSettingsPage> NotionPlugin::settingsPage() const { return std::nullopt; }
std::optional<PluginSettingsPage> PerformancePlugin::settingsPage() const { return std::nullopt; }
std::optional<PluginSettingsPage> WalletPlugin::settingsPage() const
{
    // Its one row, which wallet the app uses, fills the page's plug-in slot.
    return page("purple", "Send and receive in chats from your own wallet or a connected one.",
                always("Your wallet"));
}

std::optional<PluginSettingsPage> HumanCheckPlugin::settingsPage() const
{
    return page("green",
                "Someone new on the networks you choose answers a small question before their message reaches you.",
                [](const PluginPrefs &p) {
                    QStringList names;
                    for (const auto &[id, name] : humanCheckNetworks()) {
                        // An unset preference is an empty optional and never equals "on", so a
                        // network counts only after it was switched on. With telegram and slack
                        // on, the summary is "Telegram, Slack".
                        if (p.get(QStringLiteral("net_") + id) == QStringLiteral("on"))
                            names << name;
                    }
                    return names.isEmpty() ? QStringLiteral("No networks chosen") : names.join(QStringLiteral(", "));
                });
}

QList<PluginSetting> HumanCheckPlugin::settings() const
{
    QList<PluginSetting> out;
    for (const auto &[id, name] : humanCheckNetworks()) {
        PluginSetting net;
        // Must be built the same way as the key read in the summary of settingsPage, or a switch
        // would change nothing there.
        net.key = QStringLiteral("net_") + id;
        net.label = name;
        out << net;
    }
    // One switch for groups that covers the networks together; the summary leaves it out.
    PluginSetting groups;
    groups.key = QStringLiteral("groups");
    groups.label = QStringLiteral("Groups too");
    groups.hint = QStringLiteral("A group that someone new adds you to waits for the check as well.");
    out << groups;
    return out;
}

std::optional<PluginSettingsPage> KindsPlugin::settingsPage() const
{
    return page("slate",
                "Texts from numbers that are not in your contacts, sorted by what they are about. The filter beside "
                "the tabs shows or hides each kind.",
                [](const PluginPrefs &p) {
                    // Counts the kinds whose flag is on. With the level unset and seven flags on,
                    // the summary reads "Balanced · 7 of 9 kinds".
                    int on = 0;
                    for (const QString &k : kindIds())
                        on += p.flag(QStringLiteral("kind_") + k) ? 1 : 0;
                    return strictness(p, {{"relaxed", "Relaxed"}, {"balanced", "Balanced"}, {"strict", "Strict"}})
                           + QStringLiteral(" · %1 of 9 kinds").arg(on);
                });
}

std::optional<PluginSettingsPage> QuietPlugin::settingsPage() const
{
    return page("indigo", "When texts may make a sound.", [](const PluginPrefs &p) {
        QStringList parts;
        // The everyone flag only changes the wording of quiet hours, so it isn't read while hours
        // is off. With hours and kinds on but everyone off, this gives "Strangers quiet at night ·
        // Spam and sales silent".
        if (p.flag(QStringLiteral("hours"), false))
            parts << (p.flag(QStringLiteral("everyone"), false) ? QStringLiteral("Quiet 10 PM–7 AM")
                                                                 : QStringLiteral("Strangers quiet at night"));
        if (p.flag(QStringLiteral("kinds")))
            parts << QStringLiteral("Spam and sales silent");
        return parts.isEmpty() ? QStringLiteral("Off") : joined(parts);
    });
}

std::optional<PluginSettingsPage> RepliesPlugin::settingsPage() const
{
    return page("blue", "Keeping up with the people waiting on you.", [](const PluginPrefs &p) {
        QStringList parts;
        // The smart flag matters only while suggestions are on. With suggest and nudge both off
        // the summary is empty, not "Off" as in QuietPlugin.
        if (p.flag(QStringLiteral("suggest")))
            parts << (p.flag(QStringLiteral("smart")) ? QStringLiteral("Smart suggestions") : QStringLiteral("Suggestions"));
        if (p.flag(QStringLiteral("nudge")))
            parts << QStringLiteral("Reminders");
        return joined(parts);
    });
}

std::optional<PluginSettingsPage> SpamPlugin::settingsPage() const
{
    return page("red", "What looks like spam, from numbers that are not in your contacts, in a tab of its own.",
                [](const PluginPrefs &p) {
                    // Offers one level more than KindsPlugin. A strict level with mute on reads
                    // "Strict · muted".
                    return strictness(p, {{"relaxed", "Relaxed"}, {"balanced", "Balanced"}, {"strict", "Strict"},
                                          {"strictest", "Strictest"}})
                           + QStringLiteral(" · ")
                           + (p.flag(QStringLiteral("mute")) ? QStringLiteral("muted") : QStringLiteral("still notifies"));
                });
}

std::optional<PluginSettingsPage> StrangersPlugin::settingsPage() const
{
    return page("orange", "Someone not in your contacts, at a glance.", always("A guess, with Save and Block"));
}

// Turns the free text under "known" into language tags, in the order written. Words that tagOf
// can't place are dropped without a message, and no text gives an empty list.
QStringList TranslatePlugin::knownOf(const PluginPrefs &settings)
{
    QStringList out;
    for (const QString &w : stelvane::plugin_kit::wordsOfText(settings.get(QStringLiteral("known")).value_or(QString()))) {
        if (const auto tag = Languages::tagOf(w))
            out << *tag;
    }
    return out;
}

// Picks the language to translate into: the user's choice first, then the host's language, then
// English. A candidate counts only if its base form has a name in Languages, so an unknown choice
// falls through to the next one. The result is therefore never empty, even without a host.
QString TranslatePlugin::targetOf(const PluginPrefs &settings, const DeviceTextHost *host)
{
    QStringList tries;
    if (const auto to = settings.get(QStringLiteral("to")))
        tries << *to;
    if (host)
        tries << host->language();
    for (const QString &t : tries) {
        const QString b = Languages::base(t);
        if (Languages::name(b))
            return b;
    }
    return QStringLiteral("en");
}

bool TranslatePlugin::worth(const QString &text)
{
    // Static, so the pattern is compiled once and not for each message.
    static const QRegularExpression links(QStringLiteral("\\b(?:https?://|www\\.)\\S*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString rest = text;
    rest.remove(links);
    int letters = 0;
    for (const QChar c : std::as_const(rest))
        letters += c.isLetter() ? 1 : 0;
    return letters >= 3;
}

namespace {

// The fallback is worded to fit the caller's sentence, which is why each call passes its own.
QString languageOr(const QString &tag, const char *fallback)
{
    return Languages::name(tag).value_or(QString::fromUtf8(fallback));
}

// The note shown for a state when the translation was asked for; none for a
// state that holds nothing to say.
QString translateNote(const QString &state, const QString &from, const QString &target)
{
    // "done" gets here when the host's translation was empty or equal to the message, which is
    // treated as a text already in the target language.
    if (state == u"same" || state == u"done")
        return QStringLiteral("Already in ") + languageOr(target, "your language");
    if (state == u"und")
        return QStringLiteral("Not sure which language this is");
    if (state == u"unsupported")
        return Languages::name(from) ? *Languages::name(from) + QStringLiteral(" can't be translated yet")
                                     : QStringLiteral("This language can't be translated yet");
    if (state == u"needs-model")
        return QStringLiteral("Translation isn't available on this device");
    if (state == u"unreachable" || state == u"offline")
        return QStringLiteral("Your phone is out of reach");
    return QStringLiteral("Couldn't translate this");
}

} // namespace

// Works in three stages: it turns away messages that shouldn't be translated, awaits the host, and
// maps the answer's state to what is shown. The asked flag marks a request from the menu; such a
// request skips the automatic filters and gets a note even when nothing could be translated. An
// empty result leaves the message as it is.
QCoro::Task<std::optional<ShownText>> TranslatePlugin::shown(MessageFacts facts, PluginPrefs settings,
                                                             DeviceTextHost *host, bool asked)
{
    // Outgoing messages are turned away even when asked for; an unset outgoing counts as incoming.
    if (!host || facts.outgoing.value_or(false))
        co_return std::nullopt;
    // Unasked, the auto setting must be on, the text must be worth it, and a message with a
    // sign-in code is left alone.
    if (!asked && (!settings.flag(QStringLiteral("auto")) || !worth(facts.text) || codes::signInCode(facts.text)))
        co_return std::nullopt;
    const QString target = targetOf(settings, host);
    auto asking = host->translate(facts.text.trimmed(), knownOf(settings), target,
                                  settings.flag(QStringLiteral("wifi"), false));
    const DeviceTranslation answer = co_await std::move(asking);
    ShownText out;
    out.kind = QStringLiteral("translation");
    // Kept untrimmed, though the host is sent the trimmed text, so swapping back shows the message
    // exactly as it came.
    out.original = facts.text;
    const QString translated = answer.text.trimmed();
    const QString from = Languages::base(answer.from);
    // Success needs a text that really differs. Both sides are compared trimmed, so a change in
    // outer spaces alone doesn't pass for a translation.
    if (answer.state == u"done" && !translated.isEmpty() && translated != facts.text.trimmed()) {
        out.text = translated;
        out.note = Languages::name(from) ? QStringLiteral("Translated from ") + *Languages::name(from)
                                         : QStringLiteral("Translated");
        out.heading = Languages::name(target) ? *Languages::name(target) + QStringLiteral(" translation")
                                              : QStringLiteral("Translation");
        out.showOriginal = QStringLiteral("Show original");
        out.swapBack = QStringLiteral("Swap back");
        co_return out;
    }
    // From here on there is no translation: the message itself stays as the text, and only the
    // note and the retry time vary.
    out.text = facts.text;
    out.showOriginal = QStringLiteral("Show translation");
    // This state and the next one are shown even when nobody asked, since the result is still on
    // its way. This one looks again after four seconds, the Wi-Fi one after thirty.
    if (answer.state == u"fetching") {
        out.note = QStringLiteral("Getting ") + languageOr(from, "the language") + QStringLiteral(" ready…");
        out.busy = true;
        out.retryMs = 4000;
        co_return out;
    }
    if (answer.state == u"waiting-wifi") {
        out.note = languageOr(from, "This language") + QStringLiteral(" will be ready on Wi-Fi");
        out.retryMs = 30000;
        co_return out;
    }
    // Settled states are those where another try isn't scheduled, because the answer was final for
    // this text.
    const bool settled = answer.state == u"same" || answer.state == u"und" || answer.state == u"unsupported"
                         || answer.state == u"needs-model" || answer.state == u"done";
    // Without a request, a settled answer shows nothing. Any other, such as "offline", gives a
    // silent skip that is tried again after twenty seconds.
    if (!asked) {
        if (settled)
            co_return std::nullopt;
        ShownText skip;
        skip.skip = true;
        skip.kind = QStringLiteral("translation");
        skip.retryMs = 20000;
        co_return skip;
    }
    // The same "offline" answer to a menu request shows "Your phone is out of reach" and also
    // retries after twenty seconds, while "same" gets its note and no retry.
    out.note = translateNote(answer.state, from, target);
    if (!settled)
        out.retryMs = 20000;
    co_return out;
}

QList<TextFunction> TranslatePlugin::textFunctions() const
{
    return {[asked = _asked](MessageFacts facts, PluginPrefs prefs, DeviceTextHost *host) {
        // Read before the facts are moved into the call below, as the id may be gone afterwards.
        // The set is looked up on each run, so a request made since the last one counts.
        const bool byMenu = asked->contains(facts.id);
        return shown(std::move(facts), std::move(prefs), host, byMenu);
    }};
}

QList<SlotFill> TranslatePlugin::slotFills() const
{
    const auto asked = _asked;
    const auto shown = _shown;
    // Where no phone translates (the console), nothing would answer the ask.
    const bool translates = _host != nullptr;
    return {SlotFill::fillMessage(QStringLiteral("conversation.message.menu"), [asked, shown, translates](
                                                                                   const MessagePlace &place,
                                                                                   const PluginPrefs &) {
        QList<PluginAction> out;
        const MessageFacts &facts = place.facts;
        // The id is what the asked set remembers, so a message without one can't be offered the
        // entry. Own messages and blank ones have nothing to translate.
        if (!translates || facts.outgoing.value_or(false) || facts.text.trimmed().isEmpty() || facts.id.isEmpty())
            return out;
        PluginAction a;
        a.label = QStringLiteral("Translate");
        a.icon = QStringLiteral("languages");
        a.quiet = true;
        a.run = [asked, shown, facts](PluginHost *) -> QCoro::Task<void> {
            // The mark must be set before the store is told to go again, or the new run would
            // still count as unasked.
            asked->insert(facts.id);
            // The store is looked up when the entry is pressed, not when the menu is filled.
            // Without a store the mark still stays for the next run.
            if (*shown)
                (*shown)->again(ShownStore::keyOf(facts));
            co_return;
        };
        out << a;
        return out;
    })};
}

std::optional<PluginSettingsPage> TranslatePlugin::settingsPage() const
{
    // A plain pointer that the summary keeps using, so a host that isn't null must outlive the
    // page. The summary goes through targetOf, so it names the language really used and not just
    // the stored choice.
    const DeviceTextHost *host = _host;
    return page("purple", "Texts in other languages, translated on this phone into yours.", [host](const PluginPrefs &p) {
        const QString name = Languages::name(targetOf(p, host)).value_or(QStringLiteral("English"));
        return QStringLiteral("Into ") + name + QStringLiteral(" · ")
               + (p.flag(QStringLiteral("auto")) ? QStringLiteral("as they come") : QStringLiteral("from the menu"));
    });
}

std::optional<PluginSettingsPage> VoiceChangerPlugin::settingsPage() const
{
    const auto state = _state;
    return page("indigo",
                "Your voice in calls, changed on this device as you speak; and voice messages in another voice, by "
                "ElevenLabs.",
                [state](const PluginPrefs &) {
                    // The state is asked for on each summary, and a default state stands in when
                    // no source was given. The tests run in order of what the user must do first:
                    // key, then voice, then pause. With a key, a voice and a pause set, it reads
                    // "Your own voice for now".
                    const VoiceChangerState s = state ? state() : VoiceChangerState{};
                    if (!s.hasKey)
                        return QStringLiteral("Add your ElevenLabs key");
                    if (!s.voiceName)
                        return QStringLiteral("Choose a voice");
                    if (s.paused)
                        return QStringLiteral("Your own voice for now");
                    return QStringLiteral("As ") + *s.voiceName;
                });
}

// Translates one caption with the translation plug-in's settings. Any answer but a finished,
// different text gives none, and no retry is planned here, unlike in TranslatePlugin::shown.
QCoro::Task<std::optional<QString>> LiveCaptionsPlugin::translate(QString text, PluginRegistry *registry,
                                                                  PluginStore *store, DeviceTextHost *host, bool phoneOff)
{
    if (!registry || !store || !host || phoneOff)
        co_return std::nullopt;
    std::shared_ptr<QuorvelPlugin> translator;
    for (const auto &p : registry->plugins()) {
        // Found by its type and not by its id; the first match is used.
        if (dynamic_cast<TranslatePlugin *>(p.get())) {
            translator = p;
            break;
        }
    }
    // Captions follow the user's switch for translation: with that plug-in off or not registered,
    // the host isn't asked.
    if (!translator || !registry->isOn(*translator, *store))
        co_return std::nullopt;
    const PluginPrefs prefs = registry->prefsOf(*translator, store);
    auto asking = host->translate(text, TranslatePlugin::knownOf(prefs), TranslatePlugin::targetOf(prefs, host),
                                  prefs.flag(QStringLiteral("wifi"), false));
    const DeviceTranslation answer = co_await std::move(asking);
    const QString t = answer.text.trimmed();
    if (answer.state != u"done" || t.isEmpty() || t == text.trimmed())
        co_return std::nullopt;
    co_return t;
}

std::optional<PluginChatCard> RecordCallPlugin::card(const PluginNoteAsk &note) const
{
    // A missing entry reads as an empty string, so the tests below treat absent and empty alike.
    const auto value = [&note](const char *key) {
        const auto found = note.data.find(QString::fromLatin1(key));
        return found == note.data.end() ? QString() : found->second;
    };
    const QString who = note.mine ? QStringLiteral("You")
                                  : (note.author.trimmed().isEmpty() ? QStringLiteral("Someone") : note.author.trimmed());
    PluginChatCard c;
    if (note.key == u"started") {
        // The note's values are text, and both "1" and "true" count as video.
        const bool video = value("video") == u"1" || value("video") == u"true";
        c.icon = QStringLiteral("circle-dot");
        c.title = who + (video ? QStringLiteral(" started recording, with video") : QStringLiteral(" started recording"));
        c.detail = QStringLiteral("Everyone in the call is asked first.");
        c.alert = true;
        return c;
    }
    // Notes with a key other than started or stopped get no card.
    if (note.key != u"stopped")
        return std::nullopt;
    c.icon = QStringLiteral("circle-stop");
    c.title = who + QStringLiteral(" stopped recording");
    const QString where = value("where");
    c.detail = where.isEmpty() ? QString() : QStringLiteral("Saved to ") + where;
    bool ok = false;
    const qint64 seconds = value("seconds").toLongLong(&ok);
    // A missing, unreadable or negative duration leaves the clock out. 65 seconds give "1:05". For
    // 3725 seconds h is 1, m is 62 % 60 = 2 and s is 5, which gives "1:02:05"; minutes are padded
    // only behind an hour.
    if (ok && seconds >= 0) {
        const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
        const QString two = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
        c.facts.append({QStringLiteral("clock"),
                        h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(two)
                              : QStringLiteral("%1:%2").arg(m).arg(two)});
    }
    // The conversion sets ok afresh, so an unreadable duration above doesn't hide the voices. Zero
    // voices are left out.
    const int voices = value("voices").toInt(&ok);
    if (ok && voices > 0)
        c.facts.append({QStringLiteral("mic"), voices == 1 ? QStringLiteral("1 voice") : QString::number(voices) + QStringLiteral(" voices")});
    if (const QString kind = value("kind"); !kind.isEmpty())
        c.facts.append({QStringLiteral("file-text"), kind});
    return c;
}

bool ScribePlugin::onFor(const PluginRegistry *registry, const PluginStore *store, const PluginCall &space)
{
    return onInCircle(registry, store, QStringLiteral("scribe"), space);
}

bool ScribePlugin::autoFor(const PluginRegistry *registry, PluginStore *store, const PluginCall &space)
{
    if (!onFor(registry, store, space))
        return false;
    // Not tested for null, because onFor has just found the same id in this registry. Keep that
    // call first.
    const auto plugin = registry->byId(QStringLiteral("scribe"));
    return registry->prefsOf(*plugin, store).get(QStringLiteral("auto")).has_value();
}

bool SoundboardPlugin::onInCall(const PluginRegistry *registry, const PluginStore *store, const PluginCall &call)
{
    if (!call.live || !registry || !store)
        return false;
    const auto plugin = registry->byId(QStringLiteral("soundboard"));
    if (!plugin)
        return false;
    // In a circle the circle's setting decides alone, and the user's own switch isn't asked. A
    // plug-in without the circle scope falls through to the user's switch even there.
    if (call.inCircle && plugin->scopes().contains(PluginScope::circle))
        return call.circleOn.value_or(false);
    return registry->isOn(*plugin, *store);
}

bool SpotifyPlugin::onInCall(const PluginRegistry *registry, const PluginCall &call)
{
    // Needs a circle that allows it, so a live call outside a circle gives false. There is no
    // store parameter: the user's own switch plays no part.
    return call.live && registry && registry->byId(QStringLiteral("spotify")) && call.inCircle
           && call.circleOn.value_or(false);
}

bool WatchTogetherPlugin::onInCall(const PluginRegistry *registry, const PluginStore *store, const PluginCall &call)
{
    if (!call.live || !registry || !store)
        return false;
    const auto plugin = registry->byId(QStringLiteral("watch"));
    if (!plugin)
        return false;
    // The circle's setting replaces the user's inside a circle, with no look at the plug-in's
    // scopes. A circle with circleOn unset gives false even if the user has the plug-in on.
    return call.inCircle ? call.circleOn.value_or(false) : registry->isOn(*plugin, *store);
}

QList<ViewFill> WatchTogetherPlugin::viewFills() const
{
    // Without a function to build the band the plug-in leaves the slot alone; calling an empty
    // std::function would throw.
    if (!_band)
        return {};
    return {ViewFill::at<CallPlace>(QStringLiteral("call.banner"),
                                    [band = _band](QWidget *, const CallPlace &, const PluginPrefs &) {
                                        return PluginViews{band()};
                                    })};
}

QList<ViewFill> VoiceChangerPlugin::viewFills() const
{
    if (!_views.line)
        return {};
    return {ViewFill::at<CallPlace>(QStringLiteral("call.banner"),
                                    [line = _views.line](QWidget *context, const CallPlace &, const PluginPrefs &) {
                                        // The line is built anew on each fill, for the widget the
                                        // slot passes in.
                                        return PluginViews{line(context)};
                                    })};
}

QList<ViewFill> SoundboardPlugin::viewFills() const
{
    if (!_line)
        return {};
    return {ViewFill::at<CallPlace>(QStringLiteral("call.banner"),
                                    [line = _line](QWidget *context, const CallPlace &, const PluginPrefs &) {
                                        return PluginViews{line(context)};
                                    })};
}

namespace {

// A free coroutine with its parameters by value, so the function and the host pointer live in the
// coroutine's own frame. A lambda coroutine would reach its captures through the closure, which
// may be gone before it ends.
QCoro::Task<void> openFromHost(OpenFrom open, PluginHost *host)
{
    // Does nothing when the host has no context to open from.
    if (open && host && host->context())
        open(host->context());
    co_return;
}

// The call menu's one entry opening a plug-in's page; none without a page.
QList<SlotFill> pageEntry(const OpenFrom &open, const QString &label, const QString &icon)
{
    if (!open)
        return {};
    return {SlotFill::fillCall(QStringLiteral("call.controls"), [open, label, icon](const CallPlace &, const PluginPrefs &) {
        return QList<PluginAction>{PluginAction{label, icon, [open](PluginHost *host) { return openFromHost(open, host); }}};
    })};
}

} // namespace

namespace {

QCoro::Task<void> askCaptions(std::function<void(bool)> ask, bool on)
{
    // Called without a test, because slotFills offers the entry only when ask is set.
    ask(on);
    co_return;
}

} // namespace

QList<SlotFill> LiveCaptionsPlugin::slotFills() const
{
    if (!_views.asked || !_views.ask)
        return {};
    return {SlotFill::fillCall(QStringLiteral("call.controls"), [views = _views](const CallPlace &, const PluginPrefs &) {
        // Read once per fill and used for both the label and the action, so the two agree: while
        // captions are on, the entry says "Hide captions" and asks for false.
        const bool asked = views.asked();
        auto run = [ask = views.ask, asked](PluginHost *) { return askCaptions(ask, !asked); };
        return QList<PluginAction>{PluginAction{asked ? QStringLiteral("Hide captions") : QStringLiteral("Show captions"),
                                                QStringLiteral("message-square"), std::move(run)}};
    })};
}

QList<ViewFill> LiveCaptionsPlugin::viewFills() const
{
    // Needs the panel here where slotFills needs ask, so either one can be offered without the
    // other.
    if (!_views.asked || !_views.panel)
        return {};
    return {ViewFill::at<CallPlace>(QStringLiteral("call.banner"),
                                    [views = _views](QWidget *context, const CallPlace &, const PluginPrefs &) {
                                        // The fill stays in place while captions are off and gives
                                        // no views then, so the answer can change between fills.
                                        return views.asked() ? PluginViews{views.panel(context)} : PluginViews{};
                                    })};
}

QList<SlotFill> SoundboardPlugin::slotFills() const
{
    return pageEntry(_open, QStringLiteral("Soundboard"), QStringLiteral("megaphone"));
}

QList<SlotFill> SpotifyPlugin::slotFills() const
{
    // Like the soundboard's entry, this one is absent when no function to open the page was given.
    return pageEntry(_open, QStringLiteral("Spotify"), QStringLiteral("music"));
}

QList<ViewFill> SpotifyPlugin::viewFills() const
{
    if (!_line)
        return {};
    return {ViewFill::at<CallPlace>(QStringLiteral("call.banner"),
                                    [line = _line](QWidget *context, const CallPlace &, const PluginPrefs &) {
                                        return PluginViews{line(context)};
                                    })};
}

// Makes new plug-in objects on each call, wired to the functions in deps. Two calls therefore give
// separate objects, apart from the networks, which are the caller's own.
QList<std::shared_ptr<QuorvelPlugin>> builtInPlugins(const BuiltInDeps &deps)
{
    // The built-ins whose features are in this build; the others (the text
    // host among their needs) join as their features land.
    QList<std::shared_ptr<QuorvelPlugin>> all{std::make_shared<AutoLevelerPlugin>(),
            std::make_shared<ClaudePlugin>(),
            std::make_shared<CleanerPlugin>(deps.realPhone, deps.cleanerSheet),
            std::make_shared<WatchTogetherPlugin>(deps.watchBand),
            std::make_shared<ActionsPlugin>(deps.views, deps.realPhone),
            std::make_shared<LiveCaptionsPlugin>(deps.captions),
            std::make_shared<EmbedsPlugin>(deps.views),
            // The inbox's check of first messages reads its choices.
            std::make_shared<HumanCheckPlugin>(),
            // Its circle settings say where recordings go; its cards show the
            // call's started and stopped notes.
            std::make_shared<RecordCallPlugin>(),
            std::make_shared<RepliesPlugin>(deps.views, deps.realPhone),
            std::make_shared<StrangersPlugin>(deps.views, deps.realPhone),
            std::make_shared<SoundboardPlugin>(deps.views.soundPlayed, deps.openSoundboard),
            std::make_shared<SpotifyPlugin>(deps.musicLine, deps.openMusic),
            std::make_shared<TranslatePlugin>(deps.textHost),
            std::make_shared<VoiceChangerPlugin>(deps.voiceChanger, deps.voiceChangerViews),
            std::make_shared<WalletPlugin>(),
            std::make_shared<PerformancePlugin>()};
    // The networks come last, so in a search by id a plug-in above wins over a network with the
    // same id.
    for (const auto &network : deps.networks)
        all << network;
    return all;
}

// Finds a plug-in by id, including those that builtInPlugins leaves out, such as codes, quiet and
// spam. The result is an object made for this call and not one a registry already holds; an
// unknown id gives null.
std::shared_ptr<QuorvelPlugin> builtInById(const QString &id, const BuiltInDeps &deps)
{
    // Searched first because these objects have their full set of dependencies, while most of
    // those below are made with defaults. The returned pointer shares ownership, so it outlives
    // the temporary list.
    for (const auto &p : builtInPlugins(deps))
        if (p->id() == id)
            return p;
    const QList<std::shared_ptr<QuorvelPlugin>> rest{
        std::make_shared<ActionsPlugin>(),       std::make_shared<CodesPlugin>(),
        std::make_shared<EmbedsPlugin>(),        std::make_shared<GameActivityPlugin>(),
        std::make_shared<HumanCheckPlugin>(),    std::make_shared<KindsPlugin>(),
        std::make_shared<LiveCaptionsPlugin>(),  std::make_shared<MusicActivityPlugin>(),
        std::make_shared<NotionPlugin>(),        std::make_shared<PerformancePlugin>(),
        std::make_shared<QuietPlugin>(),         std::make_shared<RecordCallPlugin>(),
        std::make_shared<RepliesPlugin>(),       std::make_shared<ScribePlugin>(),
        std::make_shared<SoundboardPlugin>(),    std::make_shared<SpamPlugin>(),
        std::make_shared<SpotifyPlugin>(),       std::make_shared<StrangersPlugin>(),
        std::make_shared<TranslatePlugin>(deps.textHost), std::make_shared<VoiceChangerPlugin>(deps.voiceChanger),
        std::make_shared<WalletPlugin>(),        std::make_shared<WatchTogetherPlugin>(),
    };
    for (const auto &p : rest)
        if (p->id() == id)
            return p;
    return nullptr;
}

} // namespace quorvel
